// ruvimport.h - the import of a crystal-field list (.ruv): rows "k q value [imaginary]", one
// per line, or one line of groups of four items "k q re im"; rows with q < 0 or a zero value
// are left out. k and q are whole numbers, the parts numbers as a parameter file holds them
// (an uncertainty in parentheses may close them); a word that is none refuses the whole list.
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
    // A word of a row that is not the number its field holds, e.g. "list.ruv, line 2, real
    // part: \"−256\" is not a number": the list is refused and no row is taken (`rows` empty).
    std::string wordRefusal;
};

// Lines of a file's bytes (LF or CR LF ends).
std::vector<std::string> splitRuvLines(const std::string& bytes);

// Reads the rows of the lines; `file` names the list in a refusal (by its file name).
RuvImport parseRuvLines(const std::vector<std::string>& lines, const std::string& file = "the crystal-field list");

}  // namespace input
