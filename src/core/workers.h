// workers.h - the worker threads of the eigen-solvers: a setting for their number and a
// small blocking pool that splits a loop over independent rows or columns.
#pragma once

// Number of threads the solvers may use; 0 (the default) means the hardware's count.
// 1 starts no thread: everything runs on the caller's thread.
void setSolverThreads(int n);
// The number in effect (at least 1).
int solverThreads();
