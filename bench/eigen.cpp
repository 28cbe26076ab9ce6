// eigen.cpp - speed of eigenSym and hermitianEigen against the library's drivers called
// bare on the same random symmetric and Hermitian matrices, one thread each: OpenBLAS
// dsyevd and dsyevr, zheevd and zheevr (the solvers' own library, linked through them).
// The solvers run with the solver-thread setting at 1 and 8 (second argument). Each driver
// also reports its working storage beyond the matrix (work_MiB, from the workspace query;
// the separate eigenvector matrix of the RRR drivers included).
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/eigensym.h"
#include "core/hermitianeigen.h"
#include "core/workers.h"

using cplx = std::complex<double>;

extern "C" {
// These are Fortran routines: every argument goes by pointer, and the trailing size_t values are
// the hidden lengths of the character arguments, one for each const char*. The calls below pass 1
// for each of them.
void dsyevd_(const char*, const char*, const int*, double*, const int*, double*, double*, const int*, int*,
             const int*, int*, std::size_t, std::size_t);
void dsyevr_(const char*, const char*, const char*, const int*, double*, const int*, const double*, const double*,
             const int*, const int*, const double*, int*, double*, double*, const int*, int*, double*, const int*,
             int*, const int*, int*, std::size_t, std::size_t, std::size_t);
void zheevd_(const char*, const char*, const int*, cplx*, const int*, double*, cplx*, const int*, double*,
             const int*, int*, const int*, int*, std::size_t, std::size_t);
void zheevr_(const char*, const char*, const char*, const int*, cplx*, const int*, const double*, const double*,
             const int*, const int*, const double*, int*, double*, cplx*, const int*, int*, cplx*, const int*,
             double*, const int*, int*, const int*, int*, std::size_t, std::size_t, std::size_t);
void openblas_set_num_threads(int);
}

namespace {

// Random symmetric matrix (lower triangle) and Hermitian matrix (full, column-major).
std::vector<double> symmetricMatrix(int n) {
    // The seed depends on the order alone, so eigenSym, dsyevd and dsyevr all solve the same
    // matrix at a given n, and their times can be compared.
    std::mt19937 rng(1234 + n);
    std::uniform_real_distribution<double> U(-1, 1);
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) a[static_cast<std::size_t>(j) * n + i] = a[static_cast<std::size_t>(i) * n + j] = U(rng);
    return a;
}

// Fills both halves from one draw per pair, so that the matrix is exactly Hermitian. As in
// symmetricMatrix, the seed depends on n alone, which gives all the complex solvers the same
// input.
std::vector<cplx> hermitianMatrix(int n) {
    std::mt19937 rng(4321 + n);
    std::uniform_real_distribution<double> U(-1, 1);
    std::vector<cplx> a(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) {
            // The diagonal of a Hermitian matrix is real, so its imaginary part is set to zero
            // rather than drawn.
            const cplx v = (i == j) ? cplx(U(rng), 0) : cplx(U(rng), U(rng));
            // Column-major, zero-based: element (i, j) lies at j * n + i. With n = 4, element (2,
            // 1) goes to index 6 and its conjugate (1, 2) to index 9.
            a[static_cast<std::size_t>(j) * n + i] = v;
            a[static_cast<std::size_t>(i) * n + j] = std::conj(v);
        }
    return a;
}

// RatioReporter fills these while the benchmarks run, and main reads them for the closing tables.
// A one-thread run has no thread suffix, so its key has the same form as a bare driver's.
std::map<std::string, double> g_seconds, g_cpu;  // "<solver>/<n>[/t<threads>]" -> seconds per call

constexpr double kMiB = 1024.0 * 1024.0;

void BM_eigenSym(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // The setting outlives this benchmark, so each benchmark of our solvers sets it anew instead
    // of relying on the one before.
    setSolverThreads(static_cast<int>(state.range(1)));
    const auto src = symmetricMatrix(n);
    DMatrix a(n, n);
    DArray d(n);
    for (auto _ : state) {
        state.PauseTiming();
        // The flat copy needs no index conversion: the matrix is symmetric, so row and column
        // order give the same contents. It is repeated for each iteration so that every solve
        // starts from the same input.
        std::copy(src.begin(), src.end(), a.data());
        state.ResumeTiming();
        // The order is narrowed to Int16; the largest one registered, 3432, fits well within
        // 32767.
        eigenSym(a, d, static_cast<Int16>(n), "");
        benchmark::DoNotOptimize(d.data());
    }
    state.counters["n"] = n;
}

// Times hermitianEigen on a matrix packed into one real n x n array. The eigenvector array is
// declared outside the loop and handed to every call again.
void BM_hermitianEigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    setSolverThreads(static_cast<int>(state.range(1)));
    const auto src = hermitianMatrix(n);
    DMatrix h(n, n);
    DArray d(n);
    Array3<double> z;
    for (auto _ : state) {
        state.PauseTiming();
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                const auto v = src[static_cast<std::size_t>(c) * n + r];
                // The upper triangle with the diagonal holds real parts, the strict lower one
                // imaginary parts, in one-based indices. If element (1, 0) of the source is 0.3 +
                // 0.2i, h(2, 1) becomes 0.2, and its conjugate at (0, 1) puts 0.3 into h(1, 2).
                // For n = 4 that is 10 real and 6 imaginary parts, filling all 16 places.
                h(r + 1, c + 1) = (r <= c) ? v.real() : v.imag();
            }
        state.ResumeTiming();
        hermitianEigen(h, d, z, static_cast<Int16>(n), "", 0);
        benchmark::DoNotOptimize(d.data());
    }
    state.counters["n"] = n;
}

void BM_openblas_dsyevd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = symmetricMatrix(n);
    std::vector<double> a(src), w(n);
    // A length of -1 turns the first call into a workspace query: nothing is solved, and the sizes
    // come back in q and iq. The arrays are then allocated once, outside the timed loop.
    int lwork = -1, liwork = -1, info = 0, iq = 0;
    double q = 0;
    dsyevd_("V", "L", &n, a.data(), &n, w.data(), &q, &lwork, &iq, &liwork, &info, 1, 1);
    lwork = static_cast<int>(q);
    liwork = iq;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    for (auto _ : state) {
        state.PauseTiming();
        // The driver overwrites the matrix with the eigenvectors, so it is reloaded before every
        // solve with the clock stopped.
        a = src;
        state.ResumeTiming();
        dsyevd_("V", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["n"] = n;
    // Bytes: 8 for each double and 4 for each int of the workspace.
    state.counters["work_MiB"] = (8.0 * lwork + 4.0 * liwork) / kMiB;
}

void BM_openblas_dsyevr(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = symmetricMatrix(n);
    std::vector<double> a(src), w(n), z(static_cast<std::size_t>(n) * n);
    // The driver stores two indices per eigenvector here, the first and last of its nonzero
    // elements, hence 2n entries.
    std::vector<int> isuppz(2 * n);
    // With range "A" all eigenvalues are computed and the bounds vl, vu, il and iu are not used;
    // they only fill the argument list.
    const double vl = 0, vu = 0, abstol = 0;
    const int il = 0, iu = 0;
    int m = 0, lwork = -1, liwork = -1, iq = 0, info = 0;
    double q = 0;
    dsyevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(), &n, isuppz.data(),
            &q, &lwork, &iq, &liwork, &info, 1, 1, 1);
    lwork = static_cast<int>(q);
    liwork = iq;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    for (auto _ : state) {
        state.PauseTiming();
        a = src;
        state.ResumeTiming();
        dsyevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(), &n,
                isuppz.data(), work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1, 1);
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["n"] = n;
    // The last term is the separate eigenvector matrix z, about 89.9 MiB at n = 3432. Starting the
    // product with 8.0 keeps it in double arithmetic.
    state.counters["work_MiB"] = (8.0 * lwork + 4.0 * liwork + 8.0 * n * n) / kMiB;
}

void BM_openblas_zheevd(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = hermitianMatrix(n);
    std::vector<cplx> a(src);
    std::vector<double> w(n);
    // The complex driver has three workspaces, complex, real and integer, so the query sets three
    // lengths to -1.
    int lwork = -1, lrwork = -1, liwork = -1, iq = 0, info = 0;
    cplx q;
    double rq = 0;
    zheevd_("V", "L", &n, a.data(), &n, w.data(), &q, &lwork, &rq, &lrwork, &iq, &liwork, &info, 1, 1);
    // The complex workspace size is returned in the real part of q.
    lwork = static_cast<int>(q.real());
    lrwork = static_cast<int>(rq);
    liwork = iq;
    std::vector<cplx> work(lwork);
    std::vector<double> rwork(lrwork);
    std::vector<int> iwork(liwork);
    for (auto _ : state) {
        state.PauseTiming();
        a = src;
        state.ResumeTiming();
        zheevd_("V", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, rwork.data(), &lrwork, iwork.data(),
                &liwork, &info, 1, 1);
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["n"] = n;
    // A complex element takes 16 bytes, a real one 8 and an integer 4.
    state.counters["work_MiB"] = (16.0 * lwork + 8.0 * lrwork + 4.0 * liwork) / kMiB;
}

void BM_openblas_zheevr(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = hermitianMatrix(n);
    std::vector<cplx> a(src), z(static_cast<std::size_t>(n) * n);
    std::vector<double> w(n);
    std::vector<int> isuppz(2 * n);
    const double vl = 0, vu = 0, abstol = 0;
    const int il = 0, iu = 0;
    int m = 0, info = 0, lwork = -1, lrwork = -1, liwork = -1, iq = 0;
    cplx q;
    double rq = 0;
    // Workspace query as for zheevd. The solves below must pass the same job, range and order,
    // since the sizes hold for those.
    zheevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(), &n, isuppz.data(),
            &q, &lwork, &rq, &lrwork, &iq, &liwork, &info, 1, 1, 1);
    lwork = static_cast<int>(q.real());
    lrwork = static_cast<int>(rq);
    liwork = iq;
    std::vector<cplx> work(lwork);
    std::vector<double> rwork(lrwork);
    std::vector<int> iwork(liwork);
    for (auto _ : state) {
        state.PauseTiming();
        a = src;
        state.ResumeTiming();
        zheevr_("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(), &n,
                isuppz.data(), work.data(), &lwork, rwork.data(), &lrwork, iwork.data(), &liwork, &info, 1, 1, 1);
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["n"] = n;
    // Here the separate eigenvector matrix is complex, at 16 bytes an element: about 15.3 MiB for
    // n = 1001.
    state.counters["work_MiB"] = (16.0 * lwork + 8.0 * lrwork + 4.0 * liwork + 16.0 * n * n) / kMiB;
}

// The small orders the Zeeman and one-electron calculations solve.
void tinySizes(benchmark::internal::Benchmark* b) {
    // RatioReporter converts microseconds and takes every other unit as milliseconds, so a
    // benchmark registered here in another unit would need a case there.
    b->Unit(benchmark::kMicrosecond)->Arg(4)->Arg(14)->Arg(52);
}
void tinySizesThreads(benchmark::internal::Benchmark* b) {
    // One thread only at these orders, so the closing tables show 0 in the 8-thread column for
    // them.
    b->Unit(benchmark::kMicrosecond)->ArgNames({"n", "threads"})->Args({4, 1})->Args({14, 1})->Args({52, 1});
}
// The 3432 runs take seconds each: one iteration there, adaptive below.
void smallSizes(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Arg(364)->Arg(1001);
}
void bigSize(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Arg(3432)->Iterations(1); }
// Ours: order and solver-thread setting (1 and 8).
void smallSizesThreads(benchmark::internal::Benchmark* b) {
    // The argument names become part of the benchmark name, as in "n:364/threads:8", and
    // RatioReporter looks for exactly these two labels.
    b->Unit(benchmark::kMillisecond)->ArgNames({"n", "threads"});
    for (long n : {364L, 1001L})
        for (long t : {1L, 8L}) b->Args({n, t});
}
void bigSizeThreads(benchmark::internal::Benchmark* b) {
    // A fixed iteration count adds "/iterations:1" to the name; the reporter therefore cuts the
    // order and the thread number at the next slash.
    b->Unit(benchmark::kMillisecond)->ArgNames({"n", "threads"})->Args({3432, 1})->Args({3432, 8})->Iterations(1);
}

// Console reporter that also records the seconds per call of each run under a short key, so that
// main can set our solvers beside the drivers after all runs have finished.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const std::string name = r.benchmark_name();
            const double sec = r.GetAdjustedRealTime() /
                               (r.time_unit == benchmark::kMicrosecond ? 1e6 : 1e3);  // -> seconds
            // "BM_<solver>/<n>" or "BM_<solver>/n:<n>/threads:<t>"; key "<solver>/<n>[/t<t>]".
            const auto slash = name.find('/');
            // Skips the three characters of "BM_". For "BM_eigenSym/n:1001/threads:8" the slash is
            // at index 11, so eight characters are taken: "eigenSym".
            const std::string solver = name.substr(3, slash - 3);
            std::string rest = name.substr(slash + 1);
            if (rest.rfind("n:", 0) == 0) rest = rest.substr(2);
            // In the same example "1001" is left here. Without a further slash, find returns npos
            // and the whole rest is taken.
            const std::string n = rest.substr(0, rest.find('/'));
            std::string key = solver + "/" + n;
            const auto tp = name.find("threads:");
            if (tp != std::string::npos) {
                // The 8 is the length of "threads:". When no slash follows, the count becomes very
                // large and substr stops at the end of the name.
                const std::string t = name.substr(tp + 8, name.find('/', tp) - tp - 8);
                // The example ends as "eigenSym/1001/t8", while the run with one thread keeps
                // "eigenSym/1001".
                if (t != "1") key += "/t" + t;
            }
            // A later run with the same key replaces the earlier one.
            g_seconds[key] = sec;
            // By default the library's CPU time is that of the main thread, so for the 8-thread
            // runs it does not include work done on other threads.
            g_cpu[key] = r.GetAdjustedCPUTime() / (r.time_unit == benchmark::kMicrosecond ? 1e6 : 1e3);
        }
        // The base class still has to print the ordinary lines, which this override would
        // otherwise suppress.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_eigenSym)->Apply(tinySizesThreads);
BENCHMARK(BM_hermitianEigen)->Apply(tinySizesThreads);
BENCHMARK(BM_openblas_dsyevd)->Apply(tinySizes);
BENCHMARK(BM_openblas_zheevd)->Apply(tinySizes);
// The RRR drivers enter from order 364 on; below that only the divide-and-conquer drivers are run.
BENCHMARK(BM_eigenSym)->Apply(smallSizesThreads);
BENCHMARK(BM_hermitianEigen)->Apply(smallSizesThreads);
BENCHMARK(BM_openblas_dsyevd)->Apply(smallSizes);
BENCHMARK(BM_openblas_dsyevr)->Apply(smallSizes);
BENCHMARK(BM_openblas_zheevd)->Apply(smallSizes);
BENCHMARK(BM_openblas_zheevr)->Apply(smallSizes);
BENCHMARK(BM_eigenSym)->Apply(bigSizeThreads);
BENCHMARK(BM_hermitianEigen)->Apply(bigSizeThreads);
BENCHMARK(BM_openblas_dsyevd)->Apply(bigSize);
BENCHMARK(BM_openblas_dsyevr)->Apply(bigSize);
BENCHMARK(BM_openblas_zheevd)->Apply(bigSize);
BENCHMARK(BM_openblas_zheevr)->Apply(bigSize);

int main(int argc, char** argv) {
    openblas_set_num_threads(1);  // the bare drivers on one thread, as the solvers run them
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // The maps are filled during this call, so the tables can only be printed after it.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // CPU seconds beside wall seconds: on a loaded machine the CPU time of a one-thread solve
    // is the steadier yardstick.
    for (const auto* table : {&g_seconds, &g_cpu}) {
        // A missing key gives 0, which the printing below treats as not measured. This happens for
        // orders without an 8-thread run, and when a command-line filter leaves benchmarks out.
        auto get = [table](const std::string& k) {
            auto it = table->find(k);
            return it == table->end() ? 0.0 : it->second;
        };
        std::printf("\nOurs (solver threads 1 and 8) against the bare drivers on one thread (%s seconds; ratio ours/driver):\n",
                    table == &g_seconds ? "wall" : "CPU");
        // These texts are compared with the keys as strings, so an order added to the
        // registrations must be added here as well to appear in the tables.
        for (const char* n : {"4", "14", "52", "364", "1001", "3432"}) {
            // Each row pairs one of our solvers with its divide-and-conquer driver (a) and its RRR
            // driver (b). The names must equal the benchmark function names without "BM_".
            const struct { const char* ours; const char* a; const char* b; } rows[] = {
                {"eigenSym", "openblas_dsyevd", "openblas_dsyevr"}, {"hermitianEigen", "openblas_zheevd", "openblas_zheevr"}};
            for (const auto& p : rows) {
                const std::string sn = n;
                const double o1 = get(std::string(p.ours) + "/" + sn), o8 = get(std::string(p.ours) + "/" + sn + "/t8");
                const double a = get(std::string(p.a) + "/" + sn), b = get(std::string(p.b) + "/" + sn);
                // Without a one-thread time there is nothing to form a ratio from, so the row is
                // left out.
                if (o1 <= 0) continue;
                // Both ratios use our one-thread time, even when an 8-thread time is shown. With
                // 0.03 s for ours and 0.06 s for the driver it prints x0.50, so values below 1
                // mean ours is faster.
                std::printf("  n = %4s  %-14s %10.6f s (8: %10.6f s)  %-16s %10.6f s (x%.2f)", n, p.ours, o1, o8, p.a,
                            a, a > 0 ? o1 / a : 0.0);
                if (b > 0) std::printf("  %-16s %10.6f s (x%.2f)", p.b, b, o1 / b);
                std::printf("\n");
            }
        }
    }
    return 0;
}
