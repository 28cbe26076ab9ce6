// eigen.cpp - speed of eigenSym and hermitianEigen against reference LAPACK
// dsyev / zheev on the same random symmetric and Hermitian matrices (one thread), and
// against OpenBLAS dsyevd / zheevr on one thread when libopenblas is installed (it is
// loaded at run time, so that nothing links it). The solvers run on 1 and on 8 threads
// (second argument).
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

#include <dlfcn.h>

#ifdef HAVE_LAPACK
extern "C" {
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
            const int* lwork, int* info);
void zheev_(const char* jobz, const char* uplo, const int* n, std::complex<double>* a, const int* lda, double* w,
            std::complex<double>* work, const int* lwork, double* rwork, int* info);
}
#endif

namespace {

// Random symmetric matrix (lower triangle) and Hermitian matrix (full, column-major).
std::vector<double> symmetricMatrix(int n) {
    std::mt19937 rng(1234 + n);
    std::uniform_real_distribution<double> U(-1, 1);
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) a[static_cast<std::size_t>(j) * n + i] = a[static_cast<std::size_t>(i) * n + j] = U(rng);
    return a;
}

std::vector<std::complex<double>> hermitianMatrix(int n) {
    std::mt19937 rng(4321 + n);
    std::uniform_real_distribution<double> U(-1, 1);
    std::vector<std::complex<double>> a(static_cast<std::size_t>(n) * n);
    for (int j = 0; j < n; ++j)
        for (int i = j; i < n; ++i) {
            const std::complex<double> v = (i == j) ? std::complex<double>(U(rng), 0) : std::complex<double>(U(rng), U(rng));
            a[static_cast<std::size_t>(j) * n + i] = v;
            a[static_cast<std::size_t>(i) * n + j] = std::conj(v);
        }
    return a;
}

std::map<std::string, double> g_seconds, g_cpu;  // "<solver>/<n>" -> seconds per call (wall, CPU)

void BM_eigenSym(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    setSolverThreads(static_cast<int>(state.range(1)));
    const auto src = symmetricMatrix(n);
    DMatrix a(n, n);
    DArray d(n);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(src.begin(), src.end(), a.data());
        state.ResumeTiming();
        eigenSym(a, d, static_cast<Int16>(n), "");
        benchmark::DoNotOptimize(d.data());
    }
    state.counters["n"] = n;
}

void BM_hermitianEigen(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    setSolverThreads(static_cast<int>(state.range(1)));
    const auto src = hermitianMatrix(n);
    DMatrix h(n, n);
    DArray d(n);
    Array3<Single> z;
    for (auto _ : state) {
        state.PauseTiming();
        for (int c = 0; c < n; ++c)
            for (int r = 0; r < n; ++r) {
                const auto v = src[static_cast<std::size_t>(c) * n + r];
                h(r + 1, c + 1) = (r <= c) ? v.real() : v.imag();
            }
        state.ResumeTiming();
        hermitianEigen(h, d, z, static_cast<Int16>(n), "", 0);
        benchmark::DoNotOptimize(d.data());
    }
    state.counters["n"] = n;
}

#ifdef HAVE_LAPACK
void BM_dsyev(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = symmetricMatrix(n);
    std::vector<double> a(src.size()), w(n);
    int lwork = -1, info = 0;
    double q = 0;
    dsyev_("V", "L", &n, a.data(), &n, w.data(), &q, &lwork, &info);
    lwork = static_cast<int>(q);
    std::vector<double> work(lwork);
    for (auto _ : state) {
        state.PauseTiming();
        a = src;
        state.ResumeTiming();
        dsyev_("V", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, &info);
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["n"] = n;
}

void BM_zheev(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto src = hermitianMatrix(n);
    std::vector<std::complex<double>> a(src.size());
    std::vector<double> w(n), rwork(std::max(1, 3 * n - 2));
    int lwork = -1, info = 0;
    std::complex<double> q;
    zheev_("V", "L", &n, a.data(), &n, w.data(), &q, &lwork, rwork.data(), &info);
    lwork = static_cast<int>(q.real());
    std::vector<std::complex<double>> work(lwork);
    for (auto _ : state) {
        state.PauseTiming();
        a = src;
        state.ResumeTiming();
        zheev_("V", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, rwork.data(), &info);
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["n"] = n;
}
#endif

// OpenBLAS, loaded at run time (one thread: OPENBLAS_NUM_THREADS=1 is set in main).
using dsyevdFn = void (*)(const char*, const char*, const int*, double*, const int*, double*, double*, const int*,
                          int*, const int*, int*);
using zheevrFn = void (*)(const char*, const char*, const char*, const int*, std::complex<double>*, const int*,
                          const double*, const double*, const int*, const int*, const double*, int*, double*,
                          std::complex<double>*, const int*, int*, std::complex<double>*, const int*, double*,
                          const int*, int*, const int*, int*);
struct OpenBlas {
    dsyevdFn dsyevd = nullptr;
    zheevrFn zheevr = nullptr;
    OpenBlas() {
        for (const char* name : {"libopenblas.so.0", "libopenblasp.so.0", "libopenblas.so"}) {
            void* h = dlopen(name, RTLD_NOW | RTLD_LOCAL);
            if (!h) continue;
            dsyevd = reinterpret_cast<dsyevdFn>(dlsym(h, "dsyevd_"));
            zheevr = reinterpret_cast<zheevrFn>(dlsym(h, "zheevr_"));
            if (dsyevd && zheevr) return;
        }
        dsyevd = nullptr;
        zheevr = nullptr;
    }
};
const OpenBlas& openBlas() {
    static OpenBlas o;
    return o;
}

void BM_openblas_dsyevd(benchmark::State& state) {
    if (!openBlas().dsyevd) {
        state.SkipWithError("libopenblas not installed");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const auto src = symmetricMatrix(n);
    std::vector<double> a(src), w(n);
    int lwork = -1, liwork = -1, info = 0, iq = 0;
    double q = 0;
    openBlas().dsyevd("V", "L", &n, a.data(), &n, w.data(), &q, &lwork, &iq, &liwork, &info);
    lwork = static_cast<int>(q);
    liwork = iq;
    std::vector<double> work(lwork);
    std::vector<int> iwork(liwork);
    for (auto _ : state) {
        state.PauseTiming();
        a = src;
        state.ResumeTiming();
        openBlas().dsyevd("V", "L", &n, a.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork, &info);
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["n"] = n;
}

void BM_openblas_zheevr(benchmark::State& state) {
    if (!openBlas().zheevr) {
        state.SkipWithError("libopenblas not installed");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const auto src = hermitianMatrix(n);
    std::vector<std::complex<double>> a(src), z(static_cast<std::size_t>(n) * n);
    std::vector<double> w(n);
    std::vector<int> isuppz(2 * n);
    const double vl = 0, vu = 0, abstol = 0;
    const int il = 0, iu = 0;
    int m = 0, info = 0, lwork = -1, lrwork = -1, liwork = -1, iq = 0;
    std::complex<double> q;
    double rq = 0;
    openBlas().zheevr("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(), &n,
                      isuppz.data(), &q, &lwork, &rq, &lrwork, &iq, &liwork, &info);
    lwork = static_cast<int>(q.real());
    lrwork = static_cast<int>(rq);
    liwork = iq;
    std::vector<std::complex<double>> work(lwork);
    std::vector<double> rwork(lrwork);
    std::vector<int> iwork(liwork);
    for (auto _ : state) {
        state.PauseTiming();
        a = src;
        state.ResumeTiming();
        openBlas().zheevr("V", "A", "L", &n, a.data(), &n, &vl, &vu, &il, &iu, &abstol, &m, w.data(), z.data(), &n,
                          isuppz.data(), work.data(), &lwork, rwork.data(), &lrwork, iwork.data(), &liwork, &info);
        benchmark::DoNotOptimize(w.data());
    }
    state.counters["n"] = n;
}

// The 3432 runs take a minute each: one iteration there, adaptive below.
void smallSizes(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->Arg(364)->Arg(1001);
}
void bigSize(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->Arg(3432)->Iterations(1); }
// Ours: order and thread count (1 and 8).
void smallSizesThreads(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ArgNames({"n", "threads"});
    for (long n : {364L, 1001L})
        for (long t : {1L, 8L}) b->Args({n, t});
}
void bigSizeThreads(benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->ArgNames({"n", "threads"})->Args({3432, 1})->Args({3432, 8})->Iterations(1);
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            const std::string name = r.benchmark_name();
            const double sec = r.GetAdjustedRealTime() / 1e3;  // milliseconds -> seconds
            // "BM_<solver>/<n>" or "BM_<solver>/n:<n>/threads:<t>"; key "<solver>/<n>[/t<t>]".
            const auto slash = name.find('/');
            const std::string solver = name.substr(3, slash - 3);
            std::string rest = name.substr(slash + 1);
            if (rest.rfind("n:", 0) == 0) rest = rest.substr(2);
            const std::string n = rest.substr(0, rest.find('/'));
            std::string key = solver + "/" + n;
            const auto tp = name.find("threads:");
            if (tp != std::string::npos) {
                const std::string t = name.substr(tp + 8, name.find('/', tp) - tp - 8);
                if (t != "1") key += "/t" + t;
            }
            g_seconds[key] = sec;
            g_cpu[key] = r.GetAdjustedCPUTime() / 1e3;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_eigenSym)->Apply(smallSizesThreads);
BENCHMARK(BM_hermitianEigen)->Apply(smallSizesThreads);
BENCHMARK(BM_openblas_dsyevd)->Apply(smallSizes);
BENCHMARK(BM_openblas_zheevr)->Apply(smallSizes);
#ifdef HAVE_LAPACK
BENCHMARK(BM_dsyev)->Apply(smallSizes);
BENCHMARK(BM_zheev)->Apply(smallSizes);
#endif
BENCHMARK(BM_eigenSym)->Apply(bigSizeThreads);
BENCHMARK(BM_hermitianEigen)->Apply(bigSizeThreads);
BENCHMARK(BM_openblas_dsyevd)->Apply(bigSize);
BENCHMARK(BM_openblas_zheevr)->Apply(bigSize);
#ifdef HAVE_LAPACK
BENCHMARK(BM_dsyev)->Apply(bigSize);
BENCHMARK(BM_zheev)->Apply(bigSize);
#endif

int main(int argc, char** argv) {
    setenv("OPENBLAS_NUM_THREADS", "1", 1);
    setenv("OMP_NUM_THREADS", "1", 1);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
#ifdef HAVE_LAPACK
    std::printf("\nRatio to reference LAPACK (time of ours / time of LAPACK):\n");
    for (const char* n : {"364", "1001", "3432"}) {
        const std::string sn = n;
        auto get = [&](const std::map<std::string, double>& m, const std::string& k) {
            auto it = m.find(k + "/" + sn);
            return it == m.end() ? 0.0 : it->second;
        };
        const struct { const char* ours; const char* ref; const char* goal; } pairs[] = {
            {"eigenSym", "dsyev", "1.5"}, {"hermitianEigen", "zheev", "2"}};
        for (const auto& p : pairs) {
            const double a = get(g_seconds, p.ours), b = get(g_seconds, p.ref);
            const double ac = get(g_cpu, p.ours), bc = get(g_cpu, p.ref);
            if (a > 0 && b > 0)
                std::printf("  n = %4s  %-14s %9.3f s  %-5s %9.3f s  ratio %.2f (CPU %.2f; goal <= %s at 3432)\n", n,
                            p.ours, a, p.ref, b, a / b, bc > 0 ? ac / bc : 0.0, p.goal);
        }
    }
#endif
    std::printf("\nOurs on 1 and 8 threads against OpenBLAS on one thread (wall seconds):\n");
    for (const char* n : {"364", "1001", "3432"}) {
        auto get = [&](const std::string& k) {
            auto it = g_seconds.find(k);
            return it == g_seconds.end() ? 0.0 : it->second;
        };
        const struct { const char* ours; const char* ref; } pairs[] = {{"eigenSym", "openblas_dsyevd"},
                                                                        {"hermitianEigen", "openblas_zheevr"}};
        for (const auto& p : pairs) {
            const std::string sn = n;
            const double a1 = get(std::string(p.ours) + "/" + sn), a8 = get(std::string(p.ours) + "/" + sn + "/t8");
            const double b = get(std::string(p.ref) + "/" + sn);
            if (a1 > 0)
                std::printf("  n = %4s  %-14s 1 thread %9.3f s  8 threads %9.3f s (x%.2f)  %-16s %9.3f s\n", n,
                            p.ours, a1, a8, a8 > 0 ? a8 / a1 : 0.0, p.ref, b);
        }
    }
    return 0;
}
