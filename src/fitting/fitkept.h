// fitkept.h - what a fit command works on, kept as it found it: the run (its mode, values,
// errors and states with their g values), the fit set and the fitting window's three tables
// and Tag. A command refused, declined or failed before it completed a step puts it all back
// (core/kept.h); one that completed a step keeps what it made.
#pragma once

#include <string>

#include "core/kept.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "states/calcrun.h"

// A table put back: its contents as found under a revision of its own, so that every view
// shows it again.
inline void putBackFound(FitTable& into, FitTable& found) {
    into = found;
    into.touch();
}

namespace fitting {

class FitKept : public Kept<CalcRun, FitSet, FitTable, FitTable, FitTable, std::string> {
public:
    FitKept(FitSet& fset, CalcRun& crun, CFfitModel& w)
        : Kept<CalcRun, FitSet, FitTable, FitTable, FitTable, std::string>(crun, fset, w.Grid1, w.Grid2, w.gridg, w.tag) {}
    // The run as the command found it.
    const CalcRun& run() const { return found<0>().run(); }
};

}  // namespace fitting
