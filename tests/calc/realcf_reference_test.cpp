// Levels of realCFmain against a determinantal reference Hamiltonian of f^N, diagonalised directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"

using namespace realcftest;

namespace {

// States are numbered from 1, and the energies are sorted ascending because expectSameSpectrum
// takes the first element as the ground level and does not sort this list itself.
std::vector<double> programLevels(CalcRun& crun) {
    std::vector<double> e;
    for (int i = 1; i <= crun.nstates(); ++i) e.push_back(crun.levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}

// Compares two spectra by their distance from their own lowest level, so a constant offset between
// the two energy zeros cancels. The first list must arrive sorted, and neither may be empty. For
// example, {100, 150} against {-30, 20.0005} gives 50 and 50.0005, a worst difference of 0.0005,
// which passes at 1e-3. A size mismatch ends only this helper, and the calling test goes on.
void expectSameSpectrum(std::vector<double> got, std::vector<double> want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    std::sort(want.begin(), want.end());
    double g0 = got.front(), w0 = want.front();
    double worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs((got[i] - g0) - (want[i] - w0)));
    EXPECT_LT(worst, tol) << "largest level difference " << worst;
}

// The three output files go to the null device, as the tests read the levels from crun afterwards.
bool run(CalcRun& crun, const std::string& par, std::string options = "/cf") {
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 0;
    return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, options, shift), crun);
}


}  // namespace

TEST(RealCFReference, F1AxialFieldMatchesDeterminantalHamiltonian) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    for (int fold : {1, 3, 6}) {
        ParFile p;
        p.N = 1;
        p.fold = fold;
        p.major[4] = 640;  // zeta
        p.cfLines = {"2  0  410", "4  0  -820", "6  0  555", "6  6  310"};
        if (fold != 6 && fold != 3 && fold != 1) continue;
        // The q values stay multiples of the fold: 0 and 6 for fold 6, with 3 added for fold 3.
        // Fold 1 keeps only the q = 0 terms.
        if (fold == 3) p.cfLines.push_back("4  3  230");
        if (fold == 1) p.cfLines = {"2  0  410", "4  0  -820", "6  0  555"};
        ASSERT_TRUE(run(crun, writePar(dir.file("f1.par"), p))) << book.book.text();
        fref::Basis b(1);
        fref::Params rp;
        rp.zeta = 640;
        // The reference parameters are parsed from the same lines the program reads, so "4  3
        // 230" becomes {4, 3, 230} and the two inputs cannot drift apart.
        for (auto& l : p.cfLines) {
            std::istringstream is(l);
            int k, q;
            double v;
            is >> k >> q >> v;
            rp.bkq.push_back({k, q, v});
        }
        auto want = fref::eigenvalues(fref::hamiltonian(b, rp));
        auto got = programLevels(crun);
        expectSameSpectrum(got, want, 1e-3);
        // Kramers: every level of an odd electron count is twofold.
        for (std::size_t i = 0; i + 1 < got.size(); i += 2) EXPECT_NEAR(got[i], got[i + 1], 1e-6);
    }
}

TEST(RealCFReference, F2FreeIonAndC2vFieldMatchDeterminantalHamiltonian) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    ParFile p;
    p.N = 2;
    p.fold = 2;
    p.major[1] = 68000;
    p.major[2] = 50000;
    p.major[3] = 33000;
    p.major[4] = 750;
    p.others = {{"Alpha", "21"}, {"Beta", "-700"}, {"Gamma", "1400"}};
    p.cfLines = {"2  0  -220", "2  2  150", "4  0  480", "4  2  -310", "4  4  260",
                 "6  0  -900", "6  2  140", "6  4  -420", "6  6  380"};
    ASSERT_TRUE(run(crun, writePar(dir.file("f2.par"), p))) << book.book.text();
    fref::Basis b(2);
    fref::Params rp;
    rp.F2 = 68000; rp.F4 = 50000; rp.F6 = 33000; rp.zeta = 750;
    rp.alpha = 21; rp.beta = -700; rp.gamma = 1400;
    // These values repeat cfLines by hand, so a change to one list needs the same change in the
    // other.
    rp.bkq = {{2, 0, -220}, {2, 2, 150}, {4, 0, 480}, {4, 2, -310}, {4, 4, 260},
              {6, 0, -900}, {6, 2, 140}, {6, 4, -420}, {6, 6, 380}};
    expectSameSpectrum(programLevels(crun), fref::eigenvalues(fref::hamiltonian(b, rp)), 1e-3);
    // Two electrons in 14 spin-orbitals give 14 * 13 / 2 = 91 states.
    EXPECT_EQ(crun.nstates(), 91);
}
