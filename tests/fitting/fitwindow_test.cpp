// The fitting window's procedures on its model: the parameter table built from a parameter
// set, the fit set with its links and observed levels, the Eav-only fit, the option
// commands with their prompts, the editing of the tables and new energy sets.
#include "fitting/fitwindow.h"

#include <functional>

#include <gtest/gtest.h>

#include "states/calcrun.h"
#include "calc/realcf_readpar.h"
#include "calc/runstate.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitset.h"
#include "fitting/tablecommands.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "states/states_shared.h"
#include "fitrun_fixture.h"

using namespace fitting;

namespace {

// A parameter set as the calculation programs leave it: Racah E^k electrostatics, the 15
// other free-ion parameters by slot, B20, B40, B43.
void setParameterSet(FitSet& fset, CalcRun& crun) {
    // The reset comes first so that it cannot wipe the values assigned below; tests that need
    // another run type change it after this function has returned.
    resetParameterSet(crun);
    // Entry 0 is a filler, since the slots count from 1 and names[d] has to line up with
    // otherfipnames(d).
    const char* names[] = {"", "ALPHA", "BETA", "GAMMA", "T2", "T3", "T4", "T6", "T7", "T8",
                           "M0", "M2", "M4", "P2", "P4", "P6"};
    for (int d = 1; d <= 15; ++d) {
        // Names are padded to five characters, which is why the table test expects "M2   " with
        // three trailing blanks.
        crun.otherfipnames(d) = fixedText(names[d], 5);
        crun.otherfip(d) = 10.0 * d;
    }
    crun.otherfip(10) = 0;  // M0 of 0: fixed; M2 links to it with the default factor
    crun.freeIonParams(1) = 0;
    crun.freeIonParams(2) = 1;  // E1
    crun.freeIonParams(3) = 0;
    crun.freeIonParams(4) = 0;
    crun.freeIonParams(5) = 880;
    crun.islatertype = 0;
    // These counts fix the row numbers used throughout the tests: 5 major rows, then slot d on row
    // 5 + d up to row 20, then the crystal-field terms from row 21. M0 in slot 10 is therefore row
    // 15, and M2 is row 16.
    crun.nmajorFIP = 5;
    crun.nminorFIP = 15;
    crun.nFIP = 20;
    crun.iT2prime = 0;
    crun.icubiccf = 0;
    crun.inputs.useSCCF = crun.inputs.useLCCF = crun.inputs.useOCCF = crun.inputs.useCCF = 0;
    crun.ncfterms = 3;
    // The second and third fields give the name and the fourth the value: 2, 0, 300 is B20 = 300.
    // B43 = 500 over B40 = 1000 is the source of the factor 0.5 in the link test.
    crun.CFterms(1) = ruvRecord{1, 2, 0, 300, 0, 0, 0, 0};
    crun.CFterms(2) = ruvRecord{2, 4, 0, 1000, 0, 0, 0, 0};
    crun.CFterms(3) = ruvRecord{3, 4, 3, 500, 0, 0, 0, 0};
    crun.icalctype = 10;
    crun.nelectrons = 3;
    fset.maxdifflevels = 0;
}

// nlev Kramers doublets 100 cm^-1 apart.
void setStates(CalcRun& crun, int nlev, int deg = 2) {
    crun.nbasis = static_cast<Int16>(nlev * deg);
    crun.nstatesused = crun.nstates();
    crun.levelrecords.redim(1, crun.nbasis);
    for (int i = 1; i <= crun.nstates(); ++i) {
        // The division is between integers, so the states of one level share an energy: with deg =
        // 2, states 1 and 2 lie at 0, states 3 and 4 at 100, and state 11 at 500.
        crun.levelrecords.write()(i).energy = 100.0 * ((i - 1) / deg);
        crun.levelrecords.write()(i).ndeg = static_cast<Int16>(deg);
        // J = 7/2 on each state gives 2J + 1 = 8, the weight the free-ion part of the Eav test
        // relies on.
        crun.levelrecords.write()(i).comps[1].J = 3.5;
    }
}

// The fitting window's model built on `fset` and `crun`.
struct Window {
    CFfitModel w;
    // The parameter set and the states must be in place before the two tables are drawn from them.
    // Only the model is kept here; the fit set and the run stay the caller's and must be the same
    // ones passed to the procedures afterwards.
    Window(FitSet& fset, CalcRun& crun) {
        designState(w);
        setParameterSet(fset, crun);
        setStates(crun, 10);
        initialgridBkq(fset, crun, w, "Nd3+:test");
        initialgrid2energies(crun, w);
    }
};

TEST(FitParameterTable, BuildsRowsBySlotWithDefaultsAndStatisticsRows) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    FitTable& g = x.w.Grid1;
    // 5 major and 15 other free-ion parameters plus 3 crystal-field terms make 23. The table adds
    // the heading row 0 and the two statistics rows 24 and 25, hence 26 rows.
    EXPECT_EQ(crun.nPar, 23);
    EXPECT_EQ(g.rows(), 26);
    EXPECT_EQ(crun.icalctype, 10) << "drawing the table leaves the run-type code";
    EXPECT_EQ(fset.ncfpar, 3);
    EXPECT_EQ(g.text(2, pgrid::Name), "Slater F^2");
    // Racah E1 = 1 in Slater F^k form.
    EXPECT_NEAR(*g.number(2, pgrid::Initial), 225.0 / 42.0, 1e-12);
    // With E1 = 1 and E2 = E3 = 0 only the E1 share of each Slater integral is left: 1089/77 =
    // 14.14286 and 184041/25/462 = 15.93429. The decimals below repeat the check without the
    // fractions, so a slip in one form would show against the other.
    EXPECT_NEAR(crun.parvalues(3), 1089.0 / 77.0, 1e-12);
    EXPECT_NEAR(crun.parvalues(4), 184041.0 / 25.0 / 462.0, 1e-12);
    EXPECT_NEAR(crun.parvalues(2), 5.35714, 5e-6);
    EXPECT_NEAR(crun.parvalues(3), 14.14286, 5e-6);
    EXPECT_NEAR(crun.parvalues(4), 15.93429, 5e-6);
    // M2, M4, P4, P6 linked on their slots.
    for (int d : {11, 12, 14, 15}) EXPECT_EQ(g.text(5 + d, pgrid::Opt), "-1") << d;
    EXPECT_EQ(g.text(16, pgrid::Name), "M2   ");
    EXPECT_EQ(g.text(15, pgrid::Opt), "0");   // M0 = 0 starts fixed
    // Eav and M0 are both 0, yet only M0 starts fixed: the rule that a zero value is not fitted
    // does not reach row 1.
    EXPECT_EQ(g.text(1, pgrid::Opt), "1");    // Eav = 0 stays free
    EXPECT_EQ(g.text(21, pgrid::Name), "B20");
    EXPECT_EQ(g.text(23, pgrid::Name), "B43");
    EXPECT_EQ(g.text(24, pgrid::Name), "N \\ Np");
    EXPECT_EQ(g.text(25, pgrid::Name), "RMS Dev.|S.E.");
    EXPECT_EQ(g.text(25, pgrid::Opt), "--");
    EXPECT_TRUE(g.bold(24, 3));
    EXPECT_EQ(x.w.label1, "Fit for Nd3+:test");
    EXPECT_EQ(x.w.Grid2.text(0, egrid::J), "2J");
}

// The arguments are free ion, fold, n and l. A free-ion run, or l = 2, is on even at n = 5000. For
// l = 3 the answer depends on the fold: fold 1 is on at 200 and off at 400, fold 2 is still on at
// 364, and fold 0 is already off at 252. The cases do not pin down the exact limits in between.
TEST(FitParameterTable, AutomaticUpdateRule) {
    struct Case { bool freeIon; int fold; int n; double l; bool on; } cases[] = {
        {false, 1, 200, 3, true}, {false, 1, 400, 3, false}, {false, 2, 364, 3, true},
        {false, 0, 252, 3, false}, {false, 1, 5000, 2, true}, {true, 1, 5000, 3, true},
    };
    for (const auto& c : cases) EXPECT_EQ(automaticUpdateRule(c.freeIon, c.fold, c.n, c.l), c.on) << c.n;
}

TEST(FitSet, LinksTakeTheirDefaultMastersAndFactors) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    // Starting from 2 makes the check for 0 meaningful: it passes only if initcffit has written
    // the result itself.
    Int16 ok = 2;
    initcffit(fset, crun, x.w, ok);
    EXPECT_EQ(ok, 0);
    // M2 (row 16) follows M0 (row 15), whose Initial is 0: factor 0.56.
    EXPECT_EQ(fset.parLink(16).ilink, -1);
    // For a linked row ifitpar holds the row of its master, here 15 for M0.
    EXPECT_EQ(fset.parLink(16).ifitpar, 15);
    EXPECT_DOUBLE_EQ(fset.parLink(16).factor, 0.56);
    EXPECT_EQ(x.w.Grid1.text(16, 0), "M2->M0");
    // With Initial 2 for M0 and 1 for M2: factor 0.5.
    x.w.Grid1.setText(15, pgrid::Initial, "2");
    // The factor is the follower's Initial over the master's, 1 / 2 = 0.5. The 0.56 above is used
    // only because a master of 0 allows no ratio.
    x.w.Grid1.setText(16, pgrid::Initial, "1");
    initcffit(fset, crun, x.w, ok);
    EXPECT_DOUBLE_EQ(fset.parLink(16).factor, 0.5);
    // B43 linked with -1 follows B40 by the ratio of the Initial values.
    x.w.Grid1.setText(23, pgrid::Opt, "-1");
    // An option of -1 asks for the default master, which for B43 on row 23 is B40 on row 22; 500 /
    // 1000 gives 0.5.
    initcffit(fset, crun, x.w, ok);
    EXPECT_EQ(fset.parLink(23).ifitpar, 22);
    EXPECT_DOUBLE_EQ(fset.parLink(23).factor, 0.5);
    // Free rows are listed in row order.
    EXPECT_EQ(fset.freeParIndex(1), 1);
    // This goes from position 2 in the list to its row and back: ifitpar of that free row gives 2
    // again.
    EXPECT_EQ(fset.parLink(fset.freeParIndex(2)).ifitpar, 2);
}

TEST(FitSet, LinksThatCannotHoldMakeTheirRowsFixedWithAMessage) {
    FitSet fset;
    CalcRun crun;
    // Message boxes raised by the link checks are recorded here instead of waiting for a user, so
    // the test can read their titles and texts.
    platform::ScopedScriptedPrompts p;
    Window x(fset, crun);
    FitTable& g = x.w.Grid1;
    // An option of -N links a row to row N, while -1 is kept for the default master. Beta and
    // Gamma are slots 2 and 3, so they stand on rows 7 and 8 and point at each other.
    g.setText(7, pgrid::Opt, "-8");   // Beta -> Gamma
    g.setText(8, pgrid::Opt, "-7");   // Gamma -> Beta: a circle
    g.setText(9, pgrid::Opt, "-24");  // a statistics row
    g.setText(6, pgrid::Opt, "-1");   // Alpha has no default master
    Int16 ok = 2;
    initcffit(fset, crun, x.w, ok);
    // Links that cannot hold do not make the set-up fail. The result is still 0, and each such row
    // is turned to fixed both in the table and in parLink, so the two agree.
    EXPECT_EQ(ok, 0);
    for (int r : {6, 7, 8, 9}) {
        EXPECT_EQ(g.text(r, pgrid::Opt), "0") << r;
        EXPECT_EQ(fset.parLink(r).ilink, 0) << r;
    }
    ASSERT_FALSE(p.script.shown().empty());
    EXPECT_EQ(p.script.shown().back().title, "Error in parameter setting");
    // A self-link: its own message, fixed.
    g.setText(10, pgrid::Opt, "-10");
    // Emptied so that front() below is the first message of this second call and not one left from
    // the links above.
    p.script.clear();
    initcffit(fset, crun, x.w, ok);
    EXPECT_EQ(g.text(10, pgrid::Opt), "0");
    EXPECT_NE(p.script.shown().front().text.find("to itself"), std::string::npos);
}

TEST(FitSet, ObservedLevelsAreTheRowsWithANumberAndAValidState) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    FitTable& g = x.w.Grid2;
    // Three of the seven rows count. [103] and U are not plain numbers, 410 has the fractional
    // state 3.5, and 600 names state 99 where only 20 exist. Rows 1, 4 and 6 remain and become
    // entries 1, 2 and 3.
    struct Row { const char* obs; const char* err; const char* st; const char* calc; } rows[] = {
        {"0", "0", "1", "0"}, {"[103]", "1", "3", "100"}, {"U", "1", "5", "200"}, {"303", "5", "7", "300"},
        {"410", "0", "3.5", "400"}, {"505", "-2", "11", "500"}, {"600", "1", "99", "0"},
    };
    // Row 0 holds the headings, so seven levels need eight rows.
    g.setRows(8);
    for (int i = 0; i < 7; ++i) {
        g.setText(i + 1, egrid::Obs, rows[i].obs);
        g.setText(i + 1, egrid::Error, rows[i].err);
        g.setText(i + 1, egrid::State, rows[i].st);
        g.setText(i + 1, egrid::Calc, rows[i].calc);
    }
    fset.redimObservedEnergies(7);
    Int16 ok = 2;
    initcffit(fset, crun, x.w, ok);
    ASSERT_EQ(fset.nobsrows, 3);
    EXPECT_EQ(fset.obsstate(1), 1);
    EXPECT_EQ(fset.obserror(1), 1.0);       // error 0 read as 1
    // Observed and calculated are both 0, so the difference of 0 is raised to the error of 1.
    EXPECT_EQ(fset.calcobsdiff(1), 1.0);    // floored at the error
    EXPECT_EQ(fset.obsstate(2), 7);
    EXPECT_DOUBLE_EQ(fset.calcobsdiff(2), 5.0);  // 3 away, error 5
    EXPECT_EQ(fset.obsstate(3), 11);
    // A negative error keeps its sign, because the sign marks a level measured relative to another
    // one, which obsrefstate names.
    EXPECT_EQ(fset.obserror(3), -2.0);
    // The row of 410 lies nearer but is passed over for its invalid state, so the reference is the
    // row of 303 with state 7.
    EXPECT_EQ(fset.obsrefstate(3), 7);      // the nearest row above with positive error and state
    EXPECT_DOUBLE_EQ(fset.calcobsdiff(3), 5.0);
}

TEST(FitSet, StateNumbersAndBrackets) {
    CalcRun crun;
    setStates(crun, 5);
    // Five doublets give states 1 to 10, so 10 is the last one accepted and 11 is refused. A state
    // may miss a whole number slightly, as 3.0004 does, but 2.5 is too far off.
    struct Case { const char* v; bool ok; } cases[] = {{"3", true}, {"3.0004", true}, {"2.5", false}, {"0", false},
                                                       {"abc", false}, {"11", false}, {"10", true}, {"", false}};
    for (const auto& c : cases) EXPECT_EQ(checkstate(crun, c.v), c.ok) << c.v;
    EXPECT_EQ(togglebrackets("1234.5"), "[1234.5]");
    EXPECT_EQ(togglebrackets("[1234.5]"), "1234.5");
    // Brackets go only round a number: the mark for an unobserved level and an empty cell come
    // back unchanged.
    EXPECT_EQ(togglebrackets("U"), "U");
    EXPECT_EQ(togglebrackets(""), "");
}

TEST(EavFit, WeighsLevelsByDegeneracyOrByTwoJPlusOne) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    // Three single states at 0, 100 and 200 replace the doublets, so that each can be given a
    // degeneracy of its own.
    setStates(crun, 3, 1);
    crun.levelrecords.write()(1).ndeg = 2;
    crun.levelrecords.write()(2).ndeg = 4;
    crun.levelrecords.write()(2).energy = 100;
    FitTable& g = x.w.Grid2;
    g.setRows(4);
    g.setText(1, egrid::Obs, "10");
    g.setText(1, egrid::State, "1");
    g.setText(2, egrid::Obs, "95");
    g.setText(2, egrid::State, "2");
    g.setText(3, egrid::Obs, "999");
    g.setText(3, egrid::State, "3");
    g.setText(3, egrid::Error, "-1");  // relative: not counted
    // Level 1 is 10 too low with weight 2, level 2 is 5 too high with weight 4: (2 * 10 - 4 * 5) /
    // 6 = 0. Unweighted the mean shift would be 2.5, so the 0 shows that the degeneracies are
    // used.
    EXPECT_DOUBLE_EQ(fitEav(fset, crun, x.w), 0.0);
    // Free ion: J = 7/2 weighs 8, so one level alone sets the shift.
    crun.icalctype = 55;
    g.setRows(2);
    // Eav goes back to 0 so that the 10 found below is the shift alone. The same shift is added to
    // the level energies, which takes level 1 from 0 to 10.
    crun.parvalues(1) = 0;
    EXPECT_DOUBLE_EQ(fitEav(fset, crun, x.w), 10.0);
    EXPECT_DOUBLE_EQ(crun.parvalues(1), 10.0);
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).energy, 10.0);
    EXPECT_EQ(x.w.Grid1.text(1, pgrid::Final), "10.00");
    // A positive Eav with a shift above a tenth of the span stays, and so do the levels.
    crun.parvalues(1) = 5000;
    // Level 1 now stands at 10, so 500 asks for a shift of 490, while the levels span only about
    // 200 and a tenth of that is about 20.
    g.setText(1, egrid::Obs, "500");
    fitEav(fset, crun, x.w);
    EXPECT_DOUBLE_EQ(crun.parvalues(1), 5000.0);
    EXPECT_DOUBLE_EQ(crun.levelrecords(1).energy, 10.0);
}

TEST(EavFit, TheCommandFreesEavAndAsksForANewInitialisation) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    x.w.Grid1.setText(1, pgrid::Opt, "0");
    // Called directly, fitEav respects a fixed Eav; only the menu command sets row 1 to free, and
    // it then puts fitStep to 1 so that the next fit is initialised again.
    fitEav(fset, crun, x.w);
    EXPECT_EQ(x.w.Grid1.text(1, pgrid::Opt), "0");  // an automatic call keeps it fixed
    mnusetfitEav_Click(fset, crun, x.w);
    EXPECT_EQ(x.w.Grid1.text(1, pgrid::Opt), "1");
    EXPECT_EQ(x.w.mnusetFitEav.tag, "0");
    EXPECT_EQ(crun.fitStep, 1);
}

TEST(NewEnergySet, OneUnobservedRowPerLevel) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    setStates(crun, 26, 2);
    // A limit above the number of levels has no effect: the 26 doublets give 26 rows and the
    // heading.
    x.w.optionsmaxnolevels.tag = "150";
    buildNewEnergySet(crun, x.w, true);
    FitTable& g = x.w.Grid2;
    ASSERT_EQ(g.rows(), 27);
    // Each row takes the first state of its doublet: 1, 3, 5 and so on up to 51.
    for (int i = 1; i <= 26; ++i) EXPECT_EQ(g.text(i, egrid::State), std::to_string(2 * i - 1));
    // Only the lowest level starts with an observed energy, 0; the others are marked U and so take
    // no part in a fit until a number is entered.
    EXPECT_EQ(g.text(1, egrid::Obs), "0");
    EXPECT_EQ(g.text(2, egrid::Obs), "U");
    EXPECT_EQ(g.text(2, egrid::Error), "1");
    // A limit of 0 is replaced by the number of states, 52. That still covers all 26 levels,
    // whereas the limit of 3 below leaves three rows and the heading.
    x.w.optionsmaxnolevels.tag = "0";
    buildNewEnergySet(crun, x.w, true);
    EXPECT_EQ(x.w.optionsmaxnolevels.tag, "52");
    EXPECT_EQ(g.rows(), 27);
    x.w.optionsmaxnolevels.tag = "3";
    buildNewEnergySet(crun, x.w, true);
    EXPECT_EQ(g.rows(), 4);
}

TEST(FitOptions, NumberEntriesAreClampedAndCancelKeepsTheSetting) {
    FitSet fset;
    CalcRun crun;
    platform::ScopedScriptedPrompts p;
    Window x(fset, crun);
    CFfitModel& w = x.w;
    w.optionsnearlymatchpercent.tag = "75";
    // The percentage is held between 0 and 100: 150 becomes 100, -5 becomes 0, and 62.5 is kept
    // with its fraction.
    struct Case { const char* entry; const char* tag; } pct[] = {{"150", "100"}, {"-5", "0"}, {"62.5", "62.5"}};
    for (const auto& c : pct) {
        // The answer has to be queued before the click, because the command asks for it while it
        // runs.
        p.script.pushInput(std::string(c.entry));
        optionsnearlymatchpercent_Click(w);
        EXPECT_EQ(w.optionsnearlymatchpercent.tag, c.tag);
    }
    EXPECT_EQ(w.optionsnearlymatchpercent.caption, "Percent for AutoMatch: 62.5%");
    // An empty optional stands for Cancel, which differs from an empty or wrong entry: the former
    // tag stays.
    p.script.pushInput(std::nullopt);
    optionsnearlymatchpercent_Click(w);
    EXPECT_EQ(w.optionsnearlymatchpercent.tag, "62.5");
    // Here the lower bound is 1, so -3 and 0 both become 1.
    struct Case2 { const char* entry; const char* tag; } rms[] = {{"-3", "1"}, {"0", "1"}, {"12", "12"}};
    for (const auto& c : rms) {
        p.script.pushInput(std::string(c.entry));
        optionsrefrmsdev_Click(w);
        EXPECT_EQ(w.optionsrefrmsdev.tag, c.tag);
    }
    p.script.pushInput(std::nullopt);
    optionsrefrmsdev_Click(w);
    EXPECT_EQ(w.optionsrefrmsdev.tag, "12");
    p.script.pushInput(std::string("1.4"));
    optionsadoptionratio_Click(w);
    EXPECT_EQ(w.optionsadoptionratio.tag, "1");
    p.script.pushInput(std::string("abc"));
    optionsmaxnolevels_Click(fset, crun, w);
    EXPECT_EQ(p.script.shown().back().text, "Invalid max. number of levels ->abc");
    // Cancel is no entry: the value stays and no error is shown.
    const auto shownBefore = p.script.shown().size();
    const Int16 levelsBefore = fset.maxdifflevels;
    p.script.pushInput(std::nullopt);
    optionsmaxnolevels_Click(fset, crun, w);
    ASSERT_EQ(p.script.shown().size(), shownBefore + 1);   // the input box alone
    EXPECT_TRUE(p.script.shown().back().isInput);
    EXPECT_EQ(fset.maxdifflevels, levelsBefore);
    p.script.pushInput(std::string("5"));
    mnuoptionsaccuracy_Click(crun, w);
    EXPECT_DOUBLE_EQ(crun.inputs.propaccuracy, 1e-5);
    // An entry of 0 means no limit on the iterations, which the caption shows as Infinity.
    p.script.pushInput(std::string("0"));
    mnuoptionsmaxiteration_Click(w);
    EXPECT_EQ(w.mnuoptionsmaxiteration.caption, "Max. Number of Iteration: Infinity");
}

// Every number box of the fitting window judges its answer by the rule of number fields: a number
// nearer to 0 than a field holds, or past its bound, however spelt, is no number there (the box
// does what it does with any answer that is no number), never 0 or an infinity.
TEST(FitOptions, ANumberBoxJudgesItsAnswerByTheRuleOfNumberFields) {
    FitSet fset;
    CalcRun crun;
    platform::ScopedScriptedPrompts p;
    Window x(fset, crun);
    CFfitModel& w = x.w;
    // The settings start at known values that differ from 3, so that the entry of 3 at the end of
    // the loop must show as a change.
    w.optionsnearlymatchpercent.tag = "75";
    w.optionsrefrmsdev.tag = "12";
    w.optionsadoptionratio.tag = "0.7";
    w.mnuoptionsconvergencelimit.tag = "0.001";
    w.mnuoptionsmaxiteration.tag = "50";
    w.mnuoptionsSDMP.tag = "0.5";
    fset.gfitweight = 2;
    fset.maxdifflevels = 7;
    w.optionsmaxnolevels.tag = "7";
    crun.inputs.propaccuracy = 1e-5;
    // One entry per number box: click runs the command and state returns the setting it governs as
    // text, so one loop can compare boxes of different types. The functions refer to the local
    // model, fit set and run, which outlive the list.
    struct Box {
        const char* what;
        std::function<void()> click;
        std::function<std::string()> state;
    };
    const Box boxes[] = {
        {"nearly-match percent", [&] { optionsnearlymatchpercent_Click(w); }, [&] { return w.optionsnearlymatchpercent.tag; }},
        {"reference RMS deviation", [&] { optionsrefrmsdev_Click(w); }, [&] { return w.optionsrefrmsdev.tag; }},
        {"adoption ratio", [&] { optionsadoptionratio_Click(w); }, [&] { return w.optionsadoptionratio.tag; }},
        {"property accuracy", [&] { mnuoptionsaccuracy_Click(crun, w); }, [&] { return std::to_string(crun.inputs.propaccuracy); }},
        {"convergence limit", [&] { mnuoptionsconvergencelimit_Click(w); }, [&] { return w.mnuoptionsconvergencelimit.tag; }},
        {"iterations", [&] { mnuoptionsmaxiteration_Click(w); }, [&] { return w.mnuoptionsmaxiteration.tag; }},
        {"factor of the change", [&] { mnuoptionsSDMP_Click(w); }, [&] { return w.mnuoptionsSDMP.tag; }},
        {"g-fit weight", [&] { mnuoptionsweightgfit_Click(fset, w); },
         [&] { return std::to_string(fset.gfitweight) + (w.mnuoptionsweightgfit.checked ? " auto" : ""); }},
        {"different levels", [&] { optionsmaxnolevels_Click(fset, crun, w); }, [&] { return std::to_string(fset.maxdifflevels); }},
        {"label weights", [&] { mnucheckstatelabelsSettings_Click(fset, crun, w); },
         [&] { return std::to_string(fset.weightSL) + " " + std::to_string(fset.weightJ) + " " + std::to_string(fset.weightIR); }},
        {"rows to add", [&] { mnueditaddmultiplerows_Click(w.Grid2); }, [&] { return std::to_string(w.Grid2.rows()); }},
    };
    // The words cover both ends of the range. 1e-400 is too small for a double in any spelling,
    // with D or written out in full; 1e-310 is below the smallest normal double. 1e400 is too
    // large for a double, while 1e39 fits one but exceeds a single-precision number, which ends
    // near 3.4e38.
    const std::string words[] = {"1e-400", "1d-400", "0." + std::string(400, '0') + "1", "1e-310", "-1e-400", "1e400", "1e39"};
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.what);
        for (const std::string& word : words) {
            // The word written out in full has 403 characters, so the trace shows only its
            // beginning.
            SCOPED_TRACE(word.substr(0, 12));
            const std::string before = b.state();
            p.script.pushInput(word);
            b.click();
            EXPECT_EQ(b.state(), before);
            p.script.clear();
        }
        // A number of the field's range is taken.
        const std::string before = b.state();
        // This guards against a box that passes the loop above by refusing everything.
        p.script.pushInput(std::string("3"));
        b.click();
        EXPECT_NE(b.state(), before);
        p.script.clear();
    }
}

TEST(FitOptions, LabelChecksAndUserWeights) {
    FitSet fset;
    CalcRun crun;
    platform::ScopedScriptedPrompts p;
    Window x(fset, crun);
    CFfitModel& w = x.w;
    FitLoadContext ctx;
    loadDefaults(fset, crun, w, ctx);
    w.gridEventsOn = -1;
    mnucheckJlabels_Click(fset, w);
    // The click switches only the effective weight and leaves weightJ at 100, which is how the
    // second click can bring the weighting back.
    EXPECT_EQ(fset.effweightJ, 0);
    EXPECT_EQ(fset.weightJ, 100);
    mnucheckJlabels_Click(fset, w);
    EXPECT_EQ(fset.effweightJ, 100);
    // The whole answer is read: a word that is no number (it was taken as 0, a minus sign U+2212
    // too) or a fourth word refuses it naming the box and the word, the weightings kept.
    for (const char* refused : {"x 50", "\xE2\x88\x92" "50 100 0", "20 80 5 7", "1,234.5", "1e5.5 1 1"}) {
        p.script.clear();
        p.script.pushInput(std::string(refused));
        mnucheckstatelabelsSettings_Click(fset, crun, w);
        EXPECT_EQ(fset.weightSL, 30) << refused;
        EXPECT_EQ(fset.weightJ, 100) << refused;
        EXPECT_EQ(fset.weightIR, 150) << refused;
        ASSERT_FALSE(p.script.shown().empty());
        // rfind with position 0 tests whether the message begins with the name of the box.
        EXPECT_EQ(p.script.shown().back().text.rfind("Weighting in Automatch", 0), 0u) << p.script.shown().back().text;
    }
    // Fewer than three words are accepted: they replace the weights from the left, and the third
    // stays at 150.
    p.script.pushInput(std::string("20 80"));
    mnucheckstatelabelsSettings_Click(fset, crun, w);
    EXPECT_EQ(fset.weightSL, 20);
    EXPECT_EQ(fset.weightJ, 80);
    EXPECT_EQ(fset.weightIR, 150);
    p.script.pushInput(std::string("20 80 5"));
    mnucheckstatelabelsSettings_Click(fset, crun, w);
    EXPECT_EQ(fset.weightIR, 5);
    p.script.pushInput(std::nullopt);
    mnucheckstatelabelsSettings_Click(fset, crun, w);
    // Cancel leaves the tag as the last accepted answer wrote it.
    EXPECT_EQ(w.mnucheckstatelabelsSettings.tag, "20 80 5");
}

TEST(ParameterEditing, DoubleClicksCycleOptionsAndCaptionsShowLinks) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    FitTable& g = x.w.Grid1;
    // M4 has a default master, so its options run through three states, free, fixed and linked.
    // Row 2 further down only alternates between free and fixed.
    g.row = 17;  // M4
    g.setText(17, pgrid::Opt, "1");
    std::vector<std::string> seen;
    for (int i = 0; i < 3; ++i) {
        Grid1_DblClick(crun, x.w);
        seen.push_back(g.text(17, pgrid::Opt));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "-1", "1"}));
    g.row = 2;
    Grid1_DblClick(crun, x.w);
    EXPECT_EQ(g.text(2, pgrid::Opt), "0");
    Grid1_DblClick(crun, x.w);
    EXPECT_EQ(g.text(2, pgrid::Opt), "1");
    g.setText(3, pgrid::Opt, "-1");
    // The caption follows the option cell: a link adds an arrow and the master's name, and setting
    // the row free takes them away again.
    checkparametercaption(crun, x.w, 3);
    EXPECT_EQ(g.text(3, 0), "Slater F^4->F^2");
    g.setText(3, pgrid::Opt, "1");
    checkparametercaption(crun, x.w, 3);
    EXPECT_EQ(g.text(3, 0), "Slater F^4");
    // A link to a chosen row such as -3 goes on to 1, just as the default link -1 does.
    EXPECT_EQ(cyclicGridCell("-3"), 1);
    EXPECT_EQ(cyclicGridCell("2"), -1);
    // Typing into Final_fit marks both Tags; Backspace removes the last character.
    g.row = 5;
    g.col = pgrid::Final;
    g.setText(5, pgrid::Final, "");
    Grid1_KeyPress(x.w, '1');
    Grid1_KeyPress(x.w, '2');
    // 8 is the character code of Backspace, so typing 1 and 2 and then deleting leaves "1".
    Grid1_KeyPress(x.w, 8);
    EXPECT_EQ(g.text(5, pgrid::Final), "1");
    EXPECT_EQ(x.w.tag, "Edited");
    EXPECT_EQ(g.tag, "Edited");
}

TEST(EnergyEditing, DoubleClickWithholdsAndRestoresALevel) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    FitTable& g = x.w.Grid2;
    g.setRows(2);
    g.setText(1, egrid::Obs, "1234.5");
    g.row = 1;
    // A double click in the label column acts on the observed energy of the row, adding or
    // removing the brackets that keep initcffit from counting it. In the error column it changes
    // the sign instead, which makes the level relative.
    g.col = egrid::Label;
    Grid2_DblClick(x.w);
    EXPECT_EQ(g.text(1, egrid::Obs), "[1234.5]");
    EXPECT_EQ(g.fore(1, egrid::Obs), kFitGrey);
    Grid2_DblClick(x.w);
    EXPECT_EQ(g.text(1, egrid::Obs), "1234.5");
    EXPECT_EQ(g.fore(1, egrid::Obs), kFitBlack);
    g.col = egrid::Error;
    g.setText(1, egrid::Error, "2");
    Grid2_DblClick(x.w);
    EXPECT_EQ(g.text(1, egrid::Error), "-2");
}

}  // namespace

namespace {

TEST(FitSet, ReadsTheFullValueUnlessTheUserTypedIntoTheCell) {
    FitSet fset;
    CalcRun crun;
    Window x(fset, crun);
    FitTable& g = x.w.Grid1;
    // The cell shows 5.357 but holds 5.357142..., and the set-up has to read the latter, or each
    // pass through the table would round the parameter.
    g.setNumber(2, pgrid::Final, 225.0 / 42.0, "5.357");
    Int16 ok = 2;
    initcffit(fset, crun, x.w, ok);
    EXPECT_DOUBLE_EQ(crun.parvalues(2), 225.0 / 42.0);
    g.row = 2;
    g.col = pgrid::Final;
    // The key is added to the shown text, giving 5.3571, and the full value beside it no longer
    // counts.
    Grid1_KeyPress(x.w, '1');  // the user types: the text now holds
    initcffit(fset, crun, x.w, ok);
    EXPECT_DOUBLE_EQ(crun.parvalues(2), 5.3571);
}

TEST(FitParameterTable, FreeIonRunsFixTheCrystalFieldRowsAndHideTheIrColumn) {
    FitSet fset;
    CalcRun crun;
    CFfitModel w;
    designState(w);
    setParameterSet(fset, crun);
    setStates(crun, 10);
    // The run type is set after setParameterSet, which puts it to 10, and before the tables are
    // drawn. The Window helper does both in one go, so this test builds its model by hand.
    crun.icalctype = 15;
    initialgridBkq(fset, crun, w, "");
    initialgrid2energies(crun, w);
    EXPECT_EQ(crun.icalctype, 15) << "drawing the table leaves the run-type code";
    // The three terms have values other than 0 and would not be fixed for being zero; the free-ion
    // run type alone fixes them.
    for (int r = 21; r <= 23; ++r) EXPECT_EQ(w.Grid1.text(r, pgrid::Opt), "0") << r;
    // The hidden column keeps a width of 1, not 0.
    EXPECT_EQ(w.Grid2.colWidth(egrid::IR), 1);
}

}  // namespace
