// jmbasis.cpp - the |J MJ> states of one MJ residue class modulo the fold of the main
// axis, and the size of the whole basis.
#include "states/jmbasis.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "platform/prompt.h"
#include "states/runfiles.h"
#include "states/statesformat.h"

// Selects which |J MJ> states take part in a calculation and lists those of one block. The spin
// filter on a multiplet's term decides membership for both the total count and the block, so the
// two agree on which multiplets belong. The count takes in all MJ values, while the block keeps
// those whose MJ falls in the requested residue class. Building a block fills three parallel lists
// in crun under one index, with nstatesused as their common length, and replaces the previous
// block.
bool passesSpinFilter(const CalcRun& crun, Int16 imultiplet) {
    const termRecord& t = crun.LSterms(crun.Jmultiplets(imultiplet).iterm);
    return 2.0 * t.S + 1.0 >= static_cast<double>(crun.spinMultMin) - 1e-6;
}

Int16 countJMbasis(CalcRun& crun) {
    long n = 0;
    // 2J + 1 is rounded to a whole number before it is added, so J = 7.5 contributes exactly 16.
    for (Int16 j = 1; j <= crun.nJmultiplets; ++j)
        if (passesSpinFilter(crun, j)) n += std::lround(2.0 * crun.Jmultiplets(j).J + 1.0);
    return static_cast<Int16>(n);
}

bool buildJMbasis(CalcRun& crun, Single residue) {
    // This test must precede the division by foldSym that sizes the lists.
    if (crun.foldSym < 1) {
        platform::msgBox("The fold of the main symmetry axis must be at least 1", platform::Buttons::OK,
                         platform::Icon::Exclamation, "Error in CF Hamiltonian");
        return false;
    }
    const long cap = kMaxBasis / crun.foldSym;
    crun.JMbasis.redim(1, cap);
    crun.blockMultiplet.redim(1, cap);
    crun.blockMJ.redim(1, cap);
    // Reset here so that a residue class without states ends with a length of 0 and still returns
    // true.
    crun.nstatesused = 0;
    RunFile& f4 = runFile(crun, 4);
    // The list is only made for a file that keeps it.
    const bool out = f4.isOpen() && !f4.isNull();
    if (out)
        f4.line("JMj states : no.,Term no., J-state no., J, Mj with residue = " +
                statesfmt::printedNumber(residue));
    // The few J and MJ values of the list, each formatted once.
    struct Texts {
        const char* pattern;
        std::vector<std::pair<double, std::string>> made;
        // 0.0 and -0.0 compare equal, so the sign bit is compared as well to keep their texts
        // apart. The returned reference points into the vector and may dangle after the next new
        // value is added; use it at once.
        const std::string& of(double v) {
            for (const auto& e : made)
                if (e.first == v && std::signbit(e.first) == std::signbit(v)) return e.second;
            made.emplace_back(v, statesfmt::formatAligned(v, pattern));
            return made.back().second;
        }
    } jTexts{"#0.#", {}}, mjTexts{"##0.#", {}};
    const double fold = crun.foldSym;
    long n = 0;
    for (Int16 j = 1; j <= crun.nJmultiplets; ++j) {
        if (!passesSpinFilter(crun, j)) continue;
        const multipletRecord& m = crun.Jmultiplets(j);
        // Counting in twice J keeps half-integer steps exact: J = 2.5 gives twoM = -5, -3, -1, 1,
        // 3, 5.
        const int twoJ = static_cast<int>(std::lround(2.0 * m.J));
        for (int twoM = -twoJ; twoM <= twoJ; twoM += 2) {
            const double MJ = twoM / 2.0;
            // floor brings negative MJ into 0 up to fold as well. With fold 4, MJ = -2.5 gives
            // -2.5 + 4 = 1.5, the same class as MJ = 1.5.
            double r = MJ - fold * std::floor(MJ / fold);
            if (r < 0) r += fold;
            // The comparison is exact, so residue must be passed as an exact half or whole number
            // from 0 to below fold; -0.5 would match no state.
            if (r != static_cast<double>(residue)) continue;
            // Tested before n grows, so no index goes past cap. On this exit the lists keep their
            // first cap states and nstatesused equals cap, so callers must heed the false result.
            if (n >= cap) {
                if (out && f4.column() > 1) f4.endLine();
                platform::msgBox("The |J MJ> block holds more than " + std::to_string(cap) + " states",
                                 platform::Buttons::OK, platform::Icon::Exclamation, "Error in CF Hamiltonian");
                return false;
            }
            ++n;
            crun.JMbasis(n) = basisRecord{m.iterm, j, m.J, static_cast<Single>(MJ)};
            crun.blockMultiplet(n) = j;
            crun.blockMJ(n) = static_cast<Single>(MJ);
            crun.nstatesused = static_cast<Int16>(n);
            if (out) {
                // Three states share a line, 29 columns apart: n = 5 has s = 1 and starts at
                // column 30.
                int s = static_cast<int>((n - 1) % 3);
                f4.tab(29 * s + 1).print(std::to_string(n));
                f4.tab(29 * s + 6).print(std::to_string(m.iterm));
                f4.tab(29 * s + 10).print(std::to_string(j));
                f4.tab(29 * s + 15).print(jTexts.of(m.J));
                f4.tab(29 * s + 21).print(mjTexts.of(MJ));
                if (s == 2) f4.endLine();
            }
        }
    }
    if (out && n % 3 != 0) f4.endLine();
    return true;
}
