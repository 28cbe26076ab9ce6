// runfiles.h - the numbered sequential text output files of a calculation run
// (#3 energy or state-vector file, #4 general output), written item by item at columns.
// Convention: columns count from 1; an item whose column the line has already passed
// starts at that column of a new line; lines end with CR LF; "nul:" discards everything.
// Every write and close is checked: a file that cannot be written throws RunFileError
// naming it and the reason. While a RunOutputs set is active, each output is written to
// a temporary file beside it and put in place only when the set is committed, and its first
// line names the run ("Run id: ..."), so that a set of outputs of different runs is recognised.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/atomicfile.h"

// A file of the run that cannot be opened, written or closed. `retryable` is true when
// asking again can help (the file could not be created: a folder, a permission);
// a write that failed part-way (a full disk) is not, since the data already written is lost.
struct RunFileError : std::runtime_error {
    RunFileError(const std::string& what, bool canRetry) : std::runtime_error(what), retryable(canRetry) {}
    bool retryable;
};

class RunOutputs;
class RunFiles;

class RunFile {
public:
    RunFile() = default;
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;
    ~RunFile() { abandon(); }

    // Opens `path` for output (replacing its content, or appending); "nul:" (any case)
    // opens the null device. Returns false when the file cannot be created; openError()
    // then says why.
    bool open(const std::string& path, bool append = false);
    // Closes the file; throws RunFileError when its content could not be written out.
    void close();
    // Closes without checks (after a failure; never throws).
    void abandon() noexcept;
    bool isOpen() const { return open_; }
    bool isNull() const { return null_; }
    const std::string& path() const { return path_; }
    // Why the last open failed: "Cannot write the output file <path>: <reason>".
    const std::string& openError() const { return openError_; }

    // Moves to `column` (1-based): blanks up to it, or a new line and blanks when
    // the line already reaches past it.
    RunFile& tab(int column);
    // Writes the text as it is.
    RunFile& print(std::string_view text);
    // Ends the line (CR LF).
    RunFile& endLine();
    // Writes the text and ends the line.
    RunFile& line(const std::string& text) { return print(text).endLine(); }
    // Current column (1 = start of a line).
    int column() const { return column_; }

private:
    friend class RunFiles;
    void raw(std::string_view s);
    [[noreturn]] void fail(int err);
    RunFiles* table_ = nullptr;  // the run's table this file is numbered in
    std::FILE* fp_ = nullptr;
    std::string path_;        // the target
    std::string writePath_;   // where the bytes go (a temporary beside the target, or the target)
    std::string finalPath_;   // the file the temporary replaces (the target, or the file it links to)
    platform::TempLock tempLock_;  // held on the temporary until it is put in place or dropped
    std::string openError_;
    std::string failMessage_;  // the first write failure of the open file
    RunOutputs* stage_ = nullptr;
    std::uintmax_t written_ = 0;
    bool open_ = false;
    bool null_ = false;
    bool failed_ = false;
    int column_ = 1;
};

// The outputs of one run. While an object of this type lives, regular output files are
// written to temporaries beside their targets (names of their own: two instances of the
// program running one parameter file at once never share one), each starting with the run id
// line; commit() closes every numbered file with checks and renames the temporaries over the
// targets, holding the folder's lock so that another instance's outputs are not put in place
// between them. A set destroyed without a commit (a failed or cancelled run) removes its
// temporaries: the old outputs stay as they were. A set made while another is active hands
// its outputs to that one on commit: they are put in place when the outer set is committed,
// and never when it is not.
class RunOutputs {
public:
    // The outputs of the run whose numbered files `files` are.
    explicit RunOutputs(RunFiles& files);
    ~RunOutputs();
    RunOutputs(const RunOutputs&) = delete;
    RunOutputs& operator=(const RunOutputs&) = delete;
    // Throws RunFileError (naming the file) when a file failed during the run or cannot be
    // put in place.
    void commit();
    // The run's id: its start (UTC, to the microsecond) and the process.
    const std::string& id() const { return id_; }

private:
    friend class RunFile;
    // A temporary complete, with the lock its writer holds on it until it is renamed.
    struct Staged {
        std::string temp, target;
        platform::TempLock lock;
    };
    void finished(const std::string& temp, const std::string& target, platform::TempLock lock);
    void failed(const std::string& message);
    std::vector<Staged> done_;
    std::string firstError_;
    std::string id_;
    RunFiles* files_;
    RunOutputs* previous_ = nullptr;
};

// The first line of every output of the run `id`: "Run id: " and the id.
std::string runIdLine(const std::string& id);
// True when `line` is such a line (readers of the outputs pass over it; older files have none).
bool isRunIdLine(const std::string& line);
// The run id in the first line of the file `path`; "" when it has none (a file of an older
// version, any other file) or cannot be read.
std::string runIdOfFile(const std::string& path);
// The three outputs of a run that `path` is one of: its name with ".gen", ".ev" and ".eng" in
// place of its extension (any letter case) when that is one of them, else nothing.
std::vector<std::string> runOutputSet(const std::string& path);
// The outputs among `paths` (missing files aside) that do not name one run: the message saying
// which file is of which run; "" when they are of one run, or none of them names its run.
std::string mixedRunOutputsProblem(const std::vector<std::string>& paths);

// Test hook: every run file (or those whose path ends with `suffix`) fails with "No space left on
// device" once it holds `bytes` bytes (a full disk); std::nullopt removes the limit.
void setRunFileByteLimit(std::optional<std::uintmax_t> bytes, const std::string& suffix = "");
// The limit in effect and the suffix it applies to.
struct RunFileByteLimit {
    std::optional<std::uintmax_t> bytes;
    std::string suffix;
};
RunFileByteLimit runFileByteLimit();

// A write to a file number that is not open.
struct RunFileNotOpen : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The numbered files 1..9 of one run (3 and 4 are the ones the states procedures write) and the
// set of outputs the run is writing. A copy (the copy of a run) has files of its own, none open;
// a table is not moved while one of its files is open.
class RunFiles {
public:
    RunFiles() = default;
    ~RunFiles() = default;
    RunFiles(const RunFiles&) {}
    RunFiles& operator=(const RunFiles&) { return *this; }
    RunFiles(RunFiles&& other) noexcept { *this = std::move(other); }
    RunFiles& operator=(RunFiles&& other) noexcept {
        files_ = std::move(other.files_);
        active_ = other.active_;
        other.active_ = nullptr;
        for (auto& f : files_)
            if (f) f->table_ = this;
        return *this;
    }
    // File `number`; a number outside 1..9 throws RunFileNotOpen ("Bad file name or number").
    RunFile& file(int number);
    // Closes every numbered file without checks (cleanup after a run; never throws).
    void closeAll() noexcept;
    // Closes every numbered file with checks; throws RunFileError on the first that fails.
    void finishAll();

private:
    friend class RunFile;
    friend class RunOutputs;
    std::array<std::unique_ptr<RunFile>, 10> files_;
    RunOutputs* active_ = nullptr;  // the set of outputs being written (innermost)
};

// The message for an output that cannot be written: "Cannot write the output file <path>: <reason>".
std::string outputFileError(const std::string& path, const std::string& reason);
// Why `path` cannot be an output file ("" when it can be created or replaced): a folder,
// no permission, a folder that does not exist.
std::string outputTargetProblem(const std::string& path);
