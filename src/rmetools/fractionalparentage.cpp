// fractionalparentage.cpp - c(d, p) = (-1)^(N-1) N^(-1/2) sum <S_p M_p s m_s|S S><L_p M_L l m_l|L L>
// <d| a+_{m_l m_s} |p M_p>: the second-quantised form of psi(l^N) = sum_p c [psi(l^(N-1) p) x phi(l)]
// (the new electron is electron N, so a+ is moved past the parent's N-1 creators).
#include "rmetools/fractionalparentage.h"

#include <cmath>
#include <cstdlib>

#include "rmetools/onebodytensors.h"

namespace rme {

std::vector<std::vector<double>> computeCFP(const Configuration& daughters, const Configuration& parents) {
    const int N = daughters.N;
    const DeterminantBasis& DB = *daughters.basis;
    const DeterminantBasis& PB = *parents.basis;
    const double pre = ((N - 1) % 2 ? -1.0 : 1.0) / std::sqrt(static_cast<double>(N));
    std::vector<std::vector<double>> c(daughters.terms.size(), std::vector<double>(parents.terms.size(), 0.0));
    StateVector reduced;
    for (std::size_t d = 0; d < daughters.terms.size(); ++d) {
        const TermState& D = daughters.terms[d];
        for (int p = 0; p < kOrbitals; ++p) {
            const int ml = orbitalML(p), ms2 = orbitalMS2(p);
            const int pm2 = D.S2 - ms2, pml = D.L - ml;   // parent M_S (doubled), M_L
            reduced.assign(static_cast<std::size_t>(PB.size()), 0.0);
            applyAnnihilation(DB, PB, p, D.stretched(), reduced);
            for (std::size_t q = 0; q < parents.terms.size(); ++q) {
                const TermState& P = parents.terms[q];
                if (std::abs(P.S2 - D.S2) != 1 || std::abs(P.L - D.L) > kShellL) continue;
                const StateVector* pv = P.at(pm2, pml);
                if (!pv) continue;
                const double cg = clebschGordan2(P.S2, pm2, 1, ms2, D.S2, D.S2) *
                                  clebschGordan2(2 * P.L, 2 * pml, 2 * kShellL, 2 * ml, 2 * D.L, 2 * D.L);
                if (cg == 0.0) continue;
                c[d][q] += pre * cg * dotInBlock(PB, pm2, pml, reduced, *pv);
            }
        }
    }
    return c;
}

void fixPhasesByFirstParent(Configuration& daughters, std::vector<std::vector<double>>& cfp) {
    for (std::size_t d = 0; d < daughters.terms.size(); ++d) {
        for (double x : cfp[d]) {
            if (std::fabs(x) < 1e-8) continue;
            if (x < 0.0) {
                flipTermSign(daughters.terms[d]);
                for (double& y : cfp[d]) y = -y;
            }
            break;
        }
    }
}

}  // namespace rme
