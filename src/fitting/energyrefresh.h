// energyrefresh.h - the energy-table refresh of the fitting window: calculated energies,
// differences, fit errors and labels of every assigned row, the observed-level arrays of the
// fit, the level status checks (colours and status words), the statistics rows of the
// parameter table and the caption; the label adoption of the Adopt command runs inside it.
#pragma once

#include <string>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "fitting/fittable.h"
#include "fitting/levelstats.h"

namespace fitting {

struct RefreshReport {
    bool completed = false;   // false when the fit set-up stopped it or a failure ended it
    std::string failure;      // description of the failure shown to the user
    RefreshStatistics stats;
    std::string outOfRange;   // " 0 abc 400": State# texts reported out of range
};

// A State# text that assigns nothing: empty, blanks or "--" (as the tables write a cell the
// program fills itself).
bool unassignedStateText(const std::string& text);

// While one command refreshes the table several times (AutoMatch, the ultimate fit), the
// out-of-range State# are reported once: a refresh within the command that finds the list
// already reported does not show it again.
class OneStateReport {
public:
    explicit OneStateReport(CFfitModel& w);
    ~OneStateReport();
    OneStateReport(const OneStateReport&) = delete;
    OneStateReport& operator=(const OneStateReport&) = delete;

private:
    CFfitModel& w_;
    bool outer_;
};

// updateenergiesNow: refreshes Grid2, the statistics rows of Grid1 and label2 from the
// calculated states; recalculates first (w.runCalculation) when a first fit step, an
// eigenvector update or changed parameters are pending. A failure shows its message
// ("Update Energies Error!!"), changes no user cell, and leaves the grid events on.
// What the refresh may take for the calculated states.
enum class RefreshRule {
    AsTheRunStands,      // recalculate as the run's mode and the window's Tags ask
    StatesOfTheseValues  // the states in memory are those of the current values: no recalculation
};
RefreshReport updateenergiesNow(FitSet& fset, CalcRun& crun, CFfitModel& w, RefreshRule rule = RefreshRule::AsTheRunStands);

// The adopted label of state k (multiplets of its large components, then " IR "), as the
// Adopt command writes it; `ratio` is the adoption ratio.
std::string adoptedLabel(CalcRun& crun, int k, double ratio, bool freeIon, const std::string& irCell);

}  // namespace fitting
