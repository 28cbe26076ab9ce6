// realcf_format.h - number patterns of the calculation's listings: "#"/"0" digit
// patterns, the aligned form (decimal point on the pattern's column) and word/number reading.
#pragma once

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
// formatPattern(v, p.text) appended to `out`.
void appendPattern(std::string& out, double v, const CountPattern& p);
// formatAligned(v, "####") appended to `out`.
void appendAlignedCount(std::string& out, double v);

}  // namespace calcfmt
