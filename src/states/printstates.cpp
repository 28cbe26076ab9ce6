// printstates.cpp - the table of levels in the energy file (run file 3): one line per
// level (per Kramers doublet for odd N) with label, mu, irrep, E - eref, the two z
// g values, degeneracy and the largest components as coefficient |label MJ>.
#include "states/printstates.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "core/errors.h"
#include "platform/prompt.h"
#include "states/degeneracy.h"
#include "states/runfiles.h"
#include "core/textformat.h"
#include "states/statesformat.h"

namespace {

// Prints the level table by combining one of four column layouts with the records in crun. The
// choice depends on real or complex vectors and on an odd or even electron number. The table
// routine first settles the print limits, the energy zero and the number of components, since the
// line builder relies on them. Each line is then assembled in a memory buffer that tracks its own
// column and is handed to the run file in one piece. The heading, the lines and the footnote run
// as separate steps that can be retried, and a step that finally fails ends the table.
struct Layout {
    const char* head1;
    // Headings and values have separate columns; energyCol below places the numbers under this
    // heading.
    int energyHeadCol;
    const char* head3;
    int head3Col;
    const char* head4;  // nullptr: none
    int countCol;
    const char* compHead;
    int energyCol;
    int gCol;
    const statesfmt::AlignedPattern* gPattern;
    int degCol;
    // True prints the degeneracy as a bare integer, false through the aligned pattern.
    bool degPlain;
    // Component k starts after column base + width * (k - 1). With 60 and 25 the second one has
    // offset 85, so its coefficient begins at column 86.
    int base, width;
    // True adds an imaginary coefficient to each component, which moves the ket from offset 8 to
    // offset 17.
    bool complexParts;
    // True writes MJ as a fraction, so 3.5 appears as 7/2; false writes MJ itself.
    bool oddKet;
};

// The initialisers of these four tables are positional, so a field added to or moved in Layout
// must be changed in all of them.
const Layout kRealOdd{"*No.  Label SLJ  mu  IR", 30, "Splitting   s' ", 40, "deg", 63,
                      " largest statevectors: coeff. |Label  2J  2MJ>", 27, 41, &statesfmt::kG3, 57, false, 60, 25,
                      false, true};
const Layout kRealEven{"*No.  Label SLJ  mu  IR", 30, "Splitting   s' ", 40, "deg", 63,
                       " largest statevectors: coeff. |Label  J  MJ>", 26, 39, &statesfmt::kG3, 56, false, 60, 21,
                       false, false};
const Layout kComplexOdd{"*No.  Label  SLJ   mu  IR ", 33, "Splitting  s'     deg.", 41, nullptr, 66,
                         " largest statevectors: coeff. |Label SLJ  MJ>", 27, 41, &statesfmt::kG4, 59, false, 63, 34,
                         true, true};
const Layout kComplexEven{"*No.  Label SLJ  mu  IR", 30, "Splitting   s'    deg", 40, nullptr, 66,
                          " largest statevectors: coeff. |Label  J  MJ>", 26, 39, &statesfmt::kG4, 59, true, 63, 30,
                          true, false};

std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Runs one step; on failure asks Retry/Cancel. Returns false on Cancel. A file that cannot
// be written is shown once: asking again cannot bring back what was lost.
template <class F>
bool step(F&& f) {
    // A step runs at most three times: after the third failure the box still appears, but its
    // answer no longer matters. The step is repeated from its beginning, not from the point of
    // failure.
    for (int attempt = 0;; ++attempt) {
        try {
            f();
            return true;
        } catch (const RunFileError& e) {
            platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                             "Error in storing up energies");
            return false;
        } catch (const std::exception& e) {
            auto a = platform::msgBox(failureText(e), platform::Buttons::RetryCancel, platform::Icon::Exclamation,
                                      "Error in storing up energies");
            if (a != platform::Answer::Retry || attempt >= 2) return false;
        }
    }
}

// One line of the table built in memory with the file's column placement (the line
// starts at column 1), written at once.
class LineText {
public:
    // The caller owns the buffer and must keep it alive. Clearing it here lets its storage be
    // reused from line to line.
    explicit LineText(std::string& buf) : buf_(buf) { buf_.clear(); }
    LineText& tab(int column) {
        if (column < 1) column = 1;
        // A column already passed cannot be reached on this line, so a new one is begun and
        // padded: with col_ = 30, tab(27) adds a line break and 26 spaces.
        if (col_ > column) {
            buf_ += "\r\n";
            col_ = 1;
        }
        if (col_ < column) {
            buf_.append(static_cast<std::size_t>(column - col_), ' ');
            col_ = column;
        }
        return *this;
    }
    LineText& print(std::string_view s) {
        buf_.append(s);
        // One byte counts as one column, so the text must hold no line breaks or multi-byte
        // characters.
        col_ += static_cast<int>(s.size());
        return *this;
    }
    LineText& aligned(double v, const statesfmt::AlignedPattern& p) {
        const std::size_t before = buf_.size();
        statesfmt::appendAligned(buf_, v, p);
        col_ += static_cast<int>(buf_.size() - before);
        return *this;
    }

private:
    std::string& buf_;
    // The 1-based column where the next character will go.
    int col_ = 1;
};

void buildStateLine(CalcRun& crun, LineText& t, const Layout& L, Int16 n) {
    const levelRecord& r = crun.levelrecords(n);
    // Checked before any text is placed, because the loop below indexes comps, compre and compim
    // up to this count.
    if (crun.nLargestComponents > kMaxKeptComponents) throw std::out_of_range("Subscript out of range");
    char num[16];
    num[0] = '*';
    // to_chars adds no terminating zero, so the length is taken from the returned end pointer; n =
    // 12 gives the three characters *12.
    const char* e = std::to_chars(num + 1, num + sizeof num, static_cast<int>(n)).ptr;
    t.tab(1).print(std::string_view(num, static_cast<std::size_t>(e - num)));
    // Component lists count from 1, and the level takes its label from the multiplet of component
    // 1.
    t.tab(7).print(fixedText(crun.Jmultiplets(r.comps[1].imultiplet).label, 10));
    t.tab(18).print(stripSign(fixedText(r.mu, 4)));
    t.tab(22).print(fixedText(r.irrep, 4));
    const statesfmt::AlignedPattern& g = *L.gPattern;
    // eref must already be set for this table; printTable does so before the first line.
    t.tab(L.energyCol).aligned(r.energy - crun.eref, statesfmt::kEnergy);
    t.tab(L.gCol).aligned(r.gz1, g).print(" ").aligned(r.gz, g);
    if (L.degPlain) t.tab(L.degCol).print(std::to_string(r.ndeg));
    else t.tab(L.degCol).aligned(r.ndeg, statesfmt::kDegeneracy);
    for (int k = 1; k <= crun.nLargestComponents; ++k) {
        const int b = L.base + L.width * (k - 1);
        const basisRecord& c = r.comps[static_cast<std::size_t>(k)];
        t.tab(b + 1).aligned(r.compre[static_cast<std::size_t>(k)], statesfmt::kComponent);
        int ketCol = b + 8;
        if (L.complexParts) {
            t.tab(b + 9).aligned(r.compim[static_cast<std::size_t>(k)], statesfmt::kComponent).print("i");
            ketCol = b + 17;
        }
        // Trailing blanks are dropped so that MJ follows the label after a single space.
        const std::string label = rtrim(crun.Jmultiplets(c.imultiplet).label);
        t.tab(ketCol).print("|").print(label).print(" ");
        if (L.oddKet) t.aligned(2.0 * c.MJ, statesfmt::kTwiceMJ).print("/2>");
        else t.aligned(c.MJ, statesfmt::kMJ).print(">");
    }
    // The weight of the second component is its squared modulus. A coefficient of 0.4 gives 0.16
    // and passes the 0.1 limit below, while 0.3 gives 0.09 and does not.
    double w2 = static_cast<double>(r.compre[2]) * r.compre[2];
    if (L.complexParts) w2 += static_cast<double>(r.compim[2]) * r.compim[2];
    if (crun.nLargestComponents >= 2 || r.comps[2].iterm > 0) {
        // The term number is tested before it is used as an index. Components whose terms carry
        // the same label get no mark, however large the second one is.
        if (w2 > 0.1 && r.comps[2].iterm >= 1 && crun.LSterms(r.comps[2].iterm).label != crun.LSterms(r.comps[1].iterm).label)
            t.print(" **");
    }
}

// A line that fails part-way leaves what was placed before the failure in the file.
void writeStateLine(CalcRun& crun, RunFile& f, const Layout& L, Int16 n, std::string& buf) {
    LineText t(buf);
    try {
        buildStateLine(crun, t, L, n);
    } catch (...) {
        f.print(buf);
        throw;
    }
    f.print(buf);
    f.endLine();
}

bool printTable(CalcRun& crun, Int16& nStates, Int16& nPrint, bool complexVectors) {
    // Zero asks for the whole list. nPrint is a reference, so the caller sees the adjusted number.
    if (nPrint == 0 || nPrint > nStates) nPrint = nStates;
    if (nStates >= 1) {
        // nstatesused marks the upper end of the energy range if it lies within 1 to nStates;
        // otherwise the last state does.
        const Int16 top = crun.nstatesused >= 1 && crun.nstatesused <= nStates ? crun.nstatesused : nStates;
        crun.eref = energyZero(crun.levelrecords(1).energy, crun.levelrecords(top).energy);
    }
    // The reduced count is stored in crun and stays in force after this table.
    if (crun.nLargestComponents > nStates) crun.nLargestComponents = nStates;
    const bool odd = crun.nelectrons % 2 != 0;
    const Layout& L = complexVectors ? (odd ? kComplexOdd : kComplexEven) : (odd ? kRealOdd : kRealEven);
    RunFile& f = runFile(crun, 3);
    if (!step([&] {
            // A line left open by earlier output is ended first, so that the heading starts on its
            // own line.
            if (f.column() > 1) f.endLine();
            f.tab(1).print(L.head1);
            f.tab(L.energyHeadCol).print("Energy");
            f.tab(L.head3Col).print(L.head3);
            if (L.head4) f.tab(57).print(L.head4);
            f.tab(L.countCol).print(" " + std::to_string(crun.nLargestComponents) + " ").print(L.compHead);
            f.endLine();
        }))
        return false;
    Int16 n = 1;
    std::string line;
    while (n <= nPrint) {
        if (!step([&] { writeStateLine(crun, f, L, n, line); })) return false;
        // An odd electron number advances by pairs, giving one line per doublet even inside a
        // quartet. An even one skips the whole level: a triplet at n = 4 is printed once and the
        // next line is for n = 7. A degeneracy of 0 counts as 1, or the loop would not end.
        if (odd) n = static_cast<Int16>(n + 2);
        else {
            const Int16 d = crun.levelrecords(n).ndeg;
            n = static_cast<Int16>(n + (d > 0 ? d : 1));
        }
    }
    return step([&] { f.line(" **State with sig. mixing (>10% contribution from the second diff. state)!"); });
}

}  // namespace

bool printCFstates(CalcRun& crun, Int16& nStates, Int16& nPrint) { return printTable(crun, nStates, nPrint, false); }

bool printCFstatesC(CalcRun& crun, Int16& nStates, Int16& nPrint) { return printTable(crun, nStates, nPrint, true); }
