// rmemanifest.cpp - the manifest of a folder of reduced-matrix-element tables.
#include "rmetools/rmemanifest.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>

#include "core/inputchecks.h"
#include "platform/atomicfile.h"
#include "core/textfiles.h"
#include "platform/atomicfile.h"

namespace rmemanifest {

namespace {

namespace fs = std::filesystem;

// Keeps and checks a text listing of a folder's tables with the size and hash of each. Both
// directions go through readListing: record merges the entries of the given files into those
// already listed and writes the listing anew, while verify looks up one table and compares its
// present bytes. Parsing is all or nothing: one malformed line leaves no entries, which makes
// record refuse and verify answer NoManifest. record holds a lock from its read to its write; the
// reading functions take none.
const char* const kHeader = "Tables of reduced matrix elements in this folder: file name, size in bytes, FNV-1a 64-bit hash";

// The bytes of a listed file through the one bounded read: "" when read, else why not in words.
std::string readBytes(const std::string& path, std::string& bytes) {
    return core::readInputFile(path, "table", core::kMaxRmeTableBytes, bytes);
}

// Zeros pad the value to 16 digits, the exact length readEntry demands; the 17th byte holds the
// terminating null.
std::string hex(std::uint64_t h) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

std::string lowered(std::string s) {
    // The cast matters: std::tolower is undefined for the negative values a plain char can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A bare file name has an empty parent path and stands for the current folder: "a.val" gives ".",
// "x/a.val" gives "x".
std::string folderOf(const std::string& path) {
    const fs::path p = fs::path(path).parent_path();
    return p.empty() ? std::string(".") : p.string();
}

}  // namespace

std::uint64_t hashBytes(const std::string& bytes) {
    // The offset basis and prime of 64-bit FNV-1a; the unsigned product wraps modulo 2^64. The
    // prime is odd, so each step can be undone, and two contents of equal length that differ in
    // one byte cannot share a hash. Other constants would make every table already listed look
    // damaged.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string manifestOf(const std::string& path) { return (fs::path(folderOf(path)) / kFileName).string(); }

namespace {

// The entry line `name size hash` (the name may hold blanks): "" with the entry, or why not.
std::string readEntry(const std::string& line, std::string& name, Entry& e) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    // The line is split from its right end because only the name may hold blanks: in "my table.val
    // 120 <hash>" the hash and 120 are taken off first, and all that is left is the name.
    std::size_t end = line.size();
    while (end > 0 && blank(line[end - 1])) --end;
    std::string words[2];  // hash, then size, taken from the line's end
    for (std::string& w : words) {
        std::size_t b = end;
        while (b > 0 && !blank(line[b - 1])) --b;
        w = line.substr(b, end - b);
        end = b;
        while (end > 0 && blank(line[end - 1])) --end;
    }
    std::size_t begin = 0;
    while (begin < end && blank(line[begin])) ++begin;
    name = line.substr(begin, end - begin);
    // On a short line the words land one place off: "a.val 120" puts 120 in hash and a.val in size
    // and leaves the name empty, so the hash is reported missing. With a single word size is empty
    // as well, and the size is reported.
    const std::string& hash = words[0];
    const std::string& size = words[1];
    // Fewer than three words: the last of the form are the ones missing.
    if (name.empty()) return std::string("entry:the word ") + (size.empty() ? "size" : "hash") +
                             " is missing (the line holds name size hash)";
    const core::NumberField n = core::readNumberField(size, HUGE_VAL);
    if (!n.ok) return "size:" + n.problem;
    // The bound 9e15 lies below 2^53, up to which a double holds every whole number exactly, so
    // the cast to long long below loses nothing.
    if (n.value != std::floor(n.value) || n.value < 0 || n.value > 9e15)
        return "size:" + core::quotedWord(size) + " is not a whole number of bytes";
    if (hash.size() != 16 || hash.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return "hash:" + core::quotedWord(hash) + " is not a hash of 16 hexadecimal digits";
    e.size = static_cast<long long>(n.value);
    // Cannot throw: the check above has left exactly 16 hexadecimal digits, which fit 64 bits.
    e.hash = std::stoull(hash, nullptr, 16);
    return "";
}

}  // namespace

Listing readListing(const std::string& manifestPath) {
    Listing r;
    std::string bytes;
    platform::BoundedFile got;
    // A lack of memory becomes a reason like the others, so callers get a listing without entries
    // instead of an exception.
    try {
        got = platform::readFileWithin(manifestPath, core::kMaxRmeTableBytes, bytes);
    } catch (const std::bad_alloc&) {
        r.why = "cannot be read: there is not enough memory to read it";
        r.refusal = "There is not enough memory to read the manifest " + core::shownPath(manifestPath) + ".";
        return r;
    }
    if (got.result != platform::BoundedRead::Read) {
        r.refusal = platform::boundedReadProblem(got, manifestPath, "manifest", core::kMaxRmeTableBytes);
        switch (got.result) {
        case platform::BoundedRead::Missing: r.why = "is missing"; break;
        case platform::BoundedRead::Folder: r.why = "is a folder"; break;
        case platform::BoundedRead::NotRegular: r.why = "cannot be read: it is " + got.kind + ", not a regular file"; break;
        case platform::BoundedRead::TooLarge:
            r.why = "cannot be read: it holds " +
                    (got.size > 0 ? platform::byteSizeText(got.size)
                                  : "more than " + platform::byteSizeText(core::kMaxRmeTableBytes)) +
                    ", more than the bound of " + platform::byteSizeText(core::kMaxRmeTableBytes);
            break;
        default: r.why = "cannot be read: " + std::string(std::strerror(got.error)); break;
        }
        return r;
    }
    if (bytes.empty()) {
        r.why = "is empty";
        r.refusal = "The manifest " + core::shownPath(manifestPath) + " is empty.";
        return r;
    }
    const std::vector<std::string> lines = core::textLines(bytes);
    bytes.clear();
    const auto refuse = [&](std::size_t line, const std::string& fieldAndProblem) {
        // Problems arrive as "field:problem". Only the first colon separates them, so the problem
        // text may hold colons of its own.
        const std::size_t colon = fieldAndProblem.find(':');
        r.refusal = core::numberFieldRefusal(manifestPath, static_cast<long long>(line + 1), fieldAndProblem.substr(0, colon),
                                             fieldAndProblem.substr(colon + 1));
        r.why = "is refused: " + r.refusal;
        return r;
    };
    if (lines.empty() || lines[0] != kHeader)
        return refuse(0, "header:" + core::quotedWord(lines.empty() ? std::string() : lines[0]) +
                             " is not the header of a manifest (" + kHeader + ")");
    // Entries are gathered apart and handed to r after the last line, so a refusal half way
    // returns none of those already parsed.
    std::map<std::string, Entry> entries;
    for (std::size_t n = 1; n < lines.size(); ++n) {
        // Blank lines are skipped but still counted, which keeps the line number in a refusal
        // equal to that in the file.
        if (lines[n].find_first_not_of(" \t") == std::string::npos) continue;
        std::string name;
        Entry e;
        if (const std::string problem = readEntry(lines[n], name, e); !problem.empty()) return refuse(n, problem);
        // When a name is listed twice, the later line wins.
        entries[name] = e;
    }
    r.entries = std::move(entries);
    return r;
}

std::optional<std::map<std::string, Entry>> read(const std::string& folder) {
    return readListing((fs::path(folder) / kFileName).string()).entries;
}

bool record(const std::string& folder, const std::vector<std::string>& files, std::string& error) {
    // Read, changed and written again under the folder's lock: two tools entering tables at once
    // keep each other's entries.
    const platform::FileLock lock = platform::lockFileBeside((fs::path(folder) / kFileName).string());
    Listing listed = readListing((fs::path(folder) / kFileName).string());
    // These two words are compared with the texts readListing sets, so a change of wording there
    // must be made here too. Missing and empty manifests are the cases where a new one is begun.
    if (!listed.entries && listed.why != "is missing" && listed.why != "is empty") {
        // A manifest that is there but cannot be believed is left as it is: its entries are not
        // dropped without a word.
        error = "cannot enter the tables in the manifest: " + listed.refusal;
        return false;
    }
    std::map<std::string, Entry> entries = listed.entries.value_or(std::map<std::string, Entry>{});
    for (const std::string& f : files) {
        std::string bytes;
        // Returning here, before anything is written, leaves the old manifest untouched when even
        // one of the files cannot be read.
        if (const std::string problem = readBytes(f, bytes); !problem.empty()) {
            error = problem;
            return false;
        }
        const std::string name = fs::path(f).filename().string();
        // The manifest cannot list itself: writing the entry would change the very bytes it
        // describes.
        if (name == kFileName) continue;
        entries[name] = Entry{static_cast<long long>(bytes.size()), hashBytes(bytes)};
    }
    const std::string target = (fs::path(folder) / kFileName).string();
    std::string text = std::string(kHeader) + "\n";
    // The map is ordered by name, so the same tables give the same text in whatever order they
    // were entered.
    for (const auto& [name, e] : entries) text += name + ' ' + std::to_string(e.size) + ' ' + hex(e.hash) + "\n";
    // Written again by every build, as the tables it lists.
    error = platform::writeFileAtomically(target, text, platform::Durability::Rewritable);
    return error.empty();
}

std::string problemOf(const std::string& folder) {
    const Listing listed = readListing((fs::path(folder) / kFileName).string());
    return listed.entries ? std::string() : listed.why;
}

Check verify(const std::string& path) {
    Check c;
    const std::string folder = folderOf(path);
    const Listing listed = readListing((fs::path(folder) / kFileName).string());
    const auto& entries = listed.entries;
    if (!entries) {
        c.verdict = Verdict::NoManifest;
        c.why = listed.why;
        return c;
    }
    if (entries->empty()) return c;  // a folder of supplied tables only: nothing is listed
    const std::string name = fs::path(path).filename().string();
    auto it = entries->find(name);
    // Only without an exact match is letter case ignored. The search does not stop at the first
    // hit, so among several such names the last in map order is taken.
    if (it == entries->end()) {
        const std::string low = lowered(name);
        for (auto e = entries->begin(); e != entries->end(); ++e)
            if (lowered(e->first) == low) it = e;
    }
    // The verdict is still Unlisted here: a table without an entry is not called damaged.
    if (it == entries->end()) return c;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        c.verdict = Verdict::Damaged;
        c.why = "it is a folder, not a file";
        return c;
    }
    std::string bytes;
    // A listed table that has since been removed also ends here, as Damaged.
    if (const std::string problem = readBytes(path, bytes); !problem.empty()) {
        c.verdict = Verdict::Damaged;
        c.why = "it cannot be read (" + problem + ")";
        return c;
    }
    const Entry& e = it->second;
    // The size is compared first, as it costs nothing and tells a shortened file by its numbers;
    // the hash is computed only for equal sizes.
    if (static_cast<long long>(bytes.size()) != e.size) {
        c.verdict = Verdict::Damaged;
        c.why = "it has " + std::to_string(bytes.size()) + " bytes where " + std::to_string(e.size) +
                " were written (" + manifestOf(path) + ")";
    } else if (hashBytes(bytes) != e.hash) {
        c.verdict = Verdict::Damaged;
        c.why = "its content differs from the one written (" + manifestOf(path) + ")";
    } else {
        c.verdict = Verdict::Matches;
    }
    return c;
}

}  // namespace rmemanifest
