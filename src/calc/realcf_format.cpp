// realcf_format.cpp - digit patterns, aligned numbers and word reading of the listings.
#include "calc/realcf_format.h"

#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "calc/realcf_errors.h"
#include "core/numberscan.h"
#include "platform/vbtext.h"

namespace calcfmt {

namespace {

// Turns numbers into listing text and reads numbers back out of text. A digit pattern is split
// into prefix, placeholder body and suffix, fixedDigits rounds the value, and formatPattern joins
// the parts; patterns with an exponent go through formatExponent instead. The aligned forms pad
// that result to the pattern's decimal-point column and fall back to an exponent pattern when the
// value does not fit. The append functions at the end try the header's inline writers first and
// call the general functions when those return 0. The state kept between calls is a per-thread
// cache of parsed patterns.
bool isPlaceholder(char c) { return c == '#' || c == '0' || c == '.'; }

// Value rounded half away from zero to `dec` decimals, as text with exactly dec decimals.
std::string fixedDigits(double a, int dec) {
    double scale = std::pow(10.0, dec);
    // std::round takes an exact half away from zero, where "%.2f" alone would go to the even
    // digit: 0.125 to 2 decimals is n = 13, so 0.13 and not 0.12.
    const double n = std::round(a * scale);
    double r = n / scale;
    // The digits of n with the point put in: the text "%.*f" gives for r, since below 1e15 the
    // error of n / 10^dec stays far under half a unit of the last decimal (and n is exact).
    if (dec >= 0 && dec <= 9 && n >= 0 && n < 1e15 && !std::signbit(n)) {
        char d[32];
        int len = 0;
        char rev[32];
        // Digits come out lowest first, and the end test follows the write so that n = 0 still
        // gives one digit.
        for (unsigned long long u = static_cast<unsigned long long>(n);; u /= 10) {
            rev[len++] = static_cast<char>('0' + u % 10);
            if (u < 10) break;
        }
        for (int i = 0; i < len; ++i) d[i] = rev[len - 1 - i];
        std::string t;
        if (dec == 0) return std::string(d, static_cast<std::size_t>(len));
        // Zeros in front keep one digit before the point: n = 5 with dec = 3 becomes "0005", then
        // "0.005".
        if (len <= dec) {
            t.assign(static_cast<std::size_t>(dec + 1 - len), '0');
            t.append(d, static_cast<std::size_t>(len));
        } else {
            t.assign(d, static_cast<std::size_t>(len));
        }
        t.insert(t.size() - static_cast<std::size_t>(dec), 1, '.');
        return t;
    }
    // Taken for NaN, infinities, 1e15 and above, and more than 9 decimals. The largest double has
    // 309 integer digits, which fits here with some 200 decimals.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", dec, r);
    return buf;
}

std::string formatExponent(double v, const std::string& pattern) {
    // mantissa pattern before 'E', exponent part after it ("E+0", "E-0#", "E+00").
    std::size_t e = pattern.find_first_of("Ee");
    std::string mp = pattern.substr(0, e);
    std::string ep = pattern.substr(e + 1);
    bool alwaysSign = !ep.empty() && ep[0] == '+';
    std::string edig = ep.empty() ? "" : ep.substr(1);
    int minExpDigits = 0;
    for (char c : edig) if (c == '0') ++minExpDigits;
    std::size_t dot = mp.find('.');
    int fracAll = dot == std::string::npos ? 0 : static_cast<int>(mp.size() - dot - 1);
    int fracReq = 0;
    if (dot != std::string::npos)
        for (std::size_t i = dot + 1; i < mp.size(); ++i) if (mp[i] == '0') ++fracReq;
    double a = std::fabs(v);
    int ex = 0;
    // Zero stays out of log10, which would give minus infinity, and is written with exponent 0.
    if (a > 0) {
        ex = static_cast<int>(std::floor(std::log10(a)));
        double m = a / std::pow(10.0, ex);
        double mr = std::round(m * std::pow(10.0, fracAll)) / std::pow(10.0, fracAll);
        // Rounding can carry the mantissa to 10: 9.9996 with three decimals rounds to 10.000, so
        // the exponent goes up by one and the mantissa 0.99996 is then written as "1.000".
        if (mr >= 10.0) { ++ex; }
    }
    double m = a > 0 ? a / std::pow(10.0, ex) : 0.0;
    std::string ms = fixedDigits(m, fracAll);
    // Decimals given as '#' lose their trailing zeros but the point stays: 2 with "0.###E+0" gives
    // "2.E+0".
    if (fracAll > fracReq) {
        std::size_t d = ms.find('.');
        std::size_t keep = d + 1 + fracReq;
        while (ms.size() > keep && ms.back() == '0') ms.pop_back();
    }
    std::string es = std::to_string(std::abs(ex));
    while (static_cast<int>(es.size()) < minExpDigits) es = "0" + es;
    std::string sign = ex < 0 ? "-" : (alwaysSign ? "+" : "");
    return (v < 0 ? "-" : "") + ms + std::string(1, pattern[e]) + sign + es;
}

}  // namespace

namespace {

// The parts of a digit pattern without an exponent: prefix, placeholder body, suffix.
struct DigitPattern {
    std::string prefix, suffix;
    bool exponent = false, hasDot = false, literal = false;
    // fracAll counts every decimal place, fracReq and intReq just the '0' places, whose digits
    // show even when zero: "#0.000000" gives 6, 6 and 1.
    int fracAll = 0, fracReq = 0, intReq = 0;
};

DigitPattern parsePattern(const std::string& pattern) {
    DigitPattern d;
    // An 'E' or 'e' counts as an exponent mark only after a '#' or '0', so a letter in the prefix
    // does not make the pattern exponential.
    d.exponent = pattern.find_first_of("Ee") != std::string::npos &&
                 pattern.find_first_of("#0") < pattern.find_first_of("Ee");
    if (d.exponent) return d;
    std::size_t first = 0;
    while (first < pattern.size() && !isPlaceholder(pattern[first])) ++first;
    if (first == pattern.size()) {
        d.literal = true;
        return d;
    }
    std::size_t last = first;
    while (last < pattern.size() && isPlaceholder(pattern[last])) ++last;
    d.prefix = pattern.substr(0, first);
    d.suffix = pattern.substr(last);
    const std::string body = pattern.substr(first, last - first);
    const std::size_t dot = body.find('.');
    d.hasDot = dot != std::string::npos;
    const std::string ip = d.hasDot ? body.substr(0, dot) : body;
    const std::string fp = d.hasDot ? body.substr(dot + 1) : "";
    d.fracAll = static_cast<int>(fp.size());
    for (char c : fp) if (c == '0') ++d.fracReq;
    for (char c : ip) if (c == '0') ++d.intReq;
    return d;
}

// The listings use a handful of patterns: each is taken apart once.
const DigitPattern& digitPattern(const std::string& pattern) {
    static thread_local std::vector<std::pair<std::string, DigitPattern>> cache;
    static thread_local std::size_t last = 0;
    if (last < cache.size() && cache[last].first == pattern) return cache[last].second;
    for (std::size_t i = 0; i < cache.size(); ++i)
        if (cache[i].first == pattern) {
            last = i;
            return cache[i].second;
        }
    if (cache.size() > 64) cache.clear();
    cache.emplace_back(pattern, parsePattern(pattern));
    last = cache.size() - 1;
    return cache.back().second;
}

}  // namespace

std::string formatPattern(double v, const std::string& pattern) {
    const DigitPattern& p = digitPattern(pattern);
    if (p.exponent) return formatExponent(v, pattern);
    if (p.literal) return pattern;
    const std::string digits = fixedDigits(std::fabs(v), p.fracAll);
    const std::size_t d = digits.find('.');
    // Integer and fraction digits as ranges of `digits`.
    std::size_t iEnd = d == std::string::npos ? digits.size() : d;
    std::size_t fBegin = d == std::string::npos ? digits.size() : d + 1;
    std::size_t fEnd = digits.size();
    while (static_cast<int>(fEnd - fBegin) > p.fracReq && fEnd > fBegin && digits[fEnd - 1] == '0') --fEnd;
    std::size_t iBegin = 0;
    if (iEnd == 1 && digits[0] == '0' && p.intReq == 0) iBegin = 1;  // a lone "0" is dropped
    const int iLen = static_cast<int>(iEnd - iBegin);
    // Missing integer digits become zeros: 7 with "000" has iLen = 1 and pad = 2, giving "007".
    const int pad = p.intReq > iLen ? p.intReq - iLen : 0;
    // The sign depends on the digits shown, so -0.001 with "0.00" is "0.00" and not "-0.00".
    bool nonzero = false;
    for (std::size_t i = iBegin; i < iEnd; ++i) if (digits[i] != '0') nonzero = true;
    for (std::size_t i = fBegin; i < fEnd; ++i) if (digits[i] != '0') nonzero = true;
    std::string s;
    s.reserve(p.prefix.size() + p.suffix.size() + digits.size() + static_cast<std::size_t>(pad) + 2);
    s += p.prefix;
    if (v < 0 && nonzero) s += '-';
    s.append(static_cast<std::size_t>(pad), '0');
    s.append(digits, iBegin, iEnd - iBegin);
    if (p.hasDot) {
        s += '.';
        s.append(digits, fBegin, fEnd - fBegin);
    }
    s += p.suffix;
    return s;
}

std::string rtrim(std::string s) { return vb::RTrim(s); }

static std::string alignedImpl(double v, const std::string& pattern, const std::string& efmt, bool eRange) {
    if (eRange) {
        double a = std::fabs(v);
        if (a != 0.0 && (a < 0.001 || a > 10000)) return formatPattern(v, efmt);
    }
    std::string s = formatPattern(v, pattern);
    // pf and ps are the 1-based columns of the point (0 without one); df and ds count the
    // characters from the point to the end. On "##.##", 1.5 has ps = 2 and ds = 2 against pf = 3
    // and df = 3, so it gets one blank on each side.
    long pf = static_cast<long>(pattern.find('.') == std::string::npos ? 0 : pattern.find('.') + 1);
    long df = static_cast<long>(pattern.size()) - pf + 1;
    long ps = static_cast<long>(s.find('.') == std::string::npos ? 0 : s.find('.') + 1);
    long ds = static_cast<long>(s.size()) - ps + 1;
    if (ps > pf) return formatPattern(v, efmt);
    std::string t = s;
    if (ds == 1 && !t.empty() && t.back() == '.') t.back() = ' ';
    if (df - ds > 0 && ds >= 1) t += std::string(static_cast<std::size_t>(df - ds), ' ');
    // A text that already fills the width loses its trailing blanks and gains a leading one if v
    // >= 0, so 12.34 on "##.##" comes out six characters wide.
    if (t.size() < pattern.size())
        t = std::string(pattern.size() - t.size(), ' ') + t;
    else
        t = v >= 0 ? " " + rtrim(t) : rtrim(t);
    // A shown value too small for the pattern goes to the exponent form. With a pattern of
    // placeholders, blanks and "|" alone the shown value has at most df - 1 decimals, so it is
    // 0 or at least 10^-(df - 1): the test cannot fire and the text need not be read back.
    if (pattern.find_first_not_of("#0. |") == std::string::npos) return t;
    double shown = leadingNumber(t);
    if (shown != 0.0 && std::fabs(shown) < std::pow(10.0, -(df + 3))) return formatPattern(v, efmt);
    return t;
}

std::string formatAligned(double v, const std::string& pattern) {
    return alignedImpl(v, pattern, "0.###E+0", false);
}

std::string formatAlignedE(double v, const std::string& pattern) {
    return alignedImpl(v, pattern, "0.0000E-0#", true);
}

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> w;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (!cur.empty()) w.push_back(cur), cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) w.push_back(cur);
    return w;
}

// The read-back of shown numbers takes what a number starts with, as the old number reading
// does: blanks before it, "d"/"D" exponents, and "2e" as 2.
constexpr core::NumberSyntax kLeadingSyntax{.leadingBlanks = true, .dExponent = true, .bareExponentEnds = true};

bool startsWithNumber(const std::string& s) { return core::scanNumber(s, kLeadingSyntax).has_value(); }

double leadingNumber(const std::string& s) {
    const auto n = core::scanNumber(s, kLeadingSyntax);
    if (!n) return 0.0;
    return core::numberValue(std::string_view(s).substr(n->begin, n->end - n->begin));
}

double uncertaintyOf(const std::string& s) {
    std::string t = s;
    std::size_t close = t.find(')');
    // Cutting at the first ')' comes before the search for '(', so 12.5(3) is read as "12.5(3" and
    // then "3". A text that starts with '(' has no value before it and gives 0.
    if (close != std::string::npos && close >= 1) t = t.substr(0, close);
    std::size_t open = t.find('(');
    if (open != std::string::npos && open >= 1 && open + 1 < t.size()) return leadingNumber(t.substr(open + 1));
    return 0.0;
}

int roundInt16(double v) {
    double r = std::nearbyint(v);
    // The test is written negated so that NaN, which fails both comparisons, also throws.
    if (!(r >= -32768 && r <= 32767)) throw RunFault("Overflow");
    return static_cast<int>(r);
}

void appendAligned(std::string& out, double v, const FixedPattern& p) {
    char b[kFastRoom];
    const int len = alignedInto(b, v, p);
    if (len == 0) out += formatAligned(v, p.text);
    else out.append(b, static_cast<std::size_t>(len));
}

void appendPattern(std::string& out, double v, const CountPattern& p) {
    char b[kFastRoom];
    const int len = patternInto(b, v, p);
    // Zero, negative, fractional and very large values come here; a zero with "####" gives an
    // empty text because its lone "0" is dropped.
    if (len == 0) out += formatPattern(v, p.text);
    else out.append(b, static_cast<std::size_t>(len));
}

void appendAlignedCount(std::string& out, double v) {
    char b[kFastRoom];
    const int len = alignedCountInto(b, v);
    // Without a point in the pattern the general form pads on the right and then trims, so 5 is "
    // 5" and not right-justified; the fast writer gives the same.
    if (len == 0) out += formatAligned(v, "####");
    else out.append(b, static_cast<std::size_t>(len));
}

}  // namespace calcfmt
