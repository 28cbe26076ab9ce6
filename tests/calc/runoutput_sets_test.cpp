// The .gen/.ev/.eng beside a parameter file stay one set of one run: the calculations of a fit
// (its set-up run, its steps, the recalculations of the windows) leave the last full run's files
// as they were; two instances running one parameter file at once both complete and leave one
// run's set; an output name asked for by a program is refused when it is the parameter file;
// a set whose files name different runs is recognised.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include "calc/realcf_main.h"
#include "calc/complexcf.h"
#include "calc/rundriver.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "core/workers.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/runfiles.h"
#include "support/restore.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

// Runs calculations in a scratch folder and compares the bytes, names and run ids of the output
// files before and after. The fixture writes the tables and a parameter file, drive() puts the
// step and calculation code on the shared CalcRun and calls the run driver, and files() and
// names() read back what is on disk. The CalcRun lives through a whole test, so a fit step works
// on what the earlier calls left and the order of the calls matters. Prompts are scripted and the
// log book is kept in memory, which lets a test type a file name and read the refusal. The
// RunIdLines tests calculate nothing and check how run ids and file names are read.
struct Files {
    std::string gen, ev, eng;
    // Compares the three strings byte for byte, so a file written again with the same numbers
    // under another run id counts as changed.
    bool operator==(const Files&) const = default;
};

// GoogleTest builds a new fixture object for each test, so the CalcRun and the prompts start
// afresh there; within one test they carry over from one drive() to the next.
class RunOutputSets : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        fref::writeFixtureTables(2, dir.rme().string());
        par = writePar(dir.file("ndlaf3.par"), f2FitSet());
    }
    // The run driver as the menus and windows call it.
    rundriver::RunStatus drive(Int16 step, Int16 code, Int16 ntype) {
        crun.fitStep = step;
        crun.icalctype = code;
        // The request stays empty and only the parameter file is named, so the driver picks the
        // output names itself: the tests expect ndlaf3.* from a crystal-field run and ndlaf3_fi.*
        // from a free-ion run.
        RunInputs in;
        in.parfile = par;
        return rundriver::runtarquel(crun, ntype, RunRequest{}, in, hooks);
    }
    Files files(const std::string& stem = "ndlaf3") const {
        return {readFile(dir.file(stem + ".gen")), readFile(dir.file(stem + ".ev")), readFile(dir.file(stem + ".eng"))};
    }
    // Lists everything in the folder but the RME tables, so a temporary left behind shows as an
    // extra name and a lost output as a missing one.
    std::set<std::string> names() const {
        std::set<std::string> n;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.path().filename() != "RME") n.insert(e.path().filename().string());
        return n;
    }
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    std::string par;
    rundriver::DriverHooks hooks;
};

}  // namespace

// Each road begins with one plain run, and after every later command the three files must be the
// same bytes and the folder must hold the same names. The CalcRun is not reset between roads, so
// each road also starts from the state the one before it left.
TEST_F(RunOutputSets, TheCalculationsOfAFitLeaveTheLastFullRunsFilesAsTheyWere) {
    struct Command {
        const char* what;
        // The three arguments of drive(). Step 0 alone does not mark a full run: code 0 at step 0
        // is the plain real calculation, while code 10 at step 0 is the set-up run of a fit and
        // must not write the files.
        Int16 step, code, ntype;
        // Goes to storeaddprops before the command runs; a row that leaves it out gets 0, and -1
        // asks for the additional properties.
        Int16 storeAdditional = 0;
    };
    // The roads of the fit commands, each in the order the windows take it.
    struct Road {
        const char* what;
        std::vector<Command> commands;
        bool complexField = false;
    };
    // Differential evolution takes fit step 1 before its set-up run at step 999, so its first step
    // directly follows the plain run. The last road keeps the plain code 0 and differs from a full
    // run only in its step, 1 or 9999 instead of 0; that alone has to keep the files untouched.
    const std::vector<Road> roads = {
        {"real crystal-field fit",
         {{"Run > Fitting > Fit Real CF (set-up run)", 0, 10, 0},
          {"first Run: fit step 1", 1, 10, 0},
          {"first Run: fit step 2", 2, 10, 0},
          {"Run: fit step 3", 3, 10, 0},
          {"Ultimate Fit: fit step 4", 4, 10, 0},
          {"Update Energies: recalculation", 9999, 10, 0},
          {"scaled step on energies and g-factors", 5, 50, 0}}},
        {"the same with Store additional properties",
         {{"set-up run", 0, 10, 0, -1}, {"fit step 1", 1, 10, 0, -1}, {"fit step 2", 2, 10, 0, -1},
          {"recalculation", 9999, 10, 0, -1}}},
        {"complex crystal-field fit",
         {{"Run > Fitting > Fit Complex CF (set-up run)", 0, 11, 1},
          {"parameter rows of the set-up run", 1, 1, 1},
          {"fit step 1", 1, 11, 1},
          {"fit step 2", 2, 11, 1},
          {"fit step 3", 3, 11, 1},
          {"recalculation", 9999, 11, 1}},
         true},
        {"differential evolution",
         {{"fit step 1", 1, 20, 0}, {"set-up run", 999, 20, 0}, {"trial", 9999, 20, 0}}},
        {"state properties window after a plain run",
         {{"Refresh: fit step 1", 1, 0, 0}, {"Refresh: recalculation", 9999, 0, 0}}},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        // The last full run: a plain calculation writes the set.
        writePar(par, f2FitSet(road.complexField));
        // The plain real run is code 0 with ntype 0 and the plain complex run is code 1 with ntype
        // 1, so one number serves for both arguments.
        const Int16 kind = road.complexField ? 1 : 0;
        ASSERT_EQ(drive(0, kind, kind), rundriver::RunStatus::Completed) << book.book.text();
        const Files last = files();
        // Two empty sets would compare equal, so the files must hold something before the
        // comparisons below can prove anything.
        ASSERT_FALSE(last.ev.empty());
        ASSERT_FALSE(last.eng.empty());
        const std::string id = runIdOfFile(dir.file("ndlaf3.gen"));
        for (const Command& c : road.commands) {
            SCOPED_TRACE(c.what);
            crun.inputs.storeaddprops = c.storeAdditional;
            // Cleared before each command, so the message looked for below has to come from this
            // command and not from an earlier one.
            book.book.clear();
            EXPECT_EQ(drive(c.step, c.code, c.ntype), rundriver::RunStatus::Completed)
                << book.book.text() << (prompts.script.shown().empty() ? "" : prompts.script.shown().back().text);
            EXPECT_TRUE(files() == last) << "an output of the last full run was rewritten";
            EXPECT_EQ(names(), (std::set<std::string>{"ndlaf3.par", "ndlaf3.gen", "ndlaf3.ev", "ndlaf3.eng"}));
            // Only the set-up runs at step 0 are checked for the message naming the kept files;
            // the set-up run of differential evolution has step 999 and is not.
            if (c.step == 0) {
                EXPECT_NE(book.book.text().find("The calculations of the fit leave the files of the last full "
                                                "calculation (" + dir.file("ndlaf3.gen")),
                          std::string::npos)
                    << book.book.text();
            }
        }
        // The road with additional properties ends with -1 here; without the reset the plain run
        // of the next road would inherit it.
        crun.inputs.storeaddprops = 0;
        EXPECT_EQ(runIdOfFile(dir.file("ndlaf3.ev")), id);
        EXPECT_EQ(runIdOfFile(dir.file("ndlaf3.eng")), id);
    }
}

// The full run and the fit both have step 0 and ntype 5, so only the code, 5 against 15, tells
// them apart.
TEST_F(RunOutputSets, AFreeIonFitLeavesTheLastFreeIonRunsFilesAsTheyWere) {
    ASSERT_EQ(drive(0, 5, 5), rundriver::RunStatus::Completed) << book.book.text();
    const Files last = files("ndlaf3_fi");
    ASSERT_FALSE(last.eng.empty());
    crun.inputs.storeaddprops = -1;  // as the free-ion fit command sets it
    EXPECT_EQ(drive(0, 15, 5), rundriver::RunStatus::Completed) << book.book.text();
    EXPECT_TRUE(files("ndlaf3_fi") == last);
    EXPECT_EQ(names(), (std::set<std::string>{"ndlaf3.par", "ndlaf3_fi.gen", "ndlaf3_fi.ev", "ndlaf3_fi.eng"}));
    // A full plain run replaces them, as one set.
    ParFile changed = f2FitSet();
    changed.major[4] = 800;
    writePar(par, changed);
    ASSERT_EQ(drive(0, 5, 5), rundriver::RunStatus::Completed);
    const Files now = files("ndlaf3_fi");
    // The replacement is checked in two ways: the energies file is no longer the old one, and all
    // three files carry one id, so a new file beside two old ones would fail.
    EXPECT_NE(now.eng, last.eng);
    const std::string id = runIdOfFile(dir.file("ndlaf3_fi.gen"));
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(runIdOfFile(dir.file("ndlaf3_fi.ev")), id);
    EXPECT_EQ(runIdOfFile(dir.file("ndlaf3_fi.eng")), id);
}

// After the fork each process has its own copy of the CalcRun, the log book and the prompts. What
// the two still share is the folder on disk, which is where their runs can get in each other's
// way.
TEST_F(RunOutputSets, TwoInstancesRunningOneParameterFileAtOnceBothComplete) {
    // Each instance a process of its own, each running the file repeatedly; solver threads
    // are not carried over a fork, so both run on one.
    const testsupport::RestoreSetting<int> keptThreads{requestedSolverThreads, setSolverThreads};
    setSolverThreads(1);
    // The child hands its number of failed runs back as its exit status, which keeps only eight
    // bits: 40 failures arrive as 40, but 256 would arrive as 0. Keep this number below 256.
    constexpr int kRuns = 40;
    const auto runRepeatedly = [&] {
        int failed = 0;
        for (int i = 0; i < kRuns; ++i) {
            // The names go in as parameter file, .ev, .eng, .gen, which is not the order of the
            // members of Files.
            rundriver::RunRequest r{par, dir.file("ndlaf3.ev"), dir.file("ndlaf3.eng"), dir.file("ndlaf3.gen"),
                                    "0.002", "0", "/cf", 0.0};
            crun.fitStep = 0;
            crun.icalctype = 0;
            if (rundriver::startCalculation(crun, rundriver::CalcKind::RealCF, r) != rundriver::RunStatus::Completed)
                ++failed;
        }
        return failed;
    };
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // _exit() ends the child at once, so the fixture's teardown and the GoogleTest report happen
    // in the parent alone and the child does not go on to the remaining tests.
    if (other == 0) ::_exit(runRepeatedly());
    // The parent does its own runs before it waits. Waiting first would put the two series one
    // after the other, and no two runs would overlap.
    const int failedHere = runRepeatedly();
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // The exit status has a meaning only if the child ended by exiting; one killed by a signal
    // stops the test here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "runs failed in the other instance";
    EXPECT_EQ(failedHere, 0) << book.book.text().substr(0, 2000) << "\n" << prompts.script.shown().size();
    // The files are the last completed run's, as one set, and no temporary is left.
    EXPECT_EQ(names(), (std::set<std::string>{"ndlaf3.par", "ndlaf3.gen", "ndlaf3.ev", "ndlaf3.eng"}));
    // Which process finishes last is open, so no particular id is expected, only one that is not
    // empty and is the same in all three files.
    const std::string id = runIdOfFile(dir.file("ndlaf3.gen"));
    EXPECT_FALSE(id.empty());
    EXPECT_EQ(runIdOfFile(dir.file("ndlaf3.ev")), id);
    EXPECT_EQ(runIdOfFile(dir.file("ndlaf3.eng")), id);
}

// An output name left empty makes the program ask for it, and the scripted answer is then the
// parameter file's own path. The check therefore has to cover names typed in during the run as
// well as those given at its start.
TEST_F(RunOutputSets, AnAskedOutputNameThatIsTheParameterFileIsRefused) {
    enum class Program { Real, Complex, Driver };
    struct Case {
        const char* what;
        Program program;
        const char* emptyOutput;  // "gen", "ev" or "eng": the name the program asks for
        std::function<std::string(const std::string&)> answer;  // the name typed, from the parameter path
    };
    const auto same = [](const std::string& p) { return p; };
    // Names the same file in another way: /x/ndlaf3.par becomes /x/./NDLAF3.PAR. Comparing the two
    // strings as they stand would miss it; the dot has to be resolved and the letter case ignored.
    const auto spelt = [](const std::string& p) {
        fs::path q(p);
        return (q.parent_path() / "." / "NDLAF3.PAR").string();
    };
    const std::vector<Case> cases = {
        {"real: general output", Program::Real, "gen", same},
        {"real: state vectors", Program::Real, "ev", same},
        {"real: energies", Program::Real, "eng", same},
        {"real: energies, spelt apart", Program::Real, "eng", spelt},
        {"complex: general output", Program::Complex, "gen", same},
        {"complex: state vectors", Program::Complex, "ev", same},
        {"complex: energies", Program::Complex, "eng", same},
        {"driver: state vectors", Program::Driver, "ev", same},
        {"driver: energies, spelt apart", Program::Driver, "eng", spelt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writePar(par, f2FitSet(c.program == Program::Complex));
        const std::string before = readFile(par);
        std::string gen = dir.file("ndlaf3.gen"), ev = dir.file("ndlaf3.ev"), eng = dir.file("ndlaf3.eng");
        // A reference to one of the three strings, so clearing it empties the very variable that
        // is passed to the program below.
        std::string& asked = std::string(c.emptyOutput) == "gen" ? gen : std::string(c.emptyOutput) == "ev" ? ev : eng;
        asked.clear();
        // Drops the answers and boxes of the case before, so the answer pushed next is the first
        // one taken and the text collected below belongs to this case.
        prompts.script.clear();
        prompts.script.pushInput(c.answer(par));
        book.book.clear();
        crun.fitStep = 0;
        crun.icalctype = c.program == Program::Complex ? 1 : 0;
        std::string p = par, mc = "0.002", nv = "0", options = c.program == Program::Complex ? "" : "/cf";
        double shift = 0;
        bool ok = false;
        if (c.program == Program::Real) {
            ok = realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, options, shift), crun);
        } else if (c.program == Program::Complex) {
            ok = complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, options, shift), crun);
        } else {
            rundriver::RunRequest r{p, ev, eng, gen, mc, nv, options, 0.0};
            ok = rundriver::startCalculation(crun, rundriver::CalcKind::RealCF, r) == rundriver::RunStatus::Completed;
        }
        EXPECT_FALSE(ok);
        EXPECT_EQ(readFile(par), before) << "the parameter file was overwritten";
        std::string shown;
        for (const auto& s : prompts.script.shown()) shown += s.text + "\n";
        EXPECT_NE(shown.find("is the parameter file itself: the run would overwrite it"), std::string::npos) << shown;
        EXPECT_EQ(book.book.text().find("Work Completed"), std::string::npos);
        // The other two outputs had good names, but the refused run may not leave them, or a
        // temporary, in the folder either.
        for (const std::string& n : names())
            if (n != "ndlaf3.par") ADD_FAILURE() << "left behind: " << n;
    }
}

TEST_F(RunOutputSets, TheRecalculationsEnergyNameAskedForIsCheckedToo) {
    // A recalculation under a plain code asks for an empty energy name.
    for (bool complexProgram : {false, true}) {
        SCOPED_TRACE(complexProgram ? "complex" : "real");
        writePar(par, f2FitSet(complexProgram));
        const std::string before = readFile(par);
        ASSERT_EQ(drive(0, complexProgram ? 1 : 0, complexProgram ? 1 : 0), rundriver::RunStatus::Completed);
        // names() returns a finished set, so files can be removed in the loop without disturbing a
        // walk through the folder.
        for (const auto& n : names())
            if (n != "ndlaf3.par") fs::remove(dir.file(n));
        // All three outputs start as "nul:", so the fit step has no empty name to ask for; only
        // the energy name is emptied, before the second call.
        std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0",
                    o = complexProgram ? "" : "/cf";
        double shift = 0;
        crun.icalctype = complexProgram ? 1 : 0;
        // Captures by reference, so the second call sees the emptied energy name and the new step.
        const auto call = [&] {
            return complexProgram ? complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, o, shift), crun)
                                  : realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, o, shift), crun);
        };
        // The state window's refresh: fit step 1, then the recalculation.
        crun.fitStep = 1;
        ASSERT_TRUE(call());
        prompts.script.clear();
        prompts.script.pushInput(par);
        crun.fitStep = 9999;
        eng.clear();
        EXPECT_FALSE(call());
        EXPECT_EQ(readFile(par), before);
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_NE(prompts.script.shown().back().text.find("is the parameter file itself: the run would overwrite it"), std::string::npos);
    }
}

TEST(RunIdLines, ASetOfOutputsOfDifferentRunsIsRecognised) {
    ScratchFolder dir;
    const std::string gen = dir.file("x.gen"), ev = dir.file("x.ev"), eng = dir.file("x.eng");
    const auto write = [](const std::string& path, const std::string& id) {
        std::ofstream f(path, std::ios::binary);
        // An empty id leaves the line out and the title comes first, the form of a file from
        // before run ids.
        if (!id.empty()) f << runIdLine(id) << "\r\n";
        f << "\"title in x.par\"\r\n";
    };
    const std::string a = "2026-01-02 03:04:05.000006 UTC, process 42";
    const std::string b = "2026-01-02 03:09:00.123456 UTC, process 43";
    struct Case {
        const char* what;
        std::string genId, evId, engId;
        bool writeEng;
        std::vector<std::string> said;  // every piece in the message; nothing said when empty
    };
    // One differing id is enough for a message, and a file without an id beside one with an id
    // counts as mixed. Three files without ids do not, and neither does a set whose .eng is
    // missing.
    const std::vector<Case> cases = {
        {"one run", a, a, a, true, {}},
        {"files of an older version", "", "", "", true, {}},
        {"one run, no energy file", a, a, "", false, {}},
        {"a new .ev beside the old .gen and .eng", b, a, b, true,
         {"not of one run", gen + " and " + eng + " are of the run " + b, ev + " is of the run " + a,
          "Run the calculation again"}},
        {"a new .eng beside files of an older version", "", "", a, true,
         {gen + " and " + ev + " names no run", eng + " is of the run " + a}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The file of an earlier case would otherwise still be there for the case that writes no
        // .eng.
        fs::remove(eng);
        write(gen, c.genId);
        write(ev, c.evId);
        if (c.writeEng) write(eng, c.engId);
        EXPECT_EQ(runIdOfFile(gen), c.genId);
        const std::string said = mixedRunOutputsProblem(runOutputSet(ev));
        // The loop below checks nothing when the list is empty, so silence needs a comparison of
        // its own.
        if (c.said.empty()) {
            EXPECT_EQ(said, "");
        }
        for (const std::string& piece : c.said) EXPECT_NE(said.find(piece), std::string::npos) << said;
    }
}

// The extension is recognised in either letter case and the answer uses the lower-case ones, in
// the order .gen, .ev, .eng. Another extension, a longer one such as .engx, or a name without a
// dot gives an empty list.
TEST(RunIdLines, TheSetOfAnOutputIsItsNameWithTheThreeExtensions) {
    EXPECT_EQ(runOutputSet("/d/er.EV"), (std::vector<std::string>{"/d/er.gen", "/d/er.ev", "/d/er.eng"}));
    EXPECT_EQ(runOutputSet("/d/er_fi.gen"),
              (std::vector<std::string>{"/d/er_fi.gen", "/d/er_fi.ev", "/d/er_fi.eng"}));
    EXPECT_TRUE(runOutputSet("/d/er.par").empty());
    EXPECT_TRUE(runOutputSet("/d/er.engx").empty());
    EXPECT_TRUE(runOutputSet("/d/eng").empty());
}

// A fit set up before any full run of its file names no files it would leave as they were: none
// exists, and none is written.
TEST_F(RunOutputSets, AFitBeforeAnyFullRunNamesNoFilesItLeaves) {
    ASSERT_EQ(drive(0, 10, 0), rundriver::RunStatus::Completed) << book.book.text();
    // This must stay a piece of the message the first test looks for. If the wording changed only
    // there, the search for its absence would pass without proving anything.
    EXPECT_EQ(book.book.text().find("leave the files of the last full calculation"), std::string::npos)
        << book.book.text();
    EXPECT_EQ(names(), (std::set<std::string>{"ndlaf3.par"}));
}
