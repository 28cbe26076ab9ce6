// gfactors.h - g values of calculated levels from the stored eigenvectors: Kramers doublets
// (partner by time reversal, (-1)^(J-M)), non-Kramers pairs and triplets (moments), cubic quartets.
// Written fields: gz1 (J-diagonal z), gz2 (J-mixing z), gz3, gx, gy, gz = gz1 + gz2 (g = -2 <mu>).
#pragma once

#include "states/calcrun.h"
#include "core/arrays.h"

// Even electron counts: states s = ifirst.. while s < ilast, levels of ndeg 2 (pairs), 3
// (moments) and 4 (pairs, then the cubic-quartet recombination within the level).
void gfactorsNonKramers(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 ilast, Int16 ifirst);
// Odd electron counts: doublets two states at a time; fourfold levels of point groups 3 and 5
// from the eigenvalues of their 4 x 4 Zeeman matrices, other fourfold levels recombined.
void gfactorsKramers(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 ilast, Int16 ifirst);
// Both raise NoMagneticBasis (states/magnetic.h), whose message says why, on a run without state
// vectors over the |SLJ MJ> basis (the free-ion path, a run stopped early), and change nothing.
// The states shown in the state window, widened to whole levels (free-ion results: nothing).
void gfactorsInView(CalcRun& crun, Int16 ifirst, Int16 ilast);
// One state's doublet g values from two magMomentME calls.
void gtensorDoublet(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 istate, Int16 jstate);
