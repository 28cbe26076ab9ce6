// matrix.cpp - dense matrix operations: sums, products, transposing copies, the real
// form of a complex matrix, Gauss-Jordan inversion with full pivoting, symmetric powers.
#include "core/matrix.h"

#include <cmath>
#include <utility>
#include <vector>

#include "core/eigensym.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "platform/vbtext.h"

// Works on matrices the caller has dimensioned, counting from index 1. The fills, the sum and the
// transposing copy take their extent from the result, the product from its operands and matInverse
// from n; invertNormalMatrix sizes its own result. matPower chains the smaller routines around
// eigenSym. Both inversions use the same elimination, but matInverse throws on failure and
// invertNormalMatrix returns false.
void matAddScaled(DMatrix& C, const DMatrix& A, const DMatrix& B, double r, double s) {
    for (long j = 1; j <= C.ubound(2); ++j)
        for (long i = 1; i <= C.ubound(1); ++i) C(i, j) = r * A(i, j) + s * B(i, j);
}

void matCopyBlock(DMatrix& M, const DMatrix& A, const DMatrix& B) {
    const long n = std::min(A.ubound(1), B.ubound(2));
    // The bounds check lets M be smaller than 2n x 2n. With n = 2, A(1, 2) lands at (1, 2) and (3,
    // 4), -B(1, 2) at (1, 4) and B(1, 2) at (3, 2).
    auto put = [&M](long i, long j, double v) {
        if (i >= M.lbound(1) && i <= M.ubound(1) && j >= M.lbound(2) && j <= M.ubound(2)) M(i, j) = v;
    };
    for (long k = 1; k <= n; ++k)
        for (long i = 1; i <= n; ++i) {
            put(k, i, A(k, i));
            put(k + n, i + n, A(k, i));
            put(k, i + n, -B(k, i));
            put(k + n, i, B(k, i));
        }
}

void matIdentity(DMatrix& M) {
    for (long j = 1; j <= M.ubound(2); ++j)
        for (long i = 1; i <= M.ubound(1); ++i) M(i, j) = (i == j) ? 1.0 : 0.0;
}

void matInverse(DMatrix& R, const DMatrix& A, Int16 n) {
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) R(i, j) = A(i, j);
    // ipiv marks the columns already used for a pivot; indxr and indxc keep each step's pivot
    // position so the row swaps can be undone.
    std::vector<int> ipiv(n + 1, 0), indxr(n + 1, 0), indxc(n + 1, 0);
    for (long i = 1; i <= n; ++i) {
        double big = 0.0;
        long irow = 0, icol = 0;
        for (long j = 1; j <= n; ++j) {
            if (ipiv[j] == 1) continue;
            for (long k = 1; k <= n; ++k) {
                if (ipiv[k] > 1) throw SingularMatrix();
                if (ipiv[k] == 0 && std::fabs(R(j, k)) > big) {
                    big = std::fabs(R(j, k));
                    irow = j;
                    icol = k;
                }
            }
        }
        // No non-zero element left among the unused rows and columns.
        if (icol == 0) throw SingularMatrix();
        ++ipiv[icol];
        if (irow != icol)
            for (long l = 1; l <= n; ++l) std::swap(R(irow, l), R(icol, l));
        indxr[i] = static_cast<int>(irow);
        indxc[i] = static_cast<int>(icol);
        const double pivot = R(icol, icol);
        if (pivot == 0.0) throw SingularMatrix();
        const double pivinv = 1.0 / pivot;
        // The pivot's cell takes the identity's 1 before the row is scaled and so ends as 1/pivot;
        // the inverse builds up in place, without a second matrix.
        R(icol, icol) = 1.0;
        for (long l = 1; l <= n; ++l) R(icol, l) *= pivinv;
        for (long k = 1; k <= n; ++k) {
            if (k == icol) continue;
            const double f = R(k, icol);
            R(k, icol) = 0.0;
            if (f == 0.0) continue;
            for (long l = 1; l <= n; ++l) R(k, l) -= f * R(icol, l);
        }
    }
    // Row swaps of the input are undone as column swaps of the inverse, last one first. For (0 2;
    // 4 0) the pivot 4 swaps the rows, elimination leaves (0.25 0; 0 0.5), and swapping the
    // columns gives (0 0.25; 0.5 0).
    for (long i = n; i >= 1; --i)
        if (indxr[i] != indxc[i])
            for (long k = 1; k <= n; ++k) std::swap(R(k, indxr[i]), R(k, indxc[i]));
}

void matMultiply(DMatrix& C, const DMatrix& A, const DMatrix& B) {
    const long rows = A.ubound(1), inner = A.ubound(2), cols = B.ubound(2);
    for (long j = 1; j <= cols; ++j) {
        for (long i = 1; i <= rows; ++i) C(i, j) = 0.0;
        for (long k = 1; k <= inner; ++k) {
            const double b = B(k, j);
            // Skipping a zero saves the inner loop, but an infinity or NaN in A's column k then
            // does not reach C.
            if (b == 0.0) continue;
            for (long i = 1; i <= rows; ++i) C(i, j) += A(i, k) * b;
        }
    }
}

void matZero(DMatrix& M) {
    for (long j = 1; j <= M.ubound(2); ++j)
        for (long i = 1; i <= M.ubound(1); ++i) M(i, j) = 0.0;
}

void matZero3(Array3<double>& T) {
    for (long k = 1; k <= T.ubound(3); ++k)
        for (long j = 1; j <= T.ubound(2); ++j)
            for (long i = 1; i <= T.ubound(1); ++i) T(i, j, k) = 0.0;
}

// T must not be S: in place, element (2, 1) would be overwritten with (1, 2) before (1, 2) is
// filled from it.
void matCopy(DMatrix& T, const DMatrix& S) {
    for (long j = 1; j <= T.ubound(2); ++j)
        for (long i = 1; i <= T.ubound(1); ++i) T(i, j) = S(j, i);
}

void matPower(DMatrix& R, DMatrix& S, double p) {
    const long n = S.ubound(1);
    if (S.ubound(2) != n) return;
    DMatrix V(n, n), U(n, n), D(n, n), T(n, n);
    for (long j = 1; j <= n; ++j)
        for (long i = 1; i <= n; ++i) V(i, j) = S(i, j);
    DArray ev(n);
    eigenSym(V, ev, static_cast<Int16>(n), "");
    matCopy(U, V);
    matIdentity(D);
    // S V goes to T first, because matMultiply clears its target while still reading the operands.
    matMultiply(T, S, V);
    matMultiply(S, U, T);
    for (long i = 1; i <= n; ++i) {
        const double x = S(i, i);
        const double y = std::pow(x, p);
        // Overflow is caught too. -4 to the power 0.5 gives NaN and 0 to the power -1 an infinity,
        // while -2 cubed passes as -8. S is already transformed at this point.
        if (!std::isfinite(y))
            throw ComputationAborted("Matrix power: eigenvalue " + vb::CStr(x) + " has no power " + vb::CStr(p));
        D(i, i) = y;
    }
    matMultiply(T, D, U);
    matMultiply(R, V, T);
}

void printMatrix(const DMatrix& M, const std::string& widthTemplate) {
    if (!loggingOn()) return;
    for (long i = 1; i <= M.ubound(1); ++i) {
        for (long j = 1; j <= M.ubound(2); ++j) {
            const std::string t = widthTemplate.empty() ? vb::CStr(M(i, j)) : formatField(M(i, j), widthTemplate, 1);
            sPRINT(t + "  ");
        }
        linePRINT("");
    }
}

bool invertNormalMatrix(DMatrix& inv, const DMatrix& a, int n, double relTol) {
    inv.redim(n, n);
    if (n < 1) return false;
    std::vector<double> s(n + 1);
    for (int i = 1; i <= n; ++i) {
        const double d = a(i, i);
        if (!(d > 0) || !std::isfinite(d)) return false;
        // These factors bring the diagonal to 1, so relTol does not depend on the units of a: (4
        // 10; 10 100) has s = 0.5 and 0.1 and becomes (1 0.5; 0.5 1).
        s[i] = 1.0 / std::sqrt(d);
    }
    // Scaled copy (unit diagonal), inverted in place with full pivoting.
    std::vector<double> m(static_cast<std::size_t>(n + 1) * (n + 1));
    auto M = [&](int i, int j) -> double& { return m[static_cast<std::size_t>(i) * (n + 1) + j]; };
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) M(i, j) = a(i, j) * s[i] * s[j];
    std::vector<int> ipiv(n + 1, 0), indxr(n + 1), indxc(n + 1);
    for (int it = 1; it <= n; ++it) {
        double big = -1;
        int irow = 0, icol = 0;
        for (int j = 1; j <= n; ++j) {
            if (ipiv[j]) continue;
            for (int k = 1; k <= n; ++k)
                if (!ipiv[k] && std::fabs(M(j, k)) > big) {
                    big = std::fabs(M(j, k));
                    irow = j;
                    icol = k;
                }
        }
        // big starts at -1, so a zero element can be chosen and is refused here; a pivot equal to
        // relTol fails as well.
        if (icol == 0 || !(big > relTol)) return false;
        ipiv[icol] = 1;
        if (irow != icol)
            for (int l = 1; l <= n; ++l) std::swap(M(irow, l), M(icol, l));
        indxr[it] = irow;
        indxc[it] = icol;
        const double pivinv = 1.0 / M(icol, icol);
        M(icol, icol) = 1.0;
        for (int l = 1; l <= n; ++l) M(icol, l) *= pivinv;
        for (int ll = 1; ll <= n; ++ll) {
            if (ll == icol) continue;
            const double dum = M(ll, icol);
            if (dum == 0) continue;
            M(ll, icol) = 0;
            for (int l = 1; l <= n; ++l) M(ll, l) -= M(icol, l) * dum;
        }
    }
    for (int l = n; l >= 1; --l)
        if (indxr[l] != indxc[l])
            for (int k = 1; k <= n; ++k) std::swap(M(k, indxr[l]), M(k, indxc[l]));
    for (int i = 1; i <= n; ++i) {
        if (!(M(i, i) > 0) || !std::isfinite(M(i, i))) return false;
        // The same factors undo the scaling: in the example above the scaled inverse has 1.333 at
        // (1, 1), and times 0.5 twice this gives 0.333. A later row that fails leaves inv partly
        // filled.
        for (int j = 1; j <= n; ++j) inv(i, j) = M(i, j) * s[i] * s[j];
    }
    return true;
}
