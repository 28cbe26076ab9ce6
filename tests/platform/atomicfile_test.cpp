// Saves through the one atomic writer: two instances (processes or threads) saving one file at
// once never refuse a save because of the other, and each leaves no temporary behind; the
// leftovers of a killed instance go, those of a running one stay.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/atomicfile.h"

namespace fs = std::filesystem;

namespace {

constexpr int kSaves = 400;

class AtomicSave : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("tessalin_atomic_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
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

TEST_F(AtomicSave, LeftoversOfAnEndedProcessGoThoseOfARunningOneStay) {
    const std::string par = file("a.par");
    const long ended = endedProcess();
    const std::string endedTemp = "a.par." + std::to_string(ended) + "-abc123.tmp~";
    const std::string runningTemp = "a.par." + std::to_string(static_cast<long>(::getppid())) + "-abc123.tmp~";
    const std::string ownTemp = "a.par." + std::to_string(static_cast<long>(::getpid())) + "-def456.tmp~";
    const std::string otherTarget = "b.par." + std::to_string(ended) + "-abc123.tmp~";
    for (const std::string& n : {endedTemp, runningTemp, ownTemp, otherTarget, std::string("a.par.tmp~")})
        std::ofstream(file(n)) << "part";
    ASSERT_EQ(platform::writeFileAtomically(par, "saved\r\n"), "");
    EXPECT_EQ(read(par), "saved\r\n");
    EXPECT_EQ(names(), (std::set<std::string>{"a.par", runningTemp, ownTemp, otherTarget, "a.par.tmp~"}));
}
