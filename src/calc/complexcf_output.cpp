// complexcf_output.cpp - the listings of the complex program: state vectors in the
// general-output (#4) and state-vector (#3) files, the cumulative state list and the energy table.
// Components are complex: Re and Im of each |J MJ> coefficient, listed when |Re| + |Im| >= minComponent.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_format.h"
#include "calc/realcf_textfile.h"
#include "calc/textblock.h"
#include "input/model/ptgroups.h"
#include "states/kramerspairs.h"
#include "states/runfiles.h"
#include "states/states_shared.h"

namespace complexcf {

using calcfmt::formatAligned;
using calcfmt::formatPattern;
using calcfmt::rtrim;
using calcio::number;
using calcio::zone;

namespace {

// Both sides are narrowed to Single, so a component lying right on the threshold is listed. With
// minComponent 0.02, re 0.015 and im -0.01 sum to 0.025 and pass; 0.01 and 0.005 sum to 0.015 and
// do not.
bool listed(const CalcRun& crun, Single re, Single im) {
    return static_cast<Single>(std::fabs(re) + std::fabs(im)) >= static_cast<Single>(crun.minComponent);
}

// The trimmed multiplet labels and the MJ texts ("#0.#") of a listing, made once.
struct ListingTexts {
    // Element 0 stays empty, so a multiplet number indexes the vector directly.
    std::vector<std::string> labels;
    std::vector<std::pair<double, std::string>> mj;
    std::string scratch;
    explicit ListingTexts(const CalcRun& crun) {
        labels.resize(static_cast<std::size_t>(crun.nJmultiplets) + 1);
        for (int m = 1; m <= crun.nJmultiplets; ++m) labels[static_cast<std::size_t>(m)] = rtrim(crun.Jmultiplets(m).label);
    }
    // A number outside 1 to nJmultiplets goes past the table to the record itself; that text sits
    // in scratch and lasts until the next such call.
    const std::string& label(const CalcRun& crun, int m) {
        if (m >= 1 && m <= crun.nJmultiplets) return labels[static_cast<std::size_t>(m)];
        scratch = rtrim(crun.Jmultiplets(m).label);
        return scratch;
    }
    // The sign bit is compared as well because 0.0 equals -0.0 and the two would otherwise share a
    // text. The reference points into mj, which a later call may clear or enlarge, so print it
    // before asking for another.
    const std::string& mjText(double v) {
        for (const auto& e : mj)
            if (e.first == v && std::signbit(e.first) == std::signbit(v)) return e.second;
        // Emptying the list once it holds 65 values keeps the linear search short.
        if (mj.size() > 64) mj.clear();
        mj.emplace_back(v, formatAligned(v, "#0.#"));
        return mj.back().second;
    }
};


}  // namespace

void writeMultipletList(CalcRun& crun) {
    RunFile& f = runFile(crun, 3);
    number(f, crun.nJmultiplets).endLine();
    for (long m = 1; m <= crun.nJmultiplets; ++m) {
        const multipletRecord& r = crun.Jmultiplets(m);
        f.print(formatAligned(static_cast<double>(m), " ###  ") +
                formatAligned(static_cast<double>(r.iterm), "###  ") +
                formatAligned(static_cast<double>(r.J), "##0.#   ") + fixedText(r.label, 10))
            .endLine();
    }
}

// o is the number of states before this block: vector v is headed o + v, then its energy, then v.
// In V the first index is 1 for Re and 2 for Im, the second the basis state and the third the
// vector.
void writeGenStateVectors(CalcRun& crun, ComplexRun& run, long o, Int16 n, const DArray& E,
                          const Array3<double>& V) {
    RunFile& f = runFile(crun, 4);
    f.line("Eigen energies and statevectors");
    // The count is kept in the run's base, not in a local, so it outlasts this call.
    run.base.nvecout = outputCountOf(run.base.nlowestvec, n);
    calcio::TextBlock t(f);
    ListingTexts texts(crun);
    for (long v = 1; v <= run.base.nvecout; ++v) {
        t.print("Statevector: ");
        t.number(static_cast<double>(o + v));
        t.zone();
        t.number(E(v));
        t.print("  ");
        t.number(static_cast<double>(v)).endLine();
        int k = 0;
        for (long c = 1; c <= n; ++c) {
            const Single re = V(1, c, v), im = V(2, c, v);
            if (!listed(crun, re, im)) continue;
            ++k;
            // k counts listed components, not basis states, and two share a line: k = 1 starts at
            // column 1, k = 2 at 46, k = 3 at 1 again.
            const int x = ((k - 1) % 2) * 45;
            t.tab(x + 1).aligned(re, calcfmt::kComponentBlank);
            t.tab(x + 12).print("i ").aligned(im, calcfmt::kComponent);
            const Int16 m = crun.blockMultiplet(c);
            t.tab(x + 24).pattern(m, calcfmt::kCountBar);
            t.tab(x + 29).print(texts.label(crun, m)).print(" ");
            t.print(texts.mjText(crun.blockMJ(c))).print(">");
            if (k % 2 == 0) t.endLine();
        }
        // An odd count leaves the last line open, so it is closed here; a vector with nothing
        // listed adds no line.
        if (k % 2 == 1) t.endLine();
        t.writeIfLarge(f);
    }
    t.writeTo(f);
}

// Each of the n energies goes into the level records, while the vectors written stop at w.
void writeEvBlock(CalcRun& crun, ComplexRun& run, long o, Int16 n, const DArray& E, const Array3<double>& V) {
    RunFile& f = runFile(crun, 3);
    const Int16 w = outputCountOf(run.base.nlowestvec, n);
    number(f, n).endLine();
    if (crun.iprinthm == 0) {
        f.line("#### State labels: State#,  SL term#,  J-multiplet#,  J value and MJ value  ###");
        for (long k = 1; k <= n; ++k) {
            const basisRecord& b = crun.JMbasis(k);
            // Five labels share a line, 25 columns apart: k = 5 has x = 100 and k = 6 returns to
            // 0.
            const int x = static_cast<int>((k - 1) % 5) * 25;
            f.tab(x + 1).print(formatPattern(static_cast<double>(k), "#### "));
            f.tab(x + 6).print(formatPattern(b.iterm, "### "));
            f.tab(x + 10).print(formatPattern(b.imultiplet, "### "));
            f.tab(x + 14).print(formatPattern(b.J, "#0.0 "));
            f.tab(x + 18).print(formatAligned(b.MJ, "##0.0  "));
            // The second test closes a short last line: with n = 7, lines end after labels 5 and
            // 7.
            if (k % 5 == 0 || k == n) f.endLine();
        }
    }
    number(f, w).endLine();
    for (long v = 1; v <= n; ++v) {
        // The reference carries over from block to block: relative to ground it falls to the
        // lowest energy met so far, otherwise a level below it sets it to zero.
        if (E(v) < crun.eref) crun.eref = run.relativeToGround ? E(v) : 0.0;
        levelRecord& r = crun.levelrecords.write()(o + v);
        r.energy = E(v);
        // State numbers are stored as Int16, so o + v must stay within 32767.
        r.ivector = static_cast<Int16>(o + v);
        r.ifree = static_cast<Int16>(o + v);
    }
    calcio::TextBlock t(f);
    for (long v = 1; v <= w; ++v) {
        // The count is needed before the components, for the heading and for closing the last
        // line, so it must use the same test as the loop that prints them.
        int m = 0;
        for (long c = 1; c <= n; ++c)
            if (listed(crun, V(1, c, v), V(2, c, v))) ++m;
        t.print("Statevector: ");
        t.number(static_cast<double>(o + v));
        t.zone();
        t.number(E(v));
        t.zone();
        t.number(m).endLine();
        int k = 0;
        for (long c = 1; c <= n; ++c) {
            const Single re = V(1, c, v), im = V(2, c, v);
            if (!listed(crun, re, im)) continue;
            ++k;
            const int x = ((k - 1) % 3) * 30;
            t.tab(x + 1).aligned(re, calcfmt::kComponent);
            t.tab(x + 10).print(" i ").aligned(im, calcfmt::kComponent);
            t.tab(x + 24).pattern(static_cast<double>(c), calcfmt::kCount);
            // With m = 4, lines end after components 3 and 4.
            if (k % 3 == 0 || k == m) t.endLine();
        }
        t.writeIfLarge(f);
    }
    t.writeTo(f);
}

void writeCumulativeList(CalcRun& crun, ComplexRun& run) {
    RunFile& f = runFile(crun, 4);
    // Subtracting this reference adds the shift: relative to ground, the first level prints as
    // eshift itself.
    crun.eref = (run.relativeToGround && crun.nCFstatesStored >= 1 ? crun.levelrecords(1).energy : 0.0) -
           run.base.req.eshift;
    f.line("Cumulative state no. and Energy  (original statevector no.)");
    const long N = crun.nCFstatesStored;
    // Rows are rounded up and the numbers run down the columns. N = 7 gives R = 3, so row 1 shows
    // 1, 4, 7, row 2 shows 2, 5 and row 3 shows 3, 6.
    const long R = N / 3 + (N % 3 > 0 ? 1 : 0);
    calcio::TextBlock t(f);
    for (long r = 1; r <= R; ++r) {
        for (int col = 0; col < 3; ++col) {
            const long k = r + col * R;
            if (k > N) break;
            const int x = col * 29;
            t.tab(x + 1).pattern(static_cast<double>(k), calcfmt::kCount);
            t.tab(x + 6).aligned(crun.levelrecords(k).energy - crun.eref, calcfmt::kLevelEnergy);
            t.tab(x + 21).pattern(crun.levelrecords(k).ivector, calcfmt::kCountParen);
        }
        t.endLine();
    }
    t.writeTo(f);
    f.line(std::string(82, '#'));
}

void setGroundReference(CalcRun& crun, ComplexRun& run) {
    // Without enough records no energy is read, and relativeToGround keeps its earlier value.
    if (crun.nstatesused < 1 || crun.levelrecords.ubound() < crun.nstatesused) {
        crun.eref = -run.base.req.eshift;
        return;
    }
    const double e1 = crun.levelrecords(1).energy;
    const double en = crun.levelrecords(crun.nstatesused).energy;
    // Energies are taken from the first level when a tenth of the spread is below its size. From
    // -1000 to 5000, 600 < 1000 makes them relative; from -100 to 5000, 510 is not below 100 and
    // they stay absolute.
    run.relativeToGround = 0.1 * std::fabs(en - e1) < std::fabs(e1);
    crun.eref = (run.relativeToGround ? e1 : 0.0) - run.base.req.eshift;
}

void writeEnergyTable(CalcRun& crun, ComplexRun& run) {
    const Int16 g = crun.inputs.curPtGroup.ptGroupNo;
    // The level records are handed over for writing here, so this comes before the table reads
    // them.
    if (g >= 1 && g <= 5) labelKramersPairs(crun, crun.nCFstatesStored, crun.levelrecords.write());
    setGroundReference(crun, run);
    RunFile& f = runFile(crun, 3);
    f.print("*No. (State) [Eigen]");
    f.tab(21).print("Label  J  mu/IR ");
    f.tab(42).print("Energy");
    f.tab(52).print("Splitting     s'   ");
    f.tab(71).print("deg.").endLine();
    const long want = static_cast<long>(std::lround(calcfmt::leadingNumber(run.base.req.nvectors)));
    // Zero asks for the whole list, as does a number above the stored count.
    const long L = (want == 0 || want > crun.nCFstatesStored) ? crun.nCFstatesStored : want;
    long k = 1;
    for (long i = 1; i <= L;) {
        const levelRecord& r = crun.levelrecords(i);
        f.print("*").print(formatPattern(static_cast<double>(k), "####"));
        f.tab(8).print(formatPattern(static_cast<double>(i), "(####)"));
        f.tab(14).print("[").print(formatPattern(r.ivector, "####")).print("]");
        const Int16 m = r.comps[1].imultiplet;
        f.tab(21).print(m >= 1 && m <= crun.nJmultiplets ? fixedText(crun.Jmultiplets(m).label, 10)
                                                    : std::string(10, ' '));
        f.tab(33).print(r.irrep);
        f.tab(38).print(formatAligned(r.energy - crun.eref, "######0.0000"));
        f.tab(52).print(formatAligned(r.gz1, "##0.0000"));
        f.tab(62).print(formatAligned(r.gz, "##0.0000"));
        f.tab(72);
        number(f, r.ndeg).endLine();
        // A row stands for a whole degenerate group: if the first level has ndeg 2, the second row
        // has k = 2 and i = 3. Stepping by at least one keeps the loop moving when ndeg is not
        // positive.
        i += r.ndeg > 0 ? r.ndeg : 1;
        ++k;
    }
}

}  // namespace complexcf
