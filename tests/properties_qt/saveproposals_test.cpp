// The names the save and open dialogs propose, taken from the real dialogs: each is derived from
// the file name's own stem and extension (markers and extensions elsewhere in the folder or the
// stem stay as they are), carries the extension of the filter the dialog shows, and lies in the
// folder of the file it comes from, or in the folder the user last chose when that file belongs
// to the installation. The filter chosen decides what a name typed without an extension becomes.
#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTextEdit>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "calc/qt/inputwindowlink.h"
#include "core/logbook.h"
#include "calc/qt/runcommands.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "platform/paths.h"
#include "platform/qt/flexgrid.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "shell/display.h"
#include "shell/frmdocument.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "support/charts.h"
#include "support/defaultpar.h"
#include "support/fitwindows.h"
#include "support/menus.h"
#include "support/restore.h"
#include "support/savedialog.h"

namespace fs = std::filesystem;

namespace {

std::string firstBytes(const QString& path, qint64 n) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n).toStdString();
}

class SaveProposals : public guitest::WindowsOfAFitTest {
protected:
    // The proposal and the filter shown of the dialog `run` opens (the dialog is cancelled).
    std::pair<std::string, int> proposal(const std::function<void()>& run) {
        const std::size_t n = dialogs.script.asked.size();
        dialogs.script.files.push_back(QString());
        run();
        EXPECT_EQ(dialogs.script.asked.size(), n + 1);
        if (dialogs.script.asked.size() <= n) return {"(no dialog)", 0};
        dialogs.script.files.clear();
        return {dialogs.script.asked.back().proposed.toStdString(), dialogs.script.asked.back().shownFilter};
    }
    std::string at(const std::string& rel) const { return tmp.filePath(QString::fromStdString(rel)).toStdString(); }
    chartform* newChart(const std::vector<chartform*>& known) const {
        for (chartform* c : guitest::openCharts())
            if (std::find(known.begin(), known.end(), c) == known.end()) return c;
        return nullptr;
    }

    testsupport::Restore<Int16> keptExcel{shell::excelAvailable};
};

// A parameter file whose folder and stem hold "_par", "_eng", ".par" and ".xls": every dialog
// proposes a name built on the stem, in the file's own folder, with the shown filter's extension.
TEST_F(SaveProposals, NamesComeFromTheStemAndCarryTheShownFiltersExtension) {
    const std::string folder = "my_params.xls_eng.par";
    ASSERT_TRUE(QDir(tmp.path()).mkpath(QString::fromStdString(folder)));
    if (!loadDefaultPar(QString::fromStdString(folder + "/nd_eng_set.par")) || !openRealCfFit()) return;
    CFfitForm* f = CFfitForm::instance();
    CFinputForm* in = CFinputForm::instance();
    ASSERT_EQ(input::parFileName, at(folder + "/nd_eng_set.par"));
    showvector* sv = showvector::instance();

    struct Case {
        const char* dialog;
        Int16 excel;
        std::function<void()> open;
        std::string proposed;
        int shown;
    };
    const std::string d = folder + "/";
    const Case cases[] = {
        {"input window Save", -1, [&] { in->form2savetext_click(); }, at(d + "nd_eng_set.par"), 1},
        {"Save Energies", -1, [&] { f->form2saveenergies_Click(); }, at(d + "nd_eng_set_eng.xlsx"), 1},
        {"Save Energies, no workbooks", 0, [&] { f->form2saveenergies_Click(); }, at(d + "nd_eng_set_eng.txt"), 1},
        {"Save Fitted Parameters", -1, [&] { f->form2savetext_click(); }, at(d + "nd_eng_set_par.xlsx"), 1},
        {"Save Fitted Parameters, no workbooks", 0, [&] { f->form2savetext_click(); }, at(d + "nd_eng_set_par.txt"), 1},
        {"susceptibility results", -1, [&] { sv->mnucalculatechi_Click(); }, at(d + "nd_eng_set_Chi.xlsx"), 1},
        {"susceptibility results, no workbooks", 0, [&] { sv->mnucalculatechi_Click(); }, at(d + "nd_eng_set_Chi.txt"), 1},
        {"state vectors", -1, [&] { sv->Cmdsavevectors_Click(); }, at(d + "nd_eng_set_SV.xlsx"), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        shell::excelAvailable = c.excel;
        const auto [proposed, shown] = proposal(c.open);
        EXPECT_EQ(proposed, c.proposed);
        EXPECT_EQ(shown, c.shown);
    }

    // A table of the fitting window saved as text: the other table is proposed as text, and the
    // dialog shows the text filter; the input window proposes the parameter file of that name.
    shell::excelAvailable = -1;
    dialogs.script.files.push_back(QString::fromStdString(at(d + "nd_eng_set_eng.txt")));
    f->form2saveenergies_Click();
    ASSERT_TRUE(fs::exists(at(d + "nd_eng_set_eng.txt")));
    const auto [parameters, shown] = proposal([&] { f->form2savetext_click(); });
    EXPECT_EQ(parameters, at(d + "nd_eng_set_par.txt"));
    EXPECT_EQ(shown, 2);
    input::parFileName = at(d + "nd_eng_set_eng.xlsx");
    EXPECT_EQ(proposal([&] { in->form2savetext_click(); }).first, at(d + "nd_eng_set.par"));
    input::parFileName = at(d + "nd_eng_set.par");
}

// The filter chosen decides what a name typed without an extension becomes, and the form
// written; a name with an extension of its own is taken as typed.
TEST_F(SaveProposals, TheChosenFilterDecidesTheExtensionAndTheForm) {
    if (!loadDefaultPar("walk.par") || !openRealCfFit()) return;
    CFfitForm* f = CFfitForm::instance();
    struct Case {
        Int16 excel;
        int filter;           // chosen in the dialog
        const char* typed;
        const char* written;
        bool workbook;
    };
    const Case cases[] = {
        {-1, 1, "walk_levels_book", "walk_levels_book.xlsx", true},
        {-1, 2, "walk_levels_text", "walk_levels_text.txt", false},
        {-1, 3, "walk_levels_any", "walk_levels_any", false},
        {-1, 2, "walk_levels_own.xlsx", "walk_levels_own.xlsx", true},
        {-1, 1, "walk_levels_own.txt", "walk_levels_own.txt", false},
        {0, 1, "walk_plain", "walk_plain.txt", false},
        {0, 2, "walk_plain_any", "walk_plain_any", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        shell::excelAvailable = c.excel;
        dialogs.script.files.push_back(tmp.filePath(c.typed));
        dialogs.script.saveFilters.push_back(c.filter);
        f->form2saveenergies_Click();
        const QString written = tmp.filePath(c.written);
        ASSERT_TRUE(QFileInfo::exists(written));
        EXPECT_EQ(firstBytes(written, 2) == "PK", c.workbook);
        EXPECT_EQ(f->model().caption, written.toStdString());
        for (const char* other : {".xlsx", ".txt"}) {
            if (QString(c.written) != QString(c.typed) + other) {
                EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QString(c.typed) + other))) << other;
            }
        }
    }

    // The state window's results and the input window follow the same rule.
    shell::excelAvailable = -1;
    showvector* sv = showvector::instance();
    dialogs.script.files.push_back(tmp.filePath("vectors"));
    dialogs.script.saveFilters.push_back(2);
    sv->Cmdsavevectors_Click();
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("vectors.txt")));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("vectors.xlsx")));
    dialogs.script.files.push_back(tmp.filePath("set_copy"));
    dialogs.script.saveFilters.push_back(1);
    ASSERT_TRUE(CFinputForm::instance()->form2savetext_click());
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("set_copy.par")));
    dialogs.script.files.push_back(tmp.filePath("set_as_typed"));
    dialogs.script.saveFilters.push_back(2);
    ASSERT_TRUE(CFinputForm::instance()->form2savetext_click());
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("set_as_typed")));
}

// Each chart proposes the name of its own table, whichever table was plotted last.
TEST_F(SaveProposals, EachChartProposesItsOwnTable) {
    if (!loadDefaultPar("nd.par")) return;
    calcRun().fitStep = 0;
    ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
    shell::excelAvailable = -1;
    showvector* sv = showvector::instance();
    std::vector<chartform*> known = guitest::openCharts();
    dialogs.script.files.push_back(tmp.filePath("nd_Chi.xlsx"));
    prompts.script.pushInput(std::string("1 300 10"));
    sv->mnucalculatechi_Click();
    chartform* own = newChart(known);
    ASSERT_NE(own, nullptr);
    known = guitest::openCharts();
    // Another table plotted afterwards, from a folder whose name holds the markers.
    ASSERT_TRUE(QDir(tmp.path()).mkpath("runs_par.xls"));
    const QString other = tmp.filePath("runs_par.xls/libreoffice_eng_chi.txt");
    dialogs.script.files.push_back(other);
    prompts.script.pushInput(std::string("1 300 10"));
    sv->mnucalculatechi_Click();
    ASSERT_TRUE(QFileInfo::exists(other));
    chartform* second = newChart(known);
    ASSERT_NE(second, nullptr);
    known = guitest::openCharts();
    dialogs.script.files.push_back(other);
    guitest::findAction(main->runMenu(), "plotmagneticChi")->trigger();
    chartform* plotted = newChart(known);
    ASSERT_NE(plotted, nullptr);

    const std::pair<chartform*, std::string> charts[] = {
        {own, at("nd_Chi_vs_T.png")},
        {second, at("runs_par.xls/libreoffice_eng_chi_Chi_vs_T.png")},
        {plotted, at("runs_par.xls/libreoffice_eng_chi_Chi_vs_T.png")},
    };
    for (const auto& [chart, name] : charts) {
        const auto [proposed, shown] = proposal([chart = chart] { chart->save_Click(); });
        EXPECT_EQ(proposed, name);
        EXPECT_EQ(shown, 1);   // PNG
    }
}

// Files of the installation (the program's folder, which "make clean" deletes) are never
// proposed as the place of a new file: the folder last chosen is, the home folder at first.
// The input window's Save of the loaded file proposes that file where it is.
TEST_F(SaveProposals, NoNewFileIsProposedInTheProgramsFolder) {
    // The calculation runs on a copy; the proposals then come from the installed file's name.
    if (!loadDefaultPar() || !openRealCfFit()) return;
    const std::string installed = platform::programFolder() + "/ruv/default.par";
    testsupport::Restore<std::string> keptPar{input::parFileName, installed};
    CFfitForm* f = CFfitForm::instance();
    f->model().saveNames.parFile = installed;
    shell::excelAvailable = -1;
    const std::string home = QDir::homePath().toStdString();
    const std::string program = platform::programFolder();
    auto outside = [&](const std::string& p) { return p.rfind(program + "/", 0) != 0 && p != program; };

    EXPECT_EQ(proposal([&] { CFinputForm::instance()->form2savetext_click(); }).first, installed);
    struct Case {
        const char* dialog;
        std::function<void()> open;
        std::string name;   // the proposal's file name ("" for a folder)
    };
    const Case cases[] = {
        {"fitting Load", [&] { f->form2loadfile_Click(); }, ""},
        {"Load Fitted Parameters", [&] { f->mnuloadfittedpar_Click(); }, ""},
        {"Save Energies", [&] { f->form2saveenergies_Click(); }, "default_eng.xlsx"},
        {"Save Fitted Parameters", [&] { f->form2savetext_click(); }, "default_par.xlsx"},
        {"susceptibility results", [&] { showvector::instance()->mnucalculatechi_Click(); }, "default_Chi.xlsx"},
        // An Open dialog names no file that is not there: the folder alone.
        {"Plot Graph", [&] { guitest::findAction(main->runMenu(), "plotmagneticChi")->trigger(); }, ""},
    };
    for (const std::string& last : {home, tmp.path().toStdString()}) {
        SCOPED_TRACE(last);
        if (last != home) shell::rememberUserFolder(at("chosen.txt"));
        ASSERT_EQ(shell::lastUserFolder(), last);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.dialog);
            const std::string p = proposal(c.open).first;
            EXPECT_TRUE(outside(p)) << p;
            EXPECT_EQ(p, c.name.empty() ? last : last + "/" + c.name);
        }
        chartform* chart = nullptr;
        const std::vector<chartform*> known = guitest::openCharts();
        dialogs.script.files.push_back(QString::fromStdString(at("picture_Chi.txt")));
        prompts.script.pushInput(std::string("1 300 50"));
        showvector::instance()->mnucalculatechi_Click();
        chart = newChart(known);
        ASSERT_NE(chart, nullptr);
        // The picture of a table is proposed beside it; with the table gone, after the
        // parameter file's name in the last folder.
        EXPECT_EQ(proposal([&] { chart->save_Click(); }).first, at("picture_Chi_vs_T.png"));
        ASSERT_TRUE(QFile::remove(QString::fromStdString(at("picture_Chi.txt"))));
        const std::string p = proposal([&] { chart->save_Click(); }).first;
        EXPECT_EQ(p, shell::lastUserFolder() + "/default_Chi_vs_T.png");
        EXPECT_TRUE(outside(p)) << p;
    }
}

// Every save of the fitting window, under each filter set: the proposal keeps the parameter
// file's stem whole (its own "_par" or "_eng" too), carries the extension of the filter shown,
// comes back unchanged from the program's own save dialog saved as it stands, and writes the
// form of that extension (a workbook for ".xlsx", text for ".txt"). A table saved under a name
// of the user's own is proposed under that name again, and a new fit opened while the old one
// is unsaved offers the old fit's tables under the old fit's names.
TEST_F(SaveProposals, FittingSavesProposeTheStemWholeAndWriteTheFormOfTheirExtension) {
    struct Dialog {
        const char* how;
        bool energies;        // which table the dialog saves
        std::function<void(CFfitForm*)> open;
    };
    auto focusOn = [](CFfitForm* f, QWidget* w) {
        f->show();
        QApplication::setActiveWindow(f);
        w->setFocus();
        QApplication::processEvents();
    };
    const Dialog dialogsOfTheWindow[] = {
        {"File > Save Energies", true, [](CFfitForm* f) { f->form2saveenergies_Click(); }},
        {"File > Save Fitted Parameters", false, [](CFfitForm* f) { f->form2savetext_click(); }},
        {"Save button on the energy table", true, [&](CFfitForm* f) { focusOn(f, f->Grid2); f->save->click(); }},
        {"Save button on the parameter table", false, [&](CFfitForm* f) { focusOn(f, f->Grid1); f->save->click(); }},
    };
    const char* const stems[] = {"er_par", "x_eng", "nd_eng_set"};
    const Int16 excels[] = {-1, 0};
    ASSERT_TRUE(QDir(tmp.path()).mkpath("runs"));
    for (const char* stem : stems) {
        SCOPED_TRACE(stem);
        const QString parName = QString("runs/") + stem + ".par";
        if (!loadDefaultPar(parName) || !openRealCfFit()) return;
        CFfitForm* f = CFfitForm::instance();
        for (const Int16 excel : excels) {
            shell::excelAvailable = excel;
            const std::string ext = excel ? ".xlsx" : ".txt";
            for (const Dialog& d : dialogsOfTheWindow) {
                SCOPED_TRACE(d.how);
                SCOPED_TRACE(ext);
                // Each table is new to the window again: the proposal comes from the parameter file.
                f->model().saveNames = {at(parName.toStdString()), "", "", ""};
                const std::string expected = at(std::string("runs/") + stem + (d.energies ? "_eng" : "_par") + ext);
                fs::remove(expected);
                dialogs.script.files.push_back(QString());
                d.open(f);
                ASSERT_FALSE(dialogs.script.asked.empty());
                const auto asked = dialogs.script.asked.back();
                dialogs.script.files.clear();
                EXPECT_EQ(asked.proposed.toStdString(), expected);
                const QString saved =
                    guitest::savedAsProposed(asked.filter, asked.proposed, asked.shownFilter);
                EXPECT_EQ(saved.toStdString(), expected) << asked.filter.toStdString();
                // Saved as the program's dialog returns the proposal.
                dialogs.script.files.push_back(saved);
                d.open(f);
                ASSERT_TRUE(fs::exists(expected));
                EXPECT_EQ(firstBytes(QString::fromStdString(expected), 2) == "PK", excel != 0);
            }
        }
        guitest::unloadFitWindow();
    }

    // The Save button away from both tables: both dialogs, each under its own table's name.
    shell::excelAvailable = -1;
    if (!loadDefaultPar("runs/er_par_both.par") || !openRealCfFit()) return;
    CFfitForm* f = CFfitForm::instance();
    std::size_t n = dialogs.script.asked.size();
    dialogs.script.files = {QString::fromStdString(at("runs/er_par_both_par.xlsx")),
                            QString::fromStdString(at("runs/er_par_both_eng.xlsx"))};
    focusOn(f, f->cmdRun);
    f->save->click();
    ASSERT_EQ(dialogs.script.asked.size(), n + 2);
    EXPECT_EQ(dialogs.script.asked[n].proposed.toStdString(), at("runs/er_par_both_par.xlsx"));
    EXPECT_EQ(dialogs.script.asked[n + 1].proposed.toStdString(), at("runs/er_par_both_eng.xlsx"));
    for (const char* t : {"runs/er_par_both_par.xlsx", "runs/er_par_both_eng.xlsx"})
        EXPECT_EQ(firstBytes(QString::fromStdString(at(t)), 2), "PK") << t;

    // A name of the user's own, typed without an extension under the workbook filter: a
    // workbook "fitpars.xlsx", which the next save of that table proposes as it is; the energy
    // table keeps the parameter file's name.
    dialogs.script.files = {QString::fromStdString(at("runs/fitpars"))};
    dialogs.script.saveFilters = {1};
    f->form2savetext_click();
    ASSERT_TRUE(fs::exists(at("runs/fitpars.xlsx")));
    EXPECT_EQ(firstBytes(QString::fromStdString(at("runs/fitpars.xlsx")), 2), "PK");
    EXPECT_FALSE(fs::exists(at("runs/fitpars")));
    n = dialogs.script.asked.size();
    focusOn(f, f->cmdRun);
    f->save->click();   // both dialogs cancelled
    ASSERT_EQ(dialogs.script.asked.size(), n + 2);
    EXPECT_EQ(dialogs.script.asked[n].proposed.toStdString(), at("runs/fitpars.xlsx"));
    EXPECT_EQ(dialogs.script.asked[n + 1].proposed.toStdString(), at("runs/er_par_both_eng.xlsx"));

    // Another parameter file loaded while the fit's results are unsaved, then a new fit: Yes to
    // the question saves the old fit's table under the old fit's name.
    CFfitModel& m = f->model();
    const int row = calcRun().nFIP + 1;
    m.Grid1.setText(row, pgrid::Final, "1234");
    ASSERT_TRUE(f->unsavedParameters());
    ASSERT_TRUE(QFile::copy(par, tmp.filePath("runs/second.par")));
    ASSERT_TRUE(inputlink::loadFile(at("runs/second.par")));
    n = dialogs.script.asked.size();
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files = {QString()};
    guitest::findAction(main->runMenu(), "mnufitrealcf")->trigger();
    ASSERT_GT(dialogs.script.asked.size(), n);
    EXPECT_EQ(dialogs.script.asked[n].proposed.toStdString(), at("runs/fitpars.xlsx"));
    EXPECT_TRUE(CFfitForm::loaded() && CFfitForm::instance()->unsavedParameters());  // cancelled: the fit stays
    dialogs.script.files.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);
    const QString oldFits = QString::fromStdString(at("runs/old_fit_par.xlsx"));
    f->model().saveNames.parameters.clear();   // never saved: the old fit's file gives the name
    n = dialogs.script.asked.size();
    dialogs.script.files = {oldFits};
    guitest::findAction(main->runMenu(), "mnufitrealcf")->trigger();
    ASSERT_GT(dialogs.script.asked.size(), n);
    EXPECT_EQ(dialogs.script.asked[n].proposed.toStdString(), at("runs/er_par_both_par.xlsx"));
    EXPECT_EQ(firstBytes(oldFits, 2), "PK");
    // The new fit proposes its own file's names.
    ASSERT_TRUE(CFfitForm::loaded());
    EXPECT_EQ(proposal([&] { CFfitForm::instance()->form2savetext_click(); }).first, at("runs/second_par.xlsx"));
}

// The main window's dialogs never propose the program's folder: the Log Book's Save As proposes
// its name as rich text in the folder last chosen (the home folder at first), File > Open that
// folder and then the file last opened, and the document window of an installed file its name in
// the folder last chosen; each proposal comes back unchanged from the program's own dialog and
// writes the form of its extension.
TEST_F(SaveProposals, MainWindowDialogsProposeTheFolderLastChosenWithTheShownFiltersExtension) {
    const std::string program = platform::programFolder();
    const std::string installed = program + "/ruv/default.par";
    if (!fs::exists(installed)) GTEST_SKIP() << "no ruv/default.par beside the program";
    const std::string home = QDir::homePath().toStdString();
    Display* book = Display::instance();
    book->show();
    main->mdiArea()->setActiveSubWindow(book);
    linePRINT("a line of the Log Book");

    // Before any choice: the home folder; after a file chosen in the scratch folder: that folder.
    for (const std::string& last : {home, tmp.path().toStdString()}) {
        SCOPED_TRACE(last);
        if (last != home) shell::rememberUserFolder(at("chosen.txt"));
        ASSERT_EQ(shell::lastUserFolder(), last);
        main->mdiArea()->setActiveSubWindow(book);
        const auto [logBook, shown] = proposal([&] { main->mnuFileSaveAs_Click(); });
        EXPECT_EQ(logBook, last + "/Log Book.rtf");
        EXPECT_EQ(shown, 5);   // Rich Text Format
        EXPECT_EQ(dialogs.script.asked.back().title.toStdString(), "Save As");
        // The dialog's last file (of an earlier use), in that folder, or the folder itself.
        const std::string open = proposal([&] { main->mnuFileOpen_Click(); }).first;
        EXPECT_TRUE(open == last || fs::path(open).parent_path() == last) << open;
    }
    // The Log Book saved as proposed in the scratch folder: rich text, under that name.
    main->mdiArea()->setActiveSubWindow(book);
    dialogs.script.files.push_back(QString());
    main->mnuFileSaveAs_Click();
    auto asked = dialogs.script.asked.back();
    dialogs.script.files.clear();
    EXPECT_EQ(guitest::savedAsProposed(asked.filter, asked.proposed, asked.shownFilter).toStdString(),
              asked.proposed.toStdString());
    dialogs.script.files.push_back(asked.proposed);
    main->mdiArea()->setActiveSubWindow(book);
    main->mnuFileSaveAs_Click();
    EXPECT_EQ(firstBytes(asked.proposed, 5), "{\\rtf");

    // The document window of the installed parameter file.
    frmDocument* doc = main->LoadNewDoc(QString::fromStdString(installed));
    ASSERT_EQ(doc->windowTitle().toStdString(), installed);
    ASSERT_NE(doc, nullptr);
    main->mdiArea()->setActiveSubWindow(doc);
    dialogs.script.files.push_back(QString());
    main->mnuFileSaveAs_Click();
    asked = dialogs.script.asked.back();
    dialogs.script.files.clear();
    EXPECT_EQ(asked.proposed.toStdString(), at("default.par"));
    EXPECT_EQ(asked.shownFilter, 1);   // All Files: the name is taken as it stands
    EXPECT_EQ(guitest::savedAsProposed(asked.filter, asked.proposed, asked.shownFilter).toStdString(),
              asked.proposed.toStdString());
    dialogs.script.files.push_back(asked.proposed);
    main->mdiArea()->setActiveSubWindow(doc);
    main->mnuFileSaveAs_Click();
    ASSERT_TRUE(fs::exists(at("default.par")));
    std::ifstream a(installed, std::ios::binary), b(at("default.par"), std::ios::binary);
    const std::string original((std::istreambuf_iterator<char>(a)), {}), copy((std::istreambuf_iterator<char>(b)), {});
    EXPECT_EQ(copy.substr(0, 40), original.substr(0, 40));
    EXPECT_NE(copy.substr(0, 5), "{\\rtf");

    // File > Open after a file opened there proposes that file; after the installed file, its
    // name in the folder last chosen (there is a copy of it there).
    dialogs.script.files.push_back(QString::fromStdString(at("default.par")));
    main->mnuFileOpen_Click();
    EXPECT_EQ(proposal([&] { main->mnuFileOpen_Click(); }).first, at("default.par"));
    dialogs.script.files.push_back(QString::fromStdString(installed));
    main->mnuFileOpen_Click();
    EXPECT_EQ(shell::lastUserFolder(), tmp.path().toStdString());
    EXPECT_EQ(proposal([&] { main->mnuFileOpen_Click(); }).first, at("default.par"));
    ASSERT_TRUE(QFile::remove(QString::fromStdString(at("default.par"))));
    EXPECT_EQ(proposal([&] { main->mnuFileOpen_Click(); }).first, tmp.path().toStdString());
    for (frmDocument* d : main->mdiArea()->findChildren<frmDocument*>()) delete d;
}

}  // namespace
