// The orthogonal correlation-crystal-field builder carried from an f2 seed: the two-body part of
// {U(a) x U(b)}(K), i.e. the product rule over the generator's U(k) tables less its one-body part
// (-1)^K sqrt(2K+1) {a b K; 3 3 3} U(K), must equal the same construction in every f^N.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "core/angular.h"
#include "rmecommands/scratch.h"
#include "rmetools/tools/rmebuilders.h"

using namespace rmescratch;

namespace {

// Full matrix of the two-body part of {U(a) x U(b)}(K) between the terms of f^N (Edmonds eq. 7.1.1).
DMatrix twoBodyProduct(int N, int a, int b, int K) {
    const auto terms = rmetest::readTerms(N);
    const long n = static_cast<long>(terms.size());
    auto U = [&](int k) { return rmetest::readTable(N, "rmu" + std::to_string(k) + ".val", terms); };
    const DMatrix Ua = U(a), Ub = U(b);
    DMatrix UK;
    const double oneBody = ((K % 2) ? -1.0 : 1.0) * std::sqrt(2.0 * K + 1) * sixj(a, b, K, 3, 3, 3);
    if (std::fabs(oneBody) > 0) UK = U(K);
    DMatrix P(n, n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            if (terms[static_cast<std::size_t>(i - 1)].S != terms[static_cast<std::size_t>(j - 1)].S) continue;
            const double Li = terms[static_cast<std::size_t>(i - 1)].L, Lj = terms[static_cast<std::size_t>(j - 1)].L;
            double s = 0;
            for (long t = 1; t <= n; ++t)
                s += sixj(a, b, K, static_cast<Single>(Lj), static_cast<Single>(Li), static_cast<Single>(terms[static_cast<std::size_t>(t - 1)].L)) *
                     Ua(i, t) * Ub(t, j);
            const double ph = (std::lround(Li + K + Lj) % 2) ? -1.0 : 1.0;
            P(i, j) = ph * std::sqrt(2.0 * K + 1) * s - (std::fabs(oneBody) > 0 ? oneBody * UK(i, j) : 0.0);
        }
    return P;
}

TEST(OCCFChain, TwoBodyProductsAreCarriedToF13) {
    if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    struct Op {
        int a, b, K;
        const char* name;
    };
    for (const Op& op : {Op{2, 2, 2, "g(2)a"}, Op{2, 4, 4, "g(4)b"}, Op{4, 6, 6, "g(6)c"}, Op{4, 6, 8, "g(8)d"}}) {
        const DMatrix seed = twoBodyProduct(2, op.a, op.b, op.K);
        std::string text = "seed\r\n";
        char b[64];
        for (long i = 1; i <= seed.rows(); ++i)
            for (long j = 1; j <= seed.cols(); ++j)
                if (seed(i, j) != 0.0) {
                    std::snprintf(b, sizeof b, "%ld %ld %.17g\r\n", i, j, seed(i, j));
                    text += b;
                }
        dir.write(std::string("f2") + op.name + ".val", text);
        for (int N = 3; N <= 13; ++N) ASSERT_TRUE(rmetools::buildOCCFRME(static_cast<Int16>(N), op.name, static_cast<Int16>(op.K)));
        for (int N : {3, 7, 13}) {
            const DMatrix want = twoBodyProduct(N, op.a, op.b, op.K);
            const auto got = readRecords(dir.rme(fN(N, std::string(op.name) + ".val")), 1);
            Records ref;
            for (long i = 1; i <= want.rows(); ++i)
                for (long j = 1; j <= want.cols(); ++j)
                    if (std::fabs(want(i, j)) > 1e-13) ref[{i, j}] = {want(i, j)};
            EXPECT_EQ(compareRecords(got, ref, 1, 1e-10, fN(N, op.name)), 0);
        }
    }
    EXPECT_NE(log.book.text().find("Finished building reduced matrix elements of the OCCF operator g(8)d for f13"), std::string::npos);
}

}  // namespace
