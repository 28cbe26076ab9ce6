// reducedmatrices_impl.h - the template body of directDoubleTensor: one component T_{pi q} applied to
// each stretched ket, projected on every stretched bra it can reach.
#pragma once

#include <cstdlib>

namespace rme {

// Fills the table one ket term at a time: each component (pi, q) that leads to the S and L of some
// bra is applied once to the stretched ket, and the resulting vector is projected on those bras
// and divided by the Wigner-Eckart factor.
template <class F>
DMatrix directDoubleTensor(const Configuration& cfg, int kappa, int k, F applyComponent) {
    const int n = static_cast<int>(cfg.terms.size());
    DMatrix m(n, n);
    const DeterminantBasis& B = *cfg.basis;
    StateVector w;
    for (int j = 0; j < n; ++j) {
        const TermState& ket = cfg.terms[static_cast<std::size_t>(j)];
        for (int pi2 = -2 * kappa; pi2 <= 2 * kappa; pi2 += 2) {
            for (int q = -k; q <= k; ++q) {
                bool any = false;
                for (int i = 0; i < n; ++i) {
                    const TermState& bra = cfg.terms[static_cast<std::size_t>(i)];
                    if (bra.S2 == ket.S2 + pi2 && bra.L == ket.L + q) { any = true; break; }
                }
                if (!any) continue;
                w.assign(static_cast<std::size_t>(B.size()), 0.0);
                applyComponent(pi2, q, ket.stretched(), w);
                for (int i = 0; i < n; ++i) {
                    const TermState& bra = cfg.terms[static_cast<std::size_t>(i)];
                    // Between stretched states only pi = S - S' and q = L - L' connect, so from a
                    // ket with S2 = 3, L = 3 the step pi2 = -2, q = 1 serves the bras with S2 = 1,
                    // L = 4 alone.
                    if (bra.S2 != ket.S2 + pi2 || bra.L != ket.L + q) continue;
                    const double f = wignerEckartFactor(bra.S2, kappa, ket.S2, bra.L, k, ket.L);
                    if (f == 0.0) continue;
                    m(i + 1, j + 1) = dotInBlock(B, bra.S2, bra.L, bra.stretched(), w) / f;
                }
            }
        }
    }
    return m;
}

}  // namespace rme
