// eigenparts.h - the pieces the real symmetric and the complex Hermitian eigen-solvers
// share: 4-wide vector helpers, the implicit-shift QL iteration (imtql2, EISPACK) on a
// real tridiagonal matrix with its rotation log, the ascending sort and the print-out frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "platform/vbtext.h"

// The hot loops are compiled twice: for AVX2-class processors and for the
// baseline; the loader picks the one the processor runs.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TESSALIN_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#else
#define TESSALIN_VECTOR_CLONES
#endif

#define TESSALIN_INLINE inline __attribute__((always_inline))

#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wpsabi"  // the 4-wide helpers are always inlined
typedef double v4d __attribute__((vector_size(32)));
TESSALIN_INLINE v4d load4(const double* p) {
    v4d v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
TESSALIN_INLINE void store4(double* p, const v4d& v) { __builtin_memcpy(p, &v, sizeof v); }
// 8-wide, for the kernels that also have an AVX-512 form (element by element the same
// operations as the 4-wide form; only functions of that target may use it).
typedef double v8d __attribute__((vector_size(64)));
TESSALIN_INLINE v4d loadv(const double* p, v4d*) { return load4(p); }
TESSALIN_INLINE v8d loadv(const double* p, v8d*) {
    v8d v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
template <class V>
TESSALIN_INLINE void storev(double* p, const V& v) {
    __builtin_memcpy(p, &v, sizeof v);
}
// Every lane a. (The 8-wide one as a shuffle: GCC 12 fills a constructor lane by lane.)
template <class V>
TESSALIN_INLINE V splat(double a);
template <>
TESSALIN_INLINE v4d splat<v4d>(double a) {
    return v4d{a, a, a, a};
}
template <>
TESSALIN_INLINE v8d splat<v8d>(double a) {
    const v8d first = {a};
    return __builtin_shufflevector(first, first, 0, 0, 0, 0, 0, 0, 0, 0);
}
#endif

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
// Kernels with an AVX-512 form run it when the processor has AVX-512 (F, VL, DQ, BW, CD).
#define TESSALIN_AVX512 1
#define TESSALIN_AVX512_TARGET __attribute__((target("arch=x86-64-v4")))
bool hasAvx512();
#else
#define TESSALIN_AVX512 0
#endif

namespace eigenparts {

// The QL rotations (column i, i+1 (0-based i), cosine c, sine s) in the order made,
// kept until they are applied to the eigenvector columns in row blocks.
struct RotationLog {
    explicit RotationLog(long n)
        : limit(static_cast<std::size_t>(std::max<long>(4096, std::min<long>(1L << 19, 64L * n)))) {
        col.reserve(limit);
        c.reserve(limit);
        s.reserve(limit);
    }
    // Records one rotation; true when the log is full and wants applying.
    bool add(long i, double cv, double sv) {
        col.push_back(static_cast<int>(i));
        c.push_back(cv);
        s.push_back(sv);
        return col.size() >= limit;
    }
    void clear() {
        col.clear();
        c.clear();
        s.clear();
    }
    std::size_t limit;
    std::vector<int> col;
    std::vector<double> c, s;
};

// Writes the Log Book lines "error - no convergence after 30" / "iterations for eigenvalue # l"
// when `report` is set, then throws EigenvaluesNotConverged(l).
[[noreturn]] void reportNoConvergence(long l, bool report);

// Largest |d(i)| + |e[i]|, i = 1..n: the size of the tridiagonal matrix (NaN elements aside).
double tridiagonalSize(const DArray& d, const std::vector<double>& e, long n);

// The sweeps an eigenvalue may take in each form of the convergence test below (30); tests
// lower it to make a calculation meet a matrix that does not converge.
extern int qlSweepLimit;

// Implicit QL iteration with shifts on the tridiagonal matrix d(1..n) (diagonal),
// e[2..n] (sub-diagonal, e[i] = T(i, i-1)); e[0..n] is workspace. Each rotation goes to
// rot->push(i - 1, c, s) (none when rot is null). The eigenvalues come back unordered in d.
//
// An off-diagonal element is negligible beside its two diagonal neighbours (EISPACK's
// test). Where the neighbours are themselves at the level of rounding (a cluster of
// eigenvalues at zero in a highly degenerate matrix, spin-orbit coupling alone for example)
// that test can never be met, and an eigenvalue that has not converged within 30 sweeps
// makes the iteration go on with the test against the size of the whole matrix (that of
// LAPACK's dsteqr and of EISPACK's tql2), 30 sweeps more for each eigenvalue from there.
// A matrix whose iteration converges in the first form is not touched by the second.
// An eigenvalue that converges in neither (a matrix holding NaN or infinity) stops the
// iteration: rot->flush() first, then reportNoConvergence (the Log Book lines when report
// is set), which throws.
template <class Rotations>
TESSALIN_INLINE void implicitQL(DArray& d, std::vector<double>& e, long n, double tolerance, Rotations* rot,
                                bool report) {
    const int maxSweeps = qlSweepLimit;
    if (n <= 1) return;
    for (long i = 2; i <= n; ++i) e[i - 1] = e[i];
    e[n] = 0.0;
    bool againstSize = false;  // the second form of the test is in use
    double sizeTolerance = 0.0;
    for (long l = 1; l <= n; ++l) {
        int iter = 0;
        for (;;) {
            if (iter == maxSweeps) {
                if (!againstSize) {
                    againstSize = true;
                    sizeTolerance = tolerance * tridiagonalSize(d, e, n);
                    iter = 0;
                    continue;
                }
                if (rot) rot->flush();
                reportNoConvergence(l, report);
            }
            long m = l;
            for (; m < n; ++m) {
                const double dd = std::fabs(d(m)) + std::fabs(d(m + 1));
                if (std::fabs(e[m]) <= tolerance * dd) break;
                if (againstSize && std::fabs(e[m]) <= sizeTolerance) break;
            }
            if (m == l) break;
            ++iter;
            double g = (d(l + 1) - d(l)) / (2.0 * e[l]);
            double r = std::sqrt(g * g + 1.0);  // >= 1
            g = d(m) - d(l) + e[l] / (g + (g >= 0.0 ? r : -r));
            double s = 1.0, c = 1.0, p = 0.0;
            for (long i = m - 1; i >= l; --i) {
                const double f = s * e[i];
                const double b = c * e[i];
                if (std::fabs(f) < std::fabs(g)) {
                    s = f / g;
                    r = std::sqrt(s * s + 1.0);
                    e[i + 1] = g * r;
                    c = 1.0 / r;
                    s *= c;
                } else {
                    c = g / f;
                    r = std::sqrt(c * c + 1.0);
                    e[i + 1] = f * r;
                    s = 1.0 / r;
                    c *= s;
                }
                g = d(i + 1) - p;
                r = (d(i) - g) * s + 2.0 * c * b;
                p = s * r;
                d(i + 1) = g + p;
                g = c * r - b;
                if (rot) rot->push(i - 1, c, s);
            }
            d(l) -= p;
            e[l] = g;
            e[m] = 0.0;
        }
    }
    if (rot) rot->flush();
}

// Ascending order of d(1..n) by selection sort (equal values keep their order);
// swap(i, k) exchanges the eigenvectors of positions i and k.
template <class Swap>
TESSALIN_INLINE void sortAscending(DArray& d, long n, Swap&& swap) {
    for (long i = 1; i < n; ++i) {
        long k = i;
        double pmin = d(i);
        for (long j = i + 1; j <= n; ++j)
            if (d(j) < pmin) {
                k = j;
                pmin = d(j);
            }
        if (k != i) {
            d(k) = d(i);
            d(i) = pmin;
            swap(i, k);
        }
    }
}

// A print file name other than "" or "nul:" (any case) asks for a print-out.
bool wantsPrint(const std::string& path);
// The print-out of a solve: gathered in memory, written whole at its end.
using PrintOut = std::ostringstream;
// Writes `title` to the Log Book and starts the print-out.
PrintOut openPrintOut(const std::string& path, const std::string& title);
// Writes the print-out to `path` through the atomic writer, whole or not at all (the old file
// stays), not waited for on the disk as the outputs of a run; ComputationAborted with the
// writer's message (the file and the reason) when it cannot be written.
void writePrintOut(const PrintOut& out, const std::string& path);
// One print line of a vector: "     " before every sixth element, each element as
// vb::Format(value(k), format) followed by `separator`, k = 0..n-1.
template <class Value>
std::string vectorLine(long n, Value&& value, const char* format, const char* separator) {
    std::string line;
    for (long k = 0; k < n; ++k) {
        if (k % 6 == 0) line += "     ";
        line += vb::Format(static_cast<double>(value(k)), format) + separator;
    }
    return line;
}

}  // namespace eigenparts
