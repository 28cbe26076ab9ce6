// The fractional-parentage tables reproduce, through the builder formulas, the directly computed
// U(k), V(1k) and f(k) tables of every f^N (N = 1..13).
#include <gtest/gtest.h>

#include <cmath>

#include "rmefolder.h"
#include "rmetools/onetwobodybuilder.h"

using namespace rmetest;

namespace {

// Keeps the order of the terms, because row and column i of the builder's matrices stand for term
// i of this list. Whole and half-integer S and L survive the narrowing to Single unchanged.
std::vector<rme::BuilderTerm> asBuilder(const std::vector<Term>& t) {
    std::vector<rme::BuilderTerm> r;
    for (const auto& x : t) r.push_back({static_cast<Single>(x.S), static_cast<Single>(x.L)});
    return r;
}

// Compares only j >= i, since the table files hold no record below the diagonal. Indices start at
// 1, and b must be at least as large as a.
double maxUpperDiff(const DMatrix& a, const DMatrix& b) {
    double d = 0.0;
    for (long i = 1; i <= a.rows(); ++i)
        for (long j = i; j <= a.cols(); ++j) d = std::max(d, std::fabs(a(i, j) - b(i, j)));
    return d;
}

}  // namespace

// Row i of the coefficient matrix expands one term of f^N over the terms of f^(N-1), so a
// normalised term has squares adding up to 1. A wrong or lost coefficient shows here without the
// builder being involved.
TEST(FractionalParentage, SquaresOverParentsSumToOne) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (int N = 1; N <= 13; ++N) {
        // N = 1 takes its parents from the term list of f^0.
        const auto d = readTerms(N), p = readTerms(N - 1);
        const DMatrix c = readCFP(N, static_cast<long>(d.size()), static_cast<long>(p.size()));
        for (long i = 1; i <= c.rows(); ++i) {
            double s = 0.0;
            for (long j = 1; j <= c.cols(); ++j) s += c(i, j) * c(i, j);
            EXPECT_NEAR(s, 1.0, 1e-12) << "f" << N << " daughter " << i;
        }
    }
}

// For each N the term lists of f^N and f^(N-1) and the coefficients go through the builder, and
// the result is held against the table read from the folder. Agreement checks both routes at once,
// as the folder tables are not made from these coefficients.
TEST(FractionalParentage, BuilderReproducesDirectTables) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (int N = 1; N <= 13; ++N) {
        const auto d = readTerms(N), p = readTerms(N - 1);
        const auto bd = asBuilder(d), bp = asBuilder(p);
        // Rows are daughters and columns parents, in the same order as bd and bp.
        const DMatrix c = readCFP(N, static_cast<long>(d.size()), static_cast<long>(p.size()));
        for (Int16 k = 2; k <= 6; k += 2) {
            const DMatrix u = rme::buildUkRMEtable(rme::kModeUk, k, static_cast<Int16>(N), 3.0f, bd, bp, c);
            EXPECT_LT(maxUpperDiff(u, readTable(N, "rmu" + std::to_string(k) + ".val", d)), 1e-10) << "U" << k << " f" << N;
            const DMatrix v = rme::buildUkRMEtable(rme::kModeV1k, k, static_cast<Int16>(N), 3.0f, bd, bp, c);
            EXPECT_LT(maxUpperDiff(v, readTable(N, "rmv1" + std::to_string(k) + ".val", d)), 1e-10) << "V1" << k << " f" << N;
            const DMatrix f = rme::buildUkRMEtable(rme::kModeFk, k, static_cast<Int16>(N), 3.0f, bd, bp, c);
            EXPECT_LT(maxUpperDiff(f, readTable(N, "rmf" + std::to_string(k) + ".val", d)), 1e-10) << "F" << k << " f" << N;
            const DMatrix g = rme::buildUkRMEtable(rme::kModeLCCF, k, static_cast<Int16>(N), 3.0f, bd, bp, c);
            EXPECT_LT(maxUpperDiff(g, readTable(N, "RMULCCF" + std::to_string(k) + ".val", d)), 1e-10) << "LCCF" << k << " f" << N;
        }
        // Rank 1 is odd and so falls outside the loop over k = 2, 4, 6.
        const DMatrix v11 = rme::buildUkRMEtable(rme::kModeV1k, 1, static_cast<Int16>(N), 3.0f, bd, bp, c);
        EXPECT_LT(maxUpperDiff(v11, readTable(N, "rmv11.val", d)), 1e-10) << "V11 f" << N;
    }
}
