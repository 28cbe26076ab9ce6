// g values from hand-made eigenvectors in a small |J MJ> basis (a 2F term, J = 5/2 and 7/2).
#include <gtest/gtest.h>

#include <cmath>

#include "states/calcrun.h"
#include "states/gfactors.h"
#include "states/magnetic.h"
#include "states/states_shared.h"

namespace {
const double kgS = 2.0023;

// Basis: the 14 states |2F J MJ>, J = 5/2 then 7/2, MJ rising; states are unit vectors.
void setUpBasis(CalcRun& crun) {
    crun.LSterms(1).S = 0.5f;
    crun.LSterms(1).L = 3;
    crun.nTerms = 1;
    crun.fullJMbasis.redim(1, 14);
    crun.basisMJ.redim(1, 14);
    int r = 0;
    // J is the outer loop, so rows 1 to 6 hold J = 5/2 and rows 7 to 14 hold J = 7/2; row()
    // depends on this order.
    for (Single J : {2.5f, 3.5f})
        for (Single M = -J; M <= J + 0.01f; M += 1) {
            ++r;
            crun.fullJMbasis(r) = {1, static_cast<Int16>(J == 2.5f ? 1 : 2), J, M};
            crun.basisMJ(r) = M;
        }
    crun.eigvecRe.redim(1, 14, 1, 14);
    crun.levelrecords.redim(1, 14);
    crun.nbasis = 14;
    crun.statesKind = StatesKind::CrystalField;  // states made here as a crystal-field run's
}
// Inverts the loop order of setUpBasis, counting from 1: row(2.5, 1.5) = 4 + 1 = 5 and row(3.5,
// 0.5) = 6 + 4 + 1 = 11. M must be a half-integer from -J to J, as the range is not checked.
int row(Single J, Single M) { return J == 2.5f ? static_cast<int>(M + 2.5f) + 1 : 6 + static_cast<int>(M + 3.5f) + 1; }
}  // namespace

TEST(Magnetic, LandeFactorsAndJMixing) {
    CalcRun crun;
    crun.gL = 1.0;
    crun.gS = kgS;
    // With J(J+1) = 8.75, L(L+1) = 12, S(S+1) = 0.75 and gL = 1 this gives about 0.8568.
    EXPECT_NEAR(landeFactor(crun, 2.5, 3, 0.5), (8.75 * (1 + kgS) + (12 - 0.75) * (1 - kgS)) / 17.5, 1e-12);
    // J = 0 makes the denominator 2J(J+1) vanish, so the result has to be a plain 0.
    EXPECT_DOUBLE_EQ(landeFactor(crun, 0, 3, 3), 0.0);
    EXPECT_NEAR(landeFactor(crun, 3.5, 0, 3.5), kgS, 1e-12);  // pure spin state
    // <J M|Sz|J-1 M> of 2F: sqrt((J^2 - M^2)(...)) / ..., symmetric in the two directions.
    EXPECT_NEAR(jMixingZ(crun, 3.5, 0.5, 2.5, 3, 0.5), jMixingZ(crun, 2.5, 0.5, 3.5, 3, 0.5), 1e-12);
    EXPECT_DOUBLE_EQ(jMixingZ(crun, 3.5, 0.5, 3.5, 3, 0.5), 0.0);
}

TEST(Magnetic, PureJMStatesGiveGJTimesM) {
    CalcRun crun;
    setUpBasis(crun);
    crun.inputs.propaccuracy = 1e-5;
    for (int s = 1; s <= 14; ++s) {
        crun.eigvecRe(s, s) = 1.0;
        // ivector links a record to its eigenvector column; here state, column and basis row share
        // one number.
        crun.levelrecords.write()(s).ivector = static_cast<Int16>(s);
    }
    crun.gL = 1.0;
    crun.gS = kgS;
    double g52 = landeFactor(crun, 2.5, 3, 0.5), g72 = landeFactor(crun, 3.5, 3, 0.5);
    double mx, my, mz, mzJ, mx2, my2, mz2, mzJ2;
    int a = row(2.5f, 1.5f);
    magMomentME(crun, 14, 0, static_cast<Int16>(a), static_cast<Int16>(a), mx, my, mz, mzJ);
    EXPECT_NEAR(mz, g52 * 1.5, 1e-12);
    // A state with a single J has nothing to mix, so the J-mixing part of the z moment is exactly
    // zero.
    EXPECT_DOUBLE_EQ(mzJ, 0.0);
    // The full variant yields squared moments, hence the comparison with mz * mz.
    magMomentMEfull(crun, 14, 0, static_cast<Int16>(a), static_cast<Int16>(a), mx2, my2, mz2, mzJ2);
    EXPECT_NEAR(mz2, mz * mz, 1e-12);
    // <5/2 1/2|Lx + gS Sx|5/2 3/2> = gJ sqrt((J - M)(J + M + 1)) / 2.
    magMomentME(crun, 14, 0, static_cast<Int16>(row(2.5f, 0.5f)), static_cast<Int16>(row(2.5f, 1.5f)), mx, my, mz, mzJ);
    // J = 5/2 and M = 1/2 give (J - M)(J + M + 1) = 2 * 4, so mx is about 1.414 gJ.
    EXPECT_NEAR(mx, g52 * std::sqrt(2.0 * 4.0) / 2, 1e-12);
    EXPECT_NEAR(my, mx, 1e-12);
    (void)g72;
}

TEST(GFactors, KramersDoubletOfAPureMJStateAndTheSignRule) {
    CalcRun crun;
    setUpBasis(crun);
    // Doublet |5/2, +1/2>, |5/2, -1/2>: g_par = 2 gJ (1/2), g_perp = gJ (J + 1/2).
    crun.eigvecRe(row(2.5f, 0.5f), 1) = 1.0;
    crun.eigvecRe(row(2.5f, -0.5f), 2) = 1.0;
    for (int s = 1; s <= 2; ++s) {
        crun.levelrecords.write()(s).ivector = static_cast<Int16>(s);
        crun.levelrecords.write()(s).ndeg = 2;
        crun.levelrecords.write()(s).mu = " 1/2";
    }
    crun.gL = 1.0;
    crun.gS = kgS;
    double g52 = landeFactor(crun, 2.5, 3, 0.5);
    gfactorsKramers(crun, 14, 0, 2, 1);
    // Magnitudes are compared because the signs depend on mu, which is tested further down. The
    // numbers are 2 * 1/2 = 1 times gJ along z and 5/2 + 1/2 = 3 times gJ across it.
    EXPECT_NEAR(std::fabs(crun.levelrecords(1).gz), g52, 1e-9);
    EXPECT_NEAR(std::fabs(crun.levelrecords(1).gx), 3 * g52, 1e-9);
    EXPECT_NEAR(std::fabs(crun.levelrecords(1).gy), 3 * g52, 1e-9);
    // Both partners of the doublet carry the same values.
    EXPECT_DOUBLE_EQ(crun.levelrecords(2).gz, crun.levelrecords(1).gz);
    double gz = crun.levelrecords(1).gz, gx = crun.levelrecords(1).gx, gy = crun.levelrecords(1).gy, gz3 = crun.levelrecords(1).gz3;
    // Changing only the label of the first state must negate gz and gx and leave gy and gz3 alone,
    // so the product gx * gy * gz keeps its sign.
    crun.levelrecords.write()(1).mu = "-1/2";
    gfactorsKramers(crun, 14, 0, 2, 1);
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).gz, -gz);
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).gx, -gx);
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).gy, gy);
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).gz3, gz3);
}

TEST(GFactors, NonKramersSingletGetsZerosAndTripletGetsMoments) {
    CalcRun crun;
    setUpBasis(crun);
    crun.eigvecRe(row(3.5f, 0.5f), 1) = 1.0;
    crun.levelrecords.write()(1).ivector = 1;
    crun.levelrecords.write()(1).ndeg = 1;
    // A nonzero start value shows that the call really writes the zero for a singlet instead of
    // skipping the record.
    crun.levelrecords.write()(1).gz = 7;
    gfactorsNonKramers(crun, 14, 0, 2, 1);
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).gz, 0.0);
    // A "triplet" of three pure MJ states: the z moment of the first one, no factor -2.
    for (int s = 1; s <= 3; ++s) {
        // Column 1 still holds the singlet's 1 in row 11; without clearing, the first triplet
        // state would mix M = 1/2 into M = 3/2.
        for (int r = 1; r <= 14; ++r) crun.eigvecRe(r, s) = 0;
        crun.levelrecords.write()(s).ivector = static_cast<Int16>(s);
        crun.levelrecords.write()(s).ndeg = 3;
    }
    crun.eigvecRe(row(3.5f, 1.5f), 1) = 1.0;
    crun.eigvecRe(row(3.5f, 0.5f), 2) = 1.0;
    crun.eigvecRe(row(3.5f, -0.5f), 3) = 1.0;
    gfactorsNonKramers(crun, 14, 0, 4, 1);
    // These two settings serve the landeFactor call in the expected value; the g values were
    // already computed above.
    crun.gL = 1.0;
    crun.gS = kgS;
    // For J = 7/2 gJ is about 1.1432, so the moment at M = 3/2 is about 1.7148, and the third
    // state must carry it too despite its own M = -1/2.
    EXPECT_NEAR(crun.levelrecords(1).gz, landeFactor(crun, 3.5, 3, 0.5) * 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(crun.levelrecords(3).gz, crun.levelrecords(1).gz);
}
