// magneticconversion.cpp - Mk/Pk <-> ai of the intra-atomic magnetic interactions by the
// installed coefficient table; least squares with weights 1/s^2, errors combined in quadrature.
#include "input/model/magneticconversion.h"

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/boxnumbers.h"
#include "core/matrix.h"
#include "core/prompts.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "input/model/installpaths.h"
#include "platform/paths.h"
#include "platform/vbtext.h"

namespace input {

namespace {

// Converts both ways between twelve ai and six Mk/Pk values through one 12 x 6 matrix C read from
// a text table. For a fit, typed answers become the data b and a diagonal weight matrix W, columns
// taken from C form the design, the weighted normal equations are solved, and completeFit computes
// the twelve ai back from the solution. The other direction turns cell texts or a typed answer
// into texts with uncertainties and multiplies them by C. Fits and typed answers fail by throwing
// MagneticConversionError, while the table readers return false with an error text.
constexpr long kRows = 12;
constexpr long kParams = 6;

std::string lineName(long row) {
    return row == kRows ? std::string("ac") : "a" + std::to_string(row);
}

std::string missingTableText(const std::string& installed, const std::string& tried) {
    std::string t = "The coefficient table of the intra-atomic magnetic parameters is missing: install file RME/" +
                    std::string(kMagneticCoefficientFile) + " was not found beside the program (" + installed + ").";
    // A second sentence appears only when another path was tried; otherwise it would repeat the
    // installed one.
    if (!tried.empty() && tried != installed) t += " The file \"" + tried + "\" does not exist either.";
    return t;
}

// The inverse of a normal matrix, with a clear report when the fitted parameters are not
// determined by the weighted data (exactly or numerically singular).
void invertNormal(DMatrix& V, const DMatrix& N, Int16 n) {
    const std::string singular =
        "The normal equations of the fit are singular: the ai with non-zero weight do not determine the " +
        std::to_string(n) + " fitted parameters (check the coefficient table and the weights).";
    try {
        matInverse(V, N, n);
    } catch (const SingularMatrix&) {
        throw MagneticConversionError(singular);
    }
    // Condition of N scaled to a unit diagonal (1-norm), so that the scale of a parameter's
    // coefficients does not count; the fit is refused when it is beyond double precision.
    DArray d(n);
    for (long i = 1; i <= n; ++i) {
        // A zero diagonal means that no row with weight contains parameter i. Written as a negated
        // comparison, the test refuses NaN too, before the square root and the divisions by d.
        if (!(N(i, i) > 0)) throw MagneticConversionError(singular);
        d(i) = std::sqrt(N(i, i));
    }
    double nn = 0, nv = 0;
    // Dividing N(i,j) by d(i) d(j) makes its diagonal 1; the inverse of that scaled matrix is
    // V(i,j) multiplied by the same factors. nn and nv end as the largest column sums of the two,
    // and their product is the condition number.
    for (long j = 1; j <= n; ++j) {
        double sn = 0, sv = 0;
        for (long i = 1; i <= n; ++i) {
            sn += std::fabs(N(i, j)) / (d(i) * d(j));
            sv += std::fabs(V(i, j)) * d(i) * d(j);
        }
        nn = std::max(nn, sn);
        nv = std::max(nv, sv);
    }
    // Tested before the threshold, which an infinite norm would also exceed, so that overflow is
    // not reported as a singular fit.
    if (!std::isfinite(nn) || !std::isfinite(nv)) throw MagneticConversionError("Overflow in the fit.");
    // A double carries about 16 digits, so a condition number of 1e13 leaves about three in the
    // solution.
    if (nn * nv > 1e13) throw MagneticConversionError(singular);
}

// Looks at elements 1..n, so v must be dimensioned at least that far.
void requireFinite(const DArray& v, long n) {
    for (long i = 1; i <= n; ++i)
        if (!std::isfinite(v(i))) throw MagneticConversionError("Overflow in the fit.");
}

// Solves the weighted normal equations of the design D (rows x n) for the data b(1..rows):
// y = (D^T W D)^-1 D^T W b and sy(j) = sqrt|(D^T W D)^-1 (j,j)|.
void weightedLeastSquares(const DMatrix& D, const DMatrix& W, const DArray& b, DArray& y, DArray& sy) {
    // The sizes are taken from D itself, so D must be dimensioned to exactly the rows and
    // parameters in use; a spare column of zeros would be refused as singular.
    const long rows = D.ubound(1);
    const Int16 n = static_cast<Int16>(D.ubound(2));
    DMatrix Dt(n, rows), DtW(n, rows), N(n, n), V(n, n), bm(rows, 1), DtWb(n, 1), ym(n, 1);
    matTranspose(Dt, D);
    // D^T W is kept because it enters both the normal matrix and the right-hand side.
    matMultiply(DtW, Dt, W);
    matMultiply(N, DtW, D);
    invertNormal(V, N, n);
    for (long i = 1; i <= rows; ++i) bm(i, 1) = b(i);
    matMultiply(DtWb, DtW, bm);
    matMultiply(ym, V, DtWb);
    y.redim(n);
    sy.redim(n);
    for (long j = 1; j <= n; ++j) {
        y(j) = ym(j, 1);
        // With weights 1/s^2 the diagonal of V is already the variance. It is not rescaled by the
        // residuals, so unit weights amount to assuming s = 1 for each ai.
        sy(j) = std::sqrt(std::fabs(V(j, j)));
    }
    requireFinite(y, n);
    requireFinite(sy, n);
}

// f = C x and the propagated errors of the fitted ai from the texts sigma.
void completeFit(const DMatrix& C, MagneticFit& fit) {
    // Needs x and sigma filled for all six parameters. It covers all twelve rows even after a fit
    // to a5..ac, where a1..a4 are then predictions and not fitted data.
    fit.fitted.redim(kRows);
    for (long i = 1; i <= kRows; ++i) {
        double f = 0;
        for (long k = 1; k <= kParams; ++k) f += C(i, k) * fit.x(k);
        fit.fitted(i) = f;
    }
    fit.errors.redim(kRows);
    transformWithErrors(fit.errors, fit.sigma, C, 2, "####.####", "###.###");
}

}  // namespace

std::string magneticCoefficientPath() { return installedRmeFile(kMagneticCoefficientFile); }

// "1" becomes "a1 ", "11" becomes "a11" and "c" becomes "ac ", so the labels line up in the
// report.
std::string magneticLabel(const std::string& name) {
    std::string l = "a" + vb::Trim(name);
    if (l.size() > 3) l.resize(3);
    while (l.size() < 3) l += ' ';
    return l;
}

bool readMagneticCoefficients(const std::string& path, MagneticCoefficients& table, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "The coefficient table \"" + path + "\" cannot be opened.";
        return false;
    }
    // Filled apart from the caller's table and moved there only after the last row has passed.
    MagneticCoefficients t;
    t.C.redim(kRows, kParams);
    t.labels.redim(kRows);
    t.path = path;
    std::string line;
    if (!std::getline(in, line)) {
        error = "The coefficient table \"" + path + "\" is empty: it needs a header line and twelve lines a1 .. a11, ac.";
        return false;
    }
    for (long i = 1; i <= kRows; ++i) {
        const std::string where = "Line " + std::to_string(i + 1) + " (" + lineName(i) + ") of the coefficient table \"" +
                                  path + "\"";
        if (!std::getline(in, line)) {
            error = where + " is missing: the table needs a header line and twelve lines a1 .. a11, ac.";
            return false;
        }
        // The stream is binary, so a CR LF ending leaves its CR on the line, where it would cling
        // to the last word.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        StrArray w = splitWords(line);
        const long nw = w.ubound();
        if (nw > kParams + 1) {
            error = where + " has " + std::to_string(nw) + " words, more than the name and six coefficients: \"" + line +
                    "\".";
            return false;
        }
        t.labels(i) = magneticLabel(nw >= 1 ? w(1) : std::string());
        for (long k = 1; k <= kParams; ++k) {
            // A short row is accepted. Its missing coefficients are not assigned here; their 0
            // comes from the fresh redim of t.C.
            if (k + 1 > nw) break;
            const std::string& word = w(k + 1);
            if (!vb::IsNumeric(word)) {
                error = where + ": coefficient " + std::to_string(k) + " \"" + word + "\" is not a number.";
                return false;
            }
            const double c = vb::Val(word);
            if (!std::isfinite(c)) {
                error = where + ": coefficient " + std::to_string(k) + " \"" + word + "\" is out of range.";
                return false;
            }
            t.C(i, k) = c;
        }
    }
    table = std::move(t);
    return true;
}

bool loadMagneticCoefficients(MagneticCoefficients& table, std::string& error) {
    const std::string installed = magneticCoefficientPath();
    std::string path = installed;
    if (!platform::fileExists(path)) {
        // The dialog starts from the installed path. If that comes back unchanged, the file test
        // below fails again and the missing table is reported.
        std::string answer = path;
        inputDialog("GIVE FILE NAME FOR coeffs. of intra-atomic magnetic parameters: Mk and Pk to ai conversion ",
                    answer);
        path = platform::localPath(vb::Trim(answer));
        if (path.empty() || !platform::fileExists(path)) {
            error = missingTableText(installed, path);
            return false;
        }
    }
    return readMagneticCoefficients(path, table, error);
}

namespace {
std::string namesOf(const char* lead, long n) {
    std::string f;
    // For the lead "a" the last name is "ac", so n = 12 gives "a1 a2 ... a11 ac". The number of
    // names matters: answerValues takes the size of the box's form as the number of words it
    // needs.
    for (long i = 1; i <= n; ++i) f += (i > 1 ? " " : "") + (lead[0] == 'a' && i == n ? std::string("ac") : lead + std::to_string(i));
    return f;
}
// The boxes of the two conversions, each answer read whole: the twelve ai, their twelve
// uncertainties, the three ratios of a block, and the six Mk and Pk values (each may carry its
// uncertainty in brackets, as the table writes it).
const core::NumberBox kAiValuesBox{"Give values of ai", namesOf("a", kRows)};
const core::NumberBox kAiErrorsBox{"Give error values of ai", namesOf("a", kRows)};
const core::NumberBox kRatiosBox{"Ratios for intra-atomic magnetic parameters", "r1 r2 r3"};
const core::NumberBox kMkPkValuesBox{"Give new parameter values", "M0 M2 M4 P2 P4 P6",
                                     core::BoxWordKind{core::kParameterBound, false, true}};
}  // namespace

// The words are counted first, so that a short answer is reported as needed against given; only
// then does core::readBox judge the words themselves. The box's answer counts from 0, the returned
// array from 1.
DArray answerValues(const core::NumberBox& box, const std::string& answer, const std::string& what) {
    const long needed = static_cast<long>(box.form().size());
    const StrArray words = splitWords(answer);
    long given = 0;
    for (long k = words.lbound(); k <= words.ubound(); ++k)
        if (!vb::Trim(words(k)).empty()) ++given;
    if (given < needed)
        throw MagneticConversionError(std::to_string(needed) + " " + what + " are needed, " + std::to_string(given) +
                                      " given.");
    // A number past the range of a parameter (1e-400, 1e400), a word that is no number or a word
    // too many refuses the answer, as a file's field is refused.
    const core::BoxAnswer a = core::readBox(box, answer);
    if (!a.ok) throw MagneticConversionError(a.problem + ".");
    DArray v(needed);
    for (long k = 1; k <= needed; ++k) v(k) = a[static_cast<std::size_t>(k - 1)];
    return v;
}

DArray aiValuesFromAnswer(const std::string& answer) {
    DArray b = answerValues(kAiValuesBox, answer, "values of ai");
    requireFinite(b, kRows);
    return b;
}

DMatrix aiWeightsFromAnswer(const std::string& answer) {
    DMatrix W(kRows, kRows);
    matZero(W);
    // Only a truly empty answer means equal weights; one made of blanks goes on to answerValues
    // and is refused as 0 given.
    if (answer.empty()) {
        for (long i = 1; i <= kRows; ++i) W(i, i) = 1;
        return W;
    }
    const DArray e = answerValues(kAiErrorsBox, answer, "error values of ai");
    for (long i = 1; i <= kRows; ++i) {
        const double s = e(i);
        // s = 0.5 gives the weight 4. For s = 0 the zero set by matZero stays, which also avoids
        // the division. A sign on s is lost in the square.
        if (s != 0) W(i, i) = 1 / (s * s);
        // Catches a non-zero s so small that its square underflows to 0 and the weight becomes
        // infinite.
        if (!std::isfinite(W(i, i))) throw MagneticConversionError("Overflow in the weight of ai number " + std::to_string(i) + ".");
    }
    return W;
}

MagneticFit fitMkPkToAllAi(const DMatrix& C, const DArray& b, const DMatrix& W) {
    DArray y, sy;
    weightedLeastSquares(C, W, b, y, sy);
    MagneticFit fit;
    fit.x = y;
    fit.sigma.redim(kParams);
    // Kept as texts because transformWithErrors, called by completeFit, takes its uncertainties
    // from a text array.
    for (long k = 1; k <= kParams; ++k) fit.sigma(k) = vb::CStr(sy(k));
    completeFit(C, fit);
    return fit;
}

bool ratiosFromAnswer(const std::string& answer, DArray& r, long first, const std::string& block) {
    if (vb::Trim(answer).empty()) {
        // A zero in the first place marks the block as free, which is what fitMkPkToA5Ac tests in
        // r(1) and r(4).
        for (long k = first; k < first + 3; ++k) r(k) = 0;
        return true;
    }
    // A first word that is 0 or no number is refused here (the question is asked again).
    const StrArray w = splitWords(answer);
    const core::NumberField lead = core::readBoxWord(w(1), kRatiosBox.kind());
    // Refusing by a false return lets the caller ask again, whereas answerValues below throws. It
    // also keeps the divisor w1 from being 0.
    if (!lead.ok || lead.value == 0) return false;
    const DArray given = answerValues(kRatiosBox, answer, "ratios between " + block + " parameters");
    const double w1 = given(1);
    // The ratios are worked out and checked here before r is touched, so an overflow leaves r as
    // it was. The answer "2 1 0.5" with first = 4 gives r(4..6) = 1, 0.5, 0.25.
    DArray nr(3);
    for (long k = 1; k <= 3; ++k) nr(k) = given(k) / w1;
    requireFinite(nr, 3);
    for (long k = 1; k <= 3; ++k) r(first + k - 1) = nr(k);
    return true;
}

MagneticFit fitMkPkToA5Ac(const DMatrix& C, const DArray& b, const DMatrix& W, const DArray& r) {
    constexpr long rows = 8;
    const bool mkTied = r(1) != 0, pkTied = r(4) != 0;
    // A tied block has one unknown, a free block three, so the fit has 2, 4 or 6 unknowns for its
    // eight rows.
    const long n = (mkTied ? 1 : 3) + (pkTied ? 1 : 3);
    const long p = mkTied ? 2 : 4;   // first column of the Pk block
    DMatrix D(rows, n), W8(rows, rows);
    DArray b8(rows);
    matZero(D);
    matZero(W8);
    for (long g = 1; g <= rows; ++g) {
        // Design row g stands for table row g + 4, so a1..a4 have no influence on the fit.
        const long h = g + 4;
        b8(g) = b(h);
        W8(g, g) = W(h, h);
        // With x(k) = r(k) y the three terms of the block collapse into one coefficient of y. For
        // ratios 1, 0.56, 0.38 it is C(h,1) + 0.56 C(h,2) + 0.38 C(h,3).
        if (mkTied) D(g, 1) = C(h, 1) + r(2) * C(h, 2) + r(3) * C(h, 3);
        else
            for (long k = 1; k <= 3; ++k) D(g, k) = C(h, k);
        if (pkTied) D(g, p) = C(h, 4) + r(5) * C(h, 5) + r(6) * C(h, 6);
        else
            for (long k = 4; k <= 6; ++k) D(g, p + k - 4) = C(h, k);
    }
    DArray y, sy;
    weightedLeastSquares(D, W8, b8, y, sy);
    MagneticFit fit;
    fit.x.redim(kParams);
    fit.sigma.redim(kParams);
    for (long k = 1; k <= 3; ++k) {
        // A fixed ratio carries the scale's uncertainty by its magnitude.
        fit.x(k) = mkTied ? r(k) * y(1) : y(k);
        fit.sigma(k) = vb::CStr(mkTied ? std::fabs(r(k)) * sy(1) : sy(k));
    }
    for (long k = 4; k <= 6; ++k) {
        // The index follows the column layout of D: after a tied Mk block p is 2, so a free Pk
        // block reads y(2..4); otherwise p is 4 and it reads y(4..6).
        fit.x(k) = pkTied ? r(k) * y(p) : y(p + k - 4);
        fit.sigma(k) = vb::CStr(pkTied ? std::fabs(r(k)) * sy(p) : sy(p + k - 4));
    }
    completeFit(C, fit);
    return fit;
}

std::vector<std::string> fittedParameterLines(const MagneticFit& fit) {
    std::vector<std::string> lines;
    for (long k = 1; k <= kParams; ++k)
        lines.push_back(formatField(fit.x(k), "###0.##", 1) + vb::Format(vb::Val(fit.sigma(k)), "  (##0.###)"));
    return lines;
}

std::vector<std::string> fittedAiLines(const StrArray& labels, const DArray& b, const MagneticFit& fit) {
    std::vector<std::string> lines;
    for (long i = 1; i <= kRows; ++i)
        lines.push_back(labels(i) + "\t" + formatField(b(i), "###.###", 1) + "\t" +
                        formatField(fit.fitted(i), "###.###", 1) + "(" + vb::CStr(fit.errors(i)) + ")");
    return lines;
}

std::string adoptionMessage(const std::string& lead, const MagneticFit& fit) {
    std::string list;
    for (long k = 1; k <= kParams; ++k) list += " " + formatField(fit.x(k), "###0.##", 0);
    return lead + "\r" + list + "\r" + "Adopt them into the Other Free-Ion Parameters table?";
}

std::string adoptedCellText(const MagneticFit& fit, long k) {
    return formatField(fit.x(k), "###.##", 0) + formatUncertainty(vb::Val(fit.sigma(k)), "##.##");
}

std::string ratioLine(const DArray& r, long first) {
    std::string line;
    for (long k = first; k < first + 3; ++k) line += "  " + formatField(r(k), "#0.####", 1);
    return line;
}

void presentMagneticValues(const StrArray& cells, DArray& x, StrArray& T) {
    x.redim(kParams);
    T.redim(kParams);
    // The rows must be taken in ascending order: T(base), read for a multiple, is set in an
    // earlier pass of this loop.
    for (long k = 1; k <= kParams; ++k) {
        const long base = k <= 3 ? 1 : 4;
        const std::string marker = k <= 3 ? "M0" : "P2";
        const std::string t = k >= cells.lbound() && k <= cells.ubound() ? cells(k) : std::string();
        const long p = vb::InStr(vb::UCase(t), marker);
        // InStr counts from 1 and gives 0 when nothing is found, so p <= 1 covers a text without
        // the marker and one with no factor before it. The base row itself is always taken as a
        // plain value.
        if (p <= 1 || k == base) {
            x(k) = vb::Val(t);
            T(k) = t;
            continue;
        }
        // A ratio text such as "0.56M0": that multiple of the block's first parameter.
        const double rho = vb::Val(vb::Left(t, p - 1));
        // "0.56M0" over a base cell "2.5(0.1)" gives the value 0.56 * 2.5 = 1.4 and the
        // uncertainty 0.56 * 0.1 = 0.056.
        x(k) = rho * vb::Val(cells(base));
        const double u = vb::Val(uncertaintyPart(T(base)));
        T(k) = vb::CStr(rho * vb::Val(T(base))) + formatUncertainty(rho * u, "###.####");
    }
}

std::string presentValueList(const DArray& x) {
    std::string list;
    for (long k = 1; k <= kParams; ++k) list += vb::CStr(x(k)) + " ";
    return list;
}

void typedMagneticValues(const std::string& answer, DArray& x, StrArray& T) {
    // Throws before x or T is assigned, so a refused answer leaves both as they were. T keeps the
    // words whole, because a bracketed uncertainty is not part of the numbers in x.
    DArray nx = answerValues(kMkPkValuesBox, answer, "parameter values (M0, M2, M4, P2, P4, P6)");
    StrArray w = splitWords(answer);
    StrArray nt(kParams);
    for (long k = 1; k <= kParams; ++k) nt(k) = w(k);
    x = nx;
    T = nt;
}

StrArray magneticAiTexts(const DMatrix& C, const StrArray& T) {
    StrArray out(kRows);
    // Values and uncertainties both come from the texts T here, so T must be the one that belongs
    // to the values shown.
    transformWithErrors(out, T, C, 3, "###.##", "##.###");
    return out;
}

}  // namespace input
