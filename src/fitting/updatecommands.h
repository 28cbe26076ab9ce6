// updatecommands.h - the "Update Energies" button and the least-squares submenu of Run.
#pragma once

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "fitting/fittable.h"

namespace fitting {

// "Update Energies": refreshes the energy table; fits Eav and refreshes again when the first
// row's calculated level stands more than 200 cm^-1 (in the energy unit) from its observed
// energy; then the g-factor table while g-factors are fitted.
void updateenergies_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);

// The "&Least-Squares Method" submenu is offered only while g-factors are not fitted.
void mnuL2method_Click(CFfitModel& w);

}  // namespace fitting
