// hermitianeigen.h - eigenvalues and eigenvectors of a complex Hermitian matrix packed
// in one real array (EISPACK htridi/imtql2/htribk); eigenvectors in single precision.
#pragma once

#include <string>

#include "core/arrays.h"

// hmat(r, r) = H(r, r); hmat(r, c) = Re H(r, c) for r < c; hmat(r, c) = Im H(r, c)
// for r > c. On return evalues(1..n) holds the eigenvalues (ascending in modes
// <= 2) and, in modes <= 1, evectors is re-created as (1..2, 1..n, 1..n):
// evectors(1, k, j) + i evectors(2, k, j) is component k of eigenvector j
// (unit length, component n real). The off-diagonal of hmat is overwritten;
// above order 3500 (modes <= 1) the reduced matrix goes through a temporary
// file and hmat comes back as a 1 x 1 array holding 0.
// imode: <= 0 vectors + optional print-out to printpath ("" or "nul:" = none);
// 1 vectors; 2 values only, ascending; >= 3 values only, unordered, no report.
// An eigenvalue that does not converge (see eigenparts::implicitQL) throws
// EigenvaluesNotConverged, after Log Book lines in modes <= 2; the arrays then
// hold no result.
void hermitianEigen(DMatrix& hmat, DArray& evalues, Array3<Single>& evectors, Int16 ndim,
                    const std::string& printpath, Int16 imode);

// The order above which the reduced matrix is spilled to a temporary file
// (3500); tests lower it to exercise the spill on small matrices.
extern long hermitianEigenSpillOrder;
