// g values from hand-made eigenvectors in a small |J MJ> basis (a 2F term, J = 5/2 and 7/2).
#include <gtest/gtest.h>

#include <cmath>

#include "states/calcrun.h"
#include "fitting/fitshared.h"
#include "states/gfactors.h"
#include "states/magnetic.h"
#include "states/states_shared.h"

namespace {
const double kgS = 2.0023;

// Basis: the 14 states |2F J MJ>, J = 5/2 then 7/2, MJ rising; states are unit vectors.
void setUpBasis() {
    calcRun().LSterms(1) = termRecord{};
    calcRun().LSterms(1).S = 0.5f;
    calcRun().LSterms(1).L = 3;
    calcRun().nTerms = 1;
    calcRun().fullJMbasis.redim(1, 14);
    calcRun().basisMJ.redim(1, 14);
    int r = 0;
    for (Single J : {2.5f, 3.5f})
        for (Single M = -J; M <= J + 0.01f; M += 1) {
            ++r;
            calcRun().fullJMbasis(r) = {1, static_cast<Int16>(J == 2.5f ? 1 : 2), J, M};
            calcRun().basisMJ(r) = M;
        }
    calcRun().eigvecRe.redim(1, 14, 1, 14);
    calcRun().levelrecords.redim(1, 14);
    calcRun().nstates = 14;
}
int row(Single J, Single M) { return J == 2.5f ? static_cast<int>(M + 2.5f) + 1 : 6 + static_cast<int>(M + 3.5f) + 1; }
}  // namespace

TEST(Magnetic, LandeFactorsAndJMixing) {
    calcRun().gL = 1.0;
    calcRun().gS = kgS;
    EXPECT_NEAR(landeFactor(calcRun(), 2.5, 3, 0.5), (8.75 * (1 + kgS) + (12 - 0.75) * (1 - kgS)) / 17.5, 1e-12);
    EXPECT_DOUBLE_EQ(landeFactor(calcRun(), 0, 3, 3), 0.0);
    EXPECT_NEAR(landeFactor(calcRun(), 3.5, 0, 3.5), kgS, 1e-12);  // pure spin state
    // <J M|Sz|J-1 M> of 2F: sqrt((J^2 - M^2)(...)) / ..., symmetric in the two directions.
    EXPECT_NEAR(jMixingZ(calcRun(), 3.5, 0.5, 2.5, 3, 0.5), jMixingZ(calcRun(), 2.5, 0.5, 3.5, 3, 0.5), 1e-12);
    EXPECT_DOUBLE_EQ(jMixingZ(calcRun(), 3.5, 0.5, 3.5, 3, 0.5), 0.0);
}

TEST(Magnetic, PureJMStatesGiveGJTimesM) {
    setUpBasis();
    calcRun().propaccuracy = 1e-5;
    for (int s = 1; s <= 14; ++s) {
        calcRun().eigvecRe(s, s) = 1.0;
        calcRun().levelrecords(s).ivector = static_cast<Int16>(s);
    }
    calcRun().gL = 1.0;
    calcRun().gS = kgS;
    double g52 = landeFactor(calcRun(), 2.5, 3, 0.5), g72 = landeFactor(calcRun(), 3.5, 3, 0.5);
    double mx, my, mz, mzJ, mx2, my2, mz2, mzJ2;
    int a = row(2.5f, 1.5f);
    magMomentME(calcRun(), 14, 0, static_cast<Int16>(a), static_cast<Int16>(a), mx, my, mz, mzJ);
    EXPECT_NEAR(mz, g52 * 1.5, 1e-12);
    EXPECT_DOUBLE_EQ(mzJ, 0.0);
    magMomentMEfull(calcRun(), 14, 0, static_cast<Int16>(a), static_cast<Int16>(a), mx2, my2, mz2, mzJ2);
    EXPECT_NEAR(mz2, mz * mz, 1e-12);
    // <5/2 1/2|Lx + gS Sx|5/2 3/2> = gJ sqrt((J - M)(J + M + 1)) / 2.
    magMomentME(calcRun(), 14, 0, static_cast<Int16>(row(2.5f, 0.5f)), static_cast<Int16>(row(2.5f, 1.5f)), mx, my, mz, mzJ);
    EXPECT_NEAR(mx, g52 * std::sqrt(2.0 * 4.0) / 2, 1e-12);
    EXPECT_NEAR(my, mx, 1e-12);
    (void)g72;
}

TEST(GFactors, KramersDoubletOfAPureMJStateAndTheSignRule) {
    setUpBasis();
    // Doublet |5/2, +1/2>, |5/2, -1/2>: g_par = 2 gJ (1/2), g_perp = gJ (J + 1/2).
    calcRun().eigvecRe(row(2.5f, 0.5f), 1) = 1.0;
    calcRun().eigvecRe(row(2.5f, -0.5f), 2) = 1.0;
    for (int s = 1; s <= 2; ++s) {
        calcRun().levelrecords(s).ivector = static_cast<Int16>(s);
        calcRun().levelrecords(s).ndeg = 2;
        calcRun().levelrecords(s).mu = " 1/2";
    }
    calcRun().gL = 1.0;
    calcRun().gS = kgS;
    double g52 = landeFactor(calcRun(), 2.5, 3, 0.5);
    gfactorsKramers(calcRun(), 14, 0, 2, 1);
    EXPECT_NEAR(std::fabs(calcRun().levelrecords(1).gz), g52, 1e-9);
    EXPECT_NEAR(std::fabs(calcRun().levelrecords(1).gx), 3 * g52, 1e-9);
    EXPECT_NEAR(std::fabs(calcRun().levelrecords(1).gy), 3 * g52, 1e-9);
    EXPECT_DOUBLE_EQ(calcRun().levelrecords(2).gz, calcRun().levelrecords(1).gz);
    double gz = calcRun().levelrecords(1).gz, gx = calcRun().levelrecords(1).gx, gy = calcRun().levelrecords(1).gy, gz3 = calcRun().levelrecords(1).gz3;
    calcRun().levelrecords(1).mu = "-1/2";
    gfactorsKramers(calcRun(), 14, 0, 2, 1);
    EXPECT_DOUBLE_EQ(calcRun().levelrecords(1).gz, -gz);
    EXPECT_DOUBLE_EQ(calcRun().levelrecords(1).gx, -gx);
    EXPECT_DOUBLE_EQ(calcRun().levelrecords(1).gy, gy);
    EXPECT_DOUBLE_EQ(calcRun().levelrecords(1).gz3, gz3);
}

TEST(GFactors, NonKramersSingletGetsZerosAndTripletGetsMoments) {
    setUpBasis();
    calcRun().eigvecRe(row(3.5f, 0.5f), 1) = 1.0;
    calcRun().levelrecords(1).ivector = 1;
    calcRun().levelrecords(1).ndeg = 1;
    calcRun().levelrecords(1).gz = 7;
    gfactorsNonKramers(calcRun(), 14, 0, 2, 1);
    EXPECT_DOUBLE_EQ(calcRun().levelrecords(1).gz, 0.0);
    // A "triplet" of three pure MJ states: the z moment of the first one, no factor -2.
    for (int s = 1; s <= 3; ++s) {
        for (int r = 1; r <= 14; ++r) calcRun().eigvecRe(r, s) = 0;
        calcRun().levelrecords(s).ivector = static_cast<Int16>(s);
        calcRun().levelrecords(s).ndeg = 3;
    }
    calcRun().eigvecRe(row(3.5f, 1.5f), 1) = 1.0;
    calcRun().eigvecRe(row(3.5f, 0.5f), 2) = 1.0;
    calcRun().eigvecRe(row(3.5f, -0.5f), 3) = 1.0;
    gfactorsNonKramers(calcRun(), 14, 0, 4, 1);
    calcRun().gL = 1.0;
    calcRun().gS = kgS;
    EXPECT_NEAR(calcRun().levelrecords(1).gz, landeFactor(calcRun(), 3.5, 3, 0.5) * 1.5, 1e-9);
    EXPECT_DOUBLE_EQ(calcRun().levelrecords(3).gz, calcRun().levelrecords(1).gz);
}
