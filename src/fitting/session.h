// session.h - what the windows show and work on: the run the windows started last (its
// parameter set, states and the settings the windows keep in it) and the fit of the fitting
// window. The windows' runs calculate on `last` in place, so what a finished run leaves
// there is the published result every window reads; plain procedures never reach it and
// take the run and the fit they work on as parameters.
#pragma once

#include "fitting/fitset.h"
#include "states/calcrun.h"

struct Session {
    CalcRun last;
    FitSet fit;
};

// The windows' one session.
Session& session();

// The windows' shorthands for its two values.
inline CalcRun& calcRun() { return session().last; }
inline FitSet& fitSet() { return session().fit; }
