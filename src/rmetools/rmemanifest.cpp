// rmemanifest.cpp - the manifest of a folder of reduced-matrix-element tables.
#include "rmetools/rmemanifest.h"

#include "platform/atomicfile.h"


#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace rmemanifest {

namespace {

namespace fs = std::filesystem;

const char* const kHeader = "Tables of reduced matrix elements in this folder: file name, size in bytes, FNV-1a 64-bit hash";

bool readBytes(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

std::string hex(std::uint64_t h) {
    char b[17];
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(h));
    return b;
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string folderOf(const std::string& path) {
    const fs::path p = fs::path(path).parent_path();
    return p.empty() ? std::string(".") : p.string();
}

}  // namespace

std::uint64_t hashBytes(const std::string& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    return h;
}

std::string manifestOf(const std::string& path) { return (fs::path(folderOf(path)) / kFileName).string(); }

std::optional<std::map<std::string, Entry>> read(const std::string& folder) {
    std::ifstream in((fs::path(folder) / kFileName).string(), std::ios::binary);
    if (!in) return std::nullopt;
    std::map<std::string, Entry> entries;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // name (may hold blanks), size, hash: the last two words are the numbers
        const std::size_t h = line.find_last_of(' ');
        if (h == std::string::npos || h == 0) continue;
        const std::size_t s = line.find_last_of(' ', h - 1);
        if (s == std::string::npos || s == 0) continue;
        const std::string name = line.substr(0, s), size = line.substr(s + 1, h - s - 1), hash = line.substr(h + 1);
        if (size.empty() || hash.size() != 16 || size.find_first_not_of("0123456789") != std::string::npos ||
            hash.find_first_not_of("0123456789abcdef") != std::string::npos || size.size() > 18)
            continue;
        Entry e;
        e.size = std::stoll(size);
        e.hash = std::stoull(hash, nullptr, 16);
        entries[name] = e;
    }
    return entries;
}

bool record(const std::string& folder, const std::vector<std::string>& files, std::string& error) {
    std::map<std::string, Entry> entries = read(folder).value_or(std::map<std::string, Entry>{});
    for (const std::string& f : files) {
        std::string bytes;
        if (!readBytes(f, bytes)) {
            error = "cannot read " + f;
            return false;
        }
        const std::string name = fs::path(f).filename().string();
        if (name == kFileName) continue;
        entries[name] = Entry{static_cast<long long>(bytes.size()), hashBytes(bytes)};
    }
    const std::string target = (fs::path(folder) / kFileName).string();
    const std::string file = platform::saveTargetOf(target);
    const platform::TempBeside own = platform::createTempBeside(file);
    if (!own.file) {
        error = "cannot write " + target + ": " + own.error;
        return false;
    }
    std::fclose(own.file);  // written by name below
    const std::string temp = own.path;
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << kHeader << "\n";
        for (const auto& [name, e] : entries) out << name << ' ' << e.size << ' ' << hex(e.hash) << "\n";
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(temp, ec);
            error = "cannot write " + target;
            return false;
        }
    }
    if (const std::string why = platform::putTempInPlace(temp, file); !why.empty()) {
        std::error_code ec;
        fs::remove(temp, ec);
        error = "cannot write " + target + ": " + why;
        return false;
    }
    return true;
}

std::string problemOf(const std::string& folder) {
    const std::string path = (fs::path(folder) / kFileName).string();
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (!fs::exists(st)) return "is missing";
    if (fs::is_directory(st)) return "is a folder";
    std::ifstream in(path, std::ios::binary);
    if (!in) return "cannot be read: " + std::string(std::strerror(errno));
    if (in.peek() == std::ifstream::traits_type::eof()) return in.bad() ? "cannot be read" : "is empty";
    const auto entries = read(folder);
    if (entries && !entries->empty()) return "";
    // A manifest of a folder whose tables were all supplied lists none of them: its first line
    // shows it is one.
    std::string first;
    std::getline(in, first);
    if (!first.empty() && first.back() == '\r') first.pop_back();
    return first == kHeader ? "" : "holds no entries";
}

Check verify(const std::string& path) {
    Check c;
    const std::string folder = folderOf(path);
    const auto entries = read(folder);
    if (!entries || entries->empty()) {
        c.why = problemOf(folder);
        if (!c.why.empty() || !entries) c.verdict = Verdict::NoManifest;
        if (c.verdict == Verdict::NoManifest && c.why.empty()) c.why = "cannot be read";
        return c;
    }
    const std::string name = fs::path(path).filename().string();
    auto it = entries->find(name);
    if (it == entries->end()) {
        const std::string low = lowered(name);
        for (auto e = entries->begin(); e != entries->end(); ++e)
            if (lowered(e->first) == low) it = e;
    }
    if (it == entries->end()) return c;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        c.verdict = Verdict::Damaged;
        c.why = "it is a folder, not a file";
        return c;
    }
    std::string bytes;
    if (!readBytes(path, bytes)) {
        c.verdict = Verdict::Damaged;
        c.why = "it cannot be read";
        return c;
    }
    const Entry& e = it->second;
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
