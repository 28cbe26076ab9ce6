// Inputs that used to run to "Work Completed" on a wrong or lost result: rows the MJ blocks
// cannot hold, counts that are not whole numbers, values too large for the Hamiltonian, damaged
// tables. Each ends the run as a failure of both programs and of the run driver, with a message
// naming the line, the parameter or the table, and no result files; the next run works.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_errors.h"
#include "calc/realcf_main.h"
#include "calc/rundriver.h"
#include "calc/runstate.h"
#include "core/inputchecks.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

ParFile f2Set() {
    ParFile p;
    p.N = 2;
    p.fold = 2;
    p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = 750;
    p.cfLines = {"2  0  -220", "2  2  150", "4  0  480", "4  2  -310", "4  4  260", "6  0  -900", "6  6  380"};
    return p;
}

struct Case {
    const char* what;
    std::function<void(ParFile&)> edit;       // changes of the parameter set
    std::function<void(const fs::path&)> damage;  // damage to the RME/ folder
    const char* message;                      // part of the message shown
};

std::vector<Case> cases() {
    auto none = [](const fs::path&) {};
    auto same = [](ParFile&) {};
    auto truncate = [](const char* name, double part) {
        return [name, part](const fs::path& rme) {
            std::string t = readFile((rme / name).string());
            std::ofstream(rme / name, std::ios::binary) << t.substr(0, static_cast<std::size_t>(t.size() * part));
        };
    };
    return {
        {"fold 7 with B22", [](ParFile& p) { p.fold = 7; }, none,
         "t.par, line 30, B22: q = 2 with the fold of symmetry 7 couples different MJ blocks: use a fold that divides q, or fold 1"},
        {"|q| > k", [](ParFile& p) { p.cfLines.push_back("4  7  563"); }, none,
         "t.par, line 36, the component q of B47: |q| = 7 is larger than k = 4: no such operator"},
        {"k = 2.5", [](ParFile& p) { p.cfLines.push_back("2.5  0  10"); }, none,
         "t.par, line 36, the rank k of B2.50: \"2.5\" is not a whole number"},
        {"q = 0x10", [](ParFile& p) { p.cfLines.push_back("6  0x10  10"); }, none,
         "t.par, line 36, the component q of B60x10: \"0x10\" is not a number"},
        {"odd rank", [](ParFile& p) { p.cfLines.push_back("3  2  10"); }, none,
         "t.par, line 36, the rank k of B32: Invalid CF operator Rank = 3: the rank must be 2, 4 or 6"},
        {"F^2 = 1e308", [](ParFile& p) { p.major[1] = 1e308; }, none, "t.par, line 6, F^2: \"1e+308\" lies outside"},
        {"B20 = 1e308", [](ParFile& p) { p.cfLines[0] = "2  0  1e308"; }, none, "t.par, line 29, B20: \"1e308\" lies outside"},
        // Beyond what the input window takes: refused by the same bound.
        {"F^2 = 1e39", [](ParFile& p) { p.major[1] = 1e39; }, none,
         "t.par, line 6, F^2: \"1e+39\" lies outside -3.40282e+38 to 3.40282e+38"},
        {"B40 = 3.5e38", [](ParFile& p) { p.cfLines[2] = "4  0  3.5D38"; }, none,
         "t.par, line 31, B40: \"3.5D38\" lies outside"},
        {"Alpha = 1e999", [](ParFile& p) { p.others = {{"Alpha", "1e999"}}; }, none,
         "t.par, line 13, Alpha: \"1e999\" is not a finite number"},
        {"N = 3.5", [](ParFile& p) { p.N = 3; }, none, "t.par, line 10, number of electrons: \"3.5\" is not a whole number"},
        {"empty V(11) table", same, [](const fs::path& rme) { std::ofstream(rme / "f2rmv11.val"); },
         "f2rmv11.val is damaged: it is empty"},
        {"empty U(2) table", same,
         [](const fs::path& rme) { std::ofstream(rme / "f2rmu2.val", std::ios::binary) << "U2 of f2\r\n"; },
         "f2rmu2.val is damaged: it holds no elements"},
        {"half of U(6)", same, truncate("f2rmu6.val", 0.5), "f2rmu6.val is damaged"},
        {"half of F^4", same, truncate("F2RMF4.VAL", 0.6), "F2RMF4.VAL is damaged"},
        {"row beyond the terms", same,
         [](const fs::path& rme) { std::ofstream(rme / "F2RMF6.VAL", std::ios::app | std::ios::binary) << "8 8 0.5\r\n"; },
         "names a term outside 1..7"},
        {"title lost", same,
         [](const fs::path& rme) {
             std::string t = readFile((rme / "F2RMF2.VAL").string());
             std::ofstream(rme / "F2RMF2.VAL", std::ios::binary) << t.substr(t.find('\n') + 1);
         },
         "its title line is missing"},
    };
}

// The N = 3.5 case is written by hand: the fixture writes whole numbers only.
void applyText(const Case& c, const std::string& par) {
    if (std::string(c.what) != "N = 3.5") return;
    std::string t = readFile(par);
    std::size_t at = t.find("N =3");
    ASSERT_NE(at, std::string::npos);
    t.replace(at, 4, "N = 3.5");
    std::ofstream(par, std::ios::binary) << t;
}

class ReadChecks : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        fs::create_directories(dir.path() / "sound");
        fref::writeFixtureTables(2, (dir.path() / "sound").string());
        writeTables();
    }
    // A sound table set in RME/ (copied from the one written once).
    void writeTables() {
        fs::remove_all(dir.rme());
        fs::copy(dir.path() / "sound", dir.rme());
    }
    // One run of the program `which` (0 real, 1 complex, 2 the run driver with the real program,
    // 3 the run driver with the complex program).
    bool run(int which, const std::string& par) {
        std::string p = par, ev = dir.file("t.ev"), eng = dir.file("t.eng"), gen = dir.file("t.gen");
        const bool complex = which == 1 || which == 3;
        std::string mc = "0.002", nv = "0", opt = complex ? "" : "/cf";
        double shift = 0;
        crun.fitStep = 0;
        crun.icalctype = complex ? 1 : 0;
        if (which == 0) return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
        if (which == 1) return complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
        rundriver::RunRequest r;
        r.parfile = p;
        r.evfile = ev;
        r.engfile = eng;
        r.genfile = gen;
        r.runoptions = opt;
        status = rundriver::failureStatusText(
            rundriver::startCalculation(crun, complex ? rundriver::CalcKind::ComplexCF : rundriver::CalcKind::RealCF, r));
        return status == "Work completed.";
    }
    bool shown(const std::string& text) const {
        for (const auto& s : prompts.script.shown())
            if (s.text.find(text) != std::string::npos) return true;
        return false;
    }
    void removeOutputs() {
        for (const char* e : {"t.ev", "t.eng", "t.gen"}) fs::remove(dir.file(e));
    }
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    std::string status;
};

}  // namespace

TEST_F(ReadChecks, EachFaultEndsBothProgramsAndTheDriverWithAFailureAndNoResults) {
    const char* names[3] = {"real program", "complex program", "run driver"};
    for (const Case& c : cases()) {
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(std::string(c.what) + ", " + names[which]);
            writeTables();
            c.damage(dir.rme());
            ParFile p = f2Set();
            c.edit(p);
            std::string par = writePar(dir.file("t.par"), p);
            applyText(c, par);
            removeOutputs();
            prompts.script.clear();
            book.book.clear();
            status.clear();
            EXPECT_FALSE(run(which, par));
            EXPECT_TRUE(shown(c.message)) << (prompts.script.shown().empty() ? std::string("no message")
                                                                             : prompts.script.shown().back().text);
            EXPECT_EQ(prompts.script.shown().size(), 1u) << "one message, no Retry loop";
            EXPECT_EQ(book.book.text().find("Work Completed"), std::string::npos);
            if (which == 2) {
                EXPECT_EQ(status, "Calculation failed.");
            }
            // No results: no energy file, the state-vector file without a line.
            EXPECT_FALSE(fs::exists(dir.file("t.eng")));
            EXPECT_FALSE(rundriver::fileHasContent(dir.file("t.ev")));
        }
    }
    // The program goes on: the next run of a sound file completes in both programs.
    writeTables();
    std::string par = writePar(dir.file("t.par"), f2Set());
    prompts.script.clear();
    EXPECT_TRUE(run(0, par)) << book.book.text();
    EXPECT_TRUE(run(1, par)) << book.book.text();
    EXPECT_TRUE(run(2, par));
    EXPECT_EQ(status, "Work completed.");
    EXPECT_TRUE(prompts.script.shown().empty());
}

// A refused run of either program, run directly or through the driver, leaves its reason in the
// Log Book in the words of its box, once, so that no reader of the book takes it for a completed
// one (the complex program's book used to end at "General output to ...").
TEST_F(ReadChecks, EveryRefusalOfEitherProgramWritesItsReasonIntoTheLogBookOnce) {
    const char* names[4] = {"real program", "complex program", "run driver, real", "run driver, complex"};
    for (const Case& c : cases()) {
        for (int which = 0; which < 4; ++which) {
            SCOPED_TRACE(std::string(c.what) + ", " + names[which]);
            writeTables();
            c.damage(dir.rme());
            ParFile p = f2Set();
            c.edit(p);
            std::string par = writePar(dir.file("t.par"), p);
            applyText(c, par);
            removeOutputs();
            prompts.script.clear();
            book.book.clear();
            EXPECT_FALSE(run(which, par));
            const std::string text = book.book.text();
            const std::size_t at = text.find("*** Calculation stopped: ");
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_EQ(text.find("*** Calculation stopped: ", at + 1), std::string::npos) << "said once: " << text;
            const std::size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            EXPECT_NE(line.find(c.message), std::string::npos) << line;
        }
    }
}

TEST_F(ReadChecks, RowsTheBlocksHoldAndZeroRowsOfOtherFoldsRun) {
    // A zero B22 in fold 4 couples nothing; negative q rows are the implied partners.
    ParFile p = f2Set();
    p.fold = 4;
    p.cfLines = {"2  0  -220", "2  2  0", "4  4  260", "4  -4  260", "6  0  -900"};
    ASSERT_TRUE(run(0, writePar(dir.file("t.par"), p))) << book.book.text();
    EXPECT_EQ(crun.ncfmatterms, 4);
    // Fold 3 holds q = 3 and 6; fold 1 holds every row.
    p.fold = 3;
    p.cfLines = {"2  0  -220", "4  3  120", "6  6  380", "6  -3  0"};
    EXPECT_TRUE(run(1, writePar(dir.file("t.par"), p))) << book.book.text();
    p.fold = 1;
    p.cfLines = f2Set().cfLines;
    EXPECT_TRUE(run(0, writePar(dir.file("t.par"), p))) << book.book.text();
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(ReadChecks, CountsMustBeWholeNumbersInRange) {
    struct Text { const char* from; const char* to; const char* message; };
    const Text texts[] = {
        {"N =2", "N = 2.5", "t.par, line 10, number of electrons: \"2.5\" is not a whole number"},
        {"N =2", "N = 2-", "t.par, line 10, number of electrons: \"2-\" is not a number"},
        {"n = 2", "n = 0x10", "t.par, line 11, fold of the rotational site-symmetry: \"0x10\" is not a number"},
        {"convention =  7 ", "convention = -1", "t.par, line 28, number of crystal field parameters: \"-1\" lies outside 0 to 32767"},
        {"parameters =  15 ", "parameters =  26 ", "t.par, line 12, number of other free-ion parameters: \"26\" lies outside 0 to 25"},
        {"type =  2 ", "type =  2.0e ", "t.par, line 4, electrostatic form code: \"2.0e\" is not a number"},
        // The electrostatic code names the file, the line and the word as the other fields do.
        {"type =  2 ", "type =  40000 ", "t.par, line 4, electrostatic form code: \"40000\" lies outside 0 to 32767"},
        {"type =  2 ", "type =  -1 ", "t.par, line 4, electrostatic form code: \"-1\" lies outside 0 to 32767"},
        {"type =  2 ", "type =  2.5 ", "t.par, line 4, electrostatic form code: \"2.5\" is not a whole number"},
        {"type =  2 ", "type =  13 ", "t.par, line 4, electrostatic form code: \"13\" gives the form 3, and the form"},
        // Whole numbers beyond the range are out of range, and the message says which.
        {"convention =  7 ", "convention =  99999 ", "t.par, line 28, number of crystal field parameters: \"99999\" lies outside 0 to 32767"},
        {"convention =  7 ", "convention =  1e9 ", "t.par, line 28, number of crystal field parameters: \"1e9\" lies outside 0 to 32767"},
        {"N =2", "N = 1D300", "t.par, line 10, number of electrons: \"1D300\" lies outside -32768 to 32767"},
        // A count of other free-ion parameters the lines do not match names both.
        {"parameters =  15 ", "parameters =  9 ",
         "Line 12 declares 9 other free-ion parameters, but more lines of them follow: line 22 ('M0"},
        {"parameters =  15 ", "parameters =  16 ",
         "Line 12 declares 16 other free-ion parameters, but only 15 lines of them follow: line 28 ('No. of crystal field"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.to);
        std::string par = writePar(dir.file("t.par"), f2Set());
        std::string s = readFile(par);
        std::size_t at = s.find(t.from);
        ASSERT_NE(at, std::string::npos) << s;
        s.replace(at, std::string(t.from).size(), t.to);
        std::ofstream(par, std::ios::binary) << s;
        prompts.script.clear();
        EXPECT_FALSE(run(0, par));
        EXPECT_TRUE(shown(t.message)) << (prompts.script.shown().empty() ? "" : prompts.script.shown().back().text);
    }
    // A whole number written with a decimal point is whole.
    std::string par = writePar(dir.file("t.par"), f2Set());
    std::string s = readFile(par);
    s.replace(s.find("n = 2"), 5, "n = 2.0");
    std::ofstream(par, std::ios::binary) << s;
    prompts.script.clear();
    EXPECT_TRUE(run(0, par)) << book.book.text();
    EXPECT_EQ(crun.foldSym, 2);
}

// A typo in a value never runs as 0 or as its leading digits: the run is refused, naming the
// line, the field and the word, in each program and through the run driver, and the outputs
// of the last run stay as they were.
TEST_F(ReadChecks, AWordThatIsNotANumberRefusesTheRunAndKeepsTheOutputsOfTheLastRun) {
    struct Field {
        const char* what;
        std::function<void(ParFile&, const std::string&)> put;
        const char* where;  // line and field as the refusal names them
        const char* after = "";  // what follows the word in its field
    };
    const Field fields[] = {
        {"F^2", [](ParFile& p, const std::string&) { p.major[1] = 68123; }, "line 6, F^2: "},
        {"Alpha", [](ParFile& p, const std::string& w) { p.others = {{"Alpha", w}}; }, "line 13, Alpha: "},
        {"M4 as a multiple of M0", [](ParFile& p, const std::string& w) { p.others = {{"M0", "2"}, {"M4", w + "M0"}}; },
         "line 24, M4: ", "M0"},
        {"B20", [](ParFile& p, const std::string& w) { p.cfLines[0] = "2  0  " + w; }, "line 29, B20: "},
        {"B22, imaginary part", [](ParFile& p, const std::string& w) { p.cfLines[1] = "2  2  150  " + w; },
         "line 30, B22 (imaginary part): "},
    };
    const char* words[] = {"12abc", "0x10", "1e", "+-3", "--5", "1,5"};
    const char* names[3] = {"real program", "complex program", "run driver"};
    // A sound run writes the outputs that every refused run must leave alone.
    ASSERT_TRUE(run(0, writePar(dir.file("t.par"), f2Set()))) << book.book.text();
    const std::string ev = readFile(dir.file("t.ev")), eng = readFile(dir.file("t.eng")), gen = readFile(dir.file("t.gen"));
    ASSERT_FALSE(eng.empty());
    for (const Field& f : fields)
        for (const char* w : words)
            for (int which = 0; which < 3; ++which) {
                SCOPED_TRACE(std::string(f.what) + " \"" + w + "\", " + names[which]);
                ParFile p = f2Set();
                f.put(p, w);
                std::string par = writePar(dir.file("t.par"), p);
                if (std::string(f.what) == "F^2") {
                    std::string t = readFile(par);
                    t.replace(t.find("68123"), 5, w);
                    std::ofstream(par, std::ios::binary) << t;
                }
                prompts.script.clear();
                book.book.clear();
                EXPECT_FALSE(run(which, par));
                ASSERT_EQ(prompts.script.shown().size(), 1u) << "one message";
                EXPECT_EQ(prompts.script.shown()[0].text,
                          std::string("t.par, ") + f.where + "\"" + w + f.after + "\" is not a number");
                EXPECT_EQ(book.book.text().find("Work Completed"), std::string::npos);
                EXPECT_EQ(book.book.text().find("0 is used"), std::string::npos);
                EXPECT_EQ(readFile(dir.file("t.ev")), ev);
                EXPECT_EQ(readFile(dir.file("t.eng")), eng);
                EXPECT_EQ(readFile(dir.file("t.gen")), gen);
            }
    // What is a number stays one: an uncertainty in parentheses and a multiple of M0.
    ParFile p = f2Set();
    p.allOthers = false;
    p.others = {{"Gamma", "1400(12)"}, {"M0", "2"}, {"M2", "0.5M0"}, {"M4", "0.25m0"}};
    ASSERT_TRUE(run(2, writePar(dir.file("t.par"), p))) << book.book.text();
    EXPECT_DOUBLE_EQ(crun.otherfip(3), 1400.0);
    EXPECT_DOUBLE_EQ(crun.otherfip(11), 1.0);
    EXPECT_DOUBLE_EQ(crun.otherfip(12), 0.5);
}

// A file that holds no text (nothing at all, a program, a byte-order mark alone) is no
// parameter file: asking again does not mend it, so it is refused once with OK, in each program
// and through the run driver, even where the user would choose Retry.
TEST_F(ReadChecks, AFileThatIsNoParameterFileIsRefusedOnceWithOK) {
    const std::string files[] = {"", std::string("\x7f" "ELF\x02\x01\x01\x00\x00", 9), "\xEF\xBB\xBF"};
    const char* names[3] = {"real program", "complex program", "run driver"};
    ASSERT_TRUE(run(0, writePar(dir.file("t.par"), f2Set()))) << book.book.text();
    const std::string eng = readFile(dir.file("t.eng"));
    for (const std::string& bytes : files)
        for (int which = 0; which < 3; ++which) {
            SCOPED_TRACE(std::string(names[which]) + ", " + std::to_string(bytes.size()) + " bytes");
            const std::string par = dir.file("t.par");
            std::ofstream(par, std::ios::binary | std::ios::trunc) << bytes;
            prompts.script.clear();
            for (int k = 0; k < 6; ++k) prompts.script.pushAnswer(platform::Answer::Retry);
            EXPECT_FALSE(run(which, par));
            ASSERT_EQ(prompts.script.shown().size(), 1u);
            EXPECT_EQ(prompts.script.shown()[0].buttons, platform::Buttons::OK);
            EXPECT_EQ(prompts.script.shown()[0].text.find(par + " is not a parameter file: "), 0u)
                << prompts.script.shown()[0].text;
            EXPECT_EQ(readFile(dir.file("t.eng")), eng);
        }
}

TEST(NumberWords, WholeAndDecimalForms) {
    for (const char* w : {"1400", "-2.5e3", "+.5", "885.3(12)", "1.5D3", "7."}) EXPECT_TRUE(runcheck::isNumberWord(w)) << w;
    for (const char* w : {"5-", "0x10", "1,5", "nan", "inf", "1e", "(3)", "3(", "", "2.5.1"})
        EXPECT_FALSE(runcheck::isNumberWord(w)) << w;
    EXPECT_EQ(runcheck::wholeNumber(" 3 "), 3);
    EXPECT_EQ(runcheck::wholeNumber("-1"), -1);
    EXPECT_EQ(runcheck::wholeNumber("2.0"), 2);
    for (const char* t : {"3.5", "5-", "0x10", "", "1e9", "three"}) EXPECT_FALSE(runcheck::wholeNumber(t)) << t;
}

// The checks after the unit-tensor reader take the table's title through the one bounded read:
// a table past the bound of a table of reduced matrix elements, a folder or a missing file ends
// the run saying why (the bound stated) before a byte of it is taken.
TEST_F(ReadChecks, TheTitleOfAUnitTensorTableIsTakenThroughTheBoundedRead) {
    const fs::path big = dir.path() / "f2rmu2_big.val";
    std::ofstream(big, std::ios::binary) << "U2 of f2\r\n1 1 0.5\r\n";
    fs::resize_file(big, core::kMaxRmeTableBytes + 1);
    fs::create_directories(dir.path() / "f2rmu4_folder.val");
    const struct {
        fs::path file;
        const char* says;
    } cases[] = {
        {big, "f2rmu2_big.val: it holds 67108865 bytes (64 MB), more than the bound of 67108864 bytes (64 MB)."},
        {dir.path() / "f2rmu4_folder.val", "f2rmu4_folder.val: it is a folder, not a file."},
        {dir.path() / "none.val", "none.val is missing or cannot be read."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        prompts.script.clear();
        EXPECT_THROW(runcheck::checkUnitTensorTable(crun, c.file.string(), "U2", 2), RunEnded);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_NE(prompts.script.shown()[0].text.find(c.says), std::string::npos) << prompts.script.shown()[0].text;
    }
}
