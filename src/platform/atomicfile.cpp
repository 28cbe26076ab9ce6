// atomicfile.cpp - temporaries of their own beside the target, checked writes and close, rename;
// the leftovers of writers that no longer run are removed by the pattern of their names.
#include "platform/atomicfile.h"

#include <fcntl.h>
#include <signal.h>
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

bool processRuns(long pid) {
    if (pid <= 0) return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return true;
    return errno == EPERM;  // runs, under another user
}

std::filesystem::path folderOf(const std::string& target) {
    std::filesystem::path parent = std::filesystem::path(target).parent_path();
    return parent.empty() ? std::filesystem::path(".") : parent;
}

}  // namespace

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

void removeStaleTempsBeside(const std::string& target) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const long self = static_cast<long>(::getpid());
    for (fs::directory_iterator it(folderOf(target), ec), end; !ec && it != end; it.increment(ec)) {
        const long pid = tempOwnerPid(target, it->path().filename().string());
        if (pid == 0 || pid == self || processRuns(pid)) continue;
        std::error_code rm;
        fs::remove(it->path(), rm);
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
        t.file = ::fdopen(fd, "wb");
        if (!t.file) {
            t.error = std::strerror(errno);
            ::close(fd);
            ::unlink(name.c_str());
            return t;
        }
        t.path = name;
        return t;
    }
    t.error = std::strerror(EEXIST);
    return t;
}

std::string writeFileAtomically(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    const auto failed = [&](const std::string& reason) {
        return "Cannot save " + path + ": " + reason + ". The file on disk is unchanged.";
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return failed("it is a folder");
    TempBeside tmp = createTempBeside(path);
    if (!tmp.file) return failed(tmp.error);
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
        return failed(reason);
    }
    fs::rename(tmp.path, path, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(tmp.path, ec);
        return failed(why);
    }
    return "";
}

}  // namespace platform
