// realcf_output.h - the listings of the calculation program: multiplet list and state vectors
// on the state-vector file (number 3), energies and vectors on the general output (number 4).
#pragma once

#include "states/calcrun.h"
#include "calc/realcf_context.h"

void writeMultipletList(CalcRun& crun);                                                    // file 3
void writeFreeIonVectors(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E);  // file 3
void printFreeIonVectors(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E);  // file 4
// One crystal-field block (n states at offset o = nCFstatesStored).
void writeCFvectors(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E, int n);  // file 3
void printCFvectors(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E, int n);  // file 4
// After sorting: eref, then all states by sorted position in three columns (file 4).
void printCumulativeStates(CalcRun& crun, RealCFRun& run);
// Vectors listed per matrix: nlowestvec when from 1 to n, else n.
int vectorsListed(const RealCFRun& run, int n);
