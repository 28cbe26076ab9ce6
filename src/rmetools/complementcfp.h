// complementcfp.h - fractional parentage above the half-filled shell from the complementary configuration
// (Racah 1943; de-Shalit & Talmi 1963, eq. 26.29): with Nc = 4l+2-N,
// (l^N j {| l^(N-1) i) = (-1)^x sqrt((Nc+1)/N) sqrt((2L_i+1)(2S_i+1)/((2L_j+1)(2S_j+1))) (l^(Nc+1) i {| l^Nc j).
#pragma once

#include <vector>

#include "core/arrays.h"

namespace rme {

struct ComplementTerm {
    Single S = 0.0f, L = 0.0f;
    Int16 seniority = 0;
};

// Mode 4 (normal phase: y = (v_i - 1)/2 when Nc = 2l, else 0) or 5 (alternative: y = (v_i + v_j + 1)/2),
// x = S_i + L_i + S_j + L_j - 1/2 - l + y. parents: terms of l^(Nc+1) (i), daughters: terms of l^Nc (j);
// source(i, j) = (l^(Nc+1) i {| l^Nc j). Returns A(i, j) (np x nd); the table record is j, i, A(i, j).
DMatrix complementCFP(Int16 mode, Int16 N, Single l, const std::vector<ComplementTerm>& parents,
                      const std::vector<ComplementTerm>& daughters, const DMatrix& source);

}  // namespace rme
