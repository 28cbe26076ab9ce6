// textformat.cpp - splitting lines into words and fields, and number texts of
// fixed width with the decimals chosen by magnitude.
#include "core/textformat.h"

#include <cmath>
#include <vector>

using vb::Format;
using vb::LTrim;
using vb::RTrim;
using vb::Space;
using vb::Trim;
using vb::Val;

namespace {

// Splits text lines into 1-based string arrays and writes numbers as texts for fixed columns. The
// splitters gather their pieces in a vector, which fromVector shifts to indices from 1. The number
// formatters take a field width from the template's length, choose a display pattern by magnitude,
// let Format round the value and then pad with blanks. formatAligned and formatAlignedE share
// alignSteps, whose flag tells them that the integer part is too long, so that they change to
// exponent form. The functions share no state and may be called in any order.
bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Vector element i lands in array element i + 1, so callers count from 1 up to the number of
// elements.
StrArray fromVector(const std::vector<std::string>& v) {
    StrArray a(static_cast<long>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<long>(i) + 1) = v[i];
    return a;
}

std::size_t visibleCount(const std::string& line) {
    std::size_t n = 0;
    for (char c : line)
        if (!isBlankOrTab(c)) ++n;
    return n;
}

// A separator closes a word only when one has been collected, so leading and repeated blanks give
// no empty words.
std::vector<std::string> runs(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    for (char c : line) {
        if (isBlankOrTab(c)) {
            if (!cur.empty()) words.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last word has no separator behind it and is stored here.
    if (!cur.empty()) words.push_back(cur);
    return words;
}

// Position (1-based) of the first `c` in `s`, 0 when absent.
long posOf(const std::string& s, char c) {
    std::size_t p = s.find(c);
    return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}

// A count of zero or less gives an empty text; cast to an unsigned size, a negative count would
// ask for a huge string.
std::string zeros(long n) { return n > 0 ? std::string(static_cast<std::size_t>(n), '0') : std::string(); }

// formatAligned steps 1 to 6; `fits` false when the integer part needs more
// places than the pattern has (step 3).
std::string alignSteps(const NumText& value, const std::string& pattern, bool& fits) {
    std::string s = Format(value, pattern);
    long plen = static_cast<long>(pattern.size());
    long pp = posOf(pattern, '.');
    // The tail length counts the point itself: "#0.00" has pp 3 and lp 3.
    long lp = plen - pp + 1;
    long ps = posOf(s, '.');
    long ls = static_cast<long>(s.size()) - ps + 1;
    // A point further right than the pattern's means too many integer places, the minus sign
    // included: in "#0.00" both 123.4 ("123.40") and -12.5 ("-12.50") have it in place 4 and do
    // not fit.
    fits = !(ps > pp);
    if (!fits) return s;
    std::string t = s;
    // A point with no digit behind it, as in "5.", is blanked, keeping the length for the padding
    // below.
    if (ls == 1 && ps > 0) t[static_cast<std::size_t>(ps - 1)] = ' ';
    if (lp > ls) t += Space(static_cast<int>(lp - ls));
    // A text shorter than the pattern gets the missing places in front: 2.5 in "#0.00" is "2.50",
    // then " 2.50". One that fills the pattern gets a single blank in front unless it is negative,
    // and loses the blanks at its end.
    if (static_cast<long>(t.size()) < plen) {
        t = Space(static_cast<int>(plen - static_cast<long>(t.size()))) + t;
    } else if (Val(t) >= 0) {
        std::string r(1, ' ');
        r += RTrim(t);
        t = r;
    } else {
        t = RTrim(t);
    }
    return t;
}

}  // namespace

// ---- Splitting ---------------------------------------------------------------

StrArray splitWords(const std::string& line) {
    // Characters are counted here, not words: " ab " goes on to runs and gives "ab", while " a "
    // comes back with its blanks.
    if (visibleCount(line) <= 1) return fromVector({line});
    return fromVector(runs(line));
}

// The new list is complete before the assignment, so `line` may be an element of `words`.
void splitWords(const std::string& line, StrArray& words) { words = splitWords(line); }

StrArray splitLine(const std::string& line) {
    std::size_t n = visibleCount(line);
    // runs would give no element at all here; the empty one lets callers read element 1 of any
    // line.
    if (n == 0) return fromVector({std::string()});
    return fromVector(runs(line));
}

void splitLine(const std::string& line, StrArray& words) { words = splitLine(line); }

// Quotes turn into blanks before the last trim, so quotes at the ends of the line vanish; commas
// are replaced after it. The line `"a", b,` becomes `a , b,` and gives the fields "a " and "b":
// blanks before a separator stay, those after it go.
bool splitFields(const std::string& line, StrArray& fields) {
    std::string s = Trim(line);
    for (char& c : s)
        if (c == '\t') c = '\0';
    s = Trim(s);
    for (char& c : s)
        if (c == '"') c = ' ';
    s = Trim(s);
    for (char& c : s)
        if (c == ',') c = '\0';
    if (s.empty()) return false;
    std::vector<std::string> out;
    std::string rest = s;
    while (true) {
        std::size_t sep = rest.find('\0');
        out.push_back(sep == std::string::npos ? rest : rest.substr(0, sep));
        // A separator at the very end adds no empty field.
        if (sep == std::string::npos || sep + 1 == rest.size()) break;
        rest = LTrim(rest.substr(sep + 1));
        if (rest.empty()) break;
    }
    fields = fromVector(out);
    return true;
}

StrArray splitFields(const std::string& line) {
    StrArray f;
    splitFields(line, f);
    return f;
}

// ---- Fixed-width numbers -----------------------------------------------------

std::string formatField(const NumText& value, const std::string& tmpl, Int16 signRoom) {
    if (!value.isNumeric()) return value.text();
    double x = value.number();
    long w = static_cast<long>(tmpl.size());
    double a = std::fabs(x);
    if (tmpl.find('.') != std::string::npos) {
        std::string pattern;
        // The zeros are counted so that digits and point fill w places, the minus sign not
        // included. With w 8, 12.3 has e 1 and five decimals, "12.30000"; 123.4 has e 2 and four,
        // "123.4000".
        if (w >= 4 && a < 1) {
            pattern = "0." + zeros(w - 2);
        } else if (w >= 5 && a < 1000) {
            long e = a < 10 ? 0 : (a < 100 ? 1 : 2);
            pattern = "#." + zeros(w - 2 - e);
        } else if (w >= 8 && a < 100000) {
            pattern = "#." + zeros(w - 6);
        } else {
            pattern = "fixed";
        }
        std::string t = Format(value, pattern);
        // Infinite and NaN values leave before the sign and zero rules below.
        if (!std::isfinite(x)) return t;
        if (x > 0 && signRoom > 0) return " " + t;
        // The shown text is tested, not x, so -0.00001 in a field of 5, rounded to "-0.000", also
        // becomes "0" and four blanks.
        if (Val(t) == 0) return (signRoom > 0 ? " 0" : "0") + Space(static_cast<int>(w - 1));
        return t;
    }
    std::string t = value.text();
    long n = static_cast<long>(t.size());
    // Without a point in the template the number keeps its own text, unrounded and never cut. In a
    // width of 4, 7 gives " 7  " with sign room and "   7" without.
    if (x >= 0 && signRoom > 0) {
        if (n >= w) return t;
        std::string r = " " + t;
        if (static_cast<long>(r.size()) < w) r += Space(static_cast<int>(w - static_cast<long>(r.size())));
        return r;
    }
    if (n >= w) return t;
    return Space(static_cast<int>(w - n)) + t;
}

std::string formatAuto(const NumText& value, const std::string& tmpl) {
    if (!value.isNumeric()) return value.text();
    double a = std::fabs(value.number());
    long w = static_cast<long>(tmpl.size());
    // With w 8, 0.5 takes "#0.00000" and 5.25 takes "#0.0000"; both results, " 0.50000" and "
    // 5.2500", have their point in column 3.
    if (w >= 4 && a < 1) return formatAligned(value, "#0." + zeros(w - 3));
    if (w >= 5 && a < 10) return formatAligned(value, "#0." + zeros(w - 4));
    if (w >= 5 && a < 100) return formatAligned(value, "##0." + zeros(w - 3));
    if (w >= 8 && a < 100000) return formatAligned(value, "#." + zeros(w - 5));
    return Format(value, "fixed");
}

std::string formatAligned(const NumText& value, const std::string& pattern) {
    bool fits = true;
    std::string t = alignSteps(value, pattern, fits);
    if (!fits) return Format(value, "0.###E+0");
    long pp = posOf(pattern, '.');
    long lp = static_cast<long>(pattern.size()) - pp + 1;
    double v = Val(t);
    if (v != 0 && std::fabs(v) < std::pow(10.0, -static_cast<double>(lp + 3))) return Format(value, "0.###E+0");
    return t;
}

std::string formatAlignedE(const NumText& value, const std::string& pattern) {
    bool fits = true;
    std::string t = alignSteps(value, pattern, fits);
    if (!fits) return Format(value, "0.0000E-0#");
    double v = value.number();
    double a = std::fabs(v);
    // The limits test the value itself, not its rounded text. Below 1E-9 the exponent has two
    // digits, so one decimal is given up: "1.500E-10" is as long as "1.5000E-5".
    if ((a > 0 && a < 0.001) || a > 10000) {
        if (a >= 1) return Format(value, "0.0000E-0#");
        if (a < 1E-99) return "0";
        if (a < 1E-9) return Format(value, "0.000E-0#");
        return Format(value, "0.0000E-0#");
    }
    // A value of 0.001 or more can still round to nothing: 0.004 in "#0.00" is returned as "0".
    if (Val(t) == 0) return "0";
    return t;
}

std::string padField(const NumText& value, Int16 width, Int16 pointColumn) {
    std::string t = value.text();
    // Widening to long first gives even the lowest Int16 a magnitude.
    long W = std::labs(static_cast<long>(width));
    if (pointColumn > 0) {
        long d = posOf(t, '.');
        // "1.5" has its point in place 2, so a pointColumn of 4 puts two blanks in front; a point
        // already at or beyond the column is left there.
        if (d < pointColumn) t = Space(static_cast<int>(pointColumn - d)) + t;
    }
    long n = static_cast<long>(t.size());
    if (n < W) {
        if (width > 0) t += Space(static_cast<int>(W - n));
        else t = Space(static_cast<int>(W - n)) + t;
    }
    return t;
}

std::string padLabel(const std::string& label, Int16 column) {
    long d = posOf(label, '.');
    long b = posOf(label, '(');
    long anchor;
    // Without a "(" b is 0 and this test fails, so a point alone does not align the label: "1.5"
    // is aligned by its end.
    if (d > 0 && d < b) anchor = d;
    else anchor = b > 0 ? b : static_cast<long>(label.size());
    if (anchor < column) return Space(static_cast<int>(column - anchor)) + label;
    return label;
}

std::string textInParens(const std::string& text) {
    long len = static_cast<long>(text.size());
    long o = posOf(text, '(');
    // o stays 1-based, so as a 0-based offset it names the character after the "(": "E(4)" has o 2
    // and c 4 and gives "4".
    if (o == 0) o = 1;
    long c = vb::InStr(o, text, ")");
    if (c == 0 || c == o) c = len;
    // The test turns away an empty text and "()", where nothing lies between the two places.
    if (o + 1 <= len && c - o - 1 > 0) return text.substr(static_cast<std::size_t>(o), static_cast<std::size_t>(c - o - 1));
    return "";
}
