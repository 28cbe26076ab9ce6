// dewindow.h - the differential-evolution window as a plain model: its free-parameter grid,
// its controls, result boxes and menu marks, and the commands on them (grid build, reset,
// best set, Return, strategies, the run, settings files). The Qt window (diffevol/qt)
// shows the model and hands the user's actions to these procedures.
#pragma once

#include <functional>
#include <string>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "states/runmode.h"
#include "diffevol/deengine.h"
#include "diffevol/deobjective.h"
#include "diffevol/desettingsfile.h"
#include "fitting/fittable.h"

namespace diffevol {

// deparGridLayout columns.
namespace dgrid {
constexpr int Name = 0, Initial = 1, Lower = 2, Upper = 3, Fitted = 4, Cols = 5;
}
constexpr FitColor kLightCyan = fitRGB(228, 255, 255);
constexpr FitColor kLightYellow = fitRGB(255, 255, 228);

struct DEWindowModel {
    FitTable grid{1, dgrid::Cols};
    DEControls controls;
    bool weightedG = false;          // "Weighting for g-factor"
    std::string gweightText = "100";
    int strategy = 0;                // selected entry of the strategy list (-1: typed text)
    // Result boxes and labels.
    std::string textIteration = "0", textChanges = "0", changesTag = "0",
                changesTip = "Percentage of updated changes";
    std::string textWssd = "0", textRms = "0";
    std::string label5 = "WRMS Dev", label6 = "RMS Dev", tipWssd, tipRms;
    std::string labelND, labelTime, labelChanges = "Update#", frame2 = "Results";
    bool labelTimeVisible = false;
    std::string runCaption = "&Run", runTag = "0";
    std::string caption = "Differential Evolution";
    bool gseparate = true;
    // Menu marks.
    bool mnuordinaryde = true, mnuacceleratedde = false, mnuautomatch = true, mnuincludeautomatch = false,
         mnunlsfit = false, mnunormaldist = true;
    // The state a re-run continues from.
    DEState state;
    // The State# column of the last run's best set (runs with the re-match of the levels):
    // Return writes it; empty when the run left the assignment to the user.
    std::vector<std::string> bestAssignment;
    // The fit the window was set up for by the fitting window's menu: its commands work in this
    // mode whatever fit the run went through since (an ultimate fit leaves its own).
    FitKind kind = FitKind::Evolution;
    // The parameter values of the last run's best set (the superposition-model parameters too):
    // Return writes these, whatever another fit has left in the run since. Empty before a run.
    DArray bestValues, bestSmValues;
    bool bestKept = false;
};

// The run in the mode of the window's own fit (the ultimate fit of the fitting window leaves
// the run in its mode); every command of the window that calculates or reads the mode calls it.
void enterTheWindowsFit(CalcRun& crun, const DEWindowModel& d);

// The message the gate refuses other commands with while a run of the window yields.
extern const char* const kRunInProgress;  // "A differential-evolution run is in progress." and how to end it

// The grid from the fitting window's parameter table and fit set, ranges at `fchange`.
void initialgrid1par(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit, float fchange);
// Reset: names refilled, slider 40, grid at 40 %, result boxes 0 (unsupported codes refused).
void Cmdreset_Click(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit);
void resetsmfit(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit);
// The slider moved (value in d.controls.slider).
void Slider1_Change(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit);
// "&Apply best set for initialisation".
void mnuusebest_Click(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit);
// Return: the fit state's values into the fitting window's table; false when nothing was
// done (no run yet). The caller hides this window and shows the fitting window.
bool Cmdreturn_Click(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit);
// Key typed into the grid's current cell.
void Grid1_KeyPress(DEWindowModel& d, CFfitModel& fit, int key);
// What a cell of the table typed into marks edited (the fitting window's Tag); a cell changed
// by a paste or Cut marks the same.
void markTypedCell(CFfitModel& fit);

// Captions of the result boxes and gseparate.
void updateRMSlabels(FitSet& fset, DEWindowModel& d);
// The strategy entry (d.strategy) applied; the grid is rebuilt when the slider moved.
void Combo1_Change(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit);
// Menu marks brought in line with the controls.
void syncMenuMarks(DEWindowModel& d);

// What the run needs of the windows around it.
struct DERunServices {
    FitCalculation runCalculation;
    std::function<bool(const double B[7], const double t[7])> smBkq;
    std::function<void()> computeGFactors;
    std::function<void(const std::string&)> log;
    std::function<bool()> stopCheck;          // yields; false: the user cancelled
    std::function<void()> repaint;            // the window shows the model
    std::function<std::string()> dateText, timeText;
};

// The Run button: reads the controls, runs (new run or re-run by the strategy), reports.
void cmdrun_Click(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit, const DERunServices& sv);

// Settings files: the text of the window's settings ("" and error when not possible) and
// the application of a file's text (false and error: nothing changed). `unmatched` gets the
// names of rows that matched no grid row.
std::string saveSettingsText(FitSet& fset, const DEWindowModel& d, std::string* error);
bool loadSettingsText(FitSet& fset, DEWindowModel& d, CFfitModel& fit, const std::string& text, std::string* error,
                      std::vector<std::string>* unmatched);

// The fitting window's two menus: prepare the fit set and reset this window; false when the
// window is not to be shown.
bool prepareFreeIonAndCF(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit);
bool prepareSuperposition(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit);

}  // namespace diffevol
