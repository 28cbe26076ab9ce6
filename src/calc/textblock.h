// textblock.h - a piece of a run file built in memory: the same column placement as the
// file's own tab/print/endLine (items at 1-based columns, CR LF line ends), written to the
// file in one piece. The long listings are built this way instead of item by item.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "calc/realcf_format.h"
#include "calc/realcf_textfile.h"
#include "states/runfiles.h"

namespace calcio {

class TextBlock {
public:
    // A block that continues the file's current line.
    explicit TextBlock(const RunFile& f) : col_(f.column()) { buf_.resize(kPiece + 4096); }
    // A block that starts at `column` of a line.
    explicit TextBlock(int column) : col_(column) {}

    TextBlock& tab(int column) {
        if (column < 1) column = 1;
        if (col_ > column) endLine();
        if (col_ < column) {
            const std::size_t n = static_cast<std::size_t>(column - col_);
            std::memset(room(n), ' ', n);
            len_ += n;
            col_ = column;
        }
        return *this;
    }
    // Text without line breaks.
    TextBlock& print(std::string_view s) {
        if (!s.empty()) std::memcpy(room(s.size()), s.data(), s.size());
        len_ += s.size();
        col_ += static_cast<int>(s.size());
        return *this;
    }
    TextBlock& endLine() {
        char* d = room(2);
        d[0] = '\r';
        d[1] = '\n';
        len_ += 2;
        col_ = 1;
        return *this;
    }
    // ',' of a print statement: blanks up to the next 14-column print zone.
    TextBlock& zone() { return tab(((col_ - 1) / 14 + 1) * 14 + 1); }
    // A number printed as a number.
    TextBlock& number(double v) {
        const int n = calcfmt::countInto(room(calcfmt::kFastRoom), v, " ", " ");  // whole numbers from 1 on
        return n > 0 ? placed(n) : print(printedNumber(v));
    }

    [[gnu::always_inline]] TextBlock& aligned(double v, const calcfmt::FixedPattern& p) {
        const int n = calcfmt::alignedInto(room(calcfmt::kFastRoom), v, p);
        return n > 0 ? placed(n) : print(calcfmt::formatAligned(v, p.text));
    }
    [[gnu::always_inline]] TextBlock& pattern(double v, const calcfmt::CountPattern& p) {
        const int n = calcfmt::patternInto(room(calcfmt::kFastRoom), v, p);
        return n > 0 ? placed(n) : print(calcfmt::formatPattern(v, p.text));
    }
    [[gnu::always_inline]] TextBlock& alignedCount(double v) {
        const int n = calcfmt::alignedCountInto(room(calcfmt::kFastRoom), v);
        return n > 0 ? placed(n) : print(calcfmt::formatAligned(v, "####"));
    }

    // Writes what was built to the file and empties the block (the file's column follows).
    void writeTo(RunFile& f) {
        if (len_ > 0) f.print(std::string_view(buf_.data(), len_));
        len_ = 0;
    }
    // Writes when the block has grown past `bytes` (long tables go out in pieces that stay
    // in one small reused buffer).
    static constexpr std::size_t kPiece = 32768;
    void writeIfLarge(RunFile& f, std::size_t bytes = kPiece) {
        if (len_ >= bytes) writeTo(f);
    }

private:
    // Room for n more characters after the first len_ (the string's own size is the room
    // made so far; what lies past len_ is not text yet).
    char* room(std::size_t n) {
        if (len_ + n > buf_.size()) [[unlikely]]
            grow(len_ + n);
        return buf_.data() + len_;
    }
    [[gnu::noinline]] void grow(std::size_t need) { buf_.resize(std::max({need, buf_.capacity(), 2 * buf_.size()})); }
    TextBlock& placed(int n) {
        len_ += static_cast<std::size_t>(n);
        col_ += n;
        return *this;
    }
    std::string buf_;
    std::size_t len_ = 0;
    int col_;
};

}  // namespace calcio
