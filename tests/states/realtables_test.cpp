// The whole chain on the generated tables of RME/ (state labels, U(k) tables, 6j
// recoupling, |J MJ> blocks) against the one-body trace identity
//   Tr_{f^N} (H_CF^2) = C(12, N - 1) Tr_{f^1} (h_CF^2)
// (second quantisation: a one-body operator with Tr h = 0), and the basis counts.
// Skipped when the tables have not been generated.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/angular.h"
#include "states/jmbasis.h"
#include "states/realcfblock.h"
#include "states/rmefiles.h"
#include "states/termsmultiplets.h"
#include "states_fixture.h"

using namespace statestest;

namespace {

// The label file of f^7 stands for the whole generated set. If it exists but another table is
// missing, the tests fail in load instead of being skipped.
bool haveTables() { return std::filesystem::exists(rmeTablePath("f", 7, "state.lab")); }

class RealTablesTest : public ::testing::Test {
  protected:
    CalcRun crun;
    void SetUp() override {
        // Skipping here keeps the test body from running, but gtest still calls TearDown, so
        // closeAllRunFiles then works on a CalcRun that startRun has not prepared.
        if (!haveTables()) GTEST_SKIP() << "RME tables not generated";
        startRun(crun);
    }
    void TearDown() override { closeAllRunFiles(crun); }
    // Reads the configuration of `nRme` electrons (N = nElectrons for labels).
    void load(int nRme, int N, bool withU) {
        crun.nelectrons = static_cast<Int16>(N);
        // The tables may belong to a different electron number than the configuration: f^11 is
        // read from the f^3 tables, because three holes have the same terms as three electrons.
        crun.nelecRME = static_cast<Int16>(nRme);
        std::string lab = rmeTablePath("f", nRme, "state.lab");
        ASSERT_TRUE(readStateLabels(2, lab, crun.nTerms, crun.LSterms));
        // S and L are derived from the labels first, since the multiplet list needs them to find
        // the J values of each term. The state count in turn needs the multiplets.
        termSL(crun.nTerms, crun.LSterms);
        ASSERT_TRUE(listJmultiplets(crun, crun.nTerms, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets));
        crun.nbasis = countJMbasis(crun);
        if (!withU) return;
        // The reduced C(k) values must be ready before transformUk is called. In the loop rmeLS is
        // only a work matrix, resized and refilled for each k, while the recoupled result stays in
        // its own U table.
        reducedCk(crun, crun.reducedCkTable);
        for (int k : {2, 4, 6}) {
            crun.rmeLS.redim(crun.nTerms, crun.nTerms);
            ASSERT_TRUE(readRMEfile(crun, rmeTablePath("f", nRme, "rmu" + std::to_string(k) + ".val"), crun.LSterms, crun.rmeLS.write()));
            DMatrix& u = (k == 2 ? crun.rmeU2J : k == 4 ? crun.rmeU4J : crun.rmeU6J).write();
            u.redim(crun.nJmultiplets, crun.nJmultiplets);
            transformUk(crun, static_cast<Single>(k), crun.rmeLS, u);
        }
    }
    ScopedMemoryLogBook log;
    platform::ScopedScriptedPrompts prompts;
};

TEST_F(RealTablesTest, TermMultipletAndStateCounts) {
    const int terms[] = {1, 7, 17, 47, 73, 119, 119};
    const int mults[] = {2, 13, 41, 107, 198, 295, 327};
    // The state counts are the binomials C(14, N), from 14 for one electron to 3432 for seven.
    // They check the multiplet list independently, because the 2J+1 values have to add up to them.
    const int states[] = {14, 91, 364, 1001, 2002, 3003, 3432};
    for (int N = 1; N <= 7; ++N) {
        load(N, N, false);
        EXPECT_EQ(crun.nTerms, terms[N - 1]) << N;
        EXPECT_EQ(crun.nJmultiplets, mults[N - 1]) << N;
        EXPECT_EQ(crun.nbasis, states[N - 1]) << N;
    }
}

double binomial(int n, int k) {
    if (k < 0 || k > n) return 0;
    double r = 1;
    // Multiplying before dividing keeps r a whole number: after step i it is C(n - k + i, i). For
    // n = 12 and k = 2 it goes through 11 to 66.
    for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return r;
}

TEST_F(RealTablesTest, CrystalFieldSecondMomentFollowsTheOneBodyTraceRule) {
    using Field = std::vector<std::array<double, 3>>;
    const Field c2v = {{2, 0, -420}, {2, 2, 95},  {4, 0, 610}, {4, 2, -250}, {4, 4, 380},
                       {6, 0, -710}, {6, 2, 140}, {6, 4, 530}, {6, 6, -220}};
    // This field has only q = 0 and 4, so its cases can use fold 4. The field above also has q = 2
    // and 6 and needs fold 2, since a larger fold would cut couplings between blocks.
    const Field d4 = {{2, 0, -420}, {4, 0, 610}, {4, 4, 380}, {6, 0, -710}, {6, 4, 530}};
    // Tr_1(h^2) over the 14 spin-orbitals: twice the orbital trace.
    auto oneBodyTrace = [](const Field& field) {
        double tr1 = 0;
        for (int m = -3; m <= 3; ++m)
            for (int mp = -3; mp <= 3; ++mp) {
                double h = 0;
                for (const auto& p : field) {
                    int k = static_cast<int>(p[0]), q = static_cast<int>(p[1]);
                    auto c = [&](int qq) {
                        return phase(static_cast<Single>(m)) * 7.0 * threej(3, static_cast<Single>(k), 3, 0, 0, 0) *
                               threej(3, static_cast<Single>(k), 3, static_cast<Single>(-m), static_cast<Single>(qq),
                                      static_cast<Single>(mp));
                    };
                    // A parameter with q > 0 stands for the pair C(q) + (-1)^q C(-q), which makes
                    // h symmetric. For q = 0 the two would be the same operator, so it is counted
                    // once.
                    h += p[2] * (q == 0 ? c(0) : c(q) + phase(static_cast<Single>(q)) * c(-q));
                }
                // Because h is real and symmetric, the squares of all its elements add up to the
                // trace of h^2. The factor 2 is for the two spin directions.
                tr1 += 2 * h * h;
            }
        return tr1;
    };
    struct Case {
        int nRme, N, fold;
        const Field* field;
    };
    for (const Case& c :
         {Case{2, 2, 2, &c2v}, Case{3, 3, 2, &c2v}, Case{3, 11, 2, &c2v}, Case{6, 6, 4, &d4}, Case{7, 7, 4, &d4}}) {
        const Field& field = *c.field;
        const double tr1 = oneBodyTrace(field);
        load(c.nRme, c.N, true);
        // Going from electrons to holes reverses the sign of the crystal-field elements. The
        // checks below cannot see that sign: the sum stays near zero and the squares are
        // unchanged.
        crun.conjsign = c.nRme == c.N ? 1.0 : -1.0;
        crun.freeionHJ.redim(crun.nJmultiplets, crun.nJmultiplets);  // zero free ion
        crun.ncfmatterms = static_cast<Int16>(field.size());
        for (std::size_t t = 0; t < field.size(); ++t)
            crun.CFparams(static_cast<long>(t) + 1) =
                ruvRecord{0, static_cast<Int16>(field[t][0]), static_cast<Int16>(field[t][1]), field[t][2]};
        crun.foldSym = static_cast<Int16>(c.fold);
        double tr = 0, sum = 0;
        int count = 0;
        for (int m = 1; m <= crun.foldSym; ++m) {
            ASSERT_TRUE(buildJMbasis(crun, static_cast<Single>((m - 1) + (c.N % 2 ? 0.5 : 0.0))));
            const Int16 n = crun.nstatesused;
            DMatrix H(n, n);
            DArray e(n);
            // The block is diagonalised and e receives its eigenvalues. Their sum and the sum of
            // their squares are the traces of H and H^2, so no matrix product is needed.
            ASSERT_TRUE(buildRealCFmatrix(crun, H, e, n));
            for (int i = 1; i <= n; ++i) {
                tr += e(i) * e(i);
                sum += e(i);
            }
            count += n;
        }
        // A state missing from the blocks would also falsify the traces, so the block sizes are
        // compared with the full basis first.
        EXPECT_EQ(count, crun.nbasis);
        // Each crystal-field term has k > 0 and therefore no trace. The tolerance grows with the
        // size of the eigenvalues, as the rounding errors do.
        EXPECT_NEAR(sum, 0.0, 1e-6 * std::sqrt(tr)) << "f" << c.N;
        // The factor is 12 for f^2, 66 for f^3 and also for f^11, 792 for f^6 and 924 for f^7.
        // Comparing the ratio with 1 gives every case the same relative tolerance although the
        // traces differ widely.
        const double expect = binomial(12, c.N - 1) * tr1;
        EXPECT_NEAR(tr / expect, 1.0, 1e-9) << "f" << c.N;
    }
}

}  // namespace
