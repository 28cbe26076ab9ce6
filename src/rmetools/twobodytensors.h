// twobodytensors.h - two-electron double tensors sum_{i != j} [t_i(alpha) x t_j(beta)](kappa) [u_i(a) x u_j(b)](k)
// of f^N evaluated in the determinantal basis (sum_{i != j} A_i B_j = (sum A)(sum B) - sum (AB)_i), with t(0) = 1,
// and the fractional-parentage recursion that carries a two-body double tensor from f^(N-1) to f^N.
#pragma once

#include <vector>

#include "core/arrays.h"
#include "rmetools/termstates.h"

namespace rme {

struct TwoBodyPart {
    double coef = 1.0;
    int alpha = 0, beta = 0;   // spin ranks on electrons i and j (0: the identity)
    int a = 0, b = 0;          // orbital ranks on electrons i and j
};

// Table (i, j) = <i||T(kappa k)||j> (Edmonds) of T = sum_parts coef sum_{i != j} [...](kappa) [...](k).
DMatrix directTwoBody(const Configuration& cfg, int kappa, int k, const std::vector<TwoBodyPart>& parts);

// <d||T||d'> = bodies N/(N - bodies) sum c(d,p) c(d',p') (-1)^(S_p+s+S'+kappa+L_p+l+L'+k)
//   [(2S+1)(2S'+1)(2L+1)(2L'+1)]^(1/2) {S_p S s; S' S_p' kappa} {L_p L l; L' L_p' k} <p||T||p'>
// (Edmonds eq. 7.1.7 on the parent part), for an operator of `bodies` electrons.
// Several operators of the same ranks at once (one table per parent table).
std::vector<DMatrix> recurseByParentage(const Configuration& daughters, const Configuration& parents,
                                        const std::vector<std::vector<double>>& cfp,
                                        const std::vector<const DMatrix*>& parentTables, int kappa, int k, int bodies);

}  // namespace rme
