// chartmath.h - what the chart window draws from a stored susceptibility table: the curves of
// the three graph kinds, the window caption, axis divisions and the proposed picture name.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace props {

// Graph kinds: A chi*1000 against T, B 1/chi against T, C chi*1000 against 1000/T.
enum class GraphKind { A, B, C };
struct GraphTitles {
    std::string chart, x, y;
    char letter;
};
GraphTitles graphTitles(GraphKind k);

// The curves of a table (rows: [0] T, [1..m] series). Points that are undefined (1/chi at chi = 0,
// kind C rows below 1 K) are left out; kind C runs from the last row to the first.
using Curve = std::vector<std::pair<double, double>>;
std::vector<Curve> graphCurves(GraphKind k, const std::vector<std::vector<double>>& rows, int nseries);

// The caption of a chart of a source path: the path up to 200 characters, else its first 45,
// " ... " and its last 45.
std::string chartCaption(const std::string& path);

// Major divisions of an axis for the range r (> 0): the leading digit of r, 1 and 2 giving 5,
// 3 and 4 doubled; 5 on a logarithmic axis. `current` stands when r is not above 0.
int axisDivisions(double r, int current, bool logScale);

// The picture name proposed for a base name and the chart kind letter (empty for none).
std::string chartSaveName(const std::string& base, const std::string& kind);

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
