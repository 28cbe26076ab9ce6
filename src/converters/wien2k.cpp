// wien2k.cpp - structure-file reader and the WIEN2k input generators.
#include "converters/wien2k.h"

#include <cmath>
#include <functional>
#include <optional>
#include <stdexcept>

#include "converters/textlines.h"
#include "core/errors.h"
#include "core/boxnumbers.h"
#include "core/inputchecks.h"
#include "core/linetails.h"
#include "core/textformat.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/termsmultiplets.h"

namespace converters {

using platform::msgBox;

namespace {
bool has(const std::string& s, const std::string& f) { return s.find(f) != std::string::npos; }
bool hasNoCase(const std::string& s, const std::string& f) { return has(vb::UCase(s), vb::UCase(f)); }
std::string num(double v) { return vb::CStr(v); }
// Works in place and leaves a text alone once it holds a carriage return, so a second call changes
// nothing. Otherwise each line feed becomes one carriage return, which keeps the length and all
// offsets. Callers pass the member inputText itself, so the copy later stored in a recovery slot
// is the normalised one.
void normaliseBox(std::string& text) {
    if (text.find('\r') != std::string::npos) return;
    for (char& c : text)
        if (c == '\n') c = '\r';
}
// Lines of a block header or orbital line, read in order; reading past the end is a fault.
struct LineReader {
    // Held by reference: the vector must outlive the reader. The strings returned by next() are
    // elements of that vector, so a caller may keep a header line by reference while it reads the
    // orbital lines below it.
    const std::vector<std::string>& lines;
    std::size_t i = 0;
    bool atEnd() const { return i >= lines.size(); }
    const std::string& next() {
        // A header whose count promises more lines than remain ends here; the generator steps
        // catch the exception and report it through failure().
        if (i >= lines.size()) throw std::runtime_error("Input past end of file");
        return lines[i++];
    }
};
int roundInt(double v) { return static_cast<int>(vb::roundHalfEven(v)); }
// The leading number of a count or quantum-number text from a file or a box, truncated as a
// count is; texts outside -99999..99999 are refused before any arithmetic.
int boundedInt(const std::string& text) {
    const double v = vb::Val(text);
    // Written as a negated "less than" so that a NaN is refused too, since every comparison with
    // NaN is false. Truncation is toward zero: 99999.5 passes and gives 99999, -2.7 gives -2.
    if (!(std::fabs(v) < 100000))
        throw std::out_of_range("The number \"" + core::shownExcerpt(vb::Trim(text)) + "\" lies outside -99999 to 99999");
    return static_cast<int>(v);
}
// The boxes of the steps: the orbital quantum number of the CF atom's open shell (a whole number
// a count holds) and its number of open-shell electrons, each read whole.
const core::NumberBox kOrbitalBox{"Orbital quantum number of the CF atom's open-shell", "l",
                                  core::BoxWordKind{99999, true}};
const core::NumberBox kElectronCountBox{"Number of open-shell electrons of the CF atom", "electrons"};
// The number of a box's answer; a refusal names the box and the word.
double boxed(const core::NumberBox& box, const std::string& text) {
    const core::BoxAnswer a = core::readBox(box, text);
    // The exception leaves through the try block of the calling step, so a refused answer is
    // reported by failure() and ends that step.
    if (!a.ok) throw std::out_of_range(a.problem);
    return a[0];
}
// Walks an in1 file: the two head lines and every line outside the atom blocks go to `plain`;
// each "GLOBAL E-PARAMETER" header goes to `block` with its atom type (t from 1) and the
// reader positioned on the block's orbital lines.
void walkEParameterBlocks(
    const std::vector<std::string>& lines, const std::vector<AtomTypeRow>& rows,
    const std::function<void(const std::string&)>& plain,
    const std::function<void(const std::string& H, const AtomTypeRow& row, int t, LineReader& in)>& block) {
    // The first two lines go to `plain` without being tested, and a text with fewer than two lines
    // throws. Blocks are matched to table rows purely by order, the first header to row 1, and
    // rows.at throws when the file has more headers than the table has rows. The callback must
    // consume its own orbital lines from the reader; any it leaves are passed on as lines outside
    // a block.
    LineReader in{lines};
    plain(in.next());
    plain(in.next());
    int t = 0;
    while (!in.atEnd()) {
        const std::string& H = in.next();
        if (!hasNoCase(H, "GLOBAL E-PARAMETER")) {
            plain(H);
            continue;
        }
        ++t;
        block(H, rows.at(static_cast<std::size_t>(t - 1)), t, in);
    }
}
// Atoms of a type from its "Atoms" cell ("k" or "k-m").
int multiplicity(const std::string& atoms) {
    // The dash becomes blanks so that both numbers are separate words, counted from 1. "3-6" gives
    // 6 - 3 + 1 = 4 atoms; "5" holds one word and gives 1.
    const StrArray w = splitWords(vb::Replace(atoms, "-", "  "));
    if (w.ubound() <= 1) return 1;
    return roundInt(vb::Val(w(2)) - vb::Val(w(1)) + 1);
}
// The opening bracket doubles as a marker: the steps look for "[" in a header before appending
// this text, so a generated file that is fed in again does not collect a second label.
std::string labelComment(const AtomTypeRow& r) { return "  [" + r.cell[1] + " Z=" + r.cell[2] + "]"; }
}  // namespace

// The position of a name is the index into AtomTypeRow::cell. The four Delta columns must stay
// together at 4 to 7 in the order s, p, d, f, because the generators find the Delta of an orbital
// at 4 + l.
const char* const kAtomTypeColumns[10] = {"Type #", "Label", "Z", "L orbits", "D(s)", "D(p)", "D(d)", "D(f)", "Atoms", "*"};

// Returns an empty string when the text is acceptable for the column, otherwise the reason as a
// phrase that the caller puts into its own message. Empty Z and Atoms cells pass here, so that a
// row can be filled in step by step; atomTypeRowProblem is the stricter form used before
// generating.
std::string atomTypeCellProblem(int col, const std::string& text) {
    const std::string t = vb::Trim(text);
    // The upper limit is handed to readNumberField; the lower limit and wholeness are tested here.
    // "58.0" therefore passes as a whole number, while "58.5" does not.
    auto whole = [](const std::string& w, double lo, double hi, const char* what) -> std::string {
        const core::NumberField f = core::readNumberField(w, hi);
        if (!f.ok) return f.problem;
        if (f.value != std::floor(f.value) || f.value < lo)
            return core::quotedWord(w) + " is not a whole number " + what;
        return {};
    };
    switch (col) {
        case 2:
            if (t.empty()) return {};   // a row not filled yet (a step refuses it: atomTypeRowProblem)
            if (const core::LineWords w = core::readLineWords(t, "Z"); !w.ok) return w.problem;
            return whole(t, 0, 32767, "from 0 to 32767 (an atomic number)");
        case 3: {
            // Any order of the letters is accepted, and so is an empty list. A repeated letter is
            // refused because generatevorb writes one matrix per letter and puts the length of the
            // list in the file as the number of L.
            std::string seen;
            for (char c : t) {
                if (std::string("spdf").find(c) == std::string::npos)
                    return core::quotedWord(t) + " is not a list of the orbitals s, p, d and f";
                if (seen.find(c) != std::string::npos) return core::quotedWord(t) + " names an orbital twice";
                seen += c;
            }
            return {};
        }
        case 4: case 5: case 6: case 7:
            return core::numberCellProblem(text, "Delta", core::kSingleMax);
        case 8: {
            if (t.empty()) return {};
            if (const core::LineWords w = core::readLineWords(t, "atoms"); !w.ok) return w.problem;
            // The search starts at the second character, so a leading minus sign is not taken for
            // the range dash: "-5" is judged as one number and refused as below 1, while "3-6"
            // splits into "3" and "6".
            const std::size_t dash = t.find('-', 1);
            const std::string first = t.substr(0, dash), last = dash == std::string::npos ? std::string() : t.substr(dash + 1);
            if (std::string why = whole(first, 1, 99999, "of an atom from 1 to 99999"); !why.empty()) return why;
            if (dash == std::string::npos) return {};
            if (std::string why = whole(last, 1, 99999, "of an atom from 1 to 99999"); !why.empty()) return why;
            // Both ends have passed the whole-number test by now, so their values can be compared
            // directly. Equal ends are allowed: "4-4" is a single atom.
            if (core::readNumberField(last).value < core::readNumberField(first).value)
                return core::quotedWord(t) + " ends before it begins (the cell holds first-last)";
            return {};
        }
        case 9:
            return t.empty() || t == "*" ? std::string() : core::quotedWord(t) + " is not the mark * (or nothing)";
        default:
            return {};
    }
}

std::string atomTypeRowProblem(int col, const std::string& text) {
    // Left to the later arithmetic, an empty Z would count as no electrons and an empty Atoms cell
    // as one atom, so both are refused before a step starts.
    if (vb::Trim(text).empty() && (col == 2 || col == 8))
        return std::string("the cell is empty where ") + (col == 2 ? "the atomic number Z" : "the atoms of the type") + " belongs";
    return atomTypeCellProblem(col, text);
}

std::array<int, 10> atomTypeColumnWidths(int gridWidth) {
    // Relative widths in eighteenths of the grid. They add up to 16.9, which leaves 1.1
    // eighteenths free. The product is rounded first and then divided as an integer: a grid of
    // 9000 gives 16200 / 18 = 900 for the first column and 8450 for all ten.
    static const double f[10] = {1.8, 2, 1.2, 2.1, 1.8, 1.8, 1.8, 1.8, 1.9, 0.7};
    std::array<int, 10> w{};
    for (int i = 0; i < 10; ++i) w[static_cast<std::size_t>(i)] = static_cast<int>(vb::roundHalfEven(gridWidth * f[i])) / 18;
    return w;
}

int atomTypeGridHeight(int rows, int rowHeight) {
    const int sum = rows * rowHeight;
    // Below 1900 the grid is as high as its rows plus a quarter row: 5 rows of 240 give 1200 + 60
    // = 1260. From 1900 on the height stays fixed, so 8 such rows (1920) give 1900.
    return 1900 > sum ? sum + rowHeight / 4 : 1900;
}

std::string Wien2kSession::outputText() const {
    std::string t;
    for (const auto& l : output) t += l.text + "\n";
    return t;
}

void Wien2kSession::add(const std::string& text, std::int32_t colour, bool bold) { output.push_back({text, colour, bold}); }

void Wien2kSession::failure(const std::exception& e) { msgBox(failureText(e)); }

void Wien2kSession::recover(int slot) {
    // The slots hold the input text of a step, not its output: 1 the structure file, 2 Step 1 in1,
    // 3 inc, 4 in2 or the klist text, whichever ran last, 5 Step 2 in1. A slot number outside 1 to
    // 5 changes nothing.
    if (slot >= 1 && slot <= 5) inputText = inputslots[static_cast<std::size_t>(slot)];
}

// ------------------------------------------------------------------ structure file

void Wien2kSession::getstruct() {
    normaliseBox(inputText);
    const std::vector<std::string> lines = splitTextLines(inputText);
    // The table is built aside and replaces the window's only when the whole file reads.
    std::vector<AtomTypeRow> rows;
    // A working copy that hides the member of the same name until the whole file has been read. It
    // starts from the present value, so a structure without a candidate for the CF atom keeps the
    // earlier type number.
    std::string CFatomN = this->CFatomN;
    // State carried from line to line: `atom` is the number of the first atom of the next type,
    // `mv` the count from the latest MULT= line, which is used when the name line of that type
    // arrives. `cfOpen` says that no f element has yet been taken as the CF atom.
    long long atom = 1;
    long long mv = 0;
    bool cfOpen = true;
    // A field that holds no usable number refuses the whole file: the table stays as it was.
    const std::string fileName = vb::Trim(inputTag).empty() ? std::string("the structure file") : inputTag;
    // Takes the index from 0 and reports the line from 1. It only shows the message; the caller
    // has to return, which leaves the table and the CF type as they were because both are still
    // local.
    auto refuse = [&](std::size_t li, const std::string& field, const std::string& problem) {
        msgBox(core::numberFieldRefusal(fileName, static_cast<long long>(li + 1), field, problem) +
                   ". The atom-type table is unchanged.",
               platform::Buttons::OK, platform::Icon::Critical, "Crystal structure error");
    };
    // The line after a MULT= line is a position line or the name line, and the line after a name
    // line is its LOCAL ROT MATRIX: a line that begins with a number instead, holding no word of
    // those forms, is the rest of a number split across the line end, and refuses the file.
    // Blank lines between the two parts of the number change nothing, whatever words follow
    // the tail on its line.
    auto splitAfter = [&](std::size_t li, const std::string& field, std::initializer_list<const char*> forms) {
        const core::LineTail t = core::tailBeforeForm(lines, li, forms);
        if (!t.found) return false;
        refuse(t.line, field,
               core::quotedWord(t.word) + " begins the line after the " +
                   (field == "Z" ? "name line" : "MULT= line") + ", where " +
                   (field == "Z" ? "the LOCAL ROT MATRIX" : "a position line or the name line") + " belongs");
        return true;
    };
    for (std::size_t li = 1; li < lines.size(); ++li) {
        const std::string& line = lines[li];
        const std::size_t m = line.find("MULT=");
        if (m != std::string::npos && splitAfter(li, "MULT=", {"X=", "NPT="})) return;
        if (m != std::string::npos) {
            // The line's form after "MULT=": `m [ISPLIT= s]`. The field is the word after "MULT="
            // (blanks before it skipped): a whole number of atoms from 0 to 99999, in any
            // spelling of the number rule whose value is whole ("2", "2.", "2.0", as counts are
            // read elsewhere), so the atom index stays far inside a long long however many
            // types the file lists. No word at all counts no atoms. A word after it other than
            // "ISPLIT=" (a count split by a blank, "1 000") refuses the file.
            std::size_t a = m + 5;
            while (a < line.size() && (line[a] == ' ' || line[a] == '\t')) ++a;
            std::size_t b = a;
            while (b < line.size() && line[b] != ' ' && line[b] != '\t') ++b;
            const std::string mult = line.substr(a, b - a);
            // Cleared before the word is looked at, so a MULT= line without a number does not
            // inherit the count of the type before it.
            mv = 0;
            if (!mult.empty()) {
                const core::NumberField f = core::readNumberField(mult, 99999);
                if (!f.ok || f.value != std::floor(f.value) || f.value < 0) {
                    refuse(li, "MULT=", f.ok ? core::quotedWord(mult) + " is not a whole number of atoms from 0 to 99999"
                                             : f.problem);
                    return;
                }
                mv = static_cast<long long>(f.value);
                std::size_t c = b;
                while (c < line.size() && (line[c] == ' ' || line[c] == '\t' || line[c] == '\r')) ++c;
                // The comparison covers at most seven characters from c, so a shorter remainder
                // simply fails to match. A carriage return at the line end was skipped above and
                // does not count as an extra word.
                if (c < line.size() && line.compare(c, 7, "ISPLIT=") != 0) {
                    std::size_t e = c;
                    while (e < line.size() && line[e] != ' ' && line[e] != '\t') ++e;
                    refuse(li, "MULT=", core::quotedWord(line.substr(c, e - c)) +
                                            " is a word too many (the line holds MULT= m ISPLIT= s)");
                    return;
                }
            }
        }
        // A label line: "Z:" and "NPT=" with any spacing.
        const std::size_t zp = line.find("Z:");
        // Both marks are required, so other lines that carry just one of them are passed over. A
        // line that has both closes the type: it uses the count read before it and adds one table
        // row.
        if (zp == std::string::npos || !has(line, "NPT=")) continue;
        if (splitAfter(li, "Z", {"LOCAL ROT MATRIX", "NPT=", "MULT="})) return;
        // The atomic number is the rest of the line. WIEN2k writes it as a real number
        // ("58.00000"); the defaults below are chosen by element, so it must be whole.
        const core::NumberField zf = core::readNumberField(std::string_view(line).substr(zp + 2), 32767);
        if (!zf.ok) {
            refuse(li, "Z", zf.problem);
            return;
        }
        if (zf.value != std::floor(zf.value) || zf.value < 0) {
            refuse(li, "Z", core::quotedWord(vb::Trim(line.substr(zp + 2))) +
                                " is not a whole atomic number from 0 to 32767; the orbitals and Delta defaults "
                                "of a type are chosen by its element");
            return;
        }
        const int Z = static_cast<int>(zf.value);
        AtomTypeRow r;
        const int n = static_cast<int>(rows.size()) + 1;
        r.cell[0] = std::to_string(n);
        r.cell[8] = std::to_string(atom);
        // With `atom` at 3 and a count of 4 the cell becomes "3-6" and the next type starts at 7;
        // a count of 1 leaves the plain "3". multiplicity() later reads the count back from this
        // text.
        if (mv > 1) r.cell[8] += "-" + std::to_string(atom + mv - 1);
        atom += mv;
        r.cell[1] = line.substr(0, 5);
        r.cell[2] = std::to_string(Z);
        // The letters and the Delta cells must agree: generatevorb walks the letters in cell 3 and
        // takes the Delta of each from cells 4 to 7. An orbital left out of the letters gets an
        // empty cell.
        auto set = [&](const char* L, const char* s, const char* p, const char* d, const char* f) {
            r.cell[3] = L;
            r.cell[4] = s;
            r.cell[5] = p;
            r.cell[6] = d;
            r.cell[7] = f;
        };
        auto in = [Z](std::initializer_list<int> list) {
            for (int v : list)
                if (v == Z) return true;
            return false;
        };
        auto range = [Z](int a, int b) { return Z >= a && Z <= b; };
        // The element groups do not overlap, so the order of the tests does not affect the result;
        // an element in none of them, such as Z = 2, 10 or 39, gets the last default. The size of
        // a default matters in Step 2 as well: 6.00 exceeds the limit of 1 tested there and moves
        // the linearisation energy to 3.30, -0.60 does not.
        if (in({7, 8, 9, 15, 16, 17, 35, 53})) {
            set("sp", "-0.60", "-0.60", "", "");
        } else if (in({1, 3, 4, 11, 12, 19, 20, 37, 38, 55, 56, 87, 88})) {
            // In this group Z from 37 up gets s, p and d, 11 to 20 s and p, and 1, 3 and 4 just s.
            if (Z > 20) set("spd", "6.00", "6.00", "6.00", "");
            else if (Z > 4) set("sp", "6.00", "6.00", "", "");
            else set("s", "6.00", "", "", "");
        } else if (in({5, 6, 13, 14, 31, 32, 33, 34, 49, 50, 51, 52, 81, 82, 83, 84, 85})) {
            if (Z > 20) set("spd", "6.00", "6.00", "6.00", "");
            else set("sp", "6.00", "6.00", "", "");
        } else if (range(21, 30) || range(40, 48) || range(72, 80) || range(104, 112)) {
            // A d metal becomes the CF candidate but leaves cfOpen set, so a later d metal or f
            // element can still take over. With Fe, Co and Ce in that order the type number goes
            // 1, 2, 3 and stays at Ce. The candidate's own d shell is left out of the list and so
            // gets no Delta.
            if (cfOpen) {
                set("sp", "6.00", "6.00", "", "");
                r.colour = kRed;
                CFatomN = std::to_string(n);
            } else {
                set("spd", "6.00", "6.00", "6.00", "");
            }
        } else if (range(57, 71) || range(89, 103)) {
            // The star goes to all rows of Z 57 to 71 and 89 to 103, whether or not the row is the
            // CF atom. Step 1 uses it to pick the blocks whose open shell is treated as core; d
            // metals do not get it here.
            r.cell[9] = "*";
            // The ends of both series (57, 71, 89, 103) are never chosen as CF atom. The first
            // element inside a series is final: it clears cfOpen, keeps f out of its Delta list,
            // and later f elements get all four orbitals in blue.
            if ((range(58, 70) || range(90, 102)) && cfOpen) {
                set("spd", "6.00", "6.00", "6.00", "");
                r.colour = kRed;
                CFatomN = std::to_string(n);
                cfOpen = false;
            } else {
                set("spdf", "6.00", "6.00", "6.00", "6.0");
                r.colour = kBlue;
            }
        } else {
            set("spd", "6.00", "6.00", "6.00", "");
        }
        rows.push_back(r);
    }
    // From here on the window's table is replaced, also by an empty one when no name line was
    // found. In that case the return below comes before the slot is written, so slot 1 keeps the
    // last structure that gave a table.
    this->rows = std::move(rows);
    this->CFatomN = CFatomN;
    if (this->rows.empty()) {
        msgBox("There is no data or wrong file for the crystal structure. Need to get the correct *.struct file!",
               platform::Buttons::OK, platform::Icon::None, "Crystal structure error");
        gridTag.clear();
        return;
    }
    gridTag = vb::Trim(lines.empty() ? std::string() : lines[0]);
    inputslots[1] = inputText;
    recoverEnabled[1] = true;
}

bool Wien2kSession::holdsStructure() const {
    const std::string u = vb::UCase(inputText);
    // Both searches start at offset 1, so a phrase at the very beginning is not found. The first
    // "NPT=" must lie beyond offset 100, that is, after some head lines.
    const std::size_t a = u.find("LOCAL ROT MATRIX:", 1), b = u.find("NPT=", 1);
    return a != std::string::npos && b != std::string::npos && b > 100;
}

bool Wien2kSession::passesTextTest(const std::string& kind) const {
    // Both phrases must occur with this exact case, neither counted at offset 0, and the first hit
    // of the second one must lie beyond the bound. One early hit fails the test even if another
    // follows further down. A kind not listed below gives false.
    auto test = [&](const char* first, const char* second, std::size_t bound) {
        const std::size_t a = inputText.find(first, 1), b = inputText.find(second, 1);
        return a != std::string::npos && a > 0 && b != std::string::npos && b > bound;
    };
    if (kind == "in1") return test("WFFIL", "K-VECTORS", 100);
    if (kind == "inc") return test("NUMBER OF ORBITALS", "N,KAPPA,OCCUP", 50);
    if (kind == "in2") return test("TOT,FOR,QTL,EFG,FERMI", "GMAX", 100);
    if (kind == "struct") return test("NONEQUIV.ATOMS", "NPT=", 100);
    return false;
}

// ------------------------------------------------------------------ the generator frame

bool Wien2kSession::checkTable(const std::string& title, bool needCF) {
    if (rows.empty()) {
        msgBox("No atom found! Need to define structure first", platform::Buttons::OK, platform::Icon::None, title);
        return false;
    }
    // Every cell by the rule of its column, as typing or pasting it is judged: a step never
    // writes from a cell the table refuses (an atomic number "−58" written as NE 13.00).
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (int c = 1; c < 10; ++c)
            if (const std::string why = atomTypeRowProblem(c, rows[r].cell[static_cast<std::size_t>(c)]); !why.empty()) {
                msgBox("Row " + std::to_string(r + 1) + ", column \"" + kAtomTypeColumns[c] + "\": " + why +
                           ". Nothing was generated.",
                       platform::Buttons::OK, platform::Icon::Critical, title);
                return false;
            }
    // Tests only that a type number is given at all; whether the table has such a row is decided
    // in cfRow(), which throws.
    if (needCF && vb::Val(CFatomN) <= 0) {
        msgBox("Need to define CF atom type# first!", platform::Buttons::OK, platform::Icon::None, title);
        return false;
    }
    return true;
}

// Returns the type number from 1, so callers subtract 1 to index `rows`. A fraction is cut off
// after the range test: "2.7" selects row 2, while in a table of two rows it is refused because
// 2.7 exceeds 2.
int Wien2kSession::cfRow() const {
    const double v = vb::Val(CFatomN);
    if (v < 1 || v > static_cast<double>(rows.size())) throw std::out_of_range("Subscript out of range: CF atom type# " + CFatomN);
    return static_cast<int>(v);
}

std::vector<std::string> Wien2kSession::stagedLines() {
    // Steps call this after their input boxes and before clearing `output`, so a cancelled or
    // refused box leaves the previous output on display.
    normaliseBox(inputText);
    return splitTextLines(inputText);
}

namespace {
// l (and n, proposed count) of the crystal-field atom's open shell; false when Z is in no range.
bool openShell(int Z, bool forInc, int& n, int& l, int& proposed) {
    // Each row holds the range of Z, the shell n and l, and the Z at which the proposed electron
    // count is zero: Z = 65 gives n = 4, l = 3 and 65 - 57 = 8. The inc step begins the 4d row at
    // 39 instead of 40, so Z = 39 is known there with a count of 0 while the in1 step asks for l.
    // When nothing matches, n, l and the count are left as the caller set them.
    struct R { int lo, hi, n, l, base; };
    const R ranges[] = {{21, 30, 3, 2, 21}, {forInc ? 39 : 40, 48, 4, 2, 39}, {72, 80, 5, 2, 72},
                        {104, 112, 6, 2, 104}, {57, 71, 4, 3, 57}, {89, 103, 5, 3, 89}};
    for (const R& r : ranges)
        if (Z >= r.lo && Z <= r.hi) {
            n = r.n;
            l = r.l;
            proposed = Z - r.base;
            return true;
        }
    return false;
}
}  // namespace

void Wien2kSession::generateStep1in1() {
    const std::string title = "Error in Step 1 in1(c) file";
    if (!checkTable(title, true)) return;
    try {
        const AtomTypeRow& cf = rows[static_cast<std::size_t>(cfRow() - 1)];
        const std::string zt = cf.cell[2];
        const int Z = static_cast<int>(strictNumber(zt));
        int n = 0, l = 0, prop = 0;
        if (!openShell(Z, false, n, l, prop)) {
            auto a = platform::inputBox("Give orbital quantum number for the CF atom's open-shell:",
                                        "CF Atom Type: " + cf.cell[1] + "(Z=" + zt + ")", "3");
            if (!a) return;  // Cancel ends the step
            l = static_cast<int>(boxed(kOrbitalBox, *a));
        }
        const std::vector<std::string> lines = stagedLines();
        output.clear();
        walkEParameterBlocks(lines, rows, [this](const std::string& X) { add(X); },
                             [&](const std::string& H, const AtomTypeRow& row, int, LineReader& in) {
            // Columns 9 to 12 of the header hold the number of orbital lines that follow.
            const int k = boundedInt(vb::Mid(H, 9, 4));
            // The block is collected before it is output because its colours depend on whether any
            // line gets replaced, which is known only after the last one.
            std::vector<MarkedLine> block{{has(H, "[") ? H : H + labelComment(row), 0, false}};
            int lastReplaced = -1;
            for (int i = 0; i < k; ++i) {
                std::string X = in.next();
                // The l of the CF atom is applied to every starred row, not just to the CF row.
                // Columns 1 to 3 with the l value are kept and the rest of the line is written
                // anew with the energy 3.30.
                if (boundedInt(vb::Left(X, 3)) == l && has(row.cell[9], "*")) {
                    X = vb::Left(X, 3) + "   3.30     0.0000 CONT 1";
                    lastReplaced = static_cast<int>(block.size());
                }
                block.push_back({X, 0, false});
            }
            for (std::size_t i = 0; i < block.size(); ++i) {
                if (lastReplaced >= 0) block[i] = {block[i].text, static_cast<int>(i) == lastReplaced ? kRed : kBlue, true};
                output.push_back(block[i]);
            }
        });
    } catch (const std::exception& e) {
        failure(e);
        return;
    }
    outputTag = ".in1";
    outputTip = "Step 1 in1(c) output";
    // Reached only when the whole file was converted, so a failed step does not overwrite the
    // recovery text.
    inputslots[2] = inputText;
    recoverEnabled[2] = true;
}

void Wien2kSession::generateStep1inc() {
    const std::string title = "Error in Step 1 inc file";
    if (!checkTable(title, true)) return;
    double open = 0, core = 0;
    try {
        const AtomTypeRow& cf = rows[static_cast<std::size_t>(cfRow() - 1)];
        const std::string zt = cf.cell[2];
        const int Z = static_cast<int>(strictNumber(zt));
        int n = 0, l = 0, prop = 0;
        const bool known = openShell(Z, true, n, l, prop);
        const std::string boxTitle = "CF Atom Type: " + cf.cell[1] + "(Z=" + zt + ")";
        if (!known) {
            auto a = platform::inputBox("Give orbital quantum number for the CF atom's open-shell:", boxTitle, "3");
            if (!a) return;  // Cancel ends the step
            l = static_cast<int>(boxed(kOrbitalBox, *a));
        }
        auto a = platform::inputBox("Give number of open-shell electron for the CF atom: ", boxTitle,
                                    known ? std::to_string(prop) : std::string());
        // Cancel counts as zero electrons and so ends in the same message as an unusable count.
        // The count need not be whole: the limits are above 0 and below 1000.
        open = a ? boxed(kElectronCountBox, *a) : 0.0;
        if (!(open > 0 && open < 1000)) {
            msgBox("Invalid no. of open-shell electrons", platform::Buttons::OK, platform::Icon::None, "Step 1 inc error");
            return;
        }
        // msgTag carries the counts on to generateStep1in2: its first word is the number of
        // open-shell electrons, the second, added at the end of this step, the core electrons.
        msgTag = num(open);
        msgCaption = "No. of electrons:\r\nOpen-shell=" + num(open);
        msgVisible = true;
        const std::string N = known ? std::to_string(n) : std::string();
        const std::vector<std::string> lines = stagedLines();
        output.clear();
        LineReader in{lines};
        int t = 0;
        bool F = false;
        const std::string tail = "               ( N,KAPPA,OCCUP)";
        while (!in.atEnd()) {
            const std::string& H = in.next();
            const std::string U = vb::UCase(H);
            const std::size_t pp = U.find("NUMBER OF ORBITALS");
            if (pp == std::string::npos) {
                add(H);
                continue;
            }
            // Counted from 1, as vb::Mid expects when the new header is assembled below.
            const long p = static_cast<long>(pp) + 1;
            ++t;
            const AtomTypeRow& row = rows.at(static_cast<std::size_t>(t - 1));
            int k = boundedInt(vb::Left(H, 3));
            const int m = multiplicity(row.cell[8]);
            std::vector<std::string> block;
            std::string blockText;
            for (int i = 0; i < k; ++i) {
                const std::string& X = in.next();
                StrArray f;
                std::vector<std::string> fields;
                std::size_t s0 = 0;
                for (;;) {
                    std::size_t c = X.find(',', s0);
                    fields.push_back(X.substr(s0, c == std::string::npos ? std::string::npos : c - s0));
                    if (c == std::string::npos) break;
                    s0 = c + 1;
                }
                // The third comma-separated field is the occupation; Val stops at the text behind
                // the number, so "2,-2,4  ( N,KAPPA,OCCUP)" adds 4. It is multiplied by the number
                // of atoms of the type, since the file lists one atom while NE is counted for the
                // whole cell.
                core += (fields.size() >= 3 ? vb::Val(fields[2]) : 0) * m;
                block.push_back(X);
                blockText += X + "\n";
            }
            const bool marked = has(row.cell[9], "*");
            if (!marked) {
                add(has(H, "[") ? H : H + labelComment(row));
                for (auto& x : block) add(x);
                continue;
            }
            std::vector<std::string> A;
            // The open shell is split by the Dirac quantum number kappa: kappa = l (j = l - 1/2)
            // holds up to 2l electrons and is filled first, the rest goes to kappa = -(l + 1). For
            // l = 3 and 8 electrons this gives "4, 3,6" and "4,-4,2" and raises the orbital count
            // by 2; 5 electrons need just the first line.
            if (open <= 1) {
                k += 1;
                A.push_back(N + ", " + std::to_string(l) + ",1" + tail);
                F = F || has(blockText, A[0] + "\n");
            } else {
                double q = open;
                if (open > 2 * l) {
                    q = 2 * l;
                    k += 2;
                } else {
                    k += 1;
                }
                const double r = open - q;
                F = F || has(blockText, N + ", " + std::to_string(l) + ",");
                A.push_back(N + ", " + std::to_string(l) + "," + num(q) + tail);
                if (open > 2 * l) A.push_back(N + ",-" + std::to_string(l + 1) + "," + num(r) + tail);
            }
            // The file already lists the open shell, so the block is repeated without additions.
            // Its electrons were summed into `core` with the other orbitals, which is why the
            // addition further down must not be reached.
            if (F) {
                add(H, kBlue, true);
                for (auto& x : block) add(x, kBlue, true);
                continue;
            }
            core += open * m;
            // The count fills three columns: 17 becomes "17 " and 5 becomes " 5 ". The potential
            // shift follows as 1.00, and the old header is resumed three characters before "NUMBER
            // OF ORBITALS".
            std::string head = vb::Right(" " + std::to_string(k) + " ", 3) + "1.00  " + vb::Mid(H, p - 3);
            if (!has(H, "[")) head += labelComment(row);
            add(head, kRed, true);
            for (auto& x : block) add(x, kBlue, true);
            for (auto& x : A) add(x, kRed, true);
        }
    } catch (const std::exception& e) {
        failure(e);
        return;
    }
    outputTag = ".inc";
    outputTip = "Step 1 inc output";
    inputslots[3] = inputText;
    recoverEnabled[3] = true;
    msgCaption = "No. of electrons:\r\nOpen-shell=" + num(open) + " Core=" + num(core);
    msgTag = num(open) + "  " + num(core);
}

void Wien2kSession::generateStep1in2() {
    const std::string title = "Error in Step 1 in2(c) file";
    if (!checkTable(title, true)) return;
    // Depends on the inc step having run: without its counts in msgTag the open-shell number reads
    // as 0 and the step stops at the message below.
    const StrArray w = splitWords(msgTag);
    const double open = vb::Val(w.ubound() >= 1 ? w(1) : std::string());
    const double core = w.ubound() >= 2 ? vb::Val(w(2)) : 0;
    msgVisible = true;
    if (open <= 0) {
        msgBox("Invalid no. of open-shell electrons", platform::Buttons::OK, platform::Icon::None, "Step 1 in2 error");
        return;
    }
    // All electrons of the cell (no 16-bit limit).
    long long all = 0;
    for (const auto& r : rows) {
        const double Z = vb::Val(r.cell[2]);
        all += roundInt(Z);
        const StrArray a = splitWords(vb::Replace(r.cell[8], "-", "  "));
        // The first atom was added above, so this adds the others of the range: Z = 8 with atoms
        // "3-6" gives 8 + 3 * 8 = 32.
        if (a.ubound() > 1) all += static_cast<long long>(vb::roundHalfEven((vb::Val(a(2)) - vb::Val(a(1))) * Z));
    }
    // Valence electrons are what remains after the core. The open shell was counted into `core` by
    // the inc step, so it is taken out here as well.
    const double NE = static_cast<double>(all) - core;
    try {
        const std::vector<std::string> lines = stagedLines();
        output.clear();
        for (const std::string& X : lines) {
            if (hasNoCase(X, "EMIN, NE")) {
                const StrArray xw = splitWords(X);
                // A file that already has the right NE keeps its line unchanged and merely gets it
                // coloured.
                if (xw.ubound() >= 2 && vb::Val(xw(2)) == NE) {
                    add(X, kBlue, false);
                } else {
                    if (X.size() < 18) throw std::out_of_range("Invalid procedure call: short EMIN, NE line");
                    // Columns 11 to 18 are replaced by a blank, NE with two decimals and a blank;
                    // a number like 123.00 fills them exactly, so the text from column 19 on stays
                    // in place. The length test above ensures that these columns exist.
                    add(vb::Left(X, 10) + " " + vb::Format(NE, "0.00") + " " + vb::Mid(X, 19), kRed, true);
                }
            } else if (hasNoCase(X, "GMAX")) {
                if (X.size() < 9) throw std::out_of_range("Invalid procedure call: short GMAX line");
                // The new text is nine characters wide, the same as the columns it replaces, so
                // the remainder keeps its position.
                add(" 16.00   " + vb::Mid(X, 10), kRed, true);
            } else {
                add(X);
            }
        }
    } catch (const std::exception& e) {
        failure(e);
        return;
    }
    outputTag = ".in2";
    outputTip = "Step 1 in2(c) output";
    inputslots[4] = inputText;
    recoverEnabled[4] = true;
    msgCaption = "No. of electrons:\r\nOpen-shell=" + num(open) + " Core=" + num(core) + "\r\nAll=" + std::to_string(all) +
                 " NE=" + num(NE);
    // The first two words stay as the inc step wrote them, so this step can be run again with the
    // same result.
    msgTag = num(open) + "  " + num(core) + "  " + std::to_string(all);
}

// ------------------------------------------------------------------ Step 2

void Wien2kSession::generateStep2in1() {
    if (!checkTable("Error in Step 2 in1(c) file", false)) return;
    // An unusable or missing type number becomes 0. Blocks are counted from 1, so no block is then
    // treated as the CF atom and the step still runs.
    const int cf = static_cast<int>(core::wholeNumberWithin(std::trunc(vb::Val(CFatomN)), 0, 99999).value_or(0));
    try {
        const std::vector<std::string> lines = stagedLines();
        output.clear();
        walkEParameterBlocks(lines, rows, [this](const std::string& X) { add(X); },
                             [&](const std::string& H, const AtomTypeRow& row, int t, LineReader& in) {
            const int k0 = boundedInt(vb::Mid(H, 9, 4));
            int k = k0;
            std::vector<std::string> body;
            for (int i = 0; i < k0; ++i) {
                const std::string& X = in.next();
                if (X.empty()) continue;
                // Columns 5 to 14 hold the energy. An orbital with a negative energy is dropped,
                // and the count in the header goes down with it so that header and lines agree.
                if (vb::Val(vb::Mid(X, 5, 10)) < 0) {
                    --k;
                    continue;
                }
                const std::string lt = vb::Left(X, 3);
                boundedInt(lt);  // refuses a text outside the range before it is rounded
                const int l = roundInt(vb::Val(lt));
                const double D = l >= 0 && l <= 3 ? vb::Val(row.cell[static_cast<std::size_t>(4 + l)]) : 0;
                // The order of the tests decides: a Delta above 1 gives 3.30 even in the CF block.
                // For a CF atom with 6.00 for s, p and d and an empty D(f), those three get 3.30
                // and f gets 0.30 with step 0.0010. In other blocks the step is 0.0030 for d and
                // higher and 0 for s and p.
                std::string text = D > 1 ? "   3.30     0.0000 CONT 1"
                                   : t == cf ? "   0.30     0.0010 CONT 1"
                                   : l > 1   ? "   0.30     0.0030 CONT 1"
                                             : "   0.30     0.0000 CONT 1";
                body.push_back(vb::Left(X, 3) + text);
            }
            // The new count ends in the column of the last digit of a one-digit count (11).
            std::string head = vb::Left(H, 8) + vb::Right("   " + std::to_string(k), 3) + vb::Mid(H, 12);
            if (!has(H, "[")) head += labelComment(row);
            const std::int32_t c = t == cf ? kRed : kBlue;
            add(head, c, true);
            for (auto& b : body) add(b, c, true);
        });
    } catch (const std::exception& e) {
        failure(e);
        return;
    }
    outputTag = ".in1";
    outputTip = "Step 2 in1(c) output";
    inputslots[5] = inputText;
    recoverEnabled[5] = true;
}

void Wien2kSession::generatevorb() {
    if (!checkTable("Error in Vorb file", false)) return;
    // Every Delta the file will carry must be a number (or empty).
    for (const auto& r : rows)
        for (char c : vb::Trim(r.cell[3])) {
            // orbitalL gives a negative value for a letter it does not know; such letters have no
            // Delta to test. This pass runs before `output` is cleared, so a refusal leaves the
            // earlier text standing.
            const Single l = orbitalL(std::string(1, c));
            if (l < 0 || l > 3) continue;
            const std::string s = r.cell[static_cast<std::size_t>(4 + static_cast<int>(l))];
            if (!vb::Trim(s).empty() && !vb::IsNumeric(s)) {
                msgBox("The Delta \"" + s + "\" of " + r.cell[1] + " (type " + vb::Trim(r.cell[0]) +
                           ") is not a number. No vorb text was written.",
                       platform::Buttons::OK, platform::Icon::Critical, "Error in Vorb file");
                return;
            }
        }
    std::string title = vb::Trim(gridTag);
    // The result is exactly 40 characters: the first 35, two dots and the last 3.
    if (title.size() > 40) title = title.substr(0, 35) + ".." + title.substr(title.size() - 3);
    output.clear();
    add("  1  1  " + std::to_string(rows.size()) + "  0.000000E+00 nmod, nsp, natorb, " + title);
    const std::string zero = "     0.00000000000";
    for (const auto& r : rows) {
        const std::string L = vb::Trim(r.cell[3]);
        add(std::string(11, ' ') + vb::Trim(r.cell[0]) + std::string(11, ' ') + std::to_string(L.size()) +
            "    atom type, number of L  (" + r.cell[1] + " Z=" + r.cell[2] + ")");
        for (char c : L) {
            const Single lf = orbitalL(std::string(1, c));
            if (lf < 0) continue;
            const int l = static_cast<int>(lf);
            add("   " + std::to_string(l) + " FLL   0.7000   0.0700 L, modus, U, J (Ry)  ");
            std::string s = l <= 3 ? r.cell[static_cast<std::size_t>(4 + l)] : std::string();
            if (s.empty()) s = "0.0";
            if (!has(s, ".")) s = vb::RTrim(s) + ".";
            // Cut to 18 characters, the width of `zero`. A minus sign takes the place of the fifth
            // blank, so "6.00" and "-0.60" keep their decimal points in the same column. The point
            // added above for a Delta like "6" lets the appended zeros count as decimals.
            const std::string delta = ((vb::Val(s) > 0 ? std::string(5, ' ') : std::string(4, ' ')) + s + "00000000000000").substr(0, 18);
            const int d = 2 * l + 1;
            // The (2l + 1) x (2l + 1) matrix is written one element per line, and its diagonal
            // recurs every 2l + 2 elements. For l = 2 there are 25 lines with the Delta on 1, 7,
            // 13, 19 and 25. The second number of the pair is zero throughout.
            for (int m = 1; m <= d * d; ++m) add((m % (2 * l + 2) == 1 ? delta : zero) + zero);
        }
    }
    // No recovery slot is written, because this text comes from the table alone and the input text
    // is not used.
    outputTag = ".vorb";
    outputTip = "Step 2 vorb output";
}

void Wien2kSession::modifyklist() {
    try {
        const std::vector<std::string> lines = stagedLines();
        output.clear();
        for (const std::string& X : lines) {
            add(X);
            // END is inserted directly after the matching k-point line; the lines below it are
            // still copied. Without such a line the output equals the input.
            if (has(vb::LTrim(X), "1         0         0         0")) add("END", kRed, true);
        }
    } catch (const std::exception& e) {
        failure(e);
        return;
    }
    outputTag = ".klist";
    outputTip = "Step 2:Modify *.klist";
    inputslots[4] = inputText;
}

// ------------------------------------------------------------------ Delta editing

void Wien2kSession::Grid1_DblClick(int r, int c) {
    // Rows count from 1. Clicks on the type, label, Z and orbital columns are ignored.
    if (r < 1 || r > static_cast<int>(rows.size()) || c <= 3 || c > 9) return;
    const char* const* headers = kAtomTypeColumns;
    AtomTypeRow& row = rows[static_cast<std::size_t>(r - 1)];
    const std::string L = vb::LCase(vb::Trim(row.cell[3]));
    const std::string cellText = row.cell[static_cast<std::size_t>(c)];
    const std::string what = std::string(headers[c]) + "=" + cellText;
    std::string prompt;
    std::vector<int> cols;
    bool onlyFilled = false;
    // The orbital list of the clicked row decides which columns are written. For "sp" both cells
    // are set even if empty; a click on D(d) of an "spd" row changes that column alone; otherwise
    // all four Deltas change, but just where a cell is filled, so an "spd" row keeps its empty
    // D(f).
    if (L == "sp") {
        prompt = "Replace current value of all D(s) and D(p): " + what;
        cols = {4, 5};
    } else if (c == 6 && L == "spd") {
        prompt = "Replace current value of all D(d): " + what;
        cols = {6};
    } else {
        prompt = "Replace current value of all Delta: " + what;
        cols = {4, 5, 6, 7};
        onlyFilled = true;
    }
    auto a = platform::inputBox(prompt, "Update Delta Potential of Vorb for all atoms of type: " + row.cell[1], cellText);
    if (!a) return;   // Cancel changes nothing
    const int Z = roundInt(vb::Val(row.cell[2]));
    for (auto& x : rows) {
        // Rows are matched by atomic number and not by label, so all types of the same element
        // change together. The answer is stored as typed; checkTable judges it when the next step
        // runs.
        if (vb::Val(x.cell[2]) != Z) continue;
        for (int col : cols)
            if (!onlyFilled || !vb::Trim(x.cell[static_cast<std::size_t>(col)]).empty()) x.cell[static_cast<std::size_t>(col)] = *a;
    }
}

}  // namespace converters
