// textlines.h - the text of a file or a text box as lines (CR, LF or CR LF ends), and the
// "Still continue?" question of the converters' error boxes.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace converters {

// The lines of a text; a final line end gives no empty last line.
std::vector<std::string> splitTextLines(const std::string& text);

// A box with the failure's description, a line break and "Still continue?" (Yes, No,
// Cancel) under `title`; true for Yes.
bool askStillContinue(const std::string& description, const std::string& title);

// Strict conversion of a word to a number (blanks around it allowed); throws
// std::invalid_argument naming the word otherwise.
double strictNumber(const std::string& word);
long strictInteger(const std::string& word);

// A reading position over the lines of a text: text fields end at a comma or a line end,
// numbers at a blank, a tab, a comma or a line end.
class FieldCursor {
public:
    explicit FieldCursor(const std::vector<std::string>& lines) : lines_(lines) {}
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
        const std::string& s = lines_[line_];
        std::size_t e = s.find_first_of(" \t,", pos_);
        out = s.substr(pos_, e == std::string::npos ? std::string::npos : e - pos_);
        pos_ = e == std::string::npos ? s.size() : e;
        // one comma after the word belongs to it
        while (pos_ < s.size() && (s[pos_] == ' ' || s[pos_] == '\t')) ++pos_;
        if (pos_ < s.size() && s[pos_] == ',') ++pos_;
        return true;
    }
    double number() {
        std::string w;
        if (!word(w)) throw std::runtime_error("Input past end of file");
        return strictNumber(w);
    }
    long integer() {
        std::string w;
        if (!word(w)) throw std::runtime_error("Input past end of file");
        return strictInteger(w);
    }

private:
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
    std::size_t line_ = 0, pos_ = 0;
};


}  // namespace converters
