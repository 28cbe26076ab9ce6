// threebody.cpp - Judd's three-body operators (Judd, Phys. Rev. 141, 4 (1966)): in f^3 from the triple products
// Y(k1 k2 k3) of even-rank unit tensors, t_c = sum_rows orderings coef(row, c) 6 [(2k1+1)(2k2+1)(2k3+1)]^(1/2) Y / 6,
// with Judd's coefficients (Judd 1966, Table I); f^4..f^11 by the recursion N/(N-3) sum c c' <p|t|p'>; then t2 is
// replaced by t2' = t2 - (N-2)(c2 f2 + c4 f4 - c6 f6)/(70 sqrt 2), its part odd under particle-hole conjugation.
#include "rmetools/threebody.h"

#include <cmath>
#include <stdexcept>

#include "rmetools/onebodytensors.h"
#include "rmetools/reducedmatrices.h"
#include "rmetools/rmegenerator.h"
#include "rmetools/rmetablefiles.h"

namespace rme {

namespace {

// Judd 1966, Table I: ranks, number of distinct orderings, coefficients of t2 t3 t4 t6 t7 t8 (squared, with sign).
struct JuddRow {
    // The ranks are in ascending order; orderings counts their distinct permutations: 1 for equal
    // ranks, 3 when two agree, 6 when they differ.
    int k1, k2, k3, orderings;
    double sq[6];   // signed squares: coefficient = sign(sq) sqrt(|sq|)
};
// The rows cover the triples from ranks 2, 4, 6 that satisfy the triangle rule; (2 2 6) is absent
// because 2 + 2 < 6.
const JuddRow kJudd[] = {
    {2, 2, 2, 1, {605.0 / 5292, 32761.0 / 889056, 3575.0 / 889056, -1573.0 / 8232, 264407.0 / 823200, 21879.0 / 274400}},
    {2, 2, 4, 3, {-6760.0 / 43659, 33.0 / 1372, -325.0 / 37044, -15028.0 / 305613, 28717.0 / 2778300, -37349.0 / 926100}},
    {2, 4, 4, 3, {-1805.0 / 391314, -4.0 / 33957, -54925.0 / 373527, 4693.0 / 12326391, -1273597.0 / 28014525, 849524.0 / 9338175}},
    {2, 4, 6, 6, {-4160.0 / 754677, -13.0 / 264, 625.0 / 26136, 1568.0 / 107811, 841.0 / 1960200, -17.0 / 653400}},
    {4, 4, 4, 1, {55016.0 / 717409, 49972.0 / 622545, 92480.0 / 1369599, -297680.0 / 5021863, -719104.0 / 2282665, -73644.0 / 2282665}},
    {4, 4, 6, 3, {-195.0 / 204974, 52.0 / 1089, 529.0 / 11979, -49.0 / 395307, -1369.0 / 35937, 68.0 / 11979}},
    {2, 6, 6, 3, {1625.0 / 143748, 325.0 / 199584, 6889.0 / 2195424, -1.0 / 223608, 625.0 / 81312, 1377.0 / 27104}},
    {4, 6, 6, 3, {88400.0 / 1185921, -442.0 / 12705, -10880.0 / 251559, -174080.0 / 8301447, -8704.0 / 3773385, -103058.0 / 1257795}},
    {6, 6, 6, 1, {29393.0 / 790614, 205751.0 / 784080, -79135.0 / 1724976, 79135.0 / 175692, 15827.0 / 319440, -8379.0 / 106480}},
};

// Restores a coefficient from its signed square: -0.25 gives -0.5.
double signedRoot(double sq) { return sq < 0 ? -std::sqrt(-sq) : std::sqrt(sq); }

}  // namespace

// Applies the operator to the stretched state of each ket and projects the result on the bras. One
// M_S, M_L is enough because a scalar operator has the same element for every component of a term.
DMatrix tripleProduct(const Configuration& cfg, int k1, int k2, int k3) {
    const int n = static_cast<int>(cfg.terms.size());
    const DeterminantBasis& B = *cfg.basis;
    DMatrix m(n, n);
    StateVector t1, t2;
    for (int j = 0; j < n; ++j) {
        const TermState& ket = cfg.terms[static_cast<std::size_t>(j)];
        StateVector out(static_cast<std::size_t>(B.size()), 0.0);
        for (int q1 = -k1; q1 <= k1; ++q1)
            for (int q2 = -k2; q2 <= k2; ++q2) {
                // The 3-j symbol vanishes unless the projections sum to zero, so q3 is fixed by
                // the other two.
                const int q3 = -q1 - q2;
                if (std::abs(q3) > k3) continue;
                const double w = threej2(2 * k1, 2 * k2, 2 * k3, 2 * q1, 2 * q2, 2 * q3);
                if (w == 0.0) continue;
                // Ranks and projections are passed to threej2 doubled, but to unitU as they are.
                const OneElectronOp A = unitU(k1, q1), Bo = unitU(k2, q2), C = unitU(k3, q3);
                const OneElectronOp AB = productOnOneElectron(A, Bo), AC = productOnOneElectron(A, C),
                                    BC = productOnOneElectron(Bo, C);
                // Both orders are needed, as the one-electron operators need not commute: removing
                // the coincidence i = k leaves (ACB) on a single electron, the other two leave
                // (ABC).
                const OneElectronOp ABC = productOnOneElectron(A, BC), ACB = productOnOneElectron(AC, Bo);
                const StateVector& v = ket.stretched();
                // sum over distinct i, j, k of A_i B_j C_k =
                //   A B C - (AB) C - (AC) B - A (BC) + (ABC) + (ACB)   (one-electron products in brackets)
                t1.assign(v.size(), 0.0); applyOneElectron(B, C, v, t1);
                t2.assign(v.size(), 0.0); applyOneElectron(B, Bo, t1, t2);
                applyOneElectron(B, A, t2, out, w);
                applyOneElectron(B, AB, t1, out, -w);
                t1.assign(v.size(), 0.0); applyOneElectron(B, Bo, v, t1);
                applyOneElectron(B, AC, t1, out, -w);
                t1.assign(v.size(), 0.0); applyOneElectron(B, BC, v, t1);
                applyOneElectron(B, A, t1, out, -w);
                applyOneElectron(B, ABC, v, out, w);
                applyOneElectron(B, ACB, v, out, w);
            }
        for (int i = 0; i < n; ++i) {
            const TermState& bra = cfg.terms[static_cast<std::size_t>(i)];
            if (bra.S2 != ket.S2 || bra.L != ket.L) continue;
            // DMatrix counts from 1, cfg.terms from 0.
            m(i + 1, j + 1) = dotInBlock(B, ket.S2, ket.L, bra.stretched(), out);
        }
    }
    return m;
}

void threeBodyOfF3(const Configuration& cfg, DMatrix out[6]) {
    const long n = static_cast<long>(cfg.terms.size());
    // The sums below use +=, so they rely on redim leaving zeros.
    for (int c = 0; c < 6; ++c) out[c].redim(n, n);
    for (const JuddRow& r : kJudd) {
        const DMatrix Y = tripleProduct(cfg, r.k1, r.k2, r.k3);
        // The 6 and the 1/6 of the formula cancel, which leaves orderings times the root: ranks 2,
        // 4, 6 give 6 sqrt(5 * 9 * 13), about 145.1.
        const double f = r.orderings * std::sqrt((2.0 * r.k1 + 1) * (2.0 * r.k2 + 1) * (2.0 * r.k3 + 1));
        for (int c = 0; c < 6; ++c) {
            const double a = signedRoot(r.sq[c]) * f;
            for (long i = 1; i <= n; ++i)
                for (long j = 1; j <= n; ++j) out[c](i, j) += a * Y(i, j);
        }
    }
}

double t2PrimeAdmixture(int N, double f2, double f4, double f6) {
    const double c2 = 75.0 * 11.0 / 14.0, c4 = 4.0 * 99.0 / 7.0, c6 = 5577.0 * 7.0 / 25.0 / 14.0;
    // The factor N - 2 makes the admixture vanish for two electrons. For N = 3 with f2 = 1, f4 =
    // f6 = 0 the result is 58.93 / 98.99, about 0.595.
    return (N - 2) * (c2 * f2 + c4 * f4 - c6 * f6) / (70.0 * std::sqrt(2.0));
}

// Needs shells 3 to 11 present with their terms, and the parentage coefficients cfp of shells 4 to
// 11 already filled.
void computeThreeBodyTables(std::vector<std::unique_ptr<ShellTables>>& shells) {
    threeBodyOfF3(shells[3]->cfg, shells[3]->T);
    // Ascending N is required, since each shell reads the T tables of the shell before it.
    for (int N = 4; N <= 11; ++N) {
        ShellTables& d = *shells[static_cast<std::size_t>(N)];
        const ShellTables& p = *shells[static_cast<std::size_t>(N - 1)];
        const long n = static_cast<long>(d.cfg.terms.size()), np = static_cast<long>(p.cfg.terms.size());
        // Taking one electron away keeps a given triple in N - 3 of N cases, and this factor makes
        // up for the loss: 4 for f^4, 11/8 for f^11.
        const double pre = static_cast<double>(N) / (N - 3);
        for (int c = 0; c < 6; ++c) {
            d.T[c].redim(n, n);
            for (long i = 1; i <= n; ++i)
                for (long j = i; j <= n; ++j) {
                    // Scalar operators connect only equal S and L; the skipped elements stay as
                    // redim left them.
                    if (d.cfg.terms[static_cast<std::size_t>(i - 1)].S2 != d.cfg.terms[static_cast<std::size_t>(j - 1)].S2 ||
                        d.cfg.terms[static_cast<std::size_t>(i - 1)].L != d.cfg.terms[static_cast<std::size_t>(j - 1)].L)
                        continue;
                    double s = 0.0;
                    for (long a = 1; a <= np; ++a) {
                        const double ca = d.cfp[static_cast<std::size_t>(j - 1)][static_cast<std::size_t>(a - 1)];
                        // Negligible parents are skipped before the inner loop, which saves a full
                        // pass over b. cfp is indexed [daughter][parent] from 0, T from 1.
                        if (std::fabs(ca) < 1e-14) continue;
                        for (long b = 1; b <= np; ++b) {
                            const double cb = d.cfp[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(b - 1)];
                            if (std::fabs(cb) < 1e-14) continue;
                            s += p.T[c](a, b) * cb * ca;
                        }
                    }
                    // Only j >= i is computed; the mirror element is set as well, because the next
                    // shell sums over both orders of its parents.
                    d.T[c](i, j) = d.T[c](j, i) = pre * s;
                }
        }
    }
    // Only now (the recursion needs Judd's t2 of the parent): t2 -> t2', with the f_k tables of the same shell.
    for (int N = 3; N <= 11; ++N) {
        ShellTables& sh = *shells[static_cast<std::size_t>(N)];
        DMatrix f[3];
        // Uses the stored f_k table if there is one and otherwise computes it. Ranks 2, 4, 6 go to
        // f[0], f[1], f[2].
        for (int k = 2; k <= 6; k += 2) f[k / 2 - 1] = sh.F[k].rows() ? sh.F[k] : directFk(sh.cfg, k);
        // A reference, so the table of t2 is changed in place; t3 to t8 are left alone.
        DMatrix& t = sh.T[0];
        for (long i = 1; i <= t.rows(); ++i)
            for (long j = 1; j <= t.cols(); ++j)
                if (f[0](i, j) != 0.0 || f[1](i, j) != 0.0 || f[2](i, j) != 0.0)
                    t(i, j) -= t2PrimeAdmixture(N, f[0](i, j), f[1](i, j), f[2](i, j));
    }
}

void writeThreeBodyFiles(const std::string& folder, int N, const ShellTables& sh, std::vector<std::string>& written) {
    // Outside 3 <= N <= 11, or with no table computed, nothing is written and no error is raised.
    if (N < 3 || N > 11 || sh.T[0].rows() == 0) return;
    const long n = sh.T[0].rows();
    std::vector<MultiValueRecord> recs;
    for (long j = 1; j <= n; ++j)
        for (long k = j; k <= n; ++k) {
            double s = 0.0;
            // Magnitudes are summed so that values of opposite sign cannot cancel and drop a
            // record.
            for (int c = 0; c < 6; ++c) s += std::fabs(sh.T[c](j, k));
            if (!(s > 1e-11)) continue;
            MultiValueRecord r{j, k, {}};
            // Six values are always stored, with negligible ones set to 0, so that a value's
            // position identifies its operator.
            for (int c = 0; c < 6; ++c) r.values.push_back(std::fabs(sh.T[c](j, k)) > 1e-11 ? sh.T[c](j, k) : 0.0);
            recs.push_back(r);
        }
    const std::string header = "Reduced matrix elements of three-particle operators for f" + std::to_string(N) + " shell";
    // Both files receive the same header and records under different names.
    for (const char* name : {"rmtic.val", "meti.val"}) {
        const std::string p = folder + "/f" + std::to_string(N) + name;
        // A path enters `written` only after its file succeeded; if the second file fails, the
        // first remains listed.
        if (const std::string why = writeThreeBodyTable(p, header, recs); !why.empty()) throw std::runtime_error(why);
        written.push_back(p);
    }
}

}  // namespace rme
