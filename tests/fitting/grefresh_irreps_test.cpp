// The g-factor table refresh, representation labels in another notation, and the
// "Update Energies" command's Eav rule.
#include <gtest/gtest.h>

#include <cmath>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "fitting/grefresh.h"
#include "fitting/irreplabels.h"
#include "session/session.h"
#include "fitting/updatecommands.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

using namespace fitting;

namespace {

// n states in Kramers doublets 10 apart, g values by state.
void doublets(CalcRun& crun, int n) {
    crun.levelrecords.redim(1, n);
    for (int j = 1; j <= n; ++j) {
        levelRecord& r = crun.levelrecords.write()(j);
        // Integer division pairs the states: 1 and 2 lie at 0, 3 and 4 at 10, 15 and 16 at 70.
        r.energy = 10.0 * ((j - 1) / 2);
        r.ndeg = 2;
        r.ivector = static_cast<Int16>(j);
        // The three g values of a state differ, so reading the wrong axis shows: state 3 has gx
        // 3.5, gy 4.5 and gz 2.03.
        r.gx = 0.5 + j;
        r.gy = 1.5 + j;
        r.gz = 2.0 + j / 100.0;
        r.irrep = "G6  ";
    }
    crun.nbasis = crun.nstatesused = static_cast<Int16>(n);
    // The count is odd, which the parity marks in the representation test below depend on.
    crun.nelectrons = 3;
}

// Gives a window with `rows` g-factor rows under the header. It also changes crun, setting nPar to
// 2 and resizing parvalues to match, so a test that needs other parameters must set them after
// this call.
CFfitModel gModel(CalcRun& crun, int rows) {
    CFfitModel w;
    crun.nPar = 2;
    crun.parvalues.redim(1, 2);
    w.Grid1.setRows(crun.nPar + 3);
    w.gridg.setRows(rows + 1);
    w.optionsadoptionratio.tag = "0.7";
    w.mnuoptionsweightgfit.checked = true;
    w.mnusflowlyingstates.checked = true;
    return w;
}

}  // namespace

TEST(GRefresh, ObservedRowsWeightsAndBadStateTexts) {
    FitSet fset;
    CalcRun crun;
    doublets(crun, 20);
    CFfitModel w = gModel(crun, 4);
    w.gridg.setText(1, ggrid::State, "3z");
    w.gridg.setText(1, ggrid::Obs, "2.13");  // calculated gz of state 3: 2.03
    w.gridg.setText(1, ggrid::Error, "0.1");
    w.gridg.setText(2, ggrid::State, "15");  // state 15, no axis: g 0, columns of state 15
    w.gridg.setText(3, ggrid::State, "");     // skipped
    w.gridg.setText(3, ggrid::Obs, "1.9");
    w.gridg.setText(4, ggrid::State, "99x");  // no such state: skipped
    w.gridg.setText(4, ggrid::Obs, "1.9");
    w.cmdupdatesv.tag = "1";
    // gautoweight goes in as the energy sum and comes out as the new estimate, so it has to be set
    // before the refresh.
    fset.gautoweight = 16;
    fset.gfitweight = 1;
    GRefreshReport rep = updategfactorsNow(fset, crun, w);
    ASSERT_TRUE(rep.completed) << rep.failure;
    // Rows 3 and 4 are skipped although they hold observed values, because neither names an
    // existing state. Row 2 names state 15 and is not counted as skipped.
    EXPECT_EQ(rep.skippedRows, 2);
    // Only row 1 has both a usable state and an observed value; row 2 is filled in but adds no
    // data to the fit.
    EXPECT_EQ(fset.nObsG, 1);
    EXPECT_EQ(fset.gstatetext(1), "3z");
    EXPECT_DOUBLE_EQ(fset.obsg(1), 2.13);
    EXPECT_DOUBLE_EQ(fset.obsgerror(1), 0.1);
    EXPECT_EQ(w.gridg.text(1, ggrid::Calc), "2.03000");
    // Observed minus calculated: 2.13 - 2.03.
    EXPECT_EQ(w.gridg.text(1, ggrid::Diff), "0.10000");
    EXPECT_EQ(w.gridg.text(2, ggrid::Calc), "0");
    EXPECT_EQ(w.gridg.text(2, ggrid::Deg), "2");
    EXPECT_EQ(w.gridg.text(2, ggrid::Diff), "--");
    EXPECT_TRUE(w.gridg.text(4, ggrid::Calc).empty());
    // X = 1, energy sum 16: estimate 2, weight 1 -> 2 -> sqrt(2 x 2).
    EXPECT_NEAR(fset.gautoweight, 2.0, 1e-12);
    EXPECT_NEAR(fset.gfitweight, 2.0, 1e-12);
    // With a single observed row the rms is the plain difference 0.1; dividing by the error of 0.1
    // would give 1.
    EXPECT_NEAR(rep.rms, 0.1, 1e-12);
    // A perfect match is not marked red.
    w.gridg.setText(1, ggrid::Obs, "2.03");
    rep = updategfactorsNow(fset, crun, w);
    EXPECT_EQ(rep.rms, 0.0);
    EXPECT_EQ(w.gridg.fore(1, ggrid::Calc), kFitBlack);
    // No observed g value: no phantom data.
    w.gridg.setText(1, ggrid::Obs, "");
    // The same FitSet is used again, so its count must fall from 1 to 0 and not keep the earlier
    // row.
    rep = updategfactorsNow(fset, crun, w);
    EXPECT_EQ(fset.nObsG, 0);
    EXPECT_EQ(w.gridg.fore(1, ggrid::Obs), kFitBlue);
    EXPECT_EQ(w.gridEventsOn, -1);
}

TEST(GRefresh, AdoptProposesLabels) {
    FitSet fset;
    CalcRun crun;
    doublets(crun, 4);
    // The multiplet label is padded with blanks, and the proposed label must not carry them.
    crun.Jmultiplets(1).label = "4I9/2     ";
    for (int j = 1; j <= 4; ++j) {
        crun.levelrecords.write()(j).comps[1].imultiplet = 1;
        // Each state belongs wholly to multiplet 1, well above the adoption ratio of 0.7 set by
        // gModel.
        crun.levelrecords.write()(j).compre[1] = 1.0f;
    }
    CFfitModel w = gModel(crun, 1);
    w.gridg.setText(1, ggrid::State, "1z");
    w.cmdadopt.tag = "1";
    w.cmdupdatesv.tag = "1";
    w.Grid2.setRows(2);
    w.Grid2.setText(1, egrid::Obs, "0");
    // The observed level at 0 sits on state 1, the state of the g row, so the label quotes that
    // energy without brackets.
    w.Grid2.setText(1, egrid::State, "1");
    ASSERT_TRUE(updategfactorsNow(fset, crun, w).completed);
    EXPECT_EQ(w.gridg.text(1, ggrid::Label), "4I9/2 G6 gz @E=0");
    w.gridg.setText(1, ggrid::Label, "");
    // Now state 1 has no observed level. The label falls back to the calculated energy, in
    // brackets and padded to six characters.
    w.Grid2.setText(1, egrid::State, "3");
    updategfactorsNow(fset, crun, w);
    EXPECT_EQ(w.gridg.text(1, ggrid::Label), "4I9/2 G6 gz @E=(0     )");
}

TEST(IrrepLabels, CrystalQuantumNumbersAndTabulatedNames) {
    CalcRun crun;
    doublets(crun, 4);
    crun.icalctype = 10;
    input::ptGroupRecord& pg = crun.inputs.curPtGroup;
    pg.nIrreps2 = 2;
    pg.iparity = -1;
    pg.irrepNames2[1][1] = "G6g ";
    pg.irrepNames2[1][2] = "G7+ ";
    // The sign is dropped and the text stays four characters wide: "-3/2" becomes "3/2 " and "+1
    // " becomes "1   ".
    crun.levelrecords.write()(1).mu = "-3/2";
    crun.levelrecords.write()(2).mu = "+1  ";
    crun.levelrecords.write()(1).iirrep = 1;
    crun.levelrecords.write()(2).iirrep = 2;
    crun.levelrecords.write()(3).iirrep = 0;
    crun.levelrecords.write()(3).mu = "0   ";
    CFfitModel w;
    w.Grid2.setRows(3);
    w.Grid2.setText(1, egrid::State, "1");
    // Only four states exist, so state 9 has no label to offer and the cell must keep "old".
    w.Grid2.setText(2, egrid::State, "9");
    w.Grid2.setText(2, egrid::IR, "old");
    crun.fitStep = 2;
    mnuIRcqn_Click(crun, w);
    EXPECT_EQ(crun.levelrecords(1).irrep, "3/2 ");
    EXPECT_EQ(crun.levelrecords(2).irrep, "1   ");
    EXPECT_EQ(crun.levelrecords(3).irrep, "0   ");
    EXPECT_EQ(w.Grid2.text(1, egrid::IR), "3/2 ");
    EXPECT_EQ(w.Grid2.text(2, egrid::IR), "old");
    EXPECT_TRUE(w.mnuIRcqn.checked);
    EXPECT_FALSE(w.mnuIRmuliken.checked);
    EXPECT_EQ(crun.fitStep, 2);  // a notation change leaves the fit step alone
    // Odd count, l = 3, group with parity marks: g -> u and + -> -; iirrep 0 keeps its label.
    mnuIRmuliken_Click(crun, w);
    // Three electrons with l = 3 give an l sum of 9, which is odd, so the state's parity is odd
    // and the tabulated g turns into u.
    EXPECT_EQ(crun.levelrecords(1).irrep, "G6u ");
    EXPECT_EQ(crun.levelrecords(2).irrep, "G7- ");
    // This text was left by the crystal quantum number click above, so the order of the two clicks
    // matters.
    EXPECT_EQ(crun.levelrecords(3).irrep, "0   ");
    // Free-ion runs change no label.
    crun.icalctype = 15;
    mnuIRcqn_Click(crun, w);
    EXPECT_EQ(crun.levelrecords(1).irrep, "G6u ");
    // The chosen notation is recorded even though the labels were left alone.
    EXPECT_EQ(crun.inputs.curPtGroup.irnotation, 4);
}

TEST(UpdateEnergies, EavFittedOnlyWhenTheFirstLevelStandsFarOff) {
    // A free Eav is fitted when the first level stands far off; a fixed one stays as typed.
    for (const char* opt : {"1", "0"}) {
        SCOPED_TRACE(std::string("Eav Opt. ") + opt);
        const bool free = std::string(opt) == "1";
        FitSet fset;
        CalcRun crun;
        platform::ScopedScriptedPrompts prompts;
        doublets(crun, 4);
        CFfitModel w = gModel(crun, 1);
        w.optionsadoptionratio.tag = "0.7";
        w.Grid1.tag = "load";
        w.Grid1.setText(1, pgrid::Opt, opt);
        w.Grid2.setRows(2);
        w.Grid2.setText(1, egrid::State, "1");
        w.Grid2.setText(1, egrid::Error, "1");
        // Replaces the doublet energies by 5001 to 5004, so that the first level is at 5001 and
        // the offsets below count from there.
        for (int j = 1; j <= 4; ++j) crun.levelrecords.write()(j).energy = 5000 + j;
        // Kept from before both clicks, so that a fixed Eav can be compared exactly.
        const double eav = crun.parvalues(1);
        w.Grid2.setText(1, egrid::Obs, std::to_string(5001 + 150));
        updateenergies_Click(fset, crun, w);
        EXPECT_DOUBLE_EQ(crun.levelrecords(1).energy, 5001.0);  // 150 off: no Eav shift
        // The two offsets, 150 and 250, lie on either side of the limit for fitting Eav.
        w.Grid2.setText(1, egrid::Obs, std::to_string(5001 + 250));
        updateenergies_Click(fset, crun, w);
        if (free) {
            // Only the fact of a shift is checked here, not its size.
            EXPECT_NE(crun.levelrecords(1).energy, 5001.0);  // 250 off: Eav fitted, levels shifted
        } else {
            EXPECT_DOUBLE_EQ(crun.levelrecords(1).energy, 5001.0);
            EXPECT_EQ(crun.parvalues(1), eav);
            EXPECT_EQ(w.Grid1.text(1, pgrid::Opt), "0");
        }
        EXPECT_EQ(w.updateenergies.tag, "0");
        w.mnuoptionshowgfit.checked = true;
        mnuL2method_Click(w);
        // Choosing this method while the g fit is shown must leave its menu item disabled, whether
        // Eav is free or fixed.
        EXPECT_FALSE(w.mnuL2method.enabled);
    }
}
