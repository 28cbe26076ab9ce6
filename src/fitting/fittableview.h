// fittableview.h - a FitTable seen through GridView, so that the refresh and the matching
// work on the window's own tables (colours agree: red + 256 green + 65536 blue).
#pragma once

#include "fitting/fittable.h"
#include "fitting/gridview.h"

namespace fitting {

// A view for a matching (`matching` true) marks every cell it writes as the matching's.
class FitTableView : public GridView {
public:
    explicit FitTableView(FitTable& t, bool matching = false) : t_(t), matching_(matching) {}
    int rows() const override { return t_.rows(); }
    void setRows(int n) override { t_.setRows(n); }
    std::string text(int r, int c) const override { return t_.text(r, c); }
    double textValue(int r, int c) const override { return t_.textValue(r, c); }
    bool textIsNumber(int r, int c) const override { return t_.textIsNumber(r, c); }
    void setText(int r, int c, const std::string& s) override {
        if (t_.text(r, c) == s && !t_.value(r, c)) return;
        if (matching_) t_.setMatchedText(r, c, s);
        else t_.setText(r, c, s);
    }
    Rgb foreColor(int r, int c) const override { return t_.fore(r, c); }
    void setForeColor(int r, int c, Rgb v) override { t_.setFore(r, c, v); }
    void setBackColor(int r, int c, Rgb v) override { t_.setBack(r, c, v); }
    std::int32_t rowData(int r) const override { return static_cast<std::int32_t>(t_.rowData(r)); }
    void setRowData(int r, std::int32_t v) override { t_.setRowData(r, v); }
    FitTable& table() { return t_; }

private:
    FitTable& t_;
    bool matching_ = false;
};

}  // namespace fitting
