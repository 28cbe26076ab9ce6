// textlines.h - the text of a file or a text box as lines (CR, LF or CR LF ends), and the
// "Still continue?" question of the converters' error boxes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace converters {

// The lines of a text (a UTF-8 byte-order mark at its start dropped); a final line end gives
// no empty last line.
std::vector<std::string> splitTextLines(const std::string& text);

// A box with the failure's description, a line break and "Still continue?" (Yes, No,
// Cancel) under `title`; true for Yes.
bool askStillContinue(const std::string& description, const std::string& title);

// A number field of a file that holds no usable number: what() is the problem (prefixed by
// "Line <n>: " once the line is known), `problem` the problem alone, e.g. "\"1,5\" is not a
// number", `line` the line of the file (from 1; 0 while unknown) and `field` its name where
// the reader gave one.
class NumberFieldError : public std::invalid_argument {
public:
    NumberFieldError(const std::string& problem, std::size_t line = 0, const std::string& field = "")
        : std::invalid_argument(line ? "Line " + std::to_string(line) + ": " + problem : problem),
          problem(problem), line(line), field(field) {}
    std::string problem;
    std::size_t line;
    std::string field;
};

// The one reading of a number field for the converters: the word (blanks around it allowed)
// is one whole number, finite, of magnitude at most what a Single holds (every value the
// converters take ends up in Single cells or in parameters derived by a few sums of
// products); otherwise NumberFieldError naming the word.
double strictNumber(const std::string& word);
long strictInteger(const std::string& word);

// A reading position over the lines of a text: text fields end at a comma or a line end,
// numbers at a blank, a tab, a comma or a line end.
class FieldCursor {
public:
    // `firstLineNumber`: the number in the file of lines[0], for the messages.
    explicit FieldCursor(const std::vector<std::string>& lines, std::size_t firstLineNumber = 1)
        : lines_(lines), first_(firstLineNumber) {}
    bool atEnd() {
        skipSpaceAndEnds();
        return line_ >= lines_.size();
    }
    // The next text field, leading blanks removed; false at the end of the text.
    bool textField(std::string& out) {
        if (line_ >= lines_.size()) return false;
        const std::string& s = lines_[line_];
        std::size_t e = s.find(',', pos_);
        std::string f = s.substr(pos_, e == std::string::npos ? std::string::npos : e - pos_);
        if (e == std::string::npos) {
            ++line_;
            pos_ = 0;
        } else {
            pos_ = e + 1;
        }
        std::size_t b = f.find_first_not_of(" \t");
        out = b == std::string::npos ? std::string() : f.substr(b);
        return true;
    }
    // The rest of the current line (all of the next one at a line start); false at the end.
    bool line(std::string& out) {
        if (line_ >= lines_.size()) return false;
        const std::string& s = lines_[line_];
        out = pos_ < s.size() ? s.substr(pos_) : std::string();
        ++line_;
        pos_ = 0;
        return true;
    }
    // The next blank-separated word (at most one comma between words); false at the end. A
    // comma separates only next to a blank or a line end: "1,5" is one word (a decimal comma
    // is no pair of numbers), "1, 5" and "1 ,5" are two.
    bool word(std::string& out) {
        skipSpaceAndEnds();
        if (line_ >= lines_.size()) return false;
        wordLine_ = line_;
        const std::string& s = lines_[line_];
        std::size_t e = pos_;
        while (e < s.size() && s[e] != ' ' && s[e] != '\t' &&
               !(s[e] == ',' && (e + 1 == s.size() || s[e + 1] == ' ' || s[e + 1] == '\t')))
            ++e;
        out = s.substr(pos_, e - pos_);
        pos_ = e;
        // one comma after the word belongs to it
        while (pos_ < s.size() && (s[pos_] == ' ' || s[pos_] == '\t')) ++pos_;
        if (pos_ < s.size() && s[pos_] == ',') ++pos_;
        return true;
    }
    // The next word as a number; a fault names the line (from 1) of the word.
    double number() {
        std::string w;
        if (!word(w)) throw std::runtime_error("Input past end of file");
        return onLine([&] { return strictNumber(w); });
    }
    long integer() {
        std::string w;
        if (!word(w)) throw std::runtime_error("Input past end of file");
        return onLine([&] { return strictInteger(w); });
    }
    // The line (from 1) of the last word read.
    std::size_t lineNumber() const { return wordLine_ + first_; }

private:
    template <class F>
    auto onLine(F f) -> decltype(f()) {
        try {
            return f();
        } catch (const NumberFieldError& e) {
            throw NumberFieldError(e.problem, lineNumber(), e.field);
        } catch (const std::invalid_argument& e) {
            throw std::invalid_argument("Line " + std::to_string(lineNumber()) + ": " + e.what());
        } catch (const std::out_of_range& e) {
            throw std::out_of_range("Line " + std::to_string(lineNumber()) + ": " + e.what());
        }
    }
    void skipSpaceAndEnds() {
        while (line_ < lines_.size()) {
            const std::string& s = lines_[line_];
            while (pos_ < s.size() && (s[pos_] == ' ' || s[pos_] == '\t')) ++pos_;
            if (pos_ < s.size()) return;
            ++line_;
            pos_ = 0;
        }
    }
    const std::vector<std::string>& lines_;
    std::size_t first_ = 1, line_ = 0, pos_ = 0, wordLine_ = 0;
};


}  // namespace converters
