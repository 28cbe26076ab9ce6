// The end of the program: File > Exit and the main window's own close end the event loop and
// leave no window shown, whichever tool windows were open (a fit's windows, the state window,
// its chart and a chart of Run > Plot Graph) and whatever their own close does.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "calc/qt/runcommands.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "shell/settings.h"
#include "support/charts.h"
#include "support/defaultpar.h"
#include "support/menus.h"
#include "support/restore.h"

namespace {

// The shown top-level windows, by object name (or title).
std::vector<std::string> shownWindows() {
    std::vector<std::string> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) out.push_back((w->objectName().isEmpty() ? w->windowTitle() : w->objectName()).toStdString());
    return out;
}

class ProgramEnd : public guitest::DefaultParTest {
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
    // The windows of a fit on default.par, the state window with the chart of its
    // susceptibility, and the chart Run > Plot Graph draws of that table: all shown.
    bool openTheWindowsOfAFit(const QString& name) {
        if (!loadDefaultPar(name + ".par") || !guitest::openRealCfFit(main)) return false;
        CFinputForm::instance()->show();
        showvector* sv = showvector::instance();
        sv->show();
        const QString table = tmp.filePath(name + "_Chi.txt");
        dialogs.script.files.push_back(table);
        prompts.script.pushInput(std::string("1 300 10"));
        sv->mnucalculatechi_Click();
        EXPECT_TRUE(QFileInfo::exists(table));
        dialogs.script.files.push_back(table);
        QAction* plot = guitest::findAction(main->runMenu(), "plotmagneticChi");
        EXPECT_NE(plot, nullptr);
        if (plot) plot->trigger();
        EXPECT_GE(guitest::openCharts().size(), before.size() + 2);
        for (chartform* c : guitest::openCharts()) c->show();
        return !::testing::Test::HasFailure();
    }
    // Runs the event loop, in which `end` is the first thing done; what exec returned, or -1
    // when the loop was still running after a minute (it is then ended).
    int loopEndedBy(const std::function<void()>& end) {
        testsupport::Restore<bool> quits{frmMain::quitOnClose, true};
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
        guard.start(60000);
        QTimer::singleShot(0, end);
        return QApplication::exec();
    }

    std::vector<chartform*> before;
};

TEST_F(ProgramEnd, ExitAndTheMainWindowsCloseEndTheLoopLeavingNoWindow) {
    struct Case {
        const char* how;
        const char* par;
        std::function<void(frmMain*)> end;
    };
    const Case cases[] = {
        {"File > Exit", "exit", [](frmMain* m) { m->mnuFileExit_Click(); }},
        {"the main window's close", "close", [](frmMain* m) { m->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        main = guitest::showMainWindow("0");
        if (!openTheWindowsOfAFit(c.par)) return;
        ASSERT_TRUE(CFfitForm::instance()->isVisible());
        ASSERT_TRUE(showvector::instance()->isVisible());
        EXPECT_EQ(loopEndedBy([&] { c.end(main); }), 0);
        EXPECT_EQ(shownWindows(), std::vector<std::string>{});
        TearDown();
        before = guitest::openCharts();
    }
}

// Unsaved fit results are offered for saving before the end: Cancel keeps the program and its
// windows; Yes saves them, and the program ends.
TEST_F(ProgramEnd, UnsavedFitResultsAreOfferedForSavingBeforeTheEnd) {
    if (!openTheWindowsOfAFit("unsaved")) return;
    CFfitForm* f = CFfitForm::instance();
    f->model().Grid1.setText(calcRun().nFIP + 1, pgrid::Final, "1234");
    ASSERT_TRUE(f->unsavedParameters());
    {
        testsupport::Restore<bool> quits{frmMain::quitOnClose, true};
        prompts.script.pushAnswer(platform::Answer::Cancel);
        EXPECT_FALSE(main->close());
    }
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().text,
              "The fitting window has unsaved changes in the parameter table (fit results). Save them before "
              "closing Tessalin?");
    EXPECT_TRUE(main->isVisible());
    EXPECT_TRUE(f->isVisible());

    const QString kept = tmp.filePath("unsaved_par.xlsx");
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files = {kept};
    EXPECT_EQ(loopEndedBy([&] { main->mnuFileExit_Click(); }), 0);
    EXPECT_TRUE(QFileInfo::exists(kept));
    EXPECT_EQ(shownWindows(), std::vector<std::string>{});
}

}  // namespace
