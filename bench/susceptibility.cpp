// susceptibility.cpp - benchmark of the temperature run of the susceptibility ("0.001 300 1",
// 251 temperatures) for the default parameter set (Nd3+) and for Gd3+ (f^7, one block of 3432
// states), against one eigen-solve of the run's largest block and one computation of the
// squared moment elements the run needs; and the g values of every Kramers doublet of Nd3+ (the
// window's list, and the pair moments of each doublet as the moment listing forms them). Needs
// the generated tables in RME/ beside the program. The long run ("0.01 1000 0.01", 40 000
// temperatures) is timed with its table written to a file, and the table's reading back.
#include <benchmark/benchmark.h>

#include "benchpar.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "fitting/fitset.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/atomicfile.h"
#include "properties/chiresults.h"
#include "properties/moments.h"
#include "properties/susceptibility.h"
#include "states/gfactors.h"
#include "states/magnetic.h"
#include "states/states_shared.h"

namespace fs = std::filesystem;

namespace {

std::string writeGdPar() {
    BenchParameters p;
    p.title = "Gd3+ benchmark {all parameters}";
    const char* major[5] = {"24000", "84000", "60000", "42000", "1500"};
    for (int i = 0; i < 5; ++i) p.major[i] = major[i];
    p.others = {{"Alpha", "18"}, {"Beta", "-600"}, {"Gamma", "1500"}};
    p.cf = {"2  0  -220", "2  1  90", "2  2  150", "4  0  480", "4  3  -260", "6  0  -900"};
    return writeBenchPar("tessalin_bench_chi_f7.par", p);
}

// The calculation the run works on (once per benchmark; not timed).
bool calculate(bool gd) {
    static int done = -1;
    if (done == (gd ? 1 : 0)) return true;
    if (!fs::exists(gd ? "RME/f7state.lab" : "RME/f3state.lab")) return false;
    std::string par = gd ? writeGdPar() : fs::absolute("ruv/default.par").string();
    if (!fs::exists(par)) return false;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    std::string ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    calcRun().fitStep = 0;
    calcRun().icalctype = 0;
    if (!realCFmain(requestFor(calcRun(), par, ev, eng, gen, mc, nv, opt, shift), calcRun())) return false;
    done = gd ? 1 : 0;
    return true;
}

int largestBlock() {
    int m = 0;
    for (long b = calcRun().blockdim.lbound(); b <= calcRun().blockdim.ubound(); ++b) m = std::max(m, static_cast<int>(calcRun().blockdim(b)));
    return m;
}

void temperatureRun(benchmark::State& state, bool gd) {
    if (!calculate(gd)) {
        state.SkipWithError("calculation or tables missing beside the program");
        return;
    }
    std::size_t values = 0;
    for (auto _ : state) {
        props::RunParams p = *props::runParamsFromEntry(std::string("0.001 300 1"));
        std::vector<props::GridPoint> grid = props::temperatureGrid(p);
        props::LevelSet lv = props::levelsFromSharedResults(calcRun());
        props::MomentTable m = props::momentsFromSharedResults(calcRun(), props::retainedStates(lv, 300), magneticThreshold(calcRun()));
        values = m.values();
        double s = 0;
        for (const auto& g : grid) s += props::chiAt(lv, m, g.t)->avg;
        benchmark::DoNotOptimize(s);
        state.counters["temperatures"] = static_cast<double>(grid.size());
    }
    state.counters["states"] = calcRun().nstates();
    state.counters["moment_values"] = static_cast<double>(values);
    state.counters["all_pairs_values"] = 3.0 * calcRun().nstates() * calcRun().nstates();
}

void momentsOnly(benchmark::State& state, bool gd) {
    if (!calculate(gd)) {
        state.SkipWithError("calculation or tables missing beside the program");
        return;
    }
    for (auto _ : state) {
        props::LevelSet lv = props::levelsFromSharedResults(calcRun());
        props::MomentTable m = props::momentsFromSharedResults(calcRun(), props::retainedStates(lv, 300), magneticThreshold(calcRun()));
        benchmark::DoNotOptimize(m.values());
        state.counters["retained"] = m.nretained();
    }
}

// One eigen-solve of the run's largest block.
void eigenOnly(benchmark::State& state, bool gd) {
    if (!calculate(gd)) {
        state.SkipWithError("calculation or tables missing beside the program");
        return;
    }
    const int n = largestBlock();
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1, 1);
    for (auto _ : state) {
        state.PauseTiming();
        DMatrix a(n, n);
        DArray d(n);
        for (int j = 1; j <= n; ++j)
            for (int i = j; i <= n; ++i) a(i, j) = a(j, i) = (i == j ? 100.0 * i : 0.0) + u(rng);
        state.ResumeTiming();
        eigenSym(a, d, static_cast<Int16>(n), "");
    }
    state.counters["block"] = n;
}

// The long run as the window makes it: grid, moment elements, every row (progress told after
// each), the text table formed and written.
void longRunWritten(benchmark::State& state) {
    if (!calculate(false)) {
        state.SkipWithError("calculation or tables missing beside the program");
        return;
    }
    const std::string path = (fs::temp_directory_path() / "tessalin_bench_long_Chi.txt").string();
    std::size_t rows = 0, bytes = 0;
    for (auto _ : state) {
        props::RunParams p = *props::runParamsFromEntry(std::string("0.01 1000 0.01"));
        std::vector<props::GridPoint> grid = props::temperatureGrid(p);
        props::LevelSet lv = props::levelsFromSharedResults(calcRun());
        props::MomentTable m = props::momentsFromSharedResults(calcRun(), props::retainedStates(lv, 1000), magneticThreshold(calcRun()));
        std::size_t told = 0;
        auto t = props::runChiTable(lv, m, grid, props::CurieResult{}, true,
                                    [&](std::size_t done, std::size_t, double) { return (told = done) > 0; });
        const std::string text = props::chiTableText(*t, path, "12-16-2026");
        if (!platform::writeFileAtomically(path, text).empty()) state.SkipWithError("table not written");
        rows = t->rows.size();
        bytes = text.size();
    }
    state.counters["temperatures"] = static_cast<double>(rows);
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The long run's table read back as the chart reads it.
void longTableRead(benchmark::State& state) {
    const std::string path = (fs::temp_directory_path() / "tessalin_bench_long_Chi.txt").string();
    if (!fs::exists(path)) {
        state.SkipWithError("the long run's table is missing (run its benchmark first)");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        props::ReadOutcome o = props::readChiText(path);
        rows = o.table.rows.size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// The g values of all doublets (the state window's "Calculate g-factors").
void gFactorsAll(benchmark::State& state) {
    if (!calculate(false)) {
        state.SkipWithError("calculation or tables missing beside the program");
        return;
    }
    for (auto _ : state) {
        gfactorsKramers(calcRun(), calcRun().nstates(), 0, calcRun().nstates(), 0);
        benchmark::DoNotOptimize(calcRun().levelrecords(1).gx);
    }
    state.counters["doublets"] = calcRun().nstates() / 2;
}

// <s|mu|s> and <s|mu|s+1> of every doublet through the moment sums of two states.
void doubletMoments(benchmark::State& state) {
    if (!calculate(false)) {
        state.SkipWithError("calculation or tables missing beside the program");
        return;
    }
    const Int16 nb = static_cast<Int16>(calcRun().eigvecRe.ubound(1));
    for (auto _ : state) {
        double s = 0;
        for (int i = 1; i + 1 <= calcRun().nstates(); i += 2) {
            double mx, my, mz, mzJ;
            magMomentME(calcRun(), nb, 0, static_cast<Int16>(i), static_cast<Int16>(i), mx, my, mz, mzJ);
            s += mz;
            magMomentME(calcRun(), nb, 0, static_cast<Int16>(i), static_cast<Int16>(i + 1), mx, my, mz, mzJ);
            s += mx + my;
        }
        benchmark::DoNotOptimize(s);
    }
    state.counters["doublets"] = calcRun().nstates() / 2;
}

}  // namespace

BENCHMARK_CAPTURE(temperatureRun, Nd3_default_par_251_temperatures, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(momentsOnly, Nd3_default_par, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(eigenOnly, Nd3_default_par_largest_block, false)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(longRunWritten)->Name("temperatureRunWritten/Nd3_default_par_40000_temperatures")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(longTableRead)->Name("tableRead/Nd3_default_par_40000_temperatures")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(gFactorsAll)->Name("gFactors/Nd3_default_par_all_doublets")->Unit(benchmark::kMillisecond);
BENCHMARK(doubletMoments)->Name("momentSums/Nd3_default_par_all_doublets")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(temperatureRun, Gd3_f7_251_temperatures, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(momentsOnly, Gd3_f7, true)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(eigenOnly, Gd3_f7_largest_block, true)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
