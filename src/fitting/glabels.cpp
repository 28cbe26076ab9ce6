// glabels.cpp - g value of a state label and g differences.
#include "fitting/glabels.h"

#include <cmath>

#include "states/states_shared.h"

namespace fitting {

std::string gStatePart(const std::string& label) {
    const std::string L = vb::RTrim(label);
    const auto p = L.find_first_of("xyzXYZ");
    return p == std::string::npos ? L : L.substr(0, p);
}

double gValueOfLabel(const CalcRun& crun, const std::string& label) {
    std::string s = vb::LCase(label);
    char axis = 0;
    long axisPos = 0;
    for (char a : {'x', 'y', 'z'}) {
        std::size_t p = s.find(a);
        if (p != std::string::npos && p >= 1) {
            axis = a;
            axisPos = static_cast<long>(p) + 1;
        }
    }
    if (!axis) return 0.0;
    std::string num = s.substr(0, static_cast<std::size_t>(axisPos - 1));
    if (!vb::IsNumeric(num)) return 0.0;
    double v = vb::Val(num);
    if (v < -32768.5 || v > 32767.5) return 0.0;
    long n = vb::CInt(v);
    if (n < 1 || n > crun.nstates() || n > crun.levelrecords.ubound()) return 0.0;
    const levelRecord& r = crun.levelrecords(n);
    if (r.ndeg <= 1) return 0.0;
    return axis == 'x' ? r.gx : axis == 'y' ? r.gy : r.gz;
}

namespace {
double leading(const vb::NumText& v) { return v.isText() ? vb::Val(v.text()) : v.number(); }
}  // namespace

double obsMinusCalc(const vb::NumText& observed, const vb::NumText& calculated, const vb::NumText& sign) {
    double o = leading(observed), c = leading(calculated), e = leading(sign);
    if (e < 0) return std::fabs(o) - std::fabs(c);
    return o - c;
}

double obsMinusCalcW(const vb::NumText& observed, const vb::NumText& calculated, const vb::NumText& sign) {
    const double d = obsMinusCalc(observed, calculated, sign);
    // The weighted step divides by this value: an exact match counts as a residual of one
    // thousandth of the observed magnitude, so the better a row fits the more it weighs.
    if (d == 0) return std::fabs(leading(observed)) / 1000;
    return d;
}

}  // namespace fitting
