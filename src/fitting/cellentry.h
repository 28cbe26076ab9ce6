// cellentry.h - what a typed cell of the fitting window's tables may hold. The window checks
// a cell the user typed into when the cell is left, and puts the old text back with the
// reason when the column does not take the new one.
#pragma once

#include <string>

#include "fitting/fittable.h"

namespace fitting {

enum class FitGrid { Parameters, Energies, GFactors };

// Why `text`, typed over `oldText` in cell (row, col) of table `t` (one of the window's
// three, told by `grid`), is refused; "" when the column takes it.
// Parameter table (its parameters in rows 1 to `parameterRows`, the statistics rows below):
// the option column takes 1 (free), 0 (fixed), -1 (linked) or -n (tied to the parameter of
// row n, 2 <= n <= parameterRows); the initial and present values one number; the previous
// values and the errors one number or nothing. The statistics rows (option "--") are the refresh's and take anything.
// Energy and g-factor tables: the observed value one number, one number in "[" "]"
// (withheld from the fit), "U" (not observed) or nothing; the error one number or nothing (in
// the energy table also followed by, or standing for, the markers of a splitting group "*",
// "**" and "#");
// the state a whole number from 0 (the g table: followed by the component x, y or z) or
// nothing. Labels and the calculated columns (recomputed on leaving) take anything.
// A number is judged as the loaders judge a number field of a table file (loadedCellProblem):
// one number, whole, within its column's bound.
std::string typedCellProblem(FitGrid grid, const FitTable& t, int row, int col, const std::string& text,
                             const std::string& oldText, int parameterRows);

// The number an Error cell holds without the markers of a splitting group after it ("5*") or
// standing alone ("#", "**"): those belong to the energy table only (`energies`). "" when the
// cell holds only markers.
std::string errorNumberText(const std::string& text, bool energies);
// The number a State# cell holds without the component letter (x, y or z) a g-factor table's
// state may end in (`gTable`).
std::string stateNumberText(const std::string& text, bool gTable);

}  // namespace fitting
