// reducedmatrices.h - reduced matrix elements between the LS terms of f^N computed directly in the
// determinantal basis (Wigner-Eckart theorem on the stretched components), stored as the tables store them:
// element (i, j) = <i||T||j> in Edmonds' convention (the convention of the builder formulas, Edmonds eq. 7.1.8).
#pragma once

#include "core/arrays.h"
#include "rmetools/termstates.h"

namespace rme {

// U(k) = sum_i u_i(k), <l||u(k)||l> = 1; zero between different spins.
DMatrix directUk(const Configuration& cfg, int k);
// V(1k) = sum_i s_i u_i(k) with <s||s||s> = sqrt(3/2) (Judd 1963, eq. 7.9).
DMatrix directV1k(const Configuration& cfg, int k);
// f_k = sum_{i<j} (C_i(k) . C_j(k)) within the shell = (c_k^2 / 2)(U(k).U(k) - N/(2l+1)) (Racah 1942).
DMatrix directFk(const Configuration& cfg, int k);

// Generic double tensor T(kappa k) given as a callback producing T_{pi q}|ket> (pi doubled);
// returns the table in the convention above.
template <class F>
DMatrix directDoubleTensor(const Configuration& cfg, int kappa, int k, F applyComponent);

// Reduced element from one stretched component:
// <S S L L| T_{pi q} |S' S' L' L'> = (S kappa S'; -S pi S') (L k L'; -L q L') <S L||T||S' L'>.
double wignerEckartFactor(int S2, int kappa, int S2p, int L, int k, int Lp);

}  // namespace rme

#include "rmetools/reducedmatrices_impl.h"
