// runcommands.cpp - the Run menu's calculation commands: status bar, Log Book, the
// run driver with the windows (input window caption, open dialog, options window, documents).
#include "calc/qt/runcommands.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenu>
#include <QTextCursor>
#include <QTextEdit>
#include <optional>
#include <utility>
#include <vector>

#include "calc/qt/frmoptions.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/runstate.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "shell/display.h"
#include "shell/frmdocument.h"
#include "windows/windowaccess.h"

using rundriver::RunStatus;

namespace {

// Callbacks that close windows before a plain calculation. The list is a static inside the
// function, so it is built on first use and other code can register while the program's own
// globals are still being initialised. Nothing here takes an entry out again, so a registered
// callback must stay callable as long as commands can be started.
std::vector<std::function<void()>>& unloaders() {
    static std::vector<std::function<void()>> u;
    return u;
}

// Kept apart from the unloaders because all the questions must be answered before the first window
// is unloaded.
std::vector<std::function<bool()>>& unloadQuestions() {
    static std::vector<std::function<bool()>> q;
    return q;
}

void showLogBookAtEnd() {
    Display* d = Display::instance();
    if (QTextEdit* t = d->rtfText()) t->moveCursor(QTextCursor::End);
}

// show() comes first because raise() only restacks a window and does not make a hidden one
// visible.
void raiseLogBook() {
    Display* d = Display::instance();
    d->show();
    d->raise();
}

// Sends the text two ways. Without a main window only statusPRINT gets it.
void status(const std::string& text) {
    if (windowaccess::MainWindow* m = windowaccess::mainWindow()) m->setStatusText(QString::fromStdString(text));
    statusPRINT(text);
}

// Common body of the three menu calculations. It runs inside runCommand, so the gate decides
// whether it starts at all, and publish then carries out the calculation in the plain mode of
// `code`.
RunStatus calculationCommand(Int16 code, const char* startText) {
    return runCommand([&](const RunPublisher& publish) {
        // Every question and the parameter file first: a command declined or cancelled unloads
        // nothing.
        if (!askBeforeRun()) return RunStatus::Cancelled;
        const std::optional<RunInputs> in = takeWindowInputs();
        if (!in) {
            // A cancel while the inputs are taken is shown in the status bar, whereas a cancel in
            // askBeforeRun returns without touching it.
            status(rundriver::failureStatusText(RunStatus::Cancelled));
            return RunStatus::Cancelled;
        }
        showLogBookAtEnd();
        status(startText);
        raiseLogBook();
        // This is the point of no return for the registered windows: the questions are answered
        // and the inputs are held in `in`, so closing them can no longer be followed by a
        // cancelled file dialog.
        for (const auto& u : unloaders()) u();
        // The lambda holds `in` by reference, so the calculation must be over before this command
        // returns.
        const RunStatus st =
            publish(runmode::plain(code), [code, &in](CalcRun& run) { return calculateWithWindows(run, code, *in); });
        status(rundriver::failureStatusText(st));
        return st;
    });
}

}  // namespace

// Duplicates are not filtered: a callback registered twice runs twice.
void addUnloadBeforeCalculation(std::function<void()> unload) { unloaders().push_back(std::move(unload)); }

void addAskBeforeUnload(std::function<bool()> ask) { unloadQuestions().push_back(std::move(ask)); }

// Questions are asked in the order of registration and those after a cancel are not asked. With
// none registered the answer is true.
bool askBeforeUnload() {
    for (const auto& ask : unloadQuestions())
        if (!ask()) return false;
    return true;
}

// The input window comes first, so a cancel there spares the user the other windows' questions.
// Callers that do not run the unloaders pass false, as mainrun_Click does.
bool askBeforeRun(bool unloads) {
    if (!inputlink::saveWhenEdited("the run")) return false;
    return !unloads || askBeforeUnload();
}

// What the windows give a command: the input window's file or the open dialog, the options
// window's shell box and component count; and what they show of a run: the documents, the busy
// cursor, and the site group of a run that completed.
WindowServices windowServicesOfTheWindows() {
    WindowServices s;
    s.takeInputs = []() -> std::optional<RunInputs> {
        // The dialog is handed over as a callback, so it opens only if parameterFileOf calls it.
        const std::optional<std::string> par = rundriver::parameterFileOf(inputlink::currentParameterFile(), [] {
            return qtdialogs::dialogs()
                .openFile(windowaccess::mainWidget(), "File for Free-in and Crystal Field Parameters ",
                          qtdialogs::qtFilter("Par files|*.par|All files|*.*"), QString())
                .toStdString();
        });
        // Without a file the options window is not consulted at all.
        if (!par) return std::nullopt;
        RunInputs in;
        in.parfile = *par;
        in.actualShell = frmOptions::instance()->Checkactualshell->isChecked();
        in.componentCount = frmOptions::instance()->componentCount();
        return in;
    };
    s.display.openDocument = [](const std::string& p) { LoadNewDoc(p); };
    // Qt keeps override cursors on a stack, and restoring pops only one. Switching off therefore
    // pops until none is left, so several busy(true) calls are undone by a single busy(false).
    s.display.busy = [](bool on) {
        if (on) {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            raiseLogBook();
        } else {
            while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
        }
    };
    // The group comes from the run that completed, not from what the window shows at that moment.
    s.completed = [](const CalcRun& run) { inputlink::showSiteGroup(run.inputs.curPtGroup.ptGroupNo); };
    return s;
}

namespace {
// The windows give the gate's commands what they hold from the start: the windows' library
// registers its services as soon as it is loaded, before any window is built.
[[maybe_unused]] const bool registered = (setWindowServices(windowServicesOfTheWindows()), true);
}  // namespace

// Asks nothing and unloads nothing. It uses the calculateWithWindows overload that is given no
// inputs, so questions are left to the caller.
RunStatus runtarquel(Int16 ntype) {
    return runAndPublish(RunMode::of(calcRun()), [ntype](CalcRun& run) { return calculateWithWindows(run, ntype); });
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

// Unlike calculationCommand it unloads no windows, writes no status text and leaves the Log Book
// where it is.
RunStatus mainrun_Click() {
    return runCommand([](const RunPublisher& publish) {
        if (!askBeforeRun(false)) return RunStatus::Cancelled;
        const std::optional<RunInputs> in = takeWindowInputs();
        if (!in) return RunStatus::Cancelled;
        // Copied before publish starts, so the calculation uses the type that was set when the
        // command was given.
        const Int16 ntype = calcRun().icalctype;
        return publish(RunMode::of(calcRun()), [ntype, &in](CalcRun& run) { return calculateWithWindows(run, ntype, *in); });
    });
}

RunStatus runFromInputWindow() {
    return inputlink::complexMode() ? mnuruntarquel2_Click() : mnuruntarquel_Click();
}

void runWithOptionsFromInputWindow(Int16 kind) {
    // It sets the options window up for a run: refused as the run is while a run yields.
    runCommand([kind](const RunPublisher&) {
        // Kind 2 is the free-ion calculation itself, so the mismatch question is put for kinds 0
        // and 1 only.
        if (kind == 0 || kind == 1) {
            if (inputlink::isFreeIonGroup()) {
                const platform::Answer a = platform::msgBox(
                    std::string("This set of input parameters are for free-ion only. Do you really want to run this "
                                "calculation for ") + (kind == 0 ? "real" : "complex") + " CF?",
                    platform::Buttons::YesNoCancel, platform::Icon::None, "Probably wrong CF calculation");
                // No and Cancel have the same effect: the options window is left as it was.
                if (a != platform::Answer::Yes) return RunStatus::Cancelled;
            }
        }
        if (!inputlink::saveWhenEdited()) return RunStatus::Cancelled;
        frmOptions* o = frmOptions::instance();
        o->show();
        o->raise();
        o->selectTab(0);
        o->setKind(kind);
        // The caption is read after saveWhenEdited because the save dialog can give the tables
        // another file name, and the output names must follow that one.
        o->genfilenames(QString::fromStdString(inputlink::currentParameterFile()));
        // Completed here means only that the options window is ready. No calculation has run, and
        // the status is dropped by this void function.
        return RunStatus::Completed;
    });
}

// The input window's openers are set before the menu is checked, so its buttons work even when
// there is no Run menu. A second call sets them again but adds no menu entries.
void installRunMenus(windowaccess::MainWindow* mainWindow) {
    // The input window's Run button and its calculations with options are these commands.
    windowaccess::inputWindowOpeners().run = [] { runFromInputWindow(); };
    windowaccess::inputWindowOpeners().runWithOptions = [](int kind) { runWithOptionsFromInputWindow(static_cast<Int16>(kind)); };
    if (!mainWindow || !mainWindow->runMenu()) return;
    QMenu* run = mainWindow->runMenu();
    if (run->findChild<QMenu*>("mnuruntarquelmenu")) return;  // installed already
    // Everything below is inserted before this action, which gives the order options, input,
    // separator, calculations, hidden Main Run, then the older entries. On an empty menu it is
    // null and Qt appends instead.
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
