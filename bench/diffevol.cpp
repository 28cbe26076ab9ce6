// diffevol.cpp - benchmark of differential-evolution trials on the program's default set
// (Nd3+ f^3, C2v, nine crystal-field parameters free): one trial of the objective against one
// fit-step run of the same set, the least-squares path against two runs and one least-squares
// step of the fitting engines (with the fitting window's model loaded, as in the program, and
// with the linearised step used without it), a trial with the re-match of the levels, and one
// generation of NP = 10 x ND trials against NP fit-step runs, with the peak memory over
// several generations. Every run and trial takes new values of the free parameters (a run of
// values already solved reuses the stored solution and measures nothing of a trial); the
// counter "solves" gives the blocks solved per iteration. Needs RME/ and ruv/ beside the
// program.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <filesystem>

#include "states/calcrun.h"
#include "calc/realcf_fitstep.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "diffevol/deengine.h"
#include "diffevol/deobjective.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitengines.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace fs = std::filesystem;
using namespace diffevol;

namespace {

std::string gPar;

bool runProgram() {
    std::string p = gPar, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    return realCFmain(requestFor(calcRun(), p, ev, eng, gen, mc, nv, opt, shift), calcRun());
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
    calcRun().fitStep = 0;
    calcRun().icalctype = 10;
    if (!runProgram()) return false;
    calcRun().fitStep = 1;
    calcRun().icalctype = 0;
    if (!runProgram()) return false;
    calcRun().icalctype = 20;
    calcRun().fitStep = 9999;
    if (!runProgram()) return false;
    fitSet().freeParIndex.redim(0, calcRun().nPar + 6);
    fitSet().fixedParIndex.redim(0, calcRun().nPar + 8);
    fitSet().parLink.redim(0, calcRun().nPar + 8);
    fitSet().nfitpar = fitSet().nfixedpar = 0;
    for (int p = 1; p <= calcRun().nPar; ++p) {
        if (p > calcRun().nFIP) {
            fitSet().freeParIndex(++fitSet().nfitpar) = static_cast<Int16>(p);
            fitSet().parLink(p) = {0, 1.0, fitSet().nfitpar, true};
        } else {
            fitSet().fixedParIndex(++fitSet().nfixedpar) = static_cast<Int16>(p);
            fitSet().parLink(p) = {0, 0.0, fitSet().nfixedpar, true};
        }
    }
    fitSet().fitResult.redim(0, calcRun().nPar + 6);
    const int n = 30;
    fitSet().obsstate.redim(0, n);
    fitSet().obsrefstate.redim(0, n);
    fitSet().redimObservedEnergies(n);
    fitSet().nobsrows = n;
    for (int k = 1; k <= n; ++k) {
        fitSet().obsstate(k) = static_cast<Int16>(2 * k - 1);
        fitSet().obsenergy(k) = calcRun().levelrecords(2 * k - 1).energy - calcRun().eref + 3.0 * ((k % 3) - 1);
        fitSet().obserror(k) = 1;
        fitSet().calcobsdiff(k) = 1;
    }
    return true;
}

// The fitting window's model of the same set: the parameter table (crystal field free) and
// the energy table of the 30 observed levels, labelled by a refresh that adopts the states.
void fillModel(CFfitModel& w) {
    fitting::designState(w);
    w.Grid1.setRows(calcRun().nPar + 3);
    for (int p = 1; p <= calcRun().nPar; ++p) {
        w.Grid1.setText(p, pgrid::Name, "P" + std::to_string(p));
        w.Grid1.setText(p, pgrid::Opt, p > calcRun().nFIP ? "1" : "0");
        w.Grid1.setNumber(p, pgrid::Final, calcRun().parvalues(p), std::to_string(calcRun().parvalues(p)));
    }
    w.Grid1.tag = "load";
    w.Grid2.setRows(fitSet().nobsrows + 1);
    for (int k = 1; k <= fitSet().nobsrows; ++k) {
        w.Grid2.setText(k, egrid::Label, "L" + std::to_string(k));
        w.Grid2.setNumber(k, egrid::Obs, fitSet().obsenergy(k), std::to_string(fitSet().obsenergy(k)));
        w.Grid2.setText(k, egrid::Error, "1");
        w.Grid2.setText(k, egrid::State, std::to_string(fitSet().obsstate(k)));
    }
    w.optionsadoptionratio.tag = "0.7";
    w.optionsrefrmsdev.tag = "20";
    w.optionsnearlymatchpercent.tag = "75";
    w.cmdadopt.tag = "1";
    w.cmdupdatesv.tag = "1";
    w.Grid2.tag = "Alladopted";
    const Int16 step = calcRun().fitStep;
    calcRun().fitStep = 3;
    fitting::updateenergiesNow(fitSet(), calcRun(), w);
    calcRun().fitStep = step;
    w.cmdadopt.tag = "0";
    w.cmdupdatesv.tag = "0";
}

// The free crystal-field values of iteration k: the start moved by k parts in 10^4, so that no
// two iterations calculate the same values.
void moveFreeValues(std::vector<double>& u, const std::vector<double>& start, long k) {
    for (std::size_t h = 1; h < u.size(); ++h) u[h] = start[h] * (1.0 + 1e-4 * static_cast<double>(k + 1));
}

std::vector<double> freeValues() {
    std::vector<double> u(fitSet().nfitpar + 1, 0.0);
    for (int h = 1; h <= fitSet().nfitpar; ++h) u[h] = calcRun().parvalues(fitSet().freeParIndex(h));
    return u;
}

void setFreeValues(const std::vector<double>& u) {
    for (int h = 1; h <= fitSet().nfitpar; ++h) calcRun().parvalues(fitSet().freeParIndex(h)) = u[h];
}

// Blocks solved per iteration since `solves0`.
void countSolves(benchmark::State& state, long solves0) {
    state.counters["solves"] = benchmark::Counter(static_cast<double>(fitStepReuseCounts(calcRun()).blockSolves - solves0),
                                                  benchmark::Counter::kAvgIterations);
}

void fitStepRun(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!setUp(state)) return;
    const std::vector<double> start = freeValues();
    std::vector<double> u = start;
    long k = 0;
    const long solves0 = fitStepReuseCounts(calcRun()).blockSolves;
    for (auto _ : state) {
        moveFreeValues(u, start, k++);
        setFreeValues(u);
        calcRun().fitStep = 9999;
        runProgram();
    }
    countSolves(state, solves0);
    setFreeValues(start);
}

enum class Path { Plain, EngineStep, LinearisedStep, AutoMatch };

void objectiveTrial(benchmark::State& state, Path path) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!setUp(state)) return;
    CFfitModel w;
    fillModel(w);
    ObjectiveContext ctx;
    ctx.nls = path == Path::EngineStep || path == Path::LinearisedStep;
    ctx.automatch = path == Path::AutoMatch;
    // With the tables of a fitting window the quiet step is the fitting engines' own.
    if (path != Path::LinearisedStep) ctx.fit = &w;
    ctx.runCalculation = [](CalcRun& run, const FitSet&, const FitCalcRequest& req) { return runmode::inMode(run, modeOf(req), [] { return runProgram(); }); };
    const std::vector<double> start = freeValues();
    std::vector<double> u = start;
    const DArray keep = calcRun().parvalues;
    double a = 0, v = 0;
    long k = 0;
    const long solves0 = fitStepReuseCounts(calcRun()).blockSolves;
    for (auto _ : state) {
        moveFreeValues(u, start, k++);
        calcRun().parvalues = keep;
        objectivefn(fitSet(), calcRun(), ctx, 2, fitSet().nfitpar, u, a, v);
    }
    countSolves(state, solves0);
    state.counters["WRMS"] = a;
    state.counters["levels"] = fitSet().nobsrows;
}

// One run of the least-squares path (fit step 999, the eigenvectors kept for the step).
void leastSquaresPathRun(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!setUp(state)) return;
    const std::vector<double> start = freeValues();
    std::vector<double> u = start;
    long k = 0;
    const long solves0 = fitStepReuseCounts(calcRun()).blockSolves;
    for (auto _ : state) {
        moveFreeValues(u, start, k++);
        setFreeValues(u);
        calcRun().fitStep = 999;
        calcRun().icalctype = 10;
        runProgram();
    }
    countSolves(state, solves0);
    setFreeValues(start);
    calcRun().icalctype = 20;
}

// One least-squares step of the fitting engines on the set (the reference of the quiet step).
void engineStep(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!setUp(state)) return;
    CFfitModel w;
    fillModel(w);
    calcRun().fitStep = 999;
    calcRun().icalctype = 10;
    runProgram();
    calcRun().icalctype = 20;
    const DArray keep = calcRun().parvalues;
    bool ok = false;
    for (auto _ : state) {
        calcRun().parvalues = keep;
        const fitting::StepOutcome r = fitting::fitrealcf(fitSet(), calcRun(), w, 0);
        ok = r.ok();
        if (!ok) state.SetLabel(r.reason);
    }
    state.counters["step_taken"] = ok ? 1 : 0;
}

void generations(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    if (!setUp(state)) return;
    ObjectiveContext ctx;
    ctx.runCalculation = [](CalcRun& run, const FitSet&, const FitCalcRequest& req) { return runmode::inMode(run, modeOf(req), [] { return runProgram(); }); };
    FitStateObjective obj(fitSet(), calcRun(), ctx, 2);
    std::vector<double> start(fitSet().nfitpar + 1, 0.0), lo(fitSet().nfitpar + 1), hi(fitSet().nfitpar + 1);
    for (int h = 1; h <= fitSet().nfitpar; ++h) {
        start[h] = calcRun().parvalues(fitSet().freeParIndex(h));
        const Range r = limitRule(start[h], true, 0.4f);
        lo[h] = std::min(r.lower, r.upper);
        hi[h] = std::max(r.lower, r.upper);
    }
    DESettings s;
    s.np = 10 * fitSet().nfitpar;
    s.maxIterations = state.range(0);
    s.err = 1e-9;
    s.fixedSeed = true;
    s.seed = 1;
    long evaluations = 0;
    // The peak after a run of one generation: further generations should add nothing to it.
    {
        DESettings one = s;
        one.maxIterations = 1;
        DEState st;
        runde(st, one, false, start, lo, hi, obj, DEHooks{});
    }
    const long before = peakRssKiB();
    const long solves0 = fitStepReuseCounts(calcRun()).blockSolves;
    for (auto _ : state) {
        DEState st;
        runde(st, s, false, start, lo, hi, obj, DEHooks{});
        evaluations = st.evaluations;
    }
    countSolves(state, solves0);
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["ms_per_evaluation"] =
        benchmark::Counter(static_cast<double>(evaluations) * state.iterations(),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak_growth_KiB"] = static_cast<double>(peakRssKiB() - before);
}

}  // namespace

BENCHMARK(fitStepRun)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(objectiveTrial, plain, Path::Plain)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(leastSquaresPathRun)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(engineStep)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(objectiveTrial, with_engine_step, Path::EngineStep)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(objectiveTrial, with_linearised_step, Path::LinearisedStep)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(objectiveTrial, with_auto_match, Path::AutoMatch)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(generations)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
