// eigensym_test.cpp - the real symmetric eigen-solver: residuals, orthonormality,
// known spectra, ascending order, print-out, and the no-convergence stop.
#include "core/eigensym.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <unistd.h>
#include <algorithm>
#include <string>

#include "core/errors.h"
#include "core/logbook.h"
#include "platform/prompt.h"
#include "eigenfixtures.h"
#include "support/scratchdir.h"

namespace {

// Each draw goes to both (i, j) and (j, i), so the matrix is exactly symmetric and a test may read
// either triangle. The seed fixes the draws, so a failure can be repeated.
DMatrix randomSymmetric(long n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(-1, 1);
    DMatrix a(n, n);
    for (long j = 1; j <= n; ++j)
        for (long i = j; i <= n; ++i) a(i, j) = a(j, i) = U(rng);
    return a;
}

// max |A v - lambda v| and max |V'V - I| for the solver's output.
void checkDecomposition(const DMatrix& a, const DMatrix& v, const DArray& d, long n, double tol) {
    double res = 0, orth = 0, scale = 0;
    // The largest |eigenvalue| scales the residual bound below; a spectrum smaller than 1 is still
    // held to plain tol.
    for (long k = 1; k <= n; ++k) scale = std::max(scale, std::fabs(d(k)));
    for (long k = 1; k <= n; ++k) {
        for (long i = 1; i <= n; ++i) {
            double s = 0;
            // Only the lower triangle of a is read, as the solver does, so a matrix filled just
            // there can be checked too.
            for (long j = 1; j <= n; ++j) s += (j <= i ? a(i, j) : a(j, i)) * v(j, k);
            res = std::max(res, std::fabs(s - d(k) * v(i, k)));
        }
        // V'V is symmetric, so the pairs with l >= k cover it; l == k tests unit length.
        for (long l = k; l <= n; ++l) {
            double s = 0;
            for (long i = 1; i <= n; ++i) s += v(i, k) * v(i, l);
            orth = std::max(orth, std::fabs(s - (k == l ? 1.0 : 0.0)));
        }
        if (k > 1) {
            EXPECT_LE(d(k - 1), d(k));
        }
    }
    EXPECT_LT(res, tol * std::max(1.0, scale));
    EXPECT_LT(orth, tol);
}

std::string tempName(const std::string& stem) {
    // Static, so one directory is made at the first call and serves all later ones. Tests
    // therefore need different stems to keep their files apart.
    static const testsupport::ScratchDir dir("eigensym");
    return dir.file(stem + ".txt");
}

}  // namespace

// The solver works in place: the matrix goes in through a and the eigenvectors come out in its
// columns, here the single component 1.
TEST(EigenSym, OrderOne) {
    DMatrix a(1, 1);
    a(1, 1) = -2.5;
    DArray d(1);
    eigenSym(a, d, 1, "");
    EXPECT_EQ(d(1), -2.5);
    EXPECT_EQ(a(1, 1), 1.0);
}

TEST(EigenSym, TwoByTwo) {
    DMatrix a(2, 2);
    a(1, 1) = a(2, 2) = 2;
    a(2, 1) = 1;
    a(1, 2) = 1;
    DArray d(2);
    eigenSym(a, d, 2, "");
    EXPECT_NEAR(d(1), 1.0, 1e-14);
    EXPECT_NEAR(d(2), 3.0, 1e-14);
    // Column 1 belongs to eigenvalue 1 and is (1, -1)/sqrt(2), column 2 to eigenvalue 3 and is (1,
    // 1)/sqrt(2). In column 1 both components are equally large, and the first one is the positive
    // one.
    EXPECT_NEAR(a(1, 1), 0.7071068, 1e-7);
    EXPECT_NEAR(a(2, 1), -0.7071068, 1e-7);
    EXPECT_NEAR(a(1, 2), 0.7071068, 1e-7);
    EXPECT_NEAR(a(2, 2), 0.7071068, 1e-7);
}

TEST(EigenSym, DiagonalGivesUnitVectorsInAscendingOrder) {
    DMatrix a(3, 3);
    a(1, 1) = 3;
    a(2, 2) = 1;
    a(3, 3) = 2;
    DArray d(3);
    eigenSym(a, d, 3, "");
    EXPECT_EQ(d(1), 1);
    EXPECT_EQ(d(2), 2);
    EXPECT_EQ(d(3), 3);
    // The diagonal 3, 1, 2 sorts to 1, 2, 3, which sit in rows 2, 3, 1; so column 1 has its 1 in
    // row 2, column 2 in row 3 and column 3 in row 1.
    const double want[3][3] = {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}};  // rows i, columns k
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(std::fabs(a(i + 1, k + 1)), want[i][k]) << i << k;
}

TEST(EigenSym, OnlyTheLowerTriangleCounts) {
    DMatrix a = randomSymmetric(9, 11), b = a;
    for (long j = 2; j <= 9; ++j)
        for (long i = 1; i < j; ++i) b(i, j) = 1000.0 + i * j;  // junk above the diagonal
    DArray da(9), db(9);
    eigenSym(a, da, 9, "");
    eigenSym(b, db, 9, "");
    for (long i = 1; i <= 9; ++i) {
        // Exact equality, not a tolerance: a single read of the junk, such as b(1, 2) = 1002,
        // would change the results.
        EXPECT_EQ(da(i), db(i));
        for (long j = 1; j <= 9; ++j) EXPECT_EQ(a(i, j), b(i, j));
    }
}

TEST(EigenSym, RandomMatricesResidualsAndOrthonormality) {
    for (long n : {2L, 3L, 10L, 57L, 200L}) {
        DMatrix a = randomSymmetric(n, static_cast<unsigned>(n)), v = a;
        DArray d(n);
        eigenSym(v, d, static_cast<Int16>(n), "");
        checkDecomposition(a, v, d, n, 1e-12);
        // The trace equals the sum of the eigenvalues, a check that needs no vectors and shows a
        // value lost or returned twice.
        double trace = 0, sum = 0;
        for (long i = 1; i <= n; ++i) {
            trace += a(i, i);
            sum += d(i);
        }
        EXPECT_NEAR(trace, sum, 1e-11 * n);
    }
}

TEST(EigenSym, KnownSpectrumOfTheSecondDifferenceMatrix) {
    const long n = 120;
    // Row 0 and column 0 lie outside the solve, which must work on 1..n whatever the lower bound
    // is; the check of a(0, 0) at the end shows that the corner stays untouched.
    DMatrix a(0, n, 0, n);  // caller's array from 0, as callers declare it
    for (long i = 1; i <= n; ++i) {
        a(i, i) = 2;
        if (i > 1) a(i, i - 1) = -1;
    }
    DArray d(n);
    eigenSym(a, d, static_cast<Int16>(n), "");
    const double pi = std::acos(-1.0);
    // The cosine falls as k grows from 1 to n, so the formula gives the values already in
    // ascending order.
    for (long k = 1; k <= n; ++k) {
        EXPECT_NEAR(d(k), 2 - 2 * std::cos(k * pi / (n + 1)), 1e-12);
        // eigenvector sin(i k pi/(n+1)) up to sign and norm
        const double s = std::sqrt(2.0 / (n + 1));
        // sin(k pi/(n+1)) is positive for every k from 1 to n, so the sign of the first component
        // alone tells whether the solver's vector is the formula's or its negative.
        const double sign = (a(1, k) >= 0) ? 1 : -1;
        for (long i = 1; i <= n; i += 17) EXPECT_NEAR(a(i, k), sign * s * std::sin(i * k * pi / (n + 1)), 1e-10);
    }
    EXPECT_EQ(a(0, 0), 0.0);
}

TEST(EigenSym, GivenSpectrumWithDegeneracy) {
    // A = Q diag(lambda) Q' with Q from Householder reflections; lambda has equal values.
    const long n = 40;
    std::mt19937 rng(99);
    std::normal_distribution<double> N(0, 1);
    DMatrix q(n, n);
    for (long i = 1; i <= n; ++i) q(i, i) = 1;
    for (int r = 0; r < 3; ++r) {
        std::vector<double> u(n + 1);
        double nn = 0;
        for (long i = 1; i <= n; ++i) nn += (u[i] = N(rng)) * u[i];
        // Applies the reflection I - 2 u u'/(u'u) to q column by column without forming it; q
        // stays orthogonal, so A has exactly the chosen spectrum up to rounding.
        for (long j = 1; j <= n; ++j) {
            double s = 0;
            for (long i = 1; i <= n; ++i) s += u[i] * q(i, j);
            for (long i = 1; i <= n; ++i) q(i, j) -= 2 * u[i] * s / nn;
        }
    }
    std::vector<double> lam(n + 1);
    // Every fourth value is 5, ten equal ones in all. The other thirty are distinct, from -2.75 at
    // i = 1 to 6.75 at i = 39, and none is 5, since -3 + 0.25 i reaches 5 only at i = 32, itself a
    // multiple of 4.
    for (long i = 1; i <= n; ++i) lam[i] = (i % 4 == 0) ? 5.0 : -3.0 + 0.25 * i;
    DMatrix a(n, n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            double s = 0;
            for (long k = 1; k <= n; ++k) s += q(i, k) * lam[k] * q(j, k);
            a(i, j) = s;
        }
    DMatrix v = a;
    DArray d(n);
    eigenSym(v, d, static_cast<Int16>(n), "");
    // lam counts from 1, so its unused element 0 must be left out of the sorted copy.
    std::vector<double> sorted(lam.begin() + 1, lam.end());
    std::sort(sorted.begin(), sorted.end());
    for (long k = 1; k <= n; ++k) EXPECT_NEAR(d(k), sorted[k - 1], 1e-12);
    checkDecomposition(a, v, d, n, 1e-12);
}

// All eigenvalues are equal here, so any orthonormal basis would solve the problem; the test
// demands the unit vectors themselves, in order and with positive sign.
TEST(EigenSym, IdentityKeepsTheOrderOfEqualEigenvalues) {
    const long n = 6;
    DMatrix a(n, n);
    for (long i = 1; i <= n; ++i) a(i, i) = 1;
    DArray d(n);
    eigenSym(a, d, static_cast<Int16>(n), "");
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) EXPECT_EQ(a(i, j), i == j ? 1.0 : 0.0);
}

TEST(EigenSym, NulWritesNothing) {
    ScopedMemoryLogBook log;
    // An empty name and the nul device, in any mix of cases, ask for no print-out, and then the
    // Log Book gets no line either.
    for (const char* name : {"", "nul:", "NUL:", "Nul:"}) {
        DMatrix a = randomSymmetric(4, 1);
        DArray d(4);
        eigenSym(a, d, 4, name);
    }
    EXPECT_EQ(log.book.text(), "");
}

TEST(EigenSym, PrintOut) {
    ScopedMemoryLogBook log;
    const std::string path = tempName("tessalin_eigensym_print_");
    DMatrix a(2, 2);
    a(1, 1) = 2;
    a(2, 2) = 2;
    a(2, 1) = 1;
    DArray d(2);
    eigenSym(a, d, 2, path);
    EXPECT_NE(log.book.text().find("Eigenvalues print out###"), std::string::npos);
    // Binary mode keeps the \r\n pairs as written, which the line count and the text searches
    // below depend on.
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);
    int lines = 0;
    for (std::size_t p = all.find("\r\n"); p != std::string::npos; p = all.find("\r\n", p + 2)) ++lines;
    // One heading line and four more for order 2. The heading is 25 characters plus \r\n, so the
    // first eigenvalue's lines begin at offset 27.
    EXPECT_EQ(lines, 2 * 2 + 1);
    EXPECT_EQ(all.substr(0, 27), std::string("eigenvalue    eigenvector\r\n"));
    EXPECT_NE(all.find("     0.7071068   -0.7071068   \r\n"), std::string::npos) << all;
    EXPECT_EQ(all.substr(27, 5), " 1   ") << all;
}

TEST(EigenSym, PrintsComponentsWithSevenDecimals) {
    const std::string path = tempName("tessalin_eigensym_digits_");
    DMatrix b(1, 1);
    b(1, 1) = 12.25;
    DArray e(1);
    eigenSym(b, e, 1, path);
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);
    EXPECT_NE(all.find("     1.0000000   \r\n"), std::string::npos) << all;
    EXPECT_NE(all.find(" 12.25 "), std::string::npos) << all;
}

TEST(AskContinue, YesReturnsNoAborts) {
    platform::ScopedScriptedPrompts prompts;
    prompts.script.pushAnswer(platform::Answer::Yes);
    EXPECT_NO_THROW(askContinue());
    // The second answer is queued only after the first has been used. The question that ends in
    // the exception is recorded as well, hence two entries below.
    prompts.script.pushAnswer(platform::Answer::No);
    EXPECT_THROW(askContinueMsg("Go on?"), ComputationAborted);
    ASSERT_EQ(prompts.script.shown().size(), 2u);
    EXPECT_EQ(prompts.script.shown()[0].text, "Continue?");
    EXPECT_EQ(prompts.script.shown()[0].title, "Continue");
    EXPECT_EQ(prompts.script.shown()[0].buttons, platform::Buttons::YesNo);
    EXPECT_EQ(prompts.script.shown()[1].text, "Go on?");
    EXPECT_EQ(prompts.script.shown()[1].title, "Continue");
}

using eigentest::nonConvergent;

TEST(EigenSym, NoConvergenceStopsWithoutAskingAndNamesTheEigenvalue) {
    DMatrix a = nonConvergent();
    // d has the full length, so the NaN is the only thing that can stop this solve.
    DArray d(4);
    eigentest::expectStopAtTheNonFiniteRow([&] { eigenSym(a, d, 4, ""); });
}

TEST(EigenSym, ArraysSmallerThanTheOrderFail) {
    DMatrix a(3, 3);
    // The matrix fits order 3 and only d is too short, so the exception comes from the eigenvalue
    // array.
    DArray d(2);
    EXPECT_THROW(eigenSym(a, d, 3, ""), std::out_of_range);
}

TEST(EigenSym, PrintFileThatCannotBeCreatedFails) {
    DMatrix a(2, 2);
    a(1, 1) = 1;
    DArray d(2);
    EXPECT_THROW(eigenSym(a, d, 2, "/nonexistent-folder-of-tessalin/print.txt"), ComputationAborted);
    // The solve is finished before the file is opened, so d already holds the sorted diagonal 0, 1
    // when the exception leaves the solver.
    EXPECT_EQ(d(1), 0.0);  // the eigenvalues are there all the same
    EXPECT_EQ(d(2), 1.0);
}

// Above order 2000 the solve takes the library's other driver: the same promises hold there
// (a few columns checked: residual, unit length, orthogonality, ascending values, the sign).
TEST(EigenSym, LargeOrderKeepsEveryPromise) {
    const long n = 2050;
    const DMatrix a = randomSymmetric(n, 2050);
    DMatrix v = a;
    DArray d(n);
    eigenSym(v, d, static_cast<Int16>(n), "");
    double trace = 0, sum = 0;
    for (long i = 1; i <= n; ++i) {
        trace += a(i, i);
        sum += d(i);
        if (i > 1) EXPECT_LE(d(i - 1), d(i));
    }
    EXPECT_NEAR(trace, sum, 1e-10 * n);
    // Both ends of the spectrum and one column inside. Each residual costs n * n products, about
    // 4.2 million, where checking all 2050 columns would take over 8 billion.
    for (long k : {1L, 2L, 777L, 2049L, 2050L}) {
        double res = 0, norm = 0, top = 0;
        long at = 1;
        for (long i = 1; i <= n; ++i) {
            double s = 0;
            for (long j = 1; j <= n; ++j) s += a(i, j) * v(j, k);
            res = std::max(res, std::fabs(s - d(k) * v(i, k)));
            norm += v(i, k) * v(i, k);
            // A later component replaces the top only if it is larger by more than one part in a
            // million, so among components equal up to rounding the first one decides the sign.
            if (std::fabs(v(i, k)) > top * (1 + 1e-6)) top = std::fabs(v(i, k)), at = i;
        }
        EXPECT_LT(res, 1e-11 * n) << k;
        EXPECT_NEAR(norm, 1.0, 1e-12) << k;
        EXPECT_GT(v(at, k), 0.0) << k;
        double dot = 0;
        // Each chosen column is tested against its right neighbour; the last has none and wraps
        // round to column 1.
        for (long i = 1; i <= n; ++i) dot += v(i, k) * v(i, k == n ? 1 : k + 1);
        EXPECT_LT(std::fabs(dot), 1e-12) << k;
    }
}
