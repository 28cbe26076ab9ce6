// rmegen.cpp - benchmark of the generation of the whole reduced-matrix-element folder, f^0..f^14:
// computeAllShells (terms, CFPs, one-, two-, three-body and magnetic tables) and writeRMEFolder into a temp folder.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "rmetools/rmegenerator.h"

namespace {

void BM_ComputeAndWriteWholeFolder(benchmark::State& state) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tessalin-rmegen-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::size_t files = 0;
    for (auto _ : state) {
        const auto shells = rme::computeAllShells();
        files = rme::writeRMEFolder(dir.string(), shells).size();
        benchmark::DoNotOptimize(files);
    }
    state.counters["files"] = static_cast<double>(files);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

void BM_ComputeAllShellsOnly(benchmark::State& state) {
    for (auto _ : state) {
        const auto shells = rme::computeAllShells();
        benchmark::DoNotOptimize(shells.data());
    }
}

}  // namespace

BENCHMARK(BM_ComputeAndWriteWholeFolder)->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK(BM_ComputeAllShellsOnly)->Unit(benchmark::kSecond)->Iterations(3);

BENCHMARK_MAIN();
