// rmetoolio.h - what the table builders, converters and checks share: table paths in the
// reduced-matrix-element folder, the prompts for missing sources and existing outputs, outputs
// written beside their target and renamed only when complete, the RUV reader and the source
// tables of l^(N-1), the term lists, and the stop report of a tool.
#pragma once

#include <cstdint>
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
// dropped (the old file untouched) when destroyed uncommitted. Lines end with CR LF. A table is
// written whole by the rename but not waited for on the disk: the tools write it again.
class TableOut;
void commitAll(const std::vector<TableOut*>& outs);
class TableOut {
public:
    // What the output is: a table of reduced matrix elements, entered in the manifest of its
    // folder where that is a folder of tables the program keeps (enterWrittenTable), or a file
    // of the user's own (a converted text, a comparison), entered nowhere.
    enum class Kind { Table, UserFile };
    explicit TableOut(std::string target, Kind kind = Kind::Table);
    ~TableOut();
    TableOut(const TableOut&) = delete;
    TableOut& operator=(const TableOut&) = delete;
    void line(const std::string& text);   // text + CR LF
    void raw(const std::string& text);    // text as it stands
    void commit();                        // ToolStopped when the file cannot be completed
    const std::string& target() const { return target_; }

private:
    friend void commitAll(const std::vector<TableOut*>& outs);
    std::string target_;
    Kind kind_ = Kind::Table;
    platform::TempBeside temp_;  // open and locked until it is renamed or removed
    int error_ = 0;  // errno of the first write that failed
    bool done_ = false;
};

// commitAll: several outputs together, all temporaries complete before any is renamed.
// A table that one of the table writers (rmetablefiles) has written whole at `target` is entered
// in the manifest of its folder, so that the programs read it as the tool wrote it: where the
// folder is one of tables the program keeps (isTableFolder), never in a folder of the user's.
// A failure says that the table was written and its entry was not.
void enterWrittenTable(const std::string& target);

// Whether `folder` holds tables the program keeps: the RME folder or a folder in it, or a folder
// whose manifest the program wrote (its header line first).
bool isTableFolder(const std::string& folder);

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

// ---------------------------------------------------------------- the memory a build takes
// A build takes at most this share of the machine's physical memory: the rest is the program's,
// the desktop's and the other programs'.
inline constexpr double kBuildMemoryShare = 0.5;
// Reading a table whole holds its bytes, its lines and its numbers at once: at most this many
// bytes of memory per byte of the file (lines of one short record each, as "1 1 0.5").
inline constexpr double kTableReadBytesPerByte = 12.0;

// The physical memory of the machine in bytes (its pages times the page size); the figure a
// test gave, when it gave one; 0 when the system does not tell.
std::uint64_t machineMemoryBytes();
// Tests: the machine's memory as the builds see it; 0 gives back the machine's own.
void setMachineMemoryForTests(std::uint64_t bytes);
// The figure a test gave (0: none).
std::uint64_t machineMemoryForTests();
// The bound of a build: kBuildMemoryShare of the machine's memory (no bound when the system
// does not tell).
std::uint64_t buildMemoryBound();

// What a build holds at once, known before it starts: the matrices over the terms of its
// configuration (its daughter terms and the parent terms of f^(N-1)) and the tables it reads
// whole.
struct BuildSize {
    std::string build;       // "the OCCF operator g(2)a for f5", for the refusal
    long terms = 0;          // daughter terms of f^N
    long parents = 0;        // parent terms of f^(N-1)
    int matrices = 0;        // matrices of the larger of the two term counts squared, held at once
    std::uintmax_t tableBytes = 0;  // bytes of the tables read whole
};
// The bytes the build takes: matrices x max(terms, parents)^2 x 8, the non-zero coefficients of
// fractional parentage (terms x parents x 16), and kTableReadBytesPerByte per byte of its tables.
double estimatedBytes(const BuildSize& size);
// Adds the size of the file at `path` (a table about to be read whole) to the build's tables.
void addTable(BuildSize& size, const std::string& path);
// ToolStopped, before anything of the build is allocated or written, when its estimate passes
// buildMemoryBound(): "The build of <build> would need about N GB of memory; this machine has M
// GB, and a build takes at most half of it. ..." Nothing otherwise.
void refuseBeyondMemory(const BuildSize& size);
// A size of memory for a message: "1.5 GB", "320 MB", "12 KB".
std::string memoryText(double bytes);

// The numeric print form without its blanks ("0.5", "-1.25E-12"): the standard text of a Double.
std::string plainNumber(double v);
// " #0.000000" picture.
std::string picture6(double v);
// Pads to the next print zone (columns 1, 15, 29, ...).
void nextZone(std::string& line);
// 16-bit integer entry of a count prompt: its number, read whole by the rule of number fields,
// rounded half to even; 0 for an empty entry and beyond range; -1 (no count, rank or choice of
// any prompt) for an entry that is no number or holds a word more, after a box that names it.
Int16 countEntry(const std::string& entry);

}  // namespace rmetools
