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
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "calc/qt/inputwindowlink.h"
#include "fitting/qt/cffitform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "shell/startup.h"
#include "support/mainwindow.h"
#include "support/menus.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

fs::path foreign(const std::string& name) {
    return fs::path(TESSALIN_SOURCE_DIR) / "tests" / "data" / "workbooks" / name;
}

std::vector<chartform*> charts() {
    std::vector<chartform*> v;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<chartform*>(w)) v.push_back(c);
    for (QObject* o : frmMain::instance()->children())
        if (auto* c = qobject_cast<chartform*>(o); c && std::find(v.begin(), v.end(), c) == v.end()) v.push_back(c);
    return v;
}

std::vector<std::string> rowTexts(const FitTable& g, int r, int cols) {
    std::vector<std::string> out;
    for (int c = 0; c < cols; ++c) out.push_back(g.text(r, c));
    return out;
}

class ForeignWorkbooks : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1", false);
        installFitMenus();
        installPropertiesWindows();  // Run > Plot Graph
        const fs::path src = fs::current_path() / "ruv" / "default.par";
        if (!fs::exists(src)) GTEST_SKIP() << "no ruv/default.par beside the program";
        shell::excelAvailable = -1;
        const QString par = tmp.filePath("ndyag_site1.par");
        QFile::copy(QString::fromStdString(src.string()), par);
        ASSERT_TRUE(inputlink::loadFile(par.toStdString()));
        CFfitForm::unloadInstance();
        findAction(main->runMenu(), "mnufitrealcf")->trigger();
        ASSERT_TRUE(CFfitForm::loaded());
        form = CFfitForm::instance();
    }
    void TearDown() override {
        for (chartform* c : charts()) delete c;
        CFfitForm::unloadInstance();
    }
    // The last message shown since `from`, "" when none.
    std::string shownSince(std::size_t from) {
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

TEST_F(ForeignWorkbooks, EveryLoaderReadsTheFirstSheetOfEveryLayout) {
    CFfitModel& m = form->model();
    for (const char* layout : {"gnumeric", "office", "strict", "sheetorder"}) {
        SCOPED_TRACE(layout);
        // observed levels
        const std::string levels = foreign(std::string(layout) + "_levels.xlsx").string();
        std::size_t n = prompts.script.shown().size();
        dialogs.script.files.push_back(QString::fromStdString(levels));
        form->form2loadfile_Click();
        EXPECT_EQ(shownSince(n), "");
        EXPECT_EQ(m.caption, levels);
        EXPECT_NE(m.label2.find("Nd3+:LaF3 levels & more"), std::string::npos) << m.label2;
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
        const auto before = charts();
        n = prompts.script.shown().size();
        dialogs.script.files.push_back(QString::fromStdString(chi));
        QAction* plot = findAction(main->runMenu(), "plotmagneticChi");
        ASSERT_NE(plot, nullptr);
        plot->trigger();
        EXPECT_EQ(shownSince(n), "");
        chartform* drawn = nullptr;
        for (chartform* c : charts())
            if (std::find(before.begin(), before.end(), c) == before.end()) drawn = c;
        ASSERT_NE(drawn, nullptr);
        EXPECT_EQ(drawn->chidata, (std::vector<std::vector<double>>{{10, 0.15, 0.125, 0.175, 0.15},
                                                                    {100, 0.015, 0.0125, 0.0175, 0.015},
                                                                    {300, 0.005, 0.00417, 0.00583, 0.005}}));
    }
}

}  // namespace
