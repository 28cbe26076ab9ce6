// A command's guard of the run keeps no eigenvectors it can have made again: the run found
// holds the inputs of the calculation that made them, and at the put back that calculation
// makes them again, in its own mode, bit for bit. Where the run found no longer holds them
// (an input changed after the calculation) the guard takes the eigenvectors over instead.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/kept.h"
#include "core/logbook.h"
#include "states/calcrun.h"
#include "fitrun_fixture.h"

namespace fs = std::filesystem;
using fitruntest::calcDefault;

namespace {

struct Found {
    DMatrix re, im;
    std::vector<double> energies;
    DArray values;
};

Found foundOf(const CalcRun& crun) {
    Found f{crun.eigvecRe, crun.eigvecIm, {}, crun.parvalues};
    for (int i = 1; i <= crun.nstates; ++i) f.energies.push_back(crun.levelrecords(i).energy);
    return f;
}

bool sameBits(const DMatrix& a, const DMatrix& b) {
    return a.lbound(1) == b.lbound(1) && a.ubound(1) == b.ubound(1) && a.lbound(2) == b.lbound(2) &&
           a.ubound(2) == b.ubound(2) &&
           (a.empty() || std::memcmp(a.data(), b.data(), sizeof(double) * a.rows() * a.cols()) == 0);
}

// The values of the crystal-field rows moved by 5 %: the next recalculation makes other states.
void moveCrystalFieldValues(CalcRun& crun) {
    for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) crun.parvalues(p) *= 1.05;
}

}  // namespace

TEST(StatesRecipe, AGuardHasTheEigenvectorsItFoundMadeAgainBitForBit) {
    struct Case {
        const char* what;
        // Makes the states found on a run of default.par just calculated.
        std::function<bool(CalcRun&)> found;
        bool remade;  // the guard makes them again (else it takes them over)
    };
    const Case cases[] = {
        {"the blocks of a calculation", [](CalcRun&) { return true; }, true},
        {"a fit's recalculation",
         [](CalcRun& c) {
             return calcDefault(c, 10, 1) && (moveCrystalFieldValues(c), calcDefault(c, 10, 2)) && calcDefault(c, 10, 9999);
         },
         true},
        {"the blocks, with a crystal-field record changed after them",
         [](CalcRun& c) {
             c.CFparams(1).re += 25;
             return true;
         },
         false},
        {"the blocks, with the free-ion matrix changed after them",
         [](CalcRun& c) {
             c.freeionHJ.write()(1, 1) += 1;
             return true;
         },
         false},
        {"a fit's recalculation, with the values moved after it",
         [](CalcRun& c) {
             if (!calcDefault(c, 10, 1) || !calcDefault(c, 10, 2)) return false;
             moveCrystalFieldValues(c);
             return true;
         },
         false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScopedMemoryLogBook book;
        CalcRun crun;
        if (!fs::exists("ruv/default.par") || !fs::exists("RME")) GTEST_SKIP() << "default.par or RME/ not beside the program";
        ASSERT_TRUE(calcDefault(crun, 10, 0));
        ASSERT_TRUE(k.found(crun));
        ASSERT_GT(crun.eigvecRe.rows(), 0);
        const Found was = foundOf(crun);
        const std::size_t bytes = sizeof(double) * was.re.rows() * was.re.cols();
        {
            Kept<CalcRun> guard(crun);
            // A fit's steps on other values replace the states (and the components).
            moveCrystalFieldValues(crun);
            ASSERT_TRUE(calcDefault(crun, 10, 1));
            ASSERT_TRUE(calcDefault(crun, 10, 2));
            ASSERT_TRUE(calcDefault(crun, 10, 9999));
            ASSERT_FALSE(sameBits(crun.eigvecRe, was.re)) << "the steps made the states found again";
            EXPECT_EQ(guard.found<0>().statesRemade(), k.remade);
            EXPECT_EQ(guard.found<0>().statesHeldBytes(), k.remade ? 0u : bytes);
            const std::string logged = book.book.text();
            guard.putBack();
            EXPECT_EQ(book.book.text(), logged) << "making the states again wrote to the Log Book";
        }
        EXPECT_TRUE(sameBits(crun.eigvecRe, was.re)) << "the eigenvectors are not those found";
        EXPECT_TRUE(sameBits(crun.eigvecIm, was.im));
        const Found now = foundOf(crun);
        EXPECT_EQ(now.energies, was.energies);
        ASSERT_EQ(now.values.ubound(), was.values.ubound());
        for (int p = now.values.lbound(); p <= now.values.ubound(); ++p) EXPECT_EQ(now.values(p), was.values(p)) << "row " << p;
        EXPECT_TRUE(crun.statesOwed.guards.empty());
        // Put back, the states are the recipe's again: a second guard can make them once more.
        if (k.remade) {
            EXPECT_TRUE(crun.statesMadeBy && crun.statesMadeBy->holds(crun));
        }
    }
}

// The recipe goes with the eigenvectors it made: whatever replaces them drops it, and a
// calculation that keeps none (the free-ion states) leaves none.
TEST(StatesRecipe, WhatReplacesTheEigenvectorsDropsTheirRecipe) {
    if (!fs::exists("ruv/default.par") || !fs::exists("RME")) GTEST_SKIP() << "default.par or RME/ not beside the program";
    ScopedMemoryLogBook book;
    CalcRun crun;
    ASSERT_TRUE(calcDefault(crun, 10, 0));
    ASSERT_TRUE(crun.statesMadeBy);
    EXPECT_TRUE(crun.statesMadeBy->holds(crun));
    for (bool re : {true, false}) {
        CalcRun c = crun;
        statesReplaced(c, re, !re);
        EXPECT_FALSE(c.statesMadeBy) << (re ? "real part" : "imaginary part");
    }
    // A copy of the run carries the recipe with the eigenvectors; changing an input it names
    // ends its hold on the copy only.
    CalcRun copy = crun;
    copy.CFparams(1).re += 1;
    EXPECT_FALSE(copy.statesMadeBy->holds(copy));
    EXPECT_TRUE(crun.statesMadeBy->holds(crun));
}
