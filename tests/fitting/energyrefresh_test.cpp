// The energy-table refresh on the program's own levels (default.par through the real
// program): adoption of the calculated states, zero differences, one level moved by 50;
// and a refresh that fails on a bad Tag without touching the user's cells.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "fitting/automatchdriver.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "fitting/statusword.h"
#include "platform/prompt.h"
#include "states/states_shared.h"
#include "support/restore.h"

using namespace fitting;
namespace fs = std::filesystem;

namespace {

// False tells the caller to skip. Both paths are relative to the working directory, so the result
// depends on where the test program is started. crun is filled in place, and fitStep and icalctype
// are set before the request is built from it.
bool runDefaultPar(CalcRun& crun) {
    if (!fs::exists("ruv/default.par") || !fs::exists("RME")) return false;
    std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0",
                opt = "/cf";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 0;
    return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
}

// A fitting-window model as the load leaves it: nPar parameter rows and the two statistics rows.
CFfitModel fitModel(FitSet& fset, CalcRun& crun, int energyRows) {
    // Besides building the window model, this changes the shared state: it switches the three
    // label checks on in fset and sets crun.fitStep to 3. Call it after crun.nPar and
    // crun.parvalues are filled, because the loop reads parvalues(1) to parvalues(nPar). A test
    // that wants other check settings must set them after this call.
    CFfitModel w;
    // Row 0 counts too, so nPar + 3 rows are row 0, rows 1 to nPar for the parameters, and rows
    // nPar + 1 and nPar + 2 for the statistics.
    w.Grid1.setRows(crun.nPar + 3);
    for (int i = 1; i <= crun.nPar; ++i) {
        // At most four parameters carry "1"; with nPar = 2 both do.
        w.Grid1.setText(i, pgrid::Opt, i <= 4 ? "1" : "0");
        w.Grid1.setNumber(i, pgrid::Final, crun.parvalues(i), std::to_string(crun.parvalues(i)));
    }
    w.Grid1.tag = "load";
    w.Grid2.setRows(energyRows + 1);
    w.optionsadoptionratio.tag = "0.7";
    w.optionsrefrmsdev.tag = "20";
    w.optionsnearlymatchpercent.tag = "75";
    w.cmdadopt.tag = "0";
    w.mnucheckLSlabels.checked = w.mnucheckJlabels.checked = w.mnucheckir.checked = true;
    fset.checkSL = fset.checkJ = fset.checkIR = -1;
    fset.highestlevel = 0;
    fset.maxdifflevels = 364;
    crun.fitStep = 3;
    return w;
}

// Runs one refresh with the adoption tags set, then puts the two command tags back to "0" so that
// the next updateenergiesNow is a plain comparison. Grid2.tag is not put back here. The report is
// dropped, so callers judge adoption by the cells.
void adopt(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    w.cmdadopt.tag = "1";
    w.cmdupdatesv.tag = "1";
    w.Grid2.tag = "Alladopted";
    updateenergiesNow(fset, crun, w);
    w.cmdadopt.tag = "0";
    w.cmdupdatesv.tag = "0";
}

}  // namespace

TEST(EnergyRefresh, ProgramsOwnLevels) {
    FitSet fset;
    CalcRun crun;
    // Must be built before the next line, while the earlier service is still installed; a guard
    // made afterwards would find only null.
    const testsupport::RestoreSetting<platform::PromptService*> keptPrompts{platform::installedPromptService, platform::setPromptService};
    platform::setPromptService(nullptr);
    if (!runDefaultPar(crun)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    ASSERT_EQ(crun.nstates(), 364);
    // Two states share one row: 364 states give n = 182 rows.
    const int n = crun.nstates() / 2;
    CFfitModel w = fitModel(fset, crun, n);
    adopt(fset, crun, w);
    // Adoption: one row per Kramers doublet, State# 1, 3, 5, ..., labels of the states.
    for (int i = 1; i <= n; ++i) {
        // Stops at the first mismatch, because the later expectations rest on this numbering. Row
        // 182 must hold 363.
        ASSERT_EQ(w.Grid2.text(i, egrid::State), std::to_string(2 * i - 1));
        EXPECT_EQ(w.Grid2.text(i, egrid::Obs), "U");
        EXPECT_FALSE(w.Grid2.text(i, egrid::Label).empty());
    }
    // Only the first five characters are compared, since a label goes on after the term and J, as
    // in "4I9/2 G6 ".
    EXPECT_EQ(w.Grid2.text(1, egrid::Label).substr(0, 5), "4I9/2");
    // Each observed energy set to its calculated energy (value and text).
    for (int i = 1; i <= n; ++i)
        w.Grid2.setNumber(i, egrid::Obs, *w.Grid2.value(i, egrid::Calc), w.Grid2.text(i, egrid::Calc));
    // adopt has reset its command tags, so this refresh compares the energies just copied into
    // Obs, which replaced the "U" entries, with the calculated ones.
    RefreshReport rep = updateenergiesNow(fset, crun, w);
    ASSERT_TRUE(rep.completed) << rep.failure;
    EXPECT_EQ(rep.stats.nobsrows, n);
    EXPECT_LT(rep.stats.rms, 1e-4);
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.Grid2.text(i, egrid::Diff), "0");
        // Zero for the whole status word means that none of its digits carries a mark.
        EXPECT_EQ(w.Grid2.rowData(i), 0);
        EXPECT_EQ(w.Grid2.fore(i, egrid::Calc), kFitBlack);
    }
    EXPECT_EQ(fset.nobsrows, n);
    EXPECT_EQ(fset.obsstate(n), 2 * n - 1);
    // The text is the number of fitted levels, a single backslash and 4, here 182\4. The 4 agrees
    // with the four rows that fitModel marks "1" in Opt.
    EXPECT_EQ(w.Grid1.text(crun.nPar + 1, pgrid::Final), std::to_string(n) + "\\4");
    EXPECT_EQ(w.label2, "Energy levels(" + std::to_string(n) + " levels)");
    EXPECT_EQ(w.gridEventsOn, -1);
    // One energy moved by 50: that row red, RMS 50 / sqrt(n).
    const int moved = 40;
    double o = *w.Grid2.number(moved, egrid::Obs) + 50;
    w.Grid2.setNumber(moved, egrid::Obs, o, std::to_string(o));
    rep = updateenergiesNow(fset, crun, w);
    ASSERT_TRUE(rep.completed);
    // Every other difference is zero, so the sum of squares is 2500 and the RMS is sqrt(2500 /
    // 182), about 3.71. The divisor is the number of levels, not reduced by the four parameters.
    EXPECT_NEAR(rep.stats.rms, 50 / std::sqrt(double(n)), 1e-3);
    EXPECT_EQ(w.Grid2.fore(moved, egrid::Calc), kFitRed);
    EXPECT_EQ(w.Grid2.fore(moved, egrid::Diff), kFitRed);
    EXPECT_EQ(codeDigitAt(static_cast<std::int32_t>(w.Grid2.rowData(moved)), 4), 2);
    // The neighbouring row shows that the mark stays with the moved level.
    EXPECT_EQ(w.Grid2.fore(moved + 1, egrid::Calc), kFitBlack);
    EXPECT_EQ(w.Grid1.text(crun.nPar + 2, pgrid::Final), deviationText(rep.stats.rms));

    // Two State# swapped: AutoMatch puts them back.
    std::string a = w.Grid2.text(10, egrid::State), b = w.Grid2.text(11, egrid::State);
    // Row 10 held 19 and row 11 held 21. Only the State# cells change places; labels and observed
    // energies stay where they were.
    w.Grid2.setText(10, egrid::State, b);
    w.Grid2.setText(11, egrid::State, a);
    AutoMatchReport am = autoMatchLevels(fset, crun, w);
    EXPECT_EQ(am.unassigned, 0);
    EXPECT_EQ(w.Grid2.text(10, egrid::State), a);
    EXPECT_EQ(w.Grid2.text(11, egrid::State), b);
    // This also covers row 40, whose observed energy is still 50 away from its level: it must keep
    // State# 79.
    for (int i = 1; i <= n; ++i) ASSERT_EQ(w.Grid2.text(i, egrid::State), std::to_string(2 * i - 1)) << i;
}

TEST(EnergyRefresh, FailureLeavesUserCellsAndEventsOn) {
    FitSet fset;
    CalcRun crun;
    platform::ScopedScriptedPrompts scoped;  // no service left behind, also after a failed assertion
    platform::ScriptedPrompts& prompts = scoped.script;
    // Four single states at 0, 100, 200 and 300 are built by hand, so this test needs no input
    // files. The observed 101 in row 2 lies 1 above state 2.
    crun.levelrecords.redim(1, 4);
    for (int j = 1; j <= 4; ++j) {
        crun.levelrecords.write()(j).energy = 100.0 * (j - 1);
        crun.levelrecords.write()(j).ndeg = 1;
    }
    crun.nbasis = crun.nstatesused = 4;
    crun.nPar = 2;
    crun.parvalues.redim(1, 2);
    CFfitModel w = fitModel(fset, crun, 2);
    w.Grid2.setText(1, egrid::Label, "3H4 A1");
    w.Grid2.setText(1, egrid::Obs, "0");
    w.Grid2.setText(1, egrid::State, "1");
    w.Grid2.setText(2, egrid::Obs, "101");
    w.Grid2.setText(2, egrid::State, "2");
    // Takes a copy of the text in columns 0 to State for each row below row 0. It relies on the
    // user's columns lying no further right than State; later columns may change without failing
    // the comparison.
    auto userCells = [&] {
        std::vector<std::string> v;
        for (int r = 1; r < w.Grid2.rows(); ++r)
            for (int c = 0; c <= egrid::State; ++c) v.push_back(w.Grid2.text(r, c));
        return v;
    };
    auto before = userCells();
    // The tag is text where a ratio is expected. The refresh must return a report with completed
    // false, since an escaping exception would fail the test.
    w.optionsadoptionratio.tag = "abc";
    w.cmdadopt.tag = "1";
    RefreshReport rep = updateenergiesNow(fset, crun, w);
    EXPECT_FALSE(rep.completed);
    // An assertion, because the next line indexes the first prompt.
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, "Update Energies Error!!");
    EXPECT_EQ(userCells(), before);
    // Events and redrawing must be on after a failed refresh as well as after a completed one.
    EXPECT_EQ(w.gridEventsOn, -1);
    EXPECT_TRUE(w.Grid2.redraw);
    // A State# beyond every state (and beyond 16 bits) is reported, not a failure.
    prompts.clear();
    // Undoes the failure setup, so that the State# written below is the only bad entry.
    w.optionsadoptionratio.tag = "0.7";
    w.cmdadopt.tag = "0";
    w.Grid2.setText(2, egrid::State, "40000");
    // The snapshot is taken again because the State# cell has just been edited.
    before = userCells();
    rep = updateenergiesNow(fset, crun, w);
    EXPECT_TRUE(rep.completed);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].title, "State numbers - Check error");
    EXPECT_EQ(prompts.shown()[0].text, "The following states are out of range:  40000");
    EXPECT_EQ(userCells(), before);
    EXPECT_EQ(w.Grid2.fore(2, egrid::State), kFitRed);
    EXPECT_EQ(w.gridEventsOn, -1);
}

namespace {
// n states in Kramers doublets 10 apart, all of term 1 (4I) with J = 9/2.
void syntheticDoublets(CalcRun& crun, int n) {
    // Callers pass an even n; an odd one would leave the last state without a partner.
    crun.levelrecords.redim(1, n);
    crun.LSterms(1).label = "4I  ";
    crun.Jmultiplets(1).label = "4I9/2     ";
    for (int j = 1; j <= n; ++j) {
        levelRecord& r = crun.levelrecords.write()(j);
        r = levelRecord{};
        // Integer division pairs the states: j = 1 and 2 give 0, j = 3 and 4 give 10, j = 7 and 8
        // give 30.
        r.energy = 10.0 * ((j - 1) / 2);
        r.ndeg = 2;
        r.ivector = static_cast<Int16>(j);
        r.irrep = "G6  ";
        // Indexes 1 point at the LSterms(1) and Jmultiplets(1) entries labelled above, so the
        // numbers and labels must be kept in step.
        r.comps[1].iterm = 1;
        r.comps[1].imultiplet = 1;
        r.comps[1].J = 4.5f;
        r.compre[1] = 1.0f;
    }
    crun.nbasis = crun.nstatesused = static_cast<Int16>(n);
    crun.nelectrons = 3;
    crun.nPar = 2;
    crun.parvalues.redim(1, 2);
    crun.levelfiterrors.redim(0, 0);
}
}  // namespace

TEST(EnergyRefresh, AdoptGivesEachRowTheNextLevel) {
    FitSet fset;
    CalcRun crun;
    const testsupport::RestoreSetting<platform::PromptService*> keptPrompts{platform::installedPromptService, platform::setPromptService};
    platform::setPromptService(nullptr);
    syntheticDoublets(crun, 52);
    CFfitModel w = fitModel(fset, crun, 26);
    adopt(fset, crun, w);
    for (int i = 1; i <= 26; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.Grid2.text(i, egrid::State), std::to_string(2 * i - 1));
        EXPECT_EQ(w.Grid2.text(i, egrid::Label), "4I9/2 G6 ");
        EXPECT_EQ(w.Grid2.text(i, egrid::Obs), "U");
        EXPECT_EQ(w.Grid2.text(i, egrid::Error), "1");
        // The J column holds twice J, so 4.5 appears as 9.
        EXPECT_EQ(w.Grid2.text(i, egrid::J), "9");
    }
    EXPECT_EQ(w.Grid2.fore(3, egrid::Obs), kFitGrey);
}

TEST(EnergyRefresh, StateNumberChecks) {
    FitSet fset;
    CalcRun crun;
    platform::ScopedScriptedPrompts scoped;  // no service left behind, also after a failed assertion
    platform::ScriptedPrompts& prompts = scoped.script;
    syntheticDoublets(crun, 20);
    CFfitModel w = fitModel(fset, crun, 7);
    // Each entry tests one case: 5 before 3 breaks the order, 7 is repeated, "abc" is no number
    // and the last is empty.
    const char* states[7] = {"1", "5", "3", "7", "7", "abc", ""};
    for (int i = 0; i < 7; ++i) {
        w.Grid2.setText(i + 1, egrid::State, states[i]);
        w.Grid2.setText(i + 1, egrid::Obs, std::to_string(10 * i));
        w.Grid2.setText(i + 1, egrid::Label, "4I9/2 G6");
    }
    RefreshReport rep = updateenergiesNow(fset, crun, w);
    ASSERT_TRUE(rep.completed) << rep.failure;
    auto d5 = [&](int r) { return codeDigitAt(static_cast<std::int32_t>(w.Grid2.rowData(r)), 5); };
    EXPECT_EQ(w.Grid2.fore(2, egrid::State), kFitBlue);  // 5 before 3: out of order
    EXPECT_EQ(d5(2), 1);
    EXPECT_EQ(w.Grid2.fore(4, egrid::State), kFitRed);  // 7 twice
    EXPECT_EQ(w.Grid2.fore(5, egrid::State), kFitRed);
    EXPECT_EQ(d5(4), 2);
    EXPECT_EQ(d5(5), 2);
    EXPECT_EQ(w.Grid2.fore(6, egrid::State), kFitRed);  // not a number
    // The digit does not follow the colour: this red cell has 1, like the blue out-of-order one,
    // while the repeated numbers have 2.
    EXPECT_EQ(d5(6), 1);
    // Each listed entry brings its own leading space, which is why the message below has two
    // spaces after the colon.
    EXPECT_EQ(rep.outOfRange, " abc");  // the empty State# of row 7 assigns nothing: it is not named
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "The following states are out of range:  abc");
    // Rows 1 and 3 agree with their labels and lie within the RMS deviation.
    EXPECT_EQ(w.Grid2.fore(1, egrid::CalcLabel), kFitBlack);
    // Row 1 has observed 0 against calculated 0 for state 1, and its label agrees in term, J and
    // irrep.
    EXPECT_EQ(w.Grid2.fore(1, egrid::J), kFitBlack);
    EXPECT_EQ(w.Grid2.fore(1, egrid::IR), kFitBlack);
    // Rows 1 to 5 count, including the out-of-order and repeated numbers; "abc" and the empty cell
    // drop out, so 7 - 2 = 5.
    EXPECT_EQ(rep.stats.nobsrows, 5);  // every row with an accepted State# is fitted
    EXPECT_EQ(fset.nobsrows, 5);
}

// A label that disagrees in term and J is marked while the label checks are on, and the
// label pass is skipped altogether when all three checks are off.
TEST(EnergyRefresh, LabelPassFollowsTheThreeChecks) {
    FitSet fset;
    CalcRun crun;
    const testsupport::RestoreSetting<platform::PromptService*> keptPrompts{platform::installedPromptService, platform::setPromptService};
    platform::setPromptService(nullptr);
    syntheticDoublets(crun, 8);
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        // A new model for each pass keeps marks from the first out of the second; fset and crun
        // are shared.
        CFfitModel w = fitModel(fset, crun, 2);
        // Has to follow fitModel, which switches all three checks on.
        fset.checkSL = fset.checkJ = fset.checkIR = on ? -1 : 0;
        w.Grid2.setText(1, egrid::State, "1");
        w.Grid2.setText(1, egrid::Obs, "0");
        w.Grid2.setText(1, egrid::Label, "4I9/2 G6");
        w.Grid2.setText(2, egrid::State, "3");
        // State 3 lies at 10, so the difference is zero and only the label can cause a mark in row
        // 2.
        w.Grid2.setText(2, egrid::Obs, "10");
        w.Grid2.setText(2, egrid::Label, "2H11/2 G6");
        RefreshReport rep = updateenergiesNow(fset, crun, w);
        ASSERT_TRUE(rep.completed) << rep.failure;
        const auto word = [&](int r, int d) { return codeDigitAt(static_cast<std::int32_t>(w.Grid2.rowData(r)), d); };
        // Row 1 is the control: its label agrees, so it stays black in both passes.
        EXPECT_EQ(w.Grid2.fore(1, egrid::CalcLabel), kFitBlack);
        EXPECT_EQ(word(1, 3), 0);
        EXPECT_EQ(w.Grid2.fore(2, egrid::CalcLabel), on ? kFitRed : kFitBlack);
        EXPECT_EQ(w.Grid2.fore(2, egrid::J), on ? kFitRed : kFitBlack);
        EXPECT_EQ(word(2, 3), on ? 2 : 0);
        EXPECT_EQ(word(2, 2), on ? 2 : 0);
    }
}
