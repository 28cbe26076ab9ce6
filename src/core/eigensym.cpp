// eigensym.cpp - real symmetric eigen-problem: Householder reduction (tred2, Wilkinson &
// Reinsch 1971, II/2) and the implicit-shift QL iteration (imtql2, EISPACK) with eigenvectors.
//
// Storage: the caller's column-major array. The lower triangle is mirrored into
// the upper one first, and the reduction then works on "row i of the lower
// triangle" as column i of the upper one, so every inner loop runs down a
// contiguous column. The accumulated transformation is built column by column;
// the QL rotations are recorded and applied to the
// eigenvector columns in row blocks that stay in cache (each row of the
// eigenvector matrix is transformed independently, in the same order of
// operations as a rotation applied at once).
#include "core/eigensym.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/eigenparts.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "core/workers.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

void askContinue() { askContinueMsg("Continue?"); }

void askContinueMsg(const std::string& prompt) {
    // No stops the current computation (the program itself goes on).
    if (platform::msgBox(prompt, platform::Buttons::YesNo, platform::Icon::Question, "Continue") !=
        platform::Answer::Yes)
        throw ComputationAborted(prompt);
}


// Returns sum_k x(k) u(k) over k < m and adds a x(k) to p(k) on the way.
TESSALIN_INLINE double dotAxpy(const double* __restrict x, const double* __restrict u, double* __restrict p,
                               double a, long m) {
    long k = 0;
    double dot = 0.0;
#if defined(__GNUC__)
    v4d acc = {0, 0, 0, 0};
    const v4d av = {a, a, a, a};
    for (; k + 4 <= m; k += 4) {
        const v4d xv = load4(x + k);
        acc += xv * load4(u + k);
        store4(p + k, load4(p + k) + xv * av);
    }
    dot = (acc[0] + acc[1]) + (acc[2] + acc[3]);
#endif
    for (; k < m; ++k) {
        dot += x[k] * u[k];
        p[k] += x[k] * a;
    }
    return dot;
}

// sum_k x(k) y(k), k < m.
TESSALIN_INLINE double dotOf(const double* __restrict x, const double* __restrict y, long m) {
    long k = 0;
    double dot = 0.0;
#if defined(__GNUC__)
    v4d acc = {0, 0, 0, 0};
    for (; k + 4 <= m; k += 4) acc += load4(x + k) * load4(y + k);
    dot = (acc[0] + acc[1]) + (acc[2] + acc[3]);
#endif
    for (; k < m; ++k) dot += x[k] * y[k];
    return dot;
}

// c(k) += a v(k), k < m.
TESSALIN_INLINE void axpyOf(double* __restrict c, const double* __restrict v, double a, long m) {
    long k = 0;
#if defined(__GNUC__)
    const v4d av = {a, a, a, a};
    for (; k + 4 <= m; k += 4) store4(c + k, load4(c + k) + av * load4(v + k));
#endif
    for (; k < m; ++k) c[k] += a * v[k];
}

// c(k) += a v(k), then returns sum_k c(k) u(k) of the new values, k < m.
TESSALIN_INLINE double axpyDot(double* __restrict c, const double* __restrict v, double a,
                               const double* __restrict u, long m) {
    long k = 0;
    double dot = 0.0;
#if defined(__GNUC__)
    const v4d av = {a, a, a, a};
    v4d acc = {0, 0, 0, 0};
    for (; k + 4 <= m; k += 4) {
        const v4d cv = load4(c + k) + av * load4(v + k);
        store4(c + k, cv);
        acc += cv * load4(u + k);
    }
    dot = (acc[0] + acc[1]) + (acc[2] + acc[3]);
#endif
    for (; k < m; ++k) {
        c[k] += a * v[k];
        dot += c[k] * u[k];
    }
    return dot;
}

// With x = column j of the block (rows k < m = j): x(k) -= fj q(k) + gj u(k) (the
// pending rank-two update), then p(k) += x(k) c(j); returns sum_k x(k) c(k).
TESSALIN_INLINE double updateDotAxpy(double* __restrict x, const double* __restrict u, const double* __restrict q,
                                     double fj, double gj, const double* __restrict c, double* __restrict p,
                                     long m) {
    const double a = c[m];
    long k = 0;
    double dot = 0.0;
#if defined(__GNUC__)
    const v4d fv = {fj, fj, fj, fj}, gv = {gj, gj, gj, gj}, av = {a, a, a, a};
    v4d acc = {0, 0, 0, 0};
    for (; k + 4 <= m; k += 4) {
        const v4d xv = load4(x + k) - (fv * load4(q + k) + gv * load4(u + k));
        store4(x + k, xv);
        acc += xv * load4(c + k);
        store4(p + k, load4(p + k) + xv * av);
    }
    dot = (acc[0] + acc[1]) + (acc[2] + acc[3]);
#endif
    for (; k < m; ++k) {
        x[k] -= fj * q[k] + gj * u[k];
        dot += x[k] * c[k];
        p[k] += x[k] * a;
    }
    return dot;
}

namespace {

constexpr double kTolerance = 1e-13;  // relative size of a negligible off-diagonal element
// The rotations of the QL sweeps, applied to the eigenvector columns in row blocks.
class RotationQueue {
public:
    RotationQueue(double* z, long ld, long n) : z_(z), ld_(ld), n_(n), log_(n) {}
    // Rotation of columns i and i+1 (0-based i): with f = z(k, i+1),
    // z(k, i+1) = s z(k, i) + c f and z(k, i) = c z(k, i) - s f.
    void push(long i, double c, double s) {
        if (log_.add(i, c, s)) flush();
    }
    void flush() {
        const std::size_t nr = log_.col.size();
        if (nr == 0) return;
        // Rows are independent: the parts take whole 16-row blocks.
        const int parts = solverThreadsFor(n_);
        runParts(parts, [&](int p) {
            long r0, r1;
            partRange(n_, 16, parts, p, r0, r1);
            if (r0 < r1) applyRows(r0, r1);
        });
        log_.clear();
    }

private:
    // The logged rotations applied to rows r0..r1-1 (r0 a multiple of 16; r1 too, or n).
    void applyRows(long r0, long r1) {
#if TESSALIN_AVX512
        if (hasAvx512()) {
            applyRowsWide(r0, r1);
            return;
        }
#endif
        applyRowsNarrow(r0, r1);
    }
    TESSALIN_VECTOR_CLONES void applyRowsNarrow(long r0, long r1) {
#if defined(__GNUC__)
        r0 = rotateRowBlocks<v4d, 4>(z_, ld_, log_, r0, r1);
#endif
        rotateRest(z_, ld_, log_, r0, r1);
    }
#if TESSALIN_AVX512
    // Blocks of 32 rows first (each pass over the log serves twice the rows), then one of
    // 16 where it fits.
    TESSALIN_AVX512_TARGET void applyRowsWide(long r0, long r1) {
        r0 = rotateRowBlocks<v8d, 4>(z_, ld_, log_, r0, r1);
        r0 = rotateRowBlocks<v8d, 2>(z_, ld_, log_, r0, r1);
        rotateRest(z_, ld_, log_, r0, r1);
    }
#endif

#if defined(__GNUC__)
    // Blocks of Q vectors of rows from r0 on while a whole block fits; returns where they end.
    // The column that the next rotation of a sweep shares with this one stays in registers.
    template <class V, int Q>
    TESSALIN_INLINE static long rotateRowBlocks(double* z, long ld, const eigenparts::RotationLog& log, long r0,
                                                long r1) {
        constexpr long kLanes = sizeof(V) / sizeof(double);
        constexpr long kRows = Q * kLanes;
        const std::size_t nr = log.col.size();
        for (; r0 + kRows <= r1; r0 += kRows) {
            V cv[Q] = {};
            long carried = -1;
            for (std::size_t t = 0; t < nr; ++t) {
                const long i = log.col[t];
                double* xp = z + static_cast<std::size_t>(i) * ld + r0;
                double* yp = xp + ld;
                V xv[Q], yv[Q];
                for (int q = 0; q < Q; ++q) {
                    xv[q] = (carried == i) ? cv[q] : loadv(xp + kLanes * q, static_cast<V*>(nullptr));
                    yv[q] = (carried == i + 1) ? cv[q] : loadv(yp + kLanes * q, static_cast<V*>(nullptr));
                }
                if (carried >= 0 && carried != i && carried != i + 1) {
                    double* cp = z + static_cast<std::size_t>(carried) * ld + r0;
                    for (int q = 0; q < Q; ++q) storev(cp + kLanes * q, cv[q]);
                }
                const V c4 = splat<V>(log.c[t]), s4 = splat<V>(log.s[t]);
                for (int q = 0; q < Q; ++q) {
                    storev(yp + kLanes * q, s4 * xv[q] + c4 * yv[q]);
                    cv[q] = c4 * xv[q] - s4 * yv[q];
                }
                carried = i;
            }
            if (carried >= 0) {
                double* cp = z + static_cast<std::size_t>(carried) * ld + r0;
                for (int q = 0; q < Q; ++q) storev(cp + kLanes * q, cv[q]);
            }
        }
        return r0;
    }
#endif
    // The rows left after the vector blocks, at most 16 at a time.
    TESSALIN_INLINE static void rotateRest(double* z, long ld, const eigenparts::RotationLog& log, long r0, long r1) {
        const std::size_t nr = log.col.size();
        for (; r0 < r1; r0 += 16) {
            const long m = std::min(16L, r1 - r0);
            for (std::size_t t = 0; t < nr; ++t) {
                double* __restrict x = z + static_cast<std::size_t>(log.col[t]) * ld + r0;
                double* __restrict y = x + ld;
                const double c = log.c[t], s = log.s[t];
                for (long k = 0; k < m; ++k) {
                    const double f = y[k];
                    y[k] = s * x[k] + c * f;
                    x[k] = c * x[k] - s * f;
                }
            }
        }
    }

    double* z_;
    long ld_, n_;
    eigenparts::RotationLog log_;
};

// The reflectors `act` of a group (u and v = u / hv(i) in ubuf, vbuf from row i0 on)
// applied to the columns jb..je-1 of Q (1-based; jb = 1 + a multiple of kCols), in blocks
// of kCols columns.
constexpr long kCols = 16;
TESSALIN_VECTOR_CLONES
void applyReflectorGroup(double* A, long ld, long n, const std::vector<long>& act, long i0, const double* ubuf,
                         const double* vbuf, long jb, long je) {
    double gcol[kCols];
    bool started[kCols];
    for (long j0 = jb; j0 < je; j0 += kCols) {
        const long j1 = std::min(je, j0 + kCols);
        for (long jj = 0; jj < j1 - j0; ++jj) started[jj] = false;
        for (std::size_t a = 0; a < act.size(); ++a) {
            const long i = act[a], l = i - 1;
            const double* u = &ubuf[(i - i0) * n];
            const double* v = &vbuf[(i - i0) * n];
            const bool last = (a + 1 == act.size());
            const long inext = last ? 0 : act[a + 1];
            const double* un = last ? nullptr : &ubuf[(inext - i0) * n];
            for (long j = j0; j < std::min(j1, i); ++j) {
                double* col = A + (j - 1) * ld;
                const long jj = j - j0;
                if (!started[jj]) {
                    gcol[jj] = dotOf(u, col, l);
                    started[jj] = true;
                }
                if (last) {
                    axpyOf(col, v, -gcol[jj], l);
                } else {
                    // Apply this reflector and form u(next) . Q(., j) in the same sweep.
                    double g = axpyDot(col, v, -gcol[jj], un, l);
                    g += dotOf(un + l, col + l, inext - 1 - l);
                    gcol[jj] = g;
                }
            }
        }
    }
}

void printOut(const std::string& path, const double* z, long ld, const DArray& d, long n) {
    eigenparts::PrintOut out = eigenparts::openPrintOut(path, "Eigenvalues print out###");
    out << vb::PrintLine().text("eigenvalue").zone().text("eigenvector").str() << "\r\n";
    for (long k = 1; k <= n; ++k) {
        out << vb::PrintLine().number(static_cast<double>(k)).text("  ").number(d(k)).zone().number(d(k) - d(1)).str()
            << "\r\n";
        const double* col = z + (k - 1) * ld;
        out << eigenparts::vectorLine(n, [col](long i) { return col[i]; }, "##0.0000000", "   ") << "\r\n";
    }
    eigenparts::writePrintOut(out, path);
}

}  // namespace

TESSALIN_VECTOR_CLONES
void eigenSym(DMatrix& a, DArray& d, Int16 n16, const std::string& printFile) {
    const long n = n16;
    if (n < 1) throw ComputationAborted("Eigenvalue problem of order " + std::to_string(n));
    if (a.lbound(1) > 1 || a.ubound(1) < n || a.lbound(2) > 1 || a.ubound(2) < n || d.lbound() > 1 ||
        d.ubound() < n)
        throw std::out_of_range("Subscript out of range: eigenSym arrays smaller than the order");

    double* const A = &a(1, 1);
    const long ld = a.rows();
    // S(r, c): storage; the algorithm's a(r, c) of the lower triangle is S(c, r).
    auto S = [A, ld](long r, long c) -> double& { return A[(c - 1) * ld + (r - 1)]; };

    // Mirror the lower triangle into the upper one (only the lower one is input).
    for (long j = 1; j <= n; ++j)
        for (long i = j + 1; i <= n; ++i) S(j, i) = S(i, j);

    std::vector<double> e(n + 1, 0.0), p(n + 1, 0.0), hv(n + 1, 0.0);

    // ---- Householder reduction, rows i = n .. 2 (row i of the lower triangle = column i here).
    // The rank-two update A -= u q' + q u' of a row is carried out during the
    // next row's sweep over the block, column by column just before that column
    // enters the next product A u; each element sees the same operations in the
    // same order as with the update made at once.
    std::vector<double> pu(n + 1, 0.0), pq(n + 1, 0.0), cu(n + 1, 0.0);
    bool pending = false;
    for (long i = n; i >= 2; --i) {
        const long l = i - 1;
        double* u = &S(1, i);  // u[k-1] = a(i, k)
        if (pending) {  // row i itself first (it is column i, rows 1..i, of the last update)
            const double fj = pu[i - 1], gj = pq[i - 1];
            for (long k = 0; k <= i - 1; ++k) u[k] -= fj * pq[k] + gj * pu[k];
        }
        double h = 0.0, scale = 0.0;
        bool reflect = false;
        if (l > 1) {
            for (long k = 0; k < l; ++k) scale += std::fabs(u[k]);
            if (scale == 0.0) {
                e[i] = u[l - 1];
            } else {
                for (long k = 0; k < l; ++k) {
                    u[k] /= scale;
                    h += u[k] * u[k];
                }
                const double f = u[l - 1];
                const double g = (f >= 0.0) ? -std::sqrt(h) : std::sqrt(h);
                e[i] = scale * g;
                h -= f * g;
                u[l - 1] = f - g;
                std::copy(u, u + l, cu.begin());
                std::fill(p.begin(), p.begin() + l, 0.0);
                reflect = true;
            }
        } else {
            e[i] = u[l - 1];
        }
        // One sweep over the columns of the leading l x l block (upper triangle):
        // the pending update, then p = A u.
        // (It stays on one thread: split over threads, by columns for the update and by
        // rows for the product, it reads the block twice and took longer at every order
        // measured, up to 3432.)
        for (long j = 0; j < l; ++j) {
            double* col = &S(1, j + 1);
            if (pending && reflect) {
                const double dot = updateDotAxpy(col, pu.data(), pq.data(), pu[j], pq[j], cu.data(), p.data(), j);
                col[j] -= pu[j] * pq[j] + pq[j] * pu[j];
                p[j] += dot + col[j] * cu[j];
            } else if (pending) {
                const double fj = pu[j], gj = pq[j];
                for (long k = 0; k <= j; ++k) col[k] -= fj * pq[k] + gj * pu[k];
            } else if (reflect) {
                const double dot = dotAxpy(col, cu.data(), p.data(), cu[j], j);
                p[j] += dot + col[j] * cu[j];
            }
        }
        pending = false;
        if (reflect) {
            const double rh = 1.0 / h;
            double f = 0.0;
            for (long j = 0; j < l; ++j) {
                p[j] *= rh;
                f += p[j] * cu[j];
            }
            const double hh = f / (h + h);
            for (long j = 0; j < l; ++j) {
                pq[j] = p[j] - hh * cu[j];
                pu[j] = cu[j];
            }
            pending = true;
            for (long k = 0; k < l; ++k) u[k] *= scale;
            hv[i] = scale * scale * h;  // a(k, i) = a(i, k) / hv(i): the stored Householder column
        }
        d(i) = h;
    }
    d(1) = 0.0;
    e[1] = 0.0;

    // ---- Accumulation of the transformations: Q = P(n) ... P(2), built in the
    // leading block of the array while the reflector of row i still sits in
    // column i (rows 1..i-1). Q is held as it stands (the columns of Q are the
    // eigenvector columns later), and each column of Q is transformed on its
    // own: Q(., j) -= v (u . Q(., j)) for the reflectors i > j in order. The
    // reflectors are taken in groups (copied out first) and applied to blocks
    // of columns that stay in cache.
    {
        constexpr long kGroup = 32;
        std::vector<double> ubuf(static_cast<std::size_t>(kGroup) * n), vbuf(static_cast<std::size_t>(kGroup) * n);
        std::vector<long> act;  // active reflectors of the group (their i)
        for (long i0 = 1; i0 <= n; i0 += kGroup) {
            const long i1 = std::min(n + 1, i0 + kGroup);
            act.clear();
            for (long i = i0; i < i1; ++i) {
                const long l = i - 1;
                const long t = i - i0;
                if (d(i) != 0.0) {
                    act.push_back(i);
                    const double* u = &S(1, i);
                    const double rv = 1.0 / hv[i];
                    for (long k = 0; k < l; ++k) {
                        ubuf[t * n + k] = u[k];
                        vbuf[t * n + k] = u[k] * rv;
                    }
                }
                d(i) = S(i, i);
                S(i, i) = 1.0;
                for (long j = 1; j <= l; ++j) {
                    S(j, i) = 0.0;
                    S(i, j) = 0.0;
                }
            }
            if (act.empty()) continue;
            // Columns are independent: the parts take whole blocks of kCols columns.
            const long maxCol = act.back() - 1;
            const int parts = solverThreadsFor(n);
            runParts(parts, [&](int p) {
                long b, e;
                partRange(maxCol, kCols, parts, p, b, e);
                if (b < e) applyReflectorGroup(A, ld, n, act, i0, ubuf.data(), vbuf.data(), 1 + b, 1 + e);
            });
        }
    }

    // ---- Implicit QL iteration.
    {
        RotationQueue rot(A, ld, n);
        eigenparts::implicitQL(d, e, n, kTolerance, &rot, true);
    }

    // ---- Ascending order (selection sort; equal values keep their order).
    eigenparts::sortAscending(d, n, [A, ld, n](long i, long k) {
        std::swap_ranges(A + (i - 1) * ld, A + (i - 1) * ld + n, A + (k - 1) * ld);
    });

    if (eigenparts::wantsPrint(printFile)) printOut(printFile, A, ld, d, n);
}
