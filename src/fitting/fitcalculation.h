// fitcalculation.h - the calculation a fit is handed: one run of the fit's parameter set for
// the fit that runs, in the mode the fit asks for.
#pragma once

#include <functional>

#include "core/arrays.h"
#include "states/calcrun.h"
#include "states/runmode.h"

struct FitSet;

// What one calculation of a fit is asked to be: the kind of Hamiltonian (0 real, 1 complex, 5
// free ion), the run-type code it runs under (its tens digit the fit kind) and the mode (0
// plain run, 1 fit-matrix step, 2 eigenvector update, 3.. further fit steps, 9999
// recalculation).
struct FitCalcRequest {
    int kind = 0;
    Int16 icalctype = 0;
    Int16 fitStep = 0;
};

// The request for a calculation of the run's own kind in the mode the run is in now.
inline FitCalcRequest requestInMode(const CalcRun& crun) { return {crun.icalctype % 10, crun.icalctype, crun.fitStep}; }
// The same with the mode `fitStep` instead.
inline FitCalcRequest requestInMode(const CalcRun& crun, Int16 fitStep) {
    return {crun.icalctype % 10, crun.icalctype, fitStep};
}
// A recalculation (mode 9999) of the run's own kind.
inline FitCalcRequest recalculationOf(const CalcRun& crun) { return requestInMode(crun, 9999); }

// The mode a request asks for (runmode::inMode runs a calculation in it).
inline RunMode modeOf(const FitCalcRequest& req) { return {req.fitStep, req.icalctype}; }

// The calculation of `crun` for the fit `fset` (its levels to keep and its g-factor switch) in
// the request's mode. The run is calculated in that mode and is left in the mode it was in
// (fitStep and icalctype as before). True when the calculation completed.
using FitCalculation = std::function<bool(CalcRun& crun, const FitSet& fset, const FitCalcRequest& req)>;
