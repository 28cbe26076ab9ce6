// chartmath.cpp - curves, captions, divisions and names of the chart window.
#include "properties/chartmath.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/boxnumbers.h"
#include "platform/savenames.h"
#include "platform/vbtext.h"

namespace props {

// Turns rows of numbers (temperature first, then one susceptibility per series) into chart curves,
// and works out their labels, scaling, file names and legend placement. chartRows thins rows,
// graphCurves converts them for one graph kind, and readableView inspects finished curves for a
// better y range. The picture functions depend on one shared order of formats, since the save
// dialog identifies a format by its position. The functions keep no state between calls.
GraphTitles graphTitles(GraphKind k) {
    switch (k) {
    case GraphKind::A:
        return {"Magnetic Susceptibility vs Temperature", "Temperature (K)", "chi (10^-3 emu/mol)", 'A'};
    case GraphKind::B:
        return {"Inverse of Magnetic Susceptibility vs Temperature", "Temperature (K)", "1/chi (mol/emu)", 'B'};
    case GraphKind::C:
    default:
        return {" Magnetic Susceptibility vs Inverse of Temperature", "1/T (10^-3 1/K)", "chi (10^-3 emu/mol)", 'C'};
    }
}

// A heading such as "X(obs)" becomes "chi(obs)", and "1/chi(obs)" for graph B. An empty heading
// stays empty instead of turning into a bare "1/".
std::string seriesName(GraphKind k, const std::string& heading) {
    std::string name = heading;
    if (name.size() > 1 && (name[0] == 'X' || name[0] == 'x') && name[1] == '(') name = "chi" + name.substr(1);
    return k == GraphKind::B && !name.empty() ? "1/" + name : name;
}

// Picks evenly spaced rows and keeps the first and the last: 11 rows cut to 5 give indexes 0, 3,
// 5, 8 and 10, halves rounding up. A limit below 2 returns all rows, which also keeps the divisor
// maxRows - 1 above zero.
std::vector<std::vector<double>> chartRows(const std::vector<std::vector<double>>& rows, int maxRows) {
    const std::size_t n = rows.size();
    if (maxRows < 2 || n <= static_cast<std::size_t>(maxRows)) return rows;
    std::vector<std::vector<double>> r;
    r.reserve(static_cast<std::size_t>(maxRows));
    for (int k = 0; k < maxRows; ++k)
        r.push_back(rows[static_cast<std::size_t>(std::llround(static_cast<double>(k) * (n - 1) / (maxRows - 1)))]);
    return r;
}

std::vector<Curve> graphCurves(GraphKind k, const std::vector<std::vector<double>>& rows, int nseries) {
    std::vector<Curve> c(nseries > 0 ? nseries : 0);
    // Rows may be shorter than the series count; a missing cell reads as 0, which graph B then
    // skips and graph A draws as a zero.
    auto val = [&](const std::vector<double>& r, int j) { return j < static_cast<int>(r.size()) ? r[j] : 0.0; };
    const int n = static_cast<int>(rows.size());
    for (int jj = 0; jj < n; ++jj) {
        // Graph C walks the rows backwards, so that rows of rising temperature give rising 1/T.
        const std::vector<double>& r = k == GraphKind::C ? rows[n - 1 - jj] : rows[jj];
        const double t = val(r, 0);
        for (int s = 1; s <= nseries; ++s) {
            const double chi = val(r, s);
            switch (k) {
            case GraphKind::A: c[s - 1].push_back({t, chi * 1000}); break;
            case GraphKind::B:
                if (chi != 0) c[s - 1].push_back({t, 1 / chi});
                break;
            case GraphKind::C:
                // Leaving out temperatures below 1 keeps x at 1000 or less and avoids a division
                // by zero.
                if (t >= 1) c[s - 1].push_back({1000 / t, chi * 1000});
                break;
            }
        }
    }
    return c;
}

// Offers a y range fitted to the points from a hundredth of the highest temperature upwards, for
// when a steep rise at low temperature would flatten the rest. With data up to 300 K, the fit
// starts at the first point at or above 3 K. The x range still covers all finite points.
std::optional<ReadableView> readableView(GraphKind k, const std::vector<Curve>& curves, bool yLog) {
    if (k != GraphKind::A || yLog) return std::nullopt;
    double tmax = -std::numeric_limits<double>::infinity();
    for (const Curve& c : curves)
        for (const auto& [t, y] : c)
            if (std::isfinite(t) && std::isfinite(y)) tmax = std::max(tmax, t);
    if (!(tmax > 0)) return std::nullopt;
    double from = std::numeric_limits<double>::infinity();
    for (const Curve& c : curves)
        for (const auto& [t, y] : c)
            if (std::isfinite(y) && t >= tmax / 100) from = std::min(from, t);
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, allLo = lo, allHi = -lo, below = -lo;
    double xlo = lo, xhi = -lo;
    for (const Curve& c : curves)
        for (const auto& [t, y] : c) {
            if (!std::isfinite(t) || !std::isfinite(y)) continue;
            allLo = std::min(allLo, y);
            allHi = std::max(allHi, y);
            xlo = std::min(xlo, t);
            xhi = std::max(xhi, t);
            if (t >= from) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
            } else {
                below = std::max(below, std::fabs(y));
            }
        }
    // The first test fails when no finite point lies in the fitted part, the second when all
    // values are equal.
    if (!(hi >= lo) || !(allHi > allLo)) return std::nullopt;
    const double span = std::max(hi - lo, 1e-300);
    // The fitted view is worth offering only if the full y range is at least ten times that of the
    // upper part.
    if (allHi - allLo < 10 * span) return std::nullopt;
    ReadableView v;
    v.xlo = xlo;
    v.xhi = xhi;
    v.ylo = lo;
    v.yhi = hi;
    v.fromT = from;
    v.note = "y axis fitted to T from " + vb::CStr(from) + " K; below, chi rises to " + vb::Format(allHi, "0.0E+00");
    return v;
}

// Paths over 200 characters shrink to 95: the first 45, a five-character gap mark and the last 45.
std::string chartCaption(const std::string& path) {
    if (path.size() <= 200) return path;
    return path.substr(0, 45) + " ... " + path.substr(path.size() - 45);
}

// Uses the leading digit of the range as the number of divisions, raised when too small: 700 gives
// 7, 300 gives 3 and so 6, 150 gives 1 and so 5. A range that is not positive starts from
// `current` instead, and a log scale ends at 5 whatever came before.
int axisDivisions(double r, int current, bool logScale) {
    int d = current;
    if (r > 0) {
        const int k = static_cast<int>(std::floor(std::log(r) / std::log(10.0)));
        d = static_cast<int>(std::floor(r / std::pow(10.0, k)));
    }
    if (d <= 2) d = 5;
    if (d <= 4) d *= 2;
    if (logScale) d = 5;
    return d;
}

std::string chartSaveName(const std::string& base, const std::string& kind) {
    if (base.empty()) return base;
    // A picture's own name keeps its stem and an extension of the dialog's filters.
    for (const char* ext : {".png", ".svg", ".pdf", ".bmp"})
        if (platform::hasExtension(base, ext)) return base;
    for (const char* ext : {".jpg", ".jpeg"})
        if (platform::hasExtension(base, ext)) return platform::derivedFileName(base, "", {}, ".png");
    // A table or parameter file: the file name says what the picture shows, the name with the
    // susceptibility marker, then the graph drawn.
    std::string name = platform::derivedFileName(base, "", {"_eng", "_par"}, "");
    // The marker is added only if the stem lacks it, so "fe_Chi" with kind "B" gives
    // "fe_Chi_inverse_vs_T.png". An unknown kind adds no graph part.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, "_Chi") != 0) name += "_Chi";
    const char* graph = kind == "A" ? "_vs_T" : kind == "B" ? "_inverse_vs_T" : kind == "C" ? "_vs_inverse_T" : "";
    return name + graph + ".png";
}

// Returns a 1-based filter position, so this list must keep the order of kPictures. A name with
// none of these extensions gets 1, the PNG entry.
int pictureFilterShowing(const std::string& name) {
    int i = 1;
    for (const char* ext : {".png", ".svg", ".pdf", ".bmp"}) {
        if (platform::hasExtension(name, ext)) return i;
        ++i;
    }
    return 1;
}

namespace {
struct PictureKind {
    PictureFormat format;
    const char* ext;
    const char* caption;
};
// The order matters: pictureFilter lists the entries in it, and pictureFormat indexes them by the
// chosen filter.
constexpr PictureKind kPictures[] = {{PictureFormat::Png, ".png", "PNG image"},
                                     {PictureFormat::Svg, ".svg", "SVG drawing"},
                                     {PictureFormat::Pdf, ".pdf", "PDF document"},
                                     {PictureFormat::Bmp, ".bmp", "Bitmap image"}};
}  // namespace

std::string pictureFilter() {
    std::string f;
    for (const PictureKind& k : kPictures) f += std::string(k.caption) + " (*" + k.ext + ")|*" + k.ext + "|";
    return f + "All files|*.*";
}

// An extension already in the name wins over the chosen filter; otherwise the filter's extension
// is appended to the caller's string. "plot" with filter 3 becomes "plot.pdf", and "plot.txt" with
// filter 1 becomes "plot.txt.png". An index outside 1 to 4, such as that of "All files", means
// PNG.
PictureFormat pictureFormat(std::string& name, int filterIndex) {
    const std::string l = vb::LCase(name);
    for (const PictureKind& k : kPictures) {
        const std::size_t e = std::string(k.ext).size();
        // The length test must come first, as the unsigned subtraction would wrap for a name
        // shorter than the extension.
        if (l.size() >= e && l.compare(l.size() - e, e, k.ext) == 0) return k.format;
    }
    const PictureKind& k = filterIndex >= 1 && filterIndex <= 4 ? kPictures[filterIndex - 1] : kPictures[0];
    name += k.ext;
    return k.format;
}

int legendPosition(const std::string& entry) {
    std::string e = vb::Trim(entry);
    const auto n = core::boxNumber(e);
    if (!n) return -1;
    // Rounding precedes the range check, so 8.5 rounds to the even 8 and is accepted, while 8.6
    // becomes 9 and gives -1.
    double v = vb::roundHalfEven(*n);
    if (v < 0 || v > 8) return -1;
    return static_cast<int>(v);
}

// Code 1 and codes outside 0 to 8, including the -1 of legendPosition, fall to the default, top
// centre.
LegendPlace legendPlace(int code) {
    switch (code) {
    case 0: return {LegendSide::Top, LegendAlong::Start};
    case 2: return {LegendSide::Top, LegendAlong::End};
    case 3: return {LegendSide::Left, LegendAlong::Centre};
    case 4: return {LegendSide::Right, LegendAlong::Centre};
    case 5: return {LegendSide::Bottom, LegendAlong::Start};
    case 6: return {LegendSide::Bottom, LegendAlong::Centre};
    case 7: return {LegendSide::Bottom, LegendAlong::End};
    case 8: return {LegendSide::Bottom, LegendAlong::Kept};
    default: return {LegendSide::Top, LegendAlong::Centre};
    }
}

// For a plot from 100 to 500 and a legend 100 wide, room is 300: centre gives 250 and end gives
// 400. A legend wider than the plot starts at the left edge and overhangs on the right. A kept
// position is returned unclamped.
double legendLeft(LegendAlong along, double plotLeft, double plotRight, double width, double kept) {
    const double room = plotRight - plotLeft - width;
    switch (along) {
    case LegendAlong::Start: return plotLeft;
    case LegendAlong::End: return room > 0 ? plotRight - width : plotLeft;
    case LegendAlong::Kept: return kept;
    case LegendAlong::Centre:
    default: return room > 0 ? plotLeft + room / 2 : plotLeft;
    }
}

}  // namespace props
