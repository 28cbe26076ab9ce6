// The names the save and open dialogs propose, taken from the real dialogs: each is derived from
// the file name's own stem and extension (markers and extensions elsewhere in the folder or the
// stem stay as they are), carries the extension of the filter the dialog shows, and lies in the
// folder of the file it comes from, or in the folder the user last chose when that file belongs
// to the installation. The filter chosen decides what a name typed without an extension becomes.
#include <gtest/gtest.h>

#include <QDir>
#include <QMdiArea>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calc/qt/runcommands.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "platform/paths.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "support/charts.h"
#include "support/defaultpar.h"
#include "support/menus.h"
#include "support/restore.h"

namespace fs = std::filesystem;

namespace {

std::string firstBytes(const QString& path, qint64 n) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(n).toStdString();
}

class SaveProposals : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("0");
        installFitMenus();
        installPropertiesWindows();
        before = guitest::openCharts();
    }
    void TearDown() override {
        for (chartform* c : guitest::openCharts())
            if (std::find(before.begin(), before.end(), c) == before.end()) delete c;
        showvector::unloadInstance();
        guitest::unloadFitWindow();
        DefaultParTest::TearDown();
    }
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

    std::vector<chartform*> before;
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
        {"Plot Graph", [&] { guitest::findAction(main->runMenu(), "plotmagneticChi")->trigger(); }, "default_Chi.xlsx"},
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

}  // namespace
