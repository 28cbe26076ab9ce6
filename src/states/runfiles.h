// runfiles.h - the numbered sequential text output files of a calculation run
// (#3 energy or state-vector file, #4 general output), written item by item at columns.
// Convention: columns count from 1; an item whose column the line has already passed
// starts at that column of a new line; lines end with CR LF; "nul:" discards everything.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>

class RunFile {
public:
    RunFile() = default;
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;

    // Opens `path` for output (replacing its content, or appending); "nul:" (any case)
    // opens the null device. Returns false when the file cannot be created.
    bool open(const std::string& path, bool append = false);
    void close();
    bool isOpen() const { return open_; }
    bool isNull() const { return null_; }
    const std::string& path() const { return path_; }

    // Moves to `column` (1-based): blanks up to it, or a new line and blanks when
    // the line already reaches past it.
    RunFile& tab(int column);
    // Writes the text as it is.
    RunFile& print(const std::string& text);
    // Ends the line (CR LF).
    RunFile& endLine();
    // Writes the text and ends the line.
    RunFile& line(const std::string& text) { return print(text).endLine(); }
    // Current column (1 = start of a line).
    int column() const { return column_; }

private:
    void raw(const std::string& s);
    std::ofstream out_;
    std::string path_;
    bool open_ = false;
    bool null_ = false;
    int column_ = 1;
};

// A write to a file number that is not open.
struct RunFileNotOpen : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The run's file numbers 1..9 (3 and 4 are the ones the states procedures write).
// Writing to a closed number throws RunFileNotOpen ("Bad file name or number").
RunFile& runFile(int number);
// Closes every numbered file.
void closeAllRunFiles();
