// atomicfile.h - the one writer of the program's saved files: the text goes to a temporary
// file beside the target and is renamed over it only when every byte was written, the file
// closed and flushed to the disk; on any failure the old file stays as it was. A save through a
// symbolic link replaces the file the link points to, and the link stays; the temporary takes
// the old file's permissions, so that a file of mode 0600 stays private.
//
// Temporaries have names of their own, so that two instances of the program (or two threads)
// writing one file at once never share one: "<stem>.<pid>-<six letters or digits>.tmp~" beside
// the target, created exclusively, where the stem is the target's name cut to 32 bytes (so that
// a target of the longest name a folder takes has a temporary too). Its writer holds an
// advisory lock (flock) on a temporary from its creation until it is renamed or removed. Each
// writer removes the temporaries beside its target that a writer abandoned (a killed
// instance): those nobody holds a lock on and that were last written long ago. The process id in the name is not judged: a writer in another pid namespace
// (a container) or on another host sharing the folder has an id that means nothing here.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace platform {

// How long a save waits for the disk. Either way the file is written whole to a temporary and
// renamed over the old one, so that a crash of the program leaves the old file or the new one.
// A Durable save also flushes the temporary's bytes to the disk before the rename and the
// folder's entry after it (fsync), so that the old file or the new one is there whole also after
// a crash of the system or a power loss: every save the user makes. A Rewritable file is not
// waited for: the outputs of a run and the tables a tool generates, which the next run or build
// writes again, and which would otherwise wait for the disk file by file.
enum class Durability { Durable, Rewritable };

// The file a save of `path` replaces: where `path` is a symbolic link (or a chain of them), the
// file it points to at the end (which need not exist yet); otherwise `path` itself. `refusal`
// says why no save may replace it, and `file` is then empty where no file could be named:
//   - a loop of links: "Too many levels of symbolic links";
//   - a link of another user in a folder everybody may write and only owners may clean (the
//     temporary folder, sticky): "it is a link of another user in a shared folder", so that a
//     link planted there never has a file of this user's replaced;
//   - a folder: "it is a folder";
//   - an existing file the user may not write (its owner made it read-only): the system's
//     reason, "Permission denied".
// Every save goes by it, through the writer below or putTempInPlace.
struct SaveTarget {
    std::string file;
    std::string refusal;
};
SaveTarget saveTargetFor(const std::string& path);

// saveTargetFor(path).file, or `path` itself where it names none.
std::string saveTargetOf(const std::string& path);

// Writes `bytes` to `path` atomically. Returns "" on success, else a message naming `path`
// (never the temporary file) and the reason, e.g. "No space left on device", as
// saveFailureMessage words it.
std::string writeFileAtomically(const std::string& path, const std::string& bytes,
                                Durability durability = Durability::Durable);

// The message of a save of `path` that failed for `reason`: "Cannot save <path>: <reason>." and
// "The file on disk is unchanged." when there was a file before the save, "Nothing was written."
// when there was none. The path is shown as shownPath shows it.
std::string saveFailureMessage(const std::string& path, const std::string& reason, bool fileExisted);

// Whether anything is at `path` now (a file, a folder, a link), judged before a save.
bool somethingAt(const std::string& path);

// The lock a writer holds on its temporary, through a descriptor of its own: closing the
// temporary's `file` keeps it, destroying (or release()) ends it. Hold it until the temporary is
// renamed or removed.
class TempLock {
public:
    TempLock() = default;
    explicit TempLock(int fd) : fd_(fd) {}
    ~TempLock() { release(); }
    TempLock(TempLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    TempLock& operator=(TempLock&& o) noexcept;
    TempLock(const TempLock&) = delete;
    TempLock& operator=(const TempLock&) = delete;
    void release() noexcept;
    bool held() const { return fd_ >= 0; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// A new temporary file beside a target, open for writing.
struct TempBeside {
    std::FILE* file = nullptr;  // null when it could not be created
    std::string path;           // its name
    std::string error;          // why it could not be created (strerror text)
    TempLock lock;              // held on it while this object (or the lock moved out) lives
};

// Creates a temporary beside `target` with a name no other writer uses (see above), locked,
// with the read, write and execute permissions of the file at `target` (those a new file gets
// when there is none); first removes the leftovers other writers abandoned. `target` is the file
// replaced (saveTargetOf of the path a save was given).
TempBeside createTempBeside(const std::string& target);

// Puts the finished temporary `temp` (closed) in place of `target`: its bytes flushed to the
// disk (a Durable file), then renamed over `target`, with the old file's owner, group and
// permissions. Where the old file has an owner or group the temporary cannot take (a file of a
// group shared with other users), the rename would hand it to this user: the old bytes are then
// copied beside it, the new ones written over the file itself and read back, and on failure
// the old ones put back (the copy kept, and named, only where that failed too). "" or the
// system's reason; the temporary is left to the caller on failure.
std::string putTempInPlace(const std::string& temp, const std::string& target,
                           Durability durability = Durability::Durable);

// The one save through a temporary: `fill` writes the content into `temp.file` and returns ""
// or why it failed; the temporary is then flushed to the disk (a Durable save) and put in place of
// saveTargetOf(path), or removed. Returns "" or the message of saveFailureMessage. With `byName`
// the temporary has its name from the start, and `fill` may close `temp.file` (setting it null)
// and write `temp.path` by name; otherwise it is named only for its rename, where the file system
// allows.
std::string saveThroughTemp(const std::string& path, const std::function<std::string(TempBeside& temp)>& fill,
                            bool byName = false, Durability durability = Durability::Durable);

// An exclusive lock (flock) on the folder of the file a save of `path` replaces (no file is added
// to it), waited for and held while the object lives: every writer that reads a shared file,
// changes it and writes it again (a catalogue, a manifest) holds it from the read to the
// rename, so that two instances of the program never lose each other's change. Where the folder
// cannot be opened no lock is held (held() false), and the save then fails on its own. One
// process takes it once at a time: a second lock of the same folder waits for the first.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& o) noexcept;
    FileLock& operator=(FileLock&&) = delete;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    bool held() const { return fd_ >= 0; }

private:
    friend FileLock lockFileBeside(const std::string& path);
    int fd_ = -1;
};
FileLock lockFileBeside(const std::string& path);

// Adds `text` at the end of the file at `path` (a catalogue of saved files), through the writer
// above: under lockFileBeside, the file is read, `text` appended and the whole written again, so
// that a full disk leaves the file as it was, never a cut last line, and two instances adding
// lines at once keep every line. A file that is not there is made. "" or the message of
// saveFailureMessage; a file that cannot be read is named with its reason.
std::string appendToFileAtomically(const std::string& path, const std::string& text,
                                   Durability durability = Durability::Durable);

// Tests: the number of files and folders flushed to the disk (fsync) by the writer so far.
long diskFlushCount();

// At start-up: a write past the file-size limit (ulimit -f) fails with "File too large" instead
// of ending the program by SIGXFSZ, so that the save says so and the old file stays.
void ignoreFileSizeSignal();

// How long a temporary nobody holds a lock on is kept after its last write: a writer whose lock
// this host cannot see (some network folders) is left that long to finish.
constexpr int kAbandonedTempSeconds = 10 * 60;

// True when the temporary `path` is abandoned: no writer holds its lock and it was last written
// more than kAbandonedTempSeconds ago. A temporary that cannot be judged (gone, unreadable, not
// a plain file) is not abandoned.
bool tempIsAbandoned(const std::string& path);

// Removes the temporaries beside `target` that are abandoned.
void removeStaleTempsBeside(const std::string& target);

// The process id in the name of a temporary beside `target`, or 0 when `name` (a file name
// without its folder) is not one.
long tempOwnerPid(const std::string& target, const std::string& name);

// Tests: while an object lives, every write fails part-way with `reason`, as on a full disk.
class ScopedWriteFailure {
public:
    explicit ScopedWriteFailure(std::string reason = "No space left on device");
    ~ScopedWriteFailure();
    ScopedWriteFailure(const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
};

}  // namespace platform
