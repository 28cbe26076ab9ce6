// degeneracy.h - groups the sorted states into degenerate levels (steps of at most
// 1e-4 cm^-1 with a shared leading term), sets eref and the cubic-group irrep labels.
#pragma once

#include "states/states_shared.h"

void assignDegeneracyIR(CalcRun& crun, Int16 n, Array1<levelRecord>& states);

// The energy zero rule: E1 when 0.01 |Etop - E1| < |E1|, else 0.
double energyZero(double e1, double etop);
