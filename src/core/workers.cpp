// workers.cpp - solver thread setting and the blocking worker pool.
#include "core/workers.h"

#include <atomic>
#include <thread>

namespace {
std::atomic<int> requestedThreads{0};
}

void setSolverThreads(int n) { requestedThreads.store(n < 0 ? 0 : n); }

int solverThreads() {
    const int n = requestedThreads.load();
    if (n > 0) return n;
    const unsigned h = std::thread::hardware_concurrency();
    return h == 0 ? 1 : static_cast<int>(h);
}
