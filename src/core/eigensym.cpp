// eigensym.cpp - real symmetric eigen-problem through LAPACK (OpenBLAS, one thread per call),
// the eigenvectors then settled into the program's one basis (see eigenparts::settleVectors).
#include "core/eigensym.h"

#include <stdexcept>

#include "core/eigenparts.h"
#include "core/errors.h"
#include "core/logbook.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

void askContinue() { askContinueMsg("Continue?"); }

void askContinueMsg(const std::string& prompt) {
    // No stops the current computation (the program itself goes on).
    if (platform::msgBox(prompt, platform::Buttons::YesNo, platform::Icon::Question, "Continue") !=
        platform::Answer::Yes)
        throw ComputationAborted(prompt);
}

std::string eigenSolverLibraryText() { return "Eigen-solves: " + eigenparts::libraryDescription(); }

namespace {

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

void eigenSym(DMatrix& a, DArray& d, Int16 n16, const std::string& printFile) {
    const long n = n16;
    if (n < 1) throw ComputationAborted("Eigenvalue problem of order " + std::to_string(n));
    if (a.lbound(1) > 1 || a.ubound(1) < n || a.lbound(2) > 1 || a.ubound(2) < n || d.lbound() > 1 ||
        d.ubound() < n)
        throw std::out_of_range("Subscript out of range: eigenSym arrays smaller than the order");

    double* const A = &a(1, 1);
    const long ld = a.rows();
    // A value that is not finite makes every eigenvalue meaningless: refused like a solve
    // that does not converge, naming the first row that holds one.
    if (const long bad = eigenparts::firstNonFiniteRow(A, ld, n); bad > 0) eigenparts::reportNoConvergence(bad, true);
    if (eigenparts::failingSolves && n > 1) eigenparts::reportNoConvergence(1, true);
    if (n == 1) {
        d(1) = A[0];
        A[0] = 1.0;
    } else {
        if (const long info = eigenparts::symmetricSolve(A, ld, n, &d(1)); info != 0) {
            if (info < 0) throw std::invalid_argument("eigenSym: LAPACK argument " + std::to_string(-info));
            eigenparts::reportNoConvergence(info, true);
        }
        eigenparts::settleVectors(A, ld, n, &d(1));
    }
    if (eigenparts::wantsPrint(printFile)) printOut(printFile, A, ld, d, n);
}
