// The g-factor table refresh, representation labels in another notation, and the
// "Update Energies" command's Eav rule.
#include <gtest/gtest.h>

#include <cmath>

#include "calc/calc_shared.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "fitting/grefresh.h"
#include "fitting/irreplabels.h"
#include "fitting/session.h"
#include "fitting/updatecommands.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

using namespace fitting;

namespace {

struct Restore {
    ~Restore() {
        fitSet().highestlevel = 0;
        fitSet().maxdifflevels = 364;
        calcRun().fitStep = 0;
        calcRun().icalctype = 0;
        fitSet().gfitweight = 1;
        fitSet().gautoweight = 0;
        platform::setPromptService(nullptr);
    }
};

// n states in Kramers doublets 10 apart, g values by state.
void doublets(int n) {
    calcRun().levelrecords.redim(1, n);
    for (int j = 1; j <= n; ++j) {
        levelRecord& r = calcRun().levelrecords(j);
        r.energy = 10.0 * ((j - 1) / 2);
        r.ndeg = 2;
        r.ivector = static_cast<Int16>(j);
        r.gx = 0.5 + j;
        r.gy = 1.5 + j;
        r.gz = 2.0 + j / 100.0;
        r.irrep = "G6  ";
    }
    calcRun().nstates = calcRun().nstatesused = static_cast<Int16>(n);
    calcRun().nelectrons = 3;
}

CFfitModel gModel(int rows) {
    CFfitModel w;
    calcRun().nPar = 2;
    calcRun().parvalues.redim(1, 2);
    w.Grid1.setRows(calcRun().nPar + 3);
    w.gridg.setRows(rows + 1);
    w.optionsadoptionratio.tag = "0.7";
    w.mnuoptionsweightgfit.checked = true;
    w.mnusflowlyingstates.checked = true;
    return w;
}

}  // namespace

TEST(GRefresh, ObservedRowsWeightsAndBadStateTexts) {
    Restore restore;
    doublets(20);
    CFfitModel w = gModel(4);
    w.gridg.setText(1, ggrid::State, "3z");
    w.gridg.setText(1, ggrid::Obs, "2.13");  // calculated gz of state 3: 2.03
    w.gridg.setText(1, ggrid::Error, "0.1");
    w.gridg.setText(2, ggrid::State, "15");  // state 15, no axis: g 0, columns of state 15
    w.gridg.setText(3, ggrid::State, "");     // skipped
    w.gridg.setText(3, ggrid::Obs, "1.9");
    w.gridg.setText(4, ggrid::State, "99x");  // no such state: skipped
    w.gridg.setText(4, ggrid::Obs, "1.9");
    w.cmdupdatesv.tag = "1";
    fitSet().gautoweight = 16;
    fitSet().gfitweight = 1;
    GRefreshReport rep = updategfactorsNow(fitSet(), calcRun(), w);
    ASSERT_TRUE(rep.completed) << rep.failure;
    EXPECT_EQ(rep.skippedRows, 2);
    EXPECT_EQ(fitSet().nObsG, 1);
    EXPECT_EQ(fitSet().gstatetext(1), "3z");
    EXPECT_DOUBLE_EQ(fitSet().obsg(1), 2.13);
    EXPECT_DOUBLE_EQ(fitSet().obsgerror(1), 0.1);
    EXPECT_EQ(w.gridg.text(1, ggrid::Calc), "2.03000");
    EXPECT_EQ(w.gridg.text(1, ggrid::Diff), "0.10000");
    EXPECT_EQ(w.gridg.text(2, ggrid::Calc), "0");
    EXPECT_EQ(w.gridg.text(2, ggrid::Deg), "2");
    EXPECT_EQ(w.gridg.text(2, ggrid::Diff), "--");
    EXPECT_TRUE(w.gridg.text(4, ggrid::Calc).empty());
    // X = 1, energy sum 16: estimate 2, weight 1 -> 2 -> sqrt(2 x 2).
    EXPECT_NEAR(fitSet().gautoweight, 2.0, 1e-12);
    EXPECT_NEAR(fitSet().gfitweight, 2.0, 1e-12);
    EXPECT_NEAR(rep.rms, 0.1, 1e-12);
    // A perfect match is not marked red.
    w.gridg.setText(1, ggrid::Obs, "2.03");
    rep = updategfactorsNow(fitSet(), calcRun(), w);
    EXPECT_EQ(rep.rms, 0.0);
    EXPECT_EQ(w.gridg.fore(1, ggrid::Calc), kFitBlack);
    // No observed g value: no phantom data.
    w.gridg.setText(1, ggrid::Obs, "");
    rep = updategfactorsNow(fitSet(), calcRun(), w);
    EXPECT_EQ(fitSet().nObsG, 0);
    EXPECT_EQ(w.gridg.fore(1, ggrid::Obs), kFitBlue);
    EXPECT_EQ(w.gridEventsOn, -1);
}

TEST(GRefresh, AdoptProposesLabels) {
    Restore restore;
    doublets(4);
    calcRun().Jmultiplets(1).label = "4I9/2     ";
    for (int j = 1; j <= 4; ++j) {
        calcRun().levelrecords(j).comps[1].imultiplet = 1;
        calcRun().levelrecords(j).compre[1] = 1.0f;
    }
    CFfitModel w = gModel(1);
    w.gridg.setText(1, ggrid::State, "1z");
    w.cmdadopt.tag = "1";
    w.cmdupdatesv.tag = "1";
    w.Grid2.setRows(2);
    w.Grid2.setText(1, egrid::Obs, "0");
    w.Grid2.setText(1, egrid::State, "1");
    ASSERT_TRUE(updategfactorsNow(fitSet(), calcRun(), w).completed);
    EXPECT_EQ(w.gridg.text(1, ggrid::Label), "4I9/2 G6 gz @E=0");
    w.gridg.setText(1, ggrid::Label, "");
    w.Grid2.setText(1, egrid::State, "3");
    updategfactorsNow(fitSet(), calcRun(), w);
    EXPECT_EQ(w.gridg.text(1, ggrid::Label), "4I9/2 G6 gz @E=(0     )");
}

TEST(IrrepLabels, CrystalQuantumNumbersAndTabulatedNames) {
    Restore restore;
    doublets(4);
    calcRun().icalctype = 10;
    input::ptGroupRecord& pg = input::curPtGroup;
    pg.nIrreps2 = 2;
    pg.iparity = -1;
    pg.irrepNames2[1][1] = "G6g ";
    pg.irrepNames2[1][2] = "G7+ ";
    calcRun().levelrecords(1).mu = "-3/2";
    calcRun().levelrecords(2).mu = "+1  ";
    calcRun().levelrecords(1).iirrep = 1;
    calcRun().levelrecords(2).iirrep = 2;
    calcRun().levelrecords(3).iirrep = 0;
    calcRun().levelrecords(3).mu = "0   ";
    CFfitModel w;
    w.Grid2.setRows(3);
    w.Grid2.setText(1, egrid::State, "1");
    w.Grid2.setText(2, egrid::State, "9");
    w.Grid2.setText(2, egrid::IR, "old");
    calcRun().fitStep = 2;
    mnuIRcqn_Click(calcRun(), w);
    EXPECT_EQ(calcRun().levelrecords(1).irrep, "3/2 ");
    EXPECT_EQ(calcRun().levelrecords(2).irrep, "1   ");
    EXPECT_EQ(calcRun().levelrecords(3).irrep, "0   ");
    EXPECT_EQ(w.Grid2.text(1, egrid::IR), "3/2 ");
    EXPECT_EQ(w.Grid2.text(2, egrid::IR), "old");
    EXPECT_TRUE(w.mnuIRcqn.checked);
    EXPECT_FALSE(w.mnuIRmuliken.checked);
    EXPECT_EQ(calcRun().fitStep, 2);  // a notation change leaves the fit step alone
    // Odd count, l = 3, group with parity marks: g -> u and + -> -; iirrep 0 keeps its label.
    mnuIRmuliken_Click(calcRun(), w);
    EXPECT_EQ(calcRun().levelrecords(1).irrep, "G6u ");
    EXPECT_EQ(calcRun().levelrecords(2).irrep, "G7- ");
    EXPECT_EQ(calcRun().levelrecords(3).irrep, "0   ");
    // Free-ion runs change no label.
    calcRun().icalctype = 15;
    mnuIRcqn_Click(calcRun(), w);
    EXPECT_EQ(calcRun().levelrecords(1).irrep, "G6u ");
    EXPECT_EQ(input::curPtGroup.irnotation, 4);
}

TEST(UpdateEnergies, EavFittedOnlyWhenTheFirstLevelStandsFarOff) {
    Restore restore;
    platform::ScriptedPrompts prompts;
    platform::setPromptService(&prompts);
    doublets(4);
    CFfitModel w = gModel(1);
    w.optionsadoptionratio.tag = "0.7";
    w.Grid1.tag = "load";
    w.Grid1.setText(1, pgrid::Opt, "0");
    w.Grid2.setRows(2);
    w.Grid2.setText(1, egrid::State, "1");
    w.Grid2.setText(1, egrid::Error, "1");
    for (int j = 1; j <= 4; ++j) calcRun().levelrecords(j).energy = 5000 + j;
    w.Grid2.setText(1, egrid::Obs, std::to_string(5001 + 150));
    updateenergies_Click(fitSet(), calcRun(), w);
    EXPECT_DOUBLE_EQ(calcRun().levelrecords(1).energy, 5001.0);  // 150 off: no Eav shift
    w.Grid2.setText(1, egrid::Obs, std::to_string(5001 + 250));
    updateenergies_Click(fitSet(), calcRun(), w);
    EXPECT_NE(calcRun().levelrecords(1).energy, 5001.0);  // 250 off: Eav fitted, levels shifted
    EXPECT_EQ(w.updateenergies.tag, "0");
    w.mnuoptionshowgfit.checked = true;
    mnuL2method_Click(w);
    EXPECT_FALSE(w.mnuL2method.enabled);
}
