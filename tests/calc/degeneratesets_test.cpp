// Highly degenerate parameter sets in every run kind: spin-orbit coupling alone (the j-j
// levels), a cubic field of one parameter alone (sums of one-electron cubic levels), and the
// free ion of F^2 alone (the Condon-Shortley term energies). Each run gives the exact levels
// with their multiplicities, or stops saying that its eigenvalues did not converge.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/eigenparts.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "runlevels.h"
#include "states/calcrun.h"
#include "support/scratchdir.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

// A level: its energy and the number of states it holds.
using calctest::Level;
using calctest::runLevels;

// The levels of an operator that acts on each electron alone (no two-body part): the sums of
// the one-electron energies over N distinct spin-orbitals, each with the number of ways to pick
// them. `orbitals` holds the one-electron levels (energy, number of spin-orbitals).
std::vector<Level> oneBodyLevels(const std::vector<Level>& orbitals, int N) {
    std::vector<Level> out;
    std::function<void(std::size_t, int, double, double)> pick = [&](std::size_t i, int left, double e, double ways) {
        if (i == orbitals.size()) {
            if (left == 0) out.push_back({e, ways});
            return;
        }
        const int n = static_cast<int>(orbitals[i].weight);
        double choose = 1;  // C(n, k)
        for (int k = 0; k <= std::min(n, left); ++k) {
            pick(i + 1, left - k, e + k * orbitals[i].energy, ways * choose);
            choose = choose * (n - k) / (k + 1);
        }
    };
    pick(0, N, 0.0, 1.0);
    std::sort(out.begin(), out.end(), [](const Level& a, const Level& b) { return a.energy < b.energy; });
    // Equal sums from different occupations make one level.
    std::vector<Level> merged;
    for (const Level& l : out) {
        if (!merged.empty() && std::fabs(merged.back().energy - l.energy) < 1e-9 * (1 + std::fabs(l.energy)))
            merged.back().weight += l.weight;
        else
            merged.push_back(l);
    }
    return merged;
}

// Spin-orbit coupling zeta l.s of one f electron: j = 5/2 at -2 zeta (6 states), j = 7/2 at
// 3/2 zeta (8 states).
std::vector<Level> spinOrbitOrbitals(double zeta) { return {{-2 * zeta, 6}, {1.5 * zeta, 8}}; }

// B40 [C(4)0 + sqrt(5/14) (C(4)4 + C(4)-4)] on one f electron: a2 at -4/11 B40, t1 at -2/33 B40
// and t2 at 2/11 B40, each orbital twice for the spin.
std::vector<Level> cubicOrbitals(double B40) { return {{-4.0 / 11 * B40, 2}, {-2.0 / 33 * B40, 6}, {2.0 / 11 * B40, 6}}; }

// F^2 alone in f^2: the term energies in units of F^2 (Condon & Shortley 1935, Table 2^6:
// f^2 with F2 = F^2/225), each with (2S+1)(2L+1) states.
std::vector<Level> f2Terms(double F2) {
    return {{4.0 / 15 * F2, 1},   {1.0 / 5 * F2, 9},   {19.0 / 225 * F2, 5}, {-2.0 / 45 * F2, 21},
            {-2.0 / 15 * F2, 9}, {-1.0 / 9 * F2, 33}, {1.0 / 9 * F2, 13}};
}

// The exact levels, or (shifted) the same levels up to a constant when `upToShift`.
void expectLevels(const std::vector<Level>& got, const std::vector<Level>& want, double tol, bool upToShift) {
    ASSERT_EQ(got.size(), want.size()) << "levels found";
    const double shift = upToShift ? got[0].energy - want[0].energy : 0.0;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].energy - shift, want[i].energy, tol) << "level " << i + 1;
        EXPECT_EQ(got[i].weight, want[i].weight) << "level " << i + 1;
    }
}

// A number with every digit it has.
std::string exact(double v) {
    std::ostringstream o;
    o.precision(17);
    o << v;
    return o.str();
}

const std::vector<std::string> kZeroC2v = {"2  0  0", "2  2  0", "4  0  0", "4  2  0", "4  4  0",
                                           "6  0  0", "6  2  0", "6  4  0", "6  6  0"};

enum class Kind { Real, Complex, FreeIon };
const char* nameOf(Kind k) { return k == Kind::Real ? "real" : k == Kind::Complex ? "complex" : "free-ion"; }

// Runs with the generated tables (the test programs' folder is the working folder).
class DegenerateSets : public ::testing::Test {
protected:
    void SetUp() override {
        old_ = fs::current_path();
        fs::current_path(generatedRME().parent_path());
        tmp_ = testsupport::makeScratchFolder("degenerate");
        fs::create_directories(tmp_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::current_path(old_, ec);
        fs::remove_all(tmp_, ec);
        eigenparts::failingSolves = false;
    }
    // One plain run of `kind` (or, with step > 0, the fit step of that number after the set-up
    // steps of a fit); true when it completed. A run that did not complete must have said that
    // the eigenvalues did not converge, and must not have completed its work.
    bool run(Kind kind, const ParFile& p, Int16 fitCode = 0, Int16 step = 0) {
        std::string par = writePar((tmp_ / "set.par").string(), p);
        std::string ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
        std::string opt = kind == Kind::Real ? "/cf" : kind == Kind::FreeIon ? "/fi" : "";
        double shift = 0;
        crun.fitStep = step;
        crun.icalctype = static_cast<Int16>(fitCode + (kind == Kind::Complex ? 1 : kind == Kind::FreeIon ? 5 : 0));
        const bool ok = kind == Kind::Complex ? complexCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, opt, shift), crun)
                                              : realCFmain(requestFor(crun, par, ev, eng, gen, mc, nv, opt, shift), crun);
        crun.fitStep = 0;
        crun.icalctype = 0;
        const std::string log = book.book.text();
        if (!ok) {
            EXPECT_NE(log.find("did not converge"), std::string::npos) << log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
        }
        return ok;
    }
    // Spin-orbit coupling alone: every free-ion parameter but zeta zero, the nine C2v crystal-
    // field parameters zero (a crystal-field run of fold 2).
    static ParFile spinOrbitAlone(int N, double zeta, bool field = true) {
        ParFile p;
        p.N = N;
        p.fold = 2;
        p.major[4] = zeta;
        if (field) p.cfLines = kZeroC2v;
        return p;
    }
    void expectJJLevels(Kind kind, int N, double zeta) {
        SCOPED_TRACE(std::string(nameOf(kind)) + " f" + std::to_string(N) + " zeta " + exact(zeta));
        book.book.clear();
        if (!run(kind, spinOrbitAlone(N, zeta))) return;
        EXPECT_EQ(book.book.text().find("no convergence"), std::string::npos);
        expectLevels(runLevels(crun, kind == Kind::FreeIon, 1e-6 * zeta), oneBodyLevels(spinOrbitOrbitals(zeta), N),
                     1e-8 * zeta, false);
    }
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    fs::path old_, tmp_;
};

#define NEED_TABLES(n)                                                                                 \
    if (!generatedTablesFor(n)) GTEST_SKIP() << "generated RME tables of f" << (n) << " are missing"

}  // namespace

// The one-electron levels above are the operators' own: their moments tr M, tr M^2 and tr M^3
// over the 14 spin-orbitals of the determinantal reference fix three levels with known counts.
TEST(OneElectronLevels, AreThoseOfTheReferenceOperators) {
    auto moments = [](const fref::Mat& m, const std::vector<Level>& levels) {
        fref::Mat m2 = m * m, m3 = m2 * m;
        double t[3] = {0, 0, 0};
        for (int i = 0; i < m.n; ++i) {
            t[0] += m(i, i);
            t[1] += m2(i, i);
            t[2] += m3(i, i);
        }
        for (int p = 1; p <= 3; ++p) {
            double s = 0;
            for (const Level& l : levels) s += l.weight * std::pow(l.energy, p);
            EXPECT_NEAR(t[p - 1], s, 1e-12) << "moment " << p;
        }
    };
    fref::Mat cubic = fref::ck(4, 0);
    fref::addScaled(cubic, fref::ck(4, 4), std::sqrt(5.0 / 14));
    fref::addScaled(cubic, fref::ck(4, -4), std::sqrt(5.0 / 14));
    moments(cubic, cubicOrbitals(1.0));
    fref::Mat ls = fref::lz() * fref::sz();
    fref::addScaled(ls, fref::lplus() * fref::sminus(), 0.5);
    fref::addScaled(ls, fref::lminus() * fref::splus(), 0.5);
    moments(ls, spinOrbitOrbitals(1.0));
}

TEST_F(DegenerateSets, SpinOrbitAloneGivesTheJJLevelsInRealRuns) {
    for (int N = 2; N <= 6; ++N) {
        NEED_TABLES(N);
        for (double zeta : {1508.0, 640.25}) expectJJLevels(Kind::Real, N, zeta);
    }
    NEED_TABLES(7);
    for (double zeta : {1508.0, 1000.0}) expectJJLevels(Kind::Real, 7, zeta);
}

TEST_F(DegenerateSets, SpinOrbitAloneGivesTheJJLevelsInComplexRuns) {
    for (int N : {2, 3, 7}) {
        NEED_TABLES(N);
        expectJJLevels(Kind::Complex, N, 1508.0);
    }
}

TEST_F(DegenerateSets, SpinOrbitAloneGivesTheJJLevelsInFreeIonRuns) {
    for (int N = 2; N <= 7; ++N) {
        NEED_TABLES(N);
        for (double zeta : {640.25, 1000.0, 1507.0, 1508.0, 1509.0, 2000.0}) expectJJLevels(Kind::FreeIon, N, zeta);
    }
}

// The steps of a real fit: its own full calculation, the fit matrices, and the recalculation
// of the eigenvectors from them.
TEST_F(DegenerateSets, SpinOrbitAloneGivesTheJJLevelsInTheStepsOfAFit) {
    NEED_TABLES(7);
    const double zeta = 1508;
    const ParFile p = spinOrbitAlone(7, zeta);
    for (Int16 step : {0, 1, 2}) {
        SCOPED_TRACE("fit step " + std::to_string(step));
        if (!run(Kind::Real, p, 10, step)) return;
        expectLevels(runLevels(crun, false, 1e-6 * zeta), oneBodyLevels(spinOrbitOrbitals(zeta), 7), 1e-8 * zeta, false);
    }
}

TEST_F(DegenerateSets, CubicFieldOfOneParameterGivesSumsOfTheOneElectronLevels) {
    const double B40 = 1800;
    for (int N : {2, 3, 7}) {
        NEED_TABLES(N);
        for (Kind kind : {Kind::Real, Kind::Complex}) {
            if (kind == Kind::Complex && N == 7) continue;  // the real run covers the order
            SCOPED_TRACE(std::string(nameOf(kind)) + " f" + std::to_string(N));
            ParFile p;
            p.N = N;
            p.fold = 2;
            p.cfLines = {"4  0  " + exact(B40), "4  4  " + exact(std::sqrt(5.0 / 14) * B40)};
            if (!run(kind, p)) continue;
            expectLevels(runLevels(crun, false, 1e-6 * B40), oneBodyLevels(cubicOrbitals(B40), N), 1e-8 * B40, false);
        }
    }
}

// f^2 and its conjugate f^12 (two holes: the same term energies up to a constant).
TEST_F(DegenerateSets, FreeIonOfOneSlaterParameterGivesTheTermEnergies) {
    const double F2 = 68000;
    for (int N : {2, 12}) {
        NEED_TABLES(N);
        NEED_TABLES(14 - N);
        for (Kind kind : {Kind::FreeIon, Kind::Real, Kind::Complex}) {
            SCOPED_TRACE(std::string(nameOf(kind)) + " f" + std::to_string(N));
            ParFile p;
            p.N = N;
            p.fold = 2;
            p.major[1] = F2;
            if (kind != Kind::FreeIon) p.cfLines = kZeroC2v;
            if (!run(kind, p)) continue;
            std::vector<Level> want = f2Terms(F2);
            std::sort(want.begin(), want.end(), [](const Level& a, const Level& b) { return a.energy < b.energy; });
            expectLevels(runLevels(crun, kind == Kind::FreeIon, 1e-6 * F2), want, 1e-8 * F2, true);
        }
    }
}

// A matrix that does not converge (the sweeps cut to one here) stops the run in every kind and
// every step: no "Work Completed", the block named and its results said to be invalid.
TEST_F(DegenerateSets, AMatrixThatDoesNotConvergeStopsTheRunNamingIt) {
    NEED_TABLES(3);
    struct Case {
        Kind kind;
        Int16 code, step;
        const char* matrix;
    };
    const Case cases[] = {{Kind::Real, 0, 0, "the crystal-field block 1 of 2 (182 states)"},
                          {Kind::Complex, 0, 0, "the crystal-field block 1 of 2 (182 states)"},
                          {Kind::FreeIon, 0, 0, "the free-ion Hamiltonian (41 J-multiplets)"},
                          {Kind::Real, 10, 2, "the crystal-field block 1 of 2 (182 states)"},
                          {Kind::Complex, 10, 2, "the crystal-field block 1 of 2 (182 states)"},
                          {Kind::FreeIon, 10, 2, "the free-ion Hamiltonian (41 J-multiplets)"}};
    ParFile p;
    p.N = 3;
    p.fold = 2;
    p.major[1] = 73018;
    p.major[2] = 52789;
    p.major[3] = 35757;
    p.major[4] = 885.3;
    p.cfLines = {"2  0  -256", "2  2  -48", "4  0  496", "4  2  521", "4  4  563", "6  0  641", "6  2  -839"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.kind)) + " step " + std::to_string(c.step));
        eigenparts::failingSolves = false;
        // The set-up of a fit: its full calculation and the fit matrices (the complex program
        // takes the parameter rows of a plain fit-matrix step first).
        if (c.step > 0) {
            ASSERT_TRUE(run(c.kind, p, c.code, 0)) << book.book.text();
            if (c.kind == Kind::Complex) {
                ASSERT_TRUE(run(c.kind, p, 0, 1)) << book.book.text();
            }
            ASSERT_TRUE(run(c.kind, p, c.code, 1)) << book.book.text();
        }
        book.book.clear();
        prompts.script.clear();
        eigenparts::failingSolves = true;
        EXPECT_FALSE(run(c.kind, p, c.code, c.step));
        eigenparts::failingSolves = false;
        const std::string log = book.book.text();
        EXPECT_EQ(log.find("Work Completed"), std::string::npos) << log;
        const std::string said = std::string("The eigenvalues of ") + c.matrix + " did not converge";
        EXPECT_NE(log.find(said), std::string::npos) << log;
        ASSERT_FALSE(prompts.script.shown().empty());
        EXPECT_NE(prompts.script.shown().back().text.find(said), std::string::npos) << prompts.script.shown().back().text;
        EXPECT_NE(prompts.script.shown().back().text.find("the results of this calculation are not valid"), std::string::npos);
        for (const auto& s : prompts.script.shown()) EXPECT_NE(s.buttons, platform::Buttons::YesNo) << s.text;
    }
}
