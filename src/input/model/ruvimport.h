// ruvimport.h - the import of a crystal-field list (.ruv): rows "k q value [imaginary]", one
// per line, or one line of groups of four items "k q re im"; rows with q < 0 or a zero value
// are left out. k and q are whole numbers, the parts numbers as a parameter file holds them
// (an uncertainty in parentheses may close them); a word that is none, or a line of fewer or
// more words than its form, refuses the whole list.
#pragma once

#include <string>
#include <vector>

namespace input {

struct RuvRow {
    std::string k, q, re, im;
    bool hasIm = false;   // a fourth item: the list is complex
};

struct RuvImport {
    std::vector<RuvRow> rows;           // the rows read, in order
    std::vector<std::string> notices;   // groups of the one-line form that are not rows (skipped)
    // Why the list is refused, naming the file, the line, the field and the word, e.g.
    // "list.ruv, line 2, B64: \"0\" is a word too many (the line holds k q re [im])": nothing
    // of it is taken (`rows` and `notices` empty).
    std::string refusal;
};

// Lines of a file's bytes (LF or CR LF ends).
std::vector<std::string> splitRuvLines(const std::string& bytes);

// Reads the rows of the lines; `file` names the list in a refusal (by its file name).
RuvImport parseRuvLines(const std::vector<std::string>& lines, const std::string& file = "the crystal-field list");

}  // namespace input
