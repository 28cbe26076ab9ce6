// tablefiles.cpp - text and workbook forms of the fitting window's tables, the GRASP2K reader.
#include "fitting/tablefiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "states/calcrun.h"
#include "core/clocktext.h"
#include "core/inputchecks.h"
#include "core/linetails.h"
#include "core/textfiles.h"
#include "core/textformat.h"
#include "fitting/cellentry.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "input/model/ptgroups.h"
#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "platform/savenames.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"

namespace fitting {

namespace {

std::string trim(const std::string& s) {
    std::size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t' || s[a] == '\r' || s[a] == '\n')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n')) --b;
    return s.substr(a, b - a);
}
std::string rtrim(const std::string& s) {
    std::size_t b = s.size();
    while (b > 0 && s[b - 1] == ' ') --b;
    return s.substr(0, b);
}
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

double numberOf(const std::string& t) { return tableNumber(t); }

std::string fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::string& message) {
    if (std::string problem = core::readInputFile(path, "table file", kMaxTableFileBytes, bytes); !problem.empty()) {
        message = problem + ".";
        return false;
    }
    // Bytes that are no text (a binary file, random bytes) are no table: refused as a whole.
    if (const std::string problem = core::textFileProblem(bytes); !problem.empty()) {
        message = "The file " + core::shownPath(path) + " is not a table. " + problem;
        bytes.clear();
        return false;
    }
    return true;
}

// A refusal of the table file at `path` naming the file first: "energies.txt: Line 4 (...".
std::string fileNamed(const std::string& path, const std::string& refusal) {
    return core::refusedFileName(path) + ": " + refusal;
}

// Why a table file of this text (line ends already plain) is refused for its lines, "" when it
// holds no more than a table file may: the same bound and words for every form a table's lines
// come in (a text table, a GRASP2K listing). The words begin after "The file"/"the file".
std::string tooManyLines(const std::string& plain) {
    if (static_cast<std::size_t>(std::count(plain.begin(), plain.end(), '\n')) <= kMaxTableFileLines) return "";
    return "holds more than " + std::to_string(kMaxTableFileLines) + " lines: a table file holds at most " +
           std::to_string(kMaxTableFileLines) +
           " lines, far more than the levels of any f^N ion or the parameters of any fit";
}

// What a table load says when the memory it needs cannot be had.
std::string noMemoryMessage(const std::string& path) {
    return "There is not enough memory to read the table file " + path + ".";
}

// The state t whose g values stand for the level of state s (the next component of a cubic
// triplet whose first component has no x value).
long gState(CalcRun& crun, long s, const GValueContext& g) {
    long t = s;
    if (g.ptGroupNo >= 1 && g.ptGroupNo <= 5 && std::fabs(crun.levelrecords(s).gx) < 1e-6 && crun.levelrecords(s).ndeg == 3 &&
        s + 1 <= crun.levelrecords.ubound()) {
        t = s + 1;
        if (std::fabs(crun.levelrecords(s + 1).gx) < 1e-6 && s + 2 <= crun.levelrecords.ubound()) t = s + 2;
    }
    return t;
}

// The calculated state a row's State# names, 0 when it names none.
long rowState(const CalcRun& crun, const FitTable& grid, int r, const GValueContext& g) {
    if (!g.haveStates) return 0;
    const std::string& st = grid.text(r, egrid::State);
    if (!isTableNumber(st)) return 0;
    const double v = numberOf(st);
    if (!(v >= 0.5) || v > 32767) return 0;
    const long s = std::lround(v);
    if (s < crun.levelrecords.lbound() || s > crun.levelrecords.ubound() || s > std::max<long>(crun.nstates(), crun.nstatesused)) return 0;
    return s;
}

// gx and gy of a state hold a calculation: the window's g-factor calculation ran and reached
// the state (its runs between leave the states unmarked).
bool transverseCalculated(const levelRecord& r, const GValueContext& g) { return g.gxyCalculated && r.gzCalculated; }

}  // namespace

bool isTableNumber(const std::string& text) { return vb::IsNumeric(trim(text)); }

namespace {
// The problem of the part `part` of a cell as the cell holds it: a problem that quotes the part
// ("5e400" of "5e400*", "1e400" of "[1e400]") quotes the whole word `whole` instead.
std::string asHeld(std::string problem, const std::string& part, const std::string& whole) {
    const std::string quotedPart = core::quotedWord(part);
    if (part != whole && problem.rfind(quotedPart, 0) == 0) problem.replace(0, quotedPart.size(), core::quotedWord(whole));
    return problem;
}
// "" when `word` is one number, whole, of magnitude at most `bound`; else why not, quoting the
// cell's word `whole` (the word itself when not given).
std::string numberFieldProblem(const std::string& word, double bound, const std::string* whole = nullptr) {
    const core::NumberField f = core::readNumberField(word, bound);
    return f.ok ? std::string() : asHeld(f.problem, word, whole ? *whole : word);
}
// A number followed by its uncertainty between "(" and ")", "12500(5)": "" when both are
// numbers, else why not; false in `isForm` when the word has not that form.
std::string uncertaintyProblem(const std::string& w, double bound, bool& isForm) {
    const std::size_t open = w.find('(');
    isForm = open != std::string::npos && open > 0 && w.size() > open + 2 && w.back() == ')';
    if (!isForm) return "";
    if (std::string why = numberFieldProblem(w.substr(0, open), bound, &w); !why.empty()) return why;
    return numberFieldProblem(w.substr(open + 1, w.size() - open - 2), bound, &w);
}
// The statistics rows the refresh writes below the parameters ("N \ Np", the RMS row).
bool statisticsRow(const std::string& label) {
    const std::string l = trim(label);
    return l == "N \\ Np" || l.rfind("RMS Dev", 0) == 0;
}
}  // namespace

std::string optionProblem(const std::string& text, int parameterRows) {
    const std::string t = trim(text);
    if (t.empty() || t == "--") return "";
    const core::NumberField f = core::readNumberField(t, 32767);
    if (!f.ok) return f.problem;
    if (f.value != std::trunc(f.value))
        return core::quotedWord(t) + " is not a whole number (1 free, 0 fixed, -1 linked, -n tied to row n)";
    // A tie names a row that holds a parameter: rows 2 to parameterRows (-1 is the link to the
    // row's related parameter; the statistics rows below hold none).
    if (f.value <= 1 && (f.value >= -1 || -f.value <= parameterRows)) return "";
    return core::quotedWord(t) + " is no option of this table: it takes " +
           (parameterRows >= 2 ? "1 (free), 0 (fixed), -1 (linked) or -n (tied to the parameter of row n, n from 2 to " +
                                     std::to_string(parameterRows) + ")"
                               : std::string("1 (free), 0 (fixed) or -1 (linked)"));
}

int parameterRowCount(const std::vector<std::vector<std::string>>& rows) {
    int n = 0;
    for (const auto& row : rows)
        if (!row.empty() && !statisticsRow(row[0])) ++n;
    return n;
}

std::string tableCellProblem(TableKind kind, int col, const std::string& text, const std::string& label,
                             int parameterRows) {
    if (std::string why = loadedCellProblem(kind, col, text, label, parameterRows); !why.empty()) return why;
    return core::numberOutOfRange(text, core::kSingleMax);
}

std::string loadedCellProblem(TableKind kind, int col, const std::string& text, const std::string& label,
                              int parameterRows) {
    const std::string t = trim(text);
    if (t.empty() || t == "--") return "";
    bool isForm = false;
    if (kind == TableKind::Parameters) {
        if (statisticsRow(label)) return "";
        if (col == pgrid::Opt) return optionProblem(t, parameterRows);
        if (col < pgrid::Initial || col > pgrid::Error) return "";
        const std::string why = uncertaintyProblem(t, core::kParameterBound, isForm);
        return isForm ? why : numberFieldProblem(t, core::kParameterBound);
    }
    const bool energies = kind == TableKind::Energies;
    switch (col) {
        case egrid::Obs: {
            if (t == "U") return "";
            std::string inner = t;
            if (t.size() >= 2 && t.front() == '[' && t.back() == ']') inner = t.substr(1, t.size() - 2);
            else if (std::string why = uncertaintyProblem(t, kMaxObservedEnergy, isForm); isForm) return why;
            const core::NumberField f = core::readNumberField(inner, kMaxObservedEnergy);
            if (f.ok) return "";
            // a word that is no number at all is told by what the column takes
            if (f.problem.find("is not a number") != std::string::npos && inner == t)
                return core::quotedWord(t) + (energies ? " is no observed energy" : " is no observed g-factor") +
                       " (a number, a number in [ ], U or --)";
            return asHeld(f.problem, inner, t);
        }
        case egrid::Error: {
            if (t.find("||") != std::string::npos)
                return core::quotedWord(t) + " is no error (the bars stand once in a row, before its values)";
            const std::string number = errorNumberText(t, energies);
            if (number.empty()) return "";
            return numberFieldProblem(number, kMaxObservedEnergy, &t);
        }
        case egrid::State: {
            const std::string number = stateNumberText(t, !energies);
            const core::NumberField f = core::readNumberField(number, 32767);
            if (!f.ok) return asHeld(f.problem, number, t);
            if (f.value < 0 || f.value != std::trunc(f.value))
                return core::quotedWord(t) + " is no state number (a whole number from 0" +
                       (energies ? std::string(")") : std::string(", followed by x, y or z or not)"));
            return "";
        }
        default: return "";  // the calculated columns
    }
}

double tableNumber(const std::string& text) { return vb::Val(trim(text)); }

GValueContext currentGValueContext(const CalcRun& crun, const CFfitModel& w) {
    GValueContext g;
    g.gxyCalculated = !w.mnucalculategfactors.tag.empty();
    g.nelectrons = crun.nelectrons;
    g.ptGroupNo = crun.inputs.curPtGroup.ptGroupNo;
    g.cubiccf = crun.icubiccf != 0;
    g.haveStates = crun.levelrecords.size() > 0;
    return g;
}

// ---------------------------------------------------------------- text writer

namespace {
// `text` between double quotes, a double quote inside doubled: the form the reader takes a
// title, or a label that could not stand as it is, back from.
std::string quoted(const std::string& text) {
    std::string q = "\"";
    for (char c : text) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}
bool holdsLineEnd(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// A word that can stand first among a row's values: a number, a number in "[" "]" or
// followed by its uncertainty in "(" ")", "U" or the placeholder "--".
bool valueWord(const std::string& w) {
    if (w == "U" || w == "--" || isTableNumber(w)) return true;
    if (w.size() >= 3 && w.front() == '[' && w.back() == ']') return isTableNumber(w.substr(1, w.size() - 2));
    const std::size_t open = w.find('(');
    return open != std::string::npos && open > 0 && w.back() == ')' && isTableNumber(w.substr(0, open));
}

// What the observed-energy and error cells of an energy row may hold: what the loader takes
// back (loadedCellProblem). "" when the cell holds that, else why not.
std::string energyCellProblem(int col, const std::string& text) {
    return loadedCellProblem(TableKind::Energies, col, text);
}
}  // namespace

std::string checkGridText(const FitTable& grid, const std::string& title) {
    if (holdsLineEnd(title))
        return "The title \"" + core::shownExcerpt(title) + "\" holds a line break, which a table file cannot keep. "
               "Please change the title first.";
    const bool energies = grid.cols() == egrid::Cols;  // the energy table, not the parameter table
    for (int r = 0; r < grid.rows(); ++r) {
        const std::string& label = grid.text(r, 0);
        if (holdsLineEnd(label))
            return "Row " + std::to_string(r) + ": the label \"" + core::shownExcerpt(label) +
                   "\" holds a line break, which a table file cannot keep. Please change it first.";
        if (r == 0) continue;
        for (int c = 1; c < grid.cols(); ++c) {
            const std::string v = trim(grid.text(r, c));
            if (v.find(' ') != std::string::npos || v.find('\t') != std::string::npos || holdsLineEnd(v))
                return "Row " + std::to_string(r) + " (" + label + "): the cell \"" + v + "\" of column " +
                       std::to_string(c) + " holds a blank, so it would not read back. Please change it first.";
            if (energies && (c == egrid::Obs || c == egrid::Error)) {
                const std::string why = energyCellProblem(c, v);
                if (!why.empty())
                    return "Row " + std::to_string(r) + " (" + label + "): " + why +
                           ", so it would not read back. Please change it first.";
            }
        }
    }
    return "";
}

namespace {
// The label of row r as a table file holds it, put into the grid itself (as "--" is put into an
// empty cell), so that the window shows what the file reads back: without blanks at its ends
// (the readers take a label without them), and in a text file with a blank for each tab (the
// text reader reads a tab as a blank).
void labelAsFileHoldsIt(FitTable& grid, int r, bool text) {
    std::string label = grid.text(r, 0);
    if (text) std::replace(label.begin(), label.end(), '\t', ' ');
    label = trim(label);
    if (label != grid.text(r, 0)) grid.setText(r, 0, label);
}
}  // namespace

std::string savegridtext(CalcRun& crun, FitTable& grid, bool energyGrid, const std::string& title, const GValueContext& g) {
    const int cols = grid.cols();
    for (int r = 1; r < grid.rows(); ++r) {
        labelAsFileHoldsIt(grid, r, true);
        for (int c = 1; c < cols; ++c) {
            const std::string& t = grid.text(r, c);
            if (t.empty() || t == "  ") grid.setText(r, c, "--");
        }
    }
    // The label column: 20 beyond the header's label, wider where a row's label is longer, so
    // that every label is written whole and reads back as it stands.
    int labelWidth = static_cast<int>(rtrim(grid.text(0, 0)).size()) + 20;
    for (int r = 1; r < grid.rows(); ++r)
        labelWidth = std::max(labelWidth, static_cast<int>(rtrim(grid.text(r, 0)).size()) + 1);
    std::vector<int> pos(static_cast<std::size_t>(cols) + 1, 0);
    pos[1] = labelWidth + 3;
    for (int k = 1; k < cols; ++k) pos[k + 1] = pos[k] + static_cast<int>(rtrim(grid.text(0, k)).size()) + 3;
    const int q = pos[cols];

    // Puts `text` at position p (from 1), one further right for a number >= 0; a text that
    // ran into this position is kept apart by one blank.
    auto put = [](std::string& line, int p, const std::string& text, bool shiftable) {
        if (shiftable && isTableNumber(text) && numberOf(text) >= 0) ++p;
        if (static_cast<int>(line.size()) < p - 1) line.append(static_cast<std::size_t>(p - 1) - line.size(), ' ');
        else if (!line.empty() && line.back() != ' ') line += ' ';
        line += text;
    };
    const bool moments = g.nelectrons % 2 == 1 && g.ptGroupNo >= 1 && g.ptGroupNo <= 5;

    std::string out = quoted(title) + "\r\n";
    for (int r = 0; r < grid.rows(); ++r) {
        std::string label = grid.text(r, 0);
        if (static_cast<int>(label.size()) >= labelWidth) label.resize(static_cast<std::size_t>(labelWidth - 1));
        // A label that begins with a double quote or holds "||" would be read otherwise: it
        // goes between double quotes (and may then push "||" to the right).
        const std::size_t first = label.find_first_not_of(' ');
        std::string line = (first != std::string::npos && label[first] == '"') || label.find("||") != std::string::npos
                               ? quoted(trim(label))
                               : label;
        if (static_cast<int>(line.size()) < labelWidth - 1) line.append(static_cast<std::size_t>(labelWidth - 1) - line.size(), ' ');
        line += "||";
        for (int k = 1; k < cols; ++k) put(line, pos[k], r == 0 ? rtrim(grid.text(0, k)) : trim(grid.text(r, k)), r > 0);
        if (energyGrid) {
            if (r == 0) {
                const char* heads[] = {"gz1", "gz=gz1+gz2", "gx", "gy", "uz", "ux", "uy"};
                const int offs[] = {0, 10, 22, 32, 42, 52, 62};
                for (int i = 0; i < (moments ? 7 : 4); ++i) put(line, q + offs[i], heads[i], false);
            } else if (const long s = rowState(crun, grid, r, g)) {
                const long t = gState(crun, s, g);
                const levelRecord& rs = crun.levelrecords(s);
                const levelRecord& rt = crun.levelrecords(t);
                if (rs.gzCalculated) {
                    put(line, q, fixed(rs.gz1, 4), true);
                    put(line, q + 10, fixed(rs.gz, 4), true);
                }
                if (transverseCalculated(rt, g)) {
                    put(line, q + 22, fixed(rt.gx, 4), true);
                    put(line, q + 32, fixed(rt.gy, 4), true);
                }
                if (g.nelectrons % 2 == 1 && g.cubiccf && rt.ndeg == 4 && t + 2 <= crun.levelrecords.ubound() &&
                    transverseCalculated(crun.levelrecords(t + 2), g)) {
                    const levelRecord& ru = crun.levelrecords(t + 2);
                    put(line, q + 42, fixed(ru.gz, 5), true);
                    put(line, q + 52, fixed(ru.gx, 5), true);
                    put(line, q + 62, fixed(ru.gy, 5), true);
                }
            }
        }
        out += line;
        out += "\r\n";
    }
    return out;
}

// ---------------------------------------------------------------- text reader

namespace {

std::string tabsToBlanks(std::string s) {
    std::replace(s.begin(), s.end(), '\t', ' ');
    return s;
}

// The text between double quotes that starts at `p` (a double quote); a doubled double quote
// inside stands for one. `p` ends after the closing quote; false when there is none.
bool readQuoted(const std::string& s, std::size_t& p, std::string& text) {
    text.clear();
    for (std::size_t i = p + 1; i < s.size(); ++i) {
        if (s[i] != '"') {
            text += s[i];
        } else if (i + 1 < s.size() && s[i + 1] == '"') {
            text += '"';
            ++i;
        } else {
            p = i + 1;
            return true;
        }
    }
    p = s.size();
    return false;
}

std::string firstWord(const std::string& text) {
    const StrArray words = splitLine(trim(text));
    return words.ubound() >= 1 ? trim(words(1)) : std::string();
}

// True when every blank-separated word of `text` (one at least) is a number: values without
// their label.
bool onlyNumbers(const std::string& text) {
    const StrArray words = splitLine(trim(text));
    if (trim(text).empty()) return false;
    for (long k = 1; k <= words.ubound(); ++k)
        if (!isTableNumber(words(k))) return false;
    return true;
}

// The form of a row's values, `headerValues` the text after the bars of the last header line.
// A header names the columns of the rows, in order, and a row holds no word more: a number split
// by a blank ("1 977") or a word after the last column is refused, not shifted into the next
// column or dropped. A header that names the energy table's calculated columns is the written
// form, whose rows hold every column the window keeps (the writer writes "--" for an empty
// cell): there each row holds all of them, so a short row cannot be mistaken for a split one,
// and may add the g values named after them (written only where a calculation made them). A
// header of the observed columns only, as published lists are typed, and the parameter table's
// header let a row end after any of its columns. Without a header (or one without bars) the
// window's columns are the most a row holds, and after them the seven g values of the energy
// table.
struct RowForm {
    core::LineForm words{""};
    // The written form: the count of the window's columns every row holds, after which the g
    // values come in the groups the writer writes whole: gz1 and gz, gx and gy, uz, ux and uy
    // (each written where a calculation made it: 0, 2, 3, 4, 5 or 7 values, never 1 or 6).
    // 0 for the other forms.
    std::size_t kept = 0;
};
RowForm rowForm(const std::string& headerValues, int cols, bool energies) {
    std::vector<std::string> names;
    for (std::size_t i = headerValues.find_first_not_of(' '); i != std::string::npos;
         i = headerValues.find_first_not_of(' ', i)) {
        const std::size_t e = std::min(headerValues.find(' ', i), headerValues.size());
        names.push_back(headerValues.substr(i, e - i));
        i = e;
    }
    std::string text;
    const auto add = [&](const std::string& name, bool optional) {
        if (!text.empty()) text += ' ';
        text += optional ? "[" + name + "]" : name;
    };
    if (!names.empty()) {
        const std::size_t kept = std::min<std::size_t>(names.size(), static_cast<std::size_t>(std::max(cols - 1, 0)));
        const bool written = energies && kept > static_cast<std::size_t>(egrid::State);
        for (std::size_t k = 0; k < names.size(); ++k) add(names[k], !(written && k < kept));
        return {core::LineForm(text), written ? kept : 0};
    }
    // The standard header texts of the window's columns.
    static const char* const energyColumns[] = {"Obs.Energy", "Error", "State#", "Calc.Energy", "Label",
                                                "J", "IR", "Deg", "E_Diff.", "Fit_Err"};
    static const char* const parameterColumns[] = {"Opt.", "Initial", "Previous", "Final_fit", "Error"};
    for (int k = 1; k < cols; ++k) {
        const std::size_t i = static_cast<std::size_t>(k) - 1;
        if (energies && i < std::size(energyColumns)) add(energyColumns[i], true);
        else if (!energies && i < std::size(parameterColumns)) add(parameterColumns[i], true);
        else add("column" + std::to_string(k), true);
    }
    if (energies)
        for (const char* g : {"gz1", "gz", "gx", "gy", "uz", "ux", "uy"}) add(g, true);
    return {core::LineForm(text), 0};
}

// "" when the words of a row hold the form, else why not: the first word too many or missing.
std::string rowWordsProblem(const core::LineWords& w, const RowForm& form) {
    if (!w.ok) return w.problem;
    if (form.kept == 0) return "";
    std::size_t g = 0;
    while (form.kept + g < w.words.size() && w.has(form.kept + g)) ++g;
    if (g != 1 && g != 6) return "";
    // A group of g values left incomplete: a word more than the row's columns and groups hold.
    const std::size_t whole = g == 1 ? 0 : 5;
    return core::quotedWord(w[form.kept + whole]) + " is a word too many (the line holds " + form.words.text() +
           ", its g values in the groups gz1 gz, gx gy and uz ux uy)";
}

const char* kRowForm =
    "Each row is one line: the label, \"||\" and the values, e.g. \"2H9/2, 4F5/2 || 12500 5\" "
    "(a label may also stand between double quotes); or the label alone on one line and its values on the next.";
const char* kParameterRowForm =
    "Each row is one line: the label, \"||\" and the values, e.g. \"B20 || 1 -300\"; or the label alone on one "
    "line and its values on the next.";

}  // namespace

// A file is read line by line. The first line is the title (between double quotes, or the
// whole line). A row line holds its label, "||" and its values; the label is all that stands
// before the first "||", commas included, or the text between double quotes when it begins
// with one. A line without "||" is a label followed by a comma and its values, or a label
// alone whose values stand on the next line. A line that fits none of these forms refuses the
// whole file, naming the line.
ParsedTable parseTableText(const std::string& bytes, const std::string& headerMarker, int cols) {
    ParsedTable t;
    // The text as every text reader takes it: without a byte-order mark, and a lone CR, LF or
    // CR LF ending a line. The lines are counted before they are split.
    const std::string text = core::plainText(bytes);
    if (const std::string many = tooManyLines(text); !many.empty()) {
        t.refusal = "The file " + many + ".";
        return t;
    }
    const std::vector<std::string> L = core::textLines(text);
    if (L.empty()) return t;
    const bool energies = headerMarker != "Parameter";
    RowForm form = rowForm("", cols, energies);
    auto refuse = [&](int line, const std::string& why) {
        t.rows.clear();
        t.rowLines.clear();
        t.refusal = "Line " + std::to_string(line) + " " + why;
        return t;
    };
    {
        const std::string& first = L[0];
        std::size_t p = first.find_first_not_of(' ');
        if (p != std::string::npos && first[p] == '"') readQuoted(first, p, t.title);
        else t.title = p == std::string::npos ? std::string() : first.substr(p);
        t.hasTitle = true;
    }
    for (std::size_t i = 1; i < L.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        const std::string text = tabsToBlanks(L[i]);
        if (trim(text).empty()) continue;  // blank lines (the writer writes none)
        const bool header = text.find(headerMarker) != std::string::npos;
        const std::string shown = "(\"" + core::shownExcerpt(trim(text)) + "\")";
        std::string label, values;
        const std::size_t start = text.find_first_not_of(' ');
        bool valuesNext = false;
        if (text[start] == '"') {
            std::size_t p = start;
            if (!readQuoted(text, p, label))
                return refuse(line, shown + ": the label's double quote is not closed.");
            while (p < text.size() && text[p] == ' ') ++p;
            if (text.compare(p, 2, "||") == 0) values = text.substr(p + 2);
            else if (p < text.size() && text[p] == ',') values = text.substr(p + 1);
            else if (p >= text.size()) valuesNext = true;
            else
                return refuse(line, shown + ": text follows the quoted label before \"||\". " +
                                        (energies ? kRowForm : kParameterRowForm));
        } else if (const std::size_t bar = text.find("||"); bar != std::string::npos) {
            label = trim(text.substr(0, bar));
            values = text.substr(bar + 2);
        } else if (const std::size_t comma = text.find(','); !header && comma != std::string::npos &&
                                                            valueWord(firstWord(text.substr(comma + 1)))) {
            label = trim(text.substr(0, comma));
            values = text.substr(comma + 1);
        } else if (!header && onlyNumbers(text)) {
            return refuse(line, shown + " holds values but no label. " + (energies ? kRowForm : kParameterRowForm));
        } else {
            label = trim(text);
            valuesNext = !header;  // a header's values are the window's own
        }
        // A label alone is followed by the line of its values: a label alone at the end of the
        // file or before a blank line is no row (it is the rest of a row split across the line
        // end, "1977 64" / "0* 3").
        if (valuesNext && (i + 1 >= L.size() || trim(L[i + 1]).empty()))
            return refuse(line, shown + " holds a label without \"||\" and values, and no line of values follows it. " +
                                    (energies ? kRowForm : kParameterRowForm));
        if (valuesNext && i + 1 < L.size()) {
            const std::string next = tabsToBlanks(L[i + 1]);
            if (!trim(next).empty() && (next.find("||") != std::string::npos || !valueWord(firstWord(next))))
                return refuse(line, shown + " holds a label without \"||\" and values, and the next line holds no "
                                            "values for it. " + (energies ? kRowForm : kParameterRowForm));
            values = next;
            ++i;
        }
        if (header) {
            t.rows.clear();
            t.rowLines.clear();
            t.hasHeader = true;
            t.headerLabel = label;
            form = rowForm(values, cols, energies);
            continue;
        }
        const core::LineWords words = core::readLineWords(values, form.words);
        if (const std::string why = rowWordsProblem(words, form); !why.empty())
            return refuse(line, "(" + core::shownExcerpt(label) + "): " + why + ".");
        t.rowLines.push_back(line);
        std::vector<std::string> row(static_cast<std::size_t>(std::max(cols, 1)));
        row[0] = label;
        for (int k = 1; k < cols && static_cast<std::size_t>(k) <= words.words.size(); ++k)
            row[static_cast<std::size_t>(k)] = words[static_cast<std::size_t>(k) - 1];
        t.rows.push_back(std::move(row));
    }
    return t;
}

// ---------------------------------------------------------------- loading steps

std::string energyCaption(const std::string& caption, int n, const std::string& opening) {
    std::string c = caption;
    const std::string count = std::to_string(n) + " levels)";
    const std::string marker = " (level no. for fitting: ";
    if (const std::size_t m = c.find(marker); m != std::string::npos) {
        // "(level no. for fitting: 52)" becomes the count of the rows loaded.
        const std::size_t close = c.find(')', m);
        return c.substr(0, m) + opening + count + (close == std::string::npos ? std::string() : c.substr(close + 1));
    }
    if (c.find("level no. for") != std::string::npos) return c;
    // A count the title already carries ("(182 levels)") is replaced by the rows loaded.
    if (const std::size_t q = c.find(" levels)"); q != std::string::npos) {
        const std::size_t open = c.rfind('(', q);
        if (open != std::string::npos) {
            const std::string inner = trim(c.substr(open + 1, q - open - 1));
            if (!inner.empty() && std::all_of(inner.begin(), inner.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
                return c.substr(0, open + 1) + count + c.substr(q + 8);
        }
        return c;
    }
    return c + " (" + count;
}

void energyLoadingSteps(FitSet& fset, CFfitModel& w, int n, const std::string& opening) {
    w.label2 = energyCaption(w.label2, n, opening);
    // A cell's number as the one reading of a number field gives it (any finite number).
    const auto number = [](const std::string& text) { return core::readNumberField(text, HUGE_VAL); };
    int c = 0;
    for (int r = 1; r < w.Grid2.rows(); ++r)
        if (number(w.Grid2.text(r, egrid::Obs)).ok) ++c;
    fset.redimObservedEnergies(c);
    int k = 0;
    for (int r = 1; r < w.Grid2.rows(); ++r) {
        const core::NumberField obs = number(w.Grid2.text(r, egrid::Obs));
        if (!obs.ok) continue;
        ++k;
        fset.obsenergy(k) = obs.value;
        const core::NumberField err = number(w.Grid2.text(r, egrid::Error));
        fset.obserror(k) = err.ok ? err.value : 0.0;
    }
    fset.nloadedlevels = static_cast<Int16>(c);
    w.tag = "Edited";
    w.Grid2.tag = "load";
    w.Grid2.redraw = true;
    w.Grid2.touch();
}

namespace {
void fillRows(FitTable& g, const std::vector<std::vector<std::string>>& rows) {
    g.setRows(static_cast<int>(rows.size()) + 1);
    g.clearRows(1);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < g.cols(); ++c)
            g.setText(static_cast<int>(i) + 1, c, c < static_cast<int>(rows[i].size()) ? rows[i][c] : std::string());
    g.touch();
}
}  // namespace

namespace {
// "" when every value cell of `rows` holds what its column takes (loadedCellProblem) and every
// number of them is finite and within a Single, else the refusal naming the first bad cell: its
// line (a text file) or its cell (a sheet), the row's label and the column.
// A refused word is quoted as the sheet holds it (`held`, shaped as `rows` or empty).
std::string valueRefusal(const ParsedTable& t, const std::vector<std::vector<std::string>>& rows,
                         const std::vector<std::vector<std::string>>& held, const std::vector<int>& lines,
                         TableKind kind, const FitTable& grid) {
    const int parameterRows = parameterRowCount(rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t c = 1; c < rows[i].size(); ++c) {
            const std::string& cell = rows[i][c];
            std::string why = tableCellProblem(kind, static_cast<int>(c), cell, rows[i][0], parameterRows);
            if (why.empty()) continue;
            if (i < held.size() && c < held[i].size()) why = core::quotedAsHeld(why, trim(cell), held[i][c]);
            std::string where;
            if (i >= lines.size()) where = "Row " + std::to_string(i + 1);
            else if (t.valueColumn > 0)
                where = "Cell " + platform::xlsx::columnLetters(static_cast<std::size_t>(t.valueColumn + static_cast<int>(c) - 1)) + std::to_string(lines[i]);
            else where = t.lineName + " " + std::to_string(lines[i]);
            const std::string column = static_cast<int>(c) < grid.cols() ? rtrim(grid.text(0, static_cast<int>(c))) : "";
            return where + " (" + core::shownExcerpt(rows[i][0]) + "): " + why + " in the column " +
                   (column.empty() ? std::to_string(c) : "\"" + column + "\"") + ".";
        }
    return "";
}
}  // namespace

bool applyEnergyTable(FitSet& fset, CFfitModel& w, const ParsedTable& t, const std::string& opening, std::string& message) {
    if (!t.refusal.empty()) {
        message = t.refusal + " The energy table is unchanged.";
        return false;
    }
    std::string bad = valueRefusal(t, t.rows, t.heldRows, t.rowLines, TableKind::Energies, w.Grid2);
    if (bad.empty()) bad = valueRefusal(t, t.grows, t.heldGrows, t.growLines, TableKind::GFactors, w.gridg);
    if (!bad.empty()) {
        message = bad + " The energy table is unchanged.";
        return false;
    }
    if (!t.hasTitle || t.rows.empty()) {
        message = "The file holds no energy levels; the energy table is unchanged.";
        return false;
    }
    w.Grid2.tag = "";
    w.label2 = t.title;
    if (t.hasHeader) w.Grid2.setText(0, 0, t.headerLabel);
    fillRows(w.Grid2, t.rows);
    energyLoadingSteps(fset, w, static_cast<int>(t.rows.size()), opening);
    return true;
}

bool applyParameterTable(CFfitModel& w, const ParsedTable& t, std::string& message) {
    if (!t.refusal.empty()) {
        message = t.refusal + " The parameter table is unchanged.";
        return false;
    }
    const std::string bad = valueRefusal(t, t.rows, t.heldRows, t.rowLines, TableKind::Parameters, w.Grid1);
    if (!bad.empty()) {
        message = bad + " The parameter table is unchanged.";
        return false;
    }
    if (!t.hasTitle || t.rows.empty()) {
        message = "The file holds no parameters; the parameter table is unchanged.";
        return false;
    }
    w.label1 = t.title;
    if (t.hasHeader) w.Grid1.setText(0, 0, t.headerLabel);
    fillRows(w.Grid1, t.rows);
    w.Grid1.row = 1;
    w.Grid1.col = 0;
    w.tag = "Edited";
    w.Grid1.tag = "load";
    w.Checkshowsmpar = lower(t.rows.back()[0]).rfind("sm", 0) == 0 ? 1 : 0;
    return true;
}

// The loads read and parse the whole file before the window changes; memory that cannot be had
// on the way refuses the file in words.
bool loadenergiestext(FitSet& fset, CFfitModel& w, const std::string& path, std::string& message) {
    ParsedTable t;
    try {
        std::string bytes;
        if (!readWholeFile(path, bytes, message)) return false;
        t = parseTableText(bytes, "State Label", w.Grid2.cols());
    } catch (const std::bad_alloc&) {
        message = noMemoryMessage(path) + " The energy table is unchanged.";
        return false;
    }
    if (applyEnergyTable(fset, w, t, "(", message)) return true;
    message = fileNamed(path, message);
    return false;
}

bool loadparameterstext(CFfitModel& w, const std::string& path, std::string& message) {
    ParsedTable t;
    try {
        std::string bytes;
        if (!readWholeFile(path, bytes, message)) return false;
        t = parseTableText(bytes, "Parameter", w.Grid1.cols());
    } catch (const std::bad_alloc&) {
        message = noMemoryMessage(path) + " The parameter table is unchanged.";
        return false;
    }
    if (applyParameterTable(w, t, message)) return true;
    message = fileNamed(path, message);
    return false;
}

// ---------------------------------------------------------------- workbooks

platform::xlsx::Cells energyWorkbookCells(CalcRun& crun, FitTable& grid2, const FitTable& gridg, const std::string& title,
                                          const std::string& path, const std::string& date, bool gfit,
                                          bool gCalculated, const GValueContext& g) {
    const int rows = grid2.rows(), cols = grid2.cols();
    platform::xlsx::Cells cells(static_cast<std::size_t>(rows) + 1);
    cells[0] = {title, "", "", date, path};
    const bool moments = gCalculated && g.nelectrons % 2 == 1 && g.ptGroupNo >= 1 && g.ptGroupNo <= 5;
    for (int r = 1; r < rows; ++r) labelAsFileHoldsIt(grid2, r, false);
    for (int r = 0; r < rows; ++r) {
        auto& line = cells[static_cast<std::size_t>(r) + 1];
        for (int c = 0; c < cols; ++c) line.push_back(grid2.text(r, c));
        if (r == 0) {
            line.push_back("gz1");
            line.push_back("gz");
            if (gCalculated) {
                line.push_back("gx");
                line.push_back("gy");
            }
            if (moments) {
                line.push_back("uz");
                line.push_back("ux");
                line.push_back("uy");
            }
        } else if (const long s = rowState(crun, grid2, r, g)) {
            const long t = gState(crun, s, g);
            // A value no calculation made stays an empty cell, so the columns keep their places.
            auto value = [&](bool made, double v) { line.push_back(made ? fixed(v, 5) : std::string()); };
            const levelRecord& rs = crun.levelrecords(s);
            const levelRecord& rt = crun.levelrecords(t);
            value(rs.gzCalculated, rs.gz1);
            value(rs.gzCalculated, rs.gz);
            if (gCalculated) {
                value(rt.gzCalculated, rt.gx);
                value(rt.gzCalculated, rt.gy);
            }
            if (moments && rt.ndeg == 4 && t + 2 <= crun.levelrecords.ubound()) {
                const levelRecord& ru = crun.levelrecords(t + 2);
                value(ru.gzCalculated, ru.gz);
                value(ru.gzCalculated, ru.gx);
                value(ru.gzCalculated, ru.gy);
            }
        }
    }
    if (gfit) {
        cells.resize(cells.size() + 2);  // two empty rows
        for (int r = 0; r < gridg.rows(); ++r) {
            std::vector<std::string> line;
            for (int c = 0; c < gridg.cols(); ++c) line.push_back(gridg.text(r, c));
            cells.push_back(std::move(line));
        }
    }
    return cells;
}

platform::xlsx::Cells parameterWorkbookCells(FitTable& grid1, const std::string& title,
                                             const std::string& path, const std::string& date) {
    for (int r = 1; r < grid1.rows(); ++r) labelAsFileHoldsIt(grid1, r, false);
    platform::xlsx::Cells cells;
    cells.push_back({title, "", "", date, path});
    for (int r = 0; r < grid1.rows(); ++r) {
        std::vector<std::string> line;
        for (int c = 0; c < grid1.cols(); ++c) line.push_back(grid1.text(r, c));
        cells.push_back(std::move(line));
    }
    return cells;
}

namespace {
// Cell (row, column) from 1; "" outside the sheet.
const std::string& cellAt(const platform::xlsx::Cells& cells, int r, int c) {
    static const std::string empty;
    if (r < 1 || c < 1 || r > static_cast<int>(cells.size())) return empty;
    const auto& line = cells[static_cast<std::size_t>(r) - 1];
    return c > static_cast<int>(line.size()) ? empty : line[static_cast<std::size_t>(c) - 1];
}
bool blank(const std::string& s) { return trim(s).empty(); }

// A sheet of more rows than a table file may hold lines is refused as the text file is: one
// bound for a table whatever its form.
std::string sheetTooLong(const platform::xlsx::Cells& cells) {
    if (cells.size() <= kMaxTableFileLines) return "";
    return "The first sheet holds more than " + std::to_string(kMaxTableFileLines) + " rows: a table holds at most " +
           std::to_string(kMaxTableFileLines) +
           " lines or rows, far more than the levels of any f^N ion or the parameters of any fit.";
}

// Rows from `first` down while column 1, column 3 or the first value column is not blank.
int countDataRows(const platform::xlsx::Cells& cells, int first, int valueCol) {
    int n = 0;
    while (!blank(cellAt(cells, first + n, 1)) || !blank(cellAt(cells, first + n, 3)) ||
           !blank(cellAt(cells, first + n, valueCol)))
        ++n;
    return n;
}

// The sheet's own texts of a row's value cells, as `workbookRow` lays them out (column 0 unused).
std::vector<std::string> heldRow(const platform::xlsx::Cells* held, int r, int valueCol, int cols) {
    std::vector<std::string> row(static_cast<std::size_t>(cols));
    for (int c = 1; c < cols; ++c)
        row[static_cast<std::size_t>(c)] = platform::xlsx::heldText(held, static_cast<std::size_t>(r) - 1,
                                                                   static_cast<std::size_t>(valueCol + c - 2));
    return row;
}

std::vector<std::string> workbookRow(const platform::xlsx::Cells& cells, int r, int labelCols, int valueCol,
                                     int cols) {
    std::vector<std::string> row(static_cast<std::size_t>(cols));
    std::string label;
    for (int c = 1; c <= labelCols; ++c) {
        const std::string part = trim(cellAt(cells, r, c));
        if (c > 1) label += " ";
        label += part;
    }
    row[0] = label;
    for (int c = 1; c < cols; ++c) row[static_cast<std::size_t>(c)] = trim(cellAt(cells, r, valueCol + c - 1));
    return row;
}

// What a refused workbook's first sheet holds where the header is looked for, and the layout read.
std::string cellContent(const std::string& s) {
    const std::string t = trim(s);
    return t.empty() ? std::string("is empty") : "holds \"" + (t.size() > 60 ? t.substr(0, 60) + "..." : t) + "\"";
}
std::string headerRowFault(const platform::xlsx::Cells& cells, const std::string& marker, const std::string& values) {
    const std::string& a2 = cellAt(cells, 2, 1);
    if (a2.find(marker) == std::string::npos) {
        std::string why = "Cell A2 " + cellContent(a2) + ", where the header \"" + marker + "\" is expected.";
        if (cellAt(cells, 1, 1).find(marker) != std::string::npos)
            why += " The header stands in row 1: the first row holds the title, so insert a row with a title above the header.";
        return why;
    }
    if (a2.find("||") != std::string::npos || a2.find(values) != std::string::npos)
        return "Cell A2 holds both \"" + marker + "\" and \"" + values + "\" (or \"||\"): the values' header must stand in a cell of its own after A2.";
    return "No cell of row 2 after A2 holds \"" + values + "\" (or \"||\"), which marks the column where the values start.";
}
const char* kEnergyLayout =
    "The first sheet holds the title in A1, the header in row 2 (A2 \"State Label\", then \"Obs.Energy\", "
    "\"Error\", \"State#\") and one level per row from row 3, for example:\n"
    "A1: Nd3+:LaF3 observed levels\n"
    "A2: State Label    B2: Obs.Energy    C2: Error    D2: State#\n"
    "A3: 4I9/2          B3: 0             C3: 5        D3: 1\n"
    "A4: 4I11/2         B4: 1970.6        C4: 5        D4: 11";
const char* kParameterLayout =
    "The first sheet holds the title in A1, the header in row 2 (A2 \"Parameter\", then \"Opt.\", "
    "\"Initial\", \"Previous\", \"Final_fit\", \"Error\") and one parameter per row from row 3, for example:\n"
    "A1: Nd3+:LaF3 fitted parameters\n"
    "A2: Parameter    B2: Opt.    C2: Initial    D2: Previous    E2: Final_fit    F2: Error\n"
    "A3: F^2          B3: 1       C3: 73018      D3: 73018       E3: 73020.5      F3: 12.25";
}  // namespace

std::string parseEnergyWorkbook(const platform::xlsx::Cells& cells, int cols, int gcols, ParsedTable& t,
                                std::string& msgTitle, const platform::xlsx::Cells* held) {
    if (const std::string why = sheetTooLong(cells); !why.empty()) {
        msgTitle = "Excel file error";
        return why;
    }
    const std::string structure = "Incorrect structure of Excel for the input energy and state labels";
    const auto refused = [&] {
        return structure + "\n\n" + headerRowFault(cells, "State Label", "Obs.Energy") + "\n\n" + kEnergyLayout;
    };
    if (cellAt(cells, 2, 1).find("State Label") == std::string::npos) {
        msgTitle = "Excel file error: " + cellAt(cells, 2, 1);
        return refused();
    }
    int valueCol = 0, found = 0;
    for (int c = 1; c <= 30 && !found; ++c) {
        const std::string& s = cellAt(cells, 2, c);
        if (s.find("||") != std::string::npos) found = c, valueCol = c + 1;
        else if (s.find("Obs.Energy") != std::string::npos) found = c, valueCol = c;
    }
    if (!found || found == 1) {
        msgTitle = "Excel file error";
        return refused();
    }
    const int labelCols = std::max(1, found - 1);
    t = ParsedTable{};
    t.title = cellAt(cells, 1, 1);
    t.hasTitle = true;
    const int n = countDataRows(cells, 3, valueCol);
    t.lineName = "Row";
    t.valueColumn = valueCol;
    for (int k = 1; k <= n; ++k) {
        t.rows.push_back(workbookRow(cells, k + 2, labelCols, valueCol, cols));
        t.heldRows.push_back(heldRow(held, k + 2, valueCol, cols));
        t.rowLines.push_back(k + 2);
    }
    const int g = n + 1 + 4;  // the energy grid's rows plus 4
    if (cellAt(cells, g, 1).find("g-factor") != std::string::npos) {
        t.hasGSection = true;
        const int m = countDataRows(cells, g + 1, valueCol);
        for (int k = 1; k <= m; ++k) {
            t.grows.push_back(workbookRow(cells, g + k, labelCols, valueCol, gcols));
            t.heldGrows.push_back(heldRow(held, g + k, valueCol, gcols));
            t.growLines.push_back(g + k);
        }
    }
    return "";
}

std::string parseParameterWorkbook(const platform::xlsx::Cells& cells, int cols, ParsedTable& t,
                                   const platform::xlsx::Cells* held) {
    if (const std::string why = sheetTooLong(cells); !why.empty()) return why;
    const std::string structure = "Incorrect structure of Excel for the free-ion and crystal field parameters";
    const auto refused = [&] {
        return structure + "\n\n" + headerRowFault(cells, "Parameter", "Opt") + "\n\n" + kParameterLayout;
    };
    if (cellAt(cells, 2, 1).find("Parameter") == std::string::npos) return refused();
    int valueCol = 0;
    for (int c = 1; c <= 10 && !valueCol; ++c) {
        const std::string& s = cellAt(cells, 2, c);
        if (s.find("||") != std::string::npos) valueCol = c + 1;
        else if (s.find("Opt") != std::string::npos) valueCol = c;
    }
    if (valueCol <= 1) return refused();
    t = ParsedTable{};
    t.title = cellAt(cells, 1, 1);
    t.hasTitle = true;
    t.lineName = "Row";
    t.valueColumn = valueCol;
    for (int r = 3; !blank(cellAt(cells, r, 1)) || !blank(cellAt(cells, r, valueCol)); ++r) {
        std::vector<std::string> row(static_cast<std::size_t>(cols));
        row[0] = cellAt(cells, r, valueCol - 1);
        for (int c = 1; c < cols; ++c) row[static_cast<std::size_t>(c)] = cellAt(cells, r, valueCol + c - 1);
        t.rows.push_back(std::move(row));
        t.heldRows.push_back(heldRow(held, r, valueCol, cols));
        t.rowLines.push_back(r);
    }
    return "";
}

std::string sanitiseWorkbookPath(const std::string& path) {
    std::string s;
    for (char ch : path) {
        switch (ch) {
            case '[': s += '('; break;
            case ']': s += ')'; break;
            case '<':
            case '>': s += ' '; break;
            case '?':
            case '|':
            case '*': s += '.'; break;
            default: s += ch;
        }
    }
    if (s.size() > 217) s = s.substr(0, 205) + ".." + s.substr(s.size() - 10);
    return s;
}

bool workbookNameRefused(const std::string& path) {
    if (path.find_first_of("[]<>?|*") != std::string::npos) return true;
    if (path.size() > 217) return true;
    const std::string name = std::filesystem::path(path).filename().string();
    return name.size() > 255;
}

std::string savegridxls(FitSet& fset, CalcRun& crun, CFfitModel& w, bool energyGrid, const std::string& path) {
    auto build = [&](const std::string& p) {
        return energyGrid ? energyWorkbookCells(crun, w.Grid2, w.gridg, w.label2, p, core::isoDateText(), fset.gfitflag != 0,
                                                !w.mnucalculategfactors.tag.empty(), currentGValueContext(crun, w))
                          : parameterWorkbookCells(w.Grid1, w.label1, p, core::isoDateText());
    };
    const char* sheet = energyGrid ? "Energies" : "Parameters";
    std::string target = path;
    std::string err;
    if (workbookNameRefused(target)) err = "The file name " + target + " is not allowed for a workbook.";
    else err = platform::xlsx::writeWorkbook(target, sheet, build(target));
    if (err.empty()) return target;
    // Retry mends the characters of a name; when the name has none to mend (a full disk, a
    // folder that cannot be written) the reason is only reported.
    if (sanitiseWorkbookPath(path) == path) {
        platform::msgBox(err, platform::Buttons::OK, platform::Icon::Exclamation, "Error in Saving results to Excel file");
        return "";
    }
    if (platform::msgBox(err + "\nClick Retry to replace those unallowed characters in your  filename",
                         platform::Buttons::RetryCancel, platform::Icon::Exclamation,
                         "Error in Saving results to Excel file") != platform::Answer::Retry)
        return "";
    target = sanitiseWorkbookPath(path);
    err = platform::xlsx::writeWorkbook(target, sheet, build(target));
    if (!err.empty()) {
        platform::msgBox(err, platform::Buttons::OK, platform::Icon::Exclamation, "Error in Saving results to Excel file");
        return "";
    }
    return target;
}

bool loadenergiesexcel(FitSet& fset, CFfitModel& w, const std::string& path, std::string& message) {
    platform::xlsx::Cells cells, held;
    message = platform::xlsx::readFirstSheet(path, cells, nullptr, &held);
    if (!message.empty()) return false;
    ParsedTable t;
    std::string title;
    const std::string refused = parseEnergyWorkbook(cells, w.Grid2.cols(), w.gridg.cols(), t, title, &held);
    if (!refused.empty()) {
        platform::msgBox(refused, platform::Buttons::OK, platform::Icon::Critical, title);
        message.clear();  // said
        return false;
    }
    if (!applyEnergyTable(fset, w, t, " (", message)) {
        message = fileNamed(path, message);   // as a text table's refusal names its file
        return false;
    }
    // The g-factor section switches g-factors into the fit, its absence out of it.
    if (t.hasGSection != w.mnuoptionshowgfit.checked) mnuoptionshowgfit_Click(fset, w);
    if (t.hasGSection) fillRows(w.gridg, t.grows);
    return true;
}

bool loadparametersexcel(CFfitModel& w, const std::string& path, std::string& message) {
    platform::xlsx::Cells cells, held;
    message = platform::xlsx::readFirstSheet(path, cells, nullptr, &held);
    if (!message.empty()) return false;
    ParsedTable t;
    const std::string refused = parseParameterWorkbook(cells, w.Grid1.cols(), t, &held);
    if (!refused.empty()) {
        platform::msgBox(refused, platform::Buttons::OK, platform::Icon::Critical, "Excel file error");
        message.clear();  // said
        return false;
    }
    if (applyParameterTable(w, t, message)) return true;
    message = fileNamed(path, message);   // as a text table's refusal names its file
    return false;
}

// ---------------------------------------------------------------- GRASP2K

std::vector<std::vector<std::string>> parseGrasp2k(const std::string& bytes, int nelectrons, int& skipped,
                                                   std::string* refusal) {
    std::vector<std::vector<std::string>> rows;
    skipped = 0;
    // A listing is an energy table's lines in another form: held to the text table's bound of
    // lines, counted the same way, before a line is read.
    if (const std::string many = tooManyLines(core::plainText(bytes)); !many.empty()) {
        if (refusal) *refusal = "the file " + many;
        return {};
    }
    int lineNo = 0;
    const std::string key = "4f(" + std::to_string(nelectrons) + ")_";
    std::size_t p = 0;
    // The last line before that holds a word, which a level line split across its end began
    // (blank lines between the two parts change nothing), and its number.
    std::string previous;
    int previousNo = 0;
    while (p < bytes.size()) {
        std::size_t e = bytes.find_first_of("\r\n", p);
        if (e == std::string::npos) e = bytes.size();
        std::string line = bytes.substr(p, e - p);
        p = e + 1;
        if (e < bytes.size() && bytes[e] == '\r' && p < bytes.size() && bytes[p] == '\n') ++p;
        ++lineNo;
        if (core::isBlankLine(line)) continue;
        const std::string before = std::move(previous);
        const int beforeNo = previousNo;
        previous = line;
        previousNo = lineNo;
        if (line.find(key) == std::string::npos) continue;
        StrArray words = splitLine(trim(tabsToBlanks(line)));
        // A level line: "No Pos J Parity Energy Levels Splitting Configuration ...", the
        // configuration the eighth word (further words are ignored). A line whose configuration
        // stands later holds a word too many before it (a number split by a blank, a remark
        // after the energy) and refuses the file; a line of the shell with fewer words (no
        // splitting) is no level line, skipped and counted.
        long configAt = 0;
        for (long i = 1; i <= words.ubound() && configAt == 0; ++i)
            if (trim(words(i)).find(key) != std::string::npos) configAt = i;
        if (configAt > 8) {
            if (refusal) {
                std::string between;
                for (long i = 6; i < configAt; ++i) between += (between.empty() ? "" : " ") + trim(words(i));
                *refusal = "line " + std::to_string(lineNo) + ", energy: the line holds " + std::to_string(configAt) +
                           " words up to its configuration, not the 8 of No Pos J Parity Energy Levels Splitting "
                           "Configuration: " + core::quotedWord(between) +
                           " stands where the energy and the splitting belong (a word too many, or a number split "
                           "by a blank)";
            }
            skipped = 0;
            return {};
        }
        // A line of the shell of fewer words after a line that begins with a level's number and
        // holds no configuration (no word with its parenthesis) is the rest of a level line split across the line end.
        if (configAt > 0 && configAt < 8) {
            const std::string head = firstWord(trim(tabsToBlanks(before)));
            if (!head.empty() && head.find_first_not_of("0123456789") == std::string::npos &&
                before.find('(') == std::string::npos) {
                if (refusal)
                    *refusal = "line " + std::to_string(lineNo) + ", energy: " + core::quotedWord(trim(words(1))) +
                               " begins a line of " + std::to_string(configAt) +
                               " words up to its configuration after line " + std::to_string(beforeNo) +
                               ", which holds none: a level line (No Pos J Parity Energy Levels Splitting "
                               "Configuration) split across the line end";
                skipped = 0;
                return {};
            }
        }
        const std::string w8 = words.ubound() >= 8 ? trim(words(8)) : std::string();
        const std::size_t k = w8.find(key);
        const std::size_t us = k == std::string::npos ? std::string::npos : w8.find('_', k);
        if (us == std::string::npos) {
            ++skipped;
            continue;
        }
        const std::string term = w8.substr(us + 1, 2);
        const std::string energy = trim(words(6));
        // The energy of a level line is one number, or the file is refused.
        const core::NumberField f = core::readNumberField(energy, kMaxObservedEnergy);
        if (!f.ok) {
            if (refusal) *refusal = "line " + std::to_string(lineNo) + ", energy: " + f.problem;
            skipped = 0;
            return {};
        }
        rows.push_back({term + trim(words(3)) + " ", energy, "1"});
    }
    return rows;
}

bool loadgrasp2kenergies(FitSet& fset, CFfitModel& w, const std::string& path, int nelectrons, std::string& message) {
    std::string bytes;
    if (!readWholeFile(path, bytes, message)) return false;
    int skipped = 0;
    std::string refusal;
    const auto rows = parseGrasp2k(bytes, nelectrons, skipped, &refusal);
    if (!refusal.empty()) {
        message = std::filesystem::path(path).filename().string() + ", " + refusal + ". The energy table is unchanged.";
        return false;
    }
    if (rows.empty()) {
        message = "No levels found: the file holds no level of 4f(" + std::to_string(nelectrons) +
                  ") with an energy; the energy table is unchanged.";
        if (skipped) message += " " + std::to_string(skipped) + " lines of 4f(" + std::to_string(nelectrons) + ") are no level lines.";
        return false;
    }
    w.Grid2.tag = "";
    fillRows(w.Grid2, rows);
    energyLoadingSteps(fset, w, static_cast<int>(rows.size()), " (");
    message = skipped ? std::to_string(skipped) + " lines of 4f(" + std::to_string(nelectrons) +
                            ") were skipped: they are no level lines (eight words, the eighth the configuration)."
                      : "";
    return true;
}

// ---------------------------------------------------------------- names

// The proposal for one table: the stem of the parameter file, this table's marker and the
// extension; the folder stays, so that the energies and the parameters never share one name.
std::string proposeEnergyName(const std::string& base, const std::string& extension) {
    return platform::derivedFileName(base, "_eng", {"_eng", "_par"}, extension);
}

std::string proposeParameterName(const std::string& base, const std::string& extension) {
    return platform::derivedFileName(base, "_par", {"_par", "_eng"}, extension);
}

std::string proposeTableName(bool energies, const TableSaveNames& names, const std::vector<std::string>& extensions) {
    const std::string& own = energies ? names.energies : names.parameters;
    if (!own.empty()) return own;
    std::string ext;
    for (const std::string& e : extensions)
        if (!e.empty()) {
            if (ext.empty()) ext = e;
            if (platform::hasExtension(names.last, e)) {
                ext = std::filesystem::path(names.last).extension().string();
                break;
            }
        }
    return energies ? proposeEnergyName(names.parFile, ext) : proposeParameterName(names.parFile, ext);
}

std::string tableFileKind(const std::string& path) {
    const std::string l = lower(path);
    auto ends = [&](const std::string& x) { return l.size() >= x.size() && l.compare(l.size() - x.size(), x.size(), x) == 0; };
    if (ends(".xlsx")) return "xlsx";
    if (ends(".xls")) return "xls";
    return "";
}

}  // namespace fitting
