// runcommands.cpp - the Run menu's calculation commands: status bar, Log Book, the
// run driver with the windows (input window caption, open dialog, options window, documents).
#include "calc/qt/runcommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "calc/qt/frmoptions.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "fitting/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/yieldguard.h"
#include "shell/display.h"
#include "shell/frmdocument.h"
#include "shell/frmmain.h"

using rundriver::RunStatus;

namespace {

std::vector<std::function<void()>>& unloaders() {
    static std::vector<std::function<void()>> u;
    return u;
}

std::vector<std::function<bool()>>& unloadQuestions() {
    static std::vector<std::function<bool()>> q;
    return q;
}

void showLogBookAtEnd() {
    Display* d = Display::instance();
    if (QTextEdit* t = d->rtfText()) t->moveCursor(QTextCursor::End);
}

void raiseLogBook() {
    Display* d = Display::instance();
    d->show();
    d->raise();
}

void status(const std::string& text) {
    if (frmMain* m = frmMain::instance()) m->setStatusText(QString::fromStdString(text));
    statusPRINT(text);
}

RunStatus calculationCommand(Int16 code, const char* startText) {
    return runCommand([&](const RunPublisher& publish) {
        if (!askBeforeRun()) return RunStatus::Cancelled;
        showLogBookAtEnd();
        status(startText);
        raiseLogBook();
        for (const auto& u : unloaders()) u();
        const RunStatus st = publish(runmode::plain(code), [code](CalcRun& run) { return calculateWithWindows(run, code); });
        status(rundriver::failureStatusText(st));
        return st;
    });
}

}  // namespace

void addUnloadBeforeCalculation(std::function<void()> unload) { unloaders().push_back(std::move(unload)); }

void addAskBeforeUnload(std::function<bool()> ask) { unloadQuestions().push_back(std::move(ask)); }

bool askBeforeUnload() {
    for (const auto& ask : unloadQuestions())
        if (!ask()) return false;
    return true;
}

bool askBeforeRun(bool unloads) {
    if (!inputlink::saveWhenEdited("the run")) return false;
    return !unloads || askBeforeUnload();
}

namespace {

// The run driver's services from the windows: the input window's file or the open dialog,
// the options window's shell box and component count, the documents, the busy cursor.
rundriver::DriverHooks windowHooks() {
    rundriver::DriverHooks h;
    h.currentParameterFile = [] { return inputlink::currentParameterFile(); };
    h.askParameterFile = [] {
        return qtdialogs::dialogs()
            .openFile(frmMain::instance(), "File for Free-in and Crystal Field Parameters ",
                      qtdialogs::qtFilter("Par files|*.par|All files|*.*"), QString())
            .toStdString();
    };
    h.actualShell = [] { return frmOptions::instance()->Checkactualshell->isChecked(); };
    h.componentCount = [] { return frmOptions::instance()->componentCount(); };
    h.openDocument = [](const std::string& p) { LoadNewDoc(p); };
    h.busy = [](bool on) {
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            raiseLogBook();
        } else {
            while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        }
    };
    return h;
}

// The levels to keep and the g-factor switch of a fit.
RunRequest askedBy(const FitSet& fset) {
    RunRequest asked;
    asked.highestlevel = fset.highestlevel;
    asked.gfitflag = fset.gfitflag;
    return asked;
}

}  // namespace

RunStatus runCommand(const std::function<RunStatus(const RunPublisher& publish)>& command) {
    // A run that yields works on the session's run and the windows: no other command may
    // start a calculation, change a mode or unload a window before it ends.
    if (platform::refusedWhileYielding()) return RunStatus::Cancelled;
    return command(RunPublisher());
}

RunStatus RunPublisher::operator()(const RunMode& mode, const std::function<RunStatus(CalcRun& run)>& calculate) const {
    CalcRun& last = calcRun();
    // A recalculation of the last run (a fit step of the state window or of the fit set-up,
    // as a fit's own) works on it in place: it reads what the run keeps, above all its
    // component matrices.
    if (mode.fitStep >= 1) {
        runmode::enter(last, mode);
        return calculate(last);
    }
    // A new calculation starts from a copy of the last run without its component matrices,
    // which a new calculation empties before anything else (they are the largest part of a
    // run after a fit step); the last run keeps them until the new one is published.
    WriteCountedArray3 components;
    std::swap(components, last.cfMatElem);
    CalcRun run = last;
    std::swap(components, last.cfMatElem);
    runmode::enter(run, mode);
    RunStatus st = RunStatus::Failed;
    try {
        st = calculate(run);
    } catch (...) {
        session().publish(std::move(run), false);
        throw;
    }
    session().publish(std::move(run), st == RunStatus::Completed);
    return st;
}

RunStatus runAndPublish(const RunMode& mode, const std::function<RunStatus(CalcRun& run)>& calculate) {
    return runCommand([&](const RunPublisher& publish) { return publish(mode, calculate); });
}

RunStatus calculateWithWindows(CalcRun& run, Int16 ntype) {
    return rundriver::runtarquel(run, ntype, askedBy(fitSet()), windowHooks());
}

RunStatus runtarquel(Int16 ntype) {
    return runAndPublish(RunMode::of(calcRun()), [ntype](CalcRun& run) { return calculateWithWindows(run, ntype); });
}

RunStatus recalculateLast(const RunPublisher&, Int16 fitStep) {
    const rundriver::DriverHooks hooks = windowHooks();
    struct BusyGuard {
        const rundriver::DriverHooks& h;
        explicit BusyGuard(const rundriver::DriverHooks& hk) : h(hk) { h.busy(true); }
        ~BusyGuard() { h.busy(false); }
    } busy(hooks);
    CalcRun& last = calcRun();
    std::optional<rundriver::RunInputs> in;
    try {
        in = rundriver::inputsFrom(hooks);
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in running crystal field package");
        return RunStatus::Failed;
    }
    if (!in) return RunStatus::Cancelled;
    rundriver::applyInputs(last, *in);
    RunRequest asked = askedBy(fitSet());
    asked.fitStep = fitStep;
    asked.icalctype = last.icalctype;
    RunRequest used;
    const RunStatus st = rundriver::recalculate(last, static_cast<Int16>(last.icalctype % 10), asked, *in, &used);
    if (st == RunStatus::Completed && last.icalctype < 10 && rundriver::fileHasContent(used.engfile))
        hooks.openDocument(used.engfile);
    return st;
}

FitCalculation fitRecalculation() {
    auto held = std::make_shared<std::optional<rundriver::RunInputs>>();
    return [held](CalcRun& crun, const FitSet& fset, const FitCalcRequest& mode) {
        if (platform::refusedWhileYielding()) return false;
        if (!*held) {
            *held = rundriver::inputsFrom(windowHooks());
            if (*held) rundriver::applyInputs(crun, **held);
        }
        if (!*held) return false;
        RunRequest asked = askedBy(fset);
        asked.icalctype = mode.icalctype;
        asked.fitStep = mode.fitStep;
        return rundriver::recalculate(crun, static_cast<Int16>(mode.kind), asked, **held) == RunStatus::Completed;
    };
}

RunStatus mnuruntarquel_Click() { return calculationCommand(0, "Spectroscopic analysis started"); }
RunStatus mnuruntarquel2_Click() {
    return calculationCommand(1, "Complex crystal field Spectroscopic analysis started");
}
RunStatus mnurunfi_Click() { return calculationCommand(5, "Free-ion analysis started"); }

void mnurunoptions_Click() {
    frmOptions* o = frmOptions::instance();
    o->show();
    o->raise();
}

void mnuviewcfp_Click() { inputlink::show(); }

RunStatus mainrun_Click() {
    return runCommand([](const RunPublisher& publish) {
        if (!askBeforeRun(false)) return RunStatus::Cancelled;
        const Int16 ntype = calcRun().icalctype;
        return publish(RunMode::of(calcRun()), [ntype](CalcRun& run) { return calculateWithWindows(run, ntype); });
    });
}

RunStatus runFromInputWindow() {
    return inputlink::complexMode() ? mnuruntarquel2_Click() : mnuruntarquel_Click();
}

void runWithOptionsFromInputWindow(Int16 kind) {
    // It sets the options window up for a run: refused as the run is while a run yields.
    runCommand([kind](const RunPublisher&) {
        if (kind == 0 || kind == 1) {
            if (inputlink::isFreeIonGroup()) {
                const platform::Answer a = platform::msgBox(
                    std::string("This set of input parameters are for free-ion only. Do you really want to run this "
                                "calculation for ") + (kind == 0 ? "real" : "complex") + " CF?",
                    platform::Buttons::YesNoCancel, platform::Icon::None, "Probably wrong CF calculation");
                if (a != platform::Answer::Yes) return RunStatus::Cancelled;
            }
        }
        if (!inputlink::saveWhenEdited()) return RunStatus::Cancelled;
        frmOptions* o = frmOptions::instance();
        o->show();
        o->raise();
        o->selectTab(0);
        o->setKind(kind);
        o->genfilenames(QString::fromStdString(inputlink::currentParameterFile()));
        return RunStatus::Completed;
    });
}

void installRunMenus(frmMain* mainWindow) {
    if (!mainWindow || !mainWindow->runMenu()) return;
    QMenu* run = mainWindow->runMenu();
    if (run->findChild<QMenu*>("mnuruntarquelmenu")) return;  // installed already
    QAction* first = run->actions().isEmpty() ? nullptr : run->actions().front();
    auto* options = new QAction("Calculations with &Options", run);
    options->setObjectName("mnurunoptions");
    QObject::connect(options, &QAction::triggered, [] { mnurunoptions_Click(); });
    auto* input = new QAction("&Input Parameters", run);
    input->setObjectName("mnuviewcfp");
    QObject::connect(input, &QAction::triggered, [] { mnuviewcfp_Click(); });
    run->insertAction(first, options);
    run->insertAction(first, input);
    QAction* sep = run->insertSeparator(first);
    auto* calc = new QMenu("&Calculations of Energy Levels", run);
    calc->setObjectName("mnuruntarquelmenu");
    QAction* real = calc->addAction("&Real Crystal Field Calculation", [] { mnuruntarquel_Click(); });
    real->setObjectName("mnuruntarquel");
    QAction* cplx = calc->addAction("&Complex Crystal Field Calculation", [] { mnuruntarquel2_Click(); });
    cplx->setObjectName("mnuruntarquel2");
    QAction* fi = calc->addAction("Fr&ee-ion Calculation", [] { mnurunfi_Click(); });
    fi->setObjectName("mnurunfi");
    run->insertMenu(first, calc);
    (void)sep;
    auto* mainRun = new QAction("Main Run", run);
    mainRun->setObjectName("mainrun");
    mainRun->setVisible(false);
    QObject::connect(mainRun, &QAction::triggered, [] { mainrun_Click(); });
    run->insertAction(first, mainRun);
    mainWindow->setToolAction("Forward", [] { mnurunoptions_Click(); });
}
