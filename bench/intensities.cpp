// intensities.cpp - benchmark of the crystal-field magnetic-dipole table: one initial level to
// every level of the run (the rows of the table, level sums of the squared elements), for
// Nd3+ with the program's default parameter set (ruv/default.par) and for Gd3+ f^7 (fold 1,
// 3432 states), against the eigen-solve of the same calculation (matrices of its block
// dimensions). Needs the generated tables in RME/ beside the program.
#include <benchmark/benchmark.h>

#include "benchpar.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "core/workers.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "properties/intensities/rates.h"
#include "states/states_shared.h"

namespace fs = std::filesystem;

namespace {

// Writes the parameter set to a file through writeBenchPar and returns the path that mdTable hands
// to runOnce.
std::string gdPar() {
    BenchParameters p;
    p.title = "Gd3+ benchmark {f7}";
    const char* major[5] = {"0", "84000", "59000", "42000", "1500"};
    for (int i = 0; i < 5; ++i) p.major[i] = major[i];
    p.others = standardOthers("20", "-600");
    p.cf = c2vField();
    return writeBenchPar("tessalin_bench_int_f7.par", p);
}

// Runs the calculation once and leaves its results in the shared calcRun(), where eigenSeconds and
// mdTable read them afterwards. The scripted prompts and the memory log book last only for this
// call.
bool runOnce(const std::string& par) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    // Both are set before requestFor reads the run, so values left by an earlier benchmark do not
    // carry over.
    calcRun().fitStep = 0;
    calcRun().icalctype = 0;
    return realCFmain(requestFor(calcRun(), p, ev, eng, gen, mc, nv, opt, shift), calcRun());
}

// Seconds of the bare eigen-solves of the calculation's blocks.
double eigenSeconds() {
    // The fixed seed gives the same matrices for the same block dimensions in each run of the
    // program.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    double s = 0;
    for (long b = calcRun().blockdim.lbound(); b <= calcRun().blockdim.ubound(); ++b) {
        const int n = calcRun().blockdim(b);
        // Entries without states have no matrix to solve.
        if (n < 1) continue;
        DMatrix a(n, n);
        DArray d(n);
        // One triangle is drawn and mirrored, so the matrix is symmetric. The diagonal dominates
        // the noise in small blocks: for i = 3 it lies between 299 and 301.
        for (int j = 1; j <= n; ++j)
            for (int i = j; i <= n; ++i) a(i, j) = a(j, i) = (i == j ? 100.0 * i : 0.0) + u(rng);
        // The clock starts after the fill, so only eigenSym is timed.
        const auto t0 = std::chrono::steady_clock::now();
        eigenSym(a, d, static_cast<Int16>(n), "");
        s += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return s;
}

void mdTable(benchmark::State& state, int N, bool defaultPar) {
    if (!fs::exists("RME/f" + std::to_string(N) + "state.lab")) {
        state.SkipWithError("generated RME tables missing beside the program");
        return;
    }
    const std::string par = defaultPar ? fs::absolute("ruv/default.par").string() : gdPar();
    if (!fs::exists(par)) {
        state.SkipWithError("parameter file missing");
        return;
    }
    // Must precede runOnce and eigenSeconds, so that the setting holds for the reference solves
    // too.
    setSolverThreads(1);
    if (!runOnce(par)) {
        state.SkipWithError("run failed");
        return;
    }
    // Measured once, outside the timed loop; it needs the block dimensions that runOnce left.
    const double eig = eigenSeconds();
    const intensities::TransitionRun run = intensities::TransitionRun::fromLastRun(calcRun());
    intensities::IndexModel index;
    std::string why;
    intensities::parseIndexText("1.6", index, why);
    intensities::MdRowInputs in;
    in.temperature = 300;
    double seconds = 0;
    long rows = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        // Reset in each iteration, so the counter holds the rows of one table and not their total.
        rows = 0;
        double sum = 0;
        // Steps from the first state of a level to that of the next: 364 states in doublets would
        // give f = 1, 3, 5, ... and 182 rows.
        for (int f = 1; f <= run.nstates(); f += run.degeneracy(f), ++rows)
            sum += intensities::mdRow(run, 1, f, index, in).A;
        benchmark::DoNotOptimize(sum);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    state.counters["states"] = run.nstates();
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["eigen_ms"] = eig * 1000;
    // Compares the last iteration alone with the solves; below 1 the table takes less time than
    // they do.
    state.counters["table_over_eigen"] = seconds / eig;
}

}  // namespace

BENCHMARK_CAPTURE(mdTable, Nd3_default_par, 3, true)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(mdTable, Gd3_f7_fold1, 7, false)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
