// realcf_rmeset.h - the reduced-matrix-element tables of the configuration (RME/ beside the
// program, named shell letter + electron count + table) moved to the J-multiplet basis.
#pragma once

#include <string>

#include "states/calcrun.h"
#include "calc/realcf_context.h"

// Path of table `name` of the configuration in use (nelecRME); when no such file exists the
// user is asked (`prompt`, title "Input Dialog Box") and the answer is returned (the expected
// path when the question is cancelled or answered empty, so that the refusal names it).
std::string locateTable(const CalcRun& crun, const std::string& name, const std::string& prompt, bool upperCaseName = false);

// Reads one LS-term table into rmeLS with the checks of `kind` (none when empty); a damaged
// table ends the run (RunEnded), an unreadable one returns false after its message. A table
// kept from an earlier run (same file stamp, same terms) is taken without reading the file.
bool readLSTable(CalcRun& crun, const std::string& path, const std::string& kind);

// Reads one LS-term table into rmeLS; a missing, unreadable or damaged table ends the run
// (RunEnded) with a message naming it. `kind` ("rmu2.val", ...) names the checks of the
// table's kind (none when empty).
void readTableOrEnd(CalcRun& crun, const std::string& path, const std::string& kind = std::string());

// The four loading groups, in the order the driver runs them.
void loadUnitTensorGroup(CalcRun& crun, RealCFRun& run);   // U(6), U(4), U(2), V(11), free-ion operators
void loadSCCFGroup(CalcRun& crun, RealCFRun& run);
void loadOCCFGroup(CalcRun& crun, RealCFRun& run);
void loadLCCFGroup(CalcRun& crun, RealCFRun& run);
