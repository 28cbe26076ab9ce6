// The fitting window's header sort, label switches, parameter-table tool tips, the CCF
// link option, and the link to the state properties window.
#include "fitting/fitwindowcommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "calc/runstate.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitwindow.h"
#include "session/session.h"
#include "fitting/statewindowlink.h"
#include "support/restore.h"

using namespace fitting;

namespace {

struct SortCase {
    const char* what;
    int col;
    std::vector<const char*> keys;      // column `col` of rows 1..n, top to bottom
    std::vector<const char*> expected;  // after the sort
};

TEST(FitTableSort, DescendingByNumbersOrTexts) {
    const SortCase cases[] = {
        // Numbers compare as numbers: 9 lies below 100 (a text order would put it first).
        {"State#", egrid::State, {"9", "100", "2000", "15", "-3"}, {"2000", "100", "15", "9", "-3"}},
        {"energies with decimals", egrid::Obs, {"0", "1234.5", "1e3", "12.25"}, {"1234.5", "1e3", "12.25", "0"}},
        // Texts compare as texts; a withheld "[..]" or an unobserved "U" goes above numbers.
        {"observed energies", egrid::Obs, {"100", "U", "9", "2000.5", "[50]"}, {"[50]", "U", "2000.5", "100", "9"}},
        {"labels", egrid::Label, {"4I9/2 a", "4F3/2 b", "4I11/2 c", ""}, {"4I9/2 a", "4I11/2 c", "4F3/2 b", ""}},
    };
    for (const SortCase& c : cases) {
        FitTable t(static_cast<int>(c.keys.size()) + 1, egrid::Cols);
        for (int r = 1; r < t.rows(); ++r) t.setText(r, c.col, c.keys[r - 1]);
        sortRowsDescending(t, c.col);
        for (int r = 1; r < t.rows(); ++r) EXPECT_EQ(t.text(r, c.col), c.expected[r - 1]) << c.what << " row " << r;
    }
}

TEST(FitTableSort, RowsMoveWholeAndEqualKeysKeepTheirOrder) {
    FitTable t(5, egrid::Cols);
    const char* states[] = {"", "3", "7", "3", "5"};
    for (int r = 1; r <= 4; ++r) {
        t.setText(r, egrid::State, states[r]);
        t.setText(r, egrid::Label, "row" + std::to_string(r));
        t.setNumber(r, egrid::Calc, 100.0 * r + 1.0 / 3.0, std::to_string(100 * r));
        t.setFore(r, egrid::Label, r == 2 ? kFitRed : kFitBlack);
        t.setRowData(r, 10 * r);
    }
    sortRowsDescending(t, egrid::State);
    const int from[] = {0, 2, 4, 1, 3};  // the row that lands in each place (the two 3s keep order)
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(t.text(r, egrid::Label), "row" + std::to_string(from[r]));
        ASSERT_TRUE(t.value(r, egrid::Calc).has_value());
        EXPECT_DOUBLE_EQ(*t.value(r, egrid::Calc), 100.0 * from[r] + 1.0 / 3.0);
        EXPECT_EQ(t.fore(r, egrid::Label), from[r] == 2 ? kFitRed : kFitBlack);
        EXPECT_EQ(t.rowData(r), 10 * from[r]);
    }
    EXPECT_EQ(t.text(0, 0), "");  // the header row stays put
}

TEST(FitTableSort, OnlyAHeaderClickSorts) {
    CFfitModel w;
    w.Grid2.setRows(3);
    w.Grid2.setText(0, egrid::State, "State#");
    w.Grid2.setText(1, egrid::State, "1");
    w.Grid2.setText(2, egrid::State, "2");
    w.Grid2.row = 1;
    w.Grid2.col = egrid::State;
    Grid2_Click(w);
    EXPECT_EQ(w.Grid2.text(1, egrid::State), "1");
    w.Grid2.row = 0;
    Grid2_Click(w);
    EXPECT_EQ(w.Grid2.text(1, egrid::State), "2");
    EXPECT_EQ(w.Grid2.text(0, egrid::State), "State#");
}

// Types `text` into the current cell of one of the three tables.
void type(CFfitModel& w, FitTable& t, const std::string& text) {
    for (char ch : text) {
        if (&t == &w.Grid1) Grid1_KeyPress(w, ch);
        else if (&t == &w.Grid2) Grid2_KeyPress(w, ch);
        else gridg_KeyPress(w, ch);
    }
}

TEST(FitLabelSwitches, LabelColumnsTakeTypingOnlyWhileTheirSwitchIsOn) {
    CFfitModel w;
    designState(w);
    for (FitTable* t : {&w.Grid1, &w.Grid2, &w.gridg}) {
        t->setRows(3);
        t->setText(1, 0, "L");
        t->row = 1;
        t->col = 0;
    }
    // Designed: all three label columns fixed, nothing typed reaches them.
    for (FitTable* t : {&w.Grid1, &w.Grid2, &w.gridg}) {
        EXPECT_EQ(t->fixedCols, 1);
        type(w, *t, "x");
        EXPECT_EQ(t->text(1, 0), "L");
    }
    mnugrid2label_Click(w);
    EXPECT_TRUE(w.mnugrid2label.checked);
    EXPECT_EQ(w.Grid2.fixedCols, 0);
    EXPECT_EQ(w.gridg.fixedCols, 0);
    EXPECT_EQ(w.Grid1.fixedCols, 1);
    type(w, w.Grid2, "1");
    type(w, w.gridg, "2");
    type(w, w.Grid1, "3");
    EXPECT_EQ(w.Grid2.text(1, 0), "L1");
    EXPECT_EQ(w.gridg.text(1, 0), "L2");
    EXPECT_EQ(w.Grid1.text(1, 0), "L");
    mnueditparlabels_Click(w);
    EXPECT_TRUE(w.mnueditparlabels.checked);
    EXPECT_EQ(w.Grid1.fixedCols, 0);
    type(w, w.Grid1, "3");
    EXPECT_EQ(w.Grid1.text(1, 0), "L3");
    // Off again: fixed again, in both the energy and the g-factor table.
    mnugrid2label_Click(w);
    EXPECT_EQ(w.Grid2.fixedCols, 1);
    EXPECT_EQ(w.gridg.fixedCols, 1);
    type(w, w.Grid2, "9");
    EXPECT_EQ(w.Grid2.text(1, 0), "L1");
    // The header row never takes typing.
    w.Grid2.row = 0;
    w.Grid2.col = egrid::Obs;
    w.Grid2.setText(0, egrid::Obs, "Obs.Energy");
    type(w, w.Grid2, "z");
    EXPECT_EQ(w.Grid2.text(0, egrid::Obs), "Obs.Energy");
}

TEST(FitParameterTips, MousePressOnANameAndSelectionOfTheFirstOption) {
    CFfitModel w;
    w.Grid1.setRows(5);
    w.Grid1.setText(2, 0, "Slater F^2");
    const std::string before = "previous tip";
    struct Case {
        int row, col;
        bool mouse;
        std::string expected;
    } cases[] = {
        {2, 0, true, "Slater F^2 has the parameter number of 2"},
        {0, 0, true, before},
        {2, 2, true, before},
        {1, 1, false,
         "Options for selecting parameters for fitting: 1=free, 0=fixed, -1=linked with related parameters"},
        {2, 1, false, before},
        {1, 2, false, before},
    };
    for (const Case& c : cases) {
        w.Grid1.row = c.row;
        w.Grid1.col = c.col;
        std::string tip = before;
        if (c.mouse) Grid1_MouseDown(w, tip);
        else Grid1_SelChange(w, tip);
        EXPECT_EQ(tip, c.expected) << c.row << "," << c.col;
    }
}

TEST(FitCCFLink, InvariantsRunOnlyWhenTheLinkIsSwitchedOn) {
    CalcRun crun;
    CFfitModel w;
    designState(w);
    int runs = 0;
    w.calculateInvariants = [&] { ++runs; };
    mnuoptionsCCFlinkCF_Click(w);
    EXPECT_TRUE(w.mnuoptionsCCFlinkCF.checked);
    EXPECT_EQ(runs, 1);
    mnuoptionsCCFlinkCF_Click(w);
    EXPECT_FALSE(w.mnuoptionsCCFlinkCF.checked);
    EXPECT_EQ(runs, 1);
    // The internal link checks the item without calculating the invariants.
    mnuoptionsCCFinternal_Click(crun, w);
    EXPECT_TRUE(w.mnuoptionsCCFlinkCF.checked);
    EXPECT_EQ(runs, 1);
    // Without an invariants service the switch still works.
    w.calculateInvariants = nullptr;
    mnuoptionsCCFlinkCF_Click(w);
    mnuoptionsCCFlinkCF_Click(w);
    EXPECT_TRUE(w.mnuoptionsCCFlinkCF.checked);
}

// The hooks of the state window empty for each test, and they and the loaded fit model as the
// test found them at its end.
struct ScopedHooks {
    testsupport::Restore<StateWindowHooks> keptHooks{stateWindowHooks(), StateWindowHooks{}};
    testsupport::RestoreSetting<CFfitModel*> keptModel{[] { return loadedFitModel(); },
                                                      [](CFfitModel* m) { setLoadedFitModel(m); }};
};

TEST(StateWindowLink, FourOptionsAreCopiedOneWayIntoTheStateWindow) {
    CalcRun crun;
    ScopedHooks scoped;
    CFfitModel w;
    designState(w);
    std::vector<std::pair<std::string, bool>> copied;
    StateWindowHooks& h = stateWindowHooks();
    h.setStoreAddProperties = [&](bool b) { copied.emplace_back("additional", b); };
    h.setAdjacentZeeman = [&](bool b) { copied.emplace_back("zeeman", b); };
    h.setLowLyingStates = [&](bool b) { copied.emplace_back("low", b); };
    h.setAllStates = [&](bool b) { copied.emplace_back("all", b); };
    struct Case {
        std::function<void(CFfitModel&)> command;
        FitControl CFfitModel::*item;
        const char* name;
    } cases[] = {
        {[&](CFfitModel& w) { mnustoreaddproperties_Click(crun, w); }, &CFfitModel::mnustoreaddproperties, "additional"},
        {mnuadjzeeman_Click, &CFfitModel::mnuadjzeeman, "zeeman"},
        {mnusflowlyingstates_Click, &CFfitModel::mnusflowlyingstates, "low"},
        {mnusfallstates_Click, &CFfitModel::mnusfallstates, "all"},
    };
    for (const Case& c : cases) {
        const bool designed = (w.*c.item).checked;
        for (int k = 1; k <= 2; ++k) {
            copied.clear();
            c.command(w);
            const bool now = k == 1 ? !designed : designed;
            EXPECT_EQ((w.*c.item).checked, now) << c.name;
            ASSERT_EQ(copied.size(), 1u) << c.name;
            EXPECT_EQ(copied[0].first, c.name);
            EXPECT_EQ(copied[0].second, now) << c.name;
        }
    }
    // "&Store additional properties" also sets what the calculations read.
    mnustoreaddproperties_Click(crun, w);
    EXPECT_EQ(crun.inputs.storeaddprops, w.mnustoreaddproperties.checked ? -1 : 0);
    mnustoreaddproperties_Click(crun, w);
    EXPECT_EQ(crun.inputs.storeaddprops, w.mnustoreaddproperties.checked ? -1 : 0);
    // With no state window registered the options still toggle.
    stateWindowHooks() = StateWindowHooks{};
    const bool was = w.mnuadjzeeman.checked;
    mnuadjzeeman_Click(w);
    EXPECT_NE(w.mnuadjzeeman.checked, was);
}

TEST(StateWindowLink, WhatTheStateWindowReadsOfTheFittingWindow) {
    ScopedHooks scoped;
    // No fitting window: the designed values.
    EXPECT_EQ(fitUpdateMarker(), "");
    EXPECT_EQ(fitTitleLabel(), "Free-ion and CF Parameters:");
    EXPECT_FALSE(fitStoreAddProperties());
    EXPECT_EQ(fitDialogFileName(), "");
    CFfitModel w;
    designState(w);
    setLoadedFitModel(&w);
    EXPECT_EQ(fitTitleLabel(), "Free-ion and CF Parameters:");
    w.label1 = "Fit for Nd3+ in YAG";
    w.cmdupdatesv.tag = "1";
    w.mnustoreaddproperties.checked = true;
    w.dlgFileName = "/data/ndyag_eng.txt";
    EXPECT_EQ(fitTitleLabel(), "Fit for Nd3+ in YAG");
    EXPECT_EQ(fitUpdateMarker(), "1");
    EXPECT_TRUE(fitStoreAddProperties());
    EXPECT_EQ(fitDialogFileName(), "/data/ndyag_eng.txt");
    // A cell that names a state asks the state window to show it.
    std::vector<int> shown;
    stateWindowHooks().showState = [&](int s) { shown.push_back(s); };
    stateWindowShowState(7);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], 7);
}

// Entering a cell of the g-factor table shows the state its row names: the number before the
// component letter, as the row's g value is read.
TEST(GFactorTable, EnteringARowShowsTheStateItsLabelNames) {
    struct Case { const char* label; int state; };
    const Case cases[] = {{"5x", 5}, {"5z  ", 5}, {"12Y", 12}, {"7", 7}, {"3 ", 3}, {"x", 0}, {"", 0}, {"a4", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        CFfitModel w;
        designState(w);
        w.gridEventsOn = -1;
        w.gridg.setRows(3);
        w.gridg.setText(1, ggrid::State, c.label);
        w.gridg.row = 1;
        w.gridg.col = ggrid::Obs;
        std::vector<int> shown;
        w.showState = [&](int s) { shown.push_back(s); };
        gridg_EnterCell(w);
        if (c.state) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.state);
        } else {
            EXPECT_TRUE(shown.empty());
        }
    }
}

}  // namespace

