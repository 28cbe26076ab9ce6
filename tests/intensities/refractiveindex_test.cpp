// The host's refractive index: fixed index and Sellmeier forms against the formulas written
// out here, poles and out-of-range arguments, and the reading of committed texts.
#include <gtest/gtest.h>

#include <cmath>

#include "properties/intensities/refractiveindex.h"

using intensities::IndexModel;

namespace {

IndexModel model(const std::string& text) {
    IndexModel m;
    std::string why;
    EXPECT_TRUE(intensities::parseIndexText(text, m, why)) << text << ": " << why;
    return m;
}

}  // namespace

TEST(RefractiveIndex, FormsByCount) {
    const double freq = 18000.0, lam = 1e4 / freq, l2 = lam * lam;
    struct Case {
        const char* text;
        double want;
    };
    const Case cases[] = {
        {"1.8", 1.8},
        {"1.03961212 0.00600069867", std::sqrt(1 + 1.03961212 * l2 / (l2 - 0.00600069867))},
        {"2.1 1.2 0.03", std::sqrt(2.1 + 1.2 * l2 / (l2 - 0.03))},
        {"0.696166 0.0046791 0.407943 0.0135121 0.897479 97.934",
         std::sqrt(1 + 0.696166 * l2 / (l2 - 0.0046791) + 0.407943 * l2 / (l2 - 0.0135121) + 0.897479 * l2 / (l2 - 97.934))},
    };
    for (const Case& c : cases) {
        std::vector<std::string> msg;
        EXPECT_NEAR(intensities::refractiveIndex(model(c.text), freq, &msg), c.want, 1e-13) << c.text;
        EXPECT_TRUE(msg.empty()) << c.text;
    }
    // A fixed index holds at every wavenumber; freq 0 and no numbers give 1 without a message.
    EXPECT_EQ(intensities::refractiveIndex(model("1.8"), 123.0), 1.8);
    std::vector<std::string> msg;
    EXPECT_EQ(intensities::refractiveIndex(model("1.2 0.03"), 0.0, &msg), 1.0);
    EXPECT_EQ(intensities::refractiveIndex(IndexModel{}, 18000.0, &msg), 1.0);
    EXPECT_TRUE(msg.empty());
}

TEST(RefractiveIndex, PolesAndArgumentsOutOfRange) {
    // lambda = 1 um at 10000 cm^-1: a pole at C = 1 is left out with one line.
    std::vector<std::string> msg;
    const double n = intensities::refractiveIndex(model("0.5 1 0.2 0.04"), 10000.0, &msg);
    EXPECT_NEAR(n, std::sqrt(1 + 0.2 / (1 - 0.04)), 1e-14);
    ASSERT_EQ(msg.size(), 1u);
    EXPECT_EQ(msg[0], "### Error in using Sellmeier Equation to calculate Refractive Index. \\nWavelength = 1.00000\xCE\xBCm is out of range!!");
    // An even count with s <= -1 and an odd one with A + s <= 0: index 1, one line each.
    msg.clear();
    EXPECT_EQ(intensities::refractiveIndex(model("-3 0.5"), 10000.0, &msg), 1.0);   // s = -3/(1-0.5) = -6
    EXPECT_EQ(intensities::refractiveIndex(model("1 -3 0.5"), 10000.0, &msg), 1.0);  // 1 - 6 < 0
    EXPECT_EQ(msg.size(), 2u);
    // Nine numbers: the ninth is not stored, the pair that needs it is left out and logged.
    msg.clear();
    const IndexModel nine = model("1.5 0.1 0.01 0.1 0.01 0.1 0.01 0.1 0.01");
    EXPECT_EQ(nine.count, 9);
    const double l2 = 1.0;
    EXPECT_NEAR(intensities::refractiveIndex(nine, 10000.0, &msg), std::sqrt(1.5 + 3 * 0.1 * l2 / (l2 - 0.01)), 1e-14);
    EXPECT_EQ(msg.size(), 1u);
}

TEST(RefractiveIndex, OnlyAFullyValidTextIsStored) {
    IndexModel m = model("1.7");
    std::string why;
    // A coefficient past the range of a number field is refused as a file's field is, not taken as 0.
    for (const char* bad : {"1.5 x", "", "   ", "0", "-1.2", "2.31(5)", "1e-400", "1.5 0.1 1d-400 0.2", "1.5 1e400"}) {
        EXPECT_FALSE(intensities::parseIndexText(bad, m, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
        EXPECT_EQ(m.count, 1) << bad;
        EXPECT_EQ(m.x[1], 1.7) << bad;
        EXPECT_EQ(m.text, "1.7") << bad;
    }
    EXPECT_TRUE(intensities::parseIndexText("  1.2\t0.03 ", m, why));
    EXPECT_EQ(m.count, 2);
    EXPECT_EQ(m.text, "1.2\t0.03");
}
