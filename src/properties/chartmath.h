// chartmath.h - what the chart window draws from a stored susceptibility table: the curves of
// the three graph kinds, the window caption, axis divisions and the proposed picture name.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace props {

// Graph kinds: A chi against T, B 1/chi against T, C chi against 1/T (chi drawn in 10^-3 emu/mol,
// 1/T in 10^-3 1/K).
enum class GraphKind { A, B, C };
struct GraphTitles {
    std::string chart, x, y;
    char letter;
};
GraphTitles graphTitles(GraphKind k);
// The legend entry of a series from its column heading: "X(...)" of the table names chi, so
// "chi(...)"; on the 1/chi graph "1/" before it.
std::string seriesName(GraphKind k, const std::string& heading);

// The rows a chart draws of a table: all of them up to `maxRows`, else `maxRows` rows evenly
// spread over the table, its first and last row among them.
constexpr int kMaxChartRows = 2000;
std::vector<std::vector<double>> chartRows(const std::vector<std::vector<double>>& rows, int maxRows = kMaxChartRows);

// The curves of a table (rows: [0] T, [1..m] series). Points that are undefined (1/chi at chi = 0,
// kind C rows below 1 K) are left out; kind C runs from the last row to the first.
using Curve = std::vector<std::pair<double, double>>;
std::vector<Curve> graphCurves(GraphKind k, const std::vector<std::vector<double>>& rows, int nseries);

// The part of a chart of chi against T (kind A) that its autoscaled axes show when the lowest
// temperatures dwarf the rest (a Curie term at 0.001 K reaches 10^5 times its 300 K value): the
// y axis then fits the points from `fromT` up, the lowest temperature of the curves at or above
// a hundredth of the highest, and `note` says so on the chart. None for the other kinds (1/chi
// and chi against 1/T grow no faster than linearly), on a logarithmic y axis, or when the points
// below `fromT` stretch the y range less than tenfold.
struct ReadableView {
    double xlo = 0, xhi = 0, ylo = 0, yhi = 0;
    double fromT = 0;
    std::string note;
};
std::optional<ReadableView> readableView(GraphKind k, const std::vector<Curve>& curves, bool yLog);

// The caption of a chart of a source path: the path up to 200 characters, else its first 45,
// " ... " and its last 45.
std::string chartCaption(const std::string& path);

// Major divisions of an axis for the range r (> 0): the leading digit of r, 1 and 2 giving 5,
// 3 and 4 doubled; 5 on a logarithmic axis. `current` stands when r is not above 0.
int axisDivisions(double r, int current, bool logScale);

// The picture name proposed for a base name (a table, or a parameter file) and the chart kind
// letter (empty for none): the base's folder and stem without an "_eng" or "_par" marker at its
// end, "_Chi" (unless the stem ends in it), the graph ("_vs_T", "_inverse_vs_T",
// "_vs_inverse_T") and ".png". A picture's own name is proposed as it is when the dialog offers
// its format (PNG, SVG, PDF, BMP), else with ".png".
std::string chartSaveName(const std::string& base, const std::string& kind);
// The filter of the picture dialog (counted from 1) that shows `name`'s format; 1 for PNG.
int pictureFilterShowing(const std::string& name);

// The picture formats of the chart's Save, in the order of the dialog's filters.
enum class PictureFormat { Png, Svg, Pdf, Bmp };
// The dialog's filter list ("PNG image (*.png)|*.png|...|All files|*.*").
std::string pictureFilter();
// The format of a chosen name: its extension when it is one of the four (any letter case), else
// the format of the chosen filter (1-based; PNG for any other); `name` then gets that extension.
PictureFormat pictureFormat(std::string& name, int filterIndex);

// Legend position code from an entry (rounded half to even); -1 when the entry is no number or
// no code (outside 0..8).
int legendPosition(const std::string& entry);

// Where the legend of a position code stands. The plot area leaves a band on one side of the
// chart (the top row for codes 0-2, left 3, right 4, the bottom row for 5-8); within the band of
// a row the legend sits at its start (left), centred, or at its end (right). Custom (8) keeps the
// place the legend has, in the bottom row's layout.
enum class LegendSide { Top, Left, Right, Bottom };
enum class LegendAlong { Start, Centre, End, Kept };
struct LegendPlace {
    LegendSide side = LegendSide::Top;
    LegendAlong along = LegendAlong::Centre;
    bool operator==(const LegendPlace&) const = default;
};
LegendPlace legendPlace(int code);
// The left edge of a legend `width` wide in its row over the plot area [plotLeft, plotRight];
// `kept` is its present left edge (Custom). A legend wider than the plot area starts at it.
double legendLeft(LegendAlong along, double plotLeft, double plotRight, double width, double kept);

}  // namespace props
