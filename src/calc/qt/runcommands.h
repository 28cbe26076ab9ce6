// runcommands.h - the Run-menu commands that start energy-level calculations
// from the main window, the input window and the options window.
#pragma once

#include <functional>

#include "calc/rundriver.h"
#include "core/arrays.h"
#include "session/rungate.h"

namespace windowaccess {
class MainWindow;
}

// Adds Run > "Calculations of Energy Levels" (Free-ion, Real and Complex CF
// calculations), "Calculations with &Options", "&Input Parameters" and the
// hidden "Main Run" to the main window's Run menu, and lends the input window its Run button
// and its calculations with options (windows/windowaccess.h).
void installRunMenus(windowaccess::MainWindow* mainWindow);

// What the windows give a command when it takes its inputs (the input window's file or the open
// dialog, the options window's shell box and component count) and show of its calculations
// (the documents, the busy cursor), registered with the gate (setWindowServices).
WindowServices windowServicesOfTheWindows();

// The run driver with the windows through the gate, in the mode the session's run is in.
rundriver::RunStatus runtarquel(Int16 ntype);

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
