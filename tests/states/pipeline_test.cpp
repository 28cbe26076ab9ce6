// One crystal-field run of the states procedures on f^1 in a trigonal field: blocks built,
// stored, sorted and grouped; Kramers partners adjacent with their crystal quantum numbers.
#include <gtest/gtest.h>

#include "states/degeneracy.h"
#include "states/jmbasis.h"
#include "states/realcfblock.h"
#include "states/rmefiles.h"
#include "states/sortstates.h"
#include "states/storestates.h"
#include "states/termsmultiplets.h"
#include "states_fixture.h"

using namespace statestest;

namespace {

TEST(StatesPipeline, TrigonalF1GivesOrderedKramersDoublets) {
    CalcRun crun;
    startRun(crun);
    ScopedMemoryLogBook log;
    platform::ScopedScriptedPrompts prompts;
    auto& g = crun.inputs.curPtGroup;
    g.ptGroupNo = 14;
    // Mapping each index to itself lets iirrep below be read directly as the position in this
    // list. The labels run from "G3" to "G15", padded to four characters.
    for (int k = 0; k <= 12; ++k) {
        g.irrepOrder2[static_cast<std::size_t>(k)] = static_cast<Int16>(k);
        g.irrepLabels2[static_cast<std::size_t>(k)] = fixedText("G" + std::to_string(k + 3), 4);
    }
    g.irnotation = 1;
    // A fatal assertion inside the helper returns only from the helper. The wrapper also ends this
    // test, which could not go on without terms and reduced C(k) values.
    ASSERT_NO_FATAL_FAILURE(setTermsAndCk(crun, {"2F  "}, 1));
    DMatrix ls(1, 1);
    ls(1, 1) = 1.0;
    for (int k : {2, 4, 6}) {
        DMatrix& u = (k == 2 ? crun.rmeU2J : k == 4 ? crun.rmeU4J : crun.rmeU6J).write();
        u.redim(2, 2);
        transformUk(crun, static_cast<Single>(k), ls, u);
    }
    crun.freeionHJ.redim(2, 2);
    // Spin-orbit energies of f^1 with constant 640: half the constant times J(J+1) - L(L+1) -
    // S(S+1). J = 5/2 gives 8.75 - 12.75 = -4, hence -2 * 640, and J = 7/2 gives 15.75 - 12.75 =
    // 3, hence 1.5 * 640.
    crun.freeionHJ.write()(1, 1) = -2 * 640.0;
    crun.freeionHJ.write()(2, 2) = 1.5 * 640.0;
    crun.ncfmatterms = 6;
    // Each row holds k, q and the parameter value. All q are multiples of 3, so the field mixes
    // only MJ values that differ by multiples of 3, and the three residue blocks of fold 3 can be
    // diagonalised separately.
    const double p[6][3] = {{2, 0, 300}, {4, 0, -500}, {4, 3, 700}, {6, 0, 400}, {6, 3, -350}, {6, 6, 600}};
    for (int t = 0; t < 6; ++t)
        crun.CFparams(t + 1) = ruvRecord{0, static_cast<Int16>(p[t][0]), static_cast<Int16>(p[t][1]), p[t][2]};
    crun.foldSym = 3;
    crun.mjresidue.redim(1, 3);
    for (int m = 1; m <= 3; ++m) crun.mjresidue(m) = static_cast<Single>(m - 0.5);
    crun.nbasis = countJMbasis(crun);
    crun.nCFstatesStored = 0;
    for (int m = 1; m <= 3; ++m) {
        ASSERT_TRUE(buildJMbasis(crun, crun.mjresidue(m)));
        // The size is kept per block because the next build overwrites nstatesused. The blocks
        // hold 5, 4 and 5 states.
        const Int16 n = crun.nstatesused;
        DMatrix H(n, n);
        DArray e(n);
        ASSERT_TRUE(buildRealCFmatrix(crun, H, e, n));
        IArray order(n);
        Int16 nprop = 0;
        Array3<double> none;
        // The record array must have room for this block behind those already stored. The stored
        // count is raised only after the block has been saved, so until then it marks where the
        // earlier blocks end.
        growLevelRecords(crun, crun.nCFstatesStored + n);
        ASSERT_TRUE(storeSubmatrixStates(crun, 1, H, none, e, order, static_cast<Int16>(m), n, nprop));
        crun.nCFstatesStored = static_cast<Int16>(crun.nCFstatesStored + n);
    }
    ASSERT_EQ(crun.nCFstatesStored, 14);
    // After the loop nstatesused still holds the size of the last block, 5. It is set to all 14
    // states before the steps that work on the whole spectrum.
    crun.nstatesused = crun.nCFstatesStored;
    // Partners such as MJ = 0.5 and -0.5 come from different blocks, residues 0.5 and 2.5, and
    // only the sort by energy brings them next to each other for the grouping that follows.
    ASSERT_TRUE(sortCFstates(crun, crun.nCFstatesStored, crun.levelrecords.write()));
    assignDegeneracyIR(crun, crun.nCFstatesStored, crun.levelrecords.write());
    EXPECT_EQ(crun.eref, crun.levelrecords(1).energy);
    for (int i = 1; i <= 14; i += 2) {
        const levelRecord& a = crun.levelrecords(i);
        const levelRecord& b = crun.levelrecords(i + 1);
        EXPECT_NEAR(a.energy, b.energy, 1e-8);
        // The index is capped at 14, so the last pair, starting at 13, is compared with its own
        // partner instead of a record past the end.
        EXPECT_LE(a.energy, crun.levelrecords(std::min(14, i + 2)).energy + 1e-9);
        EXPECT_EQ(a.ndeg, 2);
        EXPECT_EQ(b.ndeg, 2);
        // Partners: "1/2" then "-1/2", or "3/2" then "-3/2".
        const bool half = a.mu == "1/2 ";
        EXPECT_TRUE(half || a.mu == "3/2 ") << a.mu;
        EXPECT_EQ(b.mu, half ? "-1/2" : "-3/2");
        EXPECT_EQ(a.iirrep, half ? 1 : 2);
        // The sign convention of the z moment makes the partners' values equal.
        EXPECT_NEAR(a.gz, b.gz, 1e-6);
        EXPECT_NE(a.ivector, b.ivector);
    }
    // Every record names its own eigenvector column once.
    std::vector<int> seen(15, 0);
    for (int i = 1; i <= 14; ++i) ++seen[static_cast<std::size_t>(crun.levelrecords(i).ivector)];
    for (int c = 1; c <= 14; ++c) EXPECT_EQ(seen[static_cast<std::size_t>(c)], 1);
}

}  // namespace
