// The least-squares steps against independent truths: their derivatives against central finite
// differences of full calculations, their error estimates against (J^T W J)^-1 with J from
// finite differences, the recovery of moved parameters from the program's own levels, and a
// refused singular step that changes nothing.
#include "fitting/fitengines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "states/calcrun.h"
#include "calc/blockpairs.h"
#include "calc/complexcf.h"
#include "calc/realcf_fitstep.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "core/matrix.h"
#include "fitting/fitset.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "states/states_shared.h"
#include "../calc/fshell_reference.h"
#include "../calc/realcf_fixture.h"

using namespace fitting;
namespace fs = std::filesystem;

namespace {

// One calculation of the parameter file at the given fit step and code.
bool runCalcStep(CalcRun& crun, const std::string& par, Int16 code, Int16 step, bool complex = false) {
    // "nul:" is the Windows null device, so whatever is written under these three names is thrown
    // away.
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
    // The last digit of the code picks the option: 15 and 55 give "/fi", 10 and 50 give "/cf". The
    // complex calculation gets an empty option.
    std::string opt = complex ? "" : (code % 10 == 5 ? "/fi" : "/cf");
    double shift = 0;
    // Step and code travel in crun, so they must be set before the request is built from it and
    // the calculation starts.
    crun.fitStep = step;
    crun.icalctype = code;
    return complex ? complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun)
                   : realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
}

// The fit-run sequence: set-up, components, eigenvectors.
bool prepareFit(CalcRun& crun, const std::string& par, Int16 code, bool complex = false) {
    // For real code 10 the calls are (code 0, step 0), (10, 1), (10, 2); for complex code 11 they
    // are (11, 0), (1, 1), (11, 1), (11, 2). The order matters because each call builds on what
    // the one before left in crun, and the first failure ends the sequence.
    if (!runCalcStep(crun, par, complex ? code : code % 10, 0, complex)) return false;
    if (complex && !runCalcStep(crun, par, code % 10, 1, complex)) return false;
    if (!runCalcStep(crun, par, code, 1, complex)) return false;
    return runCalcStep(crun, par, code, 2, complex);
}

// States count from 1 but the vector from 0, so state s is at e[s - 1]. Two such lists can be
// compared by position only while no levels have changed places.
std::vector<double> energies(const CalcRun& crun) {
    std::vector<double> e;
    for (int s = 1; s <= crun.nstates(); ++s) e.push_back(crun.levelrecords(s).energy);
    return e;
}

// Both paths are relative to the working directory, so the tests that need them depend on where
// the program is started.
bool defaultParPresent() { return fs::exists("ruv/default.par") && fs::exists("RME"); }

// Every row's derivative of every state against (E(x + h) - E(x - h)) / 2h of recalculations.
void checkDerivatives(CalcRun& crun, const std::string& par, Int16 code, bool complex, int kind) {
    // ASSERT macros return from the enclosing function, which therefore has to be void. A failure
    // here ends this helper only; the calling test goes on with its next check.
    ASSERT_TRUE(prepareFit(crun, par, code, complex));
    const int ns = crun.nstates();
    ASSERT_GT(ns, 10);
    std::vector<std::vector<double>> D(ns + 1);
    // The derivatives are taken at the unmoved parameters, before the loop below shifts values and
    // recalculates.
    for (int s = 1; s <= ns; ++s) stateDerivatives(crun, kind, crun.levelrecords(s).ivector, 1e-10, 1e-20, D[s]);
    // States within 1 cm^-1 of another level (an avoided crossing) are left out: there the
    // difference quotient itself is not accurate. Kramers partners are one level.
    std::vector<bool> isolated(ns + 1, true);
    for (int s = 1; s <= ns; ++s)
        for (int t = 1; t <= ns; ++t) {
            const double gap = std::fabs(crun.levelrecords(s).energy - crun.levelrecords(t).energy);
            // The lower limit lets through a state compared with itself and its Kramers partner,
            // whose gaps are practically zero. Levels at 100.0 and 100.5 leave each other out,
            // while levels at 100 and 102 both stay.
            if (gap > 1e-4 && gap < 1.0) isolated[s] = false;
        }
    const DArray base = crun.parvalues;
    int rowsChecked = 0;
    for (int p = 1; p <= crun.nPar; ++p) {
        // The free-ion derivatives (kind 5) are checked for the free-ion rows only; the
        // crystal-field rows behind nFIP are passed over.
        if (kind == 5 && p > crun.nFIP) continue;
        // The step grows with the value but never reaches zero: 70000 gives 0.007 + 0.001 = 0.008,
        // and a parameter of 0 still moves by 0.001.
        const double h = 1e-7 * std::fabs(base(p)) + 1e-3;
        // Going back to the base values each time keeps the previous row's shift out of this row's
        // quotient.
        crun.parvalues = base;
        crun.parvalues(p) = base(p) + h;
        // Step 3 recalculates the levels from the values now in crun.parvalues; the steps run by
        // prepareFit are not repeated for each shift.
        ASSERT_TRUE(runCalcStep(crun, par, code, 3, complex));
        const auto up = energies(crun);
        crun.parvalues(p) = base(p) - h;
        ASSERT_TRUE(runCalcStep(crun, par, code, 3, complex));
        const auto down = energies(crun);
        // A change in the number of states would make the lookup by position below meaningless.
        ASSERT_EQ(static_cast<int>(up.size()), ns);
        double scale = 0;
        std::vector<double> fd(ns + 1);
        for (int s = 1; s <= ns; ++s) {
            // With both sides taken, the error of the quotient falls with the square of h, where a
            // one-sided difference would be off in proportion to h.
            fd[s] = (up[s - 1] - down[s - 1]) / (2 * h);
            scale = std::max(scale, std::fabs(fd[s]));
        }
        for (int s = 1; s <= ns; ++s)
            if (isolated[s]) {
            // The tolerance takes in the largest derivative of the row, so a state that hardly
            // responds is not held to its own tiny size. With fd = 0.5 and scale = 2 it is 2.5e-4.
            // The added 1e-9 lets a row of zeros pass.
            ASSERT_NEAR(D[s][p], fd[s], 1e-4 * (std::fabs(fd[s]) + scale) + 1e-9)
                << "row " << p << " state " << s << " code " << code;
            }
        ++rowsChecked;
    }
    crun.parvalues = base;
    // Guards against a pass in which next to no row was compared.
    EXPECT_GT(rowsChecked, 5);
}

// The fit set: `free` rows free, every other row fixed, no links; observed levels by state.
void setFitSet(FitSet& fset, const CalcRun& crun, CFfitModel& w, const std::vector<int>& free, const std::vector<int>& states,
               const std::vector<double>& obs, const std::vector<double>& err, const std::vector<double>& diff) {
    // Names P1, P2 and so on go into the grid because the fit messages quote them; the
    // critical-correlation test looks for "P1 and P2".
    w.Grid1.setRows(crun.nPar + 3);
    for (int p = 1; p <= crun.nPar; ++p) {
        w.Grid1.setText(p, pgrid::Name, "P" + std::to_string(p));
        w.Grid1.setText(p, pgrid::Opt, "0");
    }
    fset.parLink.redim(0, crun.nPar + 8);
    fset.freeParIndex.redim(0, crun.nPar + 6);
    fset.fixedParIndex.redim(0, crun.nPar + 8);
    // The counters start again from zero because one FitSet serves several calls, and they are the
    // write positions of the two index lists below.
    fset.nfitpar = 0;
    fset.nfixedpar = 0;
    for (int p = 1; p <= crun.nPar; ++p) {
        bool isFree = std::find(free.begin(), free.end(), p) != free.end();
        if (isFree) {
            // freeParIndex leads from fit position to row and parLink from row to position, so
            // both must be filled together. With rows 2 and 5 free out of 5, row 5 gets position 2
            // and factor 1, and the fixed rows 1, 3 and 4 get positions 1, 2 and 3 in their own
            // list with factor 0.
            fset.freeParIndex(++fset.nfitpar) = static_cast<Int16>(p);
            fset.parLink(p) = {0, 1.0, fset.nfitpar, true};
            w.Grid1.setText(p, pgrid::Opt, "1");
        } else {
            fset.fixedParIndex(++fset.nfixedpar) = static_cast<Int16>(p);
            fset.parLink(p) = {0, 0.0, fset.nfixedpar, true};
        }
    }
    fset.nobsrows = static_cast<Int16>(states.size());
    fset.obsstate.redim(0, fset.nobsrows);
    // Sized here only. A test with levels relative to a reference must fill it after this call,
    // since a later call sizes it anew.
    fset.obsrefstate.redim(0, fset.nobsrows);
    fset.redimObservedEnergies(fset.nobsrows);
    // The fit arrays count from 1 and the vectors from 0. The four vectors must have the same
    // length, as the number of rows comes from states alone.
    for (int k = 1; k <= fset.nobsrows; ++k) {
        fset.obsstate(k) = static_cast<Int16>(states[k - 1]);
        fset.obsenergy(k) = obs[k - 1];
        fset.obserror(k) = err[k - 1];
        fset.calcobsdiff(k) = diff[k - 1];
    }
}

// Diagonal of (J^T W J)^-1 with W = 1 / w^2.
std::vector<double> covarianceDiagonal(const std::vector<std::vector<double>>& J, const std::vector<double>& w) {
    const int n = static_cast<int>(J[0].size());
    DMatrix N(n, n), C(n, n);
    // Adds each observation to the normal matrix with weight 1 / w^2, so a level with w = 2 counts
    // a quarter of one with w = 1. The sum relies on the matrix starting at zero.
    for (std::size_t k = 0; k < J.size(); ++k)
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) N(a + 1, b + 1) += J[k][a] * J[k][b] / (w[k] * w[k]);
    // The inverse goes into the first argument; the second is the matrix to be inverted.
    matInverse(C, N, static_cast<Int16>(n));
    std::vector<double> d(n);
    for (int a = 0; a < n; ++a) d[a] = C(a + 1, a + 1);
    return d;
}

// For each reference eigenvector column, the state (not yet taken) of largest overlap.
std::vector<int> assignByOverlap(const CalcRun& crun, const DMatrix& ref, const std::vector<int>& columns) {
    std::vector<int> out;
    std::vector<bool> taken(crun.nstates() + 1, false);
    for (int c : columns) {
        int best = 0;
        // Starting below zero makes the first free state win even with no overlap at all. best
        // stays 0 only when no state is left, so there must not be more columns than states.
        double bestOverlap = -1;
        for (int s = 1; s <= crun.nstates(); ++s) {
            // Each state is given out once and earlier columns choose first, so the result can
            // depend on the order of the columns.
            if (taken[s]) continue;
            const int v = crun.levelrecords(s).ivector;
            double o = 0;
            for (long i = 1; i <= ref.ubound(1); ++i) o += ref(i, c) * crun.eigvecRe(i, v);
            // The square is compared because the sign of an eigenvector is arbitrary: an overlap
            // of -0.98 is as good a match as 0.98.
            if (o * o > bestOverlap) {
                bestOverlap = o * o;
                best = s;
            }
        }
        taken[best] = true;
        out.push_back(best);
    }
    return out;
}

// Rows of default.par: F^2, F^4, F^6, zeta, ALPHA, BETA, GAMMA and the crystal-field rows.
std::vector<int> defaultFreeRows(const CalcRun& crun) {
    // Row 1, Eav, is not in the list. It moves all levels alike and so cannot change heights above
    // the ground level; a test that wants it free adds it itself.
    std::vector<int> r = {2, 3, 4, 5, 6, 7, 8};
    for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) r.push_back(p);
    return r;
}

// An f2 set with a real crystal field of fold 2 (non-degenerate levels).
realcftest::ParFile f2RealSet() {
    realcftest::ParFile p = realcftest::f2FitSet();
    p.others.push_back({"M0", "2"});
    p.others.push_back({"P2", "300"});
    return p;
}

}  // namespace

TEST(FitEngineDerivatives, EqualFiniteDifferencesOfFullCalculations) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    // Without default.par only this half is left out; the f2 checks below write their own tables
    // and still run.
    if (defaultParPresent()) {
        SCOPED_TRACE("Nd3+ (Kramers doublets), real crystal field");
        checkDerivatives(crun, "ruv/default.par", 10, false, 0);
        SCOPED_TRACE("Nd3+ free ion");
        checkDerivatives(crun, "ruv/default.par", 15, false, 5);
    }
    realcftest::ScratchFolder dir;
    // The tables must be in the scratch folder before a calculation of a parameter file there can
    // read them.
    fref::writeFixtureTables(2, dir.rme().string());
    realcftest::ParFile p = f2RealSet();
    const std::string real = realcftest::writePar(dir.file("real.par"), p);
    {
        SCOPED_TRACE("f2, non-degenerate levels, real crystal field");
        checkDerivatives(crun, real, 10, false, 0);
    }
    // Only the crystal-field lines are exchanged, so M0 and P2 stay and both f2 cases share the
    // same free-ion part.
    p.cfLines = realcftest::f2FitSet(true).cfLines;
    const std::string cplx = realcftest::writePar(dir.file("complex.par"), p);
    {
        SCOPED_TRACE("f2, complex crystal field");
        checkDerivatives(crun, cplx, 11, true, 1);
    }
}

TEST(FitEngineErrors, FollowTheInverseNormalMatrixOfEachErrorMethod) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    const std::string par = "ruv/default.par";
    ASSERT_TRUE(prepareFit(crun, par, 10));
    const auto free = defaultFreeRows(crun);
    const int nlev = 60;
    std::vector<int> states;
    std::vector<double> obs, err, diff;
    for (int L = 1; L <= nlev; ++L) {
        // Only odd states are used, one from each Kramers doublet: L = 1 gives state 1 and L = 60
        // gives state 119.
        states.push_back(2 * L - 1);
        // The sine shifts each level by at most 3, so the step has something to fit.
        obs.push_back(crun.levelrecords(2 * L - 1).energy - crun.levelrecords(1).energy + 3.0 * std::sin(L));
        // The two weight scales are made different on purpose: errors run from 1.0 to 1.6 and
        // differences from 2.0 to 2.2. An estimate made with the wrong one would then miss the
        // expected diagonal.
        err.push_back(1.0 + 0.1 * (L % 7));
        diff.push_back(2.0 + 0.05 * (L % 5));
    }
    // J by central differences of recalculations.
    const DArray base = crun.parvalues;
    std::vector<std::vector<double>> J(nlev, std::vector<double>(free.size()));
    for (std::size_t m = 0; m < free.size(); ++m) {
        const int p = free[m];
        // A value of 70000 moves by 0.7 + 0.01 = 0.71, far more than in checkDerivatives. Rounding
        // in the energies then weighs less in J.
        const double h = 1e-5 * std::fabs(base(p)) + 0.01;
        crun.parvalues = base;
        crun.parvalues(p) += h;
        ASSERT_TRUE(runCalcStep(crun, par, 10, 3));
        const auto up = energies(crun);
        crun.parvalues(p) = base(p) - h;
        ASSERT_TRUE(runCalcStep(crun, par, 10, 3));
        const auto down = energies(crun);
        // The observed energies are heights above the ground level (Eav is held).
        for (int k = 0; k < nlev; ++k)
            J[k][m] = ((up[states[k] - 1] - up[0]) - (down[states[k] - 1] - down[0])) / (2 * h);
    }
    // The last difference left the levels of a shifted parameter in crun. The values are put back
    // and recalculated so that the fit sees energies and eigenvectors that belong to the start.
    crun.parvalues = base;
    ASSERT_TRUE(runCalcStep(crun, par, 10, 3));
    const DArray start = crun.parvalues, startErr = crun.parerrors;

    struct Case {
        int method;
        bool solutionByError, estimateByError;  // weight scale: obserror (true) or calcobsdiff
    };
    // Method 1 solves with the observed errors but estimates with the differences, method 2 uses
    // the observed errors for both, and method 3 the differences for both.
    const Case cases[] = {{1, true, false}, {2, true, true}, {3, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("error method " + std::to_string(c.method));
        // The step writes both values and errors, so every method begins from the same saved pair.
        crun.parvalues = start;
        crun.parerrors = startErr;
        CFfitModel w;
        setFitSet(fset, crun, w, free, states, obs, err, diff);
        fset.errormethod = static_cast<Int16>(c.method);
        auto out = fitrealcf(fset, crun, w, 1);
        ASSERT_TRUE(out.ok()) << out.reason;
        const auto vA = covarianceDiagonal(J, c.solutionByError ? err : diff);
        const auto vB = covarianceDiagonal(J, c.estimateByError ? err : diff);
        for (int m = 1; m <= fset.nfitpar; ++m) {
            // fiterr2 follows the weights of the solution and fiterr1 those of the estimate. Both
            // are standard errors, so their squares are compared with the diagonal. Only method 1
            // makes the two differ.
            EXPECT_NEAR(fset.fiterr2(m) * fset.fiterr2(m), vA[m - 1], 1e-3 * vA[m - 1]) << "parameter " << m;
            EXPECT_NEAR(fset.fiterr1(m) * fset.fiterr1(m), vB[m - 1], 1e-3 * vB[m - 1]) << "parameter " << m;
            // Of the two, fiterr1 is the error reported for the parameter, in the row that
            // freeParIndex names.
            EXPECT_EQ(crun.parerrors(fset.freeParIndex(m)), fset.fiterr1(m));
        }
        // Level fit errors for every calculated state; Kramers partners share theirs.
        ASSERT_GE(crun.levelfiterrors.ubound(), crun.nstates() - 1);
        EXPECT_GT(crun.levelfiterrors(1), 0.0);
        // States 1 and 2 are the partners of the ground doublet, and their errors must agree
        // exactly, not just closely.
        EXPECT_EQ(crun.levelfiterrors(1), crun.levelfiterrors(2));
    }
    // Unit errors: fiterr2^2 = diag((J^T J)^-1).
    crun.parvalues = start;
    CFfitModel w;
    std::vector<double> ones(nlev, 1.0);
    // errormethod still holds 3 from the last case, but with ones for both errors and differences
    // every method has the same weights.
    setFitSet(fset, crun, w, free, states, obs, ones, ones);
    ASSERT_TRUE(fitrealcf(fset, crun, w, 0).ok());
    const auto v = covarianceDiagonal(J, ones);
    for (int m = 1; m <= fset.nfitpar; ++m) EXPECT_NEAR(fset.fiterr2(m) * fset.fiterr2(m), v[m - 1], 1e-3 * v[m - 1]);
}

TEST(FitEngineRecovery, PlainStepsRecoverMovedParametersFromTheProgramsOwnLevels) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    const std::string par = "ruv/default.par";
    ASSERT_TRUE(prepareFit(crun, par, 10));
    const DArray truth = crun.parvalues;
    // Eav is free: the observed energies are measured from the ground level, whose absolute
    // energy moves with F^k.
    auto free = defaultFreeRows(crun);
    // Eav goes in front, at index 0, and the loop that moves the parameters starts at index 1, so
    // Eav is freed but not moved.
    free.insert(free.begin(), 1);
    const int nlev = 100;
    std::vector<int> states;
    std::vector<double> obs, ones(nlev, 1.0);
    for (int L = 1; L <= nlev; ++L) {
        states.push_back(2 * L - 1);
        obs.push_back(crun.levelrecords(2 * L - 1).energy - crun.levelrecords(1).energy);
    }
    // Eigenvectors and columns are saved before the parameters move; they are the fixed reference
    // by which each observed level is found again later.
    const DMatrix truthVectors = crun.eigvecRe;
    std::vector<int> truthColumn;
    for (int s : states) truthColumn.push_back(crun.levelrecords(s).ivector);
    // Neighbours are moved in opposite directions, F^2 up by 2 % and F^4 down by 2.5 %, so no
    // common factor on the parameters would undo the change.
    for (std::size_t m = 1; m < free.size(); ++m) crun.parvalues(free[m]) *= (m % 2 ? 1.02 : 0.975);
    CFfitModel w;
    double rms = 1e9;
    int runs = 0;
    // The rms is measured before the step of the same round, so the sixth round judges what five
    // steps achieved; a sixth step would not be measured any more.
    for (; runs < 6 && rms > 0.01; ++runs) {
        ASSERT_TRUE(runCalcStep(crun, par, 10, 3));
        // Levels cross when the parameters move: each observed level goes to the state whose
        // eigenvector overlaps most with its own.
        states = assignByOverlap(crun, truthVectors, truthColumn);
        setFitSet(fset, crun, w, free, states, obs, ones, ones);
        rms = 0;
        for (int k = 1; k <= nlev; ++k) {
            // The observed values are heights above the ground, so the ground energy of the
            // current calculation is taken off before comparing.
            const double d = crun.levelrecords(states[k - 1]).energy - crun.levelrecords(1).energy - obs[k - 1];
            rms += d * d;
        }
        rms = std::sqrt(rms / nlev);
        if (rms <= 0.01) break;
        auto out = fitrealcf(fset, crun, w, 0);
        ASSERT_TRUE(out.ok()) << out.reason;
    }
    EXPECT_LE(runs, 6);
    EXPECT_LT(rms, 0.01);
    // Eav is left out of the comparison, since it takes up the shift of the ground level; the
    // other rows must come back to within 0.1 %.
    for (int p : free)
        if (p > 1) { EXPECT_NEAR(crun.parvalues(p), truth(p), 1e-3 * std::fabs(truth(p))) << "row " << p; }
}

// The free-ion step on the J-multiplets of default.par and the complex step on an f2 set with
// complex crystal-field parameters recover their moved parameters likewise.
TEST(FitEngineRecovery, FreeIonAndComplexStepsRecoverMovedParameters) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    realcftest::ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    const realcftest::ParFile pf = realcftest::f2FitSet(true);
    const std::string cplx = realcftest::writePar(dir.file("complex.par"), pf);
    struct Case {
        std::string par;
        Int16 code;
        bool complex;
        bool needsDefault;
    };
    const Case cases[] = {{"ruv/default.par", 15, false, true}, {cplx, 11, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        // Only the free-ion case needs the installed file. Without it the loop goes on to the
        // complex case.
        if (c.needsDefault && !fs::exists(fs::current_path() / c.par)) continue;
        ASSERT_TRUE(prepareFit(crun, c.par, c.code, c.complex));
        const DArray truth = crun.parvalues;
        std::vector<int> free = {1, 2, 3, 4, 5};
        // The free-ion case frees rows 1 to 8. The complex case frees rows 1 to 5 and the
        // crystal-field rows but one.
        if (c.code % 10 == 5) {
            for (int p : {6, 7, 8}) free.push_back(p);
        } else {
            // A rotation about z changes the phases of the B(k,q) but no energy: the first
            // imaginary part (ImB22) stays fixed, as the crystal-field scope command does.
            bool first = true;
            for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) {
                if (crun.icomplexpar(p) != 0 && first) {
                    first = false;
                    continue;
                }
                free.push_back(p);
            }
        }
        std::vector<int> states;
        std::vector<double> obs;
        // With fewer calculated states than the limit of 30 or 60, all of them serve as observed
        // levels.
        const int nlev = std::min<int>(crun.nstates(), c.code % 10 == 5 ? 30 : 60);
        for (int s = 1; s <= nlev; ++s) {
            states.push_back(s);
            obs.push_back(crun.levelrecords(s).energy - crun.levelrecords(1).energy);
        }
        std::vector<double> ones(nlev, 1.0);
        const DMatrix ref = crun.eigvecRe;
        std::vector<int> cols;
        for (int s : states) cols.push_back(crun.levelrecords(s).ivector);
        for (std::size_t m = 1; m < free.size(); ++m) crun.parvalues(free[m]) *= (m % 2 ? 1.02 : 0.975);
        double rms = 1e9;
        // As in the test above, the rms comes before the step, so of eight rounds at most seven
        // steps can count.
        for (int run = 0; run < 8; ++run) {
            ASSERT_TRUE(runCalcStep(crun, c.par, c.code, 3, c.complex));
            // The overlap is built from eigvecRe alone, which does not describe a complex
            // eigenvector fully. The complex case therefore keeps the numbering by state.
            if (!c.complex) states = assignByOverlap(crun, ref, cols);
            rms = 0;
            for (int k = 0; k < nlev; ++k) {
                const double d = crun.levelrecords(states[k]).energy - crun.levelrecords(1).energy - obs[k];
                rms += d * d;
            }
            rms = std::sqrt(rms / nlev);
            if (rms < 0.01) break;
            CFfitModel w;
            setFitSet(fset, crun, w, free, states, obs, ones, ones);
            // Code 15 goes to the free-ion step and code 11 to the complex one, told apart by the
            // last digit.
            const StepOutcome out = c.code % 10 == 5 ? fitfreeion(fset, crun, w, 0) : fitcomplexcf(fset, crun, w, 0);
            ASSERT_TRUE(out.ok()) << out.reason;
        }
        EXPECT_LT(rms, 0.01);
        for (int p : free)
            if (p > 1) { EXPECT_NEAR(crun.parvalues(p), truth(p), 1e-3 * std::fabs(truth(p))) << "row " << p; }
    }
}

TEST(FitEngineFailure, ASingularStepChangesNothingAndSaysWhy) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    ASSERT_TRUE(prepareFit(crun, "ruv/default.par", 10));
    const auto free = defaultFreeRows(crun);
    std::vector<int> states;
    std::vector<double> obs, ones(8, 1.0);
    // Eight levels give a normal matrix of rank eight at most, while seven free-ion rows and every
    // crystal-field row are free. That shortage of data is what makes the step singular.
    for (int L = 1; L <= 8; ++L) {
        states.push_back(2 * L - 1);
        obs.push_back(crun.levelrecords(2 * L - 1).energy - crun.levelrecords(1).energy + 5);
    }
    const DArray v0 = crun.parvalues, e0 = crun.parerrors;
    // An unusual size and value act as a marker: had the refused step resized or filled the array,
    // the checks at the end of the loop would show it.
    crun.levelfiterrors.redim(0, 3);
    crun.levelfiterrors(2) = 7.5;
    // The plain and the scaled step take different arguments, so each is wrapped to the same
    // signature and held to the same checks.
    for (auto engine : {std::function<StepOutcome(CFfitModel&)>([&](CFfitModel& w) { return fitrealcf(fset, crun, w, 1); }),
                        std::function<StepOutcome(CFfitModel&)>([&](CFfitModel& w) { return SDMfitSM(fset, crun, w, 50, 0); })}) {
        CFfitModel w;
        w.mnuoptionsSDMP.tag = "0.7";
        setFitSet(fset, crun, w, free, states, obs, ones, ones);
        auto out = engine(w);
        EXPECT_EQ(out.status, StepStatus::Singular);
        for (int p = 1; p <= crun.nPar; ++p) {
            // Exact equality is meant: a step that wrote the values and then took the change back
            // could leave rounding differences.
            EXPECT_EQ(crun.parvalues(p), v0(p));
            EXPECT_EQ(crun.parerrors(p), e0(p));
        }
        EXPECT_EQ(crun.levelfiterrors.ubound(), 3);
        EXPECT_EQ(crun.levelfiterrors(2), 7.5);
    }
    // The reason must also reach the log, not just the returned outcome.
    EXPECT_NE(book.book.text().find("singular"), std::string::npos);
}

TEST(FitEnginePieces, WorkedCases) {
    struct Perturb { double v, expected; };
    // Values of 0.1 and -5 grow by one percent in magnitude, to 0.101 and -5.05. One percent of
    // 0.05 would be a tiny change, and there the result is 0.25.
    for (Perturb c : {Perturb{0.05, 0.25}, Perturb{0.1, 0.101}, Perturb{-5, -5.05}})
        EXPECT_NEAR(perturbedValue(c.v), c.expected, 1e-12) << c.v;
    struct Tag { const char* text; double factor; };
    // Empty text, text that is no number, zero and negative numbers all fall back to the factor 1.
    for (Tag t : {Tag{"0.7", 0.7}, Tag{"", 1}, Tag{"abc", 1}, Tag{"0", 1}, Tag{"-2", 1}})
        EXPECT_DOUBLE_EQ(scaleFactorOfTag(t.text), t.factor) << t.text;
    EXPECT_EQ(correlationEntry(1.0), "  1.000");
    EXPECT_EQ(correlationEntry(-0.25), " -0.250");
    // This value rounds to zero but keeps its minus sign, and it stands behind two blanks like a
    // positive one.
    EXPECT_EQ(correlationEntry(-0.0004), "  -0.000");
    // A numerically singular matrix (rank 1 plus rounding) is refused; a sound one inverted.
    DMatrix a(2, 2), inv;
    // The determinant is 1e6 - 1e6 * (1 + 2e-15), about -2e-9, which is zero next to terms of 1e6.
    // With 500 off the diagonal it is 1e6 - 250000 = 750000, far from singular.
    a(1, 1) = 1e6; a(1, 2) = a(2, 1) = 1e3 * (1 + 1e-15); a(2, 2) = 1;
    EXPECT_FALSE(invertNormalMatrix(inv, a, 2));
    a(1, 2) = a(2, 1) = 500;
    ASSERT_TRUE(invertNormalMatrix(inv, a, 2));
    // These two lines multiply the inverse by the first column of the matrix, (1e6, 500), which
    // must give (1, 0).
    EXPECT_NEAR(inv(1, 1) * 1e6 + inv(1, 2) * 500, 1.0, 1e-12);
    EXPECT_NEAR(inv(2, 1) * 1e6 + inv(2, 2) * 500, 0.0, 1e-12);
}

// The index sums over the coupled pairs the recalculations keep (one list of each block serves
// both: the index scans none of its own) and gives the dense sums.
TEST(FitEngineDerivatives, TheSparseIndexGivesTheDenseSums) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    ASSERT_TRUE(prepareFit(crun, "ruv/default.par", 10));
    // A pattern remembered from an earlier index would hide whether this one takes up the lists
    // kept by the calculation.
    forgetDerivativeIndexPattern(crun);
    std::vector<std::shared_ptr<const BlockPairs>> kept;
    std::vector<long> uses;
    // Jumps from block to block: the next one begins right after the last state of the current
    // one.
    for (int s = 1; s <= crun.nstates(); s = crun.blockrange(s, 2) + 1) {
        const int lo = crun.blockrange(s, 1), n = crun.blockrange(s, 2) - lo + 1;
        // The block is given by the number of states before it and its size, so a block of states
        // 5 to 9 is asked for as 4 and 5.
        kept.push_back(keptBlockPairs(crun, lo - 1, n, crun.nPar - crun.nFIP));
        ASSERT_TRUE(kept.back()) << "block from state " << lo;
        // The count is noted after the test has taken its own pointer, so any rise later comes
        // from another holder.
        uses.push_back(kept.back().use_count());
    }
    ASSERT_GE(kept.size(), 2u);
    for (int maxBlock : {1200, 10}) {  // indexed, and dense for every block
        const DerivativeIndex index(crun, 0, maxBlock);
        if (maxBlock == 1200) {
            for (std::size_t b = 0; b < kept.size(); ++b) {
                // A higher count while the index is alive shows that it holds the very list the
                // calculation kept, not a copy from a scan of its own.
                EXPECT_GT(kept[b].use_count(), uses[b]) << "block " << b + 1;
            }
        }
        std::vector<double> fast, dense;
        for (int s = 1; s <= crun.nstates(); s += 7) {
            const int v = crun.levelrecords(s).ivector;
            index.derivatives(crun, v, fast);
            stateDerivatives(crun, 0, v, 0, 0, dense);
            ASSERT_EQ(fast.size(), dense.size());
            // Parameter rows count from 1, so element 0 is not compared.
            for (std::size_t p = 1; p < fast.size(); ++p)
                ASSERT_NEAR(fast[p], dense[p], 1e-9 * (1 + std::fabs(dense[p]))) << "state " << s << " row " << p;
        }
        // Many states at once (both blocks mixed, full groups and a remainder, a state twice, a
        // column out of range): bit for bit what each state gives alone.
        std::vector<int> cols;
        for (int s = crun.nstates(); s >= 1; s -= 3) cols.push_back(crun.levelrecords(s).ivector);
        // State 1 can already be in the list, which tests a repeated column. The 0 after it is no
        // valid column, since columns count from 1, and it must still get a result of the usual
        // size.
        cols.push_back(crun.levelrecords(1).ivector);
        cols.push_back(0);
        std::vector<std::vector<double>> many;
        index.derivativesOf(crun, cols, many);
        ASSERT_EQ(many.size(), cols.size());
        for (std::size_t k = 0; k < cols.size(); ++k) {
            index.derivatives(crun, cols[k], fast);
            ASSERT_EQ(many[k].size(), fast.size());
            // Comparing bytes is stricter than comparing numbers: it tells -0 from +0, so even a
            // different order of summation is likely to show.
            for (std::size_t p = 1; p < fast.size(); ++p)
                ASSERT_EQ(std::memcmp(&many[k][p], &fast[p], sizeof(double)), 0) << "column " << cols[k] << " row " << p;
        }
    }
}

// The pairs an index finds in cfMatElem serve the next index while the components and blocks
// stay as they are. After any change of them every index gives, bit for bit, what one that
// scans the components afresh gives, and a changed element is seen.
TEST(FitEngineDerivatives, AnIndexAfterAChangeGivesWhatAFreshScanGives) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    realcftest::ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    realcftest::ParFile p = f2RealSet();
    const std::string par = realcftest::writePar(dir.file("index.par"), p);
    // Builds a new index on each call, so the result shows whether a remembered pattern still fits
    // the current components and blocks.
    auto all = [&] {
        std::vector<int> cols;
        for (int s = 1; s <= crun.nstates(); ++s) cols.push_back(crun.levelrecords(s).ivector);
        std::vector<std::vector<double>> ds;
        DerivativeIndex(crun, 0).derivativesOf(crun, cols, ds);
        return ds;
    };
    // Sizes are compared first so that memcmp never reads past the shorter row.
    auto same = [](const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t k = 0; k < a.size(); ++k)
            if (a[k].size() != b[k].size() || std::memcmp(a[k].data(), b[k].data(), a[k].size() * sizeof(double)) != 0)
                return false;
        return true;
    };
    // A pair (i < j) of the first block whose slots are all zero, or whose slot c is not.
    auto pairOfFirstBlock = [&](bool zero, int c, int& i, int& j) {
        // i and j are references, so the pair found is handed back through them. When no pair
        // fits, the result is false and the caller's ASSERT stops the change.
        const Array3<Single>& m = crun.cfMatElem;
        for (i = crun.blockrange(1, 1); i <= crun.blockrange(1, 2); ++i)
            for (j = i + 1; j <= crun.blockrange(1, 2); ++j) {
                bool none = true;
                for (long k = 1; k <= m.ubound(1); ++k) none = none && m(k, j, i) == 0;
                if (zero ? none : m(c, j, i) != 0) return true;
            }
        return false;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool seen;  // the derivatives differ from those before the change
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"fit step 1 again (the components kept)", [&] { ASSERT_TRUE(runCalcStep(crun, par, 10, 1)); }, false},
        {"a crystal-field element doubled", [&] {
             int i = 0, j = 0;
             ASSERT_TRUE(pairOfFirstBlock(false, 2, i, j));
             // Both triangles are changed alike to keep the component symmetric, whichever half
             // the index reads.
             crun.cfMatElem(2, j, i) *= 2;
             crun.cfMatElem(2, i, j) *= 2;
         }, true},
        {"a pair without any element given one", [&] {
             int i = 0, j = 0;
             // The slot number is ignored when an empty pair is wanted. Such a pair is missing
             // from any pattern found before, so an index that went on with the old pattern would
             // overlook the new element.
             ASSERT_TRUE(pairOfFirstBlock(true, 0, i, j));
             crun.cfMatElem(3, j, i) = 0.25f;
             crun.cfMatElem(3, i, j) = 0.25f;
         }, true},
        {"the first block split in two (the pairs across left out)", [&] {
             // A block of states 1 to 7 gets mid = 4 and becomes 1 to 4 and 5 to 7. Every state
             // carries its block limits, so all its rows are rewritten.
             const Int16 lo = crun.blockrange(1, 1), hi = crun.blockrange(1, 2), mid = static_cast<Int16>((lo + hi) / 2);
             for (int s = lo; s <= hi; ++s) {
                 crun.blockrange(s, 1) = s <= mid ? lo : static_cast<Int16>(mid + 1);
                 crun.blockrange(s, 2) = s <= mid ? mid : hi;
             }
         }, true},
        {"two states of the first block in each other's multiplet", [&] {
             const int lo = crun.blockrange(1, 1);
             // Looks for the first state that belongs to another multiplet than the first one;
             // swapping two of the same multiplet would change nothing.
             int other = lo + 1;
             while (other < crun.blockrange(1, 2) && crun.basisMultiplet(other) == crun.basisMultiplet(lo)) ++other;
             std::swap(crun.basisMultiplet(lo), crun.basisMultiplet(other));
         }, true},
        {"a full calculation and fit step 1", [&] {
             // The components are built anew from the same parameters, so the derivatives are not
             // expected to differ.
             ASSERT_TRUE(runCalcStep(crun, par, 0, 0));
             ASSERT_TRUE(runCalcStep(crun, par, 10, 1));
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(prepareFit(crun, par, 10));
        // The order below matters. With the pattern forgotten, "before" scans afresh and leaves a
        // pattern behind, and "after" meets that pattern once the change is made. Forgetting it
        // again gives the fresh scan that "after" must match.
        forgetDerivativeIndexPattern(crun);
        const auto before = all();
        c.change();
        const auto after = all();
        forgetDerivativeIndexPattern(crun);
        EXPECT_TRUE(same(after, all()));
        // Without this, a change that had no effect on the derivatives would let the comparison
        // above pass for nothing. Cases marked false are not checked for equality with the earlier
        // result.
        if (c.seen) { EXPECT_FALSE(same(after, before)); }
    }
}

// Levels given relative to a reference level (negative error) are fitted as E(s) - E(ref) by
// every engine: at the parameters that made the levels a step changes nothing when those rows
// hold E(s) - E(ref), and it moves the values when they hold E(s) - E(1) instead. A negative
// error without a reference level is an ordinary level measured from the ground.
TEST(FitEngineRelativeLevels, EveryEngineFitsTheEnergyAboveTheReferenceLevel) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    realcftest::ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    const std::string real = realcftest::writePar(dir.file("real.par"), realcftest::f2FitSet());
    const std::string cplx = realcftest::writePar(dir.file("complex.par"), realcftest::f2FitSet(true));
    using Engine = std::function<StepOutcome(CFfitModel&)>;
    struct Case {
        const char* name;
        std::string par;
        Int16 code;
        bool complex;
        Engine engine;
        double still;  // largest relative change of a value at its fixed point
    };
    // The complex calculation keeps its eigenvectors in single precision: the plain complex
    // step, which solves for the values themselves, reproduces them to about 1e-4.
    const Case cases[] = {
        {"real", real, 10, false, [&](CFfitModel& w) { return fitrealcf(fset, crun, w, 0); }, 1e-7},
        {"free ion", real, 15, false, [&](CFfitModel& w) { return fitfreeion(fset, crun, w, 0); }, 1e-7},
        {"complex", cplx, 11, true, [&](CFfitModel& w) { return fitcomplexcf(fset, crun, w, 0); }, 3e-4},
        {"scaled real", real, 50, false, [&](CFfitModel& w) { return SDMfitSM(fset, crun, w, 50, 0); }, 1e-7},
        {"scaled free ion", real, 55, false, [&](CFfitModel& w) { return SDMfitSM(fset, crun, w, 55, 0); }, 1e-7},
        {"scaled complex", cplx, 51, true, [&](CFfitModel& w) { return SDMfitSM(fset, crun, w, 51, 0); }, 1e-7},
    };
    enum class Rows { Relative, RelativeGivenFromGround, NegativeWithoutReference };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(prepareFit(crun, c.par, c.code, c.complex));
        const bool freeIon = c.code % 10 == 5;
        // F^2, F^4, F^6, zeta and, with a crystal field, its rows but the first imaginary one
        // (a rotation about z changes no energy).
        std::vector<int> free = {2, 3, 4, 5};
        if (!freeIon) {
            bool first = true;
            for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) {
                if (c.complex && crun.icomplexpar(p) != 0 && first) {
                    first = false;
                    continue;
                }
                free.push_back(p);
            }
        }
        const int nlev = std::min<int>(crun.nstates(), freeIon ? 12 : 60);
        // For the free ion, levels 1 to 7 are measured from the ground and 8 to 12 from level 4;
        // otherwise 1 to 39 from the ground and the rest from level 20. The reference is itself an
        // observed level of the first group.
        const int ref = freeIon ? 4 : 20;                 // the reference level of the last rows
        const int firstRelative = freeIon ? 8 : 40;
        auto E = [&](int s) { return crun.levelrecords(s).energy; };
        const DArray truth = crun.parvalues;
        for (Rows rows : {Rows::Relative, Rows::RelativeGivenFromGround, Rows::NegativeWithoutReference}) {
            // The step before may have moved the values. Levels are not recalculated between
            // rounds, so the energies read below must still be those that belong to truth.
            crun.parvalues = truth;
            std::vector<int> states;
            std::vector<double> obs, err, diff;
            for (int s = 1; s <= nlev; ++s) {
                const bool rel = s >= firstRelative;
                states.push_back(s);
                // With the ground at 0, the reference at 100 and a level at 300, the relative row
                // holds 200 and the other two kinds hold 300.
                obs.push_back(rel && rows == Rows::Relative ? E(s) - E(ref) : E(s) - E(1));
                // The minus sign only marks the row as relative; the size of the error is 1
                // throughout, so the weights do not differ between the groups.
                err.push_back(rel ? -1.0 : 1.0);
                diff.push_back(1.0);
            }
            CFfitModel w;
            setFitSet(fset, crun, w, free, states, obs, err, diff);
            // Must follow setFitSet, which sizes obsrefstate anew. A reference of 0 means none,
            // and it is given to ordinary rows and, in the third round, to the negative ones too.
            for (int k = 1; k <= fset.nobsrows; ++k)
                fset.obsrefstate(k) = static_cast<Int16>(
                    fset.obserror(k) < 0 && rows != Rows::NegativeWithoutReference ? ref : 0);
            // Emptied each time so that a box shown by an earlier engine is not charged to this
            // one.
            prompts.script.clear();
            const StepOutcome out = c.engine(w);
            ASSERT_TRUE(out.ok()) << out.reason;
            EXPECT_TRUE(prompts.script.shown().empty());
            double moved = 0;
            // Takes the largest relative change over the free rows, which requires that none of
            // their true values is zero.
            for (int p : free) moved = std::max(moved, std::fabs(crun.parvalues(p) - truth(p)) / std::fabs(truth(p)));
            if (rows == Rows::RelativeGivenFromGround)
                EXPECT_GT(moved, 1e-2) << "rows measured from the ground but marked relative";
            else
                EXPECT_LT(moved, c.still) << (rows == Rows::Relative ? "relative rows" : "no reference level");
        }
        crun.parvalues = truth;
    }
}

// Two parameters that the observed levels cannot tell apart (Eav and F^2 on the doublets of
// the ground multiplet alone): Abort in the critical-correlation box, or the correlation alone
// when the step may show no box (iprint 0), refuses the step and changes nothing; Ignore
// takes it.
TEST(FitEngineFailure, ACriticalCorrelationAbortedOrWithoutABoxChangesNothing) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!defaultParPresent()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    ASSERT_TRUE(prepareFit(crun, "ruv/default.par", 10));
    std::vector<int> states;
    std::vector<double> obs, ones(5, 1.0);
    for (int L = 1; L <= 5; ++L) {
        states.push_back(2 * L - 1);
        // The growing offset gives the step a misfit to work on, so that the accepted case really
        // moves F^2.
        obs.push_back(crun.levelrecords(2 * L - 1).energy - crun.levelrecords(1).energy + 0.5 * L);
    }
    const DArray v0 = crun.parvalues, e0 = crun.parerrors, s0 = fset.smpar;
    using platform::Answer;
    struct Case {
        const char* name;
        bool scaled;
        Int16 iprint;
        std::vector<Answer> answers;
        StepStatus status;
        bool boxShown;
    };
    const Case cases[] = {
        {"plain step, Abort", false, 1, {Answer::Abort}, StepStatus::Aborted, true},
        {"plain step, no box", false, 0, {}, StepStatus::Aborted, false},
        {"scaled step, Abort", true, 1, {Answer::Abort}, StepStatus::Aborted, true},
        {"plain step, Ignore", false, 1, {Answer::Ignore, Answer::Ignore}, StepStatus::Done, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        crun.parvalues = v0;
        crun.parerrors = e0;
        // The marker values are set again for every case, so that what an earlier step wrote
        // cannot disturb the later checks.
        crun.levelfiterrors.redim(0, 3);
        crun.levelfiterrors(2) = 7.5;
        fset.fitResult.redim(0, 2);
        fset.fitResult(1) = -1;
        CFfitModel w;
        // The tag "1" stands for a running ultimate fit, which the refused scaled step has to end.
        w.CmdUfit.tag = "1";
        setFitSet(fset, crun, w, {1, 2}, states, obs, ones, ones);
        prompts.script.clear();
        // Old log text would let the search for the refusal message succeed without this case
        // having written it.
        book.book.clear();
        // The answers must be queued before the step runs, because the boxes are answered from the
        // script while it works.
        for (Answer a : c.answers) prompts.script.pushAnswer(a);
        // The iprint of the case reaches the plain step only. The scaled step is called with 0 as
        // its last argument and is still expected to show the box.
        const StepOutcome out = c.scaled ? SDMfitSM(fset, crun, w, 50, 0) : fitrealcf(fset, crun, w, c.iprint);
        EXPECT_EQ(out.status, c.status) << out.reason;
        const auto& shown = prompts.script.shown();
        EXPECT_EQ(!shown.empty(), c.boxShown);
        if (!shown.empty()) {
            EXPECT_EQ(shown[0].title, "Critical error in fitting free-ion and crystal field parameters");
            EXPECT_EQ(shown[0].buttons, platform::Buttons::AbortRetryIgnore);
            EXPECT_NE(shown[0].text.find("P1 and P2 are highly correlated"), std::string::npos) << shown[0].text;
        }
        if (c.status == StepStatus::Done) {
            // An ignored warning must really lead to new values. The checks below hold only for a
            // refused step, so this case leaves the loop body here.
            EXPECT_NE(crun.parvalues(2), v0(2));
            continue;
        }
        EXPECT_NE(out.reason.find("critical correlation"), std::string::npos);
        EXPECT_NE(book.book.text().find("Fit step refused: critical correlation"), std::string::npos);
        for (int p = 1; p <= crun.nPar; ++p) {
            EXPECT_EQ(crun.parvalues(p), v0(p)) << "row " << p;
            EXPECT_EQ(crun.parerrors(p), e0(p)) << "row " << p;
        }
        // The scaled step has its own parameter set in smpar, which must come through a refusal as
        // unchanged as the values in crun.
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(fset.smpar(j), s0(j));
        EXPECT_EQ(crun.levelfiterrors.ubound(), 3);
        EXPECT_EQ(crun.levelfiterrors(2), 7.5);
        EXPECT_EQ(fset.fitResult(1), -1);
        if (c.scaled) { EXPECT_EQ(w.CmdUfit.tag, "0"); }  // a running ultimate fit ends
    }
}
