// sourcescan.h - the source files of the program as the layout rules read them: every .cpp and .h
// under a folder, with its path relative to it and its whole text.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace layouttest {

inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Calls `each(relative path, text)` for every source under `root`; the number of sources.
inline int forEachSource(const std::filesystem::path& root,
                         const std::function<void(const std::string& rel, const std::string& text)>& each) {
    int sources = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const auto ext = e.path().extension();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        ++sources;
        each(std::filesystem::relative(e.path(), root).generic_string(), readAll(e.path()));
    }
    return sources;
}

}  // namespace layouttest
