/*
 * Checks the handling of measured values written as "value(uncertainty)": building such texts,
 * taking them apart, changing their sign, scaling them and passing lists of them through a matrix.
 * Results are often read back with valuePart and uncertaintyValue, so the writers and readers are
 * tested against each other. A mode number runs through scaling and transformation alike and
 * selects the value, the uncertainty or both.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/uncertainty.h"

namespace {

TEST(FormatUncertainty, WorkedExamples) {
    // Zero, a word and an empty text all give no parentheses at all, so the result can be appended
    // to a value without a test. A negative uncertainty loses its sign.
    EXPECT_EQ(formatUncertainty(0, "##.##"), "");
    EXPECT_EQ(formatUncertainty("abc", "##.##"), "");
    EXPECT_EQ(formatUncertainty("", "##.##"), "");
    EXPECT_EQ(formatUncertainty(-0.05, "##.##"), "(0.050)");
    EXPECT_EQ(formatUncertainty(0.05, "##.##"), "(0.050)");
    EXPECT_EQ(formatUncertainty(2.5, "##.##"), "(2.500)");
    EXPECT_EQ(formatUncertainty(12.3, "##.##"), "(12.30)");
    EXPECT_EQ(formatUncertainty(1234, "##.##"), "(1234.00)");
    EXPECT_EQ(formatUncertainty("0.75", "##.##"), "(0.750)");
    // A field that reads as zero keeps formatField's zero field.
    EXPECT_EQ(formatUncertainty(0.00001, "##.##"), "(0    )");
}

TEST(FormatUncertainty, RowReadsValueThenUncertaintyWithoutBlank) {
    // The two parts are joined with nothing between them and must read back as 1234.56 and 0.75. A
    // row without parentheses has an uncertainty of 0.
    std::string row = formatField(1234.56, "#####.##", 0) + formatUncertainty(0.75, "###.##");
    EXPECT_EQ(row, "1234.56(0.7500)");
    EXPECT_DOUBLE_EQ(valuePart(row), 1234.56);
    EXPECT_DOUBLE_EQ(uncertaintyValue(row), 0.75);
    EXPECT_DOUBLE_EQ(uncertaintyValue("1234.56"), 0.0);
}

TEST(UncertaintyPart, WorkedExamples) {
    // The text runs from "(" to the next ")" or, if that is missing, to the end. A "(" in first
    // place does not count, because no value stands before it.
    EXPECT_EQ(uncertaintyPart("12.5(3)"), "3");
    EXPECT_EQ(uncertaintyPart("12.5(3"), "3");
    EXPECT_EQ(uncertaintyPart("12.5"), "");
    EXPECT_EQ(uncertaintyPart("(3)"), "");
    EXPECT_EQ(uncertaintyPart("12.5()"), "");
    EXPECT_EQ(uncertaintyPart("[12.5(3)]"), "3");
    EXPECT_EQ(uncertaintyPart(")12.5(3"), "3");  // a ")" in first place does not cut
    EXPECT_EQ(uncertaintyPart(""), "");
}

TEST(IsNumericValue, TestsThePartBeforeTheParenthesis) {
    EXPECT_TRUE(isNumericValue("12.5(3)"));
    EXPECT_TRUE(isNumericValue(" -1.5E-3 "));
    // An unclosed parenthesis is harmless, since only the part before it is tested; that part must
    // not be empty or hold a blank inside.
    EXPECT_TRUE(isNumericValue("12.5("));
    EXPECT_FALSE(isNumericValue("(3)"));
    EXPECT_FALSE(isNumericValue("abc(3)"));
    EXPECT_FALSE(isNumericValue(""));
    EXPECT_FALSE(isNumericValue("12.5 3"));
}

TEST(RoundUp, IsTheCeiling) {
    // The halves tell a ceiling from rounding: 2.5 gives 3 but -2.5 gives -2.
    const double xs[] = {2.3, 2.5, 3.5, -2.3, 4, 0.36, 7.2, 8, -0.5, -2.5, 0};
    const int want[] = {3, 3, 4, -2, 4, 1, 8, 8, 0, -2, 0};
    for (std::size_t i = 0; i < std::size(xs); ++i) {
        EXPECT_EQ(roundUp(xs[i]), want[i]) << xs[i];
        EXPECT_EQ(roundUp(xs[i]), static_cast<int>(std::ceil(xs[i]))) << xs[i];
    }
    // Values beyond the range of int are held at its maximum. This case stays out of the loop
    // because casting 1E12 to int is undefined.
    EXPECT_EQ(roundUp(1E12), 2147483647);
}

TEST(StripSign, WorkedExamples) {
    EXPECT_EQ(stripSign("+7"), "7");
    // A sign with nothing after it is kept, so the text does not become empty.
    EXPECT_EQ(stripSign("-"), "-");
    EXPECT_EQ(stripSign("7"), "7");
    EXPECT_EQ(stripSign("-12.5(3)"), "12.5(3)");
    EXPECT_EQ(stripSign(""), "");
}

TEST(NegateText, WorkedExamples) {
    EXPECT_EQ(negateText("-1.5E-3"), "1.5E-3");
    EXPECT_EQ(negateText("1.5E-3"), "-1.5E-3");
    // Zero gets no minus sign. Only the value's sign changes below: "-2(-1)" becomes "2(-1)".
    EXPECT_EQ(negateText("0"), "0");
    EXPECT_EQ(negateText("abc"), "abc");
    EXPECT_EQ(negateText("  12.5(0.3)"), "-12.5(0.3)");
    EXPECT_EQ(negateText("-12.5(0.3)"), "12.5(0.3)");
    EXPECT_EQ(negateText("-2(-1)"), "2(-1)");
}

struct ScaleCase {
    const char* text;
    double factor;
    // Mode 3 gives value and uncertainty, 1 the value and 2 the uncertainty; 0 and 4 give an empty
    // text.
    int mode;
    const char* expected;
};

class ScaleValueErr : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleValueErr, ScalesValueAndUncertainty) {
    const auto& c = GetParam();
    EXPECT_EQ(scaleValueErr(c.text, c.factor, static_cast<Int16>(c.mode), "###0.0#", "##0.0#"), c.expected)
        << c.text << " x " << c.factor << " mode " << c.mode;
}

// The uncertainty is multiplied by the size of the factor, not its sign: 100.0(2.0) times -2 gives
// -200 with 4. In mode 2 a text without parentheses is itself taken as the uncertainty, so "2.0"
// times -3 gives 6.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleValueErr,
    ::testing::Values(ScaleCase{"100.0(2.0)", -2, 3, "-200.000(4.0000)"},
                      ScaleCase{"100.0", 2, 3, "200.000"}, ScaleCase{"100.0(", 2, 3, "200.000"},
                      ScaleCase{"", 2, 3, "0      "}, ScaleCase{"1.23456(0.1)", 1, 1, "1.23456"},
                      ScaleCase{"1.234567(0.1)", 1, 1, "1.23457"}, ScaleCase{"100.0(2.0)", -2, 2, "4"},
                      ScaleCase{"2.0", -3, 2, "6"}, ScaleCase{"100.0(2.0)", 2, 4, ""},
                      ScaleCase{"100.0(2.0)", 2, 0, ""}));

TEST(ScaleValueErr, NumbersForModesOneAndTwo) {
    // The numbers are rounded as the templates would show them, hence 1.23457 and 0.1235. An
    // unknown mode gives 0.
    EXPECT_DOUBLE_EQ(scaleValueErrNumber("1.234567(0.1)", 1, 1, "###0.0#", "##0.0#"), 1.23457);
    EXPECT_DOUBLE_EQ(scaleValueErrNumber("3(0.123456)", -1, 2, "###0.0#", "##0.0#"), 0.1235);
    EXPECT_DOUBLE_EQ(scaleValueErrNumber("3(0.1)", 1, 7, "###0.0#", "##0.0#"), 0.0);
}

TEST(TransformWithErrors, IdentityKeepsValuesAndUncertainties) {
    // Only the diagonal is set; the test relies on the other elements starting at zero.
    DMatrix M(2, 2);
    M(1, 1) = 1;
    M(2, 2) = 1;
    StrArray in(2), out(2);
    in(1) = "1.5(0.1)";
    in(2) = "2.5";
    transformWithErrors(out, in, M, 3, "###0.0#", "##0.0#");
    EXPECT_EQ(out(1), " 1.50000(0.1000)");
    EXPECT_EQ(out(2), " 2.50000");
    EXPECT_DOUBLE_EQ(valuePart(out(1)), 1.5);
    EXPECT_DOUBLE_EQ(uncertaintyValue(out(1)), 0.1);
}

TEST(TransformWithErrors, UncertaintiesAddInQuadrature) {
    // y1 = 3 x1 + 4 x2, y2 = x1 - x2, with s1 = s2 = 1: sigma1 = 5, sigma2 = sqrt(2).
    DMatrix M(2, 2);
    M(1, 1) = 3;
    M(1, 2) = 4;
    M(2, 1) = 1;
    M(2, 2) = -1;
    // The output has one entry more than the matrix has rows, and that entry must survive.
    StrArray in(2), out(3);
    in(1) = "10(1)";
    in(2) = "20(1)";
    out(3) = "untouched";
    transformWithErrors(out, in, M, 3, "####0.00", "##0.0000");
    EXPECT_DOUBLE_EQ(valuePart(out(1)), 110);
    EXPECT_DOUBLE_EQ(uncertaintyValue(out(1)), 5);
    EXPECT_DOUBLE_EQ(valuePart(out(2)), -10);
    // The uncertainty comes back from text with limited decimals, so it matches sqrt(2) only to
    // within rounding.
    EXPECT_NEAR(uncertaintyValue(out(2)), std::sqrt(2.0), 5E-6);
    EXPECT_EQ(out(3), "untouched");

    DArray values(2), errors(2);
    transformWithErrors(values, in, M, 1, "####0.00", "##0.0000");
    transformWithErrors(errors, in, M, 2, "####0.00", "##0.0000");
    EXPECT_DOUBLE_EQ(values(1), 110);
    EXPECT_DOUBLE_EQ(values(2), -10);
    EXPECT_DOUBLE_EQ(errors(1), 5);
    EXPECT_NEAR(errors(2), std::sqrt(2.0), 5E-6);
}

TEST(TransformWithErrors, ModeTwoReadsAPlainTextAsTheUncertainty) {
    DMatrix M(1, 2);
    M(1, 1) = 0.6;
    M(1, 2) = 0.8;
    StrArray in(2);
    DArray out(1);
    // The plain "1" counts as an uncertainty and the 7 is ignored: sqrt(0.6² + 0.8²) = 1.
    in(1) = "1";
    in(2) = "7(1)";
    transformWithErrors(out, in, M, 2, "##0.00", "##0.0000");
    EXPECT_NEAR(out(1), 1.0, 1E-12);
}

TEST(TransformWithErrors, DoesNothingWhenTheListsDoNotFit) {
    // Three rows do not fit two outputs, and three inputs do not fit two columns; either way the
    // output stays as it was.
    DMatrix M(3, 2);
    StrArray in(2), shortOut(2);
    shortOut(1) = "a";
    transformWithErrors(shortOut, in, M, 3, "##0.00", "##0.00");
    EXPECT_EQ(shortOut(1), "a");
    StrArray longIn(3), out(3);
    out(1) = "b";
    transformWithErrors(out, longIn, M, 3, "##0.00", "##0.00");
    EXPECT_EQ(out(1), "b");
    // A shorter input list reads its missing entries as zero instead of failing.
    StrArray oneIn(1), out2(3);
    // With the second input read as zero, the first row gives 2 + 0 = 2 and sqrt(1 + 0) = 1.
    oneIn(1) = "2(1)";
    M(1, 1) = 1;
    M(1, 2) = 1;
    transformWithErrors(out2, oneIn, M, 3, "##0.00", "##0.00");
    EXPECT_EQ(out2(1), " 2.0000(1.0000)");
}

}  // namespace
