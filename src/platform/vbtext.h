// vbtext.h - the text and number semantics every module of the program shares:
// the display form of numbers (sign blank, 15 significant digits for Double,
// 7 for Single), Format-style patterns, print zones and Tab placement,
// leading-number parsing. Always "." as the decimal point, whatever the locale.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <type_traits>

namespace vb {

// A value as the formatters take it: a number (Double or Single) or a text.
// A text that reads as a number as a whole (IsNumeric) counts as that number.
class NumText {
public:
    NumText(double v) : kind_(Kind::Double), num_(v) {}
    NumText(float v) : kind_(Kind::Single), num_(v) {}
    template <std::integral T>
    NumText(T v) : kind_(Kind::Integer), num_(static_cast<double>(v)) {}
    NumText(std::string s) : kind_(Kind::Text), text_(std::move(s)) {}
    NumText(const char* s) : kind_(Kind::Text), text_(s ? s : "") {}

    bool isText() const { return kind_ == Kind::Text; }
    bool isSingle() const { return kind_ == Kind::Single; }
    // True for a number, and for a text that reads as a number as a whole.
    bool isNumeric() const;
    // The number (Val of a text).
    double number() const;
    // The plain text form: CStr of a number, the text itself for a text.
    std::string text() const;

private:
    enum class Kind { Double, Single, Integer, Text };
    Kind kind_;
    double num_ = 0.0;
    std::string text_;
};

// Plain text of a number inside a string: no blanks, up to 15 (Double) or
// 7 (Single) significant digits, "0.5" with its leading zero, exponent form
// "1.5E+20" / "1E-05" for magnitudes from 1E15 (Single 1E7) up or below 1E-4.
std::string CStr(double v);
std::string CStr(float v);
template <std::integral T>
std::string CStr(T v) {
    if constexpr (std::same_as<T, bool>) return v ? "True" : "False";
    else return std::to_string(v);
}

// The digits of a number as a print statement writes them: as CStr, but
// without the 0 before the point of a magnitude below 1 (".5", "-.25").
std::string printDigits(double v);
std::string printDigits(float v);

// Display form of a number printed after text: a blank (or "-"), the print digits, one trailing blank.
std::string displayNumber(double v);
std::string displayNumber(float v);
template <std::integral T>
std::string displayNumber(T v) {
    std::string out;
    bool negative = false;
    if constexpr (std::is_signed_v<T>) negative = v < 0;
    if (!negative) out += ' ';
    out += std::to_string(v);
    out += ' ';
    return out;
}
// Str(): a blank (or "-") and the print digits, no trailing blank.
std::string Str(double v);

// Val(): the leading number of a text (blanks and tabs before it skipped,
// optional sign, digits with at most one ".", optional exponent E/D with
// optional sign: "1.2E+3" is one number); 0 when the text does not begin with one.
double Val(const std::string& s);
// IsNumeric(): the whole text reads as one number, blanks around it allowed; "" is not.
bool IsNumeric(const std::string& s);

// The leading number of a text as Val reads it, for the checks that judge the value a reader
// will use: `found` false when the text does not begin with one; `whole` when only blanks
// follow it (IsNumeric is whole and finite); `finite` false when its magnitude lies past a
// Double (Val then gives an infinity; a magnitude below the range reads as zero).
struct ValReading {
    bool found = false;
    bool whole = false;
    bool finite = true;
    double value = 0.0;
};
ValReading readVal(const std::string& s);

// Whether a number text ([sign] digits [. digits] [E/e/D/d [sign] digits]) whose value lies past
// the range of a Double lies below it (it reads as zero) rather than above it (no finite
// number): its first nonzero digit stands before the units place. So "1e-400",
// "0.<330 zeros>1" and "0.001e-320" are below, "1e400" and "1000e-3" are not. A text of zeros
// is below.
bool belowDoubleRange(std::string_view number);

// Format(value, pattern): "0" a digit always shown, "#" a digit shown only when
// significant, "." the point (shown even when no digit follows it), "," digit
// grouping, "%" percent, "E+0"/"E-0#" exponent forms, "\x" and "..." literals,
// any other character copied; up to three sections "positive;negative;zero".
// Named patterns: "Fixed", "Standard", "Percent", "Scientific", "General Number".
// An empty pattern gives CStr. Halves are rounded away from zero on the
// value's 15 (Single: 7) significant decimal digits.
// A text that is not numeric is formatted with the text placeholders "@", "&", "!", "<", ">".
std::string Format(const NumText& v, const std::string& pattern);

// Round half to even, to `digits` decimals (Round()).
double roundHalfEven(double v, int digits = 0);
// CInt / CLng: to the nearest whole number, halves to the even neighbour,
// saturated at the type's limits.
std::int16_t CInt(double v);
std::int32_t CLng(double v);

// Text helpers (Trim family removes blanks only, as the platform's did).
std::string Trim(const std::string& s);
std::string LTrim(const std::string& s);
std::string RTrim(const std::string& s);
std::string UCase(const std::string& s);
std::string LCase(const std::string& s);
std::string Space(int n);
std::string String(int n, char c);
std::string Left(const std::string& s, long n);
std::string Right(const std::string& s, long n);
// Mid with a 1-based start; length < 0 means to the end.
std::string Mid(const std::string& s, long start, long length = -1);
// InStr with a 1-based start; 0 when not found.
long InStr(long start, const std::string& s, const std::string& find);
inline long InStr(const std::string& s, const std::string& find) { return InStr(1, s, find); }
// Replace every occurrence of `find` (non-empty) by `with`.
std::string Replace(const std::string& s, const std::string& find, const std::string& with);
// The text with every CR LF or lone CR made one LF (line ends as a Qt text box holds them).
std::string lineFeedEnds(const std::string& s);

// A line being printed with print zones (14 columns) and Tab(column).
// Columns count from 1 from the start of the current line; the text may hold
// line ends ("\r\n") when Tab had to move to a new line.
class PrintLine {
public:
    static constexpr int kZoneWidth = 14;

    PrintLine& text(const std::string& s);        // item followed by ';'
    PrintLine& number(double v);                  // display form of a Double
    PrintLine& number(float v);                   // display form of a Single
    template <std::integral T>
    PrintLine& number(T v) { return text(displayNumber(v)); }
    // ',' : to the start of the next print zone (columns 1, 15, 29, ...), at least one blank.
    PrintLine& zone();
    // Tab(column), 1-based; to that column of the next line when the line is already past it.
    PrintLine& tab(int column);
    // 1-based column where the next item starts.
    int column() const;
    const std::string& str() const { return line_; }
    void clear() { line_.clear(); }

private:
    std::string line_;
};

// Quoted fields of a written line: a text in double quotes, nothing escaped;
// a number as CStr without quotes; fields joined by commas without blanks.
std::string quoted(const std::string& text);
std::string writeFields(std::initializer_list<NumText> fields);

// Reads a text in the platform's sequential manner: fields (blanks before a field
// skipped; a quoted field up to the next double quote, then on past the next comma
// or the line end; any other field up to the next comma or the line end) and whole
// lines. Lines end at CR LF, CR or LF.
class FieldReader {
public:
    explicit FieldReader(std::string content) : s_(std::move(content)) {}
    // False at the end of the text (nothing read).
    bool field(std::string& out);
    bool line(std::string& out);
    // The next field's number (Val); false at the end.
    bool number(double& out);
    bool eof() const { return pos_ >= s_.size(); }

private:
    void skipLineEnd();
    std::string s_;
    std::size_t pos_ = 0;
};

}  // namespace vb
