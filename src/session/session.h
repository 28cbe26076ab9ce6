// session.h - what the windows show and work on: the last run the windows started that
// finished (its parameter set, states and the settings the windows keep in it) and the fit of
// the fitting window. A new calculation the windows start calculates a copy of `last` and is
// published into it when it completes, so every window reads the result of a finished run;
// the recalculations of `last` (a fit's, the fit steps of the state window) work on it in
// place, since they read what it keeps, and put it back as they found it when they do not
// complete (a copy of a run shares its component matrices, so keeping one is cheap). Plain procedures never reach the session and take
// the run and the fit they work on as parameters.
#pragma once

#include <cstdint>

#include "fitting/fitset.h"
#include "states/calcrun.h"

struct Session {
    CalcRun last;
    FitSet fit;
    // How many completed runs have been published: a window that works on `last` tells by it
    // whether `last` is still the run it worked on.
    std::uint64_t publishedRuns = 0;

    // The one place a run the windows started comes back: a completed run becomes `last`;
    // after one that failed or was cancelled `last` stays as it was, without what it kept
    // between recalculations, which the run that did not finish may have changed.
    void publish(CalcRun&& run, bool completed);
};

// The windows' one session.
Session& session();

// The windows' shorthands for its two values.
inline CalcRun& calcRun() { return session().last; }
inline FitSet& fitSet() { return session().fit; }
