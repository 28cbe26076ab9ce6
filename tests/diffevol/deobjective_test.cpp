// The objective over the fit state: the two measures, the mean offset into Eav, the table
// read, the links, the fit kinds, the quiet least-squares step on a linear model, and the
// number of calculations a run makes.
#include <gtest/gtest.h>

#include <array>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>

#include "states/calcrun.h"
#include "calc/rundriver.h"
#include "calc/runstate.h"
#include "diffevol/deengine.h"
#include "diffevol/deobjective.h"
#include "fitting/fitset.h"
#include "fitting/glabels.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "states/states_shared.h"
#include "support/restore.h"
#include "support/scratchdir.h"

using namespace diffevol;


namespace {

// A synthetic ion: six states, E_s = Eav - zero + a_s B20 + b_s B40 (rows 1, 2, 3).
const double kA[7] = {0, -2, -1, 0, 1, 2, 3};
const double kB[7] = {0, 1, -1, 2, -2, 0.5, 0};
double gZero = 0;      // energy zero of Eav

void fakeCalculation(CalcRun& crun) {
    crun.levelrecords.redim(1, 6);
    for (int s = 1; s <= 6; ++s) {
        crun.levelrecords.write()(s) = levelRecord{};
        crun.levelrecords.write()(s).energy = crun.parvalues(1) - gZero + kA[s] * crun.parvalues(2) * 100 + kB[s] * crun.parvalues(3) * 10 + 500 * (s - 1);
        crun.levelrecords.write()(s).ivector = static_cast<Int16>(s);
    }
    crun.nbasis = 6;
    const double E1 = crun.levelrecords(1).energy, En = crun.levelrecords(6).energy;
    crun.eref = 0.1 * std::fabs(En - E1) < std::fabs(E1) ? E1 : 0.0;
}

class FitState : public ::testing::Test {
protected:
    void SetUp() override {
        crun.nFIP = 1;
        crun.nPar = 3;
        crun.parvalues.redim(1, 20);
        crun.parvalues(1) = 5000;
        crun.parvalues(2) = 1.0;
        crun.parvalues(3) = 2.0;
        fset.nfitpar = 2;
        fset.freeParIndex.redim(0, crun.nPar + 6);
        fset.freeParIndex(1) = 2;
        fset.freeParIndex(2) = 3;
        fset.parLink.redim(0, crun.nPar + 8);
        for (int p = 1; p <= crun.nPar; ++p) fset.parLink(p) = parLinkRecord{0, p == 1 ? 0.0 : 1.0, 0, true};
        fset.fitResult.redim(0, crun.nPar + 6);
        fset.gfitflag = 0;
        crun.icalctype = 20;
        crun.fitStep = 2;
        gZero = 5000;
        ctx.runCalculation = [this](CalcRun&, const FitSet&, const FitCalcRequest&) {
            ++calculations;
            fakeCalculation(crun);
            return true;
        };
        // Observed: the levels of B20 = 1.5, B40 = 1.0 and Eav = 5000.
        const double B20 = 1.5, B40 = 1.0;
        fset.nobsrows = 6;
        fset.obsstate.redim(0, 6);
        fset.obsrefstate.redim(0, 6);
        fset.obsenergy.redim(0, 6);
        fset.obserror.redim(0, 6);
        fset.calcobsdiff.redim(0, 6);
        for (int s = 1; s <= 6; ++s) {
            fset.obsstate(s) = static_cast<Int16>(s);
            fset.obsenergy(s) = kA[s] * B20 * 100 + kB[s] * B40 * 10 + 500 * (s - 1);
            fset.obserror(s) = 1;
        }
        fakeCalculation(crun);
    }
    // The real program as the test found it, set again at its end.
    testsupport::RestoreSetting<rundriver::CalcProgram> keptProgram{[] { return rundriver::realProgram(); },
                                                                   [](rundriver::CalcProgram p) { rundriver::setRealProgram(std::move(p)); }};
    // The fit and the run of the test.
    FitSet fset;
    CalcRun crun;
    ObjectiveContext ctx;
    int calculations = 0;
};

}  // namespace

TEST(DEMeasures, WeightedAndPlainDeviations) {
    // Residuals 1, -1 and 0 after an offset of 0, errors 1, 2 and 1.
    std::vector<ObservedLevel> l = {{11, 1, 10, false}, {19, 2, 20, false}, {30, 1, 30, false}};
    Deviations d = measure(l, {}, false, false, 1);
    EXPECT_NEAR(d.M, 0.0, 1e-12);
    EXPECT_NEAR(d.Avdev, std::sqrt(2.0 / 3), 1e-12);
    EXPECT_NEAR(d.Avdev, 0.816497, 1e-6);
    EXPECT_NEAR(d.AWSSD, 0.645497, 1e-6);
    // The same residuals behind a common offset of 100.
    for (auto& x : l) x.calc -= 100;
    d = measure(l, {}, false, false, 1);
    EXPECT_NEAR(d.M, 100.0, 1e-9);
    EXPECT_NEAR(d.AWSSD, 0.645497, 1e-6);
    // A relative level keeps its residual and takes no part in the offset.
    l.push_back({5, 1, 2, true});
    d = measure(l, {}, false, false, 1);
    EXPECT_NEAR(d.M, 100.0, 1e-9);
    EXPECT_NEAR(d.Avdev, std::sqrt((2.0 + 9.0) / 4), 1e-9);
    // g rows: a negative error compares magnitudes, -2.0 against 1.9 leaves 0.1.
    EXPECT_NEAR(fitting::obsMinusCalc(-2.0, 1.9, -0.1), 0.1, 1e-12);
    std::vector<ObservedLevel> one = {{1, 1, 0, true}};
    d = measure(one, {{-2.0, -0.1, 1.9}}, true, true, 1);
    EXPECT_NEAR(d.Avdev, 1.0, 1e-9);  // (0.1 / -0.1)^2
    EXPECT_NEAR(d.AWSSD, 1.0, 1e-9);
    // Weighted together with weight 100: a g residual of 0.01 counts like an energy residual of 1.
    d = measure(one, {{2.01, 1, 2.0}}, true, false, 100);
    EXPECT_NEAR(d.Avdev, 1.0, 1e-9);
    EXPECT_NEAR(d.AWSSD, std::sqrt((1.0 + 1e-4) / 2), 1e-9);
}

TEST_F(FitState, EavTakesTheMeanOffsetAndTheLevelsMove) {
    struct Case { double offset, eav; } cases[] = {{100, 5100}, {5020, 10020}};
    for (const Case& c : cases) {
        SetUp();
        for (int s = 1; s <= 6; ++s) fset.obsenergy(s) = crun.levelrecords(s).energy + c.offset;
        // The trial is the current set: only the offset is wrong.
        std::vector<double> u = {0, 1.0, 2.0};
        double a = -1, v = -1;
        objectivefn(fset, crun, ctx, 2, 2, u, a, v);
        EXPECT_NEAR(crun.parvalues(1), c.eav, 1e-9);
        EXPECT_NEAR(a, 0.0, 1e-9);
        EXPECT_NEAR(v, 0.0, 1e-9);
        for (int s = 1; s <= 6; ++s) EXPECT_NEAR(crun.levelrecords(s).energy, fset.obsenergy(s), 1e-9);
        EXPECT_EQ(crun.fitStep, 2);
        // A second evaluation starts from the adjusted Eav: nothing more to absorb.
        objectivefn(fset, crun, ctx, 2, 2, u, a, v);
        EXPECT_NEAR(crun.parvalues(1), c.eav, 1e-9);
        EXPECT_NEAR(a, 0.0, 1e-9);
    }
}

TEST_F(FitState, AbsoluteLevelsAreComparedRelativeAndEavStays) {
    gZero = -20000;  // levels start at 20000 with a spread of a few thousand
    fakeCalculation(crun);
    for (int s = 1; s <= 6; ++s) fset.obsenergy(s) = crun.levelrecords(s).energy - crun.levelrecords(1).energy + 7;
    std::vector<double> u = {0, 1.0, 2.0};
    double a = 0, v = 0;
    objectivefn(fset, crun, ctx, 2, 2, u, a, v);
    EXPECT_EQ(crun.parvalues(1), 5000);
    EXPECT_NEAR(a, 0.0, 1e-9);
    objectivefn(fset, crun, ctx, 2, 2, u, a, v);
    EXPECT_EQ(crun.parvalues(1), 5000);
    EXPECT_NEAR(a, 0.0, 1e-9);
}

// The end of a run: the best set goes into the fit state with the mean offset of its levels in
// Eav, wherever the trials' levels stood, and with the deviations a trial of it has; a
// calculation at the values then in the fit state leaves the levels without a common offset
// from the observed ones.
TEST_F(FitState, TheBestSetGoesIntoTheFitStateWithItsOffsetInEav) {
    struct Case {
        const char* what;
        double zero, offset, b20;
    } cases[] = {
        {"levels near zero, the true set", 5000, 100, 1.5},
        {"levels near zero, another set", 5000, 100, 1.4},
        {"levels far from zero, the true set", -20000, 7, 1.5},
        {"levels far from zero, another set", -20000, 7, 1.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        gZero = c.zero;
        fakeCalculation(crun);
        for (int s = 1; s <= 6; ++s) fset.obsenergy(s) += c.offset;
        std::vector<double> u = {0, c.b20, 1.0};
        double a = -1, v = -1;
        objectivefn(fset, crun, ctx, 2, 2, u, a, v);
        crun.parvalues(1) = 5000;
        FitStateObjective obj(fset, crun, ctx, 2);
        obj.finish({0, c.b20, 1.0}, true);
        const SettledSet& b = obj.settled();
        ASSERT_TRUE(b.measured);
        EXPECT_NEAR(b.AWSSD, a, 1e-9);
        EXPECT_NEAR(b.Avdev, v, 1e-9);
        EXPECT_TRUE(b.assignment.empty());
        fakeCalculation(crun);
        double mean = 0, S = 0;
        for (int s = 1; s <= 6; ++s) {
            mean += (fset.obsenergy(s) - crun.levelrecords(s).energy) / 6;
            S += (fset.obsenergy(s) - crun.levelrecords(s).energy) * (fset.obsenergy(s) - crun.levelrecords(s).energy);
        }
        EXPECT_NEAR(mean, 0.0, 1e-9);
        EXPECT_NEAR(std::sqrt(S / 6), b.Avdev, 1e-9);
        if (c.b20 == 1.5) { EXPECT_NEAR(b.Avdev, 0.0, 1e-9); }
    }
}

TEST_F(FitState, TableReadTakesOnlyObservedRowsWithAState) {
    CFfitModel w;
    w.Grid2.setSize(7, egrid::Cols);
    struct Row { const char* obs; const char* err; const char* state; } rows[] = {
        {"100", "2", "1"}, {"[200]", "1", "2"}, {"U", "1", "3"}, {"300", "0", "4"}, {"400", "1", "0"}, {"500", "1", "9"}};
    for (int i = 0; i < 6; ++i) {
        w.Grid2.setText(i + 1, egrid::Obs, rows[i].obs);
        w.Grid2.setText(i + 1, egrid::Error, rows[i].err);
        w.Grid2.setText(i + 1, egrid::State, rows[i].state);
    }
    tableRead(fset, crun, w);
    ASSERT_EQ(fset.nobsrows, 2);
    EXPECT_EQ(fset.obsstate(1), 1);
    EXPECT_EQ(fset.obsenergy(1), 100);
    EXPECT_EQ(fset.obserror(1), 2);
    EXPECT_EQ(fset.obsstate(2), 4);
    EXPECT_EQ(fset.obserror(2), 1);  // an error of 0 weighs as 1
}

TEST_F(FitState, LinkedRowsFollowTheirMasterInEveryTrial) {
    fset.nfitpar = 1;
    fset.parLink(3) = parLinkRecord{-1, 0.5, 2, true};
    std::vector<double> u = {0, 4.0};
    double a = 0, v = 0;
    objectivefn(fset, crun, ctx, 2, 1, u, a, v);
    EXPECT_EQ(crun.parvalues(2), 4.0);
    EXPECT_EQ(crun.parvalues(3), 2.0);
}

TEST_F(FitState, KindsThreeAndFourAndTheRefusedKinds) {
    // Superposition-model set: B2 and B4 free (rows nPar + 3 and nPar + 5); the sum is linear.
    fset.freeParIndex(1) = static_cast<Int16>(crun.nPar + 3);
    fset.freeParIndex(2) = static_cast<Int16>(crun.nPar + 5);
    int sums = 0;
    ctx.smBkq = [&](const double B[7], const double t[7]) {
        ++sums;
        crun.parvalues(2) = B[2] * 0.01 + t[2];
        crun.parvalues(3) = B[4] * 0.02 + t[4];
        return true;
    };
    fset.smpar(2) = 0;
    fset.smpar(4) = 0;
    std::vector<double> u = {0, 150.0, 50.0};
    double a3 = 0, v3 = 0;
    const int before = calculations;
    objectivefn(fset, crun, ctx, 4, 2, u, a3, v3);  // derives the crystal field only
    EXPECT_EQ(calculations, before);
    EXPECT_EQ(a3, 0);
    EXPECT_NEAR(crun.parvalues(2), 1.5, 1e-12);
    EXPECT_NEAR(crun.parvalues(3), 1.0, 1e-12);
    objectivefn(fset, crun, ctx, 3, 2, u, a3, v3);
    EXPECT_EQ(calculations, before + 1);
    // Kind 2 with the same crystal-field values judges alike.
    SetUp();
    std::vector<double> w2 = {0, 1.5, 1.0};
    double a2 = 0, v2 = 0;
    objectivefn(fset, crun, ctx, 2, 2, w2, a2, v2);
    EXPECT_NEAR(a2, a3, 1e-9);
    EXPECT_NEAR(v2, v3, 1e-9);
    EXPECT_NEAR(a2, 0.0, 1e-9);
    platform::ScopedScriptedPrompts p;
    double a = 7, v = 8;
    objectivefn(fset, crun, ctx, 5, 2, w2, a, v);
    objectivefn(fset, crun, ctx, 7, 2, w2, a, v);
    ASSERT_EQ(p.script.shown().size(), 2u);
    EXPECT_EQ(p.script.shown()[0].text,
              "Incorrect other fitting type in objectivefn for Fitting SM parameters to energy levels");
    EXPECT_EQ(p.script.shown()[1].text, "Incorrect fitting type in objectivefn: 7");
    EXPECT_EQ(p.script.shown()[1].title, "Differential Evolution Error");
    EXPECT_EQ(a, 7);
    EXPECT_EQ(v, 8);
}

TEST_F(FitState, NoObservedLevelStopsTheTrialWithoutWritingAnything) {
    fset.nobsrows = 0;
    std::vector<double> u = {0, 1.0, 2.0};
    double a = 0, v = 0;
    EXPECT_THROW(objectivefn(fset, crun, ctx, 2, 2, u, a, v), NothingToJudge);
    EXPECT_EQ(crun.parvalues(1), 5000);
    EXPECT_TRUE(std::isfinite(crun.levelrecords(1).energy));
}

TEST_F(FitState, QuietStepSolvesALinearModel) {
    // One block of three basis states: H = Eav 1 + B20 diag(a) + B40 diag(b), eigenvectors the basis.
    const double a[4] = {0, -1, 0.5, 2}, b[4] = {0, 0.3, -1, 0.7};
    crun.nFIP = 1;
    crun.nPar = 3;
    crun.blockdim.redim(1, 1);
    crun.blockdim(1) = 3;
    crun.basisMultiplet.redim(1, 3);
    crun.fiMatElem.redim(1, 1, 1, 1, 1, 1);
    crun.fiMatElem.write()(1, 1, 1) = 1;
    crun.cfMatElem.redim(1, 3, 1, 3, 1, 3);
    crun.eigvecRe.redim(1, 3, 1, 3);
    for (int i = 1; i <= 3; ++i) {
        crun.basisMultiplet(i) = 1;
        crun.cfMatElem(1, i, i) = 1;
        crun.cfMatElem(2, i, i) = static_cast<Single>(a[i]);
        crun.cfMatElem(3, i, i) = static_cast<Single>(b[i]);
        crun.eigvecRe(i, i) = 1;
    }
    crun.parvalues(1) = 10;
    crun.parvalues(2) = 100;
    crun.parvalues(3) = 50;
    crun.levelrecords.redim(1, 3);
    crun.nbasis = 3;
    crun.eref = 0;
    for (int s = 1; s <= 3; ++s) {
        crun.levelrecords.write()(s).energy = 10 + a[s] * 100 + b[s] * 50;
        crun.levelrecords.write()(s).ivector = static_cast<Int16>(s);
    }
    fset.nfitpar = 3;
    fset.freeParIndex(1) = 1;
    fset.freeParIndex(2) = 2;
    fset.freeParIndex(3) = 3;
    fset.parLink(1) = parLinkRecord{0, 1.0, 1, true};
    fset.nobsrows = 3;
    for (int s = 1; s <= 3; ++s) {
        fset.obsstate(s) = static_cast<Int16>(s);
        fset.obsenergy(s) = 20 + a[s] * 130 + b[s] * 40;
        fset.obserror(s) = 1;
    }
    ASSERT_TRUE(quietLeastSquaresStep(fset, crun, nullptr, 0));
    EXPECT_NEAR(crun.parvalues(1), 20, 1e-6);
    EXPECT_NEAR(crun.parvalues(2), 130, 1e-5);
    EXPECT_NEAR(crun.parvalues(3), 40, 1e-5);
    EXPECT_NEAR(fset.fitResult(2), 130, 1e-5);
    EXPECT_FALSE(quietLeastSquaresStep(fset, crun, nullptr, 1));  // the complex step is the fitting engines' own
}

TEST_F(FitState, QuietStepKeepsAParameterTheLevelsMeasuredFromTheLowestCannotSee) {
    // One block of five basis states, H = Eav 1 + B20 M1 + B40 M2 with M1 = R diag(a) R^T and
    // M2 = R diag(b) R^T (stored single precision, as the tables hold them) for a rotation R; the
    // levels measured from the lowest one, so that Eav moves them all alike and the step cannot
    // see it: its column holds only the round-off of the eigenvectors' norms.
    constexpr int n = 5;
    const double a[n + 1] = {0, -1, -0.4, 0.5, 1.2, 2}, b[n + 1] = {0, 0.3, -0.6, -1, 0.9, 0.7};
    double R[n + 1][n + 1] = {};
    bool roundOff = false;
    for (double angle : {0.3, 0.45, 0.8}) {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) R[i][j] = i == j ? 1.0 : 0.0;
        // Givens rotations of every pair of basis states.
        for (int p = 1; p < n; ++p)
            for (int q = p + 1; q <= n; ++q) {
                const double c = std::cos(angle * (p + q)), s = std::sin(angle * (p + q));
                for (int i = 1; i <= n; ++i) {
                    const double x = R[i][p], y = R[i][q];
                    R[i][p] = c * x - s * y;
                    R[i][q] = s * x + c * y;
                }
            }
        // The norms of the eigenvectors as the step sums them.
        double norm[n + 1] = {};
        for (int v = 1; v <= n; ++v)
            for (int j = 1; j <= n; ++j) norm[v] += R[j][v] * R[j][v];
        roundOff = false;
        for (int v = 2; v <= n; ++v) roundOff = roundOff || norm[v] != norm[1];
        if (roundOff) break;
    }
    ASSERT_TRUE(roundOff) << "no rotation found whose eigenvector norms differ in round-off";
    crun.nFIP = 1;
    crun.nPar = 3;
    crun.blockdim.redim(1, 1);
    crun.blockdim(1) = n;
    crun.basisMultiplet.redim(1, n);
    crun.fiMatElem.redim(1, 1, 1, 1, 1, 1);
    crun.fiMatElem.write()(1, 1, 1) = 1;
    crun.cfMatElem.redim(1, 3, 1, n, 1, n);
    crun.eigvecRe.redim(1, n, 1, n);
    for (int i = 1; i <= n; ++i) {
        crun.basisMultiplet(i) = 1;
        crun.cfMatElem(1, i, i) = 1;
        for (int j = 1; j <= n; ++j) {
            double m1 = 0, m2 = 0;
            for (int k = 1; k <= n; ++k) {
                m1 += R[i][k] * a[k] * R[j][k];
                m2 += R[i][k] * b[k] * R[j][k];
            }
            crun.cfMatElem(2, i, j) = static_cast<Single>(m1);
            crun.cfMatElem(3, i, j) = static_cast<Single>(m2);
            crun.eigvecRe(i, j) = R[i][j];
        }
    }
    crun.parvalues(1) = 10;
    crun.parvalues(2) = 100;
    crun.parvalues(3) = 50;
    crun.levelrecords.redim(1, n);
    crun.nbasis = n;
    // The levels in order: 100 a + 50 b rises from state 1 to state 5.
    for (int s = 1; s <= n; ++s) {
        crun.levelrecords.write()(s).energy = 10 + a[s] * 100 + b[s] * 50;
        crun.levelrecords.write()(s).ivector = static_cast<Int16>(s);
    }
    crun.eref = crun.levelrecords(1).energy;
    fset.nfitpar = 3;
    fset.freeParIndex(1) = 1;
    fset.freeParIndex(2) = 2;
    fset.freeParIndex(3) = 3;
    fset.parLink(1) = parLinkRecord{0, 1.0, 1, true};
    fset.nobsrows = n;
    fset.obsstate.redim(0, n);
    fset.obsrefstate.redim(0, n);
    fset.obsenergy.redim(0, n);
    fset.obserror.redim(0, n);
    for (int s = 1; s <= n; ++s) {
        fset.obsstate(s) = static_cast<Int16>(s);
        fset.obsenergy(s) = (a[s] - a[1]) * 130 + (b[s] - b[1]) * 40;
        fset.obserror(s) = 1;
    }
    ASSERT_TRUE(quietLeastSquaresStep(fset, crun, nullptr, 0));
    EXPECT_EQ(crun.parvalues(1), 10) << "Eav, which the heights cannot see, moved";
    EXPECT_NEAR(crun.parvalues(2), 130, 1e-3);
    EXPECT_NEAR(crun.parvalues(3), 40, 1e-3);
}

TEST_F(FitState, CalculationsPerTrialThroughTheRunDriver) {
    namespace fs = std::filesystem;
    const testsupport::ScratchDir scratch("decounts");
    const fs::path par = scratch / "counts.par";
    { std::ofstream(par) << "x\n"; }
    std::map<int, int> bySteps;
    rundriver::setRealProgram([&](rundriver::RunRequest&) {
        ++bySteps[crun.fitStep];
        fakeCalculation(crun);
        return true;
    });
    rundriver::DriverHooks hooks;
    RunInputs taken;
    taken.parfile = par.string();
    ctx.runCalculation = [&](CalcRun& run, const FitSet& fit, const FitCalcRequest& mode) {
        return runmode::inMode(run, modeOf(mode), [&] {
            RunRequest req;
            req.highestlevel = fit.highestlevel;
            req.gfitflag = fit.gfitflag;
            return rundriver::runtarquel(run, static_cast<Int16>(mode.kind), req, taken, hooks) == rundriver::RunStatus::Completed;
        });
    };
    for (bool nls : {false, true}) {
        bySteps.clear();
        ctx.nls = nls;
        FitStateObjective obj(fset, crun, ctx, 2);
        DESettings s;
        s.fixedSeed = true;
        s.seed = 3;
        s.np = 6;
        s.maxIterations = 3;
        s.err = 1e-12;
        s.errText = "1e-12";
        DEState st;
        long trialsInside = 0;
        struct Counting : DEObjective {
            FitStateObjective* inner;
            long* n;
            void evaluate(std::vector<double>& u, double& a, double& v) override { ++*n; inner->evaluate(u, a, v); }
            void generationBest(const std::vector<double>& b) override { inner->generationBest(b); }
            void finish(const std::vector<double>& b, bool c) override { inner->finish(b, c); }
            void beforeGenerations() override { inner->beforeGenerations(); }
        } counting;
        counting.inner = &obj;
        counting.n = &trialsInside;
        const DEOutcome out = runde(st, s, false, {0, 1.0, 2.0}, {0, 0.5, 1.0}, {0, 2.0, 3.0}, counting, DEHooks{});
        ASSERT_EQ(out.end, DEEnd::Completed) << out.message;
        long total = 0;
        for (auto& [step, n] : bySteps) total += n;
        // One set-up run before the generations (fit step 1) and one for the best set at the end.
        EXPECT_EQ(bySteps[1], 1);
        EXPECT_EQ(total, (nls ? 2 : 1) * trialsInside + 2) << "nls " << nls;
        EXPECT_LT(trialsInside, 6 + 6 * 3);  // some trials left the limits and cost nothing
        if (nls) { EXPECT_EQ(bySteps[999], 2 * trialsInside); }
    }
    fs::remove(par);
}

TEST_F(FitState, TheLeastSquaresPathJudgesTheGFactorsToo) {
    // One observed g value whose state is no degenerate level: calculated g 0, residual 2.
    fset.gfitflag = -1;
    fset.nObsG = 1;
    fset.obsg.redim(0, 1);
    fset.obsgerror.redim(0, 1);
    fset.gstatetext.redim(0, 1);
    fset.obsg(1) = 2.0;
    fset.obsgerror(1) = 1.0;
    fset.gstatetext(1) = "1z";
    ctx.gseparate = true;
    crun.cfMatElem.clear();  // no components: no step is taken, both calculations agree
    double a = 0, v = 0;
    setupcffitquick(fset, crun, ctx, 0, a, v);
    EXPECT_NEAR(v, 2.0, 1e-12);  // the g deviation, judged apart
    ctx.gseparate = false;
    fset.gfitweight = 1.0;
    setupcffitquick(fset, crun, ctx, 0, a, v);
    // Judged together: (sum r^2 + w^2 d^2) / (n + m) with n = 6 levels and m = 1 g value.
    EXPECT_NEAR(v * v * 7, [&] {
        double w = 0;
        for (int k = 1; k <= 6; ++k) {
            const double r = fset.obsenergy(k) - (crun.levelrecords(fset.obsstate(k)).energy - crun.eref);
            w += r * r;
        }
        return w + 4.0;
    }(), 1e-6);
}

// A failure inside the least-squares path asks "Continue?": Yes goes on with the values as they
// stand, No ends the run (the run reports its failure; the program goes on).
TEST_F(FitState, ContinueQuestionOfTheLeastSquaresPath) {
    platform::ScopedScriptedPrompts prompts;
    ctx.nls = true;
    bool broken = false;
    ctx.runCalculation = [&](CalcRun&, const FitSet&, const FitCalcRequest&) {
        if (broken) throw std::runtime_error("the calculation failed");
        ++calculations;
        fakeCalculation(crun);
        return true;
    };
    broken = true;
    double a = 7, v = 8;
    prompts.script.pushAnswer(platform::Answer::OK);
    prompts.script.pushAnswer(platform::Answer::Yes);
    EXPECT_NO_THROW(setupcffitquick(fset, crun, ctx, 0, a, v));
    ASSERT_EQ(prompts.script.shown().size(), 2u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Error in running DE setupcffitquick");
    EXPECT_EQ(prompts.script.shown()[0].text, "the calculation failed");
    EXPECT_EQ(prompts.script.shown()[1].text, "Continue?");
    EXPECT_EQ(a, 7);
    EXPECT_EQ(v, 8);
    // No: the run started on this objective ends as failed at its first trial.
    broken = false;
    FitStateObjective obj(fset, crun, ctx, 2);
    DESettings s;
    s.fixedSeed = true;
    s.seed = 5;
    s.np = 6;
    s.maxIterations = 3;
    DEState st;
    int trials = 0;
    struct Breaking : DEObjective {
        FitStateObjective* inner;
        bool* broken;
        int* trials;
        void evaluate(std::vector<double>& u, double& x, double& y) override {
            if (++*trials == 3) *broken = true;
            inner->evaluate(u, x, y);
        }
        void finish(const std::vector<double>& b, bool c) override { inner->finish(b, c); }
        void beforeGenerations() override { inner->beforeGenerations(); }
    } breaking;
    breaking.inner = &obj;
    breaking.broken = &broken;
    breaking.trials = &trials;
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::OK);
    prompts.script.pushAnswer(platform::Answer::No);
    const DEOutcome out = runde(st, s, false, {0, 1.0, 2.0}, {0, 0.5, 1.0}, {0, 2.0, 3.0}, breaking, DEHooks{});
    EXPECT_EQ(out.end, DEEnd::Failed);
    EXPECT_EQ(out.title, "Error in running Differential Evolution");
    EXPECT_EQ(trials, 3);  // no trial after the No
}

// A trial whose calculation did not complete (its eigenvalues did not converge, say) is not
// judged on the levels an earlier trial left: the search ends as failed at that trial, on the
// plain path and on the least-squares path alike, and nothing asks whether to go on.
TEST_F(FitState, ATrialWhoseCalculationDidNotCompleteEndsTheSearchAsFailed) {
    for (bool nls : {false, true}) {
        SCOPED_TRACE(nls ? "least-squares path" : "plain path");
        platform::ScopedScriptedPrompts prompts;
        ctx.nls = nls;
        int trials = 0, failAt = 3;
        ctx.runCalculation = [&](CalcRun&, const FitSet&, const FitCalcRequest&) {
            if (trials >= failAt) return false;
            fakeCalculation(crun);
            return true;
        };
        struct Counting : DEObjective {
            FitStateObjective* inner;
            int* trials;
            void evaluate(std::vector<double>& u, double& x, double& y) override {
                ++*trials;
                inner->evaluate(u, x, y);
            }
            void finish(const std::vector<double>& b, bool c) override { inner->finish(b, c); }
            void beforeGenerations() override { inner->beforeGenerations(); }
        } counting;
        FitStateObjective obj(fset, crun, ctx, 2);
        counting.inner = &obj;
        counting.trials = &trials;
        DESettings s;
        s.fixedSeed = true;
        s.seed = 5;
        s.np = 6;
        s.maxIterations = 3;
        s.nls = nls;
        DEState st;
        const DEOutcome out = runde(st, s, false, {0, 1.0, 2.0}, {0, 0.5, 1.0}, {0, 2.0, 3.0}, counting, DEHooks{});
        EXPECT_EQ(out.end, DEEnd::Failed);
        EXPECT_NE(out.message.find("did not complete"), std::string::npos) << out.message;
        EXPECT_EQ(trials, failAt);  // the trial that failed was the last
        for (const auto& shown : prompts.script.shown()) EXPECT_NE(shown.buttons, platform::Buttons::YesNo) << shown.text;
    }
}
