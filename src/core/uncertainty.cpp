// uncertainty.cpp - reading, writing, scaling and transforming value(uncertainty)
// texts; uncertainties propagate through linear maps in quadrature.
#include "core/uncertainty.h"

#include <cmath>
#include <limits>

using vb::CStr;
using vb::IsNumeric;
using vb::LTrim;
using vb::Val;

namespace {

// Step 1 of scaleValueErr: the value and the uncertainty a mode reads.
void readParts(const std::string& text, Int16 mode, double& value, double& err) {
    // Both are cleared first, since modes 1 and 2 each fill only one of them and the callers
    // compute with both.
    value = 0;
    err = 0;
    std::size_t open = text.find('(');
    bool hasAfter = open != std::string::npos && open + 1 < text.size();
    if (mode == 2) {
        // In mode 2 a text without anything after a "(" is read as the uncertainty itself: "0.75"
        // gives 0.75, where mode 3 takes the same text as a value with uncertainty 0. Val stops at
        // the ")".
        err = hasAfter ? Val(text.substr(open + 1)) : Val(text);
    } else if (mode == 3) {
        value = Val(text);
        err = hasAfter ? Val(text.substr(open + 1)) : 0.0;
    } else {
        value = Val(text);
    }
}

}  // namespace

std::string formatUncertainty(const NumText& uncertainty, const std::string& tmpl) {
    if (!uncertainty.isNumeric()) return "";
    double u = uncertainty.number();
    if (u == 0) return "";
    std::string out(1, '(');
    // A template without a point pads in front, so 3 in "####" arrives as "   3" and is written
    // "(3)".
    out += LTrim(formatField(std::fabs(u), tmpl, 0));
    out += ')';
    return out;
}

std::string uncertaintyPart(const std::string& text) {
    std::string part = text;
    // Cutting at the first ")" before looking for "(" leaves out whatever follows: "5.2(0.3) x"
    // gives "0.3". A missing ")" lets the part run to the end, and a "(" in first place gives the
    // empty text.
    std::size_t close = part.find(')');
    if (close != std::string::npos && close >= 1) part = part.substr(0, close);
    std::size_t open = part.find('(');
    if (open == std::string::npos || open == 0) return "";
    return part.substr(open + 1);
}

// What stands in the parentheses is not checked, so "1.5(x)" passes; a text beginning with "(" is
// tested whole.
bool isNumericValue(const std::string& text) {
    std::size_t open = text.find('(');
    if (open != std::string::npos && open >= 1) return IsNumeric(text.substr(0, open));
    return IsNumeric(text);
}

std::int32_t roundUp(double x) {
    if (std::isnan(x)) return 0;
    double n = std::nearbyint(x);  // halves to the even neighbour
    // The nearest integer is raised when it lies below x: 2.3 goes from 2 to 3, 2.7 is already 3,
    // and -1.5 goes from -2 to -1.
    double r = x > n ? n + 1 : n;
    // Values beyond the 32-bit range are held at its ends, because casting them would be undefined
    // behaviour.
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// Just one sign is removed: "--1" becomes "-1".
std::string stripSign(const std::string& text) {
    if (text.size() >= 2 && (text[0] == '+' || text[0] == '-')) return text.substr(1);
    return text;
}

// The text is edited, not formatted anew, so digits and uncertainty stay as written: "-1.50(0.02)"
// becomes "1.50(0.02)". A zero, or a text Val reads as zero, comes back unchanged.
std::string negateText(const std::string& text) {
    double v = Val(text);
    if (v == 0) return text;
    if (v < 0) {
        std::size_t m = text.find('-');
        return text.substr(0, m) + text.substr(m + 1);
    }
    std::string out(1, '-');
    out += LTrim(text);
    return out;
}

double valuePart(const std::string& text) { return Val(text); }

// Unlike mode 2 of readParts, a text without "(" has uncertainty 0 here.
double uncertaintyValue(const std::string& text) {
    std::size_t open = text.find('(');
    if (open == std::string::npos || open + 1 >= text.size()) return 0.0;
    return Val(text.substr(open + 1));
}

// The product passes through its field text and back, so the number agrees with what a table
// shows: 1.23456 times 1 in "#.###" gives 1.235.
double scaleValueErrNumber(const std::string& text, double factor, Int16 mode,
                           const std::string& valueTmpl, const std::string& errTmpl) {
    double v = 0, s = 0;
    readParts(text, mode, v, s);
    if (mode == 1) return Val(formatField(v * factor, valueTmpl, 0));
    if (mode == 2) return Val(formatField(std::fabs(factor) * s, errTmpl, 0));
    return 0.0;
}

std::string scaleValueErr(const std::string& text, double factor, Int16 mode,
                          const std::string& valueTmpl, const std::string& errTmpl) {
    // CStr writes the rounded number without the field's blanks and closing zeros.
    if (mode == 1 || mode == 2) return CStr(scaleValueErrNumber(text, factor, mode, valueTmpl, errTmpl));
    if (mode != 3) return "";
    double v = 0, s = 0;
    readParts(text, mode, v, s);
    double sv = v * factor;
    double ss = std::fabs(factor) * s;
    std::string out = formatField(sv, valueTmpl, 0);
    // The unrounded uncertainty decides whether parentheses are written. With both templates
    // "#.###", "10.0(0.5)" times -2 gives "-20.00(1.000)".
    if (ss != 0) {
        out += '(';
        out += formatField(ss, errTmpl, 0);
        out += ')';
    }
    return out;
}

namespace {

// The transformation itself; `write` receives each output row as text and number.
template <class Write>
bool transform(const StrArray& in, const DMatrix& M, long outUbound, Int16 mode,
               const std::string& valueTmpl, const std::string& errTmpl, Write write) {
    long n = M.ubound(1);
    long m = M.ubound(2);
    // The sizes are checked before anything is written. `out` may be longer than n; its further
    // elements keep their contents.
    if (outUbound < n || in.ubound() > m) return false;
    DArray v(m), s(m);
    // All of `in` is read before the first write, so `out` and `in` may be the same array. Columns
    // that `in` does not cover count as 0.
    for (long j = 1; j <= m; ++j) {
        double vj = 0, sj = 0;
        if (j >= in.lbound() && j <= in.ubound()) readParts(in(j), mode, vj, sj);
        v(j) = vj;
        s(j) = sj;
    }
    for (long i = 1; i <= n; ++i) {
        double y = 0, var = 0;
        for (long j = 1; j <= m; ++j) {
            if (mode != 2) y += M(i, j) * v(j);
            if (mode != 1) {
                double t = M(i, j) * s(j);
                // Squares are summed, so signs in M do not matter: factors 1 and -1 with
                // uncertainties 3 and 4 give sqrt(9 + 16) = 5.
                var += t * t;
            }
        }
        double sigma = std::sqrt(var);
        if (mode == 1) {
            // Sign room changes just the blank in front, which Val skips; the number is still
            // rounded to its field.
            double r = Val(formatField(y, valueTmpl, 1));
            write(i, CStr(r), r);
        } else if (mode == 2) {
            double r = Val(formatField(sigma, errTmpl, 0));
            write(i, CStr(r), r);
        } else if (mode == 3) {
            std::string t = formatField(y, valueTmpl, 1);
            if (sigma != 0) {
                t += '(';
                t += formatField(sigma, errTmpl, 0);
                t += ')';
            }
            // Val stops at the "(", so the number passed on is the value alone.
            write(i, t, Val(t));
        }
    }
    return true;
}

}  // namespace

void transformWithErrors(StrArray& out, const StrArray& in, const DMatrix& M, Int16 mode,
                         const std::string& valueTmpl, const std::string& errTmpl) {
    transform(in, M, out.ubound(), mode, valueTmpl, errTmpl,
              [&](long i, const std::string& t, double) {
                  // Rows below the array's first index are computed but not stored.
                  if (i >= out.lbound()) out(i) = t;
              });
}

void transformWithErrors(DArray& out, const StrArray& in, const DMatrix& M, Int16 mode,
                         const std::string& valueTmpl, const std::string& errTmpl) {
    transform(in, M, out.ubound(), mode, valueTmpl, errTmpl,
              [&](long i, const std::string&, double r) {
                  if (i >= out.lbound()) out(i) = r;
              });
}
