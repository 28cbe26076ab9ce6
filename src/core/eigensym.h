// eigensym.h - eigenvalues and eigenvectors of a real symmetric matrix in place:
// Householder tridiagonalisation and implicit-shift QL (EISPACK tred2/imtql2).
#pragma once

#include <string>

#include "core/arrays.h"

// Reads the lower triangle (i >= j) of a(1..n, 1..n); returns the eigenvalues
// in ascending order in d(1..n) and the normalised eigenvector of d(k) in
// column k of a. Neither array is resized. A print file name other than ""
// or "nul:" (any case) gets a print-out of values and vectors.
// An eigenvalue that does not converge (see eigenparts::implicitQL) is reported
// to the Log Book and throws EigenvaluesNotConverged: the arrays then hold no result.
void eigenSym(DMatrix& a, DArray& d, Int16 n, const std::string& printFile);

// Yes/No box "Continue?" titled "Continue"; No throws ComputationAborted.
void askContinue();
// Yes/No box with `prompt` titled "Continue"; No throws ComputationAborted(prompt).
void askContinueMsg(const std::string& prompt);
