// hermitianeigen_test.cpp - the complex Hermitian eigen-solver: the packed layout,
// residuals and unit length in double precision, the phase of every vector, the real
// 2n x 2n embedding, modes, the release of the packed matrix, print-out and the
// no-convergence stop.
#include "core/hermitianeigen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <unistd.h>

#include "core/eigensym.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "core/matrix.h"
#include "platform/prompt.h"
#include "eigenfixtures.h"
#include "support/scratchdir.h"

namespace {

using cd = std::complex<double>;

// Reference form of the test matrix with both triangles stored. Access is 1-based as in the
// solver's arrays: for n = 3, H(2, 1) is h[3].
struct Hermitian {
    long n;
    std::vector<cd> h;  // row-major full matrix
    cd operator()(long r, long c) const { return h[(r - 1) * n + (c - 1)]; }
};

Hermitian randomHermitian(long n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> U(-1, 1);
    Hermitian H{n, std::vector<cd>(n * n)};
    for (long r = 1; r <= n; ++r)
        for (long c = r; c <= n; ++c) {
            // The diagonal of a Hermitian matrix is real, so it gets one draw and a zero imaginary
            // part. Only the upper triangle is drawn; the element below is its conjugate.
            const cd v = (r == c) ? cd(U(rng), 0) : cd(U(rng), U(rng));
            H.h[(r - 1) * n + (c - 1)] = v;
            H.h[(c - 1) * n + (r - 1)] = std::conj(v);
        }
    return H;
}

// Converts to the solver's input layout: real parts for r <= c, imaginary parts of the lower
// elements for r > c. H(2, 1) = i thus becomes m(2, 1) = 1, while the imaginary part of H(1, 2) is
// implied with the opposite sign.
DMatrix pack(const Hermitian& H) {
    DMatrix m(H.n, H.n);
    for (long r = 1; r <= H.n; ++r)
        for (long c = 1; c <= H.n; ++c) m(r, c) = (r <= c) ? H(r, c).real() : H(r, c).imag();
    return m;
}

// Checks a solution against the unpacked matrix, so it needs no second solver. z(1, k, j) and z(2,
// k, j) are the real and imaginary parts of component k of vector j, which belongs to d(j).
void checkVectors(const Hermitian& H, const DArray& d, const Array3<double>& z, double tol) {
    const long n = H.n;
    // The largest eigenvalue magnitude, but at least 1, so that the residual limit does not shrink
    // to nothing for a matrix with small eigenvalues.
    double scale = 1;
    for (long k = 1; k <= n; ++k) scale = std::max(scale, std::fabs(d(k)));
    for (long j = 1; j <= n; ++j) {
        if (j > 1) {
            EXPECT_LE(d(j - 1), d(j));
        }
        double norm = 0, res = 0;
        // std::norm is the squared magnitude, so the sum is the squared length and no root is
        // needed to compare it with 1.
        for (long k = 1; k <= n; ++k) norm += std::norm(cd(z(1, k, j), z(2, k, j)));
        EXPECT_NEAR(norm, 1.0, 10 * tol) << j;
        // The component of largest magnitude (the first among equal ones) is real and positive.
        long top = 1;
        // A later component takes over only if it is larger by more than one part in a million.
        // Without this margin, rounding between equally large components could pick a different
        // one from the solver's.
        for (long k = 2; k <= n; ++k)
            if (std::abs(cd(z(1, k, j), z(2, k, j))) > std::abs(cd(z(1, top, j), z(2, top, j))) * (1 + 1e-6)) top = k;
        // Compared exactly: a tiny imaginary remainder from the rotation of the phase would fail
        // here.
        EXPECT_EQ(z(2, top, j), 0.0) << j;
        EXPECT_GT(z(1, top, j), 0.0) << j;
        // The residual is the largest component of H v - d v over all rows. Its limit grows with
        // the eigenvalue scale and the root of n; for n = 150 and tol = 1e-13 it is about 1.2e-12
        // times the scale.
        for (long r = 1; r <= n; ++r) {
            cd s = 0;
            for (long k = 1; k <= n; ++k) s += H(r, k) * cd(z(1, k, j), z(2, k, j));
            res = std::max(res, std::abs(s - d(j) * cd(z(1, r, j), z(2, r, j))));
        }
        EXPECT_LT(res, tol * scale * std::sqrt(static_cast<double>(n))) << j;
    }
    // Orthogonality of a few pairs.
    for (long j = 1; j < n; j += std::max(1L, n / 7)) {
        // The complex inner product conjugates the first vector. Pairs are neighbours j and j + 1,
        // whose eigenvalues lie next to each other. For n = 150 the step is 21, giving pairs 1-2,
        // 22-23 and so on; for n below 7 the quotient is 0 and the max keeps the step at 1, so the
        // loop advances.
        cd s = 0;
        for (long k = 1; k <= n; ++k) s += std::conj(cd(z(1, k, j), z(2, k, j))) * cd(z(1, k, j + 1), z(2, k, j + 1));
        EXPECT_LT(std::abs(s), 10 * tol * std::sqrt(static_cast<double>(n)));
    }
}

// Each spill test watches a temporary folder of its own: tests run side by side as separate
// processes, and another test's spill file in the shared folder is no leak of this one.
struct PrivateTempFolder {
    PrivateTempFolder() {
        const char* t = std::getenv("TMPDIR");
        // The value is copied into a string because the setenv call below may invalidate the
        // pointer that getenv returned. hadOne tells a variable that was unset from one that was
        // set but empty.
        if (t) keep = t, hadOne = true;
        folder = testsupport::makeScratchFolder("spilltest");
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~PrivateTempFolder() {
        if (hadOne) ::setenv("TMPDIR", keep.c_str(), 1);
        else ::unsetenv("TMPDIR");
        // With the error_code a failed removal is ignored instead of being thrown out of the
        // destructor. TMPDIR is put back first, so it does not name a deleted folder.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    std::string keep;
    bool hadOne = false;
};

// Returns full paths in a set, so two listings compare equal whatever order the directory gives.
// Both must be taken under the same TMPDIR, hence after the PrivateTempFolder is made.
std::set<std::string> spillFiles() {
    std::set<std::string> out;
    // The temporary folder as the solver sees it: a PrivateTempFolder's own.
    for (auto& e : std::filesystem::directory_iterator(testsupport::sharedTempFolder()))
        if (e.path().filename().string().find("HEIGEN") != std::string::npos) out.insert(e.path().string());
    return out;
}

// Lowers the global order above which the solver spills its packed matrix, so that small matrices
// take that path. The initialiser saves the old value before the body overwrites it, and the
// destructor restores it.
struct SpillOrder {
    explicit SpillOrder(long n) : keep(hermitianEigenSpillOrder) { hermitianEigenSpillOrder = n; }
    ~SpillOrder() { hermitianEigenSpillOrder = keep; }
    long keep;
};

}  // namespace

TEST(HermitianEigen, OrderOne) {
    DMatrix m(1, 1);
    m(1, 1) = 4.5;
    DArray d(1);
    Array3<double> z;
    hermitianEigen(m, d, z, 1, "", 0);
    EXPECT_EQ(d(1), 4.5);
    EXPECT_EQ(z(1, 1, 1), 1.0f);
    EXPECT_EQ(z(2, 1, 1), 0.0f);
}

TEST(HermitianEigen, TwoByTwoWithImaginaryCoupling) {
    DMatrix m(2, 2);
    m(1, 1) = m(2, 2) = 1;
    m(1, 2) = 0;
    m(2, 1) = 1;  // H(2, 1) = i, H(1, 2) = -i
    DArray d(2);
    // Starts with the wrong size on purpose: the solver has to give it the bounds 2, 2, 2, which
    // are asserted before any element is read.
    Array3<double> z(1, 1, 1);
    hermitianEigen(m, d, z, 2, "", 0);
    // The trace is 2 and the determinant 1 - (i)(-i) = 0, so the eigenvalues are 0 and 2.
    EXPECT_NEAR(d(1), 0.0, 1e-14);
    EXPECT_NEAR(d(2), 2.0, 1e-14);
    ASSERT_EQ(z.ubound(1), 2);
    ASSERT_EQ(z.ubound(2), 2);
    ASSERT_EQ(z.ubound(3), 2);
    // (1, -i)/sqrt(2) and (1, i)/sqrt(2): both components equally large, the first made real
    // and positive.
    const double r = std::sqrt(0.5);
    EXPECT_NEAR(z(1, 1, 1), r, 1e-15);
    EXPECT_EQ(z(2, 1, 1), 0.0);
    EXPECT_NEAR(z(1, 2, 1), 0, 1e-15);
    EXPECT_NEAR(z(2, 2, 1), -r, 1e-15);
    EXPECT_NEAR(z(1, 1, 2), r, 1e-15);
    EXPECT_EQ(z(2, 1, 2), 0.0);
    EXPECT_NEAR(z(1, 2, 2), 0, 1e-15);
    EXPECT_NEAR(z(2, 2, 2), r, 1e-15);
}

TEST(HermitianEigen, DiagonalGivesAscendingUnitVectors) {
    DMatrix m(0, 4, 0, 4);  // declared from 0, as callers do
    m(1, 1) = 3;
    m(2, 2) = -1;
    m(3, 3) = 2;
    m(4, 4) = 0.5;
    DArray d(4);
    Array3<double> z;
    hermitianEigen(m, d, z, 4, "", 0);
    const double want[4] = {-1, 0.5, 2, 3};
    // pos names the diagonal place each sorted value came from: the smallest, -1, stands at 2, so
    // vector 1 has its only nonzero component there.
    const long pos[4] = {2, 4, 3, 1};
    for (long j = 1; j <= 4; ++j) {
        EXPECT_EQ(d(j), want[j - 1]);
        for (long k = 1; k <= 4; ++k) EXPECT_EQ(std::fabs(z(1, k, j)), k == pos[j - 1] ? 1.0f : 0.0f);
    }
    EXPECT_EQ(m(1, 1), 3);  // diagonal unchanged
}

TEST(HermitianEigen, RealSymmetricGivesRealVectors) {
    Hermitian H = randomHermitian(30, 4);
    // With the imaginary parts gone the matrix is real symmetric, and the solver must then return
    // imaginary parts of exactly 0, not just small ones.
    for (auto& v : H.h) v = cd(v.real(), 0);
    for (long r = 1; r <= 30; ++r)
        for (long c = 1; c < r; ++c) H.h[(r - 1) * 30 + (c - 1)] = H(c, r);
    DMatrix m = pack(H);
    DArray d(30);
    Array3<double> z;
    hermitianEigen(m, d, z, 30, "", 0);
    for (long j = 1; j <= 30; ++j)
        for (long k = 1; k <= 30; ++k) EXPECT_EQ(z(2, k, j), 0.0);
    checkVectors(H, d, z, 1e-13);
}

TEST(HermitianEigen, RandomMatricesAgainstTheRealEmbedding) {
    for (long n : {3L, 17L, 64L, 150L}) {
        Hermitian H = randomHermitian(n, static_cast<unsigned>(100 + n));
        DMatrix m = pack(H);
        DArray d(n);
        Array3<double> z;
        hermitianEigen(m, d, z, static_cast<Int16>(n), "", 0);
        checkVectors(H, d, z, 1e-13);

        // (Re -Im; Im Re) has every eigenvalue of H twice.
        DMatrix re(n, n), im(n, n), big(2 * n, 2 * n);
        for (long r = 1; r <= n; ++r)
            for (long c = 1; c <= n; ++c) {
                re(r, c) = H(r, c).real();
                im(r, c) = H(r, c).imag();
            }
        matCopyBlock(big, re, im);
        DArray e(2 * n);
        eigenSym(big, e, static_cast<Int16>(2 * n), "");
        // Both lists ascend, so the doubled eigenvalues stand side by side: d(2) is compared with
        // e(3) and e(4). The limit grows with n, reaching 1.5e-10 for n = 150.
        for (long k = 1; k <= n; ++k) {
            EXPECT_NEAR(d(k), e(2 * k - 1), 1e-12 * n);
            EXPECT_NEAR(d(k), e(2 * k), 1e-12 * n);
        }
    }
}

TEST(HermitianEigen, ModeTwoAndThreeGiveValuesOnly) {
    DMatrix m(3, 3);
    m(1, 1) = 3;
    m(2, 2) = 1;
    m(3, 3) = 2;
    DArray d(3);
    Array3<double> z(1, 1, 1);
    // A marker: modes 2 and 3 must leave both the size and the content of the vector array alone.
    z(1, 1, 1) = 7;
    // Copied before the first solve, so that mode 3 gets the input as it was and not what mode 2
    // left in m.
    DMatrix m2 = m;
    hermitianEigen(m, d, z, 3, "", 2);
    EXPECT_EQ(d(1), 1);
    EXPECT_EQ(d(2), 2);
    EXPECT_EQ(d(3), 3);
    EXPECT_EQ(z.ubound(2), 1);
    EXPECT_EQ(z(1, 1, 1), 7.0f);
    hermitianEigen(m2, d, z, 3, "", 3);
    EXPECT_EQ(d(1), 1);  // the library's order, ascending
    EXPECT_EQ(d(2), 2);
    EXPECT_EQ(d(3), 3);
    EXPECT_EQ(z(1, 1, 1), 7.0f);
}

TEST(HermitianEigen, ReleasesThePackedMatrixAboveTheOrderAndLeavesNoFile) {
    const long n = 45;
    Hermitian H = randomHermitian(n, 21);
    DMatrix m1 = pack(H), m2 = pack(H);
    DArray d1(n), d2(n);
    Array3<double> z1, z2;
    // Solved under the usual spill order, as the reference for the run that spills.
    hermitianEigen(m1, d1, z1, static_cast<Int16>(n), "", 0);
    PrivateTempFolder privateTemp;
    const auto before = spillFiles();
    {
        // Order 45 is above 40, so this solve spills. The inner block restores the usual order
        // before the results are checked.
        SpillOrder low(40);
        hermitianEigen(m2, d2, z2, static_cast<Int16>(n), "", 1);
    }
    EXPECT_EQ(spillFiles(), before);  // removed again
    // The caller's matrix is given up on this path: it comes back as a single zero element, so its
    // packed values can't be used after the call.
    EXPECT_EQ(m2.ubound(1), 1);
    EXPECT_EQ(m2.ubound(2), 1);
    EXPECT_EQ(m2(1, 1), 0.0);
    for (long k = 1; k <= n; ++k) EXPECT_NEAR(d1(k), d2(k), 1e-13 * n);
    checkVectors(H, d2, z2, 1e-13);
    EXPECT_EQ(m1.ubound(1), n);  // no spill at or below the order
}

TEST(HermitianEigen, NulWritesNothingAndAPathGetsThePrintOut) {
    ScopedMemoryLogBook log;
    for (const char* name : {"", "nul:", "NUL:"}) {
        DMatrix m = pack(randomHermitian(3, 2));
        DArray d(3);
        Array3<double> z;
        hermitianEigen(m, d, z, 3, name, 0);
    }
    EXPECT_EQ(log.book.text(), "");
    const testsupport::ScratchDir scratch("heigenprint");
    const std::string path = scratch.file("print.txt");
    DMatrix m(2, 2);
    m(1, 1) = m(2, 2) = 1;
    m(2, 1) = 1;
    DArray d(2);
    Array3<double> z;
    // The same m is solved again below without being refilled, so the -0.7071068 expected in the
    // print-out also depends on this call leaving the coupling in m(2, 1) intact.
    hermitianEigen(m, d, z, 2, path, 1);  // mode 1: no print-out
    EXPECT_FALSE(std::filesystem::exists(path));
    hermitianEigen(m, d, z, 2, path, 0);
    EXPECT_EQ(log.book.text(), "Eigenvalues and eigenvectors  print out ##\r\n");
    // Binary mode keeps the line ends as written, which the count of \r\n needs.
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(path);
    int lines = 0;
    for (std::size_t p = all.find("\r\n"); p != std::string::npos; p = all.find("\r\n", p + 2)) ++lines;
    // Two line ends belong to the heading, which opens with an empty line, and three to each of
    // the two eigenvectors: 8 in all.
    EXPECT_EQ(lines, 2 + 3 * 2);
    EXPECT_EQ(all.substr(0, 29), "\r\neigenvalue    eigenvector\r\n");
    EXPECT_NE(all.find("Statevector:  1   "), std::string::npos) << all;
    // The second component of the first vector, 0 - i/sqrt(2), as in the two by two test above.
    EXPECT_NE(all.find("     0.0000000 -0.7071068 \r\n"), std::string::npos) << all;
}

using eigentest::nonConvergent;

TEST(HermitianEigen, NoConvergenceStopsWithoutAskingAndLeavesNoFile) {
    PrivateTempFolder privateTemp;
    const auto before = spillFiles();
    // The matrix has order 4, above 2, so the failing solve takes the spilling path and has to
    // remove its file although it ends early.
    SpillOrder low(2);
    DMatrix m = nonConvergent();
    DArray d(4);
    Array3<double> z;
    eigentest::expectStopAtTheNonFiniteRow([&] { hermitianEigen(m, d, z, 4, "", 0); });
    EXPECT_EQ(spillFiles(), before);
}

TEST(HermitianEigen, NoConvergenceStopsInEveryMode) {
    for (Int16 mode : {1, 2}) {
        // Made anew for each mode, since a solve may change its input.
        DMatrix m = nonConvergent();
        DArray d(4);
        Array3<double> z;
        eigentest::expectStopAtTheNonFiniteRow([&] { hermitianEigen(m, d, z, 4, "", mode); });
    }
    // Mode 3 writes no Log Book lines, and stops all the same.
    ScopedMemoryLogBook log;
    // Records any question the solver would put to the user; the script must stay empty. The log
    // is likewise opened only after the loop, so lines from modes 1 and 2 can't reach it.
    platform::ScopedScriptedPrompts prompts;
    DMatrix m = nonConvergent();
    DArray d(4);
    Array3<double> z;
    EXPECT_THROW(hermitianEigen(m, d, z, 4, "", 3), EigenvaluesNotConverged);
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(log.book.text(), "");
}

TEST(HermitianEigen, PrintFileThatCannotBeCreatedFails) {
    DMatrix m(2, 2);
    m(2, 2) = 1;
    DArray d(2);
    Array3<double> z;
    // Mode 0 is needed here, because mode 1 would not open the print file at all.
    EXPECT_THROW(hermitianEigen(m, d, z, 2, "/nonexistent-folder-of-tessalin/print.txt", 0), ComputationAborted);
}

TEST(HermitianEigen, ArraysSmallerThanTheOrderFail) {
    DMatrix m(1, 1);
    DArray d(3);
    Array3<double> z;
    // The order is passed apart from the arrays, so it can exceed them; a 1 x 1 matrix with order
    // 3 must end in an exception.
    EXPECT_THROW(hermitianEigen(m, d, z, 3, "", 0), std::out_of_range);
}
