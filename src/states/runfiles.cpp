// runfiles.cpp - numbered sequential text output files with column placement, checked
// writes, and the outputs of a run put in place only when the run completes.
#include "states/runfiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/atomicfile.h"
#include "platform/vbtext.h"

namespace {

std::optional<std::uintmax_t> gByteLimit;
std::string gByteLimitSuffix;

std::string reasonOf(int err) { return std::strerror(err != 0 ? err : EIO); }

bool isNullName(const std::string& path) {
    const std::string p = vb::LCase(vb::Trim(path));
    return p == "nul:" || p == "nul";
}

// True when `path` exists and is not a regular file (a device such as /dev/null).
bool isSpecialFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

}  // namespace

std::string outputFileError(const std::string& path, const std::string& reason) {
    return "Cannot write the output file " + path + ": " + reason;
}

std::string outputTargetProblem(const std::string& path) {
    if (path.empty()) return "no file name given";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return "it is a folder, not a file";
        if (::access(path.c_str(), W_OK) != 0) return reasonOf(errno);
        return "";
    }
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (parent.empty()) parent = ".";
    if (::stat(parent.c_str(), &st) != 0) return "the folder " + parent.string() + " does not exist";
    if (!S_ISDIR(st.st_mode)) return parent.string() + " is not a folder";
    if (::access(parent.c_str(), W_OK | X_OK) != 0) return reasonOf(errno);
    return "";
}

RunFileByteLimit runFileByteLimit() { return {gByteLimit, gByteLimitSuffix}; }

void setRunFileByteLimit(std::optional<std::uintmax_t> bytes, const std::string& suffix) {
    gByteLimit = bytes;
    gByteLimitSuffix = suffix;
}

bool RunFile::open(const std::string& path, bool append) {
    abandon();
    path_ = path;
    openError_.clear();
    column_ = 1;
    if (isNullName(path)) {
        null_ = true;
        open_ = true;
        return true;
    }
    const std::string problem = outputTargetProblem(path);
    if (!problem.empty()) {
        openError_ = outputFileError(path, problem);
        return false;
    }
    // A regular file of a run is written beside its target; a device is written directly.
    writePath_ = path;
    RunOutputs* const active = table_ ? table_->active_ : nullptr;
    if (active && !append && !isSpecialFile(path)) {
        // Through a link the file it points to is replaced, keeping its permissions; a link the
        // writer refuses (a loop, another user's in a shared folder) stops here.
        const platform::SaveTarget resolved = platform::saveTargetFor(path);
        if (!resolved.refusal.empty()) {
            openError_ = outputFileError(path, resolved.refusal);
            writePath_.clear();
            return false;
        }
        const std::string target = resolved.file;
        platform::TempBeside temp = platform::createTempBeside(target);
        fp_ = temp.file;
        if (!fp_) {
            // Never written in place instead: the old output stays whole until the run completes.
            openError_ = outputFileError(path, temp.error.empty() ? reasonOf(EIO) : temp.error);
            writePath_.clear();
            return false;
        }
        writePath_ = temp.path;
        finalPath_ = target;
        tempLock_ = std::move(temp.lock);
        stage_ = active;
    }
    if (!fp_) fp_ = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!fp_) {
        openError_ = outputFileError(path, reasonOf(errno));
        writePath_.clear();
        stage_ = nullptr;
        return false;
    }
    written_ = 0;
    failed_ = false;
    open_ = true;
    // Every output of a run names the run first. A failure here (a full disk) is kept: the
    // next write reports it, and the set is not committed.
    if (stage_) {
        try {
            line(runIdLine(stage_->id()));
        } catch (const RunFileError&) {
        }
    }
    return true;
}

void RunFile::fail(int err) {
    failed_ = true;
    failMessage_ = outputFileError(path_, reasonOf(err));
    if (stage_) stage_->failed(failMessage_);
    throw RunFileError(failMessage_, false);
}

void RunFile::close() {
    if (!open_ || null_ || !fp_) {
        abandon();
        return;
    }
    errno = 0;
    const bool flushed = std::fflush(fp_) == 0;
    int err = errno;
    errno = 0;
    const bool closed = std::fclose(fp_) == 0;
    if (err == 0) err = errno;
    fp_ = nullptr;
    if (!failed_ && flushed && closed) {
        if (stage_ && writePath_ != path_) stage_->finished(writePath_, finalPath_, std::move(tempLock_));
        writePath_.clear();
        stage_ = nullptr;
        abandon();
        return;
    }
    const bool alreadyFailed = failed_;
    const std::string msg = alreadyFailed ? failMessage_ : outputFileError(path_, reasonOf(err));
    RunOutputs* stage = stage_;
    abandon();
    if (!alreadyFailed && stage) stage->failed(msg);
    throw RunFileError(msg, false);
}

void RunFile::abandon() noexcept {
    if (fp_) std::fclose(fp_);
    fp_ = nullptr;
    if (stage_ && !writePath_.empty() && writePath_ != path_) std::remove(writePath_.c_str());
    tempLock_.release();
    writePath_.clear();
    finalPath_.clear();
    stage_ = nullptr;
    open_ = false;
    null_ = false;
    failed_ = false;
    failMessage_.clear();
    written_ = 0;
    column_ = 1;
}

void RunFile::raw(std::string_view s) {
    if (!open_) throw RunFileNotOpen("Bad file name or number");
    if (null_) return;
    if (failed_) throw RunFileError(failMessage_, false);
    std::size_t n = s.size();
    bool limited = false;
    const bool limitHere = gByteLimit && path_.size() >= gByteLimitSuffix.size() &&
                           path_.compare(path_.size() - gByteLimitSuffix.size(), std::string::npos,
                                         gByteLimitSuffix) == 0;
    if (limitHere && written_ + n > *gByteLimit) {
        n = static_cast<std::size_t>(*gByteLimit - std::min(written_, *gByteLimit));
        limited = true;
    }
    errno = 0;
    if (n > 0 && std::fwrite(s.data(), 1, n, fp_) != n) fail(errno);
    written_ += n;
    if (limited) fail(ENOSPC);
}

RunFile& RunFile::tab(int column) {
    if (column < 1) column = 1;
    if (column_ > column) endLine();
    if (column_ < column) {
        raw(std::string(static_cast<std::size_t>(column - column_), ' '));
        column_ = column;
    }
    return *this;
}

RunFile& RunFile::print(std::string_view text) {
    raw(text);
    // Column after the text: a line break inside the text starts a new line.
    auto nl = text.find_last_of('\n');
    if (nl == std::string_view::npos) column_ += static_cast<int>(text.size());
    else column_ = 1 + static_cast<int>(text.size() - nl - 1);
    return *this;
}

RunFile& RunFile::endLine() {
    raw("\r\n");
    column_ = 1;
    return *this;
}

namespace {

// "2026-12-16 00:12:34.123456 UTC, process 4711, run 2": the count keeps two runs of one
// process within one microsecond apart.
std::string newRunId() {
    static std::atomic<long> runs{0};
    const long run = ++runs;
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const long micros = static_cast<long>(
        std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000);
    std::tm utc{};
    ::gmtime_r(&secs, &utc);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06ld UTC, process %ld, run %ld",
                  utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  micros < 0 ? 0L : micros, static_cast<long>(::getpid()), run);
    return text;
}

constexpr const char* kRunIdStart = "Run id: ";

// Holds the lock of a folder while the outputs of a run are put in place in it (another
// instance of the program waits for it); no lock when the folder cannot be locked.
class FolderLock {
public:
    explicit FolderLock(const std::string& file) {
        std::filesystem::path folder = std::filesystem::path(file).parent_path();
        if (folder.empty()) folder = ".";
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {}
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

std::string runIdLine(const std::string& id) { return kRunIdStart + id; }

bool isRunIdLine(const std::string& line) { return line.rfind(kRunIdStart, 0) == 0; }

std::string runIdOfFile(const std::string& path) {
    // The first line only, and no more of it than a run id line holds (the file may be large);
    // a named pipe or a device beside the outputs is not opened.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return "";
    std::ifstream in(path, std::ios::binary);
    char head[256] = {};
    in.read(head, sizeof head - 1);
    std::string first(head, static_cast<std::size_t>(in.gcount()));
    first = first.substr(0, first.find_first_of("\r\n"));
    if (!isRunIdLine(first)) return "";
    return first.substr(std::strlen(kRunIdStart));
}

std::vector<std::string> runOutputSet(const std::string& path) {
    const std::filesystem::path p(path);
    const std::string ext = vb::LCase(p.extension().string());
    if (ext != ".gen" && ext != ".ev" && ext != ".eng") return {};
    std::filesystem::path stem = p;
    stem.replace_extension();
    return {stem.string() + ".gen", stem.string() + ".ev", stem.string() + ".eng"};
}

std::string mixedRunOutputsProblem(const std::vector<std::string>& paths) {
    // The files by run, in the order of their first file.
    std::vector<std::pair<std::string, std::vector<std::string>>> runs;
    bool anyId = false;
    for (const std::string& p : paths) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(p, ec)) continue;
        const std::string id = runIdOfFile(p);
        anyId = anyId || !id.empty();
        auto it = runs.begin();
        while (it != runs.end() && it->first != id) ++it;
        if (it == runs.end()) runs.push_back({id, {p}});
        else it->second.push_back(p);
    }
    if (!anyId || runs.size() < 2) return "";
    std::string text = "These output files are not of one run:";
    for (const auto& [id, files] : runs) {
        std::string names;
        for (std::size_t i = 0; i < files.size(); ++i)
            names += (i == 0 ? "" : (i + 1 == files.size() ? " and " : ", ")) + files[i];
        text += "\n" + names + (id.empty() ? " names no run (written by an older version)"
                                            : (files.size() > 1 ? " are of the run " : " is of the run ") + id);
    }
    return text + "\nA run was stopped while its files were put in place, or wrote only some of them. "
                  "Run the calculation again for a set of one run.";
}

RunOutputs::RunOutputs(RunFiles& files) : id_(newRunId()), files_(&files), previous_(files.active_) {
    files.active_ = this;
}

RunOutputs::~RunOutputs() {
    files_->closeAll();
    for (const Staged& s : done_) std::remove(s.temp.c_str());
    files_->active_ = previous_;
}

void RunOutputs::finished(const std::string& temp, const std::string& target, platform::TempLock lock) {
    // A target written twice in one run keeps its last content.
    for (auto it = done_.begin(); it != done_.end(); ++it) {
        if (it->target == target) {
            if (it->temp != temp) std::remove(it->temp.c_str());
            done_.erase(it);
            break;
        }
    }
    done_.push_back(Staged{temp, target, std::move(lock)});
}

void RunOutputs::failed(const std::string& message) {
    if (firstError_.empty()) firstError_ = message;
}

void RunOutputs::commit() {
    files_->finishAll();
    if (!firstError_.empty()) throw RunFileError(firstError_, false);
    if (previous_) {
        // Inside another set: that one decides whether they are put in place.
        for (Staged& s : done_) previous_->finished(s.temp, s.target, std::move(s.lock));
        done_.clear();
        return;
    }
    if (done_.empty()) return;
    FolderLock lock(done_.front().target);
    while (!done_.empty()) {
        const Staged& s = done_.front();
        // Whole by the rename, not waited for on the disk: the next run writes them again.
        if (const std::string why = platform::putTempInPlace(s.temp, s.target, platform::Durability::Rewritable);
            !why.empty())
            throw RunFileError(outputFileError(s.target, why), false);
        done_.erase(done_.begin());
    }
}

RunFile& RunFiles::file(int number) {
    if (number < 1 || number > 9) throw RunFileNotOpen("Bad file name or number");
    auto& f = files_[static_cast<std::size_t>(number)];
    if (!f) {
        f = std::make_unique<RunFile>();
        f->table_ = this;
    }
    return *f;
}

void RunFiles::closeAll() noexcept {
    for (auto& f : files_)
        if (f) f->abandon();
}

void RunFiles::finishAll() {
    for (int i = 1; i <= 9; ++i) file(i).close();
}
