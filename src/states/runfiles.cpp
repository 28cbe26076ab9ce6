// runfiles.cpp - numbered sequential text output files with column placement.
#include "states/runfiles.h"

#include <array>
#include <memory>
#include <stdexcept>

#include "platform/vbtext.h"

bool RunFile::open(const std::string& path, bool append) {
    close();
    path_ = path;
    column_ = 1;
    if (vb::LCase(vb::Trim(path)) == "nul:" || vb::LCase(vb::Trim(path)) == "nul") {
        null_ = true;
        open_ = true;
        return true;
    }
    out_.open(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    open_ = out_.is_open();
    return open_;
}

void RunFile::close() {
    if (out_.is_open()) out_.close();
    out_.clear();
    open_ = false;
    null_ = false;
    column_ = 1;
}

void RunFile::raw(const std::string& s) {
    if (!open_) throw RunFileNotOpen("Bad file name or number");
    if (!null_) out_.write(s.data(), static_cast<std::streamsize>(s.size()));
}

RunFile& RunFile::tab(int column) {
    if (column < 1) column = 1;
    if (column_ > column) endLine();
    if (column_ < column) {
        raw(std::string(static_cast<std::size_t>(column - column_), ' '));
        column_ = column;
    }
    return *this;
}

RunFile& RunFile::print(const std::string& text) {
    raw(text);
    // Column after the text: a line break inside the text starts a new line.
    auto nl = text.find_last_of('\n');
    if (nl == std::string::npos) column_ += static_cast<int>(text.size());
    else column_ = 1 + static_cast<int>(text.size() - nl - 1);
    return *this;
}

RunFile& RunFile::endLine() {
    raw("\r\n");
    column_ = 1;
    return *this;
}

RunFile& runFile(int number) {
    static std::array<std::unique_ptr<RunFile>, 10> files;
    if (number < 1 || number > 9) throw RunFileNotOpen("Bad file name or number");
    auto& f = files[static_cast<std::size_t>(number)];
    if (!f) f = std::make_unique<RunFile>();
    return *f;
}

void closeAllRunFiles() {
    for (int i = 1; i <= 9; ++i) runFile(i).close();
}
