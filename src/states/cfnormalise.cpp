// cfnormalise.cpp - Stevens and unit-operator crystal-field parameters to Wybourne's form.
#include "states/cfnormalise.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "states/calcrun.h"
#include "core/angular.h"
#include "platform/prompt.h"

namespace {

// Ratios Stevens/Wybourne operator normalisation by (k, |q|) (Kassman 1970; Rudowicz 1985).
double gratioOf(int k, int a) {
    static const double s6 = std::sqrt(6.0);
    switch (k) {
        case 2: {
            const double t[3] = {1.0, -2 * s6, s6};
            // The result 0 means no ratio exists for this |q|; stevensToWybourne tests for it
            // before dividing.
            return a <= 2 ? t[a] : 0.0;
        }
        case 4: {
            const double t[5] = {1.0, -4 * std::sqrt(5.0), 2 * std::sqrt(10.0), -4 * std::sqrt(35.0),
                                 std::sqrt(70.0)};
            return a <= 4 ? t[a] : 0.0;
        }
        case 6: {
            const double t[7] = {1.0, -2 * std::sqrt(42.0), std::sqrt(105.0), -2 * std::sqrt(105.0),
                                 3 * std::sqrt(14.0), -6 * std::sqrt(77.0), std::sqrt(231.0)};
            return a <= 6 ? t[a] : 0.0;
        }
    }
    return 0.0;
}

double round3(double v) {
    char b[64];
    // Rounding first sends halves away from zero, so 0.0625 becomes 0.063. The trip through text
    // then returns the double that a reader of the printed three decimals would get.
    std::snprintf(b, sizeof b, "%.3f", std::round(v * 1000.0) / 1000.0);
    return std::strtod(b, nullptr);
}

// Rounding of formatField(value, "###0.000", 0): six decimals below 1, seven significant
// digits below 1000, two decimals from 1000 on.
double roundField(double v) {
    double a = std::fabs(v);
    int dec;
    // Testing for values below 1 first also keeps zero away from log10. For 12.3456789 the
    // logarithm's floor is 1, so five decimals remain: 12.34568.
    if (a < 1) dec = 6;
    else if (a < 1000) dec = 6 - static_cast<int>(std::floor(std::log10(a)));
    else dec = 2;
    double s = std::pow(10.0, dec);
    return std::round(v * s) / s;
}

void warnKq() {
    platform::msgBox("Incorrect values of kq in RUV!", platform::Buttons::OKCancel, platform::Icon::None,
                     "Error in RUV conversion");
}

}  // namespace

double stevensToWybourne(int k, int absq) {
    double g = gratioOf(k, absq);
    // For k = 2 the multiplier is 2 / 1 = 2 at q = 0 and 2 / sqrt(6), about 0.816, at |q| = 2. A
    // rank without a table has g = 0 and never reaches the division.
    double fk = k == 2 ? 2.0 : k == 4 ? 8.0 : k == 6 ? 16.0 : 0.0;
    return g == 0.0 ? 0.0 : fk / g;
}

void convertRUV(CalcRun& crun, Int16 ncfpnorm, ruvRecord& ruv) {
    if (!(crun.shellL > 0)) crun.shellL = 3;
    crun.maxRankCF = static_cast<Int16>(std::lround(crun.shellL * 2));
    if (ncfpnorm == 1) {
        int k = ruv.k, a = std::abs(ruv.q);
        bool bad = k > crun.maxRankCF || a > k;
        // The box only informs: its answer is not used and the conversion goes on.
        if (bad) warnKq();
        // Ranks other than 2, 4 and 6 get the factor 1, so their values are only rounded.
        double f = (k == 2 || k == 4 || k == 6) ? stevensToWybourne(k, a) : 1.0;
        // A |q| beyond the table has no factor: the value is kept (rounded).
        if (f == 0.0) f = 1.0;
        ruv.re = round3(f * ruv.re);
        if (ruv.iimag != 0) ruv.im = -round3(f * ruv.im);
    } else if (ncfpnorm == 2) {
        int k = ruv.k;
        if (k > crun.maxRankCF) warnKq();
        // Ranks outside 1 to 6 leave the record untouched, though shellL and maxRankCF have been
        // set by then.
        if (k < 1 || k > 6) return;
        double ck = rmeCk(static_cast<Int16>(crun.shellL), static_cast<Int16>(k), static_cast<Int16>(crun.shellL));
        if (ck == 0.0) return;  // odd rank: no unit-operator equivalent
        ruv.re = roundField(ruv.re / ck);
        if (ruv.iimag != 0) ruv.im = roundField(ruv.im / ck);
    }
}
