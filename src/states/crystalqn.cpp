// crystalqn.cpp - crystal quantum number mu, class text and representation label of a
// stored state from its two leading |J MJ> components, the block's MJ residue and the
// site group (Hellwege 1948; Koster, Dimmock, Wheeler & Statz 1963 for the labels).
#include <cmath>
#include <string>

#include "core/angular.h"
#include "input/model/ptgroups.h"
#include "states/statesformat.h"
#include "states/storestates.h"

namespace {

// Derives the texts mu, mures and irrep and the index iirrep of one state and stores them in its
// levelRecord. labelStoredState splits on the parity of the electron count: an even count starts
// from the relative sign of the two leading components, an odd count from the leading MJ. Both
// paths then refine the texts by group number, fold and residue, using the helpers for bounded
// table lookups and parity letters. The moment signs are handled last because they depend on the
// final mu.
std::string replaceAll(std::string s, char from, char to) {
    for (auto& c : s)
        if (c == from) c = to;
    return s;
}

bool contains(const std::string& s, const std::string& t) { return s.find(t) != std::string::npos; }

std::string stripLeading(std::string s, char c) {
    if (!s.empty() && s[0] == c) s.erase(0, 1);
    return s;
}

// Position k of a representation order table (0 for a position outside 0..12).
Int16 order(const std::array<Int16, 13>& o, int k) { return (k >= 0 && k <= 12) ? o[static_cast<std::size_t>(k)] : 0; }

std::string label(const std::array<std::string, 13>& labels, Int16 n) {
    return (n >= 1 && n <= 12) ? labels[static_cast<std::size_t>(n)] : std::string();
}

void parityLetters(const CalcRun& crun, std::string& irrep, int N) {
    const auto& g = crun.inputs.curPtGroup;
    // Only groups with iparity set are affected, and only when shellL * N is odd: shellL = 3 with
    // three electrons gives 9 and swaps the letters, with two electrons it gives 6 and changes
    // nothing.
    if (g.iparity != 0 && phase(static_cast<Single>(crun.shellL * N)) < 0) {
        irrep = replaceAll(irrep, 'g', 'u');
        irrep = replaceAll(irrep, '+', '-');
    }
}

}  // namespace

void labelStoredState(CalcRun& crun, levelRecord& R, const ReferenceComponent& P1, const ReferenceComponent& P2, bool hasP2,
                      Single m0, Single residue, bool complexVectors, bool cqnNotation) {
    const auto& grp = crun.inputs.curPtGroup;
    const int g = grp.ptGroupNo;
    const int N = crun.nelectrons;
    const bool evenN = phase(static_cast<Single>(N)) > 0;
    const bool cubicGroup = g >= 1 && g <= 5;
    std::string mu, mures, irrep;
    // The stored index is the starting value. The cubic groups, 1 to 5, do not assign it, so they
    // keep it and leave irrep empty.
    Int16 iirrep = R.iirrep;
    auto O1 = [&](int k) { return order(grp.irrepOrder1, k); };
    auto O2 = [&](int k) { return order(grp.irrepOrder2, k); };

    if (evenN) {
        // A1: sign of the pair.
        int s = 0;
        // s is 1 for opposite MJ, turns to -1 if the amplitudes are opposite too, and stays 0
        // otherwise. MJ 2 and -2 with amplitudes 0.7071 and -0.7071 give -1.
        if (hasP2 && P1.basis.MJ + P2.basis.MJ == 0) s = 1;
        const float tol = 1e-5f;
        const float re1 = static_cast<float>(P1.re), re2 = static_cast<float>(P2.re);
        const float im1 = static_cast<float>(P1.im), im2 = static_cast<float>(P2.im);
        if (hasP2) {
            if (!complexVectors) {
                if (std::fabs(re1 + re2) < tol) s = -s;
            } else if (std::fabs(re1) > tol && std::fabs(re2) > tol) {
                if (std::fabs(re1 + re2) < tol) s = -s;
            } else if (std::fabs(im1 + im2) < tol) {
                s = -s;
            }
        }
        // A2: base texts.
        const bool even = phase(P1.basis.J - P1.basis.MJ) > 0;
        const bool sameMultiplet = hasP2 && P1.basis.imultiplet == P2.basis.imultiplet;
        // mures records the sign s as it is, while mu also folds in (-1)^(J - MJ). For J = 4, MJ =
        // 3 and s = 1 the difference is odd, so mu is "-" although mures ends in "+".
        if (sameMultiplet && s == -1) {
            mu = even ? "-" : "+";
            mures = statesfmt::numberText(std::fabs(m0)) + "-";
        } else if (sameMultiplet && s == 1) {
            mu = even ? "+" : "-";
            mures = statesfmt::numberText(std::fabs(m0)) + "+";
        } else {
            mu = "";
            mures = statesfmt::numberText(m0);
        }
        const int r = static_cast<int>(std::lround(residue));
        const int f = crun.foldSym;
        if (cubicGroup) {
            // A3: class digits of the cubic groups.
            int c = f == 3 ? r % 3 : r % 4;
            // The class digit goes in front of the sign found above, while mures is replaced
            // outright. Residue 3 with fold 4 and base text "+" gives "-1+" and mures "0".
            if (c == 0) { mu = "0" + mu; mures = "1"; }
            else if (c == 1) { mu = "+1" + mu; mures = "0"; }
            else if (c == 2) { mu = "2" + mu; mures = "2"; }
            else { mu = "-1" + mu; mures = "0"; }
        } else {
            // A4: representation by fold and residue.
            const bool plus = contains(mu, "+"), minus = contains(mu, "-");
            // The prefix is kept apart from mu until the end because texts such as "+1" contain a
            // sign themselves; plus and minus must reflect the pair's sign alone.
            std::string prefix;
            // Set when the group number does not fit the fold, or when a needed pair sign is
            // missing.
            bool isX = false;
            bool replaceMu = false;
            auto in = [&](int a, int b) { return g >= a && g <= b; };
            // Residues past half the fold stand for negative values: 5 is -1 and 4 is -2 modulo 6.
            // The group number then selects a position in irrepOrder1, and where two
            // representations share a residue, the pair's sign chooses between them.
            if (f == 6) {
                if (r == 0) {
                    prefix = "0";
                    if (in(6, 9)) iirrep = plus ? O1(1) : O1(2);
                    else if (in(10, 12)) iirrep = O1(1);
                    else isX = true;
                } else if (r == 1 || r == 5) {
                    prefix = r == 1 ? "+1" : "-1";
                    // Group 11 has positions 3 and 4 exchanged relative to groups 10 and 12, here
                    // and for residues 2 and 4.
                    if (in(10, 12)) iirrep = g == 11 ? O1(4) : O1(3);
                    else if (in(6, 9)) iirrep = O1(5);
                    else isX = true;
                } else if (r == 2 || r == 4) {
                    prefix = r == 2 ? "+2" : "-2";
                    if (in(10, 12)) iirrep = g == 11 ? O1(3) : O1(4);
                    else if (in(6, 9)) iirrep = O1(6);
                    else isX = true;
                } else {
                    prefix = "3";
                    // Group 7 uses positions 3 and 4 the other way round from groups 6, 8 and 9.
                    if (g == 6 || g == 8 || g == 9) iirrep = plus ? O1(4) : O1(3);
                    else if (g == 7) iirrep = plus ? O1(3) : O1(4);
                    else if (in(10, 12)) iirrep = O1(2);
                    else isX = true;
                }
            } else if (f == 4) {
                if (r == 0) {
                    prefix = "0";
                    if (in(18, 21)) iirrep = plus ? O1(1) : O1(2);
                    else if (in(22, 24)) iirrep = O1(1);
                    else isX = true;
                } else if (r == 1 || r == 3) {
                    prefix = r == 1 ? "+1" : "-1";
                    if (in(22, 24)) iirrep = O1(3);
                    else if (in(18, 21)) iirrep = O1(5);
                    else isX = true;
                } else {
                    prefix = "2";
                    if (in(18, 21)) iirrep = plus ? O1(3) : O1(4);
                    else if (in(22, 24)) iirrep = O1(2);
                    else isX = true;
                }
            } else if (f == 3) {
                if (r == 0) {
                    prefix = "0";
                    // Fold 3 has no X case: groups outside 13 to 15 all take the second choice.
                    iirrep = in(13, 15) ? (plus ? O1(1) : O1(2)) : O1(1);
                } else {
                    prefix = r == 1 ? "+1" : "-1";
                    iirrep = in(13, 15) ? O1(3) : O1(2);
                }
            } else if (f == 2) {
                if (r == 0) {
                    prefix = "0";
                    // Here an unsigned mu is given the X label, whereas the sign tests of folds 6,
                    // 4 and 3 treat a missing plus like a minus.
                    if (in(25, 27)) {
                        if (plus) iirrep = O1(1);
                        else if (minus) iirrep = O1(3);
                        else isX = true;
                    } else if (in(28, 30)) iirrep = O1(1);
                    else isX = true;
                } else {
                    prefix = "1";
                    if (in(25, 27)) {
                        // Group 26 exchanges positions 2 and 4 compared with groups 25 and 27.
                        if (plus) iirrep = g == 26 ? O1(4) : O1(2);
                        else if (minus) iirrep = g == 26 ? O1(2) : O1(4);
                        else isX = true;
                    } else if (in(28, 30)) iirrep = O1(2);
                    else isX = true;
                }
            } else if (f == 1) {
                // Residue plays no part with fold 1. Group 31 keeps its pair sign behind the "0",
                // while other groups have mu replaced by a bare "0".
                iirrep = O1(1);
                if (g == 31) prefix = "0";
                else replaceMu = true;
            } else {
                iirrep = O1(1);
                replaceMu = true;
            }
            if (isX) {
                // The index 0 keeps the table lookup below from overwriting this text. mu has no
                // prefix yet, so the label is X plus the pair's sign, if there is one.
                irrep = "X" + mu;
                iirrep = 0;
            }
            mu = replaceMu ? std::string("0") : prefix + mu;
            // A5: notation.
            if (cqnNotation) {
                // At most one minus and then one plus are taken off the front; a sign further back
                // stays, so "-1+" becomes "1+" at its start.
                irrep = stripLeading(stripLeading(fixedText(mu, 4), '-'), '+');
            } else {
                if (iirrep > 0) irrep = label(grp.irrepLabels1, iirrep);
                parityLetters(crun, irrep, N);
            }
        }
    } else {
        // B1: base texts from the leading component.
        const long twoM = std::lround(2.0 * P1.basis.MJ);
        // MJ = -5/2 gives mu "-5/2" and mures "-5". Groups 3 and 5 keep this mu, while the other
        // groups replace it below.
        mu = std::to_string(twoM) + "/2";
        mures = std::to_string(twoM);
        // Doubling turns half-integer residues into odd integers that can be compared exactly: 5/2
        // becomes 5.
        const int twoR = static_cast<int>(std::lround(2.0 * residue));
        const int f = crun.foldSym;
        if (g == 3 || g == 5) {
            mures = fixedText(statesfmt::numberText(static_cast<float>(P1.re)), 4);
        } else if (cubicGroup) {
            // The odd values 1, 3, 5 and 7 map to classes 0 to 3. Residue 5/2 gives (5 - 1) / 2 =
            // 2, hence "-3/2", which is 5/2 less 4.
            int c = ((twoR - 1) / 2) % 4;
            if (c == 0) { mu = "1/2"; mures = "1"; }
            else if (c == 1) { mu = "3/2"; mures = "2"; }
            else if (c == 2) { mu = "-3/2"; mures = "2"; }
            else { mu = "-1/2"; mures = "1"; }
        } else {
            // B4.
            struct Row { int fold, twoR; const char* mu; int o2; };
            // Each row maps a fold and doubled residue to the value nearest zero and a position in
            // irrepOrder2. Fold 6 with 7 means 7/2 - 6 = -5/2. No fold and residue pair occurs
            // twice, so at most one row matches.
            static const Row rows[] = {
                {6, 1, "1/2", 1},  {6, 3, "3/2", 2},  {6, 5, "5/2", 3},  {6, 7, "-5/2", 3},
                {6, 9, "-3/2", 2}, {6, 11, "-1/2", 1}, {4, 1, "1/2", 1},  {4, 3, "3/2", 2},
                {4, 5, "-3/2", 2}, {4, 7, "-1/2", 1},  {3, 1, "1/2", 1},  {3, 3, "3/2", 2},
                {3, 5, "-1/2", 1}, {2, 1, "1/2", 1},   {2, 3, "-1/2", 1}, {1, 1, "1/2", 1}};
            bool found = false;
            for (const auto& row : rows)
                if (row.fold == f && row.twoR == twoR) {
                    found = true;
                    mu = row.mu;
                    iirrep = O2(row.o2);
                    // With fold 3, MJ 3/2 and -3/2 differ by 3 and share a residue, so the MJ of
                    // the record's first component settles the sign.
                    if (f == 3 && twoR == 3 && R.comps[1].MJ < 0) mu = "-3/2";
                    // Groups below 25 have a separate position for -1/2, where the table row would
                    // give them the one of 1/2.
                    if (f == 2 && twoR == 3 && g < 25) iirrep = O2(2);
                }
            if (!found) {
                // Without a matching row the index 0 also prevents a label lookup, so irrep stays
                // empty unless the notation branch fills it from mu.
                mu = "X/2";
                iirrep = 0;
            }
            // B5.
            if (cqnNotation) {
                irrep = stripLeading(stripLeading(fixedText(mu, 4), '-'), '+');
            } else {
                if (iirrep > 0) irrep = label(grp.irrepLabels2, iirrep);
                parityLetters(crun, irrep, N);
            }
        }
    }
    R.mu = fixedText(mu, 4);
    R.mures = fixedText(mures, 4);
    R.irrep = fixedText(irrep, 4);
    R.iirrep = iirrep;
    // C: sign convention of the z moment.
    if (!R.mu.empty() && R.mu[0] == '-') {
        // Only the first character counts: "-5/2" and "-1+" flip the moments, "0-" does not. gz is
        // summed again from both parts so that it agrees with them.
        R.gz1 = -R.gz1;
        R.gz2 = -R.gz2;
        R.gz = R.gz1 + R.gz2;
    }
}
