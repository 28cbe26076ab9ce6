// runcommands.h - the Run-menu commands that start energy-level calculations
// from the main window, the input window and the options window.
#pragma once

#include <functional>

#include "calc/rundriver.h"
#include "core/arrays.h"
#include "fitting/fitcalculation.h"
#include "states/runmode.h"

class frmMain;

// Adds Run > "Calculations of Energy Levels" (Free-ion, Real and Complex CF
// calculations), "Calculations with &Options", "&Input Parameters" and the
// hidden "Main Run" to the main window's Run menu.
void installRunMenus(frmMain* mainWindow);

// The one gate of the commands that calculate, fit or change a run's mode. A command of any
// window runs as runCommand(body): while a run yields it is refused with that run's message
// (the one message the command shows) and the body does not run, so nothing is written;
// admitted, the body asks its questions and starts its calculations through the publisher it
// is handed, the one way a window starts a calculation of the session's run.
class RunPublisher {
public:
    // A calculation in `mode`. A new calculation (fit step 0): `calculate` works on a copy of
    // the session's last run in that mode, published into the session when it completes
    // (Session::publish), so that a run that failed or was cancelled leaves the last run, its
    // mode and its values as they were. A recalculation of the last run (fit step 1 and up)
    // works on it in place, as a fit's do.
    rundriver::RunStatus operator()(const RunMode& mode,
                                    const std::function<rundriver::RunStatus(CalcRun& run)>& calculate) const;

private:
    RunPublisher() = default;
    friend rundriver::RunStatus runCommand(const std::function<rundriver::RunStatus(const RunPublisher&)>& command);
};

rundriver::RunStatus runCommand(const std::function<rundriver::RunStatus(const RunPublisher& publish)>& command);

// One calculation through the gate: runCommand of `calculate` in `mode`.
rundriver::RunStatus runAndPublish(const RunMode& mode, const std::function<rundriver::RunStatus(CalcRun& run)>& calculate);

// The run driver with the windows (caption of the input window, open dialog, options window
// settings, document windows) on `run`: ntype 0 real, 1 complex, 5 free ion, in the run's
// mode, with the levels and g-factor switch of the session's fit set.
rundriver::RunStatus calculateWithWindows(CalcRun& run, Int16 ntype);

// The run driver with the windows through the gate, in the mode the session's run is in.
rundriver::RunStatus runtarquel(Int16 ntype);

// The recalculations of a fit command: on its first call it takes what the windows hold (the
// input window's parameter file or the open dialog, the options window's shell check box and
// component count, which goes into the run given), then every call, that first one included,
// is the plain calculation of the run given on those inputs in the mode asked, with the levels
// and g-factor switch of the fit set given (rundriver::recalculate). A window sets a fresh one
// when a fit command starts. False when no file was chosen or the calculation did not complete,
// and, with the gate's message, while a run yields.
FitCalculation fitRecalculation();

// A recalculation of the session's last run in place, in mode `fitStep` under the run's own
// type, on what the windows hold (as runtarquel): the state window's refresh of the states of
// a plain calculation, inside a command the gate admitted. The run is left in the mode it was
// in; a completed recalculation under a plain code opens its energy output when it wrote one.
rundriver::RunStatus recalculateLast(const RunPublisher& publish, Int16 fitStep);

// Main window, Run > Calculations of Energy Levels.
rundriver::RunStatus mnuruntarquel_Click();   // "&Real Crystal Field Calculation", code 0
rundriver::RunStatus mnuruntarquel2_Click();  // "&Complex Crystal Field Calculation", code 1
rundriver::RunStatus mnurunfi_Click();        // "Fr&ee-ion Calculation", code 5
// Run > "Calculations with &Options": shows the options window.
void mnurunoptions_Click();
// Run > "&Input Parameters": shows the input window.
void mnuviewcfp_Click();
// Hidden "Main Run": the driver with the current icalctype.
rundriver::RunStatus mainrun_Click();

// The input window's "&Run" button: the complex calculation when its
// "C&omplex Crystal Field" option is checked, else the real one. Unsaved tables
// are offered for saving first, as by every calculation command.
rundriver::RunStatus runFromInputWindow();
// The input window's Run > "Calculations with Options" entries: kind 0 real,
// 1 complex, 2 free ion. Saves edited tables, prepares the options window.
void runWithOptionsFromInputWindow(Int16 kind);

// Windows to unload before a plain calculation (the fitting and state properties
// windows register here when they are built).
void addUnloadBeforeCalculation(std::function<void()> unload);
// A window whose unload would lose the user's work registers its question here: it may ask
// (Yes saves, No lets the work go) and answers false when the user cancelled.
void addAskBeforeUnload(std::function<bool()> ask);
// The registered questions in turn; false as soon as one is cancelled.
bool askBeforeUnload();
// What a command that runs the input window's file asks before it does anything: the input
// window's unsaved edits (Yes saves them, No runs the file as last saved), then, when the
// command unloads the fitting windows, their questions. False when the user cancelled: the
// command then does nothing.
bool askBeforeRun(bool unloads = true);
