// The fitting window offscreen on default.par: the state window's hooks at load and after
// Update SV, the vertical scale, the header sort, the label switches, the parameter-table
// tool tips, the notation marks mirrored into the input window, the user-notation dialog,
// the CCF link item and the button colours.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFontMetrics>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "fitting/statewindowlink.h"
#include "fitting/tablefiles.h"
#include "input/cfinputform.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "shell/display.h"
#include "shell/frmmain.h"
#include "shell/settings.h"
#include "windows/toolcommands.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"

namespace fs = std::filesystem;
using namespace fitting;

namespace {

QAction* findIn(const QList<QAction*>& actions, const QString& name) {
    for (QAction* a : actions) {
        if (a->objectName() == name) return a;
        if (a->menu())
            if (QAction* s = findIn(a->menu()->actions(), name)) return s;
    }
    return nullptr;
}

class FitWindowHooks : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        stateWindowHooks() = StateWindowHooks{};
        ASSERT_TRUE(tmp.isValid());
        main = guitest::showMainWindow(nullptr);
        installFitMenus();
        loadDefaultPar();
    }
    void TearDown() override {
        DefaultParTest::TearDown();
        stateWindowHooks() = StateWindowHooks{};
    }
    CFfitForm* openFit() {
        if (!openRealCfFit()) return nullptr;
        CFfitForm* f = CFfitForm::instance();
        f->show();
        QApplication::processEvents();
        return f;
    }
};

TEST_F(FitWindowHooks, LoadShowsTheStateWindowAndUpdateSvRefreshesIt) {
    int shown = 0;
    Int16 eventsWhileShown = -1;
    std::vector<std::string> markers;
    stateWindowHooks().showBeside = [&] {
        ++shown;
        eventsWhileShown = loadedFitModel() ? loadedFitModel()->gridEventsOn : Int16(-2);
    };
    stateWindowHooks().refresh = [&] { markers.push_back(fitUpdateMarker()); };
    CFfitForm* f = openFit();
    ASSERT_NE(f, nullptr);
    CFfitModel& m = f->model();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(eventsWhileShown, 0);
    EXPECT_EQ(m.gridEventsOn, -1);
    EXPECT_EQ(loadedFitModel(), &m);
    EXPECT_EQ(fitTitleLabel().rfind("Fit for ", 0), 0u) << fitTitleLabel();
    EXPECT_EQ(fitStoreAddProperties(), m.mnustoreaddproperties.checked);

    // The inner height counts as the button row's Top plus 1.3 button heights.
    EXPECT_NEAR(f->verticalUnit(), 5040.0 / (4320 + 1.3 * 516), 1e-12);
    const QWidget* inner = f->centralWidget();
    for (QPushButton* b : {f->Cmdauto, f->cmdadopt, f->newentry}) {
        const double bottom = b->y() + 1.3 * b->height();
        EXPECT_NEAR(bottom, inner->height(), 2.0) << b->objectName().toStdString();
    }

    // Update SV refreshes the state window while its marker reads "1", and ends with "0".
    f->cmdupdatesv_Click();
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0], "1");
    EXPECT_EQ(fitUpdateMarker(), "0");

    // Entering a row of the energy table shows its state in the state window.
    std::vector<int> states;
    stateWindowHooks().showState = [&](int s) { states.push_back(s); };
    f->newentry_Click();
    f->Grid2->setCurrent(3, 2);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), 5);

    CFfitForm::unloadInstance();
    EXPECT_EQ(loadedFitModel(), nullptr);
    EXPECT_EQ(fitTitleLabel(), "Free-ion and CF Parameters:");

    // A state window that fails to come up: the load says so and the events are on again.
    stateWindowHooks().showBeside = [] { throw std::runtime_error("state window unavailable"); };
    prompts.script.clear();
    CFfitForm* again = openFit();
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->model().gridEventsOn, -1);
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Crystal Field Fitting");
    EXPECT_EQ(prompts.script.shown().back().text, "state window unavailable");
}

// The command buttons stand side by side in their designed order, none covering another,
// each caption within its button.
TEST_F(FitWindowHooks, CommandButtonsStandInTheirDesignedRow) {
    CFfitForm* f = openFit();
    ASSERT_NE(f, nullptr);
    const char* order[] = {"CmdUfit", "save", "Cmdloadenergies", "exit", "cmdRun", "newentry",
                           "updateenergies", "cmdupdatesv", "Cmdauto", "cmdadopt"};
    const QPushButton* previous = nullptr;
    for (const char* name : order) {
        const QPushButton* b = f->centralWidget()->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_TRUE(b->isVisible()) << name;
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text().remove('&')), b->width()) << name;
        if (previous) {
            EXPECT_EQ(b->y(), previous->y()) << name;
            EXPECT_GE(b->x(), previous->x() + previous->width()) << previous->objectName().toStdString() << " covers " << name;
        }
        previous = b;
    }
}

TEST_F(FitWindowHooks, HeaderSortLabelSwitchesAndParameterTips) {
    CFfitForm* f = openFit();
    ASSERT_NE(f, nullptr);
    CFfitModel& m = f->model();
    f->newentry_Click();
    ASSERT_EQ(m.Grid2.rows(), 183);
    std::map<std::string, std::string> calcOf;
    for (int r = 1; r < m.Grid2.rows(); ++r) calcOf[m.Grid2.text(r, 3)] = m.Grid2.text(r, 4);

    // A click on the State# header: the highest state first, every row with its own energy.
    emit f->Grid2->cellClicked(0, 3);
    EXPECT_EQ(m.Grid2.text(1, 3), "363");
    EXPECT_EQ(m.Grid2.text(182, 3), "1");
    for (int r = 1; r < m.Grid2.rows(); ++r) {
        ASSERT_EQ(m.Grid2.text(r, 3), std::to_string(365 - 2 * r)) << r;
        EXPECT_EQ(m.Grid2.text(r, 4), calcOf[m.Grid2.text(r, 3)]) << r;
    }
    EXPECT_EQ(f->Grid2->TextMatrix(1, 3), "363");
    // A click on a data cell sorts nothing.
    emit f->Grid2->cellClicked(5, 3);
    EXPECT_EQ(m.Grid2.text(1, 3), "363");

    // "Edit Energy Label": the label columns open for typing, and close again.
    QAction* labels = findIn(f->menuBar()->actions(), "mnugrid2label");
    ASSERT_NE(labels, nullptr);
    f->Grid2->setCurrent(4, 0);
    const std::string label = m.Grid2.text(4, 0);
    f->Grid2->pressKey('x');
    EXPECT_EQ(m.Grid2.text(4, 0), label);
    labels->trigger();
    EXPECT_TRUE(labels->isChecked());
    EXPECT_EQ(f->Grid2->FixedCols(), 0);
    EXPECT_EQ(f->gridg->FixedCols(), 0);
    f->Grid2->pressKey('x');
    EXPECT_EQ(m.Grid2.text(4, 0), label + "x");
    EXPECT_EQ(f->Grid2->TextMatrix(4, 0).toStdString(), label + "x");
    labels->trigger();
    EXPECT_EQ(f->Grid2->FixedCols(), 1);
    QAction* parLabels = findIn(f->menuBar()->actions(), "mnueditparlabels");
    ASSERT_NE(parLabels, nullptr);
    parLabels->trigger();
    EXPECT_EQ(f->Grid1->FixedCols(), 0);
    parLabels->trigger();
    EXPECT_EQ(f->Grid1->FixedCols(), 1);

    // A press on a parameter name tells its number.
    emit f->Grid1->cellPressed(2, 0);
    EXPECT_EQ(f->Grid1->toolTip().toStdString(), m.Grid1.text(2, 0) + " has the parameter number of 2");
}

TEST_F(FitWindowHooks, NotationMarksUserNotationCcfLinkAndButtonColours) {
    CFfitForm* f = openFit();
    ASSERT_NE(f, nullptr);
    CFfitModel& m = f->model();
    CFinputForm* in = CFinputForm::instance();

    // A notation chosen here is marked in the input window as well.
    f->actionOf(m.mnuIRkoster)->trigger();
    EXPECT_EQ(calcRun().inputs.curPtGroup.irnotation, 2);
    EXPECT_TRUE(in->mnuIRkoster->isChecked());
    EXPECT_FALSE(in->mnuIRmuliken->isChecked());
    EXPECT_FALSE(in->mnuIRuser->isChecked());
    EXPECT_FALSE(in->mnuIRcqn->isChecked());
    f->actionOf(m.mnuIRcqn)->trigger();
    EXPECT_TRUE(in->mnuIRcqn->isChecked());
    EXPECT_FALSE(in->mnuIRkoster->isChecked());

    // "**Input User's Notation" runs the input window's dialog; the marks here stay.
    QAction* user = findIn(f->menuBar()->actions(), "mnuIRinput");
    ASSERT_NE(user, nullptr);
    prompts.script.clear();
    user->trigger();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Input User's Irreps");
    EXPECT_TRUE(in->mnuIRuser->isChecked());
    EXPECT_TRUE(m.mnuIRcqn.checked);
    EXPECT_FALSE(m.mnuIRuser.checked);
    EXPECT_TRUE(f->actionOf(m.mnuIRcqn)->isChecked());

    // "&Link CCF parameters with CF parameters" runs the invariants when switched on.
    int invariants = 0;
    m.calculateInvariants = [&] { ++invariants; };
    QAction* link = findIn(f->menuBar()->actions(), "mnuoptionsCCFlinkCF");
    ASSERT_NE(link, nullptr);
    link->trigger();
    EXPECT_TRUE(link->isChecked());
    EXPECT_EQ(invariants, 1);
    link->trigger();
    EXPECT_FALSE(link->isChecked());
    EXPECT_EQ(invariants, 1);

    // Every command button goes back to the button face; the one at work ends white.
    auto* extra = new QPushButton("extra", f->centralWidget());
    extra->setStyleSheet("background-color: rgb(0,255,0)");
    f->updateenergies->setStyleSheet("background-color: rgb(128,255,128)");
    f->Cmdauto_Click();
    EXPECT_TRUE(extra->styleSheet().isEmpty());
    EXPECT_TRUE(f->updateenergies->styleSheet().isEmpty());
    EXPECT_EQ(f->Cmdauto->styleSheet(), "background-color: rgb(255,255,255)");
}


QStringList captions(QMenu* m) {
    QStringList t;
    if (m)
        for (QAction* a : m->actions())
            if (!a->isSeparator()) t << a->text();
    return t;
}

QMenu* top(QMainWindow* w, const QString& title) {
    for (QAction* a : w->menuBar()->actions())
        if (a->menu() && a->text() == title) return a->menu();
    return nullptr;
}

TEST_F(FitWindowHooks, CommonCommandsActOnTheTables) {
    CFfitForm* f = openFit();
    ASSERT_NE(f, nullptr);
    CFfitModel& m = f->model();
    toolwindows::ToolWindowCommands* c = toolwindows::commandsOf(f);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(captions(top(f, "&File")),
              (QStringList{"&New...", "&Load Exptal Data", "Load Fitted Parameters", "Load Calculated Energies (GRASP2K)",
                           "&Save Energies", "Save Fitted &Parameters", "Export parameters to Input Window", "Show &Files",
                           "P&rint", "Printer Set&up", "R&eset", "E&xit"}));
    // One mnemonic per item of the File menu.
    std::map<QChar, QString> mnemonics;
    for (const QString& item : captions(top(f, "&File"))) {
        const int amp = item.indexOf('&');
        if (amp < 0 || amp + 1 >= item.size()) continue;
        const QChar key = item.at(amp + 1).toLower();
        EXPECT_TRUE(mnemonics.emplace(key, item).second) << item.toStdString() << " and "
                                                         << mnemonics[key].toStdString() << " share their key";
    }
    const QStringList edit = captions(top(f, "&Edit"));
    ASSERT_GE(edit.size(), 5);
    EXPECT_EQ(edit.mid(0, 5), (QStringList{"&Copy", "C&lear", "C&ut", "&Paste", "&Bracket Toggle"}));
    EXPECT_TRUE(edit.contains("Edit Energy Label"));
    // The menu bar of the fitting window; "Format" is a submenu of Options.
    QStringList bar;
    for (QAction* a : f->menuBar()->actions())
        if (a->isVisible()) bar << a->text();
    EXPECT_EQ(bar, (QStringList{"&File", "&Edit", "&Run", "&Options", "F&unctions", "&Help"}));
    QMenu* format = nullptr;
    for (QAction* a : top(f, "&Options")->actions())
        if (a->menu() && a->text() == "Format") format = a->menu();
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(captions(format).mid(1), (QStringList{"F&onts", "&Background color", "&Foreground color"}));
    EXPECT_EQ(captions(top(f, "&Help")).value(0), "Help &Manual");

    // File > "&New..." is New Energies.
    prompts.script.clear();
    c->form2new->trigger();
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().front().title, "Adopt Newly Calculated Energies");
    ASSERT_EQ(m.Grid2.rows(), 183);

    // Bracket toggle and paste on the focused energy table reach the table itself.
    f->activateWindow();
    f->Grid2->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(c->activeControl(), f->Grid2);
    m.Grid2.setText(5, 1, "1234.5");
    f->showModel();
    f->Grid2->setCurrent(5, 1);
    c->form2bracket->trigger();
    EXPECT_EQ(m.Grid2.text(5, 1), "[1234.5]");
    c->form2bracket->trigger();
    EXPECT_EQ(m.Grid2.text(5, 1), "1234.5");
    QApplication::clipboard()->setText("2500.25\t3");
    f->Grid2->setCurrent(6, 1);
    c->form2paste->trigger();
    EXPECT_EQ(m.Grid2.text(6, 1), "2500.25");
    EXPECT_EQ(m.Grid2.text(6, 2), "3");
    EXPECT_FALSE(m.Grid2.value(6, 1).has_value());
    // Its label column is safe while it is fixed.
    const std::string label = m.Grid2.text(7, 0);
    f->Grid2->setCurrent(7, 1);
    QApplication::clipboard()->setText("x");
    f->Grid2->setCurrent(7, 0);
    c->form2paste->trigger();
    EXPECT_EQ(m.Grid2.text(7, 0), label);

    // A background colour for the focused energy table shows in its plain cells.
    f->Grid2->setFocus();
    QApplication::processEvents();
    dialogs.script.colors.push_back(QColor(200, 220, 255));
    c->form2backcolor->trigger();
    EXPECT_EQ(f->Grid2->palette().color(QPalette::Base), QColor(200, 220, 255));
    ASSERT_NE(f->Grid2->item(9, egrid::Calc), nullptr);
    EXPECT_EQ(f->Grid2->item(9, egrid::Calc)->background().style(), Qt::NoBrush);

    // The Options opener of a real run: the level limit open, no CCF settings without CCF.
    QMenu* options = top(f, "&Options");
    ASSERT_NE(options, nullptr);
    emit options->aboutToShow();
    EXPECT_TRUE(m.optionsmaxnolevels.enabled);
    EXPECT_TRUE(f->actionOf(m.optionsmaxnolevels)->isEnabled());
}

}  // namespace

// File > Print > "Text in Present Form" prints the table that has the focus, and both tables,
// the parameters first, when neither has it (the g-factor table is never printed).
TEST_F(FitWindowHooks, PrintTextPrintsTheFocusedTableOrBoth) {
    CFfitForm* f = openFit();
    ASSERT_NE(f, nullptr);
    CFfitModel& m = f->model();
    toolwindows::ToolWindowCommands* c = toolwindows::commandsOf(f);
    ASSERT_NE(c, nullptr);
    const GValueContext g = currentGValueContext(calcRun(), m);
    const QString parameters = QString::fromStdString(savegridtext(calcRun(), m.Grid1, false, m.label1, g));
    const QString energies = QString::fromStdString(savegridtext(calcRun(), m.Grid2, true, m.label2, g));
    ASSERT_FALSE(parameters.isEmpty());
    ASSERT_FALSE(energies.isEmpty());
    EXPECT_EQ(c->settings().printText(f->Grid1), parameters);
    EXPECT_EQ(c->settings().printText(f->Grid2), energies);
    EXPECT_EQ(c->settings().printText(nullptr), parameters + energies);
    EXPECT_EQ(c->settings().printText(f->gridg), parameters + energies);
    EXPECT_EQ(c->settings().printText(f->cmdRun), parameters + energies);
}
