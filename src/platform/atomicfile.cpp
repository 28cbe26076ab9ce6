// atomicfile.cpp - temporaries of their own beside the target, locked by their writer, checked
// writes and close, rename; the leftovers no writer holds and that are old are removed.
#include "platform/atomicfile.h"

#include "platform/boundedread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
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

// The bytes of the target's name a temporary beside it starts with: so many that it is told
// apart at a glance, so few that the temporary's name stays short whatever the target's (a
// name of 255 bytes, the most a folder takes, has a temporary too). The cut falls before a
// character of several bytes, never inside it.
constexpr std::size_t kTempStemBytes = 32;

std::string tempStem(const std::string& target) {
    std::string base = std::filesystem::path(target).filename().string();
    if (base.size() <= kTempStemBytes) return base;
    std::size_t n = kTempStemBytes;
    while (n > 0 && (static_cast<unsigned char>(base[n]) & 0xC0) == 0x80) --n;
    return base.substr(0, n);
}

// A name for a temporary beside `target`: "<stem>.<pid>-<letters>.tmp~".
std::string tempNameBeside(const std::string& target) {
    const std::string name = tempStem(target) + "." + std::to_string(static_cast<long>(::getpid())) + "-" +
                             randomLetters() + kTempEnd;
    const std::filesystem::path parent = std::filesystem::path(target).parent_path();
    return parent.empty() ? name : (parent / name).string();
}

// The read, write and execute permissions of the regular file at `target`; nothing when there is
// none. The set-id and sticky bits are not carried to a new file.
std::optional<mode_t> permissionsOf(const std::string& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return st.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO);
}

std::atomic<long> flushes{0};

// fsync of `fd`: 0 or its errno. A file system that cannot sync (some network and virtual ones)
// says EINVAL or ENOTSUP: the rename is still atomic there, so that is no failure.
int flushToDisk(int fd) {
    ++flushes;
    int r;
    do r = ::fsync(fd);
    while (r != 0 && errno == EINTR);
    if (r == 0 || errno == EINVAL || errno == ENOTSUP) return 0;
    return errno;
}

// The folder's entry of `target` on the disk, where the folder can be synced.
void flushFolderOf(const std::string& target) {
    const int dir = ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)flushToDisk(dir);
        ::close(dir);
    }
}

// Gives the temporary `fd` the owner and group of the file `target` where the user may (a group
// of the user's own, or any as root), and its permissions. False when the file at `target`
// (there is one) keeps an owner or group the temporary cannot take: a rename would hand the file
// to this user, and its owner would be denied it.
bool takeOwnerOf(int fd, const std::string& target) {
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0 || !S_ISREG(old.st_mode)) return true;
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) return false;
    if (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) {
        (void)::fchown(fd, mine.st_uid == old.st_uid ? static_cast<uid_t>(-1) : old.st_uid,
                       mine.st_gid == old.st_gid ? static_cast<gid_t>(-1) : old.st_gid);
        if (::fstat(fd, &mine) != 0 || mine.st_uid != old.st_uid || mine.st_gid != old.st_gid) return false;
    }
    (void)::fchmod(fd, old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
    return true;
}

bool readWhole(int fd, std::string& out) {
    out.clear();
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

// Writes `bytes` over the open file `fd` from its start and cuts it to their length: 0 or errno.
int writeOver(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        done += static_cast<std::size_t>(n);
    }
    if (::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) return errno;
    return 0;
}

// The save of a file whose owner or group a rename would not keep, as careful editors make it:
// the old bytes are copied to a temporary beside the file first, the new ones then written over
// the file itself (its owner, group, permissions and links stay), flushed and read back. On any
// failure the old bytes are written back and the copy removed; where even that fails the copy
// is kept and `keptAs` names it. 0 or the errno of the step that failed.
int writeInPlace(const std::string& temp, const std::string& target, Durability durability, std::string* keptAs) {
    std::string fresh, old;
    {
        const int in = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (in < 0) return errno;
        const bool ok = readWhole(in, fresh);
        const int e = errno;
        ::close(in);
        if (!ok) return e;
    }
    const int fd = ::open(target.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    auto finish = [&](int err) {
        ::close(fd);
        return err;
    };
    if (!readWhole(fd, old)) return finish(errno);
    // The copy of the old file, whole on the disk before the file is touched.
    TempBeside copy = createTempBeside(target);
    if (!copy.file) return finish(errno ? errno : EIO);
    (void)::fchmod(::fileno(copy.file), S_IRUSR | S_IWUSR);
    errno = 0;
    const bool copied = (old.empty() || std::fwrite(old.data(), 1, old.size(), copy.file) == old.size()) &&
                        std::fflush(copy.file) == 0 && flushToDisk(::fileno(copy.file)) == 0;
    const int copyErr = errno ? errno : EIO;
    std::fclose(copy.file);
    copy.file = nullptr;
    if (!copied) {
        ::unlink(copy.path.c_str());
        return finish(copyErr);
    }
    int err = writeOver(fd, fresh);
    if (err == 0 && durability == Durability::Durable) err = flushToDisk(fd);
    if (err == 0) {
        // Read back: the file holds the new bytes and nothing else.
        std::string back;
        if (::lseek(fd, 0, SEEK_SET) != 0 || !readWhole(fd, back)) err = errno ? errno : EIO;
        else if (back != fresh) err = EIO;
    }
    if (err != 0) {
        const bool restored = writeOver(fd, old) == 0 && flushToDisk(fd) == 0;
        if (restored) ::unlink(copy.path.c_str());
        else if (keptAs) *keptAs = copy.path;
        return finish(err);
    }
    ::unlink(copy.path.c_str());
    ::unlink(temp.c_str());
    return finish(0);
}

// putTempInPlace with the errno of the step that failed (0 on success).
int putInPlace(const std::string& temp, const std::string& target, Durability durability,
               std::string* keptAs = nullptr) {
    const int fd = ::open(temp.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    if (!takeOwnerOf(fd, target)) {
        ::close(fd);
        return writeInPlace(temp, target, durability, keptAs);
    }
    const int syncErr = durability == Durability::Durable ? flushToDisk(fd) : 0;
    ::close(fd);
    if (syncErr != 0) return syncErr;
    if (::rename(temp.c_str(), target.c_str()) != 0) return errno;
    if (durability == Durability::Durable) flushFolderOf(target);
    return 0;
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
    // "<stem>.<pid>-<letters>.tmp~"
    const std::string base = tempStem(target);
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
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = tempNameBeside(target);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            t.error = std::strerror(errno);
            return t;
        }
        // While it is written the temporary gives nobody more than the old file does (its owner
        // may need to reopen it by name); it takes the old file's permissions when put in place.
        if (const std::optional<mode_t> mode = permissionsOf(target))
            (void)::fchmod(fd, *mode | S_IRUSR | S_IWUSR);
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

std::string putTempInPlace(const std::string& temp, const std::string& target, Durability durability) {
    std::string keptAs;
    const int err = putInPlace(temp, target, durability, &keptAs);
    if (err == 0) return "";
    return std::string(std::strerror(err)) + (keptAs.empty() ? "" : "; the old file is kept as " + shownPath(keptAs));
}

SaveTarget saveTargetFor(const std::string& path) {
    namespace fs = std::filesystem;
    SaveTarget r;
    fs::path p(path);
    // As many links as the system follows in one path.
    for (int hop = 0;; ++hop) {
        struct stat link {};
        if (::lstat(p.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) break;
        if (hop == 40) {
            r.refusal = std::strerror(ELOOP);
            return r;
        }
        // A link in a folder everybody may write and only owners may clean (the temporary
        // folder) is followed only when it is the user's own or the folder owner's: another
        // user's link there may point at any file of this user's.
        struct stat folder {};
        if (::stat(folderOf(p.string()).c_str(), &folder) == 0 && (folder.st_mode & S_ISVTX) &&
            (folder.st_mode & S_IWOTH) && link.st_uid != ::geteuid() && link.st_uid != folder.st_uid) {
            r.refusal = "it is a link of another user in a shared folder";
            return r;
        }
        std::error_code ec;
        const fs::path to = fs::read_symlink(p, ec);
        if (ec || to.empty()) break;
        p = to.is_absolute() ? to : p.parent_path() / to;
    }
    r.file = p.string();
    struct stat st {};
    if (::stat(r.file.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            r.refusal = "it is a folder";
        } else if (S_ISREG(st.st_mode) && ::faccessat(AT_FDCWD, r.file.c_str(), W_OK, AT_EACCESS) != 0) {
            // A file its owner made read-only (or one of another user's) is not the user's to
            // replace, although the folder would let a rename do it.
            r.refusal = std::strerror(errno);
        }
    }
    return r;
}

std::string saveTargetOf(const std::string& path) {
    const SaveTarget t = saveTargetFor(path);
    return t.file.empty() ? path : t.file;
}

namespace {
// A temporary without a name in the folder of `target` (a file system's O_TMPFILE), so that no
// other writer can remove it while its bytes are written and flushed to the disk; locked, with
// the permissions the named ones get. Its `path` stays empty until nameTemp links it beside the
// target. Where the file system has no such files, `file` is null.
TempBeside unnamedTempBeside(const std::string& target) {
    TempBeside t;
#ifdef O_TMPFILE
    removeStaleTempsBeside(target);
    const int fd = ::open(folderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return t;
    if (const std::optional<mode_t> mode = permissionsOf(target)) (void)::fchmod(fd, *mode | S_IRUSR | S_IWUSR);
    const int lockFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lockFd < 0) {
        ::close(fd);
        return t;
    }
    t.lock = TempLock(lockFd);
    lockWithoutWaiting(lockFd);
    t.file = ::fdopen(fd, "wb");
    if (!t.file) {
        ::close(fd);
        t.lock.release();
    }
#else
    (void)target;
#endif
    return t;
}

// Gives the unnamed temporary `t` (its file closed, its lock held) a name of its own beside
// `target`: 0 or the errno of the link.
int nameTemp(TempBeside& t, const std::string& target, int lockFd) {
    const std::string self = "/proc/self/fd/" + std::to_string(lockFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = tempNameBeside(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            t.path = name;
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}
}  // namespace

std::string saveThroughTemp(const std::string& path, const std::function<std::string(TempBeside& temp)>& fill,
                            bool byName, Durability durability) {
    namespace fs = std::filesystem;
    const bool existed = somethingAt(path);
    std::string keptAs;  // the copy of the old file, where a save in place could not put it back
    const auto failed = [&](const std::string& reason) {
        if (!keptAs.empty())
            return "Cannot save " + shownPath(path) + ": " + reason + ". The old file is kept as " + shownPath(keptAs) + ".";
        return saveFailureMessage(path, reason, existed);
    };
    const SaveTarget resolved = saveTargetFor(path);
    if (!resolved.refusal.empty()) return failed(resolved.refusal);
    const std::string& target = resolved.file;
    std::error_code ec;
    std::string why;
    bool unnamed = !byName;
    for (int attempt = 0; attempt < kSaveAttempts; ++attempt) {
        TempBeside tmp = unnamed ? unnamedTempBeside(target) : TempBeside{};
        if (!tmp.file) {
            unnamed = false;
            tmp = createTempBeside(target);
        }
        if (!tmp.file) return failed(tmp.error);
        std::string reason = fill(tmp);
        int err = 0;
        if (tmp.file) {
            // The bytes reach the disk before the temporary takes the target's place.
            if (reason.empty() && unnamed && std::fflush(tmp.file) != 0) reason = std::strerror(errno);
            if (reason.empty() && unnamed && durability == Durability::Durable)
                if (const int e = flushToDisk(::fileno(tmp.file)); e != 0) reason = std::strerror(e);
            if (std::fclose(tmp.file) != 0 && reason.empty()) reason = std::strerror(errno);
            tmp.file = nullptr;
        }
        if (!reason.empty()) {
            if (!tmp.path.empty()) fs::remove(tmp.path, ec);
            return failed(reason);
        }
        if (unnamed) {
            // Named only now, for the rename: a writer sweeping temporaries has no time to take it.
            const int lockFd = tmp.lock.fd();
            const bool ownerKept = takeOwnerOf(lockFd, target);
            if (const int linkErr = nameTemp(tmp, target, lockFd); linkErr != 0) {
                unnamed = false;   // no /proc, or a file system that links no such file: a named one
                continue;
            }
            if (!ownerKept) {
                err = writeInPlace(tmp.path, target, durability, &keptAs);
                if (err == 0) return "";
            } else if (::rename(tmp.path.c_str(), target.c_str()) == 0) {
                if (durability == Durability::Durable) flushFolderOf(target);
                return "";
            } else {
                err = errno;
            }
        } else {
            err = putInPlace(tmp.path, target, durability, &keptAs);
            if (err == 0) return "";
        }
        // A writer that does not honour the lock (an older version of the program beside this
        // one) may have removed the temporary: the save is written again.
        struct stat st {};
        const bool tempGone = err == ENOENT && ::lstat(tmp.path.c_str(), &st) != 0 && errno == ENOENT &&
                              fs::is_directory(folderOf(target), ec);
        fs::remove(tmp.path, ec);
        why = std::strerror(err);
        if (!tempGone) break;
    }
    return failed(why);
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string saveFailureMessage(const std::string& path, const std::string& reason, bool fileExisted) {
    return "Cannot save " + shownPath(path) + ": " + reason + "." +
           (fileExisted ? " The file on disk is unchanged." : " Nothing was written.");
}

bool somethingAt(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

long diskFlushCount() { return flushes.load(); }

std::string writeFileAtomically(const std::string& path, const std::string& bytes, Durability durability) {
    return saveThroughTemp(path, [&bytes](TempBeside& tmp) {
        std::string reason;
        const std::optional<std::string>& inject = injectedFailure();
        const std::size_t n = inject ? bytes.size() / 2 : bytes.size();
        errno = 0;
        if (n > 0 && std::fwrite(bytes.data(), 1, n, tmp.file) != n) reason = std::strerror(errno ? errno : EIO);
        if (reason.empty() && std::fflush(tmp.file) != 0) reason = std::strerror(errno);
        if (reason.empty() && inject) reason = *inject;
        return reason;
    }, false, durability);
}

FileLock::FileLock(FileLock&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor ends the lock
}

FileLock lockFileBeside(const std::string& path) {
    FileLock lock;
    // The folder itself is locked: no file is added to it, and the lock does not go with a file
    // that a rename replaces.
    const int fd = ::open(folderOf(saveTargetOf(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return lock;
    int r;
    do r = ::flock(fd, LOCK_EX);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        ::close(fd);
        return lock;
    }
    lock.fd_ = fd;
    return lock;
}

std::string appendToFileAtomically(const std::string& path, const std::string& text, Durability durability) {
    // A catalogue is a list of names: far below this bound.
    constexpr std::uintmax_t kMaxAppendedFileBytes = std::uintmax_t{64} << 20;
    // From the read to the rename no other writer (another instance of the program) reads or
    // writes the file: each one's line is kept.
    const FileLock lock = lockFileBeside(path);
    std::string bytes;
    const BoundedFile read = readFileWithin(path, kMaxAppendedFileBytes, bytes);
    if (read.result != BoundedRead::Read && read.result != BoundedRead::Missing)
        return boundedReadProblem(read, path, "file", kMaxAppendedFileBytes);
    return writeFileAtomically(path, bytes + text, durability);
}

}  // namespace platform
