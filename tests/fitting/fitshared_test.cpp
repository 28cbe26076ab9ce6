// The fitting window's switches and a fit and a run as they start, before the fitting window
// loads; the level fit errors of a run emptied.
#include "fitting/fitshared.h"

#include <gtest/gtest.h>

namespace {

TEST(FitShared, StartsAsTheWindowsExpectBeforeTheFittingWindowLoads) {
    FitSet fset;
    CalcRun crun;
    EXPECT_EQ(fitWindowLoaded, 0);
    EXPECT_EQ(fset.highestlevel, 0);
    EXPECT_EQ(fset.gfitflag, 0);
    EXPECT_DOUBLE_EQ(crun.propaccuracy, 1e-5);
}

TEST(FitShared, LevelFitErrorsAreEmptiedToEntryZero) {
    CalcRun crun;
    crun.levelfiterrors.redim(0, 12);
    crun.levelfiterrors(5) = 3.5;
    clearLevelFitErrors(crun);
    EXPECT_EQ(crun.levelfiterrors.lbound(), 0);
    EXPECT_EQ(crun.levelfiterrors.ubound(), 0);
    EXPECT_EQ(crun.levelfiterrors(0), 0.0);
}

}  // namespace
