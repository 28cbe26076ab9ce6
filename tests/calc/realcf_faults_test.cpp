// Failures and odd parameter files: every failure ends the run with a status the caller sees,
// the parameter set is indexed by slot, nothing of an earlier run leaks into the next.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

struct Outcome {
    bool ok;
    std::string log;
};

// Google Test builds this fixture anew for each test, so tables, prompts, log book and `crun`
// never pass from one test to another. Within a test, successive runs share the same `crun` on
// purpose: whatever a run leaves behind in it would show up in the checks of the next one.
class RealCFFaults : public ::testing::Test {
protected:
    CalcRun crun;
    // The f^1 and f^2 table sets go into the same RME folder; their file names carry N, so neither
    // overwrites the other.
    void SetUp() override {
        fref::writeFixtureTables(1, dir.rme().string());
        fref::writeFixtureTables(2, dir.rme().string());
    }
    // Writes `p` over t.par and runs the real program on it, returning its success flag. The
    // energy and state-vector outputs go to the null device, so tests read the results from
    // `crun`, which holds them only until the next run. A test that needs the general output
    // passes a file path as `gen`.
    bool run(const ParFile& p, std::string options = "/cf", double shift = 0, std::string nv = "0",
             std::string gen = "nul:") {
        std::string par = writePar(dir.file("t.par"), p), ev = "nul:", eng = "nul:", mc = "0.002";
        crun.fitStep = 0;
        crun.icalctype = 0;
        return realCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, options, shift), crun);
    }
    // Looks for a part of the text in every prompt recorded so far, not just the last one. A test
    // with several runs must clear the script before each, or a message of an earlier run
    // satisfies the check.
    bool shown(const std::string& text) const {
        for (const auto& s : prompts.script.shown())
            if (s.text.find(text) != std::string::npos) return true;
        return false;
    }
    // The f^2 parameter set that the tests vary. `major` is used from index 1: F^2, F^4, F^6, then
    // zeta at index 4. No crystal-field rows are added here; tests that need them fill `cfLines`.
    static ParFile f2(double zeta = 750) {
        ParFile p;
        p.N = 2;
        p.fold = 2;
        p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = zeta;
        return p;
    }
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
};

}  // namespace

TEST_F(RealCFFaults, RefusalsEndTheRunWithAFailureStatus) {
    // Each case changes one property of a set that otherwise runs, so the refusal can only come
    // from that property. N = 0 and N = 14 lie just outside the accepted 1 to 13.
    struct Case { const char* what; ParFile p; const char* message; };
    ParFile n14 = f2(); n14.N = 14;
    ParFile n0 = f2(); n0.N = 0;
    ParFile fold0 = f2(); fold0.fold = 0;
    ParFile form3 = f2(); form3.formCode = 3;
    ParFile unknown = f2(); unknown.allOthers = false; unknown.others = {{"Delta", "3"}};
    for (const Case& c : {Case{"N = 14", n14, "wrong no. of e- !!!"}, Case{"N = 0", n0, "wrong no. of e- !!!"},
                          Case{"fold 0", fold0, "fold of the rotational site-symmetry must be at least 1"},
                          Case{"form 3", form3, "Incorrect Slater paramter type!!"},
                          Case{"unknown name", unknown, "Invalid Other Free-ion Parameter name: Delta"}}) {
        // Both records are cleared per case, so that neither the message nor the log text of the
        // case before can decide this one.
        prompts.script.clear();
        book.book.clear();
        EXPECT_FALSE(run(c.p)) << c.what;
        EXPECT_TRUE(shown(c.message)) << c.what;
        EXPECT_EQ(book.book.text().find("Work Completed"), std::string::npos) << c.what;
    }
    // A refused run leaves no general output behind; the next run writes it.
    ParFile ok = f2();
    std::string gen = dir.file("t.gen");
    // The refused run must come first: both runs name the same file, and after the sound run its
    // existence would prove nothing.
    EXPECT_FALSE(run(n14, "/cf", 0, "0", gen));
    EXPECT_FALSE(fs::exists(gen));
    EXPECT_TRUE(run(ok, "/cf", 0, "0", gen));
    EXPECT_TRUE(fs::exists(gen));
}

TEST_F(RealCFFaults, MissingTableFailsInsteadOfRunningOnZeros) {
    fs::remove(dir.rme() / "f2rmu4.val");
    // The answer has to be queued before the run, because the prompt is served from the script
    // while `realCFmain` is still working.
    prompts.script.pushInput(std::nullopt);  // the prompt for the table is cancelled
    EXPECT_FALSE(run(f2()));
    // An assertion rather than an expectation, since `front()` on an empty list is undefined.
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_TRUE(prompts.script.shown().front().isInput);
    EXPECT_EQ(prompts.script.shown().front().text, "GIVE FILE NAME FOR U(4) RME from ");
    EXPECT_EQ(book.book.text().find("Work Completed"), std::string::npos);
}

TEST_F(RealCFFaults, AFaultRetryCannotMendIsShownOnceAndEndsTheRun) {
    ParFile p = f2();
    p.cfLines = {"2  0  300"};
    // The word "many" stands where the other runs pass "0". The parameter file itself is sound, so
    // the one message expected below comes from this argument.
    EXPECT_FALSE(run(p, "/cf", 0, "many"));
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown().back().title, "Error in real CF main program");
    EXPECT_EQ(prompts.script.shown().back().buttons, platform::Buttons::OK);
}

TEST_F(RealCFFaults, FewerOtherParametersRunWithTheMissingOnesAtZeroBySlot) {
    ParFile full = f2();
    full.others = {{"Alpha", "21"}, {"Gamma", "1400"}, {"Beta", "-700"}};
    ASSERT_TRUE(run(full)) << book.book.text();
    // The energies are copied out because the second run overwrites `crun.levelrecords`.
    std::vector<double> e15;
    for (int i = 1; i <= crun.nstates(); ++i) e15.push_back(crun.levelrecords(i).energy);
    ParFile few = f2();
    few.allOthers = false;
    // The three lines stand in another order than in the full set, and one name is in lower case.
    // Gamma is the first line yet must land in slot 3, and alpha is the second yet must land in
    // slot 1; storing by line position would swap their values and move the levels.
    few.others = {{"Gamma", "1400(12)"}, {"alpha", "21"}, {"Beta", "-700"}};
    ASSERT_TRUE(run(few)) << book.book.text();
    EXPECT_EQ(crun.nFIP, 20);
    EXPECT_EQ(crun.fiOpJ.ubound(1), 23);
    EXPECT_DOUBLE_EQ(crun.parvalues(6), 21);    // ALPHA row
    EXPECT_DOUBLE_EQ(crun.parvalues(7), -700);  // BETA row
    EXPECT_DOUBLE_EQ(crun.parvalues(8), 1400);  // GAMMA row
    // The figure in parentheses of "1400(12)" is the uncertainty: the value stays 1400 and 12 goes
    // to the error array.
    EXPECT_DOUBLE_EQ(crun.parerrors(8), 12);
    EXPECT_EQ(crun.otherfipnames(1), "alpha");
    EXPECT_EQ(crun.otherfipnames(3), "Gamma");
    ASSERT_EQ(static_cast<std::size_t>(crun.nstates()), e15.size());
    // Level records count from 1 and the vector from 0, hence the offset. The size assertion above
    // keeps the index inside `e15`.
    for (int i = 1; i <= crun.nstates(); ++i) EXPECT_NEAR(crun.levelrecords(i).energy, e15[i - 1], 1e-9);
}

TEST_F(RealCFFaults, FileEndingAfterTheFreeIonPartRunsAsFreeIonWithNothingLeftOver) {
    ParFile cf = f2();
    cf.cfLines = {"2  0  300", "2  2  100  40"};
    ASSERT_TRUE(run(cf));
    // One term for B20 and two for B22, whose row has a real part of 100 and an imaginary part of
    // 40.
    EXPECT_EQ(crun.ncfterms, 3);
    ParFile early = f2();
    early.endAfterOthers = true;
    ASSERT_TRUE(run(early)) << book.book.text();
    // The run before left three terms in the same `crun`, so a zero here shows that they were
    // reset, not merely never set.
    EXPECT_EQ(crun.ncfterms, 0);
    EXPECT_EQ(crun.ncfmatterms, 0);
    EXPECT_EQ(crun.nstates(), crun.nJmultiplets);
    // The J multiplets of f^2: three each from 3P, 3F and 3H, and one each from 1S, 1D, 1G and 1I,
    // so 9 + 4 = 13. Without a field each multiplet is one state.
    EXPECT_EQ(crun.nstates(), 13);
    for (int i = 1; i <= crun.nstates(); ++i) EXPECT_EQ(crun.levelrecords(i).mu.find_first_not_of(' '), std::string::npos);
}

TEST_F(RealCFFaults, ImaginaryPartOfQZeroIsRejectedAndValueWordsAreChecked) {
    ParFile p = f2();
    p.others = {{"Alpha", "abc"}};
    // Both rows carry a fourth word, an imaginary part. For q = 0 it is dropped with a note in the
    // log book and the run goes on; for q = 4 it is kept as a term of its own.
    p.cfLines = {"2  0  300  50", "4  4  120  35"};
    // A value word that is no number refuses the file; it never runs as 0.
    EXPECT_FALSE(run(p));
    EXPECT_TRUE(shown("line 13, Alpha: \"abc\" is not a number"));
    p.others = {{"Alpha", "0"}};
    ASSERT_TRUE(run(p)) << book.book.text();
    // Counts rows, while `ncfterms` counts real and imaginary parts separately, so two rows give
    // three terms.
    EXPECT_EQ(crun.ncfmatterms, 2);
    EXPECT_EQ(crun.ncfterms, 3);  // B20, B44 real part, B44 imaginary part
    EXPECT_EQ(crun.CFparams(1).iimag, 0);
    EXPECT_EQ(crun.CFparams(2).iimag, -1);
    EXPECT_NE(book.book.text().find("imaginary part of B20 is rejected"), std::string::npos);
    EXPECT_DOUBLE_EQ(crun.otherfip(1), 0.0);
}

TEST_F(RealCFFaults, ZeroCrystalFieldRowsStillDiagonaliseTheFreeIon) {
    ParFile p = f2();
    p.cfLines = {"2  -2  100"};  // announced, but no stored parameter line
    ASSERT_TRUE(run(p)) << book.book.text();
    // All determinants of f^2: 14 x 13 / 2 = 91, the same as the sum of 2J+1 over its 13
    // multiplets.
    EXPECT_EQ(crun.nstates(), 91);
    // The crystal-field run without a field gives the free-ion levels, each 2J+1 fold.
    ParFile fi = f2();
    ASSERT_TRUE(run(fi, "/fi"));
    // Energy and degeneracy 2J+1 of each free-ion level, kept here because the next run replaces
    // the records. A level with J = 4 is stored with 9.
    std::vector<std::pair<double, int>> levels;
    for (int i = 1; i <= crun.nstates(); ++i)
        levels.push_back({crun.levelrecords(i).energy, static_cast<int>(2 * crun.levelrecords(i).comps[1].J + 1)});
    ASSERT_TRUE(run(p));
    // `s` runs on across the levels and is not reset: a first level with J = 4 is compared with
    // states 1 to 9, and the next level starts at state 10. This relies on both runs listing their
    // states in the same energy order.
    int s = 1;
    for (auto& [e, deg] : levels)
        for (int k = 0; k < deg; ++k, ++s) EXPECT_NEAR(crun.levelrecords(s).energy, e, 1e-6);
}

TEST_F(RealCFFaults, NegativeGroundShiftPutsTheGroundLevelAtTheShift) {
    ASSERT_TRUE(run(f2(), "/fi", -10.0));
    // The lowest energy is searched for, so the test does not depend on the order of the records.
    double emin = crun.levelrecords(1).energy;
    for (int i = 1; i <= crun.nstates(); ++i) emin = std::min(emin, crun.levelrecords(i).energy);
    // The reference energy is the lowest energy minus the shift: for -10 it lies 10 above the
    // ground level, which then stands at -10 relative to it. The second run, with +25, is checked
    // against the same `emin`, so the stored energies must not depend on the shift.
    EXPECT_NEAR(crun.eref, emin + 10.0, 1e-9);
    ASSERT_TRUE(run(f2(), "/fi", 25.0));
    EXPECT_NEAR(crun.eref, emin - 25.0, 1e-9);
}

TEST_F(RealCFFaults, FormCodeIsReadModuloTen) {
    ParFile p = f2();
    p.formCode = 12;  // F^k
    ASSERT_TRUE(run(p, "/fi"));
    // The code is kept as written, 12; only its last digit, 2, selects the form.
    EXPECT_EQ(crun.islatertype, 12);
    // The distance from the first to the last level is compared, so an offset common to all levels
    // would not matter.
    double e12 = crun.levelrecords(crun.nstates()).energy - crun.levelrecords(1).energy;
    ASSERT_TRUE(run(f2(), "/fi"));
    EXPECT_NEAR(crun.levelrecords(crun.nstates()).energy - crun.levelrecords(1).energy, e12, 1e-9);
}

TEST_F(RealCFFaults, StevensParametersAreConvertedToWybourne) {
    ParFile p = f2();
    p.cfCaption = "No. of crystal field parameters in Stevens' convention = ";
    p.cfLines = {"2  0  100", "2  2  100"};
    ASSERT_TRUE(run(p));
    // The factor for k = 2, q = 0 is 2, so 100 becomes 200. For q = 2 it is 2/sqrt(6), and 100
    // becomes 81.6497; the check below expects 81.65, so the converted value must be rounded to
    // two decimals.
    EXPECT_DOUBLE_EQ(crun.CFparams(1).re, 200.0);
    EXPECT_DOUBLE_EQ(crun.CFterms(2).re, 81.65);
}

TEST_F(RealCFFaults, ACountTheRowsDoNotMatchAWrongElectronCountAndNonFiniteValuesAreRefused) {
    const std::vector<std::string> nine = {"2  0  100", "2  2  20", "4  0  30", "4  2  6", "4  4  8",
                                           "6  0  9",   "6  2  1",  "6  4  2",  "6  6  3"};
    // The parameter file of `p` with the crystal-field count `declared` in place of the rows' count.
    auto declaring = [&](ParFile p, int declared) {
        // The declared count is part of the file name because all files of `cases` are written
        // before the first run; with one shared name the later file would replace the earlier.
        const std::string path = writePar(dir.file("declares" + std::to_string(declared) + ".par"), p);
        std::string text = readFile(path);
        // The text to replace is built from the number of rows in `p`, which is the count the
        // fixture wrote. It must be found, as `replace` throws when given the position of a failed
        // search.
        const std::string held = "convention = " + countText(static_cast<int>(p.cfLines.size()));
        text.replace(text.find(held), held.size(), "convention = " + countText(declared));
        std::ofstream(path, std::ios::binary) << text;
        return path;
    };
    ParFile nineRows = f2();
    nineRows.cfLines = nine;
    nineRows.optionLine = "/Eunit=1 ";
    ParFile threeRows = nineRows;
    threeRows.cfLines.resize(3);
    ParFile n15 = f2();
    n15.N = 15;
    struct Case {
        const char* what;
        std::string par;
        const char* message;
    } cases[] = {
        // The crystal-field count stands on line 28 of the fixture's files.
        {"3 declared, 9 held", declaring(nineRows, 3),
         "Line 28 declares 3 crystal-field parameters, but 9 crystal-field rows follow it. The count and the rows must agree."},
        {"9 declared, 3 held", declaring(threeRows, 9),
         "Line 28 declares 9 crystal-field parameters, but only 3 crystal-field rows follow it."},
        {"B22 = nan", [&] {
             ParFile p = nineRows;
             p.cfLines[1] = "2  2  nan";
             return writePar(dir.file("nan.par"), p);
         }(),
         "nan.par, line 30, B22: \"nan\" is not a number"},
        {"Beta = -inf", [&] {
             ParFile p = f2();
             p.allOthers = false;
             p.others = {{"Beta", "-inf"}};
             return writePar(dir.file("inf.par"), p);
         }(),
         "inf.par, line 13, Beta: \"-inf\" is not a number"},
        // Last: the whole message is checked after the loop.
        {"N = 15", writePar(dir.file("n15.par"), n15), "wrong no. of e- !!! Line 10 of "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompts.script.clear();
        book.book.clear();
        // The program is called directly here because `run` would write its own t.par, while these
        // files are already on disk with their altered counts and their names appear in the
        // expected messages.
        std::string par = c.par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
        double shift = 0;
        crun.fitStep = 0;
        crun.icalctype = 0;
        EXPECT_FALSE(realCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, opt, shift), crun));
        EXPECT_TRUE(shown(c.message)) << (prompts.script.shown().empty() ? "no message" : prompts.script.shown().back().text);
        EXPECT_EQ(book.book.text().find("Work Completed"), std::string::npos);
    }
    EXPECT_TRUE(shown("gives 15 electrons; the f shell takes 1 to 13."));
    // The counts agreeing, both files run; so does an ion line without "{...}".
    ParFile plainTitle = nineRows;
    plainTitle.title = "Test ion without features";
    for (const ParFile& p : {nineRows, threeRows, plainTitle}) {
        prompts.script.clear();
        EXPECT_TRUE(run(p)) << (prompts.script.shown().empty() ? "no message" : prompts.script.shown().back().text);
    }
}
