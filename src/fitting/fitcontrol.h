// fitcontrol.h - the fit set of the fitting window (free, fixed and linked parameters with
// their masters and factors; the observed levels with their errors and states), the Eav-only
// fit and the small helpers of the parameter table.
#pragma once

#include <string>
#include <vector>

#include "fitting/automatchdriver.h"
#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "core/arrays.h"
#include "fitting/fittable.h"

namespace fitting {

// True when `value` is a number within 0.001 of a whole n with 1 <= n <= nstates.
bool checkstate(const CalcRun& crun, const std::string& value);
// The observed rows of the energy table (an observed energy) with the State# of a calculated
// state and without one, and the free rows of the parameter table (Opt. 1 or more; the
// superposition-model rows with `smRows`): what a fit set built from the tables would count.
struct TableCounts {
    int withState = 0, withoutState = 0, free = 0;
};
TableCounts tableCounts(const CalcRun& crun, const CFfitModel& w, bool smRows);
// A number comes back between "[" and "]"; any other text with every "[" and "]" removed.
std::string togglebrackets(const std::string& value);
// Rewrites the caption of parameter row `irow` from its option (name->master, or the own
// name); a self-link is refused with its message and the option becomes 0.
void checkparametercaption(CalcRun& crun, CFfitModel& w, int irow);
// The own name of a parameter caption (up to an "->" at position 2 or later, trimmed).
std::string ownParameterName(const std::string& caption);

// The six superposition-model rows of Grid1 (nPar + 3 to nPar + 8: "SM B2", "SM t2", "SM B4",
// "SM t4", "SM B6", "SM t6", below the two statistics rows). ishow 1 shows them: the first
// time it adds them (free, values from the superposition-model window's intrinsic-parameter
// table) and links every crystal-field row to the model; later it shows them again and fills
// only their empty, zero or non-numeric cells. Any other ishow hides them and frees the
// linked crystal-field rows (fixed rows stay fixed). Running it twice gives the same result.
void showSMpar(FitSet& fset, CalcRun& crun, CFfitModel& w, int ishow);
// The hidden check box "Show SM Par": a new value runs its click handling (showSMpar with the
// value, the check mark of "Set &Superposition Model parameters" follows the box).
void setCheckshowsmpar(FitSet& fset, CalcRun& crun, CFfitModel& w, int value);
void Checkshowsmpar_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);

// Rebuilds the fit set from Grid1 and Grid2 (see fitset.h). `isuccess` on entry: 0 full
// build and validation, 1 full build without the term and J checks, 2 the refresh's build;
// on exit 0 (built) or -3 (the user declined, or cancelled after a failure). Links that
// cannot hold (a self-link, a cycle, a missing or statistics-row master, -1 on a row
// without a default master) make their rows fixed, with a message.
void initcffit(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16& isuccess);

// Fits Eav alone: adds the degeneracy-weighted mean residual of the observed levels to
// parvalues(1) (unless that changes nothing or the shift is too large to be an Eav
// shift) and shifts the stored levels by it when Eav moved. `fromUser` (the "Fit for Eav
// only" command) frees the Eav row; the automatic calls keep an Eav the user fixed.
// Returns the shift d.
double fitEav(FitSet& fset, CalcRun& crun, CFfitModel& w, bool fromUser = false);
// "Fit for Eav only".
void mnusetfitEav_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);

// Checks that the level limit covers the energy table (0: the load and set-up form).
void checkMaxLevelOfWindow(FitSet& fset, CalcRun& crun, CFfitModel& w, int statenumber);

}  // namespace fitting

namespace fitting {

// "Adopt": a new energy set from the calculated levels when the table has none, else the
// calculated labels for the empty (or, after the question, all) "State Label" cells.
void cmdadopt_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
// The AutoMatch command: recalculates when an update of the state vectors is pending, then
// matches (full matching when too few rows agree, nearly match) and refreshes. The rows marked
// in `held` (index r - 1 for table row r) keep their State#, out of the states matched.
AutoMatchReport Cmdauto_sub(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::vector<char>& held = {});
// The state-vector update: recalculates when no fit is set up, moves Eav when the lowest
// observed level lies far from its state, refreshes the energy table; false, changing no
// figure, when its calculation was refused, declined or failed.
bool cmdupdatesv_sub(FitSet& fset, CalcRun& crun, CFfitModel& w);
// "Update SV": stops a running ultimate fit, checks Eav, updates the state vectors.
void cmdupdatesv_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);

}  // namespace fitting
