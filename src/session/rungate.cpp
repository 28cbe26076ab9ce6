// rungate.cpp - the gate of the commands and the publisher of their calculations.
#include "session/rungate.h"

#include <memory>
#include <optional>
#include <utility>

#include "core/errors.h"
#include "core/kept.h"
#include "fitting/fitset.h"
#include "platform/prompt.h"
#include "platform/yieldguard.h"
#include "session/heldinputs.h"
#include "session/session.h"

using rundriver::RunStatus;

namespace {

WindowServices& registeredServices() {
    static WindowServices services;
    return services;
}

// The levels to keep and the g-factor switch of a command's inputs.
RunRequest askedBy(const RunInputs& in) {
    RunRequest asked;
    asked.highestlevel = in.highestlevel;
    asked.gfitflag = in.gfitflag;
    return asked;
}

// The levels to keep and the g-factor switch of a fit.
RunRequest askedBy(const FitSet& fset) {
    RunRequest asked;
    asked.highestlevel = fset.highestlevel;
    asked.gfitflag = fset.gfitflag;
    return asked;
}

// The documents and the busy cursor, nothing shown where the windows gave none.
rundriver::DriverHooks displayHooks() {
    rundriver::DriverHooks h = registeredServices().display;
    if (!h.openDocument) h.openDocument = [](const std::string&) {};
    if (!h.busy) h.busy = [](bool) {};
    return h;
}

// The windows shown the run a calculation completed, once it ended: the calculation itself
// calls into no window.
void showCompleted(const CalcRun& run) {
    if (const auto& show = registeredServices().completed) show(run);
}

}  // namespace

void setWindowServices(WindowServices services) { registeredServices() = std::move(services); }
const WindowServices& windowServices() { return registeredServices(); }

RunStatus runCommand(const std::function<RunStatus(const RunPublisher& publish)>& command) {
    // A run that yields works on the session's run and the windows: no other command may
    // start a calculation, change a mode or unload a window before it ends.
    if (platform::refusedWhileYielding()) return RunStatus::Cancelled;
    // Admitted: the settings the windows hold go into the session's run now, once; what a
    // window sets later waits for the next command.
    const AdmittedCommand admitted;
    return command(RunPublisher());
}

bool admitted(const std::function<void()>& body) {
    bool ran = false;
    runCommand([&](const RunPublisher&) {
        body();
        ran = true;
        return RunStatus::Completed;
    });
    return ran;
}

RunStatus RunPublisher::operator()(const RunMode& mode, const std::function<RunStatus(CalcRun& run)>& calculate) const {
    CalcRun& last = calcRun();
    // A recalculation of the last run (a fit step of the state window or of the fit set-up,
    // as a fit's own) works on it in place, since it reads what the run keeps between
    // recalculations; one that does not complete puts the run back as it found it.
    if (mode.fitStep >= 1) {
        Kept<CalcRun> found(last);
        runmode::enter(last, mode);
        const RunStatus st = calculate(last);
        if (st == RunStatus::Completed) {
            found.keep();
            showCompleted(last);
        }
        return st;
    }
    // A new calculation starts from a copy of the last run, which shares the component
    // matrices with it (they are the largest part of a run after a fit step, and a new
    // calculation empties them before anything else); the last run keeps them until the new
    // one is published.
    CalcRun run = last;
    runmode::enter(run, mode);
    RunStatus st = RunStatus::Failed;
    try {
        st = calculate(run);
    } catch (...) {
        session().publish(std::move(run), false);
        throw;
    }
    session().publish(std::move(run), st == RunStatus::Completed);
    if (st == RunStatus::Completed) showCompleted(calcRun());
    return st;
}

RunStatus runAndPublish(const RunMode& mode, const std::function<RunStatus(CalcRun& run)>& calculate) {
    return runCommand([&](const RunPublisher& publish) { return publish(mode, calculate); });
}

namespace {

// takeWindowInputs, with why nothing was taken: Failed when the windows could not give the
// inputs (said), Cancelled when no file was chosen.
std::optional<RunInputs> takeInputs(RunStatus& why) {
    std::optional<RunInputs> given;
    why = RunStatus::Cancelled;
    try {
        if (registeredServices().takeInputs) given = registeredServices().takeInputs();
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in running crystal field package");
        why = RunStatus::Failed;
        return std::nullopt;
    }
    if (!given) return std::nullopt;
    // The settings as the session's run holds them, the windows' part of the value given.
    RunInputs in = calcRun().inputs;
    in.parfile = given->parfile;
    in.actualShell = given->actualShell;
    in.componentCount = given->componentCount;
    in.highestlevel = fitSet().highestlevel;
    in.gfitflag = fitSet().gfitflag;
    return in;
}

}  // namespace

std::optional<RunInputs> takeWindowInputs() {
    RunStatus why = RunStatus::Cancelled;
    return takeInputs(why);
}

RunStatus calculateWithWindows(CalcRun& run, Int16 ntype, const RunInputs& in) {
    return rundriver::runtarquel(run, ntype, askedBy(in), in, displayHooks());
}

RunStatus calculateWithWindows(CalcRun& run, Int16 ntype) {
    RunStatus why = RunStatus::Cancelled;
    const std::optional<RunInputs> in = takeInputs(why);
    if (!in) return why;
    return calculateWithWindows(run, ntype, *in);
}

RunStatus recalculateLast(const RunPublisher&, Int16 fitStep) {
    const rundriver::DriverHooks hooks = displayHooks();
    struct BusyGuard {
        const rundriver::DriverHooks& h;
        explicit BusyGuard(const rundriver::DriverHooks& hk) : h(hk) { h.busy(true); }
        ~BusyGuard() { h.busy(false); }
    } busy(hooks);
    CalcRun& last = calcRun();
    // A recalculation that does not complete leaves the run as it found it.
    Kept<CalcRun> found(last);
    RunStatus why = RunStatus::Cancelled;
    const std::optional<RunInputs> in = takeInputs(why);
    if (!in) return why;
    rundriver::applyInputs(last, *in);
    RunRequest asked = askedBy(*in);
    asked.fitStep = fitStep;
    asked.icalctype = last.icalctype;
    RunRequest used;
    const RunStatus st = rundriver::recalculate(last, static_cast<Int16>(last.icalctype % 10), asked, *in, &used);
    if (st != RunStatus::Completed) return st;
    found.keep();
    if (last.icalctype < 10 && rundriver::fileHasContent(used.engfile)) hooks.openDocument(used.engfile);
    return st;
}

FitCalculation fitRecalculation() {
    std::function<bool()> take;
    return fitRecalculation(take);
}

FitCalculation fitRecalculation(std::function<bool()>& take) {
    struct Held {
        bool taken = false;    // the windows were asked (the dialog answered)
        bool applied = false;  // the component count is in the run of the first calculation
        std::optional<RunInputs> in;
    };
    auto held = std::make_shared<Held>();
    take = [held] {
        if (!held->taken) {
            held->in = takeWindowInputs();
            held->taken = true;
        }
        return held->in.has_value();
    };
    return [held, take](CalcRun& crun, const FitSet& fset, const FitCalcRequest& mode) {
        if (!take()) return false;
        if (!held->applied) {
            rundriver::applyInputs(crun, *held->in);
            held->applied = true;
        }
        RunRequest asked = askedBy(fset);
        asked.icalctype = mode.icalctype;
        asked.fitStep = mode.fitStep;
        return rundriver::recalculate(crun, static_cast<Int16>(mode.kind), asked, *held->in) == RunStatus::Completed;
    };
}
