// fitruncommands.cpp - the fitting window's Run and Ultimate Fit buttons, its Run menu (the
// kinds of fit, the calculations of energy levels, the ultimate fit), the fit scope, reset
// and recovery commands, Esc on a running ultimate fit and the main toolbar's stop.
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QFontMetrics>
#include <QPushButton>
#include <QMdiArea>
#include <QShortcut>
#include <QTextCursor>
#include <QTextEdit>
#include <algorithm>
#include <vector>

#include "calc/runstate.h"
#include "analysis/calculators.h"
#include "core/logbook.h"
#include "fitting/fitlogcalcs.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "session/session.h"
#include "fitting/statewindowlink.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "shell/display.h"
#include "windows/windowaccess.h"

using namespace fitting;

namespace {

// The submenus other windows add to the Run menu.
std::vector<void (*)(QMenu*)>& runSubmenus() {
    static std::vector<void (*)(QMenu*)> added;
    return added;
}

bool complexBoxTicked() {
    if (!CFinputForm::exists()) return false;
    CFinputForm* in = CFinputForm::instance();
    return in->complexcf && in->complexcf->isChecked();
}

}  // namespace

void CFfitForm::installRunCommands(QWidget* central) {
    CFfitModel& m = model_;
    auto makeButton = [&](const char* name, FitControl& c, int left, int width) {
        auto* b = new QPushButton(QString::fromStdString(c.caption), central);
        b->setObjectName(name);
        b->setToolTip(QString::fromStdString(c.toolTip));
        b->setGeometry(left * 96 / 1440, exitButton ? exitButton->y() : 0, width * 96 / 1440,
                       exitButton ? exitButton->height() : 34);
        QFont f = exitButton ? exitButton->font() : b->font();
        b->setFont(f);
        // The caption must fit the designed width: the font gives way where it would not.
        while (f.pointSizeF() > 6 && QFontMetrics(f).horizontalAdvance(b->text().remove('&')) > b->width() - 8) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            b->setFont(f);
        }
        return b;
    };
    // The designed places: "Ultimate Fit" first in the row, "Run" after "Close".
    cmdRun = makeButton("cmdRun", m.cmdRun, 4320, 732);
    CmdUfit = makeButton("CmdUfit", m.CmdUfit, 120, 1344);
    connect(cmdRun, &QPushButton::clicked, this, [this] { cmdrun_Click(); });
    connect(CmdUfit, &QPushButton::clicked, this, [this] { CmdUfit_Click(); });
    // Esc stops a running ultimate fit; while idle it starts nothing.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(esc, &QShortcut::activated, this, [this] {
        CmdUfit_KeyPress(model_, 27);
        showModel();
    });
    if (windowaccess::MainWindow* main = windowaccess::mainWindow())
        main->setUltimateFitStopper([] {
            if (!CFfitForm::loaded()) return false;
            CFfitModel& w = CFfitForm::instance()->model();
            if (w.CmdUfit.tagInt() != 1) return false;
            w.CmdUfit.tag = "0";
            return true;
        });

    QMenu* runMenu = new QMenu("&Run", this);
    runMenu->setObjectName("form2run");
    menuBar()->insertMenu(menuBar()->actions().value(2), runMenu);
    QMenu* ls = runMenu->addMenu("&Least-Squares Method");
    auto item = [&](QMenu* menu, const char* caption, std::function<void()> f) {
        QAction* a = menu->addAction(caption);
        connect(a, &QAction::triggered, this, [this, f] {
            model_.continueAfterWarning = false;
            run(f);
        });
        return a;
    };
    // A fit step of the menu: its RMS deviation as the step left it.
    auto said = [this](const FitStepResult& r) { sayIfTheStepWentUphill(r, calcRun(), model_); };
    item(ls, "&Real CF fit", [this, said] { said(mnurealcffit_Click(fitSet(), calcRun(), model_, complexBoxTicked())); });
    item(ls, "&Complex CF fit", [this, said] { said(mnucomplexcffit_Click(fitSet(), calcRun(), model_)); });
    item(ls, "&Free-ion fit", [this, said] { said(mnufreeionfit_Click(fitSet(), calcRun(), model_)); });
    item(runMenu, "&Free-ion and CF parameters fit", [this, said] { said(mnuSDMFICFPfit_Click(fitSet(), calcRun(), model_)); });
    smItems_.clear();
    smItems_.push_back(item(runMenu, "&Superposition Model Fit", [this, said] {
        said(mnuSDMSMfit_Click(fitSet(), calcRun(), model_, [this] {
            if (QAction* a = actionOf(model_.mnuoptionshowSMpar)) a->trigger();
        }));
    }));
    QMenu* calcs = runMenu->addMenu("&Calculations of Energy Levels");
    item(calcs, "&Real CF calculation", [this] { mnuruncalculation(fitSet(), calcRun(), model_, 0); });
    item(calcs, "&Complex CF  calculation ", [this] { mnuruncalculation(fitSet(), calcRun(), model_, 1); });
    item(calcs, "Free-ion calculation", [this] { mnuruncalculation(fitSet(), calcRun(), model_, 5); });
    QAction* uf = runMenu->addAction("&Ultimate Fit");
    connect(uf, &QAction::triggered, this, [this] { CmdUfit_Click(); });
    for (auto add : runSubmenus()) add(runMenu);
    // Which items can be chosen follows the run-type code and the g-factor fit.
    connect(runMenu, &QMenu::aboutToShow, this, [this, ls, calcs] {
        const int u = calcRun().icalctype % 10;
        const int want = u == 1 ? 1 : u == 5 ? 2 : 0;  // real, complex, free ion
        const bool g = fitSet().gfitflag != 0;
        const auto lsItems = ls->actions(), calcItems = calcs->actions();
        for (int i = 0; i < lsItems.size(); ++i) lsItems[i]->setEnabled(!g && i == want);
        for (int i = 0; i < calcItems.size(); ++i) calcItems[i]->setEnabled(i == want);
        for (QAction* a : smItems_) a->setEnabled(model_.mnuoptionshowSMpar.checked && u != 5);
    });

    QMenu* options = nullptr;
    QMenu* functions = nullptr;
    for (QAction* a : menuBar()->actions()) {
        if (a->text() == "&Options") options = a->menu();
        if (a->text() == "F&unctions") functions = a->menu();
    }
    if (options) {
        options->addSeparator();
        item(options, "Set fit for free-ion parameters only", [this] { mnusetfi_Click(fitSet(), calcRun(), model_); });
        item(options, "Set fit for Crystal Field parameters only", [this] { mnusetcfp_Click(fitSet(), calcRun(), model_); });
        item(options, "Set fit for all parameters", [this] { mnusetfitall_Click(fitSet(), calcRun(), model_); });
    }
    if (functions) {
        item(functions, "&Update statevectors", [this] { mnuupdatesvcfp_Click(fitSet(), calcRun(), model_); });
        item(functions, "&Show Statevectors window", [] { stateWindowShow(); })->setObjectName("mnushowsv");
        item(functions, "Show Su&perposition Model window", [] { showSMwindowFor("Input"); })
            ->setObjectName("mnushowSMwindow");
        item(functions, "Reset parameters to initial values", [this] { mnuresetpariv_Click(fitSet(), calcRun(), model_); });
        item(functions, "Recover parameters from previous fit", [this] { mnurecoverparpv_Click(fitSet(), calcRun(), model_); });
        functions->addSeparator();
        item(functions, "Spin &Hamiltonian parameters", [this] { mnucalcSpinPar_Click(calcRun(), model_); });
        item(functions, "&Average and SD of all energies", [this] { mucalculateavSDenergies_Click(calcRun(), model_); });
        item(functions, "Calculate &fit errors", [this] {
            cmdrunCalc();
            mnucalculatefiterrors_Click(fitSet(), calcRun(), model_);
            cmdrunRecover();
        });
        item(functions, "&Estimate fit errors", [this] { mnufunctionestimatefiterror_Click(fitSet(), calcRun(), model_); });
        item(functions, "Calculate &g-factors", [this] {
            cmdrunCalc();
            mnucalculategfactors_Click(fitSet(), calcRun(), model_);
            // The state window shows the new g values; while the marker is "1" it does not
            // compute them a second time.
            model_.cmdupdatesv.tag = "1";
            stateWindowRefresh();
            model_.cmdupdatesv.tag = "0";
            cmdrunRecover();
        });
        // One "Calculate in Logbook" submenu: the table commands may have opened it already.
        QMenu* inLog = nullptr;
        for (QAction* a : functions->actions())
            if (a->menu() && a->text() == "&Calculate in Logbook") inLog = a->menu();
        if (!inLog) inLog = functions->addMenu("&Calculate in Logbook");
        // Opening the submenu switches logging on, so the calculators always print.
        connect(inLog, &QMenu::aboutToShow, this, [] { setLogging("1"); });
        item(inLog, "&3j symbol", [] { analysis::calc3jDialog(); });
        item(inLog, "&6j symbol", [] { analysis::calc6jDialog(); });
        item(inLog, "&9j symbol", [] { analysis::calc9jDialog(); });
        item(inLog, "&RME <L||C(k)||L'>", [] { analysis::calcRMEckDialog(); });
        item(inLog, "Rotation &matrix d(J)(mm')", [] { analysis::rotationMatrixDialog(); });
        item(inLog, "&Crystal field invariants and strength", [this] { mnucalcualteCFstrength_Click(fitSet(), calcRun(), model_); });
    }
}

void CFfitForm::cmdrun_Click() {
    // Refused while a run yields, the Run writes nothing, not even the ultimate fit's stop
    // request: that fit is stopped by its own button, Esc or the toolbar.
    resetbuttons(cmdRun);
    // This window in front first: the state window the step refreshes comes in front of it.
    show();
    raise();
    run([this] {
        model_.CmdUfit.tag = "0";
        model_.continueAfterWarning = false;
        struct Busy {
            Busy() { QApplication::setOverrideCursor(Qt::WaitCursor); }
            ~Busy() { QApplication::restoreOverrideCursor(); }
        } busy;
        cmdrun_sub(fitSet(), calcRun(), model_);
    });
    cmdRun->setStyleSheet("background-color: rgb(255,255,255)");
}

void CFfitForm::CmdUfit_Click() {
    // A click while the fit runs (its caption "Stop") is its stop request, served in its yield:
    // no command, so not refused.
    if (model_.CmdUfit.caption == "Stop") {
        fitting::CmdUfit_Click(fitSet(), calcRun(), model_);
        if (CmdUfit) CmdUfit->setText(QString::fromStdString(model_.CmdUfit.caption));
        return;
    }
    run([this] {
        fitting::CmdUfit_Click(fitSet(), calcRun(), model_, [this](const platform::YieldingRun& yielding) {
            showModel();
            if (CmdUfit) CmdUfit->setText(QString::fromStdString(model_.CmdUfit.caption));
            yielding.letEventsIn(*CmdUfit);
        });
    });
    if (CmdUfit) CmdUfit->setText(QString::fromStdString(model_.CmdUfit.caption));
    // The values asked for are in the Log Book: it comes to the front, at its end.
    if (model_.valuesInLogBook) {
        model_.valuesInLogBook = false;
        Display* book = Display::instance();
        if (QTextEdit* t = book->rtfText()) t->moveCursor(QTextCursor::End);
        book->show();
        book->raise();
        if (QMdiArea* area = book->mdiArea()) area->setActiveSubWindow(book);
        if (QWidget* m = windowaccess::mainWidget()) {
            m->raise();
            m->activateWindow();
        }
    }
}

void CFfitForm::cmdrunCalc() {
    model_.cmdRun.caption = "Calc";
    model_.cmdRun.enabled = false;
    if (cmdRun) {
        cmdRun->setText("Calc");
        cmdRun->setFocus();
        cmdRun->setEnabled(false);
    }
}

void CFfitForm::cmdrunRecover() {
    model_.cmdRun.caption = "Ru&n";
    model_.cmdRun.enabled = true;
    if (cmdRun) {
        cmdRun->setText("Ru&n");
        cmdRun->setEnabled(true);
    }
}

void addFitRunSubmenu(void (*add)(QMenu* runMenu)) {
    if (add && std::find(runSubmenus().begin(), runSubmenus().end(), add) == runSubmenus().end())
        runSubmenus().push_back(add);
}
