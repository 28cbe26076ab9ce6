// hermitianeigen.cpp - complex Hermitian eigen-problem: Householder reduction to a real
// tridiagonal matrix (htridi), implicit QL (imtql2) and back-transformation (htribk), EISPACK.
//
// The packed matrix keeps Re H(i, k), k < i, in column i above the diagonal and
// Im H(i, k) in row i left of it. Every loop of the reduction is arranged to run
// down the columns of that array (the real part is symmetric and the imaginary
// part antisymmetric, so either triangle serves as "row" or "column"). The QL
// rotations act on the real start vectors, held compactly in the first half of
// each eigenvector column and applied in cached row blocks; the back-
// transformation works on blocks of eigenvector columns.
#include "core/hermitianeigen.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/eigenparts.h"
#include "core/eigensym.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "core/workers.h"
#include "platform/paths.h"
#include "platform/vbtext.h"

long hermitianEigenSpillOrder = 3500;


#if defined(__GNUC__)
typedef float v4f __attribute__((vector_size(16)));
TESSALIN_INLINE v4d load4f(const float* p) {
    v4f v;
    __builtin_memcpy(&v, p, sizeof v);
    return __builtin_convertvector(v, v4d);
}
TESSALIN_INLINE void store4f(float* p, const v4d& v) {
    const v4f f = __builtin_convertvector(v, v4f);
    __builtin_memcpy(p, &f, sizeof f);
}
#endif

// One column c of the packed block, rows r < c (the real parts Re A(r, c)):
// g += sum a(r) ur(r), gi -= sum a(r) ui(r); pr(r) += a(r) urc, pi(r) -= a(r) uic.
TESSALIN_INLINE void upperColumn(const double* __restrict a, const double* __restrict ur, const double* __restrict ui,
                                 double* __restrict pr, double* __restrict pi, double urc, double uic, long m,
                                 double& g, double& gi) {
    long r = 0;
#if defined(__GNUC__)
    v4d ag = {0, 0, 0, 0}, agi = {0, 0, 0, 0};
    const v4d vr = {urc, urc, urc, urc}, vi = {uic, uic, uic, uic};
    for (; r + 4 <= m; r += 4) {
        const v4d av = load4(a + r);
        ag += av * load4(ur + r);
        agi -= av * load4(ui + r);
        store4(pr + r, load4(pr + r) + av * vr);
        store4(pi + r, load4(pi + r) - av * vi);
    }
    g += (ag[0] + ag[1]) + (ag[2] + ag[3]);
    gi += (agi[0] + agi[1]) + (agi[2] + agi[3]);
#endif
    for (; r < m; ++r) {
        g += a[r] * ur[r];
        gi -= a[r] * ui[r];
        pr[r] += a[r] * urc;
        pi[r] -= a[r] * uic;
    }
}

// Rows r > c of column c (the imaginary parts Im A(r, c)), pointers at row c + 1:
// pr(r) += a(r) uic, pi(r) += a(r) urc; g -= sum a(r) ui(r), gi -= sum a(r) ur(r).
TESSALIN_INLINE void lowerColumn(const double* __restrict a, const double* __restrict ur, const double* __restrict ui,
                                 double* __restrict pr, double* __restrict pi, double urc, double uic, long m,
                                 double& g, double& gi) {
    long r = 0;
#if defined(__GNUC__)
    v4d ag = {0, 0, 0, 0}, agi = {0, 0, 0, 0};
    const v4d vr = {urc, urc, urc, urc}, vi = {uic, uic, uic, uic};
    for (; r + 4 <= m; r += 4) {
        const v4d av = load4(a + r);
        store4(pr + r, load4(pr + r) + av * vi);
        store4(pi + r, load4(pi + r) + av * vr);
        ag += av * load4(ui + r);
        agi += av * load4(ur + r);
    }
    g -= (ag[0] + ag[1]) + (ag[2] + ag[3]);
    gi -= (agi[0] + agi[1]) + (agi[2] + agi[3]);
#endif
    for (; r < m; ++r) {
        pr[r] += a[r] * uic;
        pi[r] += a[r] * urc;
        g -= a[r] * ui[r];
        gi -= a[r] * ur[r];
    }
}

// The sums of upperColumn and lowerColumn alone (the same lanes, the same order), for the
// threaded product where each part scatters into its own rows.
TESSALIN_INLINE void upperDot(const double* __restrict a, const double* __restrict ur, const double* __restrict ui,
                              long m, double& g, double& gi) {
    long r = 0;
#if defined(__GNUC__)
    v4d ag = {0, 0, 0, 0}, agi = {0, 0, 0, 0};
    for (; r + 4 <= m; r += 4) {
        const v4d av = load4(a + r);
        ag += av * load4(ur + r);
        agi -= av * load4(ui + r);
    }
    g += (ag[0] + ag[1]) + (ag[2] + ag[3]);
    gi += (agi[0] + agi[1]) + (agi[2] + agi[3]);
#endif
    for (; r < m; ++r) {
        g += a[r] * ur[r];
        gi -= a[r] * ui[r];
    }
}

TESSALIN_INLINE void lowerDot(const double* __restrict a, const double* __restrict ur, const double* __restrict ui,
                              long m, double& g, double& gi) {
    long r = 0;
#if defined(__GNUC__)
    v4d ag = {0, 0, 0, 0}, agi = {0, 0, 0, 0};
    for (; r + 4 <= m; r += 4) {
        const v4d av = load4(a + r);
        ag += av * load4(ui + r);
        agi += av * load4(ur + r);
    }
    g -= (ag[0] + ag[1]) + (ag[2] + ag[3]);
    gi -= (agi[0] + agi[1]) + (agi[2] + agi[3]);
#endif
    for (; r < m; ++r) {
        g -= a[r] * ui[r];
        gi -= a[r] * ur[r];
    }
}

namespace {

constexpr double kTolerance = 1e-14;

// Rotations of the QL sweeps on the Single start vectors (column stride ld floats).
class SingleRotationQueue {
public:
    SingleRotationQueue(float* z, long ld, long n) : z_(z), ld_(ld), n_(n), log_(n) {}
    void push(long i, double c, double s) {
        if (log_.add(i, c, s)) flush();
    }
    // With t = z(k, i+1): z(k, i+1) = s z(k, i) + c t; z(k, i) = c z(k, i) - s t,
    // in double precision, stored as Single.
    void flush() {
        const std::size_t nr = log_.col.size();
        if (nr == 0) return;
        // Row blocks of about 256 KB across all columns, so the block stays in cache;
        // rows are independent, so the parts take whole blocks.
        const long kRows = std::clamp<long>((65536 / std::max<long>(n_, 1)) / 8 * 8, 32, 128);
        const int parts = solverThreadsFor(n_);
        runParts(parts, [&](int p) {
            long r0, r1;
            partRange(n_, kRows, parts, p, r0, r1);
            if (r0 < r1) applyRows(r0, r1, kRows);
        });
        log_.clear();
    }

private:
    TESSALIN_VECTOR_CLONES void applyRows(long rb, long re, long kRows) {
        const std::size_t nr = log_.col.size();
        for (long r0 = rb; r0 < re; r0 += kRows) {
            const long m = std::min(kRows, re - r0);
            for (std::size_t t = 0; t < nr; ++t) {
                float* __restrict x = z_ + static_cast<std::size_t>(log_.col[t]) * ld_ + r0;
                float* __restrict y = x + ld_;
                const double c = log_.c[t], s = log_.s[t];
                for (long k = 0; k < m; ++k) {
                    const double xv = x[k], tv = y[k];
                    y[k] = static_cast<float>(s * xv + c * tv);
                    x[k] = static_cast<float>(c * xv - s * tv);
                }
            }
        }
    }

private:
    float* z_;
    long ld_, n_;
    eigenparts::RotationLog log_;
};

// The spill file of the reduced matrix: a new file of its own in the temporary folder (made
// exclusively, so that nobody else's file or link is ever written), removed when the call ends,
// however it ends. Where none can be made the calculation stops with its reason.
class SpillFile {
public:
    SpillFile() {
        try {
            path_ = platform::tempFilePath("~HEIGEN");
        } catch (...) {
            path_.clear();
        }
        if (path_.empty()) throw ComputationAborted("Cannot create a temporary file in the temporary folder");
    }
    ~SpillFile() {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Reads blank- and line-separated numbers one after another.
class NumberReader {
public:
    explicit NumberReader(const std::string& path) : in_(path, std::ios::binary) {
        if (!in_) throw ComputationAborted("Cannot read the temporary file " + path);
    }
    double next() {
        for (;;) {
            while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\r' || line_[pos_] == '\t')) ++pos_;
            if (pos_ < line_.size()) break;
            if (!std::getline(in_, line_)) throw ComputationAborted("Temporary file of the eigen-solver is short");
            pos_ = 0;
        }
        double v = 0.0;
        const char* b = line_.data() + pos_;
        const char* e = line_.data() + line_.size();
        if (*b == '+') ++b;
        auto res = std::from_chars(b, e, v);
        if (res.ec != std::errc()) throw ComputationAborted("Temporary file of the eigen-solver is unreadable");
        pos_ = static_cast<std::size_t>(res.ptr - line_.data());
        return v;
    }

private:
    std::ifstream in_;
    std::string line_;
    std::size_t pos_ = 0;
};

// The Householder transformation of one reduced row applied to the eigenvector
// columns j0..j1-1 (0-based), (re, im) pairs of Singles: with 1/h = q,
// s = q sum_k (zr ar - zi ai), si = q sum_k (zi ar + zr ai); then
// zr -= ar s + ai si and zi -= ar si - ai s. ab holds ar(k) twice, bb ai(k) twice.
TESSALIN_VECTOR_CLONES
void applyHouseholderRow(float* Z, long zld, long l, double q, const double* __restrict ab,
                         const double* __restrict bb, long j0, long j1) {
    for (long j = j0; j < j1; ++j) {
        float* __restrict z = Z + j * zld;
        const long m = 2 * l;
        long k = 0;
        double s = 0.0, si = 0.0;
#if defined(__GNUC__)
        v4d aa = {0, 0, 0, 0}, ba = {0, 0, 0, 0};
        for (; k + 4 <= m; k += 4) {
            const v4d zv = load4f(z + k);
            aa += zv * load4(ab + k);  // (zr ar, zi ar)
            ba += zv * load4(bb + k);  // (zr ai, zi ai)
        }
        s = (aa[0] + aa[2]) - (ba[1] + ba[3]);
        si = (aa[1] + aa[3]) + (ba[0] + ba[2]);
#endif
        for (; k < m; k += 2) {
            const double zr = z[k], zi = z[k + 1];
            s += zr * ab[k] - zi * bb[k];
            si += zi * ab[k] + zr * bb[k];
        }
        s *= q;
        si *= q;
        k = 0;
#if defined(__GNUC__)
        const v4d s1 = {s, si, s, si}, s2 = {si, -s, si, -s};
        for (; k + 4 <= m; k += 4) {
            const v4d zv = load4f(z + k);
            store4f(z + k, zv - load4(ab + k) * s1 - load4(bb + k) * s2);
        }
#endif
        for (; k < m; k += 2) {
            const double zr = z[k], zi = z[k + 1];
            z[k] = static_cast<float>(zr - ab[k] * s - bb[k] * si);
            z[k + 1] = static_cast<float>(zi - ab[k] * si + bb[k] * s);
        }
    }
}

// The rank-two update of the reduction on the columns c = c0..c1-1 of the leading l x l
// block: rows 1..c hold ar(c, k), k <= c (diagonal included), rows c+1..l hold ai(j, c),
// j > c; w(c) is the imaginary diagonal.
TESSALIN_VECTOR_CLONES
void rankTwoColumns(double* H, long ld, const double* ur, const double* e, const double* tau2, const double* ui,
                    const double* fiv, const double* giv, double* w, long l, long c0, long c1) {
    for (long c = c0; c < c1; ++c) {
        double* col = H + (c - 1) * ld;
        const double fj = ur[c], gj = e[c], fij = fiv[c], gij = giv[c];
        for (long k = 1; k <= c; ++k)
            col[k - 1] = col[k - 1] - fj * e[k] - gj * ur[k] + fij * tau2[k] + gij * ui[k];
        w[c] = w[c] - fj * tau2[c] - gj * ui[c] - fij * e[c] - gij * ur[c];
        const double t2k = tau2[c], uik = ui[c], ek = e[c], urk = ur[c];
        for (long j = c + 1; j <= l; ++j)
            col[j - 1] = col[j - 1] - ur[j] * t2k - e[j] * uik - fiv[j] * ek - giv[j] * urk;
    }
}

// Rows rb..re-1 of p = A conj(u) over the leading l x l block of the packed array, in the
// order of the one-thread loop: for each column c the rows above it, then the column's own
// sums (row c), then the rows below it.
TESSALIN_VECTOR_CLONES
void productRows(const double* H, long ld, const double* ur, const double* ui, const double* w, double* __restrict pr,
                 double* __restrict pi, long l, long rb, long re) {
    if (rb >= re) return;
    for (long c = 1; c <= l; ++c) {
        const double* col = H + (c - 1) * ld;   // col[k - 1] = packed (k, c)
        const double urc = ur[c], uic = ui[c];
        // Rows r < c: pr(r) += Re A(r, c) urc, pi(r) -= Re A(r, c) uic.
        const long ue = std::min(re, c);
        for (long r = rb; r < ue; ++r) {
            pr[r] += col[r - 1] * urc;
            pi[r] -= col[r - 1] * uic;
        }
        if (c >= rb && c < re) {
            double gr = 0.0, gi = 0.0;
            upperDot(col, ur + 1, ui + 1, c - 1, gr, gi);
            gr += col[c - 1] * urc + w[c] * uic;
            gi += -col[c - 1] * uic + w[c] * urc;
            lowerDot(col + c, ur + c + 1, ui + c + 1, l - c, gr, gi);
            pr[c] += gr;
            pi[c] += gi;
        }
        // Rows r > c: pr(r) += Im A(r, c) uic, pi(r) += Im A(r, c) urc.
        for (long r = std::max(rb, c + 1); r < re; ++r) {
            pr[r] += col[r - 1] * uic;
            pi[r] += col[r - 1] * urc;
        }
    }
}

void printOut(const std::string& path, const Array3<Single>& z, const DArray& d, long n) {
    eigenparts::PrintOut out = eigenparts::openPrintOut(path, "Eigenvalues and eigenvectors  print out ##");
    out << "\r\n" << vb::PrintLine().text("eigenvalue").zone().text("eigenvector").str() << "\r\n";
    for (long j = 1; j <= n; ++j) {
        out << vb::PrintLine()
                   .text("Statevector: ")
                   .number(static_cast<double>(j))
                   .text("  ")
                   .number(d(j))
                   .zone()
                   .number(d(j) - d(1))
                   .str()
            << "\r\n";
        for (int part = 1; part <= 2; ++part)
            out << eigenparts::vectorLine(n, [&z, part, j](long k) { return z(part, k + 1, j); }, "#0.0000000", " ")
                << "\r\n";
    }
    eigenparts::writePrintOut(out, path);
}

}  // namespace

TESSALIN_VECTOR_CLONES
void hermitianEigen(DMatrix& hmat, DArray& evalues, Array3<Single>& evectors, Int16 ndim,
                    const std::string& printpath, Int16 imode) {
    const long n = ndim;
    if (n < 1) throw ComputationAborted("Eigenvalue problem of order " + std::to_string(n));
    if (hmat.lbound(1) > 1 || hmat.ubound(1) < n || hmat.lbound(2) > 1 || hmat.ubound(2) < n ||
        evalues.lbound() > 1 || evalues.ubound() < n)
        throw std::out_of_range("Subscript out of range: hermitianEigen arrays smaller than the order");

    const bool vectors = imode <= 1;
    const bool ordered = imode <= 2;
    const bool report = imode <= 2;

    double* H = &hmat(1, 1);
    long ld = hmat.rows();
    auto M = [&H, &ld](long r, long c) -> double& { return H[(c - 1) * ld + (r - 1)]; };
    auto d = [&evalues](long i) -> double& { return evalues(i); };

    std::vector<double> e(n + 1, 0.0), tau1(n + 1, 0.0), tau2(n + 1, 0.0), w(n + 1, 0.0);
    std::vector<double> urv(n + 1, 0.0), ui(n + 1, 0.0), fiv(n + 1, 0.0), giv(n + 1, 0.0);
    double* const ur = urv.data();
    tau1[n] = 1.0;
    tau2[n] = 0.0;
    for (long i = 1; i <= n; ++i) d(i) = M(i, i);

    // ---- Reduction to real tridiagonal form (rows i = n .. 1).
    for (long i = n; i >= 1; --i) {
        const long l = i - 1;
        double h = 0.0, scale = 0.0;
        if (l < 1) {
            e[i] = 0.0;
        } else {
            double* const ur0 = &M(1, i);  // ar(i, k) = ur0[k - 1]
            for (long k = 1; k <= l; ++k) {
                ur[k] = ur0[k - 1];
                ui[k] = M(i, k);
            }
            for (long k = 1; k <= l; ++k) scale += std::fabs(ur[k]) + std::fabs(ui[k]);
            if (scale == 0.0) {
                tau1[l] = 1.0;
                tau2[l] = 0.0;
                e[i] = 0.0;
            } else {
                double q = 1.0 / scale;
                for (long k = 1; k <= l; ++k) {
                    ur[k] *= q;
                    ui[k] *= q;
                    h += ur[k] * ur[k] + ui[k] * ui[k];
                }
                double g = std::sqrt(h);
                e[i] = scale * g;
                double f = std::sqrt(ur[l] * ur[l] + ui[l] * ui[l]);
                double si = 0.0;
                bool skipToScale = false;
                if (f != 0.0) {
                    q = 1.0 / f;
                    tau1[l] = (ui[l] * tau2[i] - ur[l] * tau1[i]) * q;
                    si = (ur[l] * tau2[i] + ui[l] * tau1[i]) * q;
                    h += f * g;
                    g = 1.0 + g * q;
                    ur[l] *= g;
                    ui[l] *= g;
                    skipToScale = (l == 1);
                } else {
                    tau1[l] = -tau1[i];
                    si = tau2[i];
                    ur[l] = g;
                }
                if (!skipToScale) {
                    // p = A conj(u) over the leading l x l Hermitian block: e(j) + i tau2(j).
                    std::fill(e.begin() + 1, e.begin() + l + 1, 0.0);
                    std::fill(tau2.begin() + 1, tau2.begin() + l + 1, 0.0);
                    double* pr = e.data();
                    double* pi = tau2.data();
                    const int productParts = l >= kSolverThreadOrder ? solverThreads() : 1;
                    if (productParts > 1) {
                        // Each part owns a block of rows of p and takes, column after column,
                        // the same additions into them as the one-thread loop below.
                        runParts(productParts, [&](int part) {
                            long r0, r1;
                            partRange(l, 8, productParts, part, r0, r1);
                            productRows(H, ld, ur, ui.data(), w.data(), pr, pi, l, r0 + 1, r1 + 1);
                        });
                    } else {
                        for (long c = 1; c <= l; ++c) {
                            const double* col = &M(1, c);
                            const double urc = ur[c], uic = ui[c];
                            double gr = 0.0, gi = 0.0;
                            // Rows r < c hold ar(c, r) = Re A(c, r) = Re A(r, c).
                            upperColumn(col, ur + 1, ui.data() + 1, pr + 1, pi + 1, urc, uic, c - 1, gr, gi);
                            // Diagonal: ar(c, c) and ai(c, c) = w(c).
                            gr += col[c - 1] * urc + w[c] * uic;
                            gi += -col[c - 1] * uic + w[c] * urc;
                            // Rows r > c hold ai(r, c) = Im A(r, c).
                            lowerColumn(col + c, ur + c + 1, ui.data() + c + 1, pr + c + 1, pi + c + 1, urc, uic, l - c, gr,
                                        gi);
                            pr[c] += gr;
                            pi[c] += gi;
                        }
                    }
                    q = 1.0 / h;
                    f = 0.0;
                    for (long j = 1; j <= l; ++j) {
                        e[j] *= q;
                        tau2[j] *= q;
                        f += e[j] * ur[j] - tau2[j] * ui[j];
                    }
                    const double hh = f * q / 2.0;
                    for (long j = 1; j <= l; ++j) {
                        e[j] -= hh * ur[j];
                        fiv[j] = -ui[j];
                        giv[j] = tau2[j] - hh * fiv[j];
                        tau2[j] = -giv[j];
                    }
                    // One pass per column c: rows 1..c hold ar(c, k), k <= c (diagonal
                    // included), rows c+1..l hold ai(j, c), j > c.
                    // Columns are independent: the parts take whole blocks of columns.
                    const int parts = l >= kSolverThreadOrder ? solverThreads() : 1;
                    runParts(parts, [&](int p) {
                        long c0, c1;
                        partRange(l, 8, parts, p, c0, c1);
                        if (c0 < c1)
                            rankTwoColumns(H, ld, ur, e.data(), tau2.data(), ui.data(), fiv.data(), giv.data(),
                                           w.data(), l, c0 + 1, c1 + 1);
                    });
                }
                for (long k = 1; k <= l; ++k) {
                    ur0[k - 1] = ur[k] * scale;
                    M(i, k) = ui[k] * scale;
                }
                tau2[l] = -si;
            }
        }
        const double hh = d(i);
        d(i) = M(i, i);
        M(i, i) = hh;
        w[i] = scale * scale * h;
    }

    // ---- Spill of the reduced matrix (large orders with eigenvectors).
    std::unique_ptr<SpillFile> spill;
    if (vectors && n > hermitianEigenSpillOrder) {
        spill = std::make_unique<SpillFile>();
        {
            std::ofstream out(spill->path(), std::ios::binary | std::ios::trunc);
            if (!out) throw ComputationAborted("Cannot create the temporary file " + spill->path());
            std::string line;
            for (long i = 2; i <= n; ++i) {
                line.clear();
                for (long k = 1; k < i; ++k) {
                    line += vb::displayNumber(M(k, i));
                    line += vb::displayNumber(M(i, k));
                }
                line += "\r\n";
                out.write(line.data(), static_cast<std::streamsize>(line.size()));
            }
            if (!out) throw ComputationAborted("Cannot write the temporary file " + spill->path());
        }
        hmat.redim(1, 1, 1, 1);
        H = &hmat(1, 1);
        ld = 1;
    }

    // ---- Start vectors: the identity, real parts held compactly in the first
    // half of each column (stride 2n) until the back-transformation.
    float* Z = nullptr;
    const long zld = 2 * n;
    if (vectors) {
        evectors.redim(1, 2, 1, n, 1, n);
        Z = evectors.data();
        for (long k = 0; k < n; ++k) Z[k * zld + k] = 1.0f;
    }

    // ---- Implicit QL iteration.
    {
        std::unique_ptr<SingleRotationQueue> rot;
        if (vectors && n > 1) rot = std::make_unique<SingleRotationQueue>(Z, zld, n);
        eigenparts::implicitQL(evalues, e, n, kTolerance, rot.get(), report);
    }

    // ---- Ascending order.
    if (ordered)
        eigenparts::sortAscending(evalues, n, [vectors, Z, zld, n](long i, long k) {
            if (vectors) std::swap_ranges(Z + (i - 1) * zld, Z + (i - 1) * zld + n, Z + (k - 1) * zld);
        });

    if (!vectors) return;

    // ---- Back-transformation. Step 1: zi = -zr tau2, zr = zr tau1 (expanding the
    // compact real parts into (re, im) pairs from the end of each column).
    for (long j = 0; j < n; ++j) {
        float* col = Z + j * zld;
        for (long k = n - 1; k >= 0; --k) {
            const double zr = col[k];
            col[2 * k + 1] = static_cast<float>(-zr * tau2[k + 1]);
            col[2 * k] = static_cast<float>(zr * tau1[k + 1]);
        }
    }
    if (n > 1) {
        std::vector<double> ab(2 * n + 2), bb(2 * n + 2);  // ar(k), ar(k) and ai(k), ai(k) for k = 1..l
        auto setRow = [&ab, &bb](long k, double ar, double ai) {
            ab[2 * (k - 1)] = ab[2 * (k - 1) + 1] = ar;
            bb[2 * (k - 1)] = bb[2 * (k - 1) + 1] = ai;
        };
        const int parts = solverThreadsFor(n);
        if (spill) {
            NumberReader in(spill->path());
            for (long i = 2; i <= n; ++i) {
                for (long k = 1; k < i; ++k) {
                    const double ar = in.next();
                    setRow(k, ar, in.next());
                }
                if (w[i] == 0.0) continue;
                runParts(parts, [&](int p) {
                    long jb, je;
                    partRange(n, 32, parts, p, jb, je);
                    if (jb < je) applyHouseholderRow(Z, zld, i - 1, 1.0 / w[i], ab.data(), bb.data(), jb, je);
                });
            }
        } else {
            // Blocks of reduced rows (gathered once, column by column) applied to
            // blocks of eigenvector columns that stay in cache; every column still
            // meets the rows in the order 2..n.
            constexpr long kRowBlock = 32, kCols = 32;
            std::vector<double> rowsA(static_cast<std::size_t>(kRowBlock) * 2 * n),
                rowsB(static_cast<std::size_t>(kRowBlock) * 2 * n);
            for (long i0 = 2; i0 <= n; i0 += kRowBlock) {
                const long i1 = std::min(n + 1, i0 + kRowBlock);
                for (long i = i0; i < i1; ++i) {  // ar(i, k) = M(k, i): down column i
                    const double* coli = &M(1, i);
                    double* ra = rowsA.data() + static_cast<std::size_t>(i - i0) * 2 * n;
                    for (long k = 1; k < i; ++k) ra[2 * (k - 1)] = ra[2 * (k - 1) + 1] = coli[k - 1];
                }
                for (long k = 1; k < i1 - 1; ++k) {  // ai(i, k) = M(i, k): down column k
                    const double* colk = &M(1, k);
                    for (long i = std::max(i0, k + 1); i < i1; ++i) {
                        const std::size_t o = static_cast<std::size_t>(i - i0) * 2 * n + 2 * (k - 1);
                        rowsB[o] = rowsB[o + 1] = colk[i - 1];
                    }
                }
                // Eigenvector columns are independent: the parts take whole blocks.
                runParts(parts, [&](int p) {
                    long jb, je;
                    partRange(n, kCols, parts, p, jb, je);
                    for (long j0 = jb; j0 < je; j0 += kCols) {
                        const long j1 = std::min(je, j0 + kCols);
                        for (long i = i0; i < i1; ++i) {
                            if (w[i] == 0.0) continue;
                            const std::size_t o = static_cast<std::size_t>(i - i0) * 2 * n;
                            applyHouseholderRow(Z, zld, i - 1, 1.0 / w[i], rowsA.data() + o, rowsB.data() + o, j0,
                                                j1);
                        }
                    }
                });
            }
        }
    }
    spill.reset();

    if (imode <= 0 && eigenparts::wantsPrint(printpath)) printOut(printpath, evectors, evalues, n);
}
