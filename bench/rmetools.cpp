// rmetools.cpp - benchmarks of the table tools on a scratch copy of the generated folder: every
// chain of builders and the f^7 runs (compare with bench_rmegen for the whole folder).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "core/logbook.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "rmetools/tools/rmebuilders.h"
#include "rmetools/tools/rmeconverters.h"

namespace {

namespace fs = std::filesystem;

// The generated folder beside the benchmark, copied once; TESSALIN_HOME points at the copy.
struct Scratch {
    // The constructor does all the setup before any timing: it copies the tables, points the
    // environment at the copy, then writes the f^2 seed files that the chains start from. Each
    // seed is derived from a table already copied, so the copy loop has to come first.
    Scratch() {
        const fs::path src = fs::path(platform::programFolder()) / "RME";
        // The process id keeps two benchmark processes running at once out of each other's
        // folders.
        root = fs::temp_directory_path() / ("tessalin-rmetools-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "RME");
        // Subfolders are skipped. A missing source folder makes the iterator throw, so no
        // benchmark starts on an empty copy.
        for (const auto& e : fs::directory_iterator(src))
            if (e.is_regular_file()) fs::copy_file(e.path(), root / "RME" / e.path().filename(), fs::copy_options::overwrite_existing);
        setenv("TESSALIN_HOME", root.c_str(), 1);
        // Seeds of the two-body chains: the f2 mk/pk values as z values (the timing does not depend on them).
        std::ifstream in(root / "RME" / "f2mesooci.val", std::ios::binary);
        std::ofstream out(root / "RME" / "f2rmzic.val", std::ios::binary);
        std::string line;
        std::getline(in, line);
        out << "seed\r\n";
        while (std::getline(in, line)) {
            // The streams are binary, so getline leaves the \r of a \r\n ending in place; unless
            // it is removed, the two zeros would land after it instead of on the same row.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) out << line << "  0  0\r\n";
        }
        // Spin-spin and zi seeds of the same shape (5 and 10 values), and an OCCF seed.
        auto widen = [&](const char* name, int extra) {
            // Writes a seed whose rows hold two labels and exactly 5 + extra values, cutting
            // longer rows and padding shorter ones with zeros. With extra = 5, a row "A B 1 2 3"
            // keeps its three values and gains seven zeros.
            std::ifstream i2(root / "RME" / "f2mesooci.val", std::ios::binary);
            std::ofstream o2(root / "RME" / name, std::ios::binary);
            std::string l;
            std::getline(i2, l);
            o2 << "seed\r\n";
            while (std::getline(i2, l)) {
                if (!l.empty() && l.back() == '\r') l.pop_back();
                if (l.empty()) continue;
                std::istringstream w(l);
                std::string a, b, v;
                w >> a >> b;
                std::string rec = a + " " + b;
                int n = 0;
                while (w >> v && n < 5 + extra) rec += " " + v, ++n;
                for (; n < 5 + extra; ++n) rec += " 0";
                o2 << rec << "\r\n";
            }
        };
        widen("f2rmziss.val", 0);
        widen("f2rmzi.val", 5);
        {
            // These rows are copied unchanged: the \r stays at the end of l and only the \n taken
            // by getline is put back. Just the title line differs.
            std::ifstream i3(root / "RME" / "f2rmu2.val", std::ios::binary);
            std::ofstream o3(root / "RME" / "f2g(2)b.val", std::ios::binary);
            std::string l;
            std::getline(i3, l);
            o3 << "seed\r\n";
            while (std::getline(i3, l)) o3 << l << "\n";
        }
        setLogging("0");
    }
    ~Scratch() {
        std::error_code ec;
        // The error_code overload reports failure without throwing, which matters in a destructor
        // that runs at program exit.
        fs::remove_all(root, ec);
    }
    fs::path root;
};

// The folder is built at the first call and shared by every benchmark in the process, so files
// written by one are still there for the next.
Scratch& scratch() {
    static Scratch s;
    return s;
}

void BM_ZicChainF3toF12WithConversion(benchmark::State& state) {
    // Called ahead of the timing loop so that copying and seeding are not measured.
    scratch();
    platform::ScopedScriptedPrompts p;   // every proposal accepted
    for (auto _ : state)
        for (Int16 N = 3; N <= 12; ++N) {
            rmetools::buildZicRME(N);
            rmetools::convertZicToMkPk(N);
        }
}

void BM_SpinSpinChainF3toF12WithConversion(benchmark::State& state) {
    scratch();
    platform::ScopedScriptedPrompts p;
    for (auto _ : state)
        for (Int16 N = 3; N <= 12; ++N) {
            rmetools::buildZissRME(N);
            rmetools::convertZissToMk(N);
        }
}

void BM_ZiChainF3toF12(benchmark::State& state) {
    scratch();
    platform::ScopedScriptedPrompts p;
    for (auto _ : state)
        for (Int16 N = 3; N <= 12; ++N) rmetools::buildZiRME(N);
}

void BM_OCCFChainF3toF13(benchmark::State& state) {
    scratch();
    platform::ScopedScriptedPrompts p;
    // The name "g(2)b" matches the seed f2g(2)b.val that Scratch writes.
    for (auto _ : state)
        for (Int16 N = 3; N <= 13; ++N) rmetools::buildOCCFRME(N, "g(2)b", 2);
}

void BM_ThreeParticleChainsF4toF11(benchmark::State& state) {
    scratch();
    platform::ScopedScriptedPrompts p;
    for (auto _ : state)
        for (Int16 N = 4; N <= 11; ++N) {
            rmetools::buildTiRME(N);
            rmetools::buildTicRME(N);
        }
}

void BM_UnitTensorsF1toF13(benchmark::State& state) {
    scratch();
    for (auto _ : state) {
        // The answers are queued anew in each iteration. Every N takes five: "f", N, "2", the
        // table path, then "1", or "3" after N = 13, which makes 65 in all.
        platform::ScopedScriptedPrompts p;
        p.script.pushInput("f");
        for (int N = 1; N <= 13; ++N) {
            if (N > 1) p.script.pushInput("f");
            p.script.pushInput(std::to_string(N));
            p.script.pushInput("2");
            p.script.pushInput((scratch().root / "RME" / ("f" + std::to_string(N) + "rmu2.val")).string());
            p.script.pushInput(N < 13 ? "1" : "3");
        }
        rmetools::buildUkRME(1);
    }
}

void BM_FractionalParentageF8toF14(benchmark::State& state) {
    scratch();
    for (auto _ : state) {
        platform::ScopedScriptedPrompts p;
        // Here "f" is given once, not per shell; each N then takes three answers, 22 in total.
        p.script.pushInput("f");
        for (int N = 8; N <= 14; ++N) {
            p.script.pushInput(std::to_string(N));
            p.script.pushInput((scratch().root / "RME" / ("f" + std::to_string(N) + "ruv.val")).string());
            p.script.pushInput(N < 14 ? "2" : "3");
        }
        rmetools::makeRUV(4);
    }
}

void BM_F7Runs(benchmark::State& state) {
    scratch();
    platform::ScopedScriptedPrompts p;
    // Shells 3 to 6 are built untimed, so the loop measures f^7 alone and this benchmark also
    // works when run by itself.
    for (Int16 N = 3; N <= 6; ++N) rmetools::buildZicRME(N);
    for (auto _ : state) {
        rmetools::buildZicRME(7);
        rmetools::buildTiRME(7);
        rmetools::convertZicToMkPk(7);
    }
}

}  // namespace

// Iterations(3) fixes the count, so the library does not choose its own number of passes for these
// long chains.
BENCHMARK(BM_ZicChainF3toF12WithConversion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SpinSpinChainF3toF12WithConversion)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ZiChainF3toF12)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OCCFChainF3toF13)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ThreeParticleChainsF4toF11)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_UnitTensorsF1toF13)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FractionalParentageF8toF14)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_F7Runs)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
