// irreplabels.h - representation labels of the calculated states in the notation chosen in
// the fitting window: Mulliken, Koster et al 1963, the user's names, or crystal quantum numbers.
#pragma once

#include "states/calcrun.h"
#include "fitting/fittable.h"

namespace fitting {

// Relabels the current labels of the point group's list for the electron count, every
// calculated state and the "IR" cells of the energy table (nothing in free-ion runs). The fit
// step is left alone: a relabelling changes no parameter and no eigenvector.
void updateirreps(CalcRun& crun, CFfitModel& w);

// The four notation items (1 Mulliken, 2 Koster, 3 user, 4 crystal quantum number): sets the
// notation, relabels, and ticks the chosen item only. The window copies the marks into the
// input window's notation items.
void mnuIRnotation_Click(CalcRun& crun, CFfitModel& w, int notation);
inline void mnuIRmuliken_Click(CalcRun& crun, CFfitModel& w) { mnuIRnotation_Click(crun, w, 1); }
inline void mnuIRkoster_Click(CalcRun& crun, CFfitModel& w) { mnuIRnotation_Click(crun, w, 2); }
inline void mnuIRuser_Click(CalcRun& crun, CFfitModel& w) { mnuIRnotation_Click(crun, w, 3); }
inline void mnuIRcqn_Click(CalcRun& crun, CFfitModel& w) { mnuIRnotation_Click(crun, w, 4); }

}  // namespace fitting
