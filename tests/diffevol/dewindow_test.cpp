// The window's grid and commands on their models: ranges, the slider, the best set, Return
// into the fitting window's table, and the settings round trip.
#include <gtest/gtest.h>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "diffevol/dewindow.h"
#include "fitting/fitset.h"
#include "session/session.h"
#include "platform/prompt.h"

using namespace diffevol;

namespace {

// Fitting-window table: Eav, F2 (free-ion rows), B20, B40 (crystal field), statistics rows.
class DEGrid : public ::testing::Test {
protected:
    void SetUp() override {
        crun.nFIP = 2;
        crun.nPar = 4;
        crun.icalctype = 20;
        crun.parvalues.redim(1, 20);
        fit.Grid1.setSize(crun.nPar + 3, pgrid::Cols);
        const char* names[] = {"", "Eav", "Slater F^2", "B20", "B40", "N \\ Np", "RMS Dev.|S.E."};
        const char* finals[] = {"", "5000", "0", "-120.5", "300", "6 \\ 3", "1.5"};
        for (int r = 1; r <= crun.nPar + 2; ++r) {
            fit.Grid1.setText(r, 0, names[r]);
            fit.Grid1.setText(r, pgrid::Final, finals[r]);
            fit.Grid1.setText(r, pgrid::Initial, finals[r]);
        }
        fset.nfitpar = 3;
        fset.freeParIndex.redim(0, crun.nPar + 6);
        fset.freeParIndex(1) = 1;
        fset.freeParIndex(2) = 2;
        fset.freeParIndex(3) = 3;
        fset.parLink.redim(0, crun.nPar + 8);
        fset.parLink(4) = parLinkRecord{-1, -2.0, 3, true};  // B40 follows B20
    }
    // The fit and the run of the test.
    FitSet fset;
    CalcRun crun;
    CFfitModel fit;
    DEWindowModel d;
};

}  // namespace

TEST_F(DEGrid, BuildNamesValuesAndRanges) {
    initialgrid1par(fset, crun, d, fit, 0.4f);
    const FitTable& g = d.grid;
    ASSERT_EQ(g.rows(), 4);
    EXPECT_EQ(g.text(0, dgrid::Initial), "Initial value");
    EXPECT_EQ(g.text(1, dgrid::Name), "Eav");
    EXPECT_EQ(g.text(3, dgrid::Name), "B20");
    EXPECT_EQ(d.labelND, "3 Free Parameters");
    EXPECT_EQ(d.controls.np, "30");
    struct Case { int row; const char* init; const char* lo; const char* hi; } cases[] = {
        {1, "5000", "3000.00", "7000.00"}, {2, "0", "0.00", "0.00"}, {3, "-120.5", "-241.00", "0.00"}};
    for (const Case& c : cases) {
        EXPECT_EQ(g.text(c.row, dgrid::Initial), c.init);
        EXPECT_EQ(g.text(c.row, dgrid::Lower), c.lo);
        EXPECT_EQ(g.text(c.row, dgrid::Upper), c.hi);
        EXPECT_EQ(g.back(c.row, dgrid::Initial), kLightCyan);
        EXPECT_EQ(g.back(c.row, dgrid::Fitted), kLightYellow);
    }
    EXPECT_EQ(g.tag, "Given");
    EXPECT_EQ(crun.parvalues(3), -120.5);
    // The slider: zero width at 0, and at 100 free ion 0..2v, crystal field -1.5v..3.5v.
    d.controls.slider = 0;
    Slider1_Change(fset, crun, d, fit);
    EXPECT_EQ(g.text(1, dgrid::Lower), "5000.00");
    EXPECT_EQ(g.text(1, dgrid::Upper), "5000.00");
    d.controls.slider = 100;
    Slider1_Change(fset, crun, d, fit);
    EXPECT_EQ(g.text(1, dgrid::Lower), "0.00");
    EXPECT_EQ(g.text(1, dgrid::Upper), "10000.00");
    EXPECT_EQ(g.text(3, dgrid::Lower), "-421.75");
    EXPECT_EQ(g.text(3, dgrid::Upper), "180.75");
    // A reset is back at 40 % with fresh names.
    d.grid.setText(1, dgrid::Name, "typed");
    Cmdreset_Click(fset, crun, d, fit);
    EXPECT_EQ(d.controls.slider, 40);
    EXPECT_EQ(g.text(1, dgrid::Name), "Eav");
    EXPECT_EQ(g.text(1, dgrid::Upper), "7000.00");
    EXPECT_EQ(d.textIteration, "0");
}

TEST_F(DEGrid, ReturnWritesTheBestSetAndLinkedRows) {
    initialgrid1par(fset, crun, d, fit, 0.4f);
    EXPECT_FALSE(Cmdreturn_Click(fset, crun, d, fit));  // no run yet
    EXPECT_EQ(fit.Grid1.text(1, pgrid::Previous), "");
    d.textIteration = "3";
    d.textRms = "0.812";
    crun.parvalues(1) = 5012.34567;
    crun.parvalues(2) = 0;
    crun.parvalues(3) = -130.0001;
    crun.parvalues(4) = 0;  // the link writes it
    ASSERT_TRUE(Cmdreturn_Click(fset, crun, d, fit));
    const FitTable& g = fit.Grid1;
    EXPECT_EQ(g.text(1, pgrid::Previous), "5000");
    EXPECT_EQ(g.text(1, pgrid::Final), "5012.346");
    EXPECT_DOUBLE_EQ(*g.value(1, pgrid::Final), 5012.34567);  // full precision in the model
    EXPECT_EQ(g.text(4, pgrid::Final), "260.000");
    EXPECT_DOUBLE_EQ(*g.value(4, pgrid::Final), 260.0002);
    EXPECT_EQ(g.text(crun.nPar + 2, pgrid::Previous), "1.5");
    EXPECT_EQ(g.text(crun.nPar + 2, pgrid::Final), "0.812");
    EXPECT_EQ(fit.tag, "Edited");
}

// Return beside the errors of an earlier least-squares fit and an energy table: a value that
// changes (its linked row with it) loses its error and the standard error goes; the State#
// column takes the best set's assignment when the table still has the rows of the run, each
// State# it writes the matching's and not the user's, and the Log Book names each row moved.
TEST_F(DEGrid, ReturnClearsTheErrorsOfChangedValuesAndWritesTheBestAssignment) {
    struct Case {
        const char* what;
        double b20;                            // parvalues(3); B40 follows as -2 x B20
        std::vector<std::string> assignment;   // the run's best set
        std::vector<bool> cleared;             // rows 1 to 4: error emptied
        bool seCleared;
        std::vector<std::string> states;       // State# after Return
        std::vector<std::string> logged;       // texts the Log Book holds
    } cases[] = {
        {"B20 and its linked B40 change", -130.0, {"1", "3", "2"}, {false, false, true, true}, true,
         {"1", "3", "2"}, {"; 2 values changed, their errors cleared", " L2 2->3;", " L3 3->2;"}},
        {"nothing changes", -150.0, {}, {false, false, false, false}, false, {"1", "2", "3"},
         {"; no value changed"}},
        {"the energy table has other rows than the run", -150.0, {"2", "1"}, {false, false, false, false}, false,
         {"1", "2", "3"}, {"State# left as it is"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fit.Grid1.setText(3, pgrid::Final, "-150");
        fit.Grid1.setText(4, pgrid::Final, "300");
        for (int r = 1; r <= crun.nPar; ++r) fit.Grid1.setText(r, pgrid::Error, "9.9");
        fit.Grid1.setText(crun.nPar + 2, pgrid::Error, "0.700");
        fit.Grid2.setSize(4, egrid::Cols);
        for (int r = 1; r <= 3; ++r) {
            fit.Grid2.setText(r, egrid::Label, "L" + std::to_string(r));
            fit.Grid2.setText(r, egrid::State, std::to_string(r));
        }
        d.textIteration = "3";
        d.textRms = "0.812";
        d.bestAssignment = c.assignment;
        crun.parvalues(1) = 5000;
        crun.parvalues(2) = 0;
        crun.parvalues(3) = c.b20;
        crun.parvalues(4) = 300;
        ScopedMemoryLogBook book;
        ASSERT_TRUE(Cmdreturn_Click(fset, crun, d, fit));
        for (int r = 1; r <= crun.nPar; ++r)
            EXPECT_EQ(fit.Grid1.text(r, pgrid::Error), c.cleared[r - 1] ? "" : "9.9") << "row " << r;
        EXPECT_EQ(fit.Grid1.text(crun.nPar + 2, pgrid::Error), c.seCleared ? "" : "0.700");
        for (int r = 1; r <= 3; ++r) {
            EXPECT_EQ(fit.Grid2.text(r, egrid::State), c.states[r - 1]) << "row " << r;
            // Only the rows Return wrote are the matching's; the others stay as the user gave them.
            EXPECT_EQ(fit.Grid2.matched(r, egrid::State), c.states[r - 1] != std::to_string(r)) << "row " << r;
        }
        for (const std::string& t : c.logged) EXPECT_NE(book.book.text().find(t), std::string::npos) << t;
    }
}

TEST_F(DEGrid, BestSetBecomesTheStartAndSettingsRoundTrip) {
    initialgrid1par(fset, crun, d, fit, 0.4f);
    d.grid.setText(3, dgrid::Fitted, "-100.000");
    mnuusebest_Click(fset, crun, d, fit);
    EXPECT_EQ(d.grid.text(3, dgrid::Initial), "-100.000");
    EXPECT_EQ(d.grid.text(3, dgrid::Lower), "-200.00");
    EXPECT_EQ(d.grid.text(1, dgrid::Initial), "5000");  // no fitted value: kept
    EXPECT_EQ(d.grid.tag, "Best Set");
    d.controls.accelerated = true;
    d.controls.err = "0.005";
    std::string err;
    const std::string text = saveSettingsText(fset, d, &err);
    ASSERT_FALSE(text.empty()) << err;
    DEWindowModel e;
    initialgrid1par(fset, crun, e, fit, 0.4f);
    std::vector<std::string> unmatched;
    ASSERT_TRUE(loadSettingsText(fset, e, fit, text, &err, &unmatched)) << err;
    EXPECT_TRUE(unmatched.empty());
    EXPECT_EQ(e.controls.err, "0.005");
    EXPECT_TRUE(e.controls.accelerated);
    EXPECT_TRUE(e.mnuacceleratedde);
    EXPECT_EQ(e.controls.np, "30");
    EXPECT_EQ(e.grid.text(3, dgrid::Initial), "-100");
    EXPECT_EQ(e.strategy, 1);
    // A bad file changes nothing.
    const DEControls before = e.controls;
    EXPECT_FALSE(loadSettingsText(fset, e, fit, "0.01\n", &err, &unmatched));
    EXPECT_EQ(e.controls.err, before.err);
}

// Limits of small values: a limit that rounds to zero reads "0.00", never "-0.00"; the sign stays
// on every value that shows a digit.
TEST_F(DEGrid, LimitsThatRoundToZeroShowNoSign) {
    struct Case { const char* final; const char* lo; const char* hi; } cases[] = {
        {"-0.002", "0.00", "0.00"},     // F^2: -0.0028 .. -0.0012
        {"-0.004", "-0.01", "0.00"},    // -0.0056 .. -0.0024
        {"0.003", "0.00", "0.00"},
        {"-12.5", "-17.50", "-7.50"},
        {"0", "0.00", "0.00"},          // a value of 0 keeps the range 0 to 0
    };
    for (const Case& c : cases) {
        fit.Grid1.setText(2, pgrid::Final, c.final);
        initialgrid1par(fset, crun, d, fit, 0.4f);
        EXPECT_EQ(d.grid.text(2, dgrid::Lower), c.lo) << c.final;
        EXPECT_EQ(d.grid.text(2, dgrid::Upper), c.hi) << c.final;
    }
    EXPECT_EQ(fixed3(-0.0004), "0.000");
    EXPECT_EQ(fixed3(-0.0006), "-0.001");
    EXPECT_EQ(fixed2(-1e-300), "0.00");
}
