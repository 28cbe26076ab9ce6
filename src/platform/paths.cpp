// paths.cpp - the program folder and the files beside it, found case-insensitively,
// and the writable folders for logs and temporary files.
#include "platform/paths.h"

#include "platform/atomicfile.h"

#include <pwd.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <system_error>
#include <unordered_map>
#include <vector>

namespace fs = std::filesystem;

namespace platform {

namespace {

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

std::string withoutTrailingSlash(std::string s) {
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

std::vector<std::string> components(const std::string& path) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : path) {
        if (c == '/') {
            if (!cur.empty() && cur != ".") parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty() && cur != ".") parts.push_back(cur);
    return parts;
}

// The entries of a folder by their lower-case spelling (the first in name order of each),
// kept while the folder's device, inode and modification time stay the same: adding,
// removing or renaming an entry changes the folder's modification time.
class FolderListings {
public:
    std::string match(const fs::path& folder, const std::string& want) {
        const std::string key = folder.string();
        std::optional<FileStamp> st = fileStamp(key);
        if (!st) return std::string();
        std::lock_guard<std::mutex> lock(mutex_);
        Listing& l = listings_[key];
        if (!l.valid || !(l.stamp == *st)) {
            l.byLower.clear();
            std::error_code ec;
            for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
                std::string entry = it->path().filename().string();
                auto [pos, added] = l.byLower.emplace(lower(entry), entry);
                if (!added && entry < pos->second) pos->second = entry;
            }
            // A folder changed within the clock step of this look is listed again next time.
            l.valid = !ec && st->settled;
            l.stamp = *st;
            if (!l.valid) {
                std::string best;
                auto it = l.byLower.find(want);
                if (it != l.byLower.end()) best = it->second;
                listings_.erase(key);
                return best;
            }
        }
        auto it = l.byLower.find(want);
        return it == l.byLower.end() ? std::string() : it->second;
    }

private:
    struct Listing {
        bool valid = false;
        FileStamp stamp;
        std::unordered_map<std::string, std::string> byLower;
    };
    std::mutex mutex_;
    std::map<std::string, Listing> listings_;
};

FolderListings& folderListings() {
    static FolderListings listings;
    return listings;
}

// The entry of `folder` spelled like `name` in any letter case: the exact
// spelling first, else the first match in name order; the name itself when none.
std::string findEntry(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (name == "..") return name;
    if (fs::exists(folder / name, ec)) return name;
    std::string best = folderListings().match(folder, lower(name));
    return best.empty() ? name : best;
}

// `relative` below `base`, each component found case-insensitively.
std::string resolveBelow(const std::string& base, const std::string& relative) {
    fs::path p(base);
    for (const std::string& part : components(relative)) p /= findEntry(p, part);
    return p.string();
}

bool writableFolderPath(const std::string& folder) {
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec)) return false;
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

std::string programFolder() {
    std::string home = envText("TESSALIN_HOME");
    std::error_code ec;
    if (!home.empty()) {
        fs::path h(localPath(home));
        if (h.is_relative()) h = fs::absolute(h, ec);
        return withoutTrailingSlash(h.lexically_normal().string());
    }
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec || exe.empty()) {
        fs::path cwd = fs::current_path(ec);
        return ec ? std::string(".") : cwd.string();
    }
    return withoutTrailingSlash(exe.parent_path().string());
}

std::string localPath(const std::string& specPath) {
    std::string s = specPath;
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string programPath(const std::string& specPath) {
    std::string p = localPath(specPath);
    if (!p.empty() && p[0] == '/') return p;
    return resolveBelow(programFolder(), p);
}

std::string rmeFolder() { return resolveBelow(programFolder(), "RME"); }

std::string rmePath(const std::string& name) { return resolveBelow(rmeFolder(), localPath(name)); }

namespace {
// The home folder of the user as the system's user database names it, "" when it names none.
std::string homeOfUser() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir) return "";
    const std::string home = found->pw_dir;
    return !home.empty() && home[0] == '/' && home != "/" ? home : "";
}
}  // namespace

bool privateFolderOfOwn(const std::string& folder) {
    if (folder.empty()) return false;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // Not a link (which another user may have planted), a folder, this user's own.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(folder.c_str(), 0700) != 0) return false;
    return true;
}

bool sharedFolder(const std::string& folder) {
    struct stat st {};
    if (folder.empty() || ::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return (st.st_mode & S_IWOTH) != 0 || st.st_uid != ::geteuid();
}

std::string folderForOwnName(const std::string& preferred) {
    return sharedFolder(preferred) ? userDataFolder() : preferred;
}

std::string userDataFolder() {
    std::string base = envText("XDG_DATA_HOME");
    fs::path folder;
    if (!base.empty() && base[0] == '/') {
        folder = fs::path(base) / "Tessalin";
    } else {
        std::string home = envText("HOME");
        if (home.empty()) home = homeOfUser();
        if (!home.empty()) {
            folder = fs::path(home) / ".local" / "share" / "Tessalin";
        } else {
            // No home at all: a folder of the user's own in the shared temporary folder, made
            // private there, or none when someone else holds its name.
            std::error_code ec;
            fs::path tmp = fs::temp_directory_path(ec);
            if (ec) tmp = "/tmp";
            const std::string own = (tmp / ("Tessalin-" + std::to_string(::getuid()))).string();
            return privateFolderOfOwn(own) ? own : std::string();
        }
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder.string();
}

std::string catalogueLogPath(const std::string& name) {
    const std::string folder = userDataFolder();
    return folder.empty() ? std::string() : (fs::path(folder) / name).string();
}

std::string appendCatalogueLine(const std::string& name, const std::string& first, const std::string& second) {
    const std::string path = catalogueLogPath(name);
    if (path.empty())
        return "The catalogue of saved files " + name +
               " could not be written (there is no home folder, and the temporary folder holds no data folder of "
               "this user's own).";
    // A line the catalogue cannot take (a full disk) leaves it as it was, never a cut last line.
    const std::string why = appendToFileAtomically(path, "\"" + first + "\",\"" + second + "\"\r\n");
    if (!why.empty()) return "The catalogue of saved files " + path + " could not be written (" + why + ").";
    return "";
}

std::string writableFolder() {
    std::string prog = programFolder();
    if (writableFolderPath(prog)) return prog;
    return userDataFolder();
}

std::string tempFilePath(const std::string& prefix) {
    std::error_code ec;
    fs::path tmp = fs::temp_directory_path(ec);
    if (ec) tmp = "/tmp";
    std::string safe;
    for (char c : prefix) safe += (c == '/' || c == '\\' || c == '\0') ? '_' : c;
    std::string templ = (tmp / (safe + "XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return "";
    ::close(fd);
    return std::string(buf.data());
}

std::optional<FileStamp> fileStamp(const std::string& path) {
    // File times come from a coarse clock (one timer tick, up to 10 ms); a change time
    // within this margin of now may still be followed by a change with the same stamp.
    constexpr long long kSettleNs = 20'000'000;
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileStamp s;
    s.dev = static_cast<unsigned long long>(st.st_dev);
    s.ino = static_cast<unsigned long long>(st.st_ino);
    s.size = static_cast<long long>(st.st_size);
    s.mtimeNs = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    s.ctimeNs = static_cast<long long>(st.st_ctim.tv_sec) * 1'000'000'000LL + st.st_ctim.tv_nsec;
    const long long nowNs = static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
    s.settled = s.ctimeNs + kSettleNs < nowNs && s.mtimeNs + kSettleNs < nowNs;
    return s;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

bool folderExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace platform
