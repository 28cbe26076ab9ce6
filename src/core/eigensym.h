// eigensym.h - eigenvalues and eigenvectors of a real symmetric matrix in place, through
// the linear-algebra library.
#pragma once

#include <string>

#include "core/arrays.h"

// Reads the lower triangle (i >= j) of a(1..n, 1..n); returns the eigenvalues
// in ascending order in d(1..n) and the normalised eigenvector of d(k) in
// column k of a. Neither array is resized. A print file name other than ""
// or "nul:" (any case) gets a print-out of values and vectors.
// Every vector comes in one basis, whatever kernel solved it: within a set of equal
// eigenvalues the basis made from the set's projector, and each vector's component of
// largest magnitude (the first by row among equal ones) positive.
// A solve that fails (the library does not converge, or the matrix holds a value that is
// not finite) is reported to the Log Book and throws EigenvaluesNotConverged: the arrays
// then hold no result.
void eigenSym(DMatrix& a, DArray& d, Int16 n, const std::string& printFile);

// The library that solves the eigen-problems and the kernel it picked for this processor, as
// one line for the Log Book: "Eigen-solves: OpenBLAS <version and build>, kernel <name>".
std::string eigenSolverLibraryText();

// Yes/No box "Continue?" titled "Continue"; No throws ComputationAborted.
void askContinue();
// Yes/No box with `prompt` titled "Continue"; No throws ComputationAborted(prompt).
void askContinueMsg(const std::string& prompt);
