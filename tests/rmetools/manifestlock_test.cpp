// The manifest of a folder of tables, entered by two processes at once (two tools, or two
// instances of the program, writing tables into one folder): every entry of both is kept, and
// each matches its table.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rmetools/rmemanifest.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

TEST(ManifestLock, TwoProcessesEnteringTablesAtOnceKeepEveryEntry) {
    const testsupport::ScratchDir dir("manifestlock");
    constexpr int kTables = 40;
    for (const char who : {'a', 'b'})
        for (int i = 0; i < kTables; ++i)
            std::ofstream(dir / (std::string(1, who) + std::to_string(i) + ".val"), std::ios::binary)
                << who << " table " << i << "\r\n";
    std::vector<pid_t> children;
    for (const char who : {'a', 'b'}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < kTables; ++i) {
                std::string error;
                if (!rmemanifest::record(dir.str(), {dir.file(std::string(1, who) + std::to_string(i) + ".val")}, error))
                    ++failed;
            }
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto entries = rmemanifest::read(dir.str());
    ASSERT_TRUE(entries.has_value());
    EXPECT_EQ(entries->size(), 2u * kTables);
    for (const char who : {'a', 'b'})
        for (int i = 0; i < kTables; ++i) {
            const std::string table = dir.file(std::string(1, who) + std::to_string(i) + ".val");
            EXPECT_EQ(rmemanifest::verify(table).verdict, rmemanifest::Verdict::Matches) << table;
        }
}
