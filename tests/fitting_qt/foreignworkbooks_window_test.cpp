// Workbooks written by other spreadsheet programs (tests/data/workbooks, made by make_fixtures.py)
// through every loader's window path offscreen: "&Load Exptal Data" and "Load Fitted Parameters"
// of the fitting window, and the susceptibility chart's table read by Run > Plot Graph.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/addressspace.h"
#include "calc/qt/inputwindowlink.h"
#include "fitting/qt/cffitform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/xlsx.h"
#include "platform/sanitizer.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "support/charts.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

// The fixtures come from the source tree through a build-time path, so they are found whatever
// directory the test runs in, unlike ruv/default.par, which is sought under the current directory.
fs::path foreign(const std::string& name) {
    return fs::path(TESSALIN_SOURCE_DIR) / "tests" / "data" / "workbooks" / name;
}

using guitest::openCharts;

// Reads cells 0 to cols - 1 of one row, so that a single comparison covers a row and a failure
// prints it whole. Cells beyond cols are not looked at.
std::vector<std::string> rowTexts(const FitTable& g, int r, int cols) {
    std::vector<std::string> out;
    for (int c = 0; c < cols; ++c) out.push_back(g.text(r, c));
    return out;
}

// Each test starts with the main window up, a parameter file loaded and the fitting window open.
// The scripted prompts and dialogs are members, so they are in place before SetUp opens a window
// and last until after TearDown has closed them.
class ForeignWorkbooks : public ::testing::Test {
protected:
    // The spreadsheet switch the test sets goes back to what the test found.
    testsupport::Restore<Int16> keptExcel{shell::excelAvailable};
    // The order matters: the menus and windows are installed before their actions are triggered,
    // and the parameters are loaded before the fitting window opens on them. After a skip or a
    // fatal failure here the test body does not run, but TearDown still does.
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1", false);
        installFitMenus();
        installPropertiesWindows();  // Run > Plot Graph
        const fs::path src = fs::current_path() / "ruv" / "default.par";
        if (!fs::exists(src)) GTEST_SKIP() << "no ruv/default.par beside the program";
        shell::excelAvailable = -1;
        // The program loads a copy in the temporary directory, which goes away with the fixture,
        // and not the default.par in ruv.
        const QString par = tmp.filePath("ndyag_site1.par");
        QFile::copy(QString::fromStdString(src.string()), par);
        ASSERT_TRUE(inputlink::loadFile(par.toStdString()));
        // Unloading first makes the menu action below create the window afresh, after the
        // parameters were loaded. The form pointer is taken only once loaded() confirms that the
        // window exists.
        CFfitForm::unloadInstance();
        findAction(main->runMenu(), "mnufitrealcf")->trigger();
        ASSERT_TRUE(CFfitForm::loaded());
        form = CFfitForm::instance();
    }
    // Charts opened by Plot Graph stay open through a test, so they are deleted here. The form
    // pointer must not be used after the unload.
    void TearDown() override {
        for (chartform* c : openCharts()) delete c;
        CFfitForm::unloadInstance();
    }
    // The last message shown since `from`, "" when none.
    std::string shownSince(std::size_t from) {
        // `from` is the number of messages counted before the action. With 3 before and 5 after,
        // the fifth is returned and the fourth goes unreported.
        const auto& s = prompts.script.shown();
        return s.size() > from ? s.back().text : std::string();
    }
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QTemporaryDir tmp;
    frmMain* main = nullptr;
    CFfitForm* form = nullptr;
};

// The four layouts are expected to give the same tables, so one set of expected values serves them
// all. They are loaded in turn into the same window, each load replacing what the previous layout
// left there.
TEST_F(ForeignWorkbooks, EveryLoaderReadsTheFirstSheetOfEveryLayout) {
    CFfitModel& m = form->model();
    for (const char* layout : {"gnumeric", "office", "strict", "sheetorder"}) {
        SCOPED_TRACE(layout);
        // observed levels
        const std::string levels = foreign(std::string(layout) + "_levels.xlsx").string();
        // The message count is taken and the file name queued before the click, because the click
        // itself opens the dialog that takes the scripted name.
        std::size_t n = prompts.script.shown().size();
        dialogs.script.files.push_back(QString::fromStdString(levels));
        form->form2loadfile_Click();
        EXPECT_EQ(shownSince(n), "");
        // The tables look alike for every layout; the caption holds the full path and so ties what
        // is shown to this layout's file.
        EXPECT_EQ(m.caption, levels);
        // An ampersand has to be escaped in a workbook's XML, so finding a plain one in the title
        // shows that the text was unescaped on reading.
        EXPECT_NE(m.label2.find("Nd3+:LaF3 levels & more"), std::string::npos) << m.label2;
        // Row 0 is the header, so five rows are four levels. The assertion is fatal because the
        // lines below read rows up to 4.
        ASSERT_EQ(m.Grid2.rows(), 5);
        EXPECT_EQ(rowTexts(m.Grid2, 1, 4), (std::vector<std::string>{"4I9/2", "0", "1", "1"}));
        EXPECT_EQ(rowTexts(m.Grid2, 2, 4), (std::vector<std::string>{"4I9/2", "43.9506", "1", "3"}));
        EXPECT_EQ(rowTexts(m.Grid2, 3, 4), (std::vector<std::string>{"4I11/2", "1970.62", "1", "11"}));
        EXPECT_EQ(m.Grid2.text(4, 0), "4F3/2");
        EXPECT_EQ(m.Grid2.text(4, 1), "U");

        // fitted parameters
        const std::string parameters = foreign(std::string(layout) + "_parameters.xlsx").string();
        n = prompts.script.shown().size();
        dialogs.script.files.push_back(QString::fromStdString(parameters));
        form->mnuloadfittedpar_Click();
        EXPECT_EQ(shownSince(n), "");
        EXPECT_NE(m.label1.find("Nd3+:LaF3 fitted parameters"), std::string::npos) << m.label1;
        ASSERT_EQ(m.Grid1.rows(), 4);
        EXPECT_EQ(rowTexts(m.Grid1, 1, 6), (std::vector<std::string>{"F^2", "1", "73018", "73018", "73020.5", "12.25"}));
        EXPECT_EQ(rowTexts(m.Grid1, 2, 6), (std::vector<std::string>{"Spin-orbit", "1", "885.3", "885.3", "884.75", "0.5"}));
        EXPECT_EQ(rowTexts(m.Grid1, 3, 6), (std::vector<std::string>{"B22", "0", "-48", "-48", "-48", "0"}));

        // a susceptibility table drawn by Plot Graph
        const std::string chi = foreign(std::string(layout) + "_chi.xlsx").string();
        // Charts from earlier layouts are still open, so the new one is found as the chart missing
        // from this list: in the second pass the list already holds the first layout's chart.
        const auto before = openCharts();
        n = prompts.script.shown().size();
        dialogs.script.files.push_back(QString::fromStdString(chi));
        QAction* plot = findAction(main->runMenu(), "plotmagneticChi");
        ASSERT_NE(plot, nullptr);
        plot->trigger();
        EXPECT_EQ(shownSince(n), "");
        chartform* drawn = nullptr;
        for (chartform* c : openCharts())
            if (std::find(before.begin(), before.end(), c) == before.end()) drawn = c;
        ASSERT_NE(drawn, nullptr);
        // This compares doubles exactly, without a tolerance. It holds as long as each cell
        // converts to the same double as the literal here; rounding along the way would break it.
        EXPECT_EQ(drawn->chidata, (std::vector<std::vector<double>>{{10, 0.15, 0.125, 0.175, 0.15},
                                                                    {100, 0.015, 0.0125, 0.0175, 0.015},
                                                                    {300, 0.005, 0.00417, 0.00583, 0.005}}));
    }
}

// A workbook with its header in row 1 (no title row) is refused saying what A2 holds, what is
// expected there and the layout read; the tables stay as they were.
TEST_F(ForeignWorkbooks, AHeaderInRowOneIsRefusedSayingWhatIsExpectedWhere) {
    CFfitModel& m = form->model();
    const std::string book = tmp.filePath("header_first.xlsx").toStdString();
    // writeWorkbook returns an empty string on success. There being no title row, the header lands
    // in row 1 and the first level in row 2, which is why the refusal below quotes "4I9/2" as the
    // content of A2.
    ASSERT_EQ(platform::xlsx::writeWorkbook(book, "Sheet1",
                                            {{"State Label", "Obs.Energy", "Error", "State#"}, {"4I9/2", "0", "5", "1"}}),
              "");
    // Taken before the load, to show afterwards that the refusal left the row count, the label and
    // the first level alone.
    const int rows = m.Grid2.rows();
    const std::string label = m.label2, first = m.Grid2.text(1, 0);
    const std::size_t n = prompts.script.shown().size();
    dialogs.script.files.push_back(QString::fromStdString(book));
    form->form2loadfile_Click();
    // Fatal, since back() below needs at least one message, and a message from before the load
    // would prove nothing.
    ASSERT_GT(prompts.script.shown().size(), n);
    const auto& shown = prompts.script.shown().back();
    EXPECT_EQ(shown.title, "Excel file error: 4I9/2");
    for (const char* says : {"Incorrect structure of Excel for the input energy and state labels",
                             "Cell A2 holds \"4I9/2\", where the header \"State Label\" is expected",
                             "The header stands in row 1", "A2: State Label"})
        EXPECT_NE(shown.text.find(says), std::string::npos) << shown.text;
    EXPECT_EQ(m.Grid2.rows(), rows);
    EXPECT_EQ(m.label2, label);
    EXPECT_EQ(m.Grid2.text(1, 0), first);
}

// ---------------------------------------------------------------- workbooks that would exhaust memory

using platform::kAddressSanitizer;

// A workbook of one sheet; the sheet and the shared strings are written in pieces, so that large
// parts are never held whole.
void writeBook(const std::string& path, const std::vector<std::string>& sheet, const std::vector<std::string>& strings,
               std::size_t stringRepeats = 1) {
    zipFile z = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
    // ASSERT macros return from the enclosing function, which must therefore return void. In the
    // lambda below they leave only the lambda.
    ASSERT_NE(z, nullptr);
    // Writes one compressed part of the archive, piece by piece. A body of 1 MiB repeated 100
    // times gives a part of 100 MiB while only 1 MiB of it is held.
    auto part = [&](const char* name, const std::vector<std::string>& pieces, std::size_t repeats) {
        ASSERT_EQ(zipOpenNewFileInZip(z, name, nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_BEST_SPEED), ZIP_OK);
        for (std::size_t k = 0; k < pieces.size(); ++k) {
            // Repetition applies only to a part given as exactly three pieces, and only to the
            // middle one. With any other number of pieces each is written once and `repeats` has
            // no effect.
            const bool repeated = k == 1 && pieces.size() == 3;  // head, body repeated, tail
            for (std::size_t n = repeated ? repeats : 1; n > 0; --n)
                zipWriteInFileInZip(z, pieces[k].data(), static_cast<unsigned>(pieces[k].size()));
        }
        zipCloseFileInZip(z);
    };
    const std::string rels = "<?xml version=\"1.0\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    const std::string type = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    part("_rels/.rels", {rels + "<Relationship Id=\"rId1\" Type=\"" + type + "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"}, 1);
    // The namespace for the r prefix is the relationship type prefix without its final slash,
    // hence the substr.
    part("xl/workbook.xml", {"<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                             "xmlns:r=\"" + type.substr(0, type.size() - 1) + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"}, 1);
    part("xl/_rels/workbook.xml.rels", {rels + "<Relationship Id=\"rId1\" Type=\"" + type + "worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                        "<Relationship Id=\"rId2\" Type=\"" + type + "sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"}, 1);
    part("xl/worksheets/sheet1.xml", sheet, 1);
    // With no strings the part is left out, so the sheet of such a book has to carry its text
    // inline, as the corners book does.
    if (!strings.empty()) part("xl/sharedStrings.xml", strings, stringRepeats);
    // Closing writes the archive's central directory; until then the file cannot be opened as a
    // workbook.
    ASSERT_EQ(zipClose(z, nullptr), ZIP_OK);
}

// These are plain C strings, so a concatenation that starts with one needs it wrapped in
// std::string first, as the callers do.
const char* kSheetHead = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
const char* kSheetTail = "</sheetData></worksheet>";
const char* kSstHead = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";

// A few bytes of a workbook used to ask for hundreds of gigabytes (every row padded to the widest,
// a shared string copied into every cell naming it, every empty string of the table kept). Through
// the fitting window's Load, under an address-space bound of 1 GB beyond what the program holds,
// each is refused with its reason in words and the table stays as it was; an .xls whose
// dimension record claims the largest sheet loads its rows.
TEST_F(ForeignWorkbooks, WorkbooksThatWouldExhaustMemoryAreRefusedWithTheReason) {
    if (kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves address space beyond any bound";
    CFfitModel& m = form->model();
    // Three filled cells at the far corners span 1048576 x 16384 = 17179869184 cells, against the
    // 4194304 named in the expected refusal.
    const std::string corners = tmp.filePath("corners.xlsx").toStdString();
    writeBook(corners, {std::string(kSheetHead) + "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>title</t></is></c>"
                        "<c r=\"XFD1\"><v>1</v></c></row><row r=\"1048576\"><c r=\"A1048576\"><v>2</v></c></row>" + kSheetTail},
              {});
    const std::string longText = tmp.filePath("longtext.xlsx").toStdString();
    {
        // 200 rows of 10 cells all name shared string 0, which is 100 pieces of 1 MiB. Copied into
        // each of the 2000 cells, that would come to about 195 GiB.
        std::string cells = kSheetHead;
        for (int r = 1; r <= 200; ++r) {
            cells += "<row r=\"" + std::to_string(r) + "\">";
            for (int c = 0; c < 10; ++c) cells += "<c t=\"s\"><v>0</v></c>";
            cells += "</row>";
        }
        writeBook(longText, {cells + kSheetTail}, {std::string(kSstHead) + "<si><t>", std::string(1 << 20, 'x'), "</t></si></sst>"}, 100);
    }
    const std::string manyStrings = tmp.filePath("manystrings.xlsx").toStdString();
    {
        // 200000 elements of five characters make a piece of 1000000 bytes. Written 500 times it
        // becomes 500 million bytes of XML, beyond the 256 MB in the expected message. Indices
        // start at 0, so 99999999 is the last string.
        std::string empties;
        for (int k = 0; k < 200000; ++k) empties += "<si/>";
        // 500 x 200000 = 10^8 empty shared strings, the cell naming the last
        writeBook(manyStrings, {std::string(kSheetHead) + "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99999999</v></c></row>" + kSheetTail},
                  {kSstHead, empties, "</sst>"}, 500);
    }
    std::string xls;
    {
        std::ifstream in(fs::path(TESSALIN_SOURCE_DIR) / "tests" / "platform" / "fixtures" / "levels.xls", std::ios::binary);
        xls.assign(std::istreambuf_iterator<char>(in), {});
        // the sheet's dimension record: rows 0 to 65536, columns 0 to 256, the largest sheet of the format
        const std::string record("\x00\x02\x0e\x00\x00\x00\x00\x00\x06\x00\x00\x00", 12);
        const std::size_t at = xls.find(record);
        // Without this stop a failed search would go on: npos + 8 wraps round to 7, and the
        // replacement would overwrite the start of the file.
        ASSERT_NE(at, std::string::npos);
        const unsigned char claim[] = {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};
        // Eight bytes replace eight, so the file keeps its length and everything after the record
        // keeps its offset. The values are little-endian: 00 00 01 00 is 65536 and 00 01 is 256.
        xls.replace(at + 8, 8, reinterpret_cast<const char*>(claim), 8);
    }
    const std::string bigDimension = tmp.filePath("dimension.xls").toStdString();
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is loaded.
    std::ofstream(bigDimension, std::ios::binary) << xls;

    struct Case {
        std::string file;
        std::vector<std::string> says;  // empty: the file loads
    };
    const Case cases[] = {
        {corners, {"row 1048576", "column XFD", "1048576 rows by 16384 columns", "at most 4194304 cells"}},
        {longText, {"more than 64 MB", "cell text"}},
        {manyStrings, {"more than 256 MB"}},
        {bigDimension, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // the bound: what the process holds now and 1 GB
        const testsupport::ChildReport child = testsupport::reportOfBoundedChild([&](bool bounded) {
            // The load runs in a child process, so its outcome has to come back as the returned
            // text. The parent's own table is not touched, and each case starts from the same one.
            std::vector<std::string> before;
            for (int r = 0; r < m.Grid2.rows(); ++r) before.push_back(m.Grid2.text(r, 0) + "|" + m.Grid2.text(r, 1));
            const std::size_t shown = prompts.script.shown().size();
            dialogs.script.files.push_back(QString::fromStdString(c.file));
            form->form2loadfile_Click();
            std::vector<std::string> after;
            for (int r = 0; r < m.Grid2.rows(); ++r) after.push_back(m.Grid2.text(r, 0) + "|" + m.Grid2.text(r, 1));
            // Character 0 tells whether the bound was set, character 1 whether the table is
            // unchanged, then come the row count, a newline and the last message, if any. An .xls
            // that loads five rows over a different table gives "105" and an empty message.
            return std::string(bounded ? "1" : "0") + (after == before ? "1" : "0") + std::to_string(m.Grid2.rows()) +
                   "\n" + (prompts.script.shown().size() > shown ? prompts.script.shown().back().text : "");
        });
        ASSERT_TRUE(child.forked);
        ASSERT_TRUE(child.ended) << "the load ended the program: status " << child.status;
        const std::string& report = child.text;
        // Two flags and at least one digit must be there before the report is indexed.
        ASSERT_GE(report.size(), 3u) << report;
        EXPECT_EQ(report[0], '1') << "no address-space bound could be set";
        const std::string message = report.substr(report.find('\n') + 1);
        if (c.says.empty()) {
            EXPECT_EQ(message, "");
            // The row count runs from character 2 to the newline: in "105" the newline stands at
            // index 3, which leaves the one character "5".
            EXPECT_EQ(report.substr(2, report.find('\n') - 2), "5") << "the header and the four levels";
            // A file that loads may replace the table, so the check for an unchanged one is only
            // for the refusals.
            continue;
        }
        EXPECT_EQ(report[1], '1') << "the table changed";
        EXPECT_NE(message.find("Cannot read " + c.file), std::string::npos) << message;
        // The refusal must give a reason in words; an allocation failure passed on as the
        // exception's name does not count.
        EXPECT_EQ(message.find("bad_alloc"), std::string::npos) << message;
        for (const std::string& word : c.says) EXPECT_NE(message.find(word), std::string::npos) << message;
    }
}

}  // namespace
