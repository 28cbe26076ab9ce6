// fitwindowcommands.cpp - header sort, label switches, tool tips, CCF link, vertical scale.
#include "fitting/fitwindowcommands.h"

#include <vector>

namespace fitting {

namespace {

// A whole row of a table, as it moves in a sort.
struct RowCopy {
    std::vector<FitCell> cells;
    long data = 0;
};

RowCopy copyRow(const FitTable& t, int r) {
    RowCopy c;
    c.cells.reserve(t.cols());
    for (int k = 0; k < t.cols(); ++k) c.cells.push_back(*t.cell(r, k));
    c.data = t.rowData(r);
    return c;
}

void writeRow(FitTable& t, int r, const RowCopy& c) {
    for (int k = 0; k < t.cols(); ++k) {
        const FitCell& cell = c.cells[k];
        if (cell.value) t.setNumber(r, k, *cell.value, cell.text);
        else t.setText(r, k, cell.text);
        t.setFore(r, k, cell.fore);
        t.setBack(r, k, cell.back);
        t.setBold(r, k, cell.bold);
    }
    t.setRowData(r, c.data);
}

// The key of one row's cell: its number when it reads as one, and its text.
struct SortKey {
    std::optional<double> number;
    std::string text;
};

// a before b in descending order.
bool before(const SortKey& a, const SortKey& b) {
    if (a.number && b.number) return *a.number > *b.number;
    return a.text > b.text;
}

void setFixedLabelColumn(FitTable& t, bool editable) {
    t.fixedCols = editable ? 0 : 1;
    t.touch();
}

const char* const kOptTip =
    "Options for selecting parameters for fitting: 1=free, 0=fixed, -1=linked with related parameters";

}  // namespace

void sortRowsDescending(FitTable& t, int col) {
    const int n = t.rows() - 1;
    if (n < 2 || col < 0 || col >= t.cols()) return;
    std::vector<RowCopy> rows;
    std::vector<SortKey> keys;
    rows.reserve(n);
    keys.reserve(n);
    for (int r = 1; r <= n; ++r) {
        rows.push_back(copyRow(t, r));
        keys.push_back({t.number(r, col), t.text(r, col)});
    }
    // Insertion sort: stable, and it ends whatever the mixed number/text comparisons give
    // (they need not be transitive).
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) {
        int j = i;
        while (j > 0 && before(keys[i], keys[order[j - 1]])) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = i;
    }
    for (int i = 0; i < n; ++i) writeRow(t, i + 1, rows[order[i]]);
}

void Grid2_Click(CFfitModel& w) {
    if (w.Grid2.row == 0) sortRowsDescending(w.Grid2, w.Grid2.col);
}

void mnugrid2label_Click(CFfitModel& w) {
    w.mnugrid2label.checked = !w.mnugrid2label.checked;
    setFixedLabelColumn(w.Grid2, w.mnugrid2label.checked);
    setFixedLabelColumn(w.gridg, w.mnugrid2label.checked);
}

void mnueditparlabels_Click(CFfitModel& w) {
    w.mnueditparlabels.checked = !w.mnueditparlabels.checked;
    setFixedLabelColumn(w.Grid1, w.mnueditparlabels.checked);
}

void Grid1_MouseDown(const CFfitModel& w, std::string& tip) {
    const FitTable& g = w.Grid1;
    if (g.col == 0 && g.row != 0)
        tip = g.text(g.row, 0) + " has the parameter number of " + std::to_string(g.row);
}

void Grid1_SelChange(const CFfitModel& w, std::string& tip) {
    if (w.Grid1.row == 1 && w.Grid1.col == 1) tip = kOptTip;
}

void mnuoptionsCCFlinkCF_Click(CFfitModel& w) {
    w.mnuoptionsCCFlinkCF.checked = !w.mnuoptionsCCFlinkCF.checked;
    if (w.mnuoptionsCCFlinkCF.checked && w.calculateInvariants) w.calculateInvariants();
}

double verticalUnit(double innerHeightTwips, double runTop, double runHeight) {
    const double scaleHeight = runTop + 1.3 * runHeight;
    return scaleHeight > 0 && innerHeightTwips > 0 ? innerHeightTwips / scaleHeight : 1.0;
}

}  // namespace fitting
