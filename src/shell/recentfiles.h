// recentfiles.h - the recent-files list of the File menu: at most ten full paths, newest
// first, numbered 0 to 9 by position and kept in settings keys "file0" to "file9".
#pragma once

#include <string>
#include <vector>

class RecentFiles {
public:
    static constexpr int kMaxEntries = 10;

    const std::vector<std::string>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }

    // Fills the list from the values of file0..file9 in order, skipping empty ones.
    void load(const std::vector<std::string>& values);
    // The ten values to store under file0..file9 (empty text for unused keys).
    std::vector<std::string> values() const;
    // Puts `fname` at the front, removing an equal entry (case-sensitive), keeping ten.
    void add(const std::string& fname);

    // Menu caption of entry `number`: "&", the number, a blank and the file name.
    std::string caption(int number) const;
    // The part of a path after its last "/" or "\".
    static std::string fileName(const std::string& path);

private:
    std::vector<std::string> entries_;
};
