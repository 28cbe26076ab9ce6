// startup.h - start-up of the program: main window, factorials, Log Book and its banner,
// spreadsheet probe, help path, input window. Shared switches of the start-up.
#pragma once

#include <QString>

#include "core/arrays.h"

namespace shell {

// -1 when a spreadsheet program can be driven (set once by checkExcel), else 0.
inline Int16 excelAvailable = 0;
// 0 none, 1 a spreadsheet program driven through automation.
inline Int16 spreadsheetApp = 0;

// The start-up procedure: creates and shows the main window, opens the Log Book with its
// banner, probes for a spreadsheet program, sets the help path, shows the input window.
void Main();

// Sets the eigen-solvers' thread count from the setting Calculation/SolverThreads
// (a whole number; 0, missing or unreadable: the processor count; 1: no worker threads).
void applySolverThreadSetting();

// The banner line: "Tessalin Log Book started on " date " at " time.
QString bannerLine(const QString& lead = "Tessalin Log Book started on ");
// Date and time texts of the banner (the system's short date and long time formats).
QString bannerDate();
QString bannerTime();

// The program folder (where the program, RME/, ruv/ and help/ live).
QString programFolder();

}  // namespace shell
