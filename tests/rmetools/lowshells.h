// lowshells.h - the term states of f^0..f^N built up with the generator's phases (each daughter's first parent
// positive), for tests that evaluate operators directly in the determinantal basis.
#pragma once

#include <vector>

#include "rmetools/fractionalparentage.h"
#include "rmetools/termstates.h"

namespace rmetest {

inline std::vector<rme::Configuration> lowShells(int upTo) {
    std::vector<rme::Configuration> c;
    for (int N = 0; N <= upTo; ++N) {
        c.push_back(rme::classifyTerms(N));
        for (auto& t : c.back().terms) rme::buildLoweredComponents(*c.back().basis, t);
        if (N >= 1) {
            auto cfp = rme::computeCFP(c[static_cast<std::size_t>(N)], c[static_cast<std::size_t>(N - 1)]);
            rme::fixPhasesByFirstParent(c[static_cast<std::size_t>(N)], cfp);
        }
    }
    return c;
}

}  // namespace rmetest
