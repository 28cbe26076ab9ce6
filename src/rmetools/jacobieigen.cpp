// jacobieigen.cpp - cyclic Jacobi diagonalisation of a real symmetric matrix (Golub & Van Loan 1996,
// Algorithm 8.4.3), eigenpairs sorted by ascending eigenvalue.
#include "rmetools/jacobieigen.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace rme {

// Diagonalises a symmetric matrix by sweeping over the pairs above the diagonal and rotating each
// one to zero. The same rotations are accumulated in v, starting from the identity, so its columns
// become the eigenvectors while the diagonal of a becomes the eigenvalues. The two are sorted
// together at the end. The matrix is taken by value, so the caller's copy stays intact.
std::vector<double> jacobiEigen(std::vector<double> a, int n, std::vector<std::vector<double>>& vectors) {
    std::vector<double> v(static_cast<std::size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i) * n + i] = 1.0;
    auto A = [&](int i, int j) -> double& { return a[static_cast<std::size_t>(i) * n + j]; };
    auto V = [&](int i, int j) -> double& { return v[static_cast<std::size_t>(i) * n + j]; };
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0.0, diag = 0.0;
        for (int i = 0; i < n; ++i) {
            diag += A(i, i) * A(i, i);
            for (int j = i + 1; j < n; ++j) off += A(i, j) * A(i, j);
        }
        // The test is relative to the diagonal, so it does not depend on the scale of the matrix;
        // the absolute bound ends the sweeps for a vanishing off-diagonal part.
        if (off <= 1e-30 * (diag + 1e-300) || off < 1e-300) break;
        for (int p = 0; p < n; ++p) {
            for (int q = p + 1; q < n; ++q) {
                const double apq = A(p, q);
                if (std::fabs(apq) < 1e-300) continue;
                const double theta = (A(q, q) - A(p, p)) / (2.0 * apq);
                // The smaller root keeps the rotation within 45 degrees. For diagonal 1 and 3 with
                // apq = 1, theta = 1 and t = 0.414, and the diagonal becomes 0.586 and 3.414.
                const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
                const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = A(k, p), akq = A(k, q);
                    A(k, p) = c * akp - s * akq;
                    A(k, q) = s * akp + c * akq;
                }
                // The row pass must work on the result of the column pass; together they form the
                // similarity transform that preserves the eigenvalues.
                for (int k = 0; k < n; ++k) {
                    const double apk = A(p, k), aqk = A(q, k);
                    A(p, k) = c * apk - s * aqk;
                    A(q, k) = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = V(k, p), vkq = V(k, q);
                    V(k, p) = c * vkp - s * vkq;
                    V(k, q) = s * vkp + c * vkq;
                }
            }
        }
    }
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Sorts indices, not values, so each eigenvalue can still be matched with its column of v.
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return A(x, x) < A(y, y); });
    std::vector<double> values;
    vectors.assign(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (int k = 0; k < n; ++k) {
        const int c = order[static_cast<std::size_t>(k)];
        values.push_back(A(c, c));
        for (int i = 0; i < n; ++i) vectors[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = V(i, c);
    }
    return values;
}

}  // namespace rme
