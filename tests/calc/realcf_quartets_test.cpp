// g values of the fourfold levels of cubic fields after a calculation: Gamma8 quartets of O
// (pair values recombined into the two quartet g values) and Gamma67 quartets of T (eigenvalues
// of the 4 x 4 Zeeman matrices), against a determinantal reference and the cubic symmetry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/gfactors.h"
#include "states/states_shared.h"
#include "support/scratchdir.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {
const double kgS = 2.0023;

bool runPar(CalcRun& crun, const std::string& par) {
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 0;
    return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
}

// First states of the fourfold levels of the stored list.
std::vector<int> quartets(CalcRun& crun) {
    std::vector<int> q;
    for (int i = 1; i <= crun.nstates();) {
        const int d = std::max<int>(1, crun.levelrecords(i).ndeg);
        if (d == 4) q.push_back(i);
        i += d;
    }
    return q;
}

double lande(double J, double L, double S) {
    return (J * (J + 1) * (1 + kgS) + (L * (L + 1) - S * (S + 1)) * (1 - kgS)) / (2 * J * (J + 1));
}

struct CubicF1 {
    CalcRun& crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    explicit CubicF1(CalcRun& run) : crun(run) {
        fs::copy_file(generatedRME() / "crystalgroups.txt", dir.rme() / "crystalgroups.txt");
        fref::writeFixtureTables(1, dir.rme().string());
    }
    // f^1 in the cubic field of group g (fold 4, or fold 2 with B62 for T and Th).
    bool run(int g, double zeta) {
        ParFile p;
        p.N = 1;
        p.fold = (g == 3 || g == 5) ? 2 : 4;
        p.major[4] = zeta;
        p.cfLines = {"4  0  1800", "6  0  -650"};
        if (p.fold == 2) p.cfLines.push_back("6  2  310");
        p.optionLine = "/cubiccf /ptgp= " + std::to_string(g);
        return runPar(crun, writePar(dir.file("q.par"), p));
    }
};

// The quartet values do not depend on the direction of the field among the cube axes x, y, z.
void expectIsotropicQuartets(CalcRun& crun, double tol) {
    const std::vector<int> q = quartets(crun);
    ASSERT_FALSE(q.empty());
    for (int q0 : q)
        for (int i = 0; i < 4; ++i) {
            const levelRecord& r = crun.levelrecords(q0 + i);
            EXPECT_NEAR(std::fabs(r.gx), std::fabs(r.gz), tol) << "quartet at " << q0 << " state " << q0 + i;
            EXPECT_NEAR(std::fabs(r.gy), std::fabs(r.gz), tol) << "quartet at " << q0 << " state " << q0 + i;
        }
}

}  // namespace

// Gamma8 of J = 5/2 in O (fourfold axis along z): |1/2> and sqrt(1/6)|3/2> + sqrt(5/6)|-5/2>
// with their partners; pair values -gJ and 11/3 gJ recombine into -23/9 gJ and 20/9 gJ, the
// same along x, y and z (the J = 7/2 admixture is of order B/zeta).
TEST(CubicQuartets, OctahedralGamma8RecombinedIntoIsotropicQuartetValues) {
    CalcRun crun;
    CubicF1 f{crun};
    ASSERT_TRUE(f.run(2, 2.0e5)) << f.book.book.text();
    gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
    const double gJ = lande(2.5, 3, 0.5);
    const std::vector<int> q = quartets(crun);
    ASSERT_EQ(q.size(), 2u);
    const int q0 = q[0];
    EXPECT_EQ(crun.levelrecords(q0 + 2).mu.substr(0, 3), "3/2");
    for (int i = 0; i < 4; ++i) {
        const levelRecord& r = crun.levelrecords(q0 + i);
        const double want = i < 2 ? -23.0 / 9 * gJ : 20.0 / 9 * gJ;
        EXPECT_NEAR(r.gz, want, 2e-3) << "state " << i;
        EXPECT_NEAR(r.gx, want, 2e-3) << "state " << i;
        EXPECT_NEAR(r.gy, want, 2e-3) << "state " << i;
    }
    expectIsotropicQuartets(crun, 1e-6);
    // With strong J mixing the quartet values are still isotropic, and a second call, which
    // starts again from the raw pair values, gives the same numbers.
    ASSERT_TRUE(f.run(2, 640));
    gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
    expectIsotropicQuartets(crun, 1e-6);
    std::vector<double> once;
    for (int i = 1; i <= crun.nstates(); ++i) once.push_back(crun.levelrecords(i).gz + 10 * crun.levelrecords(i).gx);
    gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
    for (int i = 1; i <= crun.nstates(); ++i)
        EXPECT_DOUBLE_EQ(crun.levelrecords(i).gz + 10 * crun.levelrecords(i).gx, once[static_cast<std::size_t>(i - 1)]);
}

// A range that starts inside the quartet leaves it as pairs: the third state keeps the raw
// pair value 11/3 gJ of sqrt(1/6)|3/2> + sqrt(5/6)|-5/2>; the first two are not touched.
TEST(CubicQuartets, QuartetCutByTheRangeKeepsItsPairValues) {
    CalcRun crun;
    CubicF1 f{crun};
    ASSERT_TRUE(f.run(2, 2.0e5)) << f.book.book.text();
    const int q0 = quartets(crun).at(0);
    for (int i = 0; i < 4; ++i) crun.levelrecords.write()(q0 + i).gx = 99;
    gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), static_cast<Int16>(q0 + 2));
    const double gJ = lande(2.5, 3, 0.5);
    EXPECT_NEAR(crun.levelrecords(q0 + 2).gz, 11.0 / 3 * gJ, 2e-3);
    EXPECT_NEAR(crun.levelrecords(q0 + 3).gz, 11.0 / 3 * gJ, 2e-3);
    EXPECT_EQ(crun.levelrecords(q0).gx, 99);
    EXPECT_EQ(crun.levelrecords(q0 + 1).gx, 99);
}

// Gamma67 of T (twofold axis along z, B62 with its B66 partner): the 4 x 4 Zeeman matrices have
// the eigenvalues +-gJ and +-11/3 gJ for J = 5/2 (rank 6 does not act inside J = 5/2), the
// same for x, y and z (the threefold axes carry x into y and z).
TEST(CubicQuartets, TetrahedralQuartetsFromTheirZeemanMatrices) {
    CalcRun crun;
    for (int g : {5, 3}) {
        SCOPED_TRACE("group " + std::to_string(g));
        CubicF1 f{crun};
        ASSERT_TRUE(f.run(g, 2.0e5)) << f.book.book.text();
        gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
        const double gJ = lande(2.5, 3, 0.5);
        const std::vector<int> q = quartets(crun);
        ASSERT_EQ(q.size(), 2u);
        for (int i = 0; i < 4; ++i) {
            const levelRecord& r = crun.levelrecords(q[0] + i);
            const double want = i < 2 ? 11.0 / 3 * gJ : gJ;
            EXPECT_NEAR(r.gz, want, 2e-3) << "state " << i;
            EXPECT_NEAR(r.gx, want, 2e-3) << "state " << i;
            EXPECT_NEAR(r.gy, want, 2e-3) << "state " << i;
        }
        expectIsotropicQuartets(crun, 1e-6);
        ASSERT_TRUE(f.run(g, 640));
        gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
        expectIsotropicQuartets(crun, 1e-6);
    }
}

// Nd3+ (f^3) in an octahedral field: every Gamma8 quartet gets isotropic values.
TEST(CubicQuartets, F3OctahedralQuartetsAreIsotropic) {
    CalcRun crun;
    if (!generatedTablesFor(3)) GTEST_SKIP() << "generated RME tables of f3 are missing";
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    const fs::path old = fs::current_path();
    fs::current_path(generatedRME().parent_path());
    const testsupport::ScratchDir tmpScratch("quartet");
    const fs::path tmp = tmpScratch.path();
    fs::create_directories(tmp);
    ParFile p;
    p.N = 3;
    p.fold = 4;
    p.major[1] = 71000; p.major[2] = 51000; p.major[3] = 34000; p.major[4] = 880;
    p.others = {{"Alpha", "22"}, {"Beta", "-650"}, {"Gamma", "1500"}};
    p.cfLines = {"4  0  -1500", "6  0  700"};
    p.optionLine = "/cubiccf /ptgp= 2";
    ASSERT_TRUE(runPar(crun, writePar((tmp / "nd.par").string(), p))) << book.book.text();
    // The transverse sums pass over coefficient products below propaccuracy / 10; with the
    // default threshold of 1e-6 the quartet values agree to about 1e-3, without it to 1e-6.
    const double keep = crun.inputs.propaccuracy;
    crun.inputs.propaccuracy = 1e-5;
    gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
    EXPECT_GT(quartets(crun).size(), 40u);
    expectIsotropicQuartets(crun, 1e-3);
    crun.inputs.propaccuracy = 1e-11;
    gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1);
    expectIsotropicQuartets(crun, 1e-6);
    crun.inputs.propaccuracy = keep;
    std::error_code ec;
    fs::current_path(old, ec);
    fs::remove_all(tmp, ec);
}
