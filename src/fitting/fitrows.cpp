// fitrows.cpp - the rows of a fitting-window table.
#include "fitting/fitrows.h"

#include "platform/vbtext.h"

// Leaves the stored double, the colours and bold alone and counts no revision, since a cell does
// not know its table.
void FitCell::setText(std::string t) {
    text = std::move(t);
    matched = false;
    given.clear();
    // Reads the member, as t has been moved from. "12 abc" is not numeric as a whole but has the
    // leading number 12.
    textIsNumber = vb::IsNumeric(text);
    textValue = vb::Val(text);
}

// Resizes cells, data words and hidden switches together; the three must keep one length, because
// a row index checked against the cells is used in all of them.
void FitRows::setRows(int n) {
    if (n < 0) n = 0;
    cells_.resize(static_cast<std::size_t>(n));
    for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols_));
    rowData_.resize(static_cast<std::size_t>(n), 0);
    rowHidden_.resize(static_cast<std::size_t>(n), 0);
    touch();
}

void FitRows::setCols(int n) {
    if (n < 0) n = 0;
    cols_ = n;
    for (auto& r : cells_) r.resize(static_cast<std::size_t>(n));
    touch();
}

long FitRows::rowData(int r) const {
    return r >= 0 && r < rows() ? rowData_[static_cast<std::size_t>(r)] : 0;
}

bool FitRows::setRowData(int r, long v) {
    if (r < 0 || r >= rows()) return false;
    rowData_[static_cast<std::size_t>(r)] = v;
    touch();
    return true;
}

bool FitRows::rowHidden(int r) const {
    return r >= 0 && r < rows() && rowHidden_[static_cast<std::size_t>(r)] != 0;
}

bool FitRows::setRowHidden(int r, bool hidden) {
    // An unchanged switch also returns false and counts no revision, so views are not redrawn for
    // nothing.
    if (r < 0 || r >= rows() || (rowHidden_[static_cast<std::size_t>(r)] != 0) == hidden) return false;
    rowHidden_[static_cast<std::size_t>(r)] = hidden ? 1 : 0;
    touch();
    return true;
}

bool FitRows::insertRow(int pos) {
    if (pos < 0 || pos > rows()) return false;
    // All three lists shift together, so each data word stays with its row.
    cells_.insert(cells_.begin() + pos, std::vector<FitCell>(static_cast<std::size_t>(cols_)));
    rowData_.insert(rowData_.begin() + pos, 0);
    rowHidden_.insert(rowHidden_.begin() + pos, 0);
    touch();
    return true;
}

bool FitRows::removeRow(int pos) {
    if (pos < 0 || pos >= rows()) return false;
    cells_.erase(cells_.begin() + pos);
    rowData_.erase(rowData_.begin() + pos);
    rowHidden_.erase(rowHidden_.begin() + pos);
    touch();
    return true;
}

// The row count and hidden switches stay; a negative start clears the header row too.
void FitRows::clearRows(int fromRow) {
    for (int r = fromRow < 0 ? 0 : fromRow; r < rows(); ++r) {
        for (auto& x : cells_[r]) x = FitCell{};
        rowData_[static_cast<std::size_t>(r)] = 0;
    }
    touch();
}
