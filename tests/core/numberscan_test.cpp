/*
 * Checks which stretch of a text core::scanNumber takes as a number, and what core::numberValue
 * makes of such a text. Three syntax settings stand for three readers, and the same text can give
 * different results under them. The scan table pairs a text and a setting with the expected span;
 * spanOf brings the scan result into the same form so that the two compare directly. Values are
 * tested apart from the scan, on texts that are numbers from end to end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>

#include "core/numberscan.h"

namespace {

using core::NumberSyntax;
using Span = std::optional<std::pair<std::size_t, std::size_t>>;

// The three readings the program asks for: the words of the calculation's input files (already
// split at blanks, "1.5D-3" allowed, "2e" refused), the read-back of a shown number (blanks
// before it, whatever follows ignored) and a cell of the fitting tables (trimmed first, "e" only).
constexpr NumberSyntax kWord{.leadingBlanks = false, .dExponent = true, .bareExponentEnds = false};
// bareExponentEnds makes the number stop before an exponent letter without digits: "2e" gives the
// span 0 to 1 here but no number at all under kWord.
constexpr NumberSyntax kLeading{.leadingBlanks = true, .dExponent = true, .bareExponentEnds = true};
// Takes the defaults of NumberSyntax, so a changed default changes this reader. The cases below
// need D to end the number and "2e+" to be refused.
constexpr NumberSyntax kTable{};

// Gives begin and end as offsets into the text, with end one past the last character: "  12" read
// with leading blanks gives 2 and 4.
Span spanOf(const std::string& text, const NumberSyntax& syntax) {
    const auto n = core::scanNumber(text, syntax);
    if (!n) return std::nullopt;
    return std::make_pair(n->begin, n->end);
}

// The last field is printed when a case fails, next to the text itself.
struct ScanCase {
    const char* text;
    NumberSyntax syntax;
    Span expected;
    const char* why;
};

const Span none = std::nullopt;
Span at(std::size_t begin, std::size_t end) { return std::make_pair(begin, end); }

TEST(NumberScan, FindsTheNumberEachReaderTakes) {
    const ScanCase cases[] = {
        {"1400", kWord, at(0, 4), "a plain count"},
        {"-2.5e3", kWord, at(0, 6), "sign, point and exponent"},
        {"+.5", kTable, at(0, 3), "digits after the point alone suffice"},
        {"5.", kTable, at(0, 2), "digits before the point alone suffice"},
        {".", kLeading, none, "a point alone is no number"},
        {"", kLeading, none, "an empty text"},
        {"   ", kLeading, none, "blanks alone"},
        {"+", kWord, none, "a sign alone"},
        {"-e5", kWord, none, "an exponent without a mantissa"},
        {"nan", kLeading, none, "no words for numbers"},
        {"inf", kTable, none, "no words for numbers"},
        {"  12", kWord, none, "input-file words carry no blanks"},
        {"  12", kLeading, at(2, 4), "the read-back passes blanks over"},
        {"\t-3", kLeading, at(1, 3), "a tab counts as a blank"},
        {"1 e5", kLeading, at(0, 1), "a blank ends the number"},
        {"1.5D-3", kWord, at(0, 6), "Fortran exponent in the input files"},
        {"1.5d-3", kLeading, at(0, 6), "Fortran exponent in the read-back"},
        {"1.5D-3", kTable, at(0, 3), "the tables know no Fortran exponent"},
        {"2e", kWord, none, "an exponent letter without digits spoils a word"},
        {"2e+", kTable, none, "an exponent letter without digits spoils a cell"},
        {"2e", kLeading, at(0, 1), "the read-back takes 2 of 2e"},
        {"2E-x", kLeading, at(0, 1), "the read-back takes 2 of 2E-x"},
        {"885.3(12)", kWord, at(0, 5), "an uncertainty follows the number"},
        {"12.5abc", kLeading, at(0, 4), "trailing letters are not looked at"},
        {"1.2.3", kTable, at(0, 3), "a second point ends the number"},
        {"0x10", kWord, at(0, 1), "no hexadecimal"},
        {"1e400", kWord, at(0, 5), "a huge exponent is still a number text"},
        {"-7E-0400", kTable, at(0, 8), "a long negative exponent"},
    };
    // EXPECT_EQ does not stop the loop, so one run reports all failing cases.
    for (const ScanCase& c : cases) EXPECT_EQ(spanOf(c.text, c.syntax), c.expected) << '"' << c.text << "\": " << c.why;
}

TEST(NumberScan, ValueOfANumberText) {
    const double inf = std::numeric_limits<double>::infinity();
    // D counts as e. A value too large for a double becomes infinity with the sign kept, and one
    // too small becomes 0.
    const std::pair<const char*, double> cases[] = {
        {"1400", 1400.0},     {"-2.5e3", -2500.0}, {"+.5", 0.5},    {"5.", 5.0},
        {"1.5D-3", 1.5e-3},   {"1.5d-3", 1.5e-3},  {"1e400", inf}, {"-1D400", -inf},
        {"1e-400", 0.0},
    };
    // Compared exactly, which also works for the infinities; a difference of two of them would be
    // NaN.
    for (const auto& [text, value] : cases) EXPECT_EQ(core::numberValue(text), value) << text;
}

}  // namespace
