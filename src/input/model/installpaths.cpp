// installpaths.cpp - install-folder paths of the input model, through the platform's paths.
#include "input/model/installpaths.h"

#include <filesystem>

#if __has_include("platform/paths.h")
#include "platform/paths.h"
// Finds the files installed beside the program, through the platform's path functions when their
// header exists, and otherwise by joining names onto the current directory.
#define TESSALIN_HAVE_PATHS 1
#endif

namespace input {

std::string installFolder() {
#ifdef TESSALIN_HAVE_PATHS
    return platform::programFolder();
#else
    std::error_code ec;
    // A failing query gives an empty string here instead of an exception.
    return std::filesystem::current_path(ec).string();
#endif
}

std::string installedRmeFile(const std::string& name) {
#ifdef TESSALIN_HAVE_PATHS
    return platform::rmePath(name);
#else
    return installFolder() + "/RME/" + name;
#endif
}

std::string installedRuvFile(const std::string& name) { return installFolder() + "/ruv/" + name; }

}  // namespace input
