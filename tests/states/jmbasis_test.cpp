// |J MJ> basis of the MJ residue classes: sizes, order, spin filter and listing.
#include "states/jmbasis.h"

#include <gtest/gtest.h>

#include "core/textformat.h"
#include "states/termsmultiplets.h"
#include "states_fixture.h"

using namespace statestest;

namespace {

using BasisTest = StatesTest;

// Terms of f^2 and f^3 (Nielson & Koster 1963).
const std::vector<std::string> kF2 = {"3P", "3F", "3H", "1S", "1D", "1G", "1I"};
const std::vector<std::string> kF3 = {"4S", "4D", "4F", "4G", "4I", "2P", "2D1", "2D2", "2F1", "2F2", "2G1",
                                      "2G2", "2H1", "2H2", "2I", "2K", "2L"};

TEST_F(BasisTest, F1FoldTwoBlocks) {
    // One 2F term gives J = 5/2 and J = 7/2, hence 6 + 8 = 14 states.
    setTerms(crun, {"2F"}, 1);
    EXPECT_EQ(countJMbasis(crun), 14);
    // Fold 2 splits the states by MJ modulo 2 into residues 0.5 and 1.5. The remainder is never
    // negative: MJ = -1.5 belongs to 0.5, because -1.5 + 2 = 0.5.
    crun.foldSym = 2;
    ASSERT_TRUE(buildJMbasis(crun, 0.5f));
    ASSERT_EQ(crun.nstatesused, 7);
    // The block runs multiplet by multiplet, and within each one MJ rises in steps of the fold:
    // three states for J = 5/2, then four for J = 7/2.
    const float mj[] = {-1.5f, 0.5f, 2.5f, -3.5f, -1.5f, 0.5f, 2.5f};
    const float jj[] = {2.5f, 2.5f, 2.5f, 3.5f, 3.5f, 3.5f, 3.5f};
    for (int i = 1; i <= 7; ++i) {
        EXPECT_FLOAT_EQ(crun.blockMJ(i), mj[i - 1]) << i;
        EXPECT_FLOAT_EQ(crun.JMbasis(i).J, jj[i - 1]) << i;
        EXPECT_EQ(crun.blockMultiplet(i), crun.JMbasis(i).imultiplet);
        EXPECT_EQ(crun.JMbasis(i).iterm, 1);
    }
    // The array stays far larger than the block, so nstatesused and not the upper bound tells how
    // many entries belong to it.
    EXPECT_EQ(crun.JMbasis.ubound(), 3000);
    ASSERT_TRUE(buildJMbasis(crun, 1.5f));
    EXPECT_EQ(crun.nstatesused, 7);
}

TEST_F(BasisTest, BlockSizesAddUpForEveryFold) {
    struct Case { std::vector<std::string> terms; int N; int total; };
    // The totals are the ways to place N electrons in 14 spin-orbitals: 14, 14 * 13 / 2 = 91 and
    // 14 * 13 * 12 / 6 = 364.
    const Case cases[] = {{{"2F"}, 1, 14}, {kF2, 2, 91}, {kF3, 3, 364}};
    for (const auto& c : cases) {
        setTerms(crun, c.terms, c.N);
        EXPECT_EQ(countJMbasis(crun), c.total);
        for (int fold : {1, 2, 3, 4, 6}) {
            crun.foldSym = static_cast<Int16>(fold);
            int sum = 0;
            for (int m = 1; m <= fold; ++m) {
                // An odd electron number has half-integer MJ, so its residues are shifted by 0.5.
                // Fold 3 then uses 0.5, 1.5 and 2.5.
                Single r = static_cast<Single>((m - 1) + (c.N % 2 ? 0.5 : 0.0));
                ASSERT_TRUE(buildJMbasis(crun, r));
                for (int i = 1; i <= crun.nstatesused; ++i) {
                    // The floor keeps the remainder in 0 to fold for negative MJ too: for MJ =
                    // -3.5 and fold 3 it is -3.5 + 6 = 2.5, where std::fmod would give -0.5.
                    double x = crun.blockMJ(i) - fold * std::floor(crun.blockMJ(i) / fold);
                    EXPECT_DOUBLE_EQ(x, r);
                }
                // Each build replaces the block before it, so the sizes are summed here. A state
                // lost or held by two residues would shift the sum from the total.
                sum += crun.nstatesused;
            }
            EXPECT_EQ(sum, c.total) << "N=" << c.N << " fold " << fold;
        }
    }
}

TEST_F(BasisTest, FoldOneHoldsEveryStateInMultipletOrder) {
    setTerms(crun, kF2, 2);
    crun.foldSym = 1;
    ASSERT_TRUE(buildJMbasis(crun, 0.0f));
    ASSERT_EQ(crun.nstatesused, 91);
    // With fold 1 every integer MJ has residue 0, so n walks the whole basis. The casts of J to
    // int below lose nothing, since two electrons give integer J.
    int n = 0;
    for (int j = 1; j <= crun.nJmultiplets; ++j)
        for (int m = -static_cast<int>(crun.Jmultiplets(j).J); m <= static_cast<int>(crun.Jmultiplets(j).J); ++m) {
            ++n;
            EXPECT_EQ(crun.blockMultiplet(n), j);
            EXPECT_FLOAT_EQ(crun.blockMJ(n), static_cast<float>(m));
        }
    // The J = 0 multiplet of 3P lies in the residue-0 block of fold 2.
    crun.foldSym = 2;
    ASSERT_TRUE(buildJMbasis(crun, 0.0f));
    EXPECT_EQ(crun.blockMultiplet(1), 1);
    EXPECT_FLOAT_EQ(crun.blockMJ(1), 0.0f);
}

TEST_F(BasisTest, EvenFoldFourBlockTwoHoldsRemainderOne) {
    setTerms(crun, kF2, 2);
    crun.foldSym = 4;
    ASSERT_TRUE(buildJMbasis(crun, 1.0f));
    // Negative values count by their floor remainder: -3 + 4 = 1 and -7 + 8 = 1. The largest J of
    // these terms is 6, so -7 fits the residue but does not occur.
    for (int i = 1; i <= crun.nstatesused; ++i) {
        int m = static_cast<int>(crun.blockMJ(i));
        EXPECT_TRUE(m == -7 || m == -3 || m == 1 || m == 5) << m;
    }
}

TEST_F(BasisTest, SpinFilterKeepsQuartetsOfF3) {
    setTerms(crun, kF3, 3);
    // Terms with 2S+1 below 4 are left out. The count and the block builder must apply the same
    // limit, or the block sizes would not add up to 4 * 35 = 140.
    crun.spinMultMin = 4;
    // Quartets: 4S (4), 4D (4+6+8+2=20), 4F (28), 4G (36), 4I (52): 2S+1 = 4 times (2L+1).
    EXPECT_EQ(countJMbasis(crun), 4 * (1 + 5 + 7 + 9 + 13));
    crun.foldSym = 3;
    int sum = 0;
    for (int m = 1; m <= 3; ++m) {
        ASSERT_TRUE(buildJMbasis(crun, static_cast<Single>(m - 0.5)));
        for (int i = 1; i <= crun.nstatesused; ++i) EXPECT_FLOAT_EQ(crun.LSterms(crun.JMbasis(i).iterm).S, 1.5f);
        sum += crun.nstatesused;
    }
    EXPECT_EQ(sum, 140);
}

TEST_F(BasisTest, ListingThreeToALine) {
    // One multiplet J = 3/2 in fold 1: four states, two lines.
    setTerms(crun, {"4S"}, 3);
    crun.foldSym = 1;
    // The builder lists its states on run file 4, so the file must be open before the build and
    // closed before it is read back.
    ASSERT_TRUE(runFile(crun, 4).open(dir.path("b.gen")));
    ASSERT_TRUE(buildJMbasis(crun, 0.5f));
    runFile(crun, 4).close();
    ASSERT_EQ(crun.nstatesused, 4);
    std::string got = dir.read("b.gen");
    // Places x at column c, counted from 1, by padding with blanks. A line already at or past that
    // column is not cut; x is then appended directly.
    auto put = [](std::string& line, int c, const std::string& x) {
        if (static_cast<int>(line.size()) < c - 1) line.append(static_cast<std::size_t>(c - 1) - line.size(), ' ');
        line += x;
    };
    std::string l1, l2;
    const float mj[] = {-1.5f, -0.5f, 0.5f, 1.5f};
    for (int n = 1; n <= 4; ++n) {
        std::string& l = n <= 3 ? l1 : l2;
        // Each state takes a slot of 29 columns. State 3 starts at column 59, and state 4 returns
        // to slot 0 on the second line.
        int s = (n - 1) % 3;
        put(l, 29 * s + 1, std::to_string(n));
        put(l, 29 * s + 6, "1");
        put(l, 29 * s + 10, "1");
        put(l, 29 * s + 15, formatAligned(vb::NumText(1.5f), "#0.#"));
        put(l, 29 * s + 21, formatAligned(vb::NumText(mj[n - 1]), "##0.#"));
    }
    EXPECT_EQ(got, "JMj states : no.,Term no., J-state no., J, Mj with residue =  .5 \r\n" + l1 + "\r\n" + l2 + "\r\n");
}

TEST_F(BasisTest, FoldBelowOneIsRefused) {
    setTerms(crun, {"2F"}, 1);
    // No residue class exists for a fold of 0. The refusal shows both as a false result and as a
    // message to the user.
    crun.foldSym = 0;
    EXPECT_FALSE(buildJMbasis(crun, 0.5f));
    EXPECT_FALSE(prompts.script.shown().empty());
}

}  // namespace
