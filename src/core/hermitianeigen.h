// hermitianeigen.h - eigenvalues and eigenvectors of a complex Hermitian matrix packed
// in one real array, through the linear-algebra library; eigenvectors in double precision.
#pragma once

#include <string>

#include "core/arrays.h"

// hmat(r, r) = H(r, r); hmat(r, c) = Re H(r, c) for r < c; hmat(r, c) = Im H(r, c)
// for r > c. On return evalues(1..n) holds the eigenvalues in ascending order and, in
// modes <= 1, evectors is re-created as (1..2, 1..n, 1..n): evectors(1, k, j) + i
// evectors(2, k, j) is component k of eigenvector j (unit length). Every vector comes in one
// basis, whatever kernel solved it: within a set of equal eigenvalues the basis made from the
// set's projector, and each vector's component of largest magnitude (the first by row among
// equal ones) real and positive. hmat is left as it was, except that above order
// hermitianEigenSpillOrder (modes <= 1) it is released before the eigenvectors are made and
// comes back as a 1 x 1 array holding 0.
// imode: <= 0 vectors + optional print-out to printpath ("" or "nul:" = none);
// 1 vectors; 2 values only; >= 3 values only, no report.
// A solve that fails (the library does not converge, or the matrix holds a value that is not
// finite) throws EigenvaluesNotConverged, after Log Book lines in modes <= 2; the arrays then
// hold no result.
void hermitianEigen(DMatrix& hmat, DArray& evalues, Array3<double>& evectors, Int16 ndim,
                    const std::string& printpath, Int16 imode);

// The order above which the caller's packed matrix is released during the solve (2000), so
// that it is not held beside the library's complex copy and the eigenvectors; tests lower it
// to exercise the release on small matrices.
extern long hermitianEigenSpillOrder;
