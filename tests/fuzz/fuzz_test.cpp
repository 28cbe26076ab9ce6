// The file readers under fuzzing: the seeds read as the files they are, and a short seeded
// run of mutated inputs goes through every reader without a crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "states/calcrun.h"
#include "converters/molcas.h"
#include "converters/w90ruv.h"
#include "converters/wien2k.h"
#include "core/logbook.h"
#include "diffevol/desettingsfile.h"
#include "fitting/fitwindow.h"
#include "session/session.h"
#include "fitting/tablefiles.h"
#include "fuzztargets.h"
#include "input/model/parfile.h"
#include "input/model/ruvimport.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "rmetools/tools/rmetoolio.h"
#include "supmodel/lattice.h"
#include "supmodel/smdatafile.h"
#include "seedfiles.h"
#include "support/scratchdir.h"

namespace {

namespace fs = std::filesystem;

using fuzzseeds::seed;

fs::path seedPath(const std::string& folder, const std::string& name) {
    return fs::path(TESSALIN_SOURCE_DIR) / "tests/fuzz/corpus" / folder / name;
}

}  // namespace

TEST(FuzzSeeds, EveryReaderHasSeedsAndTheyReadCleanly) {
    EXPECT_EQ(fuzz::targets().size(), 18u) << "a reader added to the harness needs its seeds";
    for (const fuzz::Target& t : fuzz::targets())
        EXPECT_FALSE(fuzz::loadCorpus(fuzz::corpusFolder(t)).empty()) << t.name;
    platform::ScopedScriptedPrompts prompts;
    for (const std::string& par : fuzz::loadCorpus(fuzz::corpusFolder(*fuzz::findTarget("par-input")))) {
        input::ParameterSet ps;
        const auto r = input::readParameterText(par, ps);
        EXPECT_EQ(r.status, input::ParReadStatus::Complete) << r.error << "\n" << par.substr(0, 120);
    }
    for (const std::string& ruv : fuzz::loadCorpus(fuzz::corpusFolder(*fuzz::findTarget("ruv")))) {
        const auto r = input::parseRuvLines(input::splitRuvLines(ruv));
        EXPECT_TRUE(r.refusal.empty() && r.notices.empty()) << r.refusal;
        EXPECT_GE(r.rows.size(), 4u);
    }
}

// The seeds of the other readers are files the readers take whole: the mutations start from
// inputs that reach the end of each reader.
TEST(FuzzSeeds, SeedsOfTheWindowReadersAreAccepted) {
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    std::string msg;
    {
        CFfitModel e = fuzz::fitModel();
        ASSERT_TRUE(fitting::loadenergiestext(fitSet(), e, seedPath("fittables", "defaulteng_head.txt").string(), msg)) << msg;
        EXPECT_EQ(e.Grid2.rows(), 11);
        CFfitModel p = fuzz::fitModel();
        ASSERT_TRUE(fitting::loadparameterstext(p, seedPath("fittables", "parameters.txt").string(), msg)) << msg;
        EXPECT_EQ(p.Grid1.text(4, 0), "B20");
    }
    {
        const testsupport::ScratchDir dirScratch("fuzzseeds");
        const fs::path dir = dirScratch.path();
        fs::create_directories(dir);
        CFfitModel e = fuzz::fitModel();
        const std::string book1 = fuzz::packWorkbook(seed("xlsx", "energies.xml"), (dir / "e.xlsx").string());
        ASSERT_TRUE(fitting::loadenergiesexcel(fitSet(), e, book1, msg)) << msg;
        EXPECT_EQ(e.Grid2.text(2, egrid::Obs), "[6500.10]");
        EXPECT_EQ(e.gridg.text(1, egrid::Obs), "8.105");
        CFfitModel p = fuzz::fitModel();
        const std::string book2 = fuzz::packWorkbook(seed("xlsx", "parameters.xml"), (dir / "p.xlsx").string());
        ASSERT_TRUE(fitting::loadparametersexcel(p, book2, msg)) << msg;
        EXPECT_EQ(p.Grid1.text(2, pgrid::Final), "-249.5");
        platform::xlsx::Cells cells;
        EXPECT_EQ(platform::xlsx::readFirstSheet(seedPath("xlsxfile", "energies_stored.xlsx").string(), cells), "");
        ASSERT_GE(cells.size(), 3u);
        EXPECT_EQ(cells[1][0], "State Label");
        fs::remove_all(dir);
    }
    {
        CFfitModel g = fuzz::fitModel();
        ASSERT_TRUE(fitting::loadgrasp2kenergies(fitSet(), g, seedPath("grasp2k", "nd_levels.txt").string(), 3, msg)) << msg;
        EXPECT_EQ(g.Grid2.text(2, egrid::Obs), "1985.75");
        EXPECT_NE(msg.find("1 lines"), std::string::npos) << msg;
    }
    std::string error;
    const auto de = diffevol::parseSettings(seed("desettings", "four_rows.txt"), 4, &error);
    ASSERT_TRUE(de) << error;
    EXPECT_EQ(de->rows.size(), 2u);
    const auto seeded = diffevol::parseSettings(seed("desettings", "seed_line.txt"), 4, &error);
    ASSERT_TRUE(seeded) << error;
    EXPECT_EQ(seeded->controls.seed, "4242");
    EXPECT_EQ(seeded->rows.size(), 2u);
    supmodel::SmData sm;
    EXPECT_TRUE(supmodel::readsmdatafile(seed("smdata", "smdata.txt"), sm, error)) << error;
    const auto nn = supmodel::readNeighbourListing(seed("outputnn", "er_octahedron.outputnn"), "ER", 1);
    EXPECT_TRUE(nn.ok) << nn.error;
    EXPECT_EQ(nn.ligands.size(), 4u);
    converters::Wien2kSession w;
    w.inputText = seed("wien2k", "three_types.struct");
    w.getstruct();
    EXPECT_EQ(w.rows.size(), 3u);
    Int16 atom = 1;
    EXPECT_EQ(converters::w90ruv(seed("wannier90", "f_block.dat"), 1, 3, converters::kW90Block, atom).status,
              converters::W90Result::Status::Done);
    EXPECT_EQ(converters::w90ruv(seed("wannier90", "d_block.dat"), 1, 2, converters::kW90Block, atom).status,
              converters::W90Result::Status::Done);
    converters::MolcasSession m;
    int adopted = 0;
    m.adopt = [&](const std::vector<converters::AdoptedParameter>& p) { adopted = static_cast<int>(p.size()); };
    m.setLog(seed("molcas", "ce_rasscf.log"), "ce.log");
    prompts.script.pushInput("2");
    prompts.script.pushInput("0.01");
    m.mnufunctioncfp_Click(crun);
    EXPECT_EQ(adopted, 3) << book.book.text();
    DMatrix c;
    long nd = 0, np = 0;
    rmetools::readCFPtable(seedPath("rmetools", "f2ruv.val").string(), c, nd, np);
    EXPECT_EQ(nd, 7);
    EXPECT_EQ(np, 1);
    EXPECT_EQ(rmetools::readTableNumbers(seedPath("rmetools", "numbers.val").string(), 3).size(), 6u);
}

// Inputs the sanitizer runs found, kept in the corpus: numbers beyond the integers in a line that
// names an atom type and a rank are compared as numbers, not converted (undefined behaviour); one
// beyond what a Single holds refuses the file, naming its line.
TEST(FuzzFindings, SlaterLinesWithRanksOrAtomTypesBeyondTheIntegersAreNotTheAtomsLines) {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook book;
    Int16 atom = 1;
    const std::string file = seed("wannier90", "eece_out_of_range.txt");
    const auto refused = converters::w90ruv(file, 1, 2, converters::kWien2kEece, atom, "eece.txt");
    EXPECT_EQ(refused.status, converters::W90Result::Status::Refused);
    EXPECT_NE(refused.message.find("eece.txt, line 4, the atom type of a Slater integral: \"1e300\" lies outside"),
              std::string::npos)
        << refused.message;
    EXPECT_TRUE(prompts.script.shown().empty());
    // Without that line the ranks and atom types beyond the integers are no lines of the atom.
    const std::string line4 = "   1e300  2  8.0   SLater integraL F^2L\n";
    ASSERT_NE(file.find(line4), std::string::npos);
    const auto r = converters::w90ruv(vb::Replace(file, line4, ""), 1, 2, converters::kWien2kEece, atom);
    ASSERT_EQ(r.status, converters::W90Result::Status::Done) << r.message;
    const double cm = converters::kEvPerRy * converters::kCmPerMeV * 1000;
    ASSERT_TRUE(r.slater[0] && r.slater[1] && r.slater[2]);
    EXPECT_NEAR(*r.slater[0], 1.5 * cm, 1e-6);
    EXPECT_NEAR(*r.slater[1], 0.5 * cm, 1e-6);
    EXPECT_NEAR(*r.slater[2], 0.25 * cm, 1e-6);
    EXPECT_FALSE(r.slater[3]);
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST(FuzzFindings, CountsBeyondTheIntegersInSuperpositionModelDataAreRefused) {
    const std::pair<const char*, const char*> cases[] = {
        {"ligand_count_beyond_integers.txt", "Line 3 (the ligand count): \"4.4e78\""},
        {"parameter_count_beyond_integers.txt", "Line 10 (the count of intrinsic parameters): \"3.3e69\""},
        {"row_count_beyond_integers.txt", "Line 15 (the count of crystal-field rows): \"3.3e69\""},
    };
    for (const auto& [file, message] : cases) {
        supmodel::SmData d;
        d.text1 = "kept";
        std::string error;
        EXPECT_FALSE(supmodel::readsmdatafile(seed("smdata", file), d, error)) << file;
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
        EXPECT_NE(error.find("is not plausible"), std::string::npos) << error;
        EXPECT_EQ(d.text1, "kept") << "nothing read";
    }
}

TEST(FuzzSeeds, MutationsAreReproducible) {
    const std::vector<std::string> corpus = {"2 0 -256\r\n4 4 563\r\n", "\"title\"\r\n"};
    fuzz::Mutator a(7), b(7), c(8);
    bool differs = false;
    for (int i = 0; i < 50; ++i) {
        const std::string x = a.next(corpus);
        EXPECT_EQ(x, b.next(corpus));
        differs = differs || x != c.next(corpus);
    }
    EXPECT_TRUE(differs);
}

// The long runs' watch: each input is seen before it runs and again once it ran, before the
// next input is made, so that a watch started on an input (fuzzloop's alarm) ends with it and
// never takes the making of the next input for a hang of the last one.
namespace {
std::vector<std::string>* gSteps = nullptr;
void recordRun(const std::string& bytes) { gSteps->push_back("run " + bytes); }
}  // namespace

TEST(FuzzShortRun, EachInputIsSeenBeforeAndAfterItRunsAndNotWhileTheNextIsMade) {
    std::vector<std::string> steps;
    gSteps = &steps;
    const fuzz::Target t{"record", "", &recordRun, 0};
    const std::vector<std::string> corpus = {"alpha", "beta"};
    ASSERT_EQ(fuzz::runLoop(
                  t, corpus, 6, 7, [&](const std::string& in) { steps.push_back("before " + in); },
                  [&](const std::string& in) { steps.push_back("after " + in); }),
              6u);
    gSteps = nullptr;
    ASSERT_EQ(steps.size(), 18u);
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string input = steps[3 * i].substr(7);
        EXPECT_EQ(steps[3 * i], "before " + input);
        EXPECT_EQ(steps[3 * i + 1], "run " + input);
        EXPECT_EQ(steps[3 * i + 2], "after " + input);
    }
    EXPECT_EQ(steps[0], "before alpha");
    EXPECT_EQ(steps[3], "before beta");
}

// A few thousand inputs in all: the long runs (10^5 inputs and more) are made outside the suite.
TEST(FuzzShortRun, MutatedInputsGoThroughEveryReader) {
    for (const fuzz::Target& t : fuzz::targets()) {
        SCOPED_TRACE(t.name);
        const auto corpus = fuzz::loadCorpus(fuzz::corpusFolder(t));
        EXPECT_EQ(fuzz::runLoop(t, corpus, t.suiteInputs, 20261215), t.suiteInputs);
    }
    // The calculation reader reads into runs of its own: the shared run keeps its shell.
    EXPECT_EQ(calcRun().shellLetter, "f");
}
