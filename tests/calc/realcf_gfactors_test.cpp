// g values after a calculation: Landé g_J of free-ion multiplets, Kramers doublets of f^1 in
// an axial field against the closed forms of the two-state problem of each |MJ| (from the
// real and from the complex program).
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>
#include <filesystem>
#include <vector>
#include <map>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/gfactors.h"
#include "states/magnetic.h"
#include "states/states_shared.h"
#include "support/scratchdir.h"

using namespace realcftest;

namespace {

// Puts the current folder back as the test found it.
struct FolderBack {
    std::filesystem::path old = std::filesystem::current_path();
    ~FolderBack() {
        std::error_code ec;
        std::filesystem::current_path(old, ec);
    }
};
const double kgS = 2.0023;

bool runPar(CalcRun& crun, const std::string& par, std::string options) {
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 0;
    return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, options, shift), crun);
}

double lande(double J, double L, double S) {
    return (J * (J + 1) * (1 + kgS) + (L * (L + 1) - S * (S + 1)) * (1 - kgS)) / (2 * J * (J + 1));
}
}  // namespace

TEST(RealCFGFactors, FreeIonStatesCarryLandeFactorsAndTheirSumRule) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    ParFile p;
    p.N = 2;
    p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = 750;
    ASSERT_TRUE(runPar(crun, writePar(dir.file("f2.par"), p), "/fi")) << book.book.text();
    ASSERT_EQ(crun.nstates(), 13);  // 3P0,1,2 3F2,3,4 3H4,5,6 1S0 1D2 1G4 1I6
    // Intermediate coupling keeps the sum of g over the states of one J (trace of gJ J_z).
    std::map<double, double> stateSum, multipletSum;
    for (int i = 1; i <= crun.nstates(); ++i) {
        const levelRecord& r = crun.levelrecords(i);
        double J = r.comps[1].J;
        stateSum[J] += r.gJ;
        EXPECT_DOUBLE_EQ(r.gz, r.gJ);
    }
    for (int a = 1; a <= crun.nJmultiplets; ++a) {
        const termRecord& t = crun.LSterms(crun.Jmultiplets(a).iterm);
        multipletSum[crun.Jmultiplets(a).J] += crun.Jmultiplets(a).J > 0 ? lande(crun.Jmultiplets(a).J, t.L, t.S) : 0.0;
    }
    for (auto& [J, s] : multipletSum) EXPECT_NEAR(stateSum[J], s, 1e-9) << "J = " << J;

    // Without spin-orbit coupling every state is one multiplet with its own Landé factor.
    p.major[4] = 0;
    ASSERT_TRUE(runPar(crun, writePar(dir.file("f2ls.par"), p), "/fi"));
    for (int i = 1; i <= crun.nstates(); ++i) {
        const levelRecord& r = crun.levelrecords(i);
        const termRecord& t = crun.LSterms(r.comps[1].iterm);
        double J = r.comps[1].J;
        EXPECT_NEAR(std::fabs(r.compre[1]), 1.0, 1e-9);
        EXPECT_NEAR(r.gJ, J > 0 ? lande(J, t.L, t.S) : 0.0, 1e-9) << "state " << i;
    }
}

TEST(RealCFGFactors, F1AxialKramersDoubletsMatchClosedForms) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    const double zeta = 700, B20 = 500, B40 = -900, B60 = 650;
    ParFile p;
    p.N = 1;
    p.fold = 2;  // +MJ and -MJ in different blocks
    p.major[4] = zeta;
    p.cfLines = {"2  0  500", "4  0  -900", "6  0  650"};
    const std::string par = writePar(dir.file("f1.par"), p);
    ASSERT_TRUE(runPar(crun, par, "/cf")) << book.book.text();

    // Closed form: a doublet of MJ = m is a|m-1/2, up> + b|m+1/2, down>; the 2 x 2 problem of
    // l.s and the axial field (sum_k B^k_0 <3 ml|C^k_0|3 ml>) gives a, b and
    // g_par = 2 |a^2 (m - 1/2 + gS/2) + b^2 (m + 1/2 - gS/2)|, g_perp (m = 1/2) = |gS a^2 + 4 sqrt(3) a b|.
    auto ecf = [&](int ml) {
        double e = 0;
        const double B[3] = {B20, B40, B60};
        for (int i = 0; i < 3; ++i) {
            int k = 2 * (i + 1);
            e += B[i] * ((3 - ml) % 2 ? -1.0 : 1.0) * threej(3, k, 3, -ml, 0, ml) * rmeCk(3, k, 3);
        }
        return e;
    };
    struct Doublet { double e, gpar, gperp; };
    std::vector<Doublet> want;
    for (double m : {0.5, 1.5, 2.5, 3.5}) {
        int mu = static_cast<int>(m - 0.5), md = static_cast<int>(m + 0.5);
        if (md > 3) {  // only |3, up> : MJ = 7/2
            want.push_back({zeta / 2 * 3 + ecf(3), 2 * std::fabs(3 + kgS / 2), 0});
            continue;
        }
        double h11 = zeta / 2 * mu + ecf(mu), h22 = -zeta / 2 * md + ecf(md);
        double h12 = zeta / 2 * std::sqrt((3.0 - mu) * (3.0 + mu + 1));
        for (int sgn : {-1, 1}) {
            double e = (h11 + h22) / 2 + sgn * std::sqrt((h11 - h22) * (h11 - h22) / 4 + h12 * h12);
            double a = h12, b = e - h11;
            double nrm = std::hypot(a, b);
            a /= nrm; b /= nrm;
            double gpar = 2 * std::fabs(a * a * (mu + kgS / 2) + b * b * (md - kgS / 2));
            double gperp = m == 0.5 ? std::fabs(kgS * a * a + 4 * std::sqrt(3.0) * a * b) : 0.0;
            want.push_back({e, gpar, gperp});
        }
    }
    std::sort(want.begin(), want.end(), [](const Doublet& x, const Doublet& y) { return x.e < y.e; });
    ASSERT_EQ(want.size(), 7u);
    // The real program, and the complex one on the same set: its vectors carry phases of their
    // own, which turn (gx, gy) of a doublet in its plane and leave its length.
    for (int kind : {0, 1}) {
        SCOPED_TRACE(kind == 0 ? "real program" : "complex program");
        if (kind == 1) {
            // The states of the complex program with the full basis lists: a fit's set-up run,
            // its components and its recalculation.
            const std::pair<Int16, Int16> steps[] = {{0, 11}, {1, 1}, {1, 11}, {2, 11}};  // (fit step, code)
            for (const auto& [step, code] : steps) {
                std::string pp = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt;
                double shift = 0;
                crun.fitStep = step;
                crun.icalctype = code;
                ASSERT_TRUE(complexCFmain(requestFor(crun, pp, ev, eng, gen, mc, nv, opt, shift), crun)) << book.book.text();
            }
            crun.fitStep = 0;
            crun.icalctype = 0;
        }
        ASSERT_EQ(crun.nstates(), 14);
        // The gz the plain run stored with its states, before any refresh.
        if (kind == 0) {
            for (int d = 0; d < 7; ++d) {
                EXPECT_NEAR(std::fabs(crun.levelrecords(2 * d + 1).gz), want[d].gpar, 1e-6) << "stored, doublet " << d + 1;
            }
        }
        gfactorsKramers(crun, crun.nstates(), static_cast<Int16>(kind), crun.nstates(), 1);
        // The recalculation of a fit takes its components in single precision.
        const double tolE = kind == 0 ? 1e-6 : 1e-3, tolG = kind == 0 ? 1e-6 : 1e-5;
        for (int d = 0; d < 7; ++d) {
            const levelRecord& r = crun.levelrecords(2 * d + 1);
            const levelRecord& r2 = crun.levelrecords(2 * d + 2);
            EXPECT_NEAR(r.energy - crun.levelrecords(1).energy, want[d].e - want[0].e, tolE);
            EXPECT_NEAR(std::fabs(r.gz), want[d].gpar, tolG) << "doublet " << d + 1;
            if (kind == 0) {
                EXPECT_NEAR(std::fabs(r.gx), want[d].gperp, 1e-6) << "doublet " << d + 1;
                EXPECT_NEAR(std::fabs(r.gy), want[d].gperp, 1e-6) << "doublet " << d + 1;
            } else {
                EXPECT_NEAR(std::hypot(r.gx, r.gy), std::sqrt(2.0) * want[d].gperp, tolG) << "doublet " << d + 1;
            }
            EXPECT_DOUBLE_EQ(r2.gz, r.gz);
        }
    }
}

// The gz a plain run stores with every state is the gz the g refresh gives from the stored
// vectors (both take the rows of one threshold): Nd3+ of the default set, 182 doublets of a
// twofold axis whose vectors hold many small components.
TEST(RealCFGFactors, StoredGzIsTheGzOfTheRefresh) {
    const std::filesystem::path par = std::filesystem::path(TESSALIN_SOURCE_DIR) / "data" / "ruv" / "default.par";
    if (!generatedTablesFor(3) || !std::filesystem::exists(par)) GTEST_SKIP() << "generated f3 tables or default.par missing";
    FolderBack back;
    std::filesystem::current_path(generatedRME().parent_path());
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ASSERT_TRUE(runPar(crun, par.string(), "/cf")) << book.book.text();
    ASSERT_EQ(crun.nstates(), 364);
    std::vector<double> stored;
    for (int i = 1; i <= crun.nstates(); ++i) stored.push_back(crun.levelrecords(i).gz);
    gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
    int large = 0;
    for (int i = 1; i <= crun.nstates(); i += 2) {
        EXPECT_NEAR(stored[static_cast<std::size_t>(i - 1)], crun.levelrecords(i).gz, 1e-12) << "doublet at state " << i;
        if (std::fabs(crun.levelrecords(i).gz) > 1) ++large;
    }
    EXPECT_GT(large, 100) << "the doublets carry g values";
}

// A run that took the free-ion path holds J multiplets, not vectors over the |SLJ MJ> basis:
// the g-factor sums are refused with a message that says why and leave the states as stored
// (their g values the Lande factors of the free-ion path).
TEST(RealCFGFactors, ARunOfTheFreeIonPathRefusesTheMagneticSums) {
    if (!generatedTablesFor(3)) GTEST_SKIP() << "generated f3 tables missing";
    FolderBack back;
    // The generated tables beside the program; the parameter files in a folder of the test's own.
    const testsupport::ScratchDir dirScratch("noCF");
    const std::filesystem::path dir = dirScratch.path();
    std::filesystem::create_directories(dir);
    struct Gone {
        std::filesystem::path d;
        ~Gone() {
            std::error_code ec;
            std::filesystem::remove_all(d, ec);
        }
    } gone{dir};
    ParFile p;
    p.N = 3;
    p.fold = 2;
    p.major[1] = 73018; p.major[2] = 52789; p.major[3] = 35757; p.major[4] = 885.3;
    const std::string par = writePar((dir / "nd_noCF.par").string(), p);
    std::filesystem::current_path(generatedRME().parent_path());
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ASSERT_TRUE(runPar(crun, par, "/cf")) << book.book.text();  // a real run without crystal-field rows
    ASSERT_EQ(crun.nstates(), crun.nJmultiplets);
    std::vector<double> gz;
    for (int i = 1; i <= crun.nstates(); ++i) gz.push_back(crun.levelrecords(i).gz);
    EXPECT_NE(magneticBasisProblem(crun, crun.nstates()).find("free-ion J multiplets"), std::string::npos);
    for (const bool kramers : {true, false}) {
        SCOPED_TRACE(kramers ? "Kramers" : "non-Kramers");
        try {
            if (kramers) gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
            else gfactorsNonKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
            ADD_FAILURE() << "no refusal";
        } catch (const NoMagneticBasis& e) {
            EXPECT_NE(std::string(e.what()).find("No g-factors or moments are calculated"), std::string::npos) << e.what();
        }
        for (int i = 1; i <= crun.nstates(); ++i) EXPECT_EQ(crun.levelrecords(i).gz, gz[static_cast<std::size_t>(i - 1)]) << i;
    }
    // A crystal-field run of the same ion holds them.
    p.cfLines = {"2  0  -256", "4  0  496", "6  0  641"};
    ASSERT_TRUE(runPar(crun, writePar((dir / "nd_cf.par").string(), p), "/cf")) << book.book.text();
    EXPECT_EQ(magneticBasisProblem(crun, crun.nstates()), "");
}
