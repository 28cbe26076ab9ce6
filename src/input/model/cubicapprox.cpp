// cubicapprox.cpp - cubic approximation of a crystal-field set by its rotational invariants
// (cubic relations of Lea, Leask & Wolf 1962 in the Wybourne normalisation).
#include "input/model/cubicapprox.h"

#include <cmath>

#include "core/textformat.h"
#include "core/uncertainty.h"
#include "input/model/cfconventions.h"
#include "platform/vbtext.h"

namespace input {

// Replaces a crystal-field set by a cubic one with the same rank-4 and rank-6 invariants. The
// invariants fix only magnitudes, so cubicSigns reads the signs of B40 and B60 from the table;
// cubicSetFromInvariants combines both, and the other components follow from B40 and B60 by fixed
// cubic ratios. cubicReport and cubicAdoptedText turn the numbers into text.
CubicSet cubicSetFromInvariants(const Invariants& inv, double sign4, double sign6, bool alongC3) {
    CubicSet c;
    c.alongC3 = alongC3;
    double s4 = std::sqrt(inv.sk2[4]), s6 = std::sqrt(inv.sk2[6]);
    double e4 = inv.skerr[4], e6 = inv.skerr[6];
    if (alongC3) {
        // The leading factors follow from the ratios, counting q and -q: B40^2 (1 + 2 * 10/7) / 9
        // = 3/7 B40^2 = s4^2, so B40 = sqrt(7/3) s4. A changed ratio needs a new leading factor.
        double a = std::sqrt(7.0 / 3), p = std::sqrt(10.0 / 7), b = 4.0 / 9 * std::sqrt(26.0);
        double p1 = std::sqrt(35.0 / 6) / 4, p2 = std::sqrt(77.0 / 3) / 8;
        c.B40 = sign4 * a * s4; c.dB40 = a * e4;
        c.B4p = p * c.B40; c.dB4p = p * c.dB40;
        c.B60 = sign6 * b * s6; c.dB60 = b * e6;
        c.B6p1 = -p1 * c.B60; c.dB6p1 = p1 * c.dB60;
        c.B6p2 = p2 * c.B60; c.dB6p2 = p2 * c.dB60;
    } else {
        double a = std::sqrt(21.0 / 4), p = std::sqrt(5.0 / 14), b = std::sqrt(13.0 / 8), p1 = std::sqrt(7.0 / 2);
        c.B40 = sign4 * a * s4; c.dB40 = a * e4;
        c.B4p = p * c.B40; c.dB4p = p * c.dB40;
        c.B60 = sign6 * b * s6; c.dB60 = b * e6;
        c.B6p1 = -p1 * c.B60; c.dB6p1 = p1 * c.dB60;
    }
    return c;
}

void cubicSigns(const TextTable& t, double& sign4, double& sign6) {
    sign4 = sign6 = 1;
    for (std::size_t r = 1; r < t.size(); ++r) {
        // Val gives 0 for text that is not a number, so IsNumeric is needed to keep such cells
        // from passing as q = 0.
        if (vb::Val(cellAt(t, r, 2)) != 0 || !vb::IsNumeric(cellAt(t, r, 2))) continue;
        double v = vb::Val(cellAt(t, r, 3));
        // A zero value gives sign 0, which makes the whole rank zero in cubicSetFromInvariants,
        // though its uncertainties remain.
        double s = v > 0 ? 1 : v < 0 ? -1 : 0;
        int k = static_cast<int>(vb::Val(cellAt(t, r, 1)));
        if (k == 4) sign4 = s;
        if (k == 6) sign6 = s;
    }
}

std::string cubicReport(const CubicSet& s) {
    auto line = [](const char* label, double v, double e) {
        return std::string(label) + formatField(v, "###0.###", 1) + formatUncertainty(e, "##.###");
    };
    std::string r;
    if (s.alongC3) {
        r = "Cubic approximation of crystal field parameters along 3-fold [111] axis:";
        r += "\r" + line("B40 = ", s.B40, s.dB40) + "\r" + line("B43 = ", s.B4p, s.dB4p) + "\r" +
             line("B60 = ", s.B60, s.dB60) + "\r" + line("B63 = ", s.B6p1, s.dB6p1) + "\r" +
             line("B66 = ", s.B6p2, s.dB6p2);
    } else {
        r = "Cubic approximation of crystal field parameters along 4-fold [001] axis:";
        r += "\r" + line("B40 = ", s.B40, s.dB40) + "\r" + line("B44 = ", s.B4p, s.dB4p) + "\r" +
             line("B60 = ", s.B60, s.dB60) + "\r" + line("B64 = ", s.B6p1, s.dB6p1);
    }
    return r;
}

std::string cubicAdoptedText(double value, double err) {
    return formatField(value, "###0.###", 0) + formatUncertainty(err, "##.###");
}

}  // namespace input
