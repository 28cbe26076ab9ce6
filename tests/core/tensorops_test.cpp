// tensorops_test.cpp - C(k)q matrices in the |l m> basis: tabulated elements, norms,
// Hermitian conjugation C(k)q^+ = (-1)^q C(k)-q and the Hermitian pair.
#include "core/tensorops.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/angular.h"

TEST(BuildCkqMatrix, F2Q0IsDiagonal) {
    DMatrix re, im;
    double norm = 0;
    buildCkqMatrix(3, 2, 0, re, im, norm);
    ASSERT_EQ(re.ubound(1), 7);
    ASSERT_EQ(re.ubound(2), 7);
    // Index i stands for m = i - 4, from -3 to 3. The elements follow (12 - 3m^2) / 45: m = 0
    // gives 4/15 and m = 3 gives -1/3.
    const double diag[7] = {-1.0 / 3, 0, 1.0 / 5, 4.0 / 15, 1.0 / 5, 0, -1.0 / 3};
    for (long i = 1; i <= 7; ++i)
        for (long j = 1; j <= 7; ++j) {
            EXPECT_NEAR(re(i, j), i == j ? diag[i - 1] : 0.0, 1e-12) << i << " " << j;
            EXPECT_EQ(im(i, j), 0.0);
        }
    // The norm is the sum of the squared elements: 2/9 + 2/25 + 16/225 = 84/225 = 28/75.
    EXPECT_NEAR(norm, 28.0 / 75.0, 1e-12);
}

TEST(BuildCkqMatrix, P2Q1) {
    DMatrix re, im;
    // The builder has to resize this to 2l + 1 = 3 and clear the 5s, or the zero elements below
    // would fail.
    re.redim(10, 10);  // previous contents are discarded
    re.fill(5.0);
    double norm = 0;
    buildCkqMatrix(1, 2, 1, re, im, norm);
    ASSERT_EQ(re.ubound(1), 3);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 3; ++j) {
            double want = 0;
            // Rows are the final m and columns the initial one: row 2, column 1 leads from m = -1
            // to m = 0, a step of q = 1.
            if (i == 2 && j == 1) want = -0.3464102;
            if (i == 3 && j == 2) want = 0.3464102;
            EXPECT_NEAR(re(i, j), want, 1e-7) << i << " " << j;
        }
    EXPECT_NEAR(norm, 0.24, 1e-12);
}

TEST(BuildCkqMatrix, NormAndConjugation) {
    for (Int16 l = 0; l <= 3; ++l)
        for (Int16 k = 0; k <= 2 * l; k += 2)
            for (Int16 q = -k; q <= k; ++q) {
                DMatrix a, ai, b, bi;
                double na = 0, nb = 0;
                buildCkqMatrix(l, k, q, a, ai, na);
                buildCkqMatrix(l, k, static_cast<Int16>(-q), b, bi, nb);
                const double r = rmeCk(l, k, l);
                // The norm does not depend on q. For l = 3, k = 2 the squared reduced element is
                // 28/15, and a fifth of it is the 28/75 found above.
                EXPECT_NEAR(na, r * r / (2 * k + 1), 1e-12) << l << k << q;
                const long n = 2 * l + 1;
                for (long i = 1; i <= n; ++i)
                    for (long j = 1; j <= n; ++j) {
                        // The matrices are real, so the Hermitian conjugate is the plain
                        // transpose, hence the swapped indices on the left.
                        EXPECT_NEAR(a(j, i), phase(q) * b(i, j), 1e-12);
                        if (a(i, j) != 0.0) {
                            EXPECT_EQ(i - j, q);  // only m_i = m_j + q
                        }
                    }
            }
}

TEST(BuildCkqMatrixPair, P2Q1) {
    DMatrix re, im;
    double norm = 0;
    buildCkqMatrixPair(1, 2, 1, re, im, norm);
    const double a = 0.3464102;
    // With C the matrix of the P2Q1 test above, the real part is C plus its transpose and the
    // imaginary part is C minus its transpose. So element (1, 2) is -a in the first and +a in the
    // second, as C(2, 1) = -a.
    const double wantRe[3][3] = {{0, -a, 0}, {-a, 0, a}, {0, a, 0}};
    const double wantIm[3][3] = {{0, a, 0}, {-a, 0, -a}, {0, a, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(re(i + 1, j + 1), wantRe[i][j], 1e-7) << i << j;
            EXPECT_NEAR(im(i + 1, j + 1), wantIm[i][j], 1e-7) << i << j;
        }
    // Half the sum of squares over both parts: they hold four elements of size a each, and 8 *
    // 0.12 / 2 = 0.48.
    EXPECT_NEAR(norm, 0.48, 1e-12);
}

TEST(BuildCkqMatrixPair, SymmetryAndQZero) {
    for (Int16 k = 0; k <= 6; k += 2)
        for (Int16 q = 0; q <= k; ++q) {
            DMatrix re, im, c, ci;
            double norm = 0, nc = 0;
            buildCkqMatrixPair(3, k, q, re, im, norm);
            buildCkqMatrix(3, k, q, c, ci, nc);
            for (long i = 1; i <= 7; ++i)
                for (long j = 1; j <= 7; ++j) {
                    // A symmetric real part and an antisymmetric imaginary part together make the
                    // complex matrix Hermitian.
                    EXPECT_NEAR(re(i, j), re(j, i), 1e-12);
                    EXPECT_NEAR(im(i, j), -im(j, i), 1e-12);
                    if (q == 0) {
                        EXPECT_EQ(im(i, j), 0.0);
                        // With q = 0 the matrix is its own transpose, so the sum doubles it and
                        // the difference vanishes.
                        EXPECT_NEAR(re(i, j), 2 * c(i, j), 1e-12);
                    }
                }
            // q = 0: (2 C)^2 / 2; q > 0: C(k)q and C(k)-q are orthogonal, each of norm nc.
            EXPECT_NEAR(norm, 2 * nc, 1e-12);
        }
}

TEST(BuildCkqMatrix, OddRankVanishes) {
    // Between two states of the same l the sum l + k + l must be even, so odd k gives zero for any
    // q.
    for (Int16 k : {1, 3, 5}) {
        DMatrix re, im;
        // Starts at 1 so that the first check fails unless the builder really writes the 0.
        double norm = 1;
        buildCkqMatrix(3, k, 1, re, im, norm);
        EXPECT_EQ(norm, 0.0);
        buildCkqMatrixPair(3, k, 0, re, im, norm);
        EXPECT_EQ(norm, 0.0);
        for (long i = 1; i <= 7; ++i)
            for (long j = 1; j <= 7; ++j) EXPECT_EQ(re(i, j), 0.0);
    }
}
