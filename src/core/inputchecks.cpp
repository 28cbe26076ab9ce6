// inputchecks.cpp - range checks and message excerpts for the readers.
#include "core/inputchecks.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <new>
#include <system_error>
#include <utility>

#include "core/numberscan.h"
#include "core/textfiles.h"
#include "platform/vbtext.h"

namespace core {

namespace {
std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string boundText(double bound) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", bound);
    return b;
}
// The smallest magnitude other than 0 a field of bound `bound` holds: that of a normal Single
// where the field keeps its values as Single (a bound within a Single's range), else that of a
// normal double. Below it a Single or a double keeps fewer digits than were written, down to
// none: a subnormal or a zero.
double smallestHeld(double bound) {
    return bound <= kSingleMax ? static_cast<double>(std::numeric_limits<float>::min())
                               : std::numeric_limits<double>::min();
}

std::string tooSmall(const std::string& quoted, double bound) {
    return quoted + " lies nearer to 0 than " + boundText(smallestHeld(bound)) +
           ", the smallest number other than 0 this field holds";
}

// Whether a digit of the number at the start of `t` (a sign, then digits and a point, up to its
// exponent or whatever follows it) is not 0: its value is no exact zero.
bool nonZeroDigits(std::string_view t) {
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    for (const char c : t) {
        if (c >= '1' && c <= '9') return true;
        if (c != '0' && c != '.') break;
    }
    return false;
}

}  // namespace

std::string numberOutOfRange(const std::string& word, double bound) {
    std::size_t i = word.find_first_not_of(" \t");
    if (i == std::string::npos) return "";
    if (word[i] == '[' || word[i] == '(') ++i;
    std::size_t j = i;
    if (j < word.size() && (word[j] == '+' || word[j] == '-')) ++j;
    if (j >= word.size()) return "";
    const std::size_t first = word.find_first_not_of(" \t"), last = word.find_last_not_of(" \t\r\n");
    const std::string quoted = quotedWord(word.substr(first, last + 1 - first));
    if (std::isalpha(static_cast<unsigned char>(word[j]))) {
        // Only the spellings of infinity and NaN; other words are text.
        std::string rest = lowerCase(word.substr(j));
        while (!rest.empty() && (rest.back() == ']' || rest.back() == ')' || rest.back() == ' ')) rest.pop_back();
        const bool nonFinite = rest == "inf" || rest == "infinity" || rest == "nan" || rest.rfind("nan(", 0) == 0;
        return nonFinite ? quoted + " is not a finite number" : std::string();
    }
    // The number the readers take from the word (Val: "d"/"D" mark an exponent as "e"/"E"
    // do), so the value judged is the value used.
    const vb::ValReading n = vb::readVal(word.substr(i));
    if (!n.found) return "";
    if (!n.finite || !std::isfinite(n.value)) return quoted + " is not a finite number";
    if (std::fabs(n.value) > bound) return quoted + " lies outside -" + boundText(bound) + " to " + boundText(bound);
    if (std::fabs(n.value) < smallestHeld(bound) && (n.value != 0.0 || nonZeroDigits(std::string_view(word).substr(j))))
        return tooSmall(quoted, bound);
    return "";
}

NumberField readNumberField(std::string_view field, double bound) {
    NumberField r;
    std::size_t first = 0, last = field.size();
    while (first < last && (field[first] == ' ' || field[first] == '\t')) ++first;
    while (last > first && (field[last - 1] == ' ' || field[last - 1] == '\t')) --last;
    const std::string_view word = field.substr(first, last - first);
    // The word is quoted only for a refusal: a field that holds its number costs no text.
    const auto quoted = [word] { return quotedWord(std::string(word)); };
    if (word.empty()) {
        r.problem = "the field is empty where a number belongs";
        return r;
    }
    NumberSyntax syntax;
    syntax.dExponent = true;
    const std::optional<NumberSpan> span = scanNumber(word, syntax);
    if (!span || span->end != word.size()) {
        r.problem = quoted() + " is not a number";
        return r;
    }
    // The value, read as the C locale writes numbers whatever the process's locale is: without
    // a leading "+", and with a Fortran exponent "D" read as "E" (in a copy only where it has one).
    const std::string_view digits = word.substr(word[0] == '+' ? 1 : 0);
    std::size_t exponentD = digits.size();
    for (std::size_t k = 0; k < digits.size(); ++k)
        if (digits[k] == 'd' || digits[k] == 'D') {
            exponentD = k;
            break;
        }
    std::string copy;
    const char* text = digits.data();
    if (exponentD < digits.size()) {
        copy.assign(digits);
        copy[exponentD] = 'e';
        text = copy.data();
    }
    double v = 0.0;
    const auto res = std::from_chars(text, text + digits.size(), v, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Past the range of a double either way: below it the number is refused as too small
        // (a text of zeros is an exact zero and never out of range), above it as no finite number.
        r.problem = vb::belowDoubleRange(digits) ? tooSmall(quoted(), bound) : quoted() + " is not a finite number";
        return r;
    }
    if (res.ec != std::errc() || res.ptr != text + digits.size() || !std::isfinite(v)) {
        r.problem = quoted() + " is not a finite number";
        return r;
    }
    if (std::fabs(v) > bound) {
        r.problem = quoted() + " lies outside -" + boundText(bound) + " to " + boundText(bound);
        return r;
    }
    if (std::fabs(v) < smallestHeld(bound) && (v != 0.0 || nonZeroDigits(digits))) {
        r.problem = tooSmall(quoted(), bound);
        return r;
    }
    r.ok = true;
    r.value = v;
    return r;
}

LineForm::LineForm(std::string_view form) {
    std::size_t i = 0;
    while (true) {
        i = form.find_first_not_of(" \t", i);
        if (i == std::string_view::npos) break;
        std::size_t e = form.find_first_of(" \t", i);
        if (e == std::string_view::npos) e = form.size();
        std::string_view name = form.substr(i, e - i);
        i = e;
        text_ += (text_.empty() ? "" : " ") + std::string(name);
        if (name == "...") {
            furtherIgnored_ = true;
            break;
        }
        const bool opt = name.size() >= 2 && name.front() == '[' && name.back() == ']';
        if (opt) name = name.substr(1, name.size() - 2);
        names_.emplace_back(name);
        optional_.push_back(opt);
        if (!opt) ++required_;
    }
}

namespace {
// A blank between the words of a line: a blank, a tab, and a line end's CR and LF.
bool wordBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The word of `line` that starts at or after `i` (at its end: none), and where it ends.
std::string_view nextWord(std::string_view line, std::size_t& i) {
    while (i < line.size() && wordBlank(line[i])) ++i;
    const std::size_t from = i;
    while (i < line.size() && !wordBlank(line[i])) ++i;
    return line.substr(from, i - from);
}
}  // namespace

bool readLineWordViews(std::string_view line, const LineForm& form, std::vector<std::string_view>& words,
                       std::string& problem) {
    const std::size_t most = form.size();
    words.assign(most, std::string_view());
    // The words are counted first, then taken in a second pass over the line: no list of them
    // is built on the way.
    std::size_t count = 0;
    for (std::size_t i = 0;;) {
        const std::string_view w = nextWord(line, i);
        if (w.empty()) break;
        if (count == most) {
            // Past the last name of the form: ignored where the form says so, else refused.
            if (form.furtherIgnored()) break;
            words.clear();
            problem = quotedWord(std::string(w)) + " is a word too many (the line holds " + form.text() + ")";
            return false;
        }
        ++count;
    }
    // The optional names take the words beyond the required ones, in the order of the form.
    std::size_t spare = count > form.required() ? count - form.required() : 0;
    std::size_t next = 0, at = 0;
    for (std::size_t k = 0; k < most; ++k) {
        if (form.optional(k)) {
            if (spare == 0) continue;
            --spare;
        }
        if (next == count) {
            words.clear();
            problem = "the word " + form.name(k) + " is missing (the line holds " + form.text() + ")";
            return false;
        }
        words[k] = nextWord(line, at);
        ++next;
    }
    return true;
}

LineWords readLineWords(std::string_view line, const LineForm& form) {
    LineWords r;
    std::vector<std::string_view> words;
    r.ok = readLineWordViews(line, form, words, r.problem);
    r.words.assign(words.begin(), words.end());
    return r;
}

LineWords readLineWords(std::string_view line, std::string_view form) {
    // The readers name a few forms, line after line: each is parsed once per thread.
    struct Parsed {
        std::string text;
        LineForm form;
    };
    thread_local std::vector<Parsed> parsed;
    for (const Parsed& p : parsed)
        if (p.text == form) return readLineWords(line, p.form);
    if (parsed.size() >= 64) return readLineWords(line, LineForm(form));
    parsed.push_back({std::string(form), LineForm(form)});
    return readLineWords(line, parsed.back().form);
}

std::string numberCellProblem(std::string_view cell, std::string_view form, double bound) {
    // The cell's first two words, split as readLineWords splits a line.
    const LineWords w = readLineWords(cell, "[value] [second] ...");
    if (!w.has(0)) return std::string();
    if (w.has(1)) return quotedWord(w[1]) + " is a word too many (the line holds " + std::string(form) + ")";
    const NumberField n = readNumberField(w[0], bound);
    return n.ok ? std::string() : n.problem;
}

std::string refusedFileName(const std::string& path) {
    std::string name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

std::string numberFieldRefusal(const std::string& file, long long line, const std::string& field,
                               const std::string& problem) {
    return refusedFileName(file) + ", line " + std::to_string(line) + ", " + field + ": " + problem;
}

std::optional<long long> wholeNumberWithin(double v, long long lo, long long hi) {
    if (!std::isfinite(v)) return std::nullopt;
    const double r = std::nearbyint(v);   // the default rounding: a half to the even neighbour
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi)) return std::nullopt;
    return static_cast<long long>(r);
}

namespace {
// The code point of the UTF-8 sequence at `k` and its length, or length 0 where the bytes are no
// well-formed sequence (a Latin-1 byte, a cut or overlong sequence, a surrogate).
std::pair<char32_t, std::size_t> utf8At(const std::string& t, std::size_t k) {
    const unsigned char c = static_cast<unsigned char>(t[k]);
    const std::size_t n = (c >= 0xF0 && c <= 0xF4) ? 4 : (c >= 0xE0 && c < 0xF0) ? 3 : (c >= 0xC2 && c < 0xE0) ? 2 : 0;
    if (n == 0 || k + n > t.size()) return {0, 0};
    char32_t v = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
    for (std::size_t i = 1; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(t[k + i]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        v = (v << 6) | (b & 0x3F);
    }
    if ((n == 3 && (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))) || (n == 4 && (v < 0x10000 || v > 0x10FFFF))) return {0, 0};
    return {v, n};
}
// A character a message cannot show as itself: the C1 controls, the blanks other than the
// space, the invisible formatting characters, the byte-order mark and the private-use area.
bool unseen(char32_t v) {
    return v < 0xA0 || v == 0xA0 || v == 0xAD || (v >= 0x2000 && v <= 0x200F) || (v >= 0x2028 && v <= 0x202F) ||
           (v >= 0x205F && v <= 0x206F) || v == 0x3000 || v == 0xFEFF || (v >= 0xE000 && v <= 0xF8FF) ||
           (v >= 0xFFF0 && v <= 0xFFFF) || v >= 0xF0000;
}
}  // namespace

std::string shownExcerpt(const std::string& text, std::size_t maxChars) {
    std::string out;
    std::size_t shown = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (shown >= maxChars) {
            out += "...";
            break;
        }
        ++shown;
        const unsigned char c = static_cast<unsigned char>(text[k]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        // A character of another script as the user wrote it (Arabic-Indic digits, the minus sign
        // U+2212); one that shows nothing by its code point ("\u00A0" for a no-break space);
        // other bytes as "\xNN".
        char b[16];
        if (const auto [v, n] = c >= 0x80 ? utf8At(text, k) : std::pair<char32_t, std::size_t>{0, 0}; n > 0) {
            if (unseen(v)) {
                std::snprintf(b, sizeof b, v > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(v));
                out += b;
            } else {
                out.append(text, k, n);
            }
            k += n - 1;
            continue;
        }
        std::snprintf(b, sizeof b, "\\x%02X", c);
        out += b;
    }
    return out;
}

std::string quotedWord(const std::string& word) { return "\"" + shownExcerpt(word) + "\""; }

std::string quotedAsHeld(std::string problem, const std::string& word, const std::string& held) {
    if (held.empty() || held == word) return problem;
    const std::string as = quotedWord(word);
    if (const std::size_t at = problem.find(as); at != std::string::npos) problem.replace(at, as.size(), quotedWord(held));
    return problem;
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

std::string fileReadProblem(const std::string& path, const std::string& what) {
    std::error_code ec;
    const auto st = std::filesystem::status(path, ec);
    const std::string shown = shownPath(path);
    if (path.empty() || st.type() == std::filesystem::file_type::not_found) return "File not found: " + shown;
    const std::string cannot = "Cannot read the " + what + " " + shown + ": ";
    if (st.type() == std::filesystem::file_type::directory) return cannot + "it is a folder, not a file";
    // A named pipe, a device or a socket is not opened: the open may wait for ever.
    if (const std::string kind = notRegularFileKind(path); !kind.empty()) return cannot + "it is " + kind + ", not a regular file";
    std::ifstream in(path, std::ios::binary);
    if (!in) return cannot + std::strerror(errno);
    return "";
}

std::string parameterFileReadProblem(const platform::BoundedFile& read, const std::string& path) {
    if (read.result == platform::BoundedRead::TooLarge)
        return "Cannot read the parameter file " + shownPath(path) + ": it holds " +
               (read.size > 0 ? platform::byteSizeText(read.size)
                              : "more than " + platform::byteSizeText(kMaxParameterFileBytes)) +
               ", and a parameter file holds at most " + platform::byteSizeText(kMaxParameterFileBytes) +
               ", far more than the parameters of any f^N ion.";
    return platform::boundedReadProblem(read, path, "parameter file", kMaxParameterFileBytes);
}

std::string readInputFile(const std::string& path, const std::string& what, std::uintmax_t maxBytes,
                          std::string& bytes) {
    try {
        const platform::BoundedFile read = platform::readFileWithin(path, maxBytes, bytes);
        return platform::boundedReadProblem(read, path, what, maxBytes);
    } catch (const std::bad_alloc&) {
        bytes.clear();
        return "There is not enough memory to read the " + what + " " + shownPath(path) + ".";
    }
}

}  // namespace core
