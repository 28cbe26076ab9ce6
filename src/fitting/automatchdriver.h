// automatchdriver.h - the matching procedures on the fitting window's model: the assignment
// check, the full matching, the nearly match and the AutoMatch sequence that chooses between
// them. The matching writes the "State#" column and publishes obsstate, obsenergy, nobsrows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "fitting/energyrefresh.h"
#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "fitting/fittable.h"
#include "fitting/levelmatch.h"

namespace fitting {

// The matching options as the window's menus and label weights set them.
MatchOptions matchOptionsOf(FitSet& fset, const CalcRun& crun, const CFfitModel& w);

// Assignment check: refresh with the parameter table's Tag emptied (under `rule`), then the
// signed fraction of well-matched observed rows (digit 7 of the status words set).
float checkenergies(FitSet& fset, CalcRun& crun, CFfitModel& w, LevelMatcher& m,
                    RefreshRule rule = RefreshRule::FollowRunMode);
// Full matching and nearly match with the states of the last calculation.
MatchOutcome automatch(FitSet& fset, CalcRun& crun, CFfitModel& w, LevelMatcher& m);
MatchOutcome nearlymatch(FitSet& fset, CalcRun& crun, CFfitModel& w, LevelMatcher& m);

struct AutoMatchReport {
    float before = 0, after = 0;  // assignment check before and after
    bool fullMatching = false;     // the full matching ran
    int unassigned = 0;            // observed rows left without a free state
    // Observed rows left without a state because every free state lies far from them (table
    // rows): a line without a counterpart among the calculated states.
    std::vector<int> farRows;
    std::string message;           // what the user is told about them (empty: nothing)
    // The assignment found before the matching and what the matching left: a new one only when
    // it is not worse in the matching's own cost nor in the RMS deviation.
    double foundCost = 0, foundRms = 0;
    bool kept = false;             // the matching's outcome was worse: the one found was put back
    int changedRows = 0;           // rows whose State# the AutoMatch changed
    double rms = 0;                // RMS deviation of the assignment left
    std::string note;              // the Log Book line saying what was kept
    // Where the one found was kept although the matching's outcome costs less (its RMS
    // deviation at these values was the larger): that outcome, which a fit may yet lower.
    std::optional<StateColumnKept> cheaperDeclined;
    double cheaperCost = 0, cheaperRms = 0;
};

// The AutoMatch sequence (without the recalculation that the button does first): check,
// full matching when too few rows are well matched, nearly match, final refresh; then the
// assignment found is put back when the new one costs more or leaves a larger RMS deviation.
// The rows marked in `held` (index r - 1 for table row r) keep the State# they have, and their
// states are taken out of those the other rows are matched from.
AutoMatchReport autoMatchLevels(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::vector<char>& held = {});

}  // namespace fitting
