// eigenparts.cpp - the library drivers, the basis of the returned eigenvectors, the
// no-convergence report and the print-out frame shared by eigenSym and hermitianEigen.
#include "core/eigenparts.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "core/eigensym.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "platform/atomicfile.h"

extern "C" {
// LAPACK (Fortran calling convention: every argument by address, the lengths of the character
// arguments at the end) and OpenBLAS's own calls.
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w, double* work,
             const int* lwork, int* iwork, const int* liwork, int* info, std::size_t, std::size_t);
void dsyevr_(const char* jobz, const char* range, const char* uplo, const int* n, double* a, const int* lda,
             const double* vl, const double* vu, const int* il, const int* iu, const double* abstol, int* m,
             double* w, double* z, const int* ldz, int* isuppz, double* work, const int* lwork, int* iwork,
             const int* liwork, int* info, std::size_t, std::size_t, std::size_t);
void zheevd_(const char* jobz, const char* uplo, const int* n, eigenparts::cplx* a, const int* lda, double* w,
             eigenparts::cplx* work, const int* lwork, double* rwork, const int* lrwork, int* iwork,
             const int* liwork, int* info, std::size_t, std::size_t);
void zheevr_(const char* jobz, const char* range, const char* uplo, const int* n, eigenparts::cplx* a,
             const int* lda, const double* vl, const double* vu, const int* il, const int* iu, const double* abstol,
             int* m, double* w, eigenparts::cplx* z, const int* ldz, int* isuppz, eigenparts::cplx* work,
             const int* lwork, double* rwork, const int* lrwork, int* iwork, const int* liwork, int* info,
             std::size_t, std::size_t, std::size_t);
void openblas_set_num_threads(int);
char* openblas_get_config(void);
char* openblas_get_corename(void);
}

namespace eigenparts {

bool failingSolves = false;

namespace {

// Every solve runs on the calling thread alone: the program's workers run solves side by
// side, and a solve's result never depends on how many threads the library would take.
void oneLibraryThread() {
    static std::once_flag once;
    std::call_once(once, [] { openblas_set_num_threads(1); });
}

// The drivers by order, from bench_eigen (one thread, CPU time and working storage): the
// real solver takes dsyevd below kSymmetricRrrOrder and dsyevr from there; the complex one
// zheevd below kHermitianRrrOrder and zheevr from there. dsyevd took 0.75-0.9 of dsyevr's
// time at 364 and 1001, but 1.1 at 3432, where its working storage (2 n^2 Doubles, 180 MB,
// against dsyevr's n^2) also raised a whole run's peak by 75 %; zheevr took 0.85 of zheevd's
// time, with half the storage and the vectors written straight into the caller's array, at
// every order.
constexpr long kSymmetricRrrOrder = 2000;
constexpr long kHermitianRrrOrder = 0;

inline bool finite(double x) { return std::isfinite(x); }
inline bool finite(const cplx& x) { return std::isfinite(x.real()) && std::isfinite(x.imag()); }
inline double mag2(double x) { return x * x; }
inline double mag2(const cplx& x) { return std::norm(x); }
inline double conjOf(double x) { return x; }
inline cplx conjOf(const cplx& x) { return std::conj(x); }
// x / |x| (1 for 0).
inline double unitOf(double x) { return x < 0.0 ? -1.0 : 1.0; }
inline cplx unitOf(const cplx& x) {
    const double a = std::abs(x);
    return a == 0.0 ? cplx(1.0, 0.0) : x / a;
}

// Parts of a unit vector's component below 1e-14 are the rounding of the solve, whose sign
// the kernel decides: they are made 0, so that a print-out never shows "-0.0000" for them.
constexpr double kRoundingPart = 1e-14;
inline double cleaned(double x) { return std::fabs(x) < kRoundingPart ? 0.0 : x; }
inline cplx cleaned(const cplx& x) { return cplx(cleaned(x.real()), cleaned(x.imag())); }

// The first index k < n with weight(k) within 1e-8 of the largest (-1 when all are 0).
template <class Weight>
long firstOfTheLargest(long n, Weight&& weight) {
    double top = 0.0;
    for (long k = 0; k < n; ++k) top = std::max(top, weight(k));
    if (!(top > 0.0)) return -1;
    const double floor = top * (1.0 - 1e-8);
    for (long k = 0; k < n; ++k)
        if (weight(k) >= floor) return k;
    return -1;
}

// Columns c0..c1-1 of v (one set of equal eigenvalues) turned into the basis made from their
// projector: column c0 + t is the normalised projection, within the columns not yet taken,
// of the unit vector of the row with the largest weight there, so that its component in that
// row is real and positive and the later columns have none. Each step is a Householder
// reflection of the remaining columns.
template <class T>
void settleSet(T* v, long ld, long n, long c0, long c1) {
    std::vector<double> weight(static_cast<std::size_t>(n));
    std::vector<T> w(static_cast<std::size_t>(c1 - c0));
    for (long cs = c0; cs + 1 < c1; ++cs) {
        const long p = c1 - cs;
        for (long k = 0; k < n; ++k) {
            double s = 0.0;
            for (long c = 0; c < p; ++c) s += mag2(v[(cs + c) * ld + k]);
            weight[static_cast<std::size_t>(k)] = s;
        }
        const long ks = firstOfTheLargest(n, [&](long k) { return weight[static_cast<std::size_t>(k)]; });
        if (ks < 0) return;
        const double norm = std::sqrt(weight[static_cast<std::size_t>(ks)]);
        for (long c = 0; c < p; ++c) w[static_cast<std::size_t>(c)] = conjOf(v[(cs + c) * ld + ks]);
        const T ph = unitOf(w[0]);
        w[0] += ph * norm;
        double ww = 0.0;
        for (long c = 0; c < p; ++c) ww += mag2(w[static_cast<std::size_t>(c)]);
        if (!(ww > 0.0)) continue;
        const double two = 2.0 / ww;
        for (long k = 0; k < n; ++k) {
            T s = T(0.0);
            for (long c = 0; c < p; ++c) s += v[(cs + c) * ld + k] * w[static_cast<std::size_t>(c)];
            const T coef = two * s;
            for (long c = 0; c < p; ++c) v[(cs + c) * ld + k] -= coef * conjOf(w[static_cast<std::size_t>(c)]);
            v[cs * ld + k] *= -ph;
        }
        v[cs * ld + ks] = T(norm);
        for (long c = 1; c < p; ++c) v[(cs + c) * ld + ks] = T(0.0);
    }
}

}  // namespace

template <class T>
long firstNonFiniteRow(const T* a, long ld, long n) {
    long first = 0;
    for (long j = 0; j < n; ++j)
        for (long i = j; i < n; ++i) {
            const T x = a[j * ld + i];
            if (!finite(x) && (first == 0 || i + 1 < first)) first = i + 1;
        }
    return first;
}
template long firstNonFiniteRow<double>(const double*, long, long);
template long firstNonFiniteRow<cplx>(const cplx*, long, long);

long symmetricSolve(double* a, long ld, long n, double* w) {
    oneLibraryThread();
    const int N = static_cast<int>(n), lda = static_cast<int>(ld);
    int info = 0;
    if (n < kSymmetricRrrOrder) {
        int lwork = -1, liwork = -1, iq = 0;
        double q = 0.0;
        dsyevd_("V", "L", &N, a, &lda, w, &q, &lwork, &iq, &liwork, &info, 1, 1);
        if (info != 0) return info;
        lwork = static_cast<int>(q);
        liwork = iq;
        std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
        std::vector<int> iwork(static_cast<std::size_t>(std::max(liwork, 1)));
        dsyevd_("V", "L", &N, a, &lda, w, work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
        // dsyevd names the failing submatrix as i (n + 1) + j: rows and columns i .. j.
        return info > 0 ? std::max(1, std::min(N, info / (N + 1) > 0 ? info / (N + 1) : info)) : info;
    }
    std::vector<double> z(static_cast<std::size_t>(n) * n);
    std::vector<int> isuppz(static_cast<std::size_t>(2 * n));
    const double vl = 0.0, vu = 0.0, abstol = 0.0;
    const int il = 0, iu = 0;
    int m = 0, lwork = -1, liwork = -1, iq = 0;
    double q = 0.0;
    dsyevr_("V", "A", "L", &N, a, &lda, &vl, &vu, &il, &iu, &abstol, &m, w, z.data(), &N, isuppz.data(), &q, &lwork,
            &iq, &liwork, &info, 1, 1, 1);
    if (info != 0) return info;
    lwork = static_cast<int>(q);
    liwork = iq;
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    std::vector<int> iwork(static_cast<std::size_t>(std::max(liwork, 1)));
    dsyevr_("V", "A", "L", &N, a, &lda, &vl, &vu, &il, &iu, &abstol, &m, w, z.data(), &N, isuppz.data(), work.data(),
            &lwork, iwork.data(), &liwork, &info, 1, 1, 1);
    if (info != 0) return info > 0 ? std::min(N, info) : info;
    for (long j = 0; j < n; ++j) std::copy(z.begin() + j * n, z.begin() + (j + 1) * n, a + j * ld);
    return 0;
}

long hermitianSolve(cplx* a, long n, double* w, cplx* z) {
    oneLibraryThread();
    const int N = static_cast<int>(n);
    const char* jobz = z ? "V" : "N";
    int info = 0;
    if (n < kHermitianRrrOrder) {
        int lwork = -1, lrwork = -1, liwork = -1, iq = 0;
        cplx q;
        double rq = 0.0;
        zheevd_(jobz, "L", &N, a, &N, w, &q, &lwork, &rq, &lrwork, &iq, &liwork, &info, 1, 1);
        if (info != 0) return info;
        lwork = static_cast<int>(q.real());
        lrwork = static_cast<int>(rq);
        liwork = iq;
        std::vector<cplx> work(static_cast<std::size_t>(std::max(lwork, 1)));
        std::vector<double> rwork(static_cast<std::size_t>(std::max(lrwork, 1)));
        std::vector<int> iwork(static_cast<std::size_t>(std::max(liwork, 1)));
        zheevd_(jobz, "L", &N, a, &N, w, work.data(), &lwork, rwork.data(), &lrwork, iwork.data(), &liwork, &info, 1,
                1);
        if (info > 0) return std::max(1, std::min(N, info / (N + 1) > 0 ? info / (N + 1) : info));
        if (info == 0 && z) std::copy(a, a + static_cast<std::size_t>(n) * n, z);
        return info;
    }
    std::vector<int> isuppz(static_cast<std::size_t>(2 * n));
    const double vl = 0.0, vu = 0.0, abstol = 0.0;
    const int il = 0, iu = 0;
    int m = 0, lwork = -1, lrwork = -1, liwork = -1, iq = 0;
    cplx q, zdummy;
    double rq = 0.0;
    cplx* zp = z ? z : &zdummy;
    const int ldz = z ? N : 1;
    zheevr_(jobz, "A", "L", &N, a, &N, &vl, &vu, &il, &iu, &abstol, &m, w, zp, &ldz, isuppz.data(), &q, &lwork, &rq,
            &lrwork, &iq, &liwork, &info, 1, 1, 1);
    if (info != 0) return info;
    lwork = static_cast<int>(q.real());
    lrwork = static_cast<int>(rq);
    liwork = iq;
    std::vector<cplx> work(static_cast<std::size_t>(std::max(lwork, 1)));
    std::vector<double> rwork(static_cast<std::size_t>(std::max(lrwork, 1)));
    std::vector<int> iwork(static_cast<std::size_t>(std::max(liwork, 1)));
    zheevr_(jobz, "A", "L", &N, a, &N, &vl, &vu, &il, &iu, &abstol, &m, w, zp, &ldz, isuppz.data(), work.data(),
            &lwork, rwork.data(), &lrwork, iwork.data(), &liwork, &info, 1, 1, 1);
    return info > 0 ? std::min(N, info) : info;
}

template <class T>
void settleVectors(T* v, long ld, long n, const double* w) {
    if (n < 1) return;
    const double tol = 1e-10 * std::max(std::fabs(w[0]), std::fabs(w[n - 1]));
    for (long c0 = 0; c0 < n;) {
        long c1 = c0 + 1;
        while (c1 < n && w[c1] - w[c1 - 1] <= tol) ++c1;
        if (c1 - c0 > 1) settleSet(v, ld, n, c0, c1);
        c0 = c1;
    }
    for (long j = 0; j < n; ++j) {
        T* col = v + j * ld;
        const long k = firstOfTheLargest(n, [col](long i) { return mag2(col[i]); });
        if (k < 0) continue;
        const T turn = conjOf(unitOf(col[k]));
        for (long i = 0; i < n; ++i) col[i] = cleaned(col[i] * turn);
        col[k] = T(std::sqrt(mag2(col[k])));
    }
}
template void settleVectors<double>(double*, long, long, const double*);
template void settleVectors<cplx>(cplx*, long, long, const double*);

std::string libraryDescription() {
    std::string config = openblas_get_config() ? openblas_get_config() : "OpenBLAS";
    while (!config.empty() && config.back() == ' ') config.pop_back();
    const char* core = openblas_get_corename();
    return config + ", kernel " + (core ? std::string(core) : std::string("unknown"));
}

void reportNoConvergence(long l, bool report) {
    if (report) {
        linePRINT("error - no convergence after 30");
        linePRINT("iterations for eigenvalue # " + vb::CStr(static_cast<double>(l)));
    }
    throw EigenvaluesNotConverged(l);
}
bool wantsPrint(const std::string& path) { return !path.empty() && vb::LCase(path) != "nul:"; }

PrintOut openPrintOut(const std::string& path, const std::string& title) {
    (void)path;
    linePRINT(title);
    return PrintOut();
}

void writePrintOut(const PrintOut& out, const std::string& path) {
    if (const std::string why = platform::writeFileAtomically(path, out.str(), platform::Durability::Rewritable); !why.empty())
        throw ComputationAborted(why);
}

}  // namespace eigenparts
