// The one basis the eigen-solvers return: within a set of equal eigenvalues the vectors
// depend on the set's eigenspace alone, not on the rounding by which a solve reached it, and
// every vector's largest component (the first among equal ones) is real and positive.
// Checked on matrices built as Q diag(lambda) Q^H from a known unitary Q, whose eigenspaces
// are therefore known exactly, and on the same matrix built from a Q turned within each set.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "core/eigensym.h"
#include "core/hermitianeigen.h"

namespace {

using cd = std::complex<double>;

// Levels with multiplicities 1, 2, 3, 2, 1, ... (a Kramers-like pair, a triplet).
std::vector<double> levels(long n) {
    std::vector<double> lam;
    const int mult[] = {1, 2, 3, 2, 1, 2};
    double e = -812.5;
    for (int i = 0; static_cast<long>(lam.size()) < n; ++i) {
        for (int k = 0; k < mult[i % 6] && static_cast<long>(lam.size()) < n; ++k) lam.push_back(e);
        e += 137.25 + 11.0 * (i % 5);
    }
    return lam;
}

// A unitary (column-major n x n) from Householder reflections with random vectors.
std::vector<cd> randomUnitary(long n, unsigned seed, bool complex) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> N(0, 1);
    std::vector<cd> q(static_cast<std::size_t>(n * n));
    for (long i = 0; i < n; ++i) q[i * n + i] = 1;
    for (int r = 0; r < 4; ++r) {
        std::vector<cd> u(n);
        double nn = 0;
        for (auto& x : u) {
            x = cd(N(rng), complex ? N(rng) : 0.0);
            nn += std::norm(x);
        }
        for (long j = 0; j < n; ++j) {
            cd s = 0;
            for (long i = 0; i < n; ++i) s += std::conj(u[i]) * q[j * n + i];
            for (long i = 0; i < n; ++i) q[j * n + i] -= 2.0 * u[i] * s / nn;
        }
    }
    return q;
}

// Q turned within each set of equal levels by a random unitary of the set's size.
std::vector<cd> turnedWithinSets(std::vector<cd> q, long n, const std::vector<double>& lam, unsigned seed,
                                 bool complex) {
    for (long c0 = 0; c0 < n;) {
        long c1 = c0 + 1;
        while (c1 < n && lam[c1] == lam[c0]) ++c1;
        const long m = c1 - c0;
        if (m > 1) {
            const auto r = randomUnitary(m, seed + static_cast<unsigned>(c0), complex);
            std::vector<cd> block(static_cast<std::size_t>(n * m), 0.0);
            for (long j = 0; j < m; ++j)
                for (long k = 0; k < m; ++k)
                    for (long i = 0; i < n; ++i) block[j * n + i] += q[(c0 + k) * n + i] * r[j * m + k];
            std::copy(block.begin(), block.end(), q.begin() + c0 * n);
        }
        c0 = c1;
    }
    return q;
}

// H = Q diag(lam) Q^H, full, column-major.
std::vector<cd> build(const std::vector<cd>& q, const std::vector<double>& lam, long n) {
    std::vector<cd> h(static_cast<std::size_t>(n * n), 0.0);
    for (long j = 0; j < n; ++j)
        for (long i = 0; i < n; ++i) {
            cd s = 0;
            for (long k = 0; k < n; ++k) s += q[k * n + i] * lam[k] * std::conj(q[k * n + j]);
            h[j * n + i] = s;
        }
    for (long i = 0; i < n; ++i) h[i * n + i] = h[i * n + i].real();
    return h;
}

// The vectors (column-major n x n, complex) of eigenSym or hermitianEigen.
std::vector<cd> solveReal(const std::vector<cd>& h, long n, DArray& d) {
    DMatrix a(n, n);
    for (long j = 1; j <= n; ++j)
        for (long i = j; i <= n; ++i) a(i, j) = h[(j - 1) * n + (i - 1)].real();
    d = DArray(n);
    eigenSym(a, d, static_cast<Int16>(n), "");
    std::vector<cd> v(static_cast<std::size_t>(n * n));
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) v[(j - 1) * n + (i - 1)] = a(i, j);
    return v;
}

std::vector<cd> solveComplex(const std::vector<cd>& h, long n, DArray& d) {
    DMatrix m(n, n);
    for (long c = 1; c <= n; ++c)
        for (long r = 1; r <= n; ++r) {
            const cd x = h[(c - 1) * n + (r - 1)];
            m(r, c) = r <= c ? x.real() : x.imag();
        }
    d = DArray(n);
    Array3<double> z;
    hermitianEigen(m, d, z, static_cast<Int16>(n), "", 0);
    std::vector<cd> v(static_cast<std::size_t>(n * n));
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) v[(j - 1) * n + (i - 1)] = cd(z(1, i, j), z(2, i, j));
    return v;
}

struct Case {
    bool complex;
    long n;
};

class EigenBasis : public ::testing::TestWithParam<Case> {};

TEST_P(EigenBasis, VectorsOfEqualLevelsDependOnTheirEigenspaceAlone) {
    const auto [complex, n] = GetParam();
    const auto lam = levels(n);
    const auto q = randomUnitary(n, 7 + static_cast<unsigned>(n), complex);
    const auto q2 = turnedWithinSets(q, n, lam, 99, complex);
    DArray d1, d2;
    const auto h1 = build(q, lam, n), h2 = build(q2, lam, n);
    const auto v1 = complex ? solveComplex(h1, n, d1) : solveReal(h1, n, d1);
    const auto v2 = complex ? solveComplex(h2, n, d2) : solveReal(h2, n, d2);
    for (long j = 0; j < n; ++j) {
        EXPECT_NEAR(d1(j + 1), lam[j], 1e-11 * 1000);
        EXPECT_NEAR(d1(j + 1), d2(j + 1), 1e-11 * 1000);
        for (long i = 0; i < n; ++i)
            EXPECT_LT(std::abs(v1[j * n + i] - v2[j * n + i]), 1e-9) << "vector " << j + 1 << " component " << i + 1;
    }
    // Every vector lies in the eigenspace of its level (the projector from Q itself), the
    // first of each set is the projection of the unit vector of the row with the largest
    // weight, and the largest component of each is real and positive.
    for (long c0 = 0; c0 < n;) {
        long c1 = c0 + 1;
        while (c1 < n && lam[c1] == lam[c0]) ++c1;
        auto P = [&](long i, long k) {
            cd s = 0;
            for (long c = c0; c < c1; ++c) s += q[c * n + i] * std::conj(q[c * n + k]);
            return s;
        };
        for (long j = c0; j < c1; ++j)
            for (long i = 0; i < n; ++i) {
                cd s = 0;
                for (long k = 0; k < n; ++k) s += P(i, k) * v1[j * n + k];
                EXPECT_LT(std::abs(s - v1[j * n + i]), 1e-10);
            }
        if (c1 - c0 > 1) {
            long top = 0;
            for (long k = 1; k < n; ++k)
                if (P(k, k).real() > P(top, top).real() * (1 + 1e-6)) top = k;
            const double norm = std::sqrt(P(top, top).real());
            for (long i = 0; i < n; ++i) EXPECT_LT(std::abs(v1[c0 * n + i] - P(i, top) / norm), 1e-10) << i;
        }
        c0 = c1;
    }
    for (long j = 0; j < n; ++j) {
        long top = 0;
        for (long i = 1; i < n; ++i)
            if (std::abs(v1[j * n + i]) > std::abs(v1[j * n + top]) * (1 + 1e-6)) top = i;
        EXPECT_GT(v1[j * n + top].real(), 0.0) << j;
        EXPECT_EQ(v1[j * n + top].imag(), 0.0) << j;
    }
}

INSTANTIATE_TEST_SUITE_P(RealAndComplex, EigenBasis,
                         ::testing::Values(Case{false, 4}, Case{false, 23}, Case{false, 90}, Case{true, 4},
                                           Case{true, 23}, Case{true, 90}));

}  // namespace
