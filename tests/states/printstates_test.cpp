// Byte layout of the printed table of levels (real and complex, even and odd N).
#include "states/printstates.h"

#include <gtest/gtest.h>

#include "states_fixture.h"

using namespace statestest;

namespace {

// Three levels built from two multiplets, with run file 3 open for the table. Levels 2 and 3 form
// a doublet at the same energy. A test changes what it needs, prints, and then compares the bytes
// returned by table().
class PrintTest : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        startRun(crun);
        crun.nTerms = 2;
        crun.LSterms(1).label = "3H  ";
        crun.LSterms(2).label = "3F  ";
        crun.nJmultiplets = 2;
        crun.Jmultiplets(1) = multipletRecord{4, 1, fixedText("3H4", 10)};
        crun.Jmultiplets(2) = multipletRecord{2, 2, fixedText("3F2", 10)};
        crun.levelrecords.redim(1, 3);
        auto set = [](levelRecord& r, double e, const char* mu, const char* ir, double g1, double g, int nd) {
            r.energy = e;
            r.mu = fixedText(mu, 4);
            r.irrep = fixedText(ir, 4);
            r.gz1 = g1;
            r.gz = g;
            r.ndeg = static_cast<Int16>(nd);
        };
        set(crun.levelrecords.write()(1), 1000.0, "0+", "A1", 0.0, 0.0, 1);
        set(crun.levelrecords.write()(2), 1150.5, "+1", "E", 1.25, -2.5, 2);
        set(crun.levelrecords.write()(3), 1150.5, "-1", "", -1.25, 2.5, 2);
        // Term number and J are taken from the multiplet, so a component cannot disagree with its
        // multiplet. Slot k counts from 1, and the printer is expected to start at slot 1 as well.
        auto comp = [this](levelRecord& r, int k, int mult, float mj, float re, float im) {
            r.comps[static_cast<std::size_t>(k)] = basisRecord{crun.Jmultiplets(mult).iterm, static_cast<Int16>(mult),
                                                               crun.Jmultiplets(mult).J, mj};
            r.compre[static_cast<std::size_t>(k)] = re;
            r.compim[static_cast<std::size_t>(k)] = im;
        };
        // Level 1 mixes two terms, and its second component weighs 0.4359^2 = 0.19, above 10 %, so
        // its line ends in "**". In levels 2 and 3 the second weight is 0.3122^2 = 0.097 and of
        // the same term, so they get no mark.
        comp(crun.levelrecords.write()(1), 1, 1, 0, 0.9f, 0.1f);
        comp(crun.levelrecords.write()(1), 2, 2, 2, -0.4359f, 0.0f);
        comp(crun.levelrecords.write()(2), 1, 1, -3, 0.95f, -0.05f);
        comp(crun.levelrecords.write()(2), 2, 1, 1, 0.3122f, 0.0f);
        comp(crun.levelrecords.write()(3), 1, 1, 3, 0.95f, 0.0f);
        comp(crun.levelrecords.write()(3), 2, 1, -1, 0.3122f, 0.0f);
        crun.nstatesused = 3;
        crun.nLargestComponents = 2;
        ASSERT_TRUE(runFile(crun, 3).open(dir.path("t.eng")));
    }
    void TearDown() override { closeAllRunFiles(crun); }
    // Closes the run file first so that everything printed is on disk. Nothing more can be printed
    // to it afterwards without opening it again.
    std::string table() {
        runFile(crun, 3).close();
        return dir.read("t.eng");
    }
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
};

const std::string kClosing = " **State with sig. mixing (>10% contribution from the second diff. state)!\r\n";

TEST_F(PrintTest, RealEvenLayout) {
    crun.nelectrons = 2;
    // A print count of 0 asks for all levels and comes back as the number used. It counts levels
    // and not lines: three levels give two lines here, because the doublet of levels 2 and 3 is
    // printed once.
    Int16 n = 3, np = 0;
    ASSERT_TRUE(printCFstates(crun, n, np));
    EXPECT_EQ(np, 3);
    // The lowest level lies far from zero compared with the spread of 150.5, so it becomes the
    // energy zero and 1150.5 is printed as 150.5.
    EXPECT_EQ(crun.eref, 1000.0);
    // Columns: number 1, label 7, mu 18, irrep 22, energy 26, g 39, deg 56, components 60 + 21 (k - 1)
    // with the coefficient at b + 1 and the ket at b + 8; numbers aligned by formatAligned.
    std::string expect =
        "*No.  Label SLJ  mu  IR      Energy    Splitting   s'   deg    2  largest statevectors: coeff. |Label  J  MJ>\r\n"
        "*1    3H4        0+  A1        0.0000   0.000   0.000   1    0.9000|3H4  0>      -0.4359|3F2  2> **\r\n"
        "*2    3H4        1   E       150.5000   1.250  -2.500   2    0.9500|3H4 -3>       0.3122|3H4  1>\r\n"
        + kClosing;
    EXPECT_EQ(table(), expect);
}

// Odd electron counts: half-integer MJ.
void halfIntegerMJ(CalcRun& crun) {
    // The first number of each row is a filler, so that k can count from 1 as it does in comps.
    const float mj[3][3] = {{0, 0.5f, 1.5f}, {0, -2.5f, 0.5f}, {0, 2.5f, -0.5f}};
    for (int i = 1; i <= 3; ++i)
        for (int k = 1; k <= 2; ++k) crun.levelrecords.write()(i).comps[static_cast<std::size_t>(k)].MJ = mj[i - 1][k];
}

TEST_F(PrintTest, RealOddLayoutPrintsOneLinePerDoublet) {
    crun.nelectrons = 3;
    halfIntegerMJ(crun);
    for (int i = 1; i <= 3; ++i) crun.levelrecords.write()(i).ndeg = 2;
    Int16 n = 3, np = 0;
    ASSERT_TRUE(printCFstates(crun, n, np));
    // Lines appear for records 1 and 3 only: an odd electron number goes through the records in
    // pairs. Record 3 has mu "-1" but prints "1", just as "+1" does in the even table, and its
    // empty irrep leaves that column blank.
    std::string expect =
        "*No.  Label SLJ  mu  IR      Energy    Splitting   s'   deg    2  largest statevectors: coeff. |Label  2J  2MJ>\r\n"
        "*1    3H4        0+  A1         0.0000    0.000   0.000  2   0.9000|3H4  1/2>        -0.4359|3F2  3/2> **\r\n"
        "*3    3H4        1            150.5000   -1.250   2.500  2   0.9500|3H4  5/2>         0.3122|3H4 -1/2>\r\n"
        + kClosing;
    EXPECT_EQ(table(), expect);
}

TEST_F(PrintTest, ComplexEvenLayout) {
    crun.nelectrons = 2;
    // A limit of two levels gives the same two lines as all three would, since level 3 is the
    // partner of level 2.
    Int16 n = 3, np = 2;
    ASSERT_TRUE(printCFstatesC(crun, n, np));
    // Each coefficient is followed by its imaginary part with the suffix "i", printed even when it
    // is zero. The component columns are therefore wider than in the real table.
    std::string expect =
        "*No.  Label SLJ  mu  IR      Energy    Splitting   s'    deg      2  largest statevectors: coeff. |Label  J  MJ>\r\n"
        "*1    3H4        0+  A1        0.0000   0.0000   0.0000   1     0.9000  0.1000i|3H4  0>      -0.4359  0.0000i|3F2  2> **\r\n"
        "*2    3H4        1   E       150.5000   1.2500  -2.5000   2     0.9500 -0.0500i|3H4 -3>       0.3122  0.0000i|3H4  1>\r\n"
        + kClosing;
    EXPECT_EQ(table(), expect);
}

TEST_F(PrintTest, ComplexOddLayout) {
    crun.nelectrons = 3;
    // Unlike the real odd test, ndeg of record 1 stays 1 and is printed as 1. Record 2 is skipped
    // all the same, so the pairing follows from the odd electron number and not from ndeg.
    halfIntegerMJ(crun);
    Int16 n = 3, np = 0;
    ASSERT_TRUE(printCFstatesC(crun, n, np));
    std::string expect =
        "*No.  Label  SLJ   mu  IR       Energy  Splitting  s'     deg.    2  largest statevectors: coeff. |Label SLJ  MJ>\r\n"
        "*1    3H4        0+  A1         0.0000    0.0000   0.0000  1    0.9000  0.1000i|3H4  1/2>        -0.4359  0.0000i|3F2  3/2> **\r\n"
        "*3    3H4        1            150.5000   -1.2500   2.5000  2    0.9500  0.0000i|3H4  5/2>         0.3122  0.0000i|3H4 -1/2>\r\n"
        + kClosing;
    EXPECT_EQ(table(), expect);
}

TEST_F(PrintTest, EnergyZeroPrintCountAndComponentLimit) {
    crun.nelectrons = 2;
    // The spread is 9960 + 40 = 10000 and 1 % of it is 100. As -40 is closer to zero than that,
    // the energies keep their own zero and the first level prints as -40.0000.
    crun.levelrecords.write()(1).energy = -40;
    crun.levelrecords.write()(2).energy = 9960;
    crun.levelrecords.write()(3).energy = 9960;
    // Eight components are asked for, but only slots 1 to 3 are filled below. The limit is lowered
    // to 3, and the table heading shows the lowered number.
    crun.nLargestComponents = 8;
    for (int i = 1; i <= 3; ++i) {
        crun.levelrecords.write()(i).comps[3] = basisRecord{1, 1, 4, 4};
        crun.levelrecords.write()(i).compre[3] = 0.01f;
    }
    // Seven levels are asked for where three exist, so the print count is cut to 3 and handed
    // back.
    Int16 n = 3, np = 7;
    ASSERT_TRUE(printCFstates(crun, n, np));
    EXPECT_EQ(crun.eref, 0.0);  // -40 lies within 1 % of the spread
    EXPECT_EQ(np, 3);
    EXPECT_EQ(crun.nLargestComponents, 3);
    std::string t = table();
    EXPECT_NE(t.find("    -40.0000"), std::string::npos);
    EXPECT_NE(t.find(" 3  largest"), std::string::npos);
}

TEST_F(PrintTest, LevelsByDegeneracyAndExponentForm) {
    crun.nelectrons = 2;
    crun.levelrecords.redim(1, 6);
    // Levels 2 and 3 and levels 5 and 6 are doublets, the others are single. With a limit of five
    // levels the lines are 1, 2, 4 and 5. The value 3e7 has eight places before the point and so
    // takes the exponent form.
    const double e[] = {0, 1, 1, 2, 3e7, 3e7};
    const int d[] = {1, 2, 2, 1, 2, 2};
    for (int i = 1; i <= 6; ++i) {
        levelRecord& r = crun.levelrecords.write()(i);
        r.energy = e[i - 1];
        r.ndeg = static_cast<Int16>(d[i - 1]);
        r.comps[1] = basisRecord{1, 1, 4, 0};
        r.compre[1] = 1.0f;
        r.mu = "0   ";
    }
    crun.nstatesused = 6;
    crun.nLargestComponents = 1;
    Int16 n = 6, np = 5;
    ASSERT_TRUE(printCFstates(crun, n, np));
    std::string t = table();
    EXPECT_NE(t.find("*1 "), std::string::npos);
    EXPECT_NE(t.find("*2 "), std::string::npos);
    // Record 3 is the second member of the doublet that starts at record 2, so it must have no
    // line of its own.
    EXPECT_EQ(t.find("*3 "), std::string::npos);
    EXPECT_NE(t.find("*4 "), std::string::npos);
    EXPECT_NE(t.find("*5 "), std::string::npos);
    EXPECT_NE(t.find("E+7"), std::string::npos);  // more than seven places before the point
    EXPECT_EQ(t.substr(t.size() - kClosing.size()), kClosing);
}

TEST_F(PrintTest, MixingMarkNeedsAnotherTerm) {
    crun.nelectrons = 2;
    // Second component of weight 0.3 from the same term: no mark.
    crun.levelrecords.write()(1).comps[2] = basisRecord{1, 1, 4, 2};
    crun.levelrecords.write()(1).compre[2] = static_cast<float>(std::sqrt(0.3));
    Int16 n = 3, np = 1;
    ASSERT_TRUE(printCFstates(crun, n, np));
    std::string t = table();
    // Cuts out the line of level 1, between the first and second line ends after the heading. The
    // whole table cannot be searched, because the closing line itself contains "**".
    std::string line = t.substr(t.find("\r\n") + 2);
    line = line.substr(0, line.find("\r\n"));
    EXPECT_EQ(line.find("**"), std::string::npos);
}

TEST_F(PrintTest, ClosedFileIsAFailureTheCallerSees) {
    // Printing to the closed file must fail. The answer to the error message is queued beforehand,
    // since the prompts are answered from the script and not by a user.
    runFile(crun, 3).close();
    crun.nelectrons = 2;
    prompts.script.pushAnswer(platform::Answer::Cancel);
    Int16 n = 3, np = 0;
    EXPECT_FALSE(printCFstates(crun, n, np));
    // This must be a fatal check: the next line calls back(), which is undefined on an empty list.
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().title, "Error in storing up energies");
}

}  // namespace
