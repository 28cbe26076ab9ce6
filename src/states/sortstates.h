// sortstates.h - ascending sort of a list of calculated states by energy; states of one
// level (within 0.0002 cm^-1, same leading term) are ordered by crystal quantum number.
#pragma once

#include "states/states_shared.h"

// Sorts positions 1..n in place. Returns false after a failure ("Error in sorting energies").
bool sortCFstates(const CalcRun& crun, Int16 n, Array1<levelRecord>& states);
// Plain selection sort by energy.
void sortByEnergy(Int16 n, Array1<levelRecord>& states);
