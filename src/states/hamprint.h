// hamprint.h - printout of a Hamiltonian matrix before it is diagonalised (option "/printhm"):
// the block's |J MJ> labels, then every row in full, ten elements of 12 columns a line.
#pragma once

#include "states/calcrun.h"
#include "core/arrays.h"

// Writes hmat(1..ndim, 1..ndim) to run file 3. imode 0 free-ion matrix (no labels), 1 real
// block, 2 complex block (real parts on and above the diagonal, imaginary parts below, marked
// "i"). Row numbers are counted from nCFstatesStored + 1, labels from 1 within the block.
void printHmatrix(CalcRun& crun, const DMatrix& hmat, Int16 ndim, Int16 imode);
