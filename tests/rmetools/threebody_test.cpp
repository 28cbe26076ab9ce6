// Three-body tables: f3rmtic.val equals Judd's published f^3 values (diagonal exactly, off-diagonal up to
// the sign of a repeated term; the t2 column holds t2', which the calculation programs' T2 correction turns
// back into Judd's t2), meti.val holds the same operators, and the parentage recursion of f^4 and f^11 equals
// the three-electron operators evaluated directly in the determinantal basis.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "freeion.h"
#include "lowshells.h"
#include "rmefolder.h"
#include "rmetools/fractionalparentage.h"
#include "rmetools/threebody.h"
#include "validation.h"

using namespace rmetest;

TEST(ThreeBodyTables, F3ValuesEqualJudds) {
    if (!validationPresent("f3-three-body-sl.tsv")) GTEST_SKIP() << "validation folder absent: " << validationDir();
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const auto t = readTerms(3);
    std::map<std::string, long> idx;
    for (std::size_t i = 0; i < t.size(); ++i) idx[t[i].label] = static_cast<long>(i + 1);
    const std::map<std::string, int> col = {{"t2", 0}, {"t3", 1}, {"t4", 2}, {"t6", 3}, {"t7", 4}, {"t8", 5}};
    const FreeIonTables tb(3);
    const T2Correction dF(3, 1.0);   // t2 = t2' + (N-2)(c2 f2 + c4 f4 - c6 f6)/(70 sqrt 2)
    std::vector<std::string> signDiffers;
    for (const std::string file : {"rmtic.val", "meti.val"}) {
        for (const auto& row : readTsv("f3-three-body-sl.tsv")) {
            auto c = col.find(row[0]);
            if (c == col.end()) continue;
            const DMatrix m = readTable(3, file, t, 6, c->second);
            const long a = idx.at(row[1]), b = idx.at(row[2]);
            double v = m(a, b);
            if (c->second == 0) v += dF.dF2 * tb.f[0](a, b) + dF.dF4 * tb.f[1](a, b) + dF.dF6 * tb.f[2](a, b);
            const double ref = std::stod(row[3]);
            if (row[1] == row[2]) {
                EXPECT_NEAR(v, ref, 1e-9) << file << " " << row[0] << " " << row[1];
            } else {
                EXPECT_NEAR(std::fabs(v), std::fabs(ref), 1e-9) << file << " " << row[0] << " " << row[1] << " " << row[2];
                if (std::fabs(ref) > 1e-9 && v * ref < 0 && file == "rmtic.val") signDiffers.push_back(row[0] + " " + row[1] + "-" + row[2]);
            }
        }
    }
    // Relative phase of repeated terms: only 2F1-2F2 differs from Judd's convention (t2).
    EXPECT_EQ(signDiffers, std::vector<std::string>({"t2 2F1-2F2"}));
}

TEST(ThreeBodyTables, RecursionEqualsDirectThreeElectronOperatorsInF4AndF11) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    auto shells = lowShells(4);
    const rme::Configuration f11 = rme::conjugateConfiguration(shells[3]);
    const std::vector<const rme::Configuration*> cases = {&shells[4], &f11};
    for (const rme::Configuration* cfg : cases) {
        DMatrix direct[6];
        rme::threeBodyOfF3(*cfg, direct);   // the same combination of triple products, in f^N
        const auto t = readTerms(cfg->N);
        const FreeIonTables tb(cfg->N);
        const DMatrix juddT2 = operatorOfT2(tb, cfg->N, 1.0);   // t2' + its F^k admixture
        for (int c = 0; c < 6; ++c) {
            const DMatrix m = c == 0 ? juddT2 : readTable(cfg->N, "rmtic.val", t, 6, c);
            double worst = 0.0;
            for (long i = 1; i <= m.rows(); ++i)
                for (long j = 1; j <= m.cols(); ++j) {
                    const double d = std::fabs(direct[c](i, j)) > 1e-11 ? direct[c](i, j) : 0.0;
                    worst = std::max(worst, std::fabs(m(i, j) - d));
                }
            EXPECT_LT(worst, 1e-8) << "t operator " << c << " f" << cfg->N;
        }
    }
}

// The three-particle builder's recursion T(j, k) = N/(N-3) sum_{m,h} B(m, h) C(k, h) C(j, m), applied to the
// generated f^(N-1) table and f^N coefficients, gives the generated f^N table (N = 4..11). It holds for a
// three-body operator: for t2 column it holds for Judd's t2 = t2' + its F^k admixture, not for t2' itself.
TEST(ThreeBodyTables, BuilderRecursionOnTheFilesReproducesTheNextTable) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (int N = 4; N <= 11; ++N) {
        const auto d = readTerms(N), p = readTerms(N - 1);
        const DMatrix C = readCFP(N, static_cast<long>(d.size()), static_cast<long>(p.size()));
        for (int t = 0; t < 6; ++t) {
            const DMatrix B = t == 0 ? operatorOfT2(FreeIonTables(N - 1), N - 1, 1.0) : readTable(N - 1, "rmtic.val", p, 6, t);
            const DMatrix ref = t == 0 ? operatorOfT2(FreeIonTables(N), N, 1.0) : readTable(N, "rmtic.val", d, 6, t);
            double worst = 0.0;
            for (long j = 1; j <= ref.rows(); ++j)
                for (long k = j; k <= ref.cols(); ++k) {
                    if (d[j - 1].label.substr(0, 2) != d[k - 1].label.substr(0, 2)) continue;
                    double s = 0.0;
                    for (long m = 1; m <= B.rows(); ++m)
                        for (long h = 1; h <= B.cols(); ++h) s += B(m, h) * C(k, h) * C(j, m);
                    s *= static_cast<double>(N) / (N - 3);
                    if (std::fabs(s) <= 1e-11) s = 0.0;
                    worst = std::max(worst, std::fabs(s - ref(j, k)));
                }
            EXPECT_LT(worst, 1e-9) << "f" << N << " operator " << t;
        }
    }
}

// The calculation programs add c2 (N-2)/70/sqrt2 T2 to F^2 (and so on) for a parameter named T2 and multiply
// the three-body tables of the complement shell by -1 (Judd 1966; particle-hole conjugation). With t2' in the
// tables, both routes give Judd's t2 of f^N, N = 3..11: the tables of f^N (exactly) and, for N > 7, those of
// f^(14-N) (off-diagonal exactly, diagonal up to one constant for all terms, which shifts every level alike).
// Reference: Judd's t2 of f^3 evaluated directly, carried to f^N by the parentage recursion of the files' CFPs.
TEST(ThreeBodyTables, ProgramT2CorrectionGivesJuddsT2OnBothRoutes) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    auto shells = lowShells(3);
    DMatrix direct[6];
    rme::threeBodyOfF3(shells[3], direct);
    std::vector<DMatrix> ref(12);
    ref[3] = direct[0];
    for (int N = 4; N <= 11; ++N) {
        const auto d = readTerms(N), p = readTerms(N - 1);
        const DMatrix C = readCFP(N, static_cast<long>(d.size()), static_cast<long>(p.size()));
        const long n = static_cast<long>(d.size()), np = static_cast<long>(p.size());
        ref[static_cast<std::size_t>(N)].redim(n, n);
        for (long j = 1; j <= n; ++j)
            for (long k = 1; k <= n; ++k) {
                if (d[j - 1].S != d[k - 1].S || d[j - 1].L != d[k - 1].L) continue;   // a scalar
                double s = 0.0;
                for (long m = 1; m <= np; ++m)
                    for (long h = 1; h <= np; ++h) s += ref[static_cast<std::size_t>(N - 1)](m, h) * C(k, h) * C(j, m);
                ref[static_cast<std::size_t>(N)](j, k) = s * N / (N - 3);
            }
    }
    for (int N = 3; N <= 11; ++N) {
        const DMatrix& R = ref[static_cast<std::size_t>(N)];
        const DMatrix actual = operatorOfT2(FreeIonTables(N), N, 1.0);
        double worst = 0.0;
        for (long i = 1; i <= R.rows(); ++i)
            for (long j = 1; j <= R.cols(); ++j) worst = std::max(worst, std::fabs(actual(i, j) - R(i, j)));
        EXPECT_LT(worst, 1e-9) << "f" << N << " from its own tables";
        if (N <= 7) continue;
        const DMatrix conj = operatorOfT2(FreeIonTables(14 - N), N, -1.0);
        ASSERT_EQ(conj.rows(), R.rows());
        const double shift = conj(1, 1) - R(1, 1);
        worst = 0.0;
        for (long i = 1; i <= R.rows(); ++i)
            for (long j = 1; j <= R.cols(); ++j)
                worst = std::max(worst, std::fabs(conj(i, j) - R(i, j) - (i == j ? shift : 0.0)));
        EXPECT_LT(worst, 1e-9) << "f" << N << " from the tables of f" << 14 - N;
    }
}
