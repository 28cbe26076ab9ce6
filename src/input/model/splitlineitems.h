// splitlineitems.h - cuts a line of a parameter file into items: tabs become blanks, the
// ends are trimmed, each item keeps the one blank that ended it (the last item has none).
#pragma once

#include <string>
#include <vector>

namespace input {

// Items indexed from 0 here (item 1 of the file format is element 0). An empty or blank
// text gives no item; the callers treat that as the error the format describes.
std::vector<std::string> splitlineitems(const std::string& line);

// Reads one field of a line as the parameter-file reader does: leading blanks skipped;
// a quoted field runs to the next quote; any other field to the next comma, trimmed.
std::string readField(const std::string& line);

// Whole-line word split at runs of blanks and tabs (no blanks kept).
std::vector<std::string> splitBlankWords(const std::string& line);

}  // namespace input
