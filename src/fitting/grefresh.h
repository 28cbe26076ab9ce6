// grefresh.h - the g-factor table refresh: calculated g values and differences of every row
// naming a calculated state and axis, the observed g data of the fit (gstatetext, obsg,
// obsgerror, nObsG), the RMS g deviation, the automatic weight of the g residuals, the
// calculated-state columns during a state-vector update and proposed labels during Adopt.
#pragma once

#include <string>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "fitting/fittable.h"

namespace fitting {

struct GRefreshReport {
    bool completed = false;
    std::string failure;
    int nObsG = 0;
    double rms = 0;
    int skippedRows = 0;  // rows whose State# names no state and axis
};

// A failure shows "RUV Fit - Update g-factors Error!!" and ends the refresh; events stay on.
GRefreshReport updategfactorsNow(FitSet& fset, CalcRun& crun, CFfitModel& w);

}  // namespace fitting
