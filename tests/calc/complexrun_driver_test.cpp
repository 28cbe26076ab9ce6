// Run driver: output names, option text, refusal of unsafe requests, the
// order in which the outputs open, and the status of failed or cancelled runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "calc/rundriver.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "platform/prompt.h"
#include "support/restore.h"
#include "support/scratchdir.h"

using namespace rundriver;

namespace {

// One row of the name table: a parameter file, whether the run is a free-ion one, and the three
// output names expected from them.
struct NameCase {
    const char* par;
    bool freeIon;
    const char* gen;
    const char* ev;
    const char* eng;
};

class OutputNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(OutputNameTest, ExtensionParIsReplaced) {
    const NameCase& c = GetParam();
    OutputNames n = deriveOutputNames(c.par, c.freeIon);
    EXPECT_EQ(n.gen, c.gen);
    EXPECT_EQ(n.ev, c.ev);
    EXPECT_EQ(n.eng, c.eng);
}

// A free-ion run puts _fi between stem and extension, so er.par gives er_fi.gen and does not
// overwrite the er.gen of a crystal-field run in the same folder.
INSTANTIATE_TEST_SUITE_P(
    Names, OutputNameTest,
    ::testing::Values(
        NameCase{"C:\\data\\er.par", false, "C:\\data\\er.gen", "C:\\data\\er.ev", "C:\\data\\er.eng"},
        NameCase{"C:\\data\\er.par", true, "C:\\data\\er_fi.gen", "C:\\data\\er_fi.ev",
                 "C:\\data\\er_fi.eng"},
        // Upper-case extension: matched without regard to letter case.
        NameCase{"/d/ER.PAR", false, "/d/ER.gen", "/d/ER.ev", "/d/ER.eng"},
        // Only the extension is replaced, not a ".par" inside a folder name.
        NameCase{"C:\\p.par\\er.par", false, "C:\\p.par\\er.gen", "C:\\p.par\\er.ev",
                 "C:\\p.par\\er.eng"},
        NameCase{"/a/x.partial/er.Par", true, "/a/x.partial/er_fi.gen", "/a/x.partial/er_fi.ev",
                 "/a/x.partial/er_fi.eng"},
        // Another extension keeps the name (the request is then refused).
        NameCase{"/d/er.txt", false, "/d/er.txt", "/d/er.txt", "/d/er.txt"},
        NameCase{"/d.par/er", false, "/d.par/er", "/d.par/er", "/d.par/er"}));

// The two switches are passed in the opposite order to the text: the second argument adds
// /actualshell and the third /printhm, yet /printhm is written first. A complex run has no kind
// word, so with both switches off its text is empty.
TEST(RunOptions, WordsAreJoinedKindFirst) {
    EXPECT_EQ(buildRunOptions(CalcKind::RealCF, true, true), "/cf/printhm/actualshell");
    EXPECT_EQ(buildRunOptions(CalcKind::RealCF, true, false), "/cf/actualshell");
    EXPECT_EQ(buildRunOptions(CalcKind::RealCF, false, false), "/cf");
    EXPECT_EQ(buildRunOptions(CalcKind::ComplexCF, false, false), "");
    EXPECT_EQ(buildRunOptions(CalcKind::ComplexCF, true, false), "/actualshell");
    EXPECT_EQ(buildRunOptions(CalcKind::FreeIon, false, true), "/fi/printhm");
}

// Only the last digit counts: 10 gives 0 and the real program, 21 gives 1 and the complex one, 15
// gives 5 and the free ion. The tens digit marks fit runs and leaves the program unchanged.
TEST(RunKind, UnitsDigitChoosesTheProgram) {
    EXPECT_EQ(kindOfCode(0), CalcKind::RealCF);
    EXPECT_EQ(kindOfCode(10), CalcKind::RealCF);
    EXPECT_EQ(kindOfCode(1), CalcKind::ComplexCF);
    EXPECT_EQ(kindOfCode(21), CalcKind::ComplexCF);
    EXPECT_EQ(kindOfCode(5), CalcKind::FreeIon);
    EXPECT_EQ(kindOfCode(15), CalcKind::FreeIon);
}

// A temporary folder with a parameter file in it, and programs that record their calls.
class DriverTest : public ::testing::Test {
protected:
    // The calculation programs the tests replace go back to the ones they found.
    testsupport::RestoreSetting<CalcProgram> keptReal{realProgram, setRealProgram};
    // The replacements set in SetUp capture this fixture, so they must not stay installed once it
    // has been destroyed.
    testsupport::RestoreSetting<CalcProgram> keptComplex{complexProgram, setComplexProgram};
    CalcRun crun;
    // By default the caption names an existing file, so the dialog is not asked unless a test
    // changes caption_.
    void SetUp() override {
        dir_ = testsupport::makeScratchFolder("driver");
        par_ = (dir_ / "er.par").string();
        // The file has to exist on disk, because a caption whose file is gone leads to the dialog.
        std::ofstream(par_) << "\"title\"\n";
        setRealProgram([this](RunRequest& r) { return fake(r, 'R'); });
        setComplexProgram([this](RunRequest& r) { return fake(r, 'C'); });
        // Records the path instead of opening a window, which lets tests check both the choice and
        // the order of documents.
        hooks_.openDocument = [this](const std::string& p) { opened_.push_back(p); };
        caption_ = par_;
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
    }
    // Stands in for both calculation programs. It keeps a copy of the request, adds the letter of
    // the program called and returns succeed_, so a test can force a failure.
    bool fake(RunRequest& r, char which) {
        calls_.push_back(r);
        programs_ += which;
        // The files get some content because the driver does not open empty outputs. Names that
        // mean nul are passed over, and writeOutputs_ turns the writing off to leave earlier files
        // in place.
        for (const std::string* out : {&r.genfile, &r.evfile, &r.engfile})
            if (!isNul(*out) && writeOutputs_) std::ofstream(*out) << "x\n";
        return succeed_;
    }
    std::string file(const char* name) const { return (dir_ / name).string(); }
    // The driver on what a command takes: the caption's file (the dialog when it is gone), the
    // shell switch and the options window's count of 7; Cancelled when no file was chosen.
    RunStatus runtarquel(CalcRun& crun, Int16 ntype, const RunRequest& asked, const DriverHooks& hooks) {
        const std::optional<std::string> par = parameterFileOf(caption_, [this] {
            ++asked_;
            return dialogAnswer_;
        });
        // An empty optional means that no file was chosen; the run ends before the count is
        // applied or a program is called.
        if (!par) return RunStatus::Cancelled;
        RunInputs in;
        in.parfile = *par;
        in.actualShell = actualShell_;
        in.componentCount = 7;
        ++countApplied_;
        // The qualified name is required: a plain call would find this member, which hides the
        // function of the namespace.
        return rundriver::runtarquel(crun, ntype, asked, in, hooks);
    }

    std::filesystem::path dir_;
    std::string par_, caption_, dialogAnswer_;
    DriverHooks hooks_;
    std::vector<RunRequest> calls_;
    std::vector<std::string> opened_;
    std::string programs_;
    // The defaults describe a successful run that writes its outputs with the shell switch off;
    // tests change only what they are about.
    bool succeed_ = true, writeOutputs_ = true, actualShell_ = false;
    int asked_ = 0, countApplied_ = 0;
};

TEST_F(DriverTest, PlainRealRunOpensTheThreeOutputsInOrder) {
    platform::ScopedScriptedPrompts prompts;
    EXPECT_EQ(runtarquel(crun, 0, RunRequest{}, hooks_), RunStatus::Completed);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(programs_, "R");
    const RunRequest& r = calls_[0];
    EXPECT_EQ(r.parfile, par_);
    EXPECT_EQ(r.genfile, file("er.gen"));
    EXPECT_EQ(r.evfile, file("er.ev"));
    EXPECT_EQ(r.engfile, file("er.eng"));
    // An untouched request must reach the program with these values for the smallest component,
    // the vector count and the energy shift.
    EXPECT_EQ(r.minvalue, "0.002");
    EXPECT_EQ(r.nvectors, "0");
    EXPECT_EQ(r.runoptions, "/cf");
    EXPECT_EQ(r.eshift, 0.0);
    EXPECT_EQ(countApplied_, 1);
    EXPECT_EQ(crun.nLargestComponents, 7);  // the options window's count, on the run driven
    EXPECT_EQ(crun.nKeptComponents, 9);
    // Comparing whole vectors checks the order as well as the names: general output, eigenvectors,
    // then energies.
    EXPECT_EQ(opened_, (std::vector<std::string>{file("er.gen"), file("er.ev"), file("er.eng")}));
}

// The letter C shows that type 1 reached the complex program, and the shell switch is then the
// only word in the options.
TEST_F(DriverTest, ComplexRunCarriesNoKindWord) {
    actualShell_ = true;
    EXPECT_EQ(runtarquel(crun, 1, RunRequest{}, hooks_), RunStatus::Completed);
    EXPECT_EQ(programs_, "C");
    EXPECT_EQ(calls_[0].runoptions, "/actualshell");
}

TEST_F(DriverTest, RealRunWithActualShell) {
    actualShell_ = true;
    runtarquel(crun, 0, RunRequest{}, hooks_);
    EXPECT_EQ(calls_[0].runoptions, "/cf/actualshell");
}

// Type 5 has no program of its own: it runs the real one, told apart by /fi and the _fi names.
TEST_F(DriverTest, FreeIonRunUsesFiNamesAndTheRealProgram) {
    crun.icalctype = 15;  // a free-ion fit initialisation writes its energy file whatever storeaddprops holds
    EXPECT_EQ(runtarquel(crun, 5, RunRequest{}, hooks_), RunStatus::Completed);
    EXPECT_EQ(programs_, "R");
    EXPECT_EQ(calls_[0].runoptions, "/fi");
    EXPECT_EQ(calls_[0].engfile, file("er_fi.eng"));
    EXPECT_EQ(calls_[0].genfile, file("er_fi.gen"));
    EXPECT_TRUE(opened_.empty());  // a fit run opens no document
}

// In a fit initialisation of this kind the energy file is written only when storeaddprops asks for
// it. The general output keeps its name in either case.
TEST_F(DriverTest, FitInitialisationPassesNulAsEnergyOutput) {
    crun.icalctype = 10;
    runtarquel(crun, 0, RunRequest{}, hooks_);
    EXPECT_EQ(calls_[0].engfile, "nul:");
    EXPECT_EQ(calls_[0].genfile, file("er.gen"));
    EXPECT_TRUE(opened_.empty());
    // The same run goes on with code 10 still set, so the changed switch accounts for the energy
    // name. Its request is calls_[1], since the records build up within a test.
    crun.inputs.storeaddprops = -1;
    runtarquel(crun, 1, RunRequest{}, hooks_);
    EXPECT_EQ(calls_[1].engfile, file("er.eng"));
}

TEST_F(DriverTest, RecalculationUnderAPlainCodeOpensTheEnergyFileOnly) {
    crun.fitStep = 9999;
    runtarquel(crun, 1, RunRequest{}, hooks_);
    EXPECT_EQ(opened_, (std::vector<std::string>{file("er.eng")}));
}

// Three situations in one run: er.gen exists but is empty, er.ev does not exist, and er.eng has
// text. Only the last is opened.
TEST_F(DriverTest, EmptyOutputsOpenNoWindow) {
    writeOutputs_ = false;
    // The temporary stream creates the file and closes it at once, leaving it at zero length.
    std::ofstream(file("er.gen"));  // zero length
    std::ofstream(file("er.eng")) << "E\n";
    runtarquel(crun, 0, RunRequest{}, hooks_);
    EXPECT_EQ(opened_, (std::vector<std::string>{file("er.eng")}));
}

TEST_F(DriverTest, FailedRunOpensNoStaleOutput) {
    // Text from an earlier run must not be shown as the result of a failed one, although the file
    // exists and is not empty.
    std::ofstream(file("er.gen")) << "old\n";
    writeOutputs_ = false;
    succeed_ = false;
    EXPECT_EQ(runtarquel(crun, 0, RunRequest{}, hooks_), RunStatus::Failed);
    EXPECT_TRUE(opened_.empty());
    EXPECT_EQ(failureStatusText(RunStatus::Failed), "Calculation failed.");
}

TEST_F(DriverTest, MissingCaptionFileAsksAndCancelCancelsTheRun) {
    caption_ = file("gone.par");
    // An empty answer stands for a cancelled dialog. The driver asks once and then gives up, with
    // no program called.
    dialogAnswer_ = "";
    EXPECT_EQ(runtarquel(crun, 0, RunRequest{}, hooks_), RunStatus::Cancelled);
    EXPECT_EQ(asked_, 1);
    EXPECT_TRUE(calls_.empty());
    // A chosen file is run.
    dialogAnswer_ = par_;
    // The cancelled attempt recorded no request, so the chosen file appears in the first one.
    EXPECT_EQ(runtarquel(crun, 0, RunRequest{}, hooks_), RunStatus::Completed);
    EXPECT_EQ(calls_.at(0).parfile, par_);
}

// Without the .par extension the derived output names equal the input name, so running would write
// over the parameters. The request is refused with one message before any program is called.
TEST_F(DriverTest, ParameterFileWithoutParExtensionIsRefused) {
    platform::ScopedScriptedPrompts prompts;
    const std::string txt = file("er.txt");
    std::ofstream(txt) << "\"t\"\n";
    caption_ = txt;
    EXPECT_EQ(runtarquel(crun, 0, RunRequest{}, hooks_), RunStatus::Failed);
    EXPECT_TRUE(calls_.empty());
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Error in running crystal field package");
    // The parameter file is untouched.
    std::ifstream in(txt);
    // Reading the first line back shows that the refusal came before anything was written to the
    // file.
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "\"t\"");
}

TEST_F(DriverTest, UpperCaseParExtensionRuns) {
    const std::string up = file("ER.PAR");
    std::ofstream(up) << "\"t\"\n";
    caption_ = up;
    EXPECT_EQ(runtarquel(crun, 0, RunRequest{}, hooks_), RunStatus::Completed);
    // The stem keeps its letter case while the new extension is lower case.
    EXPECT_EQ(calls_.at(0).genfile, file("ER.gen"));
}

// An empty result means the request is accepted. Paths are compared without regard to letter case
// or slash direction, so /X/A.DAT and \x\a.dat both count as the input /x/a.dat.
TEST(RequestCheck, OutputEqualToInputIsRefused) {
    RunRequest r;
    r.parfile = "/x/a.dat";
    r.genfile = "/x/b.gen";
    r.evfile = "nul:";
    r.engfile = "/X/A.DAT";
    EXPECT_FALSE(validateRequest(r).empty());
    // With the clash gone the request passes, even though two outputs are now nul in different
    // letter case. The next refusal can therefore come only from genfile.
    r.engfile = "NUL:";
    EXPECT_TRUE(validateRequest(r).empty());
    r.genfile = "\\x\\a.dat";
    EXPECT_FALSE(validateRequest(r).empty());
}

}  // namespace
