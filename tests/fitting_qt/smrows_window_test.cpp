// The superposition model in the fitting window offscreen: "Set &Superposition Model
// parameters" brings the model rows with the model window's intrinsic parameters, the export
// to the input window hands the fitted rows back to the model window's table, and "Show
// &Superposition Model window" opens that window for the input window.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <filesystem>

#include "calc/qt/inputwindowlink.h"
#include "calc/runstate.h"
#include "session/session.h"
#include "states/states_shared.h"
#include "fitting/exportplan.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "supmodel/qt/smform.h"
#include "support/defaultpar.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"

namespace fs = std::filesystem;

namespace {

using guitest::findAction;

QAction* findInBar(QMainWindow* w, const QString& name) {
    for (QMenu* m : w->findChildren<QMenu*>())
        if (QAction* a = findAction(m, name)) return a;
    return nullptr;
}

TEST(SmRowsWindow, OptionBringsTheModelRowsAndTheExportHandsThemBack) {
    shell::ScopedTestSettings settings;
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    frmMain* main = guitest::showMainWindow("1", false);
    installFitMenus();
    const QString par = tmp.filePath("ndsm.par");
    if (!guitest::loadDefaultPar(par)) return;
    CFfitForm::unloadInstance();
    ASSERT_TRUE(guitest::openRealCfFit(main));
    CFfitForm* f = CFfitForm::instance();
    CFfitModel& m = f->model();
    // The test's own table replaces the table of calculated levels.
    guitest::emptyTheOpeningTable(f, false);

    // The model window's ligands and intrinsic parameters.
    smform* sm = smform::instance();
    std::vector<std::vector<std::string>> ligands = {
        {"No.", "Distance R", "Theta/deg", "Phi/deg"}, {"1", "2.42", "30", "10"},   {"2", "2.45", "95", "70"},
        {"3", "2.48", "150", "200"},                   {"4", "2.50", "60", "250"},  {"5", "2.52", "110", "320"},
        {"6", "2.55", "20", "160"},                    {"7", "2.58", "80", "130"},  {"8", "2.61", "125", "40"},
        {"9", "2.64", "165", "290"}};
    sm->Grid2->setTexts(ligands);
    sm->nligand->setText("9");
    sm->refdistance->setText("2.5");
    const char* intrinsic[3][2] = {{"450(12.5)", "6"}, {"420", "9(0.25)"}, {"320", "9"}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 2; ++c) sm->Grid3->setTextMatrix(r, c, intrinsic[r - 1][c - 1]);

    QAction* option = f->actionOf(m.mnuoptionshowSMpar);
    ASSERT_NE(option, nullptr);
    ASSERT_EQ(option->text(), "Set &Superposition Model parameters");
    option->trigger();
    EXPECT_TRUE(option->isChecked());
    ASSERT_EQ(m.Grid1.rows(), calcRun().nPar + 9);
    ASSERT_EQ(f->Grid1->Rows(), calcRun().nPar + 9);
    const char* names[] = {"SM B2", "SM t2", "SM B4", "SM t4", "SM B6", "SM t6"};
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(f->Grid1->TextMatrix(calcRun().nPar + 2 + j, 0).toStdString(), names[j - 1]);
        EXPECT_FALSE(f->Grid1->isRowHidden(calcRun().nPar + 2 + j));
    }
    EXPECT_EQ(m.Grid1.text(calcRun().nPar + 3, pgrid::Final), "450");
    EXPECT_EQ(m.Grid1.text(calcRun().nPar + 3, pgrid::Error), "12.5");
    EXPECT_EQ((calcRun().icalctype / 10) % 10, 6) << "the window's scaled step turns into the model's";

    // "&Run" takes a step of the model fit over the model window's ligands: the free-ion rows
    // fixed, the calculated doublets observed.
    for (int p = 1; p <= calcRun().nFIP; ++p)
        if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
    m.Grid2.clearRows(1);
    m.Grid2.setRows(61);
    for (int L = 1; L <= 60; ++L) {
        const double e = calcRun().levelrecords(2 * L - 1).energy - calcRun().levelrecords(1).energy;
        m.Grid2.setNumber(L, egrid::Obs, e, std::to_string(e));
        m.Grid2.setText(L, egrid::Error, "1");
        m.Grid2.setText(L, egrid::State, std::to_string(2 * L - 1));
    }
    prompts.script.clear();
    f->cmdrun_Click();
    EXPECT_EQ(m.Grid1.text(calcRun().nPar + 3, pgrid::Previous), "450");
    EXPECT_NE(m.Grid1.leadingNumber(calcRun().nPar + 3, pgrid::Final), 450.0);
    EXPECT_GT(m.Grid1.leadingNumber(calcRun().nPar + 3, pgrid::Error), 0.0);
    EXPECT_EQ(f->Grid1->TextMatrix(calcRun().nPar + 3, pgrid::Final).toStdString(), m.Grid1.text(calcRun().nPar + 3, pgrid::Final));

    // Fitted values of the model rows go back to the model window's table.
    m.Grid1.setNumber(calcRun().nPar + 3, pgrid::Final, 451.25, "451.250");
    m.Grid1.setNumber(calcRun().nPar + 3, pgrid::Error, 3.5, "3.50");
    m.Grid1.setNumber(calcRun().nPar + 6, pgrid::Final, 8.75, "8.750");
    m.Grid1.setText(calcRun().nPar + 6, pgrid::Error, "");
    f->mnuexportcfd_Click();
    EXPECT_EQ(sm->Grid3->TextMatrix(1, 1).toStdString(), "451.250" + fitting::exportUncertainty("3.50"));
    EXPECT_EQ(sm->Grid3->TextMatrix(2, 2).toStdString(), "8.750");
    EXPECT_EQ(sm->Grid3->TextMatrix(3, 1).toStdString(),
              m.Grid1.text(calcRun().nPar + 7, pgrid::Final) + fitting::exportUncertainty(m.Grid1.text(calcRun().nPar + 7, pgrid::Error)));

    // Unchecked, the rows hide and the export leaves the model window alone.
    option->trigger();
    EXPECT_FALSE(option->isChecked());
    for (int j = 1; j <= 6; ++j) EXPECT_TRUE(f->Grid1->isRowHidden(calcRun().nPar + 2 + j));
    sm->Grid3->setTextMatrix(1, 1, "17");
    f->mnuexportcfd_Click();
    EXPECT_EQ(sm->Grid3->TextMatrix(1, 1).toStdString(), "17");

    // "Show &Superposition Model window": results go to the input window.
    sm->setReturnTag("Fit");
    QAction* show = findInBar(f, "mnushowSMwindow");
    ASSERT_NE(show, nullptr);
    show->trigger();
    EXPECT_TRUE(sm->isVisible());
    EXPECT_EQ(sm->returnTag(), "Input");
    sm->hide();

    // The main window's View > "Show Superposition Model window", in its place: the same
    // window, for the input window.
    QStringList view;
    for (QAction* a : main->viewMenu()->actions())
        if (!a->isSeparator()) view << a->text();
    EXPECT_EQ(view.indexOf("Show Superposition Model window"), view.indexOf("Show Fitting &Window") + 1)
        << view.join(" | ").toStdString();
    sm->setReturnTag("Fit");
    QAction* viewSm = main->findChild<QAction*>("mnuviewsmwindow");
    ASSERT_NE(viewSm, nullptr);
    viewSm->trigger();
    EXPECT_TRUE(sm->isVisible());
    EXPECT_EQ(sm->returnTag(), "Input");
    sm->hide();
    CFfitForm::unloadInstance();
    calcRun().fitStep = 0;
    calcRun().icalctype = 0;
}

}  // namespace
