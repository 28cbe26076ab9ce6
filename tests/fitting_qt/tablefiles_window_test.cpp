// The fitting window's table files end to end offscreen: the default energies beside the
// program, "&Load Exptal Data", a workbook save, and the reload of the last energy file when
// the window opens again.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/addressspace.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "core/logbook.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "fitting/statewindowlink.h"
#include "fitting/tablefiles.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/sanitizer.h"
#include "platform/xlsx.h"
#include "support/xlsxparts.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

class TableFilesWindow : public ::testing::Test {
protected:
    // The spreadsheet switch the test sets goes back to what the test found.
    testsupport::Restore<Int16> keptExcel{shell::excelAvailable};
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1", false);
        installFitMenus();
        src = fs::current_path() / "ruv" / "default.par";
        if (!fs::exists(src)) GTEST_SKIP() << "no ruv/default.par beside the program";
        shell::excelAvailable = -1;
    }
    void TearDown() override {
        CFfitForm::unloadInstance();
    }
    // Opens the fitting window on a copy of default.par under `name`.
    CFfitForm* openOn(const std::string& name) {
        const QString par = tmp.filePath(QString::fromStdString(name));
        if (!QFile::exists(par)) QFile::copy(QString::fromStdString(src.string()), par);
        EXPECT_TRUE(inputlink::loadFile(par.toStdString()));
        CFfitForm::unloadInstance();
        findAction(main->runMenu(), "mnufitrealcf")->trigger();
        EXPECT_TRUE(CFfitForm::loaded());
        return CFfitForm::instance();
    }
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QTemporaryDir tmp;
    frmMain* main = nullptr;
    fs::path src;
};

TEST_F(TableFilesWindow, DefaultParameterFileLoadsTheDefaultEnergiesWhichMatchTheCalculatedLevels) {
    CFfitForm* f = openOn("default.par");
    CFfitModel& m = f->model();
    ASSERT_EQ(m.Grid2.rows(), 41);
    EXPECT_EQ(fitSet().nloadedlevels, 40);
    EXPECT_EQ(m.caption.substr(m.caption.size() - 19), "/ruv/defaulteng.txt");
    EXPECT_NE(m.label2.find("lowest 40 calculated levels"), std::string::npos);
    f->updateenergies_Click();
    // every observed level is the program's own calculated level of that state
    for (int r = 1; r <= 40; ++r) {
        const double obs = std::strtod(m.Grid2.text(r, egrid::Obs).c_str(), nullptr);
        const double calc = std::strtod(m.Grid2.text(r, egrid::Calc).c_str(), nullptr);
        EXPECT_NEAR(obs, calc, 0.011) << "row " << r;  // both shown to two decimals
    }
}

TEST_F(TableFilesWindow, LoadSaveAsWorkbookAndReloadAtTheNextOpening) {
    // an energy table of our own, as text, loaded through the dialog
    const std::string text = tmp.filePath("mine.txt").toStdString();
    {
        CFfitModel w;
        const char* eh[] = {"State Label", "Obs.Energy", "Error", "State#", "Calc.Energy ", "Label",
                            "2J", "IR", "Deg", "E_Diff.", "Fit_Err"};
        for (int c = 0; c < egrid::Cols; ++c) w.Grid2.setText(0, c, eh[c]);
        w.Grid2.setRows(4);
        const char* rows[3][4] = {{"4I9/2", "0", "5", "1"}, {"4I9/2", "44", "5", "3"}, {"4I11/2", "[1970]", "5", "11"}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c) w.Grid2.setText(r + 1, c, rows[r][c]);
        fitting::GValueContext g;
        g.haveStates = false;
        FILE* out = std::fopen(text.c_str(), "wb");
        const std::string bytes = fitting::savegridtext(calcRun(), w.Grid2, true, "Nd3+ site 1", g);
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
    }
    CFfitForm* f = openOn("ndyag_site1.par");
    dialogs.script.files.push_back(QString::fromStdString(text));
    f->form2loadfile_Click();
    CFfitModel& m = f->model();
    ASSERT_EQ(m.Grid2.rows(), 4);
    EXPECT_EQ(m.caption, text);
    EXPECT_EQ(m.Cmdloadenergies.tag, text);
    EXPECT_EQ(m.Grid2.text(3, egrid::Obs), "[1970]");
    EXPECT_EQ(fitting::fitDialogFileName(), text);   // what the state window proposes from
    // saved as a workbook under the proposed name
    const std::string book = tmp.filePath("ndyag_site1_eng.xlsx").toStdString();
    dialogs.script.files.push_back(QString::fromStdString(book));
    const std::size_t asked = dialogs.script.asked.size();
    f->form2saveenergies_Click();
    ASSERT_GT(dialogs.script.asked.size(), asked);
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), tmp.filePath("ndyag_site1_eng.xlsx").toStdString());
    ASSERT_TRUE(fs::exists(book));
    EXPECT_EQ(m.caption, book);
    EXPECT_EQ(m.Grid2.tag, "saved");
    EXPECT_EQ(fitting::fitDialogFileName(), book);
    // the loaded file is remembered at unload; the next opening reloads it by the "ndyag_si" rule
    dialogs.script.files.push_back(QString::fromStdString(book));
    f->form2loadfile_Click();
    CFfitForm::unloadInstance();
    EXPECT_EQ(shell::getSetting("Files", "cfenergies", ""), book);
    CFfitForm* g = openOn("ndyag_site1.par");
    EXPECT_EQ(g->model().caption, book);
    EXPECT_EQ(g->model().Grid2.text(2, egrid::Obs), "44");
    EXPECT_EQ(g->model().Grid2.text(3, egrid::Obs), "[1970]");
    EXPECT_EQ(g->model().Cmdloadenergies.tag, book);
    // another parameter file does not take it
    CFfitForm* h = openOn("erylf.par");
    EXPECT_NE(h->model().caption, book);
}

TEST_F(TableFilesWindow, RefusedFilesChangeNothing) {
    CFfitForm* f = openOn("ndyag_site1.par");
    CFfitModel& m = f->model();
    auto write = [&](const char* name, const char* bytes) {
        const std::string path = tmp.filePath(name).toStdString();
        FILE* out = std::fopen(path.c_str(), "wb");
        std::fputs(bytes, out);
        std::fclose(out);
        return path;
    };
    struct Case {
        std::string file;
        bool parameters;  // "Load Fitted Parameters", else "&Load Exptal Data"
        const char* says;
    };
    const Case cases[] = {{write("old.xls", "binary"), false, ".xls"},
                          {tmp.filePath("missing.txt").toStdString(), false, "File not found: "},
                          {write("title.txt", "\"only a title\"\r\n"), false, "no energy levels"},
                          {write("old_par.xls", "binary"), true, ".xls"},
                          {write("title_par.txt", "\"only a title\"\r\n"), true, "no parameters"}};
    ScopedMemoryLogBook book;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const int rows1 = m.Grid1.rows(), rows2 = m.Grid2.rows();
        const std::string caption = m.caption, tag = m.tag, tag1 = m.Grid1.tag, tag2 = m.Grid2.tag,
                          loaded = m.Cmdloadenergies.tag, label1 = m.label1, label2 = m.label2;
        prompts.script.clear();
        book.book.clear();
        dialogs.script.files.push_back(QString::fromStdString(c.file));
        if (c.parameters) f->mnuloadfittedpar_Click();
        else f->form2loadfile_Click();
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_NE(prompts.script.shown().back().text.find(c.says), std::string::npos)
            << prompts.script.shown().back().text;
        EXPECT_EQ(m.Grid1.rows(), rows1);
        EXPECT_EQ(m.Grid2.rows(), rows2);
        EXPECT_EQ(m.caption, caption);
        EXPECT_EQ(m.label1, label1);
        EXPECT_EQ(m.label2, label2);
        EXPECT_EQ(m.tag, tag);
        EXPECT_EQ(m.Grid1.tag, tag1);
        EXPECT_EQ(m.Grid2.tag, tag2);
        EXPECT_EQ(m.Cmdloadenergies.tag, loaded);
        EXPECT_EQ(book.book.text().find("## Get "), std::string::npos);
    }
}

// Old binary workbooks: an .xls written by another program loads into the same tables as its
// .xlsx twin; a damaged one, a text file named .xls and an empty one are refused and change nothing.
fs::path xlsFixture(const char* name) {
    return fs::path(TESSALIN_SOURCE_DIR) / "tests" / "platform" / "fixtures" / name;
}

std::vector<std::string> tableTexts(const FitTable& g) {
    std::vector<std::string> out;
    for (int r = 0; r < g.rows(); ++r)
        for (int c = 0; c < g.cols(); ++c) out.push_back(g.text(r, c));
    return out;
}

TEST_F(TableFilesWindow, BinaryWorkbooksLoadLikeTheirXlsxTwins) {
    CFfitForm* f = openOn("ndyag_site1.par");
    CFfitModel& m = f->model();
    struct Case {
        const char* fixture;
        bool parameters;
    };
    for (const Case c : {Case{"levels.xls", false}, Case{"parameters.xls", true}}) {
        SCOPED_TRACE(c.fixture);
        auto load = [&](const std::string& path) {
            prompts.script.clear();
            dialogs.script.files.push_back(QString::fromStdString(path));
            if (c.parameters) f->mnuloadfittedpar_Click();
            else f->form2loadfile_Click();
            EXPECT_TRUE(prompts.script.shown().empty())
                << (prompts.script.shown().empty() ? "" : prompts.script.shown().back().text);
            const FitTable& g = c.parameters ? m.Grid1 : m.Grid2;
            return std::make_pair(tableTexts(g), c.parameters ? m.label1 : m.label2);
        };
        const std::string xls = xlsFixture(c.fixture).string();
        const auto fromXls = load(xls);
        EXPECT_EQ(m.caption, xls);
        platform::xlsx::Cells cells;
        ASSERT_EQ(platform::xlsx::readFirstSheet(xls, cells), "");
        const std::string twin = tmp.filePath(QString(c.fixture) + "x").toStdString();
        ASSERT_EQ(platform::xlsx::writeWorkbook(twin, "Sheet1", cells), "");
        const auto fromXlsx = load(twin);
        EXPECT_EQ(fromXlsx, fromXls);
        EXPECT_NE(fromXls.second.find("binary workbook"), std::string::npos) << fromXls.second;
    }
    // the table as loaded, read by hand from the fixture's script
    EXPECT_EQ(m.Grid2.rows(), 5);
    EXPECT_EQ(m.Grid2.text(2, egrid::Obs), "44.5");
    EXPECT_EQ(m.Grid2.text(3, egrid::Obs), "[1970]");
    EXPECT_EQ(m.Grid2.text(4, egrid::Obs), "2001.25");
    EXPECT_EQ(m.Grid2.text(4, 3), "12");
}

// A saved workbook holds each number of the tables as a number cell showing the table's own text
// (a spreadsheet can sum it), and each other text as a text.
TEST_F(TableFilesWindow, SavedWorkbooksHoldTheTablesNumbersAsNumberCells) {
    CFfitForm* f = openOn("default.par");
    CFfitModel& m = f->model();
    f->updateenergies_Click();
    struct Case {
        bool energies;
        const char* name;
    };
    for (const Case c : {Case{true, "levels_eng.xlsx"}, Case{false, "fit_par.xlsx"}}) {
        SCOPED_TRACE(c.name);
        const std::string book = tmp.filePath(c.name).toStdString();
        dialogs.script.files.push_back(QString::fromStdString(book));
        if (c.energies) f->form2saveenergies_Click();
        else f->form2savetext_click();
        ASSERT_TRUE(fs::exists(book));
        const std::string sheet = xlsxparts::packagePart(book, "xl/worksheets/sheet1.xml");
        ASSERT_FALSE(sheet.empty());
        const FitTable& g = c.energies ? m.Grid2 : m.Grid1;
        int numbers = 0, texts = 0, padded = 0;
        // a cell holds the table's text without the blanks that align it ("0     ", "Beta ")
        auto trimmed = [](const std::string& t) {
            const std::size_t b = t.find_first_not_of(' ');
            return b == std::string::npos ? std::string() : t.substr(b, t.find_last_not_of(' ') - b + 1);
        };
        for (int r = 0; r < g.rows(); ++r) {
            for (int col = 0; col < g.cols(); ++col) {
                const std::string text = trimmed(g.text(r, col));
                if (text.empty()) continue;
                padded += text != g.text(r, col);
                const std::string cell = xlsxparts::cellXml(sheet, xlsxparts::cellRef(r + 1, col));
                double value = 0;
                std::string format;
                if (platform::xlsx::numberCell(text, value, format)) {
                    ++numbers;
                    ASSERT_TRUE(xlsxparts::isNumberCell(cell)) << text << ": " << cell;
                    const std::size_t v = cell.find("<v>");
                    EXPECT_EQ(std::strtod(cell.c_str() + v + 3, nullptr), value) << text;
                } else {
                    ++texts;
                    EXPECT_FALSE(xlsxparts::isNumberCell(cell)) << text << ": " << cell;
                }
            }
        }
        EXPECT_GT(numbers, g.rows());  // every row holds numbers
        EXPECT_GT(texts, 0);           // the header and the labels
        if (!c.energies) {
            EXPECT_GT(padded, 0) << "the parameter table pads names and values";
        }
        // and the workbook reads back into the same table, numbers as number cells
        platform::xlsx::Cells back;
        platform::xlsx::Kinds kinds;
        ASSERT_EQ(platform::xlsx::readFirstSheet(book, back, &kinds), "");
        for (int r = 0; r < g.rows(); ++r)
            for (int col = 0; col < g.cols(); ++col) {
                const auto at = [&](const auto& t) { return t[static_cast<std::size_t>(r) + 1][static_cast<std::size_t>(col)]; };
                const std::string text = trimmed(g.text(r, col));
                EXPECT_EQ(at(back), text);
                double value = 0;
                std::string format;
                EXPECT_EQ(at(kinds) == platform::xlsx::CellKind::Number, platform::xlsx::numberCell(text, value, format))
                    << "\"" << g.text(r, col) << "\"";
            }
    }
}

TEST_F(TableFilesWindow, DamagedOrFalseBinaryWorkbooksAreRefusedAndChangeNothing) {
    CFfitForm* f = openOn("ndyag_site1.par");
    CFfitModel& m = f->model();
    std::string bytes;
    {
        std::ifstream in(xlsFixture("levels.xls"), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto write = [&](const char* name, const std::string& content) {
        const std::string path = tmp.filePath(name).toStdString();
        std::ofstream(path, std::ios::binary) << content;
        return path;
    };
    const std::string cases[] = {write("truncated.xls", bytes.substr(0, bytes.size() / 2)),
                                 write("text.xls", "State Label\tObs.Energy\r\n4I9/2\t0\r\n"),
                                 write("empty.xls", "")};
    for (bool parameters : {false, true}) {
        for (const std::string& file : cases) {
            SCOPED_TRACE(file);
            const auto grid1 = tableTexts(m.Grid1), grid2 = tableTexts(m.Grid2);
            const std::string caption = m.caption, label1 = m.label1, label2 = m.label2, tag = m.tag;
            prompts.script.clear();
            dialogs.script.files.push_back(QString::fromStdString(file));
            if (parameters) f->mnuloadfittedpar_Click();
            else f->form2loadfile_Click();
            ASSERT_FALSE(prompts.script.shown().empty());
            EXPECT_NE(prompts.script.shown().back().text.find(file), std::string::npos)
                << prompts.script.shown().back().text;
            EXPECT_EQ(tableTexts(m.Grid1), grid1);
            EXPECT_EQ(tableTexts(m.Grid2), grid2);
            EXPECT_EQ(m.caption, caption);
            EXPECT_EQ(m.label1, label1);
            EXPECT_EQ(m.label2, label2);
            EXPECT_EQ(m.tag, tag);
        }
    }
}

}  // namespace

#include "states/calcrun.h"
#include "input/cfinputform.h"
#include "platform/qt/flexgrid.h"
#include "states/states_shared.h"

namespace {

TEST_F(TableFilesWindow, ExportedParametersSavedAndRunAgainGiveTheSameLevels) {
    CFfitForm* f = openOn("ndexport.par");
    CFfitModel& m = f->model();
    ASSERT_GE(calcRun().nstates(), 200);
    // A fit first: the lowest 100 doublets observed, Eav, F^2, F^4, F^6, zeta and the crystal
    // field free and moved by 2-3 %, "&Ultimate Fit".
    const DArray truth = calcRun().parvalues;
    f->newentry_Click();
    // Observed: the program's own levels stretched by 0.3 %, so that the fitted values are not
    // those of the file.
    std::vector<double> fileLevels;
    for (int s = 1; s <= 40; ++s) fileLevels.push_back(calcRun().levelrecords(s).energy);
    for (int r = 1; r <= 100 && r < m.Grid2.rows(); ++r) {
        const double e = 1.003 * std::strtod(m.Grid2.text(r, egrid::Calc).c_str(), nullptr);
        m.Grid2.setNumber(r, egrid::Obs, e, std::to_string(e));
    }
    for (int r = 101; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::Obs, "U");
    f->updateenergies_Click();
    std::vector<int> free = {2, 3, 4, 5};
    for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) free.push_back(p);
    m.Grid1.setText(1, pgrid::Opt, "1");
    int k = 0;
    for (int p = 2; p <= calcRun().nPar; ++p) {
        const bool isFree = std::find(free.begin(), free.end(), p) != free.end();
        if (isFree) {
            m.Grid1.setText(p, pgrid::Opt, "1");
            const double v = truth(p) * (1.0 + ((k++ % 2) ? 0.02 : -0.025));
            m.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
        } else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) {
            m.Grid1.setText(p, pgrid::Opt, "0");
        }
    }
    m.mnuoptionsautomatch.checked = false;
    m.mnuoptionsautoupdate.checked = true;  // the levels in memory follow each step's values
    m.tag = "Edited";
    m.cmdupdatesv.tag = "1";
    f->showModel();
    ScopedMemoryLogBook book;
    f->CmdUfit->click();
    EXPECT_NE(book.book.text().find("*** Ultimate fit successfully completed after "), std::string::npos);
    EXPECT_NE(m.Grid1.text(2, pgrid::Previous), "");
    EXPECT_GT(std::fabs(*m.Grid1.number(2, pgrid::Final) / truth(2) - 1), 1e-3);
    std::vector<double> fitted;
    double apart = 0;
    for (int s = 1; s <= 40; ++s) {
        fitted.push_back(calcRun().levelrecords(s).energy);
        apart = std::max(apart, std::fabs((fitted.back() - fitted[0]) - (fileLevels[s - 1] - fileLevels[0])));
    }
    EXPECT_GT(apart, 1.0);  // the fitted levels are not those of the file
    // the levels in memory are those the energy table shows for the fitted values
    for (int r = 1; r <= 20; ++r)
        EXPECT_NEAR(std::strtod(m.Grid2.text(r, egrid::Calc).c_str(), nullptr),
                    calcRun().levelrecords(std::atoi(m.Grid2.text(r, egrid::State).c_str())).energy, 0.011)
            << "row " << r;
    // an uncertainty on B20 (first crystal-field row) travels with its value
    const int b20 = calcRun().nFIP + 1;
    ASSERT_EQ(m.Grid1.text(b20, 0).substr(0, 3), "B20");
    m.Grid1.setText(b20, pgrid::Error, "2.5");
    // the input window shows its crystal field in Stevens' convention: the export switches it
    // to Wybourne's, in which the fitted values stand
    CFinputForm* in = CFinputForm::instance();
    ASSERT_NE(in, nullptr);
    in->mnuconvertwybourne2stevens_Click();
    ASSERT_EQ(in->ruvTag().toStdString(), "Stevens");
    f->mnuexportcfd_Click();
    EXPECT_EQ(in->ruvTag().toStdString(), "Wybourne");
    EXPECT_EQ(in->Grid1->TextMatrix(0, 3).toStdString(), "Bkq ");
    const std::string cell = in->Grid1->TextMatrix(1, 3).toStdString();
    EXPECT_EQ(cell.substr(0, cell.find('(')), m.Grid1.text(b20, pgrid::Final));
    EXPECT_NEAR(std::strtod(cell.c_str() + cell.find('(') + 1, nullptr), 2.5, 1e-9) << cell;
    EXPECT_EQ(in->Grid1->TextMatrix(1, 1).toStdString(), "2");
    EXPECT_EQ(in->Grid1->TextMatrix(1, 2).toStdString(), "0");
    // the fitted F^2 with its fit error
    const std::string f2 = in->freeionpar[1]->text().toStdString();
    EXPECT_EQ(f2.substr(0, f2.find('(')), m.Grid1.text(2, pgrid::Final));
    ASSERT_NE(f2.find('('), std::string::npos) << f2;
    EXPECT_NEAR(std::strtod(f2.c_str() + f2.find('(') + 1, nullptr), m.Grid1.leadingNumber(2, pgrid::Error),
                1e-3 * m.Grid1.leadingNumber(2, pgrid::Error)) << f2;
    EXPECT_EQ(in->Combo1->currentIndex(), 2);
    EXPECT_EQ(in->Grid2->TextMatrix(11, 2).toStdString(), "0.560M0") << "linked M2 as a ratio to M0 (0.56 M0 in the file)";
    const QString saved = tmp.filePath("exported.par");
    ASSERT_TRUE(in->saveTo(saved));
    ASSERT_TRUE(inputlink::loadFile(saved.toStdString()));
    ASSERT_EQ(runtarquel(0), rundriver::RunStatus::Completed);
    for (int s = 1; s <= 40; ++s) EXPECT_NEAR(calcRun().levelrecords(s).energy, fitted[s - 1], 0.05) << "state " << s;
}

}  // namespace

namespace {

TEST_F(TableFilesWindow, Grasp2kListingBecomesTheObservedLevelsOfAFreeIonFit) {
    CFfitForm* f = openOn("ndgrasp.par");
    CFfitModel& m = f->model();
    const std::string listing = tmp.filePath("nd.lsj").toStdString();
    FILE* out = std::fopen(listing.c_str(), "wb");
    std::fputs("  1  1  9/2  -  -9999.1  100.5   x  4f(3)_4I\n  2  1 11/2  -  -9999.0  2100.5  x  4f(3)_4I\n"
               "  3  1  3/2  -  -9998.0  3000    x  5d(1)_2D\n", out);
    std::fclose(out);
    // only after a free-ion run
    calcRun().icalctype = 10;
    dialogs.script.files.push_back(QString::fromStdString(listing));
    f->mnufilegrasp2k_Click();
    EXPECT_NE(m.Grid2.text(1, egrid::Obs), "100.5");
    calcRun().icalctype = 15;
    m.label1 = "Fit of Free-ion Parameters: Nd3+";
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);
    f->mnufilegrasp2k_Click();
    ASSERT_EQ(m.Grid2.rows(), 3);
    EXPECT_EQ(m.Grid2.text(1, 0), "4I9/2 ");
    EXPECT_EQ(m.caption, listing);
    EXPECT_EQ(m.Cmdloadenergies.tag, listing);
    EXPECT_EQ(m.label2, "Fit of GRASP2K Free-ion Energies: Nd3+");
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Set zero energy");
    EXPECT_EQ(m.Grid2.text(1, egrid::Obs), "0.0000");
    EXPECT_EQ(m.Grid2.text(2, egrid::Obs), "2000.00");
    EXPECT_FALSE(fs::exists(listing + "~"));
    // A listing of another configuration: the message, the table as it was, no zero question.
    const std::string pr = tmp.filePath("pr.lsj").toStdString();
    out = std::fopen(pr.c_str(), "wb");
    std::fputs("  1  1  4  +  -9999.1  10.5   x  4f(2)_3H\n  2  1  5  +  -9999.0  2100.5  x  4f(2)_3H\n", out);
    std::fclose(out);
    prompts.script.clear();
    dialogs.script.files.push_back(QString::fromStdString(pr));
    f->mnufilegrasp2k_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("No levels found"), std::string::npos);
    EXPECT_NE(prompts.script.shown()[0].title, "Set zero energy");
    EXPECT_EQ(m.Grid2.rows(), 3);
    EXPECT_EQ(m.Grid2.text(2, egrid::Obs), "2000.00");
    EXPECT_EQ(m.caption, listing);
    EXPECT_EQ(m.Cmdloadenergies.tag, listing);
}

}  // namespace

#include <QApplication>
#include <QPushButton>

#include "input/model/inputshared.h"

namespace {

std::string firstBytes(const std::string& path, std::size_t n) {
    std::string b(n, '\0');
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return "";
    b.resize(std::fread(b.data(), 1, n, in));
    std::fclose(in);
    return b;
}

// A table saved under a name of the user's own is proposed under it again; the other table keeps
// the parameter file's name, in the form last saved; a fit on another parameter file follows that
// file.
TEST_F(TableFilesWindow, SaveProposalsFollowTheTablesOwnNameAndTheFitsParameterFile) {
    CFfitForm* f = openOn("first.par");
    const QString saved = tmp.filePath("mine_par.txt");
    dialogs.script.files.push_back(saved);
    f->form2savetext_click();
    ASSERT_TRUE(fs::exists(saved.toStdString()));
    ASSERT_FALSE(dialogs.script.asked.empty());
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), tmp.filePath("first_par.xlsx").toStdString());
    dialogs.script.files.push_back("");   // cancelled: only the proposal is looked at
    f->form2saveenergies_Click();
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), tmp.filePath("first_eng.txt").toStdString());
    dialogs.script.files.push_back("");
    f->form2savetext_click();
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), saved.toStdString());

    f = openOn("second.par");
    dialogs.script.files.push_back("");
    f->form2saveenergies_Click();
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), tmp.filePath("second_eng.xlsx").toStdString());
    dialogs.script.files.push_back("");
    f->form2savetext_click();
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), tmp.filePath("second_par.xlsx").toStdString());
}

// The "Load " and "Sa&ve" buttons act on the table that has the focus (both tables for a save
// from elsewhere); the form follows the final name, a name without an extension gets the
// first filter's; table saves leave the parameter file's name alone and the next proposal
// follows the last table name.
TEST_F(TableFilesWindow, LoadAndSaveButtonsActOnTheFocusedTable) {
    CFfitForm* f = openOn("ndyag_site1.par");
    CFfitModel& m = f->model();
    const std::string parFile = input::parFileName;
    ASSERT_FALSE(parFile.empty());
    ASSERT_NE(f->Cmdloadenergies, nullptr);
    ASSERT_NE(f->save, nullptr);
    f->show();
    QApplication::setActiveWindow(f);
    auto focusOn = [&](QWidget* w) {
        w->setFocus();
        QApplication::processEvents();
        return QApplication::focusWidget() == w;
    };
    // An energy table of our own, loaded with the button while the energy table has the focus.
    const std::string text = tmp.filePath("levels.txt").toStdString();
    {
        CFfitModel w;
        const char* eh[] = {"State Label", "Obs.Energy", "Error", "State#", "Calc.Energy ", "Label",
                            "2J", "IR", "Deg", "E_Diff.", "Fit_Err"};
        for (int c = 0; c < egrid::Cols; ++c) w.Grid2.setText(0, c, eh[c]);
        w.Grid2.setRows(3);
        const char* rows[2][4] = {{"4I9/2", "0", "5", "1"}, {"4I9/2", "44", "5", "3"}};
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c) w.Grid2.setText(r + 1, c, rows[r][c]);
        fitting::GValueContext g;
        g.haveStates = false;
        ASSERT_EQ(platform::writeFileAtomically(text, fitting::savegridtext(calcRun(), w.Grid2, true, "Nd3+ site 1", g)), "");
    }
    ASSERT_TRUE(focusOn(f->Grid2));
    dialogs.script.files.push_back(QString::fromStdString(text));
    f->Cmdloadenergies->click();
    ASSERT_EQ(m.Grid2.rows(), 3);
    EXPECT_EQ(m.Grid2.text(2, egrid::Obs), "44");
    EXPECT_EQ(m.caption, text);

    struct SaveCase {
        const char* typed;   // the name the dialog returns
        const char* written; // the file written
        bool workbook;
    };
    const SaveCase saves[] = {{"ndyag_site1_eng", "ndyag_site1_eng.xlsx", true},
                              {"ndyag_site1_eng.dat", "ndyag_site1_eng.dat", false},
                              {"ndyag_site1_eng.txt", "ndyag_site1_eng.txt", false}};
    for (const SaveCase& s : saves) {
        SCOPED_TRACE(s.typed);
        ASSERT_TRUE(focusOn(f->Grid2));
        const std::size_t asked = dialogs.script.asked.size();
        dialogs.script.files.push_back(tmp.filePath(s.typed));
        f->save->click();
        EXPECT_EQ(dialogs.script.asked.size(), asked + 1);  // energies only
        const std::string written = tmp.filePath(s.written).toStdString();
        ASSERT_TRUE(fs::exists(written));
        EXPECT_EQ(firstBytes(written, 2) == "PK", s.workbook);
        EXPECT_EQ(m.caption, written);
        EXPECT_EQ(m.Grid2.tag, "saved");
        EXPECT_EQ(input::parFileName, parFile);
    }
    EXPECT_FALSE(fs::exists(tmp.filePath("ndyag_site1_eng.dat.xlsx").toStdString()));
    EXPECT_FALSE(fs::exists(tmp.filePath("ndyag_site1_eng.dat.txt").toStdString()));

    // The parameter table: the proposal follows the last table name; saved and loaded back with
    // the buttons while the parameter table has the focus.
    ASSERT_TRUE(focusOn(f->Grid1));
    const std::string parTable = tmp.filePath("ndyag_site1_par.txt").toStdString();
    dialogs.script.files.push_back(QString::fromStdString(parTable));
    f->save->click();
    ASSERT_FALSE(dialogs.script.asked.empty());
    EXPECT_EQ(dialogs.script.asked.back().proposed.toStdString(), parTable);
    ASSERT_TRUE(fs::exists(parTable));
    EXPECT_EQ(m.Grid1.tag, "saved");
    EXPECT_EQ(input::parFileName, parFile);
    const std::string b20 = m.Grid1.text(calcRun().nFIP + 1, pgrid::Final);
    m.Grid1.setText(calcRun().nFIP + 1, pgrid::Final, "1234");
    ASSERT_TRUE(focusOn(f->Grid1));
    dialogs.script.files.push_back(QString::fromStdString(parTable));
    f->Cmdloadenergies->click();
    EXPECT_EQ(m.Grid1.text(calcRun().nFIP + 1, pgrid::Final), b20);
    EXPECT_EQ(m.Grid2.rows(), 3);  // the energy table stays

    // From elsewhere the button saves both tables.
    ASSERT_TRUE(focusOn(f->cmdRun));
    const std::size_t asked = dialogs.script.asked.size();
    dialogs.script.files.push_back(tmp.filePath("both_par.txt"));
    dialogs.script.files.push_back(tmp.filePath("both_eng.txt"));
    f->save->click();
    EXPECT_EQ(dialogs.script.asked.size(), asked + 2);
    EXPECT_TRUE(fs::exists(tmp.filePath("both_par.txt").toStdString()));
    EXPECT_TRUE(fs::exists(tmp.filePath("both_eng.txt").toStdString()));
    EXPECT_EQ(input::parFileName, parFile);
}

}  // namespace

namespace {

// A refused save writes nothing: an existing file keeps its bytes, no partial or temporary file
// is left beside it, and caption, Tags and the Log Book stay as they were.
TEST_F(TableFilesWindow, RefusedSavesLeaveExistingFilesWhole) {
    CFfitForm* f = openOn("ndyag_site1.par");
    CFfitModel& m = f->model();
    m.Grid2.setRows(3);
    m.Grid2.setText(1, egrid::Label, "4I9/2");
    m.Grid2.setText(1, egrid::Obs, "0");
    m.Grid2.setText(2, egrid::Label, "4I11/2");
    m.Grid2.setText(2, egrid::Obs, "2000");
    m.Grid2.setText(2, egrid::Error, "1 2");  // a blank inside a value would not read back
    const std::string existing = tmp.filePath("kept_eng.txt").toStdString();
    {
        FILE* out = std::fopen(existing.c_str(), "wb");
        std::fputs("previous contents\r\n", out);
        std::fclose(out);
    }
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(tmp.path().toStdString())) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    struct Case {
        std::string name;
        const char* says;
    };
    const Case cases[] = {{existing, "Row 2"}, {tmp.filePath("kept_eng.xls").toStdString(), ".xlsx"}};
    ScopedMemoryLogBook book;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = listing();
        const std::string caption = m.caption, tag = m.tag, tag2 = m.Grid2.tag;
        prompts.script.clear();
        book.book.clear();
        dialogs.script.files.push_back(QString::fromStdString(c.name));
        f->form2saveenergies_Click();
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_NE(prompts.script.shown().back().text.find(c.says), std::string::npos) << prompts.script.shown().back().text;
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(firstBytes(existing, 100), "previous contents\r\n");
        EXPECT_EQ(m.caption, caption);
        EXPECT_EQ(m.tag, tag);
        EXPECT_EQ(m.Grid2.tag, tag2);
        EXPECT_EQ(book.book.text().find("## Energy data"), std::string::npos);
    }
    // A sound table whose write fails part-way (a full disk): the same.
    m.Grid2.setText(2, egrid::Error, "1");
    const auto before = listing();
    prompts.script.clear();
    {
        platform::ScopedWriteFailure full;
        dialogs.script.files.push_back(QString::fromStdString(existing));
        f->form2saveenergies_Click();
    }
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_NE(prompts.script.shown().back().text.find("No space left on device"), std::string::npos);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(firstBytes(existing, 100), "previous contents\r\n");
    // and without the failure the save goes through
    dialogs.script.files.push_back(QString::fromStdString(existing));
    f->form2saveenergies_Click();
    EXPECT_NE(firstBytes(existing, 100), "previous contents\r\n");
    EXPECT_EQ(m.caption, existing);
}

}  // namespace

// Malformed tables through the window's loads: the box names the line, both tables stay.
TEST_F(TableFilesWindow, MalformedTablesAreRefusedByTheLoadsNamingTheLine) {
    CFfitForm* f = openOn("default.par");
    CFfitModel& m = f->model();
    ASSERT_EQ(m.Grid2.rows(), 41);
    const std::string energiesBefore = m.Grid2.text(5, egrid::Obs), parametersBefore = m.Grid1.text(1, 2);
    const int parameterRows = m.Grid1.rows();
    auto file = [&](const char* name, const std::string& bytes) {
        const std::string p = tmp.filePath(name).toStdString();
        FILE* out = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        return p;
    };
    struct Case {
        bool parameters;
        std::string path;
        const char* says;
    } cases[] = {
        {false, file("plain.txt", "# my measurements\n0\t1\n46\t1\n297\t1\n"), "Line 2 (\"0 1\") holds values but no label"},
        {false, file("huge.txt", "\"t\"\r\n4I9/2 || 1e300 1\r\n"), "Line 2 (4I9/2): \"1e300\" lies outside"},
        {false, file("binary.txt", std::string("\"t\"\r\n\x01\x02\xff || 1e400 1\r\n", 22)),
         "Line 2 holds the control byte \\x01 (column 1): this is not a text file."},
        {true, file("nan_par.txt", "\"p\"\r\nB20 || 1 nan -300 -300 5\r\n"), "Line 2 (B20): \"nan\" is not a number"},
        {false, tmp.path().toStdString(), "it is a folder, not a file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        prompts.script.clear();
        dialogs.script.files.push_back(QString::fromStdString(c.path));
        if (c.parameters) f->mnuloadfittedpar_Click();
        else f->form2loadfile_Click();
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_NE(prompts.script.shown().back().text.find(c.says), std::string::npos) << prompts.script.shown().back().text;
        EXPECT_EQ(m.Grid2.rows(), 41);
        EXPECT_EQ(m.Grid2.text(5, egrid::Obs), energiesBefore);
        EXPECT_EQ(m.Grid1.rows(), parameterRows);
        EXPECT_EQ(m.Grid1.text(1, 2), parametersBefore);
    }
}

// A level list as papers print it, through "&Load Exptal Data": every line read whole (labels
// with commas, quoted labels, "--" for an unassigned State#, tabs), the caption counting the
// rows loaded, also after Update Energies; Save Energies to text takes the title just loaded,
// and the saved file loads back the same. A line the format cannot hold refuses the file and
// the table shown stays.
TEST_F(TableFilesWindow, PublishedLevelListsLoadWholeAndSaveBackUnderTheirTitle) {
    CFfitForm* f = openOn("default.par");
    CFfitModel& m = f->model();
    ASSERT_EQ(m.Grid2.rows(), 41);
    auto file = [&](const char* name, const std::string& bytes) {
        const std::string p = tmp.filePath(name).toStdString();
        FILE* out = std::fopen(p.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), out);
        std::fclose(out);
        return p;
    };
    const std::string title = "Nd3+:LaF3, Carnall et al., \"published\" (182 levels)";
    const std::string published = file(
        "published.txt",
        "\"Nd3+:LaF3, Carnall et al., \"\"published\"\" (182 levels)\"\r\n"
        "State Label || Obs.Energy Error State#\r\n"
        "4I9/2 || 0 1 1\r\n"
        "4I9/2\t||\t43.9506\t1\t3\r\n"
        "4I9/2 || 148.473 1 --\r\n"
        "2H9/2, 4F5/2 || 12500 5 --\r\n"
        "\"2H11/2, 4G7/2\" || 19000 5 --\r\n"
        "4G5/2, 2G7/2\r\n"
        "17100 10 --\r\n");
    prompts.script.clear();
    dialogs.script.files.push_back(QString::fromStdString(published));
    f->form2loadfile_Click();
    EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
    ASSERT_EQ(m.Grid2.rows(), 7);
    const char* labels[] = {"4I9/2", "4I9/2", "4I9/2", "2H9/2, 4F5/2", "2H11/2, 4G7/2", "4G5/2, 2G7/2"};
    const char* obs[] = {"0", "43.9506", "148.473", "12500", "19000", "17100"};
    const char* states[] = {"1", "3", "--", "--", "--", "--"};
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(m.Grid2.text(r, egrid::Label), labels[r - 1]) << r;
        EXPECT_EQ(m.Grid2.text(r, egrid::Obs), obs[r - 1]) << r;
        EXPECT_EQ(m.Grid2.text(r, egrid::State), states[r - 1]) << r;
    }
    EXPECT_EQ(m.label2, "Nd3+:LaF3, Carnall et al., \"published\" (6 levels)");
    EXPECT_EQ(fitSet().nloadedlevels, 6);
    // Update Energies fits two of the rows; the caption still counts the six the table holds.
    f->updateenergies_Click();
    EXPECT_EQ(m.label2, "Nd3+:LaF3, Carnall et al., \"published\" (6 levels)");

    // Saved to text under the title just loaded, and loaded back: the same table.
    std::vector<std::vector<std::string>> before;
    for (int r = 1; r < m.Grid2.rows(); ++r)
        before.push_back({m.Grid2.text(r, egrid::Label), m.Grid2.text(r, egrid::Obs), m.Grid2.text(r, egrid::Error),
                          m.Grid2.text(r, egrid::State)});
    const std::string saved = tmp.filePath("published_eng.txt").toStdString();
    prompts.script.clear();
    dialogs.script.files.push_back(QString::fromStdString(saved));
    f->form2saveenergies_Click();
    EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(m.Grid2.tag, "saved");
    const std::string shownTitle = m.label2;
    dialogs.script.files.push_back(QString::fromStdString(saved));
    f->form2loadfile_Click();
    EXPECT_TRUE(prompts.script.shown().empty()) << prompts.script.shown()[0].text;
    ASSERT_EQ(m.Grid2.rows(), static_cast<int>(before.size()) + 1);
    for (int r = 1; r < m.Grid2.rows(); ++r) {
        EXPECT_EQ(m.Grid2.text(r, egrid::Label), before[r - 1][0]) << r;
        EXPECT_EQ(m.Grid2.text(r, egrid::Obs), before[r - 1][1]) << r;
        EXPECT_EQ(m.Grid2.text(r, egrid::Error), before[r - 1][2]) << r;
        EXPECT_EQ(m.Grid2.text(r, egrid::State), before[r - 1][3]) << r;
    }
    EXPECT_EQ(m.label2, shownTitle);

    // A line the format cannot hold (paper lines without "||"): refused, the table stays.
    const std::string broken = file("broken.txt",
                                    "\"Tm3+\"\r\n3H6 || 0 1 1\r\n3F4\t5600\t1\r\n3H5\t8300\t1\r\n");
    const std::string caption = m.caption, label2 = m.label2;
    prompts.script.clear();
    dialogs.script.files.push_back(QString::fromStdString(broken));
    f->form2loadfile_Click();
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("Line 3 (\"3F4 5600 1\") holds a label without \"||\""), std::string::npos)
        << prompts.script.shown()[0].text;
    EXPECT_EQ(m.Grid2.rows(), static_cast<int>(before.size()) + 1);
    EXPECT_EQ(m.Grid2.text(4, egrid::Label), "2H9/2, 4F5/2");
    EXPECT_EQ(m.caption, caption);
    EXPECT_EQ(m.label2, label2);
}

// The default table with every State# taken out: Update Energies fits no row, and the caption
// still counts the 40 levels the table holds.
TEST_F(TableFilesWindow, CaptionCountsTheLevelsOfATableWithoutStates) {
    CFfitForm* f = openOn("default.par");
    CFfitModel& m = f->model();
    ASSERT_EQ(m.Grid2.rows(), 41);
    for (int r = 1; r <= 40; ++r) m.Grid2.setText(r, egrid::State, "");
    f->showModel();
    f->updateenergies_Click();
    EXPECT_EQ(m.label2, "Nd3+:LaF3 - the lowest 40 calculated levels of default.par (40 levels)");
}

namespace {
// The peak of the resident memory of this process so far, in bytes (0 when it cannot be read).
std::size_t peakResidentBytes() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return static_cast<std::size_t>(std::stoull(line.substr(6))) * 1024;
    return 0;
}
}  // namespace

// A 200 MB energy table (written once, real rows) through the fitting window's two Loads, in a
// child process whose address space is bounded to what it holds and 1 GB: each load is refused
// with the bound in words before the file is read (the peak memory grows by far less than the
// file), no box names an exception, and both tables stay as they were.
TEST_F(TableFilesWindow, ATableOf200MbIsRefusedStatingTheBoundUnderAnAddressSpaceLimit) {
    if (platform::kAddressSanitizer) GTEST_SKIP() << "the address sanitizer reserves address space beyond any bound";
    CFfitForm* f = openOn("ndyag_site1.par");
    CFfitModel& m = f->model();
    const std::string big = tmp.filePath("levels_200mb.txt").toStdString();
    {
        std::string block;
        while (block.size() < (std::size_t{1} << 20)) block += "4I9/2                         ||  0            1       1\r\n";
        std::ofstream out(big, std::ios::binary);
        out << "\"200 MB of levels\"\r\nState Label || Obs.Energy Error State#\r\n";
        while (out.tellp() < std::streamoff{200} << 20) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        ASSERT_TRUE(out.good());
    }
    const std::uintmax_t size = fs::file_size(big);
    ASSERT_GE(size, std::uintmax_t{200} << 20);
    for (const bool parameters : {false, true}) {
        SCOPED_TRACE(parameters ? "Load Fitted Parameters" : "Load Exptal Data");
        // the bound: what the process holds now and 1 GB
        const testsupport::ChildReport child = testsupport::reportOfBoundedChild([&](bool bounded) {
            const auto tables = [&] { return tableTexts(m.Grid1); };
            const std::vector<std::string> before1 = tables(), before2 = tableTexts(m.Grid2);
            const std::string labels = m.label1 + "|" + m.label2 + "|" + m.caption;
            const std::size_t shown = prompts.script.shown().size(), peak = peakResidentBytes();
            dialogs.script.files.push_back(QString::fromStdString(big));
            if (parameters) f->mnuloadfittedpar_Click();
            else f->form2loadfile_Click();
            const bool unchanged = tables() == before1 && tableTexts(m.Grid2) == before2 &&
                                   m.label1 + "|" + m.label2 + "|" + m.caption == labels;
            const std::size_t grown = peakResidentBytes() - peak;
            return std::string(bounded ? "1" : "0") + (unchanged ? "1" : "0") +
                   (grown < (std::size_t{32} << 20) ? "1" : "0") + "\n" +
                   (prompts.script.shown().size() > shown ? prompts.script.shown().back().text : "");
        });
        ASSERT_TRUE(child.forked);
        ASSERT_TRUE(child.ended) << "the load ended the program: status " << child.status;
        const std::string& report = child.text;
        ASSERT_GE(report.size(), 4u) << report;
        EXPECT_EQ(report[0], '1') << "no address-space bound could be set";
        EXPECT_EQ(report[1], '1') << "a table changed";
        EXPECT_EQ(report[2], '1') << "the file was read";
        const std::string message = report.substr(report.find('\n') + 1);
        EXPECT_NE(message.find("table file " + big + ": it holds " + std::to_string(size) + " bytes"), std::string::npos) << message;
        EXPECT_NE(message.find("the bound of 16777216 bytes (16 MB)"), std::string::npos) << message;
        EXPECT_EQ(message.find("bad_alloc"), std::string::npos) << message;
        EXPECT_EQ(message.find("std::"), std::string::npos) << message;
    }
}

namespace {

// The table saves over a private file (mode 0600) that a symbolic link names, as text and as a
// workbook: the file the link points to is written and keeps its mode, the link stays a link
// and no temporary is left beside either (the saves put a new file of mode 0644 in place of the
// link and left the file unchanged).
TEST_F(TableFilesWindow, TableSavesKeepTheFilesModeAndItsSymbolicLink) {
    CFfitForm* f = openOn("default.par");
    f->updateenergies_Click();
    struct Case {
        bool energies;
        const char* name;
    };
    const fs::path folder = tmp.path().toStdString();
    fs::create_directories(folder / "real");
    for (const Case c : {Case{true, "levels_eng.txt"}, Case{false, "fit_par.txt"}, Case{true, "levels_eng.xlsx"},
                         Case{false, "fit_par.xlsx"}}) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder / "real" / c.name, link = folder / c.name;
        { std::ofstream(target, std::ios::binary) << "previous contents\r\n"; }
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        fs::create_symlink(fs::path("real") / c.name, link);
        prompts.script.clear();
        dialogs.script.files.push_back(QString::fromStdString(link.string()));
        if (c.energies) f->form2saveenergies_Click();
        else f->form2savetext_click();
        for (const auto& shown : prompts.script.shown()) ADD_FAILURE() << shown.title << ": " << shown.text;
        EXPECT_TRUE(fs::is_symlink(link));
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
        EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_GT(fs::file_size(target), std::string("previous contents\r\n").size());
        for (const fs::path& d : {folder, folder / "real"})
            for (const auto& e : fs::directory_iterator(d))
                EXPECT_EQ(e.path().string().find("tmp~"), std::string::npos) << e.path();
    }
}

}  // namespace
