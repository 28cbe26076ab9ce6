// gridview.h - what the refresh and the matching procedures need of one grid of the
// fitting window: cell texts, fore and back colours, the row data word. The window's
// table model provides it; PlainGrid is a self-contained one (tests, scratch copies).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vbtext.h"

namespace fitting {

// A colour as the grids store it: red + 256 x green + 65536 x blue.
using Rgb = std::uint32_t;
constexpr Rgb rgb(int r, int g, int b) { return Rgb(r) + 256u * Rgb(g) + 65536u * Rgb(b); }
constexpr Rgb kBlack = rgb(0, 0, 0);
constexpr Rgb kBlue = rgb(0, 0, 255);
constexpr Rgb kRed = rgb(255, 0, 0);
constexpr Rgb kGrey = rgb(128, 128, 128);
constexpr Rgb kLabelBack = rgb(238, 238, 238);

class GridView {
public:
    virtual ~GridView() = default;
    virtual int rows() const = 0;  // header row 0 included
    virtual void setRows(int n) = 0;
    virtual std::string text(int row, int col) const = 0;
    // The text of a cell read as a number: its leading number (0 when it does not begin with
    // one), and whether it is a number whole. A table that keeps what its texts read as says so
    // without reading them again.
    virtual double textValue(int row, int col) const { return vb::Val(text(row, col)); }
    virtual bool textIsNumber(int row, int col) const { return vb::IsNumeric(text(row, col)); }
    virtual void setText(int row, int col, const std::string& s) = 0;
    virtual Rgb foreColor(int row, int col) const = 0;
    virtual void setForeColor(int row, int col, Rgb c) = 0;
    virtual void setBackColor(int row, int col, Rgb c) = 0;
    virtual std::int32_t rowData(int row) const = 0;
    virtual void setRowData(int row, std::int32_t v) = 0;
};

// Columns of the energy-level table.
namespace ecol {
constexpr int Label = 0, Obs = 1, Error = 2, State = 3, Calc = 4, Term = 5, J = 6, IR = 7, Deg = 8,
              Diff = 9, FitErr = 10;
constexpr int Count = 11;
}  // namespace ecol

// Columns of the g-factor table.
namespace gcol {
constexpr int Label = 0, Obs = 1, Error = 2, State = 3, Calc = 4, Term = 5, J = 6, IR = 7, Deg = 8,
              Diff = 9;
constexpr int Count = 10;
}  // namespace gcol

// Columns of the parameter table.
namespace pcol {
constexpr int Name = 0, Opt = 1, Initial = 2, Previous = 3, Final = 4, Error = 5;
}  // namespace pcol

class PlainGrid : public GridView {
public:
    explicit PlainGrid(int cols, int rows = 1) : cols_(cols) { setRows(rows); }
    int rows() const override { return static_cast<int>(cells_.size()); }
    void setRows(int n) override {
        cells_.resize(n, std::vector<Cell>(static_cast<std::size_t>(cols_)));
        data_.resize(n, 0);
        back_.resize(n, std::vector<Rgb>(static_cast<std::size_t>(cols_), 0xFFFFFFu));
    }
    std::string text(int r, int c) const override { return at(r, c).text; }
    void setText(int r, int c, const std::string& s) override { at(r, c).text = s; }
    Rgb foreColor(int r, int c) const override { return at(r, c).fore; }
    void setForeColor(int r, int c, Rgb v) override { at(r, c).fore = v; }
    void setBackColor(int r, int c, Rgb v) override { back_.at(r).at(c) = v; }
    Rgb backColor(int r, int c) const { return back_.at(r).at(c); }
    std::int32_t rowData(int r) const override { return data_.at(r); }
    void setRowData(int r, std::int32_t v) override { data_.at(r) = v; }
    int cols() const { return cols_; }

private:
    struct Cell {
        std::string text;
        Rgb fore = kBlack;
    };
    Cell& at(int r, int c) { return cells_.at(r).at(c); }
    const Cell& at(int r, int c) const { return cells_.at(r).at(c); }
    int cols_;
    std::vector<std::vector<Cell>> cells_;
    std::vector<std::vector<Rgb>> back_;
    std::vector<std::int32_t> data_;
};

}  // namespace fitting
