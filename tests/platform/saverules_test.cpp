// The rules every save keeps, whoever calls the one writer: a link another user planted in a
// shared folder is never followed, a data folder someone else made in the temporary folder is
// never taken, a file its owner made read-only is refused, a file of a group shared with other
// users keeps its owner and group, a loop of links is refused in words, and a target of the
// longest name a folder takes is saved through a temporary like any other.
//
// The tests of two users run in child processes under user ids of their own, which only a
// process running as root can give them; elsewhere those tests are skipped.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/paths.h"
#include "platform/xlsx.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

// Two users and a group of both, with no entry in the user database (so that no home folder
// is found for them): the victim and the other user.
constexpr uid_t kVictim = 61731;
constexpr uid_t kOther = 61732;
constexpr gid_t kVictimGroup = 61731;
constexpr gid_t kOtherGroup = 61732;
constexpr gid_t kShared = 61740;

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void put(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs `fn` in a child process as `uid` (primary group `gid`, also a member of `groups`); what
// it returns comes back, or "child: ..." when the child could not become that user or ended
// without a word.
std::string asUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<std::string()>& fn) {
    int fds[2];
    if (::pipe(fds) != 0) return "child: no pipe";
    const pid_t pid = ::fork();
    if (pid < 0) return "child: no fork";
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            out = "child: cannot become the user";
        else
            out = fn();
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t w = ::write(fds[1], p, left);
            if (w <= 0) break;
            p += w;
            left -= static_cast<std::size_t>(w);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status)) return "child: ended by a signal";
    return got.empty() ? "child: no word" : got;
}

std::string ok(const std::string& said) { return said.empty() ? "saved" : said; }

// A scene of two users: a folder of the test's own that both may pass through, a folder of the
// victim's own (0700) holding a file of the victim's, and a shared folder like the temporary
// folder (sticky, everybody may write).
class TwoUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to run children as two other users";
        if (::getpwuid(kVictim) || ::getpwuid(kOther)) GTEST_SKIP() << "the test's user ids are in use here";
        ::chmod(scratch.str().c_str(), 0711);
        home = scratch / "victim";
        shared = scratch / "shared";
        fs::create_directories(home);
        fs::create_directories(shared);
        ASSERT_EQ(::chown(home.c_str(), kVictim, kVictimGroup), 0);
        ASSERT_EQ(::chmod(home.c_str(), 0700), 0);
        ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
        precious = home / "results.par";
        put(precious, kPrecious);
        ASSERT_EQ(::chown(precious.c_str(), kVictim, kVictimGroup), 0);
        ASSERT_EQ(::chmod(precious.c_str(), 0600), 0);
    }
    std::string victim(const std::function<std::string()>& fn) { return asUser(kVictim, kVictimGroup, {kVictimGroup}, fn); }
    std::string other(const std::function<std::string()>& fn) { return asUser(kOther, kOtherGroup, {kOtherGroup}, fn); }

    static constexpr const char* kPrecious = "\"Er3+ in LaCl3, a week of fitting\"\r\nB20 211.5\r\n";
    testsupport::ScratchDir scratch{"saverules"};
    fs::path home, shared, precious;
};

}  // namespace

// The other user plants a link of a name the victim's program might use in the shared folder,
// pointing at the victim's file; the victim's save through it is refused in words and the
// victim's file stays byte for byte. A link of the victim's own there is followed as before.
TEST_F(TwoUsers, ALinkAnotherUserPlantedInASharedFolderIsNeverFollowed) {
    const fs::path planted = shared / "~tmpfile.txt";
    ASSERT_EQ(other([&] { return ::symlink(precious.c_str(), planted.c_str()) == 0 ? "made" : "failed"; }), "made");
    const std::string said = victim([&] { return ok(platform::writeFileAtomically(planted.string(), "a printed table\r\n")); });
    EXPECT_EQ(said, "Cannot save " + planted.string() +
                        ": it is a link of another user in a shared folder. The file on disk is unchanged.");
    EXPECT_EQ(read(precious), kPrecious);
    EXPECT_TRUE(fs::is_symlink(planted));
    // The same through the writer of the workbooks and of a run's outputs (one rule for all).
    const std::string book = victim([&] {
        return ok(platform::xlsx::writeWorkbook(planted.string(), "Sheet1", {{"a"}}));
    });
    EXPECT_NE(book.find("link of another user"), std::string::npos) << book;
    EXPECT_EQ(read(precious), kPrecious);

    // The victim's own link in the shared folder is the victim's choice: followed.
    const fs::path own = shared / "mine.par";
    const fs::path pointed = home / "pointed.par";
    EXPECT_EQ(victim([&] {
                  put(pointed, "old");
                  if (::symlink(pointed.c_str(), own.c_str()) != 0) return std::string("no link");
                  return ok(platform::writeFileAtomically(own.string(), "new"));
              }),
              "saved");
    EXPECT_EQ(read(pointed), "new");
    EXPECT_TRUE(fs::is_symlink(own));
}

// Without a home the data folder would be the temporary folder's Tessalin-<uid>: one the other
// user made first (a folder of theirs, or a link to one of the victim's folders) is not taken,
// and the catalogue line is refused in words instead of being added to a planted file.
TEST_F(TwoUsers, ADataFolderAnotherUserMadeInTheTemporaryFolderIsNeverTaken) {
    const fs::path data = shared / ("Tessalin-" + std::to_string(kVictim));
    auto catalogue = [&] {
        ::unsetenv("HOME");
        ::unsetenv("XDG_DATA_HOME");
        ::setenv("TMPDIR", shared.c_str(), 1);
        const std::string folder = platform::userDataFolder();
        return folder + "|" + platform::appendCatalogueLine("cfpfile.log", "Er3+", "run.par");
    };
    // A folder of the other user's, open to all, with a link to the victim's file in it.
    ASSERT_EQ(other([&] {
                  ::mkdir(data.c_str(), 0777);
                  ::chmod(data.c_str(), 0777);
                  return ::symlink(precious.c_str(), (data / "cfpfile.log").c_str()) == 0 ? "made" : "failed";
              }),
              "made");
    const std::string said = victim(catalogue);
    EXPECT_EQ(said.substr(0, 1), "|") << said;   // no data folder
    EXPECT_NE(said.find("The catalogue of saved files cfpfile.log could not be written"), std::string::npos) << said;
    EXPECT_EQ(read(precious), kPrecious);

    // A link of that name to a folder of the victim's is no folder of the victim's own either.
    fs::remove_all(data);
    ASSERT_EQ(other([&] { return ::symlink(home.c_str(), data.c_str()) == 0 ? "made" : "failed"; }), "made");
    EXPECT_EQ(victim(catalogue).substr(0, 1), "|");
    EXPECT_FALSE(fs::exists(home / "cfpfile.log"));
    EXPECT_EQ(read(precious), kPrecious);

    // Nothing planted: the victim's own folder, made private, holds the catalogue.
    fs::remove(data);
    const std::string made = victim(catalogue);
    EXPECT_EQ(made, data.string() + "|");
    struct stat st {};
    ASSERT_EQ(::lstat(data.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, kVictim);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(read(data / "cfpfile.log"), "\"Er3+\",\"run.par\"\r\n");
}

// A file of a group the two users share, saved by the member who does not own it, keeps its
// owner, group and mode: its owner can still write it afterwards. The new text is in it whole,
// and nothing is left beside it.
TEST_F(TwoUsers, AGroupSharedFileSavedByTheOtherMemberKeepsItsOwnerAndGroup) {
    const fs::path group = scratch / "group";
    fs::create_directories(group);
    ASSERT_EQ(::chown(group.c_str(), kVictim, kShared), 0);
    ASSERT_EQ(::chmod(group.c_str(), 02775), 0);
    const fs::path table = group / "levels.txt";
    put(table, "the owner's table\r\n");
    ASSERT_EQ(::chown(table.c_str(), kVictim, kShared), 0);
    ASSERT_EQ(::chmod(table.c_str(), 0664), 0);
    const std::string text = std::string(5000, 'x') + "\r\n";
    EXPECT_EQ(asUser(kOther, kOtherGroup, {kOtherGroup, kShared},
                     [&] { return ok(platform::writeFileAtomically(table.string(), text)); }),
              "saved");
    struct stat st {};
    ASSERT_EQ(::stat(table.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kVictim);
    EXPECT_EQ(st.st_gid, kShared);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    EXPECT_EQ(read(table), text);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(group)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{"levels.txt"});
    // Its owner writes it again (the rename of the last round gave it to the other member).
    EXPECT_EQ(asUser(kVictim, kVictimGroup, {kVictimGroup, kShared},
                     [&] { return ok(platform::writeFileAtomically(table.string(), "the owner's again\r\n")); }),
              "saved");
    EXPECT_EQ(read(table), "the owner's again\r\n");
    // A workbook the same way.
    const fs::path book = group / "levels.xlsx";
    ASSERT_EQ(platform::xlsx::writeWorkbook(book.string(), "Sheet1", {{"old"}}), "");
    ASSERT_EQ(::chown(book.c_str(), kVictim, kShared), 0);
    ASSERT_EQ(::chmod(book.c_str(), 0664), 0);
    EXPECT_EQ(asUser(kOther, kOtherGroup, {kOtherGroup, kShared},
                     [&] { return ok(platform::xlsx::writeWorkbook(book.string(), "Sheet1", {{"new"}})); }),
              "saved");
    ASSERT_EQ(::stat(book.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kVictim);
    EXPECT_EQ(st.st_gid, kShared);
    platform::xlsx::Cells back;
    ASSERT_EQ(platform::xlsx::readFirstSheet(book.string(), back), "");
    EXPECT_EQ(back, (platform::xlsx::Cells{{"new"}}));
}

// A file its owner made read-only is refused, as the owner (not as root) saves it: a table, a
// parameter file, a workbook; each stays byte for byte.
TEST_F(TwoUsers, AFileItsOwnerMadeReadOnlyIsRefusedAndKept) {
    for (const char* name : {"levels.txt", "run.par", "labels.txt", "levels.xlsx"}) {
        SCOPED_TRACE(name);
        const fs::path f = home / name;
        const std::string said = victim([&] {
            put(f, "kept\r\n");
            ::chmod(f.c_str(), 0444);
            const std::string ext = f.extension().string();
            return ok(ext == ".xlsx" ? platform::xlsx::writeWorkbook(f.string(), "Sheet1", {{"new"}})
                                     : platform::writeFileAtomically(f.string(), "new\r\n"));
        });
        EXPECT_EQ(said, "Cannot save " + f.string() + ": Permission denied. The file on disk is unchanged.");
        EXPECT_EQ(read(f), "kept\r\n");
    }
}

// A loop of links is refused in the system's words and both links stay links.
TEST(SaveRules, ALoopOfLinksIsRefusedInWords) {
    const testsupport::ScratchDir dir("linkloop");
    const fs::path a = dir / "a.par", b = dir / "b.par";
    fs::create_symlink(b, a);
    fs::create_symlink(a, b);
    EXPECT_EQ(platform::writeFileAtomically(a.string(), "x"),
              "Cannot save " + a.string() + ": Too many levels of symbolic links. The file on disk is unchanged.");
    EXPECT_TRUE(fs::is_symlink(a));
    EXPECT_TRUE(fs::is_symlink(b));
    EXPECT_EQ(platform::saveTargetFor(a.string()).refusal, "Too many levels of symbolic links");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"a.par", "b.par"}));
}

// Names of 230 to 255 bytes (the most a folder takes), in letters of one byte and of three, are
// saved and replaced like any other, through a temporary whose name stays short, and nothing is
// left beside them; a workbook too.
TEST(SaveRules, TheLongestNamesAFolderTakesAreSavedThroughATemporary) {
    const testsupport::ScratchDir dir("longnames");
    std::vector<std::string> names;
    for (std::size_t bytes : {230u, 238u, 246u, 251u, 255u}) names.push_back(std::string(bytes - 4, 'n') + ".txt");
    // "Ж" is two bytes, "€" three: cuts of the temporary's stem must not split them.
    std::string three;
    while (three.size() + 3 <= 251) three += "\xE2\x82\xAC";
    names.push_back(three + ".txt");
    std::string mixed = "a";
    while (mixed.size() + 2 <= 250) mixed += "\xD0\x96";
    names.push_back(mixed + ".par");
    for (const std::string& n : names) {
        SCOPED_TRACE(std::to_string(n.size()) + " bytes");
        const fs::path f = dir / n;
        ASSERT_EQ(platform::writeFileAtomically(f.string(), "old"), "");
        ASSERT_EQ(platform::writeFileAtomically(f.string(), "new"), "");
        EXPECT_EQ(read(f), "new");
        const platform::TempBeside t = platform::createTempBeside(f.string());
        ASSERT_NE(t.file, nullptr) << t.error;
        EXPECT_LT(fs::path(t.path).filename().string().size(), 64u);
        EXPECT_EQ(platform::tempOwnerPid(f.string(), fs::path(t.path).filename().string()), static_cast<long>(::getpid()));
        std::fclose(t.file);
        fs::remove(t.path);
    }
    const fs::path book = dir / (std::string(250, 'w') + ".xlsx");
    ASSERT_EQ(platform::xlsx::writeWorkbook(book.string(), "Sheet1", {{"old"}}), "");
    ASSERT_EQ(platform::xlsx::writeWorkbook(book.string(), "Sheet1", {{"new"}}), "");
    platform::xlsx::Cells back;
    ASSERT_EQ(platform::xlsx::readFirstSheet(book.string(), back), "");
    EXPECT_EQ(back, (platform::xlsx::Cells{{"new"}}));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(e.path().string().find(".tmp~"), std::string::npos) << "left behind";
    }
    EXPECT_EQ(files, names.size() + 1);
}

// Two processes each adding many lines to one catalogue at once (as two instances of the program
// saving parameter files): every line of both is there, whole, once.
TEST(SaveRules, TwoProcessesAddingLinesToOneCatalogueKeepEveryLine) {
    const testsupport::ScratchDir dir("catalogue");
    const std::string log = dir.file("cfpfile.log");
    constexpr int kLines = 300;
    std::vector<pid_t> children;
    for (const char who : {'a', 'b'}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failed = 0;
            for (int i = 0; i < kLines; ++i)
                if (!platform::appendToFileAtomically(log, std::string(1, who) + std::to_string(i) + ".par\r\n",
                                                      platform::Durability::Rewritable)
                         .empty())
                    ++failed;
            ::_exit(failed == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::multiset<std::string> lines;
    std::istringstream in(read(log));
    for (std::string l; std::getline(in, l);) lines.insert(l);
    EXPECT_EQ(lines.size(), 2u * kLines);
    for (const char who : {'a', 'b'})
        for (int i = 0; i < kLines; ++i)
            EXPECT_EQ(lines.count(std::string(1, who) + std::to_string(i) + ".par\r"), 1u) << who << i;
}
