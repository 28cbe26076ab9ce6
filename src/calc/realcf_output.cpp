// realcf_output.cpp - state-vector and general-output listings of the calculation program.
#include "calc/realcf_output.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "states/calcrun.h"
#include "calc/realcf_format.h"
#include "calc/textblock.h"
#include "core/workers.h"
#include "states/states_shared.h"

using calcfmt::formatAligned;
using calcfmt::formatPattern;
using calcfmt::rtrim;

namespace {

// Components above (strictly) minComponent, five a line, 18 columns each.
void writeVector(const CalcRun& crun, calcio::TextBlock& f, const DMatrix& H, int n, int v, int shown, double e) {
    // Walking the vector by pointer rests on DMatrix keeping the elements of one column side by
    // side; with row-wise storage col[a - 1] would step into other vectors.
    const double* col = &H(1, v);  // col[a - 1] = H(a, v)
    // Counted in a pass of its own because the count stands in the header line, ahead of the
    // components. The test must stay the same as in the loop below, or the count and the final
    // line end no longer fit what is written.
    int m = 0;
    for (int a = 1; a <= n; ++a)
        if (std::fabs(col[a - 1]) > crun.minComponent) ++m;
    f.print("Statevector: ");
    f.number(shown);
    f.zone().number(e);
    f.zone().number(m).endLine();
    int k = 0;
    for (int a = 1; a <= n; ++a) {
        if (!(std::fabs(col[a - 1]) > crun.minComponent)) continue;
        ++k;
        // The seventh component (k = 7) gets c = 18, so its value starts at column 19 and its
        // basis number at column 30.
        int c = ((k - 1) % 5) * 18;
        f.tab(c + 1).aligned(col[a - 1], calcfmt::kComponent);
        f.tab(c + 12).alignedCount(a);
        if (k % 5 == 0) f.endLine();
    }
    // Closes a part-filled last line. With 5 or 10 components the loop has already ended it, and
    // with none there is no line to end.
    if (m % 5 != 0) f.endLine();
}

// Texts that a listing repeats for every component: the trimmed multiplet labels and the
// MJ values in "#0.#", made once per listing.
struct ListingTexts {
    // Entry 0 stays empty so that the multiplet number is the index.
    std::vector<std::string> labels;
    std::vector<std::pair<double, std::string>> mj;
    explicit ListingTexts(const CalcRun& crun) {
        labels.resize(static_cast<std::size_t>(crun.nJmultiplets) + 1);
        for (int m = 1; m <= crun.nJmultiplets; ++m) labels[static_cast<std::size_t>(m)] = rtrim(crun.Jmultiplets(m).label);
    }
    // For a number out of range the reference points at scratch, which the next such call
    // overwrites.
    const std::string& label(const CalcRun& crun, int m) {
        if (m >= 1 && m <= crun.nJmultiplets) return labels[static_cast<std::size_t>(m)];
        scratch = rtrim(crun.Jmultiplets(m).label);  // out of range: the array's own error
        return scratch;
    }
    // Searches the few values met so far before formatting a new one. The sign bit is compared as
    // well because -0.0 == 0.0, yet the two may format differently. The reference holds only until
    // the next call, which may grow or clear the list.
    const std::string& mjText(double v) {
        for (const auto& e : mj)
            if (e.first == v && std::signbit(e.first) == std::signbit(v)) return e.second;
        // Keeps the linear search short: a new value that finds 65 entries held empties the list
        // first.
        if (mj.size() > 64) mj.clear();
        mj.emplace_back(v, formatAligned(v, "#0.#"));
        return mj.back().second;
    }
    // The text after a component of block state b in the general listing, from the
    // multiplet number's column (12 columns after the component's) on: "|###", blanks up to
    // 5 columns further, the label, a blank, the MJ value and ">". Null when the number is
    // wider than those 5 columns (the line then breaks before the label).
    const std::string* tailOf(CalcRun& crun, int b) {
        // Both vectors grow together, and the new entries of made are 0, so their texts are built
        // on first use. Growth can move the strings, so a pointer returned earlier must not be
        // kept across calls.
        if (b >= static_cast<int>(tails.size())) {
            tails.resize(static_cast<std::size_t>(b) + 1);
            made.resize(tails.size());
        }
        std::string& t = tails[static_cast<std::size_t>(b)];
        if (!made[static_cast<std::size_t>(b)]) {
            made[static_cast<std::size_t>(b)] = 1;
            const int m = crun.blockMultiplet(b);
            calcfmt::appendPattern(t, m, calcfmt::kCountBar);
            if (t.size() > 5) {
                made[static_cast<std::size_t>(b)] = 2;
            } else {
                // Padding to 5 columns puts the label at c + 17 when the caller starts the text at
                // c + 12, the same column the piecewise branch of printCFvectors tabs to.
                t.append(5 - t.size(), ' ');
                t += label(crun, m);
                t += ' ';
                t += mjText(crun.blockMJ(b));
                t += '>';
            }
        }
        return made[static_cast<std::size_t>(b)] == 1 ? &t : nullptr;
    }
    std::string scratch;
    std::vector<std::string> tails;
    std::vector<char> made;  // 0 not made, 1 made, 2 too wide
};

// Listings from this many components on are formatted on the solver threads.
constexpr long kThreadedListing = 1000000;

// Writes the texts of vectors 1..nv to f in order; item(b, v) appends the text of vector v
// (which starts and ends a line) to block b; each block keeps a copy of `proto` as its state. Long listings are formatted on threads in
// rounds of consecutive vectors, one block per thread (the file gets the same bytes).
template <class State, class Item>
void listVectors(RunFile& f, int nv, long components, std::vector<State>& state, const State& proto, Item&& item) {
    // Threads are used only when the file stands at column 1, since the blocks below start there.
    // Each part needs 8 vectors on average: 40 vectors on 8 threads give min(8, 5) = 5 parts, and
    // fewer than 16 vectors stay on one.
    const int parts = components >= kThreadedListing && f.column() == 1 ? std::max(1, std::min(solverThreads(), nv / 8)) : 1;
    if (parts < 2) {
        state.assign(1, proto);
        calcio::TextBlock b(f);
        for (int v = 1; v <= nv; ++v) {
            item(b, state[0], v);
            b.writeIfLarge(f);
        }
        b.writeTo(f);
        return;
    }
    // Rounds of kPer vectors per part keep the texts in memory small.
    constexpr int kPer = 4;
    state.assign(static_cast<std::size_t>(parts), proto);
    // Every block begins at column 1. That fits the file only because each item starts and ends a
    // line, so tabs inside a block come out as they would in the file itself.
    std::vector<calcio::TextBlock> blocks(static_cast<std::size_t>(parts), calcio::TextBlock(1));
    for (int v0 = 1; v0 <= nv; v0 += parts * kPer) {
        runParts(parts, [&](int p) {
            // With 3 parts and v0 = 13, part 1 takes vectors 17 to 20. Near the end e stops at nv
            // + 1, so a part whose a lies beyond it has an empty loop. Each part touches only its
            // own block and state.
            const int a = v0 + p * kPer, e = std::min(nv + 1, a + kPer);
            for (int v = a; v < e; ++v) item(blocks[static_cast<std::size_t>(p)], state[static_cast<std::size_t>(p)], v);
        });
        // Part p holds lower vector numbers than part p + 1, so writing the blocks by index keeps
        // the vectors in order.
        for (calcio::TextBlock& b : blocks) b.writeTo(f);
    }
}
}  // namespace

int vectorsListed(const RealCFRun& run, int n) {
    // For n = 50, a setting of 10 lists 10 vectors, while 0 or 60 lists all 50.
    return (run.nlowestvec >= 1 && run.nlowestvec <= n) ? run.nlowestvec : n;
}

void writeMultipletList(CalcRun& crun) {
    RunFile& f = runFile(crun, 3);
    calcio::number(f, crun.nJmultiplets).endLine();
    for (int a = 1; a <= crun.nJmultiplets; ++a) {
        f.print(formatAligned(a, " ###  "));
        f.print(formatAligned(crun.Jmultiplets(a).iterm, "###  "));
        f.print(formatAligned(crun.Jmultiplets(a).J, "##0.#   "));
        f.print(fixedText(crun.Jmultiplets(a).label, 10)).endLine();
    }
}

void writeFreeIonVectors(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E) {
    RunFile& f = runFile(crun, 3);
    const int n = crun.nJmultiplets;
    int nv = vectorsListed(run, n);
    calcio::number(f, nv).endLine();
    // Runs over all n energies, not just the nv listed. With refToGround, eref moves down to the
    // lowest energy below its old value: from 0, the energies 120, -5, 40 leave -5. Without it, an
    // energy below eref sets eref to 0. The energies written below are not shifted by it.
    for (int k = 1; k <= n; ++k)
        if (E(k) < crun.eref) crun.eref = run.refToGround ? E(k) : 0.0;
    calcio::TextBlock b(f);
    for (int v = 1; v <= nv; ++v) {
        writeVector(crun, b, H, n, v, v, E(v));
        b.writeIfLarge(f);
    }
    b.writeTo(f);
}

void printFreeIonVectors(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E) {
    RunFile& f = runFile(crun, 4);
    const int n = crun.nJmultiplets;
    f.line("Free-ion Eigen energies and statevectors");
    // The count is kept in the run as well as bounding the loop, and it must fit Int16.
    run.nvecout = static_cast<Int16>(vectorsListed(run, n));
    calcio::TextBlock t(f);
    ListingTexts texts(crun);
    for (int v = 1; v <= run.nvecout; ++v) {
        const double* col = &H(1, v);
        t.print("Statevector: ");
        t.number(v);
        t.zone().number(E(v)).print("  ");
        t.number(v).endLine();
        int k = 0;
        for (int a = 1; a <= n; ++a) {
            // A component equal to minComponent is listed here, while writeVector leaves it out.
            // The negated test also passes over a NaN.
            if (!(std::fabs(col[a - 1]) >= crun.minComponent)) continue;
            ++k;
            // Three components to a line: the fifth (k = 5) gets c = 31, with value, multiplet
            // number and label at columns 32, 43 and 48.
            int c = ((k - 1) % 3) * 31;
            t.tab(c + 1).aligned(col[a - 1], calcfmt::kComponentBlank);
            t.tab(c + 12).pattern(a, calcfmt::kCountBar);
            t.tab(c + 17).print(texts.label(crun, a)).print(">");
            if (k % 3 == 0) t.endLine();
        }
        if (k % 3 != 0) t.endLine();
        t.writeIfLarge(f);
    }
    t.writeTo(f);
}

void writeCFvectors(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E, int n) {
    RunFile& f = runFile(crun, 3);
    const int o = crun.nCFstatesStored;
    calcio::number(f, n).endLine();
    // The basis labels are left out when iprinthm is set; the vector count and the vectors follow
    // in either case.
    if (!crun.iprinthm) {
        f.line("#### State labels: State#,  SL term#,  J-multiplet#,  J value and MJ value  ###");
        calcio::TextBlock t(f);
        std::vector<std::pair<double, std::string>> jTexts;  // the few J values of the block
        // Each J value is formatted once and then found by value and sign. The reference is used
        // at once, before another call can grow the list and move its strings.
        auto jText = [&](double J) -> const std::string& {
            for (const auto& e : jTexts)
                if (e.first == J && std::signbit(e.first) == std::signbit(J)) return e.second;
            jTexts.emplace_back(J, formatPattern(J, "#0.0 "));
            return jTexts.back().second;
        };
        for (int b = 1; b <= n; ++b) {
            int c = ((b - 1) % 5) * 25;
            const basisRecord& s = crun.JMbasis(b);
            t.tab(c + 1).pattern(b, calcfmt::kCountBlank);
            t.tab(c + 6).pattern(s.iterm, calcfmt::kCountShortBlank);
            t.tab(c + 10).pattern(s.imultiplet, calcfmt::kCountShortBlank);
            t.tab(c + 14).print(jText(s.J));
            t.tab(c + 18).aligned(s.MJ, calcfmt::kBasisMJ);
            if (b % 5 == 0) t.endLine();
            t.writeIfLarge(f);
        }
        if (n % 5 != 0) t.endLine();
        t.writeTo(f);
    }
    int nv = vectorsListed(run, n);
    calcio::number(f, nv).endLine();
    // listVectors wants a state for each part, but writeVector keeps nothing between vectors, so a
    // plain char fills the place.
    std::vector<char> none;
    // nv * n is the upper bound on the components, before small ones are dropped: 1000 vectors of
    // 1000 components just reach the threaded path. The printed number o + v continues the
    // numbering of the states already stored.
    listVectors(f, nv, static_cast<long>(nv) * n, none, '\0',
                [&](calcio::TextBlock& b, char&, int v) { writeVector(crun, b, H, n, v, o + v, E(v)); });
}

void printCFvectors(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E, int n) {
    RunFile& f = runFile(crun, 4);
    const int o = crun.nCFstatesStored;
    f.line("Eigen energies and statevectors");
    run.nvecout = static_cast<Int16>(vectorsListed(run, n));
    std::vector<ListingTexts> texts;
    // The labels are trimmed once and copied into each part's state. Parts need their own copy
    // because mjText and tailOf change their caches while they format.
    listVectors(f, run.nvecout, static_cast<long>(run.nvecout) * n, texts, ListingTexts(crun),
                [&](calcio::TextBlock& t, ListingTexts& lt, int v) {
        const double* col = &H(1, v);
        t.print("Statevector: ");
        t.number(o + v);
        t.zone().number(E(v)).print("  ");
        t.number(v).endLine();
        int k = 0;
        for (int b = 1; b <= n; ++b) {
            if (!(std::fabs(col[b - 1]) >= crun.minComponent)) continue;
            ++k;
            int c = ((k - 1) % 3) * 33;
            t.tab(c + 1).aligned(col[b - 1], calcfmt::kComponentBlank);
            // A null tail means the multiplet number overruns its 5 columns, so the pieces are
            // written one by one and the tab to c + 17 deals with the overrun.
            if (const std::string* tail = lt.tailOf(crun, b)) {
                t.tab(c + 12).print(*tail);
            } else {
                const int m = crun.blockMultiplet(b);
                t.tab(c + 12).pattern(m, calcfmt::kCountBar);
                t.tab(c + 17).print(lt.label(crun, m)).print(" ");
                t.print(lt.mjText(crun.blockMJ(b))).print(">");
            }
            if (k % 3 == 0) t.endLine();
        }
        if (k % 3 != 0) t.endLine();
    });
}

void printCumulativeStates(CalcRun& crun, RealCFRun& run) {
    RunFile& f = runFile(crun, 4);
    const int N = crun.nCFstatesStored;
    // Record 1 is read only when a state exists. With a first energy of -200 and a shift of 10,
    // eref is -210 and state 1 is listed at 10.
    crun.eref = N >= 1 && run.refToGround ? crun.levelrecords(1).energy - run.req.eshift : -run.req.eshift;
    f.line("Cumulative state no. and Energy  (original statevector no.)");
    // Rows needed, rounded up: 8 states give R = 3. The numbers run down the columns, so a row
    // holds r, r + R and r + 2R.
    int R = N / 3 + (N % 3 > 0 ? 1 : 0);
    calcio::TextBlock t(f);
    auto entry = [&](int s, int c) {
        t.tab(c + 1).pattern(s, calcfmt::kCount);
        t.tab(c + 6).aligned(crun.levelrecords(s).energy - crun.eref, calcfmt::kLevelEnergy);
        t.tab(c + 21).pattern(crun.levelrecords(s).ivector, calcfmt::kCountParen);
    };
    for (int r = 1; r <= N / 3; ++r) {
        entry(r, 0);
        entry(r + R, 29);
        // The third column can be shorter than the others. With N = 7 and R = 3, row 1 holds 1, 4,
        // 7, but row 2 has no third entry because 2 + 6 exceeds 7.
        if (!(N % 3 != 0 && r + 2 * R > N)) {
            entry(r + 2 * R, 58);
            t.endLine();
        }
    }
    if (R > N / 3) {
        entry(R, 0);
        // The last row, present when N is no multiple of 3, has at most two entries: 3 and 6 for N
        // = 8, but only 1 for N = 1, where 2R = 2 is past the end.
        if (2 * R <= N) entry(2 * R, 29);
        t.endLine();
    }
    t.writeTo(f);
    f.line(std::string(82, '#'));
}
