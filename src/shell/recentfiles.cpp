// recentfiles.cpp - the recent-files list: positions 0..9 are the numbers and the keys.
#include "shell/recentfiles.h"

#include <algorithm>

void RecentFiles::load(const std::vector<std::string>& values) {
    entries_.clear();
    for (const std::string& v : values) {
        if (v.empty()) continue;
        if (static_cast<int>(entries_.size()) == kMaxEntries) break;
        entries_.push_back(v);
    }
}

std::vector<std::string> RecentFiles::values() const {
    std::vector<std::string> out(kMaxEntries);
    for (std::size_t i = 0; i < entries_.size() && i < out.size(); ++i) out[i] = entries_[i];
    return out;
}

void RecentFiles::add(const std::string& fname) {
    entries_.erase(std::remove(entries_.begin(), entries_.end(), fname), entries_.end());
    entries_.insert(entries_.begin(), fname);
    if (static_cast<int>(entries_.size()) > kMaxEntries) entries_.resize(kMaxEntries);
}

std::string RecentFiles::fileName(const std::string& path) {
    const auto p = path.find_last_of("/\\");
    return p == std::string::npos ? path : path.substr(p + 1);
}

std::string RecentFiles::caption(int number) const {
    if (number < 0 || number >= static_cast<int>(entries_.size())) return std::string();
    std::string name = fileName(entries_[number]);
    // A "&" in the name would make an access key of the next letter: doubled it shows.
    std::string shown;
    for (char c : name) {
        if (c == '&') shown += "&&";
        else shown += c;
    }
    return "&" + std::to_string(number) + " " + shown;
}
