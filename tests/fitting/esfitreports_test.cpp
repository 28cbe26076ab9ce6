// Electrostatic strength of the fitted Slater parameters against the Racah relations worked
// by hand: F^2 = 225 alone gives E^1 = 70/9, E^2 = 1/9, E^3 = 5/3.
#include "fitting/esfitreports.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/angular.h"

using namespace fitting;

namespace {

// Rows 1 to 11 get "0" in column 4, then row 2, the F^2 row, gets the value and its error in
// columns 4 and 5. Column 5 of the other rows is not written.
FitTable grid(const std::string& f2, const std::string& err) {
    FitTable g(12, 6);
    for (int r = 1; r < 12; ++r) g.setText(r, 4, "0");
    g.setText(2, 4, f2);
    g.setText(2, 5, err);
    return g;
}

// The number after " = " of a report line (up to a "(").
double valueOf(const std::string& line) {
    return std::strtod(line.substr(line.find(" = ") + 3).c_str(), nullptr);
}
// A line without a bracket counts as having zero error; otherwise the number right behind the
// first "(" is read.
double errorOf(const std::string& line) {
    const auto p = line.find('(');
    return p == std::string::npos ? 0 : std::strtod(line.c_str() + p + 1, nullptr);
}

}  // namespace

TEST(FitEsStrength, SlaterF2AloneGivesTheRacahValuesAndTheirNorms) {
    const int nstates = 364;
    const auto lines = esStrengthFromGrid(grid("225", ""), "Nd3+", 7, nstates);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], std::string(53, '#'));
    EXPECT_EQ(lines[1], "Nd3+");
    // Each entry is the E^k worked by hand times its norm, for example 70/9 * sqrt(1890/13) =
    // 7.778 * 12.058 = 93.78.
    const double e[3] = {70.0 / 9 * std::sqrt(1890.0 / 13), 1.0 / 9 * std::sqrt(1081080.0), 5.0 / 3 * std::sqrt(13860.0)};
    EXPECT_NEAR(e[0], 93.78, 0.01);
    EXPECT_NEAR(e[1], 115.53, 0.01);
    EXPECT_NEAR(e[2], 196.21, 0.01);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[2 + i].rfind("Normlised Electrostatic Parameter E" + std::to_string(i + 1) + " = ", 0), 0u);
        EXPECT_NEAR(valueOf(lines[2 + i]), e[i], 2e-3) << lines[2 + i];
        EXPECT_EQ(lines[2 + i].find('('), std::string::npos) << "no errors, no uncertainty text";
    }
    const double S = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    EXPECT_NEAR(S, 246.25, 0.01);
    EXPECT_NEAR(valueOf(lines[5]), S, 0.01);
    // 252 is the count esSplittingCount gives for 7 electrons, so the last line should read about
    // 246.25 * sqrt(252/364) = 204.9.
    EXPECT_NEAR(valueOf(lines[6]), S * std::sqrt(252.0 / nstates), 0.01);
}

TEST(FitEsStrength, OnePercentErrorOnF2GivesOnePercentEverywhere) {
    const auto lines = esStrengthFromGrid(grid("225", "2.25"), "t", 3, 364);
    ASSERT_EQ(lines.size(), 7u);
    // 2.25 is one percent of 225, and with F^2 alone nonzero each result is proportional to it, so
    // the ratio stays 0.01. The tolerance leaves room for the rounding of the printed numbers.
    for (int i = 2; i <= 6; ++i) EXPECT_NEAR(errorOf(lines[i]) / valueOf(lines[i]), 0.01, 2e-4) << lines[i];
}

TEST(FitEsStrength, ElectronCountsAndMissingCalculation) {
    const struct { int N; double P; } counts[] = {{2, 1}, {7, 252}, {12, 1}, {6, 210}};
    for (const auto& c : counts) EXPECT_EQ(esSplittingCount(c.N), c.P) << c.N;
    // One electron, one hole and the full shell have no repulsion that splits terms, so the report
    // stops at its third line.
    for (int N : {1, 13, 14}) {
        const auto lines = esStrengthFromGrid(grid("225", ""), "t", N, 364);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2], "Electrostatic repulsion strength = 0!! for the number of electrons = " + std::to_string(N));
    }
    const auto none = esStrengthFromGrid(grid("225", ""), "t", 7, 0);
    EXPECT_NE(none.back().find("no calculated states"), std::string::npos);
    const auto ortho = orthoEsFromGrid(grid("225", ""), "t", 7, 0, false);
    ASSERT_EQ(ortho.size(), 10u);
    EXPECT_EQ(ortho[2].rfind("Orthonormlised Electrostatic Parameter E1 = ", 0), 0u);
}
