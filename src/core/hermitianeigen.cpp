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

// Solves the eigen-problem of a Hermitian matrix that arrives as two triangles of one real array.
// hermitianEigen checks the bounds, builds a complex copy, refuses non-finite values, then solves
// into evalues and, in the vector modes, straight into the storage of evectors, where the vectors
// are also settled. Failures leave by exception, so the print-out is reached only after a finished
// solve.
long hermitianEigenSpillOrder = 2000;

namespace {

using eigenparts::cplx;

void printOut(const std::string& path, const Array3<double>& z, const DArray& d, long n) {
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
        // Part 1 prints the real components, part 2 the imaginary ones; vectorLine counts from 0
        // and the array from 1, hence k + 1.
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
        // The array may be larger than n, so columns are stepped by its own row count.
        const long ld = hmat.rows();
        for (long c = 0; c < n; ++c) {
            a[c * n + c] = cplx(M[c * ld + c], 0.0);
            // For n = 3, r = 2, c = 0: hmat(1, 3) gives the real part and hmat(3, 1) the imaginary
            // part of a[2].
            for (long r = c + 1; r < n; ++r) a[c * n + r] = cplx(M[r * ld + c], M[c * ld + r]);
        }
    }
    if (const long bad = eigenparts::firstNonFiniteRow(a.data(), n, n); bad > 0)
        eigenparts::reportNoConvergence(bad, report);
    if (eigenparts::failingSolves && n > 1) eigenparts::reportNoConvergence(1, report);
    // Must follow the unpacking, since the matrix now lives on in a; a non-finite matrix was
    // refused earlier and keeps hmat whole.
    if (vectors && n > hermitianEigenSpillOrder) hmat.redim(1, 1, 1, 1);

    cplx* z = nullptr;
    if (vectors) {
        evectors.redim(1, 2, 1, n, 1, n);
        // Taken after redim, which sets up the storage z points into.
        z = reinterpret_cast<cplx*>(evectors.data());  // (re, im) pairs, column after column
    }
    if (n == 1) {
        evalues(1) = a[0].real();
        if (z) z[0] = cplx(1.0, 0.0);
    } else {
        if (const long info = eigenparts::hermitianSolve(a.data(), n, &evalues(1), z); info != 0) {
            // A negative info names a bad argument, not a failed iteration, so it gets a different
            // exception type.
            if (info < 0) throw std::invalid_argument("hermitianEigen: LAPACK argument " + std::to_string(-info));
            if (vectors) evectors.clear();
            eigenparts::reportNoConvergence(info, report);
        }
        // The solve destroyed a; at order 2000 this frees 64 million bytes before settling.
        a.clear();
        a.shrink_to_fit();
        if (z) eigenparts::settleVectors(z, n, n, &evalues(1));
    }

    if (imode <= 0 && vectors && eigenparts::wantsPrint(printpath)) printOut(printpath, evectors, evalues, n);
}
