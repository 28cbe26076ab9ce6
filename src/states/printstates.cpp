// printstates.cpp - the table of levels in the energy file (run file 3): one line per
// level (per Kramers doublet for odd N) with label, mu, irrep, E - eref, the two z
// g values, degeneracy and the largest components as coefficient |label MJ>.
#include "states/printstates.h"

#include <stdexcept>

#include "platform/prompt.h"
#include "states/degeneracy.h"
#include "states/runfiles.h"
#include "core/textformat.h"
#include "states/statesformat.h"

namespace {

struct Layout {
    const char* head1;
    int energyHeadCol;
    const char* head3;
    int head3Col;
    const char* head4;  // nullptr: none
    int countCol;
    const char* compHead;
    int energyCol;
    int gCol;
    const char* gPattern;
    int degCol;
    bool degPlain;
    int base, width;
    bool complexParts;
    bool oddKet;
};

const Layout kRealOdd{"*No.  Label SLJ  mu  IR", 30, "Splitting   s' ", 40, "deg", 63,
                      " largest statevectors: coeff. |Label  2J  2MJ>", 27, 41, "##0.000", 57, false, 60, 25,
                      false, true};
const Layout kRealEven{"*No.  Label SLJ  mu  IR", 30, "Splitting   s' ", 40, "deg", 63,
                       " largest statevectors: coeff. |Label  J  MJ>", 26, 39, "##0.000", 56, false, 60, 21,
                       false, false};
const Layout kComplexOdd{"*No.  Label  SLJ   mu  IR ", 33, "Splitting  s'     deg.", 41, nullptr, 66,
                         " largest statevectors: coeff. |Label SLJ  MJ>", 27, 41, "##0.0000", 59, false, 63, 34,
                         true, true};
const Layout kComplexEven{"*No.  Label SLJ  mu  IR", 30, "Splitting   s'    deg", 40, nullptr, 66,
                          " largest statevectors: coeff. |Label  J  MJ>", 26, 39, "##0.0000", 59, true, 63, 30,
                          true, false};

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Runs one step; on failure asks Retry/Cancel. Returns false on Cancel. A file that cannot
// be written is shown once: asking again cannot bring back what was lost.
template <class F>
bool step(F&& f) {
    for (int attempt = 0;; ++attempt) {
        try {
            f();
            return true;
        } catch (const RunFileError& e) {
            platform::msgBox(e.what(), platform::Buttons::OK, platform::Icon::Exclamation,
                             "Error in storing up energies");
            return false;
        } catch (const std::exception& e) {
            auto a = platform::msgBox(e.what(), platform::Buttons::RetryCancel, platform::Icon::Exclamation,
                                      "Error in storing up energies");
            if (a != platform::Answer::Retry || attempt >= 2) return false;
        }
    }
}

void writeStateLine(RunFile& f, const Layout& L, Int16 n) {
    const levelRecord& r = levelrecords(n);
    if (nLargestComponents > kMaxKeptComponents) throw std::out_of_range("Subscript out of range");
    f.tab(1).print("*" + std::to_string(n));
    f.tab(7).print(fixedText(Jmultiplets(r.comps[1].imultiplet).label, 10));
    f.tab(18).print(stripSign(fixedText(r.mu, 4)));
    f.tab(22).print(fixedText(r.irrep, 4));
    f.tab(L.energyCol).print(statesfmt::formatAligned(r.energy - eref, "######0.0000"));
    f.tab(L.gCol).print(statesfmt::formatAligned(r.gz1, L.gPattern) + " " + statesfmt::formatAligned(r.gz, L.gPattern));
    f.tab(L.degCol).print(L.degPlain ? std::to_string(r.ndeg) : statesfmt::formatAligned(r.ndeg, "#0"));
    for (int k = 1; k <= nLargestComponents; ++k) {
        const int b = L.base + L.width * (k - 1);
        const basisRecord& c = r.comps[static_cast<std::size_t>(k)];
        f.tab(b + 1).print(statesfmt::formatAligned(r.compre[static_cast<std::size_t>(k)], "#0.0000"));
        int ketCol = b + 8;
        if (L.complexParts) {
            f.tab(b + 9).print(statesfmt::formatAligned(r.compim[static_cast<std::size_t>(k)], "#0.0000") + "i");
            ketCol = b + 17;
        }
        std::string ket = "|" + rtrim(Jmultiplets(c.imultiplet).label) + " ";
        if (L.oddKet) ket += statesfmt::formatAligned(2.0 * c.MJ, "###") + "/2>";
        else ket += statesfmt::formatAligned(c.MJ, "##0") + ">";
        f.tab(ketCol).print(ket);
    }
    double w2 = static_cast<double>(r.compre[2]) * r.compre[2];
    if (L.complexParts) w2 += static_cast<double>(r.compim[2]) * r.compim[2];
    if (nLargestComponents >= 2 || r.comps[2].iterm > 0) {
        if (w2 > 0.1 && r.comps[2].iterm >= 1 && LSterms(r.comps[2].iterm).label != LSterms(r.comps[1].iterm).label)
            f.print(" **");
    }
    f.endLine();
}

bool printTable(Int16& nStates, Int16& nPrint, bool complexVectors) {
    if (nPrint == 0 || nPrint > nStates) nPrint = nStates;
    if (nStates >= 1) {
        const Int16 top = nstatesused >= 1 && nstatesused <= nStates ? nstatesused : nStates;
        eref = energyZero(levelrecords(1).energy, levelrecords(top).energy);
    }
    if (nLargestComponents > nStates) nLargestComponents = nStates;
    const bool odd = nelectrons % 2 != 0;
    const Layout& L = complexVectors ? (odd ? kComplexOdd : kComplexEven) : (odd ? kRealOdd : kRealEven);
    RunFile& f = runFile(3);
    if (!step([&] {
            if (f.column() > 1) f.endLine();
            f.tab(1).print(L.head1);
            f.tab(L.energyHeadCol).print("Energy");
            f.tab(L.head3Col).print(L.head3);
            if (L.head4) f.tab(57).print(L.head4);
            f.tab(L.countCol).print(" " + std::to_string(nLargestComponents) + " ").print(L.compHead);
            f.endLine();
        }))
        return false;
    Int16 n = 1;
    while (n <= nPrint) {
        if (!step([&] { writeStateLine(f, L, n); })) return false;
        if (odd) n = static_cast<Int16>(n + 2);
        else {
            const Int16 d = levelrecords(n).ndeg;
            n = static_cast<Int16>(n + (d > 0 ? d : 1));
        }
    }
    return step([&] { f.line(" **State with sig. mixing (>10% contribution from the second diff. state)!"); });
}

}  // namespace

bool printCFstates(Int16& nStates, Int16& nPrint) { return printTable(nStates, nPrint, false); }

bool printCFstatesC(Int16& nStates, Int16& nPrint) { return printTable(nStates, nPrint, true); }
