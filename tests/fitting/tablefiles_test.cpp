// The fitting window's table files: text layout and round trips, workbooks, GRASP2K listings,
// the caption's level count and the name proposals.
#include "session/session.h"
#include "fitting/tablefiles.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "fitting/cellentry.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "platform/prompt.h"
#include "states/states_shared.h"
#include "support/fitmodel.h"
#include "support/xlsxparts.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;
using namespace fitting;

namespace {

fs::path scratch(const std::string& name) {
    // One folder of the program's own, removed when it ends.
    static const testsupport::ScratchDir dir("tables");
    return dir / name;
}

void writeFile(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A fitting-window model with the standard headers.
CFfitModel model() { return testmodels::fitModelWithHeaders(); }

void setRow(FitTable& t, int r, const std::vector<std::string>& cells) {
    if (t.rows() <= r) t.setRows(r + 1);
    for (std::size_t c = 0; c < cells.size(); ++c) t.setText(r, static_cast<int>(c), cells[c]);
}

// Position (from 1) of the first character of the word that starts at or after `from`.
int wordAt(const std::string& line, int from) {
    std::size_t p = line.find_first_not_of(' ', static_cast<std::size_t>(from - 1));
    return p == std::string::npos ? 0 : static_cast<int>(p) + 1;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < text.size()) {
        std::size_t e = text.find("\r\n", p);
        EXPECT_NE(e, std::string::npos) << "every line ends with CR LF";
        if (e == std::string::npos) break;
        out.push_back(text.substr(p, e - p));
        p = e + 2;
    }
    return out;
}

GValueContext noStates() {
    GValueContext g;
    g.haveStates = false;
    return g;
}

}  // namespace

TEST(TableText, ColumnsStandAtTheirPositionsInBothTables) {
    CalcRun crun;
    CFfitModel w = model();
    setRow(w.Grid2, 1, {"4I9/2", "0", "5", "1", "-0.5", "4I", "9/2", "G6", "2", "-0.5", "1.2"});
    const auto energy = lines(savegridtext(crun, w.Grid2, true, "Nd3+ in YAG", noStates()));
    ASSERT_EQ(energy.size(), 3u);
    EXPECT_EQ(energy[0], "\"Nd3+ in YAG\"");
    EXPECT_EQ(energy[1].substr(30, 2), "||");
    const int heads[] = {34, 47, 55, 64, 78, 86, 90, 95, 101, 111};
    int at = 33;
    for (int k = 0; k < 10; ++k) {
        at = wordAt(energy[1], at);
        EXPECT_EQ(at, heads[k]) << "header " << k + 1;
        at = static_cast<int>(energy[1].find(' ', static_cast<std::size_t>(at))) + 1;
    }
    // the g headers follow at 121 even without calculated states; values >= 0 one further right
    EXPECT_EQ(energy[1].substr(120, 3), "gz1");
    EXPECT_EQ(energy[2].substr(34, 1), "0");    // 0 at 35
    EXPECT_EQ(energy[2].substr(63, 4), "-0.5"); // negative at 64
    EXPECT_EQ(energy[2].size(), 114u) << "no g values without states";

    setRow(w.Grid1, 1, {"Eav", "1", "10000", "10000", "10010.5", "1.5"});
    const auto par = lines(savegridtext(crun, w.Grid1, false, "Fit for Nd", noStates()));
    EXPECT_EQ(par[1].substr(28, 2), "||");
    const int ph[] = {32, 39, 49, 60, 72};
    at = 31;
    for (int k = 0; k < 5; ++k) {
        at = wordAt(par[1], at);
        EXPECT_EQ(at, ph[k]) << "parameter header " << k + 1;
        at = static_cast<int>(par[1].find(' ', static_cast<std::size_t>(at))) + 1;
    }
}

TEST(TableText, GValuesOnlyForStatesThatExist) {
    CalcRun crun;
    CFfitModel w = model();
    crun.levelrecords.redim(1, 2);
    crun.nbasis = 2;
    crun.levelrecords.write()(1).gz1 = 2.5;
    crun.levelrecords.write()(1).gz = -3.25;
    crun.levelrecords.write()(1).gx = 1.125;
    crun.levelrecords.write()(1).gy = 0.5;
    crun.levelrecords.write()(1).gzCalculated = true;
    setRow(w.Grid2, 1, {"a", "0", "1", "1"});
    setRow(w.Grid2, 2, {"b", "10", "1", "7"});  // no such state: no g values, no error
    GValueContext g;
    g.nelectrons = 3;
    g.ptGroupNo = 20;
    g.gxyCalculated = true;
    const auto out = lines(savegridtext(crun, w.Grid2, true, "t", g));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[2].substr(121, 6), "2.5000");
    EXPECT_EQ(out[2].substr(130, 7), "-3.2500");
    EXPECT_EQ(out[2].substr(143, 6), "1.1250");
    EXPECT_EQ(out[3].find("0000", 115), std::string::npos);
}

// Only figures a calculation made are written: gz1 and gz when the state carries them (a fit's
// runs store none), gx and gy when the g-factor calculation ran and reached the state; the
// others stay empty in the text and in the workbook, the columns keeping their places.
TEST(TableText, GValuesNoCalculationMadeStayEmpty) {
    struct Case {
        const char* name;
        bool stateMarked, gCalculation;
        bool gz, gxy;  // written
    };
    const Case cases[] = {
        {"a fit's run alone", false, false, false, false},
        {"the state's own gz, no g calculation", true, false, true, false},
        {"g calculation that did not reach the state", false, true, false, false},
        {"g calculation of the state", true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CalcRun crun;
        CFfitModel w = model();
        crun.levelrecords.redim(1, 2);
        crun.nbasis = 2;
        for (long s = 1; s <= 2; ++s) {
            levelRecord& r = crun.levelrecords.write()(s);
            r.ndeg = 2;
            r.gz1 = -2.25;
            r.gz = -2.5;
            r.gx = 1.125;
            r.gy = 0.75;
            r.gzCalculated = c.stateMarked;
        }
        setRow(w.Grid2, 1, {"a", "0", "1", "1"});
        GValueContext g;
        g.nelectrons = 3;
        g.ptGroupNo = 20;
        g.gxyCalculated = c.gCalculation;
        const auto out = lines(savegridtext(crun, w.Grid2, true, "t", g));
        ASSERT_EQ(out.size(), 3u);
        const std::string tail = out[2].size() > 115 ? out[2].substr(115) : std::string();
        EXPECT_EQ(tail.find("-2.2500") != std::string::npos, c.gz) << tail;
        EXPECT_EQ(tail.find("-2.5000") != std::string::npos, c.gz) << tail;
        EXPECT_EQ(tail.find("1.1250") != std::string::npos, c.gxy) << tail;
        EXPECT_EQ(tail.find("0.7500") != std::string::npos, c.gxy) << tail;
        if (c.gxy) {
            EXPECT_EQ(out[2].substr(143, 6), "1.1250") << "gx at its place";
        }
        if (!c.gz && !c.gxy) {
            EXPECT_LE(out[2].size(), 115u) << "nothing after the table's own columns";
        }

        const auto cells = energyWorkbookCells(crun, w.Grid2, w.gridg, "t", "p.xlsx", "2026-01-01", false, c.gCalculation, g);
        const auto& row = cells[2];
        const std::size_t gz1 = static_cast<std::size_t>(egrid::Cols);
        ASSERT_GE(row.size(), gz1 + 2);
        EXPECT_EQ(row[gz1], c.gz ? "-2.25000" : "");
        EXPECT_EQ(row[gz1 + 1], c.gz ? "-2.50000" : "");
        if (c.gCalculation) {
            ASSERT_EQ(row.size(), gz1 + 4);
            EXPECT_EQ(row[gz1 + 2], c.gxy ? "1.12500" : "");
            EXPECT_EQ(row[gz1 + 3], c.gxy ? "0.75000" : "");
        } else {
            EXPECT_EQ(row.size(), gz1 + 2);
        }
    }
}

TEST(TableText, RoundTripKeepsEmptyLabelsWithheldAndUnobservedRows) {
    FitSet fset;
    CalcRun crun;
    CFfitModel w = model();
    w.label2 = "Nd3+ in YAG";
    setRow(w.Grid2, 1, {"4I9/2", "0", "5", "1", "0.3", "4I", "9/2", "G6", "2", "0.3", "--"});
    setRow(w.Grid2, 2, {"", "110.2", "5", "3", "", "", "", "", "", "", ""});
    setRow(w.Grid2, 3, {"4I11/2 x", "[2000.5]", "10", "6"});
    setRow(w.Grid2, 4, {"4I13/2", "U", "1", "9"});
    setRow(w.Grid2, 5, {"very long label of more than thirty characters", "-3.5", "-1", "12"});
    const fs::path p = scratch("energies.txt");
    ASSERT_EQ(checkGridText(w.Grid2, w.label2), "");
    writeFile(p, savegridtext(crun, w.Grid2, true, w.label2, noStates()));
    CFfitModel back = model();
    std::string msg;
    ASSERT_TRUE(loadenergiestext(fset, back, p.string(), msg)) << msg;
    ASSERT_EQ(back.Grid2.rows(), 6);
    for (int r = 1; r <= 5; ++r)
        for (int c = 0; c < egrid::Cols; ++c) {
            const std::string expect = w.Grid2.text(r, c);  // the save put "--" into empty cells; long labels stay whole
            EXPECT_EQ(back.Grid2.text(r, c), expect) << r << "/" << c;
        }
    EXPECT_EQ(w.Grid2.text(2, egrid::Calc), "--");
    // arrays: numeric energies only, from every row
    EXPECT_EQ(fset.nloadedlevels, 3);
    ASSERT_EQ(fset.obsenergy.ubound(), 3);
    EXPECT_DOUBLE_EQ(fset.obsenergy(2), 110.2);
    EXPECT_DOUBLE_EQ(fset.obsenergy(3), -3.5);
    EXPECT_DOUBLE_EQ(fset.obserror(3), -1);
    EXPECT_EQ(back.label2, "Nd3+ in YAG (5 levels)");
    EXPECT_EQ(back.tag, "Edited");
    EXPECT_EQ(back.Grid2.tag, "load");
}

// What a table file cannot hold is refused before anything is written, naming the row; commas
// and double quotes in labels and titles are held (the round trip below reads them back).
TEST(TableText, SavesThatWouldNotReadBackAreRefusedNamingTheRow) {
    const struct {
        const char* what;
        std::vector<std::string> row2;
        std::string title;
        const char* says;  // "" when the save is taken
    } cases[] = {
        {"a blank inside a value", {"4I11/2", "1 2"}, "t", "Row 2"},
        {"a line break in a label", {"4I11/2\nx", "12"}, "t", "Row 2"},
        {"a line break in the title", {"4I11/2", "12"}, "two\nlines", "line break"},
        {"a word for the observed energy", {"4I11/2", "4F5/2"}, "t", "Row 2 (4I11/2): \"4F5/2\" is no observed energy"},
        {"a word for the error", {"4I11/2", "12", "||"}, "t", "Row 2 (4I11/2): \"||\" is no error"},
        {"a comma in the label", {"2H9/2, 4F5/2", "12"}, "t", ""},
        {"double quotes in the label", {"\"4I\" 11/2", "12"}, "t", ""},
        {"a title with a comma and double quotes", {"4I11/2", "12"}, "Nd3+:LaF3, \"site A\" (2 levels)", ""},
        {"withheld and unobserved levels, no error", {"4I11/2", "[12]", "--"}, "t", ""},
        {"an energy with its uncertainty, an error marking a splitting group", {"4I11/2", "12500(5)", "5*"}, "t", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFfitModel w = model();
        setRow(w.Grid2, 1, {"4I9/2", "0"});
        setRow(w.Grid2, 2, c.row2);
        const std::string why = checkGridText(w.Grid2, c.title);
        if (*c.says) EXPECT_NE(why.find(c.says), std::string::npos) << why;
        else EXPECT_EQ(why, "");
    }
    // the parameter table's values are not energies
    CFfitModel w = model();
    setRow(w.Grid1, 1, {"B20", "1", "-300", "-300", "-310.25(4.5)", ""});
    EXPECT_EQ(checkGridText(w.Grid1, "Fit for Nd3+, site A"), "");
}

TEST(TableText, ReaderRulesAndUnusableFilesLeaveTheTable) {
    FitSet fset;
    CFfitModel w = model();
    setRow(w.Grid2, 1, {"kept", "1"});
    w.label2 = "old";
    std::string msg;
    const fs::path onlyTitle = scratch("title.txt");
    writeFile(onlyTitle, "\"just a title\"\r\n");
    EXPECT_FALSE(loadenergiestext(fset, w, onlyTitle.string(), msg));
    EXPECT_FALSE(loadenergiestext(fset, w, scratch("missing.txt").string(), msg));
    EXPECT_EQ(w.Grid2.text(1, 0), "kept");
    EXPECT_EQ(w.label2, "old");
    // a header in the middle drops what came before; label and values on separate fields;
    // two words fill Obs.Energy and Error and empty the rest
    const fs::path p = scratch("rules.txt");
    writeFile(p, "\"t\"\nx || 1 2 3\nState Label || Obs.Energy Error State#\n5I8 || 0 1\n5I7, 250\t2\n");
    ASSERT_TRUE(loadenergiestext(fset, w, p.string(), msg)) << msg;
    ASSERT_EQ(w.Grid2.rows(), 3);
    EXPECT_EQ(w.Grid2.text(1, 0), "5I8");
    EXPECT_EQ(w.Grid2.text(1, 1), "0");
    EXPECT_EQ(w.Grid2.text(1, 2), "1");
    EXPECT_EQ(w.Grid2.text(1, 3), "");
    EXPECT_EQ(w.Grid2.text(2, 0), "5I7");
    EXPECT_EQ(w.Grid2.text(2, 1), "250");
    EXPECT_EQ(w.Grid2.text(2, 2), "2");
}

TEST(TableText, CaptionLevelCount) {
    const struct { const char* in; int n; const char* opening; const char* out; } cases[] = {
        {"Nd3+ in YAG (level no. for fitting: 52)", 52, "(", "Nd3+ in YAG(52 levels)"},
        {"Nd3+ in YAG (level no. for fitting: 52)", 52, " (", "Nd3+ in YAG (52 levels)"},
        {"Nd3+ in YAG", 52, "(", "Nd3+ in YAG (52 levels)"},
        // a count the title carries is that of the rows loaded
        {"Nd3+ in YAG (40 levels)", 52, "(", "Nd3+ in YAG (52 levels)"},
        {"Nd3+:LaF3 (182 levels)", 116, "(", "Nd3+:LaF3 (116 levels)"},
        {"Tm3+ (91 levels) Carnall", 90, " (", "Tm3+ (90 levels) Carnall"},
        {"Nd3+ in YAG (level no. for fitting: 52) site 1", 40, "(", "Nd3+ in YAG(40 levels) site 1"},
        // a text that is no count stays
        {"Pr3+ (few levels)", 3, "(", "Pr3+ (few levels)"},
    };
    for (const auto& c : cases) EXPECT_EQ(energyCaption(c.in, c.n, c.opening), c.out) << c.in;
}

// Level lists as papers and other programs print them, through the energy loader: each line
// is read whole, a comma inside a label belongs to it, and the caption counts the rows loaded.
TEST(TableText, PublishedLevelListLinesReadWhole) {
    const struct {
        const char* lines;  // the file text of the row (one or two lines)
        const char* label;
        const char* obs;
        const char* error;
        const char* state;
    } cases[] = {
        {"2H9/2, 4F5/2                  ||  12500   5   --", "2H9/2, 4F5/2", "12500", "5", "--"},
        {"2H11/2, 4G7/2, 4G9/2 || [19000] 5 --", "2H11/2, 4G7/2, 4G9/2", "[19000]", "5", "--"},
        {"4G5/2, 2G7/2\t||\t17100\t10\t--", "4G5/2, 2G7/2", "17100", "10", "--"},
        {"   4I15/2   ||   5800   --   --  ", "4I15/2", "5800", "--", "--"},
        {"\"4F3/2, (2H)9/2\" || 11400 2 7", "4F3/2, (2H)9/2", "11400", "2", "7"},
        {"\"4D3/2 \"\"a\"\"\" || U 3 --", "4D3/2 \"a\"", "U", "3", "--"},
        {"\"2D3/2, 4D1/2\", 28100 5", "2D3/2, 4D1/2", "28100", "5", ""},
        {"4S3/2, 250 2", "4S3/2", "250", "2", ""},
        {"2P1/2, 2D5/2\r\n23300\t4\t--", "2P1/2, 2D5/2", "23300", "4", "--"},
        {"\"2P3/2\"\r\nU 4", "2P3/2", "U", "4", ""},
        {"4I11/2 || 2000.5(3) 5* 11", "4I11/2", "2000.5(3)", "5*", "11"},
        {"4I9/2 || 0 1 1", "4I9/2", "0", "1", "1"},
    };
    std::string file = "\"Nd3+:LaF3, Carnall et al. (182 levels)\"\r\nState Label || Obs.Energy Error State#\r\n";
    for (const auto& c : cases) file += std::string(c.lines) + "\r\n";
    const fs::path p = scratch("published.txt");
    writeFile(p, file);
    FitSet fset;
    CFfitModel w = model();
    std::string msg;
    ASSERT_TRUE(loadenergiestext(fset, w, p.string(), msg)) << msg;
    const int n = static_cast<int>(std::size(cases));
    ASSERT_EQ(w.Grid2.rows(), n + 1);
    for (int r = 1; r <= n; ++r) {
        const auto& c = cases[r - 1];
        SCOPED_TRACE(c.lines);
        EXPECT_EQ(w.Grid2.text(r, egrid::Label), c.label);
        EXPECT_EQ(w.Grid2.text(r, egrid::Obs), c.obs);
        EXPECT_EQ(w.Grid2.text(r, egrid::Error), c.error);
        EXPECT_EQ(w.Grid2.text(r, egrid::State), c.state);
    }
    EXPECT_EQ(w.label2, "Nd3+:LaF3, Carnall et al. (" + std::to_string(n) + " levels)");
    // the observed levels: the numeric energies (not the withheld one, the two "U" nor the
    // energy with its uncertainty)
    EXPECT_EQ(fset.nloadedlevels, n - 4);
    ASSERT_EQ(fset.obsenergy.ubound(), n - 4);
    EXPECT_DOUBLE_EQ(fset.obsenergy(1), 12500);
    EXPECT_DOUBLE_EQ(fset.obserror(1), 5);
    EXPECT_DOUBLE_EQ(fset.obserror(3), 0);  // "--": no error
}

// A line the format cannot hold refuses the whole file, naming the line; the table, its
// caption, its Tags and the observed levels stay as they were.
TEST(TableText, LinesTheFormatCannotHoldRefuseTheWholeFile) {
    const std::string head = "\"t\"\r\nState Label || Obs.Energy Error State#\r\n4I9/2 || 0 1 1\r\n";
    const struct {
        const char* what;
        std::string rest;
        const char* says;
    } cases[] = {
        {"an unclosed quote", "\"2H9/2, 4F5/2 || 12500 5\r\n", "Line 4 (\"\"2H9/2, 4F5/2 || 12500 5\"): the label's double quote is not closed."},
        {"text after a quoted label", "\"2H9/2\" 4F5/2 || 12500 5\r\n", "Line 4 (\"\"2H9/2\" 4F5/2 || 12500 5\"): text follows the quoted label"},
        {"paper lines without the bars", "4I11/2\t1990\t1\r\n4I13/2\t3900\t1\r\n",
         "Line 4 (\"4I11/2 1990 1\") holds a label without \"||\" and values, and the next line holds no values"},
        {"a label without bars before a row", "2H9/2, 4F5/2\r\n4I11/2 || 1990 1\r\n", "Line 4 (\"2H9/2, 4F5/2\") holds a label"},
        {"a word for the observed energy", "4I11/2 || 4F5/2 1\r\n", "Line 4 (4I11/2): \"4F5/2\" is no observed energy"},
        {"a word for the error", "4I11/2 || 1990 || 5\r\n", "Line 4 (4I11/2): \"||\" is no error"},
        {"values without their label, in the middle", "4I11/2 || 1990 1\r\n3900 1\r\n", "Line 5 (\"3900 1\") holds values but no label"},
        {"the last of many lines", "4I11/2 || 1990 1\r\n4I13/2 || 3900 1\r\n4I15/2 || x 1\r\n",
         "Line 6 (4I15/2): \"x\" is no observed energy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path p = scratch("refused.txt");
        writeFile(p, head + c.rest);
        FitSet fset;
        fset.redimObservedEnergies(1);
        fset.obsenergy(1) = 12.5;
        fset.nloadedlevels = 1;
        CFfitModel w = model();
        w.label2 = "old energies (1 levels)";
        w.Grid2.tag = "saved";
        setRow(w.Grid2, 1, {"kept", "12.5", "1", "1"});
        std::string msg;
        EXPECT_FALSE(loadenergiestext(fset, w, p.string(), msg));
        EXPECT_NE(msg.find(c.says), std::string::npos) << msg;
        EXPECT_NE(msg.find("The energy table is unchanged."), std::string::npos) << msg;
        EXPECT_EQ(w.Grid2.rows(), 2);
        EXPECT_EQ(w.Grid2.text(1, 0), "kept");
        EXPECT_EQ(w.label2, "old energies (1 levels)");
        EXPECT_EQ(w.Grid2.tag, "saved");
        EXPECT_EQ(fset.nloadedlevels, 1);
        EXPECT_EQ(fset.obsenergy(1), 12.5);
    }
}

// Every table the writer takes reads back the same: labels with commas, double quotes (also in
// front), "||" inside, a title with a comma and double quotes, "--" State#; saved again, the
// file is the same to the byte.
TEST(TableText, RoundTripOfLabelsWithCommasAndQuotes) {
    FitSet fset;
    CalcRun crun;
    CFfitModel w = model();
    const std::string title = "Nd3+:LaF3, \"Carnall\" 1989 (7 levels)";
    const std::vector<std::vector<std::string>> rows = {
        {"4I9/2", "0", "1", "1", "0.5", "4I", "9/2", "G6", "2", "-0.5", "1.2"},
        {"2H9/2, 4F5/2", "12500", "5", "--"},
        {"\"2P3/2\"", "26000", "4", "77"},
        {"4D3/2 \"a\", b", "[28000]", "--", "--"},
        {"a || b", "U", "1", "9"},
        {"4I13/2", "3900.5(2)", "5*", "--"},
        {"\"quoted, and || barred\" x", "-3.5", "-1", "12"},
    };
    for (std::size_t r = 0; r < rows.size(); ++r) setRow(w.Grid2, static_cast<int>(r) + 1, rows[r]);
    ASSERT_EQ(checkGridText(w.Grid2, title), "");
    const fs::path p = scratch("roundtrip.txt");
    const std::string bytes = savegridtext(crun, w.Grid2, true, title, noStates());
    writeFile(p, bytes);
    CFfitModel back = model();
    std::string msg;
    ASSERT_TRUE(loadenergiestext(fset, back, p.string(), msg)) << msg;
    ASSERT_EQ(back.Grid2.rows(), w.Grid2.rows());
    for (int r = 1; r < w.Grid2.rows(); ++r)
        for (int c = 0; c < egrid::Cols; ++c) EXPECT_EQ(back.Grid2.text(r, c), w.Grid2.text(r, c)) << r << "/" << c;
    EXPECT_EQ(back.label2, title);
    // the title the program loaded saves again as it is, and the file is the same
    ASSERT_EQ(checkGridText(back.Grid2, back.label2), "");
    EXPECT_EQ(savegridtext(crun, back.Grid2, true, back.label2, noStates()), bytes);
    // a row that needs no quotes keeps the fixed layout: "||" at 31, Obs.Energy at 35
    const auto out = lines(bytes);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[3].substr(0, 12), "2H9/2, 4F5/2");
    EXPECT_EQ(out[3].substr(30, 2), "||");
    EXPECT_EQ(out[3].substr(34, 5), "12500");

    // the parameter table too, with a title holding a comma
    CFfitModel pw = model();
    setRow(pw.Grid1, 1, {"Eav", "1", "10000", "10000", "10010.5", "1.5"});
    setRow(pw.Grid1, 2, {"B20, site A", "-2", "-300", "-300", "-310.25(4.5)", "--"});
    const fs::path pp = scratch("roundtrip_par.txt");
    ASSERT_EQ(checkGridText(pw.Grid1, "Fit for Nd3+, LaF3"), "");
    writeFile(pp, savegridtext(crun, pw.Grid1, false, "Fit for Nd3+, LaF3", noStates()));
    CFfitModel pback = model();
    ASSERT_TRUE(loadparameterstext(pback, pp.string(), msg)) << msg;
    EXPECT_EQ(pback.label1, "Fit for Nd3+, LaF3");
    for (int c = 0; c < pgrid::Cols; ++c) EXPECT_EQ(pback.Grid1.text(2, c), pw.Grid1.text(2, c)) << c;
}

TEST(TableText, ParameterTableRoundTripAndSmCheckBox) {
    CalcRun crun;
    CFfitModel w = model();
    w.label1 = "Fit for Nd3+";
    setRow(w.Grid1, 1, {"Eav", "1", "10000", "10000", "10010.5", "1.5"});
    setRow(w.Grid1, 2, {"B20", "0", "-300", "-300", "-310.25(4.5)", ""});
    setRow(w.Grid1, 3, {"SM B2", "1", "400", "400", "410", "2"});
    const fs::path p = scratch("par.txt");
    writeFile(p, savegridtext(crun, w.Grid1, false, w.label1, noStates()));
    CFfitModel back = model();
    std::string msg;
    ASSERT_TRUE(loadparameterstext(back, p.string(), msg)) << msg;
    ASSERT_EQ(back.Grid1.rows(), 4);
    EXPECT_EQ(back.Grid1.text(2, pgrid::Final), "-310.25(4.5)");
    EXPECT_EQ(back.Grid1.text(2, pgrid::Error), "--");
    EXPECT_EQ(back.label1, "Fit for Nd3+");
    EXPECT_EQ(back.Checkshowsmpar, 1);
    EXPECT_EQ(back.Grid1.tag, "load");
}

TEST(TableNames, ProposalsKeepTheParameterFilesStemWhole) {
    EXPECT_EQ(proposeEnergyName("/d/ndyag.par", ""), "/d/ndyag_eng");
    EXPECT_EQ(proposeParameterName("/d/ndyag.par", ".xlsx"), "/d/ndyag_par.xlsx");
    EXPECT_EQ(tableFileKind("a.XLSX"), "xlsx");
    EXPECT_EQ(tableFileKind("a.xls"), "xls");
    EXPECT_EQ(tableFileKind("a.xlsx.txt"), "");
}

// What each table's save proposes from the parameter file the fit opened on, the names the
// tables were saved under in the fit and the last table saved; the two tables never share a name.
TEST(TableNames, EachTableProposesItsOwnNameFromTheFitsParameterFile) {
    const std::vector<std::string> books{".xlsx", ".txt", ""}, texts{".txt", ""};
    struct Case {
        TableSaveNames names;
        const std::vector<std::string>* extensions;
        const char* energies;
        const char* parameters;
    };
    const Case cases[] = {
        {{"/d/nd_eng_set.par", "", "", ""}, &books, "/d/nd_eng_set_eng.xlsx", "/d/nd_eng_set_par.xlsx"},
        {{"/d/nd_eng_set.par", "", "", ""}, &texts, "/d/nd_eng_set_eng.txt", "/d/nd_eng_set_par.txt"},
        // a stem ending in a table's marker keeps it: x_eng.par and x_par.par never share names
        {{"/d/er_par.par", "", "", ""}, &books, "/d/er_par_eng.xlsx", "/d/er_par_par.xlsx"},
        {{"/d/x_eng.par", "", "", ""}, &books, "/d/x_eng_eng.xlsx", "/d/x_eng_par.xlsx"},
        {{"/d/x_par.PAR", "", "", ""}, &books, "/d/x_par_eng.xlsx", "/d/x_par_par.xlsx"},
        // markers and extensions in the folder stay
        {{"/runs_par.xls/nd.par", "", "", ""}, &books, "/runs_par.xls/nd_eng.xlsx", "/runs_par.xls/nd_par.xlsx"},
        // a table's name in the parameter file's place gives way to the other table's marker
        {{"/d/nd_eng.xlsx", "", "", ""}, &books, "/d/nd_eng.xlsx", "/d/nd_par.xlsx"},
        // a name the user chose for one table is proposed again as it stands; the other table
        // keeps the parameter file's name, in the form last saved
        {{"/d/er_par.par", "/u/fitpars.xlsx", "", "/u/fitpars.xlsx"}, &books, "/d/er_par_eng.xlsx", "/u/fitpars.xlsx"},
        {{"/d/er_par.par", "", "/u/levels.txt", "/u/levels.txt"}, &books, "/u/levels.txt", "/d/er_par_par.txt"},
        {{"/d/er_par.par", "", "", "/u/any.dat"}, &books, "/d/er_par_eng.xlsx", "/d/er_par_par.xlsx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.parFile + " " + c.names.last);
        const std::string e = proposeTableName(true, c.names, *c.extensions);
        const std::string p = proposeTableName(false, c.names, *c.extensions);
        EXPECT_EQ(e, c.energies);
        EXPECT_EQ(p, c.parameters);
        EXPECT_NE(e, p);
    }
}

TEST(TableWorkbook, EnergyWorkbookRoundTripWithGFactorSection) {
    FitSet fset;
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    CFfitModel w = model();
    w.label2 = "Er3+ in LiYF4";
    setRow(w.Grid2, 1, {"4I15/2", "0.0000", "5", "1", "0.12", "4I", "15/2", "G56", "2", "0.12", "--"});
    setRow(w.Grid2, 2, {"4I13/2 a", "[6500.10]", "5", "17", "", "", "9/2", "", "", "", ""});
    setRow(w.Grid2, 3, {"", "U", "1", "19"});
    setRow(w.gridg, 1, {"g1 z", "8.105", "0.05", "1z"});
    fset.gfitflag = -1;
    w.mnuoptionshowgfit.checked = false;
    const fs::path p = scratch("ndyag_eng.xlsx");
    ASSERT_EQ(savegridxls(fset, crun, w, true, p.string()), p.string());
    CFfitModel back = model();
    back.mnuoptionshowgfit.checked = false;
    fset.gfitflag = 0;
    std::string msg;
    ASSERT_TRUE(loadenergiesexcel(fset, back, p.string(), msg)) << msg;
    for (int r = 1; r <= 3; ++r)
        for (int c = 0; c < egrid::Cols; ++c) EXPECT_EQ(back.Grid2.text(r, c), w.Grid2.text(r, c)) << r << "/" << c;
    EXPECT_EQ(back.Grid2.text(2, egrid::J), "9/2");
    EXPECT_TRUE(back.mnuoptionshowgfit.checked) << "the g section sets g-fit";
    ASSERT_EQ(back.gridg.rows(), 2);
    EXPECT_EQ(back.gridg.text(1, 1), "8.105");
    EXPECT_EQ(back.gridg.text(1, 3), "1z");
    EXPECT_EQ(fset.nloadedlevels, 1);
    EXPECT_EQ(back.label2, "Er3+ in LiYF4 (3 levels)");
    // without g-factors in the fit the section is absent and reading clears g-fit
    fset.gfitflag = 0;
    ASSERT_EQ(savegridxls(fset, crun, w, true, p.string()), p.string());
    ASSERT_TRUE(loadenergiesexcel(fset, back, p.string(), msg)) << msg;
    EXPECT_FALSE(back.mnuoptionshowgfit.checked);
    EXPECT_EQ(fset.gfitflag, 0);
}

// A number cell that another writer wrote with more digits than its value shows is refused
// quoting the word as the sheet holds it, not as the shortest text it reads as ("1e+22").
TEST(TableWorkbook, ARefusedNumberCellIsQuotedAsTheSheetHoldsIt) {
    platform::ScopedScriptedPrompts prompts;
    const std::string big = "9999999999999999999999";
    const fs::path energies = scratch("held_eng.xlsx"), parameters = scratch("held_par.xlsx");
    ASSERT_TRUE(xlsxparts::writePackage(
        energies, {{"xl/worksheets/sheet1.xml", xlsxparts::sheetXml({{"t"},
                                                                    {"State Label", "Obs.Energy", "Error", "State#"},
                                                                    {"4I9/2", "=0", "=1", "=1"},
                                                                    {"4I11/2", "=1977", "=1", "=" + big}})}}));
    ASSERT_TRUE(xlsxparts::writePackage(
        parameters, {{"xl/worksheets/sheet1.xml",
                      xlsxparts::sheetXml({{"t"},
                                           {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"},
                                           {"F2", "=1", "=9" + big + "0000000000000000", "=73000", "=73012", "=12"}})}}));
    FitSet fset;
    CFfitModel e = model();
    setRow(e.Grid2, 1, {"kept", "1"});
    std::string msg;
    EXPECT_FALSE(loadenergiesexcel(fset, e, energies.string(), msg));
    EXPECT_NE(msg.find("Cell D4 (4I11/2): \"" + big + "\" lies outside"), std::string::npos) << msg;
    EXPECT_EQ(msg.find("1e+22"), std::string::npos) << msg;
    EXPECT_EQ(e.Grid2.text(1, 0), "kept");
    CFfitModel w = model();
    setRow(w.Grid1, 1, {"kept", "1"});
    EXPECT_FALSE(loadparametersexcel(w, parameters.string(), msg));
    EXPECT_NE(msg.find("Cell C3 (F2): \"9" + big + "0000000000000000\" lies outside"), std::string::npos) << msg;
    EXPECT_EQ(w.Grid1.text(1, 0), "kept");
}

// A number cell that underflows (or a string cell of the same word) is refused by the underflow
// rule of the text readers, naming the cell: it loaded as Obs = 0.
TEST(TableWorkbook, ANumberCellThatUnderflowsIsRefusedAsTheSameStringCellIs) {
    for (const std::string word : {"1e-400", "-1e-400", "1e-2147483649", "4.9e-324"})
        for (const bool numberCell : {true, false}) {
            SCOPED_TRACE(word + (numberCell ? " (number cell)" : " (string cell)"));
            platform::ScopedScriptedPrompts prompts;
            const fs::path energies = scratch("underflow_eng.xlsx");
            fs::remove(energies);
            ASSERT_TRUE(xlsxparts::writePackage(
                energies, {{"xl/worksheets/sheet1.xml", xlsxparts::sheetXml({{"t"},
                                                                            {"State Label", "Obs.Energy", "Error", "State#"},
                                                                            {"4I9/2", "=0", "=1", "=1"},
                                                                            {"4I11/2", (numberCell ? "=" : "") + word, "=1", "=2"}})}}));
            FitSet fset;
            CFfitModel e = model();
            setRow(e.Grid2, 1, {"kept", "1"});
            std::string msg;
            EXPECT_FALSE(loadenergiesexcel(fset, e, energies.string(), msg));
            EXPECT_NE(msg.find("Cell B4 (4I11/2): \"" + word + "\""), std::string::npos) << msg;
            EXPECT_EQ(e.Grid2.text(1, 0), "kept");
        }
}

TEST(TableWorkbook, HandMadeWorkbooksAndRefusedHeaders) {
    using platform::xlsx::Cells;
    ParsedTable t;
    std::string title;
    // three label columns with "||" in D2: labels joined by blanks, values from E
    const Cells three = {{"hand made"},
                         {"State Label", "", "", "||", "Obs.Energy", "Error"},
                         {"4I", "9/2", " a ", "", "0", "5"},
                         {"4I", "11/2", "", "", "2000", "10"}};
    ASSERT_EQ(parseEnergyWorkbook(three, egrid::Cols, ggrid::Cols, t, title), "");
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0][0], "4I 9/2 a");
    EXPECT_EQ(t.rows[0][1], "0");
    EXPECT_EQ(t.rows[1][2], "10");
    EXPECT_EQ(t.title, "hand made");
    // A2 holding both markers: the found cell is column 1; A2 without "State Label"
    EXPECT_NE(parseEnergyWorkbook({{"t"}, {"State Label Obs.Energy"}}, egrid::Cols, ggrid::Cols, t, title), "");
    EXPECT_EQ(title, "Excel file error");
    EXPECT_NE(parseEnergyWorkbook({{"t"}, {"Levels", "Obs.Energy"}}, egrid::Cols, ggrid::Cols, t, title), "");
    EXPECT_EQ(title, "Excel file error: Levels");
    EXPECT_NE(parseParameterWorkbook({{"t"}, {"Name", "Opt."}}, pgrid::Cols, t), "");
    EXPECT_EQ(parseParameterWorkbook({{"t"}, {"Parameter", "Opt."}, {"Eav", "1", "2"}}, pgrid::Cols, t), "");
    EXPECT_EQ(t.rows.at(0).at(2), "2");
}

// A refused workbook says what its first sheet holds where the header is looked for, what is
// expected there, and shows the layout with an example.
TEST(TableWorkbook, RefusedLayoutsSayWhatWasFoundWhereAndWhatIsExpected) {
    using platform::xlsx::Cells;
    struct Case {
        Cells cells;
        bool parameters;
        std::vector<std::string> says;
        const char* title;  // the energy table's message title
    };
    const Case cases[] = {
        // the header in row 1, the levels below it
        {{{"State Label", "Obs.Energy", "Error", "State#"}, {"4I9/2", "0", "5", "1"}},
         false,
         {"Cell A2 holds \"4I9/2\", where the header \"State Label\" is expected", "The header stands in row 1",
          "title in A1, the header in row 2", "A2: State Label    B2: Obs.Energy", "A3: 4I9/2"},
         "Excel file error: 4I9/2"},
        {{{"levels"}}, false, {"Cell A2 is empty, where the header \"State Label\" is expected"}, "Excel file error: "},
        {{{"t"}, {"State Label Obs.Energy"}}, false, {"Cell A2 holds both \"State Label\" and \"Obs.Energy\""}, "Excel file error"},
        {{{"t"}, {"State Label", "Energy", "Error"}}, false, {"No cell of row 2 after A2 holds \"Obs.Energy\""}, "Excel file error"},
        {{{"Parameter", "Opt.", "Initial"}, {"F^2", "1", "73018"}},
         true,
         {"Cell A2 holds \"F^2\", where the header \"Parameter\" is expected", "The header stands in row 1",
          "A2: Parameter    B2: Opt.", "A3: F^2"},
         ""},
        {{{"t"}, {"Parameter", "Value"}}, true, {"No cell of row 2 after A2 holds \"Opt\""}, ""},
    };
    for (const Case& c : cases) {
        ParsedTable t;
        std::string title;
        const std::string msg = c.parameters ? parseParameterWorkbook(c.cells, pgrid::Cols, t)
                                             : parseEnergyWorkbook(c.cells, egrid::Cols, ggrid::Cols, t, title);
        SCOPED_TRACE(msg);
        EXPECT_EQ(msg.rfind(c.parameters ? "Incorrect structure of Excel for the free-ion and crystal field parameters\n"
                                         : "Incorrect structure of Excel for the input energy and state labels\n",
                            0),
                  0u);
        for (const std::string& w : c.says) EXPECT_NE(msg.find(w), std::string::npos) << w;
        if (!c.parameters) {
            EXPECT_EQ(title, c.title);
        }
    }
}

TEST(TableWorkbook, ReadsWorkbooksOfOtherProgramsWithNumberCells) {
    FitSet fset;
    const fs::path p = scratch("other.xlsx");
    zipFile z = zipOpen(p.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(z, nullptr);
    const std::pair<const char*, std::string> parts[] = {
        {"xl/worksheets/sheet1.xml",
         "<worksheet><sheetData>"
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Pr3+ levels</t></is></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>State Label</t></is></c>"
         "<c r=\"B2\" t=\"inlineStr\"><is><t>Obs.Energy</t></is></c><c r=\"C2\" t=\"inlineStr\"><is><t>Error</t></is></c></row>"
         "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>3H4</t></is></c><c r=\"B3\"><v>0</v></c><c r=\"C3\"><v>2</v></c></row>"
         "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>3H5</t></is></c><c r=\"B4\"><v>2150.25</v></c><c r=\"C4\"><v>2.5</v></c></row>"
         "</sheetData></worksheet>"}};
    for (const auto& [name, text] : parts) {
        ASSERT_EQ(zipOpenNewFileInZip(z, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6), ZIP_OK);
        zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size()));
        zipCloseFileInZip(z);
    }
    zipClose(z, nullptr);
    platform::ScopedScriptedPrompts prompts;
    CFfitModel w = model();
    std::string msg;
    ASSERT_TRUE(loadenergiesexcel(fset, w, p.string(), msg)) << msg;
    ASSERT_EQ(w.Grid2.rows(), 3);
    EXPECT_EQ(w.Grid2.text(2, 0), "3H5");
    EXPECT_EQ(w.Grid2.text(2, 1), "2150.25");
    EXPECT_EQ(fset.nloadedlevels, 2);
    EXPECT_DOUBLE_EQ(fset.obserror(2), 2.5);
}

// A number cell of a workbook that holds no finite number is refused quoting the word the
// sheet holds, not its reprint ("inf", "nan"), and the refusal names the file as a text
// table's does; a word past 40 characters is cut as everywhere.
TEST(TableWorkbook, NumberCellsAreRefusedNamingTheFileAndTheWordAsTheSheetHoldsIt) {
    const std::string nines(5000, '9');
    const struct {
        std::string v;
        std::string shown;
    } cases[] = {
        {"1e400", "\"1e400\""},
        {"Infinity", "\"Infinity\""},
        {"-Infinity", "\"-Infinity\""},
        {"NaN", "\"NaN\""},
        {nines, "\"" + std::string(40, '9') + "...\""},
        {"1e99999999999999999999", "\"1e99999999999999999999\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.v.substr(0, 30));
        FitSet fset;
        const fs::path p = scratch("hostile_eng.xlsx");
        fs::remove(p);
        zipFile z = zipOpen(p.c_str(), APPEND_STATUS_CREATE);
        ASSERT_NE(z, nullptr);
        const std::string sheet =
            "<worksheet><sheetData>"
            "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>levels</t></is></c></row>"
            "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>State Label</t></is></c>"
            "<c r=\"B2\" t=\"inlineStr\"><is><t>Obs.Energy</t></is></c><c r=\"C2\" t=\"inlineStr\"><is><t>Error</t></is></c></row>"
            "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>4I9/2</t></is></c><c r=\"B3\"><v>0</v></c><c r=\"C3\"><v>2</v></c></row>"
            "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>4I11/2</t></is></c><c r=\"B4\"><v>" + c.v +
            "</v></c><c r=\"C4\"><v>2.5</v></c></row></sheetData></worksheet>";
        ASSERT_EQ(zipOpenNewFileInZip(z, "xl/worksheets/sheet1.xml", nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6),
                  ZIP_OK);
        zipWriteInFileInZip(z, sheet.data(), static_cast<unsigned>(sheet.size()));
        zipCloseFileInZip(z);
        zipClose(z, nullptr);
        platform::ScopedScriptedPrompts prompts;
        CFfitModel w = model();
        setRow(w.Grid2, 1, {"kept", "12.5", "1", "1"});
        std::string msg;
        EXPECT_FALSE(loadenergiesexcel(fset, w, p.string(), msg));
        EXPECT_EQ(msg.rfind("hostile_eng.xlsx: Cell B4 (4I11/2): " + c.shown + " is", 0), 0u) << msg;
        EXPECT_EQ(msg.find("inf\""), std::string::npos) << msg;
        EXPECT_EQ(w.Grid2.text(1, 0), "kept");
    }
}

TEST(TableWorkbook, RefusedNamesRetryUnderTheSanitisedName) {
    FitSet fset;
    CalcRun crun;
    EXPECT_EQ(sanitiseWorkbookPath("/d/what?[1]<a>|*.xlsx"), "/d/what.(1) a ...xlsx");
    const std::string longName = "/tmp/" + std::string(285, 'a') + "_eng.xlsx";
    ASSERT_EQ(longName.size(), 299u);
    const std::string s = sanitiseWorkbookPath(longName + "x");
    EXPECT_EQ(s.size(), 217u);
    EXPECT_EQ(s.substr(0, 205), longName.substr(0, 205));
    EXPECT_EQ(s.substr(205, 2), "..");
    EXPECT_EQ(s.substr(207), "_eng.xlsxx");

    platform::ScopedScriptedPrompts prompts;
    CFfitModel w = model();
    w.label1 = "pars";
    setRow(w.Grid1, 1, {"Eav", "1", "1", "1", "1", "0"});
    const fs::path dir = scratch("retry");
    fs::create_directories(dir);
    prompts.script.pushAnswer(platform::Answer::Retry);
    const std::string written = savegridxls(fset, crun, w, false, (dir / "fit?.xlsx").string());
    EXPECT_EQ(written, (dir / "fit..xlsx").string());
    EXPECT_TRUE(fs::exists(dir / "fit..xlsx"));
    EXPECT_FALSE(fs::exists(dir / "fit?.xlsx"));
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown()[0].title, "Error in Saving results to Excel file");
    prompts.script.pushAnswer(platform::Answer::Cancel);
    EXPECT_EQ(savegridxls(fset, crun, w, false, (dir / "other*.xlsx").string()), "");
    EXPECT_FALSE(fs::exists(dir / "other..xlsx"));
}

// A save that fails for a reason a changed name cannot mend (a folder that does not exist, a
// folder in the file's place) says that reason once, without offering Retry.
TEST(TableWorkbook, FailuresANameCannotMendAreReportedWithoutRetry) {
    FitSet fset;
    CalcRun crun;
    CFfitModel w = model();
    w.label1 = "pars";
    setRow(w.Grid1, 1, {"Eav", "1", "1", "1", "1", "0"});
    const fs::path dir = scratch("noretry");
    fs::create_directories(dir / "afolder.xlsx");
    struct Case {
        fs::path target;
        const char* says;
    };
    for (const Case& c : {Case{dir / "absent" / "fit.xlsx", "No such file or directory"},
                          Case{dir / "afolder.xlsx", "it is a folder"}}) {
        SCOPED_TRACE(c.target.string());
        platform::ScopedScriptedPrompts prompts;
        EXPECT_EQ(savegridxls(fset, crun, w, false, c.target.string()), "");
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const auto& shown = prompts.script.shown()[0];
        EXPECT_EQ(shown.title, "Error in Saving results to Excel file");
        EXPECT_EQ(shown.buttons, platform::Buttons::OK);
        EXPECT_NE(shown.text.find(c.says), std::string::npos) << shown.text;
        EXPECT_NE(shown.text.find(c.target.string()), std::string::npos) << shown.text;
        EXPECT_EQ(shown.text.find("Click Retry"), std::string::npos) << shown.text;
        EXPECT_EQ(shown.text.find("ZIP"), std::string::npos) << shown.text;
    }
}

TEST(Grasp2k, OpenShellLinesBecomeRowsOthersAreIgnored) {
    FitSet fset;
    const std::string listing =
        "  No Pos  J   Parity   Energy Total    Levels     Configuration\n"
        "  1  1   9/2   -   -9999.4214   0.0000   4f(3)_4I  4f(3)_4I9/2 extra\n"
        "  2  1  11/2   -   -9999.4100   2150.2   4f(3)_4I  1s2\n"
        "  3  2  11/2   -   -9999.4000   1985.75  5d(1)_2D 4f(3)_4I\r\n"
        "  4  1   3/2   -   -9999.3000   12000    4f(3)_4S\n"
        "  5  1   5/2   -   -9999.2000   12000.5  x  4f(2)_3H\n"
        "  6  1   7/2   -   -9999.1000   13000    x\n";
    int skipped = 0;
    const auto rows = parseGrasp2k(listing, 3, skipped);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"4I9/2 ", "0.0000", "1"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"4I11/2 ", "1985.75", "1"}));
    // The lines of the shell that are no level lines (the key only in the seventh word, with
    // or without an eighth word) are counted.
    EXPECT_EQ(skipped, 2);
    EXPECT_EQ(parseGrasp2k("1 1 10 - x 5 y 4f(10)_5I8\n", 10, skipped).size(), 1u);

    CFfitModel w = model();
    w.label2 = "t";
    setRow(w.Grid2, 1, {"kept", "7"});
    const fs::path f = scratch("grasp.txt");
    writeFile(f, listing);
    const fs::path f2 = scratch("grasp_pr.txt");
    writeFile(f2, "  1  1   4   +   -9999.42   0.0   x  4f(2)_3H\n  2  1   5   +   -9999.41   2150.2   x  4f(2)_3H\n");
    const auto before = fs::last_write_time(f);
    std::string msg;
    EXPECT_FALSE(loadgrasp2kenergies(fset, w, f2.string(), 3, msg));
    EXPECT_NE(msg.find("No levels found"), std::string::npos);
    EXPECT_EQ(w.Grid2.text(1, 0), "kept");
    ASSERT_TRUE(loadgrasp2kenergies(fset, w, f.string(), 3, msg)) << msg;
    EXPECT_NE(msg.find("2 lines of 4f(3) were skipped"), std::string::npos) << msg;
    EXPECT_EQ(w.Grid2.rows(), 3);
    EXPECT_EQ(w.Grid2.text(2, egrid::Obs), "1985.75");
    EXPECT_EQ(w.label2, "t (2 levels)");
    EXPECT_EQ(fs::last_write_time(f), before);
    EXPECT_FALSE(fs::exists(f.string() + "~"));
}

// A level line whose energy is no number refuses the listing, naming the file, the line and the
// word; the energy table stays as it was.
TEST(Grasp2k, ALevelWhoseEnergyIsNoNumberRefusesTheListing) {
    for (const char* word : {"bad", "12abc", "1,5", "1e", "nan", "1D300"}) {
        FitSet fset;
        CFfitModel w = model();
        w.label2 = "t";
        setRow(w.Grid2, 1, {"kept", "7"});
        const int rowsBefore = w.Grid2.rows();
        const fs::path f = scratch("grasp_bad.txt");
        writeFile(f, std::string("  1  1   9/2   -   -9999.42   0.0   x  4f(3)_4I\n  2  1  11/2   -   -9999.41   ") + word +
                         "   x  4f(3)_4I\n");
        std::string msg;
        EXPECT_FALSE(loadgrasp2kenergies(fset, w, f.string(), 3, msg)) << word;
        EXPECT_NE(msg.find(std::string("grasp_bad.txt, line 2, energy: \"") + word + "\""), std::string::npos) << msg;
        EXPECT_NE(msg.find("The energy table is unchanged."), std::string::npos) << msg;
        EXPECT_EQ(w.Grid2.rows(), rowsBefore) << word;
        EXPECT_EQ(w.Grid2.text(1, 0), "kept") << word;
        EXPECT_EQ(w.label2, "t") << word;
    }
}

// A level line holds its eight words up to the configuration: an energy split by a blank or a
// tab, or a word after it, moves the configuration and refuses the listing naming the line and
// the words, where it was once skipped and the rest loaded.
TEST(Grasp2k, ALevelLineWithAWordTooManyRefusesTheListing) {
    for (const char* words : {"1 985.75", "19 abc", "1985.75 junk", "1\t985.75"}) {
        FitSet fset;
        CFfitModel w = model();
        w.label2 = "t";
        setRow(w.Grid2, 1, {"kept", "7"});
        const int rowsBefore = w.Grid2.rows();
        const fs::path f = scratch("grasp_split.txt");
        writeFile(f, std::string("  1  1   9/2   -   -9999.42   0.0   x  4f(3)_4I\n  2  1  11/2   -   -9999.41   ") + words +
                         "   x  4f(3)_4I\n  3  1  13/2   -   -9999.40   3900.1   x  4f(3)_4I\n");
        std::string msg;
        EXPECT_FALSE(loadgrasp2kenergies(fset, w, f.string(), 3, msg)) << words;
        std::string shown = words;
        for (char& c : shown)
            if (c == '\t') c = ' ';
        EXPECT_NE(msg.find("grasp_split.txt, line 2, energy: the line holds 9 words up to its configuration"), std::string::npos)
            << msg;
        EXPECT_NE(msg.find("\"" + shown + " x\""), std::string::npos) << msg;
        EXPECT_NE(msg.find("The energy table is unchanged."), std::string::npos) << msg;
        EXPECT_EQ(w.Grid2.rows(), rowsBefore) << words;
        EXPECT_EQ(w.Grid2.text(1, 0), "kept") << words;
        EXPECT_EQ(w.label2, "t") << words;
    }
}

// Loads that find nothing usable leave the tables, their captions, the Tags and the observed-level
// arrays as they were and say why; a table without a single numeric energy loads with no
// observed level.
TEST(TableLoads, UnusableFilesChangeNothingAndSayWhy) {
    FitSet fset;
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    const fs::path titleOnly = scratch("only_title.txt"), headerOnly = scratch("only_header.txt"),
                   notABook = scratch("not_a_book.xlsx"), badHeader = scratch("bad_header.xlsx");
    writeFile(titleOnly, "\"just a title\"\r\n");
    writeFile(headerOnly, "\"t\"\r\nState Label || Obs.Energy Error\r\n");
    writeFile(notABook, "plain text, not a workbook\r\n");
    // Malformed tables: each is refused whole, naming its line.
    const fs::path plainLevels = scratch("plain_levels.txt"), hugeEnergy = scratch("huge_energy.txt"),
                   infEnergy = scratch("inf_energy.txt"), nanError = scratch("nan_error.txt"),
                   nanParameter = scratch("nan_parameter.txt"), infParameter = scratch("inf_parameter.txt"),
                   bigParameter = scratch("big_parameter.txt"), hugeGrasp = scratch("huge_grasp.txt"),
                   hugeBook = scratch("huge_energy.xlsx"), nanBook = scratch("nan_parameter.xlsx"),
                   unreadable = scratch("unreadable.txt"), folder = scratch("a_folder");
    writeFile(plainLevels, "# my measurements\n0\t1\n46\t1\n297\t1\n1977\t1\n");
    writeFile(hugeEnergy, "\"t\"\r\nState Label || Obs.Energy Error\r\n4I9/2 || 0 1\r\n4I9/2 || 1e300 1\r\n");
    writeFile(infEnergy, "\"t\"\r\n4I9/2 || 1e400 1\r\n");
    writeFile(nanError, "\"t\"\r\n4I9/2 || 0 1\r\n\r\n4I11/2 || 2000 NaN\r\n");
    const std::string parHead = "\"p\"\r\nParameter || Opt. Initial Previous Final_fit Error\r\n";
    writeFile(nanParameter, parHead + "F2 || 1 70000 70000 70000 0\r\nB20 || 1 nan -300 -300 5\r\n");
    writeFile(infParameter, parHead + "B20 || 1 -300 -300 -inf 5\r\n");
    writeFile(bigParameter, parHead + "B20 || 1 -300 -300 -300 1e39\r\n");
    writeFile(hugeGrasp, "  1  1   9/2   -   -9999.4214   0.0000   4f(3)_4I  4f(3)_4I9/2\n"
                         "  2  1  11/2   -   -9999.4100   1e300    4f(3)_4I  4f(3)_4I11/2\n");
    fs::create_directories(folder);
    writeFile(unreadable, "\"t\"\r\n4I9/2 || 0 1\r\n");
    fs::permissions(unreadable, fs::perms::none);
    const bool canRefuseReading = !std::ifstream(unreadable);   // not under root
    {
        CFfitModel w = model();
        w.label2 = "e";
        setRow(w.Grid2, 1, {"4I9/2", "0", "1"});
        setRow(w.Grid2, 2, {"4I11/2", "1e400", "1"});
        ASSERT_EQ(savegridxls(fset, crun, w, true, hugeBook.string()), hugeBook.string());
        w.label1 = "p";
        setRow(w.Grid1, 1, {"B20", "1", "nan", "-300", "-300", "0"});
        ASSERT_EQ(savegridxls(fset, crun, w, false, nanBook.string()), nanBook.string());
    }
    {
        CFfitModel w = model();
        w.label1 = "p";
        w.Grid1.setText(0, 0, "Name");  // not the "Parameter" header
        setRow(w.Grid1, 1, {"Eav", "1"});
        ASSERT_EQ(savegridxls(fset, crun, w, false, badHeader.string()), badHeader.string());
    }
    using Loader = std::function<bool(CFfitModel&, const std::string&, std::string&)>;
    const Loader energiesText = [&](CFfitModel& w, const std::string& p, std::string& m) { return loadenergiestext(fset, w, p, m); };
    const Loader energiesExcel = [&](CFfitModel& w, const std::string& p, std::string& m) { return loadenergiesexcel(fset, w, p, m); };
    struct Case {
        const char* name;
        Loader load;
        fs::path file;
        bool energies;
        const char* says;
    };
    const Case cases[] = {
        {"missing text", energiesText, scratch("missing.txt"), true, "File not found: "},
        {"title only", energiesText, titleOnly, true, "no energy levels"},
        {"header only", energiesText, headerOnly, true, "no energy levels"},
        {"missing workbook", energiesExcel, scratch("missing.xlsx"), true, ""},
        {"not a workbook", energiesExcel, notABook, true, ""},
        {"parameters, title only", loadparameterstext, titleOnly, false, "no parameters"},
        {"parameters, not a workbook", loadparametersexcel, notABook, false, ""},
        {"parameters, refused header", loadparametersexcel, badHeader, false, ""},
        {"levels without labels", energiesText, plainLevels, true,
         "Line 2 (\"0 1\") holds values but no label. Each row is one line: the label, \"||\" and the values"},
        {"observed energy 1e300", energiesText, hugeEnergy, true,
         "Line 4 (4I9/2): \"1e300\" lies outside -1e+07 to 1e+07 in the column \"Obs.Energy\". The energy table is unchanged."},
        {"observed energy 1e400", energiesText, infEnergy, true,
         "Line 2 (4I9/2): \"1e400\" is not a finite number in the column \"Obs.Energy\""},
        {"error NaN after a blank line", energiesText, nanError, true,
         "Line 4 (4I11/2): \"NaN\" is not a number in the column \"Error\""},
        {"GRASP2K energy 1e300",
         [&](CFfitModel& w, const std::string& p, std::string& m) { return loadgrasp2kenergies(fset, w, p, 3, m); }, hugeGrasp,
         true, "line 2, energy: \"1e300\" lies outside"},
        {"energy workbook 1e400", energiesExcel, hugeBook, true,
         "Cell B4 (4I11/2): \"1e400\" is not a finite number in the column \"Obs.Energy\""},
        {"parameter nan", loadparameterstext, nanParameter, false,
         "Line 4 (B20): \"nan\" is not a number in the column \"Initial\". The parameter table is unchanged."},
        {"parameter -inf", loadparameterstext, infParameter, false, "\"-inf\" is not a number in the column \"Final_fit\""},
        {"parameter 1e39", loadparameterstext, bigParameter, false, "\"1e39\" lies outside -3.40282e+38 to 3.40282e+38"},
        {"parameter workbook nan", loadparametersexcel, nanBook, false, "Cell C3 (B20): \"nan\" is not a number"},
        {"a folder", energiesText, folder, true, "it is a folder, not a file"},
        {"parameters, a folder", loadparameterstext, folder, false, "it is a folder, not a file"},
        {"unreadable", energiesText, canRefuseReading ? unreadable : scratch("missing.txt"), true,
         canRefuseReading ? ": Permission denied" : "File not found: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFfitModel w = model();
        w.label1 = "old parameters";
        w.label2 = "old energies";
        setRow(w.Grid1, 1, {"Eav", "1", "1", "1", "1", "0"});
        setRow(w.Grid2, 1, {"kept", "12.5", "1", "1"});
        w.tag = "Fitted";
        w.Grid1.tag = "Fitted";
        w.Grid2.tag = "saved";
        fset.redimObservedEnergies(1);
        fset.obsenergy(1) = 12.5;
        fset.nloadedlevels = 1;
        prompts.script.clear();
        std::string msg;
        EXPECT_FALSE(c.load(w, c.file.string(), msg));
        // the reader says why, in its message or in a box of its own
        EXPECT_TRUE(!msg.empty() || !prompts.script.shown().empty());
        if (*c.says) { EXPECT_NE(msg.find(c.says), std::string::npos) << msg; }
        EXPECT_EQ(w.Grid1.rows(), 2);
        EXPECT_EQ(w.Grid1.text(1, 0), "Eav");
        EXPECT_EQ(w.Grid2.rows(), 2);
        EXPECT_EQ(w.Grid2.text(1, 0), "kept");
        EXPECT_EQ(w.label1, "old parameters");
        EXPECT_EQ(w.label2, "old energies");
        EXPECT_EQ(w.tag, "Fitted");
        EXPECT_EQ(w.Grid1.tag, "Fitted");
        EXPECT_EQ(w.Grid2.tag, "saved");
        EXPECT_EQ(fset.nloadedlevels, 1);
        ASSERT_GE(fset.obsenergy.ubound(), 1);
        EXPECT_EQ(fset.obsenergy(1), 12.5);
    }
    // Rows without a numeric energy: the table loads, with no observed level.
    const fs::path unobserved = scratch("unobserved.txt");
    {
        CFfitModel w = model();
        setRow(w.Grid2, 1, {"4I9/2", "U", "1", "1"});
        setRow(w.Grid2, 2, {"4I11/2", "U", "1", "3"});
        writeFile(unobserved, savegridtext(crun, w.Grid2, true, "none observed", noStates()));
    }
    CFfitModel w = model();
    fset.nloadedlevels = 5;
    std::string msg;
    ASSERT_TRUE(loadenergiestext(fset, w, unobserved.string(), msg)) << msg;
    EXPECT_EQ(w.Grid2.rows(), 3);
    EXPECT_EQ(fset.nloadedlevels, 0);
}

// Files written by other programs start with a byte-order mark or end their lines with a lone CR
// (old Mac editors): both tables read from them exactly what the plain file gives, the title
// without the mark and without its double quotes.
TEST(TableText, AByteOrderMarkAndLoneCarriageReturnsReadLikeThePlainFile) {
    const std::string energies = "\"Nd3+:LaF3, Carnall\"\r\nState Label || Obs.Energy Error State#\r\n"
                                 "4I9/2 || 0 1 1\r\n2H9/2, 4F5/2 || 12500 5* --\r\n\"4F3/2\"\r\n11400 2 7\r\n"
                                 "4G5/2 || [17100] -2 9\r\n";
    const std::string parameters = "\"Fit for Nd3+\"\r\nParameter || Opt. Initial Previous Final_fit Error\r\n"
                                   "Eav || 1 23500 23500 23510.5 1.5\r\nB20 || -1 -250 -250 -249.5(3) --\r\n";
    auto crOnly = [](std::string t) {
        for (std::size_t p = t.find("\r\n"); p != std::string::npos; p = t.find("\r\n", p)) t.erase(p + 1, 1);
        return t;
    };
    auto lfOnly = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), '\r'), t.end());
        return t;
    };
    const std::string bom = "\xEF\xBB\xBF";
    // Everything a load sets: the titles, every cell of both tables, the observed levels.
    auto loaded = [](const std::string& e, const std::string& p) {
        const fs::path pe = scratch("bom_energies.txt"), pp = scratch("bom_parameters.txt");
        writeFile(pe, e);
        writeFile(pp, p);
        FitSet fset;
        CFfitModel w = model();
        std::string msg, all;
        EXPECT_TRUE(loadenergiestext(fset, w, pe.string(), msg)) << msg;
        EXPECT_TRUE(loadparameterstext(w, pp.string(), msg)) << msg;
        all = w.label2 + "\n" + w.label1 + "\n";
        for (const FitTable* g : {&w.Grid1, &w.Grid2})
            for (int r = 0; r < g->rows(); ++r)
                for (int c = 0; c < g->cols(); ++c) all += g->text(r, c) + "|";
        for (long k = 1; k <= fset.obsenergy.ubound(); ++k)
            all += "\n" + std::to_string(fset.obsenergy(k)) + " " + std::to_string(fset.obserror(k));
        return all;
    };
    const std::string plain = loaded(energies, parameters);
    ASSERT_EQ(plain.substr(0, plain.find('\n')), "Nd3+:LaF3, Carnall (4 levels)");
    EXPECT_NE(plain.find("\nFit for Nd3+\n"), std::string::npos) << plain;
    const struct {
        const char* what;
        std::string e, p;
    } cases[] = {
        {"a byte-order mark", bom + energies, bom + parameters},
        {"lone CR line ends", crOnly(energies), crOnly(parameters)},
        {"a byte-order mark and lone CR line ends", bom + crOnly(energies), bom + crOnly(parameters)},
        {"LF line ends", lfOnly(energies), lfOnly(parameters)},
        {"blank lines at the end", energies + "\r\n\r\n  \r\n", parameters + "\r\r\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(loaded(c.e, c.p), plain);
    }
}

// A table file beyond what any table holds is refused before it is read (a sparse file of a
// size past the bound reads no byte), and so is a small file of more lines than a table holds;
// the message states the bound, and neither table changes.
TEST(TableLoads, FilesBeyondTheBoundAreRefusedStatingTheBound) {
    const fs::path big = scratch("big_table.txt"), manyLines = scratch("many_lines.txt");
    writeFile(big, "\"t\"\r\nState Label || Obs.Energy Error State#\r\n4I9/2 || 0 1 1\r\n");
    fs::resize_file(big, kMaxTableFileBytes + 1);
    writeFile(manyLines, "\"t\"\r\n4I9/2 || 0 1 1\r\n" + std::string(kMaxTableFileLines, '\n'));
    const struct {
        fs::path file;
        bool parameters;
        std::vector<std::string> says;
    } cases[] = {
        {big, false, {"holds 16777217 bytes (16 MB)", "the bound of 16777216 bytes (16 MB)", "table file " + big.string()}},
        {big, true, {"holds 16777217 bytes (16 MB)", "the bound of 16777216 bytes (16 MB)"}},
        {manyLines, false, {"more than 100000 lines", "at most 100000 lines", "The energy table is unchanged."}},
        {manyLines, true, {"more than 100000 lines", "The parameter table is unchanged."}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string() + (c.parameters ? " as parameters" : " as energies"));
        FitSet fset;
        CFfitModel w = model();
        setRow(w.Grid1, 1, {"F2", "1", "70000"});
        setRow(w.Grid2, 1, {"kept", "12.5", "1", "1"});
        w.label1 = "old parameters";
        w.label2 = "old energies";
        std::string msg;
        EXPECT_FALSE(c.parameters ? loadparameterstext(w, c.file.string(), msg) : loadenergiestext(fset, w, c.file.string(), msg));
        for (const std::string& say : c.says) EXPECT_NE(msg.find(say), std::string::npos) << msg;
        EXPECT_EQ(w.Grid1.rows(), 2);
        EXPECT_EQ(w.Grid1.text(1, 2), "70000");
        EXPECT_EQ(w.Grid2.rows(), 2);
        EXPECT_EQ(w.Grid2.text(1, 0), "kept");
        EXPECT_EQ(w.label1, "old parameters");
        EXPECT_EQ(w.label2, "old energies");
    }
    // one line fewer than the bound reads
    writeFile(manyLines, "\"t\"\r\n4I9/2 || 0 1 1\r\n" + std::string(kMaxTableFileLines - 3, '\n'));
    FitSet fset;
    CFfitModel w = model();
    std::string msg;
    EXPECT_TRUE(loadenergiestext(fset, w, manyLines.string(), msg)) << msg;
}

// A GRASP2K listing is an energy table in another form: held to the text table's bound of lines
// and refused in its words, naming the file; the energy table stays as it was. One line within
// the bound reads.
TEST(Grasp2k, AListingOfMoreLinesThanATableFileHoldsIsRefusedAsATextTableIs) {
    const std::string level = "  1  1   9/2   -   -9999.4214   0.0000   4f(3)_4I  4f(3)_4I9/2\r\n";
    const fs::path many = scratch("grasp_many.txt"), within = scratch("grasp_within.txt");
    writeFile(many, level + std::string(kMaxTableFileLines, '\n'));
    writeFile(within, level + std::string(kMaxTableFileLines - 1, '\n'));
    FitSet fset;
    CFfitModel w = model();
    w.label2 = "t";
    setRow(w.Grid2, 1, {"kept", "7"});
    std::string msg;
    EXPECT_FALSE(loadgrasp2kenergies(fset, w, many.string(), 3, msg));
    for (const char* say : {"grasp_many.txt, the file holds more than 100000 lines", "a table file holds at most 100000 lines",
                            "The energy table is unchanged."})
        EXPECT_NE(msg.find(say), std::string::npos) << msg;
    EXPECT_EQ(w.Grid2.text(1, 0), "kept");
    EXPECT_EQ(w.label2, "t");
    int skipped = 0;
    std::string refusal;
    EXPECT_TRUE(parseGrasp2k(level + std::string(kMaxTableFileLines, '\n'), 3, skipped, &refusal).empty());
    EXPECT_NE(refusal.find("more than 100000 lines"), std::string::npos) << refusal;
    ASSERT_TRUE(loadgrasp2kenergies(fset, w, within.string(), 3, msg)) << msg;
    EXPECT_EQ(w.Grid2.text(1, egrid::Obs), "0.0000");
}

// A workbook is held to the bound of a text table of the same kind: a sheet of more rows than a
// table file may hold lines is refused before a row is taken, one of as many reads.
TEST(TableLoads, AWorkbookOfMoreRowsThanATextTableHoldsIsRefusedAlike) {
    const auto sheet = [](std::size_t rows, bool energies) {
        platform::xlsx::Cells cells = {{"t"}, energies ? std::vector<std::string>{"State Label", "Obs.Energy", "Error", "State#"}
                                                       : std::vector<std::string>{"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"}};
        while (cells.size() < rows) cells.push_back(energies ? std::vector<std::string>{"4I9/2", "0", "1", "1"}
                                                             : std::vector<std::string>{"F2", "1", "70000", "70000", "70000", "1"});
        return cells;
    };
    for (const bool energies : {true, false}) {
        SCOPED_TRACE(energies ? "energies" : "parameters");
        ParsedTable t;
        std::string title;
        const auto parse = [&](const platform::xlsx::Cells& c) {
            t = ParsedTable{};
            return energies ? parseEnergyWorkbook(c, egrid::Cols, ggrid::Cols, t, title) : parseParameterWorkbook(c, pgrid::Cols, t);
        };
        const std::string refused = parse(sheet(kMaxTableFileLines + 1, energies));
        EXPECT_NE(refused.find("more than 100000 rows"), std::string::npos) << refused;
        EXPECT_TRUE(t.rows.empty());
        EXPECT_EQ(parse(sheet(kMaxTableFileLines, energies)), "");
        EXPECT_EQ(t.rows.size(), kMaxTableFileLines - 2);
    }
}

// Every value column of both tables, in text files and workbooks, takes what its column takes
// and nothing more: the placeholders, withheld and unobserved levels, uncertainties, the markers
// of a splitting group, a g state with its component and the statistics rows load; a word that
// is not one whole number is refused naming the line or cell, the word and the column.
TEST(TableLoads, EveryValueColumnTakesWhatItsColumnTakes) {
    const struct {
        TableKind kind;
        int col;
        const char* text;
        const char* label;
        bool taken;
    } cases[] = {
        {TableKind::Energies, egrid::Obs, "U", "", true},
        {TableKind::Energies, egrid::Obs, "[2000.5]", "", true},
        {TableKind::Energies, egrid::Obs, "2000.5(3)", "", true},
        {TableKind::Energies, egrid::Obs, "2000.5(x)", "", false},
        {TableKind::Energies, egrid::Obs, "[2000.5", "", false},
        {TableKind::Energies, egrid::Error, "5*", "", true},
        {TableKind::Energies, egrid::Error, "**", "", true},
        {TableKind::Energies, egrid::Error, "#", "", true},
        {TableKind::Energies, egrid::Error, "-2", "", true},
        {TableKind::Energies, egrid::Error, "*5", "", false},
        {TableKind::Energies, egrid::Error, "1e", "", false},
        {TableKind::Energies, egrid::State, "12", "", true},
        {TableKind::Energies, egrid::State, "--", "", true},
        {TableKind::Energies, egrid::State, "7.5", "", false},
        {TableKind::Energies, egrid::State, "-3", "", false},
        {TableKind::Energies, egrid::State, "5x", "", false},
        {TableKind::GFactors, ggrid::State, "5x", "", true},
        {TableKind::GFactors, ggrid::State, "7Z", "", true},
        {TableKind::GFactors, ggrid::State, "5w", "", false},
        {TableKind::GFactors, ggrid::Error, "5*", "", false},
        {TableKind::Energies, egrid::Calc, "anything", "", true},
        {TableKind::Parameters, pgrid::Opt, "-12", "B20", true},
        {TableKind::Parameters, pgrid::Opt, "-20", "B20", true},
        {TableKind::Parameters, pgrid::Opt, "-21", "B20", false},
        {TableKind::Parameters, pgrid::Opt, "640", "B20", false},
        {TableKind::Parameters, pgrid::Opt, "2", "B20", false},
        {TableKind::Parameters, pgrid::Opt, "-1", "B20", true},
        {TableKind::Parameters, pgrid::Opt, "1.5", "B20", false},
        {TableKind::Parameters, pgrid::Final, "-310.25(4.5)", "B20", true},
        {TableKind::Parameters, pgrid::Error, "--", "B20", true},
        {TableKind::Parameters, pgrid::Previous, "116\\20", "B20", false},
        {TableKind::Parameters, pgrid::Previous, "116\\20", "N \\ Np", true},
        {TableKind::Parameters, pgrid::Initial, "abc", "RMS Dev.|S.E.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in column " + std::to_string(c.col));
        const std::string why = loadedCellProblem(c.kind, c.col, c.text, c.label, 20);
        // the word is named as the file holds it, an uncertainty that is no number too
        if (c.taken) EXPECT_EQ(why, "");
        else EXPECT_EQ(why.rfind("\"" + std::string(c.text) + "\"", 0), 0u) << why;
    }
    // through the loaders: the statistics rows of a saved parameter table load
    const fs::path p = scratch("statistics.txt");
    writeFile(p, "\"Fit\"\r\nParameter || Opt. Initial Previous Final_fit Error\r\nF2 || 1 73000 73000 73012 12\r\n"
                 "N \\ Np || -- 116\\20 116\\20 116\\20 --\r\nRMS Dev.|S.E. || -- -- 12.5 11.9 13.04\r\n");
    CFfitModel w = model();
    std::string msg;
    ASSERT_TRUE(loadparameterstext(w, p.string(), msg)) << msg;
    EXPECT_EQ(w.Grid1.text(2, pgrid::Initial), "116\\20");
    // a refused text file is named with the line, the row, the word and the column
    const fs::path bad = scratch("bad_initial.txt");
    writeFile(bad, "\"Fit\"\r\nParameter || Opt. Initial Previous Final_fit Error\r\nF2 || 1 12abc 73000 73012 12\r\n");
    EXPECT_FALSE(loadparameterstext(w, bad.string(), msg));
    EXPECT_EQ(msg, "bad_initial.txt: Line 3 (F2): \"12abc\" is not a number in the column \"Initial\". "
                   "The parameter table is unchanged.");
    EXPECT_EQ(w.Grid1.text(2, pgrid::Initial), "116\\20");
    // a g-factor row of a workbook is refused naming its cell, and nothing changes
    const platform::xlsx::Cells cells = {{"t"}, {"State Label", "Obs.Energy", "Error", "State#"}, {"4I9/2", "0", "1", "1"},
                                         {}, {}, {"g-factor Label", "Obs.g", "Error", "State#"}, {"4I9/2", "2.5", "0.1", "1q"}};
    ParsedTable t;
    std::string title;
    ASSERT_EQ(parseEnergyWorkbook(cells, egrid::Cols, ggrid::Cols, t, title), "");
    FitSet fset;
    CFfitModel e = model();
    setRow(e.Grid2, 1, {"kept", "1"});
    EXPECT_FALSE(applyEnergyTable(fset, e, t, " (", msg));
    EXPECT_NE(msg.find("Cell D7 (4I9/2): \"1q\" is not a number"), std::string::npos) << msg;
    EXPECT_EQ(e.Grid2.text(1, 0), "kept");
}

namespace {
// Words of the value columns: numbers with a tail, in other scripts or beyond a column's
// bound, options no parameter table holds, and what every column takes.
const char* const kCellWords[] = {
    "\xE2\x88\x92" "1970", "12abc", "1,5", "1.6756.5.", "(1.6756)", "1e999", "true", "inf", "\xC2\xBD", "\xEF\xBC\x95",
    "640", "30", "4", "3", "2", "-2", "-3", "-4", "-1", "0", "1", "1.5", "12.5", "-3.25", "12.5(3)", "[12.5]", "U", "5*", "7x",
};
}  // namespace

// A word in a cell of a saved table (text or workbook) gets the verdict the window's typed cell
// gives it, in the same words: the option column of the parameter table included, whose ties
// name one of the table's parameter rows.
TEST(TableLoads, AFileCellIsJudgedByTheRuleOfItsTypedCell) {
    CalcRun crun;
    int refused = 0;
    for (const bool energies : {false, true}) {
        const std::vector<int> cols = energies ? std::vector<int>{egrid::Obs, egrid::Error, egrid::State}
                                               : std::vector<int>{pgrid::Opt, pgrid::Initial, pgrid::Previous, pgrid::Final, pgrid::Error};
        for (const int col : cols)
            for (const char* word : kCellWords) {
                SCOPED_TRACE(std::string(energies ? "energy" : "parameter") + " table, column " + std::to_string(col) + ": " + word);
                CFfitModel w = model();
                FitTable& t = energies ? w.Grid2 : w.Grid1;
                if (energies) {
                    setRow(t, 1, {"4I9/2", "0", "1", "1", "0", "0"});
                    setRow(t, 2, {"4I9/2", "120", "2", "3", "118", "2"});
                    setRow(t, 3, {"4I11/2", "2000", "5", "5", "1990", "10"});
                } else {
                    setRow(t, 1, {"Eav", "1", "10000", "10000", "10010.5", "1.5"});
                    setRow(t, 2, {"F2", "1", "73000", "73000", "73012", "12"});
                    setRow(t, 3, {"B20", "0", "-300", "-300", "-310.25", "--"});
                }
                const std::string old = t.text(2, col);
                const std::string typed = typedCellProblem(energies ? FitGrid::Energies : FitGrid::Parameters, t, 2, col, word,
                                                           old, 3);
                t.setText(2, col, word);
                if (!checkGridText(t, "Fit").empty()) continue;   // a word the save itself refuses
                // text form
                const fs::path p = scratch(energies ? "words_eng.txt" : "words_par.txt");
                writeFile(p, savegridtext(crun, t, energies, "Fit", noStates()));
                CFfitModel back = model();
                FitSet fset;
                std::string msg;
                const bool taken = energies ? loadenergiestext(fset, back, p.string(), msg) : loadparameterstext(back, p.string(), msg);
                EXPECT_EQ(taken, typed.empty()) << msg << " | typed: " << typed;
                if (!typed.empty()) {
                    ++refused;
                    EXPECT_NE(msg.find(typed), std::string::npos) << msg << " | typed: " << typed;
                } else if (taken) {
                    EXPECT_EQ((energies ? back.Grid2 : back.Grid1).text(2, col), word);
                }
                // workbook form
                const fs::path x = scratch(energies ? "words_eng.xlsx" : "words_par.xlsx");
                const platform::xlsx::Cells cells =
                    energies ? energyWorkbookCells(crun, w.Grid2, w.gridg, "Fit", x.string(), "d", false, false, noStates())
                             : parameterWorkbookCells(w.Grid1, "Fit", x.string(), "d");
                ASSERT_EQ(platform::xlsx::writeWorkbook(x.string(), "Sheet1", cells), "");
                CFfitModel book = model();
                const bool bookTaken =
                    energies ? loadenergiesexcel(fset, book, x.string(), msg) : loadparametersexcel(book, x.string(), msg);
                EXPECT_EQ(bookTaken, typed.empty()) << msg << " | typed: " << typed;
            }
    }
    EXPECT_GT(refused, 40);
}
