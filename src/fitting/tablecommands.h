// tablecommands.h - the Edit commands of the fitting window's tables: rows added and deleted,
// words cut off cells, the observed energies shifted to a zero, energies turned into
// crystal-field splittings, sorting, and the unobserved levels shown or removed. They work on
// the tables alone; the window refreshes the calculated columns when the user asks.
#pragma once

#include <string>

#include "states/calcrun.h"
#include "fitting/fittable.h"

namespace fitting {

// Rows: empty rows below the current one (n of them), the current row, the current row and
// all below it (asks first; a table keeps one data row).
void addRowsBelow(FitTable& t, int n);
void mnueditaddrow_Click(FitTable& t);
void mnueditaddmultiplerows_Click(FitTable& t);
void mnueditdeleterow_Click(FitTable& t);
void mnueditdeleteall_Click(FitTable& t);

// Column Edit on one text, and on the cells between the current cell and (row2, col2).
std::string removeLeftEntry(const std::string& t);
std::string removeRightEntry(const std::string& t);
std::string removeSpace(const std::string& t);
enum class ColumnEdit { Left, Right, Space };
void columnEdit(FitTable& t, ColumnEdit how, int row2, int col2);

// "Set &0 for Obs. Energies": every observed energy (withheld ones too, not the relative
// ones of a negative error) less the first row's.
void mnutsetzeroOE_Click(CFfitModel& w);

// "&Convert Energies to CF Splittings" without the refresh: the groups marked "*" in the
// Error column get negative member errors and energies above their reference.
void convertCFSplittings(CFfitModel& w);

// "&Ascending order" / "&Descending order" by the current column of Grid2.
void sortEnergyTable(CFfitModel& w, bool ascending);
// "&Show unobserved levels" / "&Remove unobserved levels".
void mnushowunobslevels_Click(CalcRun& crun, CFfitModel& w);
void mnuremoveunobslevels_Click(CFfitModel& w);

}  // namespace fitting
