// esfitreports.cpp - electrostatic strengths of the fitted parameters.
#include "fitting/esfitreports.h"

#include <cmath>

#include "core/angular.h"
#include "core/arrays.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "input/model/estransforms.h"
#include "platform/vbtext.h"

namespace fitting {

namespace {

// Valid for i from 1 to 6 and not checked; entry 0 is padding so that a parameter number indexes
// the table directly. The table holds the squares of the factors.
double normFactor(int i) {
    static const double n[7] = {0, 1890.0 / 13, 1081080, 13860, 13860, 126, 630};
    return std::sqrt(n[i]);
}

// Keeps each line for the caller's return value as it goes to linePRINT, so the returned report
// and the printed one hold the same text.
struct Printer {
    std::vector<std::string> lines;
    void operator()(const std::string& s) {
        lines.push_back(s);
        linePRINT(s);
    }
};

// False means N is outside 2 to 12: the zero-strength line is already out, and the caller returns
// before it reads a grid row.
bool opening(Printer& out, const std::string& title, int N) {
    out(std::string(53, '#'));
    out(title);
    if (N < 2 || N > 12) {
        out("Electrostatic repulsion strength = 0!! for the number of electrons = " + std::to_string(N));
        return false;
    }
    return true;
}

// The parameter lines, the strength and the total splitting.
void strengths(Printer& out, const std::vector<std::string>& e, const char* param, const char* strength,
               const char* total, int N, int nstates) {
    // Q sums the squares and V the products |value| * uncertainty, so V / S is the first-order
    // error of the root with the contributions added linearly. Values 3 and 4 with uncertainties
    // 0.1 and 0.2 give S = 5, V = 1.1 and an error of 0.22.
    double Q = 0, V = 0;
    for (const std::string& t : e) {
        const double v = valuePart(t);
        Q += v * v;
        V += std::fabs(v) * vb::Val(uncertaintyPart(t));
    }
    for (std::size_t i = 0; i < e.size(); ++i) out(param + std::to_string(i + 1) + " = " + e[i]);
    double S = std::sqrt(Q / 1);
    double dS = S != 0 ? V / S : V;
    out(strength + formatField(S, "#####.##", 0) + formatUncertainty(dS, "##.###"));
    // The splitting factor divides by sqrt(nstates), so without states a notice replaces that
    // line; the strength above does not depend on them.
    if (nstates <= 0) {
        out("Total electrostatic repulsion splitting: no calculated states yet - run a calculation first.");
        return;
    }
    const double f = std::sqrt(esSplittingCount(N)) / std::sqrt(static_cast<double>(nstates));
    out(total + formatField(S * f, "#####.##", 0) + formatUncertainty(dS * f, "##.###"));
}

}  // namespace

// Builds the coefficient factor by factor: N = 4 gives 10 / 1 = 10, then 10 * 9 / 2 = 45. N = 2
// skips the loop and gives 1; outside 2 to 12 the result is 0.
double esSplittingCount(int N) {
    if (N < 2 || N > 12) return 0;
    double c = 1;
    for (int k = 1; k <= N - 2; ++k) c = c * (10 - k + 1) / k;
    return std::round(c);
}

std::string rowValueText(const FitTable& grid1, int row) {
    return grid1.text(row, 4) + formatUncertainty(grid1.text(row, 5), "####.###");
}

std::vector<std::string> esStrengthFromGrid(const FitTable& grid1, const std::string& title, int N, int nstates) {
    Printer out;
    if (!opening(out, title, N)) return out.lines;
    StrArray in(1, 7), R(1, 4);
    // The order esStrength gets: grid rows 2 to 4, then 6 to 8, then row 1 last. Row 5 is left
    // out.
    for (int i = 1; i <= 3; ++i) in(i) = rowValueText(grid1, i + 1);
    for (int i = 4; i <= 6; ++i) in(i) = rowValueText(grid1, i + 2);
    in(7) = rowValueText(grid1, 1);
    input::esStrength(R, in, 2, 0, static_cast<Int16>(N));
    std::vector<std::string> e;
    for (int i = 1; i <= 3; ++i) e.push_back(scaleValueErr(R(i), normFactor(i), 3, "######.###", "###.###"));
    strengths(out, e, "Normlised Electrostatic Parameter E", "Normalised electrostatic repulsion strength = ",
              "Total electrostatic repulsion splitting = ", N, nstates);
    return out.lines;
}

std::vector<std::string> orthoEsFromGrid(const FitTable& grid1, const std::string& title, int N, int nstates,
                                         bool t2prime) {
    Printer out;
    if (!opening(out, title, N)) return out.lines;
    StrArray in(1, 8), O(1, 8);
    for (int i = 1; i <= 3; ++i) in(i) = rowValueText(grid1, i + 1);
    for (int i = 4; i <= 7; ++i) in(i) = rowValueText(grid1, i + 2);
    in(8) = rowValueText(grid1, 1);
    DMatrix M0(0, 8, 0, 8);
    input::esTransformMatrix(M0, static_cast<Int16>(N), 2, t2prime);
    // M0 is indexed from 0; its 1 to 8 block is copied so that the matrix matches the eight
    // entries of in and O.
    DMatrix M(8, 8);
    for (int i = 1; i <= 8; ++i)
        for (int j = 1; j <= 8; ++j) M(i, j) = M0(i, j);
    transformWithErrors(O, in, M, 3, "#####.##", "##.###");
    std::vector<std::string> o;
    // Eight values are transformed, but the first six are scaled and reported; normFactor has no
    // entry beyond 6.
    for (int i = 1; i <= 6; ++i) o.push_back(scaleValueErr(O(i), normFactor(i), 3, "#####.##", "##.###"));
    strengths(out, o, "Orthonormlised Electrostatic Parameter E",
              "Orthonormlised electrostatic repulsion strength (with 2-particle CI)  = ",
              "Total electrostatic repulsion splitting  (with 2-particle CI) = ", N, nstates);
    return out.lines;
}

}  // namespace fitting
