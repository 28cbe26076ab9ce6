// twobodytensors.cpp - two-electron double tensors in the determinantal basis and the parentage recursion
// of many-electron tensor operators (Racah 1943; Edmonds 1957, eq. 7.1.7).
#include "rmetools/twobodytensors.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <unordered_map>

#include "core/angular.h"
#include "rmetools/onebodytensors.h"
#include "rmetools/reducedmatrices.h"

namespace rme {

namespace {

// With alpha = 0 the spin part is the identity, which has only the projection 0, so u alone is
// returned there. Projections pi2 are doubled, q is not.
OneElectronOp spinOrbit(int alpha, int pi2, int a, int q) {
    const OneElectronOp u = unitU(a, q);
    if (alpha == 0) return pi2 == 0 ? u : OneElectronOp{};
    return productOnOneElectron(unitT(alpha, pi2), u);
}

}  // namespace

// Every pair of projections allowed by the two couplings contributes one product of one-electron
// operators, weighted by both Clebsch-Gordan coefficients and the part's coef. Parts add up in the
// same output vector, so they must all couple to the same kappa and k.
DMatrix directTwoBody(const Configuration& cfg, int kappa, int k, const std::vector<TwoBodyPart>& parts) {
    const DeterminantBasis& B = *cfg.basis;
    return directDoubleTensor(cfg, kappa, k, [&](int pi2, int q, const StateVector& ket, StateVector& out) {
        StateVector tmp;
        for (const TwoBodyPart& part : parts) {
            // Doubled projections go in steps of 2: alpha = 1 gives -2, 0, 2. With beta = 1 and
            // pi2 = 2, p1 = -2 would need p2 = 4 and is passed over.
            for (int p1 = -2 * part.alpha; p1 <= 2 * part.alpha; p1 += 2) {
                const int p2 = pi2 - p1;
                if (std::abs(p2) > 2 * part.beta) continue;
                const double cs = clebschGordan2(2 * part.alpha, p1, 2 * part.beta, p2, 2 * kappa, pi2);
                if (cs == 0.0) continue;
                for (int q1 = -part.a; q1 <= part.a; ++q1) {
                    const int q2 = q - q1;
                    if (std::abs(q2) > part.b) continue;
                    const double cl = clebschGordan2(2 * part.a, 2 * q1, 2 * part.b, 2 * q2, 2 * k, 2 * q);
                    if (cl == 0.0) continue;
                    const double f = part.coef * cs * cl;
                    const OneElectronOp A = spinOrbit(part.alpha, p1, part.a, q1);
                    const OneElectronOp Bop = spinOrbit(part.beta, p2, part.b, q2);
                    tmp.assign(ket.size(), 0.0);
                    // Bop acts first and A on its result, which gives (sum A)(sum B) including i =
                    // j. The last call subtracts those one-electron terms; tmp must be zeroed for
                    // each product because applyOneElectron adds to its output.
                    applyOneElectron(B, Bop, ket, tmp);
                    applyOneElectron(B, A, tmp, out, f);
                    applyOneElectron(B, productOnOneElectron(A, Bop), ket, out, -f);
                }
            }
        }
    });
}

// Rows of cfp follow daughters.terms and columns parents.terms, both from 0, while the tables
// count from 1. The results keep the order of parentTables, whose pointers must all be valid.
std::vector<DMatrix> recurseByParentage(const Configuration& daughters, const Configuration& parents,
                                        const std::vector<std::vector<double>>& cfp,
                                        const std::vector<const DMatrix*>& parentTables, int kappa, int k, int bodies) {
    const int n = static_cast<int>(daughters.terms.size()), np = static_cast<int>(parents.terms.size());
    const int N = daughters.N;
    std::vector<DMatrix> out(parentTables.size(), DMatrix(n, n));
    // A group of `bodies` electrons survives the removal of one electron in N - bodies of N cases,
    // hence the factor: 3 for a two-body operator at N = 3, 2 at N = 4. N must exceed bodies.
    const double pre = static_cast<double>(N) / (N - bodies);
    const Single s = 0.5f, l = static_cast<Single>(kShellL), kk = static_cast<Single>(kappa), ko = static_cast<Single>(k);
    // the nonzero coefficients of each daughter
    std::vector<std::vector<std::pair<int, double>>> nz(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        for (int p = 0; p < np; ++p)
            if (std::fabs(cfp[static_cast<std::size_t>(i)][static_cast<std::size_t>(p)]) > 1e-14)
                nz[static_cast<std::size_t>(i)].push_back({p, cfp[static_cast<std::size_t>(i)][static_cast<std::size_t>(p)]});
    std::unordered_map<std::uint64_t, double> cache;
    // Each doubled argument gets 10 bits of the key, so it must lie in 0 to 1023 or different
    // symbols could share an entry. Spin and orbital symbols can share the cache, since the value
    // depends on the six arguments alone.
    auto sixjCached = [&](int a, int b, int c, int d, int e, int f) {   // doubled arguments
        const std::uint64_t key = (static_cast<std::uint64_t>(a) << 50) | (static_cast<std::uint64_t>(b) << 40) |
                                  (static_cast<std::uint64_t>(c) << 30) | (static_cast<std::uint64_t>(d) << 20) |
                                  (static_cast<std::uint64_t>(e) << 10) | static_cast<std::uint64_t>(f);
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        const double v = sixj(0.5f * a, 0.5f * b, 0.5f * c, 0.5f * d, 0.5f * e, 0.5f * f);
        cache.emplace(key, v);
        return v;
    };
    std::vector<double> sums(parentTables.size());
    for (int i = 0; i < n; ++i) {
        const TermState& D = daughters.terms[static_cast<std::size_t>(i)];
        for (int j = 0; j < n; ++j) {
            const TermState& E = daughters.terms[static_cast<std::size_t>(j)];
            // Only the difference side of the triangle rule is tested here; 6j symbols that vanish
            // drop the rest below.
            if (std::abs(D.S2 - E.S2) > 2 * kappa || std::abs(D.L - E.L) > k) continue;
            std::fill(sums.begin(), sums.end(), 0.0);
            for (const auto& [p, c1] : nz[static_cast<std::size_t>(i)]) {
                const TermState& P = parents.terms[static_cast<std::size_t>(p)];
                for (const auto& [q, c2] : nz[static_cast<std::size_t>(j)]) {
                    const TermState& Q = parents.terms[static_cast<std::size_t>(q)];
                    if (std::abs(P.S2 - Q.S2) > 2 * kappa || std::abs(P.L - Q.L) > k) continue;
                    // S2 is already doubled, so 1 stands for spin 1/2, whereas L and the ranks are
                    // doubled here.
                    const double w = sixjCached(P.S2, D.S2, 1, E.S2, Q.S2, 2 * kappa) *
                                     sixjCached(2 * P.L, 2 * D.L, 2 * kShellL, 2 * E.L, 2 * Q.L, 2 * k);
                    if (w == 0.0) continue;
                    // Parent and daughter spins differ in parity, so the exponent is whole: P.S2 =
                    // 2 and E.S2 = 1 give 1 + 0.5 + 0.5 = 2.
                    const double f = c1 * c2 * w *
                                     phase(0.5f * P.S2 + s + 0.5f * E.S2 + kk + static_cast<Single>(P.L) + l +
                                           static_cast<Single>(E.L) + ko);
                    // The weight depends on terms and ranks only, so one pass serves all tables.
                    for (std::size_t t = 0; t < parentTables.size(); ++t) sums[t] += f * (*parentTables[t])(p + 1, q + 1);
                }
            }
            const double g = pre * std::sqrt((D.S2 + 1.0) * (E.S2 + 1.0) * (2.0 * D.L + 1.0) * (2.0 * E.L + 1.0));
            for (std::size_t t = 0; t < parentTables.size(); ++t) out[t](i + 1, j + 1) = g * sums[t];
        }
    }
    return out;
}

}  // namespace rme
