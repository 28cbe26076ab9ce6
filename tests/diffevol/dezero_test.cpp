// The zero of the levels between the differential evolution and the fitting window, on
// default.par (Nd3+:LaF3) with observed levels measured from the ground level with errors of 5
// to 10 cm-1: the RMS deviation of the set a run returns, the fitting window's after Return and
// Update Energies, and a calculation of its own at the values returned are one figure, at the
// minimum and far from it, with Eav free and with Eav fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../fitting/fitrun_fixture.h"
#include "calc/realcf_main.h"
#include "core/logbook.h"
#include "diffevol/deobjective.h"
#include "diffevol/dewindow.h"
#include "fitting/fitcalculation.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "fitting/updatecommands.h"
#include "platform/prompt.h"

using namespace diffevol;
namespace fs = std::filesystem;

namespace {

// Deviations of the observed levels from the calculated ones (a fixed table).
constexpr double kNoise[] = {6.1, -8.4, 5.3, -7.7, 9.2, -5.6, 7.9, -9.8, 5.0, -6.5, 8.8, -7.1, 6.6, -9.0, 5.9, -8.2};
constexpr int kLevels = 60;

struct Observed {
    double obs;
    int state;
};

// The RMS deviation of the observed levels from a calculation of its own at `values`: the
// energies as calculated, or (`heights`) measured from the lowest level.
double recalculated(const CFfitModel& w, const FitSet& fset, CalcRun run, const std::vector<double>& values,
                    const std::vector<Observed>& levels, bool heights) {
    for (int p = 1; p <= run.nPar; ++p) run.parvalues(p) = values[static_cast<std::size_t>(p)];
    run.fitStep = 2;
    if (!w.runCalculation(run, fset, {0, 10, 2})) return -1;
    const double zero = heights ? run.levelrecords(1).energy : 0.0;
    double ss = 0;
    for (const Observed& l : levels) {
        const double d = l.obs - (run.levelrecords(l.state).energy - zero);
        ss += d * d;
    }
    return std::sqrt(ss / static_cast<double>(levels.size()));
}

}  // namespace

TEST(DEZero, TheRunTheWindowAndARecalculationMeasureFromOneZero) {
    if (!fs::exists("ruv/default.par") || !fs::exists("RME")) GTEST_SKIP() << "default.par or RME/ not beside the program";
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct Case {
        const char* what;
        bool eavFixed;
        double cfScale, f2Scale;  // the set judged: crystal field and F^2 scaled from default.par's
    } cases[] = {
        {"Eav free, at the minimum", false, 1.0, 1.0},
        {"Eav free, far from it", false, 2.5, 1.1},
        {"Eav fixed, at the minimum", true, 1.0, 1.0},
        {"Eav fixed, far from it", true, 2.5, 1.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FitSet fset;
        CalcRun crun;
        CFfitModel w;
        ASSERT_TRUE(fitruntest::loadDefaultFit(fset, crun, w));
        w.gridEventsOn = -1;
        w.runCalculation = [](CalcRun& run, const FitSet&, const FitCalcRequest& req) {
            std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
            double shift = 0;
            return runmode::inMode(run, modeOf(req), [&] { return realCFmain(requestFor(run, p, ev, eng, gen, mc, nv, opt, shift), run); });
        };
        // Observed: the lowest doublets, measured from the ground level, with the noise.
        std::vector<Observed> levels;
        FitTable& g2 = w.Grid2;
        g2.setRows(kLevels + 1);
        for (int L = 1; L <= kLevels; ++L) {
            const int s = 2 * L - 1;
            const double e = crun.levelrecords(s).energy - crun.levelrecords(1).energy + (L == 1 ? 0.0 : kNoise[L % 16]);
            levels.push_back({e, s});
            g2.setNumber(L, egrid::Obs, e, std::to_string(e));
            g2.setText(L, egrid::Label, "L" + std::to_string(L));
            g2.setText(L, egrid::Error, "1");
            g2.setText(L, egrid::State, std::to_string(s));
        }
        g2.tag = "load";
        // Eav (unless fixed), the electrostatic and spin-orbit rows and the crystal field free.
        std::vector<int> free = {2, 3, 4, 5};
        if (!c.eavFixed) free.insert(free.begin(), 1);
        for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) free.push_back(p);
        fitruntest::markFreeRows(crun, w, free);
        fitruntest::armFit(crun, w);
        w.mnuoptionsautomatch.checked = false;
        fitting::updateenergies_Click(fset, crun, w);
        // The set judged, with an Eav that leaves the levels near zero.
        std::vector<double> u(static_cast<std::size_t>(fset.nfitpar) + 1, 0.0);
        for (int m = 1; m <= fset.nfitpar; ++m) {
            const int p = fset.freeParIndex(m);
            const double v = crun.parvalues(p);
            u[static_cast<std::size_t>(m)] = p > crun.nFIP ? v * c.cfScale : p == 2 ? v * c.f2Scale : v;
        }
        ObjectiveContext ctx;
        ctx.fit = &w;
        ctx.runCalculation = w.runCalculation;
        FitStateObjective objective(fset, crun, ctx, 2);
        objective.finish(u, true);
        const SettledSet& best = objective.settled();
        ASSERT_TRUE(best.measured);
        // Return and Update Energies.
        DEWindowModel d;
        d.textIteration = "1";
        d.textRms = std::to_string(best.Avdev);
        ASSERT_TRUE(Cmdreturn_Click(fset, crun, d, w));
        w.Grid1.tag = "Edited";
        fitting::updateenergies_Click(fset, crun, w);
        const auto shown = w.Grid1.number(crun.nPar + 2, pgrid::Final);
        ASSERT_TRUE(shown.has_value()) << w.Grid1.text(crun.nPar + 2, pgrid::Final);
        std::vector<double> values(static_cast<std::size_t>(crun.nPar) + 1, 0.0);
        for (int p = 1; p <= crun.nPar; ++p) values[static_cast<std::size_t>(p)] = w.Grid1.leadingNumber(p, pgrid::Final);
        const double own = recalculated(w, fset, crun, values, levels, c.eavFixed);
        // Far from the minimum the lowest level lies further from the observed ground level than
        // a hundredth of the levels' span.
        if (c.cfScale != 1.0) { EXPECT_GT(best.Avdev, 300.0) << "the set is not far from the minimum"; }
        else { EXPECT_LT(best.Avdev, 12.0); }
        EXPECT_NEAR(*shown, best.Avdev, 1e-3 * std::max(1.0, best.Avdev)) << "the window after Return and Update";
        EXPECT_NEAR(own, best.Avdev, 1e-3 * std::max(1.0, best.Avdev)) << "a calculation of its own";
        // A fit of nothing but Eav (Eav free) finds nothing more to take: the offset is in Eav.
        if (!c.eavFixed) {
            fitruntest::markFreeRows(crun, w, {1});
            fitruntest::armFit(crun, w);
            crun.icalctype = 10;
            ASSERT_TRUE(fitting::cmdrun_sub(fset, crun, w)) << book.book.text().substr(0, 2000);
            EXPECT_NEAR(w.Grid1.leadingNumber(crun.nPar + 2, pgrid::Final), best.Avdev, 1e-3 * std::max(1.0, best.Avdev));
        }
    }
}
