// angular_test.cpp - the angular-momentum algebra against tabulated values
// (Rotenberg et al. 1959), closed forms, orthogonality and sum rules.
#include "core/angular.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// Builds reference values with its own gamma-function factorial and zero-m 3j formula, so the
// first comparisons do not lean on the factorial table of the routines they check. Later tests do
// lean on earlier ones: phase() supplies signs for the 3j, 6j, 9j and small-d relations, and
// sixj() supplies the expected 9j values. A fault in phase() or sixj() can therefore show up as
// failures further down, so read the first failing group first. Exact comparison is kept for
// results that must be precisely 0, 1 or a small whole number, and tolerances elsewhere follow the
// digits of the reference.
double fac(double n) { return std::tgamma(n + 1.0); }

// (a b c; 0 0 0) in closed form (Edmonds 1957, eq. 3.7.17).
double threej000(int a, int b, int c) {
    const int J = a + b + c;
    // An odd J vanishes by symmetry. The triangle test also keeps J - 2a, J - 2b and J - 2c from
    // going negative, so the factorials below get valid arguments.
    if (J % 2 != 0 || c > a + b || c < std::abs(a - b)) return 0.0;
    const int g = J / 2;
    const double sign = (g % 2 == 0) ? 1.0 : -1.0;
    // For (1 1 0): J = 2 and g = 1, so the sign is -1, the root is sqrt(0! 0! 2! / 3!) = 0.57735
    // and the last factor is 1, which gives -1/sqrt(3), the value also listed in the 3j table
    // below.
    return sign * std::sqrt(fac(J - 2 * a) * fac(J - 2 * b) * fac(J - 2 * c) / fac(J + 1)) * fac(g) /
           (fac(g - a) * fac(g - b) * fac(g - c));
}

}  // namespace

TEST(Factorials, TableHoldsNFactorialAtPositionNPlusOne) {
    EXPECT_EQ(factorials(1), 1.0);
    EXPECT_EQ(factorials(2), 1.0);
    EXPECT_EQ(factorials(6), 120.0);
    // Compared as a ratio because 79! is near 9e116, where an absolute tolerance of 1e-12 would
    // mean nothing.
    EXPECT_NEAR(factorials(80) / fac(79), 1.0, 1e-12);
    initFactorials();  // refilling gives the same table
    for (long n = 0; n < 80; ++n) EXPECT_NEAR(factorials(n + 1) / fac(n), 1.0, 1e-12) << n;
    // Valid positions run from 1 to 80, that is 0! to 79!; one step outside at either end must
    // throw rather than return a number.
    EXPECT_THROW(factorials(0), std::out_of_range);
    EXPECT_THROW(factorials(81), std::out_of_range);
}

TEST(Phase, IntegersAndHalfIntegers) {
    EXPECT_EQ(phase(3), -1.0);
    EXPECT_EQ(phase(-3), -1.0);
    EXPECT_EQ(phase(0), 1.0);
    EXPECT_EQ(phase(-4), 1.0);
    // A half-integer takes the parity of x + 1/2: 0.5 counts as 1 and gives -1, 1.5 counts as 2
    // and gives 1, 2.5 counts as 3 and gives -1.
    EXPECT_EQ(phase(0.5f), -1.0);
    EXPECT_EQ(phase(1.5f), 1.0);
    EXPECT_EQ(phase(2.5f), -1.0);
}

TEST(ThreeJ, TabulatedValues) {
    struct Case { float j1, j2, j3, m1, m2, m3; double v; };
    const Case cases[] = {
        {3, 1, 2, -2, 1, 1, -std::sqrt(2.0 / 21.0)},
        {8, 6, 8, 7, -4, -3, -0.1102195},
        {1, 1, 0, 0, 0, 0, -1.0 / std::sqrt(3.0)},
        {0.5f, 0.5f, 1, 0.5f, 0.5f, -1, -1.0 / std::sqrt(3.0)},
        {1, 1, 3, 0, 0, 0, 0.0},   // triangle
        {1, 1, 1, 2, -1, -1, 0.0},  // |m1| > j1
        {1, 1, 1, 1, 0, 0, 0.0},    // m sum
        {2, 2, 2, 0, 0, 0, -std::sqrt(2.0 / 35.0)},
        {1.5f, 1, 0.5f, 0.5f, -1, 0.5f, 1.0 / std::sqrt(12.0)},
    };
    // The tolerance is 2e-7 because the (8 6 8) entry is known to seven decimals only; the other
    // entries are closed forms or zeros.
    for (const auto& c : cases)
        EXPECT_NEAR(threej(c.j1, c.j2, c.j3, c.m1, c.m2, c.m3), c.v, 2e-7)
            << c.j1 << " " << c.j2 << " " << c.j3 << " " << c.m1 << " " << c.m2 << " " << c.m3;
}

// An m sum of 0.005 still counts as zero and the symbol is evaluated, while 0.02 breaks the
// selection rule and gives exactly 0.
TEST(ThreeJ, MSumToleranceIsOneHundredth) {
    EXPECT_NE(threej(1, 1, 0, 0.005f, 0, 0), 0.0);
    EXPECT_EQ(threej(1, 1, 0, 0.02f, 0, 0), 0.0);
}

// c runs to 16 = 8 + 8, the largest value a triangle allows here, so smaller a and b also cover
// broken triangles and odd sums, where both sides are 0.
TEST(ThreeJ, ZeroMsAgainstClosedForm) {
    for (int a = 0; a <= 8; ++a)
        for (int b = 0; b <= 8; ++b)
            for (int c = 0; c <= 16; ++c)
                EXPECT_NEAR(threej(a, b, c, 0, 0, 0), threej000(a, b, c), 1e-12) << a << b << c;
}

// m starts at -j and moves in whole steps, so j - m is an integer even for half-integer j. With j
// = 1/2, m = -1/2 gives -1/sqrt(2) and m = 1/2 gives +1/sqrt(2).
TEST(ThreeJ, JJZeroClosedForm) {
    for (float j = 0; j <= 6; j += 0.5f)
        for (float m = -j; m <= j + 0.01f; m += 1.0f)
            EXPECT_NEAR(threej(j, j, 0, m, -m, 0), phase(j - m) / std::sqrt(2.0 * j + 1.0), 1e-12) << j << m;
}

TEST(ThreeJ, Orthogonality) {
    // sum_{m1 m2} (2 j3 + 1) (j1 j2 j3; m1 m2 m3)(j1 j2 j3'; m1 m2 m3) = delta(j3, j3').
    const float pairs[][2] = {{1, 1}, {1.5f, 2}, {3, 3}, {2.5f, 3.5f}};
    for (auto& p : pairs) {
        const float j1 = p[0], j2 = p[1];
        for (float j3 = std::fabs(j1 - j2); j3 <= j1 + j2 + 0.01f; j3 += 1)
            for (float j3b = std::fabs(j1 - j2); j3b <= j1 + j2 + 0.01f; j3b += 1) {
                // The relation holds for each m3 separately, so one value is enough. It must be
                // integer or half-integer along with j3: the pair (1.5, 2) gives j3 = 0.5 to 3.5
                // and needs m3 = 0.5. j3b differs from j3 by whole steps, so the same m3 suits
                // both.
                const float m3 = (std::fmod(j3, 1.0f) == 0) ? 0.0f : 0.5f;
                double s = 0;
                for (float m1 = -j1; m1 <= j1 + 0.01f; m1 += 1) {
                    // Fixing m2 this way makes the three m values add up to 0, which reduces the
                    // double sum over m1 and m2 to a single loop.
                    const float m2 = -m1 - m3;
                    s += threej(j1, j2, j3, m1, m2, m3) * threej(j1, j2, j3b, m1, m2, m3);
                }
                EXPECT_NEAR((2 * j3 + 1) * s, j3 == j3b ? 1.0 : 0.0, 1e-12) << j1 << j2 << j3 << j3b;
            }
    }
}

TEST(ThreeJ, FailsForWantOfFactorials) {
    // The 3j formula needs (j1 + j2 + j3 + 1)!. Here that is 81!, past the table's last entry,
    // 79!; the sum 78 on the next line needs exactly 79! and still works.
    EXPECT_THROW(threej(30, 30, 20, 0, 0, 0), std::out_of_range);
    EXPECT_NO_THROW(threej(26, 26, 26, 0, 0, 0));
}

TEST(SixJ, TabulatedValues) {
    EXPECT_NEAR(sixj(1, 1, 1, 1, 1, 1), 1.0 / 6.0, 1e-12);
    EXPECT_NEAR(sixj(9, 6, 8, 4, 7, 4), 0.0132499, 1e-7);
    EXPECT_NEAR(sixj(0.5f, 0.5f, 1, 0.5f, 0.5f, 0), 0.5, 1e-12);
    EXPECT_NEAR(sixj(2, 2, 2, 2, 2, 2), -3.0 / 70.0, 1e-12);
}

TEST(SixJ, AllZerosIsOne) { EXPECT_NEAR(sixj(0, 0, 0, 0, 0, 0), 1.0, 1e-15); }

TEST(SixJ, BrokenTriangleIsZero) {
    EXPECT_EQ(sixj(1, 1, 3, 1, 1, 1), 0.0);  // (1 1 3)
    EXPECT_EQ(sixj(1, 1, 1, 1, 3, 1), 0.0);  // (j1 j5 j6) = (1 3 1)
    // The first triad (3 1 2) holds, as do (3 2 5) and (0 2 2), so only a check of (j4 j2 j6) can
    // give this zero.
    EXPECT_EQ(sixj(3, 1, 2, 0, 2, 5), 0.0);  // (j4 j2 j6) = (0 1 5)
}

// Starting c at |a - b| keeps a + b + c whole for half-integer b, so phase() gets an integer. For
// a = b = c = 1 the value is phase(3) / sqrt(9) = -1/3.
TEST(SixJ, ClosedFormWithAZero) {
    // {a b c; 0 c b} = (-1)^(a+b+c) / sqrt((2b+1)(2c+1)) (Edmonds 1957, eq. 6.3.2).
    for (float a = 0; a <= 4; a += 1)
        for (float b = 0; b <= 4; b += 0.5f)
            for (float c = std::fabs(a - b); c <= a + b + 0.01f; c += 1)
                EXPECT_NEAR(sixj(a, b, c, 0, c, b), phase(a + b + c) / std::sqrt((2.0 * b + 1) * (2.0 * c + 1)), 1e-12)
                    << a << b << c;
}

TEST(SixJ, Orthogonality) {
    // sum_x (2x+1)(2f+1) {a b x; c d f}{a b x; c d f'} = delta(f, f').
    const float sets[][4] = {{1, 2, 2, 1}, {3, 2, 3, 2}, {1.5f, 2.5f, 2, 1}, {3, 3, 3, 3}};
    for (auto& s : sets) {
        const float a = s[0], b = s[1], c = s[2], dd = s[3];
        // f has to close a triangle with (a, dd) and with (c, b). Outside these limits the symbols
        // vanish and the diagonal sum would be 0, not 1. For {1, 2, 2, 1} the range is 0 to 2.
        const float fmin = std::max(std::fabs(a - dd), std::fabs(c - b));
        const float fmax = std::min(a + dd, c + b);
        for (float f = fmin; f <= fmax + 0.01f; f += 1)
            for (float f2 = fmin; f2 <= fmax + 0.01f; f2 += 1) {
                double sum = 0;
                // x covers the triangle of a and b only; terms that break the one with c and dd
                // add 0.
                for (float x = std::fabs(a - b); x <= a + b + 0.01f; x += 1)
                    sum += (2 * x + 1) * (2 * f + 1) * sixj(a, b, x, c, dd, f) * sixj(a, b, x, c, dd, f2);
                EXPECT_NEAR(sum, f == f2 ? 1.0 : 0.0, 1e-12) << a << b << c << dd << f << f2;
            }
    }
}

TEST(SixJ, RacahSumRule) {
    // sum_x (-1)^(a+b+x) (2x+1) {a b x; a b f} = (-1)^(2(a+b)) sqrt... Edmonds eq. 6.2.9:
    // sum_x (-1)^(a+b+x) (2x+1) {a b x; b a f} = sqrt((2a+1)(2b+1)) delta(f, 0).
    const float pairs[][2] = {{1, 1}, {2, 1.5f}, {3, 2}};
    for (auto& p : pairs) {
        const float a = p[0], b = p[1];
        for (float f = 0; f <= 2 * std::min(a, b) + 0.01f; f += 1) {
            double sum = 0;
            // For a = b = 1 and f = 0 each symbol is phase(2 + x) / 3, so the signs cancel and the
            // sum is (1 + 3 + 5) / 3 = 3, equal to sqrt(3 * 3).
            for (float x = std::fabs(a - b); x <= a + b + 0.01f; x += 1)
                sum += phase(a + b + x) * (2 * x + 1) * sixj(a, b, x, b, a, f);
            EXPECT_NEAR(sum, f == 0 ? std::sqrt((2.0 * a + 1) * (2.0 * b + 1)) : 0.0, 1e-11) << a << b << f;
        }
    }
}

TEST(NineJ, TabulatedValues) {
    EXPECT_NEAR(ninej(2, 1.5f, 1.5f, 1, 1.5f, 1.5f, 1, 1, 0), 0.0471405, 1e-7);
    EXPECT_NEAR(ninej(3, 3, 2, 3, 3, 2, 6, 6, 4), 0.0086534, 1e-7);
}

TEST(NineJ, ZeroInARowOrColumnGivesTheStandardValue) {
    EXPECT_NEAR(ninej(0, 1.5f, 1.5f, 0.5f, 2, 1.5f, 0.5f, 0.5f, 0), 0.125, 1e-12);
    // {a b e; c d e; f f 0} = (-1)^(b+c+e+f) {a b e; d c f} / sqrt((2e+1)(2f+1)) (Edmonds eq. 6.4.14).
    const float cases[][6] = {{1, 1, 1, 1, 1, 1},       {2, 1, 1, 2, 2, 1}, {1.5f, 0.5f, 0.5f, 1.5f, 1, 1},
                              {2, 2, 2, 2, 2, 2},       {3, 2, 2, 3, 3, 1}, {0.5f, 2, 1.5f, 1, 1.5f, 1},
                              {0, 1.5f, 0.5f, 2, 1.5f, 0.5f}};
    for (auto& k : cases) {
        const float a = k[0], b = k[1], c = k[2], d = k[3], e = k[4], f = k[5];
        const double want = phase(b + c + e + f) * sixj(a, b, e, d, c, f) / std::sqrt((2.0 * e + 1) * (2.0 * f + 1));
        // Guards against a case whose expected value is 0, which would let the comparisons below
        // pass without testing anything. With all six values 1, want is (1/6) / 3 = 1/18.
        EXPECT_NE(want, 0.0);
        EXPECT_NEAR(ninej(a, b, e, c, d, e, f, f, 0), want, 1e-12) << a << b << c << d << e << f;
        // The transposed symbol and its reflection about the anti-diagonal (zero at the top left) are equal.
        EXPECT_NEAR(ninej(a, c, f, b, d, f, e, e, 0), want, 1e-12) << a << b << c << d << e << f;
        EXPECT_NEAR(ninej(0, e, e, f, d, b, f, c, a), want, 1e-12) << a << b << c << d << e << f;
    }
}

// The first row (1 1 5) cannot form a triangle, so the result must be exactly 0.
TEST(NineJ, EmptyRangeIsZero) { EXPECT_EQ(ninej(1, 1, 5, 1, 1, 1, 1, 1, 1), 0.0); }

TEST(RmeCk, OneElectronValues) {
    EXPECT_NEAR(rmeCk(3, 2, 3), -1.3662601, 1e-7);
    EXPECT_NEAR(rmeCk(3, 4, 3), 1.1281521, 1e-7);
    EXPECT_NEAR(rmeCk(3, 6, 3), -1.2773808, 1e-7);
    EXPECT_NEAR(rmeCk(3, 0, 3), std::sqrt(7.0), 1e-12);
    EXPECT_EQ(rmeCk(3, 1, 3), 0.0);
    // Swapping the outer arguments 2 and 3 changes the sign but not the size, so the order in
    // which a caller passes them matters.
    EXPECT_NEAR(rmeCk(2, 1, 3), -std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(rmeCk(3, 1, 2), std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(rmeCk(3, 2, 3) * rmeCk(3, 2, 3), 28.0 / 15.0, 1e-12);
    EXPECT_NEAR(rmeCk(3, 4, 3) * rmeCk(3, 4, 3), 14.0 / 11.0, 1e-12);
    EXPECT_NEAR(rmeCk(3, 6, 3) * rmeCk(3, 6, 3), 700.0 / 429.0, 1e-12);
    EXPECT_EQ(rmeCk(1, 3, 1), 0.0);  // triangle
}

TEST(WignerSmallD, SpinOneHalf) {
    // Bounds 0 to 3 are wider than the 2 x 2 result, which goes to indices 1 and 2. The
    // off-diagonal signs fix the rotation sense: row 1, column 2 is -sin(0.5).
    DMatrix d(0, 3, 0, 3);
    wignerSmallD(0.5f, 1.0, d);
    EXPECT_NEAR(d(1, 1), 0.8775826, 1e-7);
    EXPECT_NEAR(d(2, 2), 0.8775826, 1e-7);
    EXPECT_NEAR(d(1, 2), -0.4794255, 1e-7);
    EXPECT_NEAR(d(2, 1), 0.4794255, 1e-7);
}

TEST(WignerSmallD, LeavesOtherElementsAlone) {
    DMatrix d(0, 4, 0, 4);
    // Spin 1 fills indices 1 to 3, so the border at 0 and 4 must keep the 7s. A caller may pass a
    // larger matrix, but must not expect the rest of it to be cleared.
    d.fill(7.0);
    wignerSmallD(1, 0.3, d);
    for (long i = 0; i <= 4; ++i) {
        EXPECT_EQ(d(0, i), 7.0);
        EXPECT_EQ(d(i, 0), 7.0);
        EXPECT_EQ(d(4, i), 7.0);
        EXPECT_EQ(d(i, 4), 7.0);
    }
}

TEST(WignerSmallD, ClosedFormsOfRankOne) {
    // The negative angle flips the sine terms and leaves the cosine ones, so a sign error that
    // depends on the sense of rotation shows up.
    for (double b : {0.0, 0.4, 1.3, 2.9, -0.7}) {
        DMatrix d(3, 3);
        wignerSmallD(1, b, d);
        const double c = std::cos(b), s = std::sin(b), r2 = std::sqrt(2.0);
        const double want[3][3] = {{(1 + c) / 2, -s / r2, (1 - c) / 2},
                                   {s / r2, c, -s / r2},
                                   {(1 - c) / 2, s / r2, (1 + c) / 2}};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_NEAR(d(i + 1, j + 1), want[i][j], 1e-14) << b << i << j;
    }
}

TEST(WignerSmallD, IdentityAtZeroAndOrthogonal) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> U(-3.1, 3.1);
    for (float j : {0.0f, 0.5f, 1.5f, 2.0f, 3.5f, 6.0f, 7.5f}) {
        // 2j + 1 states, with an extra 0.5 so that the cast rounds instead of truncating: j = 3.5
        // gives 8.5 and then 8.
        const long n = static_cast<long>(2 * j + 1.5f);
        DMatrix d(n, n);
        wignerSmallD(j, 0.0, d);
        for (long r = 1; r <= n; ++r)
            for (long c = 1; c <= n; ++c) EXPECT_NEAR(d(r, c), r == c ? 1.0 : 0.0, 1e-14);
        const double beta = U(rng);
        // Reuses the matrix that still holds the identity from beta = 0, so the routine has to
        // overwrite the whole block rather than add to it.
        wignerSmallD(j, beta, d);
        for (long r = 1; r <= n; ++r)
            for (long c = 1; c <= n; ++c) {
                double s = 0;
                // Multiplies row r by row c; a real rotation matrix has orthonormal rows, so the
                // sum is 1 on the diagonal and 0 elsewhere.
                for (long k = 1; k <= n; ++k) s += d(r, k) * d(c, k);
                EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-11) << j << r << c;
            }
        // Symmetry d_{m'm}(beta) = (-1)^(m-m') d_{mm'}(beta).
        for (long r = 1; r <= n; ++r)
            for (long c = 1; c <= n; ++c) EXPECT_NEAR(d(r, c), phase(static_cast<float>(r - c)) * d(c, r), 1e-12);
    }
}
