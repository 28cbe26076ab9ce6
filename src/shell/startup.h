// startup.h - start-up of the program: main window, factorials, Log Book and its banner,
// spreadsheet probe, help path, input window. Its shared switches are in shell/programinfo.h.
#pragma once

#include "shell/programinfo.h"

namespace shell {

// The start-up procedure: creates and shows the main window, opens the Log Book with its
// banner, probes for a spreadsheet program, sets the help path, shows the input window.
void Main();

// Sets the eigen-solvers' thread count from the setting Calculation/SolverThreads
// (a whole number; 0, missing or unreadable: the processor count; 1: no worker threads).
void applySolverThreadSetting();

}  // namespace shell
