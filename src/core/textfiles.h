// textfiles.h - printing a staged text file line by line, and converting a text
// file's line ends (CR LF <-> LF).
#pragma once

#include <string>

#include "core/arrays.h"

// Where printTextFile sends its lines: the window layer implements it on the printer.
class LinePrinter {
public:
    virtual ~LinePrinter() = default;
    virtual void printLine(const std::string& line) = 0;
};

// Prints every line of the file (lines end at CR, LF or CR LF); in each line
// every `","` becomes `"` LF `"`. A missing file prints nothing; a failing
// line is skipped. Starts and ends no print job.
void printTextFile(const std::string& path, LinePrinter& printer);

// Copies `source` to `destination` (replaced): crlfMode != 0 turns every LF into
// CR LF, crlfMode 0 ends every line with LF alone. deleteFlag -1 removes the
// source afterwards. A failure shows "Error: ...\nNumber: ..." in a message box.
void convertLineEnds(const std::string& source, const std::string& destination, Int16 crlfMode,
                     Int16 deleteFlag);
