// jmbasis.h - the |J MJ> basis of one crystal-field block: the states whose MJ lie in
// one residue class modulo the fold of the main axis (MJ - fold * floor(MJ / fold)).
#pragma once

#include "states/states_shared.h"

// Rebuilds JMbasis, blockMultiplet and blockMJ (1 .. 6000 \ foldSym) with the states of
// the residue class, multiplets in order and MJ rising; sets nstatesused; writes the
// listing to run file 4. Returns false (and throws nothing) when foldSym < 1 or the
// block does not fit its lists.
bool buildJMbasis(CalcRun& crun, Single residue);

// Number of basis states: sum of 2J + 1 over the multiplets passing the spin filter.
Int16 countJMbasis(CalcRun& crun);

// True when the multiplet's term passes the spin filter (2S + 1 >= spinMultMin).
bool passesSpinFilter(const CalcRun& crun, Int16 imultiplet);
