// flexgrid.cpp - text grid over QTableWidget: cells typed into directly (no editor), fixed
// header cells shaded, current-cell events as the windows expect them.
#include "platform/qt/flexgrid.h"

#include "platform/prompt.h"
#include "platform/yieldguard.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <algorithm>

// Keeps a text grid whose current cell (row_, col_) and far corner (rowSel_, colSel_) are its own
// fields, with the table's selection redrawn from them. Moves by mouse or key arrive through
// currentCellChanged, moves by the program through setCurrent; both send LeaveCell before the
// fields change and EnterCell after. Typed keys are not written here but sent out as KeyPress or
// TextTyped. Blocks of text go through blockCells, cellsTaken and writeCells, which judge the
// whole list before the first cell is written. Cell items are made on demand by itemAt, so a
// missing item reads as empty text.
FlexGrid::FlexGrid(QWidget* parent) : QTableWidget(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // A column of one pixel is one the window hides: the header's own minimum would show it
    // as a stub with its text cut.
    horizontalHeader()->setMinimumSectionSize(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setRowCount(2);
    setColumnCount(2);
    // heightForRows multiplies this same default height, so the two agree while rows keep it. A
    // font 15 pixels high gives rows of 21.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The current cell stays visible but quiet while the grid has no focus.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, pal.color(QPalette::Active, QPalette::Highlight).lighter(180));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, pal.color(QPalette::Active, QPalette::Text));
    setPalette(pal);
    connect(this, &QTableWidget::currentCellChanged, this, [this](int r, int c, int, int) {
        // moving_ is set while setCurrent moves the table's own current cell; without this test
        // LeaveCell and EnterCell would go out twice. Negative indexes mean the table has no
        // current cell.
        if (moving_ || r < 0 || c < 0) return;
        if (r == row_ && c == col_) return;
        // Sent while row_ and col_ still name the old cell, so a handler can read which cell is
        // being left.
        emit LeaveCell();
        row_ = r;
        col_ = c;
        rowSel_ = r;
        colSel_ = c;
        fresh_ = true;
        emit EnterCell();
    });
    styleFixed();
}

// Returns the item of a cell, making it when there is none. Alignment comes from colAlign_, where
// 0 or a column past its end means none was set, and then the text goes to the right.
QTableWidgetItem* FlexGrid::itemAt(int r, int c) {
    QTableWidgetItem* it = item(r, c);
    if (!it) {
        it = new QTableWidgetItem;
        int a = c < static_cast<int>(colAlign_.size()) && colAlign_[c] ? colAlign_[c]
                                                                     : static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
        it->setTextAlignment(Qt::Alignment(a));
        setItem(r, c, it);
        if (r < fixedRows_ || c < fixedCols_) {
            it->setBackground(palette().button());
            // A fixed cell beside the body follows an alignment set for its column, but a cell in
            // the fixed rows stays on the left. With one fixed row, an alignment set for column 0
            // reaches row 1 and not row 0.
            bool own = c < static_cast<int>(colAlign_.size()) && colAlign_[c] && r >= fixedRows_;
            it->setTextAlignment(own ? Qt::Alignment(colAlign_[c]) : (Qt::AlignLeft | Qt::AlignVCenter));
        }
    }
    return it;
}

QString FlexGrid::TextMatrix(int row, int col) const {
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text() : QString();
}

// Writes straight to the cell: neither the cell rule nor CellsWritten is involved, unlike
// writeCells. A position outside the grid is ignored.
void FlexGrid::setTextMatrix(int row, int col, const QString& text) {
    if (row < 0 || col < 0 || row >= rowCount() || col >= columnCount()) return;
    itemAt(row, col)->setText(text);
}

void FlexGrid::setRows(int n) {
    if (n < 0) n = 0;
    setRowCount(n);
    // Row data is kept beside the table, so it is resized with it: added rows start at 0 and the
    // values of dropped rows are lost.
    rowData_.resize(n, 0);
    // A current row still past the end moves to the last row, or to 0 in an empty grid, so row_
    // never goes negative here. With 4 rows left, a row_ of 7 becomes 3.
    if (row_ >= n) row_ = n > 0 ? n - 1 : 0;
    if (rowSel_ >= n) rowSel_ = row_;
    styleFixed();
}

void FlexGrid::setCols(int n) {
    if (n < 0) n = 0;
    setColumnCount(n);
    if (col_ >= n) col_ = n > 0 ? n - 1 : 0;
    if (colSel_ >= n) colSel_ = col_;
    styleFixed();
}

void FlexGrid::setFixedRows(int n) { fixedRows_ = n; styleFixed(); }
void FlexGrid::setFixedCols(int n) { fixedCols_ = n; styleFixed(); }

void FlexGrid::styleFixed() {
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) {
            QTableWidgetItem* it = item(r, c);
            bool fixed = r < fixedRows_ || c < fixedCols_;
            // Only fixed cells need an item for their shade. Body cells without one are left so,
            // which keeps a large empty grid cheap.
            if (!it && !fixed) continue;
            it = itemAt(r, c);
            if (fixed) it->setBackground(palette().button());
        }
}

// Moves the current cell for the program. A position outside the grid, or the cell already
// current, sends no signals.
void FlexGrid::setCurrent(int r, int c) {
    if (r < 0 || c < 0 || r >= rowCount() || c >= columnCount()) return;
    if (r == row_ && c == col_) return;
    emit LeaveCell();
    row_ = r;
    col_ = c;
    rowSel_ = r;
    colSel_ = c;
    // Marks the cell as just entered, so that pressKey and pressText can let the first typing
    // replace its text.
    fresh_ = true;
    moving_ = true;
    setCurrentCell(r, c);
    moving_ = false;
    emit EnterCell();
}
void FlexGrid::setRow(int r) {
    setCurrent(r, col_);
    // Setting the row drops any block back to the single current cell, even when the row was
    // already current and setCurrent did nothing. The test fails when r was refused, or when an
    // EnterCell handler moved on to another row, and the selection is then left alone.
    if (r == row_) { rowSel_ = row_; colSel_ = col_; showSelection(); }
}
void FlexGrid::setCol(int c) {
    setCurrent(row_, c);
    if (c == col_) { rowSel_ = row_; colSel_ = col_; showSelection(); }
}

void FlexGrid::setRowSel(int r) {
    if (r < 0 || r >= rowCount()) return;
    rowSel_ = r;
    showSelection();
}
void FlexGrid::setColSel(int c) {
    if (c < 0 || c >= columnCount()) return;
    colSel_ = c;
    showSelection();
}

// The view shows the block between the current cell and the far corner.
void FlexGrid::showSelection() {
    if (rowCount() == 0 || columnCount() == 0) return;
    selecting_ = true;
    clearSelection();
    // The far corner may lie above or to the left of the current cell, hence the min and max. A
    // current row of 5 with a far row of 2 selects rows 2 to 5.
    setRangeSelected(QTableWidgetSelectionRange(std::min(row_, rowSel_), std::min(col_, colSel_),
                                                std::max(row_, rowSel_), std::max(col_, colSel_)),
                     true);
    selecting_ = false;
}

// A block dragged with the mouse, Shift+click or Shift+arrow moves the far corner; the
// current cell stays where the block began.
void FlexGrid::extendTo(int r, int c) {
    if (r < 0 || c < 0 || r >= rowCount() || c >= columnCount()) return;
    rowSel_ = r;
    colSel_ = c;
    showSelection();
    // Brings the far corner into view, since the block may grow past the visible part while the
    // current cell stays put.
    scrollTo(model()->index(r, c));
}

void FlexGrid::mousePressEvent(QMouseEvent* e) {
    // Handled without the base class, which would make the clicked cell current and so lose the
    // start of the block.
    if ((e->modifiers() & Qt::ShiftModifier) && e->button() == Qt::LeftButton) {
        const QModelIndex ix = indexAt(e->position().toPoint());
        if (ix.isValid()) extendTo(ix.row(), ix.column());
        e->accept();
        return;
    }
    QTableWidget::mousePressEvent(e);
    // The base class has by now moved the current cell, and the currentCellChanged handler has set
    // the far corner with it. Redrawing from the fields replaces whatever selection the table made
    // itself.
    showSelection();
}

void FlexGrid::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) {
        const QModelIndex ix = indexAt(e->position().toPoint());
        // While the pointer is over no cell the block keeps its last far corner.
        if (ix.isValid()) extendTo(ix.row(), ix.column());
        e->accept();
        return;
    }
    QTableWidget::mouseMoveEvent(e);
}

// Joins the block's cells with tabs and its rows with carriage returns, with none after the last
// row. Two rows of two cells give a, tab, b, return, c, tab, d, the form blockCells splits again.
QString FlexGrid::Clip() const {
    const int r0 = std::min(row_, rowSel_), r1 = std::max(row_, rowSel_);
    const int c0 = std::min(col_, colSel_), c1 = std::max(col_, colSel_);
    QString out;
    for (int r = r0; r <= r1; ++r) {
        if (r > r0) out += QChar('\r');
        for (int c = c0; c <= c1; ++c) {
            if (c > c0) out += QChar('\t');
            out += TextMatrix(r, c);
        }
    }
    return out;
}

// Lays the fields of text over the block from (r0, c0) and returns the cells to write, without
// writing any. On a field that does not fit, problem gets the message and the list comes back
// empty, so callers must test problem: an empty list alone is no failure.
std::vector<FlexGrid::CellText> FlexGrid::blockCells(const QString& text, int r0, int c0, int r1, int c1,
                                                     bool keepFixed, std::string& problem) const {
    problem.clear();
    r1 = std::min(r1, rowCount() - 1);
    c1 = std::min(c1, columnCount() - 1);
    const QStringList lines = text.split(QChar('\r'));
    std::vector<CellText> cells;
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split(QChar('\t'));
        const int r = r0 + i;
        for (int j = 0; j < fields.size(); ++j) {
            const int c = c0 + j;
            if (r > r1 || c > c1) {
                // A field past the block's last row or column is refused as a word too many of a
                // line of the grid's file: nothing of the paste is written, nothing dropped.
                if (fields[j].trimmed().isEmpty()) continue;
                std::string word = fields[j].toStdString();
                if (word.size() > 40) word = word.substr(0, 40) + "...";
                word = "\"" + word + "\"";
                if (r > r1) {
                    // cellName gives the row and the column together, so the text is cut at ",
                    // column" to keep the row alone: "Row 3, column 2" becomes "Row 3".
                    const std::string last = cellName(r1, c0);
                    problem = word + " is a word too many: the grid has no row below " +
                              last.substr(0, last.find(", column")) + ". " + nothingDoneText(CellEdit::Paste);
                } else {
                    const std::string at = cellName(r, c1);
                    problem = at.substr(0, at.find(", column")) + ": " + word +
                              " is a word too many (the row ends at column " + columnName(c1) + "). " +
                              nothingDoneText(CellEdit::Paste);
                }
                cells.clear();
                return cells;
            }
            // A skipped fixed cell still uses up its field, so the fields after it stay in their
            // own columns. With column 0 fixed and c0 at 0, the second field goes to column 1.
            if (keepFixed && isFixedCell(r, c)) continue;
            cells.push_back({r, c, fields[j]});
        }
    }
    return cells;
}

// Pastes text over the selected block. False means that nothing was written, because a field did
// not fit, the rule refused a cell or a run is yielding.
bool FlexGrid::setClip(const QString& text, bool keepFixed) {
    const int r0 = std::min(row_, rowSel_), r1 = std::max(row_, rowSel_);
    const int c0 = std::min(col_, colSel_), c1 = std::max(col_, colSel_);
    std::string problem;
    const std::vector<CellText> cells = blockCells(text, r0, c0, r1, c1, keepFixed, problem);
    if (!problem.empty()) {
        // Asked before the box is shown, so that the paste's own message does not open while a run
        // yields.
        if (platform::refusedWhileYielding()) return false;
        platform::msgBox(problem, platform::Buttons::OK, platform::Icon::Exclamation,
                         cellRuleTitle_.empty() ? std::string("Invalid value") : cellRuleTitle_);
        return false;
    }
    return writeCells(cells);
}

void FlexGrid::setCellRule(CellRule rule, std::string title) {
    cellRule_ = std::move(rule);
    cellRuleTitle_ = std::move(title);
}

std::string FlexGrid::cellProblem(int row, int col, const QString& text) const {
    if (!cellRule_ || row < 0 || col < 0 || row >= rowCount() || col >= columnCount()) return {};
    // Text equal to what the cell holds is not judged, so a value already there that breaks the
    // rule does not block an edit that leaves it as it is.
    if (text == TextMatrix(row, col)) return {};
    return cellRule_(row, col, text);
}

// Names a cell for messages, using the text in column 0 and in row 0 when those are fixed and not
// blank. With one fixed row and one fixed column, row 3, column 2 is "Row 3, column 2", or "Row 3
// (Total), column "Cost"" when both texts are there.
std::string FlexGrid::cellName(int row, int col) const {
    // Rows and columns counted from the first one below and beside the fixed ones.
    std::string name = "Row " + std::to_string(row - fixedRows_ + 1);
    if (fixedCols_ > 0)
        if (const std::string label = TextMatrix(row, 0).simplified().toStdString(); !label.empty())
            name += " (" + label + ")";
    const std::string header = fixedRows_ > 0 ? TextMatrix(0, col).simplified().toStdString() : std::string();
    return name + ", column " + (header.empty() ? std::to_string(col - fixedCols_ + 1) : "\"" + header + "\"");
}

// Must stay in step with the end of cellName, because the paste messages put the two side by side.
std::string FlexGrid::columnName(int col) const {
    const std::string header = fixedRows_ > 0 ? TextMatrix(0, col).simplified().toStdString() : std::string();
    return header.empty() ? std::to_string(col - fixedCols_ + 1) : "\"" + header + "\"";
}

namespace {
const char* nothingDone(FlexGrid::CellEdit edit) {
    switch (edit) {
        case FlexGrid::CellEdit::Cut: return "Nothing is cut.";
        case FlexGrid::CellEdit::Clear: return "Nothing is cleared.";
        case FlexGrid::CellEdit::Rewrite: return "Nothing is changed.";
        // Leaves the switch for the return below, so a value outside the listed ones also gets a
        // text.
        case FlexGrid::CellEdit::Paste: break;
    }
    return "Nothing is pasted.";
}
}  // namespace

std::string FlexGrid::cellsProblem(const std::vector<CellText>& cells, CellEdit edit) const {
    // Stops at the first refused cell, so one message is shown however many cells break the rule.
    for (const CellText& k : cells)
        if (const std::string why = cellProblem(k.row, k.col, k.text); !why.empty())
            return cellName(k.row, k.col) + ": " + why + ". " + nothingDone(edit);
    return {};
}

std::string FlexGrid::nothingDoneText(CellEdit edit) { return nothingDone(edit); }

bool FlexGrid::cellsTaken(const std::vector<CellText>& cells, CellEdit edit) const {
    // A grid's cells are a window's state: while a run yields, a paste, a cut, a clear or a
    // rewrite is refused with the run's message, as the typed keys are held back.
    if (platform::refusedWhileYielding()) return false;
    const std::string why = cellsProblem(cells, edit);
    if (why.empty()) return true;
    platform::msgBox(why, platform::Buttons::OK, platform::Icon::Exclamation,
                     cellRuleTitle_.empty() ? std::string("Invalid value") : cellRuleTitle_);
    return false;
}

// Writes the list as a whole or not at all: cellsTaken judges every cell before the first is
// changed. True means the list was accepted, even when no cell had to change.
bool FlexGrid::writeCells(const std::vector<CellText>& cells, CellEdit edit) {
    if (!cellsTaken(cells, edit)) return false;
    std::vector<CellText> changed;
    for (const CellText& k : cells) {
        if (k.row < 0 || k.col < 0 || k.row >= rowCount() || k.col >= columnCount()) continue;
        // Cells that already hold their text are left out of the list that CellsWritten carries.
        if (TextMatrix(k.row, k.col) == k.text) continue;
        setTextMatrix(k.row, k.col, k.text);
        changed.push_back(k);
    }
    // Sent once, after the last cell is written, so a handler sees the finished block and not one
    // half done.
    if (!changed.empty()) emit CellsWritten(changed);
    return true;
}

void FlexGrid::setRedraw(bool on) {
    setUpdatesEnabled(on);
    if (on) viewport()->update();
}

void FlexGrid::setColWidth(int c, int twips) {
    // A twip is 1/1440 inch, so at 96 pixels to the inch 15 twips make a pixel. The division drops
    // the rest: 1000 twips give 66 pixels.
    if (c >= 0 && c < columnCount()) setColumnWidth(c, twips / 15);
}
// The width at which the text in row 0 shows whole: the text, a margin on both sides and 2 pixels
// more. A text of 40 pixels with a style margin of 2 needs 40 + 2 * 3 + 2 = 48.
int FlexGrid::headerWidth(int c) const {
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QTableWidgetItem* it = item(0, c);
    return QFontMetrics(it ? it->font() : font()).horizontalAdvance(TextMatrix(0, c)) + 2 * margin + 2;
}

// Widens columns whose heading is cut, taking the pixels from the donor column, so the total width
// stays the same. The donor gives only what its own heading can spare, and columns are served from
// the left. A donor of 120 that needs 80 has 40 to give: a column short by 30 gets all of it, and
// the next, short by 25, gets 10.
void FlexGrid::keepHeadersWhole(int donor) {
    if (rowCount() < 1 || donor < 0 || donor >= columnCount()) return;
    int spare = std::max(0, columnWidth(donor) - headerWidth(donor));
    for (int c = 0; c < columnCount() && spare > 0; ++c) {
        if (c == donor || columnWidth(c) <= 2 || isColumnHidden(c)) continue;   // a column the window hides
        const int more = std::min(spare, headerWidth(c) - columnWidth(c));
        if (more <= 0) continue;
        setColumnWidth(c, columnWidth(c) + more);
        setColumnWidth(donor, columnWidth(donor) - more);
        spare -= more;
    }
}

void FlexGrid::setRowHeight(int r, int twips) {
    // The base class is named because this method has the same name and would otherwise call
    // itself.
    if (r >= 0 && r < rowCount()) QTableWidget::setRowHeight(r, twips / 15);
}

void FlexGrid::setColStretch(int c, bool stretch) {
    if (c >= 0 && c < columnCount())
        horizontalHeader()->setSectionResizeMode(c, stretch ? QHeaderView::Stretch : QHeaderView::Fixed);
}

// Counts with the default row height, not the heights set by setRowHeight. Five rows of 20 with a
// frame of 1 need 102 pixels.
int FlexGrid::heightForRows(int rows) const {
    return rows * verticalHeader()->defaultSectionSize() + 2 * frameWidth();
}

void FlexGrid::setColAlignment(int c, Qt::Alignment a) {
    if (c < 0) return;
    if (c >= static_cast<int>(colAlign_.size())) colAlign_.resize(c + 1, 0);
    // Kept for itemAt, which gives the alignment to cells made later; the loop below sets it on
    // the body rows there are now.
    colAlign_[c] = static_cast<int>(a);
    for (int r = fixedRows_; r < rowCount(); ++r) itemAt(r, c)->setTextAlignment(a);
}
void FlexGrid::setCellAlignment(int r, int c, Qt::Alignment a) {
    if (r >= 0 && c >= 0 && r < rowCount() && c < columnCount()) itemAt(r, c)->setTextAlignment(a);
}
void FlexGrid::setCellBackColor(int r, int c, const QColor& color) {
    if (r >= 0 && c >= 0 && r < rowCount() && c < columnCount()) itemAt(r, c)->setBackground(color);
}

long FlexGrid::RowData(int r) const { return r >= 0 && r < (int)rowData_.size() ? rowData_[r] : 0; }
void FlexGrid::setRowData(int r, long v) {
    if (r >= 0 && r < (int)rowData_.size()) rowData_[r] = v;
}

bool FlexGrid::AddItem(int pos) {
    // A pos equal to the row count is allowed and adds the row at the end.
    if (pos < 0 || pos > rowCount()) return false;
    insertRow(pos);
    rowData_.insert(rowData_.begin() + pos, 0);
    styleFixed();
    return true;
}

bool FlexGrid::RemoveItem(int pos) {
    // Fixed rows cannot be removed, nor can the last row below them: with one fixed row, a grid of
    // 2 rows refuses.
    if (pos < fixedRows_ || pos >= rowCount() || rowCount() <= fixedRows_ + 1) return false;
    removeRow(pos);
    rowData_.erase(rowData_.begin() + pos);
    if (row_ >= rowCount()) row_ = rowCount() - 1;
    if (rowSel_ >= rowCount()) rowSel_ = row_;
    return true;
}

// Passes a key on as KeyPress. During the signal replacing_ tells the handler whether a printable
// character (32 to 126) is to take the place of the old text, which holds only for the first key
// in a cell just entered.
void FlexGrid::pressKey(int code) {
    replacing_ = typingReplaces_ && fresh_ && code >= 32 && code <= 126;
    // Enter moves on (the next cell starts fresh); every other key edits this one.
    if (code != 10 && code != 13) fresh_ = false;
    emit KeyPress(code);
    replacing_ = false;
}

// The counterpart of pressKey for text outside ASCII, with the same first-key rule; it is never
// Enter, so fresh_ is always cleared.
void FlexGrid::pressText(const QString& text) {
    replacing_ = typingReplaces_ && fresh_;
    fresh_ = false;
    emit TextTyped(text);
    replacing_ = false;
}

std::vector<std::vector<std::string>> FlexGrid::texts() const {
    std::vector<std::vector<std::string>> t(rowCount(), std::vector<std::string>(columnCount()));
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c) t[r][c] = TextMatrix(r, c).toStdString();
    return t;
}

void FlexGrid::setTexts(const std::vector<std::vector<std::string>>& t) {
    // The number of rows follows t but the number of columns does not: texts past the last column
    // are dropped, and cells that a short row does not reach keep what they held.
    if ((int)t.size() != rowCount()) setRows(static_cast<int>(t.size()));
    for (int r = 0; r < (int)t.size(); ++r)
        for (int c = 0; c < (int)t[r].size() && c < columnCount(); ++c)
            setTextMatrix(r, c, cellText(t[r][c]));
}

void FlexGrid::keyPressEvent(QKeyEvent* e) {
    int code = -1;
    switch (e->key()) {
        case Qt::Key_Backspace: code = 8; break;
        case Qt::Key_Return:
        case Qt::Key_Enter: code = 13; break;
        case Qt::Key_Delete: code = 127; break;
        case Qt::Key_F2:
            // Where typing does not replace, F2 leaves code at -1 and goes to the base class
            // below.
            if (!typingReplaces_) break;
            editInPlace();
            e->accept();
            return;
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Left: case Qt::Key_Right:
            if (e->modifiers() & Qt::ShiftModifier) {
                const int dr = e->key() == Qt::Key_Up ? -1 : e->key() == Qt::Key_Down ? 1 : 0;
                const int dc = e->key() == Qt::Key_Left ? -1 : e->key() == Qt::Key_Right ? 1 : 0;
                // Counted from the far corner and not the current cell, so repeated presses keep
                // growing or shrinking the block. extendTo ignores a step off the grid.
                extendTo(rowSel_ + dr, colSel_ + dc);
                e->accept();
                return;
            }
            QTableWidget::keyPressEvent(e);
            showSelection();
            return;
        case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_PageUp: case Qt::Key_PageDown:
        case Qt::Key_Home: case Qt::Key_End:
            QTableWidget::keyPressEvent(e);
            return;
        default: {
            QString t = e->text();
            if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() <= 126) {
                code = t[0].unicode();
            } else if (!t.isEmpty() &&
                       std::none_of(t.begin(), t.end(), [](QChar c) { return c.unicode() < 32 || c.unicode() == 127; })) {
                // Any character outside ASCII, the invisible ones too (a zero-width space, a soft
                // hyphen, a byte-order mark): the window judges the word it makes, as a file
                // holding it is judged. Only the control codes of shortcuts are no text.
                pressText(t);
                e->accept();
                return;
            }
        }
    }
    if (code >= 0) {
        pressKey(code);
        e->accept();
    } else {
        // Keys with no code of their own end here, among them shortcuts such as Ctrl+C, whose text
        // is a control code below 32.
        QTableWidget::keyPressEvent(e);
    }
}

void FlexGrid::focusOutEvent(QFocusEvent* e) {
    QTableWidget::focusOutEvent(e);
    // A popup such as a menu takes the focus only for a while, so opening one does not count as
    // leaving the grid.
    if (e->reason() != Qt::PopupFocusReason) emit LostFocus();
}
void FlexGrid::focusInEvent(QFocusEvent* e) {
    QTableWidget::focusInEvent(e);
    emit GotFocus();
}
void FlexGrid::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableWidget::mouseDoubleClickEvent(e);
    // Unlike F2, a double click does this whether or not typing replaces the text.
    editInPlace();
    emit DblClick();
}
