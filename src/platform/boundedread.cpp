// boundedread.cpp - reading a whole regular file within a bound; paths and sizes for messages.
#include "platform/boundedread.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

// What a mode that is no regular file and no folder names, for a message.
std::string kindOfMode(mode_t mode) {
    if (S_ISFIFO(mode)) return "a named pipe (FIFO)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "no regular file";
}

}  // namespace

// Follows links, as stat does. An empty path or one stat cannot look at gives "" just as a regular
// file or a folder does, so "" is no proof that a file is there.
std::string notRegularFileKind(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return "";
    if (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) return "";
    return kindOfMode(st.st_mode);
}

// The file is judged by name before the open, again through the descriptor after it, and its bytes
// are counted while they are read, since the name or the size can change between these steps.
BoundedFile readFileWithin(const std::string& path, std::uintmax_t maxBytes, std::string& bytes) {
    BoundedFile r;
    bytes.clear();
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        const int e = errno;
        // ENOTDIR counts as missing too: for "a.txt/b" with a.txt a plain file, nothing can exist
        // at that path. For an empty path stat was not called, so errno is stale and ENOENT stands
        // in for it.
        r.result = path.empty() || e == ENOENT || e == ENOTDIR ? BoundedRead::Missing : BoundedRead::OpenFailed;
        r.error = path.empty() ? ENOENT : e;
        return r;
    }
    if (S_ISDIR(st.st_mode)) {
        r.result = BoundedRead::Folder;
        return r;
    }
    // A named pipe without a writer blocks open() for ever, one with a writer (and a device such
    // as /dev/zero) may never end: neither is opened.
    if (!S_ISREG(st.st_mode)) {
        r.result = BoundedRead::NotRegular;
        r.kind = kindOfMode(st.st_mode);
        return r;
    }
    // A file of exactly maxBytes passes; only a larger one is refused.
    if (static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        r.result = BoundedRead::TooLarge;
        r.size = static_cast<std::uintmax_t>(st.st_size);
        return r;
    }
    // Should the name have been replaced by a pipe since, the open does not wait for a writer,
    // and the descriptor's own kind is judged again.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        r.result = errno == ENOENT ? BoundedRead::Missing : BoundedRead::OpenFailed;
        r.error = errno;
        return r;
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
        r.result = S_ISDIR(now.st_mode) ? BoundedRead::Folder : BoundedRead::NotRegular;
        if (r.result == BoundedRead::NotRegular) r.kind = kindOfMode(now.st_mode);
        ::close(fd);
        return r;
    }
    if (static_cast<std::uintmax_t>(now.st_size) > maxBytes) {
        r.result = BoundedRead::TooLarge;
        r.size = static_cast<std::uintmax_t>(now.st_size);
        ::close(fd);
        return r;
    }
    // Both reserve and append may throw, and the descriptor has no owning object, so the catch
    // below closes it before passing the exception on.
    try {
        bytes.reserve(static_cast<std::size_t>(now.st_size));
        char block[1 << 16];
        for (;;) {
            const ssize_t n = ::read(fd, block, sizeof block);
            // A signal that interrupts the read before a byte came is no failure; the same read is
            // tried again.
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                r.result = BoundedRead::ReadFailed;
                r.error = errno;
                bytes.clear();
                break;
            }
            if (n == 0) break;
            bytes.append(block, static_cast<std::size_t>(n));
            // Checked after the append, so `bytes` may briefly pass the bound by up to one block:
            // with a bound of 100000, two full blocks make 131072 and the read stops there. `size`
            // stays 0, which boundedReadProblem words as "more than" the bound.
            if (bytes.size() > maxBytes) {
                bytes.clear();
                bytes.shrink_to_fit();
                r.result = BoundedRead::TooLarge;
                break;
            }
        }
    } catch (...) {
        ::close(fd);
        bytes.clear();
        throw;
    }
    ::close(fd);
    return r;
}

std::string byteSizeText(std::uintmax_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    // The shifts round down: 1536 gives "1536 bytes (1 KB)", and 1048575 is still shown as 1023
    // KB.
    return std::to_string(bytes) + " bytes (" +
           (bytes >= (std::uintmax_t{1} << 20) ? std::to_string(bytes >> 20) + " MB)" : std::to_string(bytes >> 10) + " KB)");
}

std::string boundedReadProblem(const BoundedFile& read, const std::string& path, const std::string& what,
                               std::uintmax_t maxBytes) {
    const std::string shown = shownPath(path);
    const std::string cannot = "Cannot read the " + what + " " + shown + ": ";
    switch (read.result) {
    case BoundedRead::Read: return "";
    case BoundedRead::Missing: return "File not found: " + shown;
    case BoundedRead::Folder: return cannot + "it is a folder, not a file";
    case BoundedRead::NotRegular: return cannot + "it is " + read.kind + ", not a regular file";
    case BoundedRead::TooLarge:
        return cannot + "it holds " + (read.size > 0 ? byteSizeText(read.size) : "more than " + byteSizeText(maxBytes)) +
               ", more than the bound of " + byteSizeText(maxBytes);
    case BoundedRead::OpenFailed:
    case BoundedRead::ReadFailed: return cannot + std::strerror(read.error);
    }
    // Reached only by a value outside the enumeration, as each named result returns above.
    return "";
}

std::string shownPath(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (const char ch : path) {
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass the test
        // below 0x20; as unsigned it is kept as it is. A line feed becomes the four characters
        // \x0A.
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            out += b;
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace platform
