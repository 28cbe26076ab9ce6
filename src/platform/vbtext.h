// vbtext.h - the text and number semantics every module of the program shares:
// the display form of numbers (sign blank, 15 significant digits for Double,
// 7 for Single), Format-style patterns, print zones and Tab placement,
// leading-number parsing. Always "." as the decimal point, whatever the locale.
#pragma once

#include <string>

namespace vb {

// Plain text of a number inside a string: no blanks, up to 15 (Double) or
// 7 (Single) significant digits, exponent form "1.5E+20" / "1E-05" for very
// large or very small magnitudes.
std::string CStr(double v);
std::string CStr(float v);
// Display form of a number printed after text: a blank (or "-"), the digits of CStr, one trailing blank.
std::string displayNumber(double v);
std::string displayNumber(float v);
// Str(): a blank (or "-") and the digits, no trailing blank.
std::string Str(double v);

// Val(): the leading number of a text (blanks skipped, optional sign, digits
// with at most one ".", optional exponent); 0 when the text does not begin with one.
double Val(const std::string& s);
// IsNumeric(): the whole text reads as one number, blanks around it allowed; "" is not.
bool IsNumeric(const std::string& s);

// Format(value, pattern) with the patterns "0", "#", ".", "0.000E+00", "0.###E+0" ...
std::string Format(double v, const std::string& pattern);

// Round half to even, to `digits` decimals.
double roundHalfEven(double v, int digits = 0);

// Text helpers.
std::string Trim(const std::string& s);
std::string LTrim(const std::string& s);
std::string RTrim(const std::string& s);
std::string UCase(const std::string& s);
std::string LCase(const std::string& s);
std::string Space(int n);
std::string Left(const std::string& s, long n);
std::string Right(const std::string& s, long n);
// Mid with a 1-based start; length < 0 means to the end.
std::string Mid(const std::string& s, long start, long length = -1);
// InStr with a 1-based start; 0 when not found.
long InStr(long start, const std::string& s, const std::string& find);
inline long InStr(const std::string& s, const std::string& find) { return InStr(1, s, find); }

// A line being printed with print zones (14 columns) and Tab(column).
class PrintLine {
public:
    PrintLine& text(const std::string& s);        // item followed by ';'
    PrintLine& number(double v);                  // display form of a Double
    PrintLine& number(float v);                   // display form of a Single
    PrintLine& zone();                            // ',' : to the start of the next print zone
    PrintLine& tab(int column);                   // Tab(column), 1-based
    const std::string& str() const { return line_; }

private:
    std::string line_;
};

}  // namespace vb
