// complementcfp.cpp - the complement formula of the fractional-parentage builder, evaluated in Double
// in the order (-1)^x c, sqrt((Nc+1)/N), / sqrt(2L_j+1), / sqrt(2S_j+1), sqrt(2L_i+1), sqrt(2S_i+1).
#include "rmetools/complementcfp.h"

#include <cmath>

#include "core/angular.h"

namespace rme {

// Rescales the amplitudes of the less than half-filled configuration into those of l^N, pair by
// pair; pairs outside source are skipped.
DMatrix complementCFP(Int16 mode, Int16 N, Single l, const std::vector<ComplementTerm>& parents,
                      const std::vector<ComplementTerm>& daughters, const DMatrix& source) {
    const long np = static_cast<long>(parents.size()), nd = static_cast<long>(daughters.size());
    const Int16 Nc = static_cast<Int16>(4 * l + 2 - N);
    DMatrix A(np, nd);
    for (long i = 1; i <= np && i <= source.rows(); ++i)
        for (long j = 1; j <= nd && j <= source.cols(); ++j) {
            const ComplementTerm& P = parents[static_cast<std::size_t>(i - 1)];
            const ComplementTerm& D = daughters[static_cast<std::size_t>(j - 1)];
            double y = 0.0;
            // Nc = 2l means N = 2l + 2, so the parents belong to the half-filled shell (f^8 with
            // parents of f^7); other N get no seniority phase in mode 4.
            if (mode == 4 && Nc == static_cast<Int16>(2 * l)) y = (P.seniority - 1) / 2.0;
            else if (mode == 5) y = (P.seniority + D.seniority + 1) / 2.0;
            // The spins differ by a half-integer, and - 0.5 makes x whole. In mode 4, f^8 with P =
            // (S 3.5, L 0, seniority 7) and D = (S 3, L 3) has y = 3 and x = 9, a minus sign.
            const double x = static_cast<double>(P.S) + P.L + D.S + D.L - 0.5 - l + y;
            double a = phase(static_cast<Single>(x)) * source(i, j);
            a *= std::sqrt((Nc + 1.0) / N);
            a /= std::sqrt(2.0 * D.L + 1.0);
            a /= std::sqrt(2.0 * D.S + 1.0);
            a *= std::sqrt(2.0 * P.L + 1.0);
            a *= std::sqrt(2.0 * P.S + 1.0);
            A(i, j) = a;
        }
    return A;
}

}  // namespace rme
