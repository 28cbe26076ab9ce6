// realcf_readpar.h - reading a parameter file (.par, versions 1 and 2) into the parameter set
// of the calculation: free-ion values by slot, crystal-field lines (Wybourne after conversion).
#pragma once

#include "states/calcrun.h"
#include "calc/realcf_context.h"

// Reads file 1 of `run` (open), echoing to file number 4. Fills the shared parameter set
// (calc/calc_shared.h, CFparams/CFterms of states/states_shared.h), runs the option line
// (applyOptionLine) and the correlation-crystal-field block. Throws RunEnded after a refusal
// message (d-shell file, bad form code, wrong electron count, bad fold, unknown parameter name).
void readCalcParameterFile(CalcRun& crun, RealCFRun& run);

// Slot (1..15) of an other free-ion parameter name (upper-cased), 0 when unknown.
int otherFreeIonSlot(const std::string& upperName);

// Coefficient tables of the magnetic operators z_i from M0, M2, M4 and otherfip slots 13..15.
void computeMagneticCoefficients(CalcRun& crun, double m0, double m2, double m4);

// Resets the parameter set and the tables of the last run (start of every full calculation).
void resetParameterSet(CalcRun& crun);
