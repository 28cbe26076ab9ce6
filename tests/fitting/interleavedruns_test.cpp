// Two calculations of different parameter sets in one process, each its own CalcRun: the
// Nd3+ default set fitted (least-squares Runs on the fitting model, with its FitSet) while a
// Sm3+ f^5 set on a fourfold axis is recalculated between every calculation the fit makes
// (a full run, the fit-step components, then fast recalculations of moved values). Each
// gives exactly, bit for bit, what it gives alone: nothing of one run reaches the other.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "calc/realcf_main.h"
#include "core/logbook.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "fitting/fitwindow.h"
#include "fitting/statewindowlink.h"
#include "platform/prompt.h"
#include "states/calcrun.h"
#include "fitrun_fixture.h"

using namespace fitting;
namespace fs = std::filesystem;

namespace {

const fs::path kSmPar = fs::path(TESSALIN_SOURCE_DIR) / "tests" / "calc" / "fixtures" / "sm_f5_fold4.par";

bool calculate(CalcRun& run, const std::string& par, Int16 code, Int16 step, const std::string& opt = "/cf") {
    run.icalctype = code;
    run.fitStep = step;
    return realCFmain(requestFor(run, par, "nul:", "nul:", "nul:", "0.002", "0", opt, 0.0), run);
}

// What a run leaves that a window or the next step reads: the parameter values, the stored
// states (energy, g values, labels' numbers) and the state vectors, as bytes.
struct Snapshot {
    std::vector<double> values;
    std::vector<double> levels;
    std::vector<unsigned char> vectors;
    bool operator==(const Snapshot&) const = default;
};

Snapshot snapshotOf(const CalcRun& run) {
    Snapshot s;
    for (long p = run.parvalues.lbound(); p <= run.parvalues.ubound(); ++p) s.values.push_back(run.parvalues(p));
    for (int i = 1; i <= run.nCFstatesStored; ++i) {
        const levelRecord& r = run.levelrecords(i);
        s.levels.insert(s.levels.end(), {r.energy, r.gx, r.gy, r.gz, static_cast<double>(r.ifree)});
    }
    const auto* b = reinterpret_cast<const unsigned char*>(run.eigvecRe.data());
    const long n = run.eigvecRe.empty() ? 0 : run.eigvecRe.rows() * run.eigvecRe.cols();
    s.vectors.assign(b, b + n * static_cast<long>(sizeof(double)));
    return s;
}

// The Sm3+ set recalculated step by step: a full run, the fit-step components, then fast
// recalculations with one crystal-field value moved further each time.
struct Recalculated {
    CalcRun run;
    int steps = 0;
    std::vector<Snapshot> after;  // one per step
    bool ok = true;

    void step() {
        bool done;
        if (steps == 0) {
            done = calculate(run, kSmPar.string(), 10, 0);
        } else if (steps == 1) {
            done = calculate(run, kSmPar.string(), 10, 1);
        } else {
            const int p = run.nFIP + 1 + steps % 3;
            run.parvalues(p) *= 1.0 + 0.01 * steps;
            done = calculate(run, kSmPar.string(), 10, 2);
        }
        ok = ok && done;
        after.push_back(snapshotOf(run));
        ++steps;
    }
};

// The default set fitted: its lowest 100 doublets observed, the free rows moved by 2-2.5 %,
// two Runs of the least-squares step. `between` runs after every calculation of the fit.
struct Fitted {
    CalcRun run;
    FitSet fit;
    CFfitModel w;
    std::function<void()> between;
    int calculations = 0;

    bool setUp() {
        if (!fitruntest::loadDefaultFit(fit, run, w)) return false;
        w.gridEventsOn = -1;
        w.runCalculation = [this](CalcRun& run, const FitSet&, const FitCalcRequest& req) {
            ++calculations;
            const bool ok = runmode::inMode(run, modeOf(req), [&] {
                return realCFmain(
                    requestFor(run, "ruv/default.par", "nul:", "nul:", "nul:", "0.002", "0", req.kind == 5 ? "/fi" : "/cf", 0.0), run);
            });
            if (between) between();
            return ok;
        };
        const DArray truth = run.parvalues;
        std::vector<int> free = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int p = run.nFIP + 1; p <= run.nPar; ++p) free.push_back(p);
        fitruntest::markFreeRows(run, w, free);
        fitruntest::observeLowestDoublets(run, w, 100);
        fitruntest::moveFreeRowsAndArm(run, w, truth, free, 1.0);
        return true;
    }

    bool runs(int n) {
        for (int i = 0; i < n; ++i)
            if (!cmdrun_sub(fit, run, w)) return false;
        return true;
    }

    // The parameter table's texts (what the window shows of the fit) beside the run.
    std::vector<std::string> table() const {
        std::vector<std::string> t;
        for (int r = 1; r < w.Grid1.rows(); ++r)
            for (int c = 0; c < w.Grid1.cols(); ++c) t.push_back(w.Grid1.text(r, c));
        return t;
    }
};

}  // namespace

TEST(InterleavedRuns, AFitAndARecalculationOfAnotherSetGiveWhatEachGivesAlone) {
    if (!fs::exists("ruv/default.par") || !fs::exists("RME") || !fs::exists(kSmPar))
        GTEST_SKIP() << "default.par, RME/ or the Sm3+ set not found";
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;

    const auto tail = [&book] {
        const std::string& t = book.book.text();
        return t.substr(t.size() > 3000 ? t.size() - 3000 : 0);
    };
    // Each alone.
    Fitted fitAlone;
    ASSERT_TRUE(fitAlone.setUp()) << tail();
    ASSERT_TRUE(fitAlone.runs(2)) << tail();

    // Together: the Sm3+ set steps after every calculation of the fit.
    Fitted fitA;
    Recalculated recB;
    recB.step();
    ASSERT_TRUE(fitA.setUp()) << tail();
    fitA.between = [&recB] { recB.step(); };
    ASSERT_TRUE(fitA.runs(2)) << tail();
    ASSERT_TRUE(recB.ok);
    ASSERT_GE(recB.steps, 4) << "the fit made too few calculations to interleave";

    Recalculated recAlone;
    while (recAlone.steps < recB.steps) recAlone.step();
    ASSERT_TRUE(recAlone.ok);

    EXPECT_EQ(fitA.calculations, fitAlone.calculations);
    EXPECT_EQ(fitA.table(), fitAlone.table());
    EXPECT_TRUE(snapshotOf(fitA.run) == snapshotOf(fitAlone.run)) << "the fitted run differs from the fit alone";
    EXPECT_EQ(fitA.fit.nfitpar, fitAlone.fit.nfitpar);
    EXPECT_EQ(std::vector<double>(fitA.fit.fitResult.begin(), fitA.fit.fitResult.end()),
              std::vector<double>(fitAlone.fit.fitResult.begin(), fitAlone.fit.fitResult.end()));
    ASSERT_EQ(recB.after.size(), recAlone.after.size());
    for (std::size_t k = 0; k < recB.after.size(); ++k)
        EXPECT_TRUE(recB.after[k] == recAlone.after[k]) << "the Sm3+ set differs from its steps alone at step " << k;
    // The fit moved the values and the recalculations moved theirs: the runs compared did work.
    EXPECT_NE(snapshotOf(fitA.run).values, recB.after.back().values);
    EXPECT_NE(recB.after[1].levels, recB.after.back().levels);
}
