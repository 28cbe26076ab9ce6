// Saves through the one atomic writer: two instances (processes or threads, also in different pid
// namespaces) saving one file at once never refuse a save because of the other, and each leaves
// no temporary behind; leftovers nobody holds a lock on go once old, the others stay. A save keeps
// the mode of the file it replaces and a symbolic link to it, and fails in words past a file-size
// limit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/atomicfile.h"
#include "platform/xlsx.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSaves = 400;

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = testsupport::makeScratchFolder("atomic");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_)) n.insert(e.path().filename().string());
        return n;
    }
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // A parameter file's worth of text, different for each writer.
    static std::string text(char writer) {
        std::string t = "\"Nd3+ in LaF3 written by " + std::string(1, writer) + "\"\r\n";
        for (int i = 0; i < 200; ++i) t += "B" + std::to_string(i % 7) + " " + std::to_string(i * 13) + "\r\n";
        return t;
    }
    // kSaves saves of `path`; the messages of those refused.
    static std::vector<std::string> saveRepeatedly(const std::string& path, char writer) {
        std::vector<std::string> refused;
        const std::string t = text(writer);
        for (int i = 0; i < kSaves; ++i) {
            const std::string err = platform::writeFileAtomically(path, t);
            if (!err.empty()) refused.push_back(err);
        }
        return refused;
    }
    fs::path dir_;
};

// A process that ran and ended: its id names no running process now.
long endedProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<long>(child);
}

}  // namespace

TEST_F(AtomicSave, TwoProcessesSavingOneFileAtOnceRefuseNoSave) {
    const std::string par = file("ndlaf3.par");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(static_cast<int>(std::min<std::size_t>(saveRepeatedly(par, 'B').size(), 100)));
    const std::vector<std::string> refusedHere = saveRepeatedly(par, 'A');
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves refused in the other process";
    EXPECT_TRUE(refusedHere.empty()) << refusedHere.size() << " refused, the first: " << refusedHere.front();
    // One whole text of one writer, and nothing else in the folder.
    const std::string now = read(par);
    EXPECT_TRUE(now == text('A') || now == text('B'));
    EXPECT_EQ(names(), std::set<std::string>{"ndlaf3.par"});
}

TEST_F(AtomicSave, TwoThreadsSavingOneFileAtOnceRefuseNoSave) {
    const std::string par = file("ndlaf3.par");
    std::vector<std::string> refused[2];
    std::thread other([&] { refused[1] = saveRepeatedly(par, 'B'); });
    refused[0] = saveRepeatedly(par, 'A');
    other.join();
    for (const auto& r : refused) EXPECT_TRUE(r.empty()) << r.size() << " refused, the first: " << r.front();
    const std::string now = read(par);
    EXPECT_TRUE(now == text('A') || now == text('B'));
    EXPECT_EQ(names(), std::set<std::string>{"ndlaf3.par"});
}

TEST_F(AtomicSave, TemporariesHaveNamesOfTheirOwnBesideTheTarget) {
    const std::string par = file("a.par");
    std::set<std::string> seen;
    std::vector<platform::TempBeside> open;
    for (int i = 0; i < 50; ++i) {
        open.push_back(platform::createTempBeside(par));
        ASSERT_NE(open.back().file, nullptr) << open.back().error;
        const std::string name = fs::path(open.back().path).filename().string();
        EXPECT_EQ(fs::path(open.back().path).parent_path(), dir_);
        EXPECT_EQ(platform::tempOwnerPid(par, name), static_cast<long>(::getpid())) << name;
        seen.insert(name);
    }
    EXPECT_EQ(seen.size(), open.size());
    // A new file gets the permissions of any new file (not those of a private temporary).
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(open.front().path).permissions()) & 0777, 0666 & ~mask);
    for (auto& t : open) {
        std::fclose(t.file);
        fs::remove(t.path);
    }
}

TEST_F(AtomicSave, TheOwnerOfATemporaryIsReadFromItsName) {
    struct Case {
        const char* name;
        long pid;
    };
    const Case cases[] = {
        {"a.par.4711-abc123.tmp~", 4711},
        {"a.par.1-zzzzzz.tmp~", 1},
        {"a.par.4711-abc12.tmp~", 0},     // five letters
        {"a.par.4711-ABC123.tmp~", 0},    // letters of another writer
        {"a.par.-abc123.tmp~", 0},        // no process
        {"a.par.47x1-abc123.tmp~", 0},
        {"a.par.tmp~", 0},                // the fixed name of older versions
        {"a.part", 0},
        {"b.par.4711-abc123.tmp~", 0},    // another target's
        {"a.par.4711-abc123.tmp", 0},
        {"a.par.1234567890-abc123.tmp~", 0},  // ten digits: no process id
    };
    for (const Case& c : cases) EXPECT_EQ(platform::tempOwnerPid("/x/a.par", c.name), c.pid) << c.name;
}

// A leftover is judged by its lock and its age, never by the process id in its name: ids of
// other pid namespaces or hosts mean nothing here.
TEST_F(AtomicSave, LeftoversNobodyHoldsThatAreOldGoTheOthersStay) {
    const std::string par = file("a.par");
    const long ended = endedProcess();
    const long running = static_cast<long>(::getppid());
    const long self = static_cast<long>(::getpid());
    const auto temp = [](long pid, const char* letters) {
        return "a.par." + std::to_string(pid) + "-" + letters + ".tmp~";
    };
    struct Case {
        std::string name;
        bool locked, old, folder, stays;
    };
    const std::vector<Case> cases = {
        {temp(ended, "aaaaa1"), false, true, false, false},   // abandoned by a killed writer
        {temp(running, "aaaaa2"), false, true, false, false}, // id of a running process: still abandoned
        {temp(self, "aaaaa3"), false, true, false, false},    // this id, reused
        {temp(1, "aaaaa4"), false, true, false, false},
        {temp(ended, "bbbbb1"), false, false, false, true},   // young: its writer may be about to lock it
        {temp(ended, "bbbbb2"), true, true, false, true},     // held: a writer of another namespace
        {temp(ended, "bbbbb3"), true, false, false, true},
        {temp(self, "bbbbb4"), true, true, false, true},
        {temp(ended, "ccccc1"), false, true, true, true},     // a folder of that name is no temporary
        {"b.par." + std::to_string(ended) + "-ddddd1.tmp~", false, true, false, true},  // another target's
        {"a.par.tmp~", false, true, false, true},              // not a name of ours
    };
    std::vector<int> held;
    for (const Case& c : cases) {
        const std::string p = file(c.name);
        if (c.folder) {
            fs::create_directory(p);
        } else {
            std::ofstream(p) << "part";
        }
        if (c.locked) {
            const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
            held.push_back(fd);
        }
        if (c.old) fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::hours(2));
    }
    for (const Case& c : cases) {
        if (c.name.rfind("a.par.", 0) == 0 && c.name != "a.par.tmp~") {
            EXPECT_EQ(platform::tempIsAbandoned(file(c.name)), !c.stays) << c.name;
        }
    }
    ASSERT_EQ(platform::writeFileAtomically(par, "saved\r\n"), "");
    EXPECT_EQ(read(par), "saved\r\n");
    std::set<std::string> expected{"a.par"};
    for (const Case& c : cases)
        if (c.stays) expected.insert(c.name);
    EXPECT_EQ(names(), expected);
    for (int fd : held) ::close(fd);
}

// The writer's lock lasts from the temporary's creation until its object goes, also when the
// file is closed first and written by name.
TEST_F(AtomicSave, ATemporaryStaysLockedUntilItsWriterLetsGo) {
    const std::string par = file("a.par");
    platform::TempBeside t = platform::createTempBeside(par);
    ASSERT_NE(t.file, nullptr) << t.error;
    ASSERT_TRUE(t.lock.held());
    std::fclose(t.file);
    t.file = nullptr;
    std::ofstream(t.path, std::ios::binary | std::ios::trunc) << "written by name";
    fs::last_write_time(t.path, fs::file_time_type::clock::now() - std::chrono::hours(2));
    platform::removeStaleTempsBeside(par);
    EXPECT_TRUE(fs::exists(t.path));
    platform::TempLock moved = std::move(t.lock);
    EXPECT_FALSE(t.lock.held());
    platform::removeStaleTempsBeside(par);
    EXPECT_TRUE(fs::exists(t.path));
    moved.release();
    platform::removeStaleTempsBeside(par);
    EXPECT_FALSE(fs::exists(t.path));
}

// Another writer that removes temporaries without regard to their locks (an older version of the
// program): a save whose temporary went before its rename is written again, never refused.
TEST_F(AtomicSave, ASaveWhoseTemporaryIsRemovedIsWrittenAgain) {
    const std::string par = file("ndlaf3.par");
    std::atomic<bool> stop{false};
    std::atomic<int> removed{0};
    std::thread sweeper([&] {
        while (!stop) {
            std::error_code ec;
            for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
                const std::string n = it->path().filename().string();
                if (n.size() > 5 && n.compare(n.size() - 5, 5, ".tmp~") == 0 && ::unlink(it->path().c_str()) == 0)
                    ++removed;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    std::vector<std::string> refused;
    const std::string t = text('A');
    // Saves until the sweeper has removed enough temporaries (on a loaded machine it may take
    // a while to get its turn), for 20 seconds at the most.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (removed < 20 && std::chrono::steady_clock::now() < until) {
        const std::string err = platform::writeFileAtomically(par, t);
        if (!err.empty()) refused.push_back(err);
    }
    stop = true;
    sweeper.join();
    EXPECT_GT(removed.load(), 0) << "no temporary was removed while saving";
    EXPECT_TRUE(refused.empty()) << refused.size() << " refused, the first: " << refused.front();
    EXPECT_EQ(read(par), t);
}

namespace {
// Saves of `path` from a process of a pid namespace of its own, started when `go` becomes
// readable; its exit status is the number of saves refused (capped), 200 when the namespace
// cannot be made, 201 when its process cannot start.
pid_t saverInOwnPidNamespace(const std::string& path, const std::string& text, int saves, int go) {
    const pid_t child = ::fork();
    if (child != 0) return child;
    if (::unshare(CLONE_NEWPID) != 0) ::_exit(200);
    const pid_t inner = ::fork();  // the first process of the new namespace
    if (inner < 0) ::_exit(201);
    if (inner == 0) {
        char c;
        if (::read(go, &c, 1) != 1) ::_exit(201);
        int refused = 0;
        for (int i = 0; i < saves; ++i)
            if (!platform::writeFileAtomically(path, text).empty()) ++refused;
        ::_exit(std::min(refused, 199));
    }
    int status = 0;
    if (::waitpid(inner, &status, 0) != inner || !WIFEXITED(status)) ::_exit(201);
    ::_exit(WEXITSTATUS(status));
}
}  // namespace

// Two writers, one of them in a pid namespace of its own (a container sharing the folder), save
// one file at once: where one judged the other's temporaries by the process ids in their names,
// each would find the other's writer not running and remove its live temporary.
TEST_F(AtomicSave, WritersOfTwoPidNamespacesSavingOneFileRefuseNoSave) {
    const std::string par = file("ndlaf3.par");
    constexpr int kNamespaceSaves = 800;
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = saverInOwnPidNamespace(par, text('B'), kNamespaceSaves, go[0]);
    ASSERT_GE(child, 0);
    ::close(go[0]);
    // The other namespace saves while this one saves and reads the file.
    std::atomic<bool> stop{false};
    std::vector<std::string> torn;
    std::thread reader([&] {
        while (!stop) {
            const std::string now = read(par);
            if (!now.empty() && now != text('A') && now != text('B') && torn.size() < 5) torn.push_back(now);
        }
    });
    ASSERT_EQ(::write(go[1], "go", 2), 2);
    ::close(go[1]);
    std::vector<std::string> refusedHere;
    std::thread second([&] {
        for (int i = 0; i < kSaves; ++i) {
            const std::string err = platform::writeFileAtomically(par, text('A'));
            if (!err.empty()) refusedHere.push_back(err);
        }
    });
    const std::vector<std::string> refusedFirst = saveRepeatedly(par, 'A');
    second.join();
    int status = 0;
    const bool waited = ::waitpid(child, &status, 0) == child;
    stop = true;
    reader.join();
    ASSERT_TRUE(waited && WIFEXITED(status));
    if (WEXITSTATUS(status) == 200) GTEST_SKIP() << "no pid namespace can be made here";
    ASSERT_NE(WEXITSTATUS(status), 201) << "the process of the other namespace did not run";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "saves refused in the other pid namespace";
    EXPECT_TRUE(refusedFirst.empty()) << refusedFirst.size() << " refused, the first: " << refusedFirst.front();
    EXPECT_TRUE(refusedHere.empty()) << refusedHere.size() << " refused, the first: " << refusedHere.front();
    EXPECT_TRUE(torn.empty()) << "the file was read not whole: " << torn.front().size() << " bytes";
    const std::string now = read(par);
    EXPECT_TRUE(now == text('A') || now == text('B'));
    EXPECT_EQ(names(), std::set<std::string>{"ndlaf3.par"});
}

TEST_F(AtomicSave, AFailedSaveSaysTheOldFileIsUnchangedOrThatNothingWasWritten) {
    struct Case {
        const char* what;
        bool fileBefore;
        const char* said;
    };
    for (const Case& c : {Case{"a new file", false, ". Nothing was written."},
                          Case{"a file that was there", true, ". The file on disk is unchanged."}}) {
        SCOPED_TRACE(c.what);
        const std::string p = file("saved.par");
        fs::remove(p);
        if (c.fileBefore) std::ofstream(p, std::ios::binary) << "old";
        std::string message;
        {
            platform::ScopedWriteFailure full("No space left on device");
            message = platform::writeFileAtomically(p, text('a'));
        }
        EXPECT_EQ(message, "Cannot save " + p + ": No space left on device" + c.said);
        EXPECT_EQ(fs::exists(p), c.fileBefore);
        if (c.fileBefore) {
            EXPECT_EQ(read(p), "old");
        }
        EXPECT_EQ(names(), c.fileBefore ? std::set<std::string>{"saved.par"} : std::set<std::string>{});
    }
}

TEST_F(AtomicSave, ANewFileInAFolderThatTakesNoFilesSaysNothingWasWritten) {
    // Permissions do not bind the super-user; the kernel's own folder /sys takes no file of anyone.
    std::string folder = "/sys";
    if (::geteuid() != 0) {
        folder = (dir_ / "read-only").string();
        fs::create_directory(folder);
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const std::string p = folder + "/new.par";
    ASSERT_FALSE(fs::exists(p));
    const std::string message = platform::writeFileAtomically(p, text('a'));
    EXPECT_EQ(message, "Cannot save " + p + ": Permission denied. Nothing was written.");
    EXPECT_FALSE(fs::exists(p));
    if (::geteuid() != 0) fs::permissions(folder, fs::perms::owner_all);
}

namespace {
// The two writers every save of the program goes through: text and workbook.
struct Writer {
    const char* name;
    std::string (*save)(const std::string& path, const std::string& text);
};
std::string saveText(const std::string& path, const std::string& text) { return platform::writeFileAtomically(path, text); }
std::string saveWorkbook(const std::string& path, const std::string& text) {
    platform::xlsx::Cells rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) rows.push_back({line, "x"});
    return platform::xlsx::writeWorkbook(path, "Sheet1", rows);
}
const Writer kWriters[] = {{"text", &saveText}, {"workbook", &saveWorkbook}};

mode_t modeOf(const std::string& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}
}  // namespace

// A save over a file keeps its permissions (a private file stays private, an executable one
// executable), whatever the umask gives a new file; a new file gets those of the umask.
TEST_F(AtomicSave, ASaveKeepsThePermissionsOfTheFileItReplaces) {
    const mode_t oldMask = ::umask(022);
    for (const Writer& w : kWriters) {
        for (mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0666}, mode_t{0700}, mode_t{0604}}) {
            SCOPED_TRACE(std::string(w.name) + " over mode " + std::to_string(mode));
            const std::string p = file("kept.dat");
            fs::remove(p);
            std::ofstream(p, std::ios::binary) << "old";
            ASSERT_EQ(::chmod(p.c_str(), mode), 0);
            ASSERT_EQ(w.save(p, text('a')), "");
            EXPECT_EQ(modeOf(p), mode);
            EXPECT_NE(read(p), "old");
            EXPECT_EQ(names(), std::set<std::string>{"kept.dat"});
        }
        SCOPED_TRACE(std::string(w.name) + ", a new file");
        const std::string p = file("new.dat");
        fs::remove(p);
        ASSERT_EQ(w.save(p, text('a')), "");
        EXPECT_EQ(modeOf(p), mode_t{0644});
        fs::remove(p);
    }
    ::umask(oldMask);
}

// A save through a symbolic link (also a relative one, a chain of two, and one whose file does
// not exist yet) writes the file the link points to and leaves the link a link; the mode of
// that file is kept, and no temporary stays beside the link or the file.
TEST_F(AtomicSave, ASaveThroughASymbolicLinkReplacesTheFileItPointsTo) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links;   // link -> what it holds
        const char* saved;     // the name the save is given
        const char* written;   // the file that must hold the text
        bool fileBefore;
    };
    const Case cases[] = {
        {"an absolute link", {{"link.dat", "@real/target.dat"}}, "link.dat", "real/target.dat", true},
        {"a relative link", {{"link.dat", "real/target.dat"}}, "link.dat", "real/target.dat", true},
        {"a link to a link", {{"link.dat", "second.lnk"}, {"second.lnk", "real/target.dat"}}, "link.dat", "real/target.dat", true},
        {"a link inside the folder of its file", {{"real/link.dat", "target.dat"}}, "real/link.dat", "real/target.dat", true},
        {"a link whose file is not there yet", {{"link.dat", "real/target.dat"}}, "link.dat", "real/target.dat", false},
    };
    for (const Writer& w : kWriters) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(w.name) + ", " + c.what);
            fs::remove_all(dir_);
            fs::create_directories(dir_ / "real");
            const std::string target = file(c.written);
            if (c.fileBefore) {
                std::ofstream(target, std::ios::binary) << "old";
                ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
            }
            for (const auto& [link, to] : c.links)
                fs::create_symlink(to[0] == '@' ? file(to.substr(1)) : to, file(link));
            ASSERT_EQ(w.save(file(c.saved), text('a')), "");
            for (const auto& [link, to] : c.links) EXPECT_TRUE(fs::is_symlink(file(link))) << link;
            ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
            EXPECT_NE(read(target), "old");
            EXPECT_EQ(read(file(c.saved)), read(target));
            if (c.fileBefore) {
                EXPECT_EQ(modeOf(target), mode_t{0600});
            }
            for (const auto& e : fs::recursive_directory_iterator(dir_))
                EXPECT_EQ(e.path().string().find(".tmp~"), std::string::npos) << e.path();
        }
    }
}

// Under a file-size limit (ulimit -f) a save that passes it fails with the system's "File too
// large", as the program ignores SIGXFSZ from its start: the old file stays as it was and no
// temporary is left. Run in a child process, which the limit and the signal bind alone.
TEST_F(AtomicSave, ASavePastTheFileSizeLimitSaysSoAndLeavesTheOldFile) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        const std::string p = file("limited.dat");
        std::ofstream(p, std::ios::binary) << "old";
        std::string big;
        for (int i = 0; i < 4000; ++i) big += text('a').substr(0, 64) + std::to_string(i) + "\n";
        int pipeFd[2];
        ASSERT_EQ(::pipe(pipeFd), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(pipeFd[0]);
            platform::ignoreFileSizeSignal();   // as the program's start-up does
            struct rlimit lim {4096, 4096};   // below the least workbook
            ::setrlimit(RLIMIT_FSIZE, &lim);
            const std::string said = w.save(p, big);
            (void)!::write(pipeFd[1], said.data(), said.size());
            ::_exit(0);
        }
        ::close(pipeFd[1]);
        std::string said;
        char buf[512];
        for (ssize_t n; (n = ::read(pipeFd[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
        ::close(pipeFd[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(said.rfind("Cannot save " + p + ": File too large", 0), 0u) << said;
        EXPECT_NE(said.find("The file on disk is unchanged."), std::string::npos) << said;
        EXPECT_TRUE(read(p) == "old") << read(p).size() << " bytes";
        EXPECT_EQ(names(), std::set<std::string>{"limited.dat"});
    }
}

// A save the user makes waits for the disk twice (its bytes before the rename, the folder's entry
// after it), so that the old file or the new one is there after a crash of the system; a file
// the program writes again (a run's output, a generated table) is as whole, but not waited for.
TEST_F(AtomicSave, AUserSaveWaitsForTheDiskAndARewritableFileDoesNot) {
    struct Case {
        const char* what;
        std::function<std::string(const std::string&)> save;
        long flushes;
    };
    const Case cases[] = {
        {"a text the user saves", [](const std::string& p) { return platform::writeFileAtomically(p, text('a')); }, 2},
        {"a workbook the user saves", [](const std::string& p) { return saveWorkbook(p, text('a')); }, 2},
        {"a line added to a catalogue", [](const std::string& p) { return platform::appendToFileAtomically(p, text('a')); }, 2},
        {"a file the program writes again",
         [](const std::string& p) { return platform::writeFileAtomically(p, text('a'), platform::Durability::Rewritable); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string p = file("saved.dat");
        std::ofstream(p, std::ios::binary) << "old";
        const long before = platform::diskFlushCount();
        ASSERT_EQ(c.save(p), "");
        EXPECT_EQ(platform::diskFlushCount() - before, c.flushes);
        EXPECT_NE(read(p), "old");
        EXPECT_EQ(names(), std::set<std::string>{"saved.dat"});
    }
}
