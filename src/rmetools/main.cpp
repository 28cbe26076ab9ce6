// main.cpp - rmegen: computes the reduced-matrix-element folder of the f shell and writes it into the
// folder named first on the command line (created if missing), with copies of the data files named
// after it, all listed in its manifest; other files there are left alone.
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "rmetools/rmegenerator.h"

int main(int argc, char** argv) {
    platform::ignoreFileSizeSignal();   // a table past the file-size limit fails in words
    if (argc < 2) {
        std::fprintf(stderr, "usage: rmegen <output folder> [data file ...]\n");
        return 2;
    }
    try {
        const auto t0 = std::chrono::steady_clock::now();
        std::filesystem::create_directories(argv[1]);
        const auto shells = rme::computeAllShells();
        const auto t1 = std::chrono::steady_clock::now();
        const std::vector<std::string> dataFiles(argv + 2, argv + argc);
        const auto files = rme::writeRMEFolder(argv[1], shells, dataFiles);
        const auto t2 = std::chrono::steady_clock::now();
        std::printf("rmegen: %zu tables written to %s (computed in %.2f s, written in %.2f s)\n", files.size(), argv[1],
                    std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rmegen: %s\n", e.what());
        return 1;
    }
}
