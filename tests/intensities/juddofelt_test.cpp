// The Judd-Ofelt fit against a least-squares solve by QR written here, with the covariance
// propagated directly from the residuals; exact rows, too few rows, dependent columns.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "properties/intensities/juddofelt.h"

using intensities::Row3;

namespace {

// Least squares by modified Gram-Schmidt QR (independent of the normal equations).
Row3 qrSolve(const std::vector<Row3>& a, const std::vector<double>& y) {
    const std::size_t n = a.size();
    std::vector<std::array<double, 3>> q(a);
    double R[3][3] = {};
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < k; ++j) {
            double d = 0;
            for (std::size_t i = 0; i < n; ++i) d += q[i][j] * q[i][k];
            R[j][k] = d;
            for (std::size_t i = 0; i < n; ++i) q[i][k] -= d * q[i][j];
        }
        double s = 0;
        for (std::size_t i = 0; i < n; ++i) s += q[i][k] * q[i][k];
        R[k][k] = std::sqrt(s);
        for (std::size_t i = 0; i < n; ++i) q[i][k] /= R[k][k];
    }
    Row3 qty{};
    for (int k = 0; k < 3; ++k)
        for (std::size_t i = 0; i < n; ++i) qty[k] += q[i][k] * y[i];
    Row3 x{};
    for (int k = 2; k >= 0; --k) {
        double v = qty[k];
        for (int j = k + 1; j < 3; ++j) v -= R[k][j] * x[j];
        x[k] = v / R[k][k];
    }
    return x;
}

// Squared reduced elements of the order of those of a lanthanide's ground multiplet.
std::vector<Row3> rows(int n, unsigned seed) {
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> d(0.0, 0.8);
    std::vector<Row3> u(static_cast<std::size_t>(n));
    for (Row3& r : u) r = {d(g), d(g), d(g)};
    return u;
}

}  // namespace

TEST(JuddOfeltFit, ThreeRowsAreReproducedExactly) {
    const Row3 omega{2.31, 3.12, 1.05};
    const auto u = rows(3, 5);
    std::vector<double> s;
    for (const Row3& r : u) s.push_back(intensities::lineStrength(omega, r));
    const auto fit = intensities::fitJuddOfelt(u, s);
    ASSERT_TRUE(fit.fitted);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(fit.omega[k], omega[k], 1e-10);
        EXPECT_NEAR(fit.sigma[k], 0.0, 1e-9);
        EXPECT_NEAR(fit.rho[k][k], 1.0, 1e-12);
    }
    // With zero uncertainties the box shows the three values without parentheses.
    EXPECT_EQ(intensities::omegaBoxText(fit), "2.310 3.120 1.050");
}

TEST(JuddOfeltFit, EightRowsGiveTheLeastSquaresSolutionAndItsPropagatedSpread) {
    const Row3 omega{4.0, 2.5, 3.3};
    const auto u = rows(8, 11);
    const double noise[8] = {0.03, -0.05, 0.02, 0.04, -0.01, -0.03, 0.06, -0.02};
    std::vector<double> s;
    for (int i = 0; i < 8; ++i) s.push_back(intensities::lineStrength(omega, u[static_cast<std::size_t>(i)]) + noise[i]);
    const auto fit = intensities::fitJuddOfelt(u, s);
    ASSERT_TRUE(fit.fitted);
    const Row3 x = qrSolve(u, s);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fit.omega[k], x[k], 1e-9);
    // The fitted Omega is linear in the data: Omega = G s with G = (A^T A)^-1 A^T. Column n of
    // G is the change of Omega when s(n) moves by 1 - found by refitting, so the spread
    // sigma(k)^2 = sum_n (G(k, n) e(n))^2 is checked without the fit's own inverse.
    double want[3] = {};
    for (int n = 0; n < 8; ++n) {
        std::vector<double> t = s;
        t[static_cast<std::size_t>(n)] += 1.0;
        const Row3 xn = qrSolve(u, t);
        const double e = s[static_cast<std::size_t>(n)] - intensities::lineStrength(x, u[static_cast<std::size_t>(n)]);
        for (int k = 0; k < 3; ++k) want[k] += std::pow((xn[k] - x[k]) * e, 2);
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(fit.sigma[k], std::sqrt(want[k]), 1e-9 * std::max(1.0, std::sqrt(want[k])));
    // Correlations are symmetric with unit diagonal.
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(fit.rho[k][j], fit.rho[j][k], 1e-12);
}

TEST(JuddOfeltFit, TooFewRowsOrDependentColumnsFitNothing) {
    const auto two = intensities::fitJuddOfelt(rows(2, 3), {1.0, 2.0});
    EXPECT_FALSE(two.fitted);
    EXPECT_TRUE(two.why.empty());
    // U(6)^2 proportional to U(2)^2 in every row: the normal matrix is singular.
    auto u = rows(6, 7);
    for (Row3& r : u) r[2] = 2.0 * r[0];
    const auto dep = intensities::fitJuddOfelt(u, {1, 2, 3, 4, 5, 6});
    EXPECT_FALSE(dep.fitted);
    EXPECT_FALSE(dep.why.empty());
    EXPECT_EQ(dep.omega, (Row3{0, 0, 0}));
}

TEST(JuddOfeltFit, ReportLineAndOmegaBox) {
    intensities::JuddOfeltFit f;
    f.omega = {2.3456, 0.5, 10.25};
    f.sigma = {0.05, 0.0, 1.2};
    f.rho = {{{1.0, -0.25, -0.0003}, {-0.25, 1.0, 0.5}, {-0.0003, 0.5, 1.0}}};
    // Two blanks before a correlation of -0.0003 (not below -0.0005), one before -0.25.
    EXPECT_EQ(intensities::fitReportLine(f, 0), "Omega2:    1.000 -0.250  -0.000      2.34560");
    EXPECT_EQ(intensities::omegaBoxText(f), "2.346(0.050) 0.500 10.25(1.200)");
    intensities::Row3 om{9, 9, 9};
    EXPECT_EQ(intensities::readOmegaText(" 2.31(5) 3.12(8) 1.05(3) ", om), "");
    EXPECT_EQ(om, (Row3{2.31, 3.12, 1.05}));
    // A fourth word is a word too many: nothing of the box is taken.
    EXPECT_EQ(intensities::readOmegaText("6 4 0 4.0 3.0", om),
              "Omega(2,4,6): \"4.0\" is a word too many (the box takes [Omega2] [Omega4] [Omega6])");
    EXPECT_EQ(om, (Row3{2.31, 3.12, 1.05}));
    // The box as a fit writes it reads back.
    EXPECT_EQ(intensities::readOmegaText(intensities::omegaBoxText(f), om), "");
    EXPECT_EQ(om, (Row3{2.346, 0.5, 10.25}));
}

// A word of the Omega box that is not one number refuses the whole box, in the words of the
// number fields, and leaves Omega as it was: no leading number, no underflow to 0.
TEST(JuddOfeltFit, AnOmegaBoxWordThatIsNoNumberIsRefused) {
    const struct {
        const char* box;
        const char* said;
    } cases[] = {
        {"abc", "word Omega2: \"abc\" is not a number"},
        {"12abc 1 1", "word Omega2: \"12abc\" is not a number"},
        {"1 1e-400 1", "word Omega4: \"1e-400\" lies nearer to 0"},
        {"1 1 0.0000000000000000000000000000000000000000000000001", "word Omega6: \""},
        {"1 1 1e400", "word Omega6: \"1e400\" is not a finite number"},
        {"2.31(5x) 1 1", "word Omega2: \"5x\" is not a number"},
        {"2.31x(5) 1 1", "word Omega2: \"2.31x\" is not a number"},
        {"1,5 1 1", "word Omega2: \"1,5\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        intensities::Row3 om{9, 8, 7};
        const std::string why = intensities::readOmegaText(c.box, om);
        EXPECT_NE(why.find(std::string("Omega(2,4,6), ") + c.said), std::string::npos) << why;
        EXPECT_EQ(om, (Row3{9, 8, 7}));
    }
    intensities::Row3 om{9, 8, 7};
    EXPECT_EQ(intensities::readOmegaText("0 -0 0.000", om), "");
    EXPECT_EQ(om, (Row3{0, 0, 0}));
}
