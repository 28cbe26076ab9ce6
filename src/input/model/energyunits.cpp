// energyunits.cpp - energy units and the scaling of table values between them
// (1 meV = 8.06573 cm^-1, 1 K = 0.69502 cm^-1, 1 mRy = 109.7398 cm^-1).
#include "input/model/energyunits.h"

#include <cmath>

#include "core/uncertainty.h"
#include "platform/vbtext.h"

namespace input {

// Holds the energy units as codes with their size in cm^-1 and rescales table texts by a factor
// the caller supplies. Changing unit takes the old factor divided by the new one: meV to K is
// 8.06573 / 0.69502, about 11.605. Both kinds of table go through scaleEnergyText and so share its
// formats.
double unitFactor(int code) {
    switch (code) {
        case 2: return 8.06573;
        case 3: return 0.69502;
        case 4: return 109.7398;
        default: return 1.0;
    }
}

std::string unitName(int code) {
    switch (code) {
        case 2: return "meV";
        case 3: return "K";
        case 4: return "mRy";
        default: return "cm^-1";
    }
}

// The tolerance is relative to b, so with b = 0 only an exact 0 matches.
bool sameUnit(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::fabs(b); }

int unitOfFactor(double cmPerNumber) {
    for (int code = 1; code <= 4; ++code)
        if (sameUnit(cmPerNumber, unitFactor(code))) return code;
    return 0;
}

std::string unitMenuCaption(int code) { return std::string("Energy unit: ") + unitName(code); }
std::string unitValueHeader(int code) { return std::string("Value (") + unitName(code) + ") "; }

std::string scaleEnergyText(const std::string& text, double f) {
    return scaleValueErr(text, f, 3, "###0.0#", "##0.0#");
}

std::string scaleMinorEnergyText(const std::string& text, double f, int row) {
    std::string u = vb::UCase(text);
    if (u.find('M') != std::string::npos || u.find('P') != std::string::npos) return text;
    if (vb::Trim(text).empty() && (row == 11 || row == 12 || row == 14 || row == 15)) return text;
    return scaleEnergyText(text, f);
}

// Columns from 3 on have no upper limit here, so correlation columns are rescaled too, unlike in
// the convention conversions.
void scaleCfTable(TextTable& t, double f) {
    for (std::size_t r = 1; r < t.size(); ++r)
        for (std::size_t c = 3; c < t[r].size(); ++c) t[r][c] = scaleEnergyText(t[r][c], f);
}

}  // namespace input
