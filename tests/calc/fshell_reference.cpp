// fshell_reference.cpp - test-only determinantal reference of f^N (Condon & Shortley 1935;
// Racah 1942-49): one-body tensors in second quantisation, two-body parts as products.
#include "fshell_reference.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "core/angular.h"
#include "core/arrays.h"
#include "core/eigensym.h"
#include "rmetools/rmemanifest.h"

namespace fref {

namespace {
// The 14 spin orbitals of the shell are numbered 0 to 13, two to each m from -3 to 3, with spin up
// on the even number and spin down on the odd one. ml and ms2 undo what orb does: orb(1, -1) = 2 *
// 4 + 1 = 9, and ml(9) = 4 - 3 = 1, ms2(9) = -1. Each bit position in a determinant mask uses this
// numbering, so a change here changes every sign and index below.
constexpr int kL = 3;
int ml(int p) { return p / 2 - kL; }
int ms2(int p) { return p % 2 == 0 ? 1 : -1; }
int orb(int m, int s2) { return 2 * (m + kL) + (s2 > 0 ? 0 : 1); }
}  // namespace

// Both operands must have the same dimension, because only x.n is consulted. The i-k-j loop order
// walks y and r along their rows, and zero elements of x are skipped, which pays off because the
// operator matrices built here are mostly zeros.
Mat operator*(const Mat& x, const Mat& y) {
    Mat r(x.n);
    const int n = x.n;
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) {
            double v = x(i, k);
            if (v == 0.0) continue;
            const double* yr = &y.a[static_cast<std::size_t>(k) * n];
            double* rr = &r.a[static_cast<std::size_t>(i) * n];
            for (int j = 0; j < n; ++j) rr[j] += v * yr[j];
        }
    return r;
}

// Works in place and returns x. The loop length comes from x alone, so y must hold at least as
// many elements.
Mat& addScaled(Mat& x, const Mat& y, double s) {
    for (std::size_t i = 0; i < x.a.size(); ++i) x.a[i] += s * y.a[i];
    return x;
}

// Rows are the bra and columns the ket, a layout that Basis::oneBody relies on. The tensor does
// not touch spin, hence the skip for unequal ms2, and the 3j symbol is zero unless m = mp + q.
One unitTensor(int k, int q) {
    One o(14);
    for (int p = 0; p < 14; ++p)
        for (int r = 0; r < 14; ++r) {
            if (ms2(p) != ms2(r)) continue;
            int m = ml(p), mp = ml(r);
            // <l m|u^k_q|l m'> = (-1)^(l-m) (l k l; -m q m') <l||u^k||l>, <l||u^k||l> = 1
            double v = ((kL - m) % 2 == 0 ? 1.0 : -1.0) * threej(kL, k, kL, -m, q, mp);
            o(p, r) = v;
        }
    return o;
}

// Same matrix as unitTensor, rescaled by the true reduced element of C^k within the f shell, so
// the two differ by one factor for each k.
One ck(int k, int q) {
    One o = unitTensor(k, q);
    double c = rmeCk(kL, static_cast<Int16>(k), kL);
    for (double& v : o.a) v *= c;
    return o;
}

One lz() {
    One o(14);
    for (int p = 0; p < 14; ++p) o(p, p) = ml(p);
    return o;
}
// The orbital in column p is sent to the row with m + 1 and the same spin. The positive square
// root is the Condon-Shortley phase, which TermStates::component assumes when it divides by the
// same factors. At m = 3 the column stays empty.
One lplus() {
    One o(14);
    for (int p = 0; p < 14; ++p) {
        int m = ml(p);
        if (m < kL) o(orb(m + 1, ms2(p)), p) = std::sqrt((kL - m) * (kL + m + 1.0));
    }
    return o;
}
One lminus() {
    One o(14);
    for (int p = 0; p < 14; ++p) {
        int m = ml(p);
        if (m > -kL) o(orb(m - 1, ms2(p)), p) = std::sqrt((kL + m) * (kL - m + 1.0));
    }
    return o;
}
One sz() {
    One o(14);
    for (int p = 0; p < 14; ++p) o(p, p) = 0.5 * ms2(p);
    return o;
}
// Only spin-down columns have an entry, and it is 1 because sqrt((1/2 + 1/2)(1/2 - 1/2 + 1)) = 1.
One splus() {
    One o(14);
    for (int p = 0; p < 14; ++p)
        if (ms2(p) < 0) o(orb(ml(p), 1), p) = 1.0;
    return o;
}
One sminus() {
    One o(14);
    for (int p = 0; p < 14; ++p)
        if (ms2(p) > 0) o(orb(ml(p), -1), p) = 1.0;
    return o;
}

// Collects the masks with n bits set in ascending order; index_ is the inverse map, with -1 for
// masks of another electron number. The dimension is the binomial (14 over n), for example 14, 91
// and 364 for n = 1, 2 and 3.
Basis::Basis(int n) : index_(1 << 14, -1) {
    for (int m = 0; m < (1 << 14); ++m)
        if (std::popcount(static_cast<unsigned>(m)) == n) {
            index_[m] = static_cast<int>(masks_.size());
            masks_.push_back(static_cast<std::uint16_t>(m));
        }
}

// Builds sum o(p, r) a+_p a_r column by column: for each determinant J it empties an occupied
// orbital, fills a free one, and adds the signed amplitude to the row of the new determinant. The
// electron number is kept, so index_ always finds the result.
Mat Basis::oneBody(const One& o) const {
    Mat r(size());
    for (int J = 0; J < size(); ++J) {
        unsigned mask = masks_[J];
        for (int rr = 0; rr < 14; ++rr) {
            if (!(mask & (1u << rr))) continue;
            // Each operator picks up a minus sign for every occupied orbital below the one it acts
            // on. Moving an electron from orbital 0 to 2 in mask 011 gives s1 = 0, then s2 = 1 in
            // the remaining mask 010, so the sign is minus.
            int s1 = std::popcount(mask & ((1u << rr) - 1));
            unsigned m1 = mask & ~(1u << rr);
            for (int p = 0; p < 14; ++p) {
                double v = o(p, rr);
                if (v == 0.0) continue;
                // The test uses m1, from which rr is already gone, so p == rr passes and gives the
                // diagonal terms; there s1 equals s2 and the sign is plus.
                if (m1 & (1u << p)) continue;
                int s2 = std::popcount(m1 & ((1u << p) - 1));
                unsigned m2 = m1 | (1u << p);
                int I = index_[m2];
                r(I, J) += ((s1 + s2) % 2 ? -1.0 : 1.0) * v;
            }
        }
    }
    return r;
}

namespace {
// Scalar product T.U = sum_q (-1)^q T_q U_-q of two many-electron tensors of rank k.
Mat dot(const Basis& b, int k, bool unit) {
    // The product is taken between many-electron matrices, so it holds the pairs i != j twice and
    // also the terms in which both tensors act on the same electron. electrostaticFk removes those
    // last terms, while the Casimir operators keep them.
    Mat r(b.size());
    for (int q = -k; q <= k; ++q) {
        Mat t = b.oneBody(unit ? unitTensor(k, q) : ck(k, q));
        Mat u = b.oneBody(unit ? unitTensor(k, -q) : ck(k, -q));
        // For a negative odd q the remainder is -1, which still counts as true, so the sign is
        // right on both sides of zero.
        addScaled(r, t * u, q % 2 ? -1.0 : 1.0);
    }
    return r;
}
}  // namespace

Mat electrostaticFk(const Basis& b, int k) {
    // sum_{i<j} C_i.C_j = (1/2) [C.C - sum_i C_i.C_i]; the one-electron part is a constant.
    Mat r = dot(b, k, false);
    for (double& v : r.a) v *= 0.5;
    double c = rmeCk(kL, static_cast<Int16>(k), kL);
    // All masks of a basis have the same number of bits, so the first one gives the electron
    // number.
    double n = std::popcount(static_cast<unsigned>(b.mask(0)));
    // Within the shell C_i.C_i is c^2 / 7 times the identity, 7 being 2l + 1. With one electron,
    // half of C.C is exactly the amount subtracted, so the result vanishes up to rounding, as it
    // must without a pair.
    for (int i = 0; i < b.size(); ++i) r(i, i) -= 0.5 * n * c * c / 7.0;
    return r;
}

// The weights are (2k + 1) / 4 for k = 1 and 5. For one electron each unit-tensor product is 1/7
// times the identity, so the result is (3/4 + 11/4) / 7 = 0.5.
Mat casimirG2(const Basis& b) {
    Mat r(b.size());
    addScaled(r, dot(b, 1, true), 3.0 / 4.0);
    addScaled(r, dot(b, 5, true), 11.0 / 4.0);
    return r;
}

// Here k = 3 joins in and the weights are (2k + 1) / 5. One electron gives (3 + 7 + 11) / 5 / 7 =
// 0.6, a quick check on the normalisation.
Mat casimirR7(const Basis& b) {
    Mat r(b.size());
    for (int k : {1, 3, 5}) addScaled(r, dot(b, k, true), (2 * k + 1) / 5.0);
    return r;
}

namespace {
// Square of a total angular momentum from its z and ladder parts: X^2 = Xz^2 + (X+ X- + X- X+)/2.
Mat squareFromLadders(const Basis& b, const One& xz, const One& xplus, const One& xminus) {
    // The parts are summed over electrons before they are multiplied, so the square contains the
    // cross terms between different electrons. Multiplying the one-electron matrices first would
    // lose them.
    Mat z = b.oneBody(xz), p = b.oneBody(xplus), m = b.oneBody(xminus);
    Mat r = z * z;
    addScaled(r, p * m, 0.5);
    addScaled(r, m * p, 0.5);
    return r;
}
}  // namespace

Mat orbitalL2(const Basis& b) { return squareFromLadders(b, lz(), lplus(), lminus()); }

Mat spinS2(const Basis& b) { return squareFromLadders(b, sz(), splus(), sminus()); }

// The products are formed on 14 by 14 matrices before the sum over electrons, so l and s always
// belong to the same electron. For f1 the eigenvalues are 1.5 for j = 7/2 and -2 for j = 5/2.
Mat spinOrbit(const Basis& b) {
    // l.s = lz sz + (l+ s- + l- s+)/2 for one electron.
    One o = lz() * sz();
    addScaled(o, lplus() * sminus(), 0.5);
    addScaled(o, lminus() * splus(), 0.5);
    return b.oneBody(o);
}

// A row with q > 0 brings in its -q partner too, which keeps the matrix symmetric for a real
// coefficient. A separate row for -q would therefore count the pair again.
Mat crystalField(const Basis& b, const std::vector<Params::Bkq>& bkq) {
    // Wybourne: H = sum B^k_0 C^k_0 + sum_{q>0} B^k_q [C^k_q + (-1)^q C^k_-q]
    One o(14);
    for (const auto& t : bkq) {
        if (t.q == 0) {
            addScaled(o, ck(t.k, 0), t.v);
        } else {
            addScaled(o, ck(t.k, t.q), t.v);
            addScaled(o, ck(t.k, -t.q), (t.q % 2 ? -1.0 : 1.0) * t.v);
        }
    }
    return b.oneBody(o);
}

// Terms with a zero parameter are skipped because building each matrix is costly and would add
// nothing. Matrices in p.extra are paired with their coefficient and must have been built on the
// same basis as b.
Mat hamiltonian(const Basis& b, const Params& p) {
    Mat h(b.size());
    if (p.F2) addScaled(h, electrostaticFk(b, 2), p.F2);
    if (p.F4) addScaled(h, electrostaticFk(b, 4), p.F4);
    if (p.F6) addScaled(h, electrostaticFk(b, 6), p.F6);
    if (p.zeta) addScaled(h, spinOrbit(b), p.zeta);
    if (p.alpha) addScaled(h, orbitalL2(b), p.alpha);
    if (p.beta) addScaled(h, casimirG2(b), p.beta);
    if (p.gamma) addScaled(h, casimirR7(b), p.gamma);
    if (!p.bkq.empty()) addScaled(h, crystalField(b, p.bkq), 1.0);
    for (const auto& e : p.extra) addScaled(h, e.second, e.first);
    return h;
}

// The matrix is copied because eigenSym works in place on its argument and its containers count
// from 1, while Mat counts from 0. The dimension has to fit in Int16.
std::vector<double> eigenvalues(const Mat& h) {
    int n = h.n;
    DMatrix a(n, n);
    DArray d(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a(i + 1, j + 1) = h(i, j);
    eigenSym(a, d, static_cast<Int16>(n), "");
    return std::vector<double>(d.begin(), d.end());
}

// ------------------------------------------------------------------ fixture tables

namespace {

// S2 is twice the spin, so half-integer spins stay exact integers in comparisons.
struct Term { int S2; int L; const char* label; const char* W; const char* U; int v; };

// The order of the entries fixes the row numbers in the written tables, and entry 0 is the phase
// reference in twoBodyScalarFromF2. The lists are complete: for f2 the multiplicities (2S + 1)(2L
// + 1) add up to 9 + 21 + 33 + 1 + 5 + 9 + 13 = 91, the size of the basis.
std::vector<Term> termsOf(int N) {
    if (N == 1) return {{1, 3, "2F", "100", "10", 1}};
    if (N == 2)
        return {{2, 1, "3P", "110", "11", 2}, {2, 3, "3F", "110", "10", 2}, {2, 5, "3H", "110", "11", 2},
                {0, 0, "1S", "000", "00", 0}, {0, 2, "1D", "200", "20", 2}, {0, 4, "1G", "200", "20", 2},
                {0, 6, "1I", "200", "20", 2}};
    throw std::invalid_argument("fixture tables exist for f1 and f2 only");
}

std::vector<double> applied(const Mat& m, const std::vector<double>& v) {
    std::vector<double> r(v.size(), 0.0);
    for (int i = 0; i < m.n; ++i) {
        double s = 0;
        for (int j = 0; j < m.n; ++j) s += m(i, j) * v[j];
        r[i] = s;
    }
    return r;
}
double inner(const std::vector<double>& a, const std::vector<double>& b) {
    double s = 0;
    for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
    return s;
}

// Holds one vector for each term, the state with M_S = S and M_L = L, from which component reaches
// the others. The basis is kept by reference and must outlive this object. The overall sign of
// each vector is whatever the eigensolver returns, so signs between different terms carry no
// convention.
struct TermStates {
    const Basis& b;
    Mat Lm, Sm;
    std::vector<std::vector<double>> hw;  // highest-weight state of each term
    explicit TermStates(const Basis& basis, const std::vector<Term>& terms)
        : b(basis), Lm(basis.oneBody(lminus())), Sm(basis.oneBody(sminus())) {
        Mat Lp = b.oneBody(lplus()), Sp = b.oneBody(splus());
        // P = L- L+ + S- S+ has no negative eigenvalues and is zero only on states that both
        // raising operators annihilate, which are the highest-weight states.
        Mat P = Lm * Lp;
        addScaled(P, Sm * Sp, 1.0);
        Mat Lzm = b.oneBody(lz()), Szm = b.oneBody(sz());
        for (const Term& t : terms) {
            // Determinants of the block M_S = S, M_L = L.
            std::vector<int> idx;
            for (int i = 0; i < b.size(); ++i)
                if (std::lround(2 * Szm(i, i)) == t.S2 && std::lround(Lzm(i, i)) == t.L) idx.push_back(i);
            int n = static_cast<int>(idx.size());
            DMatrix a(n, n);
            DArray d(n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) a(i + 1, j + 1) = P(idx[i], idx[j]);
            eigenSym(a, d, static_cast<Int16>(n), "");
            // Relies on ascending eigenvalues with the vectors in the columns of a. Exactly one
            // zero means that the term occurs once. For 3P of f2 the block has three determinants,
            // and L(L + 1) - M(M + 1) at M = 1 gives 0 for 3P, 10 for 3F and 28 for 3H. A second
            // zero would leave the vector undetermined, hence the exception.
            if (std::fabs(d(1)) > 1e-9 || (n > 1 && std::fabs(d(2)) < 1e-9))
                throw std::runtime_error("term not unique in its block");
            std::vector<double> v(b.size(), 0.0);
            for (int i = 0; i < n; ++i) v[idx[i]] = a(i + 1, 1);
            hw.push_back(v);
        }
    }
    // |S Ms L Ml> from the highest weight by the lowering operators (Condon-Shortley).
    std::vector<double> component(int t, const Term& T, double Ms, int Ml) const {
        // Ms and Ml must lie within the multiplet, since a step below -S or -L would divide by
        // zero. Each step divides by the ladder factor to stay normalised with a positive phase:
        // from Ml = 5 to 3 in 3H the divisors are sqrt(10 * 1) and sqrt(9 * 2).
        std::vector<double> v = hw[t];
        double S = T.S2 / 2.0;
        for (double m = S; m > Ms + 1e-9; m -= 1.0) {
            v = applied(Sm, v);
            double nrm = std::sqrt((S + m) * (S - m + 1));
            for (double& x : v) x /= nrm;
        }
        for (int m = T.L; m > Ml; --m) {
            v = applied(Lm, v);
            double nrm = std::sqrt((T.L + m) * (T.L - m + 1.0));
            for (double& x : v) x /= nrm;
        }
        return v;
    }
};

// Reduced element <a||W^(kappa k)||b> from the component (pi, q) best placed for it.
double reduced(const TermStates& ts, const std::vector<Term>& terms, int a, int bb, int kappa, int k,
               const std::vector<std::vector<Mat>>& comps) {
    const Term& A = terms[a];
    const Term& B = terms[bb];
    double Sa = A.S2 / 2.0, Sb = B.S2 / 2.0;
    // The bra is held at its highest weight, where the Wigner-Eckart phases (-1)^(S - Ms) and
    // (-1)^(L - Ml) are both 1. The search takes the component with the largest 3j factor, since
    // the matrix element is divided by it and a small divisor would magnify rounding errors.
    double best = 0;
    int bp = 0, bq = 0;
    for (int pi = -kappa; pi <= kappa; ++pi)
        for (int q = -k; q <= k; ++q) {
            double Msb = Sa - pi;
            int Mlb = A.L - q;
            if (std::fabs(Msb) > Sb + 1e-9 || std::abs(Mlb) > B.L) continue;
            // Orbital tensors (kappa = 0) are reduced in the orbital space only (Racah 1943).
            double fs = kappa == 0 ? (A.S2 == B.S2 ? 1.0 : 0.0)
                                   : threej(static_cast<Single>(Sa), kappa, static_cast<Single>(Sb),
                                            static_cast<Single>(-Sa), pi, static_cast<Single>(Msb));
            double f = fs * threej(A.L, k, B.L, -A.L, q, Mlb);
            if (std::fabs(f) > std::fabs(best)) best = f, bp = pi, bq = q;
        }
    // No component couples the two terms, either by the triangle rules or by unequal spins for
    // kappa = 0. The k = 2 element between 3P and 3H is such a case, as 1 + 2 < 5.
    if (std::fabs(best) < 1e-12) return 0.0;
    std::vector<double> ket = ts.component(bb, B, Sa - bp, A.L - bq);
    // The first index of comps is pi + kappa and the second q + k, so callers must fill it in
    // ascending order of both.
    const Mat& W = comps[static_cast<std::size_t>(bp + kappa)][static_cast<std::size_t>(bq + k)];
    return inner(ts.hw[a], applied(W, ket)) / best;
}

void writeTable(const std::string& path, const std::string& header, const std::vector<std::vector<double>>& m) {
    // Binary mode keeps the explicit CR LF line ends the same on every platform.
    std::ofstream f(path, std::ios::binary);
    f << header << "\r\n";
    char buf[128];
    for (std::size_t i = 0; i < m.size(); ++i)
        for (std::size_t j = i; j < m.size(); ++j)
            if (std::fabs(m[i][j]) > 1e-13) {
                std::snprintf(buf, sizeof buf, "%zu %zu %.15g\r\n", i + 1, j + 1, m[i][j]);
                f << buf;
            }
}

}  // namespace

void writeFixtureTables(int N, const std::string& folder) {
    // This throws for any N other than 1 and 2, before a file is opened.
    std::vector<Term> terms = termsOf(N);
    Basis b(N);
    TermStates ts(b, terms);
    const int nt = static_cast<int>(terms.size());
    std::string pre = folder + "/f" + std::to_string(N);
    std::string PRE = folder + "/F" + std::to_string(N);
    {
        std::ofstream f(pre + "state.lab", std::ios::binary);
        f << "f" << N << " terms: label seniority W U\r\n";
        for (const Term& t : terms) f << t.label << " " << t.v << " " << t.W << " " << t.U << "\r\n";
    }
    // The component matrices are built once and shared by all pairs of terms. The parameter one
    // maps (pi, q) to a one-electron matrix, which lets the same code serve the orbital tensors
    // and V(11).
    auto table = [&](int kappa, int k, auto one) {
        std::vector<std::vector<Mat>> comps(static_cast<std::size_t>(2 * kappa + 1));
        for (int pi = -kappa; pi <= kappa; ++pi)
            for (int q = -k; q <= k; ++q) comps[static_cast<std::size_t>(pi + kappa)].push_back(b.oneBody(one(pi, q)));
        std::vector<std::vector<double>> m(nt, std::vector<double>(nt, 0.0));
        for (int i = 0; i < nt; ++i)
            for (int j = 0; j < nt; ++j) m[i][j] = reduced(ts, terms, i, j, kappa, k, comps);
        return m;
    };
    for (int k : {2, 4, 6}) {
        auto m = table(0, k, [&](int, int q) { return unitTensor(k, q); });
        writeTable(pre + "rmu" + std::to_string(k) + ".val", "U" + std::to_string(k) + " of f" + std::to_string(N), m);
    }
    // V(11) = sum_i s_i u_i^(1) with the spin vector itself (<s||s||s> = sqrt(3/2)).
    auto spin = [](int pi) {
        if (pi == 0) return sz();
        One o = pi > 0 ? splus() : sminus();
        for (double& v : o.a) v *= (pi > 0 ? -1.0 : 1.0) / std::sqrt(2.0);
        return o;
    };
    auto v11 = table(1, 1, [&](int pi, int q) { return spin(pi) * unitTensor(1, q); });
    writeTable(pre + "rmv11.val", "V11 of f" + std::to_string(N), v11);
    for (int k : {2, 4, 6}) {
        Mat fk = electrostaticFk(b, k);
        std::vector<std::vector<double>> m(nt, std::vector<double>(nt, 0.0));
        // A scalar operator has the same value in every component of a term and does not mix
        // different S or L, so the highest-weight states suffice. No two terms in these lists
        // share both S and L, which leaves only diagonal entries.
        for (int i = 0; i < nt; ++i)
            for (int j = 0; j < nt; ++j)
                if (terms[i].S2 == terms[j].S2 && terms[i].L == terms[j].L)
                    m[i][j] = inner(ts.hw[i], applied(fk, ts.hw[j]));
        writeTable(PRE + "RMF" + std::to_string(k) + ".VAL", "f" + std::to_string(k) + " of f" + std::to_string(N), m);
    }
    if (N >= 2) {
        // The two-body magnetic parts set to zero: one explicit zero row each (an empty
        // table is a damaged one).
        std::ofstream(pre + "mess.val", std::ios::binary) << "spin-spin m0 m2 m4 (zero)\r\n1 1 0 0 0\r\n";
        std::ofstream(pre + "mesooci.val", std::ios::binary)
            << "spin-other-orbit m0 m2 m4 p2 p4 p6 (zero)\r\n1 1 0 0 0 0 0 0\r\n";
    }
    // Supplied tables: the folder's manifest lists none of them, so they are read unchecked by
    // the manifest and held to the readers' own checks.
    std::string error;
    if (!rmemanifest::record(folder, {}, error)) throw std::runtime_error(error);
}

// Collects the rows of one operator from a tab-separated file. Blank lines, lines starting with #
// and rows of other operators are passed over; a file that cannot be opened gives an empty result,
// and a value that does not start as a number makes std::stod throw.
std::vector<SLValue> readSLTable(const std::string& path, const std::string& name) {
    std::ifstream in(path);
    std::vector<SLValue> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        std::size_t p = 0;
        while (true) {
            std::size_t t = line.find('\t', p);
            f.push_back(line.substr(p, t == std::string::npos ? std::string::npos : t - p));
            if (t == std::string::npos) break;
            p = t + 1;
        }
        // Rows "operator rank bra ket value" (f^2 magnetic) or "operator bra ket value" (f^3 three-body).
        if (f.size() >= 5 && f[0] == name) out.push_back({f[2], f[3], std::stod(f[4])});
        else if (f.size() == 4 && f[0] == name) out.push_back({f[1], f[2], std::stod(f[3])});
    }
    return out;
}

// Carries a two-body scalar from f^2 to f^N in four stages: fix the term signs, complete the
// reduced matrix, expand it on f^2 determinants as X, then let X act on every electron pair of bN.
// The rank kappa must be the one the rows were tabulated for, as it enters both 3j symbols.
Mat twoBodyScalarFromF2(const Basis& bN, const std::vector<SLValue>& rows, int kappa,
                        const std::vector<SLValue>& phaseRows) {
    std::vector<Term> terms = termsOf(2);
    Basis b2(2);
    TermStates ts(b2, terms);
    const int nt = static_cast<int>(terms.size());
    auto idx = [&](const std::string& l) {
        for (int i = 0; i < nt; ++i)
            if (l == terms[i].label) return i;
        throw std::runtime_error("unknown f2 term " + l);
    };
    // My V(11) reduced elements fix the term phases against the published rows.
    auto spin = [](int pi) {
        if (pi == 0) return sz();
        One o = pi > 0 ? splus() : sminus();
        for (double& v : o.a) v *= (pi > 0 ? -1.0 : 1.0) / std::sqrt(2.0);
        return o;
    };
    std::vector<std::vector<Mat>> comps(3);
    for (int pi = -1; pi <= 1; ++pi)
        for (int q = -1; q <= 1; ++q) comps[pi + 1].push_back(b2.oneBody(spin(pi) * unitTensor(1, q)));
    std::vector<int> sgn(nt, 0);
    // Each sgn entry is 0 until known, then +1 or -1. One sign is free, so the first term is set
    // to plus; g is a sign common to all the phase rows, also 0 until a row settles it.
    sgn[0] = 1;
    int g = 0;
    // A row can only pass a sign from a known term to an unknown one, so a row may come too early
    // and must be tried again. Repeating up to nt times lets signs travel along a chain of terms.
    for (int pass = 0; pass < nt; ++pass)
        for (const SLValue& r : phaseRows) {
            int a = idx(r.bra), b = idx(r.ket);
            double m = reduced(ts, terms, a, b, 1, 1, comps);
            // An element that vanishes on either side says nothing about the relative sign.
            if (std::fabs(m) < 1e-9 || std::fabs(r.v) < 1e-9) continue;
            // With g = 1 and sgn[a] = 1, a computed -0.5 against a published 0.3 gives s = -1, and
            // so sgn[b] = -1.
            double s = (m > 0) == (r.v > 0) ? 1.0 : -1.0;
            if (g == 0 && sgn[a] && sgn[b]) g = static_cast<int>(s) * sgn[a] * sgn[b];
            if (g == 0 && sgn[a]) { g = 1; sgn[b] = static_cast<int>(s) * sgn[a]; continue; }
            if (g != 0 && sgn[a] && !sgn[b]) sgn[b] = g * static_cast<int>(s) * sgn[a];
            if (g != 0 && !sgn[a] && sgn[b]) sgn[a] = g * static_cast<int>(s) * sgn[b];
        }
    for (int t = 0; t < nt; ++t)
        if (!sgn[t]) throw std::runtime_error("term phase not fixed");
    // Reduced matrix with the mirror rule (-1)^(L_a - L_b + S_a - S_b).
    std::vector<std::vector<double>> R(nt, std::vector<double>(nt, 0.0));
    std::vector<std::vector<bool>> set(nt, std::vector<bool>(nt, false));
    for (const SLValue& r : rows) {
        int a = idx(r.bra), b = idx(r.ket);
        R[a][b] = r.v;
        set[a][b] = true;
    }
    for (int a = 0; a < nt; ++a)
        for (int b = 0; b < nt; ++b)
            if (set[a][b] && !set[b][a]) {
                int e = terms[a].L - terms[b].L + (terms[a].S2 - terms[b].S2) / 2;
                R[b][a] = (e % 2 ? -1.0 : 1.0) * R[a][b];
                set[b][a] = true;
            }
    // The operator on the f^2 determinants: sum_pi (-1)^pi W_(pi, -pi), Wigner-Eckart in both spaces.
    Mat X(b2.size());
    for (int a = 0; a < nt; ++a)
        for (int b = 0; b < nt; ++b) {
            if (R[a][b] == 0.0) continue;
            const Term& A = terms[a];
            const Term& B = terms[b];
            double Sa = A.S2 / 2.0, Sb = B.S2 / 2.0;
            for (double ms = -Sa; ms <= Sa + 1e-9; ms += 1)
                for (int ml = -A.L; ml <= A.L; ++ml) {
                    std::vector<double> bra = ts.component(a, A, ms, ml);
                    for (int pi = -kappa; pi <= kappa; ++pi) {
                        // The spin projection drops by pi and the orbital one rises by pi, which
                        // conserves M_S + M_L.
                        double msb = ms - pi;
                        int mlb = ml + pi;
                        if (std::fabs(msb) > Sb + 1e-9 || std::abs(mlb) > B.L) continue;
                        double f = (pi % 2 ? -1.0 : 1.0) *
                                   (std::lround(Sa - ms) % 2 ? -1.0 : 1.0) *
                                   threej(static_cast<Single>(Sa), kappa, static_cast<Single>(Sb), static_cast<Single>(-ms),
                                          pi, static_cast<Single>(msb)) *
                                   ((A.L - ml) % 2 ? -1.0 : 1.0) * threej(A.L, kappa, B.L, -ml, -pi, mlb);
                        if (std::fabs(f) < 1e-14) continue;
                        std::vector<double> ket = ts.component(b, B, msb, mlb);
                        // The two signs turn the eigensolver's phases into those of the table. If
                        // the vector of a term came out reversed, its sgn would be reversed as
                        // well, and X would not change.
                        double w = f * R[a][b] * sgn[a] * sgn[b];
                        for (int i = 0; i < b2.size(); ++i) {
                            if (bra[i] == 0.0) continue;
                            for (int j = 0; j < b2.size(); ++j) X(i, j) += w * bra[i] * ket[j];
                        }
                    }
                }
        }
    // Second quantisation: V = sum_{p<q, r<s} X[(pq),(rs)] a+_p a+_q a_s a_r on f^N.
    std::vector<int> pairIndex(1 << 14, -1);
    for (int i = 0; i < b2.size(); ++i) pairIndex[b2.mask(i)] = i;
    Mat V(bN.size());
    std::vector<int> index(1 << 14, -1);
    for (int i = 0; i < bN.size(); ++i) index[bN.mask(i)] = i;
    auto below = [](unsigned m, int p) { return std::popcount(m & ((1u << p) - 1)); };
    for (int J = 0; J < bN.size(); ++J) {
        unsigned mask = bN.mask(J);
        // Taking r < s and p < q visits each pair once, so no factor 1/2 is needed. With fewer
        // than two electrons the loops find no pair and V stays zero.
        for (int r = 0; r < 14; ++r) {
            if (!(mask & (1u << r))) continue;
            for (int s = r + 1; s < 14; ++s) {
                if (!(mask & (1u << s))) continue;
                // a_s a_r |mask>: a_r first.
                int sg = below(mask, r);
                unsigned m1 = mask & ~(1u << r);
                sg += below(m1, s);
                unsigned m2 = m1 & ~(1u << s);
                int col = pairIndex[(1u << r) | (1u << s)];
                for (int p = 0; p < 14; ++p) {
                    // Tested against m2, where r and s are already empty, so electrons may return
                    // to the orbitals they left.
                    if (m2 & (1u << p)) continue;
                    for (int q = p + 1; q < 14; ++q) {
                        if (m2 & (1u << q)) continue;
                        double x = X(pairIndex[(1u << p) | (1u << q)], col);
                        if (x == 0.0) continue;
                        // a+_p a+_q: a+_q first.
                        int sg2 = sg + below(m2, q);
                        unsigned m3 = m2 | (1u << q);
                        sg2 += below(m3, p);
                        unsigned m4 = m3 | (1u << p);
                        V(index[m4], J) += (sg2 % 2 ? -1.0 : 1.0) * x;
                    }
                }
            }
        }
    }
    return V;
}

// Sums three coupled unit tensors over ordered triples of different electrons. All annihilations
// come before all creations, so no one-body or two-body remainder enters. Each set of three
// electrons appears in six orders, and with fewer than three the matrix is zero.
Mat tripleProduct(const Basis& b, int k1, int k2, int k3) {
    Mat Y(b.size());
    std::vector<int> index(1 << 14, -1);
    for (int i = 0; i < b.size(); ++i) index[b.mask(i)] = i;
    auto below = [](unsigned m, int p) { return std::popcount(m & ((1u << p) - 1)); };
    // One-electron amplitudes <p|u^k_q|s> with p = image of s.
    // One-electron amplitudes <p|u^k_q|s> (p the image of s) and the 3j symbols, tabulated.
    static double ampTable[7][13][14];
    static int imageTable[7][13][14];
    static bool filled = false;
    if (!filled) {
        for (int k = 0; k <= 6; ++k)
            for (int q = -k; q <= k; ++q)
                for (int s = 0; s < 14; ++s) {
                    int m = ml(s) + q;
                    double v = 0;
                    // An m outside the shell leaves image -1 with amplitude 0. The loops below
                    // test the amplitude before using the image as a shift count, and that order
                    // has to stay.
                    int p = -1;
                    if (m >= -kL && m <= kL) {
                        p = orb(m, ms2(s));
                        v = ((kL - ml(p)) % 2 ? -1.0 : 1.0) * threej(kL, k, kL, -ml(p), q, ml(s));
                    }
                    ampTable[k][q + 6][s] = v;
                    imageTable[k][q + 6][s] = p;
                }
        filled = true;
    }
    auto amp = [&](int k, int q, int s, int& p) {
        p = imageTable[k][q + 6][s];
        return ampTable[k][q + 6][s];
    };
    // Flat table over (q1, q2), since q3 = -q1 - q2 is fixed for a scalar. With all ranks 2, q1 =
    // -2 and q2 = 1 fall in slot 0 * 5 + 3 = 3 and q3 is 1.
    std::vector<double> w3((2 * k1 + 1) * (2 * k2 + 1), 0.0);
    for (int q1 = -k1; q1 <= k1; ++q1)
        for (int q2 = -k2; q2 <= k2; ++q2) {
            int q3 = -q1 - q2;
            if (q3 >= -k3 && q3 <= k3) w3[(q1 + k1) * (2 * k2 + 1) + q2 + k2] = threej(k1, k2, k3, q1, q2, q3);
        }
    for (int J = 0; J < b.size(); ++J) {
        unsigned mask = b.mask(J);
        std::vector<int> occ;
        for (int p = 0; p < 14; ++p)
            if (mask & (1u << p)) occ.push_back(p);
        for (int s : occ)
            for (int t : occ)
                for (int u : occ) {
                    if (s == t || t == u || s == u) continue;
                    // a_u a_t a_s |J>: a_s first.
                    int sg = below(mask, s);
                    unsigned m1 = mask & ~(1u << s);
                    sg += below(m1, t);
                    unsigned m2 = m1 & ~(1u << t);
                    sg += below(m2, u);
                    unsigned m3 = m2 & ~(1u << u);
                    for (int q1 = -k1; q1 <= k1; ++q1) {
                        int p;
                        double a1 = amp(k1, q1, s, p);
                        if (a1 == 0) continue;
                        for (int q2 = -k2; q2 <= k2; ++q2) {
                            int q3 = -q1 - q2;
                            if (q3 < -k3 || q3 > k3) continue;
                            int qq, r;
                            double a2 = amp(k2, q2, t, qq);
                            if (a2 == 0) continue;
                            double a3 = amp(k3, q3, u, r);
                            if (a3 == 0) continue;
                            double w = w3[(q1 + k1) * (2 * k2 + 1) + q2 + k2];
                            if (w == 0) continue;
                            // a+_p a+_q a+_r: a+_r first.
                            if (m3 & (1u << r)) continue;
                            int sg2 = sg + below(m3, r);
                            unsigned n1 = m3 | (1u << r);
                            if (n1 & (1u << qq)) continue;
                            sg2 += below(n1, qq);
                            unsigned n2 = n1 | (1u << qq);
                            if (n2 & (1u << p)) continue;
                            sg2 += below(n2, p);
                            unsigned n3 = n2 | (1u << p);
                            Y(index[n3], J) += (sg2 % 2 ? -1.0 : 1.0) * w * a1 * a2 * a3;
                        }
                    }
                }
    }
    return Y;
}

// Returns six matrices in the order 2, 3, 4, 6, 7, 8 of the coefficient columns, so element 0 is
// t2 and element 3 is t6. All share one scale factor, found on f^3 and then applied to the basis
// asked for.
std::vector<Mat> threeBodyOperators(const Basis& b, const std::string& coefficientTable,
                                    const std::string& f3Table) {
    // Rows: k1 k2 k3 orderings t1..t9, each coefficient written "expr=value".
    struct Row { int k1, k2, k3, ord; double c[10]; };
    std::vector<Row> rows;
    std::ifstream in(coefficientTable);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#' || line[0] == 'k') continue;
        std::vector<std::string> f;
        std::size_t p = 0;
        while (true) {
            std::size_t t = line.find('\t', p);
            f.push_back(line.substr(p, t == std::string::npos ? std::string::npos : t - p));
            if (t == std::string::npos) break;
            p = t + 1;
        }
        // Four integers and nine coefficients make 13 fields; shorter lines are ignored.
        // Coefficient c sits in field 3 + c, and the number is read after the last equals sign, so
        // "1/2=0.5" gives 0.5.
        if (f.size() < 13) continue;
        Row r{std::stoi(f[0]), std::stoi(f[1]), std::stoi(f[2]), std::stoi(f[3]), {}};
        for (int c = 1; c <= 9; ++c) {
            std::string v = f[3 + c];
            std::size_t eq = v.rfind('=');
            r.c[c] = std::stod(eq == std::string::npos ? v : v.substr(eq + 1));
        }
        rows.push_back(r);
    }
    auto build = [&](const Basis& basis) {
        std::vector<Mat> Y;
        // One matrix for each row is computed up front and reused for all six operators, because
        // tripleProduct is by far the costliest step.
        for (const Row& r : rows) Y.push_back(tripleProduct(basis, r.k1, r.k2, r.k3));
        std::vector<Mat> t;
        for (int c : {2, 3, 4, 6, 7, 8}) {
            Mat m(basis.size());
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const Row& r = rows[i];
                double f = r.ord * r.c[c] * 6 * std::sqrt((2.0 * r.k1 + 1) * (2 * r.k2 + 1) * (2 * r.k3 + 1));
                addScaled(m, Y[i], f);
            }
            t.push_back(m);
        }
        return t;
    };
    // Normalisation of Y from the published f^3 value of t2 in 4D (a term that occurs once).
    double published = 0;
    for (const SLValue& v : readSLTable(f3Table, "t2"))
        if (v.bra == "4D" && v.ket == "4D") published = v.v;
    Basis b3(3);
    auto t3 = build(b3);
    // The 4D highest-weight state: M_S = 3/2, M_L = 2 block, annihilated by S+ and L+.
    Mat Lp = b3.oneBody(lplus()), Sp = b3.oneBody(splus()), Lm = b3.oneBody(lminus()), Sm = b3.oneBody(sminus());
    Mat P = Lm * Lp;
    addScaled(P, Sm * Sp, 1.0);
    Mat Lz = b3.oneBody(lz()), Sz = b3.oneBody(sz());
    std::vector<int> idx;
    // Four determinants fall in this block, with m values (3, 2, -3), (3, 1, -2), (3, 0, -1) and
    // (2, 1, -1). The eigenvalues of P are 0 for 4D and 6, 14 and 36 for 4F, 4G and 4I, so the
    // first column is the 4D state.
    for (int i = 0; i < b3.size(); ++i)
        if (std::lround(2 * Sz(i, i)) == 3 && std::lround(Lz(i, i)) == 2) idx.push_back(i);
    int n = static_cast<int>(idx.size());
    DMatrix a(n, n);
    DArray d(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a(i + 1, j + 1) = P(idx[i], idx[j]);
    eigenSym(a, d, static_cast<Int16>(n), "");
    double e = 0;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) e += a(i + 1, 1) * t3[0](idx[i], idx[j]) * a(j + 1, 1);
    double lambda = published / e;
    // The f^3 matrices are reused when b is that same basis. Size alone cannot decide this, since
    // 3 and 11 electrons both give 364 determinants, hence the bit count.
    auto t = b.size() == b3.size() && std::popcount(static_cast<unsigned>(b.mask(0))) == 3 ? t3 : build(b);
    for (Mat& m : t)
        for (double& v : m.a) v *= lambda;
    return t;
}

}  // namespace fref
