// Run files: checked writes and closes, and the outputs of a run put in place on commit only.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/atomicfile.h"
#include "states/runfiles.h"
#include "support/restore.h"
#include "support/scratchdir.h"

namespace fs = std::filesystem;

namespace {

class RunFileTest : public ::testing::Test {
protected:
    // The byte limit the test sets goes back to the one it found.
    testsupport::RestoreSetting<RunFileByteLimit> keptLimit{runFileByteLimit, [](RunFileByteLimit l) {
        setRunFileByteLimit(l.bytes, l.suffix);
    }};
    void SetUp() override {
        dir = testsupport::makeScratchFolder("runfiles");
    }
    void TearDown() override {
        files.closeAll();
        fs::remove_all(dir);
    }
    std::string file(const char* n) const { return (dir / n).string(); }
    RunFile& runFile(int number) { return files.file(number); }
    RunFiles files;  // the numbered files of the run under test
    static std::string read(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
    }
    fs::path dir;
};

}  // namespace

TEST_F(RunFileTest, AWriteBeyondTheFreeSpaceThrowsNamingTheFile) {
    setRunFileByteLimit(10);
    RunFile f;
    ASSERT_TRUE(f.open(file("a.eng")));
    f.line("12345678");  // 10 bytes with CR LF
    try {
        f.print("x");
        FAIL() << "no failure";
    } catch (const RunFileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write the output file " + file("a.eng") + ": No space left on device");
        EXPECT_FALSE(e.retryable);
    }
    // The failure sticks: closing reports it again.
    EXPECT_THROW(f.close(), RunFileError);
    EXPECT_FALSE(f.isOpen());
}

TEST_F(RunFileTest, OpenFailuresSayWhy) {
    RunFile f;
    EXPECT_FALSE(f.open(dir.string()));
    EXPECT_NE(f.openError().find("it is a folder"), std::string::npos);
    EXPECT_FALSE(f.open(file("none/a.gen")));
    EXPECT_NE(f.openError().find("does not exist"), std::string::npos);
    EXPECT_TRUE(f.open("NUL:"));
    f.line("discarded");
    f.close();
}

TEST_F(RunFileTest, OutputsReplaceTheTargetsOnlyOnCommit) {
    std::ofstream(file("a.gen")) << "old";
    {
        RunOutputs outputs(files);
        ASSERT_TRUE(runFile(4).open(file("a.gen")));
        runFile(4).line("new");
        EXPECT_EQ(read(file("a.gen")), "old");
        // Not committed (a failed run): the temporary goes, the old file stays.
    }
    EXPECT_EQ(read(file("a.gen")), "old");
    EXPECT_EQ(entries(), 1u);
    std::string head;  // the run id line every output starts with
    {
        RunOutputs outputs(files);
        head = runIdLine(outputs.id()) + "\r\n";
        ASSERT_TRUE(runFile(4).open(file("a.gen")));
        runFile(4).line("new");
        // One file number used for two outputs, and one target written twice.
        ASSERT_TRUE(runFile(3).open(file("a.ev")));
        runFile(3).line("vectors");
        runFile(3).close();
        ASSERT_TRUE(runFile(3).open(file("a.eng")));
        runFile(3).line("first");
        runFile(3).close();
        ASSERT_TRUE(runFile(3).open(file("a.eng")));
        runFile(3).line("second");
        outputs.commit();
    }
    EXPECT_EQ(read(file("a.gen")), head + "new\r\n");
    EXPECT_EQ(read(file("a.ev")), head + "vectors\r\n");
    EXPECT_EQ(read(file("a.eng")), head + "second\r\n");
    EXPECT_EQ(entries(), 3u);
}

// Outputs of names of 230 to 255 bytes (the most a folder takes) go through temporaries like
// any other: the old files stay whole until the commit, then hold the new text.
TEST_F(RunFileTest, OutputsOfTheLongestNamesAreWrittenBesideTheirTargets) {
    std::vector<std::string> names;
    for (std::size_t bytes : {230u, 240u, 250u, 255u}) names.push_back(std::string(bytes - 4, 'r') + ".gen");
    for (const std::string& n : names) std::ofstream(file(n.c_str())) << "old";
    std::string head;
    {
        RunOutputs outputs(files);
        head = runIdLine(outputs.id()) + "\r\n";
        for (const std::string& n : names) {
            ASSERT_TRUE(runFile(4).open(file(n.c_str()))) << runFile(4).openError();
            runFile(4).line("new");
            runFile(4).close();
            EXPECT_EQ(read(file(n.c_str())), "old");
        }
        outputs.commit();
    }
    for (const std::string& n : names) EXPECT_EQ(read(file(n.c_str())), head + "new\r\n");
    EXPECT_EQ(entries(), names.size());
}

// Where no temporary can be made beside an output (a folder the user may not add files to,
// though the old file may be written), the output is refused in words and the old file stays:
// it is never written in place instead.
TEST_F(RunFileTest, AnOutputWithoutATemporaryIsRefusedAndNeverWrittenInPlace) {
    const std::string gen = file("locked.gen");
    std::ofstream(gen) << "the old levels";
    auto attempt = [&]() -> std::string {
        RunOutputs outputs(files);
        if (runFile(4).open(gen)) return "opened";
        return runFile(4).openError();
    };
    std::string said;
    if (::geteuid() == 0) {
        // As a user of its own, in a child: root may add files to any folder.
        constexpr uid_t kUser = 61733;
        ASSERT_EQ(::chown(dir.c_str(), kUser, kUser), 0);
        ASSERT_EQ(::chown(gen.c_str(), kUser, kUser), 0);
        ::chmod(dir.c_str(), 0500);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            const std::string out = ::setgid(kUser) == 0 && ::setuid(kUser) == 0 ? attempt() : "no user";
            (void)!::write(fds[1], out.data(), out.size());
            ::_exit(0);
        }
        ::close(fds[1]);
        char buf[512];
        for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) said.append(buf, static_cast<std::size_t>(n));
        ::close(fds[0]);
        ::waitpid(pid, nullptr, 0);
    } else {
        ::chmod(dir.c_str(), 0500);
        said = attempt();
    }
    ::chmod(dir.c_str(), 0700);
    EXPECT_EQ(said, "Cannot write the output file " + gen + ": Permission denied");
    EXPECT_EQ(read(gen), "the old levels");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(RunFileTest, ALinkedOutputReplacesTheFileItPointsTo) {
    std::ofstream(file("real.eng")) << "old";
    fs::create_symlink(file("real.eng"), file("link.eng"));
    std::string head;
    {
        RunOutputs outputs(files);
        head = runIdLine(outputs.id()) + "\r\n";
        ASSERT_TRUE(runFile(3).open(file("link.eng")));
        runFile(3).line("new");
        outputs.commit();
    }
    EXPECT_TRUE(fs::is_symlink(file("link.eng")));
    EXPECT_EQ(read(file("real.eng")), head + "new\r\n");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(RunFileTest, ASetInsideAnotherIsPutInPlaceOnlyWithTheOuterOne) {
    std::ofstream(file("a.gen")) << "old";
    for (bool outerCommitted : {false, true}) {
        SCOPED_TRACE(outerCommitted ? "outer set committed" : "outer set dropped");
        std::string head;
        {
            RunOutputs outer(files);
            {
                RunOutputs inner(files);
                head = runIdLine(inner.id()) + "\r\n";
                EXPECT_NE(inner.id(), outer.id());
                ASSERT_TRUE(runFile(4).open(file("a.gen")));
                runFile(4).line("new");
                ASSERT_TRUE(runFile(3).open(file("a.ev")));
                runFile(3).line("vectors");
                inner.commit();
            }
            // Handed over: nothing in place yet.
            EXPECT_EQ(read(file("a.gen")), "old");
            EXPECT_FALSE(fs::exists(file("a.ev")));
            if (outerCommitted) outer.commit();
        }
        if (!outerCommitted) {
            EXPECT_EQ(read(file("a.gen")), "old");
            EXPECT_EQ(entries(), 1u) << "a temporary was left";
        } else {
            EXPECT_EQ(read(file("a.gen")), head + "new\r\n");
            EXPECT_EQ(read(file("a.ev")), head + "vectors\r\n");
            EXPECT_EQ(entries(), 2u);
        }
    }
}

TEST_F(RunFileTest, TwoRunsWriteTheirOwnSetsAtOnce) {
    // Two runs with a set of outputs each, their files open at the same time: each run's
    // files go into its own set, which its own commit puts in place.
    std::ofstream(file("a.gen")) << "old a";
    std::ofstream(file("b.gen")) << "old b";
    RunFiles other;
    std::string headB;
    {
        RunOutputs a(files);
        RunOutputs b(other);
        headB = runIdLine(b.id()) + "\r\n";
        ASSERT_TRUE(runFile(4).open(file("a.gen")));
        ASSERT_TRUE(other.file(4).open(file("b.gen")));
        runFile(4).line("new a");
        other.file(4).line("new b");
        b.commit();
        EXPECT_EQ(read(file("a.gen")), "old a") << "the other run's commit put this one in place";
        EXPECT_EQ(read(file("b.gen")), headB + "new b\r\n");
    }
    // The first set is dropped: its target stays as it was, and no temporary is left.
    EXPECT_EQ(read(file("a.gen")), "old a");
    EXPECT_EQ(entries(), 2u);
}

TEST_F(RunFileTest, AFailureDuringTheRunRefusesTheCommit) {
    std::ofstream(file("a.eng")) << "old";
    RunOutputs outputs(files);
    setRunFileByteLimit(4);
    ASSERT_TRUE(runFile(3).open(file("a.eng")));
    // A failure that some caller swallowed still stops the commit.
    try { runFile(3).line("too long"); } catch (const RunFileError&) {}
    runFile(3).abandon();
    EXPECT_THROW(outputs.commit(), RunFileError);
    EXPECT_EQ(read(file("a.eng")), "old");
}

TEST_F(RunFileTest, AFullDeviceFailsAtTheLatestOnClose) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    RunFile f;
    ASSERT_TRUE(f.open("/dev/full"));
    try {
        f.line("a short line stays in the buffer");
        f.close();
        FAIL() << "no failure";
    } catch (const RunFileError& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/full: No space left on device"), std::string::npos);
    }
}

// Under a file-size limit (ulimit -f) the run's output that passes it fails with "File too
// large" (the program ignores SIGXFSZ from its start, which ended it by the signal): the old
// file stays, no temporary is left. A linked output of mode 0600 keeps its mode and its link.
TEST_F(RunFileTest, AnOutputPastTheFileSizeLimitFailsInWordsAndKeepsTheOldFile) {
    std::ofstream(file("a.eng")) << "old";
    const pid_t child = ::fork();
    if (child == 0) {
        platform::ignoreFileSizeSignal();   // as the program's start-up does
        struct rlimit lim {4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        int rc = 1;
        try {
            RunOutputs outputs(files);
            if (!runFile(3).open(file("a.eng"))) ::_exit(2);
            for (int i = 0; i < 1000; ++i) runFile(3).line("a line of the energies of the run, long enough");
            runFile(3).close();
            outputs.commit();
        } catch (const RunFileError& e) {
            rc = std::string(e.what()) == "Cannot write the output file " + file("a.eng") + ": File too large" ? 0 : 3;
        }
        files.closeAll();
        ::_exit(rc);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure, 2: not opened, 3: other words";
    EXPECT_EQ(read(file("a.eng")), "old");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(RunFileTest, ALinkedOutputKeepsTheModeOfTheFileItPointsTo) {
    std::ofstream(file("real.eng")) << "old";
    fs::permissions(file("real.eng"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.eng", file("link.eng"));
    {
        RunOutputs outputs(files);
        ASSERT_TRUE(runFile(3).open(file("link.eng")));
        runFile(3).line("new");
        outputs.commit();
    }
    EXPECT_TRUE(fs::is_symlink(file("link.eng")));
    EXPECT_EQ(fs::status(file("real.eng")).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(read(file("real.eng")), "old");
    EXPECT_EQ(entries(), 2u);
}

// The outputs of a run are whole by their rename, but the run does not wait for the disk for
// them (the next run writes them again); a save the user makes beside them does.
TEST_F(RunFileTest, ARunsOutputsArePutInPlaceWithoutWaitingForTheDisk) {
    for (const char* n : {"a.gen", "a.ev", "a.eng"}) std::ofstream(file(n)) << "old";
    const long before = platform::diskFlushCount();
    std::string head;
    {
        RunOutputs outputs(files);
        head = runIdLine(outputs.id()) + "\r\n";
        int number = 2;
        for (const char* n : {"a.gen", "a.ev", "a.eng"}) {
            ASSERT_TRUE(runFile(number).open(file(n)));
            runFile(number++).line(std::string("new ") + n);
        }
        outputs.commit();
    }
    EXPECT_EQ(platform::diskFlushCount(), before);
    for (const char* n : {"a.gen", "a.ev", "a.eng"}) EXPECT_EQ(read(file(n)), head + "new " + n + "\r\n");
    EXPECT_EQ(entries(), 3u);
    ASSERT_EQ(platform::writeFileAtomically(file("a.par"), "parameters"), "");
    EXPECT_EQ(platform::diskFlushCount(), before + 2);   // the file, then its folder's entry
}
