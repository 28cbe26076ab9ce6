// fitcommands.cpp - the fit set-ups of the main window and of the input window, and the
// command that shows the fitting window.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <functional>

#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "input/cfinputform.h"
#include "platform/prompt.h"
#include "shell/display.h"
#include "windows/windowaccess.h"
#include "states/states_shared.h"

namespace {

void status(const char* t) {
    if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->setStatusText(QString::fromUtf8(t));
}

void logBookToFront() {
    Display* d = Display::instance();
    if (QTextEdit* t = d->rtfText()) t->moveCursor(QTextCursor::End);
    d->show();
    d->raise();
}

// The set-up's initial run: a new calculation in the mode of the fit (storing the additional
// properties or not), published as the session's run when it completes. When it did not
// complete (its program has said why) the set-up stops there, the status bar says so, and the
// session's run and the fitting window stay as they were.
bool initialRunCompleted(const RunPublisher& publish, Int16 ntype, const RunMode& mode, Int16 storeaddprops) {
    const rundriver::RunStatus st = publish(mode, [ntype, storeaddprops](CalcRun& run) {
        run.inputs.storeaddprops = storeaddprops;
        return calculateWithWindows(run, ntype);
    });
    if (st == rundriver::RunStatus::Completed) return true;
    if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->setStatusText(QString::fromStdString(rundriver::failureStatusText(st)));
    return false;
}

// The fit set-up of a crystal-field kind: 0 real, 1 complex. False when its initial run did
// not complete.
bool crystalFieldFitSetUp(const RunPublisher& publish, int kind) {
    const bool cplx = kind == 1;
    status(cplx ? "Complex Crystal field Fitting - initialisation started"
                : "Crystal field Fitting - initialisation started");
    logBookToFront();
    const int units = cplx ? 1 : 0;
    if (!initialRunCompleted(publish, static_cast<Int16>(units), runmode::fitSetUp(units, FitKind::LeastSquares), 0))
        return false;
    status(cplx ? "Complex Crystal field Fitting - initialisation completed."
                : "Crystal field Fitting - initialisation completed.");
    CFfitForm::unloadInstance();
    linePRINT("### Initialisation of fitting window at " + core::timeText());
    CFfitForm* f = CFfitForm::instance();
    f->show();
    linePRINT(std::string(cplx ? "### Ready to carry out complex crystal field fitting at "
                               : "### Ready to carry out crystal field fitting at ") +
              core::timeText());
    if (calcRun().nelectrons > 3 && calcRun().nelectrons < 11) {
        linePRINT("To save computing time, some automatic calculations are disabled or restricted.  Hence, you need to ");
        linePRINT("(1) manually update the g-factor values (select [Functions]->[Calculate g-factors] in the menu), if necessary.");
        linePRINT("(2) modify the default value of 150 for the maximum number of different levels to process ([Options]->[Energy level settings] in the menu).");
        linePRINT("(3) check the [Compute Fit Errors] option in the menu [Options]->[Energy level settings] for automatic calculation of fit errors after each fit or do it manually from the menu [Functions]->[Calculate Fit Errors].");
    }
    if (CFinputForm::exists()) CFinputForm::instance()->hide();
    return true;
}

bool freeIonFitSetUp(const RunPublisher& publish) {
    status("Free-ion Fitting -   started");
    logBookToFront();
    if (!initialRunCompleted(publish, 5, runmode::fitSetUp(5, FitKind::LeastSquares), -1)) return false;
    status("Free-ion Fitting -  Initialisation completed.");
    CFfitForm::unloadInstance();
    if (CFinputForm::exists()) CFinputForm::instance()->hide();
    CFfitForm::instance()->show();
    return true;
}

// The fit set-up of a kind (0 real, 1 complex, 2 free ion) once its questions are answered
// and the gate admitted the command. False when the set-up stopped.
bool fitSetUp(const RunPublisher& publish, int kind) {
    try {
        return kind == 2 ? freeIonFitSetUp(publish) : crystalFieldFitSetUp(publish, kind);
    } catch (...) {
    }
    return false;
}

// The main window's fit set-ups ask first for the input window's unsaved edits and for the
// fitting window's unsaved work, which the set-up unloads.
void askedFitSetUp(int kind) {
    runCommand([kind](const RunPublisher& publish) {
        if (!askBeforeRun()) return rundriver::RunStatus::Cancelled;
        return fitSetUp(publish, kind) ? rundriver::RunStatus::Completed : rundriver::RunStatus::Failed;
    });
}

// The input window's fit set-up: its questions, then the set-up.
void inputFitSetUp(const RunPublisher& publish, int kind, const std::function<bool(const char*)>& ask) {
    try {
        const bool freeIonGroup = inputlink::isFreeIonGroup();
        if (kind == 0) {
            if (CFinputForm::instance()->complexcf && CFinputForm::instance()->complexcf->isChecked() &&
                !ask("There are complex CF parameters. Do you really want to run this fit for real CF?"))
                return;
            if (freeIonGroup &&
                !ask("This set of input parameters are for free-ion only. Do you really want to run this fit for real CF?"))
                return;
            if (!inputlink::saveWhenEdited()) return;
        } else if (kind == 1) {
            if (!inputlink::saveWhenEdited()) return;
            if (freeIonGroup &&
                !ask("This set of input parameters are for free-ion only. Do you really want to run this fit for complex CF?"))
                return;
        } else {
            if (!inputlink::saveWhenEdited()) return;
            if (inputlink::truncationMode() &&
                !ask("Truncation of LS basis will lead to inaccurate free-ion fitting. Do you really want to run this "
                     "free-ion fit with truncation of LS basis?"))
                return;
        }
        // The set-up unloads the fitting window: its unsaved work is asked about first.
        if (!askBeforeUnload()) return;
        if (QWidget* m = windowaccess::mainWidget()) m->raise();
        const bool shown = CFfitForm::loaded() && CFfitForm::instance()->model().fitWindowLoaded;
        if (shown) CFfitForm::instance()->hide();
        if (!fitSetUp(publish, kind)) {
            if (shown) CFfitForm::instance()->show();
            return;
        }
        CFfitForm* f = CFfitForm::instance();
        f->show();
        CFfitModel& m = f->model();
        m.tag = "Edited";
        const char* prefix = kind == 0 ? "Free-ion and CF Parameters: "
                             : kind == 1 ? "Free-ion and Complex CF Parameters: "
                                         : "Free-ion Parameters: ";
        const char* caption = kind == 0 ? "Fit Free-ion and Real Crystal Field Parameters"
                              : kind == 1 ? "Fit Free-ion and Complex Crystal Field Parameters"
                                          : "Fit Free-ion Parameters";
        const std::string system =
            CFinputForm::instance()->Text1 ? CFinputForm::instance()->Text1->text().toStdString() : std::string();
        m.label1 = prefix + system;
        m.caption = caption;
        f->showModel();
    } catch (...) {
    }
}

}  // namespace

void mnufitrealcf_Click() { askedFitSetUp(0); }
void mnufitcomplexcf_Click() { askedFitSetUp(1); }
void mnufitfreeion_Click() { askedFitSetUp(2); }

void inputFitCommand(int kind) {
    auto ask = [](const char* text) {
        return platform::msgBox(text, platform::Buttons::YesNoCancel, platform::Icon::None, "Probably wrong CF fit") ==
               platform::Answer::Yes;
    };
    runCommand([&](const RunPublisher& publish) {
        inputFitSetUp(publish, kind, ask);
        return rundriver::RunStatus::Completed;
    });
}


void mnufittingdialog_Click() {
    if (calcRun().fitStep <= 0 || !CFfitForm::loaded()) {
        platform::msgBox("You must select a kind of fit to do before the Fitting Window could be displayed!",
                         platform::Buttons::OK, platform::Icon::Critical, "Show Fitting Window");
        return;
    }
    CFfitForm* f = CFfitForm::instance();
    f->showNormal();
    f->raise();
    f->activateWindow();
}

void installFitMenus() {
    static bool unloadRegistered = false;
    if (!unloadRegistered) {
        unloadRegistered = true;
        addUnloadBeforeCalculation([] { CFfitForm::unloadInstance(); });
        addAskBeforeUnload([] { return CFfitForm::askBeforeUnload(); });
    }
    windowaccess::MainWindow* main = windowaccess::mainWindow();
    if (!main) return;
    QMenu* run = main->runMenu();
    if (run && !run->findChild<QMenu*>("mnufitting")) {
        // Unsaved tables and fit results are offered for saving before the program ends.
        main->addCloseQuestion([] { return CFfitForm::askBeforeProgramEnd(); });
        auto* fit = new QMenu("&Fitting", run);
        fit->setObjectName("mnufitting");
        fit->addAction("&Fit Real Crystal Field ", [] { mnufitrealcf_Click(); })->setObjectName("mnufitrealcf");
        fit->addAction("F&it Complex Crystal Field ", [] { mnufitcomplexcf_Click(); })->setObjectName("mnufitcomplexcf");
        fit->addAction("Fi&t Free-Ion Parameters", [] { mnufitfreeion_Click(); })->setObjectName("mnufitfreeion");
        // Before the calculations of energy levels (after the separator that follows the
        // input parameters).
        QAction* before = nullptr;
        for (QAction* a : run->actions())
            if (a->menu() && a->menu()->objectName() == "mnuruntarquelmenu") {
                before = a;
                break;
            }
        run->insertMenu(before, fit);
    }
    if (!main->widget()->findChild<QAction*>("mnufittingdialog"))
        main->addViewCommand("Show Fitting &Window", [] { mnufittingdialog_Click(); })->setObjectName("mnufittingdialog");
    // The model window for results that go to the input window, as its SM Calc opens it.
    if (!main->widget()->findChild<QAction*>("mnuviewsmwindow"))
        main->addViewCommand("Show Superposition Model window", [] { showSMwindowFor("Input"); })
            ->setObjectName("mnuviewsmwindow");
    main->setToolAction("Macro", [] { mnufittingdialog_Click(); });
    CFinputForm* in = CFinputForm::instance();
    if (in && !in->runMenu()->findChild<QAction*>("mnufitrealcf")) {
        QMenu* r = in->runMenu();
        QAction* first = r->actions().isEmpty() ? nullptr : r->actions().front();
        auto add = [&](const char* caption, const char* name, int kind) {
            auto* a = new QAction(caption, r);
            a->setObjectName(name);
            QObject::connect(a, &QAction::triggered, [kind] { inputFitCommand(kind); });
            r->insertAction(first, a);
        };
        add("&Fit Real Crystal Field ", "mnufitrealcf", 0);
        add("F&it Complex Crystal Field ", "mnufitcomplexcf", 1);
        add("Fi&t Free Ion Hamiltonian", "mnufitfreeion", 2);
        r->insertSeparator(first);
    }
}
