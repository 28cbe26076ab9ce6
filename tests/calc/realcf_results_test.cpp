// What a run leaves for the later windows (sorted, labelled levels, eref, eigenvectors), the
// correlation-crystal-field rows, and the property tables of a free-ion run.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"
#include "support/restore.h"

using namespace realcftest;

namespace {
bool runPar(CalcRun& crun, const ScratchFolder& dir, const ParFile& p, std::string options, std::string eng = "nul:") {
    std::string par = writePar(dir.file("r.par"), p), ev = "nul:", gen = "nul:", mc = "0.002", nv = "0";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 0;
    return realCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, options, shift), crun);
}
ParFile f2(double eav = 0) {
    ParFile p;
    p.N = 2;
    p.fold = 2;
    p.major[0] = eav;
    p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = 750;
    return p;
}
}  // namespace

TEST(RealCFResults, CrystalFieldRunLeavesSortedLabelledStatesAndTheirEigenvectors) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    ParFile p = f2(0);
    p.cfLines = {"2  0  -220", "2  2  150", "4  0  480", "4  4  260", "6  0  -900", "6  6  380"};
    ASSERT_TRUE(runPar(crun, dir, p, "/cf")) << book.book.text();
    ASSERT_EQ(crun.nstates(), 91);
    ASSERT_EQ(crun.eigvecRe.ubound(1), 91);
    for (int i = 2; i <= crun.nstates(); ++i) EXPECT_LE(crun.levelrecords(i - 1).energy, crun.levelrecords(i).energy);
    // Eav negligible against the electrostatic parameters: energies are listed from the ground level.
    EXPECT_NEAR(crun.eref, crun.levelrecords(1).energy, 1e-9);
    int degSum = 0;
    for (int i = 1; i <= crun.nstates(); i += std::max<int>(1, crun.levelrecords(i).ndeg)) degSum += std::max<int>(1, crun.levelrecords(i).ndeg);
    EXPECT_EQ(degSum, 91);
    // Each state's column of eigvecRe is a unit vector inside its block, orthogonal to the others.
    for (int s = 1; s <= crun.nstates(); ++s) {
        int c = crun.levelrecords(s).ivector;
        ASSERT_GE(c, 1);
        double n2 = 0;
        for (int r = 1; r <= 91; ++r) n2 += crun.eigvecRe(r, c) * crun.eigvecRe(r, c);
        EXPECT_NEAR(n2, 1.0, 1e-9);
        // Block-diagonal: nothing outside the rows of the state's own block.
        for (int r = 1; r <= 91; ++r)
            if (r < crun.blockrange(c, 1) || r > crun.blockrange(c, 2)) {
                ASSERT_EQ(crun.eigvecRe(r, c), 0.0);
            }
        // The largest stored component is the largest coefficient of the vector.
        double big = 0;
        for (int r = 1; r <= 91; ++r) big = std::max(big, std::fabs(crun.eigvecRe(r, c)));
        EXPECT_NEAR(std::fabs(crun.levelrecords(s).compre[1]), big, 1e-6);
    }
    double dot = 0;
    int c1 = crun.levelrecords(1).ivector, c2 = crun.levelrecords(2).ivector;
    for (int r = 1; r <= 91; ++r) dot += crun.eigvecRe(r, c1) * crun.eigvecRe(r, c2);
    EXPECT_NEAR(dot, 0.0, 1e-9);
}

TEST(RealCFResults, CorrelationLinesMapToTheirOwnParameterAndPartnerRows) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    ParFile p = f2();
    p.cfLines = {"2  0  -220", "4  4  260  40", "6  0  -900"};
    p.optionLine = "/ccf/sccf";
    std::string par = writePar(dir.file("ccf.par"), p);
    {
        std::ofstream f(par, std::ios::app | std::ios::binary);
        f << "ck            0.1 0.2 0.3\r\n";
        f << "No. of SCCF parameters =  3 \r\n";
        f << "2  0    11\r\n";
        f << "4  4    22  4.5\r\n";
        f << "6  0    33\r\n";
    }
    std::string ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 0;
    // The SCCF tables of the fixture are missing: the run asks for them and then fails,
    // but the parameter rows are read before the tables.
    prompts.script.pushInput(std::nullopt);
    realCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, opt, shift), crun);
    ASSERT_EQ(crun.ncfterms, 4);  // B20, B44 re, B44 im, B60
    EXPECT_TRUE(crun.inputs.useSCCF);
    EXPECT_EQ(crun.nPar, crun.nFIP + 8);
    EXPECT_DOUBLE_EQ(crun.CFterms(1).ccfre, 11);
    EXPECT_DOUBLE_EQ(crun.CFterms(2).ccfre, 22);
    EXPECT_DOUBLE_EQ(crun.CFterms(3).ccfim, 4.5);
    EXPECT_DOUBLE_EQ(crun.CFterms(4).ccfre, 33);
    EXPECT_DOUBLE_EQ(crun.parvalues(crun.nFIP + 4 + 1), 11);
    EXPECT_DOUBLE_EQ(crun.parvalues(crun.nFIP + 4 + 2), 22);
    EXPECT_DOUBLE_EQ(crun.parvalues(crun.nFIP + 4 + 3), 4.5);
    EXPECT_DOUBLE_EQ(crun.parvalues(crun.nFIP + 4 + 4), 33);
    EXPECT_DOUBLE_EQ(crun.ccfvalues(4), 0.2);
}

TEST(RealCFResults, FreeIonEnergyFileHoldsThePropertyTables) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    ParFile p = f2();
    p.cfLines = {"2  0  300"};  // one parameter entry: invariants and shifts are still computed
    std::string eng = dir.file("r.eng");
    ASSERT_TRUE(runPar(crun, dir, p, "/fi", eng)) << book.book.text();
    std::string text = readFile(eng);
    EXPECT_NE(text.find("State     Energy  J    gJ-factor"), std::string::npos);
    EXPECT_NE(text.find("J-multiplet    <||C(2)||>  <||C(4)||>  <||C(6)||>  <||VS(2)||>"), std::string::npos);
    // s2 = sqrt(300^2 / 5)
    std::ostringstream s2;
    s2.precision(15);
    s2 << "CF Rotational invariants sk:  " << std::sqrt(300.0 * 300.0 / 5);
    EXPECT_NE(text.find(s2.str()), std::string::npos) << text.substr(0, 2000);
    EXPECT_NE(text.find("Inclusion of shift in J-multiplet barycenter"), std::string::npos);
    EXPECT_NE(text.find("E(ave) = "), std::string::npos);
    // E(ave) is the (2J+1)-weighted mean of the configuration minus E_1 (all 91 states listed).
    double mean = 0;
    for (int i = 1; i <= crun.nstates(); ++i) mean += (2 * crun.levelrecords(i).comps[1].J + 1) * crun.levelrecords(i).energy;
    mean /= 91;
    EXPECT_NEAR(crun.freeionEave, mean - crun.levelrecords(1).energy, 1e-6);
    // The second-order shifts move barycentres by amounts of order B^2 / gap.
    double big = 0;
    for (int i = 1; i <= crun.nstates(); ++i) big = std::max(big, std::fabs(crun.secondOrderShift(i)));
    EXPECT_GT(big, 0.01);
    EXPECT_LT(big, 50.0);
}

TEST(RealCFResults, PointGroupWordSetsTheCurrentGroupOfTheRun) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    std::filesystem::path groups = std::filesystem::path(TESSALIN_SOURCE_DIR) / "data" / "RME" / "crystalgroups.txt";
    if (!std::filesystem::exists(groups)) GTEST_SKIP() << "no point-group table at " << groups;
    std::filesystem::copy_file(groups, dir.rme() / "crystalgroups.txt");
    // The point-group table read here replaces the program's until the test ends.
    const testsupport::Restore<Array1<input::ptGroupRecord>> keptGroups(input::ptGroups);
    input::readPtGroupTable((dir.rme() / "crystalgroups.txt").string());
    ParFile p = f2();
    p.cfLines = {"2  0  300"};
    p.optionLine = "/IRnotation= 2 /ptgp= 5 ";
    bool ok = runPar(crun, dir, p, "/cf");
    ASSERT_TRUE(ok) << book.book.text();
    EXPECT_EQ(crun.inputs.curPtGroup.ptGroupNo, 5);
    EXPECT_EQ(crun.inputs.curPtGroup.irnotation, 2);
    EXPECT_EQ(crun.inputs.curPtGroup.groupname, input::ptGroups(5).groupname);
}

// A file without "/ptgp=" has no site point group, whatever file ran before: the same file
// gives the same run (its levels labelled alike) after a file of group 2 as in a fresh program.
TEST(RealCFResults, AFileWithoutAPointGroupRunsAlikeWhateverRanBefore) {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    std::filesystem::path groups = std::filesystem::path(TESSALIN_SOURCE_DIR) / "data" / "RME" / "crystalgroups.txt";
    if (!std::filesystem::exists(groups)) GTEST_SKIP() << "no point-group table at " << groups;
    std::filesystem::copy_file(groups, dir.rme() / "crystalgroups.txt");
    // The point-group table read here replaces the program's until the test ends.
    const testsupport::Restore<Array1<input::ptGroupRecord>> keptGroups(input::ptGroups);
    input::readPtGroupTable((dir.rme() / "crystalgroups.txt").string());
    ParFile withGroup = f2();
    withGroup.cfLines = {"2  0  300", "2  2  120"};
    withGroup.optionLine = "/ptgp= 2 ";
    const std::string eng = dir.file("r.eng");
    struct Case {
        const char* what;
        std::string optionLine;
        bool endAfterOthers;
    } cases[] = {{"no option line", "", false}, {"an option line without /ptgp=", "/noss", false},
                 {"no crystal field", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParFile without = withGroup;
        without.optionLine = c.optionLine;
        without.endAfterOthers = c.endAfterOthers;
        CalcRun fresh;
        ASSERT_TRUE(runPar(fresh, dir, without, "/cf", eng)) << book.book.text();
        const std::string first = afterRunIdLine(readFile(eng));
        CalcRun crun;
        ASSERT_TRUE(runPar(crun, dir, withGroup, "/cf")) << book.book.text();
        ASSERT_EQ(crun.inputs.curPtGroup.ptGroupNo, 2);
        ASSERT_TRUE(runPar(crun, dir, without, "/cf", eng)) << book.book.text();
        EXPECT_EQ(crun.inputs.curPtGroup.ptGroupNo, fresh.inputs.curPtGroup.ptGroupNo);
        EXPECT_EQ(crun.inputs.curPtGroup.groupname, fresh.inputs.curPtGroup.groupname);
        EXPECT_EQ(crun.inputs.curPtGroup.irrepLabels2, fresh.inputs.curPtGroup.irrepLabels2);
        EXPECT_EQ(afterRunIdLine(readFile(eng)), first);
    }
}
