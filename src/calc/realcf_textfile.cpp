// realcf_textfile.cpp - print-statement output files and field/line input of a run.
#include "calc/realcf_textfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <new>
#include <sstream>

#include "calc/realcf_errors.h"
#include "core/inputchecks.h"
#include "core/textfiles.h"
#include "platform/vbtext.h"

namespace calcio {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
}  // namespace

// Trailing blanks are ignored, so "NUL:  " still names the null device, while a leading blank
// makes it an ordinary path.
bool isNullDevice(const std::string& path) {
    std::string t = lower(path);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t == "nul:";
}

std::string numberText(double v) {
    // Infinities and NaN are turned into words here, so vb::printDigits only has to handle finite
    // values.
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v > 0 ? "Inf" : "-Inf");
    return vb::printDigits(v);
}

std::string printedNumber(double v) {
    // Non-finite values keep the layout of printed numbers: "-Inf" brings its own sign, while Inf
    // and NaN get the leading blank, since NaN < 0 is false. One blank follows in each case.
    if (!std::isfinite(v)) return (v < 0 ? "" : " ") + numberText(v) + " ";
    return vb::displayNumber(v);
}

// Columns count from 1 and zones start at 1, 15, 29 and so on. From column 14, col0 is 13 and next
// is 14, so the tab goes to 15. From column 15, already a zone start, next is 28 and the tab goes
// to 29: a whole empty zone is passed.
RunFile& zone(RunFile& f) {
    int col0 = f.column() - 1;
    int next = (col0 / 14 + 1) * 14;
    return f.tab(next + 1);
}

bool InputFile::open(const std::string& path) {
    close();
    openError_.clear();
    openRetryable_ = true;
    try {
        const core::BoundedFile read = core::readFileWithin(path, core::kMaxParameterFileBytes, data_);
        if (read.result != core::BoundedRead::Read) {
            openError_ = core::parameterFileReadProblem(read, path);
            // Only a file that could not be opened or read may be mended before a retry.
            openRetryable_ = read.result == core::BoundedRead::Missing || read.result == core::BoundedRead::OpenFailed ||
                             read.result == core::BoundedRead::ReadFailed;
            return false;
        }
    } catch (const std::bad_alloc&) {
        // Whatever was read before memory ran out is dropped, so a failed open leaves no partial
        // text behind.
        data_.clear();
        openError_ = "There is not enough memory to read the parameter file " + core::shownPath(path) + ".";
        openRetryable_ = false;
        return false;
    }
    // Not a text (control bytes, nothing at all): refused as a whole, naming the line.
    if (const std::string problem = core::textFileProblem(data_); !problem.empty()) {
        openError_ = core::shownPath(path) + " is not a parameter file: " + problem;
        openRetryable_ = false;
        data_.clear();
        return false;
    }
    // The line ends are made uniform only after the check has passed. The field and line readers
    // and the line count all look for '\n' alone, so they depend on this step.
    data_ = core::plainText(data_);
    pos_ = 0;
    open_ = true;
    return true;
}

// Looks ahead without moving pos_, so it can be asked between reads. The end mark 0x1A counts as a
// blank here, which lets a file closed by one still test as ended.
bool InputFile::eof() const {
    for (std::size_t i = pos_; i < data_.size(); ++i) {
        char c = data_[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\x1a') return false;
    }
    return true;
}

// Blank lines before a field are skipped, so one field list may run over several lines. From the
// line "a, b", 3 with the quotes around a, b, the first call returns a, b and notes a comma; the
// second returns 3 and notes a line end. Two commas in a row give an empty field.
std::string InputFile::readField() {
    if (!open_ || pos_ >= data_.size()) throw RunFault("Input past end of file");
    // Skip blanks and line ends before the field.
    while (pos_ < data_.size() && (data_[pos_] == ' ' || data_[pos_] == '\t' || data_[pos_] == '\r' ||
                                   data_[pos_] == '\n'))
        ++pos_;
    if (pos_ >= data_.size()) throw RunFault("Input past end of file");
    // Taken after the blanks are skipped, so that lastFieldLine names the line the field stands
    // on, not the one where the search for it began.
    fieldStart_ = pos_;
    std::string f;
    if (data_[pos_] == '"') {
        ++pos_;
        while (pos_ < data_.size() && data_[pos_] != '"' && data_[pos_] != '\n') f += data_[pos_++];
        // A quoted field lacking its closing quote stops at the line end. The '\n' is left in
        // place, so the delimiter test below sees a line end.
        if (pos_ < data_.size() && data_[pos_] == '"') ++pos_;
        // Skip to the delimiter after the closing quote.
        while (pos_ < data_.size() && data_[pos_] != ',' && data_[pos_] != '\n') ++pos_;
    } else {
        while (pos_ < data_.size() && data_[pos_] != ',' && data_[pos_] != '\n') f += data_[pos_++];
        while (!f.empty() && (f.back() == ' ' || f.back() == '\r' || f.back() == '\t')) f.pop_back();
    }
    // This must be noted before the delimiter is stepped over. At the end of the data there is no
    // delimiter, and the field counts as not ended by a comma.
    commaEnded_ = pos_ < data_.size() && data_[pos_] == ',';
    if (pos_ < data_.size()) ++pos_;  // the comma or the line end
    return f;
}

// Counts the line feeds before the field's start: with two of them ahead, the line is 3. The start
// is clamped to the text's length because close() empties the text but leaves fieldStart_ as it
// was.
int InputFile::lastFieldLine() const {
    const std::size_t end = std::min(fieldStart_, data_.size());
    return 1 + static_cast<int>(std::count(data_.begin(), data_.begin() + static_cast<long>(end), '\n'));
}

std::string InputFile::lastFieldLineText() const {
    const std::size_t at = std::min(fieldStart_, data_.size());
    // The search starts one character before the field, so a line feed at the start position
    // itself, as on an empty line, ends this line rather than the one before. Position 0 is
    // handled apart because at - 1 would wrap around.
    const std::size_t b = at == 0 ? 0 : data_.rfind('\n', at - 1);
    const std::size_t from = (at == 0 || b == std::string::npos) ? 0 : b + 1;
    std::size_t to = data_.find('\n', at);
    if (to == std::string::npos) to = data_.size();
    std::string l = data_.substr(from, to - from);
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l;
}

// Continues from where the last field or line ended. Unlike readField it skips nothing, so a blank
// line comes back as an empty string.
std::string InputFile::readLine() {
    if (!open_ || pos_ >= data_.size()) throw RunFault("Input past end of file");
    fieldStart_ = pos_;  // the line read is where lastFieldLine points
    std::string l;
    while (pos_ < data_.size() && data_[pos_] != '\n') l += data_[pos_++];
    if (pos_ < data_.size()) ++pos_;
    if (!l.empty() && l.back() == '\r') l.pop_back();
    return l;
}

}  // namespace calcio
