// A command's guard of the run keeps no eigenvectors it can have made again: the run found
// holds the inputs of the calculation that made them, and at the put back that calculation
// makes them again, in its own mode, bit for bit. Where the run found no longer holds them
// (an input changed after the calculation) the guard takes the eigenvectors over instead.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/kept.h"
#include "core/logbook.h"
#include "states/calcrun.h"
#include "states/gfactors.h"
#include "fitrun_fixture.h"

namespace fs = std::filesystem;
using fitruntest::calcDefault;

namespace {

struct Found {
    DMatrix re, im;
    Array1<levelRecord> records;
    DArray values;
};

Found foundOf(const CalcRun& crun) { return {crun.eigvecRe, crun.eigvecIm, crun.levelrecords, crun.parvalues}; }

template <class T>
bool sameBitsOf(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The first field in which two records differ, by its bits ("" when none).
std::string firstDifference(const levelRecord& a, const levelRecord& b) {
    const std::pair<const char*, bool> fields[] = {
        {"energy", sameBitsOf(a.energy, b.energy)}, {"ivector", a.ivector == b.ivector}, {"ifree", a.ifree == b.ifree},
        {"gJ", sameBitsOf(a.gJ, b.gJ)},             {"gz1", sameBitsOf(a.gz1, b.gz1)},    {"gz2", sameBitsOf(a.gz2, b.gz2)},
        {"gz3", sameBitsOf(a.gz3, b.gz3)},          {"gx", sameBitsOf(a.gx, b.gx)},       {"gy", sameBitsOf(a.gy, b.gy)},
        {"gz", sameBitsOf(a.gz, b.gz)},             {"gzCalculated", a.gzCalculated == b.gzCalculated},
        {"mu", a.mu == b.mu},                       {"mures", a.mures == b.mures},        {"ndeg", a.ndeg == b.ndeg},
        {"irrep", a.irrep == b.irrep},              {"iirrep", a.iirrep == b.iirrep},
    };
    for (const auto& [name, same] : fields)
        if (!same) return name;
    for (int c = 0; c <= kMaxKeptComponents; ++c) {
        const basisRecord &x = a.comps[c], &y = b.comps[c];
        if (x.iterm != y.iterm || x.imultiplet != y.imultiplet || !sameBitsOf(x.J, y.J) || !sameBitsOf(x.MJ, y.MJ)) return "comps";
        if (!sameBitsOf(a.compre[c], b.compre[c]) || !sameBitsOf(a.compim[c], b.compim[c])) return "components";
    }
    return "";
}

// Every record of `now` is that of `was`, field by field; the first that is not, named.
::testing::AssertionResult sameRecords(const Array1<levelRecord>& now, const Array1<levelRecord>& was) {
    if (now.lbound() != was.lbound() || now.ubound() != was.ubound())
        return ::testing::AssertionFailure() << "records " << now.lbound() << ".." << now.ubound() << ", found " << was.lbound()
                                             << ".." << was.ubound();
    for (long i = was.lbound(); i <= was.ubound(); ++i)
        if (const std::string d = firstDifference(now(i), was(i)); !d.empty())
            return ::testing::AssertionFailure() << "record " << i << " differs in " << d;
    return ::testing::AssertionSuccess();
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

// The g values of every level of the run, as the state window has them calculated.
void calculateGValues(CalcRun& c) { gfactorsInView(c, 1, c.nstates()); }

TEST(StatesRecipe, AGuardHasTheEigenvectorsItFoundMadeAgainBitForBit) {
    struct Case {
        const char* what;
        // Makes the states found on a run of default.par just calculated.
        std::function<bool(CalcRun&)> found;
        bool remade;   // the guard makes them again (else it takes them over)
        bool records;  // and the level records with them (else it keeps those found)
    };
    const Case cases[] = {
        {"the blocks of a calculation", [](CalcRun&) { return true; }, true, true},
        {"a fit's recalculation",
         [](CalcRun& c) {
             return calcDefault(c, 10, 1) && (moveCrystalFieldValues(c), calcDefault(c, 10, 2)) && calcDefault(c, 10, 9999);
         },
         true, true},
        {"the blocks, with the g values calculated after them",
         [](CalcRun& c) {
             calculateGValues(c);
             return true;
         },
         true, true},
        {"a fit's recalculation, with the g values calculated after it",
         [](CalcRun& c) {
             if (!calcDefault(c, 10, 1) || !calcDefault(c, 10, 2)) return false;
             calculateGValues(c);
             return true;
         },
         true, true},
        {"the blocks, with the levels moved after them (a fitted Eav)",
         [](CalcRun& c) {
             for (levelRecord& r : c.levelrecords.write()) r.energy += 12.5;
             return true;
         },
         true, false},
        {"a fit's recalculation, with a level marked observed after it",
         [](CalcRun& c) {
             if (!calcDefault(c, 10, 1) || !calcDefault(c, 10, 2)) return false;
             c.levelrecords.write()(3).ifree = 0;
             return true;
         },
         true, false},
        {"the blocks, with a label written after them",
         [](CalcRun& c) {
             c.levelrecords.write()(5).irrep = "G6  ";
             return true;
         },
         true, false},
        {"the blocks, with a crystal-field record changed after them",
         [](CalcRun& c) {
             c.CFparams(1).re += 25;
             return true;
         },
         false, false},
        {"the blocks, with the free-ion matrix changed after them",
         [](CalcRun& c) {
             c.freeionHJ.write()(1, 1) += 1;
             return true;
         },
         false, false},
        {"a fit's recalculation, with a free-ion component changed after it",
         [](CalcRun& c) {
             if (!calcDefault(c, 10, 1) || !calcDefault(c, 10, 2)) return false;
             Array3<double>& fi = c.fiMatElem.write();
             fi(fi.ubound(1), fi.ubound(2), fi.ubound(3)) += 1;
             return true;
         },
         false, false},
        {"a fit's recalculation, with the values moved after it",
         [](CalcRun& c) {
             if (!calcDefault(c, 10, 1) || !calcDefault(c, 10, 2)) return false;
             moveCrystalFieldValues(c);
             return true;
         },
         false, false},
    };
    // One guard, or two nested: the inner one put back first, or kept (the outer one puts back).
    enum class Nesting { One, InnerPutBack, InnerKept };
    for (const Case& k : cases)
        for (Nesting nesting : {Nesting::One, Nesting::InnerPutBack, Nesting::InnerKept}) {
            SCOPED_TRACE(std::string(k.what) + ", nesting " + std::to_string(static_cast<int>(nesting)));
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
                std::optional<Kept<CalcRun>> inner;
                if (nesting != Nesting::One) inner.emplace(crun);
                // A fit's steps on other values replace the states (and the components).
                moveCrystalFieldValues(crun);
                ASSERT_TRUE(calcDefault(crun, 10, 1));
                ASSERT_TRUE(calcDefault(crun, 10, 2));
                ASSERT_TRUE(calcDefault(crun, 10, 9999));
                ASSERT_FALSE(sameBits(crun.eigvecRe, was.re)) << "the steps made the states found again";
                for (Kept<CalcRun>* g : {&guard, inner ? &*inner : nullptr}) {
                    if (!g) continue;
                    const RunAsFound& f = g->found<0>();
                    EXPECT_EQ(f.statesRemade(), k.remade);
                    EXPECT_EQ(f.statesHeldBytes(), k.remade ? 0u : bytes);
                    EXPECT_EQ(f.recordsRemade(), k.records);
                    // A guard that has them made again holds none of the records found.
                    EXPECT_EQ(f.run().levelrecords.empty(), k.records);
                }
                const std::string logged = book.book.text();
                if (nesting == Nesting::InnerPutBack) {
                    inner->putBack();
                    EXPECT_TRUE(sameBits(crun.eigvecRe, was.re)) << "the inner guard did not put back the eigenvectors found";
                    EXPECT_TRUE(sameRecords(crun.levelrecords, was.records)) << "the inner guard";
                }
                if (nesting == Nesting::InnerKept) inner->keep();
                inner.reset();
                guard.putBack();
                EXPECT_EQ(book.book.text(), logged) << "making the states again wrote to the Log Book";
            }
            EXPECT_TRUE(sameBits(crun.eigvecRe, was.re)) << "the eigenvectors are not those found";
            EXPECT_TRUE(sameBits(crun.eigvecIm, was.im));
            const Found now = foundOf(crun);
            EXPECT_TRUE(sameRecords(now.records, was.records));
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
