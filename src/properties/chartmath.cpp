// chartmath.cpp - curves, captions, divisions and names of the chart window.
#include "properties/chartmath.h"

#include <cmath>

#include "platform/vbtext.h"

namespace props {

GraphTitles graphTitles(GraphKind k) {
    switch (k) {
    case GraphKind::A:
        return {"Magnetic Susceptibility vs Temperature", "Temperature (K)", "Magnetic Susceptibility *1000 (emu/mol)",
                'A'};
    case GraphKind::B:
        return {"Inverse of Magnetic Susceptibility vs Temperature", "Temperature (K)",
                "Inverse of Magnetic Susceptibility (mol/emu)", 'B'};
    case GraphKind::C:
    default:
        return {" Magnetic Susceptibility vs Inverse of Temperature", "Inverse of Temperature *1000 (1/K)",
                "Magnetic Susceptibility *1000 (emu/mol)", 'C'};
    }
}

std::vector<Curve> graphCurves(GraphKind k, const std::vector<std::vector<double>>& rows, int nseries) {
    std::vector<Curve> c(nseries > 0 ? nseries : 0);
    auto val = [&](const std::vector<double>& r, int j) { return j < static_cast<int>(r.size()) ? r[j] : 0.0; };
    const int n = static_cast<int>(rows.size());
    for (int jj = 0; jj < n; ++jj) {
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
                if (t >= 1) c[s - 1].push_back({1000 / t, chi * 1000});
                break;
            }
        }
    }
    return c;
}

std::string chartCaption(const std::string& path) {
    if (path.size() <= 200) return path;
    return path.substr(0, 45) + " ... " + path.substr(path.size() - 45);
}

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
    std::string r = base;
    const std::pair<const char*, std::string> steps[] = {{".par", kind + ".bmp"}, {"_eng", "_Chi"},
                                                         {"_par", "_Chi"},        {".txt", kind + ".bmp"},
                                                         {".xlsx", kind + ".bmp"}, {".xls", kind + ".bmp"}};
    for (const auto& [pat, by] : steps) {
        std::size_t p = r.find(pat);
        if (p != std::string::npos) r.replace(p, std::string(pat).size(), by);
    }
    return r;
}

int legendPosition(const std::string& entry) {
    std::string e = vb::Trim(entry);
    if (e.empty() || !vb::IsNumeric(e)) return -1;
    double v = vb::roundHalfEven(vb::Val(e));
    if (v < 0 || v > 8) return -1;
    return static_cast<int>(v);
}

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
