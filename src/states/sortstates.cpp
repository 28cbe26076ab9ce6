// sortstates.cpp - selection sorts of state lists by energy; within one level (energies
// closer than 0.0002 cm^-1, same leading LS term) the crystal quantum number decides.
#include "states/sortstates.h"

#include <cmath>
#include <stdexcept>

#include "core/angular.h"
#include "platform/prompt.h"
#include "states/statesformat.h"

namespace {

// Even N: integer key of a mu text.
long evenKey(const std::string& t) {
    auto last = t.find_last_not_of(' ');
    long key = 0;
    if (last != std::string::npos && t[last] >= '0' && t[last] <= '9') {
        key = statesfmt::integerValue(t);
    } else {
        auto first = t.find_first_not_of(' ');
        if (first != std::string::npos && t[first] >= '0' && t[first] <= '9') key = t[first] - '0';
    }
    if (t.find("2-") != std::string::npos) key = 0;
    return key;
}

// Odd N: a = value with every "/" removed, d = value of the first character without "-".
void oddKeys(const std::string& t, long& a, double& d) {
    std::string noslash;
    for (char c : t)
        if (c != '/') noslash += c;
    a = std::lround(statesfmt::leadingValue(noslash));
    std::string nominus;
    for (char c : t)
        if (c != '-') nominus += c;
    d = statesfmt::leadingValue(nominus.substr(0, 1));
}

}  // namespace

bool sortCFstates(Int16 n, Array1<levelRecord>& states) {
    if (n <= 0) return true;
    try {
        for (Int16 i = 1; i <= n; ++i)
            if (states(i).ndeg < 1) states(i).ndeg = 1;
        const bool evenN = phase(static_cast<Single>(nelectrons)) > 0.5;
        for (Int16 i = 1; i <= n; ++i) {
            Int16 m = i;
            for (Int16 j = static_cast<Int16>(i + 1); j <= n; ++j) {
                const levelRecord& rj = states(j);
                const levelRecord& rm = states(m);
                bool take;
                if (std::fabs(rj.energy - rm.energy) < 0.0002 && rj.comps[1].iterm == rm.comps[1].iterm) {
                    if (evenN) {
                        take = evenKey(rj.mu) < evenKey(rm.mu);
                    } else {
                        long aj, am;
                        double dj, dm;
                        oddKeys(rj.mu, aj, dj);
                        oddKeys(rm.mu, am, dm);
                        take = dm > dj || (std::labs(aj) == std::labs(am) && aj > am);
                    }
                } else {
                    take = rj.energy < rm.energy;
                }
                if (take) m = j;
            }
            if (m > i) std::swap(states(i), states(m));
        }
    } catch (const std::exception& e) {
        platform::msgBox(e.what(), platform::Buttons::OK, platform::Icon::Critical, "Error in sorting energies");
        return false;
    }
    return true;
}

void sortByEnergy(Int16 n, Array1<levelRecord>& states) {
    for (Int16 i = 1; i <= n; ++i) {
        Int16 m = i;
        for (Int16 j = static_cast<Int16>(i + 1); j <= n; ++j)
            if (states(j).energy < states(m).energy) m = j;
        if (m > i) std::swap(states(i), states(m));
    }
}
