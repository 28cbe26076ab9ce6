// Sorting the state list, degenerate levels and their labels, cubic partner order.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "states/degeneracy.h"
#include "states/kramerspairs.h"
#include "states/sortstates.h"
#include "states_fixture.h"

using namespace statestest;

namespace {

// Checks how a list of crystal-field states is ordered, grouped into levels and labelled. A test
// fills crun.levelrecords through setList, sets the electron count, point group or level sizes
// that the call depends on, runs a sorting or labelling function on the list in place and reads
// the records back. Since setList numbers the records in ivector, a changed order shows as changed
// numbers at the positions. Even and odd electron counts use different quantum-number keys and
// irrep labels. The labelKramersPairs tests write ndeg by hand because they do not run
// assignDegeneracyIR first.
class LevelsTest : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        startRun(crun);
        // Must follow startRun, which replaces curPtGroup with a fresh record and would wipe these
        // labels. Order 1 reads "G1g" in the first table and "G6+" in the second.
        setIdentityIrreps(crun, [](int k) { return "G" + std::to_string(k) + "g"; },
                          [](int k) { return "G" + std::to_string(k + 5) + "+"; });
    }
    // Records with energies, leading terms and mu texts.
    void setList(const std::vector<double>& e, const std::vector<int>& term = {},
                 const std::vector<std::string>& mu = {}) {
        crun.levelrecords.redim(1, static_cast<long>(e.size()));
        for (std::size_t i = 0; i < e.size(); ++i) {
            levelRecord& r = crun.levelrecords.write()(static_cast<long>(i) + 1);
            r.energy = e[i];
            // The starting position, counted from 1, stays with the record when it moves, so it
            // tells which state ended up where.
            r.ivector = static_cast<Int16>(i + 1);
            // Without a term list the states share leading term 1, so closeness in energy alone
            // decides whether they fall together. A list that is given needs an entry for each
            // energy.
            r.comps[1].iterm = static_cast<Int16>(term.empty() ? 1 : term[i]);
            r.mu = fixedText(mu.empty() ? "" : mu[i], 4);
        }
        crun.nstatesused = static_cast<Int16>(e.size());
        crun.nbasis = crun.nstatesused;
    }
    std::vector<double> energies() const {
        std::vector<double> v;
        for (long i = 1; i <= crun.levelrecords.ubound(); ++i) v.push_back(crun.levelrecords(i).energy);
        return v;
    }
    platform::ScopedScriptedPrompts prompts;
};

TEST_F(LevelsTest, BothSortsOrderByEnergyWithTheSameTieOrder) {
    setList({1.0, 1.0, 0.5}, {1, 2, 3});
    sortByEnergy(3, crun.levelrecords.write());
    // Position 1 takes state 3 by exchange, which sends state 1 to the end. States 2 and 1 then
    // tie and stay, giving 3, 2, 1, where a stable sort would give 3, 1, 2.
    EXPECT_EQ(crun.levelrecords(1).ivector, 3);
    EXPECT_EQ(crun.levelrecords(2).ivector, 2);
    EXPECT_EQ(crun.levelrecords(3).ivector, 1);
    setList({1.0, 1.0, 0.5}, {1, 2, 3});
    crun.nelectrons = 2;
    ASSERT_TRUE(sortCFstates(crun, 3, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).ivector, 3);
    EXPECT_EQ(crun.levelrecords(2).ivector, 2);
    EXPECT_EQ(crun.levelrecords(3).ivector, 1);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(crun.levelrecords(i).ndeg, 1);  // raised from 0
}

TEST_F(LevelsTest, KramersPartnersOrderedByCrystalQuantumNumber) {
    crun.nelectrons = 3;
    // The energies differ by 0.0001, inside the 0.0002 limit, and the terms agree, so the text
    // decides: 1/2 goes before -1/2 although its energy is higher.
    setList({10.0, 10.0001}, {1, 1}, {"-1/2", "1/2"});
    ASSERT_TRUE(sortCFstates(crun, 2, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).mu, "1/2 ");
    EXPECT_EQ(crun.levelrecords(2).mu, "-1/2");
    setList({10.0001, 10.0}, {1, 1}, {"3/2", "1/2"});
    ASSERT_TRUE(sortCFstates(crun, 2, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).mu, "1/2 ");
}

TEST_F(LevelsTest, EvenCountKeysWithinALevel) {
    crun.nelectrons = 2;
    // By energy alone the second state would come first; 0.0001 apart within one term, energy is
    // not consulted.
    setList({5.0, 4.9999}, {1, 1}, {"2-", "0+"});
    ASSERT_TRUE(sortCFstates(crun, 2, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).mu, "2-  ");  // both keys 0: the order stays
    setList({5.0, 4.9999}, {1, 1}, {"+1", "-1"});
    ASSERT_TRUE(sortCFstates(crun, 2, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).mu, "-1  ");
    setList({5.00015, 5.0}, {1, 1}, {"-1", "+1"});
    ASSERT_TRUE(sortCFstates(crun, 2, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).mu, "-1  ");  // higher by less than 0.0002 and still first
    // 0.0002 apart or different leading terms: by energy.
    setList({5.0002, 5.0}, {1, 1}, {"-1", "+1"});
    ASSERT_TRUE(sortCFstates(crun, 2, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).mu, "+1  ");
    // Only 0.0001 apart, but terms 1 and 2 differ, so the lower energy wins over the smaller key
    // -1.
    setList({5.0001, 5.0}, {1, 2}, {"-1", "+1"});
    ASSERT_TRUE(sortCFstates(crun, 2, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).mu, "+1  ");
}

TEST_F(LevelsTest, SortFailureIsReportedAsAStatus) {
    crun.nelectrons = 2;
    // Equal energies and equal terms are needed here: otherwise the sort would compare energies
    // and not read the faulty text.
    setList({1.0, 1.0}, {1, 1}, {"1.2.3", "0"});
    crun.levelrecords.write()(1).mu = "1..4";  // ends in a digit but is no number
    EXPECT_FALSE(sortCFstates(crun, 2, crun.levelrecords.write()));
    // Stops the test before back() is called on an empty list, which is undefined.
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Error in sorting energies");
    EXPECT_EQ(prompts.script.shown().back().icon, platform::Icon::Critical);
}

// The sort against the selection sort written out (each position takes the first state of
// the rest that no later one beats), on lists of clustered energies whose closeness is not
// transitive (steps of 0.0001 against the 0.0002 rule), two leading terms and crystal
// quantum numbers of both electron counts; a failing text stops the sort where it stands.
TEST_F(LevelsTest, TheSortEqualsTheSelectionSortWrittenOut) {
    // mu text, the even-count key, the odd-count keys (the number without "/", the first digit).
    struct Mu {
        const char* text;
        long even, a;
        double d;
    };
    // Whole numbers must stay from index 5 on, because the even trials draw from 5 to 9. As an
    // example of the keys, "-3/2" has a = -32 and d = 3.
    const Mu mus[] = {{"1/2", 0, 12, 1}, {"-1/2", 0, -12, 1}, {"3/2", 0, 32, 3}, {"-3/2", 0, -32, 3},
                      {"5/2", 0, 52, 5}, {"1", 1, 1, 1},      {"-1", -1, -1, 1}, {"2", 2, 2, 2},
                      {"-2", -2, -2, 2}, {"0", 0, 0, 0}};
    // A fixed seed gives the same lists on each run, so a reported trial number can be reproduced.
    std::mt19937 rng(11);
    for (int trial = 0; trial < 300; ++trial) {
        const bool even = trial % 2 == 0;
        crun.nelectrons = static_cast<Int16>(even ? 2 : 3);
        const int n = 1 + static_cast<int>(rng() % 70);
        std::vector<double> e;
        std::vector<int> term, which;
        for (int i = 0; i < n; ++i) {
            // Of 5.0000, 5.0001, 5.0002 and 5.0003, neighbours are close but the two ends are not.
            // Such a rule is no strict weak ordering, so std::sort could not serve as the
            // reference; the result depends on the scan order.
            e.push_back(static_cast<double>(rng() % 12) + 0.0001 * static_cast<double>(rng() % 4));
            term.push_back(1 + static_cast<int>(rng() % 2));
            // Half-integer texts only for the odd count (an even count reads whole numbers).
            which.push_back(even ? 5 + static_cast<int>(rng() % 5) : static_cast<int>(rng() % std::size(mus)));
        }
        std::vector<std::string> text;
        for (int w : which) text.push_back(mus[w].text);
        // Written out: positions by record number.
        std::vector<int> want(static_cast<std::size_t>(n));
        // Holds record indices counted from 0, while ivector counts from 1; hence the + 1 in the
        // comparison below.
        for (int i = 0; i < n; ++i) want[static_cast<std::size_t>(i)] = i;
        for (int i = 0; i < n; ++i) {
            int m = i;
            for (int j = i + 1; j < n; ++j) {
                const int rj = want[static_cast<std::size_t>(j)], rm = want[static_cast<std::size_t>(m)];
                const Mu& a = mus[which[static_cast<std::size_t>(rj)]];
                const Mu& b = mus[which[static_cast<std::size_t>(rm)]];
                // Odd count, a against b: "-1/2" beats "3/2" since 3 > 1, and "1/2" beats "-1/2"
                // since the magnitudes are both 12 and 12 > -12. "1" and "1/2" share the first
                // digit but have magnitudes 1 and 12, so neither beats the other.
                bool take;
                if (std::fabs(e[static_cast<std::size_t>(rj)] - e[static_cast<std::size_t>(rm)]) < 0.0002 &&
                    term[static_cast<std::size_t>(rj)] == term[static_cast<std::size_t>(rm)])
                    take = even ? a.even < b.even : b.d > a.d || (std::labs(a.a) == std::labs(b.a) && a.a > b.a);
                else
                    take = e[static_cast<std::size_t>(rj)] < e[static_cast<std::size_t>(rm)];
                // A tie leaves m alone, so the earliest of equal states is kept.
                if (take) m = j;
            }
            // An exchange, not a shift: the displaced record lands at m, which changes the order
            // in which later ties are met.
            std::swap(want[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(m)]);
        }
        setList(e, term, text);
        ASSERT_TRUE(sortCFstates(crun, static_cast<Int16>(n), crun.levelrecords.write()));
        for (int i = 0; i < n; ++i) {
            const levelRecord& r = crun.levelrecords(i + 1);
            ASSERT_EQ(r.ivector, want[static_cast<std::size_t>(i)] + 1) << "trial " << trial << " position " << i + 1;
            // Shows that the text moved together with its record.
            EXPECT_EQ(r.mu, fixedText(text[static_cast<std::size_t>(r.ivector - 1)], 4));
        }
    }
    // Even count: the third state's text is no number; the sort meets it in the second
    // position (its level with the fourth state) and leaves the list as it then stands.
    crun.nelectrons = 2;
    setList({3.0, 1.0, 2.0, 2.0001}, {1, 1, 1, 1}, {"1", "1", "1", "1"});
    crun.levelrecords.write()(3).mu = "1..4";
    // Position 1 exchanges states 1 and 2. For position 2, state 3 beats state 1 by energy (2.0
    // against 3.0), then state 4 is 0.0001 away and the bad text is read. The failure comes before
    // the second exchange, so the order stays 2, 1, 3, 4.
    EXPECT_FALSE(sortCFstates(crun, 4, crun.levelrecords.write()));
    EXPECT_EQ(crun.levelrecords(1).ivector, 2);
    EXPECT_EQ(crun.levelrecords(2).ivector, 1);
    EXPECT_EQ(crun.levelrecords(3).ivector, 3);
    EXPECT_EQ(crun.levelrecords(4).ivector, 4);
}

TEST_F(LevelsTest, DegeneracyChainsAndEnergyZero) {
    setList({0.0, 0.00008, 0.00016, 0.5, 0.50011});
    crun.inputs.curPtGroup.ptGroupNo = 20;
    crun.levelrecords.write()(1).irrep = "keep";
    crun.levelrecords.write()(1).iirrep = 7;
    assignDegeneracyIR(crun, 5, crun.levelrecords.write());
    // States 1 and 3 are 0.00016 apart, more than the 0.00011 that separates states 4 and 5, yet
    // share a level: closeness is judged between neighbours, so a level can grow as a chain.
    EXPECT_EQ(crun.levelrecords(1).ndeg, 3);
    EXPECT_EQ(crun.levelrecords(3).ndeg, 3);
    EXPECT_EQ(crun.levelrecords(4).ndeg, 1);
    EXPECT_EQ(crun.levelrecords(5).ndeg, 1);
    EXPECT_EQ(crun.nCFstatesStored, 5);
    EXPECT_EQ(crun.eref, 0.0);
    EXPECT_EQ(crun.levelrecords(1).irrep, "keep");  // non-cubic group: labels untouched
    EXPECT_EQ(crun.levelrecords(1).iirrep, 7);
    // Energy zero: the 1 %-of-spread rule.
    EXPECT_EQ(energyZero(-500, 900), -500);
    // 5 is below 1 % of a spread near 900, about 9, so the zero stays at 0; -500 lies far beyond
    // that and becomes the zero itself.
    EXPECT_EQ(energyZero(5, 900), 0);
    EXPECT_EQ(energyZero(0, 900), 0);
    // Different leading terms: two levels unless the second state's second component
    // has the first state's leading term.
    setList({1.0, 1.0}, {1, 2});
    assignDegeneracyIR(crun, 2, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).ndeg, 1);
    crun.levelrecords.write()(2).comps[2].iterm = 1;
    // Running again on the same list replaces the earlier level sizes: ndeg goes from 1 to 2.
    assignDegeneracyIR(crun, 2, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).ndeg, 2);
    setList({7.0});
    assignDegeneracyIR(crun, 1, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).ndeg, 1);
    // A single state has no spread, so its own energy becomes the zero.
    EXPECT_EQ(crun.eref, 7.0);
}

TEST_F(LevelsTest, CubicEvenLevelsGetRepresentationsAndHalvedTripletMoments) {
    crun.nelectrons = 2;
    crun.inputs.curPtGroup.ptGroupNo = 3;
    // Levels of one, two, three and five states, starting at positions 1, 2, 4 and 7.
    setList({0, 100, 100, 200, 200, 200, 300, 300, 300, 300, 300});
    for (int i = 4; i <= 6; ++i) {
        crun.levelrecords.write()(i).gz1 = 2.0;
        crun.levelrecords.write()(i).gz2 = 1.0;
    }
    assignDegeneracyIR(crun, 11, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).iirrep, 1);
    EXPECT_EQ(crun.levelrecords(1).irrep, "G1g ");
    EXPECT_EQ(crun.levelrecords(2).iirrep, 2);
    EXPECT_EQ(crun.levelrecords(3).iirrep, 2);
    // The number goes to both members of the doublet, but the label text is blank after the first.
    EXPECT_EQ(crun.levelrecords(3).irrep, "    ");
    for (int i = 4; i <= 6; ++i) {
        EXPECT_EQ(crun.levelrecords(i).iirrep, 3);
        EXPECT_DOUBLE_EQ(crun.levelrecords(i).gz1, 1.0);
        // The total follows the halved parts: 1.0 + 0.5.
        EXPECT_DOUBLE_EQ(crun.levelrecords(i).gz, 1.5);
    }
    EXPECT_EQ(crun.levelrecords(7).iirrep, 0);  // a level of five
    EXPECT_EQ(crun.levelrecords(7).irrep, "XX  ");
    // Twice on one list halves twice.
    assignDegeneracyIR(crun, 11, crun.levelrecords.write());
    // The call is not repeatable without effect: gz1 goes 2.0, 1.0, 0.5, so a list should pass
    // through it once if its moments are to be halved once.
    EXPECT_DOUBLE_EQ(crun.levelrecords(4).gz1, 0.5);
}

TEST_F(LevelsTest, CubicOddLevelsAndParityLetters) {
    crun.nelectrons = 3;  // l N odd: g -> u and + -> -
    crun.inputs.curPtGroup.ptGroupNo = 1;
    crun.inputs.curPtGroup.iparity = -1;
    setList({0, 0, 50, 50, 50, 50, 80, 80});
    // Both doublets have two states, so size cannot tell them apart; with this text the second one
    // gets number 2, while the first, without it, gets 1.
    crun.levelrecords.write()(7).mures = "2   ";
    assignDegeneracyIR(crun, 8, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).iirrep, 1);
    // Order 1 of the second table is "G6+"; the odd parity turns its sign.
    EXPECT_EQ(crun.levelrecords(1).irrep, "G6- ");
    EXPECT_EQ(crun.levelrecords(3).iirrep, 3);
    EXPECT_EQ(crun.levelrecords(3).irrep, "G8- ");
    EXPECT_EQ(crun.levelrecords(7).iirrep, 2);
}

TEST_F(LevelsTest, KramersPairsDoNothingOutsideCubicMode) {
    crun.nelectrons = 3;
    crun.inputs.curPtGroup.ptGroupNo = 3;
    setList({0, 0, 0, 0}, {1, 1, 1, 1}, {"-3/2", "3/2", "1/2", "-1/2"});
    for (int i = 1; i <= 4; ++i) crun.levelrecords.write()(i).ndeg = 4;
    // The list and group match the reordering test below; with this switch at 0 instead of -1
    // nothing moves.
    crun.icubiccf = 0;
    labelKramersPairs(crun, 4, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).mu, "-3/2");
    EXPECT_EQ(crun.levelrecords(1).ivector, 1);
}

TEST_F(LevelsTest, FourfoldLevelOfGroupThreeIsReordered) {
    crun.nelectrons = 3;
    crun.icubiccf = -1;
    crun.inputs.curPtGroup.ptGroupNo = 3;
    setList({0, 0, 0, 0}, {1, 1, 1, 1}, {"-3/2", "3/2", "1/2", "-1/2"});
    for (int i = 1; i <= 4; ++i) crun.levelrecords.write()(i).ndeg = 4;
    crun.levelrecords.write()(1).irrep = "G8  ";
    labelKramersPairs(crun, 4, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).ivector, 3);  // first and third exchanged
    EXPECT_EQ(crun.levelrecords(3).ivector, 1);
    EXPECT_EQ(crun.levelrecords(2).ivector, 4);  // second and fourth exchanged
    EXPECT_EQ(crun.levelrecords(4).ivector, 2);
    // State 3 now stands first, yet the label written to state 1 is found here, so it did not
    // leave with its record.
    EXPECT_EQ(crun.levelrecords(1).irrep, "G8  ");  // the first position keeps the level's label
    EXPECT_EQ(crun.levelrecords(1).mu, "1/2 ");
    EXPECT_EQ(crun.levelrecords(2).mu, "-1/2");
    // State 1 arrived here with "-3/2", so the mu texts do not simply travel with the records.
    EXPECT_EQ(crun.levelrecords(3).mu, "3/2 ");
}

TEST_F(LevelsTest, QuartetZValuesAreRecombined) {
    crun.nelectrons = 3;
    crun.icubiccf = -1;
    crun.inputs.curPtGroup.ptGroupNo = 1;
    setList({0, 0, 0, 0}, {1, 1, 1, 1}, {"1/2", "-1/2", "3/2", "-3/2"});
    for (int i = 1; i <= 4; ++i) crun.levelrecords.write()(i).ndeg = 4;
    crun.levelrecords.write()(2).gz1 = 2.0;
    crun.levelrecords.write()(4).gz1 = 12.0;
    labelKramersPairs(crun, 4, crun.levelrecords.write());
    // Inputs 2.0 and 12.0 at positions 2 and 4 give 3.5 for the first pair and 2.0 for the second;
    // both members of a pair get the same value.
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).gz1, 3.5);
    EXPECT_DOUBLE_EQ(crun.levelrecords(2).gz1, 3.5);
    EXPECT_DOUBLE_EQ(crun.levelrecords(3).gz1, 2.0);
    EXPECT_DOUBLE_EQ(crun.levelrecords(4).gz1, 2.0);
    // The test never sets gz, so this shows that the total is renewed along with gz1.
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).gz, 3.5);
    // A quartet running past the end of the list is skipped.
    setList({0, 0}, {1, 1}, {"1/2", "-1/2"});
    crun.levelrecords.write()(1).ndeg = 4;
    // Had the quartet been processed, this value could have changed state 1, whose gz1 must stay
    // 0. Its four members would need positions 1 to 4, but the list ends at 2.
    crun.levelrecords.write()(2).gz1 = 2.0;
    labelKramersPairs(crun, 2, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).gz1, 0.0);
}

TEST_F(LevelsTest, EvenTripletWithoutMomentMovesItsFirstMemberSecond) {
    crun.nelectrons = 2;
    crun.icubiccf = -1;
    crun.inputs.curPtGroup.ptGroupNo = 2;
    setList({0, 0, 0, 5});
    for (int i = 1; i <= 3; ++i) crun.levelrecords.write()(i).ndeg = 3;
    crun.levelrecords.write()(4).ndeg = 1;
    // The zero moment of the first member against 0.8 of the second is what triggers the exchange.
    crun.levelrecords.write()(1).gz1 = 0.0;
    crun.levelrecords.write()(2).gz1 = 0.8;
    crun.levelrecords.write()(1).irrep = "T1  ";
    crun.levelrecords.write()(1).mu = "0+  ";
    labelKramersPairs(crun, 4, crun.levelrecords.write());
    EXPECT_EQ(crun.levelrecords(1).ivector, 2);
    EXPECT_EQ(crun.levelrecords(2).ivector, 1);
    EXPECT_EQ(crun.levelrecords(1).irrep, "T1  ");
    EXPECT_EQ(crun.levelrecords(2).irrep, "T1  ");  // the moved member keeps its own fields
    // State 2 came in with a blank text, so the first position keeps its mu as well as its label.
    EXPECT_EQ(crun.levelrecords(1).mu, "0+  ");
}

}  // namespace
