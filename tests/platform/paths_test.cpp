/*
 * Checks how the platform's path functions choose folders and match file names, using a scratch
 * tree and changed environment variables. The fixture builds the tree and points TESSALIN_HOME at
 * it, so the look-ups in its tests resolve inside that tree. The environment belongs to the whole
 * process, so each change is held by a scoped object that must end before the next test starts.
 * Tests without the fixture work on plain text, the running program's own folder, its data folder
 * or the temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "platform/paths.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    // Without a value the variable is unset, which differs from setting it to an empty text. The
    // name is kept as a pointer, so it must outlive the object; the callers here pass literals.
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        const char* old = std::getenv(name);
        // Copied before setenv, which may invalidate the text getenv returned.
        if (old) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    // Objects for one variable may be nested: they end in reverse order, so each puts back what
    // the one outside it had set.
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A fresh folder laid out like the program folder.
class PathsTest : public ::testing::Test {
protected:
    // The names mix upper and lower case on purpose, so that a look-up in another spelling can't
    // succeed by plain string comparison.
    void SetUp() override {
        root = testsupport::makeScratchFolder("paths");
        fs::create_directories(root / "RME" / "CrossNewFn");
        fs::create_directories(root / "ruv");
        touch(root / "RME" / "F5cross.dat");
        touch(root / "RME" / "crystalgroups.txt");
        touch(root / "RME" / "CrossNewFn" / "f5cross");
        touch(root / "ruv" / "default.par");
        home.emplace("TESSALIN_HOME", root.string());
    }
    // The variable is restored before the folder it names goes. The calls with an error code keep
    // a failed clean-up from throwing out of the teardown.
    void TearDown() override {
        home.reset();
        std::error_code ec;
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root, ec);
    }
    // Makes no folders: the parent must exist, or the stream fails to open and no file appears.
    static void touch(const fs::path& p) { std::ofstream(p) << "x\n"; }

    fs::path root;
    std::optional<ScopedEnv> home;
};

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram) {
    ScopedEnv none("TESSALIN_HOME", std::nullopt);
    std::string f = programFolder();
    EXPECT_EQ(fs::path(f), fs::read_symlink("/proc/self/exe").parent_path());
    EXPECT_NE(f.back(), '/');
}

// The inner object hides the fixture's value until the test ends. One trailing slash in the
// variable must not reach the result.
TEST_F(PathsTest, HomeVariableOverridesTheProgramFolder) {
    EXPECT_EQ(programFolder(), root.string());
    ScopedEnv slash("TESSALIN_HOME", root.string() + "/");
    EXPECT_EQ(programFolder(), root.string());
}

// Only the separators change; letter case stays as given, and a leading backslash becomes a
// leading slash.
TEST(LocalPath, BackslashesBecomeSlashes) {
    EXPECT_EQ(localPath("ruv\\default.par"), "ruv/default.par");
    EXPECT_EQ(localPath("\\rme\\crossnewfn\\f5cross"), "/rme/crossnewfn/f5cross");
    EXPECT_EQ(localPath("a/b.txt"), "a/b.txt");
    EXPECT_EQ(localPath(""), "");
}

TEST_F(PathsTest, RmeNamesAreFoundInAnyLetterCase) {
    EXPECT_EQ(rmePath("f5cross.dat"), (root / "RME" / "F5cross.dat").string());
    EXPECT_EQ(rmePath("CRYSTALGROUPS.TXT"), (root / "RME" / "crystalgroups.txt").string());
    // Both parts are matched without regard to case, the folder as well as the file in it.
    EXPECT_EQ(rmePath("crossnewfn\\F5CROSS"), (root / "RME" / "CrossNewFn" / "f5cross").string());
    // A name still to be written keeps its spelling.
    EXPECT_EQ(rmePath("new7table.dat"), (root / "RME" / "new7table.dat").string());
    EXPECT_TRUE(fileExists(rmePath("F5CROSS.DAT")));
}

TEST_F(PathsTest, RenamedOrAddedEntriesAreFoundUnderTheirNewSpelling) {
    // The folder unchanged for longer than a clock step of the file system: its listing is kept.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(rmePath("F5CROSS.DAT"), (root / "RME" / "F5cross.dat").string());
    EXPECT_EQ(rmePath("NEW7TABLE.DAT"), (root / "RME" / "NEW7TABLE.DAT").string());
    // These changes directly follow the look-ups above, so an answer from the earlier listing
    // would give F5cross.dat, which is gone, and miss New7Table.dat.
    fs::rename(root / "RME" / "F5cross.dat", root / "RME" / "f5CROSS.dat");
    touch(root / "RME" / "New7Table.dat");
    EXPECT_EQ(rmePath("F5CROSS.DAT"), (root / "RME" / "f5CROSS.dat").string());
    EXPECT_EQ(rmePath("NEW7TABLE.DAT"), (root / "RME" / "New7Table.dat").string());
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    fs::remove(root / "RME" / "New7Table.dat");
    // With the file gone the name comes back as asked for, not in the spelling last found on disk.
    EXPECT_EQ(rmePath("NEW7TABLE.DAT"), (root / "RME" / "NEW7TABLE.DAT").string());
}

TEST_F(PathsTest, RmeFolderMaySpellItselfLowerCase) {
    fs::rename(root / "RME", root / "rme");
    EXPECT_EQ(rmeFolder(), (root / "rme").string());
    EXPECT_EQ(rmePath("F5CROSS.dat"), (root / "rme" / "F5cross.dat").string());
}

TEST_F(PathsTest, ProgramPathResolvesRelativeSpecPaths) {
    EXPECT_EQ(programPath("ruv\\default.par"), (root / "ruv" / "default.par").string());
    EXPECT_EQ(programPath("RUV\\DEFAULT.PAR"), (root / "ruv" / "default.par").string());
    EXPECT_EQ(programPath("rme\\crystalgroups.txt"), (root / "RME" / "crystalgroups.txt").string());
    // An absolute path is not placed under the program folder.
    EXPECT_EQ(programPath("/etc/hosts"), "/etc/hosts");
}

TEST_F(PathsTest, WritableFolderIsTheProgramFolderWhenWritable) {
    EXPECT_EQ(writableFolder(), root.string());
}

TEST_F(PathsTest, MissingProgramFolderFallsBackToTheUserFolder) {
    fs::path data = root / "xdg";
    fs::create_directories(data);
    ScopedEnv xdg("XDG_DATA_HOME", data.string());
    ScopedEnv h("TESSALIN_HOME", (root / "no such folder").string());
    // Nothing here creates the Tessalin folder beforehand, so its existence in the next check
    // comes from the call.
    EXPECT_EQ(writableFolder(), (data / "Tessalin").string());
    EXPECT_TRUE(folderExists(writableFolder()));
}

TEST_F(PathsTest, ReadOnlyProgramFolderFallsBackToTheUserFolder) {
    if (geteuid() == 0) GTEST_SKIP() << "root may write everywhere";
    fs::path data = root / "xdg";
    fs::create_directories(data);
    ScopedEnv xdg("XDG_DATA_HOME", data.string());
    fs::path prog = root / "prog";
    fs::create_directories(prog);
    ScopedEnv h("TESSALIN_HOME", prog.string());
    // The folder can still be listed and entered, but no file can be created in it.
    fs::permissions(prog, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(writableFolder(), (data / "Tessalin").string());
    EXPECT_TRUE(folderExists(writableFolder()));
    fs::permissions(prog, fs::perms::owner_all);
}

TEST_F(PathsTest, UserDataFolderFollowsXdgThenHome) {
    ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    ScopedEnv h("HOME", root.string());
    EXPECT_EQ(userDataFolder(), (root / ".local" / "share" / "Tessalin").string());
    EXPECT_TRUE(folderExists(userDataFolder()));
    // Set over the unset state above, while HOME still has its value, so this shows that
    // XDG_DATA_HOME goes first.
    ScopedEnv xdg2("XDG_DATA_HOME", (root / "data").string());
    EXPECT_EQ(userDataFolder(), (root / "data" / "Tessalin").string());
}

// A name the program picks itself goes into a folder only nobody else may write: a folder every
// user may write (sticky like the temporary folder, or not) sends it to the data folder.
TEST_F(PathsTest, AShareableFolderSendsTheProgramsOwnNamesToTheDataFolder) {
    fs::path data = root / "xdg";
    fs::create_directories(data);
    ScopedEnv xdg("XDG_DATA_HOME", data.string());
    struct Case {
        const char* name;
        mode_t mode;
        bool shared;
    };
    // The write bit for others decides, not the sticky bit: 01755 ends in 5, read and execute, so
    // it isn't shared; 0733 ends in 3, write and execute, so it is.
    const Case cases[] = {
        {"private", 0700, false}, {"readable", 0755, false}, {"everybody's", 0777, true}, {"sticky", 01777, true},
        {"sticky, others may only read", 01755, false}, {"others may write, not read", 0733, true},
    };
    for (const Case& c : cases) {
        const fs::path f = root / c.name;
        fs::create_directories(f);
        // Set explicitly because the umask cuts the mode of a new folder: under 022 it would be
        // 0755, and the 0777 case would test nothing.
        ASSERT_EQ(::chmod(f.c_str(), c.mode), 0) << c.name;
        EXPECT_EQ(sharedFolder(f.string()), c.shared) << c.name;
        EXPECT_EQ(folderForOwnName(f.string()), c.shared ? (data / "Tessalin").string() : f.string()) << c.name;
        ::chmod(f.c_str(), 0700);
    }
    EXPECT_FALSE(sharedFolder((root / "no such folder").string()));
    // The root's folder is another user's (unless the tests run as root).
    if (::geteuid() != 0) {
        EXPECT_TRUE(sharedFolder("/"));
    }
}

// A test program's catalogues of saved files are its own: its data folder is a new folder
// made for it (mode 0700, this user's), never the person's own ~/.local/share/Tessalin.
TEST(TestProgramDataFolder, IsAFolderOfItsOwn) {
    // Read as the program's start left it, since the scoped changes in the other tests are undone
    // when they end.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    ASSERT_NE(xdg, nullptr);
    const fs::path folder(xdg);
    EXPECT_EQ(folder.filename().string().rfind("tessalin-data-", 0), 0u) << folder;
    struct stat st {};
    // lstat doesn't follow links, so a symbolic link to a folder would fail the next check.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0) << folder;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(catalogueLogPath("cfpfile.log"), (folder / "Tessalin" / "cfpfile.log").string());
}

// The file exists once the call returns, so the name is already taken and the next call must find
// another. Removing it is left to the caller.
TEST(TempFilePath, GivesNewUniqueFiles) {
    std::set<std::string> names;
    for (int i = 0; i < 5; ++i) {
        std::string p = tempFilePath("~HEIGEN");
        ASSERT_FALSE(p.empty());
        EXPECT_TRUE(fileExists(p));
        EXPECT_EQ(fs::path(p).filename().string().rfind("~HEIGEN", 0), 0u);
        names.insert(p);
    }
    EXPECT_EQ(names.size(), 5u);
    for (const auto& p : names) fs::remove(p);
    // A prefix cannot lead out of the temporary folder.
    std::string q = tempFilePath("../x/");
    // Taken literally, the prefix would lead to a folder x beside the temporary folder; the file
    // must still lie directly in the temporary folder.
    EXPECT_EQ(fs::path(q).parent_path(), testsupport::sharedTempFolder());
    fs::remove(q);
}

}  // namespace
