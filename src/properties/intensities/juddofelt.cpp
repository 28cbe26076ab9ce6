// juddofelt.cpp - three-parameter linear least squares through the explicit inverse.
#include "properties/intensities/juddofelt.h"

#include <cmath>

#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/matrix.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "platform/vbtext.h"

namespace intensities {

double lineStrength(const Row3& omega, const Row3& u) { return omega[0] * u[0] + omega[1] * u[1] + omega[2] * u[2]; }

// Solves the normal equations: N = A^T A and b = A^T s are summed over the rows, and omega = N^-1
// b. Surplus entries of the longer input are ignored. Two rows or fewer return before `why` is
// set, a singular matrix returns with it set, and in both cases `fitted` is not set here.
JuddOfeltFit fitJuddOfelt(const std::vector<Row3>& u, const std::vector<double>& s) {
    JuddOfeltFit fit;
    const std::size_t n = std::min(u.size(), s.size());
    if (n <= 2) return fit;
    DMatrix N(3, 3), inv;   // the normal matrix A^T A, 1-based
    Row3 b{};
    for (std::size_t r = 0; r < n; ++r)
        for (int k = 0; k < 3; ++k) {
            b[k] += u[r][k] * s[r];
            for (int j = 0; j < 3; ++j) N(k + 1, j + 1) += u[r][k] * u[r][j];
        }
    if (!invertNormalMatrix(inv, N, 3)) {
        fit.why = "The measured line strengths do not determine the three Judd-Ofelt parameters "
                  "(the normal matrix is singular); Omega is left as it was.";
        return fit;
    }
    for (int k = 0; k < 3; ++k)
        for (int j = 0; j < 3; ++j) fit.inverse[k][j] = inv(k + 1, j + 1);
    const auto& C = fit.inverse;
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) {
            fit.omega[k] += C[k][j] * b[j];
            // Correlation of two parameters: C[k][j] = 3 with diagonal elements 4 and 9 gives 3 /
            // 6 = 0.5, and the diagonal itself gives 1.
            fit.rho[k][j] = C[k][j] / std::sqrt(C[k][k] * C[j][j]);
        }
    }
    fit.residuals.resize(n);
    for (std::size_t r = 0; r < n; ++r) fit.residuals[r] = s[r] - lineStrength(fit.omega, u[r]);
    // Each row's own residual weights its influence g on parameter k, instead of one common
    // variance for all rows. The residuals must therefore be complete first, and an exact fit
    // gives sigma 0.
    for (int k = 0; k < 3; ++k) {
        double v = 0.0;
        for (std::size_t r = 0; r < n; ++r) {
            const double g = C[k][0] * u[r][0] + C[k][1] * u[r][1] + C[k][2] * u[r][2];   // (C A^T)(k, r)
            v += (g * fit.residuals[r]) * (g * fit.residuals[r]);
        }
        fit.sigma[k] = std::sqrt(v);
    }
    fit.fitted = true;
    return fit;
}

std::string fitReportLine(const JuddOfeltFit& fit, int k) {
    // k counts from 0, so 0, 1 and 2 are labelled Omega2, Omega4 and Omega6.
    std::string line = "Omega" + std::to_string(2 * k + 2) + ":  ";
    for (int j = 0; j < 3; ++j) {
        const double r = fit.rho[k][j];
        // A minus sign takes the place of one blank to keep the columns aligned; -0.0004 rounds to
        // zero at three decimals and is padded like a positive value.
        line += r < -0.0005 ? " " : "  ";
        line += vb::Format(r, "#0.000");
    }
    return line + "      " + formatField(fit.omega[k], "##0.0##", 0);
}

std::string omegaBoxText(const JuddOfeltFit& fit) {
    std::string t;
    for (int k = 0; k < 3; ++k) {
        // An uncertainty that shows as 0 in the box's pattern (an exact fit) is not written.
        const double sg = vb::Val(formatField(fit.sigma[k], "#0.0#", 0)) == 0.0 ? 0.0 : fit.sigma[k];
        t += formatField(fit.omega[k], "#0.0#", 0) + formatUncertainty(sg, "#0.0#") + " ";
    }
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

namespace {
// The Omega box: up to three numbers, each of which may carry its uncertainty in brackets.
const core::NumberBox kOmegaBox{"Omega(2,4,6)", "[Omega2] [Omega4] [Omega6]",
                                core::BoxWordKind{core::kParameterBound, false, true}};
}  // namespace

// Returns an empty text on success, else the problem, with omega untouched.
std::string readOmegaText(const std::string& text, Row3& omega) {
    const core::BoxAnswer a = core::readBox(kOmegaBox, text);
    if (!a.ok) return a.problem;
    // Starting from the present values lets a number that was not entered keep its old value.
    Row3 read = omega;
    for (std::size_t i = 0; i < 3; ++i)
        if (a.has(i)) read[i] = a[i];
    omega = read;
    return {};
}

}  // namespace intensities
