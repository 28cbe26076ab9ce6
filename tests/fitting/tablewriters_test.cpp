// Every table the program writes, in one table: written with empty cells and cells of hostile
// text, then read back by the program's own reader of that file, cell for cell, or the save is
// refused naming the cell. A table the program writes and never reads (the results files of the
// state window) is listed with no reader: no part of the program reads such a file back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "diffevol/desettingsfile.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "fitting/tablefiles.h"
#include "platform/atomicfile.h"
#include "platform/vbtext.h"
#include "platform/xlsx.h"
#include "properties/chiresults.h"
#include "states/calcrun.h"
#include "supmodel/smdatafile.h"
#include "support/fitmodel.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;
using namespace fitting;

namespace {

fs::path scratch(const std::string& name) {
    // One folder of the program's own, removed when it ends.
    static const testsupport::ScratchDir dir("tablewriters");
    return dir / name;
}

void setRow(FitTable& t, int r, const std::vector<std::string>& cells) {
    if (t.rows() <= r) t.setRows(r + 1);
    for (std::size_t c = 0; c < cells.size(); ++c) t.setText(r, static_cast<int>(c), cells[c]);
}

GValueContext noStates() {
    GValueContext g;
    g.haveStates = false;
    return g;
}

// What a round trip gave: the save's refusal, or the cells that did not come back.
struct Outcome {
    std::string refused;                 // "" when the table was written
    std::vector<std::string> mismatches;  // "row r, column c: wrote "x", read "y""
};

void compare(Outcome& o, const std::string& where, const std::string& wrote, const std::string& read) {
    if (wrote != read) o.mismatches.push_back(where + ": wrote \"" + wrote + "\", read \"" + read + "\"");
}

// Every cell of rows 1.. of `written` against `read` (the empty mark "--" is the cell the save
// put into an empty cell of the window's own grid, and the window shows it so after the save).
void compareGrids(Outcome& o, const FitTable& written, const FitTable& read, int cols) {
    if (written.rows() != read.rows()) {
        o.mismatches.push_back("rows: wrote " + std::to_string(written.rows() - 1) + ", read " +
                               std::to_string(read.rows() - 1));
        return;
    }
    for (int r = 1; r < written.rows(); ++r)
        for (int c = 0; c < cols; ++c)
            compare(o, "row " + std::to_string(r) + ", column " + std::to_string(c), written.text(r, c), read.text(r, c));
}

// The hostile texts a label cell may hold: commas, quotes, bars, blanks at its ends, characters
// of other scripts, an empty label.
const std::vector<std::string> kHostileLabels = {
    "4I9/2, \"a\"", "  lead and trail  ", "a || b", "\xE2\x88\x92" "4F \xCE\xB1", "", "x\ty", "--x", "1e-400"};

Outcome energyText() {
    Outcome o;
    FitSet fset;
    CalcRun crun;
    CFfitModel w = testmodels::fitModelWithHeaders();
    const std::string title = "Nd3+:LaF3, \"hostile\" || title";
    int r = 1;
    for (const std::string& label : kHostileLabels) setRow(w.Grid2, r++, {label, "12500", "", "3", "", "", "", "", "", "", ""});
    setRow(w.Grid2, r++, {"4I11/2", "", "5", "", "2000", "4I", "", "G6", "", "-0.5", ""});
    setRow(w.Grid2, r++, {"4I13/2", "[3900.5]", "5*", "4"});
    setRow(w.Grid2, r++, {"", "U", "", ""});
    if (std::string why = checkGridText(w.Grid2, title); !why.empty()) return {why, {}};
    const fs::path p = scratch("energies.txt");
    if (std::string why = platform::writeFileAtomically(p.string(), savegridtext(crun, w.Grid2, true, title, noStates()));
        !why.empty())
        return {why, {}};
    CFfitModel back = testmodels::fitModelWithHeaders();
    std::string msg;
    if (!loadenergiestext(fset, back, p.string(), msg)) o.mismatches.push_back("the file was refused: " + msg);
    else compareGrids(o, w.Grid2, back.Grid2, egrid::Cols);
    return o;
}

Outcome parameterText() {
    Outcome o;
    CalcRun crun;
    CFfitModel w = testmodels::fitModelWithHeaders();
    const std::string title = "Fit, \"hostile\" || title";
    int r = 1;
    for (const std::string& label : kHostileLabels) setRow(w.Grid1, r++, {label, "1", "10", "10", "10.5", ""});
    setRow(w.Grid1, r++, {"B20", "", "-300", "", "-310.25(4.5)", "2"});
    setRow(w.Grid1, r++, {"B40", "-2", "", "", "", ""});
    if (std::string why = checkGridText(w.Grid1, title); !why.empty()) return {why, {}};
    const fs::path p = scratch("parameters.txt");
    if (std::string why = platform::writeFileAtomically(p.string(), savegridtext(crun, w.Grid1, false, title, noStates()));
        !why.empty())
        return {why, {}};
    CFfitModel back = testmodels::fitModelWithHeaders();
    std::string msg;
    if (!loadparameterstext(back, p.string(), msg)) o.mismatches.push_back("the file was refused: " + msg);
    else compareGrids(o, w.Grid1, back.Grid1, pgrid::Cols);
    compare(o, "title", title, back.label1);
    return o;
}

// The workbook forms: cells written, the sheet read back by the program's reader.
Outcome workbook(bool energies) {
    Outcome o;
    FitSet fset;
    CalcRun crun;
    CFfitModel w = testmodels::fitModelWithHeaders();
    const std::string title = "Workbook, \"hostile\" || title";
    int r = 1;
    for (const std::string& label : kHostileLabels) {
        if (energies) setRow(w.Grid2, r++, {label, "12500", "", "3", "", "", "", "", "", "", ""});
        else setRow(w.Grid1, r++, {label, "1", "10", "", "10.5", ""});
    }
    const fs::path p = scratch(energies ? "energies.xlsx" : "parameters.xlsx");
    const platform::xlsx::Cells cells =
        energies ? energyWorkbookCells(crun, w.Grid2, w.gridg, title, p.string(), "2026-01-01", false, false, noStates())
                 : parameterWorkbookCells(w.Grid1, title, p.string(), "2026-01-01");
    if (std::string why = platform::xlsx::writeWorkbook(p.string(), "Sheet1", cells); !why.empty()) return {why, {}};
    platform::xlsx::Cells read, held;
    if (std::string why = platform::xlsx::readFirstSheet(p.string(), read, nullptr, &held); !why.empty()) {
        o.mismatches.push_back("the workbook was refused: " + why);
        return o;
    }
    ParsedTable t;
    std::string msgTitle, msg;
    CFfitModel back = testmodels::fitModelWithHeaders();
    const std::string why = energies ? parseEnergyWorkbook(read, egrid::Cols, ggrid::Cols, t, msgTitle, &held)
                                     : parseParameterWorkbook(read, pgrid::Cols, t, &held);
    if (!why.empty() || !t.refusal.empty()) {
        o.mismatches.push_back("the workbook was refused: " + why + t.refusal);
        return o;
    }
    const bool applied = energies ? applyEnergyTable(fset, back, t, " (", msg) : applyParameterTable(back, t, msg);
    if (!applied) o.mismatches.push_back("the table was not taken: " + msg);
    else if (energies) compareGrids(o, w.Grid2, back.Grid2, egrid::Cols);
    else compareGrids(o, w.Grid1, back.Grid1, pgrid::Cols);
    return o;
}

Outcome smData() {
    using namespace supmodel;
    Outcome o;
    SmData d;
    d.text1 = "  Er3+:MgO, x || y   ";   // a double quote is refused by the save (the file quotes its texts)
    d.text2 = " reference, a comma, || bars  ";
    d.text3 = " {C4v} site  ";
    d.t.nligand = "4";
    d.t.grid2 = {{"No.", "R", "Theta", "Phi"}, {"1", "0.24", "0", "0"}, {"2", "0.24", "90", ""}, {"3", "0.25", "", ""},
                 {"4", "", "", ""}};
    d.t.grid3 = {{"Rank k", "Intrinsic Bk", "Exponent tk"}, {"2", "400(20)", "5"}, {"4", "60", "8"}, {"6", "30", "8"}};
    d.t.refdistance = "0.24";
    d.t.complex = true;
    d.t.grid1 = {{"No.", "k", "q", "Real Bkq", "Im Bkq"}, {"1", "2", "0", "12.5", ""}, {"2", "4", "4", "-3.25", "1.5"}};
    d.lattice.latticeabc = {0, 0.42, 0.42, 0.42};
    d.lattice.latticeangles = {0, 90, 90, 90};
    d.lattice.centralion = {0, 0.5, 0.5, 0.5};
    d.lattice.ligandlattice = {{}, {0, 0.5, 0.5, 1}, {0, 0.5, 0.5, 0}, {}};   // two of the three ligands written
    std::string text, err;
    if (!writesmdatafile(d, text, err)) return {err, {}};
    SmData back;
    if (!readsmdatafile(text, back, err)) {
        o.mismatches.push_back("the file was refused: " + err);
        return o;
    }
    compare(o, "title", d.text1, back.text1);
    compare(o, "reference", d.text2, back.text2);
    compare(o, "features", d.text3, back.text3);
    compare(o, "ligands", "3", back.t.nligand);   // up to the last ligand that holds a cell
    for (int i = 1; i <= 3; ++i)
        for (int c = 1; c <= 3; ++c)
            compare(o, "ligand " + std::to_string(i) + ", column " + std::to_string(c), d.t.grid2[i][c],
                    vb::Trim(input::cellAt(back.t.grid2, i, c)));
    for (int i = 1; i <= 3; ++i)
        for (int c = 0; c <= 2; ++c)
            compare(o, "intrinsic " + std::to_string(i) + ", column " + std::to_string(c), d.t.grid3[i][c],
                    vb::Trim(input::cellAt(back.t.grid3, i, c)));
    compare(o, "Ro", d.t.refdistance, back.t.refdistance);
    for (int i = 1; i <= 2; ++i)
        for (int c = 1; c <= 4; ++c)
            compare(o, "crystal-field row " + std::to_string(i) + ", column " + std::to_string(c), d.t.grid1[i][c],
                    vb::Trim(input::cellAt(back.t.grid1, i, c)));
    for (int i = 1; i <= 3; ++i)
        for (int c = 1; c <= 3; ++c)
            compare(o, "lattice coordinates of ligand " + std::to_string(i) + ", column " + std::to_string(c),
                    vb::CStr(i < 3 ? d.lattice.ligandlattice[i][c] : 0.0),
                    back.lattice.ligandlattice.size() > static_cast<std::size_t>(i) ? vb::CStr(back.lattice.ligandlattice[i][c])
                                                                                   : "none");
    return o;
}

Outcome deSettings() {
    Outcome o;
    diffevol::DEControls c;
    c.np = "12";
    c.seed = "4242";
    const std::vector<diffevol::DEGridRow> rows = {
        {"B20", {"100", "", "200", ""}}, {"SM B2", {"", "", "", "7"}}, {"ImB22", {"", "-1E-05", "", ""}}, {"B40", {"", "", "", ""}}};
    std::string err;
    const std::string text = diffevol::settingsText(c, 4, rows, &err);
    if (text.empty()) return {err, {}};
    const auto f = diffevol::parseSettings(text, 4, &err);
    if (!f) {
        o.mismatches.push_back("the file was refused: " + err);
        return o;
    }
    if (f->rows.size() != rows.size()) {
        o.mismatches.push_back("rows: wrote " + std::to_string(rows.size()) + ", read " + std::to_string(f->rows.size()));
        return o;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        compare(o, "row " + std::to_string(i + 1) + ", name", rows[i].name, f->rows[i].name);
        for (int k = 0; k < 4; ++k)
            compare(o, "row " + std::to_string(i + 1) + ", column " + std::to_string(k + 1), rows[i].cells[k], f->rows[i].cells[k]);
    }
    compare(o, "seed", c.seed, f->controls.seed);
    return o;
}

// The susceptibility table holds computed numbers only (no cell of it is typed or empty): every
// one, the smallest and largest the run can give among them, reads back as the value written.
Outcome chiTable(bool text) {
    Outcome o;
    props::ChiTable t;
    t.estimate.C = {0.125, 1.5e-7, 2.0 / 3, 1234.5};
    t.estimate.alpha = {-3.3e-5, 1e-9, 0.0, 7.75};
    t.rows.push_back({{0.001, false}, {1e-300, -0.0, 2.5e-12, 1e300}});
    t.rows.push_back({{1.0 / 3, false}, {1234.5678901234, 1e-6 / 3, 98765.4321, -2.0 / 7}});
    const fs::path p = scratch(std::string("hostile, \"name\"_Chi") + (text ? ".txt" : ".xlsx"));
    props::ReadOutcome read;
    if (text) {
        if (std::string why = platform::writeFileAtomically(p.string(), props::chiTableText(t, p.string(), "d")); !why.empty())
            return {why, {}};
        read = props::readChiText(p.string());
    } else {
        read = props::readChiCells(props::chiTableCells(t, p.string(), "d", false), p.string());
    }
    if (read.status != props::ReadStatus::Ok) {
        o.mismatches.push_back("the table was refused: " + read.message);
        return o;
    }
    if (read.table.rows.size() != t.rows.size()) {
        o.mismatches.push_back("rows: wrote " + std::to_string(t.rows.size()) + ", read " + std::to_string(read.table.rows.size()));
        return o;
    }
    for (std::size_t k = 0; k < t.rows.size(); ++k) {
        const props::Chi& c = t.rows[k].chi;
        const double want[5] = {t.rows[k].point.t, c.avg, c.x, c.y, c.z};
        for (int j = 0; j < 5; ++j)
            if (!(std::fabs(read.table.rows[k][j] - want[j]) <= 1e-14 * std::fabs(want[j])))
                compare(o, "row " + std::to_string(k + 1) + ", column " + std::to_string(j + 1), vb::CStr(want[j]),
                        vb::CStr(read.table.rows[k][j]));
    }
    return o;
}

}  // namespace

TEST(TableWriters, EveryTableTheProgramWritesReadsBackCellForCellOrTheSaveNamesTheCell) {
    struct Writer {
        const char* table;
        const char* reader;   // the program's reader of that file; nullptr: the program reads it nowhere
        std::function<Outcome()> roundTrip;
    };
    const Writer writers[] = {
        {"energy table, text (Save Energies)", "Load Energies", energyText},
        {"parameter table, text (Save Parameters)", "Load Parameters", parameterText},
        {"energy table, workbook", "Load Energies", [] { return workbook(true); }},
        {"parameter table, workbook", "Load Parameters", [] { return workbook(false); }},
        {"superposition-model data", "Load File of the SM window", smData},
        {"DE settings", "Load Settings of the DE window", deSettings},
        {"susceptibility table, text", "Plot of a saved table", [] { return chiTable(true); }},
        {"susceptibility table, workbook", "Plot of a saved table", [] { return chiTable(false); }},
        // The state window's results files are written for the user and read by no part of the
        // program: the state vectors and the transition tables, as text or workbook.
        {"state vectors, text", nullptr, nullptr},
        {"state vectors, workbook", nullptr, nullptr},
        {"transition table, text", nullptr, nullptr},
        {"transition table, workbook", nullptr, nullptr},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.table);
        if (!w.reader) continue;
        const Outcome o = w.roundTrip();
        EXPECT_EQ(o.refused, "") << "the save of " << w.table << " was refused";
        for (const std::string& m : o.mismatches) ADD_FAILURE() << w.table << " read by " << w.reader << ": " << m;
    }
    std::error_code ec;
    fs::remove_all(scratch("x").parent_path(), ec);
}
