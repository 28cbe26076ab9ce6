// textfiles.h - how the readers of text files take a file's bytes (through the one bounded read;
// the byte-order mark, control bytes, line ends, trailing blank lines), printing a staged text file
// line by line, and converting a text file's line ends (CR LF <-> LF).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/arrays.h"
#include "platform/boundedread.h"

namespace core {

// Whether the text begins with a UTF-8 byte-order mark (three bytes), which is no part of its
// first line.
bool startsWithByteOrderMark(const std::string& s);

// "" when `bytes` are the text of a file a reader can take; otherwise why not, naming the line:
// "The file is empty.", or "Line 3 holds the control byte \x00 (column 9): this is not a text
// file." for NUL and the other C0 bytes but tab, CR and LF (bytes from 0x80 up are letters of
// UTF-8 or Latin-1 texts and pass). A UTF-8 byte-order mark counts for nothing.
std::string textFileProblem(const std::string& bytes);

// The text as the readers take it: a UTF-8 byte-order mark at the start dropped, and every
// line end (LF, CR LF, a lone CR, and CR CR LF as a text-mode copy of a CR LF file holds it)
// made one LF.
std::string plainText(const std::string& bytes);

// The text without a UTF-8 byte-order mark at its start and without the blank lines at its
// end (nothing but blanks and tabs); its line ends stay as they are, the last one included.
std::string trimmedText(const std::string& bytes);

// The lines of a text (line ends as plainText takes them; a last line without an end counts),
// with the blank lines at its end (nothing but blanks and tabs) dropped.
std::vector<std::string> textLines(const std::string& text);
// The same lines as views into `text`, which must outlive them: for readers that go through
// large tables line by line without a copy of each.
std::vector<std::string_view> textLineViews(const std::string& text);

// The one bounded read of a file (platform/boundedread.h), under the names its readers here use.
using platform::BoundedFile;
using platform::BoundedRead;
using platform::boundedReadProblem;
using platform::byteSizeText;
using platform::notRegularFileKind;
using platform::readFileWithin;
using platform::shownPath;

}  // namespace core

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

// printTextFile of a text held in memory: the same lines, printed the same way.
void printText(const std::string& content, LinePrinter& printer);

// Copies `source` to `destination` (replaced): crlfMode != 0 turns every LF into
// CR LF, crlfMode 0 ends every line with LF alone. deleteFlag -1 removes the
// source afterwards. A failure shows "Error: ...\nNumber: ..." in a message box.
void convertLineEnds(const std::string& source, const std::string& destination, Int16 crlfMode,
                     Int16 deleteFlag);
