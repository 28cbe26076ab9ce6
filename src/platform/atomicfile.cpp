// atomicfile.cpp - temporaries of their own beside the target, locked by their writer, checked
// writes and close, rename; the leftovers no writer holds and that are old are removed.
#include "platform/atomicfile.h"

#include "platform/boundedread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>

namespace platform {

namespace {

std::optional<std::string>& injectedFailure() {
    static std::optional<std::string> reason;
    return reason;
}

constexpr const char* kTempEnd = ".tmp~";
constexpr std::size_t kTempLetters = 6;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string randomLetters() {
    std::uint64_t bits = 0;
    try {
        std::random_device rd;
        bits = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
    } catch (...) {
    }
    // Mixed with the clock, so that a random source that repeats itself still varies.
    bits ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) * 0x9E3779B97F4A7C15ull;
    std::string s;
    for (std::size_t i = 0; i < kTempLetters; ++i) {
        s += kLetters[bits % (sizeof(kLetters) - 1)];
        bits /= sizeof(kLetters) - 1;
    }
    return s;
}

int lockWithoutWaiting(int fd) {
    int r;
    do r = ::flock(fd, LOCK_EX | LOCK_NB);
    while (r != 0 && errno == EINTR);
    return r;
}

bool writtenLongAgo(const struct stat& st) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(now).count();
    return nowSeconds - static_cast<long long>(st.st_mtim.tv_sec) > kAbandonedTempSeconds;
}

// Attempts of a save whose temporary another writer removed before it was renamed.
constexpr int kSaveAttempts = 8;

std::filesystem::path folderOf(const std::string& target) {
    std::filesystem::path parent = std::filesystem::path(target).parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

TempLock& TempLock::operator=(TempLock&& o) noexcept {
    if (this != &o) {
        release();
        fd_ = o.fd_;
        o.fd_ = -1;
    }
    return *this;
}

void TempLock::release() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

ScopedWriteFailure::ScopedWriteFailure(std::string reason) { injectedFailure() = std::move(reason); }
ScopedWriteFailure::~ScopedWriteFailure() { injectedFailure().reset(); }

long tempOwnerPid(const std::string& target, const std::string& name) {
    // "<base>.<pid>-<letters>.tmp~"
    const std::string base = std::filesystem::path(target).filename().string();
    const std::string end = kTempEnd;
    if (base.empty() || name.size() <= base.size() + 1 + end.size()) return 0;
    if (name.compare(0, base.size(), base) != 0 || name[base.size()] != '.') return 0;
    if (name.compare(name.size() - end.size(), end.size(), end) != 0) return 0;
    const std::string middle = name.substr(base.size() + 1, name.size() - base.size() - 1 - end.size());
    if (middle.size() < kTempLetters + 2 || middle.size() > kTempLetters + 1 + 9) return 0;
    const std::size_t dash = middle.size() - kTempLetters - 1;
    if (middle[dash] != '-') return 0;
    for (std::size_t i = dash + 1; i < middle.size(); ++i)
        if (std::string_view(kLetters).find(middle[i]) == std::string_view::npos) return 0;
    long pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (middle[i] < '0' || middle[i] > '9') return 0;
        pid = pid * 10 + (middle[i] - '0');
    }
    return pid;
}

namespace {
// The temporary `path` opened and locked when it is abandoned (the caller removes it and then
// closes the descriptor), else -1. A young one is not even opened: its writer may be between
// creating it and taking its lock.
int takeAbandoned(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !writtenLongAgo(st)) return -1;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat now {};
    if (::fstat(fd, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev || !writtenLongAgo(now) ||
        lockWithoutWaiting(fd) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
}  // namespace

bool tempIsAbandoned(const std::string& path) {
    const int fd = takeAbandoned(path);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

void removeStaleTempsBeside(const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        if (tempOwnerPid(target, it->path().filename().string()) == 0) continue;
        const std::string path = it->path().string();
        const int fd = takeAbandoned(path);
        if (fd < 0) continue;
        ::unlink(path.c_str());  // while locked: no other cleaner judges it meanwhile
        ::close(fd);
    }
}

TempBeside createTempBeside(const std::string& target) {
    removeStaleTempsBeside(target);
    TempBeside t;
    const std::string stem = target + "." + std::to_string(static_cast<long>(::getpid())) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = stem + randomLetters() + kTempEnd;
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            t.error = std::strerror(errno);
            return t;
        }
        // The lock lives on a descriptor of its own, so that it outlasts the file's closing by
        // writers that reopen the temporary by name. Where the folder supports no locks the
        // temporary is protected by its age alone.
        const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lockFd >= 0) {
            t.lock = TempLock(lockFd);
            lockWithoutWaiting(lockFd);
        }
        t.file = ::fdopen(fd, "wb");
        if (!t.file) {
            t.error = std::strerror(errno);
            ::close(fd);
            ::unlink(name.c_str());
            t.lock.release();
            return t;
        }
        t.path = name;
        return t;
    }
    t.error = std::strerror(EEXIST);
    return t;
}

namespace {
// One save through a temporary: "" or the reason it failed. `tempGone` tells that the rename
// found the temporary removed by someone else.
std::string saveOnce(const std::string& path, const std::string& bytes, bool& tempGone) {
    namespace fs = std::filesystem;
    std::error_code ec;
    TempBeside tmp = createTempBeside(path);
    if (!tmp.file) return tmp.error;
    std::FILE* f = tmp.file;
    std::string reason;
    const std::optional<std::string>& inject = injectedFailure();
    const std::size_t n = inject ? bytes.size() / 2 : bytes.size();
    if (n > 0 && std::fwrite(bytes.data(), 1, n, f) != n) reason = std::strerror(errno);
    if (reason.empty() && std::fflush(f) != 0) reason = std::strerror(errno);
    if (reason.empty() && inject) reason = *inject;
    if (std::fclose(f) != 0 && reason.empty()) reason = std::strerror(errno);
    if (!reason.empty()) {
        fs::remove(tmp.path, ec);
        return reason;
    }
    if (::rename(tmp.path.c_str(), path.c_str()) != 0) {
        const int err = errno;
        struct stat st {};
        tempGone = err == ENOENT && ::lstat(tmp.path.c_str(), &st) != 0 && errno == ENOENT &&
                   fs::is_directory(folderOf(path), ec);
        fs::remove(tmp.path, ec);
        return std::strerror(err);
    }
    return "";
}
}  // namespace

std::string saveFailureMessage(const std::string& path, const std::string& reason, bool fileExisted) {
    return "Cannot save " + shownPath(path) + ": " + reason + "." +
           (fileExisted ? " The file on disk is unchanged." : " Nothing was written.");
}

bool somethingAt(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string writeFileAtomically(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    const bool existed = somethingAt(path);
    const auto failed = [&](const std::string& reason) { return saveFailureMessage(path, reason, existed); };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return failed("it is a folder");
    std::string why;
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        bool tempGone = false;
        why = saveOnce(path, bytes, tempGone);
        // A writer that does not honour the lock (an older version of the program beside this
        // one) may have removed the temporary: the save is written again.
        if (why.empty() || !tempGone) break;
    }
    return why.empty() ? "" : failed(why);
}

}  // namespace platform
