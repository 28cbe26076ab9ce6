// matrix.h - dense double-precision matrix operations on caller-owned 1-based
// arrays (index 0, where declared, is never touched); the result is the first argument.
#pragma once

#include <string>

#include "core/arrays.h"
#include "core/errors.h"

// matInverse on a singular matrix (or a zero pivot).
class SingularMatrix : public ComputationAborted {
public:
    SingularMatrix() : ComputationAborted("Singular matrix") {}
};

// C(i, j) = r A(i, j) + s B(i, j) over C's upper bounds.
void matAddScaled(DMatrix& C, const DMatrix& A, const DMatrix& B, double r, double s);
// M = the 2n x 2n real form (A -B; B A) of A + iB, n = min(rows(A), columns(B));
// elements falling outside M are skipped.
void matCopyBlock(DMatrix& M, const DMatrix& A, const DMatrix& B);
inline void matComplexToReal(DMatrix& M, const DMatrix& re, const DMatrix& im) { matCopyBlock(M, re, im); }
// M = identity over M's upper bounds.
void matIdentity(DMatrix& M);
// R(1..n, 1..n) = inverse of A(1..n, 1..n), Gauss-Jordan with full pivoting; A unchanged.
// Throws SingularMatrix (R then holds a partly reduced matrix).
void matInverse(DMatrix& R, const DMatrix& A, Int16 n);
// Inverse of the symmetric n x n matrix a (1-based) of a least-squares problem: scaled by its
// diagonal, then Gauss-Jordan with full pivoting and a relative pivot test. False when a
// diagonal element is not positive or a pivot falls below `relTol` of the scaled matrix
// (numerically singular); `inv` is then not an inverse.
bool invertNormalMatrix(DMatrix& inv, const DMatrix& a, int n, double relTol = 1e-11);
// C = A B (C(i, j) reset to 0 first); C must be neither A nor B.
void matMultiply(DMatrix& C, const DMatrix& A, const DMatrix& B);
// Every element from index 1 to the upper bounds set to 0.
void matZero(DMatrix& M);
void matZero3(Array3<double>& T);
// T(i, j) = S(j, i) over T's upper bounds: a transposing copy.
void matCopy(DMatrix& T, const DMatrix& S);
inline void matTranspose(DMatrix& T, const DMatrix& S) { matCopy(T, S); }
// R = S^p for a square symmetric S via its eigenvectors V: R = V diag((V^T S V)_ii^p) V^T;
// S comes back as V^T S V. A non-square S leaves R and S unchanged. A power that has
// no real value (negative eigenvalue with fractional p, 0 with p < 0) throws ComputationAborted.
void matPower(DMatrix& R, DMatrix& S, double p);
// The rows of M into the Log Book while logging is on: each element as
// formatField(x, template, 1) (its general number text for an empty template)
// and two blanks, an empty linePRINT after each row.
void printMatrix(const DMatrix& M, const std::string& widthTemplate);
