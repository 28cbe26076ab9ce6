// vbtext.cpp - number texts with "." as the decimal point in every locale:
// digits come from std::to_chars / std::from_chars only (never printf/strtod).
#include "platform/vbtext.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace vb {

namespace {

// A decimal number 0.d1d2...dn x 10^point (digits without leading or trailing
// zeros; empty digits for zero).
struct Decimal {
    // Set for a nonzero value below zero; toDecimal leaves it false for -0.0, so a negative zero
    // prints without a sign.
    bool negative = false;
    std::string digits;
    // Counts from the left of the digits and may be negative or exceed their number: 123.45 is
    // "12345" with point 3, 1200 is "12" with point 4, 0.00123 is "123" with point -2.
    int point = 0;

    bool isZero() const { return digits.empty(); }
};

void stripTrailingZeros(Decimal& d) {
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    // Zero has one form, empty digits with point 0, whatever point the stripped digits had.
    if (d.digits.empty()) d.point = 0;
}

// The value rounded to `sig` significant decimal digits (to_chars rounds exactly).
Decimal toDecimal(double v, int sig) {
    Decimal d;
    d.negative = std::signbit(v) && v != 0.0;
    double a = std::fabs(v);
    // An infinity or a NaN would leave here looking like zero, so callers have to deal with
    // non-finite values before they call.
    if (a == 0.0 || !std::isfinite(a)) return d;
    // Ample for the 15 digits asked for at most: digits, point and an exponent such as "e+308"
    // take 21 characters. The last byte is kept free for the terminator that atoi needs.
    char buf[64];
    // "d.ddd...e[+-]x": the mantissa's digits and the exponent, read in place.
    auto r = std::to_chars(buf, buf + sizeof buf - 1, a, std::chars_format::scientific, sig - 1);
    *r.ptr = '\0';
    const char* epos = std::find(buf, r.ptr, 'e');
    const int e = epos == r.ptr ? 0 : std::atoi(epos + 1);
    d.digits.reserve(static_cast<std::size_t>(epos - buf));
    for (const char* c = buf; c != epos; ++c)
        if (*c != '.') d.digits += *c;
    // to_chars writes one digit before the point and Decimal has none there, so the exponent grows
    // by one: 123.45 is written 1.2345e+02 and gets point 3.
    d.point = e + 1;
    stripTrailingZeros(d);
    return d;
}

// Adds one unit in the last kept digit (digits hold exactly the kept ones).
void incrementLast(Decimal& d) {
    // Walks from the right, turning each 9 into 0 until a digit can take the carry: "199" becomes
    // "200".
    int i = static_cast<int>(d.digits.size()) - 1;
    while (i >= 0) {
        if (d.digits[static_cast<std::size_t>(i)] == '9') {
            d.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        } else {
            ++d.digits[static_cast<std::size_t>(i)];
            break;
        }
    }
    // The carry ran out of digits: "999" has become "000" and now turns into "1000" with the point
    // one place further right. That is one digit more than was kept; the caller strips the zeros.
    if (i < 0) {
        d.digits.insert(d.digits.begin(), '1');
        ++d.point;
    }
}

// Rounds to `decimals` digits after the point: halves away from zero, or to even.
void roundDecimals(Decimal& d, int decimals, bool halfEven = false) {
    if (d.isZero()) return;
    // How many of the stored digits survive: 12.345 to 2 decimals has point 2, so 4 of its 5
    // digits stay. The point can be negative, hence the signed type.
    long keep = static_cast<long>(d.point) + decimals;
    long n = static_cast<long>(d.digits.size());
    if (keep >= n) return;
    // The first nonzero digit stands at least two places behind the last kept decimal, so the
    // value is under a tenth of that unit and cannot round up: 0.004 to 1 decimal has point -2 and
    // keep -1, and becomes zero.
    if (keep < 0) {
        d.digits.clear();
        d.point = 0;
        return;
    }
    char next = d.digits[static_cast<std::size_t>(keep)];
    // Tells an exact half from anything above it; only the exact half depends on the rounding
    // mode.
    bool restZero = true;
    for (long i = keep + 1; i < n; ++i)
        if (d.digits[static_cast<std::size_t>(i)] != '0') restZero = false;
    d.digits.resize(static_cast<std::size_t>(keep));
    bool up = next > '5' || (next == '5' && !restZero);
    // An exact half goes up under the default rule, so 2.5 gives 3. With halfEven it goes up only
    // when the last kept digit is odd: 2.5 stays 2 and 3.5 gives 4. With no digit kept the even
    // neighbour is 0, so 0.5 goes down, and the test of `keep` also stops back() from reading an
    // empty string.
    if (next == '5' && restZero) {
        if (!halfEven) up = true;
        else up = keep > 0 && ((d.digits.back() - '0') % 2 == 1);
    }
    if (up) {
        // No digit was kept, so the result is one unit of the last decimal place: 0.06 to 1
        // decimal has digits "6" and point -1, and becomes "1" with point 0, which is 0.1.
        if (keep == 0) {
            d.digits = "1";
            ++d.point;
        } else {
            incrementLast(d);
        }
    }
    stripTrailingZeros(d);
}

// Integer digits (no leading zeros; empty for a zero integer part).
std::string intDigits(const Decimal& d) {
    if (d.isZero() || d.point <= 0) return "";
    std::string s = d.digits.substr(0, std::min<std::size_t>(d.digits.size(), static_cast<std::size_t>(d.point)));
    // Puts back the zeros that Decimal does not store: 1200 is "12" with point 4 and gets "00"
    // appended.
    if (static_cast<int>(s.size()) < d.point) s.append(static_cast<std::size_t>(d.point) - s.size(), '0');
    return s;
}

// The first `count` digits after the point.
std::string fracDigits(const Decimal& d, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        // Index of the i-th decimal in the stored digits; places before the first digit or behind
        // the last read as '0'. For 0.05 (digits "5", point -1) two decimals give "05". Digits
        // past `count` are cut, not rounded, so formatNumber calls roundDecimals first.
        long j = static_cast<long>(d.point) + i;
        if (d.isZero() || j < 0 || j >= static_cast<long>(d.digits.size())) s += '0';
        else s += d.digits[static_cast<std::size_t>(j)];
    }
    return s;
}

// CStr-like text: `sig` significant digits, exponent form from 10^expLimit or below 1E-4.
std::string generalText(double v, int sig, int expLimit, bool leadingZero) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
    Decimal d = toDecimal(v, sig);
    if (d.isZero()) return "0";
    std::string out = d.negative ? "-" : "";
    // The exponent with one digit before the point. It comes from the value already rounded to
    // `sig` digits, so 999999999999999.9 at 15 digits counts as 1E+15 and takes the exponent form.
    int e = d.point - 1;
    const std::string& g = d.digits;
    // 0.0001 has e = -4 and is still written out; 0.00001 has e = -5 and becomes "1E-05".
    if (e >= expLimit || e < -4) {
        out += g[0];
        if (g.size() > 1) out += "." + g.substr(1);
        out += e < 0 ? "E-" : "E+";
        std::string ed = std::to_string(std::abs(e));
        // The exponent has at least two digits, as in "1E-05", and grows to three when needed.
        if (ed.size() < 2) ed = "0" + ed;
        out += ed;
    } else if (d.point <= 0) {
        // For 0.05 the point is -1, so one zero goes between the point and the digits.
        out += leadingZero ? "0." : ".";
        out.append(static_cast<std::size_t>(-d.point), '0');
        out += g;
    } else if (d.point >= static_cast<int>(g.size())) {
        // A whole number: the zeros dropped from its end come back, and no point is written.
        out += g;
        out.append(static_cast<std::size_t>(d.point) - g.size(), '0');
    } else {
        out += g.substr(0, static_cast<std::size_t>(d.point)) + "." + g.substr(static_cast<std::size_t>(d.point));
    }
    return out;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Scans a number at s[i]: optional sign, digits with at most one point, optional
// exponent. Fills the parts (views into s); returns the index behind the number (i when none).
struct NumberScan {
    bool negative = false;
    std::string_view intPart, fracPart;
    bool hasExp = false;
    bool expNegative = false;
    std::string_view expPart;
    std::size_t end = 0;
    bool found = false;
};

// The result holds views into `s`, so `s` must outlive it and stay unchanged while it is used.
NumberScan scanNumber(const std::string& s, std::size_t i) {
    NumberScan n;
    n.end = i;
    const std::string_view v(s);
    // Checks the bound itself, so the loops below can run up to the end of the text. The cast
    // matters because isdigit is undefined for negative char values.
    auto digitAt = [&s](std::size_t p) { return p < s.size() && std::isdigit(static_cast<unsigned char>(s[p])); };
    std::size_t p = i;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
        n.negative = s[p] == '-';
        ++p;
    }
    std::size_t b = p;
    while (digitAt(p)) ++p;
    n.intPart = v.substr(b, p - b);
    if (p < s.size() && s[p] == '.') {
        ++p;
        b = p;
        while (digitAt(p)) ++p;
        n.fracPart = v.substr(b, p - b);
    }
    // Digits on one side of the point are enough, so "5." and ".5" are numbers. A lone sign or
    // point is not, and `end` then still equals the start index.
    if (n.intPart.empty() && n.fracPart.empty()) return n;
    n.found = true;
    n.end = p;
    if (p < s.size() && (s[p] == 'E' || s[p] == 'e' || s[p] == 'D' || s[p] == 'd')) {
        // The exponent is tried with an index of its own. If no digit follows the letter, `end`
        // stays in front of it: "3dogs" reads as 3 and stops at the "d", and "12e+" reads as 12.
        std::size_t q = p + 1;
        bool eneg = false;
        if (q < s.size() && (s[q] == '+' || s[q] == '-')) {
            eneg = s[q] == '-';
            ++q;
        }
        b = q;
        while (digitAt(q)) ++q;
        if (q > b) {
            n.hasExp = true;
            n.expNegative = eneg;
            n.expPart = v.substr(b, q - b);
            n.end = q;
        }
    }
    return n;
}

}  // namespace

bool belowDoubleRange(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    // The place of the first nonzero digit: 0 for the units, negative after the point.
    long long place = 0;
    bool nonZero = false, afterPoint = false;
    long long intDigits = 0, leadingFracZeros = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '.') {
            afterPoint = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (!afterPoint) {
            // Leading zeros do not count, so "007" has one integer digit.
            if (nonZero || c != '0') ++intDigits;
            if (c != '0') nonZero = true;
        } else if (!nonZero) {
            if (c != '0') {
                nonZero = true;
                // Two zeros behind the point put the 1 of "0.001" at place -3.
                place = -(leadingFracZeros + 1);
            } else {
                ++leadingFracZeros;
            }
        }
    }
    // Zeros alone have no first digit to place; their value is zero whatever the exponent.
    if (!nonZero) return true;
    // Digits before the point decide the place: four of them, as in "1000", put the first at place
    // 3.
    if (intDigits > 0) place = intDigits - 1;
    long long exponent = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
        // The exponent stops growing once it has reached 1000000000, so a very long row of digits
        // cannot overflow it; its sign still decides the result.
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i)
            if (exponent < 1000000000LL) exponent = exponent * 10 + (t[i] - '0');
        if (negative) exponent = -exponent;
    }
    // The sign of the decimal exponent is enough because the text is already known to lie outside
    // the range: a Double covers the values around 1, so a number out of range and below 1 can
    // only be too small.
    return place + exponent < 0;
}

namespace {

// The value of a scanned number; `ok` false when it overflows a Double. The number is read
// as "<int>.<frac>[e[-]<exp>]" (missing parts 0, leading zeros of the exponent dropped).
double scanValue(const NumberScan& n, bool& ok) {
    ok = true;
    std::string_view ed;
    if (n.hasExp) {
        ed = n.expPart;
        // Drops leading zeros but leaves at least one digit: "007" gives "7" and "000" gives "0".
        // scanNumber sets hasExp only with a nonempty expPart, so size() - 1 cannot wrap around.
        ed.remove_prefix(std::min(ed.find_first_not_of('0'), ed.size() - 1));
        if (ed.size() > 6) ed = "999999";  // far beyond the range either way
    }
    const std::string_view ip = n.intPart.empty() ? std::string_view("0") : n.intPart;
    const std::string_view fp = n.fracPart.empty() ? std::string_view("0") : n.fracPart;
    // The exact length of the text put together below. It sizes the buffer and marks the end for
    // from_chars, so a change to what is written must change this sum too.
    const std::size_t len = ip.size() + 1 + fp.size() + (n.hasExp ? 1 + (n.expNegative ? 1 : 0) + ed.size() : 0);
    // Numbers of usual length are put together on the stack; longer ones take the string `big`.
    char small[96];
    std::string big;
    char* t = small;
    if (len > sizeof small) {
        big.resize(len);
        t = big.data();
    }
    char* w = t;
    auto put = [&w](std::string_view x) {
        std::memcpy(w, x.data(), x.size());
        w += x.size();
    };
    // The sign is left out of the text and applied on return, since from_chars accepts no leading
    // "+". An empty part is written as "0", so ".5" is parsed as "0.5".
    put(ip);
    *w++ = '.';
    put(fp);
    if (n.hasExp) {
        *w++ = 'e';
        if (n.expNegative) *w++ = '-';
        put(ed);
    }
    double v = 0.0;
    auto r = std::from_chars(t, t + len, v, std::chars_format::general);
    // from_chars reports the same error for both ends of the range and leaves `v` as it was, so
    // the value has to be set here.
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow or underflow: tell them apart by the magnitude's decimal exponent.
        if (belowDoubleRange(std::string_view(t, len))) {
            v = 0.0;
        } else {
            // Too large: the caller gets an infinity together with `ok` false. IsNumeric rejects
            // such a text, while Val hands the infinity on.
            ok = false;
            v = std::numeric_limits<double>::infinity();
        }
    }
    return n.negative ? -v : v;
}

// ---- Format patterns -------------------------------------------------------

enum class Tok { Lit, Int, Frac, Point, Exp, ExpDigit };

struct Token {
    Tok kind;
    char ch = 0;  // '0' or '#' for digits
    // The characters to copy; filled for Lit tokens only.
    std::string text;
};

struct NumPattern {
    std::vector<Token> toks;
    // Counts of placeholders and of digits that must be shown. "#,##0.00" gives nInt 4, intMin 1,
    // nFrac 2 and fracMin 2; expMin counts the "0" characters of the exponent.
    int nInt = 0, intMin = 0, nFrac = 0, fracMin = 0, expMin = 0;
    bool hasPoint = false, hasExp = false, expSignAlways = false, grouping = false, percent = false;
    int scale = 0;         // thousands scaling commas
    bool textChars = false;  // "@", "&" present
    // A "0" or "#" occurs somewhere, the exponent included. Format then treats the pattern as a
    // number pattern even if it also holds "@" or "&".
    bool digitChars = false;
};

NumPattern parsePattern(const std::string& p) {
    NumPattern np;
    // The phase only moves forward, from integer part to decimals to exponent, and decides which
    // kind of token a "0" or "#" becomes. A second "." finds the phase changed and ends up as a
    // literal.
    enum { IntPh, FracPh, ExpPh } phase = IntPh;
    bool sawDigit = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '"') {
            std::size_t j = p.find('"', i + 1);
            // A quote that is not closed takes the rest of the pattern as literal text.
            if (j == std::string::npos) j = p.size();
            np.toks.push_back({Tok::Lit, 0, p.substr(i + 1, j - i - 1)});
            i = j;
        } else if (c == '\\') {
            // The character after the backslash is consumed here, so it cannot act as a
            // placeholder. A backslash at the very end adds nothing.
            if (i + 1 < p.size()) np.toks.push_back({Tok::Lit, 0, std::string(1, p[++i])});
        } else if (c == '0' || c == '#') {
            sawDigit = true;
            np.digitChars = true;
            if (phase == IntPh) {
                np.toks.push_back({Tok::Int, c, {}});
                ++np.nInt;
            } else if (phase == FracPh) {
                np.toks.push_back({Tok::Frac, c, {}});
                ++np.nFrac;
            } else {
                np.toks.push_back({Tok::ExpDigit, c, {}});
                if (c == '0') ++np.expMin;
            }
        } else if (c == '.' && phase == IntPh) {
            np.toks.push_back({Tok::Point, 0, {}});
            np.hasPoint = true;
            phase = FracPh;
        } else if (c == ',' && phase == IntPh && sawDigit) {
            // A run of commas is judged by what follows it. Before another digit placeholder it
            // switches grouping on; otherwise each comma divides by a thousand, so "0,," shows
            // 1234567 as "1". A comma before the first placeholder is copied as a literal.
            std::size_t j = i;
            while (j < p.size() && p[j] == ',') ++j;
            if (j < p.size() && (p[j] == '0' || p[j] == '#')) {
                np.grouping = true;
            } else {
                np.scale += static_cast<int>(j - i);
            }
            i = j - 1;
        } else if ((c == 'E' || c == 'e') && phase != ExpPh && sawDigit && i + 2 < p.size() &&
                   (p[i + 1] == '+' || p[i + 1] == '-') && (p[i + 2] == '0' || p[i + 2] == '#')) {
            np.toks.push_back({Tok::Exp, c, {}});
            np.hasExp = true;
            np.expSignAlways = p[i + 1] == '+';
            phase = ExpPh;
            // Steps over the sign, already noted in expSignAlways; the placeholders behind it are
            // then read as ExpDigit.
            ++i;
        } else if (c == '%') {
            np.percent = true;
            np.toks.push_back({Tok::Lit, 0, "%"});
        } else {
            if (c == '@' || c == '&') np.textChars = true;
            np.toks.push_back({Tok::Lit, 0, std::string(1, c)});
        }
    }
    // Minimum digits: integer part from the first "0" on; decimals up to the last "0".
    int k = 0;
    for (const auto& t : np.toks)
        if (t.kind == Tok::Int) {
            // Everything from the first "0" rightwards must show, "#" included: in "#0#" the "0"
            // is second of three, so intMin is 2.
            if (t.ch == '0' && np.intMin == 0) np.intMin = np.nInt - k;
            ++k;
        }
    k = 0;
    for (const auto& t : np.toks)
        if (t.kind == Tok::Frac) {
            ++k;
            if (t.ch == '0') np.fracMin = k;
        }
    return np;
}

std::string groupDigits(const std::string& s) {
    std::string out;
    int n = static_cast<int>(s.size());
    for (int i = 0; i < n; ++i) {
        out += s[static_cast<std::size_t>(i)];
        // Digits still to come. A comma follows when they form whole groups of three, so "1234567"
        // gets its first comma after the 1, with six left.
        int left = n - 1 - i;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    return out;
}

std::string formatNumber(double v, int sig, const NumPattern& np, bool autoSign) {
    // A value that is no finite number shows as such, never as a zero.
    if (!std::isfinite(v)) return generalText(v, sig, sig, true);
    // Decimals are rounded from these decimal digits, not from the binary value. 1.005 is stored
    // slightly below 1.005, yet gives the digits "1005", so "0.00" shows "1.01".
    Decimal d = toDecimal(v, sig);
    bool negative = d.negative;
    // The sign is put aside so that the digits are laid out for the magnitude, and comes back at
    // the end if autoSign allows.
    d.negative = false;
    // Percent and thousands scaling move the point instead of calculating, which adds no binary
    // error: 0.125 under "0%" becomes 12.5 and shows as "13%". Zero keeps its fixed form with
    // point 0.
    if (np.percent && !d.isZero()) d.point += 2;
    if (np.scale > 0 && !d.isZero()) d.point -= 3 * np.scale;

    std::string expText;
    if (np.hasExp) {
        int k = np.nInt;
        int e = 0;
        if (!d.isZero()) {
            // Moves the point so that as many digits stand before it as the pattern has integer
            // placeholders, and puts the difference into the exponent: 12345 under "0.00E+00" has
            // point 5, so e is 4 and the mantissa 1.2345.
            e = d.point - k;
            d.point = k;
            roundDecimals(d, np.nFrac);
            // Rounding carried into a new digit, so the exponent takes it over: 99999 under
            // "0.00E+00" goes from 9.9999 to 10.00 and is shown as "1.00E+05".
            if (!d.isZero() && d.point > k) {
                e += d.point - k;
                d.point = k;
            }
        }
        std::string ed = std::to_string(std::abs(e));
        int minDigits = std::max(np.expMin, 1);
        if (static_cast<int>(ed.size()) < minDigits) ed.insert(0, static_cast<std::size_t>(minDigits) - ed.size(), '0');
        expText = std::string(e < 0 ? "-" : (np.expSignAlways ? "+" : "")) + ed;
    } else {
        roundDecimals(d, np.nFrac);
    }

    std::string is = intDigits(d);
    // A value below 1 has no integer digits, so this padding produces the 0 of "0.50". Under
    // "#.##" nothing is added and 0.5 shows as ".5". Padding precedes grouping, so the added zeros
    // are grouped too.
    if (static_cast<int>(is.size()) < np.intMin) is.insert(0, static_cast<std::size_t>(np.intMin) - is.size(), '0');
    if (np.grouping) is = groupDigits(is);
    // Decimals beyond the last "0" of the pattern lose their trailing zeros: 1.5 under "0.0##"
    // gives "500" here and keeps only "5".
    std::string fs = fracDigits(d, np.nFrac);
    while (static_cast<int>(fs.size()) > np.fracMin && fs.back() == '0') fs.pop_back();

    std::string out;
    int intSeen = 0, fracSeen = 0;
    long isLen = static_cast<long>(is.size());
    for (const auto& t : np.toks) {
        switch (t.kind) {
            case Tok::Lit: out += t.text; break;
            case Tok::Int:
                if (np.grouping) {
                    // The commas break the match between digits and placeholders, so the whole
                    // integer part goes out at the first one and the others write nothing.
                    if (intSeen == 0) out += is;
                } else {
                    // More digits than placeholders: the surplus goes out at the first one. 1234
                    // under "00" writes "12" here, then "3" and "4" at the two placeholders.
                    if (intSeen == 0 && isLen > np.nInt) out += is.substr(0, static_cast<std::size_t>(isLen - np.nInt));
                    // Digits are matched to placeholders from the right, so literals between them
                    // fall into place: 5551234 under "000-0000" gives "555-1234". A negative
                    // position is a "#" without a digit and writes nothing.
                    long pos = isLen - np.nInt + intSeen;
                    if (pos >= 0) out += is[static_cast<std::size_t>(pos)];
                }
                ++intSeen;
                break;
            case Tok::Point:
                // Without an integer placeholder the integer digits have no token of their own and
                // go out before the point: 12.5 under ".00" gives "12.50".
                if (np.nInt == 0) out += is;
                out += '.';
                break;
            case Tok::Frac:
                if (fracSeen < static_cast<int>(fs.size())) out += fs[static_cast<std::size_t>(fracSeen)];
                ++fracSeen;
                break;
            case Tok::Exp:
                out += t.ch == 'e' ? 'e' : 'E';
                out += expText;
                break;
            case Tok::ExpDigit: break;  // written with the exponent
        }
    }
    // The minus goes in front of the whole text, literals included: -5 under "$0.00" gives
    // "-$5.00".
    if (negative && autoSign) out = "-" + out;
    return out;
}

// Text placeholders: "@" a character or a blank, "&" a character or nothing,
// "!" fill from the left, "<" lower case, ">" upper case.
std::string formatText(const std::string& s, const std::string& p) {
    bool leftToRight = false, lower = false, upper = false;
    int holders = 0;
    for (char c : p) {
        // These three switches count wherever they stand in the pattern, which is why it is read
        // once before anything is filled in.
        if (c == '!') leftToRight = true;
        else if (c == '<') lower = true;
        else if (c == '>') upper = true;
        else if (c == '@' || c == '&') ++holders;
    }
    std::string src = lower ? LCase(s) : upper ? UCase(s) : s;
    if (holders == 0) return src;
    int n = static_cast<int>(src.size());
    // One entry per placeholder, in pattern order. An entry left empty is what "@" turns into a
    // blank and "&" into nothing.
    std::vector<std::string> fill(static_cast<std::size_t>(holders));
    if (leftToRight) {
        for (int i = 0; i < holders; ++i)
            if (i < n) fill[static_cast<std::size_t>(i)] = std::string(1, src[static_cast<std::size_t>(i)]);
        // Text longer than its placeholders is not cut; the last one takes the rest: "abcd" under
        // "!@@" fills "a" and "bcd".
        if (n > holders) fill[static_cast<std::size_t>(holders - 1)] += src.substr(static_cast<std::size_t>(holders));
    } else {
        // Filling from the right: a short text leaves the first placeholders empty, so "ab" under
        // "@@@" gives " ab".
        int extra = n - holders;
        for (int i = 0; i < holders; ++i) {
            int j = extra + i;
            if (j >= 0) fill[static_cast<std::size_t>(i)] = std::string(1, src[static_cast<std::size_t>(j)]);
        }
        // The first placeholder takes the surplus as well as its own character: "abcd" under "@@"
        // fills "abc" and "d".
        if (extra > 0) fill[0] = src.substr(0, static_cast<std::size_t>(extra + 1));
    }
    std::string out;
    int k = 0;
    for (char c : p) {
        if (c == '!' || c == '<' || c == '>') continue;
        if (c == '@' || c == '&') {
            const std::string& f = fill[static_cast<std::size_t>(k++)];
            out += f.empty() ? (c == '@' ? " " : "") : f;
        } else {
            out += c;
        }
    }
    return out;
}

std::vector<std::string> splitSections(const std::string& p) {
    // Starts with one section, so even an empty pattern yields secs[0], which Format reads without
    // a check.
    std::vector<std::string> secs(1);
    bool quoted = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        char c = p[i];
        if (c == '"') quoted = !quoted;
        // Backslashes and quotes are kept in the section because parsePattern interprets them
        // again; here they only keep a ";" from splitting.
        if (c == '\\' && i + 1 < p.size()) {
            secs.back() += c;
            secs.back() += p[++i];
            continue;
        }
        if (c == ';' && !quoted) secs.emplace_back();
        else secs.back() += c;
    }
    return secs;
}

std::string namedPattern(const std::string& p) {
    std::string l = LCase(Trim(p));
    if (l == "fixed") return "0.00";
    if (l == "standard") return "#,##0.00";
    if (l == "percent") return "0.00%";
    if (l == "scientific") return "0.00E+00";
    // "General Number" is not translated here; it passes through and preparedPattern recognises
    // it.
    return p;
}

}  // namespace

// ---- NumText ---------------------------------------------------------------

bool NumText::isNumeric() const { return kind_ != Kind::Text || IsNumeric(text_); }

double NumText::number() const { return kind_ == Kind::Text ? Val(text_) : num_; }

std::string NumText::text() const {
    switch (kind_) {
        case Kind::Text: return text_;
        // Goes back to float to reach the 7-digit CStr. Printed as a Double, 0.1f would show as
        // "0.100000001490116".
        case Kind::Single: return CStr(static_cast<float>(num_));
        // Whole numbers are written out in full, where the Double form would switch to an exponent
        // from 1E15. They are held in a Double, so they are exact up to 2^53.
        case Kind::Integer: return CStr(static_cast<long long>(num_));
        case Kind::Double: break;
    }
    return CStr(num_);
}

// ---- Number texts ----------------------------------------------------------

std::string CStr(double v) { return generalText(v, 15, 15, true); }
std::string CStr(float v) { return generalText(static_cast<double>(v), 7, 7, true); }
std::string printDigits(double v) { return generalText(v, 15, 15, false); }
std::string printDigits(float v) { return generalText(static_cast<double>(v), 7, 7, false); }

std::string Str(double v) {
    std::string d = printDigits(v);
    // generalText returns at least one character for every value, so d[0] exists.
    return d[0] == '-' ? d : " " + d;
}

std::string displayNumber(double v) { return Str(v) + " "; }
std::string displayNumber(float v) {
    std::string d = printDigits(v);
    return (d[0] == '-' ? d : " " + d) + " ";
}

ValReading readVal(const std::string& s) {
    ValReading r;
    std::size_t i = 0;
    while (i < s.size() && (isBlank(s[i]) || s[i] == '\n' || s[i] == '\r')) ++i;
    NumberScan n = scanNumber(s, i);
    // The defaults stand for "no number": not found, value 0, finite still true.
    if (!n.found) return r;
    r.found = true;
    r.value = scanValue(n, r.finite);
    std::size_t j = n.end;
    while (j < s.size() && isBlank(s[j])) ++j;
    // Blanks and tabs may follow the number; a line end or any other character makes the reading
    // not whole.
    r.whole = j == s.size();
    return r;
}

double Val(const std::string& s) {
    const ValReading r = readVal(s);
    return r.found ? r.value : 0.0;
}

bool IsNumeric(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && isBlank(s[i])) ++i;
    NumberScan n = scanNumber(s, i);
    if (!n.found) return false;
    std::size_t j = n.end;
    while (j < s.size() && isBlank(s[j])) ++j;
    if (j != s.size()) return false;
    // The text has the right shape; the conversion is run for its range check alone, so "1e999" is
    // not numeric.
    bool ok = true;
    scanValue(n, ok);
    return ok;
}

namespace {

// A pattern as Format reads it: its named form, its sections and each section parsed. The
// last few patterns of a thread are kept (a table formats many numbers with a few patterns).
struct PreparedPattern {
    // The key of the lookup, compared exactly: patterns that differ in case or blanks are kept
    // separately.
    std::string in;       // the pattern as given
    std::string pattern;  // namedPattern(in)
    bool anyText = false;  // '@' or '&' in it
    bool general = false;  // empty or "General Number"
    std::vector<std::string> secs;
    // Runs parallel to `secs`: Format uses one index for both.
    std::vector<NumPattern> parsed;  // parsePattern(secs[i])
};

// The reference points into this thread's list, and a later call may move or replace the entry.
// Use it only until the next call on the same thread, as Format does.
const PreparedPattern& preparedPattern(const std::string& in) {
    constexpr std::size_t kKept = 16;
    thread_local std::vector<PreparedPattern> kept;
    thread_local std::size_t next = 0;
    for (const PreparedPattern& k : kept)
        if (k.in == in) return k;
    // Built completely outside the list, so an exception while parsing cannot leave a half-filled
    // entry behind.
    PreparedPattern made;
    made.in = in;
    made.pattern = namedPattern(in);
    for (char c : made.pattern)
        if (c == '@' || c == '&') made.anyText = true;
    made.general = made.pattern.empty() || LCase(Trim(made.pattern)) == "general number";
    made.secs = splitSections(made.pattern);
    for (const std::string& sec : made.secs) made.parsed.push_back(parsePattern(sec));
    if (kept.size() < kKept) {
        kept.push_back(std::move(made));
        return kept.back();
    }
    // Once the list is full the slots are reused in turn, so the entry made longest ago gives way,
    // however often it was used.
    PreparedPattern& slot = kept[next];
    next = (next + 1) % kKept;
    slot = std::move(made);
    return slot;
}

}  // namespace

std::string Format(const NumText& v, const std::string& patternIn) {
    const PreparedPattern& pp = preparedPattern(patternIn);
    // Text that is not a number goes through the placeholders of the first section, or comes back
    // unchanged when the pattern has no "@" or "&".
    if (!v.isNumeric()) return pp.anyText ? formatText(v.text(), pp.secs[0]) : v.text();
    double x = v.number();
    // A numeric text is rewritten from its value, so "1.50" gives "1.5".
    if (pp.general) return v.isText() ? CStr(x) : v.text();
    int sig = v.isSingle() ? 7 : 15;
    std::size_t at = 0;
    bool autoSign = true;
    // A negative number with a section of its own gets no automatic minus, since that section
    // shows the sign in its own way: -5 under "0;(0)" gives "(5)". An empty second section is
    // passed over, and the first one is used with the minus.
    if (x < 0 && pp.secs.size() >= 2 && !pp.secs[1].empty()) {
        at = 1;
        autoSign = false;
    } else if (x == 0 && pp.secs.size() >= 3 && !pp.secs[2].empty()) {
        at = 2;
    }
    const NumPattern& np = pp.parsed[at];
    // Only text placeholders and no digits: the number's plain text is laid out as text.
    if (!np.digitChars && np.textChars) {
        std::string t = v.isText() ? CStr(x) : v.text();
        return formatText(t, pp.secs[at]);
    }
    return formatNumber(x, sig, np, autoSign);
}

double roundHalfEven(double v, int digits) {
    if (!std::isfinite(v)) return v;
    if (digits < 0) digits = 0;
    // As in Format, halves are judged on 15 decimal digits: 2.675 to 2 decimals is a true half
    // here and goes to the even 2.68, although its binary value lies slightly below.
    Decimal d = toDecimal(v, 15);
    roundDecimals(d, digits, true);
    // Returns a plain zero, so -0.4 rounded to a whole number does not become -0.0.
    if (d.isZero()) return 0.0;
    // The decimal digits go back through from_chars, which gives the nearest Double: 2.68 is read
    // from "0.268e1".
    std::string t = "0." + d.digits + "e" + std::to_string(d.point);
    double r = 0.0;
    std::from_chars(t.data(), t.data() + t.size(), r, std::chars_format::general);
    return d.negative ? -r : r;
}

std::int16_t CInt(double v) {
    if (std::isnan(v)) return 0;
    // Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
    // 4.
    double r = std::nearbyint(v);
    // The limits are checked before the cast, because converting an out-of-range double to an
    // integer type is undefined.
    if (r > 32767.0) return 32767;
    if (r < -32768.0) return -32768;
    return static_cast<std::int16_t>(r);
}

std::int32_t CLng(double v) {
    if (std::isnan(v)) return 0;
    double r = std::nearbyint(v);
    if (r > 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r < -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// ---- Text helpers ----------------------------------------------------------

std::string LTrim(const std::string& s) {
    std::size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}
std::string RTrim(const std::string& s) {
    std::size_t i = s.find_last_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(0, i + 1);
}
std::string Trim(const std::string& s) { return LTrim(RTrim(s)); }

// Changes a to z only, independent of the locale; bytes outside ASCII stay as they are.
std::string UCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return r;
}
std::string LCase(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

// A negative count cast to size_t would be huge, so zero and below give an empty text.
std::string Space(int n) { return n > 0 ? std::string(static_cast<std::size_t>(n), ' ') : std::string(); }
std::string String(int n, char c) { return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string(); }

std::string Left(const std::string& s, long n) {
    if (n <= 0) return "";
    return s.substr(0, std::min<std::size_t>(s.size(), static_cast<std::size_t>(n)));
}
std::string Right(const std::string& s, long n) {
    if (n <= 0) return "";
    std::size_t k = std::min<std::size_t>(s.size(), static_cast<std::size_t>(n));
    return s.substr(s.size() - k);
}
std::string Mid(const std::string& s, long start, long length) {
    if (start < 1) start = 1;
    std::size_t b = static_cast<std::size_t>(start - 1);
    // substr throws when the start lies past the end; a length that is too long is simply cut.
    if (b >= s.size()) return "";
    if (length < 0) return s.substr(b);
    return s.substr(b, static_cast<std::size_t>(length));
}
long InStr(long start, const std::string& s, const std::string& find) {
    if (start < 1) start = 1;
    // Tested before the empty search text, so an empty `s` gives 0 even when `find` is empty too.
    if (static_cast<std::size_t>(start) > s.size()) return 0;
    if (find.empty()) return start;
    std::size_t p = s.find(find, static_cast<std::size_t>(start - 1));
    return p == std::string::npos ? 0 : static_cast<long>(p) + 1;
}
std::string Replace(const std::string& s, const std::string& find, const std::string& with) {
    // An empty search text would match at every position without moving on, and the loop below
    // would not end.
    if (find.empty()) return s;
    std::string out;
    std::size_t i = 0;
    while (true) {
        std::size_t p = s.find(find, i);
        if (p == std::string::npos) break;
        out += s.substr(i, p - i) + with;
        // Continues behind the match, so inserted text is not searched again and matches do not
        // overlap: "aaa" with "aa" replaced by "b" gives "ba".
        i = p + find.size();
    }
    return out + s.substr(i);
}

// ---- Print lines -----------------------------------------------------------

int PrintLine::column() const {
    // Only the text behind the last line feed counts, so the line end that tab() inserts starts
    // the columns again at 1.
    std::size_t nl = line_.rfind('\n');
    std::size_t len = nl == std::string::npos ? line_.size() : line_.size() - nl - 1;
    return static_cast<int>(len) + 1;
}

PrintLine& PrintLine::text(const std::string& s) {
    line_ += s;
    return *this;
}
PrintLine& PrintLine::number(double v) { return text(displayNumber(v)); }
PrintLine& PrintLine::number(float v) { return text(displayNumber(v)); }

PrintLine& PrintLine::zone() {
    int col = column();
    // Column 14 leads to 15 with one blank, while column 15, already a zone start, leads to 29
    // with fourteen.
    int next = ((col - 1) / kZoneWidth + 1) * kZoneWidth + 1;
    line_.append(static_cast<std::size_t>(next - col), ' ');
    return *this;
}

PrintLine& PrintLine::tab(int columnWanted) {
    if (columnWanted < 1) columnWanted = 1;
    int col = column();
    // Being exactly at the wanted column is not past it: nothing is added and the line goes on.
    if (col > columnWanted) {
        line_ += "\r\n";
        col = 1;
    }
    line_.append(static_cast<std::size_t>(columnWanted - col), ' ');
    return *this;
}

// ---- Quoted fields -----------------------------------------------------------

std::string quoted(const std::string& text) {
    std::string out(1, '"');
    out += text;
    out += '"';
    return out;
}

std::string writeFields(std::initializer_list<NumText> fields) {
    std::string out;
    bool first = true;
    for (const NumText& f : fields) {
        if (!first) out += ',';
        first = false;
        // The kind decides, not the content: a text such as "12" is quoted although it reads as a
        // number.
        out += f.isText() ? quoted(f.text()) : f.text();
    }
    return out;
}

// Takes one line end at most, with CR LF counting as one, so an empty line that follows is still
// read as a line of its own.
void FieldReader::skipLineEnd() {
    if (pos_ < s_.size() && s_[pos_] == '\r') {
        ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
    } else if (pos_ < s_.size() && s_[pos_] == '\n') {
        ++pos_;
    }
}

bool FieldReader::field(std::string& out) {
    // At the end `out` keeps its old content; callers have to look at the result.
    if (eof()) return false;
    while (pos_ < s_.size() && isBlank(s_[pos_])) ++pos_;
    out.clear();
    if (pos_ < s_.size() && s_[pos_] == '"') {
        std::size_t close = s_.find('"', pos_ + 1);
        // Without a closing quote the field takes the rest of the text, line ends included.
        if (close == std::string::npos) close = s_.size();
        out = s_.substr(pos_ + 1, close - pos_ - 1);
        // The bound is needed when no closing quote was found, since `close` is then already the
        // size.
        pos_ = std::min(close + 1, s_.size());
        while (pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != '\r' && s_[pos_] != '\n') ++pos_;
    } else {
        std::size_t end = s_.find_first_of(",\r\n", pos_);
        if (end == std::string::npos) end = s_.size();
        // Blanks behind an unquoted field stay part of it; only those in front were skipped.
        out = s_.substr(pos_, end - pos_);
        pos_ = end;
    }
    // One separator is consumed, a comma or a line end. After "a," a line end yields one more,
    // empty field, but the end of the text yields none.
    if (pos_ < s_.size() && s_[pos_] == ',') ++pos_;
    else skipLineEnd();
    return true;
}

bool FieldReader::line(std::string& out) {
    if (eof()) return false;
    // Reads from the current position, so after a call to field() it returns what is left of that
    // line.
    std::size_t end = s_.find_first_of("\r\n", pos_);
    if (end == std::string::npos) end = s_.size();
    out = s_.substr(pos_, end - pos_);
    pos_ = end;
    skipLineEnd();
    return true;
}

bool FieldReader::number(double& out) {
    std::string f;
    if (!field(f)) return false;
    // A field without a leading number gives 0 and still counts as read; false means only that the
    // text had ended.
    out = Val(f);
    return true;
}

std::string lineFeedEnds(const std::string& s) {
    std::string o;
    o.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            o += '\n';
            // Skips the LF of a CR LF pair, so that the pair gives one line feed and not two.
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
        } else {
            o += s[i];
        }
    }
    return o;
}

}  // namespace vb
