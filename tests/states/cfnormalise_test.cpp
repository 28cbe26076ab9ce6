// Crystal-field parameters from Stevens' normalisation and unit-tensor coefficients to Wybourne's.
#include <gtest/gtest.h>

#include "states/calcrun.h"
#include "platform/prompt.h"
#include "states/cfnormalise.h"

namespace {
// The casts narrow k and q to the Int16 fields of the record, so callers can pass plain int
// literals.
ruvRecord rec(int k, int q, double re, double im = 0, Int16 iimag = 0) {
    ruvRecord r;
    r.k = static_cast<Int16>(k);
    r.q = static_cast<Int16>(q);
    r.re = re;
    r.im = im;
    r.iimag = iimag;
    return r;
}
}  // namespace

TEST(CFNormalise, StevensToWybourneTable) {
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    struct Case { int k, q; double in, out; };
    // The expected values rest on rounded factors: for k 2, q 2 the factor is 0.8165, while the
    // exact 2/sqrt(6) would give 81.64966 and fail the comparison.
    for (Case c : {Case{2, 0, 100, 200}, Case{2, 2, 100, 81.65}, Case{2, -2, 100, 81.65}, Case{2, 1, 100, -40.825},
                   Case{6, 0, 0.5, 8}, Case{4, 4, 10, 9.562}, Case{6, 6, 10, 10.527}}) {
        ruvRecord r = rec(c.k, c.q, c.in);
        convertRUV(crun, 1, r);
        EXPECT_DOUBLE_EQ(r.re, c.out) << "k " << c.k << " q " << c.q;
    }
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST(CFNormalise, StevensImaginaryPartChangesSign) {
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    // The imaginary part takes the same factor 0.8165 but with reversed sign, so 10 becomes
    // -8.165.
    ruvRecord r = rec(2, 2, 0, 10, -1);
    convertRUV(crun, 1, r);
    EXPECT_DOUBLE_EQ(r.im, -8.165);
}

TEST(CFNormalise, UnitOperatorsDivideByTheReducedElementOfCk) {
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    crun.shellL = 3;
    ruvRecord r = rec(2, 0, 100);
    convertRUV(crun, 2, r);
    // 100 is divided by the f-shell element <3||C2||3> = -sqrt(28/15), about -1.36626, which also
    // brings the minus sign.
    EXPECT_DOUBLE_EQ(r.re, -73.19251);
    // Rank 8 exceeds 2 * 3, the highest rank for an f shell, so the value stays 5 and one prompt
    // is raised.
    ruvRecord bad = rec(8, 0, 5);
    convertRUV(crun, 2, bad);
    EXPECT_DOUBLE_EQ(bad.re, 5);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text, "Incorrect values of kq in RUV!");
    EXPECT_EQ(prompts.script.shown()[0].title, "Error in RUV conversion");
}

TEST(CFNormalise, WybourneRecordsAreUnchangedAndAnUnsetShellIsTheFShell) {
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    // Zero counts as unset: the call puts in 3 and rank limit 6 even for kind 0, which converts
    // nothing.
    crun.shellL = 0;
    ruvRecord r = rec(4, 3, 12.3456789, 1.5, -1);
    convertRUV(crun, 0, r);
    EXPECT_DOUBLE_EQ(r.re, 12.3456789);
    EXPECT_DOUBLE_EQ(r.im, 1.5);
    EXPECT_EQ(crun.shellL, 3);
    EXPECT_EQ(crun.maxRankCF, 6);
}
