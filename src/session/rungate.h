// rungate.h - the one gate of the commands that calculate, fit or change the session's run, and
// the one publisher of what they calculate. Every window asks here: a command runs as
// runCommand(body); while a run yields (platform/yieldguard.h) it is refused with that run's
// message and its body does not run, so it has written nothing. Plain C++: the windows give
// what they hold for a calculation (the parameter file, the options window's settings, the
// documents) through one set of hooks, registered when they are built.
#pragma once

#include <functional>
#include <optional>

#include "calc/rundriver.h"
#include "core/arrays.h"
#include "fitting/fitcalculation.h"
#include "states/runmode.h"

// Handed to the body of an admitted command: the one way a command starts a calculation of
// the session's run.
class RunPublisher {
public:
    // A calculation in `mode`. A new calculation (fit step 0): `calculate` works on a copy of
    // the session's last run in that mode, published into the session when it completes
    // (Session::publish), so that a run that failed or was cancelled leaves the last run, its
    // mode and its values as they were. A recalculation of the last run (fit step 1 and up)
    // works on it in place, as a fit's do; one that does not complete puts the run back as it
    // found it (core/kept.h).
    rundriver::RunStatus operator()(const RunMode& mode,
                                    const std::function<rundriver::RunStatus(CalcRun& run)>& calculate) const;

private:
    RunPublisher() = default;
    friend rundriver::RunStatus runCommand(const std::function<rundriver::RunStatus(const RunPublisher&)>& command);
};

// The gate: refused (Cancelled, after the yielding run's message) while a run yields, else
// the body's own status.
rundriver::RunStatus runCommand(const std::function<rundriver::RunStatus(const RunPublisher& publish)>& command);

// A command that calculates nothing itself but works on what a yielding run works on (a
// window's unload, a setting of a run, the program's end) through the same gate: false, after
// the run's message, when refused (`body` did not run), else true once `body` has run.
bool admitted(const std::function<void()>& body);

// One calculation through the gate: runCommand of `calculate` in `mode`.
rundriver::RunStatus runAndPublish(const RunMode& mode, const std::function<rundriver::RunStatus(CalcRun& run)>& calculate);

// What the windows give a command when it takes its inputs (takeWindowInputs), and what they
// show of a calculation. Registered once by the windows; until they are, no parameter file is
// known and every calculation that needs one is cancelled.
struct WindowServices {
    // The input window's parameter file (the open dialog when it is gone), the options window's
    // shell check box and component count; empty when no file was chosen. May throw (said by
    // takeWindowInputs).
    std::function<std::optional<RunInputs>()> takeInputs;
    // The documents and the busy cursor of a calculation.
    rundriver::DriverHooks display;
    // What the windows show of a run once its calculation has completed and the session holds
    // it (the site group its file named): never called while a calculation runs.
    std::function<void(const CalcRun& run)> completed;
};
void setWindowServices(WindowServices services);
// The services registered now, for whoever registers others for a while.
const WindowServices& windowServices();

// What a command takes from the windows for its calculations, once, before it writes anything
// (an unload, a mode), so that a cancelled dialog leaves everything as it was: the input
// window's parameter file (the open dialog when it is gone), the options window's shell check
// box and component count, the levels and g-factor switch of the session's fit set, and the
// settings the session's run holds (the gate took the windows' settings into it when it
// admitted the command). Empty when no file was chosen (or the windows could not give them,
// which has been said).
std::optional<RunInputs> takeWindowInputs();

// The run driver on `run` with the inputs a command took when it started: ntype 0 real,
// 1 complex, 5 free ion, in the run's mode; the dialog is not asked again.
rundriver::RunStatus calculateWithWindows(CalcRun& run, Int16 ntype, const RunInputs& in);
// The same on inputs taken now (takeWindowInputs): Cancelled when no file was chosen.
rundriver::RunStatus calculateWithWindows(CalcRun& run, Int16 ntype);

// The recalculations of a fit command: on its first call it takes the command's inputs
// (takeWindowInputs; the component count goes into the run given), then every call, that first
// one included, is the plain calculation of the run given on those inputs in the mode asked,
// with the levels and g-factor switch of the fit set given (rundriver::recalculate). A window
// sets a fresh one when a fit command starts. False when no file was chosen or the calculation
// did not complete.
FitCalculation fitRecalculation();
// The same, with `take` set to take those inputs before the first calculation: the fitting
// window's CFfitModel::takeInputs.
FitCalculation fitRecalculation(std::function<bool()>& take);

// A recalculation of the session's last run in place, in mode `fitStep` under the run's own
// type, on the inputs taken now (takeWindowInputs): the state window's refresh of the
// states of a plain calculation, inside a command the gate admitted. The run is left in the
// mode it was in, and as it was found when the recalculation does not complete; a completed
// recalculation under a plain code opens its energy output when it wrote one.
rundriver::RunStatus recalculateLast(const RunPublisher& publish, Int16 fitStep);
