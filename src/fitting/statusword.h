// statusword.h - the per-row status word of the energy-level table and its decimal-digit
// helpers. Each decimal digit of the word is one finding of the level status checks:
//   place 1 IR label, 2 J label, 3 LS term, 4 calculated energy against the RMS deviation,
//   5 State# (order, repeats, validity), 6 difference against the fit error,
//   7 matched mark of the assignment check; in each 0 no finding, 1 minor, 2 serious.
// Every reader and writer of the word goes through these helpers.
#pragma once

#include <cstdint>
#include <string>

#include "core/arrays.h"

namespace fitting {

// The word of a row whose State# text was rejected: digits 1 to 6 all 2.
constexpr std::int32_t kRejectedStateWord = 222222;

// Decimal digit of the value's text at `place` (1 units, 2 tens, ...; 0 the point,
// -1 the first decimal). 0 beyond the text. A character that is not a digit where a
// digit is read (a sign, a letter) throws std::invalid_argument ("Type mismatch").
Int16 codeDigitAt(const std::string& valueText, int place);
Int16 codeDigitAt(double value, int place);
Int16 codeDigitAt(std::int32_t value, int place);

// The value with its digit at `place` replaced by |digit| mod 10. A value whose text
// holds a point, or a negative place, is worked in double precision; otherwise in
// 32 bits (std::overflow_error beyond that range).
double setCodeDigit(double value, int place, int digit);
std::int32_t setCodeDigit(std::int32_t value, int place, int digit);

// Sum of the `count` lowest decimal digits (count 0: as many as the text is long);
// the value is first rounded to a whole number (12.96 counts as 13). 0 for a count
// below 0 or a text that is no number.
Int16 digitSum(double value, int count);
Int16 digitSum(const std::string& valueText, int count);

}  // namespace fitting
