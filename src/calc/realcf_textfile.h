// realcf_textfile.h - the sequential text files of a calculation run: print-statement
// output (print zones of 14 columns, Tab columns, numbers in display form) and field/line input.
// The path "nul:" (any letter case) is the null device: output is discarded, opening never fails.
#pragma once

#include <string>

#include "core/textfiles.h"
#include "states/runfiles.h"

namespace calcio {

// True when `path` names the null device "nul:" (any letter case).
bool isNullDevice(const std::string& path);

// Display form of a printed number: a blank or "-", the digits (at most 15 significant,
// no 0 before the decimal point of a value between -1 and 1), one trailing blank.
std::string printedNumber(double v);
// The digits of a number without blanks (the general number form).
std::string numberText(double v);

// Print-zone and number helpers over the run's numbered output files (states/runfiles.h).
// ',' of a print statement: blanks up to the next 14-column print zone.
RunFile& zone(RunFile& f);
// A number printed as a number.
inline RunFile& number(RunFile& f, double v) { return f.print(printedNumber(v)); }
// A title line: the text enclosed in double quotes, on one line (a line feed or another control
// character of a path in it shown as \xNN).
inline RunFile& titleLine(RunFile& f, const std::string& s) { return f.line("\"" + core::shownPath(s) + "\""); }

// An input text file read by fields (comma-delimited, quoted fields returned without
// their quotes) and by whole lines.
class InputFile {
public:
    // Reads the whole file; false when it cannot be read (openError() says why).
    bool open(const std::string& path);
    void close() { data_.clear(); pos_ = 0; open_ = false; }
    // Why the last open failed: "File not found: <path>", "... is a folder, not a file", ...
    const std::string& openError() const { return openError_; }
    // False when the last open failed on what the file holds (no text, nothing at all) or on a
    // folder: asking again does not mend it.
    bool openRetryable() const { return openRetryable_; }
    bool isOpen() const { return open_; }
    // The whole text of the open file, every line end one LF.
    const std::string& text() const { return data_; }
    // True when nothing but blanks and line ends is left.
    bool eof() const;
    // Next comma-delimited field; throws ComputationAborted at the end of the file.
    std::string readField();
    // Rest of the current line (or the next line); throws at the end of the file.
    std::string readLine();
    // True when the last field ended at a comma rather than at the end of its line.
    bool lastFieldEndedAtComma() const { return commaEnded_; }
    // Number (from 1) and text of the line where the last field started.
    int lastFieldLine() const;
    std::string lastFieldLineText() const;

private:
    std::string data_;
    std::size_t pos_ = 0;
    bool open_ = false;
    std::string openError_;
    bool openRetryable_ = true;
    std::size_t fieldStart_ = 0;
    bool commaEnded_ = false;
};

}  // namespace calcio
