// energyrefresh.h - the energy-table refresh of the fitting window: calculated energies,
// differences, fit errors and labels of every assigned row, the observed-level arrays of the
// fit, the level status checks (colours and status words), the statistics rows of the
// parameter table and the caption; the label adoption of the Adopt command runs inside it.
#pragma once

#include <functional>
#include <string>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "fitting/fittable.h"
#include "fitting/levelstats.h"

namespace fitting {

struct RefreshReport {
    bool completed = false;   // false when the fit set-up stopped it or a failure ended it
    // The recalculation the refresh asked for did not complete (said to the user): the states
    // are not the ones of the values shown, and a command that refreshes puts back what it found.
    bool recalculationFailed = false;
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

// What a refresh of the energy table does before it reads the calculated states: follow the
// run's mode (the recalculations a first fit step, an eigenvector update or changed
// parameters leave pending, as the mode counts them), or read the states as they stand, as a
// recalculation (fit step 9999) has just left them, neither calculating nor counting the mode.
enum class RefreshRule { FollowRunMode, StatesAsTheyStand };

// updateenergiesNow: refreshes Grid2, the statistics rows of Grid1 and label2 from the
// calculated states; under RefreshRule::FollowRunMode recalculates first (w.runCalculation)
// when a first fit step, an eigenvector update or changed parameters are pending. A failure
// shows its message ("Update Energies Error!!"), changes no user cell, and leaves the grid
// events on; a recalculation that does not complete is such a failure (recalculationFailed).
RefreshReport updateenergiesNow(FitSet& fset, CalcRun& crun, CFfitModel& w,
                                RefreshRule rule = RefreshRule::FollowRunMode);

// The adopted label of state k (multiplets of its large components, then " IR "), as the
// Adopt command writes it; `ratio` is the adoption ratio.
// A command whose calculations are the refreshes of the energy table (Update energies, Adopt,
// New entry): it takes the parameter file first (a cancelled dialog changes nothing), then
// `command` runs on the run, the fit set, the fitting window's tables, Tag and caption as
// kept; `command` returns false when the recalculation of one of its refreshes failed, and
// then they are all put back and the status line says so. False when nothing was kept.
bool refreshingCommand(FitSet& fset, CalcRun& crun, CFfitModel& w, const char* what,
                       const std::function<bool()>& command);

std::string adoptedLabel(CalcRun& crun, int k, double ratio, bool freeIon, const std::string& irCell);

}  // namespace fitting
