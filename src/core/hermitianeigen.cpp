// hermitianeigen.cpp - complex Hermitian eigen-problem through LAPACK (OpenBLAS, one thread
// per call): the packed matrix is unpacked into a complex lower triangle, solved, and the
// eigenvectors settled into the program's one basis (see eigenparts::settleVectors).
#include "core/hermitianeigen.h"

#include <stdexcept>
#include <string>
#include <vector>

#include "core/eigenparts.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "platform/vbtext.h"

long hermitianEigenSpillOrder = 3500;

namespace {

using eigenparts::cplx;

<<<<<<< HEAD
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
=======
void printOut(const std::string& path, const Array3<double>& z, const DArray& d, long n) {
>>>>>>> i85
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

void hermitianEigen(DMatrix& hmat, DArray& evalues, Array3<double>& evectors, Int16 ndim,
                    const std::string& printpath, Int16 imode) {
    const long n = ndim;
    if (n < 1) throw ComputationAborted("Eigenvalue problem of order " + std::to_string(n));
    if (hmat.lbound(1) > 1 || hmat.ubound(1) < n || hmat.lbound(2) > 1 || hmat.ubound(2) < n ||
        evalues.lbound() > 1 || evalues.ubound() < n)
        throw std::out_of_range("Subscript out of range: hermitianEigen arrays smaller than the order");

    const bool vectors = imode <= 1;
    const bool report = imode <= 2;

    // The lower triangle of H, column-major: H(r, c) = hmat(c, r) + i hmat(r, c) for r > c.
    std::vector<cplx> a(static_cast<std::size_t>(n) * n);
    {
        const double* M = &hmat(1, 1);
        const long ld = hmat.rows();
        for (long c = 0; c < n; ++c) {
            a[c * n + c] = cplx(M[c * ld + c], 0.0);
            for (long r = c + 1; r < n; ++r) a[c * n + r] = cplx(M[r * ld + c], M[c * ld + r]);
        }
    }
    if (const long bad = eigenparts::firstNonFiniteRow(a.data(), n, n); bad > 0)
        eigenparts::reportNoConvergence(bad, report);
    if (eigenparts::failingSolves && n > 1) eigenparts::reportNoConvergence(1, report);
    if (vectors && n > hermitianEigenSpillOrder) hmat.redim(1, 1, 1, 1);

    cplx* z = nullptr;
    if (vectors) {
        evectors.redim(1, 2, 1, n, 1, n);
        z = reinterpret_cast<cplx*>(evectors.data());  // (re, im) pairs, column after column
    }
    if (n == 1) {
        evalues(1) = a[0].real();
        if (z) z[0] = cplx(1.0, 0.0);
    } else {
        if (const long info = eigenparts::hermitianSolve(a.data(), n, &evalues(1), z); info != 0) {
            if (info < 0) throw std::invalid_argument("hermitianEigen: LAPACK argument " + std::to_string(-info));
            if (vectors) evectors.clear();
            eigenparts::reportNoConvergence(info, report);
        }
        a.clear();
        a.shrink_to_fit();
        if (z) eigenparts::settleVectors(z, n, n, &evalues(1));
    }

    if (imode <= 0 && vectors && eigenparts::wantsPrint(printpath)) printOut(printpath, evectors, evalues, n);
}
