// Above the half-filled shell: the complement formula (normal phase) applied to the generated CFPs of
// f^(Nc+1) reproduces the directly generated CFPs of f^N, and through the builder formulas its U(k).
#include <gtest/gtest.h>

#include <cmath>

#include "rmefolder.h"
#include "rmetools/complementcfp.h"
#include "rmetools/onetwobodybuilder.h"

using namespace rmetest;

namespace {

std::vector<rme::ComplementTerm> asComplement(const std::vector<Term>& t) {
    std::vector<rme::ComplementTerm> r;
    for (const auto& x : t) r.push_back({static_cast<Single>(x.S), static_cast<Single>(x.L), static_cast<Int16>(x.seniority)});
    return r;
}
std::vector<rme::BuilderTerm> asBuilder(const std::vector<Term>& t) {
    std::vector<rme::BuilderTerm> r;
    for (const auto& x : t) r.push_back({static_cast<Single>(x.S), static_cast<Single>(x.L)});
    return r;
}

// c(d, p) of f^N from the complement formula: daughters numbered as f^Nc, parents as f^(Nc+1).
DMatrix complementTable(int mode, int N) {
    const int Nc = 14 - N;
    const auto parents = readTerms(Nc + 1), daughters = readTerms(Nc);
    const DMatrix src = readCFP(Nc + 1, static_cast<long>(parents.size()), static_cast<long>(daughters.size()));
    const DMatrix A = rme::complementCFP(static_cast<Int16>(mode), static_cast<Int16>(N), 3.0f, asComplement(parents),
                                         asComplement(daughters), src);
    DMatrix c(A.cols(), A.rows());
    for (long i = 1; i <= A.rows(); ++i)
        for (long j = 1; j <= A.cols(); ++j) c(j, i) = A(i, j);
    return c;
}

}  // namespace

// In the generator's convention (f^N, N > 7, defined as C|f^(14-N)> with the conjugation
// a+_{m} -> (-1)^(l-m_l+s-m_s) a_{-m}) the normal-phase formula is exact, coefficient by coefficient.
TEST(HalfFilledShell, NormalPhaseComplementEqualsDirectCFPs) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (int N = 8; N <= 14; ++N) {
        const DMatrix comp = complementTable(4, N);
        const DMatrix direct = readCFP(N, comp.rows(), comp.cols());
        double worst = 0.0;
        for (long d = 1; d <= comp.rows(); ++d)
            for (long p = 1; p <= comp.cols(); ++p) worst = std::max(worst, std::fabs(comp(d, p) - direct(d, p)));
        EXPECT_LT(worst, 1e-10) << "f" << N;
    }
}

TEST(HalfFilledShell, ComplementCFPsGiveTheDirectUkOfF8UpToWholeTermSigns) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const int N = 8;
    const auto d = readTerms(N), p = readTerms(N - 1);
    const DMatrix c = complementTable(4, N);
    for (Int16 k = 2; k <= 6; k += 2) {
        const DMatrix u = rme::buildUkRMEtable(rme::kModeUk, k, N, 3.0f, asBuilder(d), asBuilder(p), c);
        const DMatrix ref = readTable(N, "rmu" + std::to_string(k) + ".val", d);
        // sign of each term relative to term 1 of its spin, fixed by the first nonzero element met
        std::vector<int> sign(d.size() + 1, 0);
        for (long i = 1; i <= ref.rows(); ++i)
            for (long j = i; j <= ref.cols(); ++j) {
                EXPECT_NEAR(std::fabs(u(i, j)), std::fabs(ref(i, j)), 1e-10) << "U" << k << " " << i << " " << j;
                if (std::fabs(ref(i, j)) < 1e-8) continue;
                const int s = (u(i, j) * ref(i, j) > 0) ? 1 : -1;
                if (!sign[i] && !sign[j]) { sign[i] = 1; sign[j] = s; }
                else if (!sign[j]) sign[j] = s * sign[i];
                else if (!sign[i]) sign[i] = s * sign[j];
                else EXPECT_EQ(sign[i] * sign[j], s) << "inconsistent term signs U" << k << " " << i << " " << j;
            }
    }
}

// The alternative phase differs from the normal one by the sign of whole terms only.
TEST(HalfFilledShell, AlternativePhaseDiffersByWholeTermSigns) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (int N = 8; N <= 10; ++N) {
        const DMatrix a = complementTable(4, N), b = complementTable(5, N);
        const auto dt = readTerms(14 - N), pt = readTerms(15 - N);
        for (long dd = 1; dd <= a.rows(); ++dd)
            for (long pp = 1; pp <= a.cols(); ++pp) {
                ASSERT_NEAR(std::fabs(a(dd, pp)), std::fabs(b(dd, pp)), 1e-12);
                if (std::fabs(a(dd, pp)) < 1e-10) continue;
                // ratio = (-1)^((v_p + v_d + 1)/2 - y_normal): a product of a daughter and a parent factor
                const double r = b(dd, pp) / a(dd, pp);
                const int vd = dt[dd - 1].seniority, vp = pt[pp - 1].seniority;
                const double yn = (N == 8) ? (vp - 1) / 2.0 : 0.0;
                const long e = std::lround((vp + vd + 1) / 2.0 - yn);
                EXPECT_DOUBLE_EQ(r, (e % 2) ? -1.0 : 1.0) << N << ' ' << dd << ' ' << pp << ' ' << vd << ' ' << vp;
            }
    }
}

// The directly generated tables of f^(14-N) equal those of f^N term by term, up to the signs of
// particle-hole conjugation (Judd 1963, sec. 7.6): U(k) and V(11) change sign, V(1k) (k even) and
// U(K)LCCF keep it, f_k keeps it up to a constant on the diagonal. No term-dependent phase appears.
TEST(HalfFilledShell, ComplementTablesAreConjugatesTermByTerm) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const std::vector<std::pair<std::string, double>> rule = {
        {"rmu2.val", -1}, {"rmu4.val", -1}, {"rmu6.val", -1}, {"rmv11.val", -1}, {"rmv12.val", 1}, {"rmv14.val", 1},
        {"rmv16.val", 1}, {"RMULCCF2.val", 1}, {"RMULCCF4.val", 1}, {"RMULCCF6.val", 1}};
    for (int N = 1; N <= 6; ++N) {
        const auto t = readTerms(N);
        for (const auto& [name, sign] : rule) {
            const DMatrix a = readTable(N, name, t), b = readTable(14 - N, name, t);
            for (long i = 1; i <= a.rows(); ++i)
                for (long j = 1; j <= a.cols(); ++j) ASSERT_NEAR(b(i, j), sign * a(i, j), 1e-10) << name << " f" << N;
        }
        for (int k = 2; k <= 6; k += 2) {
            const DMatrix a = readTable(N, "rmf" + std::to_string(k) + ".val", t),
                          b = readTable(14 - N, "rmf" + std::to_string(k) + ".val", t);
            const double shift = b(1, 1) - a(1, 1);
            for (long i = 1; i <= a.rows(); ++i)
                for (long j = 1; j <= a.cols(); ++j)
                    ASSERT_NEAR(b(i, j), a(i, j) + (i == j ? shift : 0.0), 1e-10) << "f" << k << " f" << N;
        }
    }
}
