// A fresh fit, fitting model and run hold what the windows expect before the fitting window
// loads; a run's level fit errors empty to entry 0.
#include "fitting/fitset.h"

#include <gtest/gtest.h>

#include "fitting/fittable.h"

namespace {

TEST(FitSetStart, StartsAsTheWindowsExpectBeforeTheFittingWindowLoads) {
    const FitSet fit;
    const CFfitModel w;
    const CalcRun run;
    EXPECT_EQ(w.fitWindowLoaded, 0);
    EXPECT_EQ(w.gridEventsOn, -1);
    EXPECT_EQ(fit.highestlevel, 0);
    EXPECT_EQ(fit.maxdifflevels, 364);
    EXPECT_EQ(fit.gfitflag, 0);
    EXPECT_DOUBLE_EQ(run.inputs.propaccuracy, 1e-5);
}

TEST(FitSetStart, LevelFitErrorsAreEmptiedToEntryZero) {
    CalcRun run;
    run.levelfiterrors.redim(0, 12);
    run.levelfiterrors(5) = 3.5;
    clearLevelFitErrors(run);
    EXPECT_EQ(run.levelfiterrors.lbound(), 0);
    EXPECT_EQ(run.levelfiterrors.ubound(), 0);
    EXPECT_EQ(run.levelfiterrors(0), 0.0);
}

}  // namespace
