// inputchecks_test.cpp - what the readers count as a number out of range, a whole number in
// range, and how file text is shown in a message.
#include <gtest/gtest.h>

#include <limits>

#include "core/inputchecks.h"

using namespace core;

TEST(InputChecks, NumbersOutOfRangeAndTextsThatAreNoNumbers) {
    struct Case {
        const char* word;
        double bound;
        const char* reason;   // "" when accepted
    } cases[] = {
        {"1e400", kSingleMax, "\"1e400\" is not a finite number"},
        {"-1E400", kSingleMax, "\"-1E400\" is not a finite number"},
        {"1e-400", kSingleMax, ""},               // too small is a zero
        {"nan", kSingleMax, "\"nan\" is not a finite number"},
        {"NaN(123)", kSingleMax, "\"NaN(123)\" is not a finite number"},
        {"-Infinity", kSingleMax, "\"-Infinity\" is not a finite number"},
        {"[inf]", kSingleMax, "\"[inf]\" is not a finite number"},   // a withheld value
        {"[1e400]", kSingleMax, "\"[1e400]\" is not a finite number"},
        {"1e400(5)", kSingleMax, "\"1e400(5)\" is not a finite number"},
        {"+1e39", kSingleMax, "\"+1e39\" lies outside -3.40282e+38 to 3.40282e+38"},
        {"3.4e38", kSingleMax, ""},
        {"  1e300  ", 1e7, "\"1e300\" lies outside -1e+07 to 1e+07"},
        {"-1e7", 1e7, ""},
        {"12.5(3)", 1e7, ""},
        {"0.56M0", kSingleMax, ""},   // a ratio text
        {"0x10", kSingleMax, ""},
        {"information", kSingleMax, ""},   // a word, not infinity
        {"U", 1e7, ""},
        {"--", 1e7, ""},
        {"", 1e7, ""},
        // Fortran exponents are judged as the value the readers take (Val reads "D" as "E").
        {"1D300", 1e7, "\"1D300\" lies outside -1e+07 to 1e+07"},
        {"2D7", 1e7, "\"2D7\" lies outside -1e+07 to 1e+07"},
        {"2d7", kSingleMax, ""},
        {"1D400", kSingleMax, "\"1D400\" is not a finite number"},
        {"[-1d400]", kSingleMax, "\"[-1d400]\" is not a finite number"},
        {"1d-400", 1e7, ""},
        {"1D300x", 1e7, "\"1D300x\" lies outside -1e+07 to 1e+07"},   // the leading number a reader takes
        {"9.9D6", 1e7, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(numberOutOfRange(c.word, c.bound), c.reason) << c.word;
}

TEST(InputChecks, WholeNumbersWithinARange) {
    EXPECT_EQ(wholeNumberWithin(4.0, 0, 99999), 4);
    EXPECT_EQ(wholeNumberWithin(2.5, 0, 99999), 2);   // a half to the even neighbour
    EXPECT_EQ(wholeNumberWithin(99999.4, 0, 99999), 99999);
    EXPECT_FALSE(wholeNumberWithin(99999.6, 0, 99999));
    EXPECT_FALSE(wholeNumberWithin(-9e99, 0, 99999));
    EXPECT_FALSE(wholeNumberWithin(std::numeric_limits<double>::infinity(), 0, 99999));
    EXPECT_FALSE(wholeNumberWithin(std::numeric_limits<double>::quiet_NaN(), -5, 5));
}

TEST(InputChecks, ExcerptsAreShortAndEscaped) {
    EXPECT_EQ(shownExcerpt("4I9/2 || 0 1"), "4I9/2 || 0 1");
    EXPECT_EQ(shownExcerpt(std::string("a\x00\x1b\xff", 4)), "a\\x00\\x1B\\xFF");
    EXPECT_EQ(shownExcerpt(std::string(50, 'x'), 10), std::string(10, 'x') + "...");
}
