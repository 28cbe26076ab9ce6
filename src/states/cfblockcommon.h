// cfblockcommon.h - what is shared by the real and the complex crystal-field block builders:
// the U(k) and correlation-crystal-field reduced elements of a rank and the 3j symbol
// (J_i k J_j; -MJ_i p MJ_j), evaluated only where its m selection rule allows.
#pragma once

#include <cmath>

#include "core/angular.h"
#include "states/states_shared.h"

namespace cfblock {

// U(k) between J-multiplets (rmeU2J/4J/6J); nullptr for another rank.
const DMatrix* ukMatrix(Int16 k);
// The correlation-crystal-field matrix of rank k in use (later switch wins), nullptr when none.
const DMatrix* ccfMatrix(Int16 k);
// True while a correlation crystal field is switched on.
bool ccfOn();

// 3j(p) = (J_i k J_j; -MJ_i p MJ_j) of one pair of states.
struct PairThreeJ {
    Single Ji, Jj, MJi, MJj, k;
    double operator()(double p) const {
        // The m sum -MJ_i + p + MJ_j must vanish.
        if (std::fabs(-MJi + p + MJj) > 0.01) return 0.0;
        if (std::fabs(p) > k + 0.01) return 0.0;
        return threej(Ji, k, Jj, -MJi, static_cast<Single>(p), MJj);
    }
};

// Shows "Invalid CF operator Rank = " + rank ("Error in CF Hamiltonian").
void reportInvalidRank(Int16 k);

// Cubic additions to the angular factor of a q = 0 term of rank k (Lea, Leask & Wolf 1962).
double cubicAdditionQ0(Int16 k, const PairThreeJ& tj);

}  // namespace cfblock
