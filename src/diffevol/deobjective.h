// deobjective.h - the objective of a differential-evolution run over the fit state: a trial
// vector goes into parvalues (and smpar), the calculation runs, the levels are optionally
// re-matched, the mean offset goes into Eav, and two deviations judge the trial. Also the
// quick least-squares path (one quiet step, kept only when neither deviation got worse)
// and the read of the observed set from the fitting window's energy table.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "diffevol/deengine.h"
#include "fitting/fittable.h"

namespace diffevol {

// One observed level as the deviations see it: calc is the calculated energy it is compared
// with before the mean offset; a relative level (negative error) does not move with it.
struct ObservedLevel {
    double obs = 0, err = 1, calc = 0;
    bool relative = false;
};
struct ObservedG {
    double obs = 0, err = 1, calc = 0;
};

struct Deviations {
    double M = 0;        // mean offset of the absolute levels (observed minus calculated)
    double AWSSD = 0, Avdev = 0;
};

// The two measures: energy residuals r = obs - calc - M (absolute levels) or obs - calc
// (relative ones), g residuals d = obs - calc or |obs| - |calc| for a negative error.
// Without g: AWSSD = sqrt(sum (r/e)^2 / n), Avdev = sqrt(sum r^2 / n); with g judged apart:
// Avdev = sqrt(sum (d/e_g)^2 / m); with g judged together: AWSSD over n + m of both weighted
// sums, Avdev = sqrt((sum r^2 + w^2 sum d^2) / (n + m)). An error of 0 counts as 1.
// With `offset` false (Eav fixed) M is 0: the levels are judged as they stand.
Deviations measure(const std::vector<ObservedLevel>& levels, const std::vector<ObservedG>& gs, bool gfit,
                   bool gseparate, double gweight, bool offset = true);

// What the re-match of the levels writes, as a run found it in the fitting window: every
// re-match starts from it (so that a trial's assignment depends on its levels alone). The
// trials re-match on the run's own copy of the window's tables, never on the window's.
struct MatchStart {
    FitTable energies;                 // the energy table (Grid2) as a whole
    FitTable parameters;               // the parameter table: its statistics rows are restored
    std::string caption, autoTag;      // the energy table's title and the AutoMatch button's Tag
};
MatchStart matchStartOf(const CFfitModel& w);
// The energy table and the parameter table's statistics rows of `w` back as in `s`.
void restoreMatchStart(const CalcRun& crun, CFfitModel& w, const MatchStart& s);
// The State# column of the energy table.
std::vector<std::string> stateColumn(const FitTable& energies);

// What the objective needs of the windows around it.
struct ObjectiveContext {
    CFfitModel* fit = nullptr;   // the fitting window's model, or the run's copy of it when trials re-match
    bool automatch = false;
    bool nls = false;
    bool gseparate = false;
    // The table every re-match starts from (none: the re-match goes on from the table as it is).
    const MatchStart* matchStart = nullptr;
    // The calculation of the current parameter set for the fit set, in the mode asked.
    FitCalculation runCalculation;
    // The superposition-model sum of the superposition-model window's ligands: writes
    // parvalues(nFIP + i) from B(k), t(k); false when it cannot (nothing written).
    std::function<bool(const double B[7], const double t[7])> smBkq;
    // The g values of the calculated states named by the g-factor table.
    std::function<void()> computeGFactors;
};

// Raised when a trial cannot be judged (no observed level, or no g row with g-factors on).
struct NothingToJudge : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Raised when the calculation of a trial did not complete (its levels are no result, so the
// trial is not judged on them): the search ends as failed.
struct TrialNotCalculated : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The objective: kind 2 (and below) free-ion and crystal-field parameters, 3 superposition-
// model parameters, 4 the superposition-model values loaded without a calculation; 5 and
// above are refused with their message. DEu runs 1..ND.
void objectivefn(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int itype, int ND, std::vector<double>& DEu, double& AWSSD, double& Avdev);

// Linked rows take factor x master in parvalues, by the fit control's one rule
// (fitting::carryLinksIntoValues, outside a superposition-model fit).
void propagateLinks(FitSet& fset, CalcRun& crun);

// The table read: the observed set from the energy table; rows whose Obs.Energy is not a
// number and rows whose State# is outside 1..nstates() are left out; an error 0 counts as 1.
void tableRead(FitSet& fset, const CalcRun& crun, CFfitModel& w);

// The re-match of a trial: checks the assignment, then the full matching or the nearly
// match by the window's percentage; parvalues and smpar are kept through it.
void DEautomatch(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx);

// The least-squares path of kind 2: builds a missing fit set or observed set, calculates,
// takes one quiet step, calculates again and keeps the step only when neither measure got
// worse. fitResult(1..nfitpar) holds the resulting free values.
void setupcffitquick(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int icffit, double& AWSSD, double& Avdev);

// The one quiet least-squares step of the path above (no Log Book output): writes the new
// free values into fitResult and parvalues and their errors into fiterr1. False when no
// step could be taken (nothing changed). With `tables` (the fitting window's model the trial
// is judged on) the fitting engines take it; without, the linearised step of the objective
// used on its own.
bool quietLeastSquaresStep(FitSet& fset, CalcRun& crun, CFfitModel* tables, int icffit);
// The best set of a run as it goes into the fit state: its values (the mean offset of the
// absolute levels in Eav, so that the levels are compared as calculated), its deviations
// measured so, and, with the re-match, the State# column of its assignment.
struct SettledSet {
    bool measured = false;
    std::vector<double> values;          // 1..ND
    double AWSSD = 0, Avdev = 0;
    std::vector<std::string> assignment;  // empty without the re-match
};

// True when Eav is the first free parameter: every trial writes its Eav (the mean offset of the
// levels, or the least-squares step's value), whatever the trial held.
bool eavSetByTrials(const FitSet& fset);

// The objective of a run as the optimiser sees it.
class FitStateObjective : public DEObjective {
public:
    FitStateObjective(FitSet& fset, CalcRun& crun, ObjectiveContext& ctx, int kind) : fset_(fset), crun_(crun), ctx_(ctx), kind_(kind) {}
    void evaluate(std::vector<double>& u, double& AWSSD, double& Avdev) override;
    void generationBest(const std::vector<double>& best) override;
    void finish(const std::vector<double>& best, bool completed) override;
    void beforeGenerations() override;
    // Eav as the first free parameter takes the mean offset of the levels (or the step's value)
    // in every trial: its limits do not judge it.
    bool setsItself(int j) const override;
    int kind() const { return kind_; }
    // What the end of the run put into the fit state.
    const SettledSet& settled() const { return settled_; }

private:
    FitSet& fset_;
    CalcRun& crun_;
    ObjectiveContext& ctx_;
    int kind_;
    SettledSet settled_;
};

}  // namespace diffevol
