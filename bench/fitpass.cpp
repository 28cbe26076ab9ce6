// fitpass.cpp - the least-squares steps on default.par (Nd3+:LaF3, 364 states, fold 2) with 20
// free parameters and 100 observed levels, against the recalculation (one eigen-solve of every
// block) that each pass of a fit needs. Run beside the program (RME/ and ruv/default.par).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>

#include "benchpar.h"
#include "states/calcrun.h"
#include "calc/realcf_fitstep.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitengines.h"
#include "fitting/fitrun.h"
#include "fitting/fitkept.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

using namespace fitting;

namespace {

bool runCalcStep(Int16 code, Int16 step) {
    std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    calcRun().fitStep = step;
    calcRun().icalctype = code;
    return realCFmain(requestFor(calcRun(), p, ev, eng, gen, mc, nv, opt, shift), calcRun());
}

bool prepare(CFfitModel& w) {
    if (!std::filesystem::exists("ruv/default.par")) return false;
    if (!runCalcStep(0, 0) || !runCalcStep(10, 1) || !runCalcStep(10, 2)) return false;
    const int free[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    w.Grid1.setRows(calcRun().nPar + 3);
    fitSet().parLink.redim(0, calcRun().nPar + 8);
    fitSet().freeParIndex.redim(0, calcRun().nPar + 6);
    fitSet().fixedParIndex.redim(0, calcRun().nPar + 8);
    fitSet().nfitpar = fitSet().nfixedpar = 0;
    for (int p = 1; p <= calcRun().nPar; ++p) {
        bool f = p > calcRun().nFIP;
        for (int q : free) f = f || q == p;
        if (f) {
            fitSet().freeParIndex(++fitSet().nfitpar) = static_cast<Int16>(p);
            fitSet().parLink(p) = {0, 1.0, fitSet().nfitpar, true};
        } else {
            fitSet().fixedParIndex(++fitSet().nfixedpar) = static_cast<Int16>(p);
            fitSet().parLink(p) = {0, 0.0, fitSet().nfixedpar, true};
        }
        w.Grid1.setText(p, 0, "P" + std::to_string(p));
        w.Grid1.setText(p, 1, f ? "1" : "0");
    }
    fitSet().nobsrows = 100;
    fitSet().obsstate.redim(0, fitSet().nobsrows);
    fitSet().obsrefstate.redim(0, fitSet().nobsrows);
    fitSet().redimObservedEnergies(fitSet().nobsrows);
    for (int k = 1; k <= fitSet().nobsrows; ++k) {
        fitSet().obsstate(k) = static_cast<Int16>(2 * k - 1);
        fitSet().obsenergy(k) = calcRun().levelrecords(2 * k - 1).energy - calcRun().levelrecords(1).energy + 1.0;
        fitSet().obserror(k) = 1;
        fitSet().calcobsdiff(k) = 1;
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
    for (auto _ : state) {
        forgetFitStepResults(calcRun());  // every block solved
        benchmark::DoNotOptimize(runCalcStep(50, 9999));
    }
}
BENCHMARK(BM_RecalculationSolve)->Unit(benchmark::kMillisecond);

// The recalculation of the values whose states are in memory: the kept block solutions.
void BM_RecalculationOfTheSameValues(benchmark::State& state) {
    Quiet q;
    CFfitModel w;
    if (!prepare(w)) return state.SkipWithError("default.par or RME/ not beside the program");
    runCalcStep(50, 9999);
    const long solves = fitStepReuseCounts(calcRun()).blockSolves;
    for (auto _ : state) benchmark::DoNotOptimize(runCalcStep(50, 9999));
    state.counters["solves"] = static_cast<double>(fitStepReuseCounts(calcRun()).blockSolves - solves);
}
BENCHMARK(BM_RecalculationOfTheSameValues)->Unit(benchmark::kMillisecond);

void BM_PlainStepWithLevelErrors(benchmark::State& state) {
    Quiet q;
    CFfitModel w;
    if (!prepare(w)) return state.SkipWithError("default.par or RME/ not beside the program");
    const DArray v0 = calcRun().parvalues;
    for (auto _ : state) {
        calcRun().parvalues = v0;
        benchmark::DoNotOptimize(fitting::fitrealcf(fitSet(), calcRun(), w, 0).ok());
    }
}
BENCHMARK(BM_PlainStepWithLevelErrors)->Unit(benchmark::kMillisecond);

void BM_ScaledStepNoGFactors(benchmark::State& state) {
    Quiet q;
    CFfitModel w;
    if (!prepare(w)) return state.SkipWithError("default.par or RME/ not beside the program");
    const DArray v0 = calcRun().parvalues;
    w.CmdUfit.tag = "1";  // as in the ultimate fit: no level fit errors inside the loop
    for (auto _ : state) {
        calcRun().parvalues = v0;
        benchmark::DoNotOptimize(fitting::SDMfitSM(fitSet(), calcRun(), w, 50, 0).ok());
    }
}
BENCHMARK(BM_ScaledStepNoGFactors)->Unit(benchmark::kMillisecond);


// The fitting window as an ultimate fit on default.par finds it between two passes: the
// loaded window's own options ("&Store additional properties" and "Automatic &update" on for
// this set), the scaled step, the same 20 free rows and 100 observed levels as above (the
// program's own levels, the free rows moved by 2-3 %), the states of the current values in
// memory. `calls` counts the calculations by fit step.
struct PassFit {
    CFfitModel w;
    std::map<int, int> calls;
    bool setUp(bool automaticUpdate, bool gFit = false) {
        if (!std::filesystem::exists("ruv/default.par")) return false;
        if (!runCalcStep(0, 0)) return false;
        calcRun().icalctype = 10;
        calcRun().fitStep = 0;
        designState(w);
        FitLoadContext ctx;
        loadDefaults(fitSet(), calcRun(), w, ctx);
        w.gridEventsOn = -1;
        w.runCalculation = [this](CalcRun& run, const FitSet&, const FitCalcRequest& req) {
            ++calls[req.fitStep];
            std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0",
                        opt = req.kind == 5 ? "/fi" : "/cf";
            double shift = 0;
            return runmode::inMode(run, modeOf(req), [&] { return realCFmain(requestFor(run, p, ev, eng, gen, mc, nv, opt, shift), run); });
        };
        const int freeRows[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        const DArray truth = calcRun().parvalues;
        int m = 0;
        for (int p = 1; p <= calcRun().nPar; ++p) {
            const bool f = p > calcRun().nFIP || std::find(std::begin(freeRows), std::end(freeRows), p) != std::end(freeRows);
            if (f) w.Grid1.setText(p, pgrid::Opt, "1");
            else if (w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) w.Grid1.setText(p, pgrid::Opt, "0");
            if (f && p > 1) {
                const double v = truth(p) * (1.0 + ((m++ % 2) ? 0.02 : -0.025));
                w.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
            }
        }
        FitTable& g2 = w.Grid2;
        g2.setRows(101);
        for (int L = 1; L <= 100; ++L) {
            const double e = calcRun().levelrecords(2 * L - 1).energy - calcRun().levelrecords(1).energy;
            g2.setNumber(L, egrid::Obs, e, std::to_string(e));
            g2.setText(L, egrid::Error, "1");
            g2.setText(L, egrid::State, std::to_string(2 * L - 1));
        }
        g2.tag = "load";
        w.mnuoptionsautomatch.checked = false;
        w.mnuoptionsfitreportvalues.checked = false;
        w.mnuoptionsautoupdate.checked = automaticUpdate;
        w.mnuoptionsSDMP.tag = "0.7";
        w.cmdupdatesv.tag = "1";
        w.tag = "Edited";
        calcRun().fitStep = 1;
        calcRun().icalctype = 50;
        // The ultimate fit's own settings, then (energies alone) one pass to reach the state
        // between passes; the g-fit pass is the first one.
        w.mnustoreaddproperties.checked = true;
        if (gFit) {
            // Two observed g values of the ground doublet, fitted with the energies.
            FitTable& gg = w.gridg;
            gg.setRows(3);
            gg.setText(1, ggrid::State, "1z");
            gg.setText(1, ggrid::Obs, "3.5");
            gg.setText(1, ggrid::Error, "0.1");
            gg.setText(2, ggrid::State, "1x");
            gg.setText(2, ggrid::Obs, "1.2");
            gg.setText(2, ggrid::Error, "0.1");
            fitSet().gfitflag = -1;
        }
        w.CmdUfit.caption = "Stop";
        w.CmdUfit.tag = "1";
        return gFit || pass();
    }
    // One pass of the ultimate fit's loop.
    bool pass() {
        w.cmdupdatesv.tag = "1";
        return cmdrun_sub(fitSet(), calcRun(), w);
    }
};

// One pass against the eigen-solves it needs (BM_EigenSolvesOfOneSet per parameter set;
// solves_last counts the block solves of the pass, two blocks a set).
// Argument 1: with "Automatic &update" (the loaded window's choice for default.par), whose
// state-vector update also calculates the g-factors of all states; 0: without.
void BM_UltimateFitPass(benchmark::State& state) {
    Quiet q;
    PassFit f;
    const bool gFit = state.range(1) != 0;
    struct GBack {
        ~GBack() { fitSet().gfitflag = 0; }
    } gBack;
    if (!f.setUp(state.range(0) != 0, gFit)) return state.SkipWithError("default.par or RME/ not beside the program");
    const CFfitModel w0 = f.w;
    const DArray v0 = calcRun().parvalues, e0 = calcRun().parerrors;
    const Int16 step0 = calcRun().fitStep, type0 = calcRun().icalctype;
    f.calls.clear();
    int passes = 0;
    long solves0 = 0, stores0 = 0, sorts0 = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.w = w0;
        calcRun().parvalues = v0;
        calcRun().parerrors = e0;
        calcRun().icalctype = type0;
        f.w.runCalculation(calcRun(), fitSet(), recalculationOf(calcRun()));  // the states of the pass before, in memory
        calcRun().fitStep = step0;
        f.calls.clear();
        solves0 = fitStepReuseCounts(calcRun()).blockSolves;
        stores0 = fitStepReuseCounts(calcRun()).storeReuses;
        sorts0 = fitStepReuseCounts(calcRun()).sortReuses;
        state.ResumeTiming();
        if (!f.pass()) return state.SkipWithError("the pass failed");
        ++passes;
    }
    for (const auto& [step, n] : f.calls) state.counters["calcs_step" + std::to_string(step)] = n;
    state.counters["solves_last"] = static_cast<double>(fitStepReuseCounts(calcRun()).blockSolves - solves0);
    // Blocks whose stored states, and sorted lists, the pass took again.
    state.counters["kept_stores_last"] = static_cast<double>(fitStepReuseCounts(calcRun()).storeReuses - stores0);
    state.counters["kept_sorts_last"] = static_cast<double>(fitStepReuseCounts(calcRun()).sortReuses - sorts0);
    state.counters["free"] = fitSet().nfitpar;
    state.counters["observed"] = fitSet().nobsrows;
}
// Argument 2: 1 fits two observed g values too (one recalculation per free parameter for
// their derivatives: 20 parameter sets more).
BENCHMARK(BM_UltimateFitPass)
    ->ArgNames({"autoupdate", "gfit"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// A plain Run (the least-squares step of "&Real CF fit") with the loaded window's options for
// default.par ("Automatic &update", "&Store additional properties", level fit errors), from
// the state a Run before it left.
void BM_PlainRunWithLevelErrors(benchmark::State& state) {
    Quiet q;
    PassFit f;
    if (!f.setUp(true)) return state.SkipWithError("default.par or RME/ not beside the program");
    f.w.CmdUfit.caption = "&Ultimate Fit";
    f.w.CmdUfit.tag = "0";
    f.w.mnuoptionsfiterrors.checked = true;
    calcRun().icalctype = 10;
    if (!cmdrun_sub(fitSet(), calcRun(), f.w)) return state.SkipWithError("the Run failed");
    const CFfitModel w0 = f.w;
    const DArray v0 = calcRun().parvalues, e0 = calcRun().parerrors;
    const Int16 step0 = calcRun().fitStep;
    long solves0 = 0, stores0 = 0, sorts0 = 0;
    for (auto _ : state) {
        state.PauseTiming();
        f.w = w0;
        calcRun().parvalues = v0;
        calcRun().parerrors = e0;
        calcRun().icalctype = 10;
        f.w.runCalculation(calcRun(), fitSet(), {0, calcRun().icalctype, 9999});
        calcRun().fitStep = step0;
        f.calls.clear();
        solves0 = fitStepReuseCounts(calcRun()).blockSolves;
        stores0 = fitStepReuseCounts(calcRun()).storeReuses;
        sorts0 = fitStepReuseCounts(calcRun()).sortReuses;
        state.ResumeTiming();
        if (!cmdrun_sub(fitSet(), calcRun(), f.w)) return state.SkipWithError("the Run failed");
    }
    for (const auto& [step, n] : f.calls) state.counters["calcs_step" + std::to_string(step)] = n;
    state.counters["solves_last"] = static_cast<double>(fitStepReuseCounts(calcRun()).blockSolves - solves0);
    // Blocks whose stored states, and sorted lists, the last pass took again.
    state.counters["kept_stores_last"] = static_cast<double>(fitStepReuseCounts(calcRun()).storeReuses - stores0);
    state.counters["kept_sorts_last"] = static_cast<double>(fitStepReuseCounts(calcRun()).sortReuses - sorts0);
    state.counters["level_errors"] = static_cast<double>(calcRun().levelfiterrors.ubound());
}
BENCHMARK(BM_PlainRunWithLevelErrors)->Unit(benchmark::kMillisecond);

// Fit step 1 of a pass: the components kept from the step before (no write to cfMatElem since).
void BM_FitStepOneWithKeptComponents(benchmark::State& state) {
    Quiet q;
    CFfitModel w;
    if (!prepare(w)) return state.SkipWithError("default.par or RME/ not beside the program");
    if (!runCalcStep(50, 1)) return state.SkipWithError("fit step 1 failed");
    const long builds = fitStepReuseCounts(calcRun()).componentBuilds;
    for (auto _ : state) benchmark::DoNotOptimize(runCalcStep(50, 1));
    state.counters["builds"] = static_cast<double>(fitStepReuseCounts(calcRun()).componentBuilds - builds);
}
BENCHMARK(BM_FitStepOneWithKeptComponents)->Unit(benchmark::kMicrosecond);

// The refresh of the energy table (Grid2 and the statistics rows) from the states in memory,
// as a pass of the ultimate fit makes it twice: no calculation (calcs counts any).
void BM_EnergyTableRefresh(benchmark::State& state) {
    Quiet q;
    PassFit f;
    if (!f.setUp(false)) return state.SkipWithError("default.par or RME/ not beside the program");
    f.calls.clear();
    for (auto _ : state) {
        f.w.cmdupdatesv.tag = "0";
        f.w.Grid1.tag = "";
        calcRun().fitStep = 3;
        benchmark::DoNotOptimize(updateenergiesNow(fitSet(), calcRun(), f.w).completed);
    }
    int calcs = 0;
    for (const auto& [step, n] : f.calls) calcs += n;
    state.counters["calcs"] = calcs;
    state.counters["rows"] = f.w.Grid2.rows() - 1;
}
BENCHMARK(BM_EnergyTableRefresh)->Unit(benchmark::kMicrosecond);

// The bare eigen-solves of one parameter set: every block of the recalculation's matrices.
void BM_EigenSolvesOfOneSet(benchmark::State& state) {
    Quiet q;
    CFfitModel w;
    if (!prepare(w)) return state.SkipWithError("default.par or RME/ not beside the program");
    std::vector<DMatrix> blocks;
    int o = 0;
    for (int b = 1; b <= calcRun().foldSym; ++b) {
        const int n = calcRun().blockdim(b);
        DMatrix H(n, n);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                double h = 0;
                const double eq = calcRun().cfMatElem(1, o + i, o + j);
                if (eq != 0)
                    for (int p = 1; p <= calcRun().nFIP; ++p)
                        h += calcRun().parvalues(p) * calcRun().fiMatElem(p, calcRun().basisMultiplet(o + i), calcRun().basisMultiplet(o + j)) * eq;
                for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) h += calcRun().cfMatElem(p - calcRun().nFIP + 1, o + i, o + j) * calcRun().parvalues(p);
                H(i, j) = h;
            }
        blocks.push_back(H);
        o += n;
    }
    for (auto _ : state)
        for (const DMatrix& H0 : blocks) {
            DMatrix H = H0;
            const int n = static_cast<int>(H.ubound(1));
            DArray E(n);
            eigenSym(H, E, static_cast<Int16>(n), "");
            benchmark::DoNotOptimize(E(1));
        }
    state.counters["blocks"] = static_cast<double>(blocks.size());
}
BENCHMARK(BM_EigenSolvesOfOneSet)->Unit(benchmark::kMillisecond);

// Resident memory of the process (VmRSS, or its peak VmHWM), in MiB.
double residentMiB(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string k;
    while (in >> k) {
        if (k == key) {
            double kb = 0;
            in >> kb;
            return kb / 1024.0;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

// Starts a new peak (Linux: writing 5 to clear_refs resets VmHWM to the current VmRSS).
bool resetPeak() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return static_cast<bool>(f);
}

// Fit step 1 of Gd3+ (f^7, fold 1: one block of 3432 states, the nine C2v-type rows): the peak
// resident memory during the step against what the set-up run left, and the size of cfMatElem
// (ten slots of 3432^2 single values, 47 MB each).
void BM_FitStepOneGdPeakMemory(benchmark::State& state) {
    Quiet q;
    if (!std::filesystem::exists("RME/f7state.lab")) return state.SkipWithError("the f7 tables are not in RME/");
    BenchParameters p;
    p.title = "Gd3+ fit {benchmark}";
    const char* major[5] = {"24000", "85000", "60500", "44500", "1500"};
    for (int i = 0; i < 5; ++i) p.major[i] = major[i];
    p.N = 7;
    p.fold = 1;
    p.others = standardOthers("18.9", "-600");
    p.cf = c2vField();
    const std::string par = writeBenchPar("tessalin_bench_fit_f7.par", p);
    auto run = [&](Int16 step) {
        std::string pp = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
        double shift = 0;
        calcRun().fitStep = step;
        calcRun().icalctype = 10;
        return realCFmain(requestFor(calcRun(), pp, ev, eng, gen, mc, nv, opt, shift), calcRun());
    };
    forgetFitStepResults(calcRun());
    if (!run(0)) return state.SkipWithError("the set-up run failed");
    double before = 0, peak = 0, after = 0;
    for (auto _ : state) {
        forgetFitStepResults(calcRun());
        calcRun().cfMatElem.clear();
        before = residentMiB("VmRSS:");
        if (!resetPeak()) return state.SkipWithError("the peak cannot be reset (/proc/self/clear_refs)");
        if (!run(1)) return state.SkipWithError("fit step 1 failed");
        peak = residentMiB("VmHWM:");
        after = residentMiB("VmRSS:");
    }
    const double slot = static_cast<double>(calcRun().cfMatElem.ubound(2)) * calcRun().cfMatElem.ubound(3) * sizeof(Single) / (1024.0 * 1024.0);
    state.counters["states"] = calcRun().nstates();
    state.counters["slots"] = static_cast<double>(calcRun().cfMatElem.ubound(1));
    state.counters["slot_MiB"] = slot;
    state.counters["cfMatElem_MiB"] = slot * calcRun().cfMatElem.ubound(1);
    state.counters["rss_before_MiB"] = before;
    state.counters["peak_MiB"] = peak;
    state.counters["rss_after_MiB"] = after;
    // The repeat with the same rows keeps the components (no build, no second array).
    before = residentMiB("VmRSS:");
    resetPeak();
    const long builds = fitStepReuseCounts(calcRun()).componentBuilds;
    run(1);
    state.counters["repeat_peak_MiB"] = residentMiB("VmHWM:");
    state.counters["repeat_built"] = static_cast<double>(fitStepReuseCounts(calcRun()).componentBuilds - builds);
}
BENCHMARK(BM_FitStepOneGdPeakMemory)->Unit(benchmark::kSecond)->Iterations(1);

// ---------------------------------------------------------------- peak memory of a fit

// The sets of the peak-memory cases: default.par (Nd3+, 364 states, fold 2), Sm3+ f^5 and Gd3+
// f^7 on a fourfold axis (2002 and 3432 states, four blocks, five crystal-field rows).
std::string memorySet(int which) {
    if (which == 0) return "ruv/default.par";
    BenchParameters p;
    p.fold = 4;
    p.cf = {"2  0  -250", "4  0  400", "4  4  500", "6  0  600", "6  4  -700"};
    if (which == 1) {
        p.title = "Sm3+ {benchmark}";
        const char* major[5] = {"47000", "79915", "56369", "40057", "1168"};
        for (int i = 0; i < 5; ++i) p.major[i] = major[i];
        p.N = 5;
        p.others = standardOthers("20.16", "-566.9");
        return writeBenchPar("tessalin_bench_mem_f5.par", p);
    }
    p.title = "Gd3+ {benchmark}";
    const char* major[5] = {"24000", "85000", "60500", "44500", "1500"};
    for (int i = 0; i < 5; ++i) p.major[i] = major[i];
    p.N = 7;
    p.others = standardOthers("18.9", "-600");
    return writeBenchPar("tessalin_bench_mem_f7.par", p);
}

// What a child measured: its peak resident memory, that of the command alone, the time of the
// command and the bytes of the eigenvectors of the run.
struct Measured {
    double peakMiB = 0, commandPeakMiB = 0, seconds = 0, eigenvectorMiB = 0, states = 0, rms = 0;
    int ok = 0;
};

double peakOfProcessMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// In the child: the set calculated as the fitting window's set-up calculates it, the window
// loaded from it with the free-ion rows 2-5 and the crystal-field rows free and the lowest 40
// doublets (states 1, 3, 5, ...) observed 2-3 % away, then the case: 0 the plain calculation
// alone, 1 one Run press of the least-squares fit, 2 an Ultimate Fit of three passes, 3 the
// calculations of a Run press alone, outside any command (the fit-matrix step, which builds
// the crystal-field components that a plain calculation does not, and the recalculations
// before and after the step): the fit's fair baseline, what it cannot do without.
Measured measureCase(int set, int what) {
    Measured m;
    Quiet q;
    const std::string par = memorySet(set);
    if (!std::filesystem::exists(par) || !std::filesystem::exists("RME")) return m;
    auto calc = [&par](CalcRun& run, Int16 code, Int16 step, int kind) {
        std::string pp = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = kind == 5 ? "/fi" : "/cf";
        double shift = 0;
        return runmode::inMode(run, {step, code}, [&] { return realCFmain(requestFor(run, pp, ev, eng, gen, mc, nv, opt, shift), run); });
    };
    using clock = std::chrono::steady_clock;
    if (what == 0) {
        const auto t0 = clock::now();
        m.ok = calc(calcRun(), 10, 0, 0);
        m.seconds = std::chrono::duration<double>(clock::now() - t0).count();
        m.peakMiB = m.commandPeakMiB = peakOfProcessMiB();
    } else {
        if (!calc(calcRun(), 10, 0, 0)) return m;
        CFfitModel w;
        calcRun().icalctype = 10;
        calcRun().fitStep = 0;
        designState(w);
        FitLoadContext ctx;
        loadDefaults(fitSet(), calcRun(), w, ctx);
        w.gridEventsOn = -1;
        w.runCalculation = [&calc](CalcRun& run, const FitSet&, const FitCalcRequest& req) {
            return calc(run, req.icalctype, req.fitStep, req.kind);
        };
        const DArray truth = calcRun().parvalues;
        int k = 0;
        for (int p = 1; p <= calcRun().nPar; ++p) {
            const bool f = (p >= 2 && p <= 5) || p > calcRun().nFIP;
            if (f) w.Grid1.setText(p, pgrid::Opt, "1");
            else if (w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) w.Grid1.setText(p, pgrid::Opt, "0");
            if (f) {
                const double v = truth(p) * (1.0 + ((k++ % 2) ? 0.02 : -0.025));
                w.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
            }
        }
        FitTable& g2 = w.Grid2;
        g2.setRows(41);
        for (int L = 1; L <= 40; ++L) {
            const double e = calcRun().levelrecords(2 * L - 1).energy - calcRun().levelrecords(1).energy;
            g2.setNumber(L, egrid::Obs, e, std::to_string(e));
            g2.setText(L, egrid::Error, "1");
            g2.setText(L, egrid::State, std::to_string(2 * L - 1));
        }
        g2.tag = "load";
        w.mnuoptionsautomatch.checked = false;
        w.mnuoptionsfitreportvalues.checked = false;
        w.mnuoptionsautoupdate.checked = true;
        w.mnustoreaddproperties.checked = false;
        w.cmdupdatesv.tag = "1";
        w.tag = "Edited";
        w.mnuoptionsmaxiteration.tag = "3";
        calcRun().fitStep = 1;
        calcRun().icalctype = what == 2 ? 50 : 10;
        const double before = peakOfProcessMiB();
        resetPeak();
        const auto t0 = clock::now();
        if (what == 1) m.ok = cmdrun_sub(fitSet(), calcRun(), w);
        else if (what == 3) m.ok = calc(calcRun(), 10, 1, 0) && calc(calcRun(), 10, 2, 0) && calc(calcRun(), 10, 9999, 0);
        else {
            CmdUfit_Click(fitSet(), calcRun(), w);
            m.ok = calcRun().icalctype / 10 == 5;
        }
        m.seconds = std::chrono::duration<double>(clock::now() - t0).count();
        m.commandPeakMiB = residentMiB("VmHWM:");
        m.peakMiB = std::max(before, peakOfProcessMiB());
        m.rms = w.Grid1.leadingNumber(calcRun().nPar + 2, pgrid::Final);
    }
    m.states = calcRun().nstates();
    auto count = [](const DMatrix& a) {
        return static_cast<double>(std::max(0L, a.ubound(1) - a.lbound(1) + 1)) * std::max(0L, a.ubound(2) - a.lbound(2) + 1);
    };
    m.eigenvectorMiB = (count(calcRun().eigvecRe) + count(calcRun().eigvecIm)) * sizeof(double) / (1024.0 * 1024.0);
    return m;
}

// One case in a child of its own, so that each peak is that of the case alone.
void BM_FitPeakMemory(benchmark::State& state) {
    const int set = static_cast<int>(state.range(0)), what = static_cast<int>(state.range(1));
    Measured m;
    for (auto _ : state) {
        int fd[2];
        if (pipe(fd) != 0) return state.SkipWithError("no pipe");
        std::fflush(nullptr);
        const pid_t child = fork();
        if (child < 0) return state.SkipWithError("no child");
        if (child == 0) {
            close(fd[0]);
            const Measured r = measureCase(set, what);
            const ssize_t n = write(fd[1], &r, sizeof r);
            _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
        }
        close(fd[1]);
        const ssize_t n = read(fd[0], &m, sizeof m);
        close(fd[0]);
        int status = 0;
        waitpid(child, &status, 0);
        if (n != static_cast<ssize_t>(sizeof m) || !m.ok) return state.SkipWithError("the case failed (RME/ or tables missing?)");
    }
    state.counters["states"] = m.states;
    state.counters["peak_MiB"] = m.peakMiB;
    state.counters["command_peak_MiB"] = m.commandPeakMiB;
    state.counters["command_s"] = m.seconds;
    state.counters["eigvec_MiB"] = m.eigenvectorMiB;
    state.counters["rms"] = m.rms;
}
// Set: 0 364 states, 1 2002, 2 3432; case: 0 the plain calculation, 1 a Run press of the
// least-squares fit, 2 an Ultimate Fit of three passes, 3 the calculations of a Run press alone.
BENCHMARK(BM_FitPeakMemory)
    ->ArgNames({"set", "case"})
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
