// runframe.h - the frame shared by the real and complex calculation programs: the opening
// banner, the head of the general output file and the clearing of the last run's tables.
#pragma once

#include "states/calcrun.h"

#include <exception>
#include <string>

class RunFile;
struct RealCFRun;

// The five-line opening banner of a full calculation (fit step 0), with the program's
// major version.
void printRunBanner(int majorVersion);

// Head of the general output file (number 4): time, date and parameter file in print zones,
// then a rule of 53 stars.
void writeGeneralOutputHeader(RunFile& gen, const std::string& parPath);

// Writes the reason a run stopped before it completed into the Log Book ("*** Calculation
// stopped: <reason>"): the one line of every kind of run (real, complex, free ion) and of every
// way one stops (a refusal its box has shown, a failed solve, a file, the user's Cancel), so
// that no reader of the Log Book takes a stopped run for a completed one.
void logRunStopped(const std::string& reason);
void logRunStopped(const std::exception& e);

// Clears the states, the parameter set and the free-ion / crystal-field tables of an
// earlier run, so that nothing of it leaks into the next full calculation.
void clearLastRunTables(CalcRun& crun);

// Refuses the run (a message box titled `title`, then RunEnded) when an output names the
// parameter file or two outputs name one file. Run again after every name the program asks
// for, since an asked name may be any of them.
void refuseClashingOutputNames(const RealCFRun& run, const std::string& title);
