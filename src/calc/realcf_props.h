// realcf_props.h - detailed-property tables of a free-ion run: effective g_J of the states,
// the J table of the energy file, reduced matrix elements, invariants and second-order shifts.
#pragma once

#include "states/calcrun.h"
#include "calc/realcf_context.h"

void printFreeIonGJTable(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E);   // file 4
void printFreeIonJTable(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E);    // file 3
void multipletPropertyTables(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E);  // file 3

// Crystal-field strength s_k = sqrt(1/(2k+1) sum_q |B^k_q|^2) of the terms in CFterms
// (Chang et al. 1982), k = 2, 4, 6.
double crystalFieldStrength(const CalcRun& crun, int k);
