// fractionalparentage.h - coefficients of fractional parentage (l^N alpha S L {| l^(N-1) parent) computed
// from the term states: the daughter expanded on [parent x l] coupled parent first, then the electron
// (S_parent x s, L_parent x l), Racah 1943; sum over parents of the squares is 1.
#pragma once

#include <vector>

#include "rmetools/termstates.h"

namespace rme {

// c[d][p] for daughter d of `daughters` (f^N) and parent p of `parents` (f^(N-1)), N >= 1.
std::vector<std::vector<double>> computeCFP(const Configuration& daughters, const Configuration& parents);

// The phase rule of the generator for N <= 7: every daughter's first parent (lowest term number)
// with a non-negligible coefficient gets a positive coefficient; flips daughters and their rows.
void fixPhasesByFirstParent(Configuration& daughters, std::vector<std::vector<double>>& cfp);

}  // namespace rme
