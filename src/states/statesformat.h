// statesformat.h - number texts of the states listings and tables: Format-style patterns
// ("#0.0000", "##0.#", "0.###E+0"), the aligned field form and the printed-number form.
#pragma once

#include <string>

namespace statesfmt {

// Format(v, pattern) for patterns of '#', '0' and at most one '.', and "0.###E+0".
std::string formatPattern(double v, const std::string& pattern);
// The aligned field of core/textformat.h: the decimal point in the pattern's column,
// exponent form "0.###E+0" when the integer part needs more places.
std::string formatAligned(double v, const std::string& pattern);
// Shortest decimal text of a number ("2", "-3", "0.7071068" for a Single).
std::string numberText(double v);
std::string numberText(float v);
// A number printed after text: sign place (blank or "-"), digits, one blank.
std::string printedNumber(double v);
std::string printedNumber(float v);
inline std::string printedNumber(int v) { return printedNumber(static_cast<double>(v)); }
inline std::string printedNumber(long v) { return printedNumber(static_cast<double>(v)); }
inline std::string printedNumber(short v) { return printedNumber(static_cast<double>(v)); }
// Integer value of a text as VB's CInt of a numeric text; throws std::invalid_argument
// when the text is not a number.
long integerValue(const std::string& s);
// Leading number of a text (blanks skipped), 0 when none.
double leadingValue(const std::string& s);

// Fast form of formatAligned for the patterns of the energy table: `hashes` '#', then
// `zeros` '0' (0 or 1), then, when decimals >= 1, the point and `decimals` '0' (decimals
// -1: no point). Appends the very text formatAligned(v, text) gives and calls it outside
// the range where its own digits are exact.
struct AlignedPattern {
    const char* text;
    int hashes, zeros, decimals;
};
inline constexpr AlignedPattern kEnergy{"######0.0000", 6, 1, 4};
inline constexpr AlignedPattern kComponent{"#0.0000", 1, 1, 4};
inline constexpr AlignedPattern kG3{"##0.000", 2, 1, 3};
inline constexpr AlignedPattern kG4{"##0.0000", 2, 1, 4};
inline constexpr AlignedPattern kDegeneracy{"#0", 1, 1, -1};
inline constexpr AlignedPattern kTwiceMJ{"###", 3, 0, -1};
inline constexpr AlignedPattern kMJ{"##0", 2, 1, -1};
void appendAligned(std::string& out, double v, const AlignedPattern& p);

}  // namespace statesfmt
