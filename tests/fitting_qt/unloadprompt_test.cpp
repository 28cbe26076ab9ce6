// A calculation or a fit set-up unloads the fitting window; with unsaved work in it (a typed
// observed level, a fit result) it asks first: Yes saves the work, No lets it go, Cancel keeps
// the window and its tables and runs nothing. A window that only shows what it loaded asks
// nothing.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

std::string fileText(const QString& path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void typeInto(FlexGrid* g, int row, int col, const std::string& text) {
    g->setCurrent(row, col);
    for (char c : text) g->pressKey(c);
    g->setCurrent(row + 1, col);
}

class UnloadPrompt : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        if (!loadDefaultPar()) return;
        setUpFit();
    }
    // Run > Fitting > Fit Real Crystal Field; the load's open dialog is cancelled, which
    // builds a new energy set from the calculated levels.
    void setUpFit() {
        if (!openRealCfFit()) return;
        f = CFfitForm::instance();
        prompts.script.clear();
        dialogs.script.asked.clear();
    }
    CFfitForm* f = nullptr;
};

struct UnloadingCommand {
    const char* name;
    std::function<void(frmMain*)> run;
    bool fitsAgain;   // a fit set-up loads a fresh window after the unload
};

const UnloadingCommand kUnloading[] = {
    {"main Run > Real Crystal Field Calculation",
     [](frmMain* m) { findAction(m->runMenu(), "mnuruntarquel")->trigger(); }, false},
    {"main Run > Free-ion Calculation", [](frmMain* m) { findAction(m->runMenu(), "mnurunfi")->trigger(); }, false},
    {"main Run > Fitting > Fit Real Crystal Field",
     [](frmMain* m) { findAction(m->runMenu(), "mnufitrealcf")->trigger(); }, true},
    {"main Run > Fitting > Fit Free-Ion Parameters",
     [](frmMain* m) { findAction(m->runMenu(), "mnufitfreeion")->trigger(); }, true},
    {"input Run > Fit Real Crystal Field",
     [](frmMain*) { findAction(CFinputForm::instance()->runMenu(), "mnufitrealcf")->trigger(); }, true},
    {"input window Run button", [](frmMain*) { CFinputForm::instance()->cmdRun_Click(); }, false},
};

TEST_F(UnloadPrompt, AFreshWindowAsksNothing) {
    EXPECT_FALSE(f->unsavedLevels());
    EXPECT_FALSE(f->unsavedParameters());
    findAction(main->runMenu(), "mnuruntarquel")->trigger();
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_FALSE(CFfitForm::loaded());
}

TEST_F(UnloadPrompt, TypedLevelAsksBeforeEveryUnloadingCommand) {
    struct Answer {
        platform::Answer answer;
        const char* name;
    };
    for (const UnloadingCommand& c : kUnloading)
        for (const Answer a : {Answer{platform::Answer::Cancel, "Cancel"}, Answer{platform::Answer::No, "No"},
                               Answer{platform::Answer::Yes, "Yes"}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + a.name);
            if (!CFfitForm::loaded()) setUpFit();
            f = CFfitForm::instance();
            // An observed energy typed into the first level's row.
            typeInto(f->Grid2, 1, egrid::Obs, "1234.5");
            ASSERT_EQ(f->model().Grid2.text(1, egrid::Obs), "1234.5");
            ASSERT_TRUE(f->unsavedLevels());
            prompts.script.clear();
            dialogs.script.asked.clear();
            prompts.script.pushAnswer(a.answer);
            const QString saved = tmp.filePath(QString("levels_%1.txt").arg(a.name));
            if (a.answer == platform::Answer::Yes) dialogs.script.files.push_back(saved);
            const int stepBefore = calcRun().fitStep;
            c.run(main);

            ASSERT_FALSE(prompts.script.shown().empty());
            const auto& asked = prompts.script.shown().front();
            EXPECT_EQ(asked.title, "Crystal Field Fitting");
            EXPECT_EQ(asked.buttons, platform::Buttons::YesNoCancel);
            EXPECT_NE(asked.text.find("energy table"), std::string::npos) << asked.text;
            if (a.answer == platform::Answer::Cancel) {
                // The same window, its typed level, its fit state; Show Fitting Window still works.
                ASSERT_TRUE(CFfitForm::loaded());
                EXPECT_EQ(CFfitForm::instance(), f);
                EXPECT_EQ(f->model().Grid2.text(1, egrid::Obs), "1234.5");
                EXPECT_EQ(f->Grid2->TextMatrix(1, egrid::Obs).toStdString(), "1234.5");
                EXPECT_EQ(calcRun().fitStep, stepBefore);
                EXPECT_EQ(prompts.script.shown().size(), 1u);
                prompts.script.clear();
                mnufittingdialog_Click();
                EXPECT_TRUE(prompts.script.shown().empty());
                // Leave the window without its edit for the next answer.
                CFfitForm::unloadInstance();
                continue;
            }
            if (a.answer == platform::Answer::Yes) {
                ASSERT_EQ(dialogs.script.asked.size(), 1u);
                EXPECT_EQ(dialogs.script.asked[0].kind, "save");
                EXPECT_NE(fileText(saved).find("1234.5"), std::string::npos);
            } else {
                EXPECT_TRUE(dialogs.script.asked.empty() || dialogs.script.asked[0].kind != "save");
            }
            // The window went: gone after a calculation, a fresh one after a fit set-up.
            if (c.fitsAgain) {
                ASSERT_TRUE(CFfitForm::loaded());
                EXPECT_NE(CFfitForm::instance()->model().Grid2.text(1, egrid::Obs), "1234.5");
                CFfitForm::unloadInstance();
            } else {
                EXPECT_FALSE(CFfitForm::loaded());
            }
        }
}

TEST_F(UnloadPrompt, FitResultIsOfferedForSavingAndASavedResultAsksNothing) {
    CFfitModel& m = f->model();
    // Observed: the lowest 40 doublets as calculated, one fit step with the calculated values.
    for (int r = 1; r <= 40 && r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::Obs, m.Grid2.text(r, egrid::Calc));
    f->showModel();
    f->updateenergies_Click();
    f->cmdrun_Click();
    ASSERT_TRUE(f->unsavedParameters());
    // Cancel keeps the result.
    const std::string result = m.Grid1.text(2, pgrid::Final);
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Cancel);
    findAction(main->runMenu(), "mnuruntarquel")->trigger();
    ASSERT_TRUE(CFfitForm::loaded());
    EXPECT_EQ(m.Grid1.text(2, pgrid::Final), result);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("parameter table"), std::string::npos);
    // Yes with both save dialogs answered saves both tables; then nothing is asked again.
    const QString params = tmp.filePath("fitted_par.txt"), levels = tmp.filePath("fitted_eng.txt");
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files = {params, levels};
    findAction(main->runMenu(), "mnuruntarquel")->trigger();
    EXPECT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_FALSE(CFfitForm::loaded());
    EXPECT_NE(fileText(params).find(result), std::string::npos) << result;
    EXPECT_FALSE(fileText(levels).empty());
}

TEST_F(UnloadPrompt, YesWithTheSaveDialogCancelledKeepsTheWindow) {
    typeInto(f->Grid2, 3, egrid::Obs, "777");
    prompts.script.pushAnswer(platform::Answer::Yes);
    dialogs.script.files.push_back("");
    findAction(main->runMenu(), "mnuruntarquel")->trigger();
    ASSERT_TRUE(CFfitForm::loaded());
    EXPECT_EQ(f->model().Grid2.text(3, egrid::Obs), "777");
    EXPECT_GE(calcRun().fitStep, 1);
}

TEST_F(UnloadPrompt, LoadedLevelsAreNoEditUntilChanged) {
    // Save the new set, load it back: a load is no edit; a typed state number after it is.
    const QString levels = tmp.filePath("set_eng.txt");
    dialogs.script.files = {levels};
    f->form2saveenergies_Click();
    ASSERT_TRUE(QFile::exists(levels));
    dialogs.script.files = {levels};
    f->form2loadfile_Click();
    EXPECT_FALSE(f->unsavedLevels());
    f->Grid2->setCurrent(2, egrid::State);
    f->Grid2->pressKey('7');
    f->Grid2->setCurrent(3, egrid::State);
    EXPECT_TRUE(f->unsavedLevels());
}

}  // namespace
