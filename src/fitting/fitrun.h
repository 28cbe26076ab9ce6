// fitrun.h - the fit control of the fitting window: one fit step (setupcffit), the run
// procedure (runfit) with its validation, the Run command and the fit-kind commands of the
// Run menu, the calculation and state-vector commands, the fit scope, reset and recovery
// commands, and the iterating ultimate fit with its verdict and history tables.
//
// The calculations go through w.runCalculation; a calculation that fails (false) makes the
// step in hand refuse: parvalues, parerrors, smpar and the parameter grid stay as they were.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "core/arrays.h"
#include "fitting/fittable.h"
#include "platform/yieldguard.h"

namespace supmodel {
struct LigandSet;
}

namespace fitting {

// ---------------------------------------------------------------- one step
struct FitStepResult {
    bool ok = false;          // the engine step was taken and its values written
    std::string reason;       // why not (Log Book and status bar said so too)
    // The RMS Dev. the parameter table showed before the step, as it showed it (empty: the
    // step was not recalculated after it).
    std::string rmsShownBefore;
};

// A step that raised the RMS deviation as the parameter table shows it (its printed figures,
// after whatever followed the step in the command, the Eav adjustment of a Run) says so, and why.
void sayIfTheStepWentUphill(const FitStepResult& step, const CalcRun& crun, const CFfitModel& w);

// One fit step of kind `icffit` (tens digit 1/0 the plain steps, 5 and 6 the scaled step).
// A superposition-model step (tens digit 6) sums over `ligands`, or, when none are given,
// over those of the superposition-model window (w.smWindowTables), read once for the step.
// `statesOfTheseValues`: the caller has just calculated the states of the current values
// with this code and nothing changed since, so the pre-step calculation is not needed.
FitStepResult setupcffit(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 icffit, const supmodel::LigandSet* ligands = nullptr,
                         bool statesOfTheseValues = false);

// The run procedure: `enter` takes the run into the mode of the fit (runmode.h), then
// validation, re-initialisation and setupcffit(units digit + nfittype). A fit refused by its
// checks, declined or failed leaves the run (mode, values, states), the fit set and the tables
// as it found them (fitkept.h).
FitStepResult runfit(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 nfittype,
                     const std::function<void(CalcRun&)>& enter = {});

// The links of the fit set carried into parvalues (value = factor x master) for rows 1..nPar;
// in a superposition-model fit (smFit) the crystal-field rows are left to the model and the
// model's own links are carried into smpar.
void carryLinksIntoValues(FitSet& fset, CalcRun& crun, bool smFit);

// The checks of the fit set a fit's first step makes (validateFitSet, with the rows a matching
// assigns counted where AutoMatch is ticked) and their question, made before a fit of several
// steps writes anything: what the checks build goes back, a Yes holds for the fit's steps
// (CFfitModel::continueAfterWarning). False when the user declined, or, after the engines'
// message, when no parameter is free.
bool fitSetAcceptedFirst(FitSet& fset, CalcRun& crun, CFfitModel& w);

// The validation of the fit set (free parameters, observed levels against free parameters,
// terms and J-multiplets against free electrostatic and magnetic parameters, superposition-model
// ranks). `mode` as initcffit's entry code; returns 0, or -3 when the user declined.
Int16 validateFitSet(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 mode);

// ---------------------------------------------------------------- commands
// The fit-kind commands of the Run menu. `complexBoxTicked`: the input window's complex box.
FitStepResult mnurealcffit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w, bool complexBoxTicked = false);
FitStepResult mnucomplexcffit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
FitStepResult mnufreeionfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
FitStepResult mnuSDMFICFPfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
// `showSMParameters` runs "Set &Superposition Model parameters" after a Yes (may be empty).
FitStepResult mnuSDMSMfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::function<void()>& showSMParameters = {});

// One Run by the run-type code; true when its calculation or step succeeded.
bool cmdrun_sub(FitSet& fset, CalcRun& crun, CFfitModel& w);

// Light green of the "Update SV" button while the shown energies are out of date (a Run
// without "Automatic &update" and "&Store additional properties").
constexpr FitColor kUpdateSVOutOfDate = fitRGB(128, 255, 128);
// The button colours back to the standard face (the start of a command button's command).
void resetButtonColours(CFfitModel& w);

// Calculations of energy levels (0 real, 1 complex, 5 free ion) without touching the grids.
bool mnuruncalculation(FitSet& fset, CalcRun& crun, CFfitModel& w, int kind);
// "&Update statevectors".
void mnuupdatesvcfp_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);

// Fit scope, reset, recovery.
void mnusetfi_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
void mnusetcfp_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
void mnusetfitall_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
void mnuresetpariv_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
void mnurecoverparpv_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);

// ---------------------------------------------------------------- the ultimate fit
// How an ultimate fit ended.
enum class UltimateOutcome {
    ConvergedGiven,           // converged with the assignment the user gave
    ConvergedBetterMatching,  // converged with an AutoMatch assignment that beat the given one's fit
    ConvergedAutoMatch,       // converged with an assignment a matching made where none or too few rows were given
    ConvergedLabelsDisagree,  // converged, but rows holding the user's State# have labels that disagree with their states
    ConvergedBeforeSearch,    // converged from the values before a search, below the fit from the search's set
    FewRowsFitted,            // converged on fewer than half of the observed rows (the others have no state)
    StoppedByUser,            // a stop request (or Abort in a question of a pass) ended the passes
    StoppedByLimit,           // ended without meeting the criteria: the iteration limit, a swing, no better pass
    Failed                    // a pass failed or left no RMS deviation
};
// Only the first two are a success ("successfully completed").
bool ultimateSucceeded(UltimateOutcome o);

// The advice a verdict takes.
enum class UltimateDiagnosis {
    None,
    Diverging,
    Oscillating,
    ConvergingSlowly,
    Stopped,
    Failed,
    FewRowsFitted,  // most observed rows have no state
    SearchSetKept   // no pass ended below the set of the differential-evolution search it started from
};

// The verdict: the outcome, the advice it takes and what the Log Book says of it, made from
// its fields by firstLine() and text(): the passes and when they ended, what ended them, the
// lines that follow, the observed rows the fit used and whose State# they hold, and the pass
// whose set the table is left with.
struct UltimateVerdict {
    UltimateOutcome outcome = UltimateOutcome::ConvergedGiven;
    UltimateDiagnosis diagnosis = UltimateDiagnosis::None;
    int passes = 0;
    std::string time, date;
    std::string why;             // after "unsuccessfully completed at ... on ...": what ended it
    std::optional<double> rms;   // the RMS deviation shown at the end
    bool autoMatchRoad = false;  // the matching's assignment is the road's AutoMatch (else one the table held)
    double searchFitRms = 0;     // ConvergedBeforeSearch: where the fit from the search's set ended
    std::vector<std::string> notes;
    int observedRows = 0;  // rows with an observed energy
    int fittedRows = 0;    // of those, rows the fit counted (with the State# of a calculated state)
    int givenRows = 0;     // of those, rows whose State# the user gave (typed or loaded)
    int disagreeingRows = 0;  // of those, rows whose observed label disagrees with their state's term or J
    int bestPass = 0;      // the pass whose set is left in the table without success (0: none)
    double bestRms = 0;

    std::string firstLine() const;
    // The first line and the lines that follow (the advice is added by the window's procedure).
    std::string text() const;
};

// What the window says of a verdict: the status-bar text after "Ultimate Fit " and the
// question (or message) at the end, its title and whether it is a Yes/No question.
struct UltimateVerdictTexts {
    std::string status;     // "completed", "stopped", ...
    std::string question;   // empty: none asked
    std::string title;
    bool yesNo = false;
    bool critical = false;
};
UltimateVerdictTexts ultimateVerdictTexts(const UltimateVerdict& v, bool reportValues);

// The convergence test of the ultimate fit on the recorded RMS history R(1..L) (R[0] unused):
// the RMS deviation of the latest pass within c, or its change from the pass recorded before
// it within c. A single pass has no change to test. The loop stops on it and the verdict
// calls a fit successful on it, so the two always agree.
bool ultimateConverged(const std::vector<double>& R, int L, double c);

// The verdict from the recorded RMS history R(1..L) (R[0] unused), the number of passes N,
// the convergence limit c, the iteration limit M and whether a pass failed; a converged
// history is taken as one of the given assignment (the ultimate fit says otherwise where
// AutoMatch made the assignment).
UltimateVerdict ultimateVerdict(const std::vector<double>& R, int L, int N, double c, int M, bool failed,
                                const std::string& timeText, const std::string& dateText);

// The RMS history R(1..L) swings: the last four passes go up and down in turn, the lower of
// the last two back within the swing band of the pass two before it and the higher not above
// its own plus the band (a fit alternating between two sets, the upper one settling or not). The
// band is the convergence limit c or a hundredth of the RMS deviation, whichever is larger, so
// that a swing is told at any size of the RMS deviation.
bool ultimateSwinging(const std::vector<double>& R, int L, double c);
// The swing band of an RMS deviation r for the convergence limit c.
double ultimateSwingBand(double r, double c);
// The fit of a held assignment gains nothing more: the last two of the passes R(1..L) (at
// least four) both ended above the lowest pass before them by more than the convergence limit
// c, as a fit does whose assignment sends its steps astray once it is near its own minimum.
// Returns the column of that lowest pass, 0 when the history says no such thing.
int ultimateNoGainSince(const std::vector<double>& R, int L, double c);

// The history columns: pass numbers shown for N passes (first ten, latest ten).
std::vector<int> historyColumns(int N);

// The message every other command is refused with while an ultimate fit yields.
extern const char* const kUltimateFitInProgress;  // what runs, and how to stop it
// The ultimate fit (also Esc while idle and the Run menu's item). `yield` serves the
// windows once per pass, the refit's passes too, always inside the fit's yielding run (may be
// empty). While it runs, a second call is the stop request. `run` is the Run of each pass;
// empty means cmdrun_sub.
void CmdUfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w, const platform::YieldHook& yield = {},
                   const std::function<bool(CFfitModel&)>& run = {});
// Esc on the button while it reads "Stop".
void CmdUfit_KeyPress(CFfitModel& w, int key);

}  // namespace fitting
