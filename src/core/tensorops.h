// tensorops.h - matrices of the one-electron tensor operators C(k)q in the |l m>
// basis (rows and columns 1..2l+1 for m = -l..+l), by the Wigner-Eckart theorem.
#pragma once

#include "core/arrays.h"

// re = C(k)q (re(i, j) = <l m_i| C(k)q |l m_j>, m_i = i - l - 1), im = 0,
// norm = sum of all squared elements = <l||C(k)||l>^2 / (2k + 1).
// re and im are re-dimensioned to 1..2l+1 by 1..2l+1.
void buildCkqMatrix(Int16 l, Int16 k, Int16 q, DMatrix& re, DMatrix& im, double& norm);
// re = C(k)q + (-1)^q C(k)-q, im = C(k)q - (-1)^q C(k)-q, norm = half the summed squared norms.
void buildCkqMatrixPair(Int16 l, Int16 k, Int16 q, DMatrix& re, DMatrix& im, double& norm);
