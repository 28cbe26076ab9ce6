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

// Strict conversion of a word to a number (blanks around it allowed); throws
// std::invalid_argument naming the word otherwise, and std::out_of_range for a number that is
// not finite or whose magnitude passes what a Single holds (every value the converters take
// ends up in Single cells or in parameters derived by a few sums of products).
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
    // The next blank-separated word (at most one comma between words); false at the end.
    bool word(std::string& out) {
        skipSpaceAndEnds();
        if (line_ >= lines_.size()) return false;
        wordLine_ = line_;
        const std::string& s = lines_[line_];
        std::size_t e = s.find_first_of(" \t,", pos_);
        out = s.substr(pos_, e == std::string::npos ? std::string::npos : e - pos_);
        pos_ = e == std::string::npos ? s.size() : e;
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
