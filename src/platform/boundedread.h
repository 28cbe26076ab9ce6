// boundedread.h - the one read of a whole file that every reader of a user's file goes through:
// only a regular file is opened (a named pipe, a device or a socket is refused before it is
// opened), and no more than a bound of bytes is read; and how a path and a size are shown in
// the texts the program writes.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// What reading a whole file of at most a bound of bytes found.
enum class BoundedRead { Read, Folder, Missing, NotRegular, TooLarge, OpenFailed, ReadFailed };
struct BoundedFile {
    BoundedRead result = BoundedRead::Read;
    // With TooLarge: the file's size, judged before a byte was read; 0 when the file grew while
    // it was read and the bound was passed while reading it.
    std::uintmax_t size = 0;
    int error = 0;  // errno of an open or read that failed
    // With NotRegular: what the path names instead, e.g. "a named pipe (FIFO)".
    std::string kind;
};

// The bytes of the file at `path` when it holds at most `maxBytes`. Only a regular file (or a
// link to one) is read: a folder, a named pipe, a device or a socket is refused before it is
// opened, since opening or reading one may wait for ever or never end. A regular file is judged
// by its size before a byte is read, and read no further than the bound should it grow.
// `bytes` is left empty unless the result is Read. A failed allocation is the caller's to catch.
BoundedFile readFileWithin(const std::string& path, std::uintmax_t maxBytes, std::string& bytes);

// What `path` names when it is neither a regular file (nor a link to one), nor a folder, nor
// missing: "a named pipe (FIFO)", "a character device", "a block device", "a socket" or "no
// regular file"; "" otherwise. No file is opened to tell.
std::string notRegularFileKind(const std::string& path);

// A size for a message: "209715200 bytes (200 MB)"; below 1 MB in KB, "65536 bytes (64 KB)";
// below 1 KB the bytes alone, "999 bytes".
std::string byteSizeText(std::uintmax_t bytes);

// The refusal of a read that found no file to take, for a message naming the file as `what`
// ("parameter file"): "File not found: <path>", "Cannot read the <what> <path>: it is a folder,
// not a file", "...: it is a named pipe (FIFO), not a regular file", "...: it holds 209715200
// bytes (200 MB), more than the bound of 16777216 bytes (16 MB)", or "...: " and the system's
// reason; the path shown as shownPath shows it. "" for Read.
std::string boundedReadProblem(const BoundedFile& read, const std::string& path, const std::string& what,
                               std::uintmax_t maxBytes);

// A path as a text of the program shows it: control characters (a line feed, a tab, DEL) as
// \xNN so that a path stays on its line; every other byte (letters of UTF-8 names) as it is.
std::string shownPath(const std::string& path);

}  // namespace platform
