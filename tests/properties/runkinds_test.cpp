// What a run's states are decides what may be computed from them: the magnetic properties of
// every run kind and every fit step are asked of the kind of the run's states, never of the
// |SLJ MJ> arrays an earlier step left behind; and the count of a run's states is the size of
// its list, so that no reader of a run, completed or refused, reads past it.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../calc/fshell_reference.h"
#include "../calc/realcf_fixture.h"
#include "calc/realcf_main.h"
#include "calc/runrequest.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "platform/prompt.h"
#include "properties/moments.h"
#include "properties/susceptibility.h"
#include "states/gfactors.h"
#include "states/magnetic.h"

using namespace realcftest;

namespace {

// One run of the real program in fit step `step` under code `type`.
bool call(CalcRun& crun, const std::string& par, Int16 step, Int16 type, const std::string& options) {
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
    double shift = 0;
    crun.fitStep = step;
    crun.icalctype = type;
    return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, options, shift), crun);
}

// Ce3+ (f^1), spin-orbit only, with a crystal field of zero: the ground multiplet is 2F5/2
// in pure LS coupling, whose Curie constant is C = (N_A mu_B^2 / 3 k_B) gJ^2 J(J+1).
ParFile ce3() {
    ParFile p;
    p.N = 1;
    p.fold = 6;
    p.major[4] = 640;
    p.cfLines = {"2  0  0"};
    return p;
}

double lande(double J, double L, double S) {
    const double gS = 2.0023;
    return (J * (J + 1) * (1 + gS) + (L * (L + 1) - S * (S + 1)) * (1 - gS)) / (2 * J * (J + 1));
}

props::Chi chiOfRun(CalcRun& crun, double t, int retainedAt = 0) {
    props::LevelSet lv = props::levelsFromSharedResults(crun);
    props::MomentTable m =
        props::momentsFromSharedResults(crun, props::retainedStates(lv, retainedAt > 0 ? retainedAt : t), 0.0);
    std::string err;
    auto c = props::chiAt(lv, m, t, &err);
    EXPECT_TRUE(c.has_value()) << err;
    return c.value_or(props::Chi{});
}

props::CurieResult curieOfRun(CalcRun& crun) {
    auto t = props::curieTemperatures(std::nullopt);
    EXPECT_TRUE(t.has_value());
    props::Chi c1 = chiOfRun(crun, t->first), c2 = chiOfRun(crun, t->second, static_cast<int>(t->first));
    return props::curieFromTwo(c1, t->first, c2, t->second);
}

// The refusal of moments, of both g-factor routines and of chi, with the words that say why.
void expectRefused(CalcRun& crun, const std::string& why) {
    try {
        (void)props::momentsFromSharedResults(crun, crun.nstates(), magneticThreshold(crun));
        ADD_FAILURE() << "moments given";
    } catch (const NoMagneticBasis& e) {
        EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
    }
    EXPECT_THROW(gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1), NoMagneticBasis);
    EXPECT_THROW(gfactorsNonKramers(crun, crun.nstates(), 0, crun.nstates(), 1), NoMagneticBasis);
    EXPECT_THROW((void)chiOfRun(crun, 10.0), NoMagneticBasis);
}

class RunKinds : public ::testing::Test {
protected:
    void SetUp() override {
        fref::writeFixtureTables(1, dir.rme().string());
        par = writePar(dir.file("ce.par"), ce3());
    }
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    std::string par;
};

}  // namespace

// A crystal-field fit, step by step: its states are crystal-field states at every step, and the
// Curie constant of the ground multiplet is that of 2F5/2 from the Lande factor at each.
TEST_F(RunKinds, EveryStepOfACrystalFieldFitGivesTheCurieConstantOfTheGroundMultiplet) {
    const double J = 2.5, gJ = lande(2.5, 3, 0.5);
    const double want = 0.12505 * gJ * gJ * J * (J + 1);
    for (Int16 step : {Int16(0), Int16(1), Int16(2), Int16(9999)}) {
        SCOPED_TRACE("fit step " + std::to_string(step));
        ASSERT_TRUE(call(crun, par, step, 10, "/cf")) << book.book.text();
        ASSERT_EQ(crun.statesKind, StatesKind::CrystalField);
        ASSERT_EQ(crun.nstates(), 14);
        const props::CurieResult r = curieOfRun(crun);
        EXPECT_NEAR(r.C.avg, want, 2e-4 * want);
        EXPECT_NEAR(r.C.z, want, 2e-4 * want);
    }
}

// A free-ion fit, step by step: its states are J multiplets at every step, whatever the steps
// leave of the |SLJ MJ> arrays, so the moments, the g-factors and chi are refused saying so at
// each (steps 2 and 9999 used to give a flat chi from the wrong basis).
TEST_F(RunKinds, EveryStepOfAFreeIonFitRefusesTheMagneticPropertiesSayingWhy) {
    // A crystal-field run first leaves its |SLJ MJ> arrays in the run.
    ASSERT_TRUE(call(crun, par, 0, 0, "/cf")) << book.book.text();
    ASSERT_EQ(crun.statesKind, StatesKind::CrystalField);
    for (Int16 step : {Int16(0), Int16(1), Int16(2), Int16(9999)}) {
        SCOPED_TRACE("fit step " + std::to_string(step));
        ASSERT_TRUE(call(crun, par, step, 15, "/fi")) << book.book.text();
        EXPECT_EQ(crun.statesKind, StatesKind::JMultiplets);
        EXPECT_EQ(crun.nstates(), crun.nJmultiplets);
        expectRefused(crun, "free-ion J multiplets");
    }
    // A plain free-ion run likewise.
    ASSERT_TRUE(call(crun, par, 0, 5, "/fi")) << book.book.text();
    EXPECT_EQ(crun.statesKind, StatesKind::JMultiplets);
    expectRefused(crun, "free-ion J multiplets");
}

// A run refused after a completed one (a bad number, a solve that fails) leaves a list its
// count cannot pass: every reader of the states reads within it, and the magnetic properties
// are refused as of a run whose states were not stored, never an out-of-range read.
TEST_F(RunKinds, ARefusedRunIsNeverReadPastItsList) {
    ASSERT_TRUE(call(crun, par, 0, 0, "/cf")) << book.book.text();
    ASSERT_EQ(crun.nstates(), 14);
    ParFile bad = ce3();
    bad.major[4] = 1e308;
    const std::string badPar = writePar(dir.file("bad.par"), bad);
    for (Int16 type : {Int16(0), Int16(5)}) {
        SCOPED_TRACE("icalctype " + std::to_string(type));
        EXPECT_FALSE(call(crun, badPar, 0, type, type == 5 ? "/fi" : "/cf"));
        EXPECT_EQ(crun.nstates(), std::max<long>(0, crun.levelrecords.ubound()));
        EXPECT_NO_THROW((void)props::levelsFromSharedResults(crun));
        if (crun.statesKind == StatesKind::None && crun.nstates() >= 1) expectRefused(crun, "not complete");
        // The run calculates again.
        ASSERT_TRUE(call(crun, par, 0, 0, "/cf")) << book.book.text();
        EXPECT_EQ(crun.nstates(), 14);
    }
}
