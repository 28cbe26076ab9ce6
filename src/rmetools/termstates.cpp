// termstates.cpp - classification of the states of f^N: highest-weight states of S and L (kernel of
// S+ and L+), then the Casimir operators G(SO7) = (1/5) sum_{k=1,3,5} (2k+1) U(k).U(k) and
// G(G2) = (1/4)[3 U(1).U(1) + 11 U(5).U(5)] (Racah 1949; Judd 1963, eqs. 5.17, 5.20); repeated terms of one
// (S L v W U) are split by the eigenvalues of Racah's e3 (Racah 1949, eq. 62) within that space.
#include "rmetools/termstates.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "rmetools/jacobieigen.h"
#include "rmetools/onebodytensors.h"

namespace rme {

namespace {

// Indexed directly by L from 0 to 12, so the order is fixed: L = 3 gives F, L = 6 gives I, and L =
// 7 gives K because the spectroscopic sequence leaves out J. P already stands for L = 1, so Q
// follows O at L = 12.
const char* const kLetters = "SPDFGHIKLMNOQ";

// The code is the integer 5 g(W) that casimirR7Code returns for w. classifyTerms uses it as the
// key that turns a computed eigenvalue back into an irrep.
struct IrrepCode { int code; std::array<int, 3> w; };
// The same pairing for G2, keyed by 12 g(U) as casimirG2Code computes it.
struct G2Code { int code; std::array<int, 2> u; };

// The codes must stay distinct, since the lookup in classifyTerms compares nothing else. An added
// entry has to agree with casimirR7Code: (2 1 1) gives (14 + 4 + 2) / 2 = 10.
const IrrepCode kR7[] = {{0, {0, 0, 0}}, {3, {1, 0, 0}}, {5, {1, 1, 0}}, {6, {1, 1, 1}}, {7, {2, 0, 0}},
                         {9, {2, 1, 0}}, {10, {2, 1, 1}}, {12, {2, 2, 0}}, {13, {2, 2, 1}}, {15, {2, 2, 2}}};
// The lookup scans the whole table, so the entries need no ascending codes: 30 for (2 2) stands
// before 24 for (3 0).
const G2Code kG2[] = {{0, {0, 0}}, {6, {1, 0}}, {12, {1, 1}}, {14, {2, 0}}, {21, {2, 1}},
                      {30, {2, 2}}, {24, {3, 0}}, {32, {3, 1}}, {36, {4, 0}}};

// Matrix <a|op|b> of an operator over a set of orthonormal vectors; opOf(b) returns op|b>.
template <class F>
std::vector<double> projectedMatrix(const std::vector<StateVector>& vs, F opOf) {
    const int n = static_cast<int>(vs.size());
    std::vector<double> m(static_cast<std::size_t>(n) * n, 0.0);
    for (int b = 0; b < n; ++b) {
        const StateVector ob = opOf(vs[static_cast<std::size_t>(b)]);
        for (int a = 0; a < n; ++a) m[static_cast<std::size_t>(a) * n + b] = dot(vs[static_cast<std::size_t>(a)], ob);
    }
    // Rounding can leave <a|op|b> and <b|op|a> slightly different. Averaging the pair makes the
    // matrix exactly symmetric, which the Jacobi method requires.
    for (int a = 0; a < n; ++a)
        for (int b = a + 1; b < n; ++b) {
            const double s = 0.5 * (m[static_cast<std::size_t>(a) * n + b] + m[static_cast<std::size_t>(b) * n + a]);
            m[static_cast<std::size_t>(a) * n + b] = m[static_cast<std::size_t>(b) * n + a] = s;
        }
    return m;
}

// Linear combination sum_a coef[a] vs[a], returned as a list of one vector. vs must not be empty,
// because its first vector sets the length of the result.
std::vector<StateVector> combine(const std::vector<StateVector>& vs, const std::vector<double>& coef) {
    StateVector r(vs.front().size(), 0.0);
    for (std::size_t a = 0; a < vs.size(); ++a)
        for (std::size_t i = 0; i < r.size(); ++i) r[i] += coef[a] * vs[a][i];
    return {r};
}

// Groups of eigenvectors of `op` over `vs` with equal eigenvalue (tolerance tol), each group sorted
// by eigenvalue; the vectors come back as combinations of vs.
template <class F>
std::vector<std::pair<double, std::vector<StateVector>>> splitByOperator(const std::vector<StateVector>& vs, F opOf,
                                                                          double tol) {
    const int n = static_cast<int>(vs.size());
    std::vector<std::vector<double>> ev;
    // The grouping below looks at the last group only, so it depends on jacobiEigen returning the
    // eigenvalues in order, with equal ones adjacent.
    const std::vector<double> val = jacobiEigen(projectedMatrix(vs, opOf), n, ev);
    std::vector<std::pair<double, std::vector<StateVector>>> groups;
    for (int k = 0; k < n; ++k) {
        StateVector v = combine(vs, ev[static_cast<std::size_t>(k)]).front();
        // The comparison is with the first eigenvalue of the group, not its latest member, so a
        // chain of close values cannot stretch a group beyond tol. Eigenvalues 1.8, 1.8, 2.4 give
        // one group of two vectors and one of a single vector.
        if (!groups.empty() && std::fabs(groups.back().first - val[static_cast<std::size_t>(k)]) < tol)
            groups.back().second.push_back(std::move(v));
        else
            groups.push_back({val[static_cast<std::size_t>(k)], {std::move(v)}});
    }
    return groups;
}

// Seniority from S and W (Racah 1949; Judd 1963, sec. 5.5): a state of seniority v and spin S carries the
// SO(7) irrep of the two-column diagram (v/2 + S, v/2 - S), a column of length c > 3 read as 7 - c
// (associated irreps of O(7)). The v with v = N mod 2, 2S <= v <= min(N, 14 - N) that gives W.
int seniorityOf(int N, int S2, const std::array<int, 3>& w) {
    int found = -1;
    for (int v = S2; v <= std::min(N, kOrbitals - N); v += 2) {
        // Column lengths of the diagram. For N = 3, 2S = 1 and W = (2 1 0), v = 1 gives columns 1
        // and 0, hence (1 0 0), no match; v = 3 gives columns 2 and 1, hence (2 1 0), so the
        // seniority is 3.
        int c1 = (v + S2) / 2, c2 = (v - S2) / 2;
        // Example of the associated irrep: v = 4 with 2S = 4 has columns 4 and 0; the 4 is read as
        // 3, which gives W = (1 1 1).
        if (c1 > 3) c1 = 7 - c1;
        if (c2 > 3) c2 = 7 - c2;
        if (c1 < c2) std::swap(c1, c2);
        // Turns columns into rows: w_r counts the columns with at least r boxes.
        const std::array<int, 3> wv{(c1 >= 1) + (c2 >= 1), (c1 >= 2) + (c2 >= 2), (c1 >= 3) + (c2 >= 3)};
        // The scan goes on after a match, so that a second v with the same W raises an error
        // instead of being passed over.
        if (wv == w) {
            if (found >= 0) throw std::runtime_error("term classification: seniority not unique");
            found = v;
        }
    }
    if (found < 0) throw std::runtime_error("term classification: no seniority for W");
    return found;
}

}  // namespace

std::string TermState::wText() const { return std::to_string(W[0]) + std::to_string(W[1]) + std::to_string(W[2]); }
std::string TermState::uText() const { return std::to_string(U[0]) + std::to_string(U[1]); }
int TermState::casimirR7() const { return casimirR7Code(W); }
int TermState::casimirG2() const { return casimirG2Code(U); }

int casimirR7Code(const std::array<int, 3>& w) {
    // Each product w(w+5), w(w+3), w(w+1) is even, so the integer division by 2 is exact. (2 1 0)
    // gives (14 + 4 + 0) / 2 = 9.
    return (w[0] * (w[0] + 5) + w[1] * (w[1] + 3) + w[2] * (w[2] + 1)) / 2;
}
int casimirG2Code(const std::array<int, 2>& u) {
    // (2 1) gives 4 + 2 + 1 + 10 + 4 = 21, the code of that irrep in kG2.
    return u[0] * u[0] + u[0] * u[1] + u[1] * u[1] + 5 * u[0] + 4 * u[1];
}

// Evaluates sum_q (-1)^q U(k,q) U(k,-q) |psi>, one q at a time, right-hand factor first. Since out
// is added to, the caller must zero it before the first call and can then sum several ranks into
// it, as g7 and g2 do.
void applyUdotU(const DeterminantBasis& basis, int k, const StateVector& psi, StateVector& out, double factor) {
    StateVector tmp;
    for (int q = -k; q <= k; ++q) {
        // applyOneElectron accumulates, so tmp has to be cleared or the previous q would leak into
        // this one.
        tmp.assign(psi.size(), 0.0);
        applyOneElectron(basis, unitU(k, -q), psi, tmp);
        applyOneElectron(basis, unitU(k, q), tmp, out, ((q & 1) ? -1.0 : 1.0) * factor);
    }
}

// The components are flipped together because the ladder operators are linear: the relative phases
// between M_S and M_L components stay those that buildLoweredComponents gave them.
void flipTermSign(TermState& t) {
    for (auto& [key, v] : t.states)
        for (double& x : v) x = -x;
}

void buildLoweredComponents(const DeterminantBasis& basis, TermState& t) {
    // A copy, not a reference: stretched() refers into t.states, which the next line clears.
    const StateVector top = t.stretched();
    t.states.clear();
    t.states[{t.S2, t.L}] = top;
    std::vector<std::pair<int, StateVector>> spinRow{{t.S2, top}};
    if (t.S2 >= 1) {
        StateVector low(top.size(), 0.0);
        applyOneElectron(basis, spinLower(), top, low);
        // S- |S M> = sqrt((S+M)(S-M+1)) |S M-1> with M = S
        const double norm = std::sqrt(static_cast<double>(t.S2));
        for (double& x : low) x /= norm;
        spinRow.push_back({t.S2 - 2, low});
        t.states[{t.S2 - 2, t.L}] = low;
    }
    // Each spin component starts its own chain of L- steps. With L = 2 the chain runs to M_L = -2,
    // with L = 8 it stops after six steps at M_L = 2, and with L = 0 there is no step.
    for (auto& [ms2, v] : spinRow) {
        StateVector cur = v;
        for (int m = t.L; m > std::max(-t.L, t.L - 6); --m) {
            StateVector low(cur.size(), 0.0);
            applyOneElectron(basis, orbitLower(), cur, low);
            // L- |L m> = sqrt((L+m)(L-m+1)) |L m-1>. The loop keeps m above -L, so the divisor is
            // not zero; for L = 3, m = 3 it is sqrt(6).
            const double norm = std::sqrt(static_cast<double>((t.L + m) * (t.L - m + 1)));
            for (double& x : low) x /= norm;
            t.states[{ms2, m - 1}] = low;
            cur = std::move(low);
        }
    }
}

Configuration classifyTerms(int N) {
    // Shells above the half-filled one come from conjugateConfiguration instead.
    if (N < 0 || N > 7) throw std::invalid_argument("classifyTerms: 0 <= N <= 7");
    Configuration cfg;
    cfg.N = N;
    cfg.basis = std::make_unique<DeterminantBasis>(N);
    const DeterminantBasis& B = *cfg.basis;
    const int nb = B.size();
    // The largest M_L of seven f electrons is 2 (3 + 2 + 1) + 0 = 12, and kLetters ends at the
    // same L.
    const int maxL = 12;

    for (int S2 = N % 2; S2 <= N; S2 += 2) {
        for (int L = 0; L <= maxL; ++L) {
            // Number of terms with this S and L: the determinants with M_S = S, M_L = L, less
            // those states that belong to higher S or higher L, with the overlap added back. In
            // f^2, S = 0, L = 0 gives 7 - 3 - 6 + 3 = 1, the term 1S; L = 1 gives 6 - 3 - 5 + 2 =
            // 0, so there is no 1P.
            const int mult = B.blockSize(S2, L) - B.blockSize(S2 + 2, L) - B.blockSize(S2, L + 1) + B.blockSize(S2 + 2, L + 1);
            if (mult <= 0) continue;
            // The block is the half-open index range [lo, hi) of its determinants; vectors of the
            // full length nb are filled in that range only.
            const auto [lo, hi] = B.block(S2, L);
            const int d = hi - lo;
            // Highest-weight states: kernel of X = S-S+ + L-L+ within the block.
            std::vector<StateVector> sUp(static_cast<std::size_t>(d)), lUp(static_cast<std::size_t>(d));
            for (int i = 0; i < d; ++i) {
                StateVector e(static_cast<std::size_t>(nb), 0.0);
                e[static_cast<std::size_t>(lo + i)] = 1.0;
                applyOneElectron(B, spinRaise(), e, sUp[static_cast<std::size_t>(i)]);
                applyOneElectron(B, orbitRaise(), e, lUp[static_cast<std::size_t>(i)]);
            }
            std::vector<double> X(static_cast<std::size_t>(d) * d, 0.0);
            for (int i = 0; i < d; ++i)
                for (int j = i; j < d; ++j) {
                    // X_ij = <S+ i|S+ j> + <L+ i|L+ j>. S+ leads into the block with 2 M_S larger
                    // by 2 and L+ into the one with M_L larger by 1, so each scalar product needs
                    // only that block.
                    const double x = dotInBlock(B, S2 + 2, L, sUp[static_cast<std::size_t>(i)], sUp[static_cast<std::size_t>(j)]) +
                                     dotInBlock(B, S2, L + 1, lUp[static_cast<std::size_t>(i)], lUp[static_cast<std::size_t>(j)]);
                    X[static_cast<std::size_t>(i) * d + j] = X[static_cast<std::size_t>(j) * d + i] = x;
                }
            std::vector<std::vector<double>> ev;
            const std::vector<double> val = jacobiEigen(X, d, ev);
            std::vector<StateVector> kernel;
            for (int k = 0; k < d; ++k) {
                // X has no negative eigenvalues, and zero means that S+ and L+ both annihilate the
                // state. The others are at least 2, since (S-M)(S+M+1) >= 2 for S > M >= 0 and
                // likewise for L, so 0.5 separates them. The break needs ascending eigenvalues.
                if (val[static_cast<std::size_t>(k)] > 0.5) break;
                StateVector v(static_cast<std::size_t>(nb), 0.0);
                for (int i = 0; i < d; ++i) v[static_cast<std::size_t>(lo + i)] = ev[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)];
                kernel.push_back(std::move(v));
            }
            // The dimension count and the diagonalisation are independent results, so a
            // disagreement stops the classification before any label is given.
            if (static_cast<int>(kernel.size()) != mult)
                throw std::runtime_error("term classification: highest-weight space of unexpected size");

            auto g7 = [&](const StateVector& v) {
                StateVector r(v.size(), 0.0);
                for (int k = 1; k <= 5; k += 2) applyUdotU(B, k, v, r, (2.0 * k + 1.0) / 5.0);
                return r;
            };
            auto g2 = [&](const StateVector& v) {
                StateVector r(v.size(), 0.0);
                applyUdotU(B, 1, v, r, 3.0 / 4.0);
                applyUdotU(B, 5, v, r, 11.0 / 4.0);
                return r;
            };
            // Racah's e_i = (a2 D2 f2 + a4 D4 f4 + a6 D6 f6) / 462 with f_k = (c_k^2 / 2) (U(k).U(k) - N/7), D_k =
            // 225, 1089, 184041/25; the constant part does not matter for a split. e3: (121, 24, -7); e2: (1573, -780, 35).
            auto racahE = [&](double a2, double a4, double a6) {
                // The factors are captured by value because the returned function outlives this
                // call's parameters.
                return [&B, a2, a4, a6](const StateVector& v) {
                    StateVector r(v.size(), 0.0);
                    const double c2 = 4.0 / 15.0 * 7.0, c4 = 2.0 / 11.0 * 7.0, c6 = 100.0 / 429.0 * 7.0;   // c_k^2 = 49 (3 k 3;000)^2
                    applyUdotU(B, 2, v, r, a2 * 225.0 * c2 / 2.0 / 462.0);
                    applyUdotU(B, 4, v, r, a4 * 1089.0 * c4 / 2.0 / 462.0);
                    applyUdotU(B, 6, v, r, a6 * (184041.0 / 25.0) * c6 / 2.0 / 462.0);
                    return r;
                };
            };
            const auto e3 = racahE(121.0, 24.0, -7.0), e2 = racahE(1573.0, -780.0, 35.0);
            for (auto& [gw, wvecs] : splitByOperator(kernel, g7, 1e-6)) {
                // 5 g(W) is an integer, so rounding gives the table key and the distance from it
                // tests the eigenvalue: g = 1.8 gives 9, which is (2 1 0).
                const int wcode = static_cast<int>(std::lround(5.0 * gw));
                if (std::fabs(5.0 * gw - wcode) > 1e-6) throw std::runtime_error("term classification: SO(7) Casimir");
                const IrrepCode* w = nullptr;
                for (const auto& c : kR7) if (c.code == wcode) w = &c;
                if (!w) throw std::runtime_error("term classification: unknown W");
                // G2 is split inside one W space, so U is found for a known W. The eigenvalue
                // times 12 is again an integer: 1.75 gives 21, which is (2 1).
                for (auto& [gu, uvecs] : splitByOperator(wvecs, g2, 1e-6)) {
                    const int ucode = static_cast<int>(std::lround(12.0 * gu));
                    if (std::fabs(12.0 * gu - ucode) > 1e-6) throw std::runtime_error("term classification: G2 Casimir");
                    const G2Code* u = nullptr;
                    for (const auto& c : kG2) if (c.code == ucode) u = &c;
                    if (!u) throw std::runtime_error("term classification: unknown U");
                    // (e3, e2, state): e3 splits a repeated (S L v W U); what it leaves degenerate (an L twice in
                    // one G2 irrep, where e3 depends on W and U only) is split by Racah's e2 on that space.
                    struct Split { double e3, e2; StateVector v; };
                    std::vector<Split> parts;
                    // A term that occurs once needs no further operator and keeps both split
                    // values at 0.
                    if (uvecs.size() == 1) parts.push_back({0.0, 0.0, uvecs.front()});
                    else
                        for (auto& [e, vecs] : splitByOperator(uvecs, e3, 1e-6)) {
                            if (vecs.size() == 1) { parts.push_back({e, 0.0, vecs.front()}); continue; }
                            for (auto& [e2v, v2] : splitByOperator(vecs, e2, 1e-6)) {
                                if (v2.size() != 1) throw std::runtime_error("term classification: e3 and e2 leave a degeneracy");
                                parts.push_back({e, e2v, v2.front()});
                            }
                        }
                    for (auto& part : parts) {
                        TermState t;
                        t.S2 = S2; t.L = L; t.W = w->w; t.U = u->u; t.split = part.e3; t.split2 = part.e2;
                        t.seniority = seniorityOf(N, S2, w->w);
                        // Only the stretched state M_S = S, M_L = L is stored here;
                        // buildLoweredComponents adds the others.
                        t.states[{S2, L}] = part.v;
                        cfg.terms.push_back(std::move(t));
                    }
                }
            }
        }
    }
    // This order fixes the term numbers. Parts that e3 left degenerate carry the identical e3
    // value, so they fall through to split2, while the tolerance keeps rounding from deciding.
    std::stable_sort(cfg.terms.begin(), cfg.terms.end(), [](const TermState& a, const TermState& b) {
        if (a.S2 != b.S2) return a.S2 > b.S2;
        if (a.L != b.L) return a.L < b.L;
        if (a.seniority != b.seniority) return a.seniority < b.seniority;
        if (a.W != b.W) return a.W < b.W;
        if (a.U != b.U) return a.U < b.U;
        if (std::fabs(a.split - b.split) > 1e-6) return a.split < b.split;
        return a.split2 < b.split2;
    });
    // Labels: multiplicity, letter, and 1, 2, ... for a repeated S L.
    for (std::size_t i = 0; i < cfg.terms.size(); ++i) {
        TermState& t = cfg.terms[i];
        // Numbering follows the sort, so it must come after it. In f^3, 2H occurs twice and
        // becomes 2H1 and 2H2, while 4F stays without a number.
        std::string base = std::to_string(t.S2 + 1) + kLetters[t.L];
        int count = 0, pos = 0;
        for (std::size_t j = 0; j < cfg.terms.size(); ++j)
            if (cfg.terms[j].S2 == t.S2 && cfg.terms[j].L == t.L) {
                ++count;
                if (j <= i) ++pos;
            }
        t.label = count > 1 ? base + std::to_string(pos) : base;
    }
    return cfg;
}

// f^11 is built from f^3, for example. The source terms need their stretched states, and the new
// terms receive only that component, so buildLoweredComponents must run on them before lowered
// ones are read.
Configuration conjugateConfiguration(const Configuration& complement) {
    Configuration cfg;
    cfg.N = kOrbitals - complement.N;
    cfg.basis = std::make_unique<DeterminantBasis>(cfg.N);
    for (const TermState& src : complement.terms) {
        TermState t;
        t.S2 = src.S2; t.L = src.L; t.seniority = src.seniority; t.W = src.W; t.U = src.U;
        t.split = src.split; t.split2 = src.split2; t.label = src.label;
        t.states[{t.S2, t.L}] = conjugate(*complement.basis, *cfg.basis, src.stretched());
        cfg.terms.push_back(std::move(t));
    }
    return cfg;
}

}  // namespace rme
