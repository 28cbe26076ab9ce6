// realcf_blocks.h - the crystal-field phase: one |J MJ> block per MJ residue class modulo
// the fold of the site's main axis, each the crystal field plus the free-ion matrix, diagonalised.
#pragma once

#include "calc/realcf_context.h"

void crystalFieldPhase(RealCFRun& run);

// Ground-level reference of a sorted list (records 1..nstatesused): E1 - shift when
// 0.1 |En - E1| < |E1|, else -shift.
void groundLevelReference(double groundShift);
