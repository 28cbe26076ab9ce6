// Fit steps of the complex program: the components of fit step 1 rebuild the Hamiltonian of
// the full calculation, the energy zero comes from the sorted ground state, and the output files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include <unistd.h>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"
#include "support/scratchdir.h"

using namespace realcftest;

namespace {

// Level records count from 1 up to nstatesused. Sorting lets two runs be compared by position,
// whatever order each one stored its states in.
std::vector<double> levels(CalcRun& crun) {
    std::vector<double> e;
    for (int i = 1; i <= crun.nstatesused; ++i) e.push_back(crun.levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}

// Largest gap between levels at the same position, so both lists must already be sorted. Lists of
// different length give 1e300, which fails any upper bound without reading past the shorter one.
double worst(std::vector<double> a, std::vector<double> b) {
    if (a.size() != b.size()) return 1e300;
    double w = 0;
    for (std::size_t i = 0; i < a.size(); ++i) w = std::max(w, std::fabs(a[i] - b[i]));
    return w;
}

// One call of the complex program on the given run: icalctype and fitStep set, then the run.
struct ComplexRun {
    // Held by reference: components, levels and eref left by one call are what the next fit step
    // starts from, so a sequence of steps has to use the same run.
    CalcRun& crun;
    // Building with {crun, {}} leaves par empty, so it must be set before the first call. The
    // three outputs go to nul: unless a test names a file.
    std::string par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "";
    double shift = 0;
    bool operator()(Int16 code, Int16 step) {
        crun.icalctype = code;
        crun.fitStep = step;
        // Fresh copies go into each request, so the members keep their settings for the next call
        // whatever the program does with its arguments.
        std::string p = par, e = ev, g = eng, o = gen, m = mc, n = nv, op = opt;
        double s = shift;
        return complexCFmain(requestFor(crun, p, e, g, o, m, n, op, s), crun);
    }
};

class ComplexFit : public ::testing::Test {
protected:
    CalcRun crun;
    // The tables must exist before a test runs the program. They are for f2, the configuration the
    // tests of this fixture work with.
    void SetUp() override { fref::writeFixtureTables(2, dir.rme().string()); }
    std::string writeSet(const std::string& options = "", std::vector<std::pair<std::string, std::string>> extra = {}) {
        ParFile p = f2FitSet(true);
        for (auto& e : extra) p.others.push_back(e);
        p.optionLine = options;
        return writePar(dir.file("fit.par"), p);
    }
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
};

TEST_F(ComplexFit, ComponentUpdateRebuildsTheFullCalculation) {
    // The whole sequence is repeated with and without the option word. Both passes share crun, so
    // the second starts on a run that has already been through the fit steps.
    for (const std::string options : {"", "/opimkpk"}) {
        SCOPED_TRACE("options " + options);
        ComplexRun run{crun, {}};
        run.par = writeSet(options, {{"M0", "2.1"}, {"P2", "310"}});
        // The order matters: the full calculation supplies the reference levels, step 1 then
        // stores the components, and step 2 rebuilds the levels from them.
        ASSERT_TRUE(run(11, 0));
        const std::vector<double> full = levels(crun);
        // Fit set-up: the zero of the energies is the sorted ground state, never the scratch value.
        EXPECT_LT(std::fabs(crun.eref), 1e6);
        ASSERT_TRUE(run(1, 1));  // parameter rows from the last full calculation
        ASSERT_TRUE(run(11, 1));
        ASSERT_TRUE(run(11, 2));
        const std::vector<double> update = levels(crun);
        // The bound is per level, not an average. A step 2 that lost or added states would fail
        // here too, through the 1e300 of worst.
        EXPECT_LT(worst(update, full), 0.02);
        EXPECT_LT(std::fabs(crun.eref), 1e6);
        // The zero is the lowest level only when that level lies further from 0 than a tenth of
        // the spread. With levels from -50000 to 20000, 7000 < 50000 and eref is -50000; with 100
        // to 20000, 1990 is not below 100 and eref is 0.
        EXPECT_DOUBLE_EQ(crun.eref, 0.1 * std::fabs(update.back() - update.front()) < std::fabs(update.front())
                                   ? update.front() : 0.0);
    }
}

// Repeating step 1 must leave the components as they were. A step that added to the old contents
// instead of starting afresh would show up as changed elements.
TEST_F(ComplexFit, FitStepOneTwiceKeepsTheComponentsAndCentresThem) {
    ComplexRun run{crun, {}};
    run.par = writeSet();
    ASSERT_TRUE(run(11, 0));
    ASSERT_TRUE(run(1, 1));
    ASSERT_TRUE(run(11, 1));
    // Taken by value before the repeat, because the second run works on the same two arrays of
    // crun.
    const Array3<Single> c1 = crun.cfMatElem;
    const Array3<double> f1 = crun.fiMatElem;
    ASSERT_TRUE(run(11, 1));
    ASSERT_EQ(c1.ubound(2), crun.cfMatElem.ubound(2));
    // Crystal-field elements must match exactly, while the free-ion diagonals below are allowed
    // 1e-9.
    for (long c = 1; c <= crun.ncfcomp; ++c)
        for (long i = 1; i <= crun.cfMatElem.ubound(2); ++i)
            for (long j = 1; j <= crun.cfMatElem.ubound(3); ++j) ASSERT_EQ(c1(c, i, j), crun.cfMatElem(c, i, j));
    for (long p = 1; p <= crun.nFIP; ++p)
        for (long i = 1; i <= crun.nJmultiplets; ++i) ASSERT_NEAR(f1(p, i, i), crun.fiMatElem(p, i, i), 1e-9);
    // The barycentre component is the identity; the other free-ion components except zeta
    // have a (2J+1)-weighted diagonal mean of 0.
    double wsum = 0;
    // Each multiplet counts with its 2J+1 states: J = 4 and J = 5 would weigh 9 and 11, giving a
    // sum of 20.
    for (long i = 1; i <= crun.nJmultiplets; ++i) wsum += 2 * crun.Jmultiplets(i).J + 1;
    for (long p = 1; p <= crun.nFIP; ++p) {
        // The row at nmajorFIP is zeta, whose weighted mean is not required to vanish.
        if (p == crun.nmajorFIP) continue;
        double s = 0;
        for (long i = 1; i <= crun.nJmultiplets; ++i) s += (2 * crun.Jmultiplets(i).J + 1) * crun.fiMatElem(p, i, i);
        // Row 1 is the identity, so its weighted mean is 1. A mean of 0 in the other rows means
        // that they shift levels against each other without moving the barycentre.
        EXPECT_NEAR(s / wsum, p == 1 ? 1.0 : 0.0, 1e-6) << "row " << p;
    }
    // An imaginary row reads the lower triangle of an antisymmetric component.
    bool sawImaginary = false;
    for (long p = crun.nFIP + 1; p <= crun.nPar; ++p) {
        if (crun.icomplexpar(p) == 0) continue;
        sawImaginary = true;
        // Crystal-field parameters follow the nFIP free-ion ones, and their components start at 2:
        // with nFIP = 20, parameter 21 reads component 2.
        const long c = p - crun.nFIP + 1;
        for (long i = 1; i <= crun.cfMatElem.ubound(2); ++i) {
            // Antisymmetry forces a zero diagonal. The inner loop stops below i, so each pair of
            // elements is compared once.
            EXPECT_EQ(crun.cfMatElem(c, i, i), 0.0f);
            for (long j = 1; j < i; ++j) EXPECT_EQ(crun.cfMatElem(c, i, j), -crun.cfMatElem(c, j, i));
        }
    }
    // Without this check a parameter set with no imaginary rows would pass, having tested nothing.
    EXPECT_TRUE(sawImaginary);
}

TEST_F(ComplexFit, PlainRunWritesTheThreeOutputs) {
    ComplexRun run{crun, {}};
    run.par = writeSet();
    run.gen = dir.file("fit.gen");
    run.ev = dir.file("fit.ev");
    run.eng = dir.file("fit.eng");
    ASSERT_TRUE(run(1, 0));
    const std::string gen = afterRunIdLine(readFile(run.gen)), ev = afterRunIdLine(readFile(run.ev)),
                      eng = afterRunIdLine(readFile(run.eng));
    EXPECT_NE(gen.find("Eigen energies and statevectors"), std::string::npos);
    EXPECT_NE(gen.find("Cumulative state no. and Energy  (original statevector no.)"), std::string::npos);
    EXPECT_NE(gen.find(std::string(82, '#')), std::string::npos);
    EXPECT_NE(ev.find("Statevector: "), std::string::npos);
    EXPECT_NE(ev.find("#### State labels: State#,  SL term#,  J-multiplet#,  J value and MJ value  ###"),
              std::string::npos);
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(eng.rfind("\"Test ion {fixture} in ", 0), 0u);
    EXPECT_NE(book.book.text().find("***** Work Completed on "), std::string::npos);
    // The general output lists every state in the cumulative list, column by column.
    std::istringstream in(gen.substr(gen.find("Cumulative state no.")));
    std::string line;
    // The first read takes the heading, the second the first row of the list.
    std::getline(in, line);
    std::getline(in, line);
    // Rows needed for three columns, rounded up. With 91 states R is 30 + 1 = 31, so the first row
    // shows states 1, 32 and 63.
    const long R = crun.nCFstatesStored / 3 + (crun.nCFstatesStored % 3 > 0);
    EXPECT_EQ(std::stol(line.substr(0, 4)), 1);
    // Each column is 29 characters wide and begins with a state number of 4, hence the offsets 0,
    // 29 and 58.
    EXPECT_EQ(std::stol(line.substr(29, 4)), 1 + R);
    EXPECT_EQ(std::stol(line.substr(58, 4)), 1 + 2 * R);
}

// A failed run must return false, show its error first and leave no completion line in the log
// book.
TEST_F(ComplexFit, MissingParameterFileFailsAndReportsIt) {
    ComplexRun run{crun, {}};
    run.par = dir.file("none.par");
    EXPECT_FALSE(run(1, 0));
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().front().title, "Error in main program for complex CF");
    EXPECT_EQ(book.book.text().find("***** Work Completed on "), std::string::npos);
}

TEST(ComplexVectorCounts, ShareOfTheLowestVectorsPerBlock) {
    CalcRun crun;
    crun.icalctype = 1;
    crun.foldSym = 3;
    // The expected counts lie above the plain proportional share: 52 * 10 / 364 is about 1.43
    // against 2, and 60 * 30 / 300 is 6 against the 8 below.
    EXPECT_EQ(complexcf::lowestVectorCount(crun, 52, 364, "10"), 2);
    EXPECT_EQ(complexcf::storeCountOf(2, 52), 2);
    EXPECT_EQ(complexcf::outputCountOf(2, 52), 2);
    EXPECT_EQ(complexcf::lowestVectorCount(crun, 60, 300, "30"), 8);
    EXPECT_EQ(complexcf::lowestVectorCount(crun, 9, 300, "30"), 2);
    // A block of 3 states is stored whole, so the stored count stays within the block.
    EXPECT_EQ(complexcf::storeCountOf(complexcf::lowestVectorCount(crun, 3, 300, "30"), 3), 3);
    // A request for no vectors and one for all 364 both give 0.
    EXPECT_EQ(complexcf::lowestVectorCount(crun, 52, 364, "0"), 0);
    EXPECT_EQ(complexcf::lowestVectorCount(crun, 52, 364, "364"), 0);
    // Under code 5 the arguments that gave 2 above give 0.
    crun.icalctype = 5;
    EXPECT_EQ(complexcf::lowestVectorCount(crun, 52, 364, "10"), 0);
}

// With the tables of the build: f3 and f5 with the whole free-ion Hamiltonian, as the real
// program calculates them, then a complex C1 field with Kramers doublets.
TEST(ComplexGeneratedTables, AgreesWithTheRealProgramAndKeepsKramersDoublets) {
    CalcRun crun;
    for (int N : {3, 5}) {
        // The skip leaves the test before the working directory is changed, so a skipped test has
        // nothing to put back.
        if (!generatedTablesFor(N)) GTEST_SKIP() << "no generated tables for f" << N;
    }
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(generatedRME().parent_path());
    const testsupport::ScratchDir scratch("complexgen");
    const std::string par = scratch.file("complex.par");
    for (int N : {3, 5}) {
        SCOPED_TRACE("f" + std::to_string(N));
        ParFile p;
        p.N = N;
        p.fold = 3;
        p.major[1] = 71000; p.major[2] = 51000; p.major[3] = 35000; p.major[4] = 900;
        p.others = {{"Alpha", "21"}, {"Beta", "-650"}, {"Gamma", "1500"}, {"T2", "300"}, {"T3", "40"},
                    {"T4", "60"}, {"T6", "-290"}, {"T7", "330"}, {"T8", "320"}, {"M0", "2"},
                    {"M2", "1.1"}, {"M4", "0.8"}, {"P2", "250"}, {"P4", "180"}, {"P6", "120"}};
        p.cfLines = {"2  0  -210", "4  0  450", "4  3  -380", "6  0  -700", "6  3  260", "6  6  310"};
        writePar(par, p);
        std::string a = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
        double s = 0;
        crun.fitStep = 0;
        crun.icalctype = 0;
        ASSERT_TRUE(realCFmain(requestFor(crun, a, ev, eng, gen, mc, nv, opt, s), crun));
        // A copy is needed, since the complex run replaces the level records in the same crun.
        const std::vector<double> real = levels(crun);
        // The complex program takes no kind word, unlike the /cf of the real one.
        opt = "";
        crun.icalctype = 1;
        ASSERT_TRUE(complexCFmain(requestFor(crun, a, ev, eng, gen, mc, nv, opt, s), crun));
        EXPECT_LT(worst(levels(crun), real), 1e-6);
        if (N != 3) continue;  // the C1 block of f5 (2002 states) is the benchmark's business
        // Fold 1 admits q values that are not multiples of 3, such as 1 and 5. A fourth number on
        // a line is the imaginary part.
        p.fold = 1;
        p.cfLines = {"2  0  -210", "2  1  95  -60", "4  0  450", "4  3  -380  140", "6  0  -700",
                     "6  5  170  -210", "6  6  310  80"};
        writePar(par, p);
        ASSERT_TRUE(complexCFmain(requestFor(crun, a, ev, eng, gen, mc, nv, opt, s), crun));
        const std::vector<double> k = levels(crun);
        // Three electrons in 14 f orbitals give 14 * 13 * 12 / 6 = 364 states.
        ASSERT_EQ(k.size(), 364u);
        // With an odd number of electrons every level is at least doubly degenerate without a
        // magnetic field, so in the sorted list partners sit at positions 0 and 1, 2 and 3, and so
        // on.
        for (std::size_t i = 0; i + 1 < k.size(); i += 2) EXPECT_NEAR(k[i], k[i + 1], 1e-6);
    }
    std::filesystem::current_path(old);
    std::filesystem::remove(par);
}

}  // namespace
