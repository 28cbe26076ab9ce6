// seedfiles.h - the seed files of the fuzz corpus as the reader tests take them, and a scratch
// folder of the test process for the files they write.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "support/scratchdir.h"

namespace fuzzseeds {

// The seed `name` of the corpus folder `folder`, as bytes.
inline std::string seed(const std::string& folder, const std::string& name) {
    std::ifstream in(std::string(TESSALIN_SOURCE_DIR) + "/tests/fuzz/corpus/" + folder + "/" + name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << folder << "/" << name;
    return s.str();
}

// `text` with its first `from` replaced by `to` (the text must hold `from`).
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A folder of this process's own (mkdtemp) under the temporary folder, removed with its files at the end.
class Scratch {
public:
    explicit Scratch(const std::string& prefix)
        : dir_(testsupport::makeScratchFolder(prefix)) {}
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    // Writes `bytes` as the file `name` of the folder; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = (dir_ / name).string();
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace fuzzseeds
