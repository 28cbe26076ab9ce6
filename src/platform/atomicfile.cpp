// atomicfile.cpp - temporary file beside the target, checked writes and close, rename.
#include "platform/atomicfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

namespace platform {

namespace {
std::optional<std::string>& injectedFailure() {
    static std::optional<std::string> reason;
    return reason;
}
}  // namespace

ScopedWriteFailure::ScopedWriteFailure(std::string reason) { injectedFailure() = std::move(reason); }
ScopedWriteFailure::~ScopedWriteFailure() { injectedFailure().reset(); }

std::string writeFileAtomically(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    const auto failed = [&](const std::string& reason) {
        return "Cannot save " + path + ": " + reason + ". The file on disk is unchanged.";
    };
    std::error_code ec;
    if (fs::is_directory(path, ec)) return failed("it is a folder");
    const std::string tmp = path + ".tmp~";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return failed(std::strerror(errno));
    std::string reason;
    const std::optional<std::string>& inject = injectedFailure();
    const std::size_t n = inject ? bytes.size() / 2 : bytes.size();
    if (n > 0 && std::fwrite(bytes.data(), 1, n, f) != n) reason = std::strerror(errno);
    if (reason.empty() && std::fflush(f) != 0) reason = std::strerror(errno);
    if (reason.empty() && inject) reason = *inject;
    if (std::fclose(f) != 0 && reason.empty()) reason = std::strerror(errno);
    if (!reason.empty()) {
        fs::remove(tmp, ec);
        return failed(reason);
    }
    fs::rename(tmp, path, ec);
    if (ec) {
        const std::string why = ec.message();
        fs::remove(tmp, ec);
        return failed(why);
    }
    return "";
}

}  // namespace platform
