// The fit control on the fitting window's model with the program's own calculations of
// default.par (Nd3+:LaF3): Runs and the ultimate fit recover moved parameters from the
// program's own levels, failures keep the values, links hold after a step, and the verdict
// and history rules as worked cases.
#include "fitting/fitrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include <cmath>
#include <filesystem>
#include <functional>
#include <vector>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitengines.h"
#include "fitting/fitlogcalcs.h"
#include "core/textformat.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/magnetic.h"
#include "states/runmode.h"
#include "states/states_shared.h"
#include "fitting/statewindowlink.h"
#include "fitrun_fixture.h"

using namespace fitting;
namespace fs = std::filesystem;

namespace {

using fitruntest::calcDefault;
using fitruntest::markFreeRows;
using fitruntest::moveFreeRowsAndArm;

// Where the operator matrices and tables of a run hold their contents; the free-ion matrix is
// left out, since a fit step rewrites a part of it and a guard gives back the one found from the
// planes it kept (the tests compare it element for element).
std::vector<const double*> tableContents(const CalcRun& r) {
    std::vector<const double*> at;
    for (const CopyOnWrite<DMatrix>* m : {&r.freeionHJ, &r.rmeLS, &r.rmeU2J, &r.rmeU4J, &r.rmeU6J, &r.rmeV11J, &r.rmeV12J,
                                          &r.rmeV14J, &r.rmeV16J, &r.rmeLCCF2J, &r.rmeLCCF4J, &r.rmeLCCF6J, &r.rmeOCCF2J,
                                          &r.rmeOCCF4J, &r.rmeOCCF6J})
        at.push_back(m->data());
    for (const CopyOnWrite<Array3<double>>* m : {&r.fiOpJ, &r.fiOpTerm}) at.push_back(m->data());
    return at;
}

std::size_t countOf(const Array3<double>& a) {
    std::size_t n = 1;
    for (int d = 1; d <= 3; ++d) n *= static_cast<std::size_t>(std::max(0L, a.ubound(d) - a.lbound(d) + 1));
    return n;
}

// The fitting window as the fit set-up leaves it, with the program's own lowest `nlev`
// doublets observed (row 1 at 0) and the rows of `free` moved by 2-3 %, on the fit and the run of a
// test.
struct DefaultFit {
    FitSet& fset;
    CalcRun& crun;
    CFfitModel w;
    DArray truth;
    std::vector<int> free;
    int calls = 0;
    int failAtCall = -1;
    std::vector<Int16> steps;  // fit step of every calculation

    DefaultFit(FitSet& fset, CalcRun& crun) : fset(fset), crun(crun) {}

    bool setUp(int nlev, double move = 1.0) {
        if (!fs::exists("ruv/default.par") || !fs::exists("RME")) return false;
        if (!fitruntest::loadDefaultFit(fset, crun, w)) return false;
        w.gridEventsOn = -1;
        w.runCalculation = [this](CalcRun& crun, const FitSet&, const FitCalcRequest& req) {
            ++calls;
            steps.push_back(req.fitStep);
            if (calls == failAtCall) return false;
            std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0",
                        opt = req.kind == 5 ? "/fi" : "/cf";
            double shift = 0;
            return runmode::inMode(crun, modeOf(req), [&] { return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun); });
        };
        truth = crun.parvalues;
        free = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) free.push_back(p);
        markFreeRows(crun, w, free);
        fitruntest::observeLowestDoublets(crun, w, nlev);
        moveFreeRowsAndArm(crun, w, truth, free, move);
        return true;
    }

    double rms() const { return w.Grid1.leadingNumber(crun.nPar + 2, pgrid::Final); }
    double finalOf(int p) const { return *w.Grid1.number(p, pgrid::Final); }
};

}  // namespace

TEST(FitRuns, PlainRunsRecoverMovedParameters) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    crun.icalctype = 10;  // the plain least-squares step of the Run menu
    int refreshes = 0;
    stateWindowHooks().refresh = [&] { ++refreshes; };
    int runs = 0;
    for (; runs < 6; ++runs) {
        ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 2000);
        if (f.w.Grid1.isNumber(crun.nPar + 2, pgrid::Final) && f.rms() < 0.01) break;
    }
    stateWindowHooks() = StateWindowHooks{};
    EXPECT_LT(runs, 6);
    EXPECT_GE(refreshes, runs + 1);   // the state properties window follows every step
    EXPECT_LT(f.rms(), 0.01);
    for (int p : f.free)
        if (p > 1) { EXPECT_NEAR(f.finalOf(p), f.truth(p), 1e-3 * std::fabs(f.truth(p))) << "row " << p; }
    EXPECT_NE(book.book.text().find("******** Results of Fitting - iteration # "), std::string::npos);
}

TEST(FitRuns, UltimateFitStopsByItsOwnRulesWithTheValuesBack) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    crun.icalctype = 50;
    f.w.mnuoptionsSDMP.tag = "0.7";
    int passes = 0, refreshes = 0;
    stateWindowHooks().refresh = [&] { ++refreshes; };
    CmdUfit_Click(fset, crun, f.w, [&](const platform::YieldingRun&) { ++passes; });
    stateWindowHooks() = StateWindowHooks{};
    EXPECT_LE(passes, 20);
    EXPECT_EQ(refreshes, 1);   // not inside the passes, once at the end
    const std::string log = book.book.text();
    EXPECT_NE(log.find("*** Ultimate fit successfully completed after "), std::string::npos);
    EXPECT_LT(f.rms(), 0.01);
    for (int p : f.free)
        if (p > 1) { EXPECT_NEAR(f.finalOf(p), f.truth(p), 1e-3 * std::fabs(f.truth(p))) << "row " << p; }
    EXPECT_EQ(f.w.CmdUfit.caption, "U&ltimate Fit");
    EXPECT_EQ(f.w.CmdUfit.tag, "0");
    EXPECT_FALSE(f.w.mnustoreaddproperties.checked);  // the check mark is back
}

TEST(FitRuns, FailuresKeepTheValues) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    {
        // A calculation that fails in pass 3 ends the ultimate fit with the values of pass 2.
        DefaultFit f(fset, crun);
        if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
        crun.icalctype = 50;
        std::vector<std::string> afterPass2;
        int passes = 0;
        CmdUfit_Click(fset, crun, f.w, [&](const platform::YieldingRun&) {
            ++passes;
            if (passes == 2) {
                for (int p = 1; p <= crun.nPar; ++p) afterPass2.push_back(f.w.Grid1.text(p, pgrid::Final));
                f.failAtCall = f.calls + 1;
            }
        });
        EXPECT_EQ(passes, 3);
        const std::string log = book.book.text();
        EXPECT_NE(log.find("*** Ultimate fit failed after 3 iterations"), std::string::npos);
        EXPECT_EQ(log.find("*** Ultimate fit successfully completed"), std::string::npos);
        ASSERT_EQ(static_cast<int>(afterPass2.size()), crun.nPar);
        for (int p = 1; p <= crun.nPar; ++p) EXPECT_EQ(f.w.Grid1.text(p, pgrid::Final), afterPass2[p - 1]) << "row " << p;
    }
    {
        // An iteration limit of 2 on a 20 % start gives no success text.
        book.book.clear();
        DefaultFit f(fset, crun);
        ASSERT_TRUE(f.setUp(100, 8.0));
        crun.icalctype = 50;
        f.w.mnuoptionsmaxiteration.tag = "2";
        CmdUfit_Click(fset, crun, f.w);
        const std::string log = book.book.text();
        EXPECT_EQ(log.find("*** Ultimate fit successfully completed"), std::string::npos);
        EXPECT_NE(log.find("*** Ultimate fit unsuccessfully completed at "), std::string::npos);
    }
    {
        // More free parameters than levels, and Yes to "Still continue": the singular step is
        // reported and the grid and the run's values are as the Run found them (not the
        // table's start values, which the refused step had read into the run).
        book.book.clear();
        prompts.script.clear();
        DefaultFit f(fset, crun);
        ASSERT_TRUE(f.setUp(8));
        const FitTable before = f.w.Grid1;
        const DArray valuesBefore = crun.parvalues;
        prompts.script.pushAnswer(platform::Answer::Yes);
        EXPECT_FALSE(cmdrun_sub(fset, crun, f.w));
        bool asked = false;
        for (const auto& s : prompts.script.shown())
            if (s.title == "Error in the initialisation process of the fit!") {
                asked = true;
                EXPECT_NE(s.text.find("Just 8 observed energies are not good enough to fit for 17 free parameters!"),
                          std::string::npos);
            }
        EXPECT_TRUE(asked);
        EXPECT_NE(book.book.text().find("singular"), std::string::npos);
        for (int p = 1; p <= crun.nPar; ++p) {
            EXPECT_EQ(f.w.Grid1.text(p, pgrid::Final), before.text(p, pgrid::Final)) << "row " << p;
            EXPECT_EQ(crun.parvalues(p), valuesBefore(p)) << "row " << p;
        }
    }
}

// The fit commands of the fitting window that their own checks refuse (every parameter fixed),
// and an ultimate fit of a plain run whose first pass fails, leave the run in the mode they
// found it in: its fit step and run-type code.
TEST(FitRuns, FitsRefusedByTheirChecksOrFailingAtOnceLeaveTheMode) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    auto fixEveryRow = [&] {
        for (int p = 1; p <= crun.nPar; ++p)
            if (f.w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) f.w.Grid1.setText(p, pgrid::Opt, "0");
    };
    struct Case {
        const char* what;
        Int16 step, type;
        std::function<void()> command;
    };
    const Case cases[] = {
        {"Run > Free-ion and CF parameters fit, after a least-squares fit", 3, 10,
         [&] { mnuSDMFICFPfit_Click(fset, crun, f.w); }},
        {"Run > Free-ion and CF parameters fit, on a plain run", 1, 0, [&] { mnuSDMFICFPfit_Click(fset, crun, f.w); }},
        {"Run > Superposition Model Fit", 2, 10,
         [&] {
             f.w.mnuoptionshowSMpar.checked = true;
             mnuSDMSMfit_Click(fset, crun, f.w, {});
             f.w.mnuoptionshowSMpar.checked = false;
         }},
        {"Run > Least-Squares Method > Free-ion fit, on a plain run", 0, 0, [&] { mnufreeionfit_Click(fset, crun, f.w); }},
        {"Ultimate Fit of a plain run whose first calculation fails", 1, 0,
         [&] {
             ASSERT_TRUE(f.setUp(100));
             crun.fitStep = 1;
             crun.icalctype = 0;
             f.failAtCall = f.calls + 1;
             prompts.script.clear();
             prompts.script.pushAnswer(platform::Answer::Yes);  // "Conduct Ultimate Fit ...?"
             CmdUfit_Click(fset, crun, f.w);
             f.failAtCall = -1;
         }},
    };
    for (const Case& c : cases) {
        fixEveryRow();
        crun.fitStep = c.step;
        crun.icalctype = c.type;
        prompts.script.clear();
        f.w.continueAfterWarning = false;
        for (int i = 0; i < 4; ++i) prompts.script.pushAnswer(platform::Answer::No);
        c.command();
        EXPECT_FALSE(prompts.script.shown().empty()) << c.what << ": the refusal is told";
        EXPECT_EQ(crun.icalctype, c.type) << c.what;
        EXPECT_EQ(crun.fitStep, c.step) << c.what;
    }
}

// The free-ion fit holds the crystal field for its step. With every free-ion row fixed it asks
// "Still continue to carry out the fit?"; answered No (from the menu and from a Run of its code),
// the crystal-field rows keep the options they had (free, fixed, linked), as do the values, the
// mode and the run's crystal-field count; answered Yes, the step's own checks go on with the
// crystal field held.
TEST(FitRuns, ADeclinedFreeIonFitLeavesTheTableAsItFoundIt) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    auto optColumn = [&] {
        std::vector<std::string> o;
        for (int p = 1; p < f.w.Grid1.rows(); ++p) o.push_back(f.w.Grid1.text(p, pgrid::Opt));
        return o;
    };
    auto finals = [&] {
        std::vector<std::string> v;
        for (int p = 1; p < f.w.Grid1.rows(); ++p) v.push_back(f.w.Grid1.text(p, pgrid::Final));
        return v;
    };
    struct Case {
        const char* what;
        const char* cfOpt;  // the option of every crystal-field row
        bool byRun;         // a Run of the free-ion fit's code, else the menu item
    };
    const Case cases[] = {
        {"crystal field free, from the menu", "1", false},
        {"crystal field free, by a Run", "1", true},
        {"crystal field linked, from the menu", "-1", false},
        {"crystal field free and fixed in turn, by a Run", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int p = 1; p <= crun.nFIP; ++p)
            if (f.w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) f.w.Grid1.setText(p, pgrid::Opt, "0");
        for (int p = crun.nFIP + 1; p <= crun.nPar; ++p)
            f.w.Grid1.setText(p, pgrid::Opt, *c.cfOpt ? c.cfOpt : ((p % 2) ? "1" : "0"));
        const std::vector<std::string> opt = optColumn(), values = finals();
        const Int16 step = 3, type = 15, terms = crun.ncfterms;
        crun.fitStep = step;
        crun.icalctype = type;
        f.w.continueAfterWarning = false;
        prompts.script.clear();
        for (int i = 0; i < 4; ++i) prompts.script.pushAnswer(platform::Answer::No);
        const bool ran = c.byRun ? cmdrun_sub(fset, crun, f.w) : mnufreeionfit_Click(fset, crun, f.w).ok;
        EXPECT_FALSE(ran);
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_NE(prompts.script.shown()[0].text.find("No parameter selected for fitting!"), std::string::npos)
            << prompts.script.shown()[0].text;
        EXPECT_EQ(optColumn(), opt);
        EXPECT_EQ(finals(), values);
        EXPECT_EQ(crun.fitStep, step);
        EXPECT_EQ(crun.icalctype, type);
        EXPECT_EQ(crun.ncfterms, terms);
    }
}

// Drawing the fitting window's parameter table reads the run's mode and writes none of it.
TEST(FitRuns, DrawingTheParameterTableLeavesTheMode) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(10)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    for (const RunMode m : {RunMode{1, 0}, RunMode{3, 11}, RunMode{2, 25}, RunMode{0, 60}}) {
        runmode::enter(crun, m);
        initialgridBkq(fset, crun, f.w, "");
        EXPECT_EQ(RunMode::of(crun), m) << m.fitStep << " " << m.icalctype;
    }
}

TEST(FitRuns, LinkedRowsFollowTheirMastersInTheValuesAndTheLevels) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    // M2 (row 16) to M0 (row 15), B22 (row nFIP + 2) to B20 (row nFIP + 1); M0 free.
    f.w.Grid1.setText(15, pgrid::Opt, "1");
    f.w.Grid1.setText(16, pgrid::Opt, "-1");
    f.w.Grid1.setText(crun.nFIP + 2, pgrid::Opt, "-1");
    ASSERT_TRUE(cmdrun_sub(fset, crun, f.w));
    const double fM2 = fset.parLink(16).factor, fB22 = fset.parLink(crun.nFIP + 2).factor;
    EXPECT_EQ(fset.parLink(16).ifitpar, 15);
    EXPECT_EQ(fset.parLink(crun.nFIP + 2).ifitpar, crun.nFIP + 1);
    EXPECT_NEAR(f.finalOf(16), fM2 * f.finalOf(15), 1e-9 * std::fabs(f.finalOf(16)) + 1e-12);
    EXPECT_NEAR(f.finalOf(crun.nFIP + 2), fB22 * f.finalOf(crun.nFIP + 1), 1e-9 * std::fabs(f.finalOf(crun.nFIP + 2)));
    // The levels in memory are those of a calculation with the values shown.
    std::vector<double> shown;
    for (int s = 1; s <= crun.nstates(); ++s) shown.push_back(crun.levelrecords(s).energy);
    for (int p = 1; p <= crun.nPar; ++p) crun.parvalues(p) = f.finalOf(p);
    ASSERT_TRUE(calcDefault(crun, 10, 3));
    for (int s = 1; s <= crun.nstates(); ++s) ASSERT_NEAR(crun.levelrecords(s).energy, shown[s - 1], 1e-6) << "state " << s;
    // The parameter table of the report tags the linked row with its factor.
    const std::string log = book.book.text();
    const std::string tag = "*" + std::string(fM2 == 0.56 ? "0.56" : "");
    EXPECT_NE(log.find("M2"), std::string::npos);
    if (fM2 == 0.56) { EXPECT_NE(log.find(tag), std::string::npos); }
}

TEST(FitRunRules, VerdictsFromRmsHistories) {
    using D = UltimateDiagnosis;
    struct Case {
        std::vector<double> R;  // R[0] unused
        int N, M;
        bool failed;
        UltimateDiagnosis diagnosis;
    };
    const double c = 0.001;
    const Case cases[] = {
        {{0, 5.0, 1.0, 0.3, 0.3}, 4, 20, false, D::None},          // converged by the change of the RMS
        {{0, 0.0005}, 1, 20, false, D::None},                       // RMS itself within the limit (rule 1 first)
        {{0, 5.0}, 1, 20, false, D::Stopped},                       // a single pass: R(0) is left out, stopped
        {{0, 5.0, 1.0}, 2, 2, false, D::ConvergingSlowly},          // limit 2, still falling: not a success
        {{0, 1.0, 2.0}, 2, 2, false, D::Diverging},                 // limit 2, rising: diverging
        {{0, 1.0, 0.5, 0.52, 0.50, 0.52, 0.50, 0.505}, 7, 7, false, D::Oscillating},  // up and down: oscillating
        {{0, 1.0, 0.9, 0.85, 0.8}, 4, 4, false, D::ConvergingSlowly},  // slow
        {{0, 1.0, 0.5}, 3, 20, true, D::Failed},                    // a failed pass
    };
    for (const Case& k : cases) {
        const int L = static_cast<int>(k.R.size()) - 1;
        auto v = ultimateVerdict(k.R, L, k.N, c, k.M, k.failed, "12:00:00", "2026-12-15");
        EXPECT_EQ(v.diagnosis, k.diagnosis) << "N " << k.N << " M " << k.M;
        if (k.diagnosis == D::None) EXPECT_EQ(v.firstLine().rfind("*** Ultimate fit successfully completed after ", 0), 0u);
        else EXPECT_EQ(v.firstLine().find("*** Ultimate fit successfully completed"), std::string::npos);
    }
    // History columns: the first ten and the latest ten passes.
    std::vector<int> cols = historyColumns(25);
    ASSERT_EQ(cols.size(), 20u);
    EXPECT_EQ(cols[0], 1);
    EXPECT_EQ(cols[9], 10);
    EXPECT_EQ(cols[10], 16);
    EXPECT_EQ(cols[19], 25);
    EXPECT_EQ(historyColumns(19).size(), 19u);
}

// The ultimate fit with scripted Runs: each pass writes the RMS row as a Run does ("before"
// and "after" the step). The loop must stop exactly when the verdict calls the history a
// success, whatever the "before" cell says (a rematch or an edit between passes rewrites it).
TEST(FitRuns, UltimateFitLoopAndVerdictAgreeOnScriptedHistories) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(20)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    struct Pass {
        double before, after;
    };
    struct Case {
        const char* what;
        std::vector<Pass> passes;
        int M;
        int failAt, stopAt;  // pass whose Run fails / that brings a stop request (0: none)
        int expectPasses;
        std::string expectLine;
    };
    auto falling = [](std::vector<double> rms) {
        std::vector<Pass> out;
        double before = rms.front() * 2;
        for (double r : rms) {
            out.push_back({before, r});
            before = r;
        }
        return out;
    };
    std::vector<double> long25;
    for (int i = 1; i <= 24; ++i) long25.push_back(1.0 - 0.01 * i);
    long25.push_back(long25.back());
    const std::string ok = "*** Ultimate fit successfully completed after ";
    const Case cases[] = {
        {"a converged fit run again", {{0.9, 0.9}, {0.9, 0.9}, {0.9, 0.9}}, 20, 0, 0, 2, ok + "2 iterations"},
        {"before cell rewritten between passes", {{5, 3}, {2, 2}, {2, 2}, {2, 2}}, 20, 0, 0, 3, ok + "3 iterations"},
        {"recorded history converged, before cell not", {{5, 3}, {4, 3.0005}, {3, 3}}, 20, 0, 0, 2,
         ok + "2 iterations"},
        {"RMS within the limit in pass 1", {{0.5, 0.0004}, {0.0004, 0.0004}}, 20, 0, 0, 1, ok + "1 iterations"},
        {"oscillating to the limit", falling({1.0, 0.5, 0.52, 0.50, 0.52, 0.50, 0.505}), 7, 0, 0, 7,
         "The fit is oscillating"},
        {"slow to the limit", falling({1.0, 0.9, 0.85, 0.8}), 4, 0, 0, 4, "The fit is converging very slowly"},
        {"rising at the limit", falling({1.0, 2.0}), 2, 0, 0, 2, "The fit is diverging!"},
        {"converged in the last allowed pass", falling({1.0, 0.5, 0.5}), 3, 0, 0, 3, ok + "3 iterations"},
        {"failed pass", falling({1.0, 0.5, 0.3, 0.2}), 20, 3, 0, 3, "*** Ultimate fit failed after 3 iterations"},
        {"stop request", falling({1.0, 0.8, 0.7}), 20, 0, 2, 2, "*** Ultimate fit stopped after 2 iterations"},
        {"beyond twenty passes", falling(long25), 0, 0, 0, 25, ok + "25 iterations"},
    };
    const int P = crun.nPar;
    for (const Case& k : cases) {
        book.book.clear();
        crun.icalctype = 50;
        f.w.mnuoptionsconvergencelimit.tag = "0.001";
        f.w.mnuoptionsmaxiteration.tag = std::to_string(k.M);
        int pass = 0;
        auto run = [&](CFfitModel& w) {
            ++pass;
            if (pass == k.failAt || pass > static_cast<int>(k.passes.size())) return false;
            const Pass& p = k.passes[static_cast<std::size_t>(pass - 1)];
            w.Grid1.setNumber(P + 2, pgrid::Previous, p.before, std::to_string(p.before));
            w.Grid1.setNumber(P + 2, pgrid::Final, p.after, std::to_string(p.after));
            if (pass == k.stopAt) w.CmdUfit.tag = "0";
            return true;
        };
        CmdUfit_Click(fset, crun, f.w, {}, run);
        EXPECT_EQ(pass, k.expectPasses) << k.what;
        const std::string log = book.book.text();
        EXPECT_NE(log.find(k.expectLine), std::string::npos) << k.what;
        if (k.expectLine.rfind(ok, 0) != 0) {
            EXPECT_EQ(log.find(ok), std::string::npos) << k.what;
        }
        EXPECT_EQ(f.w.CmdUfit.caption, "U&ltimate Fit") << k.what;
    }
}

// A real fit already at its least-squares minimum (observed levels with scatter, so the RMS
// deviation stays well above the limit): the ultimate fit confirms it in two passes and calls
// it a success, not "stopped".
TEST(FitRuns, UltimateFitOfAConvergedSetIsASuccess) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(60, 0.0)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    FitTable& g2 = f.w.Grid2;
    for (int L = 2; L < g2.rows(); ++L) {
        const double e = g2.leadingNumber(L, egrid::Obs) + ((L % 2) ? 0.4 : -0.4);
        g2.setNumber(L, egrid::Obs, e, std::to_string(e));
    }
    for (int run = 0; run < 3; ++run) ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << "plain Run " << run + 1;
    crun.icalctype = 50;
    f.w.mnuoptionsSDMP.tag = "0.7";
    f.w.mnuoptionsconvergencelimit.tag = "0.001";
    f.w.mnuoptionsmaxiteration.tag = "20";
    int passes = 0;
    CmdUfit_Click(fset, crun, f.w, [&](const platform::YieldingRun&) { ++passes; });
    const std::string log = book.book.text();
    EXPECT_GT(f.rms(), 0.01);
    EXPECT_EQ(passes, 2);
    EXPECT_NE(log.find("*** Ultimate fit successfully completed after 2 iterations"), std::string::npos);
    EXPECT_EQ(log.find("*** Ultimate fit stopped"), std::string::npos);
}

TEST(FitRunRules, EscStopsARunningUltimateFitAndNeverStartsOne) {
    CFfitModel w;
    w.CmdUfit.caption = "U&ltimate Fit";
    w.CmdUfit.tag = "0";
    CmdUfit_KeyPress(w, 27);
    EXPECT_EQ(w.CmdUfit.caption, "U&ltimate Fit");
    EXPECT_EQ(w.CmdUfit.tag, "0");
    w.CmdUfit.caption = "Stop";
    w.CmdUfit.tag = "1";
    CmdUfit_KeyPress(w, 13);
    EXPECT_EQ(w.CmdUfit.tag, "1");
    CmdUfit_KeyPress(w, 27);
    EXPECT_EQ(w.CmdUfit.tag, "0");
}

TEST(FitRuns, ValidationAsksOnceForTheRunInHandAndNoStopsTheUltimateFit) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(5)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    for (int p = 1; p <= crun.nPar; ++p)
        if (f.w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) f.w.Grid1.setText(p, pgrid::Opt, p >= 2 && p <= 7 ? "1" : "0");
    struct Case {
        platform::Answer answer;
        const char* ufitTag;
        Int16 result;
        const char* tagAfter;
    };
    const Case cases[] = {{platform::Answer::Yes, "0", 0, "0"},
                          {platform::Answer::No, "0", -3, "0"},
                          {platform::Answer::No, "1", -3, "0"},
                          {platform::Answer::Yes, "1", 0, "1"}};
    for (const Case& c : cases) {
        prompts.script.clear();
        f.w.continueAfterWarning = false;
        f.w.CmdUfit.tag = c.ufitTag;
        prompts.script.pushAnswer(c.answer);
        Int16 s = 0;
        initcffit(fset, crun, f.w, s);
        EXPECT_EQ(s, c.result);
        EXPECT_EQ(f.w.CmdUfit.tag, c.tagAfter);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const std::string& text = prompts.script.shown()[0].text;
        EXPECT_EQ(text.rfind("\r", 0), 0u);
        EXPECT_NE(text.find("\rJust 5 observed energies are not good enough to fit for 6 free parameters!\r>>Need to fix "
                            "some free parameters by setting their Option to 0 or -1."),
                  std::string::npos);
        EXPECT_NE(text.find("electrostatic interaction"), std::string::npos);
        EXPECT_NE(text.find("\r\rStill continue to carry out the fit?"), std::string::npos);
        // After Yes the same Run or ultimate fit does not ask again.
        if (c.answer == platform::Answer::Yes) {
            prompts.script.clear();
            s = 0;
            initcffit(fset, crun, f.w, s);
            EXPECT_EQ(s, 0);
            EXPECT_TRUE(prompts.script.shown().empty());
        }
    }
    // Modes 1 and 2 ask nothing.
    prompts.script.clear();
    f.w.continueAfterWarning = false;
    for (Int16 mode : {Int16(1), Int16(2)}) {
        Int16 s = mode;
        initcffit(fset, crun, f.w, s);
        EXPECT_EQ(s, 0);
    }
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST(FitRuns, ScopeResetAndRecoveryCommands) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(20)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    FitTable& g = f.w.Grid1;
    // Free-ion scope: crystal-field rows fixed, free-ion rows with a non-zero initial value free,
    // linked rows stay linked.
    mnusetfi_Click(fset, crun, f.w);
    for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) EXPECT_NE(g.leadingNumber(p, pgrid::Opt), 1) << p;
    EXPECT_EQ(g.text(16, pgrid::Opt), "-1");
    EXPECT_EQ(crun.fitStep, 1);
    EXPECT_EQ(f.w.tag, "Edited");
    // Crystal-field scope: Eav free, crystal-field rows free, free-ion rows fixed.
    mnusetcfp_Click(fset, crun, f.w);
    EXPECT_EQ(g.text(1, pgrid::Opt), "1");
    for (int p = 2; p <= 8; ++p) EXPECT_EQ(g.text(p, pgrid::Opt), "0") << p;
    for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) EXPECT_EQ(g.text(p, pgrid::Opt), "1") << p;
    // Reset: Final_fit from Initial, errors emptied, values and levels recalculated; fit step 2.
    g.setText(5, pgrid::Error, "1.5");
    mnuresetpariv_Click(fset, crun, f.w);
    for (int p = 1; p <= crun.nPar; ++p) {
        EXPECT_EQ(g.text(p, pgrid::Final), g.text(p, pgrid::Initial)) << p;
        EXPECT_EQ(g.text(p, pgrid::Error), "") << p;
    }
    EXPECT_EQ(crun.fitStep, 2);
    EXPECT_NEAR(crun.parvalues(2), f.truth(2), 1e-6 * f.truth(2));
    // Recovery: Final_fit from Previous; an empty Previous gives 0.
    g.setText(5, pgrid::Previous, "900");
    g.setText(6, pgrid::Previous, "");
    mnurecoverparpv_Click(fset, crun, f.w);
    EXPECT_EQ(g.text(5, pgrid::Final), "900");
    EXPECT_EQ(crun.parvalues(5), 900);
    EXPECT_EQ(crun.parvalues(6), 0);
    EXPECT_EQ(f.w.tag, "Updated");
}

// A g-factor fit of the default set to two observed g values of the ground doublet, set up and
// calculated once; the levels of that calculation.
static std::vector<double> groundDoubletGFit(FitSet& fset, CalcRun& crun, DefaultFit& f) {
    crun.icalctype = 50;
    FitTable& gg = f.w.gridg;
    gg.setRows(3);
    gg.setText(1, ggrid::State, "1z");
    gg.setText(1, ggrid::Obs, "3.5");
    gg.setText(1, ggrid::Error, "0.1");
    gg.setText(2, ggrid::State, "1x");
    gg.setText(2, ggrid::Obs, "1.2");
    gg.setText(2, ggrid::Error, "0.1");
    fset.gfitflag = -1;
    Int16 s = 2;
    initcffit(fset, crun, f.w, s);
    std::vector<double> before;
    if (!f.w.runCalculation(crun, fset, {0, crun.icalctype, crun.fitStep})) return before;
    for (int i = 1; i <= crun.nstates(); ++i) before.push_back(crun.levelrecords(i).energy);
    return before;
}

TEST(FitRuns, GFactorStepRestoresTheStatesAndReportsTheGDeviation) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    const std::vector<double> before = groundDoubletGFit(fset, crun, f);
    ASSERT_FALSE(before.empty());
    const int callsBefore = f.calls;
    fset.fiterr1.redim(0, fset.nfitpar);
    fset.fiterr2.redim(0, fset.nfitpar);
    auto out = SDMfitSM(fset, crun, f.w, 50, 0, [&] { gfactorsOfCalculatedStates(fset, crun, f.w); });
    ASSERT_TRUE(out.ok()) << out.reason;
    // One recalculation per free parameter, the states of the current values afterwards.
    EXPECT_EQ(f.calls - callsBefore, fset.nfitpar);
    for (int i = 1; i <= crun.nstates(); ++i) ASSERT_EQ(crun.levelrecords(i).energy, before[i - 1]) << i;
    EXPECT_EQ(fset.nObsG, 2);
    EXPECT_NE(book.book.text().find("g-factors weighting = "), std::string::npos);
    EXPECT_TRUE(f.w.Grid1.isNumber(crun.nPar + 2, pgrid::Error));
}

// A recalculation for the g-factor derivatives that does not complete (its eigenvalues did not
// converge, say) leaves the step without derivatives: the step is refused, the parameters and
// the states stay as they were.
TEST(FitRuns, GFactorStepWhoseRecalculationFailsIsRefused) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    const std::vector<double> before = groundDoubletGFit(fset, crun, f);
    ASSERT_FALSE(before.empty());
    const DArray values = crun.parvalues;
    fset.fiterr1.redim(0, fset.nfitpar);
    fset.fiterr2.redim(0, fset.nfitpar);
    ASSERT_GE(fset.nfitpar, 2);
    const FitCalculation calculation = f.w.runCalculation;
    int recalculations = 0;
    f.w.runCalculation = [&](CalcRun& run, const FitSet& fit, const FitCalcRequest& req) {
        if (++recalculations == 2) return false;
        return calculation(run, fit, req);
    };
    auto out = SDMfitSM(fset, crun, f.w, 50, 0, [&] { gfactorsOfCalculatedStates(fset, crun, f.w); });
    EXPECT_FALSE(out.ok());
    EXPECT_NE(out.reason.find("g-factor derivatives"), std::string::npos) << out.reason;
    EXPECT_EQ(recalculations, 2);  // none after the one that failed
    for (int p = 1; p <= crun.nPar; ++p) EXPECT_EQ(crun.parvalues(p), values(p)) << p;
    for (int i = 1; i <= crun.nstates(); ++i) ASSERT_EQ(crun.levelrecords(i).energy, before[i - 1]) << i;
}

TEST(FitRuns, ReportShowsLinkedValuesAndCounts) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    crun.icalctype = 10;
    f.w.mnuoptionsfitreportvalues.checked = true;
    // 19 free parameters on 100 levels; B22 linked to B20 with the factor 0.7.
    for (int p : {9, 10, 11}) f.w.Grid1.setText(p, pgrid::Opt, "1");
    const int b20 = crun.nFIP + 1, b22 = crun.nFIP + 2;
    f.w.Grid1.setText(b22, pgrid::Opt, "-1");
    const double init20 = f.w.Grid1.leadingNumber(b20, pgrid::Initial);
    f.w.Grid1.setNumber(b22, pgrid::Initial, 0.7 * init20, std::to_string(0.7 * init20));
    f.w.Grid1.setText(crun.nPar + 2, pgrid::Error, "");
    ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 3000);
    EXPECT_NEAR(fset.parLink(b22).factor, 0.7, 1e-12);
    EXPECT_EQ(f.w.Grid1.text(b22, pgrid::Final), formatField(0.7 * crun.parvalues(b20), "#0.000", 0));
    EXPECT_EQ(f.w.Grid1.text(crun.nPar + 1, pgrid::Final), "100\\19");
    EXPECT_TRUE(f.w.Grid1.isNumber(crun.nPar + 2, pgrid::Error));  // the S.E. with more levels than parameters
    const std::string log = book.book.text();
    EXPECT_NE(log.find(f.w.Grid1.text(b22, pgrid::Name) + "*0.7"), std::string::npos);
}

TEST(FitRuns, WrongCodesAndRanksAreRefusedBeforeTheEngine) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    Int16 s = 2;
    initcffit(fset, crun, f.w, s);
    const DArray v0 = crun.parvalues;
    const FitTable g0 = f.w.Grid1;
    struct Case {
        Int16 code;
        int rank;
        const char* message;
    };
    const Case cases[] = {{41, 2, "Wrong fit choice of 41 in setupcffit!!"},
                          {12, 2, "Wrong fit choice in setupcffit!!"},
                          {10, 3, "Invalid CF operator Rank = 3: the rank must be 2, 4 or 6"}};
    for (const Case& c : cases) {
        prompts.script.clear();
        const Int16 k0 = crun.CFterms(2).k;
        crun.CFterms(2).k = static_cast<Int16>(c.rank);
        const FitStepResult r = setupcffit(fset, crun, f.w, c.code);
        crun.CFterms(2).k = k0;
        EXPECT_FALSE(r.ok) << c.code;
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown().back().text, c.message);
        for (int p = 1; p <= crun.nPar; ++p) {
            EXPECT_EQ(crun.parvalues(p), v0(p)) << p;
            EXPECT_EQ(f.w.Grid1.text(p, pgrid::Final), g0.text(p, pgrid::Final)) << p;
        }
    }
    EXPECT_NE(book.book.text().find("Fit step refused: "), std::string::npos);
}

// Abort in the critical-correlation box of a Run (plain and scaled step) leaves the values,
// their errors, the model's parameters and the whole parameter table as they were.
TEST(FitRuns, AbortAtACriticalCorrelationKeepsTheValuesAndTheTable) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(5)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    // Eav and F^2 free on the doublets of the ground multiplet: they cannot be told apart.
    for (int p = 1; p <= crun.nPar; ++p)
        if (f.w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) f.w.Grid1.setText(p, pgrid::Opt, p == 1 || p == 2 ? "1" : "0");
    for (Int16 code : {Int16(10), Int16(50)}) {
        SCOPED_TRACE(code);
        Int16 s = 2;
        initcffit(fset, crun, f.w, s);
        ASSERT_EQ(s, 0);
        ASSERT_EQ(fset.nfitpar, 2);
        const DArray v0 = crun.parvalues, e0 = crun.parerrors, s0 = fset.smpar;
        const FitTable g0 = f.w.Grid1;
        prompts.script.clear();
        book.book.clear();
        prompts.script.pushAnswer(platform::Answer::Abort);
        const FitStepResult r = setupcffit(fset, crun, f.w, code);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.reason.find("critical correlation"), std::string::npos) << r.reason;
        bool boxShown = false;
        for (const auto& sh : prompts.script.shown())
            boxShown |= sh.title == "Critical error in fitting free-ion and crystal field parameters";
        EXPECT_TRUE(boxShown);
        EXPECT_NE(book.book.text().find("Fit step refused: critical correlation"), std::string::npos);
        for (int p = 1; p <= crun.nPar; ++p) {
            EXPECT_EQ(crun.parvalues(p), v0(p)) << "row " << p;
            EXPECT_EQ(crun.parerrors(p), e0(p)) << "row " << p;
        }
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(fset.smpar(j), s0(j));
        ASSERT_EQ(f.w.Grid1.rows(), g0.rows());
        for (int row = 0; row < g0.rows(); ++row)
            for (int col = 0; col < g0.cols(); ++col)
                EXPECT_EQ(f.w.Grid1.text(row, col), g0.text(row, col)) << row << "," << col;
    }
}

// A Run whose calculations completed and whose step was then refused (Abort at a critical
// correlation, or the calculation after the step failing) puts back the states it found: the
// eigenvectors element for element, with the energies, whichever calculations ran between. The
// free-ion matrix that its fit-matrix step shifted to zero barycentre is the one found element
// for element, and every other operator matrix and table the very one found.
TEST(FitRuns, ARefusedRunPutsBackTheEigenvectorsItsCalculationsReplaced) {
    struct Case {
        const char* what;
        bool abort;  // Abort at the critical correlation; else the calculation after the step fails
    } cases[] = {{"Abort at a critical correlation", true}, {"the calculation after the step fails", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        DefaultFit f(fset, crun);
        if (!f.setUp(c.abort ? 5 : 40)) GTEST_SKIP() << "default.par or RME/ not beside the program";
        if (c.abort)
            for (int p = 1; p <= crun.nPar; ++p)
                if (f.w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) f.w.Grid1.setText(p, pgrid::Opt, p == 1 || p == 2 ? "1" : "0");
        crun.icalctype = 10;
        const DMatrix re0 = crun.eigvecRe;
        std::vector<double> e0;
        for (int i = 1; i <= crun.nstates(); ++i) e0.push_back(crun.levelrecords(i).energy);
        ASSERT_GT(re0.rows(), 0);
        const Array3<double> fi0 = crun.fiMatElem;  // a copy of the values
        const std::vector<const double*> tables0 = tableContents(crun);
        // The calculations of fit steps 1 and 2 complete; the one after the step (the third) fails.
        f.failAtCall = c.abort ? -1 : 3;
        if (c.abort) prompts.script.pushAnswer(platform::Answer::Abort);
        EXPECT_FALSE(cmdrun_sub(fset, crun, f.w));
        EXPECT_GE(f.calls, 2) << "no calculation replaced the states";
        ASSERT_EQ(crun.eigvecRe.rows(), re0.rows());
        ASSERT_EQ(crun.eigvecRe.cols(), re0.cols());
        EXPECT_EQ(std::memcmp(crun.eigvecRe.data(), re0.data(), sizeof(double) * re0.rows() * re0.cols()), 0)
            << "the eigenvectors are not those found";
        std::vector<double> e1;
        for (int i = 1; i <= crun.nstates(); ++i) e1.push_back(crun.levelrecords(i).energy);
        EXPECT_EQ(e1, e0);
        EXPECT_TRUE(crun.statesOwed.guards.empty());
        EXPECT_NE(std::find(f.steps.begin(), f.steps.end(), 1), f.steps.end()) << "no fit-matrix step wrote the free-ion matrix";
        ASSERT_EQ(crun.fiMatElem.bounds(), fi0.bounds());
        EXPECT_EQ(std::memcmp(crun.fiMatElem.data(), fi0.data(), sizeof(double) * countOf(fi0)), 0)
            << "the free-ion matrix is not the one found";
        EXPECT_EQ(tableContents(crun), tables0) << "a table put back is a copy, not the one found";
        // They were made again from their recipe, as they were.
        EXPECT_EQ(book.book.text().find("could not be made again"), std::string::npos);
        EXPECT_TRUE(crun.statesMadeBy && crun.statesMadeBy->holds(crun));
    }
}

// A run kept as found holds no copy of the eigenvectors: they stay with the run and come to the
// guard, moved, only when a calculation replaces them; guards nested on one run share them.
TEST(FitRuns, AKeptRunHoldsTheEigenvectorsOnlyOnceTheyAreReplaced) {
    CalcRun crun;
    crun.eigvecRe.redim(1, 30, 1, 30);
    for (int j = 1; j <= 30; ++j)
        for (int i = 1; i <= 30; ++i) crun.eigvecRe(i, j) = i + 0.001 * j;
    const DMatrix re0 = crun.eigvecRe;
    const double* storage = crun.eigvecRe.data();
    {
        Kept<CalcRun> outer(crun);
        EXPECT_EQ(outer.found<0>().statesHeldBytes(), 0u);
        EXPECT_EQ(outer.found<0>().run().eigvecRe.rows(), 0);
        EXPECT_EQ(crun.eigvecRe.data(), storage) << "the run's eigenvectors were moved or copied";
        {
            Kept<CalcRun> inner(crun);
            statesReplaced(crun, true, false);  // a calculation's
            crun.eigvecRe.redim(1, 30, 1, 30);
            EXPECT_EQ(outer.found<0>().statesHeldBytes(), 30u * 30u * sizeof(double));
            EXPECT_EQ(inner.found<0>().statesHeldBytes(), 30u * 30u * sizeof(double));
            inner.keep();
        }
        EXPECT_EQ(crun.eigvecRe(5, 7), 0.0);
    }
    ASSERT_EQ(crun.eigvecRe.rows(), 30);
    EXPECT_EQ(crun.eigvecRe.data(), storage) << "the eigenvectors found were copied, not moved back";
    EXPECT_EQ(std::memcmp(crun.eigvecRe.data(), re0.data(), sizeof(double) * 900), 0);
    EXPECT_TRUE(crun.statesOwed.guards.empty());
}

// A fit-matrix step rewrites a part of the free-ion matrix (the rows it completes, the diagonals
// it centres): the guards of the command, nested ones too, keep no second matrix but the run's
// new one, shared, with the planes they found where it differs; a Run press and an Ultimate Fit.
TEST(FitRuns, TheGuardsOfAFitKeepOnlyThePlanesOfTheFreeIonMatrixItsStepChanged) {
    struct Case {
        const char* what;
        bool ultimate;
    } cases[] = {{"a Run press", false}, {"an Ultimate Fit", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        DefaultFit f(fset, crun);
        if (!f.setUp(40)) GTEST_SKIP() << "default.par or RME/ not beside the program";
        const std::size_t whole = sizeof(double) * countOf(crun.fiMatElem);
        ASSERT_GT(whole, 0u);
        int guardsSeen = 0, ownCopies = 0;
        std::size_t most = 0;
        auto calculate = f.w.runCalculation;
        f.w.runCalculation = [&](CalcRun& run, const FitSet& set, const FitCalcRequest& req) {
            const bool ok = calculate(run, set, req);
            if (req.fitStep != 1) return ok;
            for (const StatesAsFound* g : run.statesOwed.guards) {
                if (!g->found) continue;
                ++guardsSeen;
                if (!g->found->fiMatElem.sharesWith(run.fiMatElem)) ++ownCopies;
                if (g->fiPlanes) most = std::max(most, g->fiPlanes->bytes());
            }
            return ok;
        };
        crun.icalctype = c.ultimate ? 50 : 10;
        if (c.ultimate) CmdUfit_Click(fset, crun, f.w, [](const platform::YieldingRun&) {});
        else EXPECT_TRUE(cmdrun_sub(fset, crun, f.w));
        EXPECT_GE(guardsSeen, c.ultimate ? 2 : 1) << "no guard watched a fit-matrix step";
        EXPECT_EQ(ownCopies, 0) << "a guard keeps a second free-ion matrix";
        // The guard that found the matrix before the step keeps what the step changed; a guard of
        // a later step may find it changed already and keep nothing of it.
        EXPECT_GT(most, 0u) << "no guard keeps what the step changed";
        EXPECT_LT(most, whole / 2);
        EXPECT_TRUE(crun.statesOwed.guards.empty());
    }
}

// The planes a guard keeps of a free-ion matrix rewritten in part give back the one found bit for
// bit, nested guards too and after a second rewrite; one rewritten whole or with other bounds is
// kept whole.
TEST(FitRuns, AGuardPutsBackTheFreeIonMatrixFromThePlanesItKept) {
    auto filled = [](long n1, long n) {
        Array3<double> m(n1, n, n);
        for (long k = 1; k <= n; ++k)
            for (long j = 1; j <= n; ++j)
                for (long p = 1; p <= n1; ++p) m(p, j, k) = std::sin(static_cast<double>(p * 131 + j * 17 + k)) * 1e3;
        return m;
    };
    using Rewrite = std::function<void(CalcRun&)>;
    const Rewrite row = [](CalcRun& r) {  // one row completed anew, the diagonals shifted
        Array3<double>& m = r.fiMatElem.write();
        for (long k = 1; k <= m.ubound(3); ++k)
            for (long j = 1; j <= m.ubound(2); ++j) m(3, j, k) = 0.5 * j - k;
        for (long a = 1; a <= m.ubound(2); ++a)
            for (long p = 1; p <= m.ubound(1); ++p) m(p, a, a) += 0.1 * p;
    };
    const Rewrite all = [](CalcRun& r) {
        Array3<double>& m = r.fiMatElem.write();
        for (long k = 1; k <= m.ubound(3); ++k)
            for (long j = 1; j <= m.ubound(2); ++j)
                for (long p = 1; p <= m.ubound(1); ++p) m(p, j, k) = -m(p, j, k);
    };
    const Rewrite redim = [](CalcRun& r) { r.fiMatElem.redim(1, 4, 1, 5, 1, 5); };
    const Rewrite signOfZero = [](CalcRun& r) { r.fiMatElem.write()(2, 4, 5) = -0.0; };  // +0 found
    struct Case {
        const char* what;
        std::vector<Rewrite> rewrites;  // each followed by freeIonRewritten
        bool planes;                    // the guards keep planes at the end
    } cases[] = {{"a row and the diagonals", {row}, true},
                 {"twice", {row, row}, true},
                 {"a zero's sign", {signOfZero}, true},
                 {"the whole matrix", {all}, false},
                 {"a part, then the whole", {row, all}, false},
                 {"other bounds", {redim}, false}};
    for (const Case& c : cases) {
        for (bool putBackInner : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (putBackInner ? ", the inner guard put back" : ", the inner guard kept"));
            CalcRun crun;
            crun.fiMatElem = filled(6, 12);
            crun.fiMatElem.write()(2, 4, 5) = 0.0;
            const Array3<double> found = crun.fiMatElem;
            auto same = [&found](const CalcRun& r) {
                return r.fiMatElem.bounds() == found.bounds() &&
                       std::memcmp(r.fiMatElem.data(), found.data(), sizeof(double) * countOf(found)) == 0;
            };
            {
                Kept<CalcRun> outer(crun);
                {
                    Kept<CalcRun> inner(crun);
                    for (const Rewrite& w : c.rewrites) {
                        w(crun);
                        freeIonRewritten(crun);
                    }
                    // The two found one matrix: they keep one set of planes.
                    EXPECT_EQ(outer.found<0>().fiPlanesHeld(), inner.found<0>().fiPlanesHeld());
                    for (const RunAsFound* g : {&outer.found<0>(), &inner.found<0>()}) {
                        EXPECT_EQ(g->fiPlanesHeld() != nullptr, c.planes);
                        EXPECT_NE(g->keepsOwnFreeIonMatrix(), c.planes);
                        if (c.planes) {
                            EXPECT_LT(g->fiPlanesHeld()->bytes(), sizeof(double) * countOf(found) / 2);
                        }
                    }
                    if (!putBackInner) inner.keep();
                }
                EXPECT_EQ(same(crun), putBackInner);
                if (putBackInner) {  // written again after the put back: the outer guard still holds
                    row(crun);
                    freeIonRewritten(crun);
                }
            }
            EXPECT_TRUE(same(crun)) << "the free-ion matrix put back is not the one found";
            EXPECT_TRUE(crun.statesOwed.guards.empty());
        }
    }
}

// Abort in the critical-correlation box of an ultimate fit's pass is the user's stop: the
// verdict says "stopped" (not "failed"), after the pass it came in, and the table keeps the set
// of the last completed pass; Ignore lets the passes go on.
TEST(FitRuns, AbortInAPassOfTheUltimateFitIsTheUsersStop) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    using platform::Answer;
    struct Case {
        const char* what;
        std::vector<Answer> answers;  // of the critical-correlation boxes, in turn
        std::string line, status;
        int bestPass;                 // the pass whose set the table keeps (0: none completed)
    };
    const Case cases[] = {
        {"Abort in pass 1", {Answer::Abort}, "*** Ultimate fit stopped after 1 iterations at ", "Ultimate Fit stopped at ", 0},
        {"Ignore in pass 1, Abort in pass 2", {Answer::Ignore, Answer::Ignore, Answer::Abort},
         "*** Ultimate fit stopped after 2 iterations at ", "Ultimate Fit stopped at ", 1},
        {"Ignore twice in two passes, Abort in pass 3",
         {Answer::Ignore, Answer::Ignore, Answer::Ignore, Answer::Ignore, Answer::Abort},
         "*** Ultimate fit stopped after 3 iterations at ", "Ultimate Fit stopped at ", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        DefaultFit f(fset, crun);
        if (!f.setUp(5)) GTEST_SKIP() << "default.par or RME/ not beside the program";
        // Eav and F^2 free on the doublets of the ground multiplet: they cannot be told apart.
        for (int p = 1; p <= crun.nPar; ++p)
            if (f.w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) f.w.Grid1.setText(p, pgrid::Opt, p == 1 || p == 2 ? "1" : "0");
        book.book.clear();
        prompts.script.clear();
        for (Answer a : k.answers) prompts.script.pushAnswer(a);
        std::vector<double> completed;  // RMS deviation after each completed pass
        crun.icalctype = 50;
        CmdUfit_Click(fset, crun, f.w, {}, [&](CFfitModel& w) {
            const bool ok = cmdrun_sub(fset, crun, w);
            if (ok) completed.push_back(w.Grid1.leadingNumber(crun.nPar + 2, pgrid::Final));
            return ok;
        });
        const std::string log = book.book.text();
        int boxes = 0;
        for (const auto& sh : prompts.script.shown())
            boxes += sh.title == "Critical error in fitting free-ion and crystal field parameters";
        EXPECT_EQ(boxes, static_cast<int>(k.answers.size()));
        EXPECT_NE(log.find(k.line), std::string::npos) << log.substr(log.rfind("*** Ultimate fit "), 300);
        EXPECT_EQ(log.find("*** Ultimate fit failed"), std::string::npos);
        EXPECT_EQ(log.find("Check the calculation and the observed levels"), std::string::npos);
        EXPECT_EQ(book.book.status().rfind(k.status, 0), 0u) << book.book.status();
        EXPECT_EQ(static_cast<int>(completed.size()), k.bestPass);
        if (k.bestPass > 0) {
            EXPECT_NEAR(f.rms(), *std::min_element(completed.begin(), completed.end()), 1e-6);
        }
        EXPECT_EQ(f.w.CmdUfit.caption, "U&ltimate Fit");
    }
}

// The step report's worked cases: a row linked with the factor 0.7 to a row whose new value is
// 100 shows 70.000 and the tag *0.7; 20 observed levels for 20 free parameters show 20\20 and
// no standard error.
TEST(FitRuns, StepReportWorkedCases) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    {
        SCOPED_TRACE("factor 0.7");
        DefaultFit f(fset, crun);
        if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
        const int b20 = crun.nFIP + 1, b22 = crun.nFIP + 2;
        // The observed levels are those of B20 = 100, B22 = 70.
        ASSERT_TRUE(calcDefault(crun, 10, 1));
        ASSERT_TRUE(calcDefault(crun, 10, 2));
        crun.parvalues = f.truth;
        crun.parvalues(b20) = 100;
        crun.parvalues(b22) = 70;
        ASSERT_TRUE(calcDefault(crun, 10, 3));
        for (int L = 1; L <= 100; ++L) {
            const double e = crun.levelrecords(2 * L - 1).energy - crun.levelrecords(1).energy;
            f.w.Grid2.setNumber(L, egrid::Obs, e, std::to_string(e));
        }
        // Only B20 and its linked B22 start away from the values of the levels.
        for (int p : f.free)
            if (p > 1) f.w.Grid1.setNumber(p, pgrid::Final, f.truth(p), std::to_string(f.truth(p)));
        f.w.Grid1.setText(b20, pgrid::Initial, "100");
        f.w.Grid1.setText(b22, pgrid::Initial, "70");
        f.w.Grid1.setNumber(b20, pgrid::Final, 103, "103");
        f.w.Grid1.setText(b22, pgrid::Opt, "-1");
        f.w.mnuoptionsfitreportvalues.checked = true;
        // The steps hold the eigenvectors of the last calculation: B20 comes back linearly.
        for (int run = 0; run < 12; ++run) {
            ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 3000);
            if (std::fabs(crun.parvalues(b20) - 100) < 1e-4) break;
        }
        EXPECT_DOUBLE_EQ(fset.parLink(b22).factor, 0.7);
        EXPECT_NEAR(f.finalOf(b20), 100, 1e-4);
        EXPECT_EQ(f.w.Grid1.text(b22, pgrid::Final), "70.000");
        EXPECT_NE(book.book.text().find(f.w.Grid1.text(b22, pgrid::Name) + "*0.7"), std::string::npos);
    }
    {
        SCOPED_TRACE("20 levels, 20 free parameters");
        book.book.clear();
        DefaultFit f(fset, crun);
        ASSERT_TRUE(f.setUp(20));
        // Twenty doublets across the whole spectrum.
        for (int L = 1; L <= 20; ++L) {
            const int s = 2 * (1 + 9 * (L - 1)) - 1;
            const double e = crun.levelrecords(s).energy - crun.levelrecords(1).energy;
            f.w.Grid2.setNumber(L, egrid::Obs, e, std::to_string(e));
            f.w.Grid2.setText(L, egrid::State, std::to_string(s));
        }
        for (int p : {9, 10, 11}) f.w.Grid1.setText(p, pgrid::Opt, "1");
        // An S.E. left from an earlier Run with more levels does not stay.
        f.w.Grid1.setNumber(crun.nPar + 2, pgrid::Error, 1.234, "1.234");
        ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 3000);
        EXPECT_EQ(fset.nfitpar, 20);
        EXPECT_EQ(f.w.Grid1.text(crun.nPar + 1, pgrid::Final), "20\\20");
        EXPECT_EQ(f.w.Grid1.text(crun.nPar + 2, pgrid::Error), "");
        EXPECT_TRUE(f.w.Grid1.isNumber(crun.nPar + 2, pgrid::Final));  // the RMS deviation is shown
    }
}

// The validation counts different observed (term, J) pairs in a list that grows with the set:
// 55 J values of one term, then two more terms observed again and again, are three terms.
TEST(FitRuns, ValidationCountsManyObservedMultipletsOnce) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    CFfitModel w;
    w.Grid1.setRows(30);
    crun.nFIP = 20;
    crun.nPar = 20;
    crun.nbasis = 70;
    crun.levelrecords.redim(1, crun.nbasis);
    for (int s = 1; s <= crun.nstates(); ++s) {
        crun.levelrecords.write()(s).energy = 100.0 * s;
        crun.levelrecords.write()(s).comps[1].iterm = static_cast<Int16>(s <= 55 ? 1 : 2 + s % 2);
        crun.levelrecords.write()(s).comps[1].J = static_cast<Single>(s <= 55 ? s - 0.5 : 2.5);
    }
    fset.nobsrows = crun.nstates();
    fset.obsstate.redim(0, fset.nobsrows);
    for (int k = 1; k <= fset.nobsrows; ++k) fset.obsstate(k) = static_cast<Int16>(k);
    // F^2, F^4, F^6 and alpha free: four electrostatic parameters on three terms.
    fset.freeParIndex.redim(0, crun.nPar + 6);
    fset.nfitpar = 4;
    for (int m = 1; m <= 4; ++m) fset.freeParIndex(m) = static_cast<Int16>(m == 4 ? 6 : m + 1);
    w.continueAfterWarning = false;
    prompts.script.pushAnswer(platform::Answer::No);
    EXPECT_EQ(validateFitSet(fset, crun, w, 0), -3);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    const std::string& text = prompts.script.shown()[0].text;
    EXPECT_NE(text.find("Just 3 different observed terms are not good enough to fit for 4 electrostatic"),
              std::string::npos) << text;
    EXPECT_EQ(text.find("J-multiplets"), std::string::npos) << text;
}

// "Calculate &g-factors" and the state-vector update call each other one level deep at most;
// the g-factor command works on states up to highestlevel, 0 meaning all of them.
TEST(FitRuns, GFactorCommandAndStateVectorUpdateCallEachOtherOnceAtMost) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(20)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    Int16 s = 2;
    initcffit(fset, crun, f.w, s);
    f.w.mnustoreaddproperties.checked = true;
    auto count = [&](const std::string& what) {
        int n = 0;
        const std::string log = book.book.text();
        for (std::size_t p = log.find(what); p != std::string::npos; p = log.find(what, p + 1)) ++n;
        return n;
    };
    const std::string gLine = "#### Calculating g-factors";
    for (bool fromUpdate : {false, true}) {
        SCOPED_TRACE(fromUpdate ? "the state-vector update" : "the g-factor command");
        ASSERT_TRUE(calcDefault(crun, 10, 1));
        ASSERT_TRUE(calcDefault(crun, 10, 2));
        crun.fitStep = 1;
        book.book.clear();
        if (fromUpdate) cmdupdatesv_sub(fset, crun, f.w);
        else mnucalculategfactors_Click(fset, crun, f.w);
        EXPECT_EQ(count(gLine), 1);
    }
    // With the states up to date (no recalculation inside the command), the g values come from
    // the command alone: up to highestlevel, or of every state for 0.
    for (int highest : {0, 10}) {
        SCOPED_TRACE(highest);
        f.w.tag = "Updated";
        crun.fitStep = 3;
        for (int i = 1; i <= crun.nstates(); ++i) crun.levelrecords.write()(i).gz = 0;
        fset.highestlevel = static_cast<Int16>(highest);
        mnucalculategfactors_Click(fset, crun, f.w);
        const int last = highest == 0 ? crun.nstates() : highest;
        EXPECT_NE(crun.levelrecords(last - 1).gz, 0.0) << "the highest doublet asked for";
        if (highest > 0) { EXPECT_EQ(crun.levelrecords(last + 1).gz, 0.0) << "above highestlevel"; }
    }
}

// The spin-Hamiltonian command on a Kramers doublet: gz is the splitting of the doublet's two
// states in a field along z, whatever basis the two eigenvectors take within the doublet (the
// g-factor calculation's own value); a rotation within the doublet brings in a z element
// between the two states, which counts.
TEST(FitRuns, SpinHamiltonianGzOfADoubletInAnyBasis) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(20)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    Int16 s = 2;
    initcffit(fset, crun, f.w, s);
    crun.icalctype = 10;
    f.w.tag = "Updated";
    crun.fitStep = 3;
    fset.highestlevel = 0;
    mnucalculategfactors_Click(fset, crun, f.w);
    const double gz = std::fabs(crun.levelrecords(1).gz);
    ASSERT_GT(gz, 0.1);
    const int c1 = crun.levelrecords(1).ivector, c2 = crun.levelrecords(2).ivector;
    for (double angle : {0.0, 0.5236, 1.2}) {
        SCOPED_TRACE(angle);
        if (angle != 0)
            for (long k = 1; k <= crun.eigvecRe.ubound(1); ++k) {
                const double a = crun.eigvecRe(k, c1), b = crun.eigvecRe(k, c2);
                crun.eigvecRe(k, c1) = std::cos(angle) * a + std::sin(angle) * b;
                crun.eigvecRe(k, c2) = -std::sin(angle) * a + std::cos(angle) * b;
            }
        double mx, my, mz12, mzJ;
        magMomentME(crun, crun.nstates(), 0, 1, 2, mx, my, mz12, mzJ);
        if (angle != 0) { EXPECT_GT(std::fabs(mz12), 1e-3); }
        book.book.clear();
        prompts.script.pushInput(std::string("1 2"));
        mnucalcSpinPar_Click(crun, f.w);
        const std::string log = book.book.text();
        const std::size_t p = log.find("gz=");
        ASSERT_NE(p, std::string::npos) << log;
        EXPECT_NEAR(std::fabs(std::strtod(log.c_str() + p + 3, nullptr)), gz, 2e-4) << log;
    }
}

#include "calc/complexcf.h"
#include "../calc/fshell_reference.h"
#include "../calc/realcf_fixture.h"

namespace {

// The fitting window's model on the calculation of `par` with run-type code `code` (units digit
// 5 free ion, 1 complex crystal field): the program's own lowest `nlev` levels observed (row 1
// at 0), `free` rows moved by 2-3 %, on the fit and the run of a test.
struct KindFit {
    FitSet& fset;
    CalcRun& crun;
    CFfitModel w;
    DArray truth;
    std::string par;
    bool complex = false;

    KindFit(FitSet& fset, CalcRun& crun) : fset(fset), crun(crun) {}

    bool calc(int kind) {
        std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
        std::string opt = complex ? "" : (kind == 5 ? "/fi" : "/cf");
        double shift = 0;
        const bool ok = complex ? complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun)
                                : realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
        return ok;
    }
    bool setUp(const std::string& file, Int16 code, int nlev, const std::vector<int>& free) {
        par = file;
        complex = code % 10 == 1;
        crun.icalctype = code;
        crun.fitStep = 0;
        if (!calc(code % 10)) return false;
        if (complex) {
            // The complex fit's parameter set is prepared at fit step 1 of a plain run.
            crun.fitStep = 1;
            crun.icalctype = 1;
            const bool ok = calc(1);
            crun.icalctype = code;
            crun.fitStep = 0;
            if (!ok) return false;
        }
        designState(w);
        FitLoadContext ctx;
        loadDefaults(fset, crun, w, ctx);
        w.gridEventsOn = -1;
        w.runCalculation = [this](CalcRun& run, const FitSet&, const FitCalcRequest& req) {
            return runmode::inMode(run, modeOf(req), [&] { return calc(req.kind); });
        };
        truth = crun.parvalues;
        markFreeRows(crun, w, free);
        nlev = std::min<int>(nlev, crun.nstates());
        w.Grid2.setRows(nlev + 1);
        for (int s = 1; s <= nlev; ++s) {
            const double e = crun.levelrecords(s).energy - crun.levelrecords(1).energy;
            w.Grid2.setNumber(s, egrid::Obs, e, std::to_string(e));
            w.Grid2.setText(s, egrid::Error, "1");
            w.Grid2.setText(s, egrid::State, std::to_string(s));
        }
        w.Grid2.tag = "load";
        moveFreeRowsAndArm(crun, w, truth, free, 1.0);
        return true;
    }
};

}  // namespace

// The ultimate fit (scaling 0.7) on the free-ion levels of default.par and on a complex f2 set
// recovers the moved values and stops by its own rules.
TEST(FitRuns, UltimateFitRecoversFreeIonAndComplexSets) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    realcftest::ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    const std::string cplx = realcftest::writePar(dir.file("complex.par"), realcftest::f2FitSet(true));
    struct Case {
        const char* name;
        std::string par;
        Int16 code;
        int nlev;
    };
    const Case cases[] = {{"free ion", "ruv/default.par", 55, 30}, {"complex f2", cplx, 51, 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.code % 10 == 5 && !fs::exists(c.par)) continue;
        KindFit f(fset, crun);
        // F^2, F^4, F^6, zeta (and alpha, beta, gamma of the free ion); the crystal field but
        // its first imaginary part (a rotation about z changes no energy).
        std::vector<int> free = {1, 2, 3, 4, 5};
        ASSERT_TRUE(f.setUp(c.par, c.code, c.nlev, free));
        if (c.code % 10 == 5) {
            for (int p : {6, 7, 8}) free.push_back(p);
        } else {
            bool first = true;
            for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) {
                if (crun.icomplexpar(p) != 0 && first) {
                    first = false;
                    continue;
                }
                free.push_back(p);
            }
        }
        ASSERT_TRUE(f.setUp(c.par, c.code, c.nlev, free));  // scaling factor 0.7, as the window starts
        book.book.clear();
        int passes = 0;
        CmdUfit_Click(fset, crun, f.w, [&](const platform::YieldingRun&) { ++passes; });
        EXPECT_LE(passes, 20);
        const std::string log = book.book.text();
        EXPECT_NE(log.find("*** Ultimate fit successfully completed after "), std::string::npos) << log.substr(0, 3000);
        const int P = c.code % 10 == 5 ? crun.nPar + crun.ncfterms : crun.nPar;
        EXPECT_LT(f.w.Grid1.leadingNumber(P + 2, pgrid::Final), 0.01);
        for (int p : free)
            if (p > 1) {
                EXPECT_NEAR(*f.w.Grid1.number(p, pgrid::Final), f.truth(p), 1e-3 * std::fabs(f.truth(p))) << "row " << p;
            }
    }
}

// With Eav held the observed energies are heights above a ground level that moves with the
// free parameters: the plain Runs and the ultimate fit still recover the moved values.
TEST(FitRuns, EavHeldRunsAndUltimateFitRecoverTheValues) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    for (Int16 code : {Int16(10), Int16(50)}) {
        SCOPED_TRACE(code);
        DefaultFit f(fset, crun);
        if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
        f.w.Grid1.setText(1, pgrid::Opt, "0");
        crun.icalctype = code;
        if (code == 50) {
            CmdUfit_Click(fset, crun, f.w);
        } else {
            for (int run = 0; run < 6; ++run) {
                ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 2000);
                if (f.rms() < 0.01) break;
            }
        }
        EXPECT_EQ(fset.nfitpar, static_cast<Int16>(f.free.size() - 1));
        EXPECT_LT(f.rms(), 0.01);
        for (int p : f.free)
            if (p > 1) { EXPECT_NEAR(f.finalOf(p), f.truth(p), 1e-3 * std::fabs(f.truth(p))) << "row " << p; }
    }
}

// A Run whose set-up has just calculated the states of the current values (fit steps 1 and 2)
// takes its step on them: one calculation of those values, then the one after the step.
TEST(FitRuns, ARunCalculatesTheStatesOfItsValuesOnce) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    crun.icalctype = 50;
    f.w.mnuoptionsautoupdate.checked = false;
    f.w.mnustoreaddproperties.checked = true;
    ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 2000);
    EXPECT_EQ(f.steps, (std::vector<Int16>{1, 2, 9999}));
    // The step itself as before: the values move towards the levels' own ones.
    ASSERT_TRUE(f.w.Grid1.isNumber(crun.nPar + 2, pgrid::Final));
    EXPECT_LT(f.rms(), 50.0);
    EXPECT_NE(book.book.text().find("******** Results of Fitting - iteration # "), std::string::npos);
}

// AutoMatch ticked on a table without State# (AutoMatch gives the states each pass): a pass worse
// than the best puts the best set back, and that set is no converged pass. Scripted RMS
// deviations: convergence only after a pass that ran from it and met the limit; a second worse pass
// ends the fit without success, as does a worse pass at the iteration limit (each road with
// AutoMatch then tries the assignment it settled from the start values: one more run, which the
// script refuses). A refused first step is a failure in the Log Book, the boxes and the status
// line alike.
TEST(FitRuns, UltimateFitCallsNoRestoredPassConvergedAndAFailureAFailure) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(20)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    struct Case {
        const char* what;
        bool automatch;
        std::vector<double> rms;  // after each pass
        int M, failAt;
        int expectPasses;
        std::string expectLine, expectStatus;
    };
    const std::string ok = "*** Ultimate fit successfully completed after ";
    const Case cases[] = {
        {"worse, then worse again from the best set", true, {3, 4, 4.5}, 20, 0, 4,
         "*** Ultimate fit unsuccessfully completed at ", "Ultimate Fit unsuccessfully completed at "},
        // (the assignment is AutoMatch's own: converged, but no success)
        {"worse, then the pass from the best set meets the limit", true, {3, 4, 3.0002}, 20, 0, 4,
         "*** Ultimate fit converged after 3 iterations at ", "Ultimate Fit converged with the assignment AutoMatch made"},
        {"worse in the last allowed pass", true, {3, 4}, 2, 0, 3, "the last pass was worse than the best pass #1",
         "Ultimate Fit unsuccessfully completed at "},
        {"refused first step", false, {3}, 20, 1, 1, "*** Ultimate fit failed after 1 iterations",
         "Ultimate Fit failed at "},
    };
    const int P = crun.nPar;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        book.book.clear();
        prompts.script.clear();
        crun.icalctype = 50;
        for (int r = 1; r < f.w.Grid2.rows(); ++r) f.w.Grid2.setText(r, egrid::State, k.automatch ? "" : std::to_string(2 * r - 1));
        f.w.mnuoptionsautomatch.checked = k.automatch;
        f.w.mnuoptionsfitreportvalues.checked = true;
        f.w.mnuoptionsconvergencelimit.tag = "0.001";
        f.w.mnuoptionsmaxiteration.tag = std::to_string(k.M);
        int pass = 0;
        auto run = [&](CFfitModel& w) {
            ++pass;
            if (pass == k.failAt || pass > static_cast<int>(k.rms.size())) return false;
            const double r = k.rms[static_cast<std::size_t>(pass - 1)];
            w.Grid1.setNumber(P + 2, pgrid::Final, r, std::to_string(r));
            return true;
        };
        CmdUfit_Click(fset, crun, f.w, {}, run);
        EXPECT_EQ(pass, k.expectPasses);
        const std::string log = book.book.text();
        EXPECT_NE(log.find(k.expectLine), std::string::npos) << log;
        if (k.expectLine.rfind(ok, 0) != 0) {
            EXPECT_EQ(log.find(ok), std::string::npos);
            for (const auto& s : prompts.script.shown()) EXPECT_NE(s.title, "Show results of fit") << s.text;
        }
        EXPECT_EQ(book.book.status().rfind(k.expectStatus, 0), 0u) << book.book.status();
    }
    f.w.mnuoptionsfitreportvalues.checked = false;
}

// Each way an ultimate fit can end, through the fitting window's model with scripted RMS
// deviations: the Log Book line, the status line and the question at the end follow the
// verdict. A fit that converged with an assignment AutoMatch made from an empty State# column
// is not called a success, and its question is no success question.
TEST(FitRuns, EachUltimateFitVerdictHasItsLineStatusAndQuestion) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(20)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    struct Case {
        const char* what;
        bool automatch, reportValues;
        std::vector<double> rms;  // after each pass
        int M, failAt, stopAt;
        std::string line, status, question;  // question: the title of the box ("": none)
        std::string opens = "";              // how the box's text begins: how the fit ended
    };
    const std::string ok = "*** Ultimate fit successfully completed after ";
    const Case cases[] = {
        {"converged with the given assignment", false, true, {3, 2, 2.0002}, 20, 0, 0, ok + "3 iterations",
         "Ultimate Fit successfully completed at ", "Show results of fit",
         "The ultimate fit completed successfully after 3 iterations (RMS Dev. "},
        {"converged with the given assignment, values not reported", false, false, {3, 2, 2.0002}, 20, 0, 0,
         ok + "3 iterations", "Ultimate Fit successfully completed at ", ""},
        {"converged with AutoMatch's own assignment", true, true, {3, 2, 2.0002}, 20, 0, 0,
         "*** Ultimate fit converged after 3 iterations at ",
         "Ultimate Fit converged with the assignment AutoMatch made", "Fit converged with AutoMatch's assignment",
         "The fit converged with the assignment AutoMatch made: its minimum may be a local one."},
        {"converged with AutoMatch's own assignment, values not reported", true, false, {3, 2, 2.0002}, 20, 0, 0,
         "with the assignment AutoMatch made (no State# given): the minimum may be a local one.",
         "Ultimate Fit converged with the assignment AutoMatch made", "Fit converged with AutoMatch's assignment"},
        {"stopped by the user", false, true, {3, 2, 1.5}, 20, 0, 2, "*** Ultimate fit stopped after 2 iterations",
         "Ultimate Fit stopped at ", "Show results of fit", "The ultimate fit was stopped after 2 iterations (RMS Dev. "},
        {"stopped by the limit", false, true, {3, 2, 1.5}, 3, 0, 0, "*** Ultimate fit unsuccessfully completed at ",
         "Ultimate Fit unsuccessfully completed at ", "Unsuccessful fit",
         "See Logbook for remedial actions after this unsuccessful round of fits."},
        {"failed", false, true, {3, 2}, 20, 2, 0, "*** Ultimate fit failed after 2 iterations", "Ultimate Fit failed at ",
         ""},
    };
    const int P = crun.nPar;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        book.book.clear();
        prompts.script.clear();
        crun.icalctype = 50;
        for (int r = 1; r < f.w.Grid2.rows(); ++r)
            f.w.Grid2.setText(r, egrid::State, k.automatch ? "" : std::to_string(2 * r - 1));
        f.w.mnuoptionsautomatch.checked = k.automatch;
        f.w.mnuoptionsfitreportvalues.checked = k.reportValues;
        f.w.mnuoptionsconvergencelimit.tag = "0.001";
        f.w.mnuoptionsmaxiteration.tag = std::to_string(k.M);
        int pass = 0;
        auto run = [&](CFfitModel& w) {
            ++pass;
            if (pass == k.failAt || pass > static_cast<int>(k.rms.size())) return false;
            const double r = k.rms[static_cast<std::size_t>(pass - 1)];
            w.Grid1.setNumber(P + 2, pgrid::Final, r, std::to_string(r));
            if (pass == k.stopAt) w.CmdUfit.tag = "0";
            return true;
        };
        CmdUfit_Click(fset, crun, f.w, {}, run);
        const std::string log = book.book.text();
        EXPECT_NE(log.find(k.line), std::string::npos) << log.substr(0, 3000);
        if (k.line.rfind(ok, 0) != 0) { EXPECT_EQ(log.find("*** Ultimate fit successfully completed"), std::string::npos); }
        EXPECT_EQ(book.book.status().rfind(k.status, 0), 0u) << book.book.status();
        std::vector<std::string> asked;
        for (const auto& s : prompts.script.shown())
            if (s.title == "Show results of fit" || s.title == "Unsuccessful fit" ||
                s.title == "Fit converged with AutoMatch's assignment") {
                asked.push_back(s.title);
                // The closing question says how the fit ended before it offers the values.
                EXPECT_EQ(s.text.rfind(k.opens, 0), 0u) << s.text;
            }
        EXPECT_EQ(asked, k.question.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.question});
    }
    f.w.mnuoptionsfitreportvalues.checked = false;
    f.w.mnuoptionsautomatch.checked = false;
}

// A fit command with every Opt cell 0 has no step to take: whatever kind of fit, it is refused
// with the engines' one message before it calculates, and the run keeps its mode, its values,
// the energies and g values of its states, and both tables.
TEST(FitRuns, AFitWithNoFreeParameterIsRefusedAndChangesNothing) {
    struct Case {
        const char* what;
        Int16 code;
        std::function<bool(FitSet&, CalcRun&, CFfitModel&)> command;
    };
    const Case cases[] = {
        {"the Run of a least-squares fit", 10, [](FitSet& f, CalcRun& r, CFfitModel& w) { return cmdrun_sub(f, r, w); }},
        {"the Run of a scaled fit", 50, [](FitSet& f, CalcRun& r, CFfitModel& w) { return cmdrun_sub(f, r, w); }},
        {"Least-Squares Real CF fit", 10,
         [](FitSet& f, CalcRun& r, CFfitModel& w) { return mnurealcffit_Click(f, r, w, false).ok; }},
        {"Free-ion and CF parameters fit", 10,
         [](FitSet& f, CalcRun& r, CFfitModel& w) { return mnuSDMFICFPfit_Click(f, r, w).ok; }},
    };
    auto tableText = [](const FitTable& t) {
        std::string all;
        for (int r = 0; r < t.rows(); ++r)
            for (int c = 0; c < t.cols(); ++c) all += t.text(r, c) + "|";
        return all;
    };
    auto states = [](const CalcRun& crun) {
        std::vector<double> v;
        for (int i = 1; i <= crun.nstates(); ++i) {
            const levelRecord& l = crun.levelrecords(i);
            v.insert(v.end(), {l.energy, l.gx, l.gy, l.gz});
        }
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        DefaultFit f(fset, crun);
        if (!f.setUp(100)) GTEST_SKIP() << "default.par or RME/ not beside the program";
        crun.icalctype = c.code;
        for (int p = 1; p <= crun.nPar; ++p) f.w.Grid1.setText(p, pgrid::Opt, "0");
        f.w.Grid1.touch();
        const RunMode mode = RunMode::of(crun);
        const std::vector<double> values(&crun.parvalues(1), &crun.parvalues(1) + crun.nPar);
        const std::vector<double> before = states(crun);
        const std::string parameters = tableText(f.w.Grid1), energies = tableText(f.w.Grid2);
        const int calls = f.calls;
        EXPECT_FALSE(c.command(fset, crun, f.w));
        EXPECT_EQ(f.calls, calls) << "nothing is calculated";
        EXPECT_EQ(RunMode::of(crun), mode);
        EXPECT_EQ(std::vector<double>(&crun.parvalues(1), &crun.parvalues(1) + crun.nPar), values);
        EXPECT_EQ(states(crun), before);
        EXPECT_EQ(tableText(f.w.Grid1), parameters);
        EXPECT_EQ(tableText(f.w.Grid2), energies);
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_EQ(prompts.script.shown().back().text, "Fit step refused: no free parameters. Parameters and errors are unchanged.");
    }
}

// The note on a step that raised the RMS deviation speaks of the figures the table shows: the
// figure before the step against the one after everything the command did (a Run's Eav
// adjustment included), as printed; a rise the printed figures do not show, a fall, and a step
// not taken say nothing.
TEST(FitRunRules, TheUphillNoteSpeaksOfThePrintedFigures) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(20)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    struct Case {
        const char* before;  // the figure shown before the step
        const char* after;   // the figure shown when the command ended
        bool taken;
        bool said;
    } cases[] = {
        {"3.4246", "3.4246", true, false},      // the same figure: no rise that shows
        {"3.4246", "3.4247", true, true},
        {"108.0987", "27.8200", true, false},   // fell over the Eav adjustment
        {"108.0987", "2203.1383", false, false},  // no step taken
        {"", "3.4247", true, false},            // nothing shown before
    };
    const int r = crun.nPar + 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.after);
        book.book.clear();
        FitStepResult step;
        step.ok = c.taken;
        step.rmsShownBefore = c.before;
        f.w.Grid1.setText(r, pgrid::Final, c.after);
        sayIfTheStepWentUphill(step, crun, f.w);
        const std::string log = book.book.text();
        EXPECT_EQ(log.find("The step raised the RMS Dev. from ") != std::string::npos, c.said) << log;
        if (c.said) { EXPECT_NE(log.find(std::string("from ") + c.before + " to " + c.after), std::string::npos) << log; }
    }
}

// Runs of a fit far from its minimum, Eav free and 400 cm-1 off: a Run says the step raised the
// RMS deviation exactly where the figure the table shows after it is above the one it showed
// before it (the step's own figure before the Eav adjustment may be far higher).
TEST(FitRuns, ARunSaysItWentUphillOnlyWhereItsShownFigureRose) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    DefaultFit f(fset, crun);
    if (!f.setUp(60, 4.0)) GTEST_SKIP() << "default.par or RME/ not beside the program";
    const double eav = f.finalOf(1) + 400.0;
    f.w.Grid1.setNumber(1, pgrid::Final, eav, std::to_string(eav));
    const int r = crun.nPar + 2;
    for (const Int16 code : {Int16(10), Int16(10), Int16(10), Int16(50), Int16(10), Int16(10)}) {
        crun.icalctype = code;
        const std::string before = f.w.Grid1.text(r, pgrid::Final);
        book.book.clear();
        ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 2000);
        const std::string after = f.w.Grid1.text(r, pgrid::Final);
        SCOPED_TRACE("code " + std::to_string(code) + ": " + before + " -> " + after);
        const bool up = !vb::Trim(before).empty() && vb::Val(after) > vb::Val(before);
        EXPECT_EQ(book.book.text().find("The step raised the RMS Dev. from ") != std::string::npos, up)
            << book.book.text().substr(0, 3000);
    }
}
