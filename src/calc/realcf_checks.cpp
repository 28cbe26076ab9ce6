// realcf_checks.cpp - checks of the parameter file, the Hamiltonian and the tables of reduced
// matrix elements, shared by the real and the complex calculation programs.
#include "calc/realcf_checks.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>

#include "states/calcrun.h"
#include "calc/realcf_format.h"
#include "calc/rmetablecache.h"
#include "core/angular.h"
#include "core/cfrank.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "core/numberscan.h"
#include "core/textfiles.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "rmetools/rmemanifest.h"
#include "states/rmefiles.h"
#include "states/states_shared.h"

namespace runcheck {

namespace {

// A text of blanks only gives an empty string. Carriage returns count as blanks, so lines from
// Windows files compare like others.
std::string trimmed(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return {};
    std::size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// End of the decimal number at the start of `s` (sign, digits, point, exponent with e/E/d/D),
// npos when `s` does not start with one; an exponent letter without digits spoils the word.
constexpr core::NumberSyntax kWordSyntax{.leadingBlanks = false, .dExponent = true, .bareExponentEnds = false};
std::size_t numberLength(const std::string& s) {
    const auto n = core::scanNumber(s, kWordSyntax);
    return n ? n->end : std::string::npos;
}

// Ten digits are enough to show a difference at the 1e-6 tolerance of sumRules.
std::string numberText(double v) {
    std::ostringstream o;
    o.precision(10);
    o << v;
    return o.str();
}

// Elements beyond this size overflow the sums of squares of the eigen-solvers (cm-1).
constexpr double kLargestElement = 1e140;
// At the limit a square is 1e280, which leaves a factor of about 1e28 for summing before a double
// overflows near 1e308.
bool usable(double h) { return std::isfinite(h) && std::fabs(h) <= kLargestElement; }

double maxAbs(const DMatrix& m) {
    double w = 0;
    if (m.empty()) return 0;
    for (long i = m.lbound(1); i <= m.ubound(1); ++i)
        for (long j = m.lbound(2); j <= m.ubound(2); ++j) w = std::max(w, std::fabs(m(i, j)));
    return w;
}

// A slot that fiOpTerm does not have counts as size 0, so its parameter gets no weight when the
// largest contribution is sought.
double maxAbsSlot(const CalcRun& crun, int slot) {
    double w = 0;
    if (slot < crun.fiOpTerm.lbound(1) || slot > crun.fiOpTerm.ubound(1)) return 0;
    for (long i = crun.fiOpTerm.lbound(2); i <= crun.fiOpTerm.ubound(2); ++i)
        for (long j = crun.fiOpTerm.lbound(3); j <= crun.fiOpTerm.ubound(3); ++j) w = std::max(w, std::fabs(crun.fiOpTerm(slot, i, j)));
    return w;
}

// The size of a contribution: |value| times the largest element of its operator.
double contribution(double value, double opSize) {
    // Tested before the product, because infinity times an operator of size 0 would be NaN, and
    // NaN loses every comparison in the search for the largest part.
    if (!std::isfinite(value)) return HUGE_VAL;
    double c = std::fabs(value) * opSize;
    return usable(c) ? c : HUGE_VAL;
}

const char* const kOtherNames[15] = {"ALPHA", "BETA", "GAMMA", "T2", "T3", "T4", "T6", "T7",
                                     "T8",    "M0",   "M2",    "M4", "P2", "P4", "P6"};

// Prefers the name given with the parameters and falls back on the fixed list, so slot 4 without a
// name of its own is called T2. The slot must lie in 1..15.
std::string otherName(const CalcRun& crun, int slot) {
    if (!crun.otherfipnames.empty() && slot <= crun.otherfipnames.ubound()) {
        std::string n = trimmed(crun.otherfipnames(slot));
        if (!n.empty()) return n;
    }
    return kOtherNames[slot - 1];
}

[[noreturn]] void damaged(const std::string& path, const std::string& why) {
    refuse("The table of reduced matrix elements " + path + " is damaged: " + why +
           ". Generate the tables again (or restore the file).");
}

// Square of the reduced element of C(k) between two shell electrons, (2l+1)^2 times the squared 3j
// symbol. For l = 3 and k = 2 this is 49 * 4/105 = 28/15. Squaring makes the sign of the element
// irrelevant.
double ckSquared(const CalcRun& crun, int k) {
    const double l = crun.shellL;
    double c = (2 * l + 1) * threej(static_cast<Single>(l), static_cast<Single>(k), static_cast<Single>(l), 0, 0, 0);
    return c * c;
}

// With a lower limit on the spin multiplicity only part of the terms is present, so sums over all
// terms no longer reach their known totals.
bool truncatedTerms(const CalcRun& crun) { return crun.spinMultMin > 0; }

// Whether the operator of a table of this kind vanishes on f^nElec (a table of only its title is
// then whole).
bool vanishes(const CalcRun& crun, const std::string& kind, int nElec) {
    // For l = 3 the shell holds 14 electrons. Two-electron tables count as vanishing for 0, 1, 13
    // and 14 electrons, and the three-electron table rmtic.val also for 2 and 12. Kinds not named
    // here vanish only for an empty or full shell.
    const int full = static_cast<int>(4 * crun.shellL + 2);
    if (nElec <= 0 || nElec >= full) return true;
    if (kind.rfind("rmf", 0) == 0 || kind == "mess.val" || kind == "mesooci.val") return nElec < 2 || nElec > full - 2;
    if (kind == "rmtic.val") return nElec < 3 || nElec > full - 3;
    return false;
}

// The sum rules of the kinds that have one.
void sumRules(CalcRun& crun, const std::string& path, const std::string& kind, int nElec, const DMatrix& m) {
    // Compares sums over the whole table with totals that depend only on the electron count, which
    // reveals missing or altered elements that still look like numbers. Kinds without a rule pass
    // unchecked.
    if (truncatedTerms(crun) || vanishes(crun, kind, nElec)) return;
    const int nt = crun.nTerms;
    // Gamma functions stand for factorials, so this is the binomial coefficient C(12, nElec - 1).
    // For 3 electrons it is 12! / (2! 10!) = 66, which makes the expected sums 132 for the rmu
    // tables and 99 for rmv11.
    const double c12 = std::tgamma(13.0) / (std::tgamma(static_cast<double>(nElec)) * std::tgamma(14.0 - nElec));
    if (kind == "rmu2.val" || kind == "rmu4.val" || kind == "rmu6.val" || kind == "rmv11.val") {
        const bool v11 = kind == "rmv11.val";
        // The sum runs over both (i, j) and (j, i), so a table holding only one triangle fails it.
        // The rmu squares are weighted with 2S + 1, the rmv11 squares are not.
        double s = 0;
        for (int i = 1; i <= nt; ++i)
            for (int j = 1; j <= nt; ++j) s += (v11 ? 1.0 : 2 * crun.LSterms(i).S + 1) * m(i, j) * m(i, j);
        const double want = (v11 ? 1.5 : 2.0) * c12;
        // Written as a negated "<=" so that a NaN sum is refused as well.
        if (!(std::fabs(s - want) <= 1e-6 * want))
            damaged(path, "its elements are incomplete (sum of squares " + numberText(s) + " instead of " +
                              numberText(want) + ")");
    } else if (kind == "rmf2.val" || kind == "rmf4.val" || kind == "rmf6.val") {
        // The rank is the digit in the table's name: rmf4.val gives 4.
        const int k = kind[3] - '0';
        // This is C(12, nElec - 2), which is 12 for 3 electrons; with k = 2 the expected
        // barycentre is then -12 * 28/15 = -22.4. The vanishes test above has already turned away
        // fewer than 2 electrons, so the gamma arguments stay positive.
        const double c10 = std::tgamma(13.0) / (std::tgamma(static_cast<double>(nElec - 1)) * std::tgamma(15.0 - nElec));
        double s = 0;
        // Only diagonal elements enter, each weighted with the number of states in its term,
        // (2S+1)(2L+1).
        for (int i = 1; i <= nt; ++i) s += (2 * crun.LSterms(i).S + 1) * (2 * crun.LSterms(i).L + 1) * m(i, i);
        const double want = -c10 * ckSquared(crun, k);
        if (!(std::fabs(s - want) <= 1e-6 * std::fabs(want)))
            damaged(path, "its diagonal is incomplete (barycentre " + numberText(s) + " instead of " +
                              numberText(want) + ")");
    }
}

// The first line of a table is its title, not a row of numbers.
void checkTitle(const std::string& path, const std::string& first, bool atEnd) {
    // A blank title is refused only when nothing follows it; a blank first line with rows after it
    // is accepted.
    if (atEnd && trimmed(first).empty()) damaged(path, "it is empty (no title line)");
    std::istringstream w(first);
    std::string tok;
    bool allNumbers = true, any = false;
    while (w >> tok) {
        any = true;
        // A comma at the end of a word is blanked and trimmed away, so "1, 2, 0.5" is recognised
        // as a row of numbers. One word that is no number is enough to make the line a title.
        for (char& c : tok)
            if (c == ',') c = ' ';
        if (!isNumberWord(trimmed(tok))) allNumbers = false;
    }
    if (any && allNumbers) damaged(path, "its title line is missing");
}

}  // namespace

// Does not return: the user sees the message, then the exception ends the run with the same text.
// The checks rely on this and use a value right after the test that would have refused it.
void refuse(const std::string& text) {
    platform::msgBox(text, platform::Buttons::OK, platform::Icon::Exclamation, "Error in input parameters");
    throw RunEnded(text);
}

// Accepts a plain number or one with its uncertainty, such as 123.4(5). The brackets must hold at
// least one character, and only digits and points, so "12()" and "12abc" are both refused.
bool isNumberWord(const std::string& word) {
    std::size_t e = numberLength(word);
    if (e == std::string::npos) return false;
    if (e == word.size()) return true;
    // An uncertainty in parentheses: "(digits)" closing the word.
    if (word[e] != '(' || word.back() != ')' || word.size() < e + 3) return false;
    for (std::size_t i = e + 1; i + 1 < word.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(word[i])) && word[i] != '.') return false;
    return true;
}

// Judges the value and not the spelling: "3.0" gives 3, while "2.5" and "40000" give nothing. The
// bounds are those of a 16-bit integer.
std::optional<int> wholeNumber(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty() || numberLength(t) != t.size()) return std::nullopt;
    const double v = core::numberValue(t);
    if (!std::isfinite(v) || v != std::floor(v) || v < -32768 || v > 32767) return std::nullopt;
    return static_cast<int>(v);
}

// Reads what follows the first "=", or the whole line when there is none, so "n = 3" gives 3.
int wholeCountOf(const std::string& line, const std::string& what, int lo, int hi, const std::string& file,
                 long long lineNo) {
    std::size_t eq = line.find('=');
    const std::string t = trimmed(eq == std::string::npos ? line : line.substr(eq + 1));
    auto refuseWord = [&](const std::string& problem) {
        refuse(core::numberFieldRefusal(file, lineNo, what, core::quotedWord(t) + problem));
    };
    // NaN stands for a missing or malformed word, which lets the next test refuse unreadable and
    // fractional input with one message.
    const double v = !t.empty() && numberLength(t) == t.size() ? core::numberValue(t) : std::nan("");
    if (!std::isfinite(v) || v != std::floor(v)) refuseWord(" is not a whole number");
    // A whole number beyond the range is out of range, not "not whole": say which range.
    if (v < lo || v > hi) refuseWord(" lies outside " + std::to_string(lo) + " to " + std::to_string(hi));
    // The conversion is reached only with a whole value inside lo..hi, because both refusals above
    // throw.
    return static_cast<int>(v);
}

// Checks one crystal-field row and returns its rank and component. The order matters: both words
// must be whole numbers before their values are tested, and the rank is judged before the
// component that depends on it.
std::pair<int, int> checkCFRow(const std::string& file, long long lineNo, const std::string& kWord,
                               const std::string& qWord, double re, double im, int fold) {
    const std::string name = "B" + trimmed(kWord) + trimmed(qWord);
    auto refuseRow = [&](const std::string& field, const std::string& problem) {
        refuse(core::numberFieldRefusal(file, lineNo, field, problem));
    };
    auto k = wholeNumber(kWord), q = wholeNumber(qWord);
    if (!k) refuseRow("the rank k of " + name, core::quotedWord(trimmed(kWord)) + " is not a whole number");
    if (!q) refuseRow("the component q of " + name, core::quotedWord(trimmed(qWord)) + " is not a whole number");
    if (const std::string why = core::cfRankProblem(*k); !why.empty()) refuseRow("the rank k of " + name, why);
    if (const std::string why = core::cfComponentProblem(*k, *q); !why.empty()) refuseRow("the component q of " + name, why);
    // With fold 3, q = 3 and q = -3 stay inside a block, while q = 4 leaves remainder 1 and is
    // refused. A row whose value is zero couples nothing and may keep any q. A negative remainder
    // does no harm, as it is only compared with 0.
    if (*q != 0 && fold > 1 && *q % fold != 0 && (re != 0.0 || im != 0.0))
        refuseRow(name, "q = " + std::to_string(*q) + " with the fold of symmetry " + std::to_string(fold) +
                            " couples different MJ blocks: use a fold that divides q, or fold 1");
    return {*k, *q};
}

void checkFinite(double value, const std::string& name) {
    if (!std::isfinite(value)) refuse("The value of the parameter " + name + " is not a finite number.");
}

// Works in two stages. If all free-ion matrices are usable, it only estimates whether a
// crystal-field parameter would spoil the blocks built later. Otherwise it works out which
// free-ion parameter contributes most, so that the message can name it.
void checkFreeIonHamiltonian(CalcRun& crun, const RealCFRun& run) {
    auto finiteMatrix = [](const DMatrix& m) {
        // A matrix that was not set up has no bounds to loop over and counts as fine.
        if (m.empty()) return true;
        for (long i = m.lbound(1); i <= m.ubound(1); ++i)
            for (long j = m.lbound(2); j <= m.ubound(2); ++j)
                if (!usable(m(i, j))) return false;
        return true;
    };
    if (finiteMatrix(run.hamLS) && finiteMatrix(run.ssTermMat) && finiteMatrix(run.sooTermMat) &&
        finiteMatrix(crun.freeionHJ)) {
        // The crystal-field terms, before any block is built: |B| times the largest U(k) element.
        for (int t = 1; t <= crun.ncfmatterms; ++t) {
            const ruvRecord& p = crun.CFparams(t);
            const DMatrix* u = p.k == 2 ? &crun.rmeU2J.get() : p.k == 4 ? &crun.rmeU4J.get() : p.k == 6 ? &crun.rmeU6J.get() : nullptr;
            // Terms of a rank other than 2, 4 or 6 have no U(k) table here and are left out of the
            // estimate.
            if (!u) continue;
            const double size = std::max({std::fabs(p.re), std::fabs(p.im), std::fabs(p.ccfre), std::fabs(p.ccfim)});
            // The estimate carries a factor 2: with a largest element of 2, a parameter of 3e139
            // reaches 1.2e140 and is refused.
            if (!usable(contribution(size, 2 * maxAbs(*u))))
                refuse("The crystal-field Hamiltonian would have elements too large to be diagonalised (not finite "
                       "numbers or above 1e140): the parameter B" + std::to_string(p.k) + std::to_string(p.q) +
                       " is too large.");
        }
        return;
    }
    // The parameter whose term is largest (or not finite) is the one to name.
    struct Part { std::string name; double size; };
    std::vector<Part> parts;
    // `d` counts from 1 while the vector counts from 0. The fallback serves when the list is too
    // short or its entry is empty.
    auto major = [&](int d, const char* fallback) {
        return d <= static_cast<int>(run.majorNames.size()) && !run.majorNames[d - 1].empty() ? run.majorNames[d - 1]
                                                                                             : std::string(fallback);
    };
    // The list order matters for ties, see the search below. Eav has no operator table and is
    // weighed with size 1.
    parts.push_back({major(1, "Eav"), contribution(run.eavBary, 1.0)});
    parts.push_back({major(2, "F^2"), contribution(run.slaterF2, maxAbsSlot(crun, 2))});
    parts.push_back({major(3, "F^4"), contribution(run.slaterF4, maxAbsSlot(crun, 3))});
    parts.push_back({major(4, "F^6"), contribution(run.slaterF6, maxAbsSlot(crun, 4))});
    parts.push_back({major(5, "zeta"), contribution(crun.freeIonParams(5), maxAbs(crun.rmeV11J))});
    // Parameters 1 to 9 each have their own operator in slots 6 to 14. Numbers 10 to 15, by
    // default M0 to P6, share slots 15 to 23, so they all get the largest element found there and
    // only their values decide between them.
    for (int s = 1; s <= 15; ++s) {
        double op = 0;
        if (s <= 9) op = maxAbsSlot(crun, 5 + s);
        else for (int t = 15; t <= 23; ++t) op = std::max(op, maxAbsSlot(crun, t));
        parts.push_back({otherName(crun, s), contribution(crun.otherfip(s), op)});
    }
    // The comparison is strict, so among equal sizes, such as several infinite ones, the first in
    // the list is named.
    const Part* worst = &parts.front();
    for (const Part& p : parts)
        if (p.size > worst->size) worst = &p;
    refuse("The free-ion Hamiltonian has elements too large to be diagonalised (not finite numbers or above 1e140): "
           "the parameter " + worst->name + " is too large.");
}

// Called on a finished block before it is diagonalised. The first unusable element ends the run; a
// block without one passes silently.
void checkBlock(const CalcRun& crun, const DMatrix& H, const std::string& what) {
    for (long i = H.lbound(1); i <= H.ubound(1); ++i)
        for (long j = H.lbound(2); j <= H.ubound(2); ++j)
            if (!usable(H(i, j))) {
                std::string name = "of the crystal field";
                // Starting below zero lets even a zero parameter supply a name. The general
                // wording stays only when there are no crystal-field terms at all.
                double worst = -1;
                for (int t = 1; t <= crun.ncfmatterms; ++t) {
                    const ruvRecord& p = crun.CFparams(t);
                    // The parameter to blame is picked by its value alone, without regard to which
                    // element of the block failed.
                    double s = std::max({std::fabs(p.re), std::fabs(p.im), std::fabs(p.ccfre), std::fabs(p.ccfim)});
                    if (!std::isfinite(s)) s = HUGE_VAL;
                    if (s > worst) {
                        worst = s;
                        name = "B" + std::to_string(p.k) + std::to_string(p.q);
                    }
                }
                refuse("The " + what + " has elements too large to be diagonalised (not finite numbers or above "
                       "1e140): the parameter " + name + " is too large.");
            }
}

namespace {

// A table's bytes through the one bounded read (at most core::kMaxRmeTableBytes), split at the
// end of its first line: the title line (without its "\n") and what follows; `atEnd` when no
// line end follows the title. A table that cannot be read ends the run, saying why.
struct TitledTable {
    std::string first, rest;
    bool atEnd = true;
};
TitledTable readTitledTable(const std::string& path) {
    std::string bytes;
    std::error_code ec;
    // Asked first so that a missing table gets its own message instead of the reader's general
    // one.
    if (!std::filesystem::exists(path, ec))
        refuse("The table of reduced matrix elements " + path + " is missing or cannot be read.");
    if (const std::string problem = core::readInputFile(path, "table of reduced matrix elements", core::kMaxRmeTableBytes, bytes);
        !problem.empty())
        refuse(problem + ".");
    TitledTable t;
    const std::size_t nl = bytes.find('\n');
    t.atEnd = nl == std::string::npos;
    // Without a line end `nl` is npos and the whole text becomes the title, with atEnd telling the
    // callers that no rows can follow.
    t.first = bytes.substr(0, nl);
    if (!t.atEnd) t.rest = bytes.substr(nl + 1);
    return t;
}

// Turns a table into rows, refusing at the first defect. Checks go from the outside in: title,
// shape of the lines, each number, range of the term numbers, and last the sums over the whole
// table.
std::vector<TableRow> parseCheckedTable(CalcRun& crun, const std::string& path, const std::string& kind, int rowItems, int nElec,
                                        bool used) {
    TitledTable table = readTitledTable(path);
    checkTitle(path, table.first, table.atEnd);
    // A row is two term numbers and rowItems values; for rowItems = 2 that is 4 words, shown to
    // the user as "i j v1 v2". At least one value is needed, as the first one is used below.
    const std::size_t per = static_cast<std::size_t>(2 + rowItems);
    // Every line holds whole rows (one row a line as the tables are written; commas, blanks and
    // tabs part the numbers): a number split by a comma or a blank, or a row cut short, is
    // refused naming its line, not read as the start of the next row.
    std::vector<std::string> tok;
    {
        // The added line end takes the place of the title line that was cut off, so that line
        // numbers in messages agree with the file.
        const std::vector<RmeTableWord> words = rmeTableWords("\n" + table.rest);
        std::string form = "i j";
        for (int k = 1; k <= rowItems; ++k) form += " v" + std::to_string(k);
        if (const std::string problem = rmeEntryLinesProblem(words, per, form, path); !problem.empty())
            damaged(path, problem);
        tok.reserve(words.size());
        for (const RmeTableWord& w : words) tok.push_back(w.text);
    }
    // From here on the words divide evenly into rows, so the loop can address p + 1 to p + per - 1
    // without further tests.
    if (tok.size() % per != 0)
        damaged(path, "its last row is incomplete (" + std::to_string(tok.size() % per) + " of " +
                          std::to_string(per) + " numbers)");
    std::vector<TableRow> rows;
    const int nt = crun.nTerms;
    // Holds the first value of each row at (i, j), off-diagonal elements included, as the input to
    // sumRules.
    DMatrix diag(nt, nt);
    for (std::size_t p = 0; p < tok.size(); p += per) {
        TableRow r;
        auto i = wholeNumber(tok[p]), j = wholeNumber(tok[p + 1]);
        if (!i || !j) damaged(path, "the row '" + core::shownExcerpt(tok[p] + " " + tok[p + 1]) + " ...' does not begin with two term numbers");
        r.i = *i;
        r.j = *j;
        for (std::size_t m = 2; m < per; ++m) {
            if (!isNumberWord(tok[p + m])) damaged(path, "the item '" + core::shownExcerpt(tok[p + m]) + "' is not a number");
            r.v.push_back(calcfmt::leadingNumber(tok[p + m]));
        }
        // Term numbers above the term count are accepted only for a truncated basis. Such rows are
        // still returned, but they find no place in the matrix used for the sums.
        if (r.i < 1 || r.j < 1 || ((r.i > nt || r.j > nt) && !truncatedTerms(crun)))
            damaged(path, "the row " + std::to_string(r.i) + " " + std::to_string(r.j) + " names a term outside 1.." +
                              std::to_string(nt));
        if (r.i <= nt && r.j <= nt) diag(r.i, r.j) = r.v.front();
        rows.push_back(std::move(r));
    }
    // A table with a title and no rows is acceptable if the run does not use it or if its operator
    // vanishes for this electron count.
    if (rows.empty() && used && !vanishes(crun, kind, nElec)) damaged(path, "it holds no elements");
    sumRules(crun, path, kind, nElec, diag);
    return rows;
}

}  // namespace

// Returns the rows of a table, from the cache when possible. A failed check throws before the rows
// are kept, so the cache holds only tables that passed.
std::vector<TableRow> readCheckedTable(CalcRun& crun, const std::string& path, const std::string& kind, int rowItems, int nElec,
                                       bool used) {
    // A table read and passed by an earlier run with the same file stamp and the same terms
    // gives the same rows: they are taken without reading; anything else is read and checked.
    const std::optional<platform::FileStamp> stamp = platform::fileStamp(path);
    rmecache::Context ctx;
    // Everything that can change the outcome of the checks belongs to the key: the same file may
    // pass when it is not used, or with other terms, and still fail now.
    ctx.add(kind).add(static_cast<long long>(rowItems)).add(static_cast<long long>(nElec));
    ctx.add(static_cast<long long>(used)).addTerms(crun);
    rmecache::TableCache& cache = rmecache::TableCache::shared();
    if (stamp) {
        if (std::optional<rmecache::Rows> kept = cache.findRows(path, *stamp, ctx)) {
            // The cache stores the rows flat. With 3 values a row, row 2 (counted from 0) has its
            // term numbers at ij[4] and ij[5] and its values at v[6] to v[8].
            std::vector<TableRow> rows(kept->ij.size() / 2);
            const std::size_t per = static_cast<std::size_t>(kept->per);
            for (std::size_t r = 0; r < rows.size(); ++r) {
                rows[r].i = kept->ij[2 * r];
                rows[r].j = kept->ij[2 * r + 1];
                rows[r].v.assign(kept->v.begin() + static_cast<std::ptrdiff_t>(r * per),
                                 kept->v.begin() + static_cast<std::ptrdiff_t>((r + 1) * per));
            }
            return rows;
        }
    }
    cache.countRead();
    // Precedes the parsing, so a file that disagrees with its manifest is reported as damaged
    // before its contents are interpreted.
    checkTableManifest(path);
    std::vector<TableRow> rows = parseCheckedTable(crun, path, kind, rowItems, nElec, used);
    if (stamp) {
        rmecache::Rows keep;
        keep.per = rowItems;
        keep.ij.reserve(2 * rows.size());
        keep.v.reserve(rows.size() * static_cast<std::size_t>(rowItems));
        for (const TableRow& r : rows) {
            keep.ij.push_back(r.i);
            keep.ij.push_back(r.j);
            keep.v.insert(keep.v.end(), r.v.begin(), r.v.end());
        }
        // Filed under the stamp taken before the file was read. If the table was replaced in the
        // meantime, its new stamp will not match and the next run reads it again.
        cache.keepRows(path, *stamp, ctx, std::move(keep));
    }
    return rows;
}

// A path that does not exist or cannot be queried passes here, because the error code suppresses
// the exception; later checks deal with it.
void refuseFolderInPlace(const std::string& path, const std::string& what) {
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec))
        refuse("The " + what + " " + path + " is a folder, not a file. Remove the folder and generate the tables "
               "again (or restore the file).");
}

// Ends the run only for a folder or a table the manifest proves damaged. A table the manifest
// cannot vouch for is still used, after a notice.
void checkTableManifest(const std::string& path, const std::string& what) {
    refuseFolderInPlace(path, what);
    std::error_code ec;
    if (!platform::fileExists(path)) return;  // the reader names a missing file
    const rmemanifest::Check c = rmemanifest::verify(path);
    if (c.verdict == rmemanifest::Verdict::Damaged)
        refuse("The " + what + " " + path + " is damaged: " + c.why + ". Generate the tables again (or restore the file).");
    if (c.verdict == rmemanifest::Verdict::Matches) return;
    // What is said of an unchecked file is said once while it and the manifest stay as they are.
    rmecache::TableCache& cache = rmecache::TableCache::shared();
    const std::string manifest = rmemanifest::manifestOf(path);
    const std::optional<platform::FileStamp> manifestStamp = platform::fileStamp(manifest);
    // Tables supplied from a folder of one's own have no manifest to say so of.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent path, so "." is compared instead. If the comparison
    // fails, the result is false and no message box appears.
    const bool inTableFolder = std::filesystem::equivalent(folder.empty() ? "." : folder, platform::rmeFolder(), ec);
    // firstNotice stands last so that it is asked only when the box would really be shown;
    // otherwise the one notice could be used up unseen.
    if (c.verdict == rmemanifest::Verdict::NoManifest && inTableFolder &&
        cache.firstNotice("unchecked folder\n" + manifest, manifestStamp))
        platform::msgBox("The manifest " + manifest + " of the tables of reduced matrix elements " + c.why +
                             ": the tables beside it are read unchecked, so a table cut short or changed gives wrong "
                             "levels without a word. Generate the tables again to have them checked.",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Unchecked tables");
    const std::optional<platform::FileStamp> stamp = platform::fileStamp(path);
    // The manifest's identity, size and times become part of the notice key, so a changed manifest
    // brings the notice back. The table's own stamp is passed separately.
    const std::string state = manifestStamp ? std::to_string(manifestStamp->ino) + ":" + std::to_string(manifestStamp->size) +
                                                  ":" + std::to_string(manifestStamp->mtimeNs) + ":" +
                                                  std::to_string(manifestStamp->ctimeNs)
                                            : std::string("none");
    // Without a settled stamp there is nothing reliable to remember the notice by, so the line is
    // then printed each time.
    if (!stamp || !stamp->settled || cache.firstNotice("unchecked file\n" + path + "\n" + state, stamp))
        linePRINT2("The " + what + " " + core::shownPath(path) + " is not listed in " + manifest + ": it is read unchecked.");
}

// Reads only the title from the file. The elements are taken from crun.rmeLS, so the caller must
// have loaded this very table there before.
void checkUnitTensorTable(CalcRun& crun, const std::string& path, const std::string& kind, int nElec) {
    const TitledTable table = readTitledTable(path);
    checkTitle(path, table.first, table.atEnd);
    if (vanishes(crun, kind, nElec)) return;
    bool any = false;
    // The inner break leaves only one loop; the test of `any` in the outer condition ends the
    // other.
    for (int i = 1; i <= crun.nTerms && !any; ++i)
        for (int j = 1; j <= crun.nTerms; ++j)
            if (crun.rmeLS(i, j) != 0.0) { any = true; break; }
    if (!any) damaged(path, "it holds no elements");
    sumRules(crun, path, kind, nElec, crun.rmeLS);
}

}  // namespace runcheck
