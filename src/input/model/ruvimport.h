// ruvimport.h - the import of a crystal-field list (.ruv): rows "k q value [imaginary]", one
// per line, or one line of groups of four items "k q re im"; rows with q < 0 or a zero value
// are left out.
#pragma once

#include <string>
#include <vector>

namespace input {

struct RuvRow {
    std::string k, q, re, im;
    bool hasIm = false;   // a fourth item: the list is complex
};

struct RuvImport {
    std::vector<RuvRow> rows;           // the rows read, in order (kept even when the read stops)
    std::vector<std::string> notices;   // groups of the one-line form that are not rows (skipped)
    std::string refusal;                // a line that is not a crystal-field row: the import ends
    std::string error;                  // the read stopped here
};

// Lines of a file's bytes (LF or CR LF ends).
std::vector<std::string> splitRuvLines(const std::string& bytes);

// Reads the rows of the lines.
RuvImport parseRuvLines(const std::vector<std::string>& lines);

}  // namespace input
