// What the export puts into the input window: uncertainty texts, k and q of row names, the
// minor parameters with their links, and the layout of the crystal-field table by run kind.
#include "fitting/exportplan.h"

#include <gtest/gtest.h>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "fitting/fitlogcalcs.h"
#include "fitting/fitset.h"
#include "session/session.h"
#include "states/states_shared.h"

using namespace fitting;

TEST(ExportPlan, UncertaintiesAndRowNames) {
    EXPECT_EQ(exportUncertainty(""), "");
    EXPECT_EQ(exportUncertainty("abc"), "");
    EXPECT_EQ(exportUncertainty("0"), "");
    // Only the digits are looked for, so this leaves open whether the sign is kept.
    EXPECT_NE(exportUncertainty("-0.25").find("0.25"), std::string::npos);
    const struct { const char* name; int k, q; } names[] = {{"B43", 4, 3}, {"ReB43", 4, 3}, {"ImB43", 4, 3}, {"B40cubic", 4, 0}, {" B 6 6", 6, 6}};
    for (const auto& n : names) {
        // Starting from -1 keeps a value left by the previous name from passing as a match.
        int k = -1, q = -1;
        ASSERT_TRUE(rankAndComponent(n.name, k, q)) << n.name;
        EXPECT_EQ(k, n.k);
        EXPECT_EQ(q, n.q);
    }
    int k = 0, q = 0;
    EXPECT_FALSE(rankAndComponent("Eav", k, q));
}

TEST(ExportPlan, LinksAndTheCrystalFieldLayoutFollowTheRunKind) {
    FitSet fset;
    CalcRun crun;
    crun.nmajorFIP = 5;
    crun.nminorFIP = 15;
    // 5 major and 15 minor parameters fill rows 1 to 20, so the crystal-field rows start at 21,
    // where ReB22 and ImB22 go.
    crun.nFIP = 20;
    FitTable g(24, 6);
    for (int r = 1; r < 24; ++r) g.setText(r, pgrid::Final, "1");
    g.setText(crun.nmajorFIP + 10, pgrid::Final, "0.5");   // M0
    // The link turns the value into a ratio to M0: 0.19 / 0.5 = 0.38, written as "0.380M0".
    g.setText(crun.nmajorFIP + 12, pgrid::Final, "0.19");  // M4 linked
    g.setText(crun.nmajorFIP + 12, pgrid::Opt, "-1");
    g.setText(crun.nmajorFIP + 11, pgrid::Opt, "0");       // M2 fixed: a number
    g.setText(crun.nmajorFIP + 11, pgrid::Final, "0.28");
    g.setText(crun.nmajorFIP + 13, pgrid::Final, "0");     // P2 = 0: a linked P4 stays as it was
    g.setText(crun.nmajorFIP + 14, pgrid::Opt, "-1");
    g.setText(21, 0, "ReB22");
    g.setText(22, 0, "ImB22");
    g.setText(21, pgrid::Final, " -48 ");
    g.setText(22, pgrid::Final, "12");
    fset.ncfpar = 2;
    fset.cftermsfit(1) = ruvRecord{1, 2, 2, 0, 0, 0, 0, 0};
    // Differs from the record above only in the sixth field, which is -1 for the row named ImB22.
    fset.cftermsfit(2) = ruvRecord{1, 2, 2, 0, 0, -1, 0, 0};
    crun.iccf = 0;
    // Code 11 puts both parts of B22 into row 1, in columns 3 and 4, while the other two codes
    // give each part a row of its own. cfRows is one more than the rows filled: 2 against 3.
    const struct { int code; bool complex; int rows; } kinds[] = {{11, true, 2}, {15, false, 3}, {10, false, 3}};
    for (const auto& kind : kinds) {
        crun.icalctype = static_cast<Int16>(kind.code);
        const ExportPlan p = buildExportPlan(fset, crun, g, false);
        EXPECT_EQ(p.complex, kind.complex) << kind.code;
        EXPECT_EQ(p.cfRows, kind.rows) << kind.code;
        EXPECT_EQ(p.minorValues.at(12), "0.380M0");
        EXPECT_EQ(p.minorValues.at(11), "0.28");
        EXPECT_EQ(p.minorValues.count(14), 0u);
        if (kind.complex) {
            EXPECT_EQ(p.cfCells.at({1, 3}), "-48");
            EXPECT_EQ(p.cfCells.at({1, 4}), "12");
        } else {
            EXPECT_EQ(p.cfCells.at({2, 3}), "12");
        }
    }
}

// The correlation-crystal-field ratios go over with their uncertainties; a zero one is not written.
TEST(ExportPlan, CorrelationRatiosCarryTheirUncertainties) {
    FitSet fset;
    CalcRun crun;
    crun.nmajorFIP = 5;
    crun.nminorFIP = 15;
    crun.nFIP = 20;
    FitTable g(21, 6);
    for (int r = 1; r < 21; ++r) g.setText(r, pgrid::Final, "1");
    // Without crystal-field parameters the grid can end at row 20.
    fset.ncfpar = 0;
    crun.iccf = 1;
    crun.ccfvalues.redim(1, 6);
    crun.ccfvalues(2) = 0.5;
    crun.ccfvalues(4) = -0.25;
    crun.ccfvalues(6) = 1.5;
    fset.ccferrors(2) = 0.02;
    // With a zero error the second ratio is written without a bracket, as "-0.2500". Values take
    // four decimals and uncertainties three.
    fset.ccferrors(4) = 0.0;
    fset.ccferrors(6) = 0.1;
    const ExportPlan p = buildExportPlan(fset, crun, g, true);
    EXPECT_EQ(p.sccfText, "0.5000(0.020)   -0.2500   1.5000(0.100)");
}
