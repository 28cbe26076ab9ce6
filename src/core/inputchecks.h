// inputchecks.h - the checks every reader of outside files applies to what it takes in:
// numbers that must be finite and within a bound, whole numbers that must lie in a range
// before they are used in arithmetic, and the short escaped excerpt of a file's text that a
// message may show.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/boundedread.h"

namespace core {

// The largest magnitude a Single holds: the bound of every value a reader stores as Single.
inline constexpr double kSingleMax = 3.4028234663852886e38;

// The bounds the readers of outside files apply, by the kind of value, so that every reader
// of a kind takes the same values (the input window's and the calculation's parameter files,
// the parameter tables, the converters):
// a parameter value (free-ion, crystal-field, correlation), which the program keeps as Single;
inline constexpr double kParameterBound = kSingleMax;
// the bytes of a parameter file (.par) either reader takes: its free-ion and crystal-field lines
// and the correlation crystal field of the largest shell fill a few hundred kilobytes at most;
inline constexpr std::uintmax_t kMaxParameterFileBytes = std::uintmax_t{16} << 20;  // 16 MB
// the bytes of a converter's input (a MOLCAS log, a Wien2k or Wannier90 file), of a crystal-field
// parameter list (.ruv) and of superposition-model data;
inline constexpr std::uintmax_t kMaxConverterInputBytes = std::uintmax_t{128} << 20;  // 128 MB
inline constexpr std::uintmax_t kMaxSmallInputBytes = std::uintmax_t{16} << 20;      // 16 MB
// a table of reduced matrix elements or of fractional parentage (the tools' sources and the
// calculation's tables): a few megabytes for the largest shell;
inline constexpr std::uintmax_t kMaxRmeTableBytes = std::uintmax_t{64} << 20;  // 64 MB
// a coordinate of a position (a lattice constant, a fractional or Cartesian coordinate, a
// distance), in whatever unit the file uses.
inline constexpr double kCoordinateBound = kSingleMax;

// "" when `word` is no number (text cells are the reader's own business), or is a finite
// number of magnitude at most `bound` and either 0 or no nearer to 0 than the field holds (as
// readNumberField judges it); otherwise the reason, e.g. "\"1e400\" is not a finite number",
// "\"1e300\" lies outside -1e+07 to 1e+07" or "\"1e-400\" lies nearer to 0 than 1.17549e-38,
// the smallest number other than 0 this field holds". The number judged is the one the
// readers take from the word (vb::Val: its leading number, "d"/"D" marking an exponent as
// "e"/"E" do, so "1D300" is 1e300). A leading "[" or "(" is skipped (a withheld value), and the
// spellings of infinity and NaN count as numbers.
std::string numberOutOfRange(const std::string& word, double bound);

// One number field of a file: the number the reader uses, or why the field is refused.
struct NumberField {
    bool ok = false;
    double value = 0.0;
    // Why the field holds no usable number, e.g. "\"12abc\" is not a number",
    // "\"1e400\" is not a finite number", "\"1e300\" lies outside -1e+07 to 1e+07" or
    // "\"1e-400\" lies nearer to 0 than 1.17549e-38, the smallest number other than 0 this field holds".
    std::string problem;
};

// The one reading of a number field, for every reader of outside files: the field holds one
// number, whole, in the program's number syntax (a sign, digits with at most one point, an
// exponent "E" or "D" with an optional sign and its digits), with nothing but blanks and tabs
// around it, and its magnitude at most `bound`. "12abc", "0x10", "1,5", "1e", "+-3", "x", a
// no-break space or digits of another script are refused; so are a blank field, an infinity
// and a NaN. A number other than 0 nearer to 0 than the smallest normal number of the kind the
// field holds (a Single where `bound` lies within a Single's range, else a double) is refused
// as one past the bound is, however it is spelt ("1e-400", "0.<400 zeros>1", "1e-310"): it
// never reads as 0 or as a subnormal that has lost its digits. A zero is a zero however it is
// spelt ("0", "-0", "0.000", "0e5"). The reader uses `value` and nothing else of the text.
NumberField readNumberField(std::string_view field, double bound = kParameterBound);

// The form of a line of a file: the names of its words in order, as a reader states it beside
// its code, e.g. "k q re [im]" or "name value". A name in square brackets is a word the line may
// leave out; "..." as the last name lets the line hold further words, which are ignored. A line
// holding fewer words than the form's plain names, or more than all of them (without "..."),
// is refused.
class LineForm {
public:
    explicit LineForm(std::string_view form);
    const std::string& text() const { return text_; }
    std::size_t size() const { return names_.size(); }
    const std::string& name(std::size_t i) const { return names_[i]; }
    bool optional(std::size_t i) const { return optional_[i]; }
    std::size_t required() const { return required_; }
    bool furtherIgnored() const { return furtherIgnored_; }

private:
    std::string text_;
    std::vector<std::string> names_;
    std::vector<bool> optional_;
    std::size_t required_ = 0;
    bool furtherIgnored_ = false;
};

// The words of one line as its form gives them, or why the line does not hold its form.
struct LineWords {
    bool ok = false;
    // One entry per name of the form, in its order; "" for an optional word the line leaves
    // out. With n words present, the optional names take the words in their order of the form:
    // "[name] value" of a line of one word gives the value.
    std::vector<std::string> words;
    // Why the line is refused: the first word too many, e.g. "\"018\" is a word too many (the
    // line holds name value)", or the first word missing, e.g. "the word re is missing (the
    // line holds k q re [im])".
    std::string problem;
    bool has(std::size_t i) const { return i < words.size() && !words[i].empty(); }
    const std::string& operator[](std::size_t i) const { return words[i]; }
};

// The one reading of a line of words, for every reader of outside files, before any word is
// converted: the line is split once at runs of blanks and tabs (a line end's CR and LF count
// as blanks), and its words are checked against the form. A number split by a blank ("73 018")
// or a tab is two words, so it is a word too many. The reader then reads each number word with
// readNumberField and refuses the file with numberFieldRefusal for either problem.
LineWords readLineWords(std::string_view line, const LineForm& form);
LineWords readLineWords(std::string_view line, std::string_view form);
// The same reading, by the same rule, without a copy of the words, for readers of large tables:
// `words` (kept by the caller from line to line) gets one view into `line` per name of the form
// ("" for an optional word the line leaves out). False, with `problem` as readLineWords words
// it, when the line does not hold its form.
bool readLineWordViews(std::string_view line, const LineForm& form, std::vector<std::string_view>& words,
                       std::string& problem);

// Why the text of a grid's number cell, typed, is refused, as the reader of the grid's file
// refuses the same text in that field of a line of the form `form` (e.g. "k q re [im]"): a second
// word is a word too many of that form, and the one word is judged by readNumberField within
// `bound`. "" when the reader takes it, and for an empty cell (the file's writer fills it).
std::string numberCellProblem(std::string_view cell, std::string_view form, double bound = kParameterBound);

// A file as a refusal names it: the last part of `path`, or `path` itself where that is empty.
std::string refusedFileName(const std::string& path);

// The message that refuses a file for one field: "<file>, line <line>, <field>: <problem>".
// `file` is shown by its file name only; `line` counts from 1.
std::string numberFieldRefusal(const std::string& file, long long line, const std::string& field,
                               const std::string& problem);

// v as a whole number when it is finite and lies in lo..hi after rounding to the nearest
// integer (a half to the even one); nothing otherwise.
std::optional<long long> wholeNumberWithin(double v, long long lo, long long hi);

// At most `maxChars` characters of `text` for a message: a character of UTF-8 text as itself
// (digits of another script, the minus sign U+2212), one that shows nothing as its code point
// ("\u00A0" for a no-break space, "\u200B"), control bytes and bytes of no UTF-8 character as
// \xNN; a cut text ends in "...".
std::string shownExcerpt(const std::string& text, std::size_t maxChars = 40);

// The excerpt of `word` as a refusal names it: between double quotes, e.g. "\"12abc\"".
std::string quotedWord(const std::string& word);

// `problem`, a refusal of a cell whose text as read is `word`, quoting the word as its file holds
// it: the first quote of `word` becomes the quote of `held` (a workbook's number cell read as
// "1e+22" that the sheet writes "9999999999999999999999"); unchanged when `held` is "".
std::string quotedAsHeld(std::string problem, const std::string& word, const std::string& held);

// True when `path` names a folder: no retry mends a file operation on it.
bool isFolder(const std::string& path);

// "" when `path` is a file that can be read; otherwise why not, for a message: "File not
// found: <path>", "Cannot read the <what> <path>: it is a folder, not a file", "...: it is a
// named pipe (FIFO), not a regular file" (a pipe, a device or a socket is never opened), or
// "Cannot read the <what> <path>: " and the system's reason. The path is shown as shownPath
// (core/textfiles.h) shows it.
std::string fileReadProblem(const std::string& path, const std::string& what);

// Why the bounded read of the parameter file at `path` (at most kMaxParameterFileBytes) took
// nothing, as fileReadProblem words it; a file over the bound is named with its size and the
// bound. "" when it was read.
std::string parameterFileReadProblem(const platform::BoundedFile& read, const std::string& path);

// The bytes of the file at `path` (named `what` in a message, "MOLCAS log") through the one
// bounded read, at most `maxBytes`: "" when they were read, else why not in words, as
// boundedReadProblem words it, or that there is not enough memory to read it.
std::string readInputFile(const std::string& path, const std::string& what, std::uintmax_t maxBytes,
                          std::string& bytes);

}  // namespace core
