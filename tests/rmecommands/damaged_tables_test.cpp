// Tables of the generated folder damaged on disk: cut to half, short of their last line or with
// one byte changed. The tables without a sum rule used to run to "Work Completed" with shifted
// levels; the manifest the generator writes beside them proves each table whole, so a damaged
// table ends the run with a message naming it, and a table the manifest does not list is read
// with a Log Book line saying so. The table tools enter what they write.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "states/calcrun.h"
#include "calc/rmetablecache.h"
#include "input/model/ptgroups.h"
#include "calc/realcf_fixture.h"
#include "rmecommands/scratch.h"
#include "rmetools/rmemanifest.h"
#include "rmetools/rmetablefiles.h"
#include "rmetools/tools/rmetoolio.h"
#include "support/tablecache.h"
#include "support/scratchdir.h"

using namespace rmescratch;

namespace {

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct Damage {
    const char* what;
    std::function<std::string(std::string)> apply;
};

const std::vector<Damage>& damages() {
    static const std::vector<Damage> d = {
        {"cut to half", [](std::string t) { return t.substr(0, t.size() / 2); }},
        {"last line dropped",
         [](std::string t) {
             const std::size_t end = t.find_last_not_of("\r\n");
             return t.substr(0, t.rfind('\n', end) + 1);
         }},
        {"one byte changed",
         [](std::string t) {
             // a digit of a value past the middle: the table still reads as numbers
             std::size_t p = t.size() / 2;
             while (p < t.size() && !(std::isdigit(static_cast<unsigned char>(t[p])) && t[p - 1] != ' ')) ++p;
             t[p] = t[p] == '9' ? '8' : static_cast<char>(t[p] + 1);
             return t;
         }},
    };
    return d;
}

// An f3 set whose every free-ion table is in use: three-body, spin-spin and spin-other-orbit.
realcftest::ParFile f3Set() {
    realcftest::ParFile p;
    p.N = 3;
    p.major[0] = 0; p.major[1] = 71000; p.major[2] = 51000; p.major[3] = 34000; p.major[4] = 880;
    p.others = {{"Alpha", "21"}, {"Beta", "-650"}, {"Gamma", "1500"}, {"T2", "300"}, {"T3", "40"}, {"T4", "60"},
                {"T6", "-300"}, {"T7", "370"}, {"T8", "320"}, {"M0", "2"}, {"M2", "1.1"}, {"M4", "0.6"},
                {"P2", "300"}, {"P4", "150"}, {"P6", "30"}};
    p.cfLines = {"2  0  -220", "4  0  480", "6  0  -900"};
    return p;
}

class DamagedTables : public ::testing::Test {
protected:
    // The test's own empty cache; the program's goes back when the test ends.
    testsupport::EmptyTableCache emptyCache;
    CalcRun crun;
    void SetUp() override {
        if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
    }
    // One run of the real program on the f3 set in the scratch folder.
    bool run(const std::string& options = "") {
        prompts.script.clear();
        const fs::path old = fs::current_path();
        fs::current_path(dir.root());
        realcftest::ParFile p = f3Set();
        p.optionLine = options;
        const bool ran = realcftest::runReal(crun, realcftest::writePar(dir.root() + "/t.par", p));
        fs::current_path(old);
        return ran;
    }
    std::string lastMessage() const {
        return prompts.script.shown().empty() ? std::string("no message") : prompts.script.shown().back().text;
    }
    // The manifest of the scratch folder without the line of `name`.
    void unlist(const std::string& name) {
        std::istringstream in(bytesOf(dir.rme(rmemanifest::kFileName)));
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind(name + " ", 0) != 0) out += line + "\n";
        writeBytes(dir.rme(rmemanifest::kFileName), out);
    }
    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (std::size_t p = 0; (p = text.find(part, p)) != std::string::npos; p += part.size()) ++n;
        return n;
    }
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
};

}  // namespace

TEST_F(DamagedTables, EachKindDamagedInAnyOfThreeWaysIsRefusedNamingTheTable) {
    ASSERT_TRUE(run()) << lastMessage();
    EXPECT_EQ(log.book.text().find("read unchecked"), std::string::npos) << "every generated table is listed";
    // The tables without a sum rule (three-body, spin-spin, spin-other-orbit) and one table of
    // each reader that has one (a unit tensor, an electrostatic table).
    for (const char* table : {"f3rmtic.val", "f3mesooci.val", "f3mess.val", "f3rmu4.val", "f3rmf2.val"}) {
        const std::string sound = bytesOf(dir.orig(table));
        for (const Damage& d : damages()) {
            SCOPED_TRACE(std::string(table) + ", " + d.what);
            const std::string damaged = d.apply(sound);
            ASSERT_NE(damaged, sound);
            writeBytes(dir.rme(table), damaged);
            log.book.clear();
            EXPECT_FALSE(run());
            ASSERT_EQ(prompts.script.shown().size(), 1u) << "one message";
            EXPECT_NE(lastMessage().find(std::string(table) + " is damaged"), std::string::npos) << lastMessage();
            EXPECT_EQ(log.book.text().find("Work Completed"), std::string::npos);
        }
        writeBytes(dir.rme(table), sound);
    }
    // A listed table that is gone is named as missing, after the question for it.
    for (const char* table : {"f3mess.val", "f3rmu4.val"}) {
        SCOPED_TRACE(table);
        fs::remove(dir.rme(table));
        EXPECT_FALSE(run());
        ASSERT_EQ(prompts.script.shown().size(), 2u);
        EXPECT_TRUE(prompts.script.shown()[0].isInput);
        EXPECT_NE(lastMessage().find("The table of reduced matrix elements " + dir.rme(table) + " is missing"),
                  std::string::npos) << lastMessage();
        writeBytes(dir.rme(table), bytesOf(dir.orig(table)));
    }
    // Restored, the folder runs again.
    EXPECT_TRUE(run()) << lastMessage();
}

TEST_F(DamagedTables, ATableTheManifestDoesNotListIsReadWithALogBookLineOncePerStamp) {
    unlist("f3mess.val");
    // Files changed within the clock step of a look are read again; these have settled.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    const std::string note = dir.rme("f3mess.val") + " is not listed in " + dir.rme(rmemanifest::kFileName) +
                             ": it is read unchecked.";
    ASSERT_TRUE(run()) << lastMessage();
    EXPECT_EQ(count(log.book.text(), note), 1u) << log.book.text().substr(0, 2000);
    // The next run takes the kept table (same stamp): no second reading, no second line.
    ASSERT_TRUE(run());
    EXPECT_EQ(count(log.book.text(), note), 1u);
    // An unlisted table short of its last line has no proof of completeness: it runs, flagged.
    writeBytes(dir.rme("f3mess.val"), damages()[1].apply(bytesOf(dir.orig("f3mess.val"))));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_TRUE(run()) << lastMessage();
    EXPECT_EQ(count(log.book.text(), note), 2u);
    // A folder without a manifest: every table read is noted.
    fs::remove(dir.rme(rmemanifest::kFileName));
    rmecache::TableCache::shared().clear();
    log.book.clear();
    ASSERT_TRUE(run());
    EXPECT_GE(count(log.book.text(), ": it is read unchecked."), 10u);
    EXPECT_NE(log.book.text().find(dir.rme("f3rmtic.val") + " is not listed"), std::string::npos);
}

TEST_F(DamagedTables, WhatATableToolWritesIsEnteredInTheManifest) {
    const std::string path = dir.rme("f3rmtic.val");
    {
        rmetools::TableOut out(path);
        out.line("f3 RME of tic, rebuilt");
        out.line(" 1  1  0.5  0  0  0  0  0");
        out.commit();
    }
    EXPECT_EQ(rmemanifest::verify(path).verdict, rmemanifest::Verdict::Matches);
    // The entries of the other tables stay as they were.
    EXPECT_EQ(rmemanifest::verify(dir.rme("f3mess.val")).verdict, rmemanifest::Verdict::Matches);
    // A table written by one of the table writers is entered too.
    DMatrix u(1, 1);
    u(1, 1) = 0.25;
    ASSERT_EQ(rme::writeSingleValueTable(dir.rme("f3rmu2.val"), "f3 MATRIX U2", u, 1e-13), "");
    rmetools::enterWrittenTable(dir.rme("f3rmu2.val"));
    EXPECT_EQ(rmemanifest::verify(dir.rme("f3rmu2.val")).verdict, rmemanifest::Verdict::Matches);
    std::string t = bytesOf(path);
    t[t.size() - 3] = '6';
    writeBytes(path, t);
    const auto c = rmemanifest::verify(path);
    EXPECT_EQ(c.verdict, rmemanifest::Verdict::Damaged);
    EXPECT_NE(c.why.find("differs"), std::string::npos);
}

// The point-group table names the irreducible representations of the levels: empty, cut to
// half or holding no group, it ends a run with a site point group naming the file (the labels
// used to come out blank without a word); restored, the next run reads it again.
TEST_F(DamagedTables, AnEmptyOrDamagedPointGroupTableIsRefusedNamingIt) {
    // A table read whole before (by an earlier test in this process) is not read again: start
    // from none read, as a new program does, so the run reads the damaged file.
    input::ptGroups.clear();
    const std::string sound = bytesOf(dir.orig("crystalgroups.txt"));
    ASSERT_FALSE(sound.empty());
    const std::string keepTheHeader = sound.substr(0, sound.find('['));
    struct Case {
        const char* what;
        std::string text;
        const char* holds;
    };
    const Case cases[] = {
        {"empty", "", "it holds 0 of the 32"},
        {"cut to half", sound.substr(0, sound.size() / 2), "of the 32 site point groups"},
        {"its notes only", keepTheHeader, "it holds 0 of the 32"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(dir.rme("crystalgroups.txt"), c.text);
        EXPECT_FALSE(run("/ptgp= 32"));
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_NE(lastMessage().find("The point-group table " + dir.rme("crystalgroups.txt") + " is empty or damaged"),
                  std::string::npos) << lastMessage();
        EXPECT_NE(lastMessage().find(c.holds), std::string::npos) << lastMessage();
    }
    writeBytes(dir.rme("crystalgroups.txt"), sound);
    ASSERT_TRUE(run("/ptgp= 32")) << lastMessage();
    EXPECT_EQ(crun.inputs.curPtGroup.ptGroupNo, 32);
    EXPECT_GT(crun.inputs.curPtGroup.nIrreps2, 0);
    EXPECT_NE(crun.inputs.curPtGroup.irrepLabels2[1], "    ");
}

// Every file a run reads from the folder is held to the manifest: the state labels, the point-group
// table and the tables; a folder whose manifest proves nothing says so once before its tables are
// read unchecked. Each damage gives exactly one message naming the file and what is wrong with it.
TEST_F(DamagedTables, EveryFileOfTheFolderIsHeldToTheManifestAndALostManifestIsSaidOnce) {
    const std::string labels = bytesOf(dir.orig("f3state.lab"));
    const std::string groups = bytesOf(dir.orig("crystalgroups.txt"));
    const std::string manifest = bytesOf(dir.orig(rmemanifest::kFileName));
    ASSERT_FALSE(labels.empty());
    ASSERT_NE(manifest.find("crystalgroups.txt "), std::string::npos) << "the generator lists the point-group table";
    // The seniority of the third term (4F, seniority 3) becomes 1: the line still reads.
    std::string seniority = labels;
    const std::size_t term = seniority.find("4F 3 ");
    ASSERT_NE(term, std::string::npos);
    seniority[term + 3] = '1';
    // The only double-valued irrep of an orthorhombic group renamed.
    std::string irrep = groups;
    const std::size_t line = irrep.find("\nE1/2\r");
    ASSERT_NE(line, std::string::npos);
    irrep.replace(line + 1, 4, "E3/2");
    const std::string mess = bytesOf(dir.orig("f3mess.val"));
    // Cut at the line end nearest its middle: what is left reads as a whole table.
    const std::string halfMess = mess.substr(0, mess.rfind('\n', mess.size() / 2) + 1);

    enum class Outcome { Refused, Warned };
    struct Case {
        const char* what;
        std::function<void()> damage;
        std::string options;
        Outcome outcome;
        std::vector<std::string> said;  // in the one message
    };
    const std::string M = dir.rme(rmemanifest::kFileName);
    const std::string unchecked = ": the tables beside it are read unchecked";
    const std::vector<Case> cases = {
        {"a seniority of the state labels changed", [&] { writeBytes(dir.rme("f3state.lab"), seniority); }, "",
         Outcome::Refused, {"The state-label file " + dir.rme("f3state.lab") + " is damaged: its content differs"}},
        {"the state labels cut short", [&] { writeBytes(dir.rme("f3state.lab"), labels.substr(0, labels.size() * 2 / 3)); },
         "", Outcome::Refused,
         {"The state-label file " + dir.rme("f3state.lab") + " is damaged: it has " +
          std::to_string(labels.size() * 2 / 3) + " bytes where " + std::to_string(labels.size()) + " were written"}},
        {"the state labels under another letter case, changed",
         [&] {
             fs::remove(dir.rme("f3state.lab"));
             writeBytes(dir.rme("F3STATE.LAB"), seniority);
         },
         "", Outcome::Refused, {"The state-label file " + dir.rme("F3STATE.LAB") + " is damaged"}},
        {"the state labels replaced by a folder",
         [&] {
             fs::remove(dir.rme("f3state.lab"));
             fs::create_directory(dir.rme("f3state.lab"));
         },
         "", Outcome::Refused, {"The state-label file " + dir.rme("f3state.lab") + " is a folder, not a file"}},
        {"an irrep of the point-group table renamed", [&] { writeBytes(dir.rme("crystalgroups.txt"), irrep); }, "/ptgp= 26",
         Outcome::Refused,
         {"The point-group table " + dir.rme("crystalgroups.txt") + " is damaged: its content differs", "point group 26"}},
        // A file the manifest lists is part of the tables: deleted, it is refused as a damaged one.
        {"the point-group table deleted", [&] { fs::remove(dir.rme("crystalgroups.txt")); }, "/ptgp= 26", Outcome::Refused,
         {"The point-group table " + dir.rme("crystalgroups.txt") + " is missing, although the manifest " + M + " lists it",
          "point group 26"}},
        {"the point-group table replaced by a folder",
         [&] {
             fs::remove(dir.rme("crystalgroups.txt"));
             fs::create_directory(dir.rme("crystalgroups.txt"));
         },
         "/ptgp= 26", Outcome::Refused, {"The point-group table " + dir.rme("crystalgroups.txt") + " is a folder, not a file"}},
        {"a table replaced by a folder",
         [&] {
             fs::remove(dir.rme("f3rmu4.val"));
             fs::create_directory(dir.rme("f3rmu4.val"));
         },
         "", Outcome::Refused, {"The table of reduced matrix elements " + dir.rme("f3rmu4.val") + " is a folder, not a file"}},
        {"a table without a sum rule cut in half", [&] { writeBytes(dir.rme("f3mess.val"), halfMess); },
         "", Outcome::Refused, {"The table of reduced matrix elements " + dir.rme("f3mess.val") + " is damaged"}},
        {"the manifest deleted", [&] { fs::remove(M); }, "", Outcome::Warned, {"The manifest " + M, "is missing" + unchecked}},
        {"the manifest emptied", [&] { writeBytes(M, ""); }, "", Outcome::Warned, {"The manifest " + M, "is empty" + unchecked}},
        {"the manifest garbage", [&] { writeBytes(M, "\x7f" "ELF\x02\x01\x01 not a manifest\n%%%%\n0 0 0\n"); }, "",
         Outcome::Warned, {"The manifest " + M, "is refused: manifest.txt, line 1, header: \"\\x7FELF\\x02\\x01\\x01 not a manifest\" is not the header of a manifest", unchecked}},
        {"an entry of the manifest with a word that is no size",
         [&] {
             std::string m = manifest;
             const std::size_t at = m.find("f3mess.val ");
             m.replace(at + 11, 0, "0x");
             writeBytes(M, m);
         },
         "", Outcome::Warned, {"The manifest " + M, "is refused: manifest.txt, line ", ", size: \"0x", unchecked}},
        {"the manifest replaced by a folder",
         [&] {
             fs::remove(M);
             fs::create_directory(M);
         },
         "", Outcome::Warned, {"The manifest " + M, "is a folder" + unchecked}},
        {"the manifest deleted and a table cut in half",
         [&] {
             fs::remove(M);
             writeBytes(dir.rme("f3mess.val"), halfMess);
         },
         "", Outcome::Warned, {"The manifest " + M, "is missing" + unchecked}},
    };
    const auto restore = [&] {
        for (const char* name : {"f3state.lab", "F3STATE.LAB", "crystalgroups.txt", "f3rmu4.val", "f3mess.val",
                                 rmemanifest::kFileName})
            fs::remove_all(dir.rme(name));
        for (const char* name : {"f3state.lab", "crystalgroups.txt", "f3rmu4.val", "f3mess.val", rmemanifest::kFileName})
            writeBytes(dir.rme(name), bytesOf(dir.orig(name)));
        rmecache::TableCache::shared().clear();
        input::ptGroups.clear();
    };
    restore();
    ASSERT_TRUE(run("/ptgp= 26")) << lastMessage();
    EXPECT_TRUE(prompts.script.shown().empty()) << lastMessage();
    EXPECT_EQ(log.book.text().find("read unchecked"), std::string::npos) << "every file of the folder is listed";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        restore();
        c.damage();
        log.book.clear();
        const bool ran = run(c.options);
        ASSERT_EQ(prompts.script.shown().size(), 1u) << "one message, the last: " << lastMessage();
        EXPECT_FALSE(prompts.script.shown()[0].isInput);
        for (const std::string& part : c.said) EXPECT_NE(lastMessage().find(part), std::string::npos) << lastMessage();
        if (c.outcome == Outcome::Refused) {
            EXPECT_FALSE(ran);
            EXPECT_EQ(log.book.text().find("Work Completed"), std::string::npos);
        } else {
            EXPECT_TRUE(ran) << lastMessage();
            // Said once: the next run on the same folder says nothing more.
            EXPECT_TRUE(run(c.options)) << lastMessage();
            EXPECT_TRUE(prompts.script.shown().empty()) << lastMessage();
        }
    }
    // Restored, the folder runs without a word.
    restore();
    ASSERT_TRUE(run("/ptgp= 26")) << lastMessage();
    EXPECT_TRUE(prompts.script.shown().empty()) << lastMessage();
}

TEST(TableManifest, EntriesReadBackAndOneByteChangesTheHash) {
    const testsupport::ScratchDir dScratch("manifest");
    const fs::path d = dScratch.path();
    fs::create_directories(d);
    writeBytes((d / "a b.val").string(), "title\r\n1 1 0.5\r\n");
    writeBytes((d / "c.val").string(), "");
    std::string error;
    ASSERT_TRUE(rmemanifest::record(d.string(), {(d / "a b.val").string(), (d / "c.val").string()}, error)) << error;
    const auto m = rmemanifest::read(d.string());
    ASSERT_TRUE(m);
    ASSERT_EQ(m->size(), 2u);
    EXPECT_EQ(m->at("a b.val").size, 16);
    EXPECT_EQ(m->at("c.val").size, 0);
    // FNV-1a of the empty text is its offset basis; "a" its published value.
    EXPECT_EQ(rmemanifest::hashBytes(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(rmemanifest::hashBytes("a"), 0xaf63dc4c8601ec8cull);
    const std::string s = "3 7 -0.123456789012";
    for (std::size_t i = 0; i < s.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string t = s;
            t[i] = static_cast<char>(t[i] ^ (1 << bit));
            EXPECT_NE(rmemanifest::hashBytes(t), rmemanifest::hashBytes(s)) << i << " " << bit;
        }
    EXPECT_FALSE(rmemanifest::read((d / "none").string()));
    fs::remove_all(d);
}

// A manifest is believed whole or not at all: a line that is not `name size hash` refuses it,
// naming file, line, field and word, and nothing of it is taken; a tool does not write over it.
TEST(TableManifest, ALineThatIsNotAnEntryRefusesTheManifestNamingLineFieldAndWord) {
    const testsupport::ScratchDir dScratch("manifest-lines");
    const fs::path d = dScratch.path();
    fs::create_directories(d);
    const std::string header =
        "Tables of reduced matrix elements in this folder: file name, size in bytes, FNV-1a 64-bit hash";
    const std::string M = (d / rmemanifest::kFileName).string();
    const std::string good = "f3rmu2.val 120 0123456789abcdef";
    struct Case {
        std::string line;  // the manifest's third line, after one sound entry
        std::string said;  // the refusal after "manifest.txt, line 3, "
    };
    const Case cases[] = {
        {"f3mess.val 12x 0123456789abcdef", "size: \"12x\" is not a number"},
        {"f3mess.val 0x10 0123456789abcdef", "size: \"0x10\" is not a number"},
        {"f3mess.val 1.5 0123456789abcdef", "size: \"1.5\" is not a whole number of bytes"},
        {"f3mess.val -3 0123456789abcdef", "size: \"-3\" is not a whole number of bytes"},
        {"f3mess.val 1,6 0123456789abcdef", "size: \"1,6\" is not a number"},
        {"f3mess.val \xE2\x88\x92" "12 0123456789abcdef", "size: \"\xE2\x88\x92" "12\" is not a number"},
        {"f3mess.val 12 0123456789abcdeg", "hash: \"0123456789abcdeg\" is not a hash of 16 hexadecimal digits"},
        {"f3mess.val 12 0123456789abcde", "hash: \"0123456789abcde\" is not a hash of 16 hexadecimal digits"},
        {"f3mess.val 12", "entry: the word hash is missing (the line holds name size hash)"},
        {"f3mess.val", "entry: the word size is missing (the line holds name size hash)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = header + "\r\n" + good + "\r\n" + c.line + "\r\n";
        writeBytes(M, text);
        const rmemanifest::Listing l = rmemanifest::readListing(M);
        EXPECT_FALSE(l.entries) << "an entry of a refused manifest was taken";
        EXPECT_EQ(l.refusal, "manifest.txt, line 3, " + c.said);
        EXPECT_EQ(l.why, "is refused: " + l.refusal);
        EXPECT_FALSE(rmemanifest::read(d.string()));
        // The sound entry is not believed either: the table it names is checked by no manifest.
        const rmemanifest::Check v = rmemanifest::verify((d / "f3rmu2.val").string());
        EXPECT_EQ(v.verdict, rmemanifest::Verdict::NoManifest);
        EXPECT_EQ(v.why, l.why);
        // A table entered is refused and the manifest stays as it was.
        writeBytes((d / "f3new.val").string(), "title\r\n1 1 0.5\r\n");
        std::string error;
        EXPECT_FALSE(rmemanifest::record(d.string(), {(d / "f3new.val").string()}, error));
        EXPECT_NE(error.find(l.refusal), std::string::npos) << error;
        EXPECT_EQ(bytesOf(M), text);
    }
    // The first line is the header.
    writeBytes(M, good + "\n");
    EXPECT_EQ(rmemanifest::readListing(M).refusal,
              "manifest.txt, line 1, header: \"f3rmu2.val 120 0123456789abcdef\" is not the header of a manifest (" +
                  header + ")");
    // Sound: names with blanks, blank lines passed over, the size of a number written whole.
    writeBytes(M, header + "\n" + good + "\n\n" + "a b.val  16\t00000000000000ff\n");
    const rmemanifest::Listing l = rmemanifest::readListing(M);
    ASSERT_TRUE(l.entries) << l.refusal;
    ASSERT_EQ(l.entries->size(), 2u);
    EXPECT_EQ(l.entries->at("a b.val").size, 16);
    EXPECT_EQ(l.entries->at("a b.val").hash, 0xffu);
    EXPECT_EQ(l.entries->at("f3rmu2.val").size, 120);
    fs::remove_all(d);
}
