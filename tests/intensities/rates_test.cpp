// Rates of the transition tables: the constants against CODATA values, the Judd-Ofelt row
// by hand from the U(k) of a real Nd3+ run, branching ratios and lifetime, detailed balance
// of the thermal rates (magnetic and electric dipole, free ion and crystal field, a
// Sellmeier index), the line sums over a Kramers doublet and the EQ rate.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "properties/intensities/rates.h"
#include "runfixture.h"
#include "states/states_shared.h"

using namespace intensities;
using namespace inttest;

namespace {
// CODATA 2018, Gaussian units.
const double me = 9.1093837015e-28, c = 2.99792458e10, h = 6.62607015e-27, e = 4.803204712570263e-10,
             muB = 9.2740100783e-21, a0 = 5.29177210903e-9, kB = 1.380649e-16;
const double pi = std::numbers::pi;

IndexModel sellmeier() {
    IndexModel m;
    std::string why;
    EXPECT_TRUE(parseIndexText("1.2 0.01 0.6 90", m, why)) << why;
    return m;
}
}  // namespace

TEST(TransitionRates, ConstantsFollowFromCodata) {
    struct Case { const char* what; double value, codata; };
    const Case cases[] = {
        {"f(MD) factor", kOscillatorFactor * kMuB * kMuB * 1e-8, 8 * pi * pi * me * c * muB * muB / (3 * h * e * e)},
        {"A = cA sigma^2 f", kRateFactorMD / 1e-8, 8 * pi * pi * e * e / (me * c)},
        {"A(ED)", kRateFactorED, 64 * std::pow(pi, 4) * e * e / (3 * h) * 1e-20},
        {"A(EQ)", kRateFactorEQ, 64 * std::pow(pi, 6) * e * e * std::pow(a0, 4) / (15 * h)},
        {"Bohr magneton", kMuB, muB * 1e21},
        {"kT per kelvin", kWavenumberPerKelvin, kB / (h * c)},
        {"<f||C(2)||f>", kReducedC2f, -std::sqrt(28.0 / 15.0)},
    };
    for (const Case& k : cases) EXPECT_NEAR(k.value / k.codata, 1.0, 1e-4) << k.what;
    EXPECT_NEAR(kRateFactorLines / kRateFactorMD, 1.0, 5e-4);
}

TEST(TransitionRates, ThermalFactors) {
    // T <= 0 and x >= 100: emission W = A, absorption 0.
    for (double T : {0.0, -5.0}) {
        EXPECT_EQ(thermalEmission(3.0, 1000, T), 3.0);
        EXPECT_EQ(thermalAbsorption(3.0, 1.5, 1000, T), 0.0);
    }
    EXPECT_EQ(thermalEmission(3.0, 100 * kWavenumberPerKelvin * 10, 10), 3.0);
    EXPECT_EQ(thermalAbsorption(3.0, 1.5, 100 * kWavenumberPerKelvin * 10, 10), 0.0);
    const double x = 200 / (kWavenumberPerKelvin * 300);
    EXPECT_NEAR(thermalEmission(2.0, 200, 300), 2.0 / (1 - std::exp(-x)), 1e-12);
    EXPECT_NEAR(thermalAbsorption(2.0, 1.5, 200, 300), 2.25 * 2.0 / std::expm1(x), 1e-12);
    EXPECT_NEAR(localFieldFactor(1.5, true) / localFieldFactor(1.5, false), 2.25, 1e-12);
    EXPECT_NEAR(mdIndexFactor(1.5, true) / mdIndexFactor(1.5, false), 2.25, 1e-12);
}

TEST_F(RunTables, JuddOfeltRowByHandBranchingAndLifetime) {
    NEED_TABLES(3);
    ASSERT_TRUE(run(ndAquo(), "/fi")) << book_.book.text();
    const TransitionRun r = TransitionRun::fromLastRun(crun);
    // 4F3/2: the lowest J = 3/2 state.
    int i = 0;
    for (int s = 1; s <= r.nstates() && !i; ++s)
        if (r.J(s) == 1.5) i = s;
    ASSERT_GT(i, 4);
    const IndexModel n = sellmeier();
    EdInputs in;
    in.omega = {1.2, 3.4, 5.6};
    in.temperature = 0;
    // An emission row by hand.
    const int f = 2;
    double u[3];
    ASSERT_TRUE(r.CalculateRMEUk(i, f, u[0], u[1], u[2]));
    const double S = 1.2 * u[0] * u[0] + 3.4 * u[1] * u[1] + 5.6 * u[2] * u[2];
    const double sigma = r.energy(i) - r.energy(f), nn = refractiveIndex(n, sigma), g = 2 * r.J(i) + 1;
    const EdRowResult row = edRow(r, i, {f}, n, in);
    ASSERT_TRUE(row.ok && row.emission);
    EXPECT_NEAR(row.S, S, 1e-12);
    EXPECT_NEAR(row.AED, 7.23543e-10 * std::pow(sigma, 3) * nn * std::pow(nn * nn + 2, 2) / 9 * S / g, 1e-9 * row.AED);
    EXPECT_NEAR(row.AMD, r.EvaluateMD(i, f, 2) * std::pow(nn, 3) * std::pow(sigma, 3) * 0.66703e-8 * 4.04385 / 1000 / (9.27401 * 9.27401) / g,
                1e-9 * (1 + row.AMD));
    EXPECT_EQ(row.W, row.AED + row.AMD);
    // The reverse row is absorption with (n^2 + 2)^2 / (9 n) and the other state's g.
    const EdRowResult back = edRow(r, f, {i}, n, in);
    ASSERT_TRUE(back.ok && !back.emission);
    EXPECT_NEAR(back.AED, 7.23543e-10 * std::pow(sigma, 3) * std::pow(nn * nn + 2, 2) / (9 * nn) * S / (2 * r.J(f) + 1), 1e-9 * back.AED);
    EXPECT_EQ(back.W, 0.0);
    // A list row sums its states; the mean wavenumber.
    const EdRowResult two = edRow(r, i, {1, 2}, n, in);
    const EdRowResult one = edRow(r, i, {1}, n, in);
    EXPECT_NEAR(two.AED, one.AED + row.AED, 1e-12 * two.AED);
    EXPECT_NEAR(two.u2[2], one.u2[2] + row.u2[2], 1e-14);
    EXPECT_NEAR(two.sigmaMean, (r.energy(i) - r.energy(1) + sigma) / 2, 1e-9);

    // Branching ratios over all rows, each final state once (the list row 1+2 repeats 1 and 2).
    std::vector<std::vector<int>> rows;
    for (int s = 1; s <= r.nstates(); ++s) rows.push_back({s});
    rows.push_back({1, 2});
    const EdSummary sum = edSummary(r, i, rows, n, in);
    double beta = 0, total = 0;
    for (int s = 1; s < i; ++s) {
        const EdRowResult e = edRow(r, i, {s}, n, in);
        total += e.AED + e.AMD;
        beta += sum.beta[static_cast<std::size_t>(s - 1)];
    }
    EXPECT_NEAR(sum.Atot, total, 1e-9 * total);
    EXPECT_NEAR(beta, 1.0, 1e-12);
    EXPECT_NEAR(sum.lifetimeMs, 1000 / total, 1e-12);
    EXPECT_NEAR(sum.beta.back(), sum.beta[0] + sum.beta[1], 1e-12);
    for (int s = i; s <= r.nstates(); ++s) EXPECT_EQ(sum.beta[static_cast<std::size_t>(s - 1)], 0.0);
    // Omega 0 0 0: no ED rate, the MD rate stays.
    in.omega = {0, 0, 0};
    const EdRowResult md = edRow(r, i, {f}, n, in);
    EXPECT_EQ(md.AED, 0.0);
    EXPECT_NEAR(md.AMD, row.AMD, 1e-15);
}

TEST_F(RunTables, DetailedBalanceOfThermalRates) {
    NEED_TABLES(3);
    const IndexModel n = sellmeier();
    const double T = 300;
    auto balance = [&](double gi, double gf, double Wabs, double Wem, double sigma, const char* what) {
        const double x = sigma / (kWavenumberPerKelvin * T);
        ASSERT_GT(Wabs, 0) << what;
        EXPECT_NEAR(gi * Wabs, gf * std::exp(-x) * Wem, 1e-9 * gi * Wabs) << what;
    };
    // Free ion: 4I9/2 -> 4I11/2 and 4I9/2 -> 4I13/2, ED and MD rows, and the MD table with EQ.
    ASSERT_TRUE(run(ndAquo(), "/fi")) << book_.book.text();
    {
        const TransitionRun r = TransitionRun::fromLastRun(crun);
        EdInputs ed;
        ed.omega = {1.2, 3.4, 5.6};
        ed.temperature = T;
        MdRowInputs md;
        md.temperature = T;
        md.r2 = 0.7;
        for (int f : {2, 3}) {
            const double sigma = r.energy(f) - r.energy(1), gi = 2 * r.J(1) + 1, gf = 2 * r.J(f) + 1;
            const EdRowResult up = edRow(r, 1, {f}, n, ed), down = edRow(r, f, {1}, n, ed);
            balance(gi, gf, up.W, down.W, sigma, "ED row");
            const MdRowResult mu = mdRow(r, 1, f, n, md), md2 = mdRow(r, f, 1, n, md);
            EXPECT_GT(mu.AEQ, 0);
            balance(gi, gf, mu.W, md2.W, sigma, "MD row with EQ");
        }
    }
    // Crystal field: within the ground multiplet and to 4I11/2, levels with their degeneracies.
    ASSERT_TRUE(run(std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/default.par", "/cf")) << book_.book.text();
    const TransitionRun r = TransitionRun::fromLastRun(crun);
    MdRowInputs md;
    md.temperature = T;
    for (int f : {3, 11}) {
        const MdRowResult up = mdRow(r, 1, f, n, md), down = mdRow(r, f, 1, n, md);
        balance(r.degeneracy(1), r.degeneracy(f), up.W, down.W, r.energy(f) - r.energy(1), "crystal-field MD");
    }
}

TEST_F(RunTables, LineSumsOverAKramersDoublet) {
    NEED_TABLES(3);
    ASSERT_TRUE(run(std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/default.par", "/cf")) << book_.book.text();
    const TransitionRun r = TransitionRun::fromLastRun(crun);
    ASSERT_EQ(r.degeneracy(5), 2);
    const IndexModel n = sellmeier();
    MdRowInputs in;
    const int f = 11;
    // Last state 10: the two states 5 and 6 are summed and divided by 2.
    const MdLineSum s = mdLineSum(r, 5, 10, f, n, in);
    EXPECT_EQ(s.first, 5);
    EXPECT_EQ(s.last, 6);
    const double nn = refractiveIndex(n, r.energy(f) - r.energy(5));
    double A = 0, S = 0;
    for (int i : {5, 6}) {
        const double sigma = r.energy(f) - r.energy(i), D = r.EvaluateMD(i, f, 2);
        A += nn * D * std::pow(sigma, 3) * 0.667e-8 * kOscillatorFactor / 2;
        S += 100 * D;
    }
    EXPECT_NEAR(s.A, A, 1e-12 * A);
    EXPECT_NEAR(s.S, S, 1e-12 * S);
    EXPECT_FALSE(s.emission);
    // Last state below the first, or a single state: only the first one.
    for (int last : {3, 5}) {
        const MdLineSum one = mdLineSum(r, 5, last, f, n, in);
        EXPECT_EQ(one.last, 5);
        EXPECT_NEAR(one.S, 100 * r.EvaluateMD(5, f, 2), 1e-12);
    }
    // The doublet's own line sum and a final state below it (emission, n^3).
    EXPECT_LT(mdLineSum(r, 5, 6, 5, n, in).A, 1e-30);   // the doublet split only by rounding
    const MdLineSum em = mdLineSum(r, 5, 6, 1, n, in);
    EXPECT_TRUE(em.emission);
    const double n1 = refractiveIndex(n, r.energy(5) - r.energy(1));
    double f1 = 0;
    for (int i : {5, 6}) f1 += n1 * n1 * n1 * r.EvaluateMD(i, 1, 2) * (r.energy(i) - r.energy(1)) * kOscillatorFactor / 2;
    EXPECT_NEAR(em.f, f1, 1e-12 * f1);
}
