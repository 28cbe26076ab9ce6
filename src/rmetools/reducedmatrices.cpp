// reducedmatrices.cpp - U(k), V(1k) and f_k of f^N from the determinantal term states
// (Judd 1963, ch. 2 and 7; Racah 1942 for f_k).
#include "rmetools/reducedmatrices.h"

#include <cmath>

#include "rmetools/onebodytensors.h"

namespace rme {

double wignerEckartFactor(int S2, int kappa, int S2p, int L, int k, int Lp) {
    return threej2(S2, 2 * kappa, S2p, -S2, S2 - S2p, S2p) * threej2(2 * L, 2 * k, 2 * Lp, -2 * L, 2 * (L - Lp), 2 * Lp);
}

DMatrix directUk(const Configuration& cfg, int k) {
    // U(k) acts on the orbit only: computed as a (0 k) double tensor, then the spin 3j factor
    // (S 0 S; -S 0 S) is multiplied back, so the table holds the orbital reduced element alone.
    DMatrix m = directDoubleTensor(cfg, 0, k, [&](int pi2, int q, const StateVector& ket, StateVector& out) {
        if (pi2 != 0) return;
        applyOneElectron(*cfg.basis, unitU(k, q), ket, out);
    });
    for (long i = 1; i <= m.rows(); ++i) {
        const int s2 = cfg.terms[static_cast<std::size_t>(i - 1)].S2;
        const double f = threej2(s2, 0, s2, -s2, 0, s2);
        for (long j = 1; j <= m.cols(); ++j) m(i, j) *= f;
    }
    return m;
}

DMatrix directV1k(const Configuration& cfg, int k) {
    const double s = std::sqrt(1.5);
    return directDoubleTensor(cfg, 1, k, [&](int pi2, int q, const StateVector& ket, StateVector& out) {
        applyOneElectron(*cfg.basis, unitW(1, k, pi2, q), ket, out, s);
    });
}

DMatrix directFk(const Configuration& cfg, int k) {
    const int n = static_cast<int>(cfg.terms.size());
    DMatrix m(n, n);
    if (k % 2 == 1) return m;
    const double ck = 7.0 * threej2(6, 2 * k, 6, 0, 0, 0);
    const double a = ck * ck / 2.0;
    const DeterminantBasis& B = *cfg.basis;
    for (int j = 0; j < n; ++j) {
        const TermState& ket = cfg.terms[static_cast<std::size_t>(j)];
        StateVector w(static_cast<std::size_t>(B.size()), 0.0);
        applyUdotU(B, k, ket.stretched(), w, 1.0);
        for (int i = 0; i < n; ++i) {
            const TermState& bra = cfg.terms[static_cast<std::size_t>(i)];
            if (bra.S2 != ket.S2 || bra.L != ket.L) continue;
            double v = dotInBlock(B, ket.S2, ket.L, bra.stretched(), w);
            if (i == j) v -= cfg.N / 7.0;
            m(i + 1, j + 1) = a * v;
        }
    }
    return m;
}

}  // namespace rme
