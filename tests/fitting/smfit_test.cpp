// The least-squares fit of the superposition model on default.par (Nd3+:LaF3) with nine
// ligands: the energy derivatives by the intrinsic parameters and exponents against central
// differences of full calculations on the model's crystal field, the recovery of moved model
// parameters from the levels of a model-generated set, a refused step that changes nothing,
// and the model rows of the parameter grid with the option that brings them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/exportplan.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitengines.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "platform/prompt.h"
#include "platform/yieldguard.h"
#include "session/rungate.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "supmodel/bkq/smbkq.h"
#include "supmodel/smcalc.h"
#include "fitrun_fixture.h"

using namespace fitting;
namespace fs = std::filesystem;

namespace {

using fitruntest::calcDefault;

std::vector<double> energies(const CalcRun& crun) {
    std::vector<double> e;
    for (int s = 1; s <= crun.nstates(); ++s) e.push_back(crun.levelrecords(s).energy);
    return e;
}

// Nine fluorine ligands at 2.42 to 2.64 (reference 2.5) in directions of no symmetry.
supmodel::SmTables nineLigands(const double sm[7]) {
    supmodel::SmTables t;
    const double L[9][3] = {{2.42, 30, 10},  {2.45, 95, 70},  {2.48, 150, 200}, {2.50, 60, 250}, {2.52, 110, 320},
                            {2.55, 20, 160}, {2.58, 80, 130}, {2.61, 125, 40},  {2.64, 165, 290}};
    t.grid2.resize(1);
    for (int i = 0; i < 9; ++i)
        t.grid2.push_back({std::to_string(i + 1), vb::CStr(L[i][0]), vb::CStr(L[i][1]), vb::CStr(L[i][2])});
    t.nligand = "9";
    t.refdistance = "2.5";
    for (int r = 1; r <= 3; ++r) {
        t.grid3[r][1] = vb::CStr(sm[2 * r - 1]);
        t.grid3[r][2] = vb::CStr(sm[2 * r]);
    }
    return t;
}

// B2, t2, B4, t4, B6, t6 of the generated set (index 1..6).
constexpr double kTruth[7] = {0, 450, 6, 420, 9, 320, 9};

// The fitting window on default.par with the model's set: the observed levels are the lowest
// `nlev` doublets of the levels that the model's crystal field gives (row 1 at 0); the model
// window offers the ligands and the start values `start`; on the fit and the run of a test.
struct SmFit {
    FitSet& fset;
    CalcRun& crun;
    CFfitModel w;
    supmodel::SmTables tables;
    supmodel::LigandSet ligands;
    std::vector<double> obs;
    std::vector<std::string> shownWindow;
    bool windowThere = true;

    SmFit(FitSet& fset, CalcRun& crun) : fset(fset), crun(crun) {}

    // default.par calculated and the fit's set-up (its crystal-field terms) in the window model.
    bool loadDefaultSet() {
        return fitruntest::loadDefaultFit(fset, crun, w);
    }

    bool setUp(int nlev, const double start[7]) {
        if (!fs::exists("ruv/default.par") || !fs::exists("RME")) return false;
        if (!loadDefaultSet()) return false;
        w.gridEventsOn = -1;
        w.runCalculation = [this](CalcRun& crun, const FitSet&, const FitCalcRequest& req) {
            std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0",
                        opt = req.kind == 5 ? "/fi" : "/cf";
            double shift = 0;
            return runmode::inMode(crun, modeOf(req), [&] { return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun); });
        };
        w.smWindowTables = [this](supmodel::SmTables& t) {
            if (!windowThere) return false;
            t = tables;
            return true;
        };
        w.showSMwindow = [this](const std::string& tag) { shownWindow.push_back(tag); };
        // The generated set: every crystal-field row from the model at the true parameters.
        tables = nineLigands(kTruth);
        std::string why;
        if (!supmodel::getLigandPositions(tables, ligands, why)) return false;
        if (!generatedLevels()) return false;
        FitTable& g2 = w.Grid2;
        g2.setRows(nlev + 1);
        obs.clear();
        for (int L = 1; L <= nlev; ++L) {
            const double e = crun.levelrecords(2 * L - 1).energy - crun.levelrecords(1).energy;
            obs.push_back(e);
            g2.setNumber(L, egrid::Obs, e, std::to_string(e));
            g2.setText(L, egrid::Error, "1");
            g2.setText(L, egrid::State, std::to_string(2 * L - 1));
        }
        g2.tag = "load";
        // Free-ion rows fixed (their links stay); the model brings its rows in at `start`.
        for (int p = 1; p <= crun.nFIP; ++p)
            if (w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) w.Grid1.setText(p, pgrid::Opt, "0");
        tables = nineLigands(start);
        crun.icalctype = 50;
        mnuoptionshowSMpar_Click(fset, crun, w);
        if (crun.icalctype != 60 || w.Grid1.rows() < crun.nPar + 9) return false;
        w.mnuoptionsautoupdate.checked = true;
        w.mnustoreaddproperties.checked = false;
        w.mnuoptionsautomatch.checked = false;
        w.mnuoptionsfitreportvalues.checked = false;
        w.mnuoptionsSDMP.tag = "1";  // whole Gauss-Newton steps
        w.mnuoptionsfiterrors.checked = true;
        for (int p = 1; p <= crun.nFIP; ++p) w.Grid1.setText(p, pgrid::Error, "");
        w.cmdupdatesv.tag = "1";
        w.tag = "Edited";
        crun.fitStep = 1;
        return true;
    }

    // Components and eigenvectors of the model's crystal field at kTruth (fit step 3).
    bool generatedLevels() {
        if (!calcDefault(crun, 10, 1) || !calcDefault(crun, 10, 2)) return false;
        fset.parLink.redim(0, crun.nPar + 8);
        for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) fset.parLink(p) = parLinkRecord{-1, 1.0, static_cast<Int16>(p), true};
        for (int j = 1; j <= 6; ++j) fset.smpar(j) = kTruth[j];
        if (!smValuesIntoCrystalField(fset, crun, ligands)) return false;
        return calcDefault(crun, 10, 3);
    }

    double rms() const {
        double s = 0;
        for (std::size_t L = 1; L <= obs.size(); ++L) {
            const double d = crun.levelrecords(2 * L - 1).energy - crun.levelrecords(1).energy - obs[L - 1];
            s += d * d;
        }
        return std::sqrt(s / obs.size());
    }
};

bool defaultParPresent() { return fs::exists("ruv/default.par") && fs::exists("RME"); }

}  // namespace

// dE_s / d(Bk, tk) from the step's chain (crystal-field derivatives at fixed eigenvectors
// times the model's derivatives) against central differences of full calculations whose
// crystal field is the model's sum at the moved parameter.
TEST(SmFitDerivatives, EqualFiniteDifferencesOfTheModelsCrystalField) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    SmFit f(fset, crun);
    ASSERT_TRUE(f.loadDefaultSet());
    f.tables = nineLigands(kTruth);
    std::string why;
    ASSERT_TRUE(supmodel::getLigandPositions(f.tables, f.ligands, why)) << why;
    ASSERT_TRUE(f.generatedLevels());
    const int ns = crun.nstates();
    ASSERT_GT(ns, 100);
    std::vector<SmLink> chain;
    ASSERT_TRUE(smChain(fset, crun, f.ligands, chain));
    ASSERT_EQ(static_cast<int>(chain.size()), crun.nPar - crun.nFIP);
    const DerivativeIndex index(crun, 0);
    std::vector<std::vector<double>> D(ns + 1, std::vector<double>(7, 0.0));
    std::vector<double> d;
    for (int s = 1; s <= ns; ++s) {
        index.derivatives(crun, crun.levelrecords(s).ivector, d);
        for (const SmLink& l : chain) {
            D[s][l.k - 1] += l.dB * d[l.p];
            D[s][l.k] += l.dt * d[l.p];
        }
    }
    std::vector<bool> isolated(ns + 1, true);
    for (int s = 1; s <= ns; ++s)
        for (int t = 1; t <= ns; ++t) {
            const double gap = std::fabs(crun.levelrecords(s).energy - crun.levelrecords(t).energy);
            if (gap > 1e-4 && gap < 1.0) isolated[s] = false;
        }
    for (int j = 1; j <= 6; ++j) {
        SCOPED_TRACE("model parameter " + std::to_string(j));
        const double h = j % 2 ? 1e-4 * kTruth[j] : 1e-3;
        fset.smpar(j) = kTruth[j] + h;
        ASSERT_TRUE(smValuesIntoCrystalField(fset, crun, f.ligands));
        ASSERT_TRUE(calcDefault(crun, 10, 3));
        const auto up = energies(crun);
        fset.smpar(j) = kTruth[j] - h;
        ASSERT_TRUE(smValuesIntoCrystalField(fset, crun, f.ligands));
        ASSERT_TRUE(calcDefault(crun, 10, 3));
        const auto down = energies(crun);
        fset.smpar(j) = kTruth[j];
        double scale = 0;
        std::vector<double> fd(ns + 1);
        for (int s = 1; s <= ns; ++s) {
            fd[s] = (up[s - 1] - down[s - 1]) / (2 * h);
            scale = std::max(scale, std::fabs(fd[s]));
        }
        EXPECT_GT(scale, 1e-3);
        for (int s = 1; s <= ns; ++s) {
            if (isolated[s]) { ASSERT_NEAR(D[s][j], fd[s], 1e-4 * (std::fabs(fd[s]) + scale)) << "state " << s; }
        }
    }
}

// Observed = the model-generated set's own lowest 100 doublets; B2..t6 moved by 2-4 %: a few
// Runs of "&Superposition Model Fit" bring them back, and the grid shows the model's values.
TEST(SmFitRuns, RecoverMovedModelParametersAndKeepEverythingWhenAStepFails) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    double start[7];
    for (int j = 1; j <= 6; ++j) start[j] = kTruth[j] * (j % 2 ? 1.03 : 0.97) * (j > 4 ? 1.01 : 1.0);
    SmFit f(fset, crun);
    ASSERT_TRUE(f.setUp(100, start));
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(f.w.Grid1.text(crun.nPar + 2 + j, pgrid::Opt), "1");
        EXPECT_NEAR(f.w.Grid1.leadingNumber(crun.nPar + 2 + j, pgrid::Final), start[j], 1e-9);
    }
    int runs = 0;
    for (; runs < 6; ++runs) {
        ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 3000);
        if (f.rms() < 0.01) break;
    }
    EXPECT_LT(runs, 6);
    EXPECT_LT(f.rms(), 0.01);
    for (int j = 1; j <= 6; ++j) {
        EXPECT_NEAR(fset.smpar(j), kTruth[j], 1e-3 * kTruth[j]) << "model parameter " << j;
        EXPECT_NEAR(f.w.Grid1.leadingNumber(crun.nPar + 2 + j, pgrid::Final), fset.smpar(j), 1e-9);
        EXPECT_GT(f.w.Grid1.leadingNumber(crun.nPar + 2 + j, pgrid::Error), 0.0);
    }
    // The crystal-field rows show the model's sums of the fitted parameters.
    for (int c = 1; c <= fset.ncfpar; ++c) {
        const ruvRecord& t = fset.cftermsfit(c);
        const double v = supmodel::smBkqDerivatives(f.ligands, fset.smpar(t.k - 1), fset.smpar(t.k), t.k, t.q, t.iimag, 0);
        EXPECT_NEAR(f.w.Grid1.leadingNumber(crun.nFIP + c, pgrid::Final), v, 1e-6 * (1 + std::fabs(v))) << "row " << c;
    }

    // A failing step: ligands all at the reference distance leave the exponents without any
    // effect, so the normal matrix is singular. Nothing changes, the Log Book says why.
    const DArray v0 = crun.parvalues, e0 = crun.parerrors, s0 = fset.smpar, se0 = fset.smparerror;
    const FitTable g0 = f.w.Grid1;
    const Array1<double> lfe0 = crun.levelfiterrors;
    for (std::size_t r = 1; r < f.tables.grid2.size(); ++r) f.tables.grid2[r][1] = "2.5";
    EXPECT_FALSE(cmdrun_sub(fset, crun, f.w));
    EXPECT_NE(book.book.text().find("singular"), std::string::npos);
    // And a model window without ligands: the user is told, the window opens for the fit.
    f.tables.grid2.resize(2);
    f.tables.grid2[1] = {"1", "", "", ""};
    prompts.script.clear();
    EXPECT_FALSE(cmdrun_sub(fset, crun, f.w));
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Initiatisation Error");
    ASSERT_FALSE(f.shownWindow.empty());
    EXPECT_EQ(f.shownWindow.back(), "Fit");
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(fset.smpar(j), s0(j));
        EXPECT_EQ(fset.smparerror(j), se0(j));
    }
    for (int p = 1; p <= crun.nPar; ++p) {
        EXPECT_EQ(crun.parvalues(p), v0(p)) << "row " << p;
        EXPECT_EQ(crun.parerrors(p), e0(p)) << "row " << p;
    }
    ASSERT_EQ(f.w.Grid1.rows(), g0.rows());
    for (int r = 0; r < g0.rows(); ++r)
        for (int c = 0; c < g0.cols(); ++c) EXPECT_EQ(f.w.Grid1.text(r, c), g0.text(r, c)) << r << "," << c;
    ASSERT_EQ(crun.levelfiterrors.ubound(), lfe0.ubound());
    for (int s = 1; s <= lfe0.ubound(); ++s) EXPECT_EQ(crun.levelfiterrors(s), lfe0(s));

    // The level fit errors of the model fit come from the model's errors: sqrt of the sum of
    // (dE/dp_j sigma_j)^2 over the six free model parameters, dE/dp_j by central differences.
    const std::vector<int> states = {1, 9, 41, 99, 181};
    std::vector<double> var(states.size(), 0.0);
    for (int j = 1; j <= 6; ++j) {
        const double h = j % 2 ? 1e-4 * s0(j) : 1e-3;
        fset.smpar = s0;
        fset.smpar(j) = s0(j) + h;
        ASSERT_TRUE(smValuesIntoCrystalField(fset, crun, f.ligands));
        ASSERT_TRUE(calcDefault(crun, 10, 3));
        const auto up = energies(crun);
        fset.smpar(j) = s0(j) - h;
        ASSERT_TRUE(smValuesIntoCrystalField(fset, crun, f.ligands));
        ASSERT_TRUE(calcDefault(crun, 10, 3));
        const auto down = energies(crun);
        for (std::size_t i = 0; i < states.size(); ++i) {
            const double dE = (up[states[i] - 1] - down[states[i] - 1]) / (2 * h);
            var[i] += dE * dE * se0(j) * se0(j);
        }
    }
    fset.smpar = s0;
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_GT(var[i], 0.0);
        EXPECT_NEAR(lfe0(states[i]), std::sqrt(var[i]), 2e-3 * std::sqrt(var[i])) << "state " << states[i];
        EXPECT_EQ(lfe0(states[i] + 1), lfe0(states[i])) << "Kramers partner";
    }
}

// The model rows of the parameter grid: first showing, showing again after edits, hiding, and
// the run-type codes and refusals of "Set &Superposition Model parameters"; the export hands
// the rows to the model window's table.
TEST(SmFitRows, ShowHideOptionAndExport) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    SmFit f(fset, crun);
    ASSERT_TRUE(f.loadDefaultSet());
    f.tables = nineLigands(kTruth);
    f.tables.grid3[1][1] = "450(12.5)";
    f.tables.grid3[2][2] = "9(0.25)";
    f.w.smWindowTables = [&f](supmodel::SmTables& t) {
        t = f.tables;
        return true;
    };
    f.w.showSMwindow = [&f](const std::string& tag) { f.shownWindow.push_back(tag); };
    FitTable& g = f.w.Grid1;
    const int cf = crun.nFIP + 5;  // B44
    ASSERT_EQ(ownParameterName(g.text(cf, 0)), "B44");

    // Run-type codes through the option (units digit kept).
    struct Code { int before, after; };
    for (Code c : {Code{10, 30}, Code{21, 31}, Code{50, 60}, Code{0, 30}}) {
        crun.icalctype = static_cast<Int16>(c.before);
        f.w.mnuoptionshowSMpar.checked = false;
        mnuoptionshowSMpar_Click(fset, crun, f.w);
        EXPECT_EQ(crun.icalctype, c.after) << c.before;
        EXPECT_TRUE(f.w.mnuoptionshowSMpar.checked);
        EXPECT_EQ(f.w.Checkshowsmpar, 1);
    }
    ASSERT_EQ(g.rows(), crun.nPar + 9);
    const char* names[] = {"SM B2", "SM t2", "SM B4", "SM t4", "SM B6", "SM t6"};
    for (int j = 1; j <= 6; ++j) {
        EXPECT_EQ(g.text(crun.nPar + 2 + j, 0), names[j - 1]);
        EXPECT_FALSE(g.rowHidden(crun.nPar + 2 + j));
        EXPECT_NEAR(g.leadingNumber(crun.nPar + 2 + j, pgrid::Initial), kTruth[j], 1e-12);
        EXPECT_NEAR(g.leadingNumber(crun.nPar + 2 + j, pgrid::Final), kTruth[j], 1e-12);
    }
    EXPECT_EQ(g.text(crun.nPar + 3, pgrid::Error), "12.5");
    EXPECT_EQ(g.text(crun.nPar + 6, pgrid::Error), "0.25");
    for (int r = crun.nFIP + 1; r <= crun.nPar; ++r) EXPECT_EQ(g.text(r, pgrid::Opt), "-1");
    EXPECT_EQ(g.text(cf, 0), "B44->B4,t4");

    // Shown again: only empty, zero or non-numeric cells are refilled; options as the user left them.
    g.setText(crun.nPar + 5, pgrid::Final, "0");
    g.setText(crun.nPar + 5, pgrid::Initial, "400");
    g.setText(cf, pgrid::Opt, "0");
    showSMpar(fset, crun, f.w, 1);
    EXPECT_NEAR(g.leadingNumber(crun.nPar + 5, pgrid::Final), kTruth[3], 1e-12);
    EXPECT_EQ(g.text(crun.nPar + 5, pgrid::Initial), "400");
    EXPECT_EQ(g.text(cf, pgrid::Opt), "0");
    g.setText(cf, pgrid::Opt, "-1");

    // The export carries the model rows (value and uncertainty) to the model window's table.
    g.setNumber(crun.nPar + 3, pgrid::Final, 451.25, "451.250");
    g.setNumber(crun.nPar + 3, pgrid::Error, 3.5, "3.50");
    const ExportPlan plan = buildExportPlan(fset, crun, g, false, true);
    ASSERT_EQ(plan.smCells.size(), 6u);
    EXPECT_EQ(plan.smCells.at({1, 1}), "451.250" + exportUncertainty("3.50"));
    EXPECT_EQ(plan.smCells.at({3, 2}), g.text(crun.nPar + 8, pgrid::Final) + exportUncertainty(g.text(crun.nPar + 8, pgrid::Error)));
    EXPECT_TRUE(buildExportPlan(fset, crun, g, false, false).smCells.empty());

    // Unchecking: the rows hide, the linked crystal-field rows become free (a fixed one stays
    // fixed), codes move back.
    g.setText(crun.nFIP + 1, pgrid::Opt, "0");
    for (Code c : {Code{30, 10}, Code{31, 11}, Code{60, 50}}) {
        crun.icalctype = static_cast<Int16>(c.before);
        f.w.mnuoptionshowSMpar.checked = true;
        f.w.Checkshowsmpar = 1;
        mnuoptionshowSMpar_Click(fset, crun, f.w);
        EXPECT_EQ(crun.icalctype, c.after) << c.before;
        EXPECT_FALSE(f.w.mnuoptionshowSMpar.checked);
        EXPECT_EQ(f.w.Checkshowsmpar, 0);
    }
    for (int j = 1; j <= 6; ++j) EXPECT_TRUE(g.rowHidden(crun.nPar + 2 + j));
    EXPECT_EQ(g.text(crun.nFIP + 1, pgrid::Opt), "0");
    for (int r = crun.nFIP + 2; r <= crun.nPar; ++r) EXPECT_EQ(g.text(r, pgrid::Opt), "1") << "row " << r;
    EXPECT_EQ(g.text(cf, 0), "B44");

    // The model's own links are carried into smpar before a calculation: B4 = 0.5 B2, t6 = t2.
    fset.parLink.redim(0, crun.nPar + 8);
    fset.parLink(crun.nPar + 5) = parLinkRecord{-1, 0.5, static_cast<Int16>(crun.nPar + 3), true};
    fset.parLink(crun.nPar + 8) = parLinkRecord{-1, 1.0, static_cast<Int16>(crun.nPar + 4), true};
    for (int j = 1; j <= 6; ++j) fset.smpar(j) = kTruth[j];
    carryLinksIntoValues(fset, crun, true);
    EXPECT_EQ(fset.smpar(3), 0.5 * kTruth[1]);
    EXPECT_EQ(fset.smpar(6), kTruth[2]);
    EXPECT_EQ(fset.smpar(5), kTruth[5]);
    carryLinksIntoValues(fset, crun, false);  // outside a model fit smpar is left alone
    EXPECT_EQ(fset.smpar(3), 0.5 * kTruth[1]);

    // Refusals: a free-ion fit, and an empty exponent in the model window.
    prompts.script.clear();
    crun.icalctype = 15;
    mnuoptionshowSMpar_Click(fset, crun, f.w);
    EXPECT_FALSE(f.w.mnuoptionshowSMpar.checked);
    EXPECT_EQ(crun.icalctype, 15);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Superposition Model Error");
    f.tables.grid3[2][2] = "";
    crun.icalctype = 50;
    mnuoptionshowSMpar_Click(fset, crun, f.w);
    EXPECT_FALSE(f.w.mnuoptionshowSMpar.checked);
    EXPECT_EQ(f.w.Checkshowsmpar, 0);
    EXPECT_EQ(crun.icalctype, 60);
    ASSERT_EQ(prompts.script.shown().size(), 2u);
    EXPECT_EQ(prompts.script.shown()[1].title, "Initiatisation Error");
    ASSERT_FALSE(f.shownWindow.empty());
    EXPECT_EQ(f.shownWindow.back(), "Fit");
    for (int j = 1; j <= 6; ++j) EXPECT_TRUE(g.rowHidden(crun.nPar + 2 + j));
}

// The ultimate fit of the model (scaling 0.7) stops by its own rules with the parameters back.
TEST(SmFitRuns, UltimateFitOfTheModelConverges) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    double start[7];
    for (int j = 1; j <= 6; ++j) start[j] = kTruth[j] * (j % 2 ? 0.975 : 1.02);
    SmFit f(fset, crun);
    ASSERT_TRUE(f.setUp(100, start));
    f.w.mnuoptionsSDMP.tag = "0.7";
    f.w.mnuoptionsfiterrors.checked = false;
    int passes = 0;
    CmdUfit_Click(fset, crun, f.w, [&](const platform::YieldingRun&) { ++passes; });
    EXPECT_LE(passes, 20);
    EXPECT_NE(book.book.text().find("*** Ultimate fit successfully completed after "), std::string::npos);
    EXPECT_LT(f.rms(), 0.01);
    for (int j = 1; j <= 6; ++j) {
        EXPECT_NEAR(fset.smpar(j), kTruth[j], 1e-3 * kTruth[j]) << "model parameter " << j;
        EXPECT_NEAR(f.w.Grid1.leadingNumber(crun.nPar + 2 + j, pgrid::Final), kTruth[j], 1e-3 * kTruth[j]);
    }
}

// The passes of an ultimate fit of the model hold the gate while they yield: a command fired in
// every yield is refused with the fit's one message and runs nothing, and the fit ends as the
// same fit whose yields nobody disturbed; once it has ended the gate admits again.
TEST(SmFitRuns, EveryYieldOfTheUltimateFitRefusesCommands) {
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    double start[7];
    for (int j = 1; j <= 6; ++j) start[j] = kTruth[j] * (j % 2 ? 0.975 : 1.02);
    struct End {
        std::vector<std::string> cells;
        std::vector<double> model;
        int passes = 0;
    };
    auto ultimateFit = [&](bool disturbed) {
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        SmFit f(fset, crun);
        EXPECT_TRUE(f.setUp(100, start));
        f.w.mnuoptionsSDMP.tag = "0.7";
        f.w.mnuoptionsfiterrors.checked = false;
        f.w.mnuoptionsmaxiteration.tag = "4";
        End e;
        CmdUfit_Click(fset, crun, f.w, [&](const platform::YieldingRun&) {
            ++e.passes;
            if (!disturbed) return;
            EXPECT_EQ(platform::yieldingRunMessage(), kUltimateFitInProgress);
            const std::size_t shown = prompts.script.shown().size();
            bool ran = false;
            const auto st = runCommand([&](const RunPublisher&) {
                ran = true;
                return rundriver::RunStatus::Completed;
            });
            EXPECT_FALSE(ran) << "pass " << e.passes;
            EXPECT_EQ(st, rundriver::RunStatus::Cancelled);
            ASSERT_EQ(prompts.script.shown().size(), shown + 1);
            EXPECT_EQ(prompts.script.shown().back().text, kUltimateFitInProgress);
            EXPECT_EQ(prompts.script.shown().back().title, "Ultimate Fit");
        });
        EXPECT_TRUE(platform::yieldingRunMessage().empty());
        EXPECT_TRUE(admitted([] {}));
        for (int r = 1; r < f.w.Grid1.rows(); ++r) e.cells.push_back(f.w.Grid1.text(r, pgrid::Final));
        for (int j = 1; j <= 6; ++j) e.model.push_back(fset.smpar(j));
        return e;
    };
    const End undisturbed = ultimateFit(false);
    ASSERT_GE(undisturbed.passes, 2);
    const End disturbed = ultimateFit(true);
    EXPECT_EQ(disturbed.passes, undisturbed.passes);
    EXPECT_EQ(disturbed.cells, undisturbed.cells);
    EXPECT_EQ(disturbed.model, undisturbed.model);
}
