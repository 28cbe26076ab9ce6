// fitwindowcommands.h - more of the fitting window's commands on its model: the sort of
// the energy table by a header click, the two label switches of the Edit menu, the mouse
// and selection tool tips of the parameter table, "&Link CCF parameters with CF
// parameters", and the window's vertical scale.
#pragma once

#include <string>

#include "fitting/fittable.h"

namespace fitting {

// Click of Grid2: with the current row 0 (a header cell) the data rows are sorted in
// descending order keyed on the current column; otherwise nothing.
void Grid2_Click(CFfitModel& w);
// Sorts rows 1 .. rows-1 of `t` in descending order of column `col`: two cells that both
// read as numbers compare as numbers, others as texts. Rows move whole (texts, values,
// colours, row data); equal keys keep their order.
void sortRowsDescending(FitTable& t, int col);

// "Edit Energy Label": the label columns of Grid2 and gridg become ordinary columns while
// it is ticked, fixed columns again when it is unticked.
void mnugrid2label_Click(CFfitModel& w);
// "Edit &Parameter Labels": the same for the parameter names of Grid1.
void mnueditparlabels_Click(CFfitModel& w);

// Tool tips of Grid1 (`tip` in/out, unchanged when no rule applies): a mouse press while
// the current cell lies in the name column; a selection that ends on row 1, column 1.
void Grid1_MouseDown(const CFfitModel& w, std::string& tip);
void Grid1_SelChange(const CFfitModel& w, std::string& tip);

// "&Link CCF parameters with CF parameters": reverses its check mark; when it is now
// checked the invariants are calculated (which also sets the linked CCF start values).
void mnuoptionsCCFlinkCF_Click(CFfitModel& w);

// The window's vertical unit in twips: the inner height (twips) counts as the Top of the
// Run button plus 1.3 times its height.
double verticalUnit(double innerHeightTwips, double runTop, double runHeight);

}  // namespace fitting
