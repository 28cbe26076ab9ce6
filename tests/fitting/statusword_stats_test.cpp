// Status-word digits, refresh statistics and caption, g values of state labels, level lookups.
#include <gtest/gtest.h>

#include <cmath>

#include "fitting/fitset.h"
#include "fitting/glabels.h"
#include "fitting/gridview.h"
#include "fitting/levellookups.h"
#include "fitting/levelstats.h"
#include "session/session.h"
#include "fitting/statusword.h"
#include "states/states_shared.h"

using namespace fitting;

TEST(StatusWord, DigitHelpersWorkedCases) {
    EXPECT_EQ(setCodeDigit(std::int32_t(0), 5, 2), 20000);
    EXPECT_EQ(setCodeDigit(std::int32_t(222), 2, 1), 212);
    EXPECT_EQ(setCodeDigit(std::int32_t(45), 1, 12), 42);
    EXPECT_EQ(setCodeDigit(std::int32_t(45), 1, -7), 47);
    EXPECT_DOUBLE_EQ(setCodeDigit(12.5, 1, 7), 17.5);
    EXPECT_DOUBLE_EQ(setCodeDigit(12.5, -1, 3), 12.3);
    EXPECT_EQ(setCodeDigit(std::int32_t(45), 0, 3), 48);
    EXPECT_EQ(setCodeDigit(std::int32_t(-123), 1, 5), -121);
    EXPECT_EQ(digitSum(212.0, 2), 3);
    EXPECT_EQ(digitSum(212.0, 0), 5);
    EXPECT_EQ(digitSum(-123.0, 3), -6);
    EXPECT_EQ(digitSum(12.96, 2), 4);
    EXPECT_EQ(digitSum(std::string("abc"), 2), 0);
    EXPECT_EQ(digitSum(5.0, -1), 0);
    EXPECT_EQ(codeDigitAt(std::int32_t(1234567), 7), 1);
    EXPECT_EQ(codeDigitAt(std::int32_t(1234567), 5), 3);
    EXPECT_EQ(codeDigitAt(std::int32_t(12), 5), 0);
    EXPECT_EQ(codeDigitAt(12.5, -1), 5);
    EXPECT_THROW(codeDigitAt(std::int32_t(-12), 3), std::invalid_argument);
}

TEST(RefreshStatistics, WorkedCaseAndNoPhantomLevels) {
    // 10 fitted levels, each 1 off, 4 free parameters.
    RefreshStatistics s = refreshStatistics(10, 10.0, 10.0, 4);
    EXPECT_EQ(s.nobsrows, 10);
    EXPECT_EQ(deviationText(s.rms), "1.0000");
    ASSERT_TRUE(s.standardError.has_value());
    EXPECT_NEAR(*s.standardError, 1.29099, 5e-6);
    EXPECT_EQ(countText(s.nobsrows, 4), "10\\4");
    // As many levels as free parameters: no standard error.
    EXPECT_FALSE(refreshStatistics(4, 4.0, 4.0, 4).standardError.has_value());
    // No fitted level: nothing divided by zero, count 0.
    RefreshStatistics none = refreshStatistics(0, 0.0, 0.0, 3);
    EXPECT_EQ(none.nobsrows, 0);
    EXPECT_EQ(none.rms, 0.0);
    EXPECT_FALSE(none.standardError.has_value());
    EXPECT_EQ(countText(none.nobsrows, 3), "0\\3");
}

TEST(RefreshStatistics, CaptionCount) {
    std::string c = captionWithCount("Energy levels", 12);
    EXPECT_EQ(c, "Energy levels(12 levels)");
    EXPECT_EQ(captionWithCount(c, 13), "Energy levels(13 levels)");
    EXPECT_EQ(captionWithCount("Nd:LaF3 (level no. for fit)", 5), "Nd:LaF3 (5 levels)");
}

namespace {
// 6 states: doublets 1-2 and 3-4, single 5, doublet 6-7... (n states given).
void makeStates(CalcRun& crun, const std::vector<double>& e, const std::vector<int>& ndeg) {
    crun.levelrecords.redim(1, static_cast<long>(e.size()));
    for (std::size_t i = 0; i < e.size(); ++i) {
        levelRecord& r = crun.levelrecords.write()(static_cast<long>(i + 1));
        r.energy = e[i];
        r.ndeg = static_cast<Int16>(ndeg[i]);
        r.ivector = static_cast<Int16>(i + 1);
        r.gx = 1.0 + i;
        r.gy = 2.0 + i;
        r.gz = 3.0 + i;
    }
    crun.nbasis = static_cast<Int16>(e.size());
    crun.nstatesused = crun.nstates();
}
}  // namespace

TEST(GValues, StateLabels) {
    CalcRun crun;
    makeStates(crun, {0, 0, 10, 10, 20}, {2, 2, 2, 2, 1});
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "3z"), 3.0 + 2);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "3Z"), 5.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "3 z"), 5.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "3x"), 3.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "3y"), 4.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "3xz"), 0.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "x3"), 0.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "3"), 0.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "5z"), 0.0);  // not degenerate
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "0z"), 0.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "-2z"), 0.0);
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "9z"), 0.0);
    // The last state has its g value when it is part of a degenerate level.
    makeStates(crun, {0, 0, 10, 10}, {2, 2, 2, 2});
    EXPECT_DOUBLE_EQ(gValueOfLabel(crun, "4z"), 6.0);

    EXPECT_NEAR(obsMinusCalc("2.003", 1.998, "0.01"), 0.005, 1e-12);
    EXPECT_NEAR(obsMinusCalc("-2.003", 1.998, "-0.01"), 0.005, 1e-12);
    EXPECT_NEAR(obsMinusCalc("-2.003", 1.998, "0.01"), -4.001, 1e-12);
    EXPECT_NEAR(obsMinusCalc(2.0, 1.5, ""), 0.5, 1e-12);
    EXPECT_NEAR(obsMinusCalc("a", 1.2, 0.1), -1.2, 1e-12);
}

// The weighted fit divides by obsMinusCalcW: an exact match stands for a residual of one
// thousandth of the observed magnitude (the weight of a well-fitting row, not weight 1); any
// other difference, and a zero observation matched exactly, stay as obsMinusCalc gives them.
TEST(GValues, WeightedDifferenceOfAnExactMatch) {
    struct Case {
        vb::NumText obs, calc, err;
        double want;
    };
    const Case cases[] = {
        {2.0, 2.0, 0.1, 0.002},        // exact match
        {-2.0, 2.0, -0.1, 0.002},      // equal magnitudes compared
        {"-3.5", -3.5, "", 0.0035},     // texts read by their leading number, empty error 0
        {0.0, 0.0, 0.1, 0.0},          // nothing observed, nothing to weigh
        {-2.0, 2.0, 0.1, -4.0},        // signs compared: no match
        {2.1, 2.0, 0.1, 0.1},
        {1.0, 1.0 - 1e-12, 0.1, 1e-12},  // a residual that is not exactly 0 is left alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_NEAR(obsMinusCalcW(c.obs, c.calc, c.err), c.want, 1e-15);
    }
}

TEST(LevelLookups, RowEnergiesReferenceLevelsAndFormats) {
    CalcRun crun;
    PlainGrid g(ecol::Count, 4);
    makeStates(crun, {300, 300, 350, 350, 400}, {2, 2, 2, 2, 1});
    g.setText(1, ecol::State, "1");
    // State 1 is in the convention asked for, whatever its distance from zero: a height of 0
    // above itself among heights, its energy among absolute energies.
    EXPECT_DOUBLE_EQ(calcEnergyOfRow(crun, g, 1, true), 0.0);
    EXPECT_DOUBLE_EQ(calcEnergyOfRow(crun, g, 1, false), 300.0);
    Array1<Int16> refs(0, 3);
    EXPECT_DOUBLE_EQ(calcEnergyOfLevel(crun, 1, 1, true, "1", refs), 0.0);
    EXPECT_DOUBLE_EQ(calcEnergyOfLevel(crun, 1, 1, false, "1", refs), 300.0);
    makeStates(crun, {800, 800, 850, 850, 900}, {2, 2, 2, 2, 1});
    EXPECT_DOUBLE_EQ(calcEnergyOfRow(crun, g, 1, true), 0.0);
    EXPECT_DOUBLE_EQ(calcEnergyOfLevel(crun, 1, 1, true, "1", refs), 0.0);  // one state-1 rule
    EXPECT_DOUBLE_EQ(calcEnergyOfRow(crun, g, 1, false), 800.0);
    // Relative row below an absolutely measured row with state 3: E(5) - E(3).
    g.setText(1, ecol::Error, "1");
    g.setText(1, ecol::State, "3");
    g.setText(2, ecol::State, "5");
    g.setText(2, ecol::Error, "-2");
    EXPECT_EQ(levelOfRow(crun, g, 2), 3);
    EXPECT_DOUBLE_EQ(calcEnergyOfRow(crun, g, 2, false), 50.0);
    // No measured row above: the first state of the level below.
    g.setText(1, ecol::Error, "-1");
    EXPECT_EQ(levelOfRow(crun, g, 2), 3);
    EXPECT_EQ(levelOfRow(crun, g, 1), 1);
    EXPECT_DOUBLE_EQ(calcEnergyOfRow(crun, g, 3, false), 0.0);  // no State#
    EXPECT_EQ(lowerLevelStart(crun, 3), 1);
    EXPECT_EQ(lowerLevelStart(crun, 4), 1);
    EXPECT_EQ(lowerLevelStart(crun, 5), 3);
    EXPECT_EQ(lowerLevelStart(crun, 2), 1);

    EXPECT_EQ(formatengsigfig(0.0000004, false, true), "0");
    EXPECT_EQ(formatengsigfig(0.0000004, true, false), "0");
    EXPECT_EQ(formatengsigfig(1234.5678, false, true), "1234.57");
    EXPECT_EQ(formatengsigfig(1234.5678, true, false), "1234.5678");
    EXPECT_EQ(formatengsigfig(1234.5678, false, false), "1234.57");
    EXPECT_EQ(formatengsigfig(12.3456789, false, true), "12.3457");
}

TEST(LevelLookups, LevelLimit) {
    FitSet fset;
    CalcRun crun;
    PlainGrid g(ecol::Count, 3);
    std::vector<double> e;
    std::vector<int> d;
    for (int i = 0; i < 40; ++i) {
        e.push_back(10.0 * (i / 2));
        d.push_back(2);
    }
    makeStates(crun, e, d);
    fset.highestlevel = 5;
    fset.maxdifflevels = 5;
    checkmaxlevel(fset, crun, g, false);
    EXPECT_EQ(fset.highestlevel, 40);
    e.clear();
    d.clear();
    for (int i = 0; i < 400; ++i) {
        e.push_back(10.0 * (i / 2));
        d.push_back(2);
    }
    makeStates(crun, e, d);
    fset.maxdifflevels = 100;
    checkmaxlevel(fset, crun, g, false);
    EXPECT_EQ(fset.highestlevel, 200);
    g.setText(2, ecol::State, "260");
    checkmaxlevel(fset, crun, g, false);
    EXPECT_EQ(fset.highestlevel, 260);
    fset.highestlevel = 0;
    checkmaxlevel(fset, crun, g, true);
    EXPECT_EQ(fset.highestlevel, 400);
    EXPECT_EQ(fset.maxdifflevels, 400);
}
