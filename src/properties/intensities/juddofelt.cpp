// juddofelt.cpp - three-parameter linear least squares through the explicit inverse.
#include "properties/intensities/juddofelt.h"

#include <cmath>
#include <utility>

#include "core/textformat.h"
#include "core/uncertainty.h"
#include "platform/vbtext.h"

namespace intensities {

namespace {

// Gauss-Jordan inverse with full pivoting; false when a pivot falls below 1e-12 of the
// largest element of the matrix (singular to working precision).
bool invert3(std::array<Row3, 3> a, std::array<Row3, 3>& inv) {
    double big = 0.0;
    for (const Row3& r : a)
        for (double v : r) big = std::max(big, std::fabs(v));
    if (!(big > 0.0)) return false;
    std::array<Row3, 3> b{};
    for (int i = 0; i < 3; ++i) b[i][i] = 1.0;
    bool used[3] = {false, false, false};
    // Full pivoting: choose the largest remaining element; rows are swapped, columns recorded.
    std::array<int, 3> pivRow{}, pivCol{};
    for (int step = 0; step < 3; ++step) {
        int pr = -1, pc = -1;
        double best = -1.0;
        for (int r = 0; r < 3; ++r) {
            if (used[r]) continue;
            for (int c = 0; c < 3; ++c) {
                bool colUsed = false;
                for (int s = 0; s < step; ++s) colUsed = colUsed || pivCol[s] == c;
                if (colUsed) continue;
                if (std::fabs(a[r][c]) > best) best = std::fabs(a[r][c]), pr = r, pc = c;
            }
        }
        if (!(best > 1e-12 * big)) return false;
        used[pr] = true;
        pivRow[step] = pr;
        pivCol[step] = pc;
        const double p = a[pr][pc];
        for (int c = 0; c < 3; ++c) {
            a[pr][c] /= p;
            b[pr][c] /= p;
        }
        for (int r = 0; r < 3; ++r) {
            if (r == pr) continue;
            const double f = a[r][pc];
            if (f == 0.0) continue;
            for (int c = 0; c < 3; ++c) {
                a[r][c] -= f * a[pr][c];
                b[r][c] -= f * b[pr][c];
            }
        }
    }
    // Row pr of b now belongs to unknown pc: inv(pc, .) = b(pr, .).
    for (int s = 0; s < 3; ++s) inv[pivCol[s]] = b[pivRow[s]];
    return true;
}

}  // namespace

double lineStrength(const Row3& omega, const Row3& u) { return omega[0] * u[0] + omega[1] * u[1] + omega[2] * u[2]; }

JuddOfeltFit fitJuddOfelt(const std::vector<Row3>& u, const std::vector<double>& s) {
    JuddOfeltFit fit;
    const std::size_t n = std::min(u.size(), s.size());
    if (n <= 2) return fit;
    std::array<Row3, 3> M{};
    Row3 b{};
    for (std::size_t r = 0; r < n; ++r)
        for (int k = 0; k < 3; ++k) {
            b[k] += u[r][k] * s[r];
            for (int j = 0; j < 3; ++j) M[k][j] += u[r][k] * u[r][j];
        }
    if (!invert3(M, fit.inverse)) {
        fit.why = "The measured line strengths do not determine the three Judd-Ofelt parameters "
                  "(the normal matrix is singular); Omega is left as it was.";
        return fit;
    }
    const auto& C = fit.inverse;
    for (int k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) {
            fit.omega[k] += C[k][j] * b[j];
            fit.rho[k][j] = C[k][j] / std::sqrt(C[k][k] * C[j][j]);
        }
    }
    fit.residuals.resize(n);
    for (std::size_t r = 0; r < n; ++r) fit.residuals[r] = s[r] - lineStrength(fit.omega, u[r]);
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
    std::string line = "Omega" + std::to_string(2 * k + 2) + ":  ";
    for (int j = 0; j < 3; ++j) {
        const double r = fit.rho[k][j];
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

void readOmegaText(const std::string& text, Row3& omega) {
    std::string t = text;
    const auto b = t.find_first_not_of(" \t");
    t = b == std::string::npos ? "" : t.substr(b, t.find_last_not_of(" \t") - b + 1);
    const StrArray words = splitWords(t);
    for (int i = 1; i <= static_cast<int>(words.size()) && i <= 3; ++i) omega[static_cast<std::size_t>(i - 1)] = vb::Val(words(i));
}

}  // namespace intensities
