// cellentry.h - what a typed cell of the fitting window's tables may hold. The window checks
// a cell the user typed into when the cell is left, and puts the old text back with the
// reason when the column does not take the new one.
#pragma once

#include <string>

#include "fitting/fittable.h"

namespace fitting {

enum class FitGrid { Parameters, Energies, GFactors };

// Why `text`, typed over `oldText` in cell (row, col) of table `t` (one of the window's
// three, told by `grid`), is refused; "" when the column takes it. A typed word is judged by
// the function that judges the same column of a table file (loadedCellProblem), in its words
// ("\"1 000\" is not a number"), so that what the window takes a file of the same text gives;
// an option of the parameter table (its parameters in rows 1 to `parameterRows`, the
// statistics rows below) is judged by optionProblem, as in a file. Beyond that the window asks
// that the initial and present values are not left empty. The statistics rows (option "--") are the refresh's
// and take anything; so do the labels and the calculated columns (recomputed on leaving).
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
