// Entry rules and the fault decisions of the table tools, one small fixture each.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/atomicfile.h"
#include "platform/prompt.h"
#include "states/calcrun.h"
#include "rmecommands/scratch.h"
#include "rmetools/tools/rmebuilders.h"
#include "rmetools/tools/rmecompare.h"
#include "rmetools/tools/rmeconverters.h"
#include "rmetools/tools/rmetoolio.h"
#include "states/states_shared.h"

using namespace rmescratch;

namespace {

// Each row pairs an entry with its expected result. 7.5 and 8.5 both give 8, as a half goes to the
// even neighbour; 99999 gives 0 with no box, while text that is no number, two words or an
// underflow such as 1e-400 gives -1 and one box. The typed -2 is kept as -2, so it stays distinct
// from the error value.
TEST(CountEntry, RoundsHalvesToEvenAndRefusesOutOfRange) {
    // The literal of the Unicode minus is split before the 2 because a hex escape would otherwise
    // swallow that digit.
    const std::pair<const char*, int> cases[] = {{"8", 8}, {"   8", 8}, {"7.5", 8}, {"8.5", 8}, {"", 0},
                                                 {"99999", 0}, {"f3", -1}, {"-2", -2}, {"12abc", -1},
                                                 {"\xE2\x88\x92" "2", -1}, {"8 9", -1}, {"1e-400", -1}};
    for (const auto& [entry, want] : cases) {
        // Made anew for each entry, so the size of shown() counts the boxes of this entry alone.
        platform::ScopedScriptedPrompts prompts;
        EXPECT_EQ(rmetools::countEntry(entry), want) << entry;
        // An entry that is no count is said in a box naming the word.
        ASSERT_EQ(prompts.script.shown().size(), want == -1 ? 1u : 0u) << entry;
        if (want == -1) EXPECT_NE(prompts.script.shown()[0].text.find("Count of the table tools"), std::string::npos);
    }
}

// Fixture for tests that run the tools in a scratch folder with scripted answers and a log held in
// memory. The calculation state crun is a member too, so a test can fill it and see whether a tool
// changes it.
class Faults : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so no test of this fixture starts
        // without the generated tables.
        if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
    }
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    // Texts of the message boxes in the order shown; questions that ask for input are left out, so
    // the tests can compare the complaints alone.
    std::vector<std::string> messages() {
        std::vector<std::string> m;
        for (const auto& p : prompts.script.shown())
            if (!p.isInput) m.push_back(p.text);
        return m;
    }
};

TEST_F(Faults, RUVReaderKeepsTheLaterRecordAndNamesTheNumberOutOfRange) {
    // The pair 2 1 occurs twice with different values, to show which one stays. Daughter 3 and
    // parent 4 each pass one of the limits set below.
    dir.write("t.val", "header, more\r\n2 1 0.5\r\n1 1 0.25\r\n2 1 -0.75\r\n3 1 1\r\n1 4 1\r\n");
    DMatrix C;
    // Non-zero limits make the reader refuse larger labels: with 2 and 3, the records 3 1 and 1 4
    // are each reported and the reading goes on.
    long nd = 2, np = 3;
    rmetools::readCFPtable(dir.rme("t.val"), C, nd, np);
    EXPECT_EQ(C(2, 1), -0.75);
    EXPECT_EQ(C(1, 1), 0.25);
    EXPECT_EQ(messages(), (std::vector<std::string>{"Invalid ruv daughter label no. 3", "Invalid ruv parent label no. 4"}));
    // Zero limits ask the reader to find the sizes itself. It returns the largest labels of the
    // same file, 3 from the record 3 1 and 4 from 1 4.
    long cd = 0, cp = 0;   // counting variant
    rmetools::readCFPtable(dir.rme("t.val"), C, cd, cp);
    EXPECT_EQ(cd, 3);
    EXPECT_EQ(cp, 4);
}

TEST_F(Faults, ATableLineThatIsNotOneRecordOfNumbersStopsTheToolNamingTheLineAndTheWord) {
    struct Case {
        // A std::string because one case holds a NUL byte. That case passes its length, 8, since
        // construction from a plain literal would stop at the NUL and lose the last 0.
        std::string line;  // line 3 of a table of records `i j value`
        std::string says;
    } cases[] = {
        {"1 2 1.000,5", "t.val, line 3, record: \"5\" is a word too many (the line holds i j value)"},
        {"1 2", "t.val, line 3, record: the word value is missing (the line holds i j value)"},
        {"1 2 0x1p3", "t.val, line 3, value: \"0x1p3\" is not a number"},
        {"1 2 NaN(0x1)", "t.val, line 3, value: \"NaN(0x1)\" is not a number"},
        {std::string("1 2 64\0" "0", 8), "t.val, line 3, value: \"64\\x000\" is not a number"},
        {"1x 2 0.5", "t.val, line 3, first term number: \"1x\" is not a number"},
        {"1 \xEF\xBC\x92 0.5", "t.val, line 3, second term number: \"\xEF\xBC\x92\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        dir.write("t.val", "header, more\r\n2 1 0.5\r\n" + c.line + "\r\n\r\n");
        // Both readers must refuse the line with the same words, so each case runs through the two
        // of them.
        for (const bool parentage : {false, true}) {
            // Stays empty if nothing is thrown, which then fails the comparison below.
            std::string why;
            try {
                if (parentage) {
                    DMatrix C;
                    long nd = 0, np = 0;
                    rmetools::readCFPtable(dir.rme("t.val"), C, nd, np);
                } else {
                    (void)rmetools::readTableNumbers(dir.rme("t.val"), 3);
                }
            } catch (const rmetools::ToolStopped& e) {
                why = e.what();
            }
            EXPECT_EQ(why, c.says) << (parentage ? "parentage table" : "numbers");
        }
    }
    // Commas, tabs and blanks separate the words of a record; blank lines are passed over.
    dir.write("t.val", "header, more\r\n2,1,0.5\r\n\r\n1\t1  -1.25E-3\r\n");
    EXPECT_EQ(rmetools::readTableNumbers(dir.rme("t.val"), 3), (std::vector<double>{2, 1, 0.5, 1, 1, -1.25e-3}));
}

TEST_F(Faults, ConvertersProposeAMissingInputAndStopWhenItIsNotGiven) {
    // Removed first, so that its absence at the end proves the stopped converter wrote no output.
    dir.remove("f5mess.val");
    // An empty optional plays Cancel at the question for the file.
    prompts.script.pushInput(std::nullopt);
    EXPECT_FALSE(rmetools::convertZissToMk(5));   // f5rmziss.val is not generated
    ASSERT_FALSE(prompts.script.shown().empty());
    const auto& asked = prompts.script.shown()[0];
    EXPECT_EQ(asked.text, "GIVE FILE NAME FOR getting ME of zi (Hss) from ");
    EXPECT_EQ(asked.proposed, dir.rme("f5rmziss.val"));
    EXPECT_NE(log.book.text().find("*** Conversion of the spin-spin zi operators stopped: no file given"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.rme("f5mess.val")));
    EXPECT_EQ(log.book.text().find("Finished"), std::string::npos);
}

TEST_F(Faults, ToolsLeaveTheLastCalculationsSharedStateAlone) {
    // Values unlike those the tools work with, three electrons against five for example, so that a
    // tool writing to the shared state would show in the checks at the end.
    crun.nelectrons = 3;
    crun.shellLetter = "f";
    crun.shellL = 3;
    crun.nTerms = 17;
    crun.nJmultiplets = 41;
    crun.LSterms.redim(1, 120);
    crun.LSterms(1).label = "4I  ";
    // Answers are used in the order pushed: shell f, five electrons, rank 2, then the file and the
    // last choice.
    for (const char* x : {"f", "5", "2"}) prompts.script.pushInput(x);
    prompts.script.pushInput(dir.rme("f5rmu2.val"));
    prompts.script.pushInput("3");
    EXPECT_TRUE(rmetools::buildUkRME(1));
    // Drops leftover answers, so none of them can reach a question of the tools that follow.
    prompts.script.clear();
    EXPECT_TRUE(rmetools::buildTiRME(5));
    EXPECT_FALSE(rmetools::compareUkV11Ref(crun, 5));   // no reference set: it stops
    EXPECT_TRUE(rmetools::checkFkComplement("f", 5));
    EXPECT_EQ(crun.nelectrons, 3);
    EXPECT_EQ(crun.shellLetter, "f");
    EXPECT_EQ(crun.shellL, 3);
    EXPECT_EQ(crun.nTerms, 17);
    EXPECT_EQ(crun.nJmultiplets, 41);
    EXPECT_EQ(crun.LSterms(1).label, "4I  ");
}

TEST_F(Faults, LCCFAndRacahTracesAcceptOnlyTheFShell) {
    // The d shell is refused with a message and asked for again; f and two electrons are then
    // accepted, as the log line checked below confirms.
    for (const char* x : {"d", "f", "2"}) prompts.script.pushInput(x);
    prompts.script.pushInput(std::nullopt);   // Cancel at the choice prompt ends the command
    EXPECT_TRUE(rmetools::buildUkRME(5));
    const auto m = messages();
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m[0], "This operator is defined for the f shell only");
    EXPECT_NE(log.book.text().find("No. of electron = 2"), std::string::npos);
}

TEST_F(Faults, RanksOutsideTheShellAreAskedAgainAndCancelEnds) {
    // Rank 7 is above 2l = 6 for the f shell, so it brings the message and a second question,
    // which Cancel answers. The command still returns true: cancelling is an end, not a failure.
    for (const char* x : {"f", "2", "7"}) prompts.script.pushInput(x);
    prompts.script.pushInput(std::nullopt);
    EXPECT_TRUE(rmetools::buildUkRME(1));
    EXPECT_EQ(messages(), (std::vector<std::string>{"invalid Rank k  !!!"}));
}

TEST_F(Faults, TheEndOfTheOwnListingGivesTheVerdict) {
    // The own listing has one record more than the reference, 4S 2D1 with only zeros. The verdict
    // must still come out as no mismatch.
    dir.write(fN(3, "mesooci.txt"), "title\r\n4S 2P 1 0 0 0 0 0\r\n4S 2D1 0 0 0 0 0 0\r\n");
    std::filesystem::create_directories(dir.root() + "/RME/crossnewfn");
    dir.write("crossnewfn/f3cross", "title\r\nMK,PK FOR F3\r\n4S 2P 1 0 0 0 0 0\r\n");
    EXPECT_TRUE(rmetools::compareMkPkRef(3));
    EXPECT_NE(log.book.text().find("No mismatch found for MK and PK in Ridevozeza file!!"), std::string::npos) << log.book.text();
}

TEST_F(Faults, OCCFNamesAreCheckedBeforeAnyFileIsMade) {
    std::string why;
    // Path separators, a wrong first letter and a blank are refused, since the name becomes part
    // of a file name.
    for (const char* bad : {"g(2)/x", "g(2)\\x", "h(2)1", "g(2) 1"}) EXPECT_FALSE(rmetools::validOCCFName(bad, why)) << bad;
    for (const char* good : {"g(2)10", "g(4)a_b+c-1.2"}) EXPECT_TRUE(rmetools::validOCCFName(good, why)) << good;
    EXPECT_FALSE(rmetools::buildOCCFRME(3, "g(2)/x", 2));
    EXPECT_NE(log.book.text().find("stopped"), std::string::npos);
}

}  // namespace

// A write that fails (a disk that fills up: here a file-size limit, which fails the flush as a
// full disk does) and an input that is not there name the file and the system's reason.
TEST_F(Faults, FailedWritesAndMissingInputsSayWhy) {
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. Ignored, it lets the write fail with an
    // error code that the tool can report.
    void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again afterwards.
    small.rlim_cur = 4096;
    std::string stopped;
    {
        rmetools::TableOut o(dir.rme("t.val"));
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        // Each line takes 23 bytes with its CR LF, so 1000 lines make 23000 bytes, far over the
        // limit of 4096.
        for (int i = 0; i < 1000; ++i) o.line("1 1 0.123456789012345");
        try {
            // The lines are written outside the try block, so the failure is expected to surface
            // here, at the commit.
            o.commit();
        } catch (const rmetools::ToolStopped& e) {
            stopped = e.what();
        }
        // Restored at once, before anything else in the test process writes a file.
        setrlimit(RLIMIT_FSIZE, &old);
    }
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(stopped, "cannot write " + dir.rme("t.val") + ": File too large");
    // A failed commit must leave no partial table under the final name.
    EXPECT_FALSE(std::filesystem::exists(dir.rme("t.val")));

    struct Case {
        const char* what;
        // A std::function lets lambdas of different types share one array.
        std::function<void()> read;
    } cases[] = {
        {"numbers", [&] { (void)rmetools::readTableNumbers(dir.rme("missing.val"), 3); }},
        {"header", [&] { (void)rmetools::readHeaderField(dir.rme("missing.val")); }},
        {"asked input", [&] {
             prompts.script.pushInput(dir.rme("missing.val"));
             (void)rmetools::askInput("GIVE FILE NAME ", dir.rme("t.val"));
         }},
    };
    for (const Case& c : cases) {
        std::string why;
        try {
            c.read();
        } catch (const rmetools::ToolStopped& e) {
            why = e.what();
        }
        // The readers and the question for an input word the failure differently. The comparison
        // with a std::string compares the text, not the two pointers.
        const std::string missing = c.what == std::string("asked input") ? "cannot open " + dir.rme("missing.val") + ": No such file or directory"
                                                                         : "File not found: " + dir.rme("missing.val");
        EXPECT_EQ(why, missing) << c.what;
    }
}

// A table a tool writes and the manifest that lists it are whole by their rename, and the tool
// does not wait for the disk for them: it writes them again.
TEST_F(Faults, AToolsTableIsPutInPlaceWithoutWaitingForTheDisk) {
    // Old content under the final name, which the commit has to replace completely.
    dir.write("t.val", "old\r\n");
    const long before = platform::diskFlushCount();
    {
        rmetools::TableOut o(dir.rme("t.val"));
        for (int i = 0; i < 100; ++i) o.line("1 1 0.5");
        o.commit();
    }
    // An unchanged counter shows that neither the table nor the manifest forced a flush to disk.
    EXPECT_EQ(platform::diskFlushCount(), before);
    std::ifstream in(dir.rme("t.val"), std::ios::binary);
    std::ostringstream got;
    got << in.rdbuf();
    std::string want;
    for (int i = 0; i < 100; ++i) want += "1 1 0.5\r\n";
    EXPECT_EQ(got.str(), want);
}
