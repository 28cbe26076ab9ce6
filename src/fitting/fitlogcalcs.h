// fitlogcalcs.h - the fitting window's immediate calculations printed to the Log Book: the
// spin-Hamiltonian g values of a level or a pair, average and spread of all energies, the fit
// errors of the levels, the g-factors of the calculated states, and the rotational invariants
// of the crystal-field set with the crystal-field strength and the correlation ratios.
#pragma once

#include <string>

#include "states/calcrun.h"
#include "core/arrays.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"


namespace fitting {

// "&Spin Hamiltonian parameters": asks for one or two state numbers.
void mnucalcSpinPar_Click(CalcRun& crun, CFfitModel& w);
// "&Average and SD of all energies"; returns the average and the SD.
void mucalculateavSDenergies_Click(const CalcRun& crun, CFfitModel& w, double* average = nullptr, double* sd = nullptr);
// "Calculate &fit errors" and "&Estimate fit errors".
void mnucalculatefiterrors_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
void mnufunctionestimatefiterror_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
// "Calculate &g-factors" (also run by the state-vector update and the scaled step's g-factor
// derivatives). It and the state-vector update call each other one level deep at most.
void mnucalculategfactors_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
// The g-factors of the states the run holds now, up to the fit's highest level (none for a
// free-ion run): what the g-factor command calculates once the states are up to date.
void gfactorsOfCalculatedStates(const FitSet& fset, CalcRun& crun, CFfitModel& w);
// Run by the state-vector update at its end: while "&Store additional properties" is ticked
// and the fit is not free-ion, the g-factors follow an update that the g-factor command did
// not start itself.
void gfactorsAfterUpdate(FitSet& fset, CalcRun& crun, CFfitModel& w);

// "&Crystal field invariants and strength" (grid values) and the invariants of the fit state.
void mnucalcualteCFstrength_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
void calculateinvariants(FitSet& fset, CalcRun& crun, CFfitModel& w);

// s_k and its uncertainty for ranks 2, 4, 6 (index k) from terms (k, q, value, error).
struct InvariantSums {
    double S[7] = {0, 0, 0, 0, 0, 0, 0};
    double D[7] = {0, 0, 0, 0, 0, 0, 0};
    void add(int k, int q, double value, double error, double factor = 1.0);
    double s(int k) const;
    double ds(int k) const;
};

}  // namespace fitting
