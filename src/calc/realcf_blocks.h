// realcf_blocks.h - the crystal-field phase: one |J MJ> block per MJ residue class modulo
// the fold of the site's main axis, each the crystal field plus the free-ion matrix, diagonalised.
#pragma once

#include "states/calcrun.h"
#include "calc/realcf_context.h"

void crystalFieldPhase(CalcRun& crun, RealCFRun& run);

// Ground-level reference of a sorted list (records 1..nstatesused): E1 - shift when
// 0.1 |En - E1| < |E1|, else -shift.
void groundLevelReference(CalcRun& crun, double groundShift);

// The block layout shared by the real and complex programs. sizeMJBlocks fills mjresidue
// and blockdim's range (1..foldSym) and sets nCFstatesStored to the total of the blocks;
// throws RunFault when a block does not fit its lists.
void sizeMJBlocks(CalcRun& crun);
// Sizes the full-basis lists (fullJMbasis, basisMultiplet, basisMJ, blockrange) to `n` states.
void redimFullBasis(CalcRun& crun, int n);
// Copies the block just built by buildJMbasis (n states) to full positions o+1 .. o+n.
void placeBlockBasis(CalcRun& crun, int o, int n);
// Limits the largest / kept component counts to a block of n states.
void limitComponentCounts(CalcRun& crun, int n);
