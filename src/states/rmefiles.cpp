// rmefiles.cpp - reduced-matrix-element tables between LS terms and their J-multiplet
// forms: <SLJ||T(k)||S'L'J'> from <SL||U(k)||S'L'> by Edmonds 1957 eq. 7.1.7 (and 7.1.8
// for the spin-orbit double tensor V(11)).
#include "states/rmefiles.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/angular.h"
#include "core/errors.h"
#include "core/inputchecks.h"
#include "core/matrix.h"
#include "platform/prompt.h"
#include "states/termsmultiplets.h"

// The words of a table after its title (line 1 up to its first comma): separated by blanks,
// tabs, commas or line ends (LF, CR LF or a lone CR).
std::vector<RmeTableWord> rmeTableWords(const std::string& bytes) {
    // One pass over the bytes, collecting a word in cur until a separator closes it. Line numbers
    // are kept with the words so that later refusals can point at the spot.
    std::vector<RmeTableWord> words;
    std::string cur;
    long long line = 1;
    bool title = true;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        const bool lineEnd = c == '\n' || c == '\r';
        if (title) {
            if (c == ',') title = false;
            else if (lineEnd) title = false;
            else continue;
        }
        if (lineEnd || c == ' ' || c == ',' || c == '\t') {
            // The empty test makes a run of separators act as one, so "1,,2" gives two words, not
            // three.
            if (!cur.empty()) words.push_back({cur, line});
            cur.clear();
            // The CR of a CR LF pair is not counted, its LF is; otherwise every such line would
            // count twice.
            if (lineEnd && !(c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) ++line;
        } else {
            cur += c;
        }
    }
    // The last word when the text ends without a separator.
    if (!cur.empty()) words.push_back({cur, line});
    return words;
}

std::string rmeEntryLinesProblem(const std::vector<RmeTableWord>& words, std::size_t per, const std::string& form,
                                 const std::string& path) {
    // Takes the words in runs of equal line number and stops at the first bad run. The parameter
    // per must not be 0, as it divides the count. With per = 3, "1 2 1.000,5" has 4 words, so rest
    // is 1 and the tail is "5".
    for (std::size_t a = 0; a < words.size();) {
        std::size_t b = a;
        while (b < words.size() && words[b].line == words[a].line) ++b;
        if (const std::size_t rest = (b - a) % per; rest != 0) {
            // The words of the line past its last whole entry.
            std::string tail;
            for (std::size_t k = b - rest; k < b; ++k) tail += (tail.empty() ? "" : " ") + words[k].text;
            return core::numberFieldRefusal(path, words[a].line, "the entry",
                                            core::quotedWord(tail) + " is no whole entry (an entry holds " + form +
                                                "): the line holds " + std::to_string(b - a) +
                                                (b - a == 1 ? " word" : " words") + ", not a multiple of " +
                                                std::to_string(per));
        }
        a = b;
    }
    return std::string();
}

bool readRMEfile(const CalcRun& crun, const std::string& path, const Array1<termRecord>& terms, DMatrix& matrix) {
    // Cleared before anything can fail: a missing file leaves zeros, while a failure further on
    // leaves the entries stored up to then.
    matZero(matrix);
    // Quiet mode covers errors of single entries in the loop below; the file and whole-line checks
    // refuse in either mode.
    const bool quiet = crun.spinMultMin > 0;
    auto fail = [&](const std::string& what) {
        platform::msgBox(what, platform::Buttons::OK, platform::Icon::Exclamation, "Error in getting " + path);
        return false;
    };
    if (path.empty()) return fail("File not found: " + path);
    std::string bytes;
    if (const std::string problem = core::readInputFile(path, "table", core::kMaxRmeTableBytes, bytes); !problem.empty())
        return fail(problem);
    const std::vector<RmeTableWord> tok = rmeTableWords(bytes);
    bytes.clear();
    // Every line holds whole entries: a number split by a comma or a blank ("1.000,5", "6 4 0")
    // or an entry cut short is refused where it stands, not read as the start of the next entry.
    if (const std::string problem = rmeEntryLinesProblem(tok, 3, "i j value", path); !problem.empty()) return fail(problem);
    static const char* const kFields[] = {"first term number", "second term number", "value"};
    std::size_t p = 0;
    while (p < tok.size()) {
        if (p + 3 > tok.size()) {
            if (quiet) break;
            return fail("Input past end of file");
        }
        double x[3] = {0, 0, 0};
        std::string problem;
        for (int k = 0; k < 3 && problem.empty(); ++k) {
            const core::NumberField f = core::readNumberField(tok[p + static_cast<std::size_t>(k)].text, HUGE_VAL);
            if (f.ok) x[k] = f.value;
            else problem = core::numberFieldRefusal(path, tok[p + static_cast<std::size_t>(k)].line, kFields[k], f.problem);
        }
        try {
            // A bad number is thrown so that it meets the same catch as a bad subscript, and quiet
            // mode is decided in one place.
            if (!problem.empty()) throw std::invalid_argument(problem);
            long i = std::lround(x[0]);
            long j = std::lround(x[1]);
            double v = x[2];
            // A term number outside the matrix: "Subscript out of range", naming the word.
            for (int k = 0; k < 2; ++k) {
                const long t = k == 0 ? i : j;
                // Both subscripts are checked before the store, so a refused entry changes nothing
                // in the matrix.
                if (t < matrix.lbound(k + 1) || t > matrix.ubound(k + 1))
                    throw std::out_of_range(core::numberFieldRefusal(
                        path, tok[p + static_cast<std::size_t>(k)].line, kFields[k],
                        "Subscript out of range: " + core::quotedWord(tok[p + static_cast<std::size_t>(k)].text) +
                            " names no term of 1 to " + std::to_string(matrix.ubound(k + 1))));
            }
            matrix(i, j) = v;
            // The mirror needs the L and S of both terms, so an entry beyond nTerms that still
            // fits the matrix is stored one way.
            if (i <= crun.nTerms && j <= crun.nTerms) {
                const termRecord& ti = terms(i);
                const termRecord& tj = terms(j);
                // With equal S, L = 3 and 2 give an odd exponent and a mirror of opposite sign; L
                // = 3 and 5 give the same sign. If a table lists both (i, j) and (j, i), the later
                // entry sets both elements.
                matrix(j, i) = phase((tj.L - ti.L) + (ti.S - tj.S)) * v;
            }
        } catch (const std::exception& e) {
            // In quiet mode control falls to the step below, which moves past the whole entry and
            // keeps the reading aligned.
            if (!quiet) return fail(failureText(e));
        }
        p += 3;
    }
    return true;
}

namespace {

// The recoupling shared by the U(k), LCCF, V(1k) and OCCF forms.
void transformRankK(const CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm, double ckFactor, bool spinFactor) {
    // Each pair of multiplets takes the element of its two parent terms from ls and multiplies it
    // by the recoupling factor.
    for (Int16 a = 1; a <= crun.nJmultiplets; ++a) {
        const multipletRecord& ma = crun.Jmultiplets(a);
        const termRecord& ta = crun.LSterms(ma.iterm);
        for (Int16 b = 1; b <= crun.nJmultiplets; ++b) {
            const multipletRecord& mb = crun.Jmultiplets(b);
            const termRecord& tb = crun.LSterms(mb.iterm);
            // The operator does not act on spin here, so unequal S contributes nothing. The
            // element is skipped, not zeroed: it keeps its old value unless jm was cleared first.
            if (ta.S != tb.S) continue;
            const double r = ls(ma.iterm, mb.iterm);
            const Single S = ta.S;
            // S + J is whole for any multiplet, so the exponent is an integer: S = 0.5, L' = 3, J
            // = 2.5, k = 2 gives 8, sign plus. The 6j symbol vanishes unless J, k, J' and L, k, L'
            // each form a triangle.
            double x = phase(S + tb.L + ma.J + k) * sqrt2Jplus1(ma.J) * sqrt2Jplus1(mb.J) *
                       sixj(ma.J, k, mb.J, tb.L, S, ta.L) * ckFactor * r;
            // For S = 0.5 this is sqrt(0.75 / 2), about 0.612; singlets give 0.
            if (spinFactor) x *= std::sqrt(S * (S + 1.0) / (2.0 * S + 1.0));
            jm(a, b) = x;
        }
    }
}

// The table has to be filled before a transform that uses it. One dimensioned by reducedCk starts
// at 1, so rank 0 throws here instead of reading outside it.
double ckOf(const CalcRun& crun, Single k) {
    long kk = std::lround(k);
    if (kk < crun.reducedCkTable.lbound() || kk > crun.reducedCkTable.ubound())
        throw std::out_of_range("Subscript out of range: <l||C(k)||l> of rank " + std::to_string(kk));
    return crun.reducedCkTable(kk);
}

}  // namespace

void transformUk(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm) {
    // Clearing comes before the rank lookup, so jm is all zero if ckOf throws.
    matZero(jm);
    transformRankK(crun, k, ls, jm, ckOf(crun, k), false);
}

void transformLCCF(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm) {
    matZero(jm);
    transformRankK(crun, k, ls, jm, ckOf(crun, k), false);
}

// Elements between terms of unequal S keep what jm held before the call.
void transformV1k(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm) { transformRankK(crun, k, ls, jm, ckOf(crun, k), true); }

// The factor 1.0 replaces the table lookup, so the rank need not lie within reducedCkTable.
void transformOCCF(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm) { transformRankK(crun, k, ls, jm, 1.0, false); }

void transformV11(const CalcRun& crun, const DMatrix& ls, DMatrix& jm) {
    matZero(jm);
    const double l = crun.shellL;
    // For l = 3 this is sqrt(3 * 4 * 7) = sqrt(84), about 9.165.
    const double f = std::sqrt(l * (l + 1) * (2 * l + 1));
    for (Int16 a = 1; a <= crun.nJmultiplets; ++a) {
        const multipletRecord& ma = crun.Jmultiplets(a);
        const termRecord& ta = crun.LSterms(ma.iterm);
        for (Int16 b = 1; b <= crun.nJmultiplets; ++b) {
            const multipletRecord& mb = crun.Jmultiplets(b);
            // The coupled operator is a scalar in J, so other pairs stay at the cleared zero.
            // Exact comparison works because whole and half-integer J are exact in Single.
            if (ma.J != mb.J) continue;
            const termRecord& tb = crun.LSterms(mb.iterm);
            const Single J = ma.J;
            // Unlike transformRankK, terms of different S do mix: the 6j symbol allows S and L to
            // change by at most 1 each.
            jm(a, b) = phase(tb.S + ta.L + J) * f * sixj(tb.S, tb.L, J, ta.L, ta.S, 1.0f) *
                       ls(ma.iterm, mb.iterm);
        }
    }
}

void reducedCk(const CalcRun& crun, DArray& table) {
    // A table that is already long enough keeps its size, and entries above maxRankCF keep their
    // old values.
    if (table.empty() || table.ubound() < crun.maxRankCF) table.redim(1, crun.maxRankCF);
    const Single l = crun.shellL;
    // Odd k gives 0, since the 3j symbol with zero projections needs an even sum l + k + l. For l
    // = 3, k = 2 the value is -7 * 0.1952, about -1.366.
    for (Int16 k = 1; k <= crun.maxRankCF; ++k)
        table(k) = phase(l) * (2.0 * l + 1.0) * threej(l, k, l, 0, 0, 0);
}
