// The generated coefficient table of the intra-atomic magnetic parameters: Mk/Pk -> ai -> Mk/Pk
// through both fits of the magnetic-parameter conversion.
#include <gtest/gtest.h>

#include "input/model/magneticconversion.h"
#include "rmetools/rmefolder.h"

namespace {

TEST(MagneticCoefficientTable, RoundTripsThroughBothFits) {
    if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
    input::MagneticCoefficients t;
    std::string error;
    ASSERT_TRUE(input::readMagneticCoefficients(rmetest::folder() + "/mkpk2ai.txt", t, error)) << error;
    EXPECT_EQ(t.labels(1), "a1 ");
    EXPECT_EQ(t.labels(12), "ac ");
    // a1 carries the spin-spin z1 only: 4/3 M0 - 16/15 M2 - 40/33 M4.
    EXPECT_NEAR(t.C(1, 1), 4.0 / 3.0, 1e-14);
    EXPECT_NEAR(t.C(1, 2), -16.0 / 15.0, 1e-14);
    EXPECT_NEAR(t.C(1, 3), -40.0 / 33.0, 1e-14);
    EXPECT_EQ(t.C(1, 4), 0.0);
    // ac: zc enters with -17/40 M0 and 49/16 P2 / 225.
    EXPECT_NEAR(t.C(12, 1), -17.0 / 40.0, 1e-14);
    EXPECT_NEAR(t.C(12, 4), 49.0 / 16.0 / 225.0, 1e-14);
    const double x[6] = {2.1, 1.18, 0.8, 300.0, 225.0, 150.0};
    DArray b(12);
    for (long i = 1; i <= 12; ++i)
        for (long k = 1; k <= 6; ++k) b(i) += t.C(i, k) * x[k - 1];
    DMatrix W(12, 12);
    for (long i = 1; i <= 12; ++i) W(i, i) = 1.0;
    const input::MagneticFit all = input::fitMkPkToAllAi(t.C, b, W);
    for (long k = 1; k <= 6; ++k) EXPECT_NEAR(all.x(k), x[k - 1], 1e-6 * std::max(1.0, std::fabs(x[k - 1]))) << k;
    DArray r(6);   // both blocks free: six parameters from a5..a11, ac (rank 6)
    const input::MagneticFit part = input::fitMkPkToA5Ac(t.C, b, W, r);
    for (long k = 1; k <= 6; ++k) EXPECT_NEAR(part.x(k), x[k - 1], 1e-6 * std::max(1.0, std::fabs(x[k - 1]))) << k;
}

}  // namespace
