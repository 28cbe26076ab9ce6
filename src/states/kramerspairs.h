// kramerspairs.h - partner order and crystal-quantum-number texts of the levels of the
// cubic groups in a cubic field, and the recombined z g-values of fourfold levels.
#pragma once

#include "states/states_shared.h"

void labelKramersPairs(const CalcRun& crun, Int16 n, Array1<levelRecord>& states);
