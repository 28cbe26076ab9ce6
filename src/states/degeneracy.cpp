// degeneracy.cpp - degenerate levels of the sorted state list (consecutive states whose
// energies step by at most 1e-4 cm^-1 and share a leading LS term), the energy zero,
// and the representation of each level of the cubic groups from its size and mu texts.
#include "states/degeneracy.h"

#include <cmath>

#include "core/angular.h"
#include "input/model/ptgroups.h"
#include "states/skipfailing.h"
#include "states/kramerspairs.h"

// Groups the energy-sorted states into degenerate levels, picks the energy zero and, for point
// groups 1 to 5, gives each level an irrep number and label. The order matters: the level sizes
// stored in ndeg by the first pass drive the later walk, which jumps from one level's first record
// to the next. Within a level the irrep number is set before the label looked up from it. Even and
// odd electron counts use separate order and label tables, and for odd counts the Kramers pair
// labelling follows the walk.
double energyZero(double e1, double etop) { return 0.01 * std::fabs(etop - e1) < std::fabs(e1) ? e1 : 0.0; }

namespace {

bool has(const std::string& s, const std::string& t) { return s.find(t) != std::string::npos; }

}  // namespace

// Expects states 1..n already sorted by energy, since only neighbours are compared. Groups outside
// 1 to 5 return after the energy zero, so they also skip the Kramers labelling at the end.
void assignDegeneracyIR(CalcRun& crun, Int16 n, Array1<levelRecord>& states) {
    // 1. Degeneracy.
    states::skipFailing([&] {
        for (Int16 i = 1; i <= n; ++i) states(i).ndeg = 0;
        int c = 1;
        for (Int16 i = 1; i <= n; ++i) {
            bool joined = false;
            if (i < n) {
                const levelRecord& a = states(i);
                const levelRecord& b = states(i + 1);
                // The step is measured between neighbours, not from the start of the run: 0,
                // 0.00008 and 0.00016 form one level. The leading term of the lower state may also
                // be the second component of the upper one.
                joined = std::fabs(b.energy - a.energy) <= 0.0001 &&
                         (b.comps[1].iterm == a.comps[1].iterm || b.comps[2].iterm == a.comps[1].iterm);
            }
            if (joined) {
                ++c;
            } else {
                // A run is written when it ends: with states 4 to 6 joined, i = 6 and c = 3 fill
                // records 4..6. State n never joins onward, so the last run is closed too.
                for (int p = i - c + 1; p <= i; ++p) states(p).ndeg = static_cast<Int16>(c);
                c = 1;
            }
        }
        for (Int16 i = 1; i <= n; ++i)
            if (states(i).ndeg == 0) states(i).ndeg = 1;
    });
    // 2. Count.
    crun.nCFstatesStored = n;
    // 3. Energy zero: the lowest level, unless it lies within 1 % of the spread from zero
    //    (the levels are then already counted from it and stay as they are).
    states::skipFailing([&] {
        const Int16 p = crun.nstatesused >= 1 && crun.nstatesused <= n ? crun.nstatesused : n;
        // With E1 = 100 and Etop = 5000, 49 < 100 makes 100 the zero; with E1 = 20, 49.8 exceeds
        // 20 and the zero stays 0.
        crun.eref = energyZero(states(1).energy, states(p).energy);
    });
    // 4. Cubic groups only.
    const auto& grp = crun.inputs.curPtGroup;
    const int g = grp.ptGroupNo;
    if (g < 1 || g > 5) return;
    // 5.
    states::skipFailing([&] {
        // Only a level's first record is labelled below. gfactorsInView takes a blank label as a
        // continuation of the level above.
        for (Int16 i = 1; i <= crun.nCFstatesStored; ++i) states(i).irrep = "    ";
    });
    const int N = crun.nelectrons;
    const bool evenN = phase(static_cast<Single>(N)) >= 0;
    auto O1 = [&](int k) -> Int16 { return grp.irrepOrder1.at(static_cast<std::size_t>(k)); };
    auto O2 = [&](int k) -> Int16 { return grp.irrepOrder2.at(static_cast<std::size_t>(k)); };
    auto& L = states;
    Int16 i = 1;
    // For odd counts the walk stops before the last state, because a level there needs a partner.
    while (evenN ? i <= crun.nCFstatesStored : i < crun.nCFstatesStored) {
        int s = 1;
        states::skipFailing([&] { s = L(i).ndeg; });
        // A size of at least 1 keeps the walk advancing.
        if (s < 1) s = 1;
        states::skipFailing([&] {
            for (int p = i; p < i + s; ++p) L(p).ndeg = static_cast<Int16>(s);
        });
        states::skipFailing([&] {
            if (evenN) {
                if (g == 3 || g == 5) {
                    if (s == 1) L(i).iirrep = O1(1);
                    else if (s == 2) L(i).iirrep = L(i + 1).iirrep = O1(2);
                    else if (s == 3) L(i).iirrep = L(i + 1).iirrep = L(i + 2).iirrep = O1(3);
                    else L(i).iirrep = O1(0);
                } else {
                    if (s == 1) {
                        if (crun.foldSym == 3) L(i).iirrep = has(L(i).mu, "0-") ? O1(2) : O1(1);
                        else {
                            // An empty text or a leading non-digit leaves iirrep as it was.
                            const std::string& m = L(i).mures;
                            if (!m.empty() && m[0] >= '0' && m[0] <= '9') L(i).iirrep = m[0] == '1' ? O1(1) : O1(2);
                        }
                    } else if (s == 2) {
                        L(i).iirrep = L(i + 1).iirrep = O1(3);
                    } else if (s == 3) {
                        auto setAll = [&](Int16 v) { L(i).iirrep = L(i + 1).iirrep = L(i + 2).iirrep = v; };
                        if (crun.foldSym == 3) {
                            if (has(L(i).mu, "0-") || has(L(i + 1).mu, "0-") || has(L(i + 2).mu, "0-")) setAll(O1(4));
                            if (has(L(i).mu, "0+") || has(L(i + 1).mu, "0+") || has(L(i + 2).mu, "0+")) setAll(O1(5));
                        } else {
                            // Leading MJ modulo 4, sign dropped: MJ = -6 gives 2, MJ = 4 gives 0.
                            auto r = [&](int p) { return std::lround(std::fabs(L(p).comps[1].MJ)) % 4; };
                            if (r(i) == 0 || r(i + 1) == 0 || r(i + 2) == 0) setAll(O1(4));
                            // Tested second, so residue 2 wins if both residues occur.
                            if (r(i) == 2 || r(i + 1) == 2 || r(i + 2) == 2) setAll(O1(5));
                        }
                    } else {
                        L(i).iirrep = O1(0);
                    }
                }
                // This halves the stored values in place, so fresh g values are needed before each
                // call; gz is rebuilt to stay gz1 + gz2.
                if (s == 3)
                    for (int p = i; p < i + 3; ++p) {
                        L(p).gz1 /= 2;
                        L(p).gz2 /= 2;
                        L(p).gz = L(p).gz1 + L(p).gz2;
                    }
            } else {
                // Here only the first record receives the irrep number.
                if (g == 3 || g == 5) L(i).iirrep = s == 2 ? O2(1) : s == 4 ? O2(2) : O2(0);
                else if (s == 2) L(i).iirrep = (has(L(i).mures, "2") || has(L(i + 1).mures, "2")) ? O2(2) : O2(1);
                else L(i).iirrep = s == 4 ? O2(3) : O2(0);
            }
        });
        // 9. Label of the level's first record.
        states::skipFailing([&] {
            const Int16 r = L(i).iirrep;
            std::string lab;
            if (r == 0) lab = "XX";
            else if (r >= 1 && r <= 12)
                lab = evenN ? grp.irrepLabels1[static_cast<std::size_t>(r)] : grp.irrepLabels2[static_cast<std::size_t>(r)];
            else lab = "";
            // The product is odd only if both factors are: shellL 3 with 3 electrons gives 9 and
            // turns g into u, while shellL 2 never does.
            if (phase(static_cast<Single>(crun.shellL * N)) < 0 && grp.iparity != 0) {
                for (auto& ch : lab)
                    if (ch == 'g') ch = 'u';
                for (auto& ch : lab)
                    if (ch == '+') ch = '-';
            }
            L(i).irrep = fixedText(lab, 4);
        });
        i = static_cast<Int16>(i + s);
    }
    // 10.
    if (!evenN && crun.icalctype % 10 != 5) labelKramersPairs(crun, crun.nstates(), states);
}
