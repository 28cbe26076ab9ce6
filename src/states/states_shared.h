// states_shared.h - helpers of the crystal-field-state lists of a run (CalcRun,
// states/calcrun.h): fixed-width texts, the orbital letters, growing the state list and
// the reset at the start of a run.
#pragma once

#include <string>

#include "states/calcrun.h"

// Fixed-width text field: cut to n characters or padded with blanks on the right.
std::string fixedText(const std::string& s, std::size_t n);

// Fills Lletters with "S","P",...,"Q": element L + 1.
void fillLletters(CalcRun& crun);

// Grows levelrecords to at least n records, keeping those there.
void growLevelRecords(CalcRun& crun, long n);

// Clears every record and count of the list of states, the bases and the term
// lists (called at the start of every calculation run: nothing of an earlier run leaks in).
void resetStatesRunState(CalcRun& crun);
