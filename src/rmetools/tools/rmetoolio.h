// rmetoolio.h - what the table builders, converters and checks share: table paths in the
// reduced-matrix-element folder, the prompts for missing sources and existing outputs, outputs
// written beside their target and renamed only when complete, the RUV reader and the source
// tables of l^(N-1), the term lists, and the stop report of a tool.
#pragma once

#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "platform/atomicfile.h"
#include "states/states_shared.h"

namespace rmetools {

// A tool ends early: the reason goes to a message box and to the Log Book.
class ToolStopped : public std::runtime_error {
public:
    explicit ToolStopped(const std::string& why) : std::runtime_error(why) {}
};

// Reports a stop: message box (title) with the reason and "*** <tool> stopped: <reason>" in the Log Book.
void reportStop(const std::string& tool, const std::string& title, const std::string& why);

// Path of a table of the folder: letter + N + name, matched without regard to letter case
// (an existing file is named as it stands, so no twin file is made).
std::string tablePath(const std::string& letter, int N, const std::string& name);
std::string folderFile(const std::string& name);   // any name inside the folder

// A source table: when it does not exist, ask (inputDialog, or a plain input box when
// `plainBox`) with the expected path proposed. Empty answer: ToolStopped.
std::string askSource(const std::string& prompt, std::string path, bool plainBox = false);
// An input the converters read: asked for whether it exists or not (the expected path proposed).
std::string askInput(const std::string& prompt, std::string path);
// An output: when it exists (letter case ignored), ask with the existing path proposed.
std::string askOutput(const std::string& prompt, std::string path, bool plainBox = false);

// A text output written to a temporary file beside its target and renamed onto it by commit();
// dropped (the old file untouched) when destroyed uncommitted. Lines end with CR LF.
class TableOut;
void commitAll(const std::vector<TableOut*>& outs);
class TableOut {
public:
    explicit TableOut(std::string target);
    ~TableOut();
    TableOut(const TableOut&) = delete;
    TableOut& operator=(const TableOut&) = delete;
    void line(const std::string& text);   // text + CR LF
    void raw(const std::string& text);    // text as it stands
    void commit();                        // ToolStopped when the file cannot be completed
    const std::string& target() const { return target_; }

private:
    friend void commitAll(const std::vector<TableOut*>& outs);
    std::string target_, temp_;
    platform::TempLock tempLock_;  // held on temp_ until it is renamed or removed
    std::ofstream out_;
    int error_ = 0;  // errno of the first write that failed
    bool done_ = false;
};

// commitAll: several outputs together, all temporaries complete before any is renamed.
// A file written by one of the folder's writers at `temp` is renamed onto `target`.
void commitFile(const std::string& temp, const std::string& target);
// A temporary beside `target` for a writer that opens it by name (its `file` is closed); keep
// the object until the temporary is committed, it holds the temporary's lock.
platform::TempBeside tempBeside(const std::string& target);

// LS terms of a state-label file (header line, then label, seniority, W, U) with S and L,
// the tool's own list. A missing file is asked for; no terms: ToolStopped.
Array1<termRecord> readTerms(const std::string& letter, int N, Int16& count);

// The RUV table as the builders read it. Checking variant (nd, np > 0): C is nd x np and a record
// beyond the counts is reported ("Invalid ruv parent label no. " + the parent number, or
// "Invalid ruv daughter label no. " + the daughter number) and skipped. Counting variant
// (nd = np = 0 on entry): C is 120 x 120 and nd, np become the largest numbers read.
// `path` is the file to read (asked for beforehand).
void readCFPtable(const std::string& path, DMatrix& C, long& nd, long& np);

// The bytes of a table through the one bounded read (at most core::kMaxRmeTableBytes); a file
// that cannot be read whole: ToolStopped saying why.
std::string readTableBytes(const std::string& path);

// The numbers of a table after its first line, one record of `perRecord` numbers a line
// (`i j value` for three; blanks, tabs and commas separate the words, blank lines are passed
// over). A line of more or fewer words, or a word that is not a number: ToolStopped naming the
// file, the line and the word.
std::vector<double> readTableNumbers(const std::string& path, int perRecord);
// The header's first field (line 1 up to its first comma).
std::string readHeaderField(const std::string& path);

// The numeric print form without its blanks ("0.5", "-1.25E-12"): the standard text of a Double.
std::string plainNumber(double v);
// " #0.000000" picture.
std::string picture6(double v);
// Pads to the next print zone (columns 1, 15, 29, ...).
void nextZone(std::string& line);
// 16-bit integer entry of a count prompt: the leading number rounded half to even, 0 beyond range.
Int16 countEntry(const std::string& entry);

}  // namespace rmetools
