// Storing the eigenstates of a block: ranking of components, the z moment against the
// uncoupled f^1 basis, the reference pair, and the crystal-quantum-number labels.
#include "states/storestates.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

#include "core/angular.h"
#include "core/eigensym.h"
#include "states/jmbasis.h"
#include "states/realcfblock.h"
#include "states/rmefiles.h"
#include "states/termsmultiplets.h"
#include "states_fixture.h"

using namespace statestest;

namespace {

class StoreTest : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        startRun(crun);
        setIdentityIrreps(crun, [](int k) { return "A" + std::to_string(k) + "g+"; },
                          [](int k) { return "E" + std::to_string(k) + "g+"; });
        crun.inputs.curPtGroup.irnotation = 1;
    }
    void TearDown() override { closeAllRunFiles(crun); }
    ScopedMemoryLogBook log;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
};

TEST_F(StoreTest, RankingIsAPartialSelectionSort) {
    DMatrix v(4, 1);
    const double w[] = {2, 1, 2, 3};
    for (int i = 1; i <= 4; ++i) v(i, 1) = (i % 2 ? -1 : 1) * w[i - 1];
    IArray order(4);
    rankComponents(4, 1, v, order, 4);
    EXPECT_EQ(order(1), 4);
    EXPECT_EQ(order(2), 3);
    EXPECT_EQ(order(3), 1);
    EXPECT_EQ(order(4), 2);
    Array3<double> c(2, 4, 1);
    for (int i = 1; i <= 4; ++i) {
        c(1, i, 1) = 0;
        c(2, i, 1) = static_cast<Single>(w[i - 1]);
    }
    rankComponentsC(4, 1, c, order, 0);
    EXPECT_EQ(order(1), 4);
    EXPECT_EQ(order(2), 3);
    EXPECT_EQ(order(3), 1);
    EXPECT_EQ(order(4), 2);
}

// The ranking against the selection sort written out, on random columns with many equal
// magnitudes (few distinct values, zeros, both signs) and every count kept; every other
// column spreads its values over many binary orders of magnitude, equal ones included
// (half of those over 0..27 orders, half over 0..90, past the ranking's lowest count); a few
// columns hold infinite or NaN components.
TEST_F(StoreTest, RankingEqualsTheSelectionSortWithTies) {
    auto reference = [](Int16 n, const std::vector<double>& w, Int16 m) {
        std::vector<Int16> o(static_cast<std::size_t>(n) + 1);
        for (Int16 j = 1; j <= n; ++j) o[static_cast<std::size_t>(j)] = j;
        if (m <= 0 || m > n) m = n;
        for (Int16 p = 1; p <= m; ++p) {
            Int16 best = p;
            for (Int16 q = static_cast<Int16>(p + 1); q <= n; ++q)
                if (w[static_cast<std::size_t>(o[static_cast<std::size_t>(q)])] >
                    w[static_cast<std::size_t>(o[static_cast<std::size_t>(best)])])
                    best = q;
            std::swap(o[static_cast<std::size_t>(p)], o[static_cast<std::size_t>(best)]);
        }
        return o;
    };
    std::mt19937 rng(5);
    for (int trial = 0; trial < 400; ++trial) {
        const bool spread = trial % 2 == 1;
        const Int16 n = static_cast<Int16>(1 + rng() % (spread ? 200 : 60));
        const int distinct = 1 + static_cast<int>(rng() % 6);
        DMatrix v(n, 2);
        Array3<double> c(2, n, 1);
        std::vector<double> w(static_cast<std::size_t>(n) + 1), wc(static_cast<std::size_t>(n) + 1);
        for (Int16 j = 1; j <= n; ++j) {
            double x = (rng() % 3 == 0) ? 0.0 : static_cast<double>(rng() % distinct) / 4.0;
            if (spread) x = std::ldexp(x, -static_cast<int>(rng() % 4) * (trial % 4 == 1 ? 9 : 30));
            // A failed solve's vector: now and then an infinite or undefined component.
            if (trial % 10 == 4 && rng() % 7 == 0) x = std::numeric_limits<double>::infinity();
            if (trial % 10 == 8 && rng() % 7 == 0) x = std::numeric_limits<double>::quiet_NaN();
            v(j, 2) = (rng() % 2) ? -x : x;
            w[static_cast<std::size_t>(j)] = x;
            c(1, j, 1) = static_cast<Single>(v(j, 2));
            c(2, j, 1) = static_cast<Single>(rng() % 2) * 0.5f;
            const double re = c(1, j, 1), im = c(2, j, 1);
            wc[static_cast<std::size_t>(j)] = re * re + im * im;
        }
        for (Int16 m : {static_cast<Int16>(0), static_cast<Int16>(1), static_cast<Int16>(3),
                        static_cast<Int16>(20), n, static_cast<Int16>(n + 5)}) {
            IArray order(n);
            rankComponents(n, 2, v, order, m);
            const auto want = reference(n, w, m);
            const Int16 shown = (m <= 0 || m > n) ? n : m;
            for (Int16 p = 1; p <= n; ++p)
                ASSERT_EQ(order(p), want[static_cast<std::size_t>(p)]) << "n " << n << " m " << m << " at " << p;
            rankComponentsC(n, 1, c, order, m);
            const auto wantC = reference(n, wc, m);
            for (Int16 p = 1; p <= shown; ++p)
                ASSERT_EQ(order(p), wantC[static_cast<std::size_t>(p)]) << "complex n " << n << " m " << m;
        }
    }
}

// f^1 in an axial field with fold 8: every block holds one MJ, so every state has a
// definite MJ and <Lz + gS Sz> is defined; the reference diagonalises the |m_l m_s> block.
TEST_F(StoreTest, ZMomentEqualsLzPlusGsSzOfTheUncoupledState) {
    ASSERT_NO_FATAL_FAILURE(setTermsAndCk(crun, {"2F  "}, 1));
    for (DMatrix* u : {&crun.rmeU2J.write(), &crun.rmeU4J.write(), &crun.rmeU6J.write()}) {
        u->redim(2, 2);
        DMatrix ls(1, 1);
        ls(1, 1) = 1.0;
        transformUk(crun, u == &crun.rmeU2J.get() ? 2.0f : u == &crun.rmeU4J.get() ? 4.0f : 6.0f, ls, *u);
    }
    const double zeta = 700, b20 = 900, b40 = -600, b60 = 300;
    crun.freeionHJ.redim(2, 2);
    crun.freeionHJ.write()(1, 1) = -2 * zeta;
    crun.freeionHJ.write()(2, 2) = 1.5 * zeta;
    crun.ncfmatterms = 3;
    crun.CFparams(1) = ruvRecord{0, 2, 0, b20};
    crun.CFparams(2) = ruvRecord{0, 4, 0, b40};
    crun.CFparams(3) = ruvRecord{0, 6, 0, b60};
    crun.foldSym = 8;
    crun.mjresidue.redim(1, 8);
    for (int m = 1; m <= 8; ++m) crun.mjresidue(m) = static_cast<Single>(m - 0.5);
    crun.nCFstatesStored = 0;
    for (int m = 1; m <= 8; ++m) {
        ASSERT_TRUE(buildJMbasis(crun, crun.mjresidue(m)));
        const Int16 n = crun.nstatesused;
        if (n == 0) continue;
        DMatrix H(n, n);
        DArray e(n);
        ASSERT_TRUE(buildRealCFmatrix(crun, H, e, n));
        IArray order(n);
        Int16 nprop = 0;
        Array3<double> dummy;
        ASSERT_TRUE(storeSubmatrixStates(crun, 1, H, dummy, e, order, static_cast<Int16>(m), n, nprop));
        EXPECT_EQ(nprop, n);
        const double MJ = crun.blockMJ(1);
        // Reference: states |m_l, m_s> with m_l + m_s = MJ.
        std::vector<std::pair<int, double>> st;
        for (int ml = -3; ml <= 3; ++ml)
            for (double ms : {-0.5, 0.5})
                if (std::fabs(ml + ms - MJ) < 1e-9) st.push_back({ml, ms});
        ASSERT_EQ(static_cast<int>(st.size()), n);
        std::vector<std::vector<double>> h(st.size(), std::vector<double>(st.size()));
        auto ck = [](int k, int mA, int mB) {
            return phase(static_cast<Single>(mA)) * 7.0 * threej(3, static_cast<Single>(k), 3, 0, 0, 0) *
                   threej(3, static_cast<Single>(k), 3, static_cast<Single>(-mA), 0, static_cast<Single>(mB));
        };
        for (std::size_t a = 0; a < st.size(); ++a)
            for (std::size_t b = 0; b < st.size(); ++b) {
                auto [ml, ms] = st[a];
                auto [mlp, msp] = st[b];
                double v = 0;
                if (a == b) v += zeta * ml * ms + b20 * ck(2, ml, ml) + b40 * ck(4, ml, ml) + b60 * ck(6, ml, ml);
                else if (ml == mlp + 1 && ms == msp - 1) v += zeta * 0.5 * std::sqrt(12.0 - mlp * (mlp + 1.0));
                else if (ml == mlp - 1 && ms == msp + 1) v += zeta * 0.5 * std::sqrt(12.0 - mlp * (mlp - 1.0));
                h[a][b] = v;
            }
        // Eigenvectors of the reference by eigenSym.
        DMatrix R(n, n);
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) R(a, b) = h[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(b - 1)];
        DArray re(n);
        eigenSym(R, re, n, "");
        for (int i = 1; i <= n; ++i) {
            const levelRecord& L = crun.levelrecords(crun.nCFstatesStored + i);
            EXPECT_NEAR(L.energy, re(i), 1e-8);
            double mz = 0;
            for (int a = 1; a <= n; ++a) {
                auto [ml, ms] = st[static_cast<std::size_t>(a - 1)];
                mz += R(a, i) * R(a, i) * (ml + 2.0023 * ms);
            }
            EXPECT_NEAR(L.gz, -2 * mz, 1e-6) << "MJ " << MJ << " state " << i;
            EXPECT_NEAR(L.gz, L.gz1 + L.gz2, 1e-12);
            EXPECT_EQ(L.ivector, crun.nCFstatesStored + i);
            EXPECT_EQ(L.ifree, L.ivector);
            EXPECT_EQ(L.mu, "X/2 ");  // fold 8 has no row of its own
        }
        crun.nCFstatesStored = static_cast<Int16>(crun.nCFstatesStored + n);
    }
    EXPECT_EQ(crun.nCFstatesStored, 14);
    EXPECT_EQ(crun.nKeptComponents, 2);  // the last block holds MJ = -1/2 of both multiplets
}

// A block of two multiplets (J = 0 and J = 2) of one term, fold 2, residue 0.
void twoMultipletBlock(CalcRun& crun) {
    crun.nTerms = 1;
    crun.LSterms(1).label = "3P  ";
    crun.LSterms(1).S = 1;
    crun.LSterms(1).L = 1;
    crun.nJmultiplets = 2;
    crun.Jmultiplets(1) = multipletRecord{0, 1, fixedText("3P0", 10)};
    crun.Jmultiplets(2) = multipletRecord{2, 1, fixedText("3P2", 10)};
    crun.nelectrons = 2;
    crun.foldSym = 2;
    crun.mjresidue.redim(1, 2);
    crun.mjresidue(1) = 0;
    crun.mjresidue(2) = 1;
    ASSERT_TRUE(buildJMbasis(crun, 0.0f));
    ASSERT_EQ(crun.nstatesused, 4);  // (J0, 0), (J2, -2), (J2, 0), (J2, 2)
}

TEST_F(StoreTest, ReferencePairSkipsLeadingMJZeroComponents) {
    twoMultipletBlock(crun);
    DMatrix v(4, 4);
    v(1, 1) = 0.7;   // J = 0, MJ 0
    v(3, 1) = 0.5;   // J = 2, MJ 0
    v(4, 1) = 0.4;   // J = 2, MJ 2
    v(2, 1) = -0.3;  // J = 2, MJ -2
    for (int i = 2; i <= 4; ++i) v(i, i) = 1.0;
    DArray e(4);
    IArray order(4);
    Int16 nprop = 0;
    Array3<double> dummy;
    ASSERT_TRUE(storeSubmatrixStates(crun, 1, v, dummy, e, order, 1, 4, nprop));
    const levelRecord& r = crun.levelrecords(1);
    // Pair = ranked 3 and 4: MJ 2 and -2 of J = 2, s = 1, J - MJ even: "+"; class text of m0 = 0.
    EXPECT_EQ(r.mures, "0+  ");
    EXPECT_EQ(r.mu, "0+  ");          // fold 2, residue 0, prefix "0"
    EXPECT_EQ(r.irrep, "X+  ");       // no group with a fold-2 row
    EXPECT_EQ(r.iirrep, 0);
    EXPECT_EQ(r.comps[1].imultiplet, 1);
    EXPECT_FLOAT_EQ(r.compre[1], 0.7f);
    EXPECT_FLOAT_EQ(r.compre[4], -0.3f);
    EXPECT_EQ(crun.nKeptComponents, 4);
    EXPECT_EQ(r.comps[4].MJ, -2.0f);
    EXPECT_EQ(r.comps[1].J, 0.0f);
}

TEST_F(StoreTest, PropertyCountAndFitRuns) {
    twoMultipletBlock(crun);
    DMatrix v(4, 4);
    for (int i = 1; i <= 4; ++i) v(i, i) = 1.0;
    DArray e(4);
    IArray order(4);
    Array3<double> dummy;
    Int16 nprop = 2;
    ASSERT_TRUE(storeSubmatrixStates(crun, 1, v, dummy, e, order, 1, 4, nprop));
    // State 2 is |J=2, MJ=-2>: gJ of 3P2 = 1.5 (gS = 2.0023: 1.50115).
    const double gJ = (6 * 3.0023 + (2 - 2) * (1 - 2.0023)) / 12.0;
    EXPECT_NEAR(std::fabs(crun.levelrecords(2).gz1), std::fabs(-2 * gJ * -2), 1e-9);
    EXPECT_EQ(crun.levelrecords(3).gz1, 0.0);  // MJ 0
    EXPECT_EQ(crun.levelrecords(4).gz, 0.0);   // beyond nprop
    crun.icalctype = 10;
    nprop = 2;
    ASSERT_TRUE(storeSubmatrixStates(crun, 1, v, dummy, e, order, 1, 4, nprop));
    EXPECT_EQ(nprop, 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(crun.levelrecords(i).gz, 0.0);
    // A single J = 0 state gets no moment.
    crun.icalctype = 0;
    EXPECT_EQ(crun.levelrecords(1).gz1, 0.0);
}

// Labels of one record from a reference pair.
struct LabelCase {
    int N;
    int fold;
    int group;
    float residue;
    Single J1, M1, J2, M2;
    int mult1, mult2;
    double c1, c2;
    Int16 notation;
    const char* mu;
    const char* mures;
    const char* irrep;
    Int16 iirrep;
};

class LabelTest : public StoreTest, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LabelTest, CrystalQuantumNumbers) {
    const LabelCase& c = GetParam();
    crun.nelectrons = static_cast<Int16>(c.N);
    crun.foldSym = static_cast<Int16>(c.fold);
    crun.inputs.curPtGroup.ptGroupNo = static_cast<Int16>(c.group);
    crun.inputs.curPtGroup.irnotation = c.notation;
    crun.inputs.curPtGroup.iparity = c.group == 40 ? -1 : 0;  // a test group with parity labels
    levelRecord R;
    R.gz1 = 1.0;
    R.gz2 = 0.5;
    R.gz = 1.5;
    R.comps[1].MJ = c.M1;
    ReferenceComponent P1, P2;
    P1.basis = basisRecord{1, static_cast<Int16>(c.mult1), c.J1, c.M1};
    P2.basis = basisRecord{1, static_cast<Int16>(c.mult2), c.J2, c.M2};
    P1.re = c.c1;
    P2.re = c.c2;
    labelStoredState(crun, R, P1, P2, true, c.M1, c.residue, false, c.notation == 4);
    EXPECT_EQ(R.mu, fixedText(c.mu, 4));
    EXPECT_EQ(R.mures, fixedText(c.mures, 4));
    EXPECT_EQ(R.irrep, fixedText(c.irrep, 4));
    EXPECT_EQ(R.iirrep, c.iirrep);
    const double sign = R.mu[0] == '-' ? -1 : 1;
    EXPECT_DOUBLE_EQ(R.gz1, sign * 1.0);
    EXPECT_DOUBLE_EQ(R.gz, sign * 1.5);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LabelTest,
    ::testing::Values(
        // Even N: |J M> and |J -M> of one multiplet, 0.6 and -0.6, J - M even: s = -1, base "-".
        LabelCase{2, 4, 19, 2, 4, 2, 4, -2, 3, 3, 0.6, -0.6, 1, "2-", "2-", "A4g+", 4},
        // 0.6 and 0.6 with J - M odd: s = 1, base "-".
        LabelCase{2, 4, 19, 2, 4, 3, 4, -3, 3, 3, 0.6, 0.6, 1, "2-", "3+", "A4g+", 4},
        // Leading pair of different multiplets: base empty, class text of the leading MJ.
        LabelCase{2, 3, 14, 0, 4, 0, 2, 0, 3, 2, 0.8, 0.3, 1, "0", "0", "A2g+", 2},
        // Fold 6, group 7, residue 3, base "+": O1(3), mu "3+".
        LabelCase{2, 6, 7, 3, 5, 3, 5, -3, 3, 3, 0.6, 0.6, 1, "3+", "3+", "A3g+", 3},
        // Fold 2, group 26, residue 1, base "-": O1(2), mu "1-".
        LabelCase{2, 2, 26, 1, 4, 1, 4, -1, 3, 3, 0.6, 0.6, 1, "1-", "1+", "A2g+", 2},
        // Fold 6, group 34, residue 1, base empty: X.
        LabelCase{2, 6, 34, 1, 4, 1, 2, 1, 3, 2, 0.6, 0.3, 1, "+1", "1", "X", 0},
        // Fold 5: O1(1), mu "0".
        LabelCase{2, 5, 34, 1, 4, 1, 2, 1, 3, 2, 0.6, 0.3, 1, "0", "1", "A1g+", 1},
        // Crystal-quantum-number notation, even N: the sign is dropped.
        LabelCase{2, 6, 10, 5, 4, -1, 2, -1, 3, 2, 0.6, 0.3, 4, "-1", "-1", "1", 3},
        // Cubic group, even N, fold 4, residue 3: "-1" + base, class "0", no irrep.
        LabelCase{2, 4, 2, 3, 4, 3, 4, -3, 3, 3, 0.6, 0.6, 1, "-1-", "0", "", 0},
        // Odd N, fold 3, residue 3/2, leading MJ -3/2: "-3/2" and the z moment changes sign.
        LabelCase{3, 3, 14, 1.5, 4.5, -1.5, 4.5, 1.5, 3, 3, 0.6, 0.5, 1, "-3/2", "-3", "E2g+", 2},
        // Odd N, crystal-quantum-number notation, "-5/2" gives irrep "5/2".
        LabelCase{3, 6, 8, 3.5, 4.5, -2.5, 4.5, 3.5, 3, 3, 0.6, 0.5, 4, "-5/2", "-5", "5/2", 3},
        // Odd N, f shell, a group with parity labels: g -> u and + -> -.
        LabelCase{3, 4, 40, 0.5, 4.5, 0.5, 4.5, -3.5, 3, 3, 0.6, 0.5, 1, "1/2", "1", "E1u-", 1},
        // Cubic group 3, odd N: base mu, class text = the coefficient's first four characters.
        LabelCase{3, 2, 3, 0.5, 2.5, 2.5, 2.5, -1.5, 3, 3, 0.7071068, 0.5, 1, "5/2", "0.70", "", 0},
        LabelCase{3, 2, 5, 0.5, 2.5, 2.5, 2.5, -1.5, 3, 3, -0.7071068, 0.5, 1, "5/2", "-0.7", "", 0},
        // Cubic groups 1, 2, 4, odd N: residue 5/2 gives "-3/2" and class "2".
        LabelCase{3, 4, 1, 2.5, 4.5, 2.5, 4.5, -1.5, 3, 3, 0.6, 0.5, 1, "-3/2", "2", "", 0},
        // Odd N, fold 2, residue 3/2: O2(2) below group 25, O2(1) from 25 on.
        LabelCase{3, 2, 20, 1.5, 4.5, 1.5, 4.5, -0.5, 3, 3, 0.6, 0.5, 1, "-1/2", "3", "E2g+", 2},
        LabelCase{3, 2, 28, 1.5, 4.5, 1.5, 4.5, -0.5, 3, 3, 0.6, 0.5, 1, "-1/2", "3", "E1g+", 1},
        // Odd N, fold 5: "X/2".
        LabelCase{3, 5, 34, 0.5, 4.5, 0.5, 4.5, -0.5, 3, 3, 0.6, 0.5, 1, "X/2", "1", "", 0}));

TEST_F(StoreTest, FailureIsReportedAndCancelEndsTheBlock) {
    twoMultipletBlock(crun);
    DMatrix v(2, 2);  // too small for the block of 4: the state cannot be read
    DArray e(4);
    IArray order(4);
    Array3<double> dummy;
    Int16 nprop = 0;
    prompts.script.pushAnswer(platform::Answer::Cancel);
    EXPECT_FALSE(storeSubmatrixStates(crun, 1, v, dummy, e, order, 1, 4, nprop));
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "CF calculations");
    EXPECT_NE(prompts.script.shown().back().text.find("  Error in calc. of CF Properties! "), std::string::npos);
    EXPECT_EQ(prompts.script.shown().back().buttons, platform::Buttons::RetryCancel);
}

}  // namespace
