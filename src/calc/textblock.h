// textblock.h - a piece of a run file built in memory: the same column placement as the
// file's own tab/print/endLine (items at 1-based columns, CR LF line ends), written to the
// file in one piece. The long listings are built this way instead of item by item.
#pragma once

#include <string>
#include <string_view>

#include "calc/realcf_format.h"
#include "calc/realcf_textfile.h"
#include "states/runfiles.h"

namespace calcio {

class TextBlock {
public:
    // A block that continues the file's current line.
    explicit TextBlock(const RunFile& f) : col_(f.column()) { buf_.reserve(kPiece + 4096); }
    // A block that starts at `column` of a line.
    explicit TextBlock(int column) : col_(column) {}

    TextBlock& tab(int column) {
        if (column < 1) column = 1;
        if (col_ > column) endLine();
        if (col_ < column) {
            buf_.append(static_cast<std::size_t>(column - col_), ' ');
            col_ = column;
        }
        return *this;
    }
    // Text without line breaks.
    TextBlock& print(std::string_view s) {
        buf_.append(s);
        col_ += static_cast<int>(s.size());
        return *this;
    }
    TextBlock& endLine() {
        buf_ += "\r\n";
        col_ = 1;
        return *this;
    }
    // ',' of a print statement: blanks up to the next 14-column print zone.
    TextBlock& zone() { return tab(((col_ - 1) / 14 + 1) * 14 + 1); }
    // A number printed as a number.
    TextBlock& number(double v) { return print(printedNumber(v)); }

    TextBlock& aligned(double v, const calcfmt::FixedPattern& p) { return grown([&] { calcfmt::appendAligned(buf_, v, p); }); }
    TextBlock& pattern(double v, const calcfmt::CountPattern& p) { return grown([&] { calcfmt::appendPattern(buf_, v, p); }); }
    TextBlock& alignedCount(double v) { return grown([&] { calcfmt::appendAlignedCount(buf_, v); }); }

    // Writes what was built to the file and empties the block (the file's column follows).
    void writeTo(RunFile& f) {
        if (!buf_.empty()) f.print(buf_);
        buf_.clear();
    }
    // Writes when the block has grown past `bytes` (long tables go out in pieces that stay
    // in one small reused buffer).
    static constexpr std::size_t kPiece = 32768;
    void writeIfLarge(RunFile& f, std::size_t bytes = kPiece) {
        if (buf_.size() >= bytes) writeTo(f);
    }

private:
    template <class F>
    TextBlock& grown(F&& append) {
        const std::size_t before = buf_.size();
        append();
        col_ += static_cast<int>(buf_.size() - before);
        return *this;
    }
    std::string buf_;
    int col_;
};

}  // namespace calcio
