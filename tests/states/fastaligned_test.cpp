// The fast aligned-number writer of the table of levels gives the text of the general
// formatAligned for every pattern of the table: random values over many magnitudes, halves
// of the last decimal (as the 15-digit decimal form sees them) and their neighbours, values
// next to the column limit and to the ends of the fast range, signs, zeros and values that
// are no finite numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "states/statesformat.h"

using namespace statesfmt;

namespace {

TEST(FastAlignedNumbers, EveryTablePatternMatchesTheGeneralForm) {
    const AlignedPattern* patterns[] = {&kEnergy, &kComponent, &kG3, &kG4, &kDegeneracy, &kTwiceMJ, &kMJ};
    std::mt19937_64 rng(2718);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> expo(-16, 14);
    for (const AlignedPattern* p : patterns) {
        std::vector<double> vs = {0.0,    -0.0,  1.0,     -1.0,   0.5,     -0.5,   0.49999999999999994, 1.5,  -2.5,
                                  9.5,    99.5,  999.5,   -99.5,  1e-5,    -1e-5,  0.00005,   -0.00005, 0.0005,
                                  -0.0005, 0.99995, -0.99995, 9.99995, -9.99995, 99.99995, 999.9995, 9999999.99995,
                                  999999.99995, -999999.99995, 1e13, -1e13, 9.999999999999e12, 1e300,
                                  std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (int i = 0; i < 100000; ++i) vs.push_back(unit(rng) * std::pow(10.0, expo(rng)));
        // Whole numbers and halves (the count and MJ patterns), Single values as the table has them.
        for (int i = -300; i <= 300; ++i) {
            vs.push_back(i);
            vs.push_back(i + 0.5);
            vs.push_back(static_cast<double>(static_cast<float>(unit(rng))));
        }
        // Halves of the last decimal written with 15 digits, and the doubles next to them.
        const int dec = p->decimals < 0 ? 0 : p->decimals;
        for (int i = 0; i < 20000; ++i) {
            const double h = (std::floor(unit(rng) * 1e6) + 0.5) / std::pow(10.0, dec);
            for (double v : {h, std::nextafter(h, 0.0), std::nextafter(h, 1e300), std::nextafter(h, -1e300)}) vs.push_back(v);
        }
        for (double v : vs) {
            std::string s = "x";
            appendAligned(s, v, *p);
            ASSERT_EQ(s, "x" + formatAligned(v, p->text)) << p->text << " of " << v;
        }
    }
}

}  // namespace
