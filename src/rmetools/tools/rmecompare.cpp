// rmecompare.cpp - reference-set comparisons, complement checks, the energy comparison and the
// line-end conversion of a reference file.
#include "rmetools/tools/rmecompare.h"

#include <cmath>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "calc/rundriver.h"
#include "core/angular.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "rmetools/tools/rmetoolio.h"
#include "states/rmefiles.h"
#include "states/runfiles.h"
#include "states/termsmultiplets.h"

namespace rmetools {

namespace {

std::string num(long v) { return std::to_string(v); }

// A text file as lines (CR LF, LF or CR ends), read whole.
class Lines {
public:
    // A CR LF pair counts as one line end, while a lone CR or a lone LF also ends a line. The text
    // "a", CR LF, LF, "b" gives three lines: "a", an empty one and "b".
    explicit Lines(const std::string& path) {
        const std::string s = readTableBytes(path);
        std::string cur;
        for (std::size_t i = 0; i < s.size(); ++i) {
            const char c = s[i];
            if (c == '\r' || c == '\n') {
                lines_.push_back(cur);
                cur.clear();
                // Steps over the LF of a CR LF pair; without this each such pair would add an
                // empty line and shift the comparisons that count lines.
                if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
            } else {
                cur += c;
            }
        }
        // Keeps a last line that has no line end. When the file does end with one, cur is empty
        // here and no extra line is added.
        if (!cur.empty()) lines_.push_back(cur);
        path_ = path;
    }
    bool atEnd() const { return pos_ >= lines_.size(); }
    // Throws at the end of the file, so a loop that may end normally has to ask atEnd() first. The
    // returned reference stays valid as long as the object lives, because lines_ is not changed
    // after construction.
    const std::string& next() {
        if (atEnd()) throw ToolStopped("unexpected end of " + path_);
        return lines_[pos_++];
    }

private:
    std::vector<std::string> lines_;
    // Index of the line that next() returns next. It moves forward only, so a section that has
    // been passed cannot be read again with the same object.
    std::size_t pos_ = 0;
    std::string path_;
};

// Copies the words from index 1 of splitWords into a vector counted from 0, so word k of a line is
// element k - 1. Code that mixes word() and direct indexing has to keep the two counts apart.
std::vector<std::string> words(const std::string& line) {
    const StrArray w = splitWords(line);
    std::vector<std::string> r;
    for (long i = 1; i <= w.ubound(); ++i) r.push_back(w(i));
    return r;
}

// Word k (1-based) of a line; a line with fewer words stops the comparison.
const std::string& word(const std::vector<std::string>& w, std::size_t k, const std::string& line) {
    // The test for k < 1 matters because k is unsigned: k - 1 would wrap to a huge index for k =
    // 0.
    if (k < 1 || k > w.size()) throw ToolStopped("too few words in the line \"" + line + "\"");
    return w[k - 1];
}

double value(const std::vector<std::string>& w, std::size_t k, const std::string& line) { return vb::Val(word(w, k, line)); }

// Reads on to the first line that contains the keyword and leaves the reader just behind it, so
// the next read gives the first line of the section. The search starts at the current position, so
// sections must be sought in file order; a failed search leaves the reader at the end.
bool findReferenceSection(Lines& f, const std::string& keyword, std::string& found) {
    while (!f.atEnd()) {
        const std::string& l = f.next();
        if (l.find(keyword) != std::string::npos) {
            found = l;
            return true;
        }
    }
    return false;
}

// Stops on text that is not numeric, but a fraction is accepted and rounded to the nearest whole
// number, so "2.6" gives 3.
long strictInteger(const std::string& w, const std::string& what) {
    if (!vb::IsNumeric(w)) throw ToolStopped(what + " \"" + w + "\" is not a number");
    return std::lround(vb::Val(w));
}

long readParameterCount(const std::string& line) {
    const auto p = line.find("PARAMETERS");
    // The keyword has 10 characters, so rest begins right behind it. The "X" put in front below
    // stands in for the keyword as word 1 and absorbs characters attached to it: "PARAMETERS= 20"
    // becomes "X= 20", and the count is word 2. Without the keyword, word 2 of the whole line is
    // taken.
    const std::string rest = p == std::string::npos ? line : line.substr(p + 10);
    // The line without its first p characters (p the 1-based position of PARAMETERS) starts with "ARAMETERS".
    const std::vector<std::string> w = words(p == std::string::npos ? line : "X" + rest);
    if (w.size() < 2) throw ToolStopped("no parameter count in \"" + line + "\"");
    return strictInteger(w[1], "parameter count");
}

// Own term list and the folder's own tables of a reference comparison.
struct OwnTerms {
    Array1<termRecord> t;
    // Number of terms, set by readTerms. Terms are addressed as t(1) to t(n), and the range checks
    // on bra and ket numbers below rest on this value.
    Int16 n = 0;
};

// A single-value table mirrored with the readers' phase, read by the calculation programs' reader.
DMatrix readMirrored(CalcRun& crun, const std::string& path, const OwnTerms& terms) {
    DMatrix m(120, 120);
    // The reader is handed the run object, so its term count and lowest multiplicity are replaced
    // for this one call. They are put back before the result is tested, so that a read reported as
    // failed also leaves the caller's run as it was.
    const Int16 keepTerms = crun.nTerms, keepSpin = crun.spinMultMin;
    crun.nTerms = terms.n;
    crun.spinMultMin = 0;
    const bool ok = readRMEfile(crun, path, terms.t, m);
    crun.nTerms = keepTerms;
    crun.spinMultMin = keepSpin;
    if (!ok) throw ToolStopped("cannot read " + path);
    return m;
}

// For N = 3 the proposed reference file is crossnewfn/f3cross.
std::string refPath(Int16 N) { return folderFile("crossnewfn/f" + num(N) + "cross"); }

// Prints the closing lines of a comparison. A mismatch changes the text but not the return value
// of the caller, which stays true because the comparison itself ran to its end.
void verdict(bool mismatch, const std::string& some, const std::string& none, const std::string& finish, Int16 N) {
    linePRINT(mismatch ? some : none);
    linePRINT(finish + num(N));
}

}  // namespace

// Puts a blank before each minus sign, because columns of the reference can run together:
// "0.12-0.34" becomes "0.12 -0.34" and splits into two words. It also rewrites the labels 2F0 and
// 2G0 as 2F10 and 2G10, the spelling needed to match them with the own labels.
std::string normaliseReferenceLine(const std::string& line) {
    std::string s;
    for (char c : line) {
        if (c == '-') s += " -";
        else s += c;
    }
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"2F0", "2F10"}, {"2G0", "2G10"}}) {
        std::size_t p = 0;
        // Two replacements per label cover the bra and the ket: "2F0 2F0" becomes "2F10 2F10". The
        // search resumes behind the text just inserted.
        for (int k = 0; k < 2; ++k) {
            p = s.find(from, p);
            if (p == std::string::npos) break;
            s.replace(p, from.size(), to);
            p += to.size();
        }
    }
    return s;
}

// The last three digits are the ket, the three before them the bra, and what remains in front is
// the operator, so at least seven digits are needed. "12013045" gives operator 12, bra 13, ket 45.
// The outputs are left unset when the code is refused, so test the result before using them.
bool decodeElementCode(const std::string& code, long& op, long& bra, long& ket) {
    const std::size_t L = code.size();
    if (L < 7) return false;
    // Checked before the conversions, so that a sign, a blank or a decimal point refuses the code
    // instead of being partly converted.
    for (char c : code)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    ket = std::stol(code.substr(L - 3));
    bra = std::stol(code.substr(L - 6, 3));
    op = std::stol(code.substr(0, L - 6));
    return true;
}

// The bra is counted, not looked up: start with bra = 0 and an empty previous word, and the first
// line makes it 1. The reference must therefore list its bra terms in the order of the own term
// list, with the lines of one bra together and neighbouring bra labels different. The ket is
// looked up by label.
void findBraKetTerms(const std::string& word1, const std::string& word2, const std::string& previousWord1,
                     const std::vector<std::string>& termLabels, long& bra, long& ket) {
    // A new word 1 starts the next bra term's run; its ket starts as the bra itself.
    if (word1 != previousWord1) {
        ++bra;
        ket = bra;
    }
    // The last own term whose label is word 2 is the ket; none leaves it as it was.
    for (std::size_t t = 0; t < termLabels.size(); ++t)
        if (vb::Trim(termLabels[t]) == word2) ket = static_cast<long>(t) + 1;
}

// ---------------------------------------------------------------- reference sets
bool compareMkPkRef(Int16 N) {
    // Walks the own listing and the reference section in step, pairing the next non-zero row of
    // one with the next non-zero row of the other. The own listing decides when to end, so
    // reference rows left over after it are not examined. False means that the comparison was
    // stopped; mismatches and an absent section still return true.
    if (N < 3) return true;
    linePRINT("Starting comparing reduced matrix elements of mk and pk operator (Hsoo and Hci)  with those of Crosswhit  for f" + num(N));
    try {
        OwnTerms own;
        own.t = readTerms("f", N, own.n);
        Lines ref(askInput("GIVE FILE NAME FOR getting Ridevozeza's ME of mk and pk from ", refPath(N)));
        Lines mine(askInput("GIVE FILE NAME FOR getting ME of mk and pk from ", tablePath("f", N, "mesooci.txt")));
        // The first line of each file is printed and thereby consumed, so the search for the
        // section heading starts at the second line of the reference.
        linePRINT(mine.next());
        linePRINT(ref.next());
        std::string key;
        if (!findReferenceSection(ref, "MK,PK FOR F", key)) {
            linePRINT("No MK and PK found in Ridevozeza file!!");
            return true;
        }
        // Adds the magnitudes of words 3 to 8, the six values that follow the two term labels.
        // Magnitudes are used so that values of opposite sign cannot cancel and make a filled row
        // look like a zero row. A row with fewer than eight words stops the comparison.
        auto sum6 = [](const std::vector<std::string>& w, const std::string& l) {
            double s = 0;
            for (std::size_t k = 3; k <= 8; ++k) s += std::fabs(value(w, k, l));
            return s;
        };
        bool mismatch = false;
        for (;;) {
            // The next non-zero own line; the end of the own listing ends the comparison.
            std::string ol;
            std::vector<std::string> ow;
            bool have = false;
            while (!mine.atEnd()) {
                ol = mine.next();
                ow = words(ol);
                // Blank own lines are passed over before sum6, which would otherwise stop on the
                // missing third word.
                if (ow.empty()) continue;
                if (sum6(ow, ol) >= 0.00001) {
                    have = true;
                    break;
                }
            }
            if (!have) break;
            std::string rl;
            std::vector<std::string> rw;
            for (;;) {
                if (ref.atEnd()) throw ToolStopped("the reference set ends before the own listing");
                rl = ref.next();
                rw = words(normaliseReferenceLine(rl));
                // Zero rows are dropped on both sides, so the two files need not agree on whether
                // such rows are written out.
                if (sum6(rw, rl) >= 0.00001) break;
            }
            double d = 0;
            // The limit applies to the sum over the six columns, not to one value: six differences
            // of 0.00002 add up to 0.00012 and are reported. The labels must also agree as text.
            // Both readers then move on by one row whatever the result, with no attempt to realign
            // them.
            for (std::size_t k = 3; k <= 8; ++k) d += std::fabs(value(rw, k, rl) - value(ow, k, ol));
            if (d > 0.0001 || ow[0] != rw[0] || word(ow, 2, ol) != word(rw, 2, rl)) {
                linePRINT("Mismatch found!!");
                linePRINT(ol);
                linePRINT(rl);
                mismatch = true;
            }
        }
        verdict(mismatch, "Some mismatch found for MK and PK  in Ridevozeza file!!", "No mismatch found for MK and PK in Ridevozeza file!!",
                "Finished comparing reduced matrix elements of  mk (Hsoo) and pk (Hci) for f", N);
    } catch (const ToolStopped& e) {
        reportStop("Comparison of mk and pk", "Compare reduced matrix elements for f" + num(N), e.what());
        return false;
    }
    return true;
}

// Loads the own table into six matrices, then checks the reference in two passes: the diagonal
// from one row per term, and the remaining elements from pairs of a value and an element code. As
// in the other comparisons, false stands for a stop and not for a mismatch.
bool compareTiRef(Int16 N) {
    if (N < 3) return true;
    linePRINT("Starting comparing reduced matrix elements of ti (ordinary) operators  with those of Crosswhit  for f" + num(N));
    try {
        OwnTerms own;
        own.t = readTerms("f", N, own.n);
        Lines ref(askInput("GIVE FILE NAME FOR getting Ridevozeza's ME of ti (ordinary) operators from ", refPath(N)));
        const std::string minePath = askInput("GIVE FILE NAME FOR getting ME of ti (ordinary) operators from ", tablePath("f", N, "meti.val"));
        Lines mine(minePath);
        linePRINT(mine.next());
        linePRINT(ref.next());
        std::string key;
        if (!findReferenceSection(ref, "E-S FOR ", key)) {
            linePRINT("No E-S RME found in Ridevozeza file!!");
            return true;
        }
        // The count itself is not needed here; the call makes a heading without a numeric
        // parameter count stop the comparison.
        readParameterCount(key);
        std::vector<DMatrix> T(6);
        for (auto& m : T) m.redim(own.n, own.n);
        while (!mine.atEnd()) {
            const std::string l = mine.next();
            const auto w = words(l);
            if (w.empty()) continue;
            // An own row holds bra number, ket number and six values. The numbers are checked
            // before they index the matrices, and the value is stored for that order of bra and
            // ket only, so the reference codes are compared in the same orientation.
            const long i = strictInteger(w[0], "term number"), j = strictInteger(word(w, 2, l), "term number");
            if (i < 1 || i > own.n || j < 1 || j > own.n) throw ToolStopped("term number out of range in " + l);
            for (int k = 0; k < 6; ++k) T[static_cast<std::size_t>(k)](i, j) = value(w, static_cast<std::size_t>(k + 3), l);
        }
        // The section starts with two blocks of one line per term. The first holds the
        // electrostatic diagonal that compareFkRef checks; it is stepped over here to reach the
        // diagonal of the ti.
        for (Int16 i = 1; i <= own.n; ++i) ref.next();
        bool mismatch = false;
        for (Int16 i = 1; i <= own.n; ++i) {
            const std::string l = ref.next();
            const auto w = words(normaliseReferenceLine(l));
            double d = 0;
            // Word 1 is the term label, so the six values are words 2 to 7. Their differences are
            // summed before the limit is applied, whereas the coded elements below are judged one
            // by one.
            for (int k = 0; k < 6; ++k) d += std::fabs(value(w, static_cast<std::size_t>(k + 2), l) - T[static_cast<std::size_t>(k)](i, i));
            if (d > 0.0001) {
                linePRINT("Mismatch found!!");
                linePRINT(l);
                mismatch = true;
            }
        }
        while (!ref.atEnd()) {
            const std::string l = ref.next();
            if (l.find("END") != std::string::npos) break;
            const auto w = words(l);
            // Words come in pairs, the value first and its code second; a single word left at the
            // end of a line is ignored.
            for (std::size_t p = 0; p + 1 < w.size(); p += 2) {
                long op, bra, ket;
                if (!decodeElementCode(w[p + 1], op, bra, ket)) throw ToolStopped("invalid element code " + w[p + 1]);
                // Operators 1 to 6 of the section are the electrostatic ones and 7 to 12 are the
                // ti. The code 8001003 gives k = 2 and is compared with element (1, 3) of the
                // second matrix. Codes below 7 are passed over, those above 12 stop the
                // comparison.
                const long k = op - 6;
                if (k < 1) continue;
                if (k > 6 || bra < 1 || bra > own.n || ket < 1 || ket > own.n)
                    throw ToolStopped("element code " + w[p + 1] + " out of range");
                const double own6 = T[static_cast<std::size_t>(k - 1)](bra, ket);
                if (std::fabs(vb::Val(w[p]) - own6) > 0.0001) {
                    linePRINT("Mismatch found!!");
                    linePRINT(w[p + 1] + "  " + w[p] + " <>  " + plainNumber(own6));
                    mismatch = true;
                }
            }
        }
        verdict(mismatch, "Some mismatch found for ti RME  in Ridevozeza file!!", "No mismatch found for  ti RME  in Ridevozeza file!!",
                "Finished comparing reduced matrix elements of  ti operators for f", N);
    } catch (const ToolStopped& e) {
        reportStop("Comparison of ti", "Compare reduced matrix elements for f" + num(N), e.what());
        return false;
    }
    return true;
}

// Builds the own operators in the form the reference uses, with the mean over the states of f^N
// removed from each diagonal, and then compares diagonal rows and coded elements. Unlike in
// compareTiRef, each diagonal value is judged separately.
bool compareFkRef(CalcRun& crun, Int16 N) {
    if (N < 2) return true;
    linePRINT("Starting comparing reduced matrix elements of 2-particle electrostatic interaction operators  with those of Ridevozeza  for f" +
              num(N));
    try {
        OwnTerms own;
        own.t = readTerms("f", N, own.n);
        const long n = own.n;
        // Slots 1 identity, 2..4 F2 F4 F6, 6..8 alpha beta gamma.
        std::vector<DMatrix> op(9);
        for (auto& m : op) m.redim(n, n);
        for (int k = 2; k <= 6; k += 2) {
            // Slot 1 + k / 2 puts ranks 2, 4 and 6 into slots 2, 3 and 4. The matrix read is 120
            // by 120, and the part for the own n terms is copied from it.
            const DMatrix m = readMirrored(crun, askInput("GIVE FILE NAME FOR F" + num(k) + " RME from ", tablePath("F", N, "rmf" + num(k) + ".val")), own);
            for (long i = 1; i <= n; ++i)
                for (long j = 1; j <= n; ++j) op[static_cast<std::size_t>(1 + k / 2)](i, j) = m(i, j);
        }
        for (long j = 1; j <= n; ++j) {
            const termRecord& t = own.t(j);
            op[1](j, j) = 1;
            // These three operators depend on the term's quantum numbers alone and so have
            // diagonal elements only. The divisors bring them to the scale of the reference: a
            // term with L = 5 gets 30 / 1000 = 0.03.
            op[6](j, j) = t.L * (t.L + 1.0) / 1000.0;
            op[7](j, j) = t.icasimirG2 / 12.0;
            op[8](j, j) = t.icasimirR7 / 5.0;
        }
        double trace[9] = {};
        // Equals N! (14 - N)! / 14!, one over the number of states of f^N; N = 2 gives 1/91.
        // Multiplied by the weighted sum below it turns a trace into a mean per state. The
        // logarithmic form needs N below 15.
        const double norm = std::exp(std::lgamma(N + 1.0) + std::lgamma(15.0 - N) - std::lgamma(15.0));
        for (int s = 1; s <= 8; ++s) {
            // A term counts with its (2S + 1)(2L + 1) states, so the mean runs over states and not
            // over terms.
            for (long t = 1; t <= n; ++t)
                trace[s] += (2.0 * own.t(t).S + 1) * (2.0 * own.t(t).L + 1) * op[static_cast<std::size_t>(s)](t, t);
            trace[s] *= norm;
        }
        // Maps the reference's operator number to a slot: 1 to 3 go to slots 2 to 4, and 4 to 6 go
        // to slots 6 to 8. The mean is taken off on the diagonal only, since a multiple of the
        // identity has no other elements. For operators 4 to 6 an off-diagonal element is 0.
        auto E = [&](long i, long j, long k) -> double {
            if (k <= 3) return op[static_cast<std::size_t>(k + 1)](i, j) - (i == j ? trace[k + 1] : 0.0);
            return i == j ? op[static_cast<std::size_t>(k + 2)](i, i) - trace[k + 2] : 0.0;
        };
        Lines ref(askInput("GIVE FILE NAME FOR getting Ridevozeza's ME of 2-particle electrostatic interaction operators from ", refPath(N)));
        linePRINT(ref.next());
        std::string key;
        if (!findReferenceSection(ref, "E-S FOR", key)) {
            linePRINT("No E-S RME found in Ridevozeza file!!");
            return true;
        }
        // A count below 1 makes the loop over coded elements further down be skipped; the diagonal
        // rows are compared regardless.
        const long C = readParameterCount(key);
        bool mismatch = false;
        for (long i = 1; i <= n; ++i) {
            const std::string l = ref.next();
            const auto w = words(normaliseReferenceLine(l));
            for (long k = 1; k <= 6; ++k) {
                // Word 1 is the label, so operator k stands in word k + 1, which is w[k] in the
                // message below.
                const double r = value(w, static_cast<std::size_t>(k + 1), l);
                if (std::fabs(r - E(i, i, k)) > 0.00001) {
                    linePRINT("Mismatch found!!");
                    linePRINT(l);
                    linePRINT(w[static_cast<std::size_t>(k)] + " <> " + plainNumber(E(i, i, k)));
                    mismatch = true;
                }
            }
        }
        // Steps over the second block of diagonal rows, the one compareTiRef reads, to arrive at
        // the coded elements.
        for (long i = 1; i <= n; ++i) ref.next();
        while (!ref.atEnd() && C >= 1) {
            const std::string l = ref.next();
            if (l.find("END") != std::string::npos) break;
            const auto w = words(l);
            for (std::size_t p = 0; p + 1 < w.size(); p += 2) {
                long o, bra, ket;
                if (!decodeElementCode(w[p + 1], o, bra, ket)) throw ToolStopped("invalid element code " + w[p + 1]);
                // Codes from 7 on belong to the ti and are left to compareTiRef. This comes before
                // the range test so that their term numbers cannot stop this comparison.
                if (o >= 7) continue;
                if (o < 1 || bra < 1 || bra > n || ket < 1 || ket > n) throw ToolStopped("element code " + w[p + 1] + " out of range");
                const double e = E(bra, ket, o);
                if (std::fabs(vb::Val(w[p]) - e) > 0.00001) {
                    linePRINT("Mismatch found!!");
                    linePRINT(w[p + 1] + "  " + w[p] + " <>  " + plainNumber(e));
                    mismatch = true;
                }
            }
        }
        verdict(mismatch, "Some mismatch found for 2-particle electrostatic interaction RME  in Ridevozeza file!!",
                "No mismatch found for 2-particle electrostatic interaction in Ridevozeza file!!",
                "Finished comparing reduced matrix elements of  2-particle electrostatic interaction in Ridevozeza file  for f", N);
    } catch (const ToolStopped& e) {
        reportStop("Comparison of the electrostatic operators", "Compare reduced matrix elements for f" + num(N), e.what());
        return false;
    }
    return true;
}

// Compares two sections of one reference file with the own mirrored tables. Both sections go
// through the same reader, so U(K) must stand before V(1K) in the file.
bool compareUkV11Ref(CalcRun& crun, Int16 N) {
    if (N < 1 || N > 13) return true;
    linePRINT("Starting comparing reduced matrix elements of U(k) and SO operators  with those of Ridevozeza  for f" + num(N));
    try {
        OwnTerms own;
        own.t = readTerms("f", N, own.n);
        const long n = own.n;
        std::vector<DMatrix> O;
        const char* names[4] = {"rmu2.val", "rmu4.val", "rmu6.val", "rmV11.val"};
        const char* prompts[4] = {"GIVE FILE NAME FOR U(2) RME from ", "GIVE FILE NAME FOR U(4) RME from ",
                                  "GIVE FILE NAME FOR U(6) RME from ", "GIVE FILE NAME FOR V11 RME from "};
        // The order of the names fixes the index: O[0] to O[2] hold U(2), U(4) and U(6), and O[3]
        // holds V11. The section code below relies on it.
        for (int k = 0; k < 4; ++k) O.push_back(readMirrored(crun, askInput(prompts[k], tablePath("F", N, names[k])), own));
        Lines ref(askInput("GIVE FILE NAME FOR getting Ridevozeza's ME of U(k) and SO operators from ", refPath(N)));
        linePRINT(ref.next());
        bool mismatch = false;
        std::vector<std::string> labels;
        // labels counts from 0 while terms count from 1; findBraKetTerms adds the 1 back when it
        // sets the ket.
        for (long t = 1; t <= n; ++t) labels.push_back(own.t(t).label);
        auto section = [&](const std::string& keyword, const std::string& missing, bool spinOrbit) {
            std::string key;
            if (!findReferenceSection(ref, keyword, key)) {
                linePRINT(missing);
                return false;
            }
            // Counting starts afresh for each section, because both list the bra terms from the
            // first one on.
            long bra = 0, ket = 0;
            std::string prev;
            while (!ref.atEnd()) {
                const std::string l = ref.next();
                if (l.find("END") != std::string::npos) break;
                const auto w = words(normaliseReferenceLine(l));
                const std::string& w1 = word(w, 1, l);
                const std::string& w2 = word(w, 2, l);
                findBraKetTerms(w1, w2, prev, labels, bra, ket);
                // Set after the call, which needs the word of the line before to notice that a new
                // bra has begun.
                prev = w1;
                // Must precede the matrix access below. The ket needs no test of its own: it is
                // either a position in the own label list or equal to the bra.
                if (bra > n) throw ToolStopped("more bra terms than own terms in the reference set");
                for (int k = spinOrbit ? 4 : 1; k <= (spinOrbit ? 4 : 3); ++k) {
                    // In the U(K) section the values of ranks 2, 4 and 6 stand in words 5, 7 and 9
                    // (2k + 3 for k = 1 to 3); in the V(1K) section the value is word 4.
                    const std::size_t wk = spinOrbit ? 4 : static_cast<std::size_t>(2 * k + 3);
                    const double r = value(w, wk, l), mine = O[static_cast<std::size_t>(k - 1)](bra, ket);
                    if (std::fabs(r - mine) > 0.00001) {
                        linePRINT(spinOrbit ? "Mismatch found in V11!!" : "Mismatch found in U(K)!!");
                        linePRINT(l);
                        linePRINT(w[wk - 1] + " <> " + plainNumber(mine));
                        mismatch = true;
                    }
                }
            }
            return true;
        };
        if (!section("U(K) ", "No U(K) RME found in Ridevozeza file!!", false)) return true;
        if (!section("V(1K) ", "No V(1K) RME found in Ridevozeza file!!", true)) return true;
        verdict(mismatch, "Some mismatch found for U(k) and SO RME  in Ridevozeza file!!", "No mismatch found for U(k) and SO in Ridevozeza file!!",
                "Finished comparing reduced matrix elements of  U(k) and SO in Ridevozeza file  for f", N);
    } catch (const ToolStopped& e) {
        reportStop("Comparison of U(k) and V11", "Compare reduced matrix elements for f" + num(N), e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- complement checks
namespace {

// Records of `values` numbers after two term numbers, the first header field skipped.
std::vector<std::vector<double>> records(const std::string& path, int values) {
    const std::vector<double> v = readTableNumbers(path, 2 + values);
    const std::size_t rec = 2 + static_cast<std::size_t>(values);
    // A remainder means that the last record is cut short. The file is refused as a whole rather
    // than compared without that record.
    if (v.size() % rec != 0) throw ToolStopped("incomplete record at the end of " + path);
    std::vector<std::vector<double>> r;
    for (std::size_t k = 0; k + rec - 1 < v.size(); k += rec) {
        r.emplace_back(v.begin() + static_cast<long>(k), v.begin() + static_cast<long>(k + rec));
        const long i = std::lround(r.back()[0]), j = std::lround(r.back()[1]);
        // The complement checks use these two numbers directly as indices into 120 by 120
        // matrices, so the range has to be enforced here.
        if (i < 1 || i > 120 || j < 1 || j > 120) throw ToolStopped("term number out of range in " + path);
    }
    return r;
}

std::string upperOf(std::string s) {
    // The cast to unsigned char is required: toupper is undefined for the negative values a plain
    // char can have.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
std::string lowerOf(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Compares l^N with its complement l^(4l + 2 - N) for each even rank up to 2l. Off-diagonal
// elements must agree and diagonal ones must differ by a fixed shift. Both tables must number
// their terms alike. The records of the complement decide which pairs are tested, and mismatches
// are counted and printed but do not make the result false.
bool checkFkComplement(const std::string& letter, Int16 N) {
    try {
        const Single l = orbitalL(letter);
        if (l < 0) throw ToolStopped("UNIDENTIFIED L !!!");
        if (l > 3) throw ToolStopped("the shell " + letter + " lies beyond the f shell");
        // The electrons missing from the full shell of 4l + 2: f3 is paired with f11, d2 with d8.
        const long Nc = std::lround(4 * l + 2 - N);
        linePRINT("Check for electrostatic interaction Slater parameter for configuration " + letter + num(N) + " starts at " + core::timeText());
        // Gives ranks 2, 4, 6 for f, 2 and 4 for d, 2 for p. An s shell has none, so the check
        // then ends at once with true.
        for (int k = 2; k <= 2 * l; k += 2) {
            const double c = phase(l) * (2 * l + 1) * threej(l, static_cast<Single>(k), l, 0, 0, 0);
            // For f and k = 2 the squared 3-j symbol is 4/105, so c * c = 49 * 4/105 = 28/15. With
            // N = 3 the shift is 28/15 * (1 - 3/7) = 16/15. It vanishes for the half-filled shell,
            // and the sign of c has no effect because c is squared.
            const double shift = c * c * (1.0 - static_cast<double>(N) / (2.0 * static_cast<double>(l) + 1.0));
            // Created anew for each rank, so no element of the rank before can enter the
            // comparison.
            DMatrix M(120, 120);
            const std::string pN = askSource("GIVE FILE NAME FOR F" + num(k) + " RME for " + letter + num(N) + " configuration from ",
                                             tablePath(upperOf(letter), N, "rmf" + num(k) + ".val"));
            for (const auto& r : records(pN, 1)) M(std::lround(r[0]), std::lround(r[1])) = r[2];
            const std::string pC = askSource("GIVE FILE NAME FOR F" + num(k) + " RME for " + letter + num(Nc) + " configuration from ",
                                             tablePath(upperOf(letter), static_cast<int>(Nc), "rmf" + num(k) + ".val"));
            long count = 0;
            for (const auto& r : records(pC, 1)) {
                const long i = std::lround(r[0]), j = std::lround(r[1]);
                const double d = (i == j) ? 1.0 : 0.0;
                // d is 1 on the diagonal and 0 elsewhere, so one test serves both cases. With a
                // limit of 1e-10 the tables must carry at least that many decimals.
                if (std::fabs(M(i, j) - r[2] - d * shift) > 1e-10) {
                    ++count;
                    linePRINT("mismatch found for " + num(i) + "  " + num(j) + " " + plainNumber(M(i, j)) + " - " + plainNumber(r[2]) +
                              " <> " + plainNumber(d * shift));
                }
            }
            linePRINT("Check for electrostatic interaction Slater parameter of rank = " + num(k) + " is completed at " + core::timeText());
            linePRINT("Total number of mismatch cases = " + num(count));
        }
    } catch (const ToolStopped& e) {
        reportStop("Complement check of fk", "Tessalin", e.what());
        return false;
    }
    return true;
}

// Same pairing of shells as checkFkComplement, but the rule here is a change of sign: the six
// elements of the complement must be the negatives of those of l^N, with no shift on the diagonal.
bool checkTicComplement(const std::string& letter, Int16 N) {
    try {
        const Single l = orbitalL(letter);
        if (l < 0) throw ToolStopped("UNIDENTIFIED L !!!");
        if (l > 3) throw ToolStopped("the shell " + letter + " lies beyond the f shell");
        const long Nc = std::lround(4 * l + 2 - N);
        linePRINT("Check for RME of three-particle operators for configuration " + letter + num(N) + " starts at " + core::timeText());
        std::vector<DMatrix> T(6);
        for (auto& m : T) m.redim(120, 120);
        // The letter is passed to tablePath in lower case here and in capitals for the rmf tables;
        // the two forms must not be exchanged where file names are case-sensitive.
        const std::string pN = askSource("GIVE FILE NAME FOR tic RME for " + letter + num(N) + " configuration from ",
                                         tablePath(lowerOf(letter), N, "rmtic.val"));
        for (const auto& r : records(pN, 6))
            for (int k = 0; k < 6; ++k) T[static_cast<std::size_t>(k)](std::lround(r[0]), std::lround(r[1])) = r[2 + static_cast<std::size_t>(k)];
        const std::string pC = askSource("GIVE FILE NAME FOR tic  RME for " + letter + num(Nc) + " configuration from ",
                                         tablePath(lowerOf(letter), static_cast<int>(Nc), "rmtic.val"));
        long count = 0;
        for (const auto& r : records(pC, 6)) {
            const long i = std::lround(r[0]), j = std::lround(r[1]);
            for (int k = 0; k < 6; ++k) {
                const double x = r[2 + static_cast<std::size_t>(k)], t = T[static_cast<std::size_t>(k)](i, j);
                // Tests the sum, not the difference: 0.25 in one table must meet -0.25 in the
                // other. If both prompts are given the same f7 table, just its zero elements can
                // pass.
                if (std::fabs(x + t) > 1e-10) {
                    ++count;
                    linePRINT("mismatch found for " + num(i) + "  " + num(j) + "  " + num(k + 1) + " " + plainNumber(t) + "  " + plainNumber(x));
                }
            }
        }
        linePRINT("Check for RME of three-particle operator  is completed at " + core::timeText());
        linePRINT("Total number of mismatch cases = " + num(count));
    } catch (const ToolStopped& e) {
        reportStop("Complement check of tic", "Tessalin", e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- energies
bool compareEnergiesRef(std::string own, std::string reference) {
    try {
        own = askSource("GIVE FILE NAME FOR getting energies  from this Tessalin program ", own);
        reference = askSource("GIVE FILE NAME FOR getting Ridevozeza's energies  from ", reference);
        auto a = platform::inputBox("GIVE FILE NAME FOR output of comparison results: ", "Input Dialog Box", "");
        const std::string name = a ? vb::Trim(*a) : std::string();
        if (name.empty()) throw ToolStopped("no output file name given");
        // Only a bare file name is accepted, so the result stays in the ruv folder.
        if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name.find("..") != std::string::npos)
            throw ToolStopped("the output name \"" + name + "\" may not contain a folder");
        const std::string out = platform::programPath("ruv/" + name);
        if (platform::fileExists(out) &&
            platform::msgBox(out + " exists already. Replace it?", platform::Buttons::YesNo, platform::Icon::Question,
                             "Compare energies") != platform::Answer::Yes)
            throw ToolStopped("the existing " + out + " was kept");
        // Both sources are read into memory before the output is opened, so a source that cannot
        // be read stops the command before any writing begins.
        Lines mine(own), ref(reference);
        TableOut o(out, TableOut::Kind::UserFile);
        // Fills up to col - 1 characters so that the next text appended starts in column col. A
        // text that is already longer is left as it is, and what follows then moves to the right.
        auto pad = [](std::string s, std::size_t col) {   // reach 1-based column `col`
            if (s.size() < col - 1) s.append(col - 1 - s.size(), ' ');
            return s;
        };
        // Takes a 1-based start. A start below 1 becomes 1 and one beyond the end gives an empty
        // text, where a plain substr would throw on a short line.
        auto sub = [](const std::string& s, long from1, std::size_t len) {
            if (from1 < 1) from1 = 1;
            const std::size_t f = static_cast<std::size_t>(from1 - 1);
            return f >= s.size() ? std::string() : s.substr(f, len);
        };
        std::string l1 = mine.atEnd() ? std::string() : mine.next();
        // A run's energy file names the run first (older files start with their title).
        if (isRunIdLine(l1)) l1 = mine.atEnd() ? std::string() : mine.next();
        while (!l1.empty() && l1.back() == ' ') l1.pop_back();
        o.line(l1 + " ");
        const std::string l2 = mine.atEnd() ? std::string() : mine.next();
        const auto pE = l2.find("Energy");
        // The 1-based column of the heading "Energy", or 0 when it is absent; the own energies are
        // cut out relative to it, starting two columns to its left.
        const long P = pE == std::string::npos ? 0 : static_cast<long>(pE) + 1;
        o.line(l2.substr(0, 48) + "     Ridevozeza calculation");
        // The reference header, the line after it, then the level lines.
        long T = 0;
        // Without a header line containing EXPERIMENT no levels are collected, and the output
        // consists of the two heading lines.
        bool header = false;
        while (!ref.atEnd()) {
            const std::string& h = ref.next();
            if (h.find("EXPERIMENT") != std::string::npos) {
                const auto t = h.find("THEORY");
                T = t == std::string::npos ? 0 : static_cast<long>(t) + 1;
                header = true;
                break;
            }
        }
        std::vector<std::string> levels;
        if (header && !ref.atEnd()) {
            ref.next();
            bool first = true;
            while (!ref.atEnd()) {
                std::string l = ref.next();
                // Lines after the first lose their leading blanks, and a line of blanks becomes
                // empty. The columns cut out below count from this shortened text.
                if (!first) l.erase(0, l.find_first_not_of(" \t") == std::string::npos ? l.size() : l.find_first_not_of(" \t"));
                levels.push_back(l);
                first = false;
            }
        }
        std::size_t r = 0;
        std::optional<double> offset;
        bool firstOwn = true;
        while (header && !mine.atEnd() && r < levels.size()) {
            const std::string ol = mine.next();
            // The first own level line may start with anything; after it, a line that does not
            // start with an asterisk ends the listing.
            if (!firstOwn && (ol.empty() || ol[0] != '*')) break;
            firstOwn = false;
            // The level number in columns 2 to 5 pairs the two lists. The search below runs
            // forward only, so both lists must have their levels in the same order, and an own
            // level missing from the reference uses up the rest and ends the comparison.
            const double level = vb::Val(sub(ol, 2, 4));
            while (r < levels.size() && vb::Val(sub(levels[r], 1, 4)) != level) ++r;
            if (r >= levels.size()) break;
            const std::string& rl = levels[r++];
            // The theory value is looked for from nine columns left of its heading. If a '>'
            // stands at or after that column, the value starts right behind it: found at index 40,
            // which is column 41, it makes s = 42.
            long s = T - 9;
            const auto gt = rl.find('>', static_cast<std::size_t>(std::max<long>(0, s - 1)));
            if (gt != std::string::npos) s = static_cast<long>(gt) + 2;
            const std::string theory = sub(rl, s, 12);
            std::string line = pad(ol.substr(0, 48), 53) + sub(rl, 31, 11);
            line = pad(line, 68) + theory;
            line = pad(line, 82);
            const std::string ownText = sub(ol, P - 2, 11);
            // A missing or unreadable energy on either side is marked and does not serve to set
            // the offset.
            if (!vb::IsNumeric(ownText) || !vb::IsNumeric(theory)) {
                line += "n/a";
            } else {
                const double e = vb::Val(ownText), t = vb::Val(theory);
                // The first pair with two numbers fixes the zero, so differences are relative to
                // it. With 100 against 90 the offset is 10, and a later 2112 against 2100 gives D
                // = 2, which is above 1 and gets the two asterisks.
                if (!offset) offset = e - t;
                const double D = e - t - *offset;
                line += formatField(D, "##0.0##", 1);
                if (std::fabs(D) > 1) line = pad(line, 92) + "**";
            }
            o.line(line);
        }
        // Reached only when the comparison ran through; a stop further up leaves this function
        // without committing.
        o.commit();
    } catch (const ToolStopped& e) {
        reportStop("Comparison of energies", "Compare energies", e.what());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- line ends
bool convertLineEnds(const std::string& in, const std::string& out) {
    // Works in both directions, decided piece by piece. A file with CR LF ends gets LF ends, so
    // "A", CR LF, "B", CR LF becomes "A  ", LF, "B  ", LF. A file with LF ends alone has no CR to
    // split at, is handled as one piece and gets CR ends.
    try {
        // Names compared as the calculation programs compare their files: written onto its
        // source, the conversion would rewrite the file it reads.
        if (platform::folderExists(in)) throw ToolStopped(in + " is a folder, not a file: choose the file to convert.");
        if (platform::folderExists(out))
            throw ToolStopped(out + " is a folder, not a file: choose a name for the converted file.");
        if (rundriver::samePath(in, out))
            throw ToolStopped("The converted file " + out + " would overwrite the file it is converted from (" + in +
                              "): give it another name.");
        const std::string s = readTableBytes(in);
        TableOut o(out, TableOut::Kind::UserFile);
        std::size_t p = 0;
        while (p < s.size()) {
            // A line ends at CR LF or at a lone CR; a lone LF does not end it.
            std::size_t e = s.find('\r', p);
            std::string line = s.substr(p, e == std::string::npos ? std::string::npos : e - p);
            // Moves past the CR and, if one follows, its LF. Leaving that LF in place would put it
            // at the head of the next piece and send that piece into the LF branch below. Without
            // a further CR, p is set to the end and the loop finishes.
            p = e == std::string::npos ? s.size() : (e + 1 < s.size() && s[e + 1] == '\n' ? e + 2 : e + 1);
            if (line.find('\n') != std::string::npos) {
                linePRINT(line);
                for (char& c : line)
                    if (c == '\n') c = '\r';
                // The closing CR is added even if the piece already ended with an LF: "A", LF,
                // "B", LF comes out as "A", CR, "B", CR, CR.
                o.raw(line + "\r");
            } else {
                while (!line.empty() && line.back() == ' ') line.pop_back();
                // Blanks at the end were stripped just before, so a converted line ends in exactly
                // two blanks whatever the source had.
                o.raw(line + "  \n");
            }
        }
        o.commit();
    } catch (const ToolStopped& e) {
        reportStop("Line-end conversion", "Tessalin", e.what());
        return false;
    }
    return true;
}

}  // namespace rmetools
