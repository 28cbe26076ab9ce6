// scratch.h - a scratch copy of the generated reduced-matrix-element folder for the tool tests:
// the program folder points at it, prompts are scripted and the Log Book is in memory.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/logbook.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "rmetools/rmefolder.h"
#include "support/scratchdir.h"

namespace rmescratch {

namespace fs = std::filesystem;

// The generated folder (read-only for the tests).
inline std::string generated() { return rmetest::folder(); }

// One private copy of the tables for the life of a test: the constructor copies them and points
// TESSALIN_HOME at the copy, the destructor puts the variable back and deletes the copy. The
// variable belongs to the whole process, so two instances alive at once must end in reverse order
// of creation, or the wrong value is restored.
class ScratchFolder {
public:
    ScratchFolder() {
        source_ = generated();
        root_ = testsupport::makeScratchFolder("rmetools");
        fs::create_directories(root_ / "RME");
        fs::create_directories(root_ / "ruv");
        // Only regular files at the top level are copied; a subfolder is skipped.
        for (const auto& e : fs::directory_iterator(source_))
            if (e.is_regular_file()) fs::copy_file(e.path(), root_ / "RME" / e.path().filename());
        // The old value goes into a string before setenv, which may invalidate the pointer from
        // getenv. hadOld_ keeps "unset" apart from "set but empty".
        const char* old = std::getenv("TESSALIN_HOME");
        if (old) old_ = old, hadOld_ = true;
        setenv("TESSALIN_HOME", root_.c_str(), 1);
    }
    ~ScratchFolder() {
        if (hadOld_) setenv("TESSALIN_HOME", old_.c_str(), 1);
        else unsetenv("TESSALIN_HOME");
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    std::string rme(const std::string& name) const { return (root_ / "RME" / name).string(); }
    // The untouched source file, to compare with a copy that a tool has changed.
    std::string orig(const std::string& name) const { return source_ + "/" + name; }
    std::string root() const { return root_.string(); }
    void remove(const std::string& name) const { fs::remove(root_ / "RME" / name); }
    // Replaces the whole file; binary mode keeps the line ends exactly as given in text.
    void write(const std::string& name, const std::string& text) const {
        std::ofstream f(root_ / "RME" / name, std::ios::binary);
        f << text;
    }

private:
    fs::path root_;
    std::string source_, old_;
    bool hadOld_ = false;
};

using Records = std::map<std::pair<long, long>, std::vector<double>>;

// Cuts the flat number list into records of two indices and `values` numbers. With values = 1 a
// record is 3 long, so 7 numbers give records at 0 and 3 and the leftover one is dropped. A
// repeated index pair keeps its last record.
inline Records readRecords(const std::string& path, int values) {
    Records r;
    const auto v = rmetest::readNumbers(path);
    const std::size_t rec = 2 + static_cast<std::size_t>(values);
    // Adding to k, not subtracting from v.size(), avoids unsigned wrap-around on an empty list.
    for (std::size_t k = 0; k + rec - 1 < v.size(); k += rec)
        r[{std::lround(v[k]), std::lround(v[k + 1])}] = std::vector<double>(v.begin() + static_cast<long>(k + 2),
                                                                            v.begin() + static_cast<long>(k + rec));
    return r;
}

// Every record of either table agrees within tol * max(1, |v|); a missing record counts as 0.
// `cols`: which values to compare (all when empty). Returns the number of disagreements.
inline int compareRecords(const Records& a, const Records& b, int values, double tol, const std::string& what,
                          const std::vector<int>& cols = {}) {
    int bad = 0;
    auto get = [&](const Records& r, const std::pair<long, long>& k, int c) {
        auto it = r.find(k);
        return it == r.end() ? 0.0 : it->second[static_cast<std::size_t>(c)];
    };
    // Keys come from both tables, so a record missing from either side is still compared.
    std::vector<std::pair<long, long>> keys;
    for (const auto& [k, v] : a) keys.push_back(k);
    for (const auto& [k, v] : b) keys.push_back(k);
    std::vector<int> cs = cols;
    if (cs.empty())
        for (int c = 0; c < values; ++c) cs.push_back(c);
    for (const auto& k : keys)
        for (int c : cs) {
            const double x = get(a, k, c), y = get(b, k, c);
            // The scale comes from b, which makes b the reference: with tol 1e-6, y = 200 allows
            // 2e-4 and y = 0.01 allows 1e-6.
            if (std::fabs(x - y) > tol * std::max(1.0, std::fabs(y))) {
                // Only the first five are printed, but the count goes on.
                if (bad < 5)
                    ADD_FAILURE() << what << " (" << k.first << "," << k.second << ") value " << c << ": " << x << " vs " << y;
                ++bad;
            }
        }
    return bad;
}

// fN(3, "rmu2.val") gives "f3rmu2.val".
inline std::string fN(int N, const std::string& name) { return "f" + std::to_string(N) + name; }

}  // namespace rmescratch
