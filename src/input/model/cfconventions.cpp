// cfconventions.cpp - Wybourne / Stevens / unit-operator conversions of crystal-field tables
// (Wybourne 1965; Stevens 1952; normalisation ratios of Rudowicz 1985).
#include "input/model/cfconventions.h"

#include <cmath>
#include <cctype>
#include <cstdlib>

#include "core/angular.h"
#include "core/uncertainty.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "supmodel/gratio.h"

namespace input {

namespace {
// Rescales crystal-field values between three conventions by a factor looked up from the rank k in
// column 1 and, for Stevens, |q| in column 2. The public converters pick a direction for two
// loops, which skip heading row 0 and pass the cells to scaleRow. The unit-operator loop edits the
// table in place; the Stevens loop edits a copy because the user can cancel halfway.
// toWybourneValue applies the same factors to plain numbers, and convertparwerr separately
// rewrites typed value+error text.
int intCell(const std::string& s) { return static_cast<int>(vb::roundHalfEven(vb::Val(s))); }

bool isWholeNumber(const std::string& s) { return vb::IsNumeric(s); }

// Cells that a short row lacks are skipped. conjugateImag flips the sign of column 4, and the same
// flip serves both Stevens directions, since -1/lambda undoes -lambda.
void scaleRow(std::vector<std::string>& row, double f, bool complexMode, const std::string& errPattern,
              bool conjugateImag) {
    if (row.size() > 3) row[3] = scaleValueErr(row[3], f, 3, "###0.0#", errPattern);
    if (complexMode && row.size() > 4) row[4] = scaleValueErr(row[4], conjugateImag ? -f : f, 3, "###0.0#", errPattern);
}

void unitConversion(TextTable& t, bool complexMode, bool toUnit) {
    for (std::size_t r = 1; r < t.size(); ++r) {
        if (t[r].size() < 2 || !isWholeNumber(t[r][1])) continue;
        int k = intCell(t[r][1]);
        double f = unitOperatorFactor(k);
        // Skipping a zero factor also keeps 1 / f below from dividing by zero.
        if (f == 0) continue;
        scaleRow(t[r], toUnit ? f : 1 / f, complexMode, toUnit ? "##0.0#" : "#0.0#", false);
    }
}

bool stevensConversion(TextTable& t, bool complexMode, bool toWybourne) {
    supmodel::initCFnormFactors();
    // Cancel at a later row must discard the rows already scaled, so t is replaced only after the
    // loop has finished.
    TextTable work = t;
    for (std::size_t r = 1; r < work.size(); ++r) {
        auto& row = work[r];
        if (row.size() < 3) continue;
        int k = intCell(row[1]);
        int q = std::abs(intCell(row[2]));
        // q is already an absolute value, so a negative k fails k < q too. k = 2, q = 3 warns,
        // while k = 3, q = 1 passes here and is skipped silently below.
        if (k > 6 || k < q) {
            platform::Answer a = platform::msgBox("Incorrect values of kq in RUV!", platform::Buttons::OKCancel,
                                                  platform::Icon::None, "Error in RUV conversion");
            if (a == platform::Answer::Cancel) return false;
            continue;
        }
        if (k != 2 && k != 4 && k != 6) continue;
        double lambda = stevensFactor(k, q);
        if (lambda == 0) continue;
        scaleRow(row, toWybourne ? lambda : 1 / lambda, complexMode, "#0.0#", true);
    }
    t = std::move(work);
    return true;
}
}  // namespace

double unitOperatorFactor(int k) {
    if (k < 1 || k > 6) return 0;
    return rmeCk(3, static_cast<Int16>(k), 3);
}

double stevensFactor(int k, int q) {
    q = std::abs(q);
    if ((k != 2 && k != 4 && k != 6) || q > k) return 0;
    supmodel::initCFnormFactors();
    double g = supmodel::gratio(k, q);
    if (g == 0) return 0;
    double c = k == 2 ? 2 : k == 4 ? 8 : 16;
    return c / g;
}

void convertWybourneToUnit(TextTable& t, bool complexMode) { unitConversion(t, complexMode, true); }
void convertUnitToWybourne(TextTable& t, bool complexMode) { unitConversion(t, complexMode, false); }
bool convertStevensToWybourne(TextTable& t, bool complexMode) { return stevensConversion(t, complexMode, true); }
bool convertWybourneToStevens(TextTable& t, bool complexMode) { return stevensConversion(t, complexMode, false); }

void toWybourneValue(int convention, int k, int q, double& re, double& im) {
    if (convention == 1) {
        // A factor of 0, as for k = 3 or |q| > k, makes both parts zero here, whereas the table
        // conversion leaves such a row as it is.
        double l = stevensFactor(k, q);
        re *= l;
        im *= -l;
    } else if (convention == 2) {
        double f = unitOperatorFactor(k);
        if (f != 0) {
            re /= f;
            im /= f;
        }
    }
}

std::string convertparwerr(const std::string& text) {
    if (text.find('+') == std::string::npos) return text;
    // Blank out the "+" signs that separate a value from its uncertainty, but not the
    // sign of an exponent (a "+" right after E or e following a digit or point).
    std::string s = text;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '+') continue;
        bool exponent = i >= 2 && (s[i - 1] == 'E' || s[i - 1] == 'e') &&
                        (std::isdigit(static_cast<unsigned char>(s[i - 2])) || s[i - 2] == '.');
        if (!exponent) s[i] = ' ';
    }
    std::vector<std::string> words;
    std::size_t i = 0;
    while ((i = s.find_first_not_of(" \t", i)) != std::string::npos) {
        std::size_t e = s.find_first_of(" \t", i);
        words.push_back(s.substr(i, e == std::string::npos ? std::string::npos : e - i));
        i = e;
    }
    // Two words are taken as value and error, so "+5+3" gives "5(3)", while a lone "+5" is one
    // word and comes back with its sign.
    if (text.find('(') == std::string::npos && words.size() == 2) return words[0] + "(" + words[1] + ")";
    return text;
}

}  // namespace input
