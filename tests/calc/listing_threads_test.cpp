// The state-vector listings of a long block (.ev and .gen) are the same bytes on one and on
// eight solver threads: a block of 1100 states with a random orthogonal-like vector matrix
// (components of all sizes, also below the listing limit) and labelled multiplets, long
// enough for the listings to be formatted on threads.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <unistd.h>

#include "states/calcrun.h"
#include "calc/realcf_context.h"
#include "calc/realcf_output.h"
#include "core/workers.h"
#include "states/runfiles.h"
#include "states/states_shared.h"
#include "support/restore.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

class ListingThreads : public ::testing::Test {
protected:
    // The solver threads the test sets go back to the number it found.
    testsupport::RestoreSetting<int> keptThreads{requestedSolverThreads, setSolverThreads};
    CalcRun crun;
    void SetUp() override {
        tmp_ = testsupport::makeScratchFolder("listing");
        fs::create_directories(tmp_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(tmp_, ec);
    }
    fs::path tmp_;
};

TEST_F(ListingThreads, LongBlockListingsAreTheSameOnOneAndEightThreads) {
    constexpr int n = 1100;
    crun.nJmultiplets = 12;
    for (int m = 1; m <= crun.nJmultiplets; ++m)
        crun.Jmultiplets(m) = multipletRecord{static_cast<Single>(m % 9 + 0.5), static_cast<Int16>(m), fixedText("4I" + std::to_string(m) + "/2", 10)};
    crun.JMbasis.redim(1, n);
    crun.blockMultiplet.redim(1, n);
    crun.blockMJ.redim(1, n);
    for (int b = 1; b <= n; ++b) {
        const Int16 m = static_cast<Int16>(1 + b % crun.nJmultiplets);
        const Single mj = static_cast<Single>((b % 19) - 9) + 0.5f;
        crun.JMbasis(b) = basisRecord{m, m, crun.Jmultiplets(m).J, mj};
        crun.blockMultiplet(b) = m;
        crun.blockMJ(b) = mj;
    }
    crun.nCFstatesStored = 0;
    crun.iprinthm = 0;
    crun.minComponent = 0.002;
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    DMatrix H(n, n);
    DArray E(n);
    for (int j = 1; j <= n; ++j) {
        E(j) = 1000.0 * u(rng) + 20000.0;
        for (int i = 1; i <= n; ++i) H(i, j) = u(rng) * std::pow(10.0, -4.0 * std::fabs(u(rng)));
    }
    RealCFRun run;
    std::string out[2][2];
    int k = 0;
    for (int threads : {1, 8}) {
        setSolverThreads(threads);
        const fs::path ev = tmp_ / ("run" + std::to_string(threads) + ".ev");
        const fs::path gen = tmp_ / ("run" + std::to_string(threads) + ".gen");
        ASSERT_TRUE(runFile(crun, 3).open(ev.string()));
        ASSERT_TRUE(runFile(crun, 4).open(gen.string()));
        writeCFvectors(crun, run, H, E, n);
        printCFvectors(crun, run, H, E, n);
        runFile(crun, 3).close();
        runFile(crun, 4).close();
        out[k][0] = readAll(ev);
        out[k][1] = readAll(gen);
        ++k;
    }
    ASSERT_GT(out[0][0].size(), 1000000u);
    EXPECT_TRUE(out[0][0] == out[1][0]) << ".ev listing differs between one and eight threads";
    EXPECT_TRUE(out[0][1] == out[1][1]) << ".gen listing differs between one and eight threads";
}

}  // namespace
