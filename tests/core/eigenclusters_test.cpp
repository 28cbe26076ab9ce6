// eigenclusters_test.cpp - both eigen-solvers on matrices of a few highly degenerate
// eigenvalues with the largest cluster at zero, the form of spin-orbit coupling alone
// (the j-j values -3.5, 0, 3.5 times zeta): every eigenvalue comes out, with its vector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "core/eigensym.h"
#include "core/errors.h"
#include "core/hermitianeigen.h"
#include "platform/prompt.h"

namespace {

// A random orthogonal matrix: a product of Householder reflections.
DMatrix orthogonal(long n, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> N(0, 1);
    DMatrix q(n, n);
    for (long i = 1; i <= n; ++i) q(i, i) = 1;
    for (int r = 0; r < 6; ++r) {
        std::vector<double> u(n + 1);
        double nn = 0;
        for (long i = 1; i <= n; ++i) nn += (u[i] = N(rng)) * u[i];
        for (long j = 1; j <= n; ++j) {
            double s = 0;
            for (long i = 1; i <= n; ++i) s += u[i] * q(i, j);
            for (long i = 1; i <= n; ++i) q(i, j) -= 2 * u[i] * s / nn;
        }
    }
    return q;
}

// The spectrum of spin-orbit coupling alone in f^7 scaled to n states: the j-j values
// -10.5, -7, ..., 10.5 times zeta with the weights 8, 168, 840, 1400, 840, 168, 8 of 3432.
std::vector<double> clusteredSpectrum(long n, double zeta) {
    const double weight[7] = {8, 168, 840, 1400, 840, 168, 8};
    std::vector<double> lam;
    double sum = 0;
    for (int v = 0; v < 7; ++v) {
        sum += weight[v] / 3432.0 * static_cast<double>(n);
        while (static_cast<double>(lam.size()) < std::round(sum)) lam.push_back((v - 3) * 3.5 * zeta);
    }
    lam.resize(static_cast<std::size_t>(n), 0.0);
    return lam;
}

struct Case {
    unsigned seed;
    double zeta;
};
// Eight random bases at two scales; on some of them (seed 2 among them, for both solvers) the
// iteration with the neighbour test alone never converges.
const Case kCases[] = {{1, 1},    {2, 1},    {3, 1},    {4, 1},    {5, 1},    {6, 1},    {7, 1},    {8, 1},
                       {1, 1508}, {2, 1508}, {3, 1508}, {4, 1508}, {5, 1508}, {6, 1508}, {7, 1508}, {8, 1508}};
constexpr long kOrder = 300;

}  // namespace

TEST(DegenerateSpectra, RealSymmetricSolverFindsEveryEigenvalueOfAZeroCluster) {
    for (const Case& c : kCases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " zeta " + std::to_string(c.zeta));
        platform::ScopedScriptedPrompts prompts;
        const long n = kOrder;
        const DMatrix q = orthogonal(n, c.seed);
        std::vector<double> lam = clusteredSpectrum(n, c.zeta);
        DMatrix a(n, n);
        for (long i = 1; i <= n; ++i)
            for (long j = 1; j <= i; ++j) {
                double s = 0;
                for (long k = 1; k <= n; ++k) s += q(i, k) * lam[k - 1] * q(j, k);
                a(i, j) = s;
            }
        DMatrix v = a;
        DArray d(n);
        ASSERT_NO_THROW(eigenSym(v, d, static_cast<Int16>(n), ""));
        EXPECT_TRUE(prompts.script.shown().empty());
        std::sort(lam.begin(), lam.end());
        const double tol = 1e-12 * c.zeta * n;
        for (long k = 1; k <= n; ++k) EXPECT_NEAR(d(k), lam[k - 1], tol) << k;
        // A v = lambda v for every column, and the columns orthonormal.
        double res = 0, orth = 0;
        for (long k = 1; k <= n; ++k) {
            for (long i = 1; i <= n; ++i) {
                double s = 0;
                for (long j = 1; j <= n; ++j) s += (j <= i ? a(i, j) : a(j, i)) * v(j, k);
                res = std::max(res, std::fabs(s - d(k) * v(i, k)));
            }
            for (long l = k; l <= n; l += 13) {
                double s = 0;
                for (long i = 1; i <= n; ++i) s += v(i, k) * v(i, l);
                orth = std::max(orth, std::fabs(s - (k == l ? 1.0 : 0.0)));
            }
        }
        EXPECT_LT(res, tol);
        EXPECT_LT(orth, 1e-11);
    }
}

TEST(DegenerateSpectra, HermitianSolverFindsEveryEigenvalueOfAZeroCluster) {
    using cd = std::complex<double>;
    for (const Case& c : kCases) {
        SCOPED_TRACE("seed " + std::to_string(c.seed) + " zeta " + std::to_string(c.zeta));
        platform::ScopedScriptedPrompts prompts;
        const long n = kOrder;
        // H = P Q L Q' P*, P a diagonal of phases: a complex matrix with the spectrum L.
        const DMatrix q = orthogonal(n, c.seed);
        std::vector<double> lam = clusteredSpectrum(n, c.zeta);
        std::vector<cd> phase(n + 1);
        for (long i = 1; i <= n; ++i) phase[i] = std::polar(1.0, 0.37 * static_cast<double>(i * i % 17));
        std::vector<cd> h(static_cast<std::size_t>(n * n));
        auto H = [&](long r, long col) -> cd& { return h[static_cast<std::size_t>((r - 1) * n + col - 1)]; };
        for (long r = 1; r <= n; ++r)
            for (long col = 1; col <= n; ++col) {
                double s = 0;
                for (long k = 1; k <= n; ++k) s += q(r, k) * lam[k - 1] * q(col, k);
                H(r, col) = phase[r] * s * std::conj(phase[col]);
            }
        DMatrix packed(n, n);
        for (long r = 1; r <= n; ++r)
            for (long col = 1; col <= n; ++col) packed(r, col) = r <= col ? H(r, col).real() : H(r, col).imag();
        DArray d(n);
        Array3<double> z;
        ASSERT_NO_THROW(hermitianEigen(packed, d, z, static_cast<Int16>(n), "", 0));
        EXPECT_TRUE(prompts.script.shown().empty());
        std::sort(lam.begin(), lam.end());
        const double tol = 1e-12 * c.zeta * n;
        for (long k = 1; k <= n; ++k) EXPECT_NEAR(d(k), lam[k - 1], tol) << k;
        // The vectors are single precision: H v = lambda v to that precision.
        double res = 0;
        for (long j = 1; j <= n; j += 7)
            for (long r = 1; r <= n; ++r) {
                cd s = 0;
                for (long k = 1; k <= n; ++k) s += H(r, k) * cd(z(1, k, j), z(2, k, j));
                res = std::max(res, std::abs(s - d(j) * cd(z(1, r, j), z(2, r, j))));
            }
        EXPECT_LT(res, 1e-4 * c.zeta);
    }
}
