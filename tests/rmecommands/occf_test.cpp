// The orthogonal correlation-crystal-field builder carried from an f2 seed: the two-body part of
// {U(a) x U(b)}(K), i.e. the product rule over the generator's U(k) tables less its one-body part
// (-1)^K sqrt(2K+1) {a b K; 3 3 3} U(K), must equal the same construction in every f^N.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "states/calcrun.h"
#include "calc/realcf_fixture.h"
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
        char b[128];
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

namespace {

// An f2 run with the orthogonal correlation crystal field of variant A or B.
realcftest::ParFile occfSet(const char* variant) {
    realcftest::ParFile p;
    p.N = 2;
    p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = 750;
    p.cfLines = {"2  0  -220", "4  0  480", "6  0  -900"};
    p.optionLine = std::string("/ccf/occf-g(K)") + variant + "\r\ng(K)" + variant + "  40 -60 90\r\n" +
                   "No. of OCCF parameters =  3 \r\n2  0    40\r\n4  0    -60\r\n6  0    90";
    return p;
}

std::string textOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool runIn(CalcRun& crun, const ScratchFolder& dir, const realcftest::ParFile& p) {
    const fs::path old = fs::current_path();
    fs::current_path(dir.root());
    const bool ran = realcftest::runReal(crun, realcftest::writePar(dir.root() + "/occf.par", p));
    fs::current_path(old);
    return ran;
}

}  // namespace

// The OCCF tables are not generated: a run without them used to ask for the files and, when they
// were absent, run on zero matrices to "Work Completed". It fails naming the missing table,
// whatever the answer to the question for the file; with the tables supplied it runs.
TEST(OCCFRun, WithoutItsTablesFailsNamingTheMissingTable) {
    CalcRun crun;
    if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    struct Answer {
        const char* what;
        std::optional<std::string> text;
        bool scripted;
    };
    const Answer answers[] = {{"cancelled", std::nullopt, true}, {"empty", std::string(), true},
                              {"the proposed path", std::nullopt, false}};
    for (const char* variant : {"10A", "10B"})
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(variant) + ", question answered " + a.what);
            prompts.script.clear();
            log.book.clear();
            if (a.scripted) prompts.script.pushInput(a.text);
            EXPECT_FALSE(runIn(crun, dir, occfSet(variant)));
            const auto& shown = prompts.script.shown();
            ASSERT_EQ(shown.size(), 2u) << "the question for the file, then the refusal";
            EXPECT_EQ(shown[0].text, std::string("GIVE FILE NAME FOR g(6)") + variant + ".val RME from ");
            EXPECT_EQ(shown[1].text.find("The table of reduced matrix elements " + dir.rme(std::string("f2g(6)") + variant + ".val") +
                                         " of the orthogonal correlation crystal field is missing"),
                      0u)
                << shown[1].text;
            EXPECT_NE(shown[1].text.find("not generated"), std::string::npos);
            EXPECT_EQ(log.book.text().find("Work Completed"), std::string::npos);
        }
    // A table of another kind given at the question is refused, naming it and the table asked
    // for; a file that carries the asked table's name is taken (here: read, then the next table
    // is asked for).
    const std::string u6 = textOf(dir.rme("f2rmu6.val")), u4 = textOf(dir.rme("f2rmu4.val")),
                      u2 = textOf(dir.rme("f2rmu2.val"));
    struct Given {
        std::string path;
        std::string said;  // the start of the second message
    };
    std::filesystem::create_directories(dir.root() + "/supplied");
    const std::string supplied = dir.root() + "/supplied/F2G(6)10A.VAL";
    std::ofstream(supplied, std::ios::binary) << u6;
    const Given given[] = {
        {dir.rme("f2rmu6.val"), "The file " + dir.rme("f2rmu6.val") + " given for the table f2g(6)10A.val is not that table"},
        {dir.rme("f2rmv11.val"), "The file " + dir.rme("f2rmv11.val") + " given for the table f2g(6)10A.val is not that table"},
        {supplied, "GIVE FILE NAME FOR g(4)10A.val RME from "},
    };
    for (const Given& g : given) {
        SCOPED_TRACE(g.path);
        prompts.script.clear();
        log.book.clear();
        prompts.script.pushInput(g.path);
        EXPECT_FALSE(runIn(crun, dir, occfSet("10A")));
        const auto& shown = prompts.script.shown();
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown[1].text.find(g.said), 0u) << shown[1].text;
        EXPECT_EQ(log.book.text().find("Work Completed"), std::string::npos);
    }
    // The second and third tables are named in turn.
    dir.write("f2g(6)10A.val", u6);
    prompts.script.clear();
    EXPECT_FALSE(runIn(crun, dir, occfSet("10A")));
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_NE(prompts.script.shown().back().text.find("f2g(4)10A.val of the orthogonal"), std::string::npos);
    dir.write("f2g(4)10A.val", u4);
    prompts.script.clear();
    EXPECT_FALSE(runIn(crun, dir, occfSet("10A")));
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_NE(prompts.script.shown().back().text.find("f2g(2)10.val of the orthogonal"), std::string::npos);
    // Supplied (here: tables of the right shape), the run completes; the tables the generator did
    // not write are read as unchecked.
    dir.write("f2g(2)10.val", u2);
    prompts.script.clear();
    log.book.clear();
    EXPECT_TRUE(runIn(crun, dir, occfSet("10A"))) << (prompts.script.shown().empty() ? "" : prompts.script.shown().back().text);
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_NE(log.book.text().find("f2g(2)10.val is not listed in"), std::string::npos);
}
