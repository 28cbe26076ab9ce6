// sortstates.cpp - selection sorts of state lists by energy; within one level (energies
// closer than 0.0002 cm^-1, same leading LS term) the crystal quantum number decides.
#include "states/sortstates.h"

#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/angular.h"
#include "core/errors.h"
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

bool sortCFstates(const CalcRun& crun, Int16 n, Array1<levelRecord>& states) {
    if (n <= 0) return true;
    // The selection sort runs on the positions: rec[k] is the record (by its place before
    // the sort) now at position k, with its energy and leading term beside it; the records
    // move once at the end, or where a failure stops the sort.
    const std::size_t N = static_cast<std::size_t>(n) + 1;
    std::vector<Int16> rec(N);
    std::vector<double> energy(N);
    std::vector<Int16> term(N);
    bool ready = false;
    auto moveRecords = [&] {
        if (!ready) return;
        ready = false;
        std::vector<levelRecord> was(N);
        for (Int16 k = 1; k <= n; ++k) was[static_cast<std::size_t>(k)] = std::move(states(k));
        for (Int16 k = 1; k <= n; ++k) states(k) = std::move(was[static_cast<std::size_t>(rec[static_cast<std::size_t>(k)])]);
    };
    try {
        for (Int16 i = 1; i <= n; ++i)
            if (states(i).ndeg < 1) states(i).ndeg = 1;
        for (Int16 i = 1; i <= n; ++i) {
            const std::size_t k = static_cast<std::size_t>(i);
            rec[k] = i;
            energy[k] = states(i).energy;
            term[k] = states(i).comps[1].iterm;
        }
        ready = true;
        const bool evenN = phase(static_cast<Single>(crun.nelectrons)) > 0.5;
        // The crystal-quantum-number keys of a record, read from its mu text when first asked.
        std::vector<char> known(N, 0);
        std::vector<long> keyA(N, 0);
        std::vector<double> keyD(N, 0.0);
        auto keysOf = [&](Int16 r) {
            const std::size_t k = static_cast<std::size_t>(r);
            if (known[k]) return;
            if (evenN) keyA[k] = evenKey(states(r).mu);
            else oddKeys(states(r).mu, keyA[k], keyD[k]);
            known[k] = 1;
        };
        for (Int16 i = 1; i <= n; ++i) {
            std::size_t m = static_cast<std::size_t>(i);
            double em = energy[m];
            Int16 tm = term[m];
            for (std::size_t j = m + 1; j < N; ++j) {
                // 0.0002 or more above the one taken so far: neither of its level nor lower.
                const double d = energy[j] - em;
                if (d >= 0.0002) continue;
                bool take;
                if (std::fabs(d) < 0.0002 && term[j] == tm) {
                    const Int16 rj = rec[j], rm = rec[m];
                    keysOf(rj);
                    keysOf(rm);
                    const std::size_t a = static_cast<std::size_t>(rj), b = static_cast<std::size_t>(rm);
                    if (evenN) take = keyA[a] < keyA[b];
                    else take = keyD[b] > keyD[a] || (std::labs(keyA[a]) == std::labs(keyA[b]) && keyA[a] > keyA[b]);
                } else {
                    take = energy[j] < em;
                }
                if (take) {
                    m = j;
                    em = energy[j];
                    tm = term[j];
                }
            }
            const std::size_t k = static_cast<std::size_t>(i);
            if (m > k) {
                std::swap(rec[k], rec[m]);
                std::swap(energy[k], energy[m]);
                std::swap(term[k], term[m]);
            }
        }
        moveRecords();
    } catch (const std::exception& e) {
        moveRecords();
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Critical, "Error in sorting energies");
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
