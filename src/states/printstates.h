// printstates.h - the table of calculated levels in the energy file (run file 3): label,
// crystal quantum number, irrep, energy above eref, g values, degeneracy, largest components.
#pragma once

#include "states/states_shared.h"

// nStates records of levelrecords; nPrint lowest (0 = all; replaced by the number used).
// Returns false when the table was abandoned ("Error in storing up energies", Cancel).
bool printCFstates(CalcRun& crun, Int16& nStates, Int16& nPrint);
bool printCFstatesC(CalcRun& crun, Int16& nStates, Int16& nPrint);
