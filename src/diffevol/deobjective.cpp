// deobjective.cpp - the objective of a trial vector over the fit state.
#include "diffevol/deobjective.h"

#include <cmath>
#include <optional>

#include "core/errors.h"
#include "states/calcrun.h"
#include "calc/runstate.h"
#include "fitting/automatchdriver.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/fittableview.h"
#include "fitting/glabels.h"
#include "fitting/levellookups.h"
#include "fitting/levelmatch.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "states/runmode.h"

using namespace fitting;

namespace diffevol {

namespace {

bool validState(const CalcRun& crun, long s) { return s >= 1 && s <= crun.nstates() && s <= crun.levelrecords.ubound(); }

double errorOrOne(double e) { return e == 0 ? 1.0 : e; }

// Makes sure that index n of an observed-set array exists.
template <class A>
void ensure(A& a, long n) {
    if (a.ubound() < n) a.redimPreserve(n);
}

// The calculation of the trial's values in mode `fitStep` (the run's own type unless another
// code is given); the run stays in the mode it is in.
// A calculation that does not complete raises TrialNotCalculated.
bool run(const FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, Int16 fitStep, std::optional<Int16> icalctype = std::nullopt) {
    if (!ctx.runCalculation) return false;
    FitCalcRequest req = requestInMode(crun, fitStep);
    if (icalctype) req.icalctype = *icalctype;
    if (!ctx.runCalculation(crun, fset, req))
        throw TrialNotCalculated("The calculation of a trial set did not complete (the Log Book says why): the search "
                                 "was stopped.");
    return true;
}

// The observed levels with their calculated energies before the offset (u: compare relative
// to eref).
std::vector<ObservedLevel> observedLevels(FitSet& fset, const CalcRun& crun, int u) {
    std::vector<ObservedLevel> out;
    for (int k = 1; k <= fset.nobsrows && k <= fset.obsstate.ubound(); ++k) {
        const long s = fset.obsstate(k);
        if (!validState(crun, s)) continue;
        ObservedLevel l;
        l.obs = fset.obsenergy(k);
        l.err = errorOrOne(fset.obserror(k));
        const long ref = (l.err < 0 && k <= fset.obsrefstate.ubound()) ? fset.obsrefstate(k) : 0;
        if (l.err < 0 && validState(crun, ref)) {
            l.relative = true;
            l.calc = crun.levelrecords(s).energy - crun.levelrecords(ref).energy;
        } else {
            l.calc = crun.levelrecords(s).energy - u * crun.eref;
        }
        out.push_back(l);
    }
    return out;
}

std::vector<ObservedG> observedG(FitSet& fset, const CalcRun& crun) {
    std::vector<ObservedG> out;
    for (int c = 1; c <= fset.nObsG && c <= fset.obsg.ubound() && c <= fset.gstatetext.ubound(); ++c) {
        ObservedG g;
        g.obs = fset.obsg(c);
        g.err = errorOrOne(fset.obsgerror(c));
        g.calc = gValueOfLabel(crun, fset.gstatetext(c));
        out.push_back(g);
    }
    return out;
}

// The switch u of the previous calculation: absolute energies are compared relative to eref.
int absoluteSwitch(const CalcRun& crun) {
    if (crun.nstates() < 1 || crun.levelrecords.ubound() < crun.nstates()) return 0;
    const double E1 = crun.levelrecords(1).energy, En = crun.levelrecords(crun.nstates()).energy;
    return std::fabs(E1) > 0.1 * std::fabs(En - E1) ? 1 : 0;
}

// The measures of a trial over its observed levels and, with g-factors in the fit, the g rows
// (computed first); a trial with nothing to judge it by raises NothingToJudge.
Deviations judge(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, const std::vector<ObservedLevel>& levels,
                 bool offset = true) {
    if (levels.empty())
        throw NothingToJudge("There is no observed energy level with a calculated state to judge the trial by.");
    std::vector<ObservedG> gs;
    if (fset.gfitflag) {
        if (ctx.computeGFactors) ctx.computeGFactors();
        gs = observedG(fset, crun);
        if (gs.empty())
            throw NothingToJudge("g-factors take part in the fit, but the g-factor table holds no observed g value.");
    }
    return measure(levels, gs, fset.gfitflag != 0, ctx.gseparate, fset.gfitweight, offset);
}

// Eav fixed by the user ("Opt." 0 in the fitting window, or among the fixed rows of the set):
// the trials leave it where it is. Otherwise the mean offset of the levels is Eav's own fit.
bool eavIsFixed(FitSet& fset, const ObjectiveContext& ctx) {
    if (ctx.fit && ctx.fit->Grid1.rows() > 1 && vb::Trim(ctx.fit->Grid1.text(1, pgrid::Opt)) == "0") return true;
    for (int i = 1; i <= fset.nfixedpar && i <= fset.fixedParIndex.ubound(); ++i)
        if (fset.fixedParIndex(i) == 1) return true;
    return false;
}

// The mean offset into Eav and the levels, then the two measures.
void offsetAndMeasure(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int u, std::vector<double>& DEu, double& AWSSD, double& Avdev) {
    if (eavIsFixed(fset, ctx)) {
        // Eav fixed: no offset moves it or the levels; the levels are judged as the energy
        // table and the fit steps measure them at the Eav kept, as heights above the lowest level.
        const bool heights = fitting::energiesShownAboveGround(crun, false);
        std::vector<ObservedLevel> levels = observedLevels(fset, crun, 0);
        if (heights && crun.nstates() >= 1 && crun.levelrecords.ubound() >= 1)
            for (ObservedLevel& l : levels)
                if (!l.relative) l.calc -= crun.levelrecords(1).energy;
        const Deviations d = judge(fset, crun, ctx, levels, false);
        AWSSD = d.AWSSD;
        Avdev = d.Avdev;
        return;
    }
    const Deviations d = judge(fset, crun, ctx, observedLevels(fset, crun, u));
    if (u == 0) crun.parvalues(1) = crun.parvalues(1) + d.M;
    Array1<levelRecord>& recs = crun.levelrecords.write();
    for (long j = 1; j <= crun.nstates() && j <= recs.ubound(); ++j) recs(j).energy += d.M;
    if (eavSetByTrials(fset)) {
        ensure(fset.fitResult, 1);
        fset.fitResult(1) = crun.parvalues(1);
        if (DEu.size() > 1) DEu[1] = crun.parvalues(1);
    }
    AWSSD = d.AWSSD;
    Avdev = d.Avdev;
}

}  // namespace

bool eavSetByTrials(const FitSet& fset) {
    return fset.nfitpar >= 1 && fset.freeParIndex.ubound() >= 1 && fset.freeParIndex(1) == 1;
}

namespace {

// The trial's values of kinds 3 and 4 into smpar and parvalues, and the crystal field from them.
void loadSuperposition(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int ND, const std::vector<double>& DEu) {
    for (int i = 1; i <= ND && i < static_cast<int>(DEu.size()); ++i) {
        const int p = fset.freeParIndex(i);
        if (p > crun.nPar) fset.smpar(p - crun.nPar - 2) = DEu[i];
        else if (p >= 1) crun.parvalues(p) = DEu[i];
    }
    propagateLinks(fset, crun);
    double B[7] = {0}, t[7] = {0};
    for (int k = 2; k <= 6; k += 2) {
        B[k] = fset.smpar(k - 1);
        t[k] = fset.smpar(k);
    }
    if (!ctx.smBkq)
        throw std::runtime_error("The ligand positions of the superposition-model window are not available.");
    if (!ctx.smBkq(B, t)) throw std::runtime_error("The superposition-model sum failed");
}

// Row r of `from` into `to`, cell by cell (the view of `to` sees every change).
void copyRow(FitTable& to, const FitTable& from, int r) {
    for (int c = 0; c < from.cols() && c < to.cols(); ++c) {
        const FitCell* f = from.cell(r, c);
        if (!f) continue;
        if (f->value) to.setNumber(r, c, *f->value, f->text);
        else to.setText(r, c, f->text);
        to.setFore(r, c, f->fore);
        to.setBack(r, c, f->back);
        to.setBold(r, c, f->bold);
    }
    to.setRowData(r, from.rowData(r));
    to.setRowHidden(r, from.rowHidden(r));
}

}  // namespace

MatchStart matchStartOf(const CFfitModel& w) {
    return MatchStart{w.Grid2, w.Grid1, w.label2, w.Cmdauto.tag};
}

void restoreMatchStart(const CalcRun& crun, CFfitModel& w, const MatchStart& s) {
    FitTable& g = w.Grid2;
    if (g.cols() != s.energies.cols()) g.setCols(s.energies.cols());
    if (g.rows() != s.energies.rows()) g.setRows(s.energies.rows());
    for (int r = 0; r < s.energies.rows(); ++r) copyRow(g, s.energies, r);
    g.tag = s.energies.tag;
    // The refreshes of the re-match write the statistics rows of the parameter table.
    for (int r = crun.nPar + 1; r <= crun.nPar + 2; ++r)
        if (r < w.Grid1.rows() && r < s.parameters.rows()) copyRow(w.Grid1, s.parameters, r);
    w.label2 = s.caption;
    w.Cmdauto.tag = s.autoTag;
    g.touch();
    w.Grid1.touch();
}

std::vector<std::string> stateColumn(const FitTable& energies) {
    std::vector<std::string> s;
    for (int r = 1; r < energies.rows(); ++r) s.push_back(energies.text(r, egrid::State));
    return s;
}

Deviations measure(const std::vector<ObservedLevel>& levels, const std::vector<ObservedG>& gs, bool gfit,
                   bool gseparate, double gweight, bool offset) {
    Deviations d;
    double sum = 0;
    int nabs = 0;
    for (const ObservedLevel& l : levels)
        if (!l.relative && offset) {
            sum += l.obs - l.calc;
            ++nabs;
        }
    d.M = nabs > 0 ? sum / nabs : 0.0;
    double S = 0, W = 0;
    for (const ObservedLevel& l : levels) {
        const double r = l.obs - l.calc - (l.relative ? 0.0 : d.M);
        const double e = errorOrOne(l.err);
        S += r * r;
        W += (r / e) * (r / e);
    }
    const double n = static_cast<double>(levels.size());
    if (!gfit) {
        d.AWSSD = std::sqrt(W / n);
        d.Avdev = std::sqrt(S / n);
        return d;
    }
    double Gp = 0, Gw = 0;
    for (const ObservedG& g : gs) {
        const double r = obsMinusCalc(g.obs, g.calc, g.err);
        const double e = errorOrOne(g.err);
        Gp += r * r;
        Gw += (r / e) * (r / e);
    }
    const double m = static_cast<double>(gs.size());
    if (gseparate) {
        d.AWSSD = std::sqrt(W / n);
        d.Avdev = std::sqrt(Gw / m);
    } else {
        d.Avdev = std::sqrt((S + gweight * gweight * Gp) / (n + m));
        d.AWSSD = std::sqrt((W + Gw) / (n + m));
    }
    return d;
}

void propagateLinks(FitSet& fset, CalcRun& crun) { fitting::carryLinksIntoValues(fset, crun, false); }

void tableRead(FitSet& fset, const CalcRun& crun, CFfitModel& w) {
    const FitTable& g = w.Grid2;
    FitTableView view(w.Grid2);
    int k = 0;
    for (int i = 1; i < g.rows(); ++i) {
        const auto obs = g.number(i, egrid::Obs);
        if (!obs) continue;
        const auto st = g.number(i, egrid::State);
        if (!st) continue;
        const long s = vb::CLng(*st);
        if (!validState(crun, s)) continue;
        ++k;
        ensure(fset.obsstate, k);
        ensure(fset.obsrefstate, k);
        ensure(fset.obsenergy, k);
        ensure(fset.obserror, k);
        ensure(fset.calcobsdiff, k);
        fset.obsstate(k) = static_cast<Int16>(s);
        fset.obsenergy(k) = *obs;
        double e = g.leadingNumber(i, egrid::Error);
        if (e == 0) e = 1;
        fset.obserror(k) = e;
        fset.obsrefstate(k) = e < 0 ? levelOfRow(crun, view, i) : 0;
    }
    fset.nobsrows = static_cast<Int16>(k);
}

void DEautomatch(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx) {
    if (!ctx.fit) return;
    CFfitModel& w = *ctx.fit;
    // The checks rebuild the fit set from the fitting window's table: the trial's values stay.
    const DArray keepPar = crun.parvalues;
    const DArray keepSm = fset.smpar;
    const DArray keepResult = fset.fitResult;
    // Every re-match starts from the table as the run found it.
    if (ctx.matchStart) restoreMatchStart(crun, w, *ctx.matchStart);
    // The checks refresh the energy table from the levels of this trial, without a new calculation.
    constexpr RefreshRule asTheyStand = RefreshRule::StatesAsTheyStand;
    try {
        const float p = static_cast<float>(w.optionsnearlymatchpercent.tagValue() / 100.0);
        LevelMatcher m = LevelMatcher::fromCalculatedStates(crun, matchOptionsOf(fset, crun, w));
        float f = checkenergies(fset, crun, w, m, asTheyStand);
        if (p < 1 - f) {
            w.Cmdauto.tag = "0";
            m.setOptions(matchOptionsOf(fset, crun, w));
            nearlymatch(fset, crun, w, m);
        } else {
            m.setOptions(matchOptionsOf(fset, crun, w));
            automatch(fset, crun, w, m);
            f = checkenergies(fset, crun, w, m, asTheyStand);
            if (p - 0.3f < 1 - f) {
                w.Cmdauto.tag = "0";
                m.setOptions(matchOptionsOf(fset, crun, w));
                nearlymatch(fset, crun, w, m);
            }
        }
    } catch (...) {
        crun.parvalues = keepPar;
        fset.smpar = keepSm;
        fset.fitResult = keepResult;
        throw;
    }
    crun.parvalues = keepPar;
    fset.smpar = keepSm;
    fset.fitResult = keepResult;
}

namespace {

// A trial judged. `absolute` -1: the energies are compared as the previous calculation
// placed them (relative to eref when its levels stand far from zero); 0: as calculated, the
// mean offset going into Eav.
void trial(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int itype, int ND, std::vector<double>& DEu, double& AWSSD, double& Avdev,
           int absolute) {
    if (itype == 5) {
        platform::msgBox("Incorrect other fitting type in objectivefn for Fitting SM parameters to energy levels",
                         platform::Buttons::OK, platform::Icon::Exclamation, "Differential Evolution Error");
        return;
    }
    if (itype > 5) {
        platform::msgBox("Incorrect fitting type in objectivefn: " + std::to_string(itype), platform::Buttons::OK,
                         platform::Icon::Exclamation, "Differential Evolution Error");
        return;
    }
    const int u = absolute < 0 ? absoluteSwitch(crun) : absolute;
    if (itype <= 2) {
        for (int h = 1; h <= ND && h < static_cast<int>(DEu.size()); ++h) crun.parvalues(fset.freeParIndex(h)) = DEu[h];
        propagateLinks(fset, crun);
        if (ctx.nls) {
            setupcffitquick(fset, crun, ctx, crun.icalctype % 10, AWSSD, Avdev);
            for (int h = 1; h <= ND && h < static_cast<int>(DEu.size()) && h <= fset.fitResult.ubound(); ++h)
                DEu[h] = fset.fitResult(h);
            return;
        }
        run(fset, crun, ctx, static_cast<Int16>(fset.gfitflag ? 2 : 9999));
        if (ctx.automatch && ctx.fit) {
            DEautomatch(fset, crun, ctx);
            tableRead(fset, crun, *ctx.fit);
        }
        offsetAndMeasure(fset, crun, ctx, u, DEu, AWSSD, Avdev);
        runmode::toStatesUpdated(crun);
        return;
    }
    loadSuperposition(fset, crun, ctx, ND, DEu);
    runmode::toStatesUpdated(crun);
    if (itype == 4) return;
    // The fast recalculation sorts and labels the levels at this step in every fit kind.
    run(fset, crun, ctx, 9999);
    if (ctx.automatch && ctx.fit) {
        DEautomatch(fset, crun, ctx);
        tableRead(fset, crun, *ctx.fit);
    }
    offsetAndMeasure(fset, crun, ctx, u, DEu, AWSSD, Avdev);
    runmode::toStatesUpdated(crun);
}

}  // namespace

void objectivefn(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int itype, int ND, std::vector<double>& DEu, double& AWSSD, double& Avdev) {
    trial(fset, crun, ctx, itype, ND, DEu, AWSSD, Avdev, -1);
}

namespace {
void quickPath(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int icffit, double& AWSSD, double& Avdev);
}

void setupcffitquick(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int icffit, double& AWSSD, double& Avdev) {
    try {
        quickPath(fset, crun, ctx, icffit, AWSSD, Avdev);
    } catch (const NothingToJudge&) {
        throw;
    } catch (const TrialNotCalculated&) {
        throw;  // the calculation said why; going on would judge levels that are no result
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e), platform::Buttons::OK, platform::Icon::Exclamation,
                         "Error in running DE setupcffitquick");
        // No ends the run (never the program); Yes goes on with the values as they stand.
        if (platform::msgBox("Continue?", platform::Buttons::YesNo, platform::Icon::Question, "Continue") !=
            platform::Answer::Yes)
            throw std::runtime_error(std::string("The run was ended after: ") + e.what());
    }
}

namespace {

void quickPath(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int icffit, double& AWSSD, double& Avdev) {
    // Without the fitting window (headless use) the observed set stands as it is.
    CFfitModel* w = ctx.fit;
    if (fset.freeParIndex.ubound() < 1 || fset.freeParIndex(1) == 0) {
        // A fit set built by the fitting subsystem's own rules.
        Int16 isuccess = 2;
        if (w) initcffit(fset, crun, *w, isuccess);
        if (fset.nfitpar == 0) {
            platform::msgBox("No parameter selected for fitting!", platform::Buttons::OK, platform::Icon::Exclamation,
                             "Fitting problem");
            return;
        }
    }
    if (crun.icalctype >= 30) return;
    if (w && (fset.obsstate.ubound() < 1 || fset.obsstate(1) == 0)) {
        tableRead(fset, crun, *w);
        for (int k = 1; k <= fset.nobsrows; ++k) {
            double d = std::fabs(crun.levelrecords(fset.obsstate(k)).energy - crun.eref - fset.obsenergy(k));
            if (d < std::fabs(fset.obserror(k))) d = std::fabs(fset.obserror(k));
            fset.calcobsdiff(k) = d;
        }
    }
    // The energies relative to eref without an offset; with g-factors in the fit the g terms
    // join as in the objective, so that accept or revert and the run judge one quantity.
    auto measures = [&](double& A, double& W) {
        if (w) tableRead(fset, crun, *w);
        std::vector<ObservedLevel> levels;
        for (int k = 1; k <= fset.nobsrows; ++k) {
            if (!validState(crun, fset.obsstate(k))) continue;
            levels.push_back({fset.obsenergy(k), fset.obserror(k), crun.levelrecords(fset.obsstate(k)).energy - crun.eref, true});
        }
        const Deviations d = judge(fset, crun, ctx, levels);
        A = d.Avdev;
        W = d.AWSSD;
    };
    fset.fitResult.redim(0, std::max<int>(fset.nfitpar, crun.nPar + 6));
    std::vector<double> saved(fset.nfitpar + 1, 0.0);
    runmode::toFitStep(crun, fitsteps::EvolutionSetUp);
    // The least-squares step reads the eigenvectors, which a differential-evolution code skips.
    const Int16 leastSquares = static_cast<Int16>(crun.icalctype % 10 + 10);
    run(fset, crun, ctx, crun.fitStep, leastSquares);
    if (ctx.automatch && w) DEautomatch(fset, crun, ctx);
    double A0 = 0, W0 = 0, A1 = 0, W1 = 0;
    measures(A0, W0);
    for (int i = 1; i <= fset.nfitpar; ++i) saved[i] = crun.parvalues(fset.freeParIndex(i));
    const bool stepped = quietLeastSquaresStep(fset, crun, w, icffit);
    if (!stepped)
        for (int i = 1; i <= fset.nfitpar; ++i) fset.fitResult(i) = saved[i];
    run(fset, crun, ctx, crun.fitStep, leastSquares);
    if (ctx.automatch && w) DEautomatch(fset, crun, ctx);
    measures(A1, W1);
    if (A0 >= A1 && W0 >= W1) {
        AWSSD = W1;
        Avdev = A1;
    } else {
        for (int i = 1; i <= fset.nfitpar; ++i) {
            fset.fitResult(i) = saved[i];
            crun.parvalues(fset.freeParIndex(i)) = saved[i];
        }
        propagateLinks(fset, crun);
        AWSSD = W0;
        Avdev = A0;
    }
}

}  // namespace

// ---------------------------------------------------------------- the objective of a run

void FitStateObjective::evaluate(std::vector<double>& u, double& AWSSD, double& Avdev) {
    objectivefn(fset_, crun_, ctx_, kind_, static_cast<int>(u.size()) - 1, u, AWSSD, Avdev);
}

void FitStateObjective::generationBest(const std::vector<double>& best) {
    if (kind_ < 3) return;
    std::vector<double> u = best;
    double a = 0, v = 0;
    objectivefn(fset_, crun_, ctx_, 4, static_cast<int>(u.size()) - 1, u, a, v);
}

bool FitStateObjective::setsItself(int j) const { return j == 1 && eavSetByTrials(fset_); }

void FitStateObjective::beforeGenerations() {
    runmode::toFitMatrix(crun_);
    run(fset_, crun_, ctx_, crun_.fitStep);
}

void FitStateObjective::finish(const std::vector<double>& best, bool completed) {
    (void)completed;
    // The best set goes into the fit state and is calculated once, without a least-squares
    // step (its values are the refined ones already), re-matched from the table as the run
    // found it when the trials were, and measured with its levels as calculated: the mean
    // offset goes into Eav, so that the fitting window finds the deviations reported here.
    ObjectiveContext plain = ctx_;
    plain.nls = false;
    settled_ = SettledSet{};
    settled_.values = best;
    double a = 0, v = 0;
    try {
        trial(fset_, crun_, plain, kind_ < 3 ? 2 : 3, static_cast<int>(settled_.values.size()) - 1, settled_.values, a, v, 0);
        settled_.measured = true;
        settled_.AWSSD = a;
        settled_.Avdev = v;
    } catch (const NothingToJudge&) {
    }
    if (plain.automatch && ctx_.fit) settled_.assignment = stateColumn(ctx_.fit->Grid2);
    runmode::toStatesUpdated(crun_);
}

}  // namespace diffevol
