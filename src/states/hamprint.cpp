// hamprint.cpp - the Hamiltonian matrix printout on run file 3.
#include "states/hamprint.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "states/runfiles.h"
#include "states/states_shared.h"
#include "states/statesformat.h"

namespace {

// "0.0000E-0#": four decimals, exponent sign only when negative, at least one digit.
std::string exponentForm(double v) {
    // Zero is handled first because log10(0) is minus infinity, which has no valid conversion to
    // int.
    if (v == 0) return "0.0000E0";
    // floor, not truncation, keeps the mantissa at 1 or above for small values: 0.00025 has log10
    // of about -3.6, giving ex = -4 and m = 2.5.
    int ex = static_cast<int>(std::floor(std::log10(std::fabs(v))));
    double m = std::fabs(v) / std::pow(10.0, ex);
    // Rounding to four decimals can carry the mantissa up to 10. For 0.000999996, m is 9.99996 and
    // would print as 10.0000E-4; moving one power of ten across gives 1.0000E-3.
    if (std::round(m * 1e4) / 1e4 >= 10.0) { ++ex; m /= 10.0; }
    char b[64];
    std::snprintf(b, sizeof b, "%s%.4fE%s%d", v < 0 ? "-" : "", m, ex < 0 ? "-" : "", std::abs(ex));
    return b;
}

// The aligned form of "#0.000000" with the exponent fall-back for magnitudes below 0.001
// (not 0) or above 10000, and for values whose integer part does not fit.
std::string alignedE(double v) {
    double a = std::fabs(v);
    if (a != 0 && (a < 0.001 || a > 10000)) return exponentForm(v);
    std::string s = statesfmt::formatAligned(v, "#0.000000");
    if (s.find('E') != std::string::npos) return exponentForm(v);
    return s;
}

}  // namespace

void printHmatrix(CalcRun& crun, const DMatrix& hmat, Int16 ndim, Int16 imode) {
    RunFile& f = runFile(crun, 3);
    if (imode > 0) {
        f.line("#### State labels: State#,  SL term#,  J-multiplet#,  J value and MJ value  ###");
        for (int n = 1; n <= ndim; ++n) {
            // Five labels share a line, 25 columns apart. State 7 has c = 25, so its fields start
            // at columns 26, 31, 35, 39 and 43.
            int c = ((n - 1) % 5) * 25;
            f.tab(c + 1).print(statesfmt::formatPattern(n, "#### "));
            f.tab(c + 6).print(statesfmt::formatPattern(crun.JMbasis(n).iterm, "### "));
            f.tab(c + 10).print(statesfmt::formatPattern(crun.JMbasis(n).imultiplet, "### "));
            f.tab(c + 14).print(statesfmt::formatPattern(crun.JMbasis(n).J, "#0.0 "));
            f.tab(c + 18).print(statesfmt::formatAligned(crun.JMbasis(n).MJ, "##0.0  "));
            if (n % 5 == 0) f.endLine();
        }
        // A full line was already ended inside the loop, so this closes just a partly filled last
        // one; without the test a multiple of five would add an empty line.
        if (ndim % 5 != 0) f.endLine();
    }
    if (imode == 2)
        f.print("### Complex Hamiltonian matrix elements (real/imaginary  ones at upper/lower diagonal) of dim = ");
    else
        f.print("### Hamiltonian matrix elements of dim = ");
    f.print(statesfmt::printedNumber(ndim)).endLine();
    for (int i = 1; i <= ndim; ++i) {
        f.print("Hamiltonian matrix row = ");
        f.print(statesfmt::printedNumber(crun.nCFstatesStored + i)).print(" (first element for column=");
        f.print(statesfmt::printedNumber(crun.nCFstatesStored + 1)).print(")").endLine();
        for (int j = 1; j <= ndim; ++j) {
            // Ten elements go on a line, 12 columns apart: j = 10 starts at column 109 and j = 11
            // is back at column 1.
            f.tab(((j - 1) % 10) * 12 + 1).print(alignedE(hmat(i, j)));
            // Both suffixes are two characters wide, so the mark does not shift the columns. The
            // diagonal stays unmarked, since a Hermitian matrix has real diagonal elements.
            f.print(imode == 2 && j < i ? "i " : "  ");
            if (j % 10 == 0) f.endLine();
        }
        if (ndim % 10 != 0) f.endLine();
    }
    f.line("### End of Hamiltonian matrix elements ###");
}
