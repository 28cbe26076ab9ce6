// readers.cpp - benchmarks of the readers of files as a user gives them, per number read: a
// large parameter file (every complex crystal-field parameter, with uncertainties), a large
// energy table of the fitting window and the tables of reduced matrix elements of f^7 (the
// calculation's reading of a U(k) table and the table tools' reading of a table of fractional
// parentage). The checks of what a reader takes cost nothing where it takes the file: compare
// the time per number with an older build of the same readers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/logbook.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "fitting/tablefiles.h"
#include "input/model/parfile.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "rmetools/tools/rmetoolio.h"
#include "states/calcrun.h"
#include "states/rmefiles.h"
#include "states/termsmultiplets.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Scratch {
    Scratch() {
        root = fs::temp_directory_path() / ("tessalin-readers-bench-" + std::to_string(::getpid()));
        fs::create_directories(root);
        setLogging("0");
    }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const fs::path p = root / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    fs::path root;
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

fs::path rmeFolder() { return fs::path(platform::programFolder()) / "RME"; }

// A parameter file of Nd3+ with every free-ion parameter and the 27 complex crystal-field
// parameters of ranks 2, 4 and 6, each value written with its uncertainty.
std::string largeParameterFile(int& numbers) {
    std::string t = "\"Input parameters for Tessalin (version #2)\"\r\n\"bench\"\r\n\"none\"\r\n"
                    "Electrostatic interaction parameters  type =  2 \r\nEav           0\r\nF^2           73018.25(12)\r\n"
                    "F^4           52789.5(8)\r\nF^6           35757.125(9)\r\nSpin-orbit    885.3(2)\r\n"
                    "No. of f-shell Electrons: N = 3\r\nFold of Symmetry: n = 1\r\nNo. of other free-ion parameters =  15 \r\n"
                    "Alpha         21.34\r\nBeta          -593.0\r\nGamma         1445\r\nT2            298\r\nT3            35\r\n"
                    "T4            59\r\nT6            -285\r\nT7            332\r\nT8            305\r\nM0            2.11\r\n"
                    "M2            0.56M0\r\nM4            0.31M0\r\nP2            192\r\nP4            0.5P2\r\nP6            0.1P2\r\n";
    numbers = 8 + 15;
    std::string cf;
    int n = 0;
    for (int k = 2; k <= 6; k += 2)
        for (int q = 0; q <= k; ++q) {
            char b[96];
            std::snprintf(b, sizeof b, "%d  %d  %.6f(%d)  %.6f(%d)\r\n", k, q, -256.125 + 37.5 * k * q, k + q,
                          q == 0 ? 0.0 : 48.0625 - 11.25 * q, q + 1);
            cf += b;
            ++n;
        }
    t += "No. of crystal field parameters in Wybourne's convention =  " + std::to_string(n) + " \r\n" + cf;
    t += "/IRnotation= 1 /ptgp= 1 \r\n";
    numbers += 4 * n;
    return t;
}

void ParameterFile(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    int numbers = 0;
    const std::string text = largeParameterFile(numbers);
    for (auto _ : state) {
        input::ParameterSet ps;
        const auto r = input::readParameterText(text, ps, "bench.par");
        if (r.status != input::ParReadStatus::Complete) {
            state.SkipWithError(("the parameter file was refused: " + r.error).c_str());
            break;
        }
        benchmark::DoNotOptimize(ps);
    }
    state.SetItemsProcessed(state.iterations() * numbers);
}
BENCHMARK(ParameterFile)->Unit(benchmark::kMicrosecond);

CFfitModel fitModelWithHeaders() {
    CFfitModel w;
    const char* eh[] = {"State Label", "Obs.Energy", "Error", "State#", "Calc.Energy ", "Label",
                        "J", "IR", "Deg", "E_Diff.", "Fit_Err"};
    for (int c = 0; c < egrid::Cols; ++c) w.Grid2.setText(0, c, eh[c]);
    const char* ph[] = {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"};
    for (int c = 0; c < pgrid::Cols; ++c) w.Grid1.setText(0, c, ph[c]);
    const char* gh[] = {"g-factor Label", "Obs.g", "Error", "State#", "Calc.g ", "Label", "J", "IR", "Deg", "g_Diff."};
    for (int c = 0; c < ggrid::Cols; ++c) w.gridg.setText(0, c, gh[c]);
    return w;
}

// An energy table of 2000 observed levels (three numbers a row) through the window's Load.
void EnergyTable(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    constexpr int kRows = 2000;
    std::string t = "\"observed levels\"\r\nState Label || Obs.Energy Error State#\r\n";
    for (int r = 1; r <= kRows; ++r) {
        char b[96];
        std::snprintf(b, sizeof b, "4I9/2 || %.4f %.2f %d\r\n", 13.25 * r + 0.0625, 1.0 + (r % 7) * 0.25, r);
        t += b;
    }
    const std::string path = scratch().write("energies.txt", t);
    const CFfitModel sound = fitModelWithHeaders();
    for (auto _ : state) {
        state.PauseTiming();
        CFfitModel w = sound;
        FitSet fset;
        std::string msg;
        state.ResumeTiming();
        if (!fitting::loadenergiestext(fset, w, path, msg)) {
            state.SkipWithError(("the energy table was refused: " + msg).c_str());
            break;
        }
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(state.iterations() * 3 * kRows);
}
BENCHMARK(EnergyTable)->Unit(benchmark::kMillisecond);

// The largest U(2) table of the generated folder (f^7, 119 terms), as a run reads it.
void RmeTableOfARun(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    std::string labels = (rmeFolder() / "f7state.lab").string();
    const std::string table = (rmeFolder() / "f7rmu2.val").string();
    CalcRun crun;
    Int16 count = 0;
    if (!readStateLabels(2, labels, count, crun.LSterms)) {
        state.SkipWithError("no f7 state labels");
        return;
    }
    termSL(count, crun.LSterms);
    crun.nTerms = count;
    DMatrix m;
    m.redim(count, count);
    long numbers = 0;
    {
        std::istringstream in(slurp(table));
        std::string line;
        std::getline(in, line);
        for (std::string w; in >> w;) ++numbers;
    }
    for (auto _ : state) {
        if (!readRMEfile(crun, table, crun.LSterms, m)) {
            state.SkipWithError("the table was refused");
            break;
        }
        benchmark::DoNotOptimize(m);
    }
    state.SetItemsProcessed(state.iterations() * numbers);
}
BENCHMARK(RmeTableOfARun)->Unit(benchmark::kMillisecond);

// The largest table of fractional parentage (f^7 from f^6), as the table tools read it.
void FractionalParentageTable(benchmark::State& state) {
    platform::ScopedScriptedPrompts prompts;
    const std::string table = (rmeFolder() / "f7ruv.val").string();
    long numbers = 0;
    {
        std::istringstream in(slurp(table));
        std::string line;
        std::getline(in, line);
        for (std::string w; in >> w;) ++numbers;
    }
    for (auto _ : state) {
        DMatrix c;
        long nd = 0, np = 0;
        rmetools::readCFPtable(table, c, nd, np);
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations() * numbers);
}
BENCHMARK(FractionalParentageTable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
