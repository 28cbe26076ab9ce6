// panelrules.cpp - state boxes, layouts, state lists and saved tables of the transition panel.
#include "properties/intensities/panelrules.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "core/inputchecks.h"
#include "core/textformat.h"
#include "platform/vbtext.h"

namespace intensities {

// Rounding comes before the range test, so 32767.4 is taken as 32767. The range is symmetric,
// which excludes -32768, and the negated comparison also refuses a value that is not a number.
std::optional<int> wholeNumber(const std::string& text) {
    if (!vb::IsNumeric(text)) return std::nullopt;
    const double v = vb::roundHalfEven(vb::Val(text));
    if (!(std::fabs(v) <= 32767.0)) return std::nullopt;
    return static_cast<int>(v);
}

// Text is rewritten only when the box has to change: "2.6" stays as typed while n becomes 3. With
// 14 states "20" becomes "14", but "40000" becomes "1", because a number outside the 16-bit range
// counts as 0 before the upper limit is tested.
StateBox checkStateBox(const std::string& text, int nstates, bool last) {
    StateBox b;
    if (nstates < 1) return b;   // nothing to name: the box stays empty
    b.text = text;
    if (!vb::IsNumeric(text)) b.text = last ? std::to_string(nstates) : "1";
    const double v = vb::roundHalfEven(vb::Val(b.text));
    int n = std::fabs(v) <= 32767.0 ? static_cast<int>(v) : 0;
    if (n <= 0) {
        b.text = "1";
        n = 1;
    }
    if (n > nstates) {
        b.text = std::to_string(nstates);
        n = nstates;
    }
    b.n = n;
    return b;
}

namespace {
// Each column but the first gets its share of W, rounded and then cut by the integer division;
// column 0 takes the remainder, so the cut fractions do not change the total. With W = 6400 and
// the seven factors of the magnetic-dipole table the others take 4240, and a grid of 6300 with a
// scroll bar of 255 leaves 1805.
std::vector<int> widths(long W, const std::vector<double>& factors, long divisor, long gridWidth, long scroll) {
    std::vector<int> w(factors.size(), 0);
    long rest = 0;
    for (std::size_t c = 1; c < factors.size(); ++c) {
        w[c] = static_cast<int>(static_cast<long>(vb::roundHalfEven(static_cast<double>(W) * factors[c])) / divisor);
        rest += w[c];
    }
    w[0] = static_cast<int>(gridWidth - rest - scroll);
    return w;
}
}  // namespace

std::vector<int> mdColumnWidths(long W, bool eq, long gridWidth, long scroll) {
    // The number of factors has to match the number of headings mdHeaders returns, 7 without and 9
    // with the quadrupole columns.
    static const std::vector<double> f7 = {8.4, 2, 3.6, 3.6, 4, 4, 4};
    static const std::vector<double> f9 = {8, 1.8, 3.2, 3.2, 3.2, 3.8, 3, 3, 3};
    return widths(W, eq ? f9 : f7, 32, gridWidth, scroll);
}

int edMeasuredWidth(long W, bool showMeasured, int cols) {
    if (!showMeasured) return 1;
    // With 13 columns the divisor is 3 * 13 + 7 = 46, the one edColumnWidths uses, and the factor
    // 3 is the one given there to column 6. Both functions therefore agree on the width; W = 9200
    // gives 600.
    return static_cast<int>(static_cast<long>(vb::roundHalfEven(static_cast<double>(W) * 3)) / (3L * cols + 7));
}

std::vector<int> edColumnWidths(long W, bool showMeasured, long gridWidth, long scroll) {
    std::vector<double> f = {9, 2, 3, 3, 3, 3, 3, 4.5, 4, 4, 3.5, 3, 4};
    std::vector<int> w = widths(W, f, 46, gridWidth, scroll);
    if (!showMeasured) {
        // Column 0 takes over the hidden column's width less the 1 twip that remains, so the total
        // is unchanged.
        w[0] += w[6] - 1;
        w[6] = 1;
    }
    return w;
}

std::string plainNumber(double v) { return vb::CStr(v); }
std::string wHeading(double T) { return "W/s^-1\r\nT=" + plainNumber(T) + "K"; }
std::string wHeadingPrompt(double T) { return "W/s^-1 (T=" + plainNumber(T) + "K)"; }

std::vector<std::string> mdHeaders(bool eq, bool dipoleStrength, double T) {
    std::vector<std::string> h = {"State@Energy", "No.#", "f(MD) /E-8", "A(MD) /s^-1", "lambda /nm",
                                  dipoleStrength ? "D(MD) /E-8*D^2" : "S(MD) /E-8*D^2"};
    if (eq) {
        h.push_back("A(EQ) /s^-1");
        h.push_back("Atotal /s^-1");
    }
    h.push_back(wHeading(T));
    return h;
}

std::vector<std::string> edHeaders(double T) {
    // The order is bound to the factors in edColumnWidths and to kMeasuredStrengthColumn, which
    // names "S(ED) meas." by its position 6.
    return {"State@Energy:", "No.#", "U(2)^2", "U(4)^2", "U(6)^2", "S(ED) calc.", "S(ED) meas.",
            "lambda /nm", "A(ED) /s^-1", "A(MD) /s^-1", "tau(rad) /ms", "beta", wHeading(T)};
}

std::string panelCellProblem(bool ed, int col, const std::string& text) {
    const std::string t = vb::Trim(text);
    if (t.empty()) return {};
    if (col == 1) {
        // The state numbers: one (the magnetic-dipole table) or several separated by blanks or "+".
        std::vector<std::string> words;
        if (ed) {
            const std::string list = vb::Replace(t, "+", " ");
            for (std::size_t i = 0; (i = list.find_first_not_of(" \t", i)) != std::string::npos;) {
                // The last word has no separator after it, so the search finds nothing and the end
                // is set to the length of the list.
                const std::size_t e = std::min(list.find_first_of(" \t", i), list.size());
                words.push_back(list.substr(i, e - i));
                i = e;
            }
        } else {
            const core::LineWords w = core::readLineWords(t, "state");
            if (!w.ok) return w.problem;
            words = w.words;
        }
        for (const std::string& word : words) {
            const core::NumberField n = core::readNumberField(word, 32767);
            if (!n.ok) return n.problem;
            // Stricter than parseStateList, which rounds: "2.5" is refused here but would be read
            // there as state 2. A 0 is taken here, although parseStateList marks it as invalid.
            if (n.value < 0 || n.value != std::trunc(n.value))
                return core::quotedWord(word) + " is no state number (a whole number from 0" +
                       (ed ? std::string(", several separated by blanks or +)") : std::string(")"));
        }
        return {};
    }
    if (ed && col == kMeasuredStrengthColumn) return core::numberCellProblem(t, "S(ED) meas.", core::kSingleMax);
    return {};
}

// Numbers outside 1 .. nstates are still added to the states, so check `valid` before using them
// as indices. With 5 states "0 7 x" gives the states 0 and 7, valid false and firstIsZero true;
// the word x is dropped.
StateList parseStateList(const std::string& text, int nstates) {
    StateList l;
    const std::string t = vb::Trim(vb::Replace(text, "+", " "));
    if (t.empty()) return l;
    const StrArray words = splitWords(t);
    for (long k = words.lbound(); k <= words.ubound(); ++k) {
        const auto n = wholeNumber(words(k));
        if (!n) {
            l.valid = false;
            continue;
        }
        if (k == words.lbound() && *n == 0) l.firstIsZero = true;
        if (*n < 1 || *n > nstates) l.valid = false;
        l.states.push_back(*n);
    }
    return l;
}

std::string defaultRadialIntegral(const std::string& ion) {
    static const std::map<std::string, std::string> table = {
        {"Ce3+", "1.17"}, {"Pr3+", "1.08"}, {"Nd3+", "1.01"}, {"Pm3+", "0.94"}, {"Sm3+", "0.89"},
        {"Eu3+", "0.84"}, {"Gd3+", "0.79"}, {"Tb3+", "0.75"}, {"Dy3+", "0.71"}, {"Ho3+", "0.68"},
        {"Er3+", "0.65"}, {"Tm3+", "0.62"}, {"Yb3+", "0.60"}};
    auto it = table.find(ion);
    return it == table.end() ? std::string() : it->second;
}

IonText ionOf(const std::string& inputText) {
    const auto colon = inputText.find(':');
    if (colon == std::string::npos || colon == 0) return {inputText, false};
    return {inputText.substr(0, colon), true};
}

std::string radialIntegralNote() {
    return "(defaults: Hartree-Fock <r^2> of the trivalent lanthanide ions, Freeman and Watson's table)";
}

namespace {
// A line written with column moves: text, then blanks up to a column (a new line when the
// position is already past it).
class ColumnLine {
public:
    // Keeps a reference to the output string, which must outlive the line. Counting starts at
    // column 1, so the string has to stand at the start of a line at this moment.
    explicit ColumnLine(std::string& out) : out_(out) {}
    void text(const std::string& s) {
        out_ += s;
        pos_ += static_cast<long>(s.size());
    }
    void moveTo(long column) {
        if (pos_ == column) return;
        // Text that ran past the column is continued on a new line, where the position is 1 again.
        // This keeps the number of blanks below from becoming negative for columns from 1 on.
        if (pos_ > column) {
            end();
        }
        out_ += std::string(static_cast<std::size_t>(column - pos_), ' ');
        pos_ = column;
    }
    void end() {
        out_ += "\r\n";
        pos_ = 1;
    }
    // The start of the next 14-column print zone (at least one blank).
    void zone() {
        // Zones begin at columns 1, 15, 29 and so on. From position 8 or 14 the next one is 15;
        // from position 15, after a caption of 14 characters, it is 29.
        const long next = ((pos_ - 1) / 14 + 1) * 14 + 1;
        moveTo(next);
    }

private:
    std::string& out_;
    long pos_ = 1;
};
}  // namespace

std::string transitionTableText(const TableSave& t) {
    std::string out = "\"" + t.header + "\",\"" + t.date + "\",\"" + t.path + "\"\r\n";
    ColumnLine line(out);
    line.text(t.indexCaption);
    line.zone();
    line.text(t.indexText);
    line.end();
    if (t.omega) {
        line.text(t.omega->first);
        line.zone();
        line.text(t.omega->second);
        line.end();
    }
    if (t.radialIntegral) {
        const double v = *t.radialIntegral;
        line.text("Radial Integral r^2=" + std::string(v > 0 ? " " : "") + vb::CStr(v));
        line.end();
    }
    if (t.cells.empty()) return out;
    const std::vector<std::string>& captions = t.cells.front();
    // Q[c] is the column where cell c starts, taken from the caption lengths alone. "State@Energy"
    // with 12 characters puts the next cell at column 14, and "No.#" the one after at 20. A longer
    // cell in a later row pushes its successor to a new line. No row may hold more cells than the
    // captions.
    std::vector<long> Q(captions.size() + 1, 0);
    Q[1] = static_cast<long>(captions.empty() ? 0 : captions[0].size()) + 2;
    for (std::size_t c = 1; c < captions.size(); ++c) Q[c + 1] = Q[c] + static_cast<long>(captions[c].size()) + 2;
    for (std::size_t r = 0; r < t.cells.size(); ++r) {
        const auto& row = t.cells[r];
        for (std::size_t c = 0; c < row.size(); ++c) {
            std::string cell = row[c];
            if (r == 0) {
                // The captions stand on one line of the file: the break a caption holds (the W
                // heading's, the one that replaces the colon after "State@Energy") is a blank.
                const auto p = cell.find(':');
                if (p != std::string::npos) cell[p] = ' ';
                // Each character is replaced one for one, so the caption keeps the length from
                // which the columns were computed.
                for (char& ch : cell)
                    if (ch == '\r' || ch == '\n') ch = ' ';
            }
            line.text(cell);
            if (c + 1 < row.size()) line.moveTo(Q[c + 1]);
        }
        line.end();
    }
    return out;
}

}  // namespace intensities
