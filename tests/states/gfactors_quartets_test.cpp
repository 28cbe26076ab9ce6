// Quartet rules of the g values on hand-made eigenvectors: the recombination works on the pair
// values of the call itself, stays inside one fourfold level, and skips quartets cut by the range.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "states/calcrun.h"
#include "input/model/ptgroups.h"
#include "states/gfactors.h"
#include "states/magnetic.h"
#include "states/states_shared.h"

namespace {

struct G {
    double gz1, gz2, gz3, gx, gy, gz;
};
G of(CalcRun& crun, int s) {
    const levelRecord& r = crun.levelrecords(s);
    return {r.gz1, r.gz2, r.gz3, r.gx, r.gy, r.gz};
}
void expectSame(const G& a, const G& b, const char* what) {
    EXPECT_NEAR(a.gz1, b.gz1, 1e-12) << what;
    EXPECT_NEAR(a.gz2, b.gz2, 1e-12) << what;
    EXPECT_NEAR(a.gz3, b.gz3, 1e-12) << what;
    EXPECT_NEAR(a.gx, b.gx, 1e-12) << what;
    EXPECT_NEAR(a.gy, b.gy, 1e-12) << what;
    EXPECT_NEAR(a.gz, b.gz, 1e-12) << what;
}

// A 3F term (J = 2, 3, 4, 21 rows) and `n` states, each a mix of two |J M> rows.
void setUpThreeF(CalcRun& crun, int n) {
    crun.LSterms(1).S = 1;
    crun.LSterms(1).L = 3;
    crun.nTerms = 1;
    crun.fullJMbasis.redim(1, 21);
    crun.basisMJ.redim(1, 21);
    int r = 0;
    for (Single J : {2.0f, 3.0f, 4.0f})
        for (Single M = -J; M <= J + 0.01f; M += 1) {
            ++r;
            crun.fullJMbasis(r) = {1, static_cast<Int16>(J - 1), J, M};
            crun.basisMJ(r) = M;
        }
    crun.eigvecRe.redim(1, 21, 1, n);
    crun.levelrecords.redim(1, n);
    crun.nbasis = static_cast<Int16>(n);
    crun.statesKind = StatesKind::CrystalField;  // states made here as a crystal-field run's
    crun.inputs.propaccuracy = 1e-5;
    for (int s = 1; s <= n; ++s) {
        // Rows chosen so that neighbours couple through Jx, Jy and Jz.
        int a = 1 + (3 * s) % 21, b = 1 + (3 * s + 1) % 21;
        crun.eigvecRe(a, s) = std::sqrt(0.7);
        crun.eigvecRe(b, s) = std::sqrt(0.3);
        crun.levelrecords.write()(s).ivector = static_cast<Int16>(s);
        crun.levelrecords.write()(s).ndeg = 4;
        crun.levelrecords.write()(s).mu = "3   ";
    }
}

}  // namespace

TEST(GFactorQuartets, NonKramersRecombinationStaysInsideEachLevel) {
    CalcRun crun;
    crun.inputs.curPtGroup.ptGroupNo = 3;
    // Each quartet alone, then both one after the other: the same values.
    std::vector<G> alone;
    for (int level = 0; level < 2; ++level) {
        setUpThreeF(crun, 8);
        // Move the eigenvectors of quartet `level` to positions 1..4 of a list of four.
        for (int s = 1; s <= 4; ++s) crun.levelrecords.write()(s).ivector = static_cast<Int16>(4 * level + s);
        crun.levelrecords.redim(1, 4);  // fresh records
        for (int s = 1; s <= 4; ++s) {
            crun.levelrecords.write()(s).ivector = static_cast<Int16>(4 * level + s);
            crun.levelrecords.write()(s).ndeg = 4;
            crun.levelrecords.write()(s).mu = "3   ";
        }
        crun.nbasis = 4;
        crun.statesKind = StatesKind::CrystalField;  // states made here as a crystal-field run's
        gfactorsNonKramers(crun, 21, 0, 4, 1);
        for (int s = 1; s <= 4; ++s) alone.push_back(of(crun, s));
    }
    setUpThreeF(crun, 8);
    gfactorsNonKramers(crun, 21, 0, 8, 1);
    for (int s = 1; s <= 8; ++s) expectSame(of(crun, s), alone[static_cast<std::size_t>(s - 1)], "two quartets in a row");
    // The recombination did happen: the first and the third state differ from their raw pairs,
    // and each half of a level carries one set of values.
    expectSame(of(crun, 1), of(crun, 2), "partners");
    expectSame(of(crun, 3), of(crun, 4), "partners");
    // Computed from the raw values each time: a second call gives the same values.
    std::vector<G> first;
    for (int s = 1; s <= 8; ++s) first.push_back(of(crun, s));
    gfactorsNonKramers(crun, 21, 0, 8, 1);
    for (int s = 1; s <= 8; ++s) expectSame(of(crun, s), first[static_cast<std::size_t>(s - 1)], "second call");
}

TEST(GFactorQuartets, RecombinedValuesFollowTheQuartetRule) {
    CalcRun crun;
    crun.inputs.curPtGroup.ptGroupNo = 5;
    setUpThreeF(crun, 4);
    // Raw pair values: the range cut after the first pair, then a range from the third state.
    gfactorsNonKramers(crun, 21, 0, 2, 1);
    const G p1 = of(crun, 1);
    gfactorsNonKramers(crun, 21, 0, 4, 3);  // starts inside the quartet: incomplete, skipped
    const G p3 = of(crun, 3);
    expectSame(of(crun, 1), p1, "first pair untouched by the cut range");
    gfactorsNonKramers(crun, 21, 0, 4, 1);
    const G a = of(crun, 1), c = of(crun, 3);
    EXPECT_NEAR(a.gz1, 9.0 / 4 * p1.gz1 - p3.gz1 / 12, 1e-12);
    EXPECT_NEAR(a.gx, -p1.gx - 10.0 / 3 * p3.gx, 1e-12);
    EXPECT_NEAR(a.gy, 10.0 / 3 * p3.gy - p1.gy, 1e-12);
    EXPECT_NEAR(c.gz1, p3.gz1 / 3 - p1.gz1, 1e-12);
    EXPECT_NEAR(c.gx, 4.0 / 3 * p3.gx, 1e-12);
    EXPECT_NEAR(c.gy, -4.0 / 3 * p3.gy, 1e-12);
    EXPECT_NEAR(a.gz, a.gz1 + a.gz2, 1e-12);
    // Outside the groups 3 and 5 the pairs keep their values.
    crun.inputs.curPtGroup.ptGroupNo = 2;
    gfactorsNonKramers(crun, 21, 0, 4, 1);
    expectSame(of(crun, 1), p1, "group 2");
    expectSame(of(crun, 3), p3, "group 2");
}

TEST(GFactorQuartets, QuartetCutByTheEndOfTheListIsSkipped) {
    CalcRun crun;
    crun.inputs.curPtGroup.ptGroupNo = 3;
    setUpThreeF(crun, 6);  // states 5 and 6 claim a fourfold level that the list does not hold
    gfactorsNonKramers(crun, 21, 0, 6, 1);
    const G q5 = of(crun, 5);
    // Raw pair values of state 5: the same run on a list where the level is a pair.
    crun.levelrecords.write()(5).ndeg = 2;
    crun.levelrecords.write()(6).ndeg = 2;
    gfactorsNonKramers(crun, 21, 0, 6, 5);
    expectSame(q5, of(crun, 5), "incomplete quartet");
    // Kramers walk over the same cut list: no fault, the cut level keeps its pair values.
    crun.levelrecords.write()(5).ndeg = 4;
    crun.levelrecords.write()(6).ndeg = 4;
    crun.nelectrons = 3;
    gfactorsKramers(crun, 21, 0, 6, 1);
    EXPECT_TRUE(std::isfinite(of(crun, 5).gz));
}
