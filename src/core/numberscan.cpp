// numberscan.cpp - the one scanner of numeric prefixes behind the number checks of the
// calculation's input files, its read-back of shown numbers and the fitting tables.
#include "core/numberscan.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace core {

namespace {

// Separates finding a number from converting it: scanNumber makes one pass from the left and
// returns only positions, and numberValue turns such a piece of text into a double.
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isSign(char c) { return c == '+' || c == '-'; }

}  // namespace

std::optional<NumberSpan> scanNumber(std::string_view s, const NumberSyntax& syntax) {
    std::size_t i = 0;
    if (syntax.leadingBlanks)
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t begin = i;
    if (i < s.size() && isSign(s[i])) ++i;
    std::size_t digits = 0;
    while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i])) ++i, ++digits;
    }
    // "5." and ".5" pass, while "-" and "." hold no digit and are refused.
    if (digits == 0) return std::nullopt;
    const bool exponentLetter =
        i < s.size() && (s[i] == 'e' || s[i] == 'E' || (syntax.dExponent && (s[i] == 'd' || s[i] == 'D')));
    if (exponentLetter) {
        // j looks ahead while i stays on the letter, so "2e+" can still end after the 2.
        std::size_t j = i + 1, exponentDigits = 0;
        if (j < s.size() && isSign(s[j])) ++j;
        while (j < s.size() && isDigit(s[j])) ++j, ++exponentDigits;
        if (exponentDigits > 0)
            i = j;
        else if (!syntax.bareExponentEnds)
            return std::nullopt;
    }
    return NumberSpan{begin, i};
}

double numberValue(std::string_view number) {
    // The copy supplies the terminating null strtod needs and can be edited: with its d kept,
    // "1d3" would read as 1, not 1000.
    std::string t(number);
    for (char& c : t)
        if (c == 'd' || c == 'D') c = 'E';
    return std::strtod(t.c_str(), nullptr);
}

}  // namespace core
