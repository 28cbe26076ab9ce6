// texttable.h - a table of cell texts [row][column], row 0 the header row, as the
// conversions of the input window's tables read and write them (no window needed).
#pragma once

#include <string>
#include <vector>

namespace input {

using TextTable = std::vector<std::vector<std::string>>;

// The cell (empty text outside the table).
inline const std::string& cellAt(const TextTable& t, std::size_t r, std::size_t c) {
    static const std::string empty;
    return r < t.size() && c < t[r].size() ? t[r][c] : empty;
}

}  // namespace input
