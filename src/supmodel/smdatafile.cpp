// smdatafile.cpp - writer and reader of the superposition-model data file.
#include "supmodel/smdatafile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/inputchecks.h"
#include "core/textfiles.h"
#include "platform/vbtext.h"

namespace supmodel {

namespace {
const char* kEol = "\r\n";

std::string cell(const input::TextTable& t, std::size_t r, std::size_t c) { return input::cellAt(t, r, c); }
void setCell(input::TextTable& t, std::size_t r, std::size_t c, const std::string& s) {
    if (t.size() <= r) t.resize(r + 1);
    if (t[r].size() <= c) t[r].resize(c + 1);
    t[r][c] = s;
}
std::string noBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}
std::string printedInt(long n) { return vb::displayNumber(static_cast<std::int32_t>(n)); }
std::string zones(std::initializer_list<std::string> items) {
    vb::PrintLine pl;
    bool first = true;
    for (const std::string& s : items) {
        if (!first) pl.zone();
        pl.text(s);
        first = false;
    }
    return pl.str();
}
std::string generalTriple(const std::array<double, 4>& v) {
    return vb::CStr(v[1]) + "  " + vb::CStr(v[2]) + "  " + vb::CStr(v[3]) + "  ";
}
}  // namespace

std::string smNumberProblem(const std::string& word) {
    const std::string f = vb::Trim(word);
    if (f.empty()) return std::string();
    const std::size_t open = f.find('(');
    const bool withUncertainty = open != std::string::npos && open > 0 && f.size() > open + 2 && f.back() == ')';
    for (const std::string& w : withUncertainty ? std::vector<std::string>{f.substr(0, open), f.substr(open + 1, f.size() - open - 2)}
                                                : std::vector<std::string>{f})
        if (const core::NumberField n = core::readNumberField(w, core::kSingleMax); !n.ok)
            // A word that is no number is named whole, not by the part of it judged.
            return n.problem.find(" is not a number") != std::string::npos ? core::quotedWord(f) + " is not a number"
                                                                           : n.problem;
    return std::string();
}

std::string smCellProblem(const std::string& cell, const char* form) {
    const core::LineWords w = core::readLineWords(cell, "[value] [second] ...");
    if (w.has(1)) return core::quotedWord(w[1]) + " is a word too many (the line holds " + form + ")";
    return w.has(0) ? smNumberProblem(w[0]) : std::string();
}

namespace {
// The name of column c of a table for a refusal: its header, else `fallback`.
std::string columnName(const input::TextTable& t, std::size_t c, const char* fallback) {
    const std::string h = vb::Trim(cell(t, 0, c));
    return h.empty() ? std::string(fallback) : h;
}
// Why the cells `cols` of row r of `t`, written as the words of one line, would not read back
// cell for cell: a line holds its words in order, so an empty cell can stand only after the
// last filled one (it is then left off and reads back empty); "" when they read back.
// `required` cells may not be empty at all. `what` names the row ("ligand 3").
std::string emptyCellProblem(const input::TextTable& t, std::size_t r, const std::vector<std::size_t>& cols,
                             std::size_t required, const std::vector<const char*>& names, const std::string& what,
                             const char* form) {
    std::size_t last = 0;   // the filled cells, counted from 1
    for (std::size_t j = 0; j < cols.size(); ++j)
        if (!vb::Trim(cell(t, r, cols[j])).empty()) last = j + 1;
    for (std::size_t j = 0; j < cols.size(); ++j) {
        if (!vb::Trim(cell(t, r, cols[j])).empty()) continue;
        if (j >= required && j >= last) break;
        const std::string column = columnName(t, cols[j], names[j]);
        return "Save SM parameters: " + what + ", " + column + ": the cell is empty" +
               (j < required ? " where a number belongs (the line holds " + std::string(form) + ")"
                             : ", yet a cell after it is filled (the line holds " + std::string(form) +
                                   ", so an empty cell can stand only at its end)") +
               ". Please fill it; nothing is saved.";
    }
    return {};
}
// The filled cells of row r among `cols`, in order, without blanks at their ends.
std::vector<std::string> filledCells(const input::TextTable& t, std::size_t r, const std::vector<std::size_t>& cols) {
    std::vector<std::string> w;
    for (std::size_t c : cols)
        if (const std::string v = vb::RTrim(cell(t, r, c)); !vb::Trim(v).empty()) w.push_back(v);
    return w;
}
}  // namespace

bool writesmdatafile(SmData& d, std::string& text, std::string& error) {
    for (const std::string* s : {&d.text1, &d.text2, &d.text3})
        if (s->find('"') != std::string::npos) {
            error = "Save SM parameters: the texts of the window may not hold a double quote (\").";
            return false;
        }
    // The title ends at the first brace, where the features begin.
    if (d.text1.find('{') != std::string::npos) {
        error = "Save SM parameters: the ion and crystal text may not hold a brace ({), which begins the features in "
                "the file. Please change it first; nothing is saved.";
        return false;
    }
    SmTables& t = d.t;
    std::string out;
    out += "\"" + d.text1 + " {" + d.text3 + "}\"" + kEol;
    out += "\"" + d.text2 + "\"" + kEol;
    const long n = static_cast<long>(vb::Val(t.nligand));
    // The ligand rows up to the last one that holds a cell (none when no cell is filled: blank
    // ligand lines at the end of a file would not read back).
    long L = 0;
    for (long i = 1; i <= n; ++i)
        for (int c = 1; c <= 3; ++c)
            if (!vb::Trim(cell(t.grid2, i, c)).empty()) L = i;
    out += printedInt(L) + kEol;
    // A ligand line `[R] [theta] [phi]`: empty cells only after the filled ones.
    for (long i = 1; i <= L; ++i)
        if (std::string why = emptyCellProblem(t.grid2, i, {1, 2, 3}, 0, {"R", "theta", "phi"},
                                               "ligand " + std::to_string(i), kSmLigandLineForm);
            !why.empty()) {
            error = why;
            return false;
        }
    for (long i = 1; i <= L; ++i) {
        const std::vector<std::string> w = filledCells(t.grid2, i, {1, 2, 3});
        vb::PrintLine pl;
        for (std::size_t j = 0; j < w.size(); ++j) {
            if (j > 0) pl.zone();
            pl.text(w[j]);
        }
        out += pl.str() + kEol;
    }
    // The file ends after the ligands only when nothing after them is filled: no Bk or tk of any
    // rank, no Ro and no crystal-field cell. Otherwise every row is written or the cell that
    // cannot be is named (an emptied first Bk, or the k of the first crystal-field row, no
    // longer ends the file there with the rows after it lost).
    auto anyCell = [](const input::TextTable& g, std::initializer_list<std::size_t> cols) {
        for (std::size_t i = 1; i < g.size(); ++i)
            for (std::size_t c : cols)
                if (!vb::Trim(cell(g, i, c)).empty()) return true;
        return false;
    };
    const bool cfRows = anyCell(t.grid1, {1, 2, 3, 4});
    if (!cfRows && !anyCell(t.grid3, {1, 2}) && vb::Trim(t.refdistance).empty()) {
        text = out;
        return true;
    }
    const long m = static_cast<long>(t.grid3.size()) - 1;
    // An intrinsic-parameter line `k Bk tk`: all three.
    for (long i = 1; i <= m; ++i)
        if (std::string why = emptyCellProblem(t.grid3, i, {0, 1, 2}, 3, {"Rank k", "Intrinsic Bk", "Exponent tk"},
                                               "intrinsic parameters, row " + std::to_string(i), kSmIntrinsicLineForm);
            !why.empty()) {
            error = why;
            return false;
        }
    if (vb::Trim(t.refdistance).empty()) {
        error = "Save SM parameters: the reference distance Ro is empty, where the file holds it after the intrinsic "
                "parameters. Please fill it; nothing is saved.";
        return false;
    }
    // The crystal-field rows `k q re [im]`: k, q and the real part; in complex mode an empty
    // imaginary part is left off, except in the last row, whose imaginary part tells the reader
    // the table is complex.
    const long c = cfRows ? static_cast<long>(t.grid1.size()) - 1 : 0;
    for (long i = 1; i <= c; ++i) {
        std::vector<std::size_t> cols{1, 2, 3};
        if (t.complex) cols.push_back(4);
        const std::size_t required = t.complex && i == c ? 4 : 3;
        if (std::string why = emptyCellProblem(t.grid1, i, cols, required, {"k", "q", "Real Bkq", "Im Bkq"},
                                               "crystal-field rows, row " + std::to_string(i), kSmCfLineForm);
            !why.empty()) {
            error = why;
            return false;
        }
    }
    out += printedInt(m) + kEol;
    for (long i = 1; i <= m; ++i) {
        for (int col = 1; col <= 2; ++col) setCell(t.grid3, i, col, noBlanks(cell(t.grid3, i, col)));
        out += zones({cell(t.grid3, i, 0), cell(t.grid3, i, 1), cell(t.grid3, i, 2)}) + kEol;
    }
    out += t.refdistance + kEol;
    if (!cfRows) {
        text = out;
        return true;
    }
    out += printedInt(c) + kEol;
    for (long i = 1; i <= c; ++i) {
        std::string line = noBlanks(cell(t.grid1, i, 1)) + "  " + noBlanks(cell(t.grid1, i, 2)) + "  " +
                           noBlanks(cell(t.grid1, i, 3));
        if (t.complex) {
            const std::string im = noBlanks(cell(t.grid1, i, 4));
            if (!im.empty()) line += "  " + im;
        }
        out += line + kEol;
    }
    out += std::string("#Lattice parameters and ligand coordinates") + kEol;
    out += generalTriple(d.lattice.latticeabc) + kEol;
    out += generalTriple(d.lattice.latticeangles) + kEol;
    out += generalTriple(d.lattice.centralion) + kEol;
    // The coordinates of the ligands: none before a lattice conversion (no rows), else one line for
    // each ligand written, as the reader takes them. A ligand added to the table after the
    // conversion has no coordinates of its own: it is written at 0 0 0, as such a file was always
    // read.
    const std::vector<std::array<double, 4>>& lig = d.lattice.ligandlattice;
    if (lig.size() > 2)
        for (long r = 1; r <= L; ++r) {
            const std::array<double, 4> x =
                static_cast<std::size_t>(r) + 1 < lig.size() ? lig[static_cast<std::size_t>(r)] : std::array<double, 4>{};
            out += vb::displayNumber(x[1]) + "  " + vb::displayNumber(x[2]) + "  " + vb::displayNumber(x[3]) + kEol;
        }
    text = out;
    return true;
}

bool readsmdatafile(const std::string& bytes, SmData& target, std::string& error) {
    if (const std::string problem = core::textFileProblem(bytes); !problem.empty()) {
        error = problem;
        return false;
    }
    // Without a byte-order mark, and without the blank lines at the end (no rows); a quoted
    // field keeps its line ends.
    const std::string content = core::trimmedText(bytes);
    SmData d = target;
    SmTables& t = d.t;
    vb::FieldReader rd(content);
    std::string item, line;
    auto fail = [&](const std::string& msg) {
        error = msg;
        return false;
    };
    // The file line (from 1) where the next read starts; a quoted field may span lines.
    long long next = 1;
    auto lineEnds = [](const std::string& s) {
        long long n = 0;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i] == '\n' || (s[i] == '\r' && (i + 1 >= s.size() || s[i + 1] != '\n'))) ++n;
        return n;
    };
    auto readField = [&](std::string& out) {
        if (!rd.field(out)) return false;
        next += 1 + lineEnds(out);
        return true;
    };
    // The next line, and in `at` its line in the file.
    auto readLine = [&](std::string& out, long long& at) {
        at = next;
        if (!rd.line(out)) return false;
        ++next;
        return true;
    };
    // The refusal of line `at`: "Line 11 (intrinsic parameters, row 1): ...".
    auto refuse = [&](long long at, const std::string& what, const std::string& why) {
        error = "Line " + std::to_string(at) + " (" + what + "): " + why + ".";
        return false;
    };
    // Every word of a line that is not blank is one number, whole, within what a Single holds,
    // or such a number followed by its uncertainty in parentheses, "400(20)" (words are separated
    // by blanks and tabs): "" or why not.
    auto badNumber = [](const std::vector<std::string>& fields) {
        for (const std::string& field : fields)
            if (const std::string problem = smNumberProblem(field); !problem.empty()) return problem;
        return std::string();
    };
    auto words = [](std::string line) {
        std::replace(line.begin(), line.end(), '\t', ' ');
        return splitlist(line);
    };
    // A count on a line of its own: one whole number in lo..hi (checked before any arithmetic),
    // else the refusal naming the line.
    // `before` says what the lines before it are when they can run on into it ("the 6 ligand lines
    // that line 3 declares"): a line of more words is then told to come after them.
    std::optional<long long> count;
    long long countAt = 0;
    std::string countWord;
    auto countOf = [&](const std::string& what, long long lo, long long hi, const std::string& before = "") {
        count.reset();
        std::string text;
        long long& at = countAt;
        if (!readLine(text, at)) return refuse(at, what, "the count is missing");
        countWord = vb::Trim(text);
        if (const core::LineWords lw = core::readLineWords(text, "count"); !lw.ok && !vb::Trim(text).empty())
            return refuse(at, what, lw.problem + (before.empty() ? "" : "; " + before + " end before it"));
        const core::NumberField n = core::readNumberField(text, core::kSingleMax);
        if (!n.ok && n.problem.find("is not a number") != std::string::npos) return refuse(at, what, n.problem);
        if (n.ok && n.value == std::trunc(n.value)) count = core::wholeNumberWithin(n.value, lo, hi);
        if (!count) return refuse(at, what, core::quotedWord(vb::Trim(text)) + " is not plausible");
        return true;
    };
    // Title.
    if (!readField(item)) return fail("The file is empty.");
    const long p = vb::InStr(item, "{");
    if (p <= 0) return fail("The first line holds no \"{\": this is not a superposition-model data file.");
    // The writer puts one blank between the title and its brace: that blank goes, the title's own
    // blanks stay.
    d.text1 = vb::Left(item, p - 1);
    if (!d.text1.empty() && d.text1.back() == ' ') d.text1.pop_back();
    const long close = vb::InStr(item, "}");
    // What the window shows comes from this file alone: a title without features in braces
    // has none, and a part the file ends before is empty.
    d.text3 = close > p + 1 ? vb::Mid(item, p + 1, static_cast<long>(item.size()) - p - 1) : std::string();
    if (!readField(item)) return fail("The reference line is missing.");
    d.text2 = item;
    // Ligands.
    if (rd.eof()) return fail("The ligand count is missing.");
    if (!countOf("the ligand count", std::numeric_limits<long>::min(), std::numeric_limits<long>::max())) return false;
    // No more ligands than a calculation sums: a file of more is refused here, before its grid is
    // sized, rather than loaded and refused at every calculation.
    if (*count > kMaxLigands)
        return refuse(countAt, "the ligand count",
                      core::quotedWord(countWord) + " is more than the " + std::to_string(kMaxLigands) +
                          " ligands a calculation sums");
    const long n = std::max(0L, static_cast<long>(*count));
    const long long ligandCountAt = countAt;
    // What a count declares, for the refusals of the lines after it: "line 3 declares 6".
    auto declares = [](long long line, long long c) { return "line " + std::to_string(line) + " declares " + std::to_string(c); };
    t.nligand = std::to_string(n);
    const std::size_t cols2 = t.grid2.empty() ? 4 : std::max<std::size_t>(4, t.grid2[0].size());
    t.grid2.resize(n + 1, std::vector<std::string>(cols2));
    for (long i = 1; i <= n; ++i) {
        t.grid2[i].resize(cols2);
        t.grid2[i][0] = std::to_string(i);
        long long at = 0;
        if (!readLine(line, at))
            return fail("The file ends before ligand line " + std::to_string(i) + " (" + declares(ligandCountAt, n) + ").");
        const std::vector<std::string> f = words(line);
        // A ligand line: `R theta phi` (the writer writes all three; a line of fewer leaves
        // the rest empty, phi 0).
        if (const core::LineWords lw = core::readLineWords(line, kSmLigandLineForm); !lw.ok)
            return refuse(at, "ligand " + std::to_string(i), lw.problem);
        if (const std::string bad = badNumber(f); !bad.empty()) return refuse(at, "ligand " + std::to_string(i), bad);
        // A line of fewer words leaves the cells after them empty, as the writer leaves them off.
        for (std::size_t j = 0; j < 3; ++j) t.grid2[i][j + 1] = j < f.size() ? f[j] : "";
    }
    // Intrinsic parameters and Ro.
    std::vector<std::string> lastSplit;
    t.grid3 = input::TextTable{{"Rank k", t.stevens ? "Intrinsic Ak" : "Intrinsic Bk", "Exponent tk"}, {"2", "", ""}, {"4", "", ""}, {"6", "", ""}};
    t.refdistance.clear();
    if (!rd.eof()) {
        if (!countOf("the count of intrinsic parameters", 0, 100,
                     "the " + std::to_string(n) + " ligand lines that line " + std::to_string(ligandCountAt) + " declares"))
            return false;
        const long m = static_cast<long>(*count);
        const long long intrinsicCountAt = countAt;
        // A file without intrinsic parameters ends after its ligands (the writer writes them all or
        // none): a count of none with lines after it is the tail of the last ligand line, split
        // across its line end.
        if (m == 0 && !rd.eof())
            return refuse(countAt, "the count of intrinsic parameters",
                          core::quotedWord(countWord) +
                              " declares no intrinsic parameters, yet lines follow it (a file without them ends after its "
                              "ligand lines" +
                              (n > 0 ? "; a number of ligand line " + std::to_string(n) + " split across its line end leaves its tail here)"
                                     : std::string(")")));
        input::TextTable g3{{"Rank k", t.stevens ? "Intrinsic Ak" : "Intrinsic Bk", "Exponent tk"}};
        for (long i = 1; i <= m; ++i) {
            long long at = 0;
            if (!readLine(line, at))
                return fail("The file ends inside the intrinsic parameters (" + declares(intrinsicCountAt, m) + ").");
            const std::vector<std::string> f = words(line);
            // An intrinsic-parameter line: `k Bk tk`, all three.
            if (const core::LineWords lw = core::readLineWords(line, kSmIntrinsicLineForm); !lw.ok)
                return refuse(at, "intrinsic parameters, row " + std::to_string(i), lw.problem);
            if (f.size() < 3) return refuse(at, "intrinsic parameters, row " + std::to_string(i), "fewer than three fields");
            if (const std::string bad = badNumber(f); !bad.empty())
                return refuse(at, "intrinsic parameters, row " + std::to_string(i), bad);
            g3.push_back({f[0], f[1], f[2]});
        }
        t.grid3 = g3;
        long long at = 0;
        if (!readLine(item, at)) return fail("The reference distance is missing.");
        if (const core::LineWords lw = core::readLineWords(item, "Ro"); !lw.ok && !vb::Trim(item).empty())
            return refuse(at, "the reference distance",
                          lw.problem + "; the " + std::to_string(m) + " rows of intrinsic parameters that line " +
                              std::to_string(intrinsicCountAt) + " declares end before it");
        item = vb::Trim(item);
        if (const core::NumberField r = core::readNumberField(item, core::kSingleMax); !r.ok)
            return refuse(at, "the reference distance", r.problem);
        t.refdistance = item;
    }
    // Crystal-field rows. The mode follows them: a file without imaginary parts is read in real
    // mode, whatever mode the window was in; a file without rows leaves the table as a new
    // window has it (real, no rows), so that Generate makes the standard rows as it does there.
    if (t.grid1.empty()) t.grid1 = input::TextTable{{"No.", "k", "q", "Real Bkq"}};
    t.grid1.resize(1);
    t.grid1[0].resize(4);
    t.complex = false;
    if (!rd.eof()) {
        if (!countOf("the count of crystal-field rows", 0, 1000)) return false;
        const long c = static_cast<long>(*count);
        const long long cfCountAt = countAt;
        input::TextTable g1{t.grid1.empty() ? std::vector<std::string>{"No.", "k", "q", "Real Bkq"} : t.grid1[0]};
        g1[0].resize(4);
        bool complex = false;
        for (long i = 1; i <= c; ++i) {
            long long at = 0;
            if (!readLine(line, at)) return fail("The file ends inside the crystal-field rows (" + declares(cfCountAt, c) + ").");
            const std::vector<std::string> f = words(line);
            // A crystal-field line: `k q re [im]`, at least three.
            if (const core::LineWords lw = core::readLineWords(line, kSmCfLineForm); !lw.ok)
                return refuse(at, "crystal-field rows, row " + std::to_string(i), lw.problem);
            if (f.size() < 3) return refuse(at, "crystal-field rows, row " + std::to_string(i), "fewer than three fields");
            if (const std::string bad = badNumber(f); !bad.empty())
                return refuse(at, "crystal-field rows, row " + std::to_string(i), bad);
            std::vector<std::string> row{std::to_string(i), f[0], f[1], f[2]};
            if (f.size() >= 4) {
                complex = true;
                row.push_back(f[3]);
            }
            g1.push_back(row);
            lastSplit = f;
        }
        // The last row decides (a complex table whose last imaginary part was left empty is
        // written with three fields there and read back real); no rows, no imaginary parts.
        complex = c > 0 && lastSplit.size() >= 4;
        const std::size_t cols = complex ? 5 : 4;
        for (auto& r : g1) r.resize(cols);
        if (complex && g1[0][4].empty()) g1[0][4] = t.stevens ? "Skq<r^k>" : "Im Bkq";
        t.grid1 = g1;
        t.complex = complex;
    }
    // Lattice section.
    d.lattice = LatticeState{};
    if (!rd.eof()) {
        long long at = 0;
        // What follows the crystal-field rows is the lattice section, its header first: any other
        // line there is refused (a number on it is the tail of the last row, split across its line
        // end), so that nothing after the rows is passed over.
        if (readLine(line, at) && line.find("Lattice parameters") == std::string::npos) {
            return refuse(at, "the lattice header",
                          (vb::Trim(line).empty() ? std::string("the line is blank") : core::quotedWord(vb::Trim(line)) + " stands") +
                              " where the header \"#Lattice parameters and ligand coordinates\" belongs");
        }
        {
            std::string a, b, c;
            long long atA = 0, atB = 0, atC = 0;
            if (!readLine(a, atA) || !readLine(b, atB) || !readLine(c, atC)) return fail("The lattice section is incomplete.");
            d.lattice.latticeabctext = a;
            d.lattice.latticeanglestext = b;
            d.lattice.centraliontext = c;
            // The numbers of the three lines as the one reading of a number field gives them.
            auto triple = [&](long long atLine, const std::string& s, std::array<double, 4>& v) {
                // Each of the three lines: `x y z`, all three, as the writer writes them.
                if (const core::LineWords lw = core::readLineWords(s, "x y z"); !lw.ok)
                    return refuse(atLine, "the lattice line \"" + core::shownExcerpt(vb::Trim(s)) + "\"", lw.problem);
                const std::vector<std::string> f = words(s);
                for (std::size_t j = 0; j < f.size(); ++j) {
                    if (vb::Trim(f[j]).empty()) continue;
                    const core::NumberField x = core::readNumberField(f[j], core::kSingleMax);
                    if (!x.ok) return refuse(atLine, "the lattice line \"" + core::shownExcerpt(vb::Trim(s)) + "\"", x.problem);
                    if (j < 3) v[j + 1] = x.value;
                }
                return true;
            };
            if (!triple(atA, a, d.lattice.latticeabc) || !triple(atB, b, d.lattice.latticeangles) ||
                !triple(atC, c, d.lattice.centralion))
                return false;
            d.lattice.ligandlattice.assign(n + 2, std::array<double, 4>{});
            long r = 0;
            long long lastAt = atC;
            // At most one line of `x y z` per ligand, blank lines passed over, and nothing after them.
            while (readLine(line, at)) {
                const std::string tl = vb::Trim(line);
                if (tl.empty()) continue;
                if (r == n)
                    return refuse(at, "lattice coordinates",
                                  core::quotedWord(tl) + " is a line more than the " + std::to_string(n) + " ligands (" +
                                      declares(ligandCountAt, n) + ")");
                const std::vector<std::string> f = words(tl);
                if (f.size() > 3) return fail("A lattice coordinate line has more than three numbers: " + tl);
                if (const core::LineWords lw = core::readLineWords(tl, "x y z"); !lw.ok)
                    return refuse(at, "lattice coordinates of ligand " + std::to_string(r + 1), lw.problem);
                ++r;
                lastAt = at;
                for (std::size_t j = 0; j < f.size(); ++j) {
                    const core::NumberField x = core::readNumberField(f[j], core::kSingleMax);
                    if (!x.ok) return refuse(at, "lattice coordinates of ligand " + std::to_string(r), x.problem);
                    d.lattice.ligandlattice[r][j + 1] = x.value;
                }
            }
            // The section holds the coordinates of every ligand or of none (the lattice conversion
            // not made): a ligand without its line is not at 0 0 0.
            if (r == 0) d.lattice.ligandlattice.clear();
            else if (r < n)
                return refuse(lastAt + 1, "lattice coordinates of ligand " + std::to_string(r + 1),
                              "the file ends after the coordinate lines of " + std::to_string(r) + " of the " +
                                  std::to_string(n) + " ligands (" + declares(ligandCountAt, n) +
                                  "; the section holds one line for each ligand, or none)");
        }
    }
    target = std::move(d);
    return true;
}

}  // namespace supmodel
