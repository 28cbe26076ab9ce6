// fitrows.h - the rows of one table of the fitting window as a value: each cell's text, the
// full double behind it when code wrote a number, its colours and bold; each row's data word
// (the status word of an energy row) and its hidden switch. A FitSet keeps its observed levels
// and g-factors so; the window's tables (FitTable) show them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Colours as the grids keep them: red in the low byte, then green, then blue.
using FitColor = std::uint32_t;
constexpr FitColor fitRGB(int r, int g, int b) {
    return static_cast<FitColor>((r & 255) | ((g & 255) << 8) | ((b & 255) << 16));
}
constexpr FitColor kFitBlack = fitRGB(0, 0, 0);
constexpr FitColor kFitWhite = fitRGB(255, 255, 255);
constexpr FitColor kFitRed = fitRGB(255, 0, 0);
constexpr FitColor kFitBlue = fitRGB(0, 0, 255);
constexpr FitColor kFitGrey = fitRGB(128, 128, 128);
constexpr FitColor kFitLightGrey = fitRGB(238, 238, 238);
constexpr FitColor kFitCurrentCell = fitRGB(255, 255, 228);

// One cell: its text and, when code wrote a number, the full double behind the text. The
// text is read as a number once, when it is written: whether it is one whole (blanks around
// allowed) and its leading number (0 when it does not begin with one), as the windows read
// a cell's text. `matched`: a matching wrote the text (AutoMatch, Adopt, the ultimate fit's
// matching, the Return of differential evolution); any other write (typing, loading a
// file, a value put back as the user gave it) clears it. `given`: the text the user gave that
// a matching wrote over (empty: none).
struct FitCell {
    std::string text;
    std::optional<double> value;
    FitColor fore = kFitBlack;
    FitColor back = kFitWhite;
    bool bold = false;
    bool textIsNumber = false;
    double textValue = 0.0;
    bool matched = false;
    std::string given;

    void setText(std::string t);
};

// A change counter. Assigning one moves it past both counts, so that whatever was assigned
// counts as a change.
struct ChangeCount {
    std::uint64_t n = 0;
    ChangeCount() = default;
    ChangeCount(const ChangeCount&) = default;
    ChangeCount& operator=(const ChangeCount& o) {
        n = (n > o.n ? n : o.n) + 1;
        return *this;
    }
};

// Rows addressed by (row, col) from 0, the header row included. Reading outside them gives
// nothing; writing outside them is ignored (false), so a bad index never reaches another cell.
class FitRows {
public:
    FitRows() = default;
    FitRows(int rows, int cols) {
        setCols(cols);
        setRows(rows);
    }

    int rows() const { return static_cast<int>(cells_.size()); }
    int cols() const { return cols_; }
    // Changing the size keeps the cells that stay inside it; new cells are empty.
    void setRows(int n);
    void setCols(int n);
    bool inside(int r, int c) const { return r >= 0 && r < rows() && c >= 0 && c < cols_; }

    const FitCell* cell(int r, int c) const { return inside(r, c) ? &cells_[r][c] : nullptr; }
    // A cell to change (nullptr outside the rows); the caller counts the change with touch().
    FitCell* cell(int r, int c) { return inside(r, c) ? &cells_[r][c] : nullptr; }

    long rowData(int r) const;
    bool setRowData(int r, long v);
    bool rowHidden(int r) const;
    bool setRowHidden(int r, bool hidden);

    // Inserts an empty row before `pos` (pos = rows() appends); removes row `pos`.
    bool insertRow(int pos);
    bool removeRow(int pos);
    // Empties every cell of the rows from `fromRow` on (texts, values, colours, data).
    void clearRows(int fromRow);

    // Counts every change, so that a view can tell whether it must show the rows again.
    std::uint64_t revision() const { return revision_.n; }
    void touch() { ++revision_.n; }

private:
    std::vector<std::vector<FitCell>> cells_;
    std::vector<long> rowData_;
    std::vector<char> rowHidden_;
    int cols_ = 0;
    ChangeCount revision_;
};
