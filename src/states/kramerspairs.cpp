// kramerspairs.cpp - levels of the cubic groups in a cubic field: the partner order of
// fourfold (Gamma8) levels with their mu texts, and the recombined z g-values of Gamma8
// quartets from the pair values (Abragam & Bleaney 1970, sec. 18.6).
#include "states/kramerspairs.h"

#include <cmath>

#include "core/angular.h"
#include "input/model/ptgroups.h"
#include "states/skipfailing.h"
#include "states/statesformat.h"

namespace {

// Walks the list of calculated states level by level and puts the partners of degenerate levels
// into a fixed order. It acts for a cubic crystal field, and an even or odd electron number
// selects the branch. Even numbers need at most a swap inside triplets; odd ones get new mu texts
// in two of the point groups, after which quartets get recombined g-values. The order matters: the
// quartet step recognises its levels by the mu text that the relabelling may just have written.
// The degeneracy held in a level's first record sets the stride to the next level.
long leadingNumber(const std::string& mu) { return std::lround(statesfmt::leadingValue(mu)); }

bool oneOf(long x, std::initializer_list<long> v) {
    for (long a : v)
        if (a == x) return true;
    return false;
}

}  // namespace

void labelKramersPairs(const CalcRun& crun, Int16 n, Array1<levelRecord>& states) {
    if (crun.icubiccf == 0) return;
    const int g = crun.inputs.curPtGroup.ptGroupNo;
    const bool evenN = phase(static_cast<Single>(crun.nelectrons)) > 0.5;
    Int16 i = 1;
    // The walk stops before record n, as a level starting there has no partner left in the list.
    while (i < n) {
        Int16 step = 1;
        if (evenN) {
            states::skipFailing([&] {
                // The partner with zero gz1 gives up first place in a triplet. The level data are
                // then put back on position i, because the stride at the end of the loop reads
                // ndeg from there.
                if (std::fabs(states(i).gz1) < 1e-6 && states(i).ndeg == 3) {
                    const levelRecord first = states(i);
                    std::swap(states(i), states(i + 1));
                    states(i).ndeg = first.ndeg;
                    states(i).irrep = first.irrep;
                    states(i).iirrep = first.iirrep;
                    states(i).mu = first.mu;
                }
            });
        } else {
            const Int16 k = i;
            if (g == 3 || g == 5) {
                states::skipFailing([&] {
                    if (states(k).ndeg == 4) {
                        const long x = std::labs(leadingNumber(states(k).mu));
                        // These numerators leave remainder 3 on division by 4. The two pairs of
                        // the quartet change places, so that the pair about to be named 1/2 comes
                        // first; the irreps at k and k + 2 stay with their positions.
                        if (oneOf(x, {3, 7, 11, 15})) {
                            (void)states(k + 3);  // the whole level lies in the list
                            const std::string irk = states(k).irrep, irk2 = states(k + 2).irrep;
                            std::swap(states(k), states(k + 2));
                            states(k).irrep = irk;
                            states(k + 2).irrep = irk2;
                            std::swap(states(k + 1), states(k + 3));
                        }
                        states(k).mu = fixedText("1/2", 4);
                        states(k + 1).mu = fixedText("-1/2", 4);
                        states(k + 2).mu = fixedText("3/2", 4);
                        states(k + 3).mu = fixedText("-3/2", 4);
                    } else {
                        // For other degeneracies the records stay in place and just the mu text is
                        // reduced: a numerator of 5 becomes 1/2 and -1/2, one of 7 becomes 3/2 and
                        // -3/2. Other numerators keep their text.
                        const long x = std::labs(leadingNumber(states(k).mu));
                        if (oneOf(x, {1, 5, 9, 13, 17})) {
                            states(k).mu = fixedText("1/2", 4);
                            states(k + 1).mu = fixedText("-1/2", 4);
                        } else if (oneOf(x, {3, 7, 11, 15})) {
                            states(k).mu = fixedText("3/2", 4);
                            states(k + 1).mu = fixedText("-3/2", 4);
                        }
                    }
                });
            }
            states::skipFailing([&] {
                // In groups 3 and 5 a quartet has just been given 1/2 as its first mu; in other
                // groups it qualifies if its own mu already starts with 1.
                if (leadingNumber(states(i).mu) == 1 && states(i).ndeg == 4) {
                    levelRecord& r0 = states(i);
                    levelRecord& r1 = states(i + 1);
                    levelRecord& r2 = states(i + 2);
                    levelRecord& r3 = states(i + 3);
                    double* f0[3] = {&r0.gz1, &r0.gz2, &r0.gz3};
                    double* f1[3] = {&r1.gz1, &r1.gz2, &r1.gz3};
                    double* f2[3] = {&r2.gz1, &r2.gz2, &r2.gz3};
                    double* f3[3] = {&r3.gz1, &r3.gz2, &r3.gz3};
                    for (int c = 0; c < 3; ++c) {
                        // The inputs come from the second and fourth records, the results go to
                        // the first and third, so no input is overwritten during the loop. For a =
                        // 2 and b = 12 the first gets 4.5 - 1 = 3.5 and the third 4 - 2 = 2.
                        const double a = *f1[c], b = *f3[c];
                        *f0[c] = 2.25 * a - b / 12.0;
                        *f2[c] = b / 3.0 - a;
                    }
                    r0.gz = r0.gz1 + r0.gz2;
                    r2.gz = r2.gz1 + r2.gz2;
                    // The partners are overwritten last: their old values were the inputs above,
                    // and the gz sums must exist before they are copied.
                    r1.gz1 = r0.gz1; r1.gz2 = r0.gz2; r1.gz3 = r0.gz3; r1.gz = r0.gz;
                    r3.gz1 = r2.gz1; r3.gz2 = r2.gz2; r3.gz3 = r2.gz3; r3.gz = r2.gz;
                }
            });
        }
        // step was preset to 1 and a degeneracy of 0 or less also counts as 1, so the walk moves
        // forward in either case.
        states::skipFailing([&] {
            const Int16 d = states(i).ndeg;
            step = d > 0 ? d : 1;
        });
        i = static_cast<Int16>(i + step);
    }
}
