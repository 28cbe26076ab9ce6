// fittable.cpp - the table model of the fitting window.
#include "fitting/fittable.h"

#include <cmath>

#include "platform/vbtext.h"

// Carries the table over to another set of rows. What is shown now is copied into `rows` first, so
// whatever `rows` held is overwritten; from then on edits made through the table land there. Rows
// already shown are left alone.
void FitTable::show(FitRows& rows) {
    if (&rows == &*rows_) return;
    rows = *rows_;
    rows_.point(rows);
    touch();
}

void FitTable::setSize(int rows, int cols) {
    setCols(cols);
    setRows(rows);
}

void FitTable::setRows(int n) {
    rows_->setRows(n);
    // The count is read back from the rows, not taken from the argument, and the current row is
    // pulled inside it: row 7 of a table cut to 5 rows becomes 4, and an empty table gives 0.
    n = rows();
    if (row >= n) row = n > 0 ? n - 1 : 0;
    touch();
}

void FitTable::setCols(int n) {
    rows_->setCols(n);
    n = cols();
    // Widths and alignments belong to the table, not to its rows, so they are resized here;
    // columns that stay keep theirs, and new ones start at width 0 and default alignment.
    colWidth_.resize(static_cast<std::size_t>(n), 0);
    colAlign_.resize(static_cast<std::size_t>(n), FitAlign::Default);
    if (col >= n) col = n > 0 ? n - 1 : 0;
    touch();
}

const std::string& FitTable::text(int r, int c) const {
    // A reference is returned, so a cell outside the table needs an empty string that outlives the
    // call.
    static const std::string empty;
    const FitCell* x = rows_->cell(r, c);
    return x ? x->text : empty;
}

bool FitTable::setText(int r, int c, const std::string& t) {
    FitCell* p = rows_->cell(r, c);
    if (!p) return false;
    p->setText(t);
    // A number left from setNumber would otherwise still win over the new text in number() and
    // leadingNumber().
    p->value.reset();
    rows_->touch();
    return true;
}

bool FitTable::setNumber(int r, int c, double v, const std::string& t) {
    FitCell* p = rows_->cell(r, c);
    if (!p) return false;
    p->setText(t);
    p->value = v;
    rows_->touch();
    return true;
}

// If the user typed 5 and a matching writes 7, then 9, the given text stays 5, because a cell
// already marked takes its old `given` and not its text. Mark and given text are set after
// setText, so they hold whatever that write does to the cell.
bool FitTable::setMatchedText(int r, int c, const std::string& t) {
    FitCell* p = rows_->cell(r, c);
    if (!p) return false;
    // The user's text written over is remembered, once.
    std::string given = p->matched ? p->given : p->text;
    setText(r, c, t);
    p->matched = true;
    p->given = std::move(given);
    return true;
}

bool FitTable::matched(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    return x && x->matched;
}

std::string FitTable::givenText(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    if (!x) return std::string();
    return x->matched ? x->given : x->text;
}

// Row 0 is left out, so entry i of the three parallel lists belongs to row i + 1.
StateColumnKept StateColumnKept::of(const FitTable& t, int col) {
    StateColumnKept k;
    for (int r = 1; r < t.rows(); ++r) {
        k.texts.push_back(t.text(r, col));
        k.matched.push_back(t.matched(r, col) ? 1 : 0);
        k.given.push_back(t.matched(r, col) ? t.givenText(r, col) : std::string());
    }
    return k;
}

bool StateColumnKept::putInto(FitTable& t, int col) const {
    bool changed = false;
    for (std::size_t i = 0; i < texts.size() && static_cast<int>(i) + 1 < t.rows(); ++i) {
        const int r = static_cast<int>(i) + 1;
        const bool m = matched[i] != 0;
        // A cell that carries a number is rewritten even when its text agrees, since the kept
        // column holds texts only and setText drops the number.
        if (t.text(r, col) == texts[i] && t.matched(r, col) == m && (!m || t.givenText(r, col) == given[i]) && !t.value(r, col))
            continue;
        if (m) {
            // The user's text first, so that the matching's write over it remembers it.
            t.setText(r, col, given[i]);
            t.setMatchedText(r, col, texts[i]);
        } else {
            t.setText(r, col, texts[i]);
        }
        changed = true;
    }
    if (changed) t.touch();
    return changed;
}

std::optional<double> FitTable::value(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    return x ? x->value : std::nullopt;
}

// The stored number comes first, so a cell showing 12.35 for 12.3456 gives 12.3456. Text counts
// only when it is a number as a whole; otherwise there is no result.
std::optional<double> FitTable::number(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    if (!x) return std::nullopt;
    if (x->value) return x->value;
    if (!x->textIsNumber) return std::nullopt;
    return x->textValue;
}

// Unlike number(), this falls back on textValue even for text that is not a number, and a cell
// outside the table reads as 0.
double FitTable::leadingNumber(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    if (!x) return 0.0;
    if (x->value) return *x->value;
    return x->textValue;
}

double FitTable::textValue(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    return x ? x->textValue : 0.0;
}

bool FitTable::textIsNumber(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    return x && x->textIsNumber;
}

FitColor FitTable::fore(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    return x ? x->fore : kFitBlack;
}
FitColor FitTable::back(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    return x ? x->back : kFitWhite;
}
bool FitTable::bold(int r, int c) const {
    const FitCell* x = rows_->cell(r, c);
    return x && x->bold;
}

void FitTable::setFore(int r, int c, FitColor v) {
    if (FitCell* p = rows_->cell(r, c)) { p->fore = v; rows_->touch(); }
}
void FitTable::setBack(int r, int c, FitColor v) {
    if (FitCell* p = rows_->cell(r, c)) { p->back = v; rows_->touch(); }
}
void FitTable::setBold(int r, int c, bool b) {
    if (FitCell* p = rows_->cell(r, c)) { p->bold = b; rows_->touch(); }
}

bool FitTable::removeRow(int pos) {
    if (!rows_->removeRow(pos)) return false;
    // The current row keeps its index unless that now lies past the end.
    if (row >= rows()) row = rows() > 0 ? rows() - 1 : 0;
    return true;
}

int FitTable::colWidth(int c) const {
    // The column count comes from the rows, which can be changed without setCols, so the index is
    // checked against the width list as well.
    return c >= 0 && c < cols() && c < static_cast<int>(colWidth_.size()) ? colWidth_[static_cast<std::size_t>(c)] : 0;
}
void FitTable::setColWidth(int c, int twips) {
    if (c >= 0 && c < cols() && c < static_cast<int>(colWidth_.size())) {
        colWidth_[static_cast<std::size_t>(c)] = twips;
        touch();
    }
}
FitAlign FitTable::colAlign(int c) const {
    return c >= 0 && c < cols() && c < static_cast<int>(colAlign_.size()) ? colAlign_[static_cast<std::size_t>(c)]
                                                                          : FitAlign::Default;
}
void FitTable::setColAlign(int c, FitAlign a) {
    if (c >= 0 && c < cols() && c < static_cast<int>(colAlign_.size())) {
        colAlign_[static_cast<std::size_t>(c)] = a;
        touch();
    }
}

double FitControl::tagValue() const { return vb::Val(tag); }

long FitControl::tagInt() const { return static_cast<long>(vb::CLng(vb::Val(tag))); }
