// Fit steps: the components built in fit step 1 rebuild, in fit step 2, the Hamiltonian of the
// set-up run (including the "/opimkpk" part of zeta); the components are stable under a repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "calc/calc_shared.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"

using namespace realcftest;

namespace {

bool call(const std::string& par, Int16 step, Int16 type, std::string options = "/cf") {
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
    double shift = 0;
    fitStep = step;
    icalctype = type;
    bool ok = realCFmain(p, ev, eng, gen, mc, nv, options, shift);
    fitStep = 0;
    icalctype = 0;
    return ok;
}

std::vector<double> sortedLevels() {
    std::vector<double> e;
    for (int i = 1; i <= nstates; ++i) e.push_back(levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}

double spread(const std::vector<double>& a, const std::vector<double>& b) {
    double w = 0;
    for (std::size_t i = 0; i < a.size(); ++i) w = std::max(w, std::fabs((a[i] - a[0]) - (b[i] - b[0])));
    return w;
}

}  // namespace

TEST(RealCFFitSteps, FastRecalculationReproducesTheSetUpRun) {
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    for (Int16 type : {Int16(10), Int16(15)}) {
        ParFile p;
        p.N = 2;
        p.fold = 2;
        p.major[1] = 68000; p.major[2] = 50000; p.major[3] = 33000; p.major[4] = 750;
        p.others = {{"Alpha", "21"}, {"Beta", "-700"}, {"Gamma", "1400"}, {"M0", "2"}, {"P2", "300"}};
        p.cfLines = {"2  0  -220", "2  2  150", "4  0  480", "4  4  260", "6  0  -900", "6  6  380"};
        p.optionLine = "/opimkpk";
        std::string par = writePar(dir.file("fit.par"), p);
        std::string opt = type == 15 ? "/fi" : "/cf";
        ASSERT_TRUE(call(par, 0, type, opt)) << book.book.text();
        auto setup = sortedLevels();
        ASSERT_TRUE(call(par, 1, type, opt)) << book.book.text();
        if (type == 10) {
            EXPECT_EQ(ncfcomp, nPar - nFIP + 1);
            EXPECT_EQ(cfMatElem.ubound(2), 91);
        }
        Array3<double> once = fiMatElem;
        ASSERT_TRUE(call(par, 1, type, opt));
        for (long i = 0; i < static_cast<long>(fiMatElem.ubound(1)) * fiMatElem.ubound(2) * fiMatElem.ubound(3); ++i)
            ASSERT_NEAR(fiMatElem.data()[i], once.data()[i], 1e-9 * (1 + std::fabs(once.data()[i])));
        ASSERT_TRUE(call(par, 2, type, opt)) << book.book.text();
        auto fast = sortedLevels();
        ASSERT_EQ(fast.size(), setup.size()) << "icalctype " << type;
        // The crystal-field components are kept in Single precision.
        EXPECT_LT(spread(fast, setup), 1e-3) << "icalctype " << type;
        // Changing a parameter value moves the levels.
        parvalues(5) += 10;
        ASSERT_TRUE(call(par, 3, type, opt));
        EXPECT_GT(spread(sortedLevels(), setup), 1.0);
    }
}
