// savenames.cpp - derived save names and the names a chosen filter gives.
#include "platform/savenames.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace platform {

namespace fs = std::filesystem;

namespace {
std::string lowered(std::string s) {
    // Taking each character as unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool endsWith(const std::string& s, const std::string& end) {
    // Strictly longer, so a name that is nothing but the marker keeps it and the stem never
    // becomes empty.
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}
}  // namespace

std::string stemWithoutMarker(const std::string& name, const std::vector<std::string>& markers) {
    std::string stem = fs::path(name).stem().string();
    // The first match in list order wins and only one marker goes, so a marker that ends in
    // another must stand before it.
    for (const std::string& m : markers)
        if (!m.empty() && endsWith(stem, m)) {
            stem.erase(stem.size() - m.size());
            break;
        }
    return stem;
}

std::string derivedFileName(const std::string& base, const std::string& marker,
                            const std::vector<std::string>& markers, const std::string& extension) {
    if (base.empty()) return std::string();
    const fs::path p(base);
    // A .par base keeps its whole stem: with "_fit" as marker and in the list, "run_fit.dat" gives
    // "run_fit" plus extension, "run_fit.par" gives "run_fit_fit".
    const std::string stem = hasExtension(base, ".par") ? p.stem().string() : stemWithoutMarker(base, markers);
    const std::string name = stem + marker + extension;
    return p.has_parent_path() ? (p.parent_path() / name).string() : name;
}

bool hasExtension(const std::string& name, const std::string& extension) {
    // Extensions are compared with their dot, ignoring case.
    return !extension.empty() && lowered(fs::path(name).extension().string()) == lowered(extension);
}

std::string nameForChosenFilter(const std::string& typed, const std::string& filterExtension) {
    // Whatever follows the last dot counts as an extension, so "run.v2" stays as typed.
    if (typed.empty() || !fs::path(typed).extension().empty()) return typed;
    return typed + filterExtension;
}

}  // namespace platform
