// juddofelt.h - the Judd-Ofelt parameters Omega(2), Omega(4), Omega(6) fitted by unweighted
// linear least squares to measured electric-dipole line strengths S = sum_k Omega(k) U(k)^2.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace intensities {

using Row3 = std::array<double, 3>;

struct JuddOfeltFit {
    bool fitted = false;
    std::string why;                      // why nothing was fitted (empty: too few rows)
    Row3 omega{};                         // 1e-20 cm^2
    Row3 sigma{};                         // their uncertainties
    std::array<Row3, 3> inverse{};        // (A^T A)^-1
    std::array<Row3, 3> rho{};            // correlation coefficients
    std::vector<double> residuals;        // measured - calculated, row by row
};

// u(n): U(2)^2, U(4)^2, U(6)^2 of measured row n; s(n) its measured line strength.
// Fewer than three rows: nothing is fitted (no reason given). A normal matrix that is
// singular to working precision (relative pivot test): nothing is fitted, `why` says so.
// sigma(k)^2 = sum_n ((C A^T)(k, n) e(n))^2 with C = (A^T A)^-1 and the residuals e.
JuddOfeltFit fitJuddOfelt(const std::vector<Row3>& u, const std::vector<double>& s);

// The calculated line strength of a row.
double lineStrength(const Row3& omega, const Row3& u);

// Log Book line k (0, 1, 2 for Omega(2), Omega(4), Omega(6)) of a fit: "Omega2:", two
// blanks, the three correlations (after one blank when below -0.0005, else two, each
// "#0.000"), six blanks and the value as "##0.0##".
std::string fitReportLine(const JuddOfeltFit& fit, int k);

// The Omega box after a fit: "value(uncertainty)" three times, separated by blanks.
std::string omegaBoxText(const JuddOfeltFit& fit);

// The Omega box read back, the whole text: up to three words, each a number or a number followed
// by its uncertainty in brackets as the box is written ("2.31(5)" reads 2.31), every number judged
// by the rule of number fields (core::readBox); missing words leave their Omega as it was, a
// fourth word is a word too many. "" when taken; otherwise why the box is refused, e.g.
// "Omega(2,4,6), word Omega2: \"12abc\" is not a number", and Omega is left as it was.
std::string readOmegaText(const std::string& text, Row3& omega);

}  // namespace intensities
