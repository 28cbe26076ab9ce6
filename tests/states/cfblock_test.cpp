// Crystal-field blocks in the |J MJ> basis against independent references: the f^1
// one-electron Hamiltonian in |m_l m_s> (Sum Bkq C(k)q + zeta l.s), an f^2-like term set
// with arbitrary U(k) tables against the uncoupled |S MS L ML> basis, the complex block
// against the real one and against rotations about z, component matrices, cubic relations.
#include <gtest/gtest.h>

#include <complex>

#include "core/angular.h"
#include "core/hermitianeigen.h"
#include "states/complexcfblock.h"
#include "states/jmbasis.h"
#include "states/realcfblock.h"
#include "states/rmefiles.h"
#include "states/termsmultiplets.h"
#include "states_fixture.h"

using namespace statestest;
using cplx = std::complex<double>;

namespace {

// One field parameter as rank k, component q and a complex value. Because im defaults to 0, a
// three-value initialiser such as {2, 0, -420} gives a real parameter and {2, 2, 0, -150} a purely
// imaginary one.
struct Bkq {
    int k, q;
    double re, im = 0;
};

// Everything here works on the shared crun, so order matters: the terms and tables come first,
// then the free-ion matrix, the parameters and foldSym, then buildJMbasis, and the block builders
// last. A builder works on the basis that was built most recently, so a test that has run a
// spectrum must build its own block again before it looks at a single matrix.
class CFBlockTest : public StatesTest {
protected:
    // Reads a table text through readRMEfile and transforms it with `tf`.
    template <class TF>
    void loadTable(const std::string& name, const std::string& text, DMatrix& jm, TF tf) {
        // The table goes through a real file so that the reader is tested along with the
        // transformation. crun.nTerms must already be set, because it gives the size of rmeLS, and
        // each call overwrites rmeLS with the new table.
        std::string p = dir.write(name, text);
        crun.rmeLS.redim(crun.nTerms, crun.nTerms);
        ASSERT_TRUE(readRMEfile(crun, p, crun.LSterms, crun.rmeLS.write()));
        jm.redim(crun.nJmultiplets, crun.nJmultiplets);
        tf(crun.rmeLS, jm);
    }
    // Writes the list into rows 1..ncfmatterms of crun.CFparams. Each row is reset to a default
    // record first, so a value that a test adds afterwards, such as ccfre, is lost on the next
    // call and has to be set again.
    void setParams(const std::vector<Bkq>& ps) {
        crun.ncfmatterms = static_cast<Int16>(ps.size());
        for (std::size_t t = 0; t < ps.size(); ++t) {
            ruvRecord& r = crun.CFparams(static_cast<long>(t) + 1);
            r = ruvRecord{};
            r.k = static_cast<Int16>(ps[t].k);
            r.q = static_cast<Int16>(ps[t].q);
            r.re = ps[t].re;
            r.im = ps[t].im;
        }
    }
    // The eigenvalues of every MJ block, ascending; values(n) gives those of the block
    // just built (n states).
    template <class Values>
    std::vector<double> spectrumOfBlocks(Values&& values) {
        std::vector<double> all;
        // With foldSym = 3 and one electron the blocks start from r = 0.5, 1.5 and 2.5; with two
        // electrons from 0, 1 and 2. The half comes from the odd electron number, which makes J
        // and MJ half-integral.
        for (int m = 1; m <= crun.foldSym; ++m) {
            Single r = static_cast<Single>((m - 1) + (crun.nelectrons % 2 ? 0.5 : 0.0));
            EXPECT_TRUE(buildJMbasis(crun, r));
            Int16 n = crun.nstatesused;
            // An empty block has no levels to add, so the callback is not run with zero-sized
            // matrices.
            if (n == 0) continue;
            const std::vector<double> e = values(n);
            all.insert(all.end(), e.begin(), e.end());
        }
        // Each block is ascending only in itself. The merged list is sorted so that it can be
        // compared index by index with a reference that was diagonalised as one matrix.
        std::sort(all.begin(), all.end());
        return all;
    }
    // Eigenvalues of every block through buildRealCFmatrix, ascending.
    std::vector<double> realSpectrum() {
        return spectrumOfBlocks([this](Int16 n) {
            DMatrix H(n, n);
            DArray e(n);
            EXPECT_TRUE(buildRealCFmatrix(crun, H, e, n));
            std::vector<double> v;
            for (int i = 1; i <= n; ++i) v.push_back(e(i));
            return v;
        });
    }
    // The complex block of the current basis as a complex matrix.
    std::vector<std::vector<cplx>> complexBlock(Int16 n) {
        // The complex builder packs a Hermitian matrix into one real array: real parts on and
        // above the diagonal, imaginary parts of the lower elements below it. With H(1,2) = 3 and
        // H(2,1) = 4 this unpacks to h(2,1) = 3 + 4i and h(1,2) = 3 - 4i.
        DMatrix H(n, n);
        EXPECT_TRUE(buildComplexCFmatrix(crun, H, n));
        std::vector<std::vector<cplx>> h(static_cast<std::size_t>(n), std::vector<cplx>(static_cast<std::size_t>(n)));
        for (int r = 1; r <= n; ++r)
            for (int c = 1; c <= n; ++c) {
                double re = r <= c ? H(r, c) : H(c, r);
                // The upper element takes the negated imaginary part of its mirror element, and
                // the diagonal is real; both follow from hermiticity.
                double im = r > c ? H(r, c) : (r < c ? -H(c, r) : 0.0);
                h[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)] = cplx(re, im);
            }
        return h;
    }
    std::vector<double> complexSpectrum() {
        return spectrumOfBlocks([this](Int16 n) { return hermitianEigenvalues(complexBlock(n)); });
    }
    // f^1: 2F with U(k) = 1, V(11) = sqrt(3/2); free ion zeta l.s.
    void setupF1(double zeta) {
        // With a single term each table holds one line, "1 1 value". The conjugation sign, the
        // fold and the cubic switch are not assigned in this function, so a test sets those it
        // needs itself.
        setTermsAndCk(crun, {"2F"}, 1);
        for (int k : {2, 4, 6}) {
            // The rank picks the target matrix; a k outside 2, 4 and 6 would land in rmeU6J, so
            // the list in the loop and this choice must change together.
            DMatrix& u = (k == 2 ? crun.rmeU2J : k == 4 ? crun.rmeU4J : crun.rmeU6J).write();
            loadTable("f1rmu" + std::to_string(k) + ".val", "U\n1 1 1.0\n", u,
                      [k, this](const DMatrix& ls, DMatrix& jm) { transformUk(crun, static_cast<Single>(k), ls, jm); });
        }
        loadTable("f1rmv11.val", "V11\n1 1 1.224744871391589\n", crun.rmeV11J.write(),
                  [this](const DMatrix& ls, DMatrix& jm) { transformV11(crun, ls, jm); });
        crun.freeionHJ.redim(crun.nJmultiplets, crun.nJmultiplets);
        // For f^1 the transformed V(11) matrix is already l.s, with -2 for J = 5/2 and 3/2 for J =
        // 7/2, so scaling it by zeta gives the whole free ion. zeta is baked in here: another
        // value needs another call.
        for (int a = 1; a <= crun.nJmultiplets; ++a)
            for (int b = 1; b <= crun.nJmultiplets; ++b) crun.freeionHJ.write()(a, b) = zeta * crun.rmeV11J(a, b);
    }
};

// <3 m| C(k)q |3 m'> (Wigner-Eckart, Condon-Shortley phases).
double ck1(int k, int q, int m, int mp) {
    // The reduced element gives (-1)^3 * 7 * 3j(3 k 3; 0 0 0) and the Wigner-Eckart theorem a
    // further (-1)^(3-m); together the signs leave (-1)^m. For k = 2 and q = m = m' = 0 the result
    // is 7 * 4/105 = 4/15.
    return phase(static_cast<Single>(m)) * 7.0 * threej(3, k, 3, 0, 0, 0) *
           threej(3, k, 3, static_cast<Single>(-m), static_cast<Single>(q), static_cast<Single>(mp));
}

// Direct f^1 Hamiltonian in |m_l m_s> (14 x 14, complex): zeta l.s + sum Bkq C + h.c.
std::vector<std::vector<cplx>> f1Direct(double zeta, const std::vector<Bkq>& ps, double sign = 1.0) {
    // The spin is stored doubled, as -1 or 1, so that it can be compared exactly as an integer.
    // Seven m_l values for each of the two spins give the 14 states.
    std::vector<std::pair<int, int>> st;  // (m_l, 2 m_s)
    for (int ms : {-1, 1})
        for (int m = -3; m <= 3; ++m) st.push_back({m, ms});
    std::vector<std::vector<cplx>> h(14, std::vector<cplx>(14));
    for (std::size_t a = 0; a < 14; ++a)
        for (std::size_t b = 0; b < 14; ++b) {
            auto [m, s2] = st[a];
            auto [mp, sp2] = st[b];
            cplx v = 0;
            // l.s = lz sz + (l+ s- + l- s+)/2
            if (m == mp && s2 == sp2) v += zeta * m * (s2 / 2.0);
            // This is the l+ s- half: m_l rises by one while the doubled spin falls by two. The 12
            // is l(l+1) for l = 3, so mp = 2 gives sqrt(6) and mp = 3 would give 0.
            if (m == mp + 1 && s2 == sp2 - 2) v += zeta * 0.5 * std::sqrt(12.0 - mp * (mp + 1.0));
            // The l- s+ half is the mirror image of the line above, which keeps the matrix
            // Hermitian.
            if (m == mp - 1 && s2 == sp2 + 2) v += zeta * 0.5 * std::sqrt(12.0 - mp * (mp - 1.0));
            if (s2 == sp2)
                for (const auto& p : ps) {
                    cplx B(p.re, p.im);
                    // For q = 0 the operator is its own partner, so it is added once and only the
                    // real part counts.
                    if (p.q == 0) v += sign * p.re * ck1(p.k, 0, m, mp);
                    else
                        v += sign * (B * ck1(p.k, p.q, m, mp) +
                                     std::conj(B) * phase(static_cast<Single>(p.q)) * ck1(p.k, -p.q, m, mp));
                }
            h[a][b] = v;
        }
    return h;
}

// A real field with even q only. Its terms change MJ by 0, 2, 4 or 6, so blocks of fold 2 hold
// every coupling, just as the single block of fold 1 does.
const std::vector<Bkq> kC2v = {{2, 0, -420}, {2, 2, 95},  {4, 0, 610}, {4, 2, -250}, {4, 4, 380},
                              {6, 0, -710}, {6, 2, 140}, {6, 4, 530}, {6, 6, -220}};

TEST_F(CFBlockTest, OneElectronReducedCk) {
    setTermsAndCk(crun, {"2F"}, 1);
    // Stops the test before the table is read at index 6 if it is too short.
    ASSERT_GE(crun.reducedCkTable.ubound(), 6);
    // The value is 7 * 3j(3 2 3; 0 0 0) with the sign (-1)^3, that is -7 * sqrt(4/105) = -1.36626.
    EXPECT_NEAR(crun.reducedCkTable(2), -1.36626, 1e-5);
    EXPECT_NEAR(crun.reducedCkTable(4), 1.12815, 1e-5);
    EXPECT_NEAR(crun.reducedCkTable(6), -1.27738, 1e-5);
    // A 3j symbol with three zero projections vanishes when its ranks add up to an odd number, as
    // 3 + 1 + 3 = 7 does; the table must hold an exact 0 there.
    for (int k : {1, 3, 5}) EXPECT_EQ(crun.reducedCkTable(k), 0.0);
}

TEST_F(CFBlockTest, SpinOrbitOfF1IsZetaLdotS) {
    setupF1(1.0);
    // <l.s> = [J(J+1) - l(l+1) - s(s+1)] / 2: -2 for J = 5/2, 3/2 for J = 7/2.
    EXPECT_NEAR(crun.rmeV11J(1, 1), -2.0, 1e-12);
    EXPECT_NEAR(crun.rmeV11J(2, 2), 1.5, 1e-12);
    EXPECT_EQ(crun.rmeV11J(1, 2), 0.0);  // different J
}

TEST_F(CFBlockTest, F1RealFieldMatchesOneElectronHamiltonian) {
    const double zeta = 640;
    setupF1(zeta);
    setParams(kC2v);
    auto ref = hermitianEigenvalues(f1Direct(zeta, kC2v));
    // The division into blocks is only bookkeeping: one block or two must give the same 14 levels.
    for (int fold : {1, 2}) {
        crun.foldSym = static_cast<Int16>(fold);
        auto e = realSpectrum();
        ASSERT_EQ(e.size(), 14u);
        for (std::size_t i = 0; i < 14; ++i) EXPECT_NEAR(e[i], ref[i], 1e-8) << "fold " << fold << " level " << i;
    }
    // Kramers: every level twofold.
    crun.foldSym = 2;
    auto e = realSpectrum();
    for (std::size_t i = 0; i < 14; i += 2) EXPECT_NEAR(e[i], e[i + 1], 1e-8);
}

// An odd q brings the phase (-1)^q = -1 into the conjugate partner term, a sign that the even-q
// set kC2v cannot exercise.
TEST_F(CFBlockTest, F1TrigonalFieldWithOddQ) {
    // C3v-type field: q = 3 and 6 terms in fold 3 blocks.
    const std::vector<Bkq> ps = {{2, 0, 300}, {4, 0, -500}, {4, 3, 700}, {6, 0, 400}, {6, 3, -350}, {6, 6, 600}};
    const double zeta = 700;
    setupF1(zeta);
    setParams(ps);
    auto ref = hermitianEigenvalues(f1Direct(zeta, ps));
    crun.foldSym = 3;
    auto e = realSpectrum();
    ASSERT_EQ(e.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) EXPECT_NEAR(e[i], ref[i], 1e-8) << i;
}

TEST_F(CFBlockTest, HoleConfigurationReversesTheSpectrum) {
    // f^13 through the conjugate f^1 tables: U(k) part and spin-orbit change sign.
    const double zeta = 2900;
    // conjsign turns the field around, while the free-ion matrix is filled here by hand, so its
    // sign has to be reversed through zeta. Both parts then equal minus the f^1 Hamiltonian.
    setupF1(-zeta);
    crun.conjsign = -1.0;
    setParams(kC2v);
    crun.foldSym = 2;
    auto e = realSpectrum();
    auto ref = hermitianEigenvalues(f1Direct(zeta, kC2v));
    ASSERT_EQ(e.size(), 14u);
    // Negating a spectrum also reverses its order: the lowest level e[0] is minus the highest
    // reference level, ref[13].
    for (std::size_t i = 0; i < 14; ++i) EXPECT_NEAR(e[i], -ref[13 - i], 1e-7) << i;
}

TEST_F(CFBlockTest, ComplexFieldMatchesOneElectronHamiltonian) {
    const std::vector<Bkq> ps = {{2, 0, -300},     {2, 1, 80, -45},  {2, 2, 120, 60}, {4, 0, 500},
                                 {4, 1, -90, 30}, {4, 3, 210, -170}, {4, 4, -250, 90}, {6, 0, 330},
                                 {6, 2, 75, 140}, {6, 5, -60, 88},  {6, 6, 190, -210}};
    const double zeta = 600;
    setupF1(zeta);
    setParams(ps);
    // The set contains q = 1 and q = 5, so MJ values of every distance are coupled and only the
    // undivided basis of 14 states will do.
    crun.foldSym = 1;
    auto e = complexSpectrum();
    auto ref = hermitianEigenvalues(f1Direct(zeta, ps));
    ASSERT_EQ(e.size(), 14u);
    for (std::size_t i = 0; i < 14; ++i) EXPECT_NEAR(e[i], ref[i], 1e-7) << i;
    // The packed block through the program's Hermitian solver gives the same values.
    ASSERT_TRUE(buildJMbasis(crun, 0.5f));
    DMatrix H(14, 14);
    ASSERT_TRUE(buildComplexCFmatrix(crun, H, 14));
    DArray ev(14);
    Array3<double> vec;
    // This solver takes the packed array as it stands, so the check also covers the agreement
    // between builder and solver on which triangle holds the imaginary parts.
    hermitianEigen(H, ev, vec, 14, "", 0);
    for (int i = 1; i <= 14; ++i) EXPECT_NEAR(ev(i), ref[static_cast<std::size_t>(i - 1)], 1e-6);
}

TEST_F(CFBlockTest, RealParametersGiveTheSameSpectrumInBothBuilders) {
    const double zeta = 900;
    setupF1(zeta);
    setParams(kC2v);
    crun.foldSym = 2;
    auto r = realSpectrum();
    auto c = complexSpectrum();
    ASSERT_EQ(r.size(), c.size());
    for (std::size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i], c[i], 1e-8);
    // With no imaginary parts the strict lower triangle is zero.
    ASSERT_TRUE(buildJMbasis(crun, 0.5f));
    // The spectrum loops leave the block that starts at 1.5 as the current basis, so the one at
    // 0.5 was built again; nstatesused now gives its size.
    DMatrix H(crun.nstatesused, crun.nstatesused);
    ASSERT_TRUE(buildComplexCFmatrix(crun, H, crun.nstatesused));
    for (int i = 2; i <= crun.nstatesused; ++i)
        for (int j = 1; j < i; ++j) EXPECT_EQ(H(i, j), 0.0);
}

TEST_F(CFBlockTest, RotationAboutZTurnsRealB22IntoImaginary) {
    // A rotation by pi/4 about z: B2 2 -> -i B2 2, B4 4 -> -B4 4; the spectrum stays.
    const double zeta = 640;
    setupF1(zeta);
    crun.foldSym = 2;
    setParams({{2, 0, -400}, {2, 2, 150}, {4, 0, 300}, {4, 4, 260}, {6, 0, -200}});
    auto a = complexSpectrum();
    // A purely imaginary B22 of -150i is 150 times -i, and B44 changes from 260 to -260. The q = 0
    // rows are unaffected by a turn about z.
    setParams({{2, 0, -400}, {2, 2, 0, -150}, {4, 0, 300}, {4, 4, -260}, {6, 0, -200}});
    auto b = complexSpectrum();
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1e-8);
    // The imaginary part of a q = 0 entry has no effect.
    setParams({{2, 0, -400, 999}, {2, 2, 150}, {4, 0, 300}, {4, 4, 260}, {6, 0, -200, 55}});
    auto c = complexSpectrum();
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], c[i], 1e-8);
}

// An f^2-like set of terms with arbitrary U(k) tables: the |J MJ> blocks against the
// uncoupled |S MS L ML> basis, where U(k)q acts on L alone (Wigner-Eckart).
TEST_F(CFBlockTest, RecouplingMatchesTheUncoupledBasisForF2Terms) {
    const std::vector<std::string> terms = {"3P", "3F", "3H", "1S", "1D", "1G", "1I"};
    setTermsAndCk(crun, terms, 2);
    // The fixed seed repeats the same tables on every run of a build, so a failure can be
    // reproduced.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<double> uni(-1.0, 1.0);
    // Tables: upper triangle of equal-S pairs (random values), as the generator writes them.
    std::map<int, std::vector<std::vector<double>>> R;
    for (int k : {2, 4, 6}) {
        std::string text = "U(" + std::to_string(k) + ") test table\n";
        for (int i = 1; i <= crun.nTerms; ++i)
            for (int j = i; j <= crun.nTerms; ++j) {
                // U(k) acts on the orbital part alone and cannot connect terms of different spin.
                if (crun.LSterms(i).S != crun.LSterms(j).S) continue;
                // A pair is left out when L and L' differ by more than k: 3P with 3H at k = 2 is
                // skipped, since 4 > 2. A pair such as 3P with 3P at k = 4 still gets a random
                // value, but the 3j symbols of the reference make its contribution zero.
                if (threej(crun.LSterms(i).L, static_cast<Single>(k), crun.LSterms(j).L, 0, 0, 0) == 0 &&
                    std::fabs(crun.LSterms(i).L - crun.LSterms(j).L) > k)
                    continue;
                double v = uni(rng);
                char buf[64];
                std::snprintf(buf, sizeof buf, "%d %d %.15g\n", i, j, v);
                text += buf;
            }
        DMatrix& u = (k == 2 ? crun.rmeU2J : k == 4 ? crun.rmeU4J : crun.rmeU6J).write();
        loadTable("f2rmu" + std::to_string(k) + ".val", text, u,
                  [k, this](const DMatrix& ls, DMatrix& jm) { transformUk(crun, static_cast<Single>(k), ls, jm); });
        // The copy is taken from what was read, not from the random numbers, so the 15 printed
        // digits cause no mismatch and the elements below the diagonal are those the program uses.
        // It must be taken inside this loop, because the next rank overwrites rmeLS.
        auto& m = R[k];
        m.assign(static_cast<std::size_t>(crun.nTerms + 1), std::vector<double>(static_cast<std::size_t>(crun.nTerms + 1)));
        for (int i = 1; i <= crun.nTerms; ++i)
            for (int j = 1; j <= crun.nTerms; ++j) m[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = crun.rmeLS(i, j);
    }
    // Term energies (J-independent free ion).
    std::vector<double> Et = {0, 1200, 3400, 5100, 9000, 17000, 21000, 7000};
    crun.freeionHJ.redim(crun.nJmultiplets, crun.nJmultiplets);
    // All J multiplets of a term share one energy, so the free ion is diagonal in both bases. Et
    // has an unused entry 0 because terms are numbered from 1.
    for (int a = 1; a <= crun.nJmultiplets; ++a) crun.freeionHJ.write()(a, a) = Et[static_cast<std::size_t>(crun.Jmultiplets(a).iterm)];
    const std::vector<Bkq> ps = {{2, 0, 520}, {4, 0, -800}, {4, 3, 950}, {6, 0, 610}, {6, 3, -430}, {6, 6, 700}};
    setParams(ps);
    // Reference in |t MS ML>.
    struct St { int t; int ms2; int ml; };
    std::vector<St> st;
    for (int t = 1; t <= crun.nTerms; ++t) {
        // Doubling S and rounding gives an integer, so that ms2 can step by two exactly: -2, 0, 2
        // for a triplet.
        int S2 = static_cast<int>(std::lround(2 * crun.LSterms(t).S)), L = static_cast<int>(crun.LSterms(t).L);
        for (int ms2 = -S2; ms2 <= S2; ms2 += 2)
            for (int ml = -L; ml <= L; ++ml) st.push_back({t, ms2, ml});
    }
    // The terms contribute 9 + 21 + 33 + 1 + 5 + 9 + 13 = 91 states, the number of ways to put two
    // electrons into 14 spin orbitals.
    ASSERT_EQ(st.size(), 91u);
    std::vector<std::vector<cplx>> h(st.size(), std::vector<cplx>(st.size()));
    for (std::size_t a = 0; a < st.size(); ++a)
        for (std::size_t b = 0; b < st.size(); ++b) {
            const St &x = st[a], &y = st[b];
            // The field leaves spin alone, so S and MS must both agree.
            if (x.ms2 != y.ms2 || crun.LSterms(x.t).S != crun.LSterms(y.t).S) continue;
            double v = (a == b) ? Et[static_cast<std::size_t>(x.t)] : 0.0;
            const Single L = crun.LSterms(x.t).L, Lp = crun.LSterms(y.t).L;
            for (const auto& p : ps) {
                double ck = crun.reducedCkTable(p.k);
                double r = R[p.k][static_cast<std::size_t>(x.t)][static_cast<std::size_t>(y.t)];
                auto uq = [&](int q) {
                    return phase(L - x.ml) * threej(L, static_cast<Single>(p.k), Lp, static_cast<Single>(-x.ml),
                                                    static_cast<Single>(q), static_cast<Single>(y.ml));
                };
                // The parameters are real here, so the conjugate partner needs only the phase
                // (-1)^q and the two terms can share the factor p.re.
                double ang = p.q == 0 ? uq(0) : uq(p.q) + phase(static_cast<Single>(p.q)) * uq(-p.q);
                v += p.re * ck * r * ang;
            }
            h[a][b] = v;
        }
    auto ref = hermitianEigenvalues(h);
    // The components q are 0, 3 and 6, so fold 3 loses no coupling and must match fold 1.
    for (int fold : {1, 3}) {
        crun.foldSym = static_cast<Int16>(fold);
        auto e = realSpectrum();
        ASSERT_EQ(e.size(), 91u);
        for (std::size_t i = 0; i < 91; ++i) EXPECT_NEAR(e[i], ref[i], 1e-7) << "fold " << fold << " level " << i;
    }
}

TEST_F(CFBlockTest, FreeIonAloneIsStillBuiltAndDiagonalised) {
    setupF1(1000);
    setParams({});
    crun.foldSym = 1;
    auto e = realSpectrum();
    ASSERT_EQ(e.size(), 14u);
    // J = 5/2 has six states at -2 * 1000 and J = 7/2 has eight at 1.5 * 1000. An empty parameter
    // list must still give this free-ion spectrum.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(e[static_cast<std::size_t>(i)], -2000, 1e-9);
    for (int i = 6; i < 14; ++i) EXPECT_NEAR(e[static_cast<std::size_t>(i)], 1500, 1e-9);
    auto c = complexSpectrum();
    for (std::size_t i = 0; i < 14; ++i) EXPECT_NEAR(c[i], e[i], 1e-9);
}

TEST_F(CFBlockTest, CubicRelationsEqualTheExplicitPartners) {
    setupF1(600);
    // cubic lists only the independent parameters; explicitSet spells out the partners the cubic
    // switch should supply. For B40 = 1000 these are B44 = 597.6 on a fourfold axis and B43 =
    // -1195.2 on a threefold one.
    struct Case { int fold; std::vector<Bkq> cubic, explicitSet; };
    const double b40 = 1000, b60 = 400, b62 = 150;
    const std::vector<Case> cases = {
        {4, {{4, 0, b40}}, {{4, 0, b40}, {4, 4, std::sqrt(5.0 / 14) * b40}}},
        {3, {{4, 0, b40}}, {{4, 0, b40}, {4, 3, -std::sqrt(10.0 / 7) * b40}}},
        {4, {{4, 0, b40}, {6, 0, b60}},
         {{4, 0, b40}, {4, 4, std::sqrt(5.0 / 14) * b40}, {6, 0, b60}, {6, 4, -std::sqrt(7.0 / 2) * b60}}},
        {3, {{6, 0, b60}},
         {{6, 0, b60}, {6, 3, std::sqrt(35.0 / 96) * b60}, {6, 6, std::sqrt(77.0 / 192) * b60}}},
        {2, {{4, 0, b40}, {6, 0, b60}, {6, 2, b62}},
         {{4, 0, b40}, {4, 4, std::sqrt(5.0 / 14) * b40}, {6, 0, b60}, {6, 4, -std::sqrt(7.0 / 2) * b60},
          {6, 2, b62}, {6, 6, -std::sqrt(5.0 / 11) * b62}}},
    };
    for (const auto& c : cases) {
        crun.foldSym = static_cast<Int16>(c.fold);
        // The explicit set in a fold-1 basis (every coupling allowed).
        const Int16 fold = crun.foldSym;
        // The reference needs the switch off, or the partners already listed would be supplied a
        // second time. The fold and the switch are then set for the short list before its spectra
        // are taken.
        crun.foldSym = 1;
        crun.icubiccf = 0;
        setParams(c.explicitSet);
        auto ref = realSpectrum();
        crun.foldSym = fold;
        crun.icubiccf = -1;
        setParams(c.cubic);
        auto e = realSpectrum();
        auto ec = complexSpectrum();
        ASSERT_EQ(e.size(), ref.size());
        for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(e[i], ref[i], 1e-7) << "fold " << c.fold << " " << i;
        // The complex builder applies the same relations (q = 0 rows, and B62 with its B66 partner).
        for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(ec[i], ref[i], 1e-7) << "complex fold " << c.fold;
    }
}

TEST_F(CFBlockTest, CubicModeRealAndComplexAgreeWithOtherRows) {
    // Cubic relations on the q = 0 rows; a B22 row keeps its -q partner in both builders.
    setupF1(600);
    crun.foldSym = 4;
    crun.icubiccf = -1;
    setParams({{4, 0, 900}, {6, 0, 300}, {2, 2, 120}});
    auto r = realSpectrum();
    auto c = complexSpectrum();
    ASSERT_EQ(r.size(), c.size());
    for (std::size_t i = 0; i < r.size(); ++i) EXPECT_NEAR(r[i], c[i], 1e-8);
    // Octahedral f^1 with strong spin-orbit: J = 5/2 splits into a doublet and a quartet.
    setupF1(5000);
    // The cubic switch must still be on from above: the B40 row then stands for B40 with its B44
    // partner, which gives the doublet and quartet.
    setParams({{4, 0, 2000}});
    crun.foldSym = 4;
    auto e = realSpectrum();
    EXPECT_NEAR(e[0], e[1], 1e-8);
    EXPECT_GT(std::fabs(e[2] - e[1]), 1.0);
    // The levels are ascending, so if e[2] equals e[5] the two between them agree as well and the
    // whole quartet is checked.
    EXPECT_NEAR(e[2], e[5], 1e-8);
}

TEST_F(CFBlockTest, ComponentsReproduceTheRealBlock) {
    setupF1(640);
    // Spin-correlated crystal field with V(1k) tables of f^1: <2F||V(1k)||2F> = sqrt(3/2).
    for (int k : {2, 4, 6}) {
        DMatrix& v = (k == 2 ? crun.rmeV12J : k == 4 ? crun.rmeV14J : crun.rmeV16J).write();
        loadTable("f1rmv1" + std::to_string(k) + ".val", "V1k\n1 1 1.2247448714\n", v, [k, this](const DMatrix& ls, DMatrix& jm) {
            jm.fill(0.0);
            transformV1k(crun, static_cast<Single>(k), ls, jm);
        });
    }
    crun.inputs.useSCCF = -1;
    setParams(kC2v);
    // This has to follow setParams, which resets the rows, and precede the copy into CFterms, so
    // that both lists carry the same values.
    for (int t = 1; t <= crun.ncfmatterms; ++t) crun.CFparams(t).ccfre = 10.0 * t;
    crun.ncfterms = crun.ncfmatterms;
    for (int t = 1; t <= crun.ncfterms; ++t) crun.CFterms(t) = crun.CFparams(t);
    // Slot 1 marks pairs of equal MJ, slots 1 + t belong to re and slots 1 + ncfterms + t to
    // ccfre. The nine terms of kC2v therefore need 1 + 2 * 9 = 19 slots.
    crun.ncfcomp = static_cast<Int16>(1 + 2 * crun.ncfterms);
    crun.foldSym = 2;
    ASSERT_TRUE(buildJMbasis(crun, 0.5f));
    const Int16 n = crun.nstatesused;
    // The crystal-field part alone: free ion zero.
    DMatrix fi = crun.freeionHJ;
    // The components describe the field only, so the free ion must be gone from the matrix they
    // are compared with. It is put back from fi at the end.
    crun.freeionHJ.write().fill(0.0);
    DMatrix H(n, n);
    DArray e(n);
    // Build without diagonalising: use the complex builder's real part, equal for real parameters.
    DMatrix Hc(n, n);
    ASSERT_TRUE(buildComplexCFmatrix(crun, Hc, n));
    Array3<Single> C(crun.ncfcomp, n, n);
    DArray spare;
    ASSERT_TRUE(buildRealCFcomponents(crun, C, spare, n));
    EXPECT_EQ(crun.inputs.useCCF, -1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            double sum = 0;
            for (int t = 1; t <= crun.ncfterms; ++t)
                sum += crun.CFparams(t).re * C(1 + t, i, j) + crun.CFparams(t).ccfre * C(1 + crun.ncfterms + t, i, j);
            // Only the upper triangle of the packed array holds real parts, so a lower element is
            // read from its mirror.
            double h = i <= j ? Hc(i, j) : Hc(j, i);
            // The components are stored in single precision, hence a tolerance that grows with the
            // size of the element.
            EXPECT_NEAR(sum, h, 2e-3 * (1 + std::fabs(h))) << i << "," << j;
            EXPECT_EQ(C(1, i, j), std::fabs(crun.blockMJ(i) - crun.blockMJ(j)) < 0.1 ? 1.0f : 0.0f);
            EXPECT_EQ(C(2, i, j), C(2, j, i));
        }
    // The correlation part enters: ccfre changes the block only through G.
    crun.inputs.useSCCF = 0;
    // The same block without the correlation part. At least one real element must differ,
    // otherwise the sum above would pass without testing ccfre at all.
    DMatrix H0(n, n);
    ASSERT_TRUE(buildComplexCFmatrix(crun, H0, n));
    bool differs = false;
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) differs |= std::fabs(H0(i, j) - Hc(i, j)) > 1e-6;
    EXPECT_TRUE(differs);
    crun.freeionHJ = fi;
    (void)H;
    (void)e;
}

TEST_F(CFBlockTest, ComplexComponentsAreDerivatives) {
    setupF1(0);
    crun.freeionHJ.write().fill(0.0);
    const std::vector<Bkq> ps = {{2, 0, -300}, {2, 2, 120, 60}, {4, 3, 210, -170}, {6, 6, 190, -210}};
    setParams(ps);
    // Terms: real part of each line, then its imaginary part when not 0.
    crun.ncfterms = 0;
    // A row with an imaginary part becomes two consecutive terms that share ipar and differ in
    // iimag. The four rows here give 1 + 2 + 2 + 2 = 7 terms and so 8 slots.
    for (int t = 1; t <= crun.ncfmatterms; ++t) {
        ruvRecord r = crun.CFparams(t);
        r.ipar = static_cast<Int16>(t);
        r.iimag = 0;
        crun.CFterms(++crun.ncfterms) = r;
        if (r.im != 0) {
            r.iimag = -1;
            crun.CFterms(++crun.ncfterms) = r;
        }
    }
    crun.ncfcomp = static_cast<Int16>(1 + crun.ncfterms);
    crun.foldSym = 1;
    ASSERT_TRUE(buildJMbasis(crun, 0.5f));
    const Int16 n = crun.nstatesused;
    auto h = complexBlock(n);
    Array3<Single> C(crun.ncfcomp, n, n);
    DArray ev;
    ASSERT_TRUE(storeComplexCFcomponents(crun, C, ev, n));
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= i; ++j) {
            cplx sum = 0;
            for (int t = 1; t <= crun.ncfterms; ++t) {
                const ruvRecord& r = crun.CFterms(t);
                // The component is a derivative with respect to im, so multiplied by im it
                // restores the imaginary part of the element; the real terms do the same for the
                // real part.
                if (r.iimag) sum += cplx(0, r.im * C(1 + t, i, j));
                else sum += r.re * static_cast<double>(C(1 + t, i, j));
            }
            cplx ref = h[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
            EXPECT_NEAR(sum.real(), ref.real(), 1e-3) << i << "," << j;
            EXPECT_NEAR(sum.imag(), ref.imag(), 1e-3) << i << "," << j;
        }
    // The component of an imaginary part is antisymmetric with a zero diagonal.
    for (int t = 1; t <= crun.ncfterms; ++t) {
        if (!crun.CFterms(t).iimag) continue;
        for (int i = 1; i <= n; ++i) {
            EXPECT_EQ(C(1 + t, i, i), 0.0f);
            for (int j = 1; j <= n; ++j) EXPECT_EQ(C(1 + t, i, j), -C(1 + t, j, i));
        }
    }
}

TEST_F(CFBlockTest, InvalidRankStopsTheBuilder) {
    setupF1(600);
    // The first row is valid, so the builder has to notice the bad rank further down the list and
    // not just in row 1.
    setParams({{2, 0, 100}, {3, 0, 50}});
    crun.foldSym = 1;
    ASSERT_TRUE(buildJMbasis(crun, 0.5f));
    DMatrix H(14, 14);
    DArray e(14);
    EXPECT_FALSE(buildRealCFmatrix(crun, H, e, 14));
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().text, "Invalid CF operator Rank = 3: the rank must be 2, 4 or 6");
    EXPECT_EQ(prompts.script.shown().back().title, "Error in CF Hamiltonian");
    // The array must be untouched after a refusal, so that a caller finds no half-finished levels
    // in it.
    for (int i = 1; i <= 14; ++i) EXPECT_EQ(e(i), 0.0);  // no eigenvalues
    // Rank 8 is even but too high, so this checks the upper limit where rank 3 checked the parity.
    setParams({{8, 0, 100}});
    DMatrix Hc(14, 14);
    EXPECT_FALSE(buildComplexCFmatrix(crun, Hc, 14));
    EXPECT_EQ(prompts.script.shown().back().text, "Invalid CF operator Rank = 8: the rank must be 2, 4 or 6");
}

TEST_F(CFBlockTest, NegativeQTermGetsNoSlotOutsideCubicMode) {
    setupF1(600);
    setParams({{2, 0, 100}, {2, 2, 50}});
    crun.ncfterms = 3;
    crun.CFterms(1) = crun.CFparams(1);
    crun.CFterms(2) = crun.CFparams(2);
    // Term 2 is a copy of the B22 row with its component reversed, placed between two ordinary
    // terms so that a later term follows the rejected one.
    crun.CFterms(2).q = -2;
    crun.CFterms(3) = crun.CFparams(2);
    crun.ncfcomp = 4;
    crun.foldSym = 1;
    ASSERT_TRUE(buildJMbasis(crun, 0.5f));
    Array3<Single> C(crun.ncfcomp, 14, 14);
    DArray spare;
    // The bad term is reported but does not stop the builder, which still returns true.
    ASSERT_TRUE(buildRealCFcomponents(crun, C, spare, 14));
    // Reported once, slots of later terms shifted down by one.
    int boxes = 0;
    // Each comparison counts as 0 or 1, so boxes is the number of messages with exactly this text;
    // one message per matrix element would show up here.
    for (const auto& s : prompts.script.shown()) boxes += s.text == "Invalid number of CF parameter 2";
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(prompts.script.shown().back().title, "Error in CF parameters for fitting");
}

}  // namespace
