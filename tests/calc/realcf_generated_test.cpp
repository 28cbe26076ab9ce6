// Levels of realCFmain with the generated tables of <bin>/RME against the determinantal
// reference: f^3 and f^11 (actual and conjugate tables) in a C2v-type field, f^13 axial.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"
#include "support/scratchdir.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

// Runs with the working folder that holds the generated RME/ (the test programs' folder).
class GeneratedTables : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(generatedRME().parent_path());
        tmp_ = testsupport::makeScratchFolder("gen");
        fs::create_directories(tmp_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(tmp_, ec);
    }
    bool run(const ParFile& p, const std::string& options) {
        std::string par = writePar((tmp_ / "gen.par").string(), p);
        std::string ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = options;
        double shift = 0;
        crun.fitStep = 0;
        crun.icalctype = 0;
        return realCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, opt, shift), crun);
    }
    fs::path old_, tmp_;
};

#define NEED_TABLES(n)                                                                                 \
    if (!generatedTablesFor(n))                                                                        \
        GTEST_SKIP() << "generated RME tables of f" << (n) << " are missing in " << generatedRME().string()

std::vector<double> programLevels(CalcRun& crun) {
    std::vector<double> e;
    for (int i = 1; i <= crun.nstates(); ++i) e.push_back(crun.levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}

double worstDifference(std::vector<double> got, std::vector<double> want) {
    if (got.size() != want.size()) return 1e300;
    std::sort(want.begin(), want.end());
    double w = 0;
    for (std::size_t i = 0; i < got.size(); ++i) w = std::max(w, std::fabs((got[i] - got[0]) - (want[i] - want[0])));
    return w;
}

const std::vector<std::string> kC2vLines = {"2  0  -220", "2  2  150",  "4  0  480",  "4  2  -310", "4  4  260",
                                            "6  0  -900", "6  2  140", "6  4  -420", "6  6  380"};
const std::vector<fref::Params::Bkq> kC2v = {{2, 0, -220}, {2, 2, 150}, {4, 0, 480}, {4, 2, -310}, {4, 4, 260},
                                             {6, 0, -900}, {6, 2, 140}, {6, 4, -420}, {6, 6, 380}};

ParFile freeIonSet(int N, double zeta) {
    ParFile p;
    p.N = N;
    p.fold = 2;
    p.major[1] = 71000; p.major[2] = 51000; p.major[3] = 34000; p.major[4] = zeta;
    p.others = {{"Alpha", "22"}, {"Beta", "-650"}, {"Gamma", "1500"}};
    return p;
}
fref::Params referenceSet(double zeta) {
    fref::Params r;
    r.F2 = 71000; r.F4 = 51000; r.F6 = 34000; r.zeta = zeta;
    r.alpha = 22; r.beta = -650; r.gamma = 1500;
    return r;
}

}  // namespace

TEST_F(GeneratedTables, F3C2vFieldMatchesReference) {
    NEED_TABLES(3);
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ParFile p = freeIonSet(3, 880);
    p.cfLines = kC2vLines;
    ASSERT_TRUE(run(p, "/cf")) << book.book.text();
    EXPECT_EQ(crun.nstates(), 364);
    fref::Params r = referenceSet(880);
    r.bkq = kC2v;
    auto got = programLevels(crun);
    EXPECT_LT(worstDifference(got, fref::eigenvalues(fref::hamiltonian(fref::Basis(3), r))), 1e-3);
    for (std::size_t i = 0; i + 1 < got.size(); i += 2) EXPECT_NEAR(got[i], got[i + 1], 1e-6);
}

TEST_F(GeneratedTables, F11WithActualAndWithConjugateTablesMatchReference) {
    NEED_TABLES(11);
    NEED_TABLES(3);
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    fref::Params r = referenceSet(2400);
    r.bkq = kC2v;
    auto want = fref::eigenvalues(fref::hamiltonian(fref::Basis(11), r));
    for (const char* opt : {"/actualshell", ""}) {
        ParFile p = freeIonSet(11, 2400);
        p.cfLines = kC2vLines;
        p.optionLine = opt;
        ASSERT_TRUE(run(p, "/cf")) << book.book.text();
        EXPECT_EQ(crun.nelecRME, std::string(opt).empty() ? 3 : 11);
        auto got = programLevels(crun);
        EXPECT_LT(worstDifference(got, want), 1e-3) << "option line '" << opt << "'";
        for (std::size_t i = 0; i + 1 < got.size(); i += 2) EXPECT_NEAR(got[i], got[i + 1], 1e-6);
    }
}

TEST_F(GeneratedTables, F13AxialFieldMatchesReference) {
    NEED_TABLES(13);
    NEED_TABLES(1);
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    fref::Params r;
    r.zeta = 2900;
    r.bkq = {{2, 0, 350}, {4, 0, -600}, {6, 0, 420}};
    auto want = fref::eigenvalues(fref::hamiltonian(fref::Basis(13), r));
    for (const char* opt : {"/actualshell", ""}) {
        ParFile p;
        p.N = 13;
        p.fold = 3;
        p.major[4] = 2900;
        p.cfLines = {"2  0  350", "4  0  -600", "6  0  420"};
        p.optionLine = opt;
        ASSERT_TRUE(run(p, "/cf")) << book.book.text();
        auto got = programLevels(crun);
        EXPECT_LT(worstDifference(got, want), 1e-3) << "option line '" << opt << "'";
        for (std::size_t i = 0; i + 1 < got.size(); i += 2) EXPECT_NEAR(got[i], got[i + 1], 1e-6);
    }
}

// The magnetic interactions (spin-spin M^k, spin-other-orbit M^k, correlated spin-orbit P^k):
// the reference lifts the published f^2 reduced elements (Judd, Crosswhite & Crosswhite 1968)
// to f^N by second quantisation.
namespace {
std::string validationTable() {
    return std::string(TESSALIN_SHARED_DIR) + "/physics/validation/f2-magnetic-sl.tsv";
}

void addMagnetic(fref::Params& r, const fref::Basis& b, const double M[3], const double P[3]) {
    std::string t = validationTable();
    auto phaseRows = fref::readSLTable(t, "p0");
    const char* m[3] = {"M0", "M2", "M4"};
    for (int i = 0; i < 3; ++i) {
        if (M[i] == 0) continue;
        r.extra.push_back({M[i], fref::twoBodyScalarFromF2(b, fref::readSLTable(t, std::string("ss ") + m[i]), 2, phaseRows)});
        r.extra.push_back({M[i], fref::twoBodyScalarFromF2(b, fref::readSLTable(t, std::string("soo ") + m[i]), 1, phaseRows)});
    }
    const char* p[3] = {"P2", "P4", "P6"};
    for (int i = 0; i < 3; ++i)
        if (P[i] != 0) r.extra.push_back({P[i], fref::twoBodyScalarFromF2(b, fref::readSLTable(t, p[i]), 1, phaseRows)});
}
}  // namespace

// The magnetic parameter lines M0 M2 M4 = 2.1 1.18 0.8, P2 P4 P6 = 300 150 30 (the values of
// M and P in the tests below).
namespace {
void addMagneticLines(ParFile& p) {
    p.others.push_back({"M0", "2.1"});
    p.others.push_back({"M2", "1.18"});
    p.others.push_back({"M4", "0.8"});
    p.others.push_back({"P2", "300"});
    p.others.push_back({"P4", "150"});
    p.others.push_back({"P6", "30"});
}
}  // namespace

class MagneticReference : public GeneratedTables {};

TEST_F(MagneticReference, FullFreeIonSetWithMagneticInteractionsMatchesReference) {
    if (!fs::exists(validationTable())) GTEST_SKIP() << "validation table missing: " << validationTable();
    const double M[3] = {2.1, 1.18, 0.8}, P[3] = {300, 150, 30};
    struct Case { int N; const char* opt; double zeta; };
    for (Case c : {Case{2, "", 750}, Case{3, "", 880}, Case{11, "/actualshell", 2400}}) {
        if (!generatedTablesFor(c.N)) GTEST_SKIP() << "generated RME tables of f" << c.N << " are missing";
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        ParFile p = freeIonSet(c.N, c.zeta);
        addMagneticLines(p);
        p.cfLines = kC2vLines;
        p.optionLine = c.opt;
        ASSERT_TRUE(run(p, "/cf")) << book.book.text();
        fref::Basis b(c.N);
        fref::Params r = referenceSet(c.zeta);
        r.bkq = kC2v;
        auto without = fref::eigenvalues(fref::hamiltonian(b, r));
        addMagnetic(r, b, M, P);
        auto want = fref::eigenvalues(fref::hamiltonian(b, r));
        EXPECT_LT(worstDifference(programLevels(crun), want), 1e-3) << "f" << c.N;
        // The magnetic interactions move the levels by far more than the tolerance.
        EXPECT_GT(worstDifference(without, want), 1.0) << "f" << c.N;
    }
}

// The whole free-ion parameter set with the three-body operators T^i (Judd 1966): the reference
// builds t_i from Judd's coefficients of triple products of unit tensors in f^N. The program's
// T2 (table t2 plus its electrostatic admixture c_k (N-2)/70/sqrt(2)) is Judd's t2 itself.
TEST_F(MagneticReference, FullParameterSetWithThreeBodyOperatorsMatchesReference) {
    std::string dirv = std::string(TESSALIN_SHARED_DIR) + "/physics/validation/";
    if (!fs::exists(dirv + "judd-t-coefficients.tsv") || !fs::exists(dirv + "f3-three-body-sl.tsv"))
        GTEST_SKIP() << "validation tables missing in " << dirv;
    const double M[3] = {2.1, 1.18, 0.8}, P[3] = {300, 150, 30};
    const double T[6] = {330, 42, 51, -290, 370, 310};  // T2 T3 T4 T6 T7 T8
    // f^11 and f^12 with the conjugate f^3 and f^2 tables: the magnetic operators do not carry
    // over (M^k = P^k = 0 there). On f^12 (two holes) t2 is its electrostatic admixture alone and
    // t3..t8 vanish.
    struct Case { int N; const char* opt; double zeta; bool magnetic; };
    for (Case c : {Case{3, "", 880, true}, Case{11, "/actualshell", 2400, true}, Case{11, "", 2400, false},
                   Case{12, "/actualshell", 2630, true}, Case{12, "", 2630, false}}) {
        if (!generatedTablesFor(c.N)) GTEST_SKIP() << "generated RME tables of f" << c.N << " are missing";
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        ParFile p = freeIonSet(c.N, c.zeta);
        const char* names[6] = {"T2", "T3", "T4", "T6", "T7", "T8"};
        for (int i = 0; i < 6; ++i) p.others.push_back({names[i], std::to_string(T[i])});
        if (c.magnetic) {
            addMagneticLines(p);
        }
        p.cfLines = kC2vLines;
        p.optionLine = c.opt;
        ASSERT_TRUE(run(p, "/cf")) << book.book.text();
        fref::Basis b(c.N);
        fref::Params r = referenceSet(c.zeta);
        r.bkq = kC2v;
        if (c.magnetic) addMagnetic(r, b, M, P);
        auto without = fref::eigenvalues(fref::hamiltonian(b, r));
        auto t = fref::threeBodyOperators(b, dirv + "judd-t-coefficients.tsv", dirv + "f3-three-body-sl.tsv");
        for (int i = 0; i < 6; ++i) r.extra.push_back({T[i], t[static_cast<std::size_t>(i)]});
        auto want = fref::eigenvalues(fref::hamiltonian(b, r));
        EXPECT_LT(worstDifference(programLevels(crun), want), 1e-3) << "f" << c.N << " '" << c.opt << "'";
        EXPECT_GT(worstDifference(without, want), 1.0) << "f" << c.N;
    }
}

// The T2 row of a fit holds what T2 adds to the free-ion Hamiltonian, for f^12 as for f^3..f^11:
// H(T2) - H(0) = T2 times the row's matrix (up to the barycentre), with the actual and the
// conjugate tables.
TEST_F(GeneratedTables, T2RowOfTheFitIsWhatT2AddsUpToF12) {
    for (int N : {3, 11, 12}) {
        for (const char* opt : {"/actualshell", ""}) {
            if (!generatedTablesFor(N) || !generatedTablesFor(14 - N)) GTEST_SKIP() << "generated tables missing";
            SCOPED_TRACE("f" + std::to_string(N) + " '" + opt + "'");
            ScopedMemoryLogBook book;
            platform::ScopedScriptedPrompts prompts;
            ParFile p = freeIonSet(N, 2000);
            p.optionLine = opt;
            ASSERT_TRUE(run(p, "/fi")) << book.book.text();
            DMatrix h0 = crun.freeionHJ;
            p.others.push_back({"T2", "400"});
            ASSERT_TRUE(run(p, "/fi")) << book.book.text();
            // Up to the shift of the barycentre (a constant on the diagonal).
            const double c = crun.freeionHJ(1, 1) - h0(1, 1) - 400 * crun.fiMatElem(9, 1, 1);
            double worst = 0, size = 0;
            for (long i = 1; i <= crun.nJmultiplets; ++i)
                for (long j = 1; j <= crun.nJmultiplets; ++j) {
                    if (crun.Jmultiplets(i).J != crun.Jmultiplets(j).J) continue;
                    double d = crun.freeionHJ(i, j) - h0(i, j) - (i == j ? c : 0.0);
                    size = std::max(size, std::fabs(d));
                    worst = std::max(worst, std::fabs(d - 400 * crun.fiMatElem(9, i, j)));
                }
            EXPECT_GT(size, 10.0);  // T2 = 400 moves the levels
            EXPECT_LT(worst, 1e-6 * size);
        }
    }
}

// The conjugate tables (default for N > 7) carry no one-body part of the magnetic operators, so
// zeta and M^k, P^k are effective parameters there: the default levels with zeta equal the exact
// operator's ("/actualshell") with zeta + dz, dz = 22 M0 - 2 M2 - 10/11 M4 - 7/45 P2 - 7/99 P4 -
// 25/1287 P6, and the Log Book says so with dz of the file.
TEST_F(GeneratedTables, ConjugateConventionEqualsTheExactOperatorWithShiftedZeta) {
    const double dz = 22 * 2.1 - 2 * 1.18 - (10.0 / 11) * 0.8 - (7.0 / 45) * 300 - (7.0 / 99) * 150 - (25.0 / 1287) * 30;
    for (int N : {9, 10, 11, 12}) {
        if (!generatedTablesFor(N) || !generatedTablesFor(14 - N)) GTEST_SKIP() << "generated tables missing";
        SCOPED_TRACE("f" + std::to_string(N));
        ScopedMemoryLogBook book;
        platform::ScopedScriptedPrompts prompts;
        // The full free-ion set; the crystal field where the basis is small.
        auto set = [&](double zeta, const char* opt) {
            ParFile p = freeIonSet(N, zeta);
            const char* names[6] = {"T2", "T3", "T4", "T6", "T7", "T8"};
            const double T[6] = {330, 42, 51, -290, 370, 310};
            for (int i = 0; i < 6; ++i) p.others.push_back({names[i], std::to_string(T[i])});
            addMagneticLines(p);
            if (N >= 11) p.cfLines = kC2vLines;
            p.optionLine = opt;
            return p;
        };
        const char* mode = N >= 11 ? "/cf" : "/fi";
        ASSERT_TRUE(run(set(2000, ""), mode)) << book.book.text();
        auto conjugate = programLevels(crun);
        const std::string log = book.book.text();
        EXPECT_NE(log.find("zeta and M^k/P^k are effective parameters"), std::string::npos) << log;
        std::ostringstream shown;
        shown.setf(std::ios::fixed);
        shown.precision(4);
        shown << dz;
        EXPECT_NE(log.find("25/1287 P6 = " + shown.str() + " cm-1"), std::string::npos) << log;
        ASSERT_TRUE(run(set(2000 + dz, "/actualshell"), mode)) << book.book.text();
        auto exact = programLevels(crun);
        EXPECT_LT(worstDifference(conjugate, exact), 1e-3);
        // Without the shift the two paths differ.
        ASSERT_TRUE(run(set(2000, "/actualshell"), mode));
        EXPECT_GT(worstDifference(conjugate, programLevels(crun)), 1.0);
    }
}
