// Magnetic-dipole elements against closed forms: the Lande projection inside a multiplet,
// the 7F0-7F1 element 12 (gS - 1)^2, the self pair g_J^2 J(J+1)(2J+1), and the closure sum
// over a complete set of states, which gives the expectation value of (L + gS S)^2.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "properties/intensities/mdelements.h"

using namespace intensities;

namespace {

const double gS = kGS;

double landeG(double S, double L, double J) {
    return 1.0 + (gS - 1.0) * (J * (J + 1) + S * (S + 1) - L * (L + 1)) / (2 * J * (J + 1));
}
// <(L + gS S)^2> in |S L J>.
double closure(double S, double L, double J) {
    return L * (L + 1) * (1 - gS) + gS * (gS - 1) * S * (S + 1) + gS * J * (J + 1);
}

struct Basis {
    std::vector<MdTerm> terms;
    std::vector<MdBasisState> states;
};
// The multiplets (free ion) or |J MJ> states of the terms 7F and 5D.
Basis basis(bool freeIon) {
    Basis b;
    b.terms = {{3, 3}, {2, 2}};
    for (int t = 0; t < 2; ++t) {
        const double S = b.terms[static_cast<std::size_t>(t)].S, L = b.terms[static_cast<std::size_t>(t)].L;
        for (double J = std::fabs(L - S); J <= L + S + 0.1; J += 1)
            if (freeIon) b.states.push_back({t, J, 0});
            else
                for (double M = -J; M <= J + 0.1; M += 1) b.states.push_back({t, J, M});
    }
    return b;
}

// Orthonormal random states (complex when `complexStates`), columns of a row-major n x n array.
void randomStates(long n, bool complexStates, unsigned seed, std::vector<double>& re, std::vector<double>& im) {
    std::mt19937 g(seed);
    std::normal_distribution<double> d;
    std::vector<std::complex<double>> v(static_cast<std::size_t>(n * n));
    for (auto& x : v) x = {d(g), complexStates ? d(g) : 0.0};
    for (long j = 0; j < n; ++j) {   // Gram-Schmidt on the columns
        auto col = [&](long c, long k) -> std::complex<double>& { return v[static_cast<std::size_t>(c * n + k)]; };
        for (long p = 0; p < j; ++p) {
            std::complex<double> s = 0;
            for (long k = 0; k < n; ++k) s += std::conj(col(p, k)) * col(j, k);
            for (long k = 0; k < n; ++k) col(j, k) -= s * col(p, k);
        }
        double nn = 0;
        for (long k = 0; k < n; ++k) nn += std::norm(col(j, k));
        for (long k = 0; k < n; ++k) col(j, k) /= std::sqrt(nn);
    }
    re.resize(v.size());
    im.resize(v.size());
    for (std::size_t k = 0; k < v.size(); ++k) re[k] = v[k].real(), im[k] = v[k].imag();
}

}  // namespace

TEST(MdElements, FreeIonClosedForms) {
    const Basis b = basis(true);
    const MdOperator op(b.terms, b.states, true);
    const long n = static_cast<long>(b.states.size());
    std::vector<double> unit(static_cast<std::size_t>(n * n), 0.0);
    for (long k = 0; k < n; ++k) unit[static_cast<std::size_t>(k * n + k)] = 1.0;
    auto state = [&](long k) { return MdVector{&unit[static_cast<std::size_t>(k * n)], nullptr}; };
    const double mu2 = kMuB * kMuB;
    // 7F0 -> 7F1 (states 0 and 1): L + gS S = J + (gS - 1) S, and <0||J||1> = 0.
    EXPECT_NEAR(op.squared(state(0), state(1), -1), mu2 * 12 * (gS - 1) * (gS - 1), 1e-9);
    for (long a = 0; a < n; ++a) {
        const MdBasisState& s = b.states[static_cast<std::size_t>(a)];
        const MdTerm& t = b.terms[static_cast<std::size_t>(s.term)];
        if (s.J > 0) {
            const double g = landeG(t.S, t.L, s.J);
            EXPECT_NEAR(op.squared(state(a), state(a), 2), mu2 * g * g * s.J * (s.J + 1) * (2 * s.J + 1), 1e-9) << a;
        }
        double sum = 0;
        for (long f = 0; f < n; ++f) sum += op.squared(state(a), state(f), 0);
        EXPECT_NEAR(sum, mu2 * (2 * s.J + 1) * closure(t.S, t.L, s.J), 1e-8) << a;
    }
}

TEST(MdElements, LandeProjectionInsideAMultiplet) {
    const Basis b = basis(false);
    const MdOperator op(b.terms, b.states, false);
    const long n = static_cast<long>(b.states.size());
    std::vector<double> unit(static_cast<std::size_t>(n * n), 0.0);
    for (long k = 0; k < n; ++k) unit[static_cast<std::size_t>(k * n + k)] = 1.0;
    for (long a = 0; a < n; ++a) {
        const MdBasisState& s = b.states[static_cast<std::size_t>(a)];
        if (s.J == 0) continue;
        const MdTerm& t = b.terms[static_cast<std::size_t>(s.term)];
        const MdVector v{&unit[static_cast<std::size_t>(a * n)], nullptr};
        const auto amp = op.amplitudes(v, v);
        // <J M| mu_z |J M> = g_J M (in muB).
        EXPECT_NEAR(amp[1].real(), landeG(t.S, t.L, s.J) * s.MJ, 1e-12) << a;
        EXPECT_EQ(amp[0], std::complex<double>(0.0));
        EXPECT_EQ(amp[2], std::complex<double>(0.0));
    }
}

TEST(MdElements, ClosureOverMixedStatesAndPolarisations) {
    const Basis b = basis(false);
    const MdOperator op(b.terms, b.states, false);
    const long n = static_cast<long>(b.states.size());
    for (bool cplx : {false, true}) {
        std::vector<double> re, im;
        randomStates(n, cplx, cplx ? 3u : 2u, re, im);
        auto state = [&](long k) {
            return MdVector{&re[static_cast<std::size_t>(k * n)], cplx ? &im[static_cast<std::size_t>(k * n)] : nullptr};
        };
        for (long i : {0L, 7L, n - 1}) {
            double want = 0;
            for (long k = 0; k < n; ++k) {
                const MdBasisState& s = b.states[static_cast<std::size_t>(k)];
                const MdTerm& t = b.terms[static_cast<std::size_t>(s.term)];
                want += (re[static_cast<std::size_t>(i * n + k)] * re[static_cast<std::size_t>(i * n + k)] +
                         im[static_cast<std::size_t>(i * n + k)] * im[static_cast<std::size_t>(i * n + k)]) *
                        closure(t.S, t.L, s.J);
            }
            double sum = 0;
            for (long f = 0; f < n; ++f) {
                const double both = op.squared(state(i), state(f), 2);
                EXPECT_NEAR(both, op.squared(state(i), state(f), 0) + op.squared(state(i), state(f), 1), 1e-12 * (1 + both));
                EXPECT_EQ(op.squared(state(i), state(f), -1), 0.0);
                EXPECT_EQ(op.squared(state(i), state(f), 3), 0.0);
                sum += both;
            }
            // The screens (1e-8, 1e-9) leave out far less than the tolerance.
            EXPECT_NEAR(sum, kMuB * kMuB * want, 1e-6) << (cplx ? "complex " : "real ") << i;
        }
        // A level sum over two one-state lists differs only by the level sums' muB.
        const double one = op.squared(state(1), state(2), 2);
        EXPECT_NEAR(op.squaredSum({state(1)}, {state(2)}, 2), one * std::pow(kMuBdeg / kMuB, 2), 1e-12 * (1 + one));
    }
}

TEST(MdElements, RealAndComplexRunsAgreeAndOtherTermsDoNotMix) {
    const Basis b = basis(false);
    const MdOperator op(b.terms, b.states, false);
    const long n = static_cast<long>(b.states.size());
    std::vector<double> re, im;
    randomStates(n, false, 9u, re, im);
    const std::vector<double> zeros(static_cast<std::size_t>(n), 0.0);
    for (long i : {0L, 5L})
        for (long f : {3L, 11L}) {
            const MdVector ri{&re[static_cast<std::size_t>(i * n)], nullptr}, rf{&re[static_cast<std::size_t>(f * n)], nullptr};
            const MdVector ci{&re[static_cast<std::size_t>(i * n)], zeros.data()}, cf{&re[static_cast<std::size_t>(f * n)], zeros.data()};
            EXPECT_EQ(op.squared(ri, rf, 2), op.squared(ci, cf, 2));
        }
    // A pure 7F state and a pure 5D state: nothing connects them.
    std::vector<double> a(static_cast<std::size_t>(n), 0.0), d(static_cast<std::size_t>(n), 0.0);
    a[3] = 1.0;                         // a 7F1 state
    d[static_cast<std::size_t>(n - 1)] = 1.0;   // a 5D4 state
    EXPECT_EQ(op.squared({a.data(), nullptr}, {d.data(), nullptr}, 2), 0.0);
}
