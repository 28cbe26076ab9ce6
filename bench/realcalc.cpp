// realcalc.cpp - benchmark of whole runs of the real-Hamiltonian program with all parameters:
// Nd3+ (f^3, fold 2), Er3+ (f^11, fold 2) and Gd3+ (f^7, fold 1, 3432 states), against the bare eigen-solves of
// the same block dimensions. Needs the generated tables in RME/ beside the program.
// The Nd3+ runs use the program's own default parameter set (ruv/default.par) with and
// without the .gen/.ev/.eng files, as do the small Nd3+ and Er3+ sets (what their files cost
// a run of tens of milliseconds); the Gd3+ runs go on 1 and on 8 solver threads. The copy
// of a finished run is what a new calculation started from the windows costs before it
// calculates.
#include <benchmark/benchmark.h>

#include "benchpar.h"
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "core/workers.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace fs = std::filesystem;

namespace {

std::string writePar(int N, int fold, bool outputs) {
    BenchParameters p;
    p.title = "benchmark ion {all parameters}";
    const char* major[5] = {"24000", "72000", "52000", "35000", N == 7 ? "1500" : N == 11 ? "2370" : "880"};
    for (int i = 0; i < 5; ++i) p.major[i] = major[i];
    p.N = N;
    p.fold = fold;
    p.others = standardOthers("22", "-650");
    p.cf = c2vField();
    (void)outputs;
    return writeBenchPar("tessalin_bench_f" + std::to_string(N) + ".par", p);
}

long peakRssKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void wholeRun(benchmark::State& state, int N, int fold, bool files, int threads = 0, bool defaultPar = false) {
    if (!fs::exists("RME/f" + std::to_string(N) + "state.lab")) {
        state.SkipWithError("generated RME tables missing beside the program");
        return;
    }
    setSolverThreads(threads);
    std::string par = defaultPar ? fs::absolute("ruv/default.par").string() : writePar(N, fold, files);
    if (defaultPar && !fs::exists(par)) {
        state.SkipWithError("ruv/default.par missing beside the program");
        return;
    }
    fs::path tmp = fs::temp_directory_path();
    for (auto _ : state) {
        platform::ScopedScriptedPrompts prompts;
        ScopedMemoryLogBook book;
        std::string p = par;
        std::string ev = files ? (tmp / "bench.ev").string() : "nul:";
        std::string eng = files ? (tmp / "bench.eng").string() : "nul:";
        std::string gen = files ? (tmp / "bench.gen").string() : "nul:";
        std::string mc = "0.002", nv = "0", opt = "/cf";
        double shift = 0;
        calcRun().fitStep = 0;
        calcRun().icalctype = 0;
        if (!realCFmain(requestFor(calcRun(), p, ev, eng, gen, mc, nv, opt, shift), calcRun())) {
            std::string why = book.book.text();
            for (const auto& s : prompts.script.shown()) why += "\n" + s.text;
            state.SkipWithError(("run failed: " + why.substr(why.size() > 400 ? why.size() - 400 : 0)).c_str());
        }
    }
    state.counters["states"] = calcRun().nstates();
    state.counters["peak_MiB"] = peakRssKiB() / 1024.0;
    // A plain run builds no per-parameter component matrices.
    state.counters["cfMatElem_values"] = calcRun().cfMatElem.ubound(1) * 1.0 * calcRun().cfMatElem.ubound(2) * calcRun().cfMatElem.ubound(3);
}

// What a new calculation started from the windows does before it calculates: the copy of the
// last finished run (of N electrons, calculated once first) that it works on until it is
// published.
void copyOfTheLastRun(benchmark::State& state, int N, int fold, bool defaultPar) {
    if (!fs::exists("RME/f" + std::to_string(N) + "state.lab")) {
        state.SkipWithError("generated RME tables missing beside the program");
        return;
    }
    setSolverThreads(8);
    std::string par = defaultPar ? fs::absolute("ruv/default.par").string() : writePar(N, fold, false);
    CalcRun last;
    {
        platform::ScopedScriptedPrompts prompts;
        ScopedMemoryLogBook book;
        std::string ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
        double shift = 0;
        if (!realCFmain(requestFor(last, par, ev, eng, gen, mc, nv, opt, shift), last)) {
            state.SkipWithError("run failed");
            return;
        }
    }
    const long before = peakRssKiB();
    for (auto _ : state) {
        CalcRun copy = last;
        benchmark::DoNotOptimize(copy.nstates());
    }
    state.counters["states"] = last.nstates();
    state.counters["peak_MiB_before_copy"] = before / 1024.0;
    state.counters["peak_MiB"] = peakRssKiB() / 1024.0;
}

// The bare eigen-solve of a symmetric matrix of the block dimension (as eigenSym receives it).
void eigenOnly(benchmark::State& state, int n, int blocks) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (auto _ : state) {
        for (int b = 0; b < blocks; ++b) {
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

}  // namespace

BENCHMARK_CAPTURE(wholeRun, Nd3_f3_fold2_files, 3, 2, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(wholeRun, Nd3_default_par_files, 3, 2, true, 0, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(wholeRun, Nd3_default_par_no_files, 3, 2, false, 0, true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(wholeRun, Nd3_f3_fold2_no_files, 3, 2, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(wholeRun, Er3_f11_fold2_files, 11, 2, true)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(wholeRun, Er3_f11_fold2_no_files, 11, 2, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(eigenOnly, Nd3_two_blocks_of_182, 182, 2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(wholeRun, Gd3_f7_fold1_files_1_thread, 7, 1, true, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(wholeRun, Gd3_f7_fold1_files_8_threads, 7, 1, true, 8)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(eigenOnly, Gd3_one_block_of_3432, 3432, 1)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(copyOfTheLastRun, Nd3_default_par, 3, 2, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(copyOfTheLastRun, Gd3_f7_fold1, 7, 1, false)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
