// writefaults.h - one save of a writer under a fault of the disk: a full disk and a disk with 8 KB
// left (a small tmpfs, filled, mounted in a mount namespace of the test's main thread alone, so
// that nothing outside the test sees it and it goes with the test), a file-size limit (ulimit -f,
// SIGXFSZ ignored as the program's start-up does; lifted after the save) and a read-only folder.
// The save is made in the test's own process (windows paint with the threads of the process, which
// a forked child lacks) over an old file; the report says what the writer said and what it left:
// whether the old file is byte for byte as it was, the other names in the folder (temporaries
// left behind), and the file as it then is.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomicfile.h"

namespace testsupport {

enum class DiskFault { FullDisk, EightKilobytesLeft, FileSizeLimit, ReadOnlyFolder };

inline const char* faultName(DiskFault f) {
    switch (f) {
        case DiskFault::FullDisk: return "a full disk";
        case DiskFault::EightKilobytesLeft: return "8 KB left on the disk";
        case DiskFault::FileSizeLimit: return "a file-size limit (ulimit -f)";
        case DiskFault::ReadOnlyFolder: return "a read-only folder";
    }
    return "";
}

// The words of the system a true message of the fault holds (one of them).
inline std::vector<std::string> faultWords(DiskFault f) {
    switch (f) {
        case DiskFault::FullDisk:
        case DiskFault::EightKilobytesLeft: return {std::strerror(ENOSPC)};
        case DiskFault::FileSizeLimit: return {std::strerror(EFBIG)};
        case DiskFault::ReadOnlyFolder: return {std::strerror(EROFS), std::strerror(EACCES)};
    }
    return {};
}

// The bytes of the file-size limit of the FileSizeLimit fault.
constexpr rlim_t kFaultFileSizeLimit = 512;

// What a writer's save said: whether it says the file is saved, and its message ("" for none).
struct SaveSaid {
    bool saved = false;
    std::string message;
};

// What was found after the save.
struct FaultReport {
    std::string skipped;        // why the fault could not be made here ("" when it was)
    bool oldKept = false;       // the file holds the old bytes exactly
    std::string fileNow;        // the bytes of the file after the save
    std::set<std::string> left; // names in the folder besides the file
    SaveSaid said;
};

namespace writefaults_detail {

inline std::string readBytes(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline bool writeAll(const std::string& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
    out.close();
    return static_cast<bool>(out);
}

inline bool writeTextOf(const std::string& file, const std::string& text) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

// A mount namespace of the child's own: as the super-user, or as the user mapped to the super-user
// of a user namespace of its own (where the system allows them).
inline bool ownMountNamespace() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        writeTextOf("/proc/self/setgroups", "deny");
        if (!writeTextOf("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !writeTextOf("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Fills the file system of `filler` until `leave` bytes are free (0: none).
inline bool fillLeaving(const std::string& filler, unsigned long long leave) {
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    static const char zeros[65536] = {};
    for (;;) {
        const ssize_t n = ::write(fd, zeros, sizeof zeros);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    for (;;) {  // the last pages one block at a time
        const ssize_t n = ::write(fd, zeros, 512);
        if (n <= 0 && errno != EINTR) break;
    }
    bool ok = true;
    if (leave > 0) {
        struct stat st {};
        ok = ::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(leave) &&
             ::ftruncate(fd, st.st_size - static_cast<off_t>(leave)) == 0;
    }
    ::fsync(fd);
    ::close(fd);
    struct statvfs vs {};
    if (!ok || ::statvfs(filler.c_str(), &vs) != 0) return false;
    const unsigned long long freeBytes = static_cast<unsigned long long>(vs.f_bavail) * vs.f_frsize;
    return leave == 0 ? freeBytes < 4096 : freeBytes >= leave && freeBytes < leave + 4096;
}

// A mount namespace of the calling thread's own (the test's main thread), made once: the
// mounts of the faults stay inside it. False where the system allows none.
inline bool threadMountNamespace() {
    static const bool made = ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return made;
}

}  // namespace writefaults_detail

// `save` of a folder's `name` under `fault`, over an old file of `oldBytes`. The folder is made by
// the call inside `scratch` (a folder of the test's own) and removed after it; the disk faults
// and a read-only folder of the super-user put it on a tmpfs of 1 MB.
inline FaultReport saveUnderFault(DiskFault fault, const std::string& scratch, const std::string& name,
                                  const std::string& oldBytes,
                                  const std::function<SaveSaid(const std::string& path)>& save) {
    namespace fs = std::filesystem;
    using namespace writefaults_detail;
    FaultReport r;
    const std::string mountPoint = scratch + "/disk";
    const std::string folder = mountPoint + "/folder";
    const std::string path = folder + "/" + name;
    std::error_code ec;
    fs::remove_all(mountPoint, ec);
    fs::create_directories(mountPoint, ec);
    const bool disk = fault == DiskFault::FullDisk || fault == DiskFault::EightKilobytesLeft;
    const bool readOnlyByMount = fault == DiskFault::ReadOnlyFolder && ::geteuid() == 0;
    bool mounted = false;
    if (disk || readOnlyByMount) {
        mounted = threadMountNamespace() && ::mount("tessalin-test", mountPoint.c_str(), "tmpfs", 0, "size=1m,mode=0755") == 0;
        if (!mounted) r.skipped = "no mount namespace with a tmpfs here";
    }
    if (r.skipped.empty()) {
        fs::create_directories(folder, ec);
        if (!writeAll(path, oldBytes)) r.skipped = "the old file cannot be written";
    }
    rlimit oldLimit{};
    ::getrlimit(RLIMIT_FSIZE, &oldLimit);
    void (*oldSignal)(int) = SIG_DFL;
    bool limited = false;
    if (r.skipped.empty()) {
        switch (fault) {
            case DiskFault::FullDisk:
                if (!fillLeaving(mountPoint + "/filler", 0)) r.skipped = "the disk could not be filled";
                break;
            case DiskFault::EightKilobytesLeft:
                if (!fillLeaving(mountPoint + "/filler", 8192)) r.skipped = "the disk could not be filled to 8 KB";
                break;
            case DiskFault::FileSizeLimit: {
                oldSignal = std::signal(SIGXFSZ, SIG_IGN);   // as platform::ignoreFileSizeSignal at start-up
                const rlimit lim{kFaultFileSizeLimit, oldLimit.rlim_max};
                limited = ::setrlimit(RLIMIT_FSIZE, &lim) == 0;
                if (!limited) r.skipped = "no file-size limit can be set";
                break;
            }
            case DiskFault::ReadOnlyFolder:
                if (readOnlyByMount) {
                    if (::mount(nullptr, mountPoint.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
                        r.skipped = "the tmpfs cannot be made read-only";
                } else {
                    ::chmod(folder.c_str(), 0555);
                }
                break;
        }
    }
    if (r.skipped.empty()) r.said = save(path);
    if (limited) ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    if (fault == DiskFault::FileSizeLimit) std::signal(SIGXFSZ, oldSignal);
    if (r.skipped.empty()) {
        r.fileNow = readBytes(path);
        r.oldKept = r.fileNow == oldBytes;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.path().filename() != name) r.left.insert(e.path().filename().string());
    }
    ::chmod(folder.c_str(), 0755);
    if (mounted) ::umount2(mountPoint.c_str(), MNT_DETACH);
    fs::remove_all(mountPoint, ec);
    return r;
}

}  // namespace testsupport
