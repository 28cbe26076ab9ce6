// typedcell.cpp - typed cells noted at their first key and judged when left.
#include "platform/qt/typedcell.h"

#include "core/inputchecks.h"
#include "platform/prompt.h"
#include "platform/qt/flexgrid.h"

// Notes a cell's text at the first key and judges the new text when the cell or the grid is left.
// The grid owns the judge, and the window is the context of the connections. Enter notes nothing.
TypedCellJudge::TypedCellJudge(FlexGrid* grid, QObject* window, Rule rule, std::string title, Restore restore)
    : QObject(grid), grid_(grid), rule_(std::move(rule)), title_(std::move(title)), restore_(std::move(restore)) {
    // A paste into the grid is judged by the same rule, cell by cell.
    grid->setCellRule(rule_, title_);
    connect(grid, &FlexGrid::KeyPress, window, [this](int code) {
        if (code != 10 && code != 13) note();
    });
    connect(grid, &FlexGrid::TextTyped, window, [this] { note(); });
    connect(grid, &FlexGrid::LeaveCell, window, [this] { check(); });
    connect(grid, &FlexGrid::LostFocus, window, [this] { check(); });
}

void TypedCellJudge::note() {
    const int r = grid_->Row(), c = grid_->Col();
    // Further keys in the same cell keep the text from before the first one.
    if (typed_ && r == row_ && c == col_) return;
    row_ = r;
    col_ = c;
    before_ = grid_->TextMatrix(r, c);
    typed_ = true;
}

bool TypedCellJudge::check() {
    if (!typed_) return true;
    // Cleared first, so that a LostFocus raised while the box is up finds nothing left to judge.
    typed_ = false;
    // The grid may have shrunk since the key.
    if (row_ >= grid_->Rows() || col_ >= grid_->Cols()) return true;
    const QString now = grid_->TextMatrix(row_, col_);
    if (now == before_) return true;
    const std::string why = rule_(row_, col_, now);
    if (why.empty()) return true;
    if (restore_) restore_(row_, col_, before_);
    else grid_->setTextMatrix(row_, col_, before_);
    platform::msgBox(why + ": the value " + core::quotedWord(before_.toStdString()) + " is restored.",
                     platform::Buttons::OK, platform::Icon::Exclamation, title_);
    return false;
}
