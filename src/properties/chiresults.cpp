// chiresults.cpp - writing and reading the susceptibility table, results-file names.
#include "properties/chiresults.h"

#include <cctype>

#include <cmath>
#include <fstream>
#include <sstream>

#include "core/inputchecks.h"
#include "core/textformat.h"
#include "platform/savenames.h"
#include "platform/vbtext.h"
#include "platform/xlsx.h"

namespace props {

namespace {
std::string num(double v) { return vb::CStr(v); }
std::string lower(std::string s) { return vb::LCase(s); }
}  // namespace

std::vector<std::vector<std::string>> chiTableCells(const ChiTable& t, const std::string& fileName,
                                                    const std::string& date, bool textTable) {
    std::vector<std::vector<std::string>> c;
    std::string caption = "Magnetic Susceptibility results (unit: emu/mol)";
    if (t.stopped)
        caption += ", run stopped after " + std::to_string(t.rows.size()) + " of " + std::to_string(t.plannedRows) +
                   " temperatures";
    if (textTable) c.push_back({caption, date, fileName});
    else c.push_back({caption, "", "", date, fileName});
    const CurieResult& e = t.estimate;
    c.push_back({"Curie Constant C (K*emu/mol):", "C(Average)", "C(x)", "C(y)", "C(z)"});
    c.push_back({"Value:     ", num(e.C.avg), num(e.C.x), num(e.C.y), num(e.C.z)});
    c.push_back({"X Constant (emu/mol):", "X(Average)", "X(x)", "X(y)", "X(z)"});
    c.push_back({textTable ? "Value:      " : "Value:     ", num(e.alpha.avg), num(e.alpha.x), num(e.alpha.y),
                 num(e.alpha.z)});
    c.push_back({"Temperature/K", "X(Average)", "X(x)", "X(y)", "X(z)"});
    for (const ChiTableRow& r : t.rows)
        c.push_back({num(r.point.t), num(r.chi.avg), num(r.chi.x), num(r.chi.y), num(r.chi.z)});
    return c;
}

std::optional<ChiTable> runChiTable(const LevelSet& levels, const MomentTable& m, const std::vector<GridPoint>& grid,
                                    const CurieResult& estimate, bool fixedStep, const ChiProgress& progress,
                                    std::string* error) {
    ChiTable t;
    t.estimate = estimate;
    t.fixedStep = fixedStep;
    t.plannedRows = grid.size();
    t.rows.reserve(grid.size());
    for (const GridPoint& g : grid) {
        auto c = chiAt(levels, m, g.t, error);
        if (!c) return std::nullopt;
        t.rows.push_back({g, *c});
        if (progress && !progress(t.rows.size(), grid.size(), g.t)) {
            t.stopped = t.rows.size() < grid.size();
            break;
        }
    }
    return t;
}

std::string chiTableText(const ChiTable& t, const std::string& fileName, const std::string& date) {
    std::string out;
    for (const auto& row : chiTableCells(t, fileName, date, true)) {
        vb::PrintLine l;
        for (std::size_t k = 0; k < row.size(); ++k) {
            if (k > 0) l.zone();
            l.text(row[k]);
        }
        out += l.str() + "\r\n";
    }
    return out;
}

namespace {
std::vector<std::string> lineWords(const std::string& line) {
    std::vector<std::string> w;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        const std::size_t from = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > from) w.push_back(line.substr(from, i - from));
    }
    return w;
}

bool headerOk(const std::vector<std::string>& cap) {
    return cap.size() > 2 && cap[1].find("Temperature") != std::string::npos &&
           cap[2].find("Average") != std::string::npos;
}

// The forms of the header line and of a data row of n columns (2 to 5), as the table writes them.
const char* const kColumnNames[] = {"T", "average", "x", "y", "z"};
std::string rowForm(std::size_t n, bool header) {
    std::string f;
    for (std::size_t j = 0; j < 5; ++j) {
        if (!f.empty()) f += ' ';
        const bool optional = header ? j >= 2 : j >= n;
        if (header || j < n) f += optional ? "[" + std::string(kColumnNames[j]) + "]" : kColumnNames[j];
    }
    return f;
}

// A note between the rows: a line (or a row's first cell) whose first word begins with a
// letter of the Latin alphabet and is no word that spreadsheets and number readers take for a
// number ("true", "inf", "nan" and such, in any case). Every other first word (a digit, a sign,
// a point, a character outside ASCII such as a minus sign U+2212, "½" or a fullwidth digit)
// begins a row, which is numbers or refuses the table.
bool noteWord(const std::string& word) {
    if (word.empty() || !std::isalpha(static_cast<unsigned char>(word[0])) || static_cast<unsigned char>(word[0]) >= 128)
        return false;
    std::string w;
    for (char ch : word) w += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* spelled : {"true", "false", "inf", "infinity", "nan", "infinite"})
        if (w == spelled || w.rfind(std::string(spelled) + "(", 0) == 0) return false;
    return true;
}

// A line (or a sheet's row, by its cells' words) is a row of numbers by its form, whatever its
// first word: as many words as the header names columns, each word after the first a number. A
// line whose first word is a note word is a note only when it is not in that form: "e5 1 2 3 4",
// "NA 1 2 3 4" or "O.5 1 2 3 4" is a row whose temperature is mistyped, and is refused.
bool rowByForm(const std::vector<std::string>& words, std::size_t columns) {
    if (words.size() != columns || columns < 2) return false;
    for (std::size_t j = 1; j < words.size(); ++j)
        if (!core::readNumberField(words[j], HUGE_VAL).ok) return false;
    return true;
}
bool noteLine(const std::vector<std::string>& words, std::size_t columns) {
    return !words.empty() && noteWord(words[0]) && !rowByForm(words, columns);
}
}  // namespace

ReadOutcome readChiText(const std::string& path) {
    ReadOutcome o;
    std::string bytes;
    if (std::string problem = core::readInputFile(path, "file", core::kMaxSmallInputBytes, bytes); !problem.empty()) {
        o.status = ReadStatus::Fault;
        o.message = std::move(problem);
        return o;
    }
    // Lines end at CR LF, CR or LF; they are counted before they are split.
    {
        std::size_t ends = 0;
        for (std::size_t i = 0; i < bytes.size(); ++i)
            if (bytes[i] == '\n' || (bytes[i] == '\r' && (i + 1 >= bytes.size() || bytes[i + 1] != '\n'))) ++ends;
        if (ends > kMaxChiTableLines) {
            o.status = ReadStatus::Fault;
            o.message = core::refusedFileName(path) + ": The file holds more than " + std::to_string(kMaxChiTableLines) +
                        " lines: a susceptibility table holds at most " + std::to_string(kMaxChiTableLines) + " lines.";
            return o;
        }
    }
    std::vector<std::string> lines;
    {
        std::string cur;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            char ch = bytes[i];
            if (ch == '\r' || ch == '\n') {
                lines.push_back(cur);
                cur.clear();
                if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            } else cur += ch;
        }
        if (!cur.empty()) lines.push_back(cur);
    }
    if (lines.size() < 6) {
        o.status = ReadStatus::BadHeader;
        return o;
    }
    auto refuse = [&](std::size_t line, const std::string& problem) {
        o.status = ReadStatus::Fault;
        o.message = core::refusedFileName(path) + ", line " + std::to_string(line) + ": " + problem;
        o.table.rows.clear();
        return o;
    };
    // Line 6, the header: `T average [x] [y] [z]`, the columns' captions.
    const std::vector<std::string> head = lineWords(lines[5]);
    o.table.captions.assign(1, "");
    for (const std::string& w : head) o.table.captions.push_back(w);
    if (!headerOk(o.table.captions)) {
        o.status = ReadStatus::BadHeader;
        o.message = o.table.captions.size() > 1 ? o.table.captions[1] : "";
        return o;
    }
    if (const core::LineWords lw = core::readLineWords(lines[5], rowForm(0, true)); !lw.ok) return refuse(6, lw.problem);
    // Lines 7 on: a row of as many numbers as the header names columns. A note (noteLine: a first
    // word of letters on a line not in the form of a row) or a blank line lies between the rows
    // and is passed over; any other line is a row.
    const std::size_t columns = head.size();
    const std::string form = rowForm(columns, false);
    for (std::size_t k = 6; k < lines.size(); ++k) {
        const std::vector<std::string> w = lineWords(lines[k]);
        if (w.empty() || noteLine(w, columns)) continue;
        const core::LineWords lw = core::readLineWords(lines[k], form);
        if (!lw.ok) return refuse(k + 1, lw.problem);
        std::vector<double> r;
        for (std::size_t j = 0; j < columns; ++j) {
            const core::NumberField n = core::readNumberField(lw[j], HUGE_VAL);
            if (!n.ok) {
                o.status = ReadStatus::Fault;
                o.message = core::numberFieldRefusal(path, static_cast<long long>(k + 1), head[j], n.problem);
                o.table.rows.clear();
                return o;
            }
            r.push_back(n.value);
        }
        o.table.rows.push_back(r);
    }
    o.status = ReadStatus::Ok;
    return o;
}

ReadOutcome readChiCells(const std::vector<std::vector<std::string>>& cells, const std::string& path,
                         const std::vector<std::vector<std::string>>* held) {
    ReadOutcome o;
    auto cell = [&](std::size_t r, std::size_t c) -> std::string {
        if (r < 1 || r > cells.size() || c < 1 || c > cells[r - 1].size()) return "";
        return vb::Trim(cells[r - 1][c - 1]);
    };
    auto heldCell = [&](std::size_t r, std::size_t c) -> std::string {
        if (!held || r < 1 || r > held->size() || c < 1 || c > (*held)[r - 1].size()) return "";
        return (*held)[r - 1][c - 1];
    };
    auto width = [&](std::size_t r) { return r >= 1 && r <= cells.size() ? cells[r - 1].size() : std::size_t{0}; };
    // The refusal names the file, the row, the cell and, for a number, the column's caption, as
    // the text form names the file, the line and the column; the word as the sheet holds it.
    const std::string name = core::refusedFileName(path);
    auto refuse = [&](std::size_t r, std::size_t c, const std::string& caption, const std::string& problem) {
        o.status = ReadStatus::Fault;
        const std::string at = platform::xlsx::columnLetters(c) + std::to_string(r);
        o.message = (name.empty() ? std::string() : name + ", ") + "row " + std::to_string(r) + ", " +
                    (caption.empty() ? "cell " + at : caption + " (cell " + at + ")") + ": " +
                    core::quotedAsHeld(problem, cell(r, c), heldCell(r, c));
        o.table.rows.clear();
        return o;
    };
    if (cells.size() > kMaxChiTableLines) {
        o.status = ReadStatus::Fault;
        o.message = (name.empty() ? std::string() : name + ": ") + "The first sheet holds more than " +
                    std::to_string(kMaxChiTableLines) + " rows: a susceptibility table holds at most " +
                    std::to_string(kMaxChiTableLines) + " rows, as its text form holds at most as many lines.";
        return o;
    }
    o.table.captions.assign(1, "");
    for (int j = 1; j <= 5; ++j) o.table.captions.push_back(cell(6, j));
    if (!headerOk(o.table.captions)) {
        o.status = ReadStatus::BadHeader;
        o.message = o.table.captions[1];
        return o;
    }
    // Row 6, the header: `T average [x] [y] [z]`, the columns' captions in cells A6 on.
    std::size_t columns = 0;
    while (columns < width(6) && !cell(6, columns + 1).empty()) ++columns;
    for (std::size_t c = columns + 1; c <= width(6); ++c)
        if (!cell(6, c).empty()) {
            if (c > 5)
                return refuse(6, c, "", core::quotedWord(cell(6, c)) + " is a cell too many (the row holds " + rowForm(0, true) + ")");
            return refuse(6, c, "", core::quotedWord(cell(6, c)) + " stands after an empty cell of the header (the row holds " +
                                        rowForm(0, true) + ")");
        }
    if (columns > 5)
        return refuse(6, 6, "", core::quotedWord(cell(6, 6)) + " is a cell too many (the row holds " + rowForm(0, true) + ")");
    // Rows 7 on: a row of as many numbers as the header names columns, one in each cell. A note
    // (its first cell's first word a noteWord, the row not in the form of a row of numbers by its
    // cells, as noteLine judges a line) or an empty row lies between the rows and is passed over;
    // any other row is numbers.
    const std::string form = rowForm(columns, false);
    for (std::size_t r = 7; r <= cells.size(); ++r) {
        bool any = false;
        for (std::size_t c = 1; c <= width(r) && !any; ++c) any = !cell(r, c).empty();
        if (!any) continue;
        if (const std::vector<std::string> first = lineWords(cell(r, 1)); !first.empty() && noteWord(first[0])) {
            std::vector<std::string> words = first;
            for (std::size_t c = 2; c <= width(r); ++c)
                for (const std::string& w : lineWords(cell(r, c))) words.push_back(w);
            if (noteLine(words, columns)) continue;
        }
        std::vector<double> row;
        for (std::size_t c = 1; c <= columns; ++c) {
            const std::string caption = o.table.captions[c];
            const std::string v = cell(r, c);
            if (v.empty())
                return refuse(r, c, caption, "the cell is empty where " + std::string(kColumnNames[c - 1]) +
                                                 " belongs (the row holds " + form + ")");
            if (const std::string why = core::numberCellProblem(v, form, HUGE_VAL); !why.empty())
                return refuse(r, c, caption, why);
            const core::NumberField n = core::readNumberField(v, HUGE_VAL);
            if (!n.ok) return refuse(r, c, caption, n.problem);
            row.push_back(n.value);
        }
        for (std::size_t c = columns + 1; c <= width(r); ++c)
            if (!cell(r, c).empty())
                return refuse(r, c, "", core::quotedWord(cell(r, c)) + " is a cell too many (the row holds " + form + ")");
        o.table.rows.push_back(row);
    }
    o.status = ReadStatus::Ok;
    return o;
}

std::string cleanFileName(const std::string& name) {
    std::string s = name;
    for (char& c : s) {
        if (c == '[') c = '(';
        else if (c == ']') c = ')';
        else if (c == '>' || c == '<') c = ' ';
        else if (c == '?' || c == '|' || c == '*') c = '.';
    }
    if (s.size() > 217) s = s.substr(0, 205) + ".." + s.substr(s.size() - 10);
    return s;
}

std::string proposeName(const std::string& base, const std::string& s, const std::string& extension) {
    return platform::derivedFileName(base, s, {"_eng", "_par", s}, extension);
}

std::string textTableName(const std::string& chosen) {
    return lower(chosen).find(".txt") == std::string::npos ? chosen + ".txt" : chosen;
}

bool isXlsxName(const std::string& name) {
    std::string l = lower(name);
    return l.size() >= 5 && l.compare(l.size() - 5, 5, ".xlsx") == 0;
}

bool isBinaryXls(const std::string& name) {
    std::string l = lower(name);
    return l.size() >= 4 && l.compare(l.size() - 4, 4, ".xls") == 0;
}

}  // namespace props
