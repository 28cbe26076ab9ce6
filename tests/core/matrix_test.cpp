// matrix_test.cpp - dense matrix operations: Gauss-Jordan inversion, products,
// transposing copy, complex-to-real form, symmetric powers, Log Book print.
#include "core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/eigensym.h"
#include "core/logbook.h"

namespace {
// Fills the matrix row by row from index 1, so make(2, 3, {1, 2, 3, 4, 5, 6}) has m(2, 1) = 4. The
// list must hold at least r * c values, as the iterator is not checked against its end.
DMatrix make(long r, long c, std::initializer_list<double> rowMajor) {
    DMatrix m(r, c);
    auto it = rowMajor.begin();
    for (long i = 1; i <= r; ++i)
        for (long j = 1; j <= c; ++j) m(i, j) = *it++;
    return m;
}
}  // namespace

TEST(MatInverse, PivotsAndColumnSwap) {
    // The first diagonal element is 0, so elimination has to find its pivot elsewhere and undo the
    // exchange at the end. The inverse of {0, 2; 1, 0} is {0, 1; 0.5, 0}.
    DMatrix a = make(2, 2, {0, 2, 1, 0}), r(2, 2);
    matInverse(r, a, 2);
    EXPECT_DOUBLE_EQ(r(1, 1), 0.0);
    EXPECT_DOUBLE_EQ(r(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(r(2, 1), 0.5);
    EXPECT_DOUBLE_EQ(r(2, 2), 0.0);
}

TEST(MatInverse, SingularMatricesFail) {
    // Nothing is stored in z, so the test counts on a new DMatrix being singular as it stands.
    DMatrix z(3, 3), r(3, 3);
    EXPECT_THROW(matInverse(r, z, 3), SingularMatrix);
    // Rows 1 and 2 are equal: the matrix has no zero row at the start, and the pivot is lost only
    // during elimination.
    DMatrix e = make(3, 3, {1, 2, 3, 1, 2, 3, 0, 1, 5});
    EXPECT_THROW(matInverse(r, e, 3), ComputationAborted);
}

TEST(MatInverse, RandomMatrixTimesInverseIsIdentity) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> U(-1, 1);
    const long n = 12;
    // These two have a row and column 0, while matInverse is told to work on 1..n.
    DMatrix a(0, n, 0, n), r(0, n, 0, n), p(n, n);
    a(0, 0) = 99;  // index 0 is never read or written
    r(0, 0) = 77;
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) a(i, j) = U(rng);
    DMatrix keep = a;
    matInverse(r, a, static_cast<Int16>(n));
    // Exact comparison, index 0 included: the source must come back untouched, not just equal
    // within rounding.
    for (long i = 0; i <= n; ++i)
        for (long j = 0; j <= n; ++j) EXPECT_EQ(a(i, j), keep(i, j));
    EXPECT_EQ(r(0, 0), 77);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            double s = 0;
            // The product is summed here by hand so that an error in matMultiply cannot hide one
            // in the inverse.
            for (long k = 1; k <= n; ++k) s += a(i, k) * r(k, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-11);
        }
}

TEST(MatMultiply, RectangularAndReset) {
    DMatrix a = make(2, 3, {1, 2, 3, 4, 5, 6}), b = make(3, 2, {7, 8, 9, 10, 11, 12}), c(2, 2);
    // The old contents must be replaced, not added to: c(1, 1) is 1*7 + 2*9 + 3*11 = 58 and would
    // be 158 otherwise.
    c.fill(100);
    matMultiply(c, a, b);
    EXPECT_EQ(c(1, 1), 58);
    EXPECT_EQ(c(1, 2), 64);
    EXPECT_EQ(c(2, 1), 139);
    EXPECT_EQ(c(2, 2), 154);
}

TEST(MatCopy, WritesTheTranspose) {
    // The target needs the swapped dimensions, here 3 x 2 for a 2 x 3 source; t(3, 1) takes s(1,
    // 3) = 3.
    DMatrix s = make(2, 3, {1, 2, 3, 4, 5, 6}), t(3, 2);
    matCopy(t, s);
    for (long i = 1; i <= 3; ++i)
        for (long j = 1; j <= 2; ++j) EXPECT_EQ(t(i, j), s(j, i));
    DMatrix q = make(2, 2, {1, 2, 3, 4}), u(2, 2);
    matTranspose(u, q);
    EXPECT_EQ(u(1, 2), 3);
    EXPECT_EQ(u(2, 1), 2);
}

TEST(MatCopyBlock, RealFormOfComplex) {
    // A + iB becomes the real block matrix {A, -B; B, A}, so 2 + 5i gives {2, -5; 5, 2}.
    DMatrix a = make(1, 1, {2}), b = make(1, 1, {5}), m(2, 2);
    matCopyBlock(m, a, b);
    EXPECT_EQ(m(1, 1), 2);
    EXPECT_EQ(m(1, 2), -5);
    EXPECT_EQ(m(2, 1), 5);
    EXPECT_EQ(m(2, 2), 2);
    // The full form of a 2 x 2 pair is 4 x 4. In a 3 x 3 target row and column 4 are dropped, and
    // small(3, 3) is a2(1, 1) from the lower right block.
    DMatrix small(3, 3);  // elements outside are skipped
    DMatrix a2 = make(2, 2, {1, 2, 3, 4}), b2 = make(2, 2, {5, 6, 7, 8});
    EXPECT_NO_THROW(matComplexToReal(small, a2, b2));
    EXPECT_EQ(small(1, 3), -5);
    EXPECT_EQ(small(3, 1), 5);
    EXPECT_EQ(small(3, 3), 1);
}

TEST(MatSimple, ZeroIdentityAddScaled) {
    DMatrix a = make(2, 2, {1, 2, 3, 4}), b = make(2, 2, {4, 3, 2, 1}), c(2, 2);
    // c = 2a - b, so c(1, 1) = 2*1 - 4 = -2 and c(2, 2) = 2*4 - 1 = 7.
    matAddScaled(c, a, b, 2, -1);
    EXPECT_EQ(c(1, 1), -2);
    EXPECT_EQ(c(2, 2), 7);
    matIdentity(c);
    EXPECT_EQ(c(1, 1), 1);
    EXPECT_EQ(c(1, 2), 0);
    matZero(a);
    EXPECT_EQ(a(2, 2), 0);
    Array3<double> t;
    t.redim(0, 2, 0, 2, 0, 2);
    // The arrays start at index 0 but matZero3 leaves element (0, 0, 0) alone, so the 3 stored
    // there survives.
    for (long i = 0; i <= 2; ++i) t(i, i, i) = 3;
    matZero3(t);
    EXPECT_EQ(t(0, 0, 0), 3);
    EXPECT_EQ(t(2, 2, 2), 0);
}

TEST(MatPower, SquareRootAndInverse) {
    DMatrix s = make(2, 2, {4, 0, 0, 9}), r(2, 2);
    matPower(r, s, 0.5);
    EXPECT_NEAR(r(1, 1), 2, 1e-12);
    EXPECT_NEAR(r(2, 2), 3, 1e-12);
    EXPECT_NEAR(r(1, 2), 0, 1e-12);

    std::mt19937 rng(5);
    std::uniform_real_distribution<double> U(-1, 1);
    const long n = 6;
    DMatrix b(n, n), a(n, n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) b(i, j) = U(rng);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            // Adding the identity to B^T B keeps the eigenvalues at 1 or above, so the power -1
            // exists whatever the random numbers are.
            double x = (i == j) ? 1.0 : 0.0;
            for (long k = 1; k <= n; ++k) x += b(k, i) * b(k, j);
            a(i, j) = x;  // positive definite
        }
    // matPower overwrites its source, so the check of the product needs this copy.
    DMatrix keep = a, inv(n, n);
    matPower(inv, a, -1.0);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            double x = 0;
            for (long k = 1; k <= n; ++k) x += keep(i, k) * inv(k, j);
            EXPECT_NEAR(x, i == j ? 1.0 : 0.0, 1e-10);
            if (i != j) {
                EXPECT_NEAR(a(i, j), 0.0, 1e-10);  // S comes back diagonalised
            }
        }
}

TEST(MatPower, NoRealPowerFailsAndNonSquareIsLeftAlone) {
    // The eigenvalue -4 has no real square root, and below the eigenvalue 0 has no power -1; both
    // end in the same exception.
    DMatrix s = make(2, 2, {-4, 0, 0, 9}), r(2, 2);
    EXPECT_THROW(matPower(r, s, 0.5), ComputationAborted);
    DMatrix z = make(2, 2, {0, 0, 0, 1});
    EXPECT_THROW(matPower(r, z, -1.0), ComputationAborted);
    // A non-square source raises no exception: the call returns with the 8s in the result and the
    // source as they were.
    DMatrix ns = make(2, 3, {1, 2, 3, 4, 5, 6}), rr(2, 3);
    rr.fill(8);
    matPower(rr, ns, 2.0);
    EXPECT_EQ(rr(1, 1), 8);
    EXPECT_EQ(ns(1, 1), 1);
}

TEST(PrintMatrix, WritesRowsToTheLogBook) {
    ScopedMemoryLogBook log;
    DMatrix m = make(1, 2, {1, 2});
    printMatrix(m, "##0.00");
    // Four decimals are written although the pattern passed has two. Two blanks follow each value,
    // the last one too.
    EXPECT_EQ(log.book.text(), " 1.0000   2.0000  \r\n");
}

TEST(PrintMatrix, SilentWhileLoggingIsOff) {
    ScopedMemoryLogBook log;
    // A tag that reads as 0 switches printMatrix off, whereas MPRINT writes regardless of the
    // switch.
    log.book.setTag("0");
    DMatrix m = make(1, 2, {1, 2});
    printMatrix(m, "");
    EXPECT_EQ(log.book.text(), "");
}
