// eigenparts.h - the pieces the real symmetric and the complex Hermitian eigen-solvers
// share: the linear-algebra library's drivers (LAPACK from OpenBLAS, one thread per call),
// the one basis every eigenvector is returned in, the no-convergence report and the
// print-out frame. Only the solvers' own files include it.
#pragma once

#include <complex>
#include <sstream>
#include <string>

#include "core/arrays.h"
#include "platform/vbtext.h"

namespace eigenparts {

using cplx = std::complex<double>;

// Writes the Log Book lines "error - no convergence after 30" / "iterations for eigenvalue # l"
// when `report` is set, then throws EigenvaluesNotConverged(l).
[[noreturn]] void reportNoConvergence(long l, bool report);

// Set by tests: every solve of order 2 or more then ends as one whose eigenvalue 1 did not
// converge (with the report and the refusal of a real one), so that a calculation can be made
// to meet a solve that fails.
extern bool failingSolves;

// The first row (1-based) of the lower triangle of the column-major matrix a (leading
// dimension ld, order n) that holds a value that is not finite, else 0. T is double or cplx.
template <class T>
long firstNonFiniteRow(const T* a, long ld, long n);

// Eigenvalues (ascending, w[0..n-1]) and, with vectors, the orthonormal eigenvectors of the
// symmetric matrix whose lower triangle is a (column-major, leading dimension ld), in the
// columns of a. Returns LAPACK's info (> 0: the solve failed; the eigenvalue index it names).
long symmetricSolve(double* a, long ld, long n, double* w);
// The same for a Hermitian matrix: vectors (n x n, leading dimension n) when z is not null,
// else eigenvalues only. a is destroyed.
long hermitianSolve(cplx* a, long n, double* w, cplx* z);

// The one basis the eigenvectors are returned in, whatever the library or its kernel left:
// within a set of equal eigenvalues (consecutive, within 1e-10 of the largest magnitude) the
// basis is made from the set's projector alone (rows taken in turn by the largest remaining
// weight, first by index among weights equal to 1e-8), and every vector is then turned so
// that its component of largest magnitude (the first by index among those equal to 1e-8) is
// real and positive; parts of a component below 1e-14 (rounding) are made 0. T is double or
// cplx; v is column-major with leading dimension ld.
template <class T>
void settleVectors(T* v, long ld, long n, const double* w);

// "OpenBLAS <version and build>, kernel <name>": the library and the kernel it picked for
// this processor.
std::string libraryDescription();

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
