// fourfold.cpp - Zeeman matrices of fourfold levels.
#include "properties/fourfold.h"

#include "calc/runstate.h"
#include "core/eigensym.h"
#include "core/hermitianeigen.h"
#include "core/textformat.h"
#include "platform/vbtext.h"
#include "states/magnetic.h"
#include "states/states_shared.h"

namespace props {

FourfoldZeeman fourfoldZeeman(CalcRun& crun, int n) {
    FourfoldZeeman f;
    f.X.redim(4, 4);
    f.Y.redim(4, 4);
    f.Z.redim(4, 4);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            double mx = 0, my = 0, mz = 0, part = 0;
            magMomentME(crun, static_cast<Int16>(crun.eigvecRe.ubound(1)), crun.icalctype, static_cast<Int16>(n + i - 1),
                        static_cast<Int16>(n + j - 1), mx, my, mz, part);
            f.X(i, j) = -2 * mx;
            f.Y(i, j) = 2 * my;
            f.Z(i, j) = -2 * mz;
            f.SX += f.X(i, j) * f.X(i, j);
            f.SY += f.Y(i, j) * f.Y(i, j);
            f.SZ += f.Z(i, j) * f.Z(i, j);
            // Zeroing comes after the sums: Y(1,2) has already entered SY when it is cleared, so
            // SY covers sixteen values although only the six below the diagonal remain.
            if (j >= i) f.Y(i, j) = 0;
        }
    // X and Z go through the real symmetric solver; the 1-based d is shifted into the 0-based
    // array.
    auto sym = [](DMatrix m, std::array<double, 4>& e) {
        DArray d(4);
        eigenSym(m, d, 4, "");
        for (int k = 0; k < 4; ++k) e[k] = d(k + 1);
    };
    sym(f.X, f.ex);
    sym(f.Z, f.ez);
    {
        // Y takes the Hermitian solver instead, which is given only the strict lower triangle kept
        // above.
        DMatrix y = f.Y;
        DArray d(4);
        Array3<double> v;
        hermitianEigen(y, d, v, 4, "", 0);
        for (int k = 0; k < 4; ++k) f.ey[k] = d(k + 1);
    }
    return f;
}

bool fourfoldQualifies(const CalcRun& crun, int n) {
    // The range test must precede the record lookup. With 10 states, n = 7 is the last one
    // accepted.
    if (n < 1 || n + 3 > crun.nstates()) return false;
    const levelRecord& r = crun.levelrecords(n);
    return !r.mu.empty() && r.mu[0] == '1' && r.ndeg == 4;
}

std::vector<std::string> fourfoldReport(const CalcRun& crun, int n, const FourfoldZeeman& z) {
    std::vector<std::string> out;
    const levelRecord& r = crun.levelrecords(n);
    out.push_back("g values for " + std::to_string(r.comps[1].iterm) + vb::CStr(r.comps[1].J) + " " + r.irrep);
    // Each direction adds six lines (sum, four matrix rows, eigenvalues), so the report has 19
    // with its title.
    auto block = [&](const char* name, double s, const DMatrix& m, const std::array<double, 4>& e) {
        out.push_back(std::string(name) + ": " + vb::CStr(s));
        for (int i = 1; i <= 4; ++i) {
            std::string l;
            for (int j = 1; j <= 4; ++j) l += formatField(m(i, j), "#0.00000", 1) + "  ";
            out.push_back(l);
        }
        std::string l;
        for (double v : e) l += "   " + formatAligned(v, "#0.00000");
        out.push_back(l);
    };
    block("gx", z.SX, z.X, z.ex);
    block("gy", z.SY, z.Y, z.ey);
    block("gz", z.SZ, z.Z, z.ez);
    return out;
}

}  // namespace props
