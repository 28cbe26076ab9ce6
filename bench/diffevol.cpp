// diffevol.cpp - benchmark of differential-evolution trials on the program's default set
// (Nd3+ f^3, C2v, nine crystal-field parameters free): one trial of the objective against one
// fit-step run of the same set, the least-squares path against two runs and a step, and one
// generation of NP = 10 x ND trials against NP fit-step runs. Needs RME/ and ruv/ beside the program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "calc/calc_shared.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "diffevol/deengine.h"
#include "diffevol/deobjective.h"
#include "fitting/fitshared.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace fs = std::filesystem;
using namespace diffevol;

namespace {

std::string gPar;

bool runProgram() {
    std::string p = gPar, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    return realCFmain(p, ev, eng, gen, mc, nv, opt, shift);
}

long peakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The fit state of the default set: a set-up run, the components, nine free crystal-field
// parameters and the 30 lowest levels as observed ones.
bool setUp(benchmark::State& state) {
    gPar = fs::absolute("ruv/default.par").string();
    if (!fs::exists("RME/f3state.lab") || !fs::exists(gPar)) {
        state.SkipWithError("RME/ or ruv/default.par missing beside the program");
        return false;
    }
    fitStep = 0;
    icalctype = 10;
    if (!runProgram()) return false;
    fitStep = 1;
    icalctype = 0;
    if (!runProgram()) return false;
    icalctype = 20;
    fitStep = 9999;
    if (!runProgram()) return false;
    nfitpar = static_cast<Int16>(nPar - nFIP);
    freeParIndex.redim(0, nPar + 6);
    for (int h = 1; h <= nfitpar; ++h) freeParIndex(h) = static_cast<Int16>(nFIP + h);
    parLink.redim(0, nPar + 8);
    fitResult.redim(0, nPar + 6);
    const int n = 30;
    obsstate.redim(0, n);
    obsrefstate.redim(0, n);
    redimObservedEnergies(n);
    nobsrows = n;
    for (int k = 1; k <= n; ++k) {
        obsstate(k) = static_cast<Int16>(2 * k - 1);
        obsenergy(k) = levelrecords(2 * k - 1).energy - eref + 3.0 * ((k % 3) - 1);
        obserror(k) = 1;
    }
    return true;
}

void fitStepRun(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!setUp(state)) return;
    for (auto _ : state) {
        fitStep = 9999;
        runProgram();
    }
}

void objectiveTrial(benchmark::State& state, bool nls) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!setUp(state)) return;
    ObjectiveContext ctx;
    ctx.nls = nls;
    ctx.runCalculation = [](int) { return runProgram(); };
    std::vector<double> u(nfitpar + 1, 0.0);
    for (int h = 1; h <= nfitpar; ++h) u[h] = parvalues(freeParIndex(h));
    const std::vector<double> start = u;
    double a = 0, v = 0;
    for (auto _ : state) {
        u = start;
        objectivefn(ctx, 2, nfitpar, u, a, v);
    }
    state.counters["WRMS"] = a;
}

void generation(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!setUp(state)) return;
    ObjectiveContext ctx;
    ctx.runCalculation = [](int) { return runProgram(); };
    FitStateObjective obj(ctx, 2);
    std::vector<double> start(nfitpar + 1, 0.0), lo(nfitpar + 1), hi(nfitpar + 1);
    for (int h = 1; h <= nfitpar; ++h) {
        start[h] = parvalues(freeParIndex(h));
        const Range r = limitRule(start[h], true, 0.4f);
        lo[h] = std::min(r.lower, r.upper);
        hi[h] = std::max(r.lower, r.upper);
    }
    DESettings s;
    s.np = 10 * nfitpar;
    s.maxIterations = 1;
    s.err = 1e-9;
    s.fixedSeed = true;
    s.seed = 1;
    long evaluations = 0;
    const long before = peakRssKiB();
    for (auto _ : state) {
        DEState st;
        runde(st, s, false, start, lo, hi, obj, DEHooks{});
        evaluations = st.evaluations;
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["peak_growth_KiB"] = static_cast<double>(peakRssKiB() - before);
}

}  // namespace

BENCHMARK(fitStepRun)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(objectiveTrial, plain, false)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(objectiveTrial, with_least_squares_step, true)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(generation)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
