// numberscan.h - how far a number reaches at the start of a text, as the calculation's and the
// fitting window's file readers read one: [sign] digits [. digits] [exponent], "." the point.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace core {

// What a reader takes for a number beyond the common form (a sign, digits with at most one
// point and at least one digit in all, then an exponent letter "e"/"E", a sign and digits).
struct NumberSyntax {
    // Blanks and tabs before the number are passed over.
    bool leadingBlanks = false;
    // "d"/"D" mark an exponent as "e"/"E" do (Fortran-written files).
    bool dExponent = false;
    // An exponent letter without a digit after it (sign or not) ends the number before the
    // letter, so "2e" reads as 2; otherwise such a text holds no number.
    bool bareExponentEnds = false;
};

// Where the number stands in the text: [begin, end).
struct NumberSpan {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// The number at the start of `text` (after the blanks the syntax allows); nothing when the text
// does not start with one. What follows the number is not looked at.
std::optional<NumberSpan> scanNumber(std::string_view text, const NumberSyntax& syntax = {});

// The value of a number text as scanNumber spans it ("d"/"D" read as "e"); a magnitude past
// the range of double gives an infinity, one below it zero or a subnormal.
double numberValue(std::string_view number);

}  // namespace core
