// fitpass.cpp - the least-squares steps on default.par (Nd3+:LaF3, 364 states, fold 2) with 20
// free parameters and 100 observed levels, against the recalculation (one eigen-solve of every
// block) that each pass of a fit needs. Run beside the program (RME/ and ruv/default.par).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "calc/calc_shared.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/fitengines.h"
#include "fitting/fitshared.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace {

bool calcRun(Int16 code, Int16 step) {
    std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    fitStep = step;
    icalctype = code;
    return realCFmain(p, ev, eng, gen, mc, nv, opt, shift);
}

bool prepare(CFfitModel& w) {
    if (!std::filesystem::exists("ruv/default.par")) return false;
    if (!calcRun(0, 0) || !calcRun(10, 1) || !calcRun(10, 2)) return false;
    const int free[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    w.Grid1.setRows(nPar + 3);
    parLink.redim(0, nPar + 8);
    freeParIndex.redim(0, nPar + 6);
    fixedParIndex.redim(0, nPar + 8);
    nfitpar = nfixedpar = 0;
    for (int p = 1; p <= nPar; ++p) {
        bool f = p > nFIP;
        for (int q : free) f = f || q == p;
        if (f) {
            freeParIndex(++nfitpar) = static_cast<Int16>(p);
            parLink(p) = {0, 1.0, nfitpar, true};
        } else {
            fixedParIndex(++nfixedpar) = static_cast<Int16>(p);
            parLink(p) = {0, 0.0, nfixedpar, true};
        }
        w.Grid1.setText(p, 0, "P" + std::to_string(p));
        w.Grid1.setText(p, 1, f ? "1" : "0");
    }
    nobsrows = 100;
    obsstate.redim(0, nobsrows);
    obsrefstate.redim(0, nobsrows);
    redimObservedEnergies(nobsrows);
    for (int k = 1; k <= nobsrows; ++k) {
        obsstate(k) = static_cast<Int16>(2 * k - 1);
        obsenergy(k) = levelrecords(2 * k - 1).energy - levelrecords(1).energy + 1.0;
        obserror(k) = 1;
        calcobsdiff(k) = 1;
    }
    w.mnuoptionsSDMP.tag = "0.7";
    w.mnuoptionsfiterrors.checked = true;
    return true;
}

struct Quiet {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
};

void BM_RecalculationSolve(benchmark::State& state) {
    Quiet q;
    CFfitModel w;
    if (!prepare(w)) return state.SkipWithError("default.par or RME/ not beside the program");
    for (auto _ : state) benchmark::DoNotOptimize(calcRun(50, 9999));
}
BENCHMARK(BM_RecalculationSolve)->Unit(benchmark::kMillisecond);

void BM_PlainStepWithLevelErrors(benchmark::State& state) {
    Quiet q;
    CFfitModel w;
    if (!prepare(w)) return state.SkipWithError("default.par or RME/ not beside the program");
    const DArray v0 = parvalues;
    for (auto _ : state) {
        parvalues = v0;
        benchmark::DoNotOptimize(fitting::fitrealcf(w, 0).ok());
    }
}
BENCHMARK(BM_PlainStepWithLevelErrors)->Unit(benchmark::kMillisecond);

void BM_ScaledStepNoGFactors(benchmark::State& state) {
    Quiet q;
    CFfitModel w;
    if (!prepare(w)) return state.SkipWithError("default.par or RME/ not beside the program");
    const DArray v0 = parvalues;
    w.CmdUfit.tag = "1";  // as in the ultimate fit: no level fit errors inside the loop
    for (auto _ : state) {
        parvalues = v0;
        benchmark::DoNotOptimize(fitting::SDMfitSM(w, 50, 0).ok());
    }
}
BENCHMARK(BM_ScaledStepNoGFactors)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
