// flexgrid.h - a text grid over QTableWidget in the manner the windows use it: every cell,
// the fixed header row and column included, addressed by TextMatrix(row, col); Rows/Cols,
// FixedRows/FixedCols, the current cell Row/Col, column widths in twips (15 per pixel), RowData,
// and the EnterCell / LeaveCell / KeyPress events (character codes 8, 10, 13, 32..126, 127);
// every other character typed (a minus sign U+2212, a no-break space, fullwidth digits, a
// zero-width space or a soft hyphen) comes as TextTyped, so that the cells judge the word it makes.
#pragma once

#include <QString>
#include <QTableWidget>
#include <functional>
#include <string>
#include <vector>

// The text of a cell held as UTF-8 bytes, every character kept: QString::fromStdString drops a
// byte-order mark at the start, which a cell typed or loaded with one must keep to be judged.
inline QString cellText(const std::string& utf8) {
    return QString::fromStdString("x" + utf8).mid(1);
}

class FlexGrid : public QTableWidget {
    Q_OBJECT
public:
    explicit FlexGrid(QWidget* parent = nullptr);

    QString TextMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString& text);

    int Rows() const { return rowCount(); }
    void setRows(int n);
    int Cols() const { return columnCount(); }
    void setCols(int n);
    int FixedRows() const { return fixedRows_; }
    void setFixedRows(int n);
    int FixedCols() const { return fixedCols_; }
    void setFixedCols(int n);

    // The current cell. Setting it from code fires LeaveCell (old cell) and EnterCell (new).
    int Row() const { return row_; }
    int Col() const { return col_; }
    void setRow(int r);
    void setCol(int c);
    void setCurrent(int r, int c);

    // The far corner of the selected block (the current cell is the other corner). Setting
    // Row or Col makes the current cell the whole selection; setting RowSel or ColSel then
    // stretches the block from it. A block the user drags or extends with Shift follows too.
    int RowSel() const { return rowSel_; }
    int ColSel() const { return colSel_; }
    void setRowSel(int r);
    void setColSel(int c);
    // The block text of the selection: cells separated by a tab, rows by a carriage return
    // alone, nothing after the last cell.
    QString Clip() const;
    // Writes block text into the selection from its top-left cell: a tab moves one column
    // on, a carriage return to the block's first column of the next row. A field that falls
    // outside the block (or the grid) refuses the whole paste, as a line of the grid's file with
    // a word too many is refused (a box says which; an empty field there is no word); the grid
    // never grows. With `keepFixed` a field that lands on a fixed cell is left out. The fields
    // are written as writeCells writes them: all, or none when the cell rule refuses one (false).
    bool setClip(const QString& text, bool keepFixed = false);

    // The commands that change cells other than by typing, as a refusal names them: a paste,
    // Cut, Clear, and the rewrites of a cell's text (the bracket and blank commands, an entry
    // cut off, a value given in a box).
    enum class CellEdit { Paste, Cut, Clear, Rewrite };

    // The rule a text typed or pasted into cell (row, col) is judged by, the rule of the same
    // column of the grid's file: why the text is refused, "" when the cell takes it. A grid
    // without a rule takes any text. `title` heads the box that says why.
    using CellRule = std::function<std::string(int row, int col, const QString& text)>;
    void setCellRule(CellRule rule, std::string title);
    bool hasCellRule() const { return static_cast<bool>(cellRule_); }
    const std::string& cellRuleTitle() const { return cellRuleTitle_; }
    // Why `text` may not stand in cell (row, col): "" without a rule, for a cell outside the
    // grid and for a text the cell holds already (as a typed cell left unchanged is not judged).
    std::string cellProblem(int row, int col, const QString& text) const;
    // A text for a cell, as a paste brings it.
    struct CellText {
        int row = 0, col = 0;
        QString text;
    };
    // The cells block text gives from (r0, c0) within the block to (r1, c1), as setClip takes
    // them: nothing, and `problem` naming the row and the word, when a field falls outside it
    // ("Row 1 (B20): \"7\" is a word too many (the row ends at column \"Im\"). Nothing is pasted.").
    // The one reading of a paste, for every grid's Paste.
    std::vector<CellText> blockCells(const QString& text, int r0, int c0, int r1, int c1, bool keepFixed,
                                     std::string& problem) const;
    // A cell as a refusal names it: its row counted from the first below the fixed rows, with
    // the label of column 0 where the grid has fixed columns, and its column's header (its
    // number where the grid has none): "Row 3 (B20), column \"Opt.\"".
    std::string cellName(int row, int col) const;
    // A column as a refusal names it: its header in quotes, or its number where it has none.
    std::string columnName(int col) const;
    // "Nothing is pasted.", "Nothing is cut.", ... for the edit.
    static std::string nothingDoneText(CellEdit edit);
    // Why the cells cannot be written, "" when they can: the first one the rule refuses, named
    // by cellName and the rule's words, and that nothing was done ("Nothing is pasted.",
    // "... cut.", "... cleared.", "... changed."). Nothing is written. An emptied cell is judged
    // as an empty cell typed is.
    std::string cellsProblem(const std::vector<CellText>& cells, CellEdit edit = CellEdit::Paste) const;
    // True when every cell is taken; otherwise a box (the rule's title) says which cell was
    // refused and why, and false. While a run yields every command is refused (the run's message). Nothing is written (a command that writes the cells its own
    // way, a window's table first, judges them here).
    bool cellsTaken(const std::vector<CellText>& cells, CellEdit edit = CellEdit::Paste) const;
    // The one judged write of cells that every command changing cells other than typing runs:
    // writes the cells when every one is taken, otherwise none (cellsTaken's box) and false.
    // When a cell's text changed, CellsWritten follows, on which the window marks itself edited
    // as typing does and takes the cells into its own tables.
    bool writeCells(const std::vector<CellText>& cells, CellEdit edit = CellEdit::Paste);
    // The painting switch (off while a block is written).
    bool Redraw() const { return updatesEnabled(); }
    void setRedraw(bool on);
    // The text of the current cell.
    QString Text() const { return TextMatrix(row_, col_); }
    void setText(const QString& t) { setTextMatrix(row_, col_, t); }
    bool isFixedCell(int r, int c) const { return r < fixedRows_ || c < fixedCols_; }

    // Widths in twips (1 pixel = 15 twips).
    int ColWidth(int c) const { return columnWidth(c) * 15; }
    void setColWidth(int c, int twips);
    int RowHeight(int r) const { return rowHeight(r) * 15; }
    void setRowHeight(int r, int twips);
    int WidthTwips() const { return width() * 15; }
    int HeightTwips() const { return height() * 15; }

    // No shown column narrower than its header text (row 0): what a header lacks is taken from
    // column `donor`, which keeps its own header whole, so that the grid keeps its width.
    void keepHeadersWhole(int donor);
    // The width in pixels that shows the header text of column c whole.
    int headerWidth(int c) const;

    // Alignment of a whole column (the fixed cells keep theirs).
    // Column c takes its share of the spare width (true) or keeps its own width (false).
    void setColStretch(int c, bool stretch);
    // Height showing `rows` rows exactly (frame included), in pixels.
    int heightForRows(int rows) const;
    void setColAlignment(int c, Qt::Alignment a);
    void setCellAlignment(int r, int c, Qt::Alignment a);
    void setCellBackColor(int r, int c, const QColor& color);

    long RowData(int r) const;
    void setRowData(int r, long v);

    // Inserts an empty row at `pos`; removes row `pos` (the fixed rows and the last
    // parameter row cannot be removed: returns false).
    bool AddItem(int pos);
    bool RemoveItem(int pos);

    // The key of character code `code` as typed into the grid (tests and the key handler).
    void pressKey(int code);
    // Characters outside ASCII as typed into the grid (no control codes): TextTyped with them.
    void pressText(const QString& text);
    // With typing replacing (off unless switched on), the first character typed into a cell
    // just made current starts its text anew, as in a spreadsheet; F2 or a double click edits
    // the text in place, so that characters are added to it. While KeyPress reports such a
    // first character, replacingCell() is true: the owner empties the cell before adding it.
    void setTypingReplaces(bool on) { typingReplaces_ = on; }
    bool typingReplaces() const { return typingReplaces_; }
    bool replacingCell() const { return replacing_; }
    // F2: the current cell's text is edited in place.
    void editInPlace() { fresh_ = false; }

    // The rows as texts [row][col], and back (the grid takes the table's size).
    std::vector<std::vector<std::string>> texts() const;
    void setTexts(const std::vector<std::vector<std::string>>& t);

signals:
    void EnterCell();
    void LeaveCell();
    void KeyPress(int code);
    void TextTyped(const QString& text);
    void DblClick();
    void LostFocus();
    void GotFocus();
    // Cells were changed by writeCells (a paste, Cut, Clear or a rewrite), those whose text
    // changed: what typing into them does to the window (its edited mark, its own tables) is due.
    void CellsWritten(const std::vector<FlexGrid::CellText>& cells);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    QTableWidgetItem* itemAt(int r, int c);
    void styleFixed();
    int fixedRows_ = 1, fixedCols_ = 1;
    int row_ = 0, col_ = 0;
    int rowSel_ = 0, colSel_ = 0;
    bool selecting_ = false;
    void showSelection();
    void extendTo(int r, int c);
    bool moving_ = false;
    bool typingReplaces_ = false;
    bool fresh_ = true;       // no key yet in the current cell
    bool replacing_ = false;  // the key being reported starts the cell's text anew
    std::vector<long> rowData_;
    std::vector<int> colAlign_;
    CellRule cellRule_;
    std::string cellRuleTitle_;   // alignment of the non-fixed cells by column (0: right)
};
