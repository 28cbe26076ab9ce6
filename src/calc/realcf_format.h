// realcf_format.h - number patterns of the calculation's listings: "#"/"0" digit
// patterns, the aligned form (decimal point on the pattern's column) and word/number reading.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace calcfmt {

// The value written with a digit pattern ("####", "#0.000000", "(####)", "|###", "0.###E+0").
std::string formatPattern(double v, const std::string& pattern);
// The value with its decimal point in the pattern's decimal-point column; exponent form
// "0.###E+0" when the integer part does not fit.
std::string formatAligned(double v, const std::string& pattern);
// Like formatAligned with "0.0000E-0#" as fall-back, also used below 0.001 (not 0) or above 10000.
std::string formatAlignedE(double v, const std::string& pattern);

// The text without its trailing blanks.
std::string rtrim(std::string s);
// Words of a line: trimmed, tabs as blanks, separated by runs of blanks.
std::vector<std::string> splitWords(const std::string& line);
// True when the text begins with a decimal number (blanks skipped).
bool startsWithNumber(const std::string& s);
// The leading decimal number of a text (0 when it does not begin with one).
double leadingNumber(const std::string& s);
// The number in parentheses after a value: 12.5(3) gives 3; no parentheses give 0.
double uncertaintyOf(const std::string& s);
// Round half to even to a 16-bit integer; throws ComputationAborted("Overflow") out of range.
int roundInt16(double v);

}  // namespace calcfmt

namespace calcfmt {

// Fast forms of the two functions for the patterns of the long listings (state vectors,
// cumulative state lists). Each appends the very text the general function gives and calls
// it outside the range where its own digits are exact.
//
// "#..#0.0..0" followed by blanks: `hashes` '#', one '0', the point, `decimals` '0'.
struct FixedPattern {
    const char* text;
    int hashes, decimals, blanks;
};
inline constexpr FixedPattern kComponent{"#0.000000", 1, 6, 0};
inline constexpr FixedPattern kComponentBlank{"#0.000000 ", 1, 6, 1};
inline constexpr FixedPattern kLevelEnergy{"######0.0000", 6, 4, 0};
inline constexpr FixedPattern kBasisMJ{"##0.0  ", 2, 1, 2};
// formatAligned(v, p.text) appended to `out`.
void appendAligned(std::string& out, double v, const FixedPattern& p);

// A count with a pattern "<prefix>#..#<suffix>" (no '0', no point): formatPattern.
struct CountPattern {
    const char* text;
    const char* prefix;
    const char* suffix;
};
inline constexpr CountPattern kCount{"####", "", ""};
inline constexpr CountPattern kCountBar{"|###", "|", ""};
inline constexpr CountPattern kCountParen{"(####)", "(", ")"};
inline constexpr CountPattern kCountBlank{"#### ", "", " "};
inline constexpr CountPattern kCountShortBlank{"### ", "", " "};
// formatPattern(v, p.text) appended to `out`.
void appendPattern(std::string& out, double v, const CountPattern& p);
// formatAligned(v, "####") appended to `out`.
void appendAlignedCount(std::string& out, double v);

// The same texts written into a buffer of at least kFastRoom characters: each returns the
// length written, or 0 where the general function has to make the text. Inline, so that
// the digit loops of a constant pattern are unrolled where they are used.
inline constexpr int kFastRoom = 64;
// "00".."99": two digits a step.
inline constexpr char kDigitPairs[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546474849"
    "5051525354555657585960616263646566676869707172737475767778798081828384858687888990919293949596979899";

// The general path rounds |v| 10^d half away from zero to a whole number n below 10^15,
// writes its digits with the point put in, a '-' before a non-zero negative value, then the
// blanks of the pattern; aligned, the text is padded on the left to the point's column, or,
// when it reaches that column exactly, loses its trailing blanks and gains a leading one if
// v >= 0. A sign and integer part wider than the pattern's goes to the exponent form.
[[gnu::always_inline]] inline int alignedInto(char* dst, double v, const FixedPattern& p) {
    constexpr double kScale[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    constexpr std::uint64_t kScaleInt[] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                           10000000ull, 100000000ull, 1000000000ull};
    const double x = std::fabs(v) * kScale[p.decimals];
    if (!(x < 1e15)) return 0;  // also NaN and infinities
    // Half away from zero: the whole part and one more when the rest (exact) is a half or more.
    std::uint64_t u = static_cast<std::uint64_t>(x);
    if (x - static_cast<double>(u) >= 0.5) ++u;
    if (u >= 1000000000000000ull) return 0;
    const std::uint64_t scale = kScaleInt[p.decimals];
    std::uint64_t ipart = u / scale, fpart = u - ipart * scale;
    int ilen = 1;
    for (std::uint64_t t = ipart; t >= 10; t /= 10) ++ilen;
    const bool minus = v < 0 && u != 0;
    const int ps = (minus ? 1 : 0) + ilen + 1, pf = p.hashes + 2;
    if (ps > pf) return 0;
    int len = 0;
    if (ps < pf)
        for (int k = ps; k < pf; ++k) dst[len++] = ' ';
    else if (v >= 0)
        dst[len++] = ' ';
    if (minus) dst[len++] = '-';
    for (int k = ilen - 1; k >= 0; --k) {
        dst[len + k] = static_cast<char>('0' + ipart % 10);
        ipart /= 10;
    }
    len += ilen;
    dst[len++] = '.';
    int k = p.decimals;
    for (; k >= 2; k -= 2) {
        const std::uint64_t r = fpart % 100;
        fpart /= 100;
        dst[len + k - 2] = kDigitPairs[2 * r];
        dst[len + k - 1] = kDigitPairs[2 * r + 1];
    }
    if (k == 1) dst[len] = static_cast<char>('0' + fpart);
    len += p.decimals;
    if (ps < pf)
        for (int k = 0; k < p.blanks; ++k) dst[len++] = ' ';
    return len;
}

// Whole numbers from 1 on: `before`, the digits, `after` (each at most a few characters).
[[gnu::always_inline]] inline int countInto(char* dst, double v, const char* before, const char* after) {
    if (!(v >= 1 && v < 1e9) || v != std::floor(v)) return 0;
    int len = 0;
    while (*before) dst[len++] = *before++;
    len = static_cast<int>(std::to_chars(dst + len, dst + len + 24, static_cast<std::uint64_t>(v)).ptr - dst);
    while (*after) dst[len++] = *after++;
    return len;
}
inline int patternInto(char* dst, double v, const CountPattern& p) { return countInto(dst, v, p.prefix, p.suffix); }
inline int alignedCountInto(char* dst, double v) { return countInto(dst, v, " ", ""); }

}  // namespace calcfmt
