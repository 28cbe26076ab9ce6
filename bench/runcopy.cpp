// runcopy.cpp - the copy of a run a command keeps or works on, for a large shell after a fit
// step: 10 components (Eav's indicator and nine crystal-field rows) in a |J MJ> basis of 1716
// states (f^7 under a twofold site symmetry), 118 MB of component matrices, and the rest of the
// run at that size (eigenvectors of the block, levels). The copy shares the component matrices;
// for comparison, the same copy with the components copied too, as a copy did before it
// shared them.
#include <benchmark/benchmark.h>

#include <utility>

#include "states/calcrun.h"

namespace {

constexpr long kStates = 1716;
constexpr long kComponents = 10;

CalcRun& largeRun() {
    static CalcRun run = [] {
        CalcRun r;
        r.nbasis = static_cast<Int16>(kStates);
        r.ncfcomp = static_cast<Int16>(kComponents);
        r.cfMatElem.redim(1, kComponents, 1, kStates, 1, kStates);
        Single* d = r.cfMatElem.data();
        const long n = kComponents * kStates * kStates;
        for (long i = 0; i < n; ++i) d[i] = static_cast<Single>((i % 97) * 0.01);
        r.eigvecRe.redim(kStates, 200);
        r.levelrecords.redim(1, 200);
        return r;
    }();
    return run;
}

void BM_RunCopySharingItsComponents(benchmark::State& state) {
    const CalcRun& run = largeRun();
    for (auto _ : state) {
        CalcRun copy = run;
        benchmark::DoNotOptimize(std::as_const(copy).cfMatElem.data());
    }
}
BENCHMARK(BM_RunCopySharingItsComponents)->Unit(benchmark::kMillisecond);

void BM_RunCopyWithComponentsOfItsOwn(benchmark::State& state) {
    const CalcRun& run = largeRun();
    for (auto _ : state) {
        CalcRun copy = run;
        // The first write gives the copy components of its own: what every copy cost before.
        benchmark::DoNotOptimize(copy.cfMatElem.writable().data());
    }
}
BENCHMARK(BM_RunCopyWithComponentsOfItsOwn)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
