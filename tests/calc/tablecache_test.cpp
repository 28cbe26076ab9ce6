// Tables of reduced matrix elements kept between runs: a second run of the same configuration
// reads no table and writes the same files; a table rewritten or replaced under its name is
// read again (and its new numbers used); a damaged replacement is refused on every run with
// the same single message, and the sound table runs again afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/rmetablecache.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/termsmultiplets.h"
#include "support/tablecache.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

ParFile f2Set() {
    ParFile p;
    p.N = 2;
    p.fold = 2;
    p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = 750;
    p.others = {{"Alpha", "21"}, {"M0", "2.1"}, {"P2", "310"}};
    p.cfLines = {"2  0  -220", "2  2  150", "4  0  480", "4  2  -310", "4  4  260", "6  0  -900", "6  6  380"};
    return p;
}

// Files changed more than one clock step of the file system ago (a change within the step of
// a reading leaves the table unkept, so it is read again anyway).
// The bytes of a file without the lines that carry the clock time of the run.
std::string withoutClock(const std::string& text) {
    static const std::regex clock("[0-9][0-9]:[0-9][0-9]:[0-9][0-9]");
    std::string out, line;
    std::istringstream in(text);
    while (std::getline(in, line))
        if (!std::regex_search(line, clock)) out += line + "\n";
    return out;
}

void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }

class KeptTables : public ::testing::Test {
protected:
    // The test's own empty cache; the program's goes back when the test ends.
    testsupport::EmptyTableCache emptyCache;
    CalcRun crun;
    void SetUp() override {
        fs::create_directories(dir.rme());
        fref::writeFixtureTables(2, dir.rme().string());
        par = writePar(dir.file("t.par"), f2Set());
        settle();
    }

    // One run of the real (0) or complex (1) program with its three files; their bytes.
    bool run(int which) {
        for (const char* e : {"t.ev", "t.eng", "t.gen"}) fs::remove(dir.file(e));
        std::string p = par, ev = dir.file("t.ev"), eng = dir.file("t.eng"), gen = dir.file("t.gen");
        std::string mc = "0.002", nv = "0", opt = which == 1 ? "" : "/cf";
        double shift = 0;
        crun.fitStep = 0;
        crun.icalctype = which == 1 ? 1 : 0;
        bool ok = which == 1 ? complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun)
                             : realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
        files = ok ? withoutClock(readFile(ev) + "\n--\n" + readFile(eng) + "\n--\n" + readFile(gen)) : std::string();
        return ok;
    }
    // Files of the configuration read from disk: tables and the state labels.
    long long reads() const { return rmecache::TableCache::shared().freshReads() + stateLabelFileReads(); }
    bool shown(const std::string& text) const {
        for (const auto& s : prompts.script.shown())
            if (s.text.find(text) != std::string::npos) return true;
        return false;
    }
    fs::path table(const char* name) const { return dir.rme() / name; }

    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    std::string par, files;
};

}  // namespace

TEST_F(KeptTables, SecondRunReadsNoTableAndWritesTheSameFiles) {
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "real program" : "complex program");
        rmecache::TableCache::shared().clear();
        long long before = reads();
        ASSERT_TRUE(run(which)) << book.book.text();
        const std::string first = files;
        EXPECT_GE(reads() - before, 8);  // state labels, U(2), U(4), U(6), V(11), F2, F4, F6 at least
        before = reads();
        ASSERT_TRUE(run(which)) << book.book.text();
        EXPECT_EQ(reads(), before);
        EXPECT_TRUE(files == first);
    }
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(KeptTables, RewrittenOrReplacedTableIsReadAgain) {
    struct Change {
        const char* what;
        const char* name;
        std::function<void(const fs::path&)> apply;
        bool newNumbers;  // the results change
    };
    auto text = [](const fs::path& p) { return readFile(p.string()); };
    auto sameBytesEarlierTime = [&](const fs::path& p) {
        std::string t = text(p);
        std::ofstream(p, std::ios::binary) << t;
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::seconds(5));
    };
    const std::vector<Change> changes = {
        {"rewritten, one more line end", "F2RMF4.VAL",
         [&](const fs::path& p) {
             std::string t = text(p);
             std::ofstream(p, std::ios::binary) << t << "\r\n";
         },
         false},
        {"same bytes, new modification time", "f2rmu4.val", sameBytesEarlierTime, false},
        {"state labels, new modification time", "f2state.lab", sameBytesEarlierTime, false},
        {"replaced by a file of the same size and time", "f2rmv11.val",
         [&](const fs::path& p) {
             fs::path tmp = p;
             tmp += ".new";
             std::ofstream(tmp, std::ios::binary) << text(p);
             fs::last_write_time(tmp, fs::last_write_time(p));
             fs::rename(tmp, p);
         },
         false},
        {"new numbers of the same size", "f2mess.val",
         [&](const fs::path& p) {
             std::string t = text(p);
             std::size_t at = t.find("1 1 0 0 0");
             ASSERT_NE(at, std::string::npos);
             t.replace(at, 9, "1 1 7 0 0");
             std::ofstream(p, std::ios::binary) << t;
         },
         true},
    };
    ASSERT_TRUE(run(0)) << book.book.text();
    std::string current = files;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(run(0));  // everything kept
        long long before = reads();
        c.apply(table(c.name));
        settle();
        ASSERT_TRUE(run(0)) << book.book.text();
        EXPECT_EQ(reads() - before, 1) << "only the changed table is read";
        const std::string changed = files;
        if (c.newNumbers) {
            EXPECT_FALSE(changed == current);
        } else {
            EXPECT_TRUE(changed == current);
        }
        // The same files as a run that reads every table afresh; the next run reads nothing.
        rmecache::TableCache::shared().clear();
        ASSERT_TRUE(run(0));
        EXPECT_TRUE(files == changed);
        before = reads();
        ASSERT_TRUE(run(0));
        EXPECT_EQ(reads(), before);
        current = changed;
    }
}

TEST_F(KeptTables, DamagedReplacementIsRefusedOnEveryRun) {
    ASSERT_TRUE(run(0)) << book.book.text();
    const std::string sound = files;
    const std::string soundF4 = readFile(table("F2RMF4.VAL").string());
    const std::string soundU6 = readFile(table("f2rmu6.val").string());
    struct Damage { const char* name; std::string bytes; const char* message; };
    const std::vector<Damage> damages = {
        {"F2RMF4.VAL", soundF4.substr(0, soundF4.size() * 6 / 10), "F2RMF4.VAL is damaged"},
        {"f2rmu6.val", soundU6.substr(0, soundU6.size() / 2), "f2rmu6.val is damaged"},
        {"f2rmu6.val", "U6 of f2\r\n", "f2rmu6.val is damaged: it holds no elements"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.message);
        const std::string good = readFile(table(d.name).string());
        std::ofstream(table(d.name), std::ios::binary) << d.bytes;
        settle();
        for (int again = 0; again < 2; ++again) {
            prompts.script.clear();
            EXPECT_FALSE(run(0));
            EXPECT_TRUE(shown(d.message)) << (prompts.script.shown().empty() ? std::string("no message")
                                                                             : prompts.script.shown().back().text);
            EXPECT_EQ(prompts.script.shown().size(), 1u);
        }
        std::ofstream(table(d.name), std::ios::binary) << good;
        settle();
        prompts.script.clear();
        ASSERT_TRUE(run(0)) << book.book.text();
        EXPECT_TRUE(files == sound);
        EXPECT_TRUE(prompts.script.shown().empty());
    }
}
