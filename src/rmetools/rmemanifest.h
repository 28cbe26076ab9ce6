// rmemanifest.h - the manifest of a folder of reduced-matrix-element tables: every table the
// generator or a table tool wrote, with its size and a hash of its bytes. A table that has no
// sum rule to prove it complete is proved whole by its entry: a table cut short, missing its
// last line or with one byte changed no longer matches.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace rmemanifest {

// The manifest's file name in the folder of its tables.
inline constexpr const char* kFileName = "manifest.txt";

struct Entry {
    long long size = 0;
    std::uint64_t hash = 0;
};

// FNV-1a (64 bits) of the bytes: any change of one byte changes it.
std::uint64_t hashBytes(const std::string& bytes);

// What the manifest at a path holds. The file comes through the one bounded read (at most
// core::kMaxRmeTableBytes); its first line is the header the writer puts there, and every other
// line that is not blank holds one entry, `name size hash`: the file's name (which may hold
// blanks), its size as a whole number of bytes and the hash as 16 hexadecimal digits. A line of
// another form refuses the whole manifest, naming its file, line, field and word: no entry of a
// manifest that is not whole is believed.
struct Listing {
    // By file name; nothing when the manifest is missing, cannot be read or is refused.
    std::optional<std::map<std::string, Entry>> entries;
    // With no entries, why, as a warning goes on after the manifest's path: "is missing", "is
    // empty", "is a folder", "cannot be read: it is a named pipe (FIFO), not a regular file",
    // "is refused: manifest.txt, line 3, size: \"12x\" is not a whole number".
    std::string why;
    // The same as a sentence of its own that names the file, e.g. "Cannot read the manifest
    // <path>: it is a folder, not a file" or "manifest.txt, line 3, size: ...".
    std::string refusal;
};
Listing readListing(const std::string& manifestPath);

// The entries of the manifest in `folder` by file name; nothing when the folder has none or
// its manifest is refused (readListing).
std::optional<std::map<std::string, Entry>> read(const std::string& folder);

// Enters the files (paths in `folder`) as they now are into the folder's manifest (made when
// missing; entries of other files kept), written whole or not at all. False, with the reason,
// when a file cannot be read whole (through the one bounded read), the manifest there is
// refused (its entries would be lost), or the manifest cannot be written.
bool record(const std::string& folder, const std::vector<std::string>& files, std::string& error);

// Why the folder's manifest proves nothing (Listing::why: "is missing", "is empty", "is a
// folder", "cannot be read: <reason>", "is refused: <file, line, field and word>"); "" when it
// holds at least one entry, or none under its header line (a folder of supplied tables only).
std::string problemOf(const std::string& folder);

// The table at `path` against the manifest of its folder. Its entry is found by the file's name,
// without regard to letter case when no entry has that exact spelling.
enum class Verdict { Matches, Unlisted, Damaged, NoManifest };
struct Check {
    Verdict verdict = Verdict::Unlisted;
    std::string why;  // for Damaged: what differs; for NoManifest: problemOf the folder
};
Check verify(const std::string& path);

// The manifest of the folder of `path`.
std::string manifestOf(const std::string& path);

}  // namespace rmemanifest
