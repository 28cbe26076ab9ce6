// runlevels.h - the levels a calculation left, as a degenerate spectrum is compared: its states
// grouped where they lie within a tolerance of each other, each level weighted by the states it
// stands for.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "states/calcrun.h"

namespace calctest {

struct Level {
    double energy;
    double weight;
};

// A free-ion state stands for sum_a (2 J_a + 1) |v_a|^2 states over the J-multiplets a of its
// vector (equal energies of different J may mix, and the sum over the level stays 2J + 1 each);
// a crystal-field state for one.
inline std::vector<Level> runLevels(CalcRun& crun, bool freeIon, double tol) {
    std::vector<Level> s;
    for (int i = 1; i <= crun.nstates(); ++i) {
        double w = 1;
        if (freeIon) {
            w = 0;
            const int c = crun.levelrecords(i).ivector;
            for (int a = 1; a <= crun.nJmultiplets; ++a)
                w += (2 * crun.Jmultiplets(a).J + 1) * crun.eigvecRe(a, c) * crun.eigvecRe(a, c);
        }
        s.push_back({crun.levelrecords(i).energy, w});
    }
    std::sort(s.begin(), s.end(), [](const Level& a, const Level& b) { return a.energy < b.energy; });
    std::vector<Level> g;
    for (const Level& l : s) {
        if (!g.empty() && l.energy - g.back().energy < tol) g.back().weight += l.weight;
        else g.push_back(l);
    }
    for (Level& l : g) l.weight = std::round(l.weight * 1e6) / 1e6;
    return g;
}

}  // namespace calctest
