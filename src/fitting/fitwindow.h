// fitwindow.h - the fitting window's own procedures on its model: building the parameter,
// energy and g-factor tables from the last calculation, the column layout, the defaults
// of a load, the option commands, the editing of the three tables and New Energies.
// The Qt window (fitting/qt) calls these and shows the model afterwards.
#pragma once

#include <string>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "core/arrays.h"
#include "fitting/fittable.h"

namespace fitting {

// ---------------------------------------------------------------- tables
// Builds Grid1 from the parameter set of the last calculation (names, options, values,
// links, statistics rows), with parvalues, icomplexpar, cftermsfit/ncfpar, nPar, the
// run-type code (tens digit 5) and highestlevel. `systemText` is the input window's
// ion-and-host text for the title label.
void initialgridBkq(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::string& systemText);
// Header rows and column alignments of Grid2 and gridg.
void initialgrid2energies(CalcRun& crun, CFfitModel& w);
void initialgridg_factors(CalcRun& crun, CFfitModel& w);

// Column widths of the three tables from their widths (twips).
void setGrid1ColumnWidths(FitTable& g, long width);
void setGrid2ColumnWidths(FitTable& g, long width);
void setGridgColumnWidths(FitTable& g, long width);
// Width of the Fit_Err column while fit errors are shown: (W x 46) div 525.
int fitErrColumnWidth(long gridWidth);

// The automatic-update rule of the window's load: (2 / fold)^2 (nstates / 400)^3 < 1,
// fold below 1 read as 1; always on for a free-ion run and for shells with l <= 2.
bool automaticUpdateRule(bool freeIon, int fold, int nstates, double shellL);

// ---------------------------------------------------------------- load
// The designed state of every control (captions, empty Tags, design check marks) and three
// empty tables: what each load starts from.
void designState(CFfitModel& w);
// What the load needs of the windows around it.
struct FitLoadContext {
    std::string systemText;   // the input window's ion and host
    bool irMuliken = true, irKoster = false, irUser = false, irCqn = false;
};
// Every default of a load (steps 1 to 15 of the window's load: options, switches, weights,
// tables, automatic update and its Log Book lines). The window does the rest (energy file,
// state window, placement). gridEventsOn stays 0; the caller sets -1 at the end.
void loadDefaults(FitSet& fset, CalcRun& crun, CFfitModel& w, const FitLoadContext& ctx);

// ---------------------------------------------------------------- options
// Energy level settings.
void mnuenergylevelsettings_Open(FitSet& fset, CFfitModel& w);
void optionsnearlymatchpercent_Click(CFfitModel& w);
void optionsmaxnolevels_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
void optionsadoptionratio_Click(CFfitModel& w);
void optionsrefrmsdev_Click(CFfitModel& w);
void optionsignoredeg_Click(CFfitModel& w);
void optionsbrokenseq_Click(CFfitModel& w);
void mnuadjzeeman_Click(CFfitModel& w);
void mnusflowlyingstates_Click(CFfitModel& w);
void mnusfallstates_Click(CFfitModel& w);
void mnuoptionsaccuracy_Click(CalcRun& crun, CFfitModel& w);
void mnuoptionsfiterrors_Click(CFfitModel& w);
void mnustoreaddproperties_Click(CalcRun& crun, CFfitModel& w);
// Ultimate-fit settings and the scaled-step factor.
void mnuoptionsconvergencelimit_Click(CFfitModel& w);
void mnuoptionsmaxiteration_Click(CFfitModel& w);
void mnuoptionsSDMP_Click(CFfitModel& w);
// g-factor settings.
void mnugfactorsettings_Open(CFfitModel& w);
void mnuoptionshowgfit_Click(FitSet& fset, CFfitModel& w);
void mnuoptionsweightgfit_Click(FitSet& fset, CFfitModel& w);
// The g-factor split of the energy table's space A (twips).
void gfactorSplit(CFfitModel& w, long A);
// "Set &Superposition Model parameters": the superposition-model rows in the fit (the tens
// digit of icalctype moves with the check mark); refused in a free-ion fit; without a complete
// superposition-model set-up (intrinsic parameters, exponents, ligand table) the mark comes
// off again, the user is told and the superposition-model window opens for the fit.
void mnuoptionshowSMpar_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
// True when every intrinsic parameter, exponent and ligand-table cell is filled.
bool smSetupComplete(const supmodel::SmTables& t);
// Switches.
void mnuoptionsautoupdate_Click(CFfitModel& w);
void mnuoptionsautomatch_Click(CFfitModel& w);
void mnuoptionsfitreportvalues_Click(CFfitModel& w);
void mnuoptionsfitreporterr_Click(CFfitModel& w);
void mnuoptionsreportcorr_Click(CFfitModel& w);
// Error estimation method: 1, 2 or 3.
void setErrorMethod(FitSet& fset, CFfitModel& w, int method);
// Correlation crystal field.
void mnuoptionsCCFfix_Click(const CalcRun& crun, CFfitModel& w);
void mnuoptionsCCFfree_Click(const CalcRun& crun, CFfitModel& w);
void mnuoptionsCCFinternal_Click(const CalcRun& crun, CFfitModel& w);
// State-label checks.
void mnucheckLSlabels_Click(FitSet& fset, CFfitModel& w);
void mnucheckJlabels_Click(FitSet& fset, CFfitModel& w);
void mnucheckir_Click(FitSet& fset, CFfitModel& w);
void mnucheckstatelabelsSettings_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);
// The effective weights from the switches and the user weights.
void updateEffectiveWeights(FitSet& fset);

// ---------------------------------------------------------------- parameter-table editing
Int16 cyclicGridCell(const std::string& cellstring);
void Grid1_DblClick(CalcRun& crun, CFfitModel& w);
// Tool tip after entering the current cell (returns the new tip; `tip` in/out).
void Grid1_EnterCell(CalcRun& crun, CFfitModel& w, std::string& tip);
void Grid1_KeyPress(CFfitModel& w, int keyAscii);
// What a cell typed into marks edited, for a cell of column `col` of the parameter table
// (`table` 1), the energy table (2) or the g-factor table (3); a cell changed by a paste, Cut,
// Clear or a rewrite marks the same.
void markTypedCell(CFfitModel& w, int table, int col);
void Grid1_LeaveCell(CalcRun& crun, CFfitModel& w, int row, int col);

// ---------------------------------------------------------------- energy and g tables
void Grid2_DblClick(CFfitModel& w);
void Grid2_EnterCell(CFfitModel& w);
void Grid2_KeyPress(CFfitModel& w, int keyAscii);
// True when the "Update Energies" button should turn green after a key release.
bool Grid2_KeyUpMarks(const CFfitModel& w);
// Recomputes the calculated columns of `row` (the cell left).
void Grid2_LeaveCell(FitSet& fset, CalcRun& crun, CFfitModel& w, int row, int col);
void gridg_EnterCell(CFfitModel& w);
void gridg_KeyPress(CFfitModel& w, int keyAscii);
void gridg_LeaveCell(CalcRun& crun, CFfitModel& w, int row, int col);
// "Add a row &above" into `table` (Grid2 or gridg) at its current row.
void mnuaddrowabove(FitTable& table);
// Double click on the energy table's title.
void Label2_DblClick(CFfitModel& w);

// ---------------------------------------------------------------- new energy sets
// Fills Grid2 with one unobserved row per calculated level up to the max-levels option
// (State# 1, 1 + ndeg(1), ...); Obs.Energy "0" in row 1 of a crystal-field run; the title
// from Label1 (freeIonVariant: the free-ion wording for free-ion runs).
void buildNewEnergySet(CalcRun& crun, CFfitModel& w, bool freeIonVariant);
// "&New Energies": asks, builds the new set, asks for its title and refreshes.
void newentry_Click(FitSet& fset, CalcRun& crun, CFfitModel& w);

// The refresh of the energy table from the last calculation.
void refreshEnergies(FitSet& fset, CalcRun& crun, CFfitModel& w);

}  // namespace fitting
