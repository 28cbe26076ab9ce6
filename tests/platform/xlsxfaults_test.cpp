// Workbook saves whose library temporaries fail: the library writes every part of the package to
// a temporary file first. With /tmp full and the workbook's folder with room the save is whole
// (the temporaries are beside the workbook); with the temporaries' folder full, or past a
// file-size limit, the save is refused in words and the old workbook stays byte for byte. A
// package whose part is cut is told from a whole one.
#include "platform/xlsx.h"

#include "support/writefaults.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "support/scratchdir.h"

namespace fs = std::filesystem;
using platform::xlsx::Cells;
using testsupport::writefaults_detail::fillLeaving;
using testsupport::writefaults_detail::ownMountNamespace;
using testsupport::writefaults_detail::readBytes;

namespace {

// A folder of the test's own outside /tmp (which a test mounts over): beside the program.
// The folder the test's workbooks stand in: the current one, unless it lies under /tmp, which a
// test mounts a full file system over (the workbook's folder must stay in view, with room).
fs::path workbookFolderBase() {
    const fs::path here = fs::absolute(".").lexically_normal();
    const std::string text = here.generic_string();
    if (text == "/tmp" || text.rfind("/tmp/", 0) == 0) return "/var/tmp";
    return here;
}

struct OwnFolder {
    fs::path dir = testsupport::makeScratchFolder("xlsxfaults", workbookFolderBase());
    ~OwnFolder() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string at(const std::string& name) const { return (dir / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir)) n.insert(e.path().filename().string());
        return n;
    }
};

Cells manyRows(int n) {
    Cells rows;
    std::uint64_t s = 1;
    for (int r = 0; r < n; ++r) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        rows.push_back({"level " + std::to_string(r), std::to_string(static_cast<double>(s >> 20) / 1e9), "J=9/2"});
    }
    return rows;
}

// `step` in a child process; its text back, "" when it could not run (then `skipped` says why).
struct Child {
    bool ended = false;
    std::string text;
};
Child inChild(const std::function<std::string()>& step) {
    Child c;
    int fds[2];
    if (::pipe(fds) != 0) return c;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const std::string t = step();
        (void)!::write(fds[1], t.data(), t.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) c.text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    c.ended = ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return c;
}

constexpr const char* kNoNamespace = "skip: no private mount namespace with a tmpfs here";

}  // namespace

// /tmp full (a tmpfs of the child's own, filled), the workbook's folder with room: the save is
// whole and reads back, for a large sheet and a small one.
TEST(XlsxTemporaries, AFullTmpDoesNotCutAWorkbookSavedWhereThereIsRoom) {
    OwnFolder own;
    for (const int rows : {20000, 200}) {
        SCOPED_TRACE(std::to_string(rows) + " rows");
        const std::string book = own.at("levels.xlsx");
        ASSERT_EQ(platform::xlsx::writeWorkbook(book, "old", {{"old"}}), "");
        const Child c = inChild([&]() -> std::string {
            if (!ownMountNamespace() || ::mount("tessalin-test", "/tmp", "tmpfs", 0, "size=256k") != 0) return kNoNamespace;
            if (!fillLeaving("/tmp/filler", 0)) return "skip: /tmp could not be filled";
            const std::string said = platform::xlsx::writeWorkbook(book, "levels", manyRows(rows));
            Cells back;
            const std::string read = platform::xlsx::readFirstSheet(book, back);
            return said + "|" + read + "|" + (back == manyRows(rows) ? "same" : "differs");
        });
        ASSERT_TRUE(c.ended);
        if (c.text == kNoNamespace) GTEST_SKIP() << c.text;
        EXPECT_EQ(c.text, "||same");
        EXPECT_EQ(own.names(), std::set<std::string>{"levels.xlsx"});
    }
}

// The library's temporaries in a full folder (the workbook's folder with room): refused in words,
// the old workbook byte for byte as it was, no temporary left; the same under a file-size limit
// that cuts the sheet's part while the library writes it.
TEST(XlsxTemporaries, AWorkbookWhoseTemporariesCannotBeWrittenIsRefusedAndTheOldOneStays) {
    OwnFolder own;
    const std::string book = own.at("levels.xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(book, "old", manyRows(50)), "");
    const std::string oldBytes = readBytes(book);
    struct Case {
        const char* what;
        int rows;
        std::function<std::string()> fault;  // "" when made, else why not
        const char* says;
    };
    const std::string full = own.at("full");
    const Case cases[] = {
        {"temporaries in a full folder, a large sheet", 20000,
         [&]() -> std::string {
             fs::create_directories(full);
             if (!ownMountNamespace() || ::mount("tessalin-test", full.c_str(), "tmpfs", 0, "size=256k") != 0) return kNoNamespace;
             return fillLeaving(full + "/filler", 0) ? "" : "skip: the folder could not be filled";
         },
         "No space left on device"},
        {"temporaries in a full folder, a small sheet", 200,
         [&]() -> std::string {
             fs::create_directories(full);
             if (!ownMountNamespace() || ::mount("tessalin-test", full.c_str(), "tmpfs", 0, "size=256k") != 0) return kNoNamespace;
             return fillLeaving(full + "/filler", 0) ? "" : "skip: the folder could not be filled";
         },
         "No space left on device"},
        {"a file-size limit of 512 KB, 100 000 rows", 100000,
         []() -> std::string {
             platform::ignoreFileSizeSignal();
             const rlimit lim{512 * 1024, 512 * 1024};
             return ::setrlimit(RLIMIT_FSIZE, &lim) == 0 ? "" : "skip: no file-size limit";
         },
         "File too large"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const bool inFull = std::string(k.what).find("full folder") != std::string::npos;
        const Child c = inChild([&]() -> std::string {
            if (const std::string why = k.fault(); !why.empty()) return why;
            std::optional<platform::xlsx::ScopedWorkbookTempFolder> temps;
            if (inFull) temps.emplace(full);
            return platform::xlsx::writeWorkbook(book, "levels", manyRows(k.rows));
        });
        ASSERT_TRUE(c.ended);
        if (c.text.rfind("skip: ", 0) == 0) {
            std::cout << "[ NOTE     ] " << c.text << "\n";
            continue;
        }
        EXPECT_EQ(c.text.rfind("Cannot save " + book + ": ", 0), 0u) << c.text;
        EXPECT_NE(c.text.find(k.says), std::string::npos) << c.text;
        EXPECT_NE(c.text.find("The file on disk is unchanged."), std::string::npos) << c.text;
        EXPECT_TRUE(readBytes(book) == oldBytes) << "the old workbook now holds " << fs::file_size(book) << " bytes";
        std::set<std::string> names = own.names();
        names.erase("full");
        EXPECT_EQ(names, std::set<std::string>{"levels.xlsx"});
    }
}

// The check of a package: a part cut short, an empty part and a damaged package are told; a
// whole workbook of ours passes.
TEST(XlsxTemporaries, APackageWithAPartCutShortOrEmptyIsNotWhole) {
    OwnFolder own;
    const std::string whole = own.at("whole.xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(whole, "levels", manyRows(300)), "");
    EXPECT_EQ(platform::xlsx::packageDamage(whole), "");
    const auto package = [&](const std::string& name, const std::vector<std::pair<std::string, std::string>>& parts) {
        const std::string p = own.at(name);
        zipFile z = zipOpen(p.c_str(), APPEND_STATUS_CREATE);
        for (const auto& [part, text] : parts) {
            zipOpenNewFileInZip(z, part.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION);
            zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size()));
            zipCloseFileInZip(z);
        }
        zipClose(z, nullptr);
        return p;
    };
    const std::string sheet = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>x</t></is></c></row>"
                              "</sheetData></worksheet>";
    struct Case {
        const char* what;
        std::string path;
        const char* says;
    };
    const Case cases[] = {
        {"a sheet cut inside a cell", package("cut.xlsx", {{"xl/worksheets/sheet1.xml", sheet.substr(0, 60)}}),
         "its part xl/worksheets/sheet1.xml is not whole"},
        {"an empty part", package("empty.xlsx", {{"[Content_Types].xml", ""}}), "its part [Content_Types].xml is not whole"},
        {"a whole part", package("fine.xlsx", {{"xl/worksheets/sheet1.xml", sheet}}), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string damage = platform::xlsx::packageDamage(c.path);
        if (std::string(c.says).empty()) {
            EXPECT_EQ(damage, "");
        } else {
            EXPECT_EQ(damage.rfind(c.says, 0), 0u) << damage;
        }
    }
    // A package cut at its end (its list of parts gone).
    const std::string bytes = readBytes(whole);
    std::ofstream(own.at("truncated.xlsx"), std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    EXPECT_NE(platform::xlsx::packageDamage(own.at("truncated.xlsx")), "");
}
