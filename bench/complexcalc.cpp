// complexcalc.cpp - Gd3+ (f^7) at a C1 site: the whole complex-program run (one complex
// Hermitian block of 3432 |J MJ> states) beside the Hermitian eigen-solve of that order alone.
// Run from the program folder (RME/ with the f7 tables). Counters: peak resident memory (MB).
// Both go on 1 and on 8 solver threads (argument).
#include <benchmark/benchmark.h>

#include "benchpar.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "calc/complexcf.h"
#include "calc/runstate.h"
#include "core/hermitianeigen.h"
#include "core/logbook.h"
#include "core/workers.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace {

// Peak resident set size of the process so far (VmHWM), in MB.
double peakMB() {
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

std::string writeGdPar() {
    BenchParameters p;
    p.title = "Gd3+:C1 site {benchmark}";
    const char* major[5] = {"0", "85000", "60500", "44500", "1500"};
    for (int i = 0; i < 5; ++i) p.major[i] = major[i];
    p.others = {{"Alpha", "18.9"}, {"Beta", "-600"}, {"Gamma", "1575"}, {"T2", "300"}, {"T3", "42"},
                {"T4", "62"},     {"T6", "-295"},  {"T7", "350"},     {"T8", "310"}, {"M0", "3.2"},
                {"M2", "1.79"},   {"M4", "1.0"},   {"P2", "676"},     {"P4", "508"}, {"P6", "67.6"}};
    p.cf = {"2  0  -220",    "2  1  95  -60",   "2  2  150  -80",   "4  0  480",      "4  1  -120  70",
            "4  2  -310  125", "4  3  -210  135", "4  4  260  170",   "6  0  -900",     "6  1  90  -40",
            "6  2  140  -60",  "6  3  60  55",    "6  4  -420  230",  "6  5  175  -160", "6  6  380  -140"};
    p.lastLine = "/actualshell";
    return writeBenchPar("tessalin_bench_gd.par", p);
}

void BM_HermitianEigenSolve3432(benchmark::State& state) {
    setSolverThreads(static_cast<int>(state.range(0)));
    const Int16 n = 3432;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-500.0, 500.0);
    for (auto _ : state) {
        state.PauseTiming();
        DMatrix H(n, n);
        for (long j = 1; j <= n; ++j)
            for (long i = 1; i <= n; ++i) H(i, j) = u(rng);
        for (long i = 1; i <= n; ++i) H(i, i) = 40000.0 * i / n;
        DArray E(n);
        Array3<double> V;
        state.ResumeTiming();
        hermitianEigen(H, E, V, n, "", 0);
        benchmark::DoNotOptimize(E.data());
    }
    state.counters["peak_MB"] = peakMB();
}

void BM_WholeComplexRunGdC1(benchmark::State& state) {
    setSolverThreads(static_cast<int>(state.range(0)));
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    const std::string par = writeGdPar();
    for (auto _ : state) {
        std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "";
        double shift = 0;
        calcRun().fitStep = 0;
        calcRun().icalctype = 1;
        if (!complexCFmain(requestFor(calcRun(), p, ev, eng, gen, mc, nv, opt, shift), calcRun())) {
            state.SkipWithError("the run failed (are the f7 tables in RME/ of the current folder?)");
            break;
        }
        benchmark::DoNotOptimize(calcRun().levelrecords.data());
    }
    state.counters["states"] = calcRun().nstatesused;
    state.counters["peak_MB"] = peakMB();
    std::filesystem::remove(par);
}

}  // namespace

// The solve alone first, so that the peak of the whole run is read after it.
BENCHMARK(BM_HermitianEigenSolve3432)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_WholeComplexRunGdC1)->ArgName("threads")->Arg(1)->Arg(8)->Unit(benchmark::kSecond)->Iterations(1);

BENCHMARK_MAIN();
