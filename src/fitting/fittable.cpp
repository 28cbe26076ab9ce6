// fittable.cpp - the table model of the fitting window.
#include "fitting/fittable.h"

#include <cmath>

#include "platform/vbtext.h"

void FitTable::setSize(int rows, int cols) {
    setCols(cols);
    setRows(rows);
}

void FitTable::setRows(int n) {
    if (n < 0) n = 0;
    cells_.resize(static_cast<std::size_t>(n));
    for (auto& r : cells_) r.resize(static_cast<std::size_t>(cols_));
    rowData_.resize(static_cast<std::size_t>(n), 0);
    rowHidden_.resize(static_cast<std::size_t>(n), 0);
    if (row >= n) row = n > 0 ? n - 1 : 0;
    touch();
}

void FitTable::setCols(int n) {
    if (n < 0) n = 0;
    cols_ = n;
    for (auto& r : cells_) r.resize(static_cast<std::size_t>(n));
    colWidth_.resize(static_cast<std::size_t>(n), 0);
    colAlign_.resize(static_cast<std::size_t>(n), FitAlign::Default);
    if (col >= n) col = n > 0 ? n - 1 : 0;
    touch();
}

const std::string& FitTable::text(int r, int c) const {
    static const std::string empty;
    return inside(r, c) ? cells_[r][c].text : empty;
}

bool FitTable::setText(int r, int c, const std::string& t) {
    FitCell* p = cellp(r, c);
    if (!p) return false;
    p->text = t;
    p->value.reset();
    touch();
    return true;
}

bool FitTable::setNumber(int r, int c, double v, const std::string& t) {
    FitCell* p = cellp(r, c);
    if (!p) return false;
    p->text = t;
    p->value = v;
    touch();
    return true;
}

std::optional<double> FitTable::value(int r, int c) const {
    return inside(r, c) ? cells_[r][c].value : std::nullopt;
}

std::optional<double> FitTable::number(int r, int c) const {
    if (!inside(r, c)) return std::nullopt;
    const FitCell& x = cells_[r][c];
    if (x.value) return x.value;
    if (!vb::IsNumeric(x.text)) return std::nullopt;
    return vb::Val(x.text);
}

double FitTable::leadingNumber(int r, int c) const {
    if (!inside(r, c)) return 0.0;
    const FitCell& x = cells_[r][c];
    if (x.value) return *x.value;
    return vb::Val(x.text);
}

FitColor FitTable::fore(int r, int c) const { return inside(r, c) ? cells_[r][c].fore : kFitBlack; }
FitColor FitTable::back(int r, int c) const { return inside(r, c) ? cells_[r][c].back : kFitWhite; }
bool FitTable::bold(int r, int c) const { return inside(r, c) && cells_[r][c].bold; }

void FitTable::setFore(int r, int c, FitColor v) {
    if (FitCell* p = cellp(r, c)) { p->fore = v; touch(); }
}
void FitTable::setBack(int r, int c, FitColor v) {
    if (FitCell* p = cellp(r, c)) { p->back = v; touch(); }
}
void FitTable::setBold(int r, int c, bool b) {
    if (FitCell* p = cellp(r, c)) { p->bold = b; touch(); }
}

long FitTable::rowData(int r) const {
    return r >= 0 && r < rows() ? rowData_[static_cast<std::size_t>(r)] : 0;
}

void FitTable::setRowData(int r, long v) {
    if (r >= 0 && r < rows()) { rowData_[static_cast<std::size_t>(r)] = v; touch(); }
}

bool FitTable::rowHidden(int r) const {
    return r >= 0 && r < rows() && rowHidden_[static_cast<std::size_t>(r)] != 0;
}

void FitTable::setRowHidden(int r, bool hidden) {
    if (r >= 0 && r < rows() && (rowHidden_[static_cast<std::size_t>(r)] != 0) != hidden) {
        rowHidden_[static_cast<std::size_t>(r)] = hidden ? 1 : 0;
        touch();
    }
}

bool FitTable::insertRow(int pos) {
    if (pos < 0 || pos > rows()) return false;
    cells_.insert(cells_.begin() + pos, std::vector<FitCell>(static_cast<std::size_t>(cols_)));
    rowData_.insert(rowData_.begin() + pos, 0);
    rowHidden_.insert(rowHidden_.begin() + pos, 0);
    touch();
    return true;
}

bool FitTable::removeRow(int pos) {
    if (pos < 0 || pos >= rows()) return false;
    cells_.erase(cells_.begin() + pos);
    rowData_.erase(rowData_.begin() + pos);
    rowHidden_.erase(rowHidden_.begin() + pos);
    if (row >= rows()) row = rows() > 0 ? rows() - 1 : 0;
    touch();
    return true;
}

void FitTable::clearRows(int fromRow) {
    for (int r = fromRow < 0 ? 0 : fromRow; r < rows(); ++r) {
        for (auto& x : cells_[r]) x = FitCell{};
        rowData_[static_cast<std::size_t>(r)] = 0;
    }
    touch();
}

int FitTable::colWidth(int c) const {
    return c >= 0 && c < cols_ ? colWidth_[static_cast<std::size_t>(c)] : 0;
}
void FitTable::setColWidth(int c, int twips) {
    if (c >= 0 && c < cols_) { colWidth_[static_cast<std::size_t>(c)] = twips; touch(); }
}
FitAlign FitTable::colAlign(int c) const {
    return c >= 0 && c < cols_ ? colAlign_[static_cast<std::size_t>(c)] : FitAlign::Default;
}
void FitTable::setColAlign(int c, FitAlign a) {
    if (c >= 0 && c < cols_) { colAlign_[static_cast<std::size_t>(c)] = a; touch(); }
}

double FitControl::tagValue() const { return vb::Val(tag); }

long FitControl::tagInt() const { return static_cast<long>(vb::CLng(vb::Val(tag))); }
