// workers.h - the worker threads of the eigen-solvers: a setting for their number and a
// small blocking pool that runs the parts of a loop over independent rows or columns.
// Every part is computed by the same code as on one thread, so results do not depend on
// the number of threads. Idle workers wait on a condition variable (they never spin).
#pragma once

#include <functional>

// Number of threads the solvers may use; 0 (the default) means the hardware's count.
// 1 starts no thread: everything runs on the caller's thread (and stops running workers).
void setSolverThreads(int n);
// The number as last set (0: the hardware's count).
int requestedSolverThreads();
// The number in effect (at least 1).
int solverThreads();
// Threads the solvers use for a problem of order n: solverThreads() from the order where
// splitting pays (kSolverThreadOrder) on, else 1.
inline constexpr long kSolverThreadOrder = 400;
int solverThreadsFor(long n);

// Runs body(part) for part = 0 .. parts-1 and returns when all are done: on the caller's
// thread alone when parts < 2, else also on parts - 1 pool workers (started on first use).
// A second caller while the pool is busy runs its parts itself. The first exception of a
// part is rethrown here after all parts have ended.
void runParts(int parts, const std::function<void(int)>& body);

// Worker threads alive now (0 until a threaded solve, and after setSolverThreads(1)).
int solverWorkersRunning();

// [begin, end) of part p of `parts` over `count` items, split on multiples of `grain`.
inline void partRange(long count, long grain, int parts, int p, long& begin, long& end) {
    const long blocks = (count + grain - 1) / grain;
    const long b0 = blocks * p / parts, b1 = blocks * (p + 1) / parts;
    begin = b0 * grain;
    end = b1 * grain < count ? b1 * grain : count;
    if (begin > count) begin = count;
}
