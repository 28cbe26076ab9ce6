// Label tokens of the status checks and matching; matching of calculated states to observed
// levels against a brute-force search, label decisions and rows beyond the free states.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "fitting/gridview.h"
#include "fitting/labeltokens.h"
#include "fitting/levelmatch.h"
#include "states/calcrun.h"
#include "states/termsmultiplets.h"

using namespace fitting;

namespace {
const char* name(LabelAgreement a) {
    return a == LabelAgreement::Agrees ? "agrees" : a == LabelAgreement::Alternative ? "alternative" : "disagrees";
}
}  // namespace

// Labels as papers print mixed levels: commas, semicolons and "+" between candidates separate
// them as blanks do, and the punctuation is never a representation; a "+" that ends a name
// (Koster's G6+) stays part of it.
TEST(LabelTokens, SeparatorsOfMixedLevelsAreNoRepresentations) {
    using V = std::vector<std::string>;
    struct Case {
        const char* label;
        V terms, js, irs;
    } cases[] = {
        {"2H9/2, 4F5/2", {"2H", "4F"}, {"9", "5"}, {}},
        {"2H9/2,4F5/2", {"2H", "4F"}, {"9", "5"}, {}},
        {"4G5/2; 2G7/2", {"4G", "2G"}, {"5", "7"}, {}},
        {"4G5/2+2G7/2", {"4G", "2G"}, {"5", "7"}, {}},
        {"4G5/2 + 2G7/2", {"4G", "2G"}, {"5", "7"}, {}},
        {"4I9/2 G6+, G8-", {"4I"}, {"9"}, {"G6+", "G8-"}},
        {"4I9/2G6, 4F3/2", {"4I", "4F"}, {"9", "3"}, {"G6"}},
        {"[G6], 4I9/2", {"4I"}, {"9"}, {"G6"}},
        {"4I 9/2, 4F3/2", {"4I", "4F"}, {"9", "3"}, {}},
        {", ; +", {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LabelTokens t = tokeniseLabel(c.label);
        EXPECT_EQ(t.terms, c.terms);
        EXPECT_EQ(t.js, c.js);
        EXPECT_EQ(t.irs, c.irs);
        // The same label with blanks for its separators reads the same.
        std::string blanks = c.label;
        for (char& ch : blanks)
            if (ch == ',' || ch == ';') ch = ' ';
        const LabelTokens b = tokeniseLabel(blanks);
        EXPECT_EQ(b.terms, t.terms);
        EXPECT_EQ(b.js, t.js);
    }
    // A representation check of a comma label: no "," to disagree with.
    EXPECT_TRUE(tokeniseLabel("2H9/2, 4F5/2").irs.empty());
}

TEST(LabelTokens, WholeTokenChecks) {
    struct Case {
        const char* label;
        bool odd;
        const char *term, *j, *ir, *altJ;
        const char *termResult, *jResult;
        bool irOk;
    } cases[] = {
        {"4I15/2 G6", true, "4I", "15", "G6", "", "agrees", "agrees", true},
        {"4I15/2G6", true, "4I", "15", "G6", "", "agrees", "agrees", true},
        {"4I13/2 G6", true, "4I", "15", "G6", "13", "agrees", "alternative", true},
        {"4I15/2", true, "4I", "5", "G6", "", "agrees", "disagrees", false},
        {"4I9/2 E1/2", true, "4I", "1", "E1/2", "", "agrees", "disagrees", true},
        {"4I9/2E1/2", true, "4I", "9", "E1/2", "", "agrees", "agrees", true},
        {"4F3/2 4I9/2 G6 ", true, "4I", "3", "G6", "", "agrees", "agrees", true},
        {"5I8 A1", false, "5I", "8", "A1", "", "agrees", "agrees", true},
        {"5I8 A'", false, "5I", "8", "A1", "", "agrees", "agrees", true},
        {"5I8 [A1]", false, "5I", "8", "A1", "", "agrees", "agrees", true},
        {"5I8 A''", false, "5I", "8", "A1", "", "agrees", "agrees", false},
        {"5I8 A1", false, "5I", "1", "A1", "", "agrees", "disagrees", true},
        {"4I 9/2 [A2]", false, "4I", "9", "A2", "", "agrees", "agrees", true},
        {"3H4 E''", false, "3H", "4", "E2", "", "agrees", "agrees", true},
        {"2H(2)11/2 G8", true, "2H", "11", "G8", "", "agrees", "agrees", true},
        {"4F3/2 G6", true, "4I", "3", "G6", "", "disagrees", "agrees", true},
        {"5I8 A1", false, "", "", "", "", "agrees", "agrees", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        LabelTokens t = tokeniseLabel(std::string(c.label) + " ");
        EXPECT_STREQ(name(checkTerm(t, c.term, "")), c.termResult);
        EXPECT_STREQ(name(checkJ(t, c.j, c.altJ)), c.jResult);
        EXPECT_EQ(irAgrees(t, c.ir, !c.odd), c.irOk);
        EXPECT_FALSE(t.uncertain);
    }
    EXPECT_TRUE(irPrimeTooMany(tokeniseLabel("5I8 A''"), "A1"));
    EXPECT_FALSE(irPrimeTooMany(tokeniseLabel("5I8 E''"), "E2"));
    EXPECT_TRUE(tokeniseLabel("4I9/2 G6?").uncertain);
    EXPECT_TRUE(tokeniseLabel("   ").uncertain);
    EXPECT_EQ(primedForm("A1"), "A'");
    EXPECT_EQ(primedForm("E2"), "E''");
    EXPECT_EQ(primedForm("1"), "1");
    EXPECT_EQ(primedForm("2"), "2");
    // A void label draws no penalty; a state without a second component has no alternative.
    StateLabelTexts st{"4I", "", "9", "", "G6", "G6"};
    EXPECT_EQ(labelPenalty(tokeniseLabel("?"), st, false, 1, 1, 1), 0.0);
    EXPECT_EQ(labelPenalty(tokeniseLabel("4F3/2 G8"), st, false, 1, 10, 100), 111.0);
    EXPECT_EQ(labelPenalty(tokeniseLabel("4I9/2 G6"), st, false, 1, 10, 100), 0.0);
}

// One level written the ways labels come: the term in upper or lower case, with its J joined,
// apart or missing, with a representation name or a word the reader cannot place. Each spelling
// costs every state what its upper-case form with the same parts costs; a term without a J costs
// no J; a label of unplaceable words costs what an empty label costs, and such words beside a
// multiplet cost nothing. The names of the point-group tables stay representations.
TEST(LabelTokens, SpellingsOfOneLevelCostWhatTheirPartsCost) {
    using V = std::vector<std::string>;
    struct Case {
        const char* label;
        const char* sameAs;  // the label whose cost it has for every state ("" the empty label)
        V terms, js, irs;
    } cases[] = {
        {"4I9/2", "4I9/2", {"4I"}, {"9"}, {}},
        {"4i9/2", "4I9/2", {"4I"}, {"9"}, {}},
        {"4i 9/2", "4I9/2", {"4I"}, {"9"}, {}},
        {"4i9/2 G6", "4I9/2 G6", {"4I"}, {"9"}, {"G6"}},
        {"4i9/2G6", "4I9/2 G6", {"4I"}, {"9"}, {"G6"}},
        {"4i9/2, 4f3/2", "4I9/2 4F3/2", {"4I", "4F"}, {"9", "3"}, {}},
        {"2h(2)11/2", "2H(2)11/2", {"2H"}, {"11"}, {}},
        {"4I", "4I", {"4I"}, {}, {}},
        {"4i", "4I", {"4I"}, {}, {}},
        {"4I G8", "4I G8", {"4I"}, {}, {"G8"}},
        {"4I9/2 weak", "4I9/2", {"4I"}, {"9"}, {}},
        {"4i9/2 (sh)", "4I9/2", {"4I"}, {"9"}, {}},
        {"weak", "", {}, {}, {}},
        {"hot band (sh)", "", {}, {}, {}},
        {"", "", {}, {}, {}},
        {"G6", "G6", {}, {}, {"G6"}},
        {"E1/2", "E1/2", {}, {}, {"E1/2"}},
        {"5I8 A1g", "5I8 A1g", {"5I"}, {"8"}, {"A1g"}},
        {"4I9/2 1/2g", "4I9/2 1/2g", {"4I"}, {"9"}, {"1/2g"}},
        {"4I9/2 3/2", "4I9/2 3/2", {"4I"}, {"9"}, {"3/2"}},
        {"4I9/2 [a1]", "4I9/2 [a1]", {"4I"}, {"9"}, {"a1"}},
    };
    // States of other terms, J and representations, with and without a second component.
    const std::vector<StateLabelTexts> states = {
        {"4I", "", "9", "", "G6", "G6"},  {"4I", "4F", "11", "3", "G8", "G8"}, {"4F", "", "3", "", "E1/2", "E1/2"},
        {"2H", "4F", "11", "5", "G8", "G8"}, {"5I", "", "8", "", "A1g", "A'g"},   {"4I", "", "9", "", "1/2g", "1/2g"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.label + "\"");
        const LabelTokens t = tokeniseLabel(c.label);
        EXPECT_EQ(t.terms, c.terms);
        EXPECT_EQ(t.js, c.js);
        EXPECT_EQ(t.irs, c.irs);
        const LabelTokens same = tokeniseLabel(c.sameAs);
        EXPECT_EQ(t.uncertain, same.uncertain);
        for (const StateLabelTexts& st : states)
            for (const bool even : {false, true})
                EXPECT_EQ(labelPenalty(t, st, even, 1, 10, 100), labelPenalty(same, st, even, 1, 10, 100))
                    << "state " << st.sl1 << " " << st.j1 << " " << st.ir;
    }
    // What the parts cost: the term alone draws no J penalty, an unplaceable label none at all.
    const StateLabelTexts other{"4F", "", "3", "", "E1/2", "E1/2"};
    EXPECT_EQ(labelPenalty(tokeniseLabel("4i"), other, false, 1, 10, 100), 1.0);
    EXPECT_EQ(labelPenalty(tokeniseLabel("4i9/2"), other, false, 1, 10, 100), 11.0);
    EXPECT_EQ(labelPenalty(tokeniseLabel("weak"), other, false, 1, 10, 100), 0.0);
    EXPECT_STREQ(name(checkJ(tokeniseLabel("4i "), "3", "")), "agrees");
    EXPECT_STREQ(name(checkTerm(tokeniseLabel("4i9/2 "), "4I", "")), "agrees");
    EXPECT_STREQ(name(checkJ(tokeniseLabel("4i9/2 "), "9", "")), "agrees");
    EXPECT_STREQ(name(checkJ(tokeniseLabel("4i9/2 "), "3", "")), "disagrees");
    // A blank label still says nothing of J: it is not taken for a term without one.
    EXPECT_STREQ(name(checkJ(tokeniseLabel(" "), "3", "")), "disagrees");
}

namespace {

// Ten levels 100 apart, non-degenerate, labelled 3H4..; even electron count, crystal field.
std::vector<MatchState> tenLevels() {
    std::vector<MatchState> s(11);
    for (int j = 1; j <= 10; ++j) {
        s[j].energy = 100.0 * (j - 1);
        s[j].ndeg = 1;
        s[j].labels = {"3H", "", "4", "", "A1", "A'"};
    }
    return s;
}

MatchOptions plainOptions(int highest) {
    MatchOptions o;
    o.checkSL = o.checkJ = o.checkIR = false;
    o.nelectrons = 2;
    o.highestlevel = highest;
    return o;
}

PlainGrid observedGrid(const std::vector<double>& obs, const std::vector<std::string>& states) {
    PlainGrid g(ecol::Count, static_cast<int>(obs.size()) + 1);
    for (std::size_t i = 0; i < obs.size(); ++i) {
        int r = static_cast<int>(i) + 1;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.2f", obs[i]);
        g.setText(r, ecol::Obs, buf);
        g.setText(r, ecol::Error, "1");
        g.setText(r, ecol::State, states[i]);
    }
    return g;
}

std::vector<int> stateColumn(const GridView& g) {
    std::vector<int> v;
    for (int r = 1; r < g.rows(); ++r) v.push_back(std::atoi(g.text(r, ecol::State).c_str()));
    return v;
}

}  // namespace

TEST(LevelMatching, AutoMatchEqualsBestInjectiveAssignment) {
    std::vector<MatchState> st = tenLevels();
    const int truth[6] = {1, 3, 4, 6, 8, 10};
    const double noise[6] = {0.2, -0.3, 0.25, -0.1, 0.3, -0.2};
    std::vector<double> obs;
    for (int i = 0; i < 6; ++i) obs.push_back(st[truth[i]].energy + noise[i] + (i == 0 ? 5.0 : 0.0));
    PlainGrid g = observedGrid(obs, {"4", "9", "2", "1", "10", "6"});  // scrambled
    // Brute force: the injective assignment of 6 rows to 10 levels with the least squared misfit.
    double best = 1e300;
    std::vector<int> bestMap, cur(6);
    std::vector<char> used(11, 0);
    std::function<void(int, double)> search = [&](int i, double cost) {
        if (cost >= best) return;
        if (i == 6) {
            best = cost;
            bestMap = cur;
            return;
        }
        for (int j = 1; j <= 10; ++j) {
            if (used[j]) continue;
            used[j] = 1;
            cur[i] = j;
            double d = obs[i] - st[j].energy;
            search(i + 1, cost + d * d);
            used[j] = 0;
        }
    };
    search(0, 0.0);
    LevelMatcher m(st, plainOptions(10), 0.0);
    MatchOutcome out = m.automatch(g);
    EXPECT_EQ(stateColumn(g), bestMap);
    EXPECT_EQ(out.unassigned, 0);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(out.obsstate(k), bestMap[k - 1]);
    // The nearly match keeps a right assignment right.
    LevelMatcher m2(st, plainOptions(10), 0.0);
    m2.nearlymatch(g);
    EXPECT_EQ(stateColumn(g), bestMap);
}

TEST(LevelMatching, CloseLevelsDecidedByJLabels) {
    std::vector<MatchState> st = tenLevels();
    st[5].energy = 400.0;
    st[6].energy = 400.5;
    st[5].labels.j1 = "4";
    st[6].labels.j1 = "6";
    MatchOptions o = plainOptions(10);
    o.checkJ = true;
    // Rows: ground level, then an observed level nearer state 5 in energy but labelled J = 6.
    PlainGrid g = observedGrid({0.0, 400.1}, {"", ""});
    g.setText(1, ecol::Label, "3H4 A1");
    g.setText(2, ecol::Label, "3H6 A1");
    LevelMatcher m(st, o, 0.0);
    m.automatch(g);
    EXPECT_EQ(g.text(1, ecol::State), "1");
    EXPECT_EQ(g.text(2, ecol::State), "6");
    // Labelled J = 4 it takes state 5.
    g.setText(2, ecol::Label, "3H4 A1");
    LevelMatcher m2(st, o, 0.0);
    m2.automatch(g);
    EXPECT_EQ(g.text(2, ecol::State), "5");
}

TEST(LevelMatching, MoreRowsThanFreeStatesLeavesRowsUnassigned) {
    std::vector<MatchState> st = tenLevels();
    PlainGrid g = observedGrid({0.0, 100.2, 199.8, 300.1, 400.3, 500.0}, {"1", "1", "1", "1", "1", "1"});
    LevelMatcher m(st, plainOptions(4), 0.0);  // only states 1..4 may be matched
    MatchOutcome out = m.automatch(g);
    EXPECT_EQ(out.unassigned, 2);
    std::set<int> seen;
    int empty = 0;
    for (int r = 1; r < g.rows(); ++r) {
        std::string t = g.text(r, ecol::State);
        if (t.empty()) {
            ++empty;
            continue;
        }
        EXPECT_TRUE(seen.insert(std::stoi(t)).second) << "state " << t << " used twice";
    }
    EXPECT_EQ(empty, 2);
    // The nearly match after it keeps every state on one row and reports the same.
    for (int r = 1; r < g.rows(); ++r) g.setRowData(r, 10000);  // State# findings everywhere
    LevelMatcher m2(st, plainOptions(4), 0.0);
    MatchOutcome out2 = m2.nearlymatch(g);
    EXPECT_EQ(out2.unassigned, 2);
    seen.clear();
    for (int k = 1; k <= out2.nobsrows; ++k)
        if (out2.obsstate(k) > 0) { EXPECT_TRUE(seen.insert(out2.obsstate(k)).second); }
}

TEST(LevelMatching, SettledRowsKeepTheirStatesAndUnobservedRowsAreFilled) {
    std::vector<MatchState> st = tenLevels();
    PlainGrid g = observedGrid({0.0, 100.1, 200.2, 300.0}, {"1", "2", "7", "4"});
    // Rows 1, 2, 4 settled by the assignment check; row 3 not.
    g.setRowData(1, 1000000);
    g.setRowData(2, 1000000);
    g.setRowData(3, 2000);
    g.setRowData(4, 1000000);
    // An unobserved labelled row between and one empty row at the end.
    g.setRows(7);
    g.setText(5, ecol::Label, "3H4 A1");
    g.setText(5, ecol::Obs, "U");
    g.setText(6, ecol::Obs, "");
    LevelMatcher m(st, plainOptions(10), 0.0);
    MatchOutcome out = m.nearlymatch(g);
    EXPECT_EQ(g.text(1, ecol::State), "1");
    EXPECT_EQ(g.text(2, ecol::State), "2");
    EXPECT_EQ(g.text(3, ecol::State), "3");
    EXPECT_EQ(g.text(4, ecol::State), "4");
    EXPECT_EQ(out.unassigned, 0);
    std::set<std::string> seen;
    for (int r = 1; r < g.rows(); ++r) {
        ASSERT_FALSE(g.text(r, ecol::State).empty()) << "row " << r;
        EXPECT_TRUE(seen.insert(g.text(r, ecol::State)).second);
    }
}

TEST(LevelMatching, AssignmentCheckFraction) {
    std::vector<MatchState> st = tenLevels();
    PlainGrid g = observedGrid({0, 100, 200, 300}, {"1", "2", "3", ""});
    g.setRowData(4, 20000);
    LevelMatcher m(st, plainOptions(10), 0.0);
    EXPECT_FLOAT_EQ(m.checkenergies(g, false), -0.75f);
    EXPECT_EQ(g.rowData(1), 1000000);
    g.setText(4, ecol::State, "4");
    g.setRowData(4, 2000);
    EXPECT_FLOAT_EQ(m.checkenergies(g, false), 0.75f);
    EXPECT_EQ(g.rowData(4), 2000);
    // A term finding counts only while the term check is on.
    g.setRowData(4, 200);
    EXPECT_FLOAT_EQ(m.checkenergies(g, false), 1.0f);
    PlainGrid none(ecol::Count, 2);
    EXPECT_FLOAT_EQ(m.checkenergies(none, false), 1.0f);
}

TEST(LevelMatching, OrderRepairKeepsObservedStatesInStep) {
    std::vector<MatchState> st = tenLevels();
    // Row 2 is nearest state 8 but its label is weak, as is row 3's: the repair orders them.
    PlainGrid g = observedGrid({0.0, 700.2, 400.1}, {"", "", ""});
    g.setText(2, ecol::Label, "?");
    g.setText(3, ecol::Label, "?");
    LevelMatcher m(st, plainOptions(10), 0.0);
    MatchOutcome out = m.automatch(g);
    EXPECT_EQ(g.text(2, ecol::State), "5");
    EXPECT_EQ(g.text(3, ecol::State), "8");
    EXPECT_EQ(out.obsstate(2), 5);
    EXPECT_EQ(out.obsstate(3), 8);
}

// Observed rows near six of ten levels 30 apart: a common shift of the calculated levels (another
// Eav: 20 either way, or the absolute scale of a calculation with Eav 0) leaves every choice of
// the full matching and of the nearly match as the brute-force least-squares assignment of the
// unshifted levels; the observed rows in shuffled table order get the same state each.
TEST(LevelMatching, ChoicesDoNotFollowACommonShiftOrTheTableOrder) {
    auto levels = [](double shift) {
        std::vector<MatchState> s = tenLevels();
        for (int j = 1; j <= 10; ++j) s[j].energy = 30.0 * (j - 1) + shift;
        return s;
    };
    const int truth[6] = {1, 2, 4, 5, 7, 9};
    const double noise[6] = {0.0, 2.0, -3.0, 1.5, -2.5, 3.0};
    std::vector<double> obs;
    for (int i = 0; i < 6; ++i) obs.push_back(30.0 * (truth[i] - 1) + noise[i]);
    const std::vector<int> want(truth, truth + 6);
    const int shuffledOrder[6] = {3, 0, 5, 1, 4, 2};
    for (const double shift : {0.0, 20.0, -20.0, 35850.0, -24407.0}) {
        for (const bool shuffled : {false, true}) {
            SCOPED_TRACE("shift " + std::to_string(shift) + (shuffled ? ", shuffled" : ", sorted"));
            std::vector<double> rows;
            for (int i = 0; i < 6; ++i) rows.push_back(obs[shuffled ? shuffledOrder[i] : i]);
            PlainGrid g = observedGrid(rows, std::vector<std::string>(6, ""));
            EnergyOrderView view(g);
            LevelMatcher m(levels(shift), plainOptions(10), shift);
            m.automatch(view);
            std::vector<int> got(6, 0);
            for (int r = 1; r <= 6; ++r) {
                const int i = shuffled ? shuffledOrder[r - 1] : r - 1;
                got[i] = std::atoi(g.text(r, ecol::State).c_str());
                EXPECT_EQ(std::atof(g.text(r, ecol::Obs).c_str()), std::round(rows[r - 1] * 100) / 100);
            }
            EXPECT_EQ(got, want);
            LevelMatcher m2(levels(shift), plainOptions(10), shift);
            m2.nearlymatch(view);
            for (int r = 1; r <= 6; ++r) {
                const int i = shuffled ? shuffledOrder[r - 1] : r - 1;
                EXPECT_EQ(std::atoi(g.text(r, ecol::State).c_str()), want[i]) << "row " << r;
            }
        }
    }
}

// A label that names term and J but no representation is not failed for the state's one: the
// assignment check counts such rows well matched, and the label draws no representation penalty.
TEST(LevelMatching, LabelsWithoutARepresentationAreNotFailedForOne) {
    StateLabelTexts st{"4I", "", "9", "", "G6", "G6"};
    EXPECT_EQ(labelPenalty(tokeniseLabel("4I9/2"), st, false, 1, 10, 100), 0.0);
    EXPECT_EQ(labelPenalty(tokeniseLabel("4I9/2 G8"), st, false, 1, 10, 100), 100.0);
    EXPECT_EQ(labelPenalty(tokeniseLabel("4I11/2"), st, false, 1, 10, 100), 10.0);
}

// Two observed rows that the table holds on states 6 and 5, the lower energy on the higher state
// (settled rows, as the assignment check marks them), the "IR" and J cells those of their states:
// the order repair of the nearly match puts them in order where their labels agree better with
// the order, keeps them crossed where the labels agree better with the crossing, and where the
// labels cannot tell the two apart keeps them crossed only when their states differ in J, or in
// representation while a label names one: labels without a representation cannot keep rows of
// different representations crossed. Uncertain labels say nothing, and with no label check
// ticked no label is read: the rows are put in order as with empty labels.
TEST(LevelMatching, OrderRepairExchangesRowsUnlessTheirLabelsHoldThem) {
    struct Case {
        const char* what;
        bool differentJ;  // states 5 and 6 differ in J (J 4 and 6), else in representation (A1, A2)
        const char *upper, *lower;  // the labels of the rows on states 6 and 5
        bool checks;
        bool exchanged;
    };
    const Case cases[] = {
        {"empty labels", false, "", "", true, true},
        {"term and J alike, no representation", false, "3H4", "3H4", true, true},
        {"representations agreeing with the crossing", false, "3H4 A2", "3H4 A1", true, false},
        {"representations agreeing with the order", false, "3H4 A1", "3H4 A2", true, true},
        {"uncertain representations", false, "3H4 A2 ?", "3H4 A1 ?", true, true},
        {"one representation agreeing with the crossing", false, "3H4 A2", "", true, false},
        {"J agreeing with the crossing", true, "3H6", "3H4", true, false},
        {"J agreeing with the order", true, "3H4", "3H6", true, true},
        {"terms without J, the states differing in J", true, "3H", "3H", true, false},
        {"empty labels, the states differing in J", true, "", "", true, true},
        {"no label check ticked, a representation named", false, "3H4 A1", "3H4 A2", false, true},
        {"no label check ticked, no representation named", false, "3H4", "3H4", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MatchState> st = tenLevels();
        st[5].labels = {"3H", "", "4", "", "A1", primedForm("A1")};
        st[6].labels = {"3H", "", c.differentJ ? "6" : "4", "", c.differentJ ? "A1" : "A2",
                        primedForm(c.differentJ ? "A1" : "A2")};
        PlainGrid g = observedGrid({0.0, 400.1, 400.6}, {"1", "6", "5"});
        for (int r = 1; r <= 3; ++r) g.setRowData(r, 1000000);
        g.setText(2, ecol::Label, c.upper);
        g.setText(3, ecol::Label, c.lower);
        g.setText(2, ecol::J, st[6].labels.j1);
        g.setText(3, ecol::J, st[5].labels.j1);
        g.setText(2, ecol::IR, st[6].labels.ir);
        g.setText(3, ecol::IR, st[5].labels.ir);
        MatchOptions o = plainOptions(10);
        o.checkSL = o.checkJ = o.checkIR = c.checks;
        LevelMatcher m(st, o, 0.0);
        m.nearlymatch(g);
        EXPECT_EQ(g.text(1, ecol::State), "1");
        EXPECT_EQ(g.text(2, ecol::State), c.exchanged ? "5" : "6");
        EXPECT_EQ(g.text(3, ecol::State), c.exchanged ? "6" : "5");
    }
}

// The road under every setting of the "Check state labels" items: a label takes part in the
// matching only through the parts a ticked check reads. Labelled rows give the assignment of the
// same labels cut down to those parts (with no check ticked: of empty labels), whether the rows
// stand crossed on the states the user gave (settled, the label digits as a refresh writes them)
// or are matched from no State# at all; labels that agree with the true states never leave more
// rows off than empty labels.
TEST(LevelMatching, LabelsTakePartOnlyThroughTheTickedChecks) {
    struct StateLabel {
        const char *term, *j, *ir;
    };
    const StateLabel stateLabels[11] = {{"", "", ""},     {"3H", "4", "A1"}, {"3H", "5", "A2"}, {"3H", "4", "E"},
                                        {"3F", "2", "A1"}, {"3H", "5", "E"},  {"3F", "3", "A2"}, {"3H", "6", "A1"},
                                        {"3F", "2", "E"},  {"3F", "4", "A2"}, {"3H", "6", "E"}};
    std::vector<MatchState> st = tenLevels();
    for (int j = 1; j <= 10; ++j)
        st[j].labels = {stateLabels[j].term, "", stateLabels[j].j, "", stateLabels[j].ir, primedForm(stateLabels[j].ir)};
    // Rows near states 1..10 with small offsets; pairs crossed in the given State#.
    const std::vector<double> obs = {0.0, 100.4, 199.2, 300.6, 399.5, 500.3, 600.2, 699.4, 800.5, 899.8};
    const std::vector<std::string> crossed = {"1", "3", "2", "4", "6", "5", "7", "9", "8", "10"};
    const std::vector<std::string> none(10, "");
    const std::vector<int> truth = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    auto labelOfState = [&](int j) {
        return std::string(stateLabels[j].term) + stateLabels[j].j + " " + stateLabels[j].ir;
    };
    // Label sets: those of the true states, those of the states the crossing gives, and labels
    // that agree in part (term of one state, J or representation of another).
    std::vector<std::vector<std::string>> labelSets(3);
    for (int i = 0; i < 10; ++i) {
        const int c = std::stoi(crossed[static_cast<std::size_t>(i)]);
        labelSets[0].push_back(labelOfState(i + 1));
        labelSets[1].push_back(labelOfState(c));
        labelSets[2].push_back(std::string(stateLabels[i + 1].term) + stateLabels[c].j + " " + stateLabels[(c % 10) + 1].ir);
    }
    auto cutDown = [](const std::string& label, bool sl, bool j, bool ir) {
        const LabelTokens t = tokeniseLabel(label);
        std::string out;
        if ((sl || j) && !t.terms.empty()) out += t.terms[0];
        if (j && !t.js.empty()) out += t.js[0];
        if (ir && !t.irs.empty()) out += (out.empty() ? "" : " ") + t.irs[0];
        return out;
    };
    auto road = [&](const std::vector<std::string>& given, const std::vector<std::string>& labels, const MatchOptions& o,
                    bool automatch) {
        PlainGrid g = observedGrid(obs, given);
        for (int r = 1; r <= 10; ++r) {
            g.setText(r, ecol::Label, labels[static_cast<std::size_t>(r - 1)]);
            std::int32_t w = 1000000;
            const int s = std::atoi(given[static_cast<std::size_t>(r - 1)].c_str());
            if (s > 0) {
                // The label digits as a refresh writes them: term and J whatever the checks,
                // the representation only under its check.
                g.setText(r, ecol::J, st[s].labels.j1);
                g.setText(r, ecol::IR, st[s].labels.ir);
                const LabelTokens t = tokeniseLabel(labels[static_cast<std::size_t>(r - 1)]);
                if (checkTerm(t, st[s].labels.sl1, "") == LabelAgreement::Disagrees) w += 200;
                if (checkJ(t, st[s].labels.j1, "") == LabelAgreement::Disagrees) w += 20;
                if (o.checkIR && !(t.irs.empty() || irAgrees(t, st[s].labels.ir, true))) w += 2;
            }
            g.setRowData(r, w);
        }
        LevelMatcher m(st, o, 0.0);
        if (automatch) m.automatch(g);
        LevelMatcher m2(st, o, 0.0);
        m2.nearlymatch(g);
        return stateColumn(g);
    };
    auto off = [&](const std::vector<int>& got) {
        int n = 0;
        for (std::size_t i = 0; i < got.size(); ++i) n += got[i] != truth[i];
        return n;
    };
    for (int bits = 0; bits < 8; ++bits) {
        MatchOptions o = plainOptions(10);
        o.checkSL = bits & 1;
        o.checkJ = bits & 2;
        o.checkIR = bits & 4;
        for (const bool automatch : {false, true}) {
            const std::vector<std::string>& given = automatch ? none : crossed;
            const std::vector<int> empty = road(given, std::vector<std::string>(10, ""), o, automatch);
            for (std::size_t set = 0; set < labelSets.size(); ++set) {
                SCOPED_TRACE("checks SL " + std::to_string(o.checkSL) + " J " + std::to_string(o.checkJ) + " IR " +
                             std::to_string(o.checkIR) + (automatch ? ", AutoMatch" : ", crossed rows given") +
                             ", label set " + std::to_string(set));
                std::vector<std::string> cut;
                for (const std::string& l : labelSets[set]) cut.push_back(cutDown(l, o.checkSL, o.checkJ, o.checkIR));
                const std::vector<int> labelled = road(given, labelSets[set], o, automatch);
                EXPECT_EQ(labelled, road(given, cut, o, automatch));
                if (bits == 0) {
                    EXPECT_EQ(labelled, empty);
                }
                if (set == 0) {
                    EXPECT_LE(off(labelled), off(empty));
                }
            }
        }
    }
}

// A label is read as a whole once: too weak to hold rows in their order when it is uncertain,
// empty, of words the reader cannot place, or of a single character.
TEST(LabelTokens, WeakLabels) {
    const std::pair<const char*, bool> cases[] = {
        {"", true},        {"   ", true},     {"?", true},       {"4I9/2 ?", true}, {"weak (sh)", true},
        {"A", true},       {" A ", true},     {"4I9/2", false},  {"A1", false},     {"4i9/2", false},
        {"4I9/2 (sh)", false}, {"3H", false},
    };
    for (const auto& [label, weak] : cases) EXPECT_EQ(tokeniseLabel(label).weak, weak) << '"' << label << '"';
}

// Every multiplet label the program writes for f^2 to f^12 (the J-multiplet label "2H(2)11/2", and
// as label adoption writes it, with a representation after it), and for a term that shares its
// name with another the spellings papers use ("2H2 11/2" for a half-integer J, "(2)2H11/2"), reads
// back as the multiplet's term, the number that tells it from the other terms of its name, and J
// (2J for an odd count, as the J column writes it), with no J or representation besides.
TEST(LabelTokens, EveryMultipletLabelOfTheProgramReadsBackAsItsTermAndJ) {
    if (!std::filesystem::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
    int read = 0, indexed = 0;
    for (int n = 2; n <= 12; ++n) {
        CalcRun crun;
        crun.nelectrons = n;
        Array1<termRecord> terms(1, kMaxTerms);
        Int16 count = 0, nmult = 0;
        std::string path = "RME/f" + std::to_string(n) + "state.lab";
        ASSERT_TRUE(readStateLabels(2, path, count, terms)) << path;
        termSL(count, terms);
        Array1<multipletRecord> mults(1, 400);
        ASSERT_TRUE(listJmultiplets(crun, count, terms, nmult, mults));
        const bool odd = n % 2 != 0;
        for (int m = 1; m <= nmult; ++m) {
            const std::string term = terms(mults(m).iterm).label.substr(0, terms(mults(m).iterm).label.find(' '));
            const long twoJ = std::lround(2 * mults(m).J);
            const std::string j = odd ? std::to_string(twoJ) : std::to_string(twoJ / 2);
            std::string label = mults(m).label;
            label = label.substr(0, label.find(' '));
            const std::string ir = odd ? "G6" : "A1";
            std::vector<std::pair<std::string, std::vector<std::string>>> spellings = {{label, {}}, {label + " " + ir + " ", {ir}}};
            if (term.size() > 2) {
                ++indexed;
                const std::string written = odd ? j + "/2" : j;
                spellings.push_back({"(" + term.substr(2) + ")" + term.substr(0, 2) + written, {}});
                if (odd) spellings.push_back({term + " " + written, {}});
            }
            for (const auto& [s, irs] : spellings) {
                SCOPED_TRACE("f" + std::to_string(n) + " \"" + s + "\"");
                const LabelTokens t = tokeniseLabel(s);
                EXPECT_EQ(t.terms, std::vector<std::string>{term.substr(0, 2)});
                EXPECT_TRUE(t.hasTermName(term));
                EXPECT_EQ(t.js, std::vector<std::string>{j});
                EXPECT_EQ(t.irs, irs);
                EXPECT_EQ(checkJ(t, j, ""), LabelAgreement::Agrees);
                EXPECT_FALSE(t.uncertain);
                ++read;
            }
        }
    }
    EXPECT_GT(indexed, 100);
    EXPECT_GT(read, 2000);
}

// The spellings papers use for the second of two terms of one name, and what stays as it was:
// digits after a term are its J unless a half-integer J follows them; a representation after a
// multiplet stays one.
TEST(LabelTokens, PapersSpellingsOfATermOfTwo) {
    using V = std::vector<std::string>;
    struct Case {
        const char* label;
        V terms, termNames, js, irs;
    } cases[] = {
        {"2H(2)11/2", {"2H"}, {"2H2"}, {"11"}, {}},
        {"2H2 11/2", {"2H"}, {"2H", "2H2"}, {"11"}, {}},
        {"(2)2H11/2", {"2H"}, {"2H2"}, {"11"}, {}},
        {"(2)2H11/2 G6", {"2H"}, {"2H2"}, {"11"}, {"G6"}},
        {"2H2 11/2 G8", {"2H"}, {"2H", "2H2"}, {"11"}, {"G8"}},
        {"2H11/2", {"2H"}, {"2H"}, {"11"}, {}},
        {"3H4 1", {"3H"}, {"3H"}, {"4"}, {"1"}},
        {"3H4 A1", {"3H"}, {"3H"}, {"4"}, {"A1"}},
        {"4I15/2 3/2", {"4I"}, {"4I"}, {"15"}, {"3/2"}},
        {"4I 9/2", {"4I"}, {"4I"}, {"9"}, {}},
        {"(sh) 4I9/2", {"4I"}, {"4I"}, {"9"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const LabelTokens t = tokeniseLabel(c.label);
        EXPECT_EQ(t.terms, c.terms);
        EXPECT_EQ(t.termNames, c.termNames);
        EXPECT_EQ(t.js, c.js);
        EXPECT_EQ(t.irs, c.irs);
    }
}
