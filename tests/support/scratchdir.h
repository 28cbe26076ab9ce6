// scratchdir.h - the one way a test reaches the system's temporary folder: a folder of its own,
// made by mkdtemp (a name nobody can know or take first, mode 0700), removed with everything in
// it when the object ends. Two test programs running at once (ctest -j), or the shuffled runs of
// one program, never share a file so; every file a test writes lives in such a folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace testsupport {

// The system's temporary folder ($TMPDIR, else /tmp): only ever the parent of a ScratchDir.
inline std::filesystem::path sharedTempFolder() {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : p;
}

// A new folder "<parent>/tessalin-<label>-XXXXXX" (six random letters), or throws.
inline std::filesystem::path makeScratchFolder(const std::string& label,
                                               const std::filesystem::path& parent = sharedTempFolder()) {
    std::string pattern = (parent / ("tessalin-" + label + "-XXXXXX")).string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) throw std::runtime_error("mkdtemp failed under " + parent.string());
    return std::filesystem::path(buf.data());
}

class ScratchDir {
public:
    explicit ScratchDir(const std::string& label = "test",
                        const std::filesystem::path& parent = sharedTempFolder())
        : path_(makeScratchFolder(label, parent)) {}
    ~ScratchDir() {
        if (path_.empty()) return;
        std::error_code ec;
        // A test may leave a folder it made read-only: it is opened again to be removed.
        for (auto it = std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
            std::error_code e2;
            if (it->is_directory(e2) && !it->is_symlink(e2))
                std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, e2);
        }
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ScratchDir(ScratchDir&& o) noexcept : path_(std::move(o.path_)) { o.path_.clear(); }
    ScratchDir& operator=(ScratchDir&&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // A file (or folder) named `name` inside.
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

}  // namespace testsupport
