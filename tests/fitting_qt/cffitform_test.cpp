// The road of one fit offscreen: default.par in the input window, Run > Fitting > Fit Real
// Crystal Field, the fitting window built from the run, a new energy set from the calculated
// levels, two swapped states that AutoMatch puts back, and an edited cell that recomputes its row.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "session/session.h"
#include "fitting/statewindowlink.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "states/states_shared.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

class FitRoad : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow("1");
        installFitMenus();
        loadDefaultPar();
    }
};

TEST_F(FitRoad, RealCrystalFieldFitOpensTheWindowAndMatchesLevels) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    CFfitModel& m = f->model();
    EXPECT_EQ(m.fitWindowLoaded, -1);
    EXPECT_EQ(calcRun().fitStep, 1);
    // 29 parameter rows, then the two statistics rows.
    EXPECT_EQ(calcRun().nPar, 29);
    ASSERT_EQ(m.Grid1.rows(), 32);
    EXPECT_EQ(f->Grid1->Rows(), 32);
    EXPECT_EQ(m.Grid1.text(30, 0), "N \\ Np");
    EXPECT_EQ(m.Grid1.text(31, 0), "RMS Dev.|S.E.");
    for (int d : {11, 12, 14, 15}) EXPECT_EQ(f->Grid1->TextMatrix(calcRun().nmajorFIP + d, 1), "-1") << d;
    EXPECT_EQ(calcRun().icalctype, 50);
    EXPECT_TRUE(m.mnuoptionsautoupdate.checked);
    ASSERT_NE(f->actionOf(m.mnuoptionsautoupdate), nullptr);
    EXPECT_TRUE(f->actionOf(m.mnuoptionsautoupdate)->isChecked());
    EXPECT_EQ(calcRun().nstates(), 364);

    // New Energies: one row per Kramers doublet.
    f->newentry_Click();
    ASSERT_EQ(m.Grid2.rows(), 183);
    EXPECT_EQ(f->Grid2->Rows(), 183);
    EXPECT_EQ(m.Grid2.text(3, 3), "5");
    EXPECT_EQ(m.gridEventsOn, -1);

    // Observed energies equal to the calculated ones, then two states swapped.
    for (int r = 2; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, 1, m.Grid2.text(r, 4));
    f->updateenergies_Click();
    const std::string s10 = m.Grid2.text(10, 3), s11 = m.Grid2.text(11, 3);
    m.Grid2.setText(10, 3, s11);
    m.Grid2.setText(11, 3, s10);
    f->showModel();
    f->Cmdauto_Click();
    EXPECT_EQ(m.Grid2.text(10, 3), s10);
    EXPECT_EQ(m.Grid2.text(11, 3), s11);
    EXPECT_EQ(f->Grid2->TextMatrix(10, 3).toStdString(), s10);

    // Typing a state into a State# cell and leaving it recomputes the row.
    const std::string calcOf5 = m.Grid2.text(3, 4);
    f->Grid2->setCurrent(20, 3);
    for (int i = 0; i < 4; ++i) f->Grid2->pressKey(8);
    f->Grid2->pressKey('5');
    f->Grid2->setCurrent(20, 2);
    EXPECT_EQ(m.Grid2.text(20, 3), "5");
    EXPECT_EQ(m.Grid2.text(20, 4), calcOf5);
    EXPECT_EQ(f->Grid2->TextMatrix(20, 4).toStdString(), calcOf5);
    EXPECT_EQ(m.Grid2.tag, "Edited");
    // The window's energy table shows the rows of the session's fit set: what was typed is there.
    const FitRows& rows = fitSet().energyRows;
    ASSERT_EQ(rows.rows(), 183);
    EXPECT_EQ(rows.cell(20, 3)->text, "5");
    EXPECT_EQ(rows.cell(20, 4)->text, calcOf5);
    EXPECT_EQ(rows.cell(10, 3)->text, s10);

    if (const char* shot = std::getenv("TESSALIN_FIT_SCREENSHOT")) {
        f->show();
        f->resize(1300, 520);
        QApplication::processEvents();
        f->grab().save(QString::fromUtf8(shot));
    }
}

TEST_F(FitRoad, ShowFittingWindowIsRefusedBeforeAFitIsSetUp) {
    calcRun().fitStep = 0;
    CFfitForm::unloadInstance();
    mnufittingdialog_Click();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Show Fitting Window");
    EXPECT_FALSE(CFfitForm::loaded());
}

}  // namespace

namespace {

TEST_F(FitRoad, InputWindowFitCommandTitlesTheWindow) {
    CFinputForm* in = CFinputForm::instance();
    QAction* fit = findAction(in->runMenu(), "mnufitrealcf");
    ASSERT_NE(fit, nullptr);
    fit->trigger();
    ASSERT_TRUE(CFfitForm::loaded());
    CFfitForm* f = CFfitForm::instance();
    EXPECT_EQ(f->windowTitle(), "Fit Free-ion and Real Crystal Field Parameters");
    EXPECT_EQ(f->Label1->text(), "Free-ion and CF Parameters: " + in->Text1->text());
    EXPECT_EQ(f->model().tag, "Edited");
    EXPECT_FALSE(in->isVisible());
    // A plain calculation unloads the fitting window.
    mnuruntarquel_Click();
    EXPECT_FALSE(CFfitForm::loaded());
    EXPECT_EQ(fitting::loadedFitModel(), nullptr);
}

}  // namespace
