// runfiles.cpp - numbered sequential text output files with column placement, checked
// writes, and the outputs of a run put in place only when the run completes.
#include "states/runfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "platform/vbtext.h"

namespace {

RunOutputs* gActiveOutputs = nullptr;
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
    if (gActiveOutputs && !append && !isSpecialFile(path)) {
        // Through a link the file it points to is replaced, keeping its permissions.
        std::error_code ec;
        std::filesystem::path target(path);
        if (std::filesystem::is_symlink(target, ec)) target = std::filesystem::weakly_canonical(target, ec);
        if (ec) target = path;
        const std::string temp = target.string() + ".part";
        fp_ = std::fopen(temp.c_str(), "wb");
        if (fp_) {
            writePath_ = temp;
            finalPath_ = target.string();
            stage_ = gActiveOutputs;
            const auto st = std::filesystem::status(target, ec);
            if (!ec && std::filesystem::exists(st)) std::filesystem::permissions(temp, st.permissions(), ec);
        }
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
        if (stage_ && writePath_ != path_) stage_->finished(writePath_, finalPath_);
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

RunOutputs::RunOutputs() : previous_(gActiveOutputs) { gActiveOutputs = this; }

RunOutputs::~RunOutputs() {
    closeAllRunFiles();
    for (const auto& [temp, target] : done_) std::remove(temp.c_str());
    gActiveOutputs = previous_;
}

void RunOutputs::finished(const std::string& temp, const std::string& target) {
    // A target written twice in one run keeps its last content.
    for (auto it = done_.begin(); it != done_.end(); ++it) {
        if (it->second == target) {
            if (it->first != temp) std::remove(it->first.c_str());
            done_.erase(it);
            break;
        }
    }
    done_.emplace_back(temp, target);
}

void RunOutputs::failed(const std::string& message) {
    if (firstError_.empty()) firstError_ = message;
}

void RunOutputs::commit() {
    finishAllRunFiles();
    if (!firstError_.empty()) throw RunFileError(firstError_, false);
    while (!done_.empty()) {
        const auto [temp, target] = done_.front();
        if (std::rename(temp.c_str(), target.c_str()) != 0)
            throw RunFileError(outputFileError(target, reasonOf(errno)), false);
        done_.erase(done_.begin());
    }
}

RunFile& runFile(int number) {
    static std::array<std::unique_ptr<RunFile>, 10> files;
    if (number < 1 || number > 9) throw RunFileNotOpen("Bad file name or number");
    auto& f = files[static_cast<std::size_t>(number)];
    if (!f) f = std::make_unique<RunFile>();
    return *f;
}

void closeAllRunFiles() {
    for (int i = 1; i <= 9; ++i) runFile(i).abandon();
}

void finishAllRunFiles() {
    for (int i = 1; i <= 9; ++i) runFile(i).close();
}
