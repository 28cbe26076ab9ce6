// levellookups.h - the calculated energy of an energy-table row or of an observed level
// (levels given relative to a reference level included), the text of energies under the
// significant-figure options, and the number of lowest states shown and matched.
#pragma once

#include <string>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "core/arrays.h"
#include "fitting/gridview.h"

namespace fitting {

// Calculated energy of the level of `row` (its State#). With `relative`, eref becomes the
// lowest energy and every energy, state 1's too, is a height above it. A negative error in the row's Error cell refers the level to the row's
// reference level.
double calcEnergyOfRow(CalcRun& crun, const GridView& grid, int row, bool relative);
// The same for state `levelno` seen from observed level `obsindex`, whose reference state is
// obsrefstate(obsindex) when its error is negative.
double calcEnergyOfLevel(CalcRun& crun, int obsindex, int levelno, bool relative, const std::string& errorText,
                         const Array1<Int16>& obsrefstate);
// First state of the level below the level of `levelno` (1 when there is none).
Int16 lowerLevelStart(const CalcRun& crun, int levelno);
// Reference state of a row: the State# of the nearest row above measured absolutely.
Int16 levelOfRow(const CalcRun& crun, const GridView& grid, int row);
// The row of the lowest observed energy (a number in "Obs.Energy"; the first of equal ones),
// the table's ground level whatever its row order; row 1 when no row has one.
int lowestObservedRow(const GridView& grid);
// Whether Eav (parameter row 1) is among the free rows of the fit set.
bool eavIsFree(const FitSet& fset);
// The one zero of the calculated energies of a fit, which the fit steps, the energy table and
// the differential evolution share: true when they are measured as heights above the lowest
// calculated level, as the observed energies are measured from the ground level. So they are
// whenever Eav is not free (a fixed Eav cannot take the levels' offset), and with Eav free when
// the levels lie far from zero (the lowest further from 0 than a tenth of their span, half of it
// with terms left out of the basis); otherwise Eav takes the offset and the energies count as
// calculated.
bool energiesShownAboveGround(const CalcRun& crun, bool eavFree);

// Text of an energy (and of g values): "&All states" four decimals, "&Low-lying states"
// six significant digits, else two decimals; "0" for a zero.
std::string formatengsigfig(double energy, bool allStates, bool lowLying);

// The level limit: highestlevel covers the first maxdifflevels levels, at least 150 states,
// at most nstates, and at least the highest State# in the grid. Sets highestlevel (and
// maxdifflevels when highestlevel was 0).
void checkmaxlevel(FitSet& fset, CalcRun& crun, const GridView& energyGrid, bool freeIon);

// The label texts of the energy and g-factor tables: LS term iterm (trimmed), J-multiplet im
// (right-trimmed), empty outside the lists; the J column, 2J for odd electron counts.
std::string termLabel(const CalcRun& crun, Int16 iterm);
std::string multipletLabel(const CalcRun& crun, Int16 im);
std::string jColumnText(const CalcRun& crun, Single J);

// The share of the eigenvector of state `s` that lies in LS terms named `term` (the first two
// characters of a term label, "2P"), summed over the components the state record keeps.
double termWeight(const CalcRun& crun, int s, const std::string& term);
// The weight a term needs among a state's components for a label naming it to agree: a label
// naming the second term of a strongly mixed state names that state too.
constexpr double kLabelTermWeight = 0.1;

}  // namespace fitting
