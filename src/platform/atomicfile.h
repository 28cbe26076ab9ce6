// atomicfile.h - the one writer of the program's saved files: the text goes to a temporary
// file beside the target and is renamed over it only when every byte was written and the
// file closed; on any failure the old file stays as it was.
#pragma once

#include <string>

namespace platform {

// Writes `bytes` to `path` atomically. Returns "" on success, else a message naming `path`
// (never the temporary file) and the reason, e.g. "No space left on device".
std::string writeFileAtomically(const std::string& path, const std::string& bytes);

// Tests: while an object lives, every write fails part-way with `reason`, as on a full disk.
class ScopedWriteFailure {
public:
    explicit ScopedWriteFailure(std::string reason = "No space left on device");
    ~ScopedWriteFailure();
    ScopedWriteFailure(const ScopedWriteFailure&) = delete;
    ScopedWriteFailure& operator=(const ScopedWriteFailure&) = delete;
};

}  // namespace platform
