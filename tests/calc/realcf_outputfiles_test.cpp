// Byte layouts of the general-output (.gen), state-vector (.ev) and energy (.eng) files of a
// small crystal-field run (f^1, fold 2: two blocks of 7 states) and of a free-ion run.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/runfiles.h"
#include "states/states_shared.h"

using namespace realcftest;

namespace {

std::vector<std::string> linesOf(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < bytes.size()) {
        std::size_t e = bytes.find("\r\n", p);
        if (e == std::string::npos) { out.push_back(bytes.substr(p)); break; }
        out.push_back(bytes.substr(p, e - p));
        p = e + 2;
    }
    return out;
}

int indexOf(const std::vector<std::string>& l, const std::string& s, int from = 0) {
    for (int i = from; i < static_cast<int>(l.size()); ++i)
        if (l[i] == s) return i;
    return -1;
}

struct RunOutputFiles {
    std::string par, ev, eng, gen;
    bool ok = false;
};

RunOutputFiles runFixture(CalcRun& crun, const ScratchFolder& dir, const std::string& options, bool crystalField) {
    ParFile p;
    p.N = 1;
    p.fold = 2;
    p.major[4] = 640;
    if (crystalField) p.cfLines = {"2  0  410", "4  0  -820", "6  0  555"};
    RunOutputFiles r;
    r.par = writePar(dir.file("t.par"), p);
    r.ev = dir.file("t.ev");
    r.eng = dir.file("t.eng");
    r.gen = dir.file("t.gen");
    std::string par = r.par, ev = r.ev, eng = r.eng, gen = r.gen, mc = "0.002", nv = "0", opt = options;
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 0;
    r.ok = realCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, opt, shift), crun);
    return r;
}

}  // namespace

TEST(RealCFOutputFiles, CrystalFieldRunWritesTheThreeFilesInTheirLayouts) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    RunOutputFiles r = runFixture(crun, dir, "/cf", true);
    ASSERT_TRUE(r.ok) << book.book.text();
    // Each file names the run first; the layouts follow.
    const std::string id = runIdOfFile(r.gen);
    EXPECT_TRUE(std::regex_match(id, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{6} UTC, process \\d+, run \\d+")))
        << id;
    EXPECT_EQ(runIdOfFile(r.ev), id);
    EXPECT_EQ(runIdOfFile(r.eng), id);
    std::string genBytes = afterRunIdLine(readFile(r.gen)), evBytes = afterRunIdLine(readFile(r.ev)),
                engBytes = afterRunIdLine(readFile(r.eng));
    // Every line ends with CR LF.
    ASSERT_GE(genBytes.size(), 2u);
    EXPECT_EQ(genBytes.substr(genBytes.size() - 2), "\r\n");
    EXPECT_EQ(evBytes.substr(evBytes.size() - 2), "\r\n");

    // .gen: time, date and path in print zones 1, 15, 29; 53 stars.
    auto gen = linesOf(genBytes);
    EXPECT_TRUE(std::regex_match(gen[0], std::regex("\\d\\d:\\d\\d:\\d\\d {6}\\d\\d-\\d\\d-\\d{4} {4}.*")));
    EXPECT_EQ(gen[0].substr(28), r.par);
    EXPECT_EQ(gen[1], std::string(53, '*'));
    EXPECT_EQ(gen[2], "Test ion {fixture}          test reference");
    EXPECT_GE(indexOf(gen, "no. of f shell electron =  1 "), 0);
    EXPECT_GE(indexOf(gen, "no. of fold for rotational site-symmetry =  2 "), 0);
    EXPECT_GE(indexOf(gen, "B 2  0     410         +i       0       "), 0);
    int sub1 = indexOf(gen, "submatrix dim. =  7 ");
    ASSERT_GE(sub1, 0);
    EXPECT_EQ(gen[sub1 + 1], "Eigen energies and statevectors");
    EXPECT_TRUE(std::regex_match(gen[sub1 + 2], std::regex("Statevector:  1 {13}-?\\d+\\.\\d+ {4}1 ")));
    int sub2 = indexOf(gen, "submatrix dim. =  7 ", sub1 + 1);
    ASSERT_GT(sub2, sub1);
    // Components: coefficient, |multiplet number, label, MJ>, three a line in 33 columns.
    EXPECT_TRUE(std::regex_match(gen[sub1 + 3],
                                 std::regex("[- ]?\\d\\.\\d{6}  \\|\\d   2F[57]/2 +-?\\d\\.\\d>( +-?\\d\\.\\d{6}  \\|\\d   2F[57]/2 +-?\\d\\.\\d>)*")))
        << gen[sub1 + 3];
    int cum = indexOf(gen, "Cumulative state no. and Energy  (original statevector no.)");
    ASSERT_GT(cum, sub2);
    // 14 states: R = 5 rows; rows 1-4 hold s, s+5, s+10; row 5 holds 5 and 10.
    EXPECT_EQ(gen[cum + 1].substr(0, 5), "1    ");
    // No Eav and no electrostatic parameters: energies are listed as calculated (eref = 0).
    EXPECT_NEAR(std::stod(gen[cum + 1].substr(5, 12)), crun.levelrecords(1).energy, 1e-4);
    EXPECT_EQ(gen[cum + 1].substr(20, 3), "(1)");
    EXPECT_EQ(gen[cum + 1].substr(29, 2), "6 ");
    EXPECT_EQ(gen[cum + 1].substr(58, 3), "11 ");
    EXPECT_EQ(gen[cum + 5].substr(0, 2), "5 ");
    EXPECT_EQ(gen[cum + 5].substr(29, 3), "10 ");
    EXPECT_LE(gen[cum + 5].size(), 58u);
    EXPECT_EQ(gen[cum + 6], std::string(82, '#'));
    // The Kramers partners sit at equal energies in the cumulative list.
    EXPECT_EQ(gen[cum + 1].substr(5, 12), gen[cum + 2].substr(5, 12));

    // .ev: title line, fold, the multiplet list, then per block dim, labels, count and vectors.
    auto ev = linesOf(evBytes);
    EXPECT_EQ(ev[0], "\"Test ion {fixture} in " + r.par + "\"");
    EXPECT_EQ(ev[1], " 2 ");
    EXPECT_EQ(ev[2], " 2 ");
    EXPECT_EQ(ev[3], "  1 1  2.5   2F5/2     ");
    EXPECT_EQ(ev[4], "  2 1  3.5   2F7/2     ");
    EXPECT_EQ(ev[5], " 7 ");
    EXPECT_EQ(ev[6], "#### State labels: State#,  SL term#,  J-multiplet#,  J value and MJ value  ###");
    // Five basis states a line in fields of 25 columns: n, term, multiplet, J, MJ.
    EXPECT_EQ(ev[7].substr(0, 25), "1    1   1   2.5  -1.5   ");
    EXPECT_EQ(ev[7].substr(25, 25), "2    1   1   2.5   0.5   ");
    EXPECT_EQ(ev[8].substr(0, 25), "6    1   2   3.5   0.5   ");
    EXPECT_EQ(ev[9], " 7 ");
    EXPECT_TRUE(std::regex_match(ev[10], std::regex("Statevector:  1 {13}-?\\d+\\.\\d+ +2 ")));
    // The component count starts the fourth print zone, components 18 columns apart.
    EXPECT_EQ(ev[10].substr(56), " 2 ");
    EXPECT_TRUE(std::regex_match(ev[11], std::regex("[- ]?\\d\\.\\d{6} {3}3 {5,6}-?\\d\\.\\d{6} {3}7"))) << ev[11];

    // .eng: the title line, then the energy table.
    auto eng = linesOf(engBytes);
    EXPECT_EQ(eng[0], "\"Test ion {fixture} in " + r.par + "\"");
    EXPECT_GE(eng.size(), 3u);
}

TEST(RealCFOutputFiles, FreeIonRunWritesItsTitleAndListsAllMultiplets) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    RunOutputFiles r = runFixture(crun, dir, "/fi", false);
    ASSERT_TRUE(r.ok) << book.book.text();
    auto eng = linesOf(afterRunIdLine(readFile(r.eng)));
    EXPECT_EQ(eng[0], "\"Test ion {fixture}(Free-ion) in " + r.par + "\"");
    auto gen = linesOf(afterRunIdLine(readFile(r.gen)));
    int dim = indexOf(gen, "Free-ion Hamiltonian dim. =  2 ");
    ASSERT_GE(dim, 0);
    int head = indexOf(gen, "Free-ion Eigen energies and statevectors");
    ASSERT_GT(head, dim);
    // zeta = 640: 2F5/2 at -2 zeta = -1280, 2F7/2 at 3 zeta / 2 = 960.
    auto energyOf = [](const std::string& l) { return std::stod(l.substr(28)); };
    EXPECT_EQ(gen[head + 1].substr(0, 28), "Statevector:  1             ");
    EXPECT_NEAR(energyOf(gen[head + 1]), -1280, 1e-9);
    EXPECT_EQ(gen[head + 1].substr(gen[head + 1].size() - 6), "    1 ");
    EXPECT_EQ(gen[head + 2], " 1.000000  |1   2F5/2>");
    EXPECT_NEAR(energyOf(gen[head + 3]), 960, 1e-9);
    auto ev = linesOf(afterRunIdLine(readFile(r.ev)));
    EXPECT_EQ(ev[5], " 2 ");
    EXPECT_EQ(ev[6], "Statevector:  1             -1280          1 ");
    EXPECT_EQ(ev[7], " 1.000000   1");
    EXPECT_NE(book.book.text().find("***** Work Completed on "), std::string::npos);
}
