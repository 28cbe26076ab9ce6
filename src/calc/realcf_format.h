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
