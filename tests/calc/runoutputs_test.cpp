// The outputs of a run: a write that fails (a full disk) ends the run as a failure naming the
// file; outputs replace the old ones only when the run completes; two outputs with one name are
// refused; the messages name the file or the line and the real reason; Retry only where it helps.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/rundriver.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/runfiles.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

// Puts one fault at a time into a calculation, such as a byte limit on the run files, a bad name
// or an unusable parameter file, and checks the message, the buttons and the files on disk. The
// fixture's run() prepares the parameter file, script and log book and calls the chosen program;
// shownText(), completed() and leftovers() then read the result. The byte limit lies outside the
// fixture, so a test lifts it before its next sound run and TearDown() restores what was found.
// The RequestCheck tests call validateRequest() alone and calculate nothing.
enum class Program { Real, Complex, Driver };
const char* nameOf(Program p) { return p == Program::Real ? "real" : p == Program::Complex ? "complex" : "driver"; }

struct Paths {
    std::string par, gen, ev, eng;
};

class RunOutputsTest : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        fref::writeFixtureTables(2, dir.rme().string());
    }
    // The byte limit of the run files as the test found it, set again at its end.
    const RunFileByteLimit foundLimit = runFileByteLimit();
    // Runs after a failed ASSERT too, so a limit set by a case that stopped early does not reach
    // the next test. The value was read when the fixture was built, before any test code could
    // change it.
    void TearDown() override { setRunFileByteLimit(foundLimit.bytes, foundLimit.suffix); }

    // A small sound parameter set with two crystal-field lines. Passing 900 instead of 750 gives a
    // run whose input differs from that of the run before it.
    static ParFile f2(double zeta = 750) {
        ParFile p;
        p.N = 2;
        p.fold = 2;
        p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = zeta;
        p.cfLines = {"2  0  300", "4  4  200"};
        return p;
    }
    Paths paths(const std::string& stem = "t") const {
        return {dir.file(stem + ".par"), dir.file(stem + ".gen"), dir.file(stem + ".ev"), dir.file(stem + ".eng")};
    }
    // Tells whether the chosen program completed. The script and log book are cleared first, so
    // shownText() and completed() speak of the latest call only. With writePar false the parameter
    // file stays as the caller made it, which may be a folder, a pipe or text edited by hand.
    bool run(Program which, const ParFile& p, Paths x, bool writePar = true) {
        if (writePar) realcftest::writePar(x.par, p);
        prompts.script.clear();
        // Has to come after the clear above, which would drop the answer.
        if (cancelRetry) prompts.script.pushAnswer(platform::Answer::Cancel);
        book.book.clear();
        crun.fitStep = 0;
        crun.icalctype = 0;
        std::string mc = "0.002", nv = "0";
        double shift = 0;
        // The driver reports a status instead of a bool, and only Completed counts as success. It
        // is asked for the real kind alone, so the complex calculation is covered by the direct
        // call below.
        if (which == Program::Driver) {
            rundriver::RunRequest r{x.par, x.ev, x.eng, x.gen, mc, nv, "/cf", 0.0};
            return rundriver::startCalculation(crun, rundriver::CalcKind::RealCF, r) == rundriver::RunStatus::Completed;
        }
        std::string options = which == Program::Real ? "/cf" : "";
        if (which == Program::Real) return realCFmain(requestFor(crun, x.par, x.ev, x.eng, x.gen, mc, nv, options, shift), crun);
        return complexCFmain(requestFor(crun, x.par, x.ev, x.eng, x.gen, mc, nv, options, shift), crun);
    }
    // Joins the texts of all boxes, so a search does not depend on which box said it.
    std::string shownText() const {
        std::string all;
        for (const auto& s : prompts.script.shown()) all += s.text + "\n";
        return all;
    }
    bool completed() const { return book.book.text().find("Work Completed") != std::string::npos; }
    // Files of the folder other than the parameter file and RME/.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            const std::string n = e.path().filename().string();
            // Everything ending in .par is passed over, so pipe.par, zero.par and big.par of the
            // cases below do not count as left behind.
            if (n != "RME" && e.path().extension() != ".par") v.push_back(n);
        }
        return v;
    }
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    bool cancelRetry = false;  // answer the first box Cancel (a Retry box where one is offered)
};

// The tests that look at the Retry box do not use this list; they name the real and the complex
// program themselves.
const Program kPrograms[] = {Program::Real, Program::Complex, Program::Driver};

}  // namespace

// Every case makes one fault, checks the failure and then does a sound run with the same CalcRun
// in the same folder, which shows that the failed run left nothing behind that stops the next one.
TEST_F(RunOutputsTest, FailingRunsEndAsFailuresWithTheReasonAndLeaveNoOutput) {
    struct Case {
        const char* what;
        // Called before the parameter file is written, so it can change the paths, the values to
        // be written, the folder or the byte limit.
        std::function<void(Paths&, ParFile&)> set;
        std::vector<std::string> message;  // every piece must be shown
    };
    // The limit of 600 bytes has no suffix, and the .gen is expected to hit it; the limit of 100
    // bytes with the suffix .eng makes the energies alone run short.
    const std::vector<Case> cases = {
        {"full disk", [](Paths&, ParFile&) { setRunFileByteLimit(600); }, {"No space left on device", ".gen"}},
        {"full disk at the energies", [](Paths&, ParFile&) { setRunFileByteLimit(100, ".eng"); },
         {"t.eng: No space left on device"}},
        {"ev = eng", [](Paths& x, ParFile&) { x.eng = x.ev; }, {"are one file", ".ev"}},
        {"ev = eng spelt apart", [&](Paths& x, ParFile&) { x.eng = (dir.path() / "." / "T.EV").string(); },
         {"are one file"}},
        {"gen is a folder", [](Paths& x, ParFile&) { fs::create_directory(x.gen); }, {"t.gen", "it is a folder"}},
        {"eng in a missing folder", [&](Paths& x, ParFile&) { x.eng = dir.file("none/t.eng"); },
         {"t.eng", "does not exist"}},
        {"par is a folder", [](Paths& x, ParFile&) { x.par = fs::path(x.par).parent_path().string(); },
         {"is a folder"}},
        {"F^2 with a comma", [](Paths&, ParFile& p) { p.major[1] = 0; }, {"line 6, F^2: \"1,5\" is not a number"}},
        // Parameter files no reader can take whole: refused before a byte is read, in words.
        {"par is a named pipe without a writer",
         [&](Paths& x, ParFile&) {
             x.par = dir.file("pipe.par");
             // leftovers() skips .par names, so the pipe made during the previous program's turn
             // is still there, and mkfifo() fails on a name that exists.
             fs::remove(x.par);
             // Opening a pipe for reading normally blocks until a writer comes, so a program that
             // simply opened this one would hang here instead of failing.
             ASSERT_EQ(::mkfifo(x.par.c_str(), 0644), 0);
         },
         {"pipe.par", "it is a named pipe (FIFO), not a regular file"}},
        {"par is /dev/zero",
         [&](Paths& x, ParFile&) {
             x.par = dir.file("zero.par");
             fs::remove(x.par);
             // The link gives the device a .par name inside the scratch folder, so the check has
             // to look through the link at its target. The device has no end, and reading it whole
             // would not finish.
             fs::create_symlink("/dev/zero", x.par);
         },
         {"zero.par", "it is a character device, not a regular file"}},
        {"par of 200 MB",
         [&](Paths& x, ParFile&) {
             x.par = dir.file("big.par");
             std::ofstream(x.par, std::ios::binary).close();
             // 200 shifted left by 20 bits is 209715200, the number the message must show; the
             // allowed 16777216 is 16 shifted the same way. Resizing sets the length without the
             // test writing the bytes.
             fs::resize_file(x.par, std::uintmax_t{200} << 20);
         },
         {"big.par", "it holds 209715200 bytes (200 MB)", "at most 16777216 bytes (16 MB)"}},
    };
    for (Program which : kPrograms) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(which)) + ": " + c.what);
            // The sound run that closes each case leaves its three outputs. They have to go before
            // the next fault, or they would be reported as left behind by it.
            for (const auto& n : leftovers()) fs::remove_all(dir.path() / n);
            Paths x = paths();
            ParFile p = f2();
            c.set(x, p);
            // The text of a case is more than a label. A name that starts with "par " means the
            // case has made its own parameter file or folder, which run() must not write over.
            bool fixedPar = std::string(c.what).rfind("par ", 0) == 0;
            if (std::string(c.what) == "F^2 with a comma") {
                realcftest::writePar(x.par, p);
                std::string t = readFile(x.par);
                // A ParFile holds numbers and cannot express "1,5", so the case writes 0 and the
                // text is edited here. The 15 characters are "F^2", eleven blanks and the "0". If
                // writePar() changed that spacing, find() would give npos and replace() would
                // throw.
                t.replace(t.find("F^2           0"), 15, "F^2           1,5");
                std::ofstream(x.par, std::ios::binary) << t;
                fixedPar = true;
            }
            // Cancel the Retry box of the faults where asking again could help.
            cancelRetry = true;
            EXPECT_FALSE(run(which, p, x, !fixedPar));
            cancelRetry = false;
            // Without this the sound run at the end of the case would meet the same limit.
            setRunFileByteLimit(std::nullopt);
            const std::string shown = shownText();
            for (const std::string& piece : c.message) EXPECT_NE(shown.find(piece), std::string::npos) << shown;
            // A "std::" in the box would mean that the text of a C++ exception had reached the
            // user instead of a reason in words.
            EXPECT_EQ(shown.find("std::"), std::string::npos) << shown;
            // Said once: no Retry where asking again cannot help.
            EXPECT_EQ(prompts.script.shown().size(), 1u) << shown;
            EXPECT_FALSE(completed());
            for (const auto& n : leftovers()) {
                // This folder was made by the case itself, not by the run.
                if (std::string(c.what) == "gen is a folder" && n == "t.gen") continue;
                ADD_FAILURE() << "left behind: " << n;
            }
            // The program goes on: the same paths run to the end once the fault is gone.
            if (std::string(c.what) == "gen is a folder") fs::remove(x.gen);
            if (std::string(c.what) == "par is a folder") x.par = paths().par;
            // Fresh paths and a fresh parameter set replace whatever the case changed, and the
            // parameter file is written anew.
            EXPECT_TRUE(run(which, f2(), paths())) << shownText();
        }
    }
}

// A line feed is a legal character in a Unix folder name. Written as it is, it would split the
// title line of an output or a line of the log book in two.
TEST_F(RunOutputsTest, APathHoldingALineFeedStaysOnItsLineInTheOutputsAndTheLogBook) {
    const fs::path folder = dir.path() / "two\nlines";
    fs::create_directory(folder);
    // The expected text holds the four characters \x0A in place of the one line feed; the doubled
    // backslash keeps the compiler from turning them back into a line feed.
    const std::string shown = (dir.path() / "two\\x0Alines").string();
    for (Program which : kPrograms) {
        SCOPED_TRACE(nameOf(which));
        const Paths x{(folder / "t.par").string(), (folder / "t.gen").string(), (folder / "t.ev").string(),
                      (folder / "t.eng").string()};
        ASSERT_TRUE(run(which, f2(), x)) << shownText();
        const std::string eng = afterRunIdLine(readFile(x.eng));
        // Cuts at the first line feed, so a path written raw would end the title in the middle of
        // the folder name and the search below would fail.
        const std::string title = eng.substr(0, eng.find('\n'));
        EXPECT_NE(title.find(" in " + shown + "/t.par\""), std::string::npos) << title;
        const std::string log = book.book.text();
        EXPECT_NE(log.find("General output to " + shown + "/t.gen"), std::string::npos) << log;
        for (const std::string& text : {eng, log, readFile(x.gen)})
            EXPECT_EQ(text.find(folder.string()), std::string::npos) << "the path went in raw";
    }
}

TEST_F(RunOutputsTest, AFailedOrRefusedRunLeavesTheOldOutputsAsTheyWere) {
    for (Program which : kPrograms) {
        SCOPED_TRACE(nameOf(which));
        const Paths x = paths();
        ASSERT_TRUE(run(which, f2(), x)) << shownText();
        const std::string gen = readFile(x.gen), ev = readFile(x.ev), eng = readFile(x.eng);
        ASSERT_FALSE(eng.empty());
        // A full disk part-way through, and a parameter file refused after the outputs were named.
        for (const char* suffix : {".gen", ".ev", ".eng"}) {
            // Each suffix stops a different file of the set, so the old files are checked against
            // a failure at each of the three outputs. The value 900 gives the failing run other
            // input than the files on disk came from.
            setRunFileByteLimit(100, suffix);
            EXPECT_FALSE(run(which, f2(900), x)) << suffix;
            setRunFileByteLimit(std::nullopt);
        }
        ParFile bad = f2();
        // An f shell holds at most 14 electrons, so this set is refused.
        bad.N = 15;
        EXPECT_FALSE(run(which, bad, x));
        EXPECT_EQ(readFile(x.gen), gen);
        EXPECT_EQ(readFile(x.ev), ev);
        EXPECT_EQ(readFile(x.eng), eng);
        // Three files are the old outputs alone; a temporary left by any of the four failed runs
        // would raise the count.
        EXPECT_EQ(leftovers().size(), 3u);
        // A completed run replaces them.
        ASSERT_TRUE(run(which, f2(900), x)) << shownText();
        EXPECT_NE(readFile(x.eng), eng);
        EXPECT_EQ(leftovers().size(), 3u);
    }
}

// The Linux device /dev/full can be opened but fails each write with "No space left on device", so
// here the error comes from the system and not from the byte limit the other tests set.
TEST_F(RunOutputsTest, AFullDeviceIsAFailureNamingIt) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    for (Program which : kPrograms) {
        SCOPED_TRACE(nameOf(which));
        Paths x = paths();
        x.gen = "/dev/full";
        EXPECT_FALSE(run(which, f2(), x));
        EXPECT_NE(shownText().find("Cannot write the output file /dev/full: No space left on device"),
                  std::string::npos)
            << shownText();
        EXPECT_FALSE(completed());
        // The .ev and .eng had good names in the scratch folder, but they may not stay when the
        // .gen fails.
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST_F(RunOutputsTest, ReadOnlyOutputIsAPermissionFailureAndStaysUntouched) {
    if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the super-user";
    for (Program which : kPrograms) {
        SCOPED_TRACE(nameOf(which));
        Paths x = paths();
        std::ofstream(x.eng) << "old\n";
        // Only the file is read-only, the folder stays writable. Renaming a finished temporary
        // onto the old file would succeed under these permissions, so the refusal has to come from
        // the permission of the file itself.
        fs::permissions(x.eng, fs::perms::owner_read);
        EXPECT_FALSE(run(which, f2(), x));
        EXPECT_NE(shownText().find("Permission denied"), std::string::npos) << shownText();
        EXPECT_EQ(readFile(x.eng), "old\n");
        fs::permissions(x.eng, fs::perms::owner_read | fs::perms::owner_write);
        fs::remove(x.eng);
    }
}

TEST_F(RunOutputsTest, RetryIsOfferedWhereAskingAgainCanHelp) {
    for (Program which : {Program::Real, Program::Complex}) {
        SCOPED_TRACE(nameOf(which));
        Paths x = paths();
        x.gen = dir.file("later/t.gen");
        // Retry once (the folder is still missing), then the folder exists and Retry succeeds.
        realcftest::writePar(x.par, f2());
        // The script is filled by hand because run() queues one Cancel at most, and this test
        // needs two answers.
        prompts.script.clear();
        book.book.clear();
        // The first box is answered Retry and the second Cancel. The folder is not made in
        // between, so the program has to ask exactly twice and then fail.
        prompts.script.pushAnswer(platform::Answer::Retry);
        prompts.script.pushAnswer(platform::Answer::Cancel);
        std::string mc = "0.002", nv = "0", o = which == Program::Real ? "/cf" : "";
        double shift = 0;
        const bool ok = which == Program::Real ? realCFmain(requestFor(crun, x.par, x.ev, x.eng, x.gen, mc, nv, o, shift), crun)
                                               : complexCFmain(requestFor(crun, x.par, x.ev, x.eng, x.gen, mc, nv, o, shift), crun);
        EXPECT_FALSE(ok);
        // An ASSERT, because the lines below index the first box and may not run on an empty list.
        ASSERT_EQ(prompts.script.shown().size(), 2u);
        EXPECT_EQ(prompts.script.shown()[0].buttons, platform::Buttons::RetryCancel);
        EXPECT_NE(prompts.script.shown()[0].text.find("later"), std::string::npos);
        EXPECT_TRUE(leftovers().empty());
    }
}

TEST(RequestCheck, TwoOutputsWithOneNameAreRefused) {
    rundriver::RunRequest r;
    r.parfile = "a.par";
    r.genfile = "a.gen";
    // This name and "./A.EV" both come down to a.ev once the dots are resolved and the letter case
    // is ignored.
    r.evfile = "out/../a.ev";
    r.engfile = "./A.EV";
    EXPECT_NE(rundriver::validateRequest(r).find("are one file"), std::string::npos);
    // "nul:" is the exception to the rule: first two and then all three outputs share it, and the
    // request is still accepted.
    r.engfile = "nul:";
    r.genfile = "nul:";
    EXPECT_EQ(rundriver::validateRequest(r), "");
    r.evfile = "nul:";
    EXPECT_EQ(rundriver::validateRequest(r), "");
}

TEST_F(RunOutputsTest, AFolderAsTheParameterFileOrAnOutputIsSaidOnceWithoutRetry) {
    struct Case {
        const char* what;
        std::function<void(Paths&)> set;
        // The box must offer exactly these: OK alone where asking again cannot change the outcome,
        // Retry and Cancel where it can.
        platform::Buttons buttons;
    };
    const std::vector<Case> cases = {
        {"par is a folder", [](Paths& x) { x.par = fs::path(x.par).parent_path().string(); }, platform::Buttons::OK},
        {"gen is a folder", [](Paths& x) { fs::create_directory(x.gen); }, platform::Buttons::OK},
        {"ev is a folder", [](Paths& x) { fs::create_directory(x.ev); }, platform::Buttons::OK},
        // A missing folder can be made while the box is open: Retry can help there.
        {"ev in a missing folder", [&](Paths& x) { x.ev = dir.file("none/t.ev"); }, platform::Buttons::RetryCancel},
    };
    for (Program which : {Program::Real, Program::Complex}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(nameOf(which)) + ": " + c.what);
            Paths x = paths();
            // Written at the usual path before set() runs, and run() is told not to write it,
            // because in the first case x.par is a folder by then.
            realcftest::writePar(paths().par, f2());
            c.set(x);
            cancelRetry = true;
            EXPECT_FALSE(run(which, f2(), x, false));
            cancelRetry = false;
            ASSERT_EQ(prompts.script.shown().size(), 1u) << shownText();
            EXPECT_EQ(prompts.script.shown()[0].buttons, c.buttons) << shownText();
            // Removes only what is a folder, so the names t.gen and t.ev are free for the next
            // case, which may create one of them itself.
            for (const char* e : {"t.gen", "t.ev"})
                if (fs::is_directory(dir.file(e))) fs::remove(dir.file(e));
        }
    }
}

TEST(RequestCheck, AnOutputThatIsTheParameterFileIsRefusedWithAReasonThatFits) {
    rundriver::RunRequest r;
    r.genfile = "nul:";
    r.engfile = "nul:";
    r.parfile = "/x/a.par";
    // Here the parameter file already has the extension .par, so the advice is only to rename the
    // output.
    r.evfile = "/x/a.par";
    EXPECT_EQ(rundriver::validateRequest(r),
              "The output file /x/a.par is the parameter file itself: the run would overwrite it. Give the output "
              "another name.");
    // With another extension the message also suggests .par for the parameter file. The output
    // differs from it in letter case alone and is still refused, and the message shows the
    // output's name as it was given, /x/A.DAT.
    r.parfile = "/x/a.dat";
    r.evfile = "/x/A.DAT";
    EXPECT_EQ(rundriver::validateRequest(r),
              "The output file /x/A.DAT is the parameter file itself: the run would overwrite it. Give the output "
              "another name, or the parameter file the extension .par.");
}
