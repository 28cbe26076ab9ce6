// The eigen-solvers give the same bits on one, two and eight threads: eigenvalues and
// eigenvectors of random real symmetric and complex Hermitian matrices of orders 50 (below
// the threaded order), 500 and 1200 compared with memcmp. A solve with the setting 1 starts
// no worker thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <atomic>
#include <mutex>
#include <random>
#include <stdexcept>

#include "core/eigensym.h"
#include "core/hermitianeigen.h"
#include "core/workers.h"

namespace {

// The number of solver threads as the test found it, set again at its end.
struct ThreadSetting {
    // The setting is read when the object is constructed, so it must be declared before the test's
    // first setSolverThreads call.
    const int found = requestedSolverThreads();
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later
    // tests don't inherit a changed thread count.
    ~ThreadSetting() { setSolverThreads(found); }
};

// The same seed yields the same matrix, so each thread count starts from equal input. One draw is
// written to both (i, j) and (j, i), which makes the symmetry exact, and the diagonal grows as 3i
// plus a value from -1 to 1.
DMatrix randomSymmetric(long n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1, 1);
    DMatrix a(n, n);
    for (long j = 1; j <= n; ++j)
        for (long i = j; i <= n; ++i) a(i, j) = a(j, i) = (i == j ? 3.0 * i : 0.0) + u(rng);
    return a;
}

// One real n x n array holds the whole complex matrix: real parts on and above the diagonal,
// imaginary parts below. Independent draws in all places therefore still describe a Hermitian
// matrix.
DMatrix randomPackedHermitian(long n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-500, 500);
    DMatrix h(n, n);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) h(i, j) = u(rng);
    // Replaces the random diagonal with evenly rising values; for n = 50 they run 800, 1600, up to
    // 40000.
    for (long i = 1; i <= n; ++i) h(i, i) = 40000.0 * i / n;
    return h;
}

// Folds the bytes in one by one, xor first and then a multiplication that wraps modulo 2^64, so
// the order of the bytes matters. The result is only printed; passing or failing rests on memcmp.
std::uint64_t fnv(const void* p, std::size_t bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < bytes; ++i) h = (h ^ static_cast<const unsigned char*>(p)[i]) * 1099511628211ull;
    return h;
}

class EigenThreads : public ::testing::TestWithParam<long> {};

TEST_P(EigenThreads, SymmetricSolveIsTheSameOnOneTwoAndEightThreads) {
    ThreadSetting restore;
    const long n = GetParam();
    DMatrix a1;
    DArray d1;
    // The count 1 must stay first: its pass stores the reference that the passes with 2 and 8
    // compare against.
    for (int threads : {1, 2, 8}) {
        setSolverThreads(threads);
        // Built anew in each pass, because the solver overwrites the matrix with the eigenvectors.
        DMatrix a = randomSymmetric(n, 11);
        DArray d(n);
        eigenSym(a, d, static_cast<Int16>(n), "");
        if (threads == 1) {
            EXPECT_EQ(solverWorkersRunning(), 0);
            a1 = a;
            d1 = d;
            std::printf("eigenSym %ld: %016llx %016llx\n", n,
                        static_cast<unsigned long long>(fnv(&d(1), sizeof(double) * n)),
                        static_cast<unsigned long long>(fnv(&a(1, 1), sizeof(double) * n * n)));
            continue;
        }
        // A byte comparison has no tolerance: a difference in the last bit fails, and so does -0.0
        // against 0.0.
        ASSERT_EQ(std::memcmp(&d(1), &d1(1), sizeof(double) * n), 0) << threads << " threads, order " << n;
        ASSERT_EQ(std::memcmp(&a(1, 1), &a1(1, 1), sizeof(double) * n * n), 0) << threads << " threads, order " << n;
    }
}

TEST_P(EigenThreads, HermitianSolveIsTheSameOnOneTwoAndEightThreads) {
    ThreadSetting restore;
    const long n = GetParam();
    DArray e1;
    Array3<double> v1;
    for (int threads : {1, 2, 8}) {
        setSolverThreads(threads);
        DMatrix h = randomPackedHermitian(n, 13);
        DArray e(n);
        Array3<double> v;
        hermitianEigen(h, e, v, static_cast<Int16>(n), "", 1);
        if (threads == 1) {
            EXPECT_EQ(solverWorkersRunning(), 0);
            e1 = e;
            v1 = v;
            std::printf("hermitianEigen %ld: %016llx %016llx\n", n,
                        static_cast<unsigned long long>(fnv(&e(1), sizeof(double) * n)),
                        static_cast<unsigned long long>(fnv(v.data(), sizeof(Single) * 2 * n * n)));
            continue;
        }
        ASSERT_EQ(std::memcmp(&e(1), &e1(1), sizeof(double) * n), 0) << threads << " threads, order " << n;
        ASSERT_EQ(std::memcmp(v.data(), v1.data(), sizeof(Single) * 2 * n * n), 0)
            << threads << " threads, order " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Orders, EigenThreads, ::testing::Values(50L, 500L, 1200L));

TEST(SolverThreads, SettingOneStopsTheWorkersAndZeroMeansTheHardwareCount) {
    ThreadSetting restore;
    // The pool keeps the workers of earlier solves on more threads; start from none.
    setSolverThreads(1);
    ASSERT_EQ(solverWorkersRunning(), 0);
    setSolverThreads(4);
    EXPECT_EQ(solverThreads(), 4);
    // The threshold itself belongs to the threaded side: one order below it gives 1 thread, the
    // order itself gives all 4.
    EXPECT_EQ(solverThreadsFor(kSolverThreadOrder - 1), 1);
    EXPECT_EQ(solverThreadsFor(kSolverThreadOrder), 4);
    int sum = 0;
    runParts(4, [&](int p) {
        static std::mutex m;
        // Parts may run at the same time, so the shared sum needs the lock; the mutex is static so
        // that all calls of the lambda use the same one.
        std::lock_guard<std::mutex> g(m);
        sum += p + 1;
    });
    // Parts are numbered from 0, so 1 + 2 + 3 + 4 = 10 shows that no part was skipped or run
    // twice.
    EXPECT_EQ(sum, 10);
    // Four threads mean three workers, since the calling thread counts as the fourth.
    EXPECT_EQ(solverWorkersRunning(), 3);
    setSolverThreads(1);
    EXPECT_EQ(solverWorkersRunning(), 0);
    EXPECT_EQ(solverThreads(), 1);
    setSolverThreads(0);
    EXPECT_GE(solverThreads(), 1);
    // An exception of a part reaches the caller after every part has ended.
    setSolverThreads(3);
    std::atomic<int> ran{0};
    EXPECT_THROW(runParts(3,
                          [&](int p) {
                              // Counted before the throw, so the failing part is included in the 3
                              // expected below.
                              ++ran;
                              if (p == 1) throw std::runtime_error("part");
                          }),
                 std::runtime_error);
    EXPECT_EQ(ran.load(), 3);
}

}  // namespace
