// jacobieigen.h - eigenvalues and eigenvectors of a small dense real symmetric matrix by cyclic
// Jacobi rotations (Golub & Van Loan 1996, sec. 8.4), ascending.
// Not core's eigenSym: its QL vectors leave ~1e-13 noise records where elements vanish and ~1e-10 errors in mess/mesooci.
#pragma once

#include <vector>

namespace rme {

// a: n x n row-major, symmetric (destroyed). Returns eigenvalues ascending; vectors[k] is the
// normalised eigenvector of eigenvalue k.
std::vector<double> jacobiEigen(std::vector<double> a, int n, std::vector<std::vector<double>>& vectors);

}  // namespace rme
