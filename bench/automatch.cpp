// automatch.cpp - benchmark of the AutoMatch sequence (assignment checks, full matching,
// nearly match, refreshes) of 50, 100 and 182 observed levels on default.par (Nd3+, 364 states,
// label checks on), against one diagonalisation of the set (its two blocks of 182) and one
// whole run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "fitting/automatchdriver.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "fitting/session.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace fs = std::filesystem;

namespace {

// The mode fields are reset on every call because calcRun() is shared: observedRows leaves fitStep
// at 3, and a later benchmark must not start its run in that mode.
bool runDefault() {
    std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0",
                opt = "/cf";
    double shift = 0;
    calcRun().fitStep = 0;
    calcRun().icalctype = 0;
    return realCFmain(requestFor(calcRun(), p, ev, eng, gen, mc, nv, opt, shift), calcRun());
}

// `n` labelled observed levels (every second state from 1, with noise), State# empty.
CFfitModel observedRows(int n) {
    CFfitModel w;
    w.Grid1.setRows(calcRun().nPar + 3);
    // Rows are numbered from 1. The first four parameters get "1" in the Opt column and the others
    // "0"; the Final column takes the values of the run just made, so runDefault has to come
    // first.
    for (int i = 1; i <= calcRun().nPar; ++i) {
        w.Grid1.setText(i, pgrid::Opt, i <= 4 ? "1" : "0");
        w.Grid1.setNumber(i, pgrid::Final, calcRun().parvalues(i), std::to_string(calcRun().parvalues(i)));
    }
    w.Grid1.tag = "load";
    w.Grid2.setRows(n + 1);
    w.optionsadoptionratio.tag = "0.7";
    w.optionsrefrmsdev.tag = "20";
    w.optionsnearlymatchpercent.tag = "75";
    w.mnucheckLSlabels.checked = w.mnucheckJlabels.checked = w.mnucheckir.checked = true;
    w.cmdadopt.tag = "1";
    w.cmdupdatesv.tag = "1";
    w.Grid2.tag = "Alladopted";
    fitSet().highestlevel = 0;
    // fitStep stays at 3 after this function returns, so the timed matching starts with it too.
    calcRun().fitStep = 3;
    // The noise loop dereferences the Calc value of each row, so this refresh must come before it.
    // The two command tags are "1" for this call only and go back to "0" before the model is used
    // for matching.
    fitting::updateenergiesNow(fitSet(), calcRun(), w);
    w.cmdadopt.tag = "0";
    w.cmdupdatesv.tag = "0";
    // With a fixed seed and one draw per row from row 2 on, row i gets the same noise whether 50,
    // 100 or 182 rows are asked for.
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0.0, 3.0);
    for (int i = 1; i <= n; ++i) {
        double e = *w.Grid2.value(i, egrid::Calc) + (i == 1 ? 0.0 : noise(rng));
        w.Grid2.setNumber(i, egrid::Obs, e, std::to_string(e));
        // The state number is cleared so that the matching has to find it; autoMatchRows then
        // compares its answer with 2i - 1.
        w.Grid2.setText(i, egrid::State, "");
    }
    return w;
}

// Times autoMatchLevels alone and counts the rows that did not land on their state. The counter
// shows the last iteration, since the count restarts in each one.
void autoMatchRows(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!fs::exists("ruv/default.par") || !runDefault()) {
        state.SkipWithError("default.par or RME/ missing beside the program");
        return;
    }
    CFfitModel base = observedRows(n);
    int wrong = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Matching writes State numbers into the model, so each iteration starts from a fresh
        // copy, made while the clock is stopped. fitSet() and calcRun() are not restored between
        // iterations.
        CFfitModel w = base;
        state.ResumeTiming();
        fitting::autoMatchLevels(fitSet(), calcRun(), w);
        state.PauseTiming();
        wrong = 0;
        for (int i = 1; i <= n; ++i)
            if (w.Grid2.text(i, egrid::State) != std::to_string(2 * i - 1)) ++wrong;
        state.ResumeTiming();
    }
    state.counters["rows_not_on_their_state"] = wrong;
}

// The yardstick: one iteration solves two matrices of order 182, together the 364 states of the
// set. The diagonal rises in steps of 100 while the random part stays within 1, so the matrices
// are strongly diagonal.
void diagonaliseSet(benchmark::State& state) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    const int n = 182;
    for (auto _ : state) {
        for (int b = 0; b < 2; ++b) {
            state.PauseTiming();
            DMatrix a(n, n);
            DArray d(n);
            for (int j = 1; j <= n; ++j)
                for (int i = j; i <= n; ++i) a(i, j) = a(j, i) = (i == j ? 100.0 * i : 0.0) + u(rng);
            state.ResumeTiming();
            eigenSym(a, d, static_cast<Int16>(n), "");
        }
    }
}

void wholeRunDefault(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    for (auto _ : state)
        if (!runDefault()) state.SkipWithError("run failed");
}

}  // namespace

BENCHMARK(diagonaliseSet)->Unit(benchmark::kMillisecond);
// The argument is the number of observed rows. Row n belongs to state 2n - 1, so 182 rows reach
// state 363 and still fit into 364 states.
BENCHMARK(autoMatchRows)->Arg(50)->Arg(100)->Arg(182)->Unit(benchmark::kMillisecond);
BENCHMARK(wholeRunDefault)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
