// The shared fitting state read by the calculation programs and the run commands.
#include "fitting/fitshared.h"

#include <gtest/gtest.h>

namespace {

TEST(FitShared, StartsAsTheWindowsExpectBeforeTheFittingWindowLoads) {
    EXPECT_EQ(fitWindowLoaded, 0);
    EXPECT_EQ(fitSet().highestlevel, 0);
    EXPECT_EQ(fitSet().gfitflag, 0);
    EXPECT_DOUBLE_EQ(calcRun().propaccuracy, 1e-5);
}

TEST(FitShared, LevelFitErrorsAreEmptiedToEntryZero) {
    calcRun().levelfiterrors.redim(0, 12);
    calcRun().levelfiterrors(5) = 3.5;
    clearLevelFitErrors(calcRun());
    EXPECT_EQ(calcRun().levelfiterrors.lbound(), 0);
    EXPECT_EQ(calcRun().levelfiterrors.ubound(), 0);
    EXPECT_EQ(calcRun().levelfiterrors(0), 0.0);
}

}  // namespace
