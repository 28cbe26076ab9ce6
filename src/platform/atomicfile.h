// atomicfile.h - the one writer of the program's saved files: the text goes to a temporary
// file beside the target and is renamed over it only when every byte was written and the
// file closed; on any failure the old file stays as it was.
//
// Temporaries have names of their own, so that two instances of the program (or two threads)
// writing one file at once never share one: "<target>.<pid>-<six letters or digits>.tmp~",
// created exclusively. Each writer removes the temporaries beside its target that a process
// no longer running left behind (a killed instance); those of a running process stay.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// Writes `bytes` to `path` atomically. Returns "" on success, else a message naming `path`
// (never the temporary file) and the reason, e.g. "No space left on device".
std::string writeFileAtomically(const std::string& path, const std::string& bytes);

// A new temporary file beside a target, open for writing.
struct TempBeside {
    std::FILE* file = nullptr;  // null when it could not be created
    std::string path;           // its name
    std::string error;          // why it could not be created (strerror text)
};

// Creates a temporary beside `target` with a name no other writer uses (see above), with the
// permissions a new file gets; first removes the leftovers of writers that no longer run.
TempBeside createTempBeside(const std::string& target);

// Removes the temporaries beside `target` whose writing process no longer runs.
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
