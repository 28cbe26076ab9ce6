/*
 * Pins down how lines are split into words and fields and how numbers are laid out in fixed-width
 * columns, mostly as tables of input and exact expected text, blanks included. The splitters fill
 * lists that start at index 1, which a helper checks while copying them into vectors for
 * comparison. The number writers run as parameterised suites, one per function, each fed by its
 * own table. Closing tests repeat some results under a locale with a decimal comma and check that
 * NaN and infinity stay visible.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/textformat.h"

namespace {

// Copies the list so that it can be compared with a vector and checks its lower bound on the way.
// EXPECT is required here, since the ASSERT macros only work in functions returning void.
std::vector<std::string> list(const StrArray& a) {
    EXPECT_EQ(a.lbound(), 1);
    return std::vector<std::string>(a.begin(), a.end());
}
using Words = std::vector<std::string>;

// ---- splitWords / splitLine -----------------------------------------------------

TEST(SplitWords, RunsOfBlanksAndTabsSeparateWords) {
    EXPECT_EQ(list(splitWords("  abc   12.5\t 7 ")), (Words{"abc", "12.5", "7"}));
    EXPECT_EQ(list(splitWords("\tabc 12.5")), list(splitWords(" abc 12.5")));
    // Commas, quotes and parentheses have no meaning to splitWords, so the quoted "c d" breaks at
    // its blank.
    EXPECT_EQ(list(splitWords("a,b \"c d\" (e)")), (Words{"a,b", "\"c", "d\"", "(e)"}));
    EXPECT_EQ(list(splitWords("ab")), (Words{"ab"}));
}

TEST(SplitWords, AtMostOneVisibleCharacterKeepsTheLineUnchanged) {
    // The shortcut returns the line with its blanks, so " 5 " stays three characters long, whereas
    // "ab" with two visible characters takes the normal path.
    EXPECT_EQ(list(splitWords(" 5 ")), (Words{" 5 "}));
    EXPECT_EQ(list(splitWords("")), (Words{""}));
    EXPECT_EQ(list(splitWords(" \t ")), (Words{" \t "}));
}

TEST(SplitLine, SameWordsButOneCharacterAloneAndEmptyForBlankLines) {
    // Here splitLine departs from splitWords: the blanks around a lone character go, and a blank
    // line yields one empty entry, not an empty list.
    EXPECT_EQ(list(splitLine(" 5 ")), (Words{"5"}));
    EXPECT_EQ(list(splitLine("")), (Words{""}));
    EXPECT_EQ(list(splitLine("   \t")), (Words{""}));
    EXPECT_EQ(list(splitLine("  abc   12.5\t 7 ")), (Words{"abc", "12.5", "7"}));
    StrArray w;
    splitlineitems("1 2", w);
    EXPECT_EQ(list(w), (Words{"1", "2"}));
}

TEST(SplitWords, ByReferenceFormReplacesTheList) {
    // Starting with five entries shows that the upper bound shrinks to 2; overwriting only the
    // first entries would leave it at 5.
    StrArray w(5);
    splitWords("x y", w);
    EXPECT_EQ(w.ubound(), 2);
    EXPECT_THROW(w(3), std::out_of_range);  // past the last word: subscript out of range
}

// ---- splitFields ------------------------------------------------------------------

TEST(SplitFields, CommasTabsAndQuotes) {
    EXPECT_EQ(list(splitFields("a,,b")), (Words{"a", "", "b"}));
    // A comma at the end closes the field before it without opening another, so "a," has one field
    // and "a,," has two.
    EXPECT_EQ(list(splitFields("a,")), (Words{"a"}));
    EXPECT_EQ(list(splitFields("a,,")), (Words{"a", ""}));
    // The result is as if each quote were a blank: blanks before a field are dropped, those before
    // a comma are kept, and the end of the line is trimmed. That is why "a " keeps one and "b"
    // does not.
    EXPECT_EQ(list(splitFields("\"a\",\"b\"")), (Words{"a ", "b"}));
    EXPECT_EQ(list(splitFields("  x.par\t y.par , z.par")), (Words{"x.par", "y.par ", "z.par"}));
    // The explicit length of 19 carries the text past its NUL bytes, which separate fields just as
    // commas and tabs do.
    std::string nul("dir\0one.par\0two.par", 19);
    EXPECT_EQ(list(splitFields(nul)), (Words{"dir", "one.par", "two.par"}));
}

TEST(SplitFields, EmptyAfterTrimmingFailsAndKeepsTheList) {
    StrArray f(2);
    f(1) = "keep";
    // Callers can rely on a false return leaving the old list whole, both its size and its
    // entries. Two quotes with nothing between them count as empty too.
    EXPECT_FALSE(splitFields("   ", f));
    EXPECT_FALSE(splitFields("\"\"", f));
    EXPECT_EQ(f.ubound(), 2);
    EXPECT_EQ(f(1), "keep");
    EXPECT_TRUE(splitFields("a", f));
    EXPECT_EQ(list(f), (Words{"a"}));
}

// ---- formatField --------------------------------------------------------------------

struct FieldCase {
    double value;
    const char* tmpl;
    // With 1, a column in front is kept for a minus sign, so 0.123456 gives " 0.12346" and its
    // negative "-0.12346", with the digits aligned. With 0, a positive value starts without that
    // blank.
    int signRoom;
    const char* expected;
};

class FormatField : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FormatField, WidthAndDecimalsFollowTheTemplateAndMagnitude) {
    const auto& c = GetParam();
    EXPECT_EQ(formatField(c.value, c.tmpl, static_cast<Int16>(c.signRoom)), c.expected)
        << c.value << " in " << c.tmpl << " sign room " << c.signRoom;
}

// Decimals give way as the value grows: in "###.###", 0.123456 keeps five, 12.3456 four and
// 1234.5678 two. Zero is a bare 0 padded to the template's length, plus one column with sign room.
// In "####" with sign room, 7 sits behind the sign column and is padded on the right, while -7 is
// pushed to the right edge.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatField,
    ::testing::Values(
        FieldCase{0.123456, "###.###", 1, " 0.12346"}, FieldCase{-0.123456, "###.###", 1, "-0.12346"},
        FieldCase{12.3456, "###.###", 1, " 12.3456"}, FieldCase{1234.5678, "###.###", 1, " 1234.57"},
        FieldCase{0, "###.###", 1, " 0      "}, FieldCase{0, "###.###", 0, "0      "},
        FieldCase{12.3456, "###.###", 0, "12.3456"},
        FieldCase{7, "####", 1, " 7  "}, FieldCase{-7, "####", 1, "  -7"}, FieldCase{12345, "####", 1, "12345"},
        FieldCase{-12345, "####", 1, "-12345"}, FieldCase{7, "####", 0, "   7"},
        // "#0.0000": five decimals below 1, six significant digits to 1000, two decimals from there.
        FieldCase{0, "#0.0000", 0, "0      "}, FieldCase{0.5, "#0.0000", 0, "0.50000"},
        FieldCase{1234.5678, "#0.0000", 0, "1234.57"}, FieldCase{12.345678, "#0.0000", 0, "12.3457"},
        // "###0.000": six decimals below 1, seven significant digits to 1000, two decimals from 1000.
        FieldCase{0.1234567, "###0.000", 0, "0.123457"}, FieldCase{123.456789, "###0.000", 0, "123.4568"},
        FieldCase{1234.5678, "###0.000", 0, "1234.57"}, FieldCase{123456.789, "###0.000", 0, "123456.79"},
        // "##0.0##" with sign room: 5, 5, 4, 3 decimals, then two.
        FieldCase{0.5, "##0.0##", 1, " 0.50000"}, FieldCase{5, "##0.0##", 1, " 5.00000"},
        FieldCase{50, "##0.0##", 1, " 50.0000"}, FieldCase{500, "##0.0##", 1, " 500.000"},
        FieldCase{5000, "##0.0##", 1, " 5000.00"}, FieldCase{0, "##0.0##", 1, " 0      "},
        // A negative value that rounds to zero is written as zero.
        FieldCase{-0.0000001, "#0.000", 0, "0     "},
        // Short templates fall to "fixed".
        FieldCase{0.5, "#.#", 0, "0.50"}, FieldCase{12.5, "#0.0", 1, " 12.50"},
        // Ranks of uncertainties with "##.##".
        FieldCase{0.05, "##.##", 0, "0.050"}, FieldCase{2.5, "##.##", 0, "2.500"},
        FieldCase{12.3, "##.##", 0, "12.30"}, FieldCase{1234, "##.##", 0, "1234.00"},
        // Values that need more room come back whole.
        FieldCase{99999.5, "##0.0##", 0, "99999.50"}, FieldCase{1E20, "####", 0, "1E+20"}));

TEST(FormatField, TextsAndNumericTexts) {
    EXPECT_EQ(formatField("U", "#0.0000", 0), "U");
    EXPECT_EQ(formatField("--", "#0.0000", 0), "--");
    EXPECT_EQ(formatField("", "#0.0000", 1), "");
    // A text that reads as a number loses its blanks and is formatted like one; other texts come
    // back untouched, and an empty one gets no sign column.
    EXPECT_EQ(formatField(" 12.5 ", "#0.0000", 0), "12.5000");
    EXPECT_EQ(formatField(static_cast<Int16>(3), "###", 1), " 3 ");
    // A template without decimals does not round the fraction away.
    EXPECT_EQ(formatField(2.5f, "###", 0), "2.5");
    EXPECT_EQ(formatField(0.1f, "#0.0000000", 0), "0.10000000");
}

// ---- formatAuto -----------------------------------------------------------------------

struct AlignCase {
    // This row type serves the formatAuto, formatAligned and formatAlignedE suites alike.
    double value;
    const char* pattern;
    const char* expected;
};

class FormatAuto : public ::testing::TestWithParam<AlignCase> {};

TEST_P(FormatAuto, DecimalsShrinkWithTheMagnitude) {
    const auto& c = GetParam();
    EXPECT_EQ(formatAuto(c.value, c.pattern), c.expected) << c.value << " in " << c.pattern;
}

// The decimals do not shrink steadily. In "#0.000000", 5.123456 gets five, 12.3456 gets six again,
// 123.456 turns to exponent form and 123456.789 ends with two.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatAuto,
    ::testing::Values(AlignCase{0.123456, "#0.000000", " 0.123456"}, AlignCase{5.123456, "#0.000000", " 5.12346"},
                      AlignCase{12.3456, "#0.000000", " 12.345600"}, AlignCase{123.456, "#0.000000", "1.235E+2"},
                      AlignCase{123456.789, "#0.000000", "123456.79"},
                      // "###0.##": four decimals below 1, three below 10, four below 100, then "fixed".
                      AlignCase{0.5, "###0.##", " 0.5000"}, AlignCase{5.5, "###0.##", " 5.500"},
                      AlignCase{55.5, "###0.##", " 55.5000"}, AlignCase{555.5, "###0.##", "555.50"},
                      AlignCase{-0.5, "###0.##", "-0.5000"}));

TEST(FormatAuto, TextsPassThrough) { EXPECT_EQ(formatAuto("n/a", "#0.000"), "n/a"); }

// ---- formatAligned / formatAlignedE -------------------------------------------------------

class FormatAligned : public ::testing::TestWithParam<AlignCase> {};

TEST_P(FormatAligned, PointInThePatternsColumn) {
    const auto& c = GetParam();
    EXPECT_EQ(formatAligned(c.value, c.pattern), c.expected) << c.value << " in " << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatAligned,
    ::testing::Values(AlignCase{1.5, "#0.000", " 1.500"}, AlignCase{-1.5, "#0.000", "-1.500"},
                      AlignCase{12.25, "#0.000", " 12.250"}, AlignCase{-12.25, "#0.000", "-1.225E+1"},
                      AlignCase{1.4, "#####.", "    1 "}, AlignCase{7, "###", " 7"},
                      AlignCase{-12.3456, "######0.0000", "    -12.3456"},
                      AlignCase{0.912345, "#0.000000", " 0.912345"}, AlignCase{15, "##/2", " 15/2"},
                      AlignCase{4, "#0", " 4"}, AlignCase{1.5, "##0.00##", "  1.50  "},
                      AlignCase{1.25, "#0.0", " 1.3"}, AlignCase{7, "!&&&&", " 7"}, AlignCase{-7, "!&&&&", "-7"},
                      AlignCase{0.123, "#0.00000", " 0.12300"},
                      // Too small for the pattern's decimals: a zero text.
                      AlignCase{0.0000001, "#0.0", " 0.0"}, AlignCase{0.0004, "#0.0", " 0.0"},
                      AlignCase{123456, "##0.0", "1.235E+5"}));

class FormatAlignedE : public ::testing::TestWithParam<AlignCase> {};

TEST_P(FormatAlignedE, ExponentFormOutsideTheMiddleRange) {
    const auto& c = GetParam();
    EXPECT_EQ(formatAlignedE(c.value, c.pattern), c.expected) << c.value << " in " << c.pattern;
}

// These exponents carry no plus sign, unlike those of formatAligned. A two-digit exponent costs
// the mantissa a decimal: 5.0000E-4 and 5.000E-12 are both nine characters long. Zero and 1E-120
// both come out as a bare "0".
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatAlignedE,
    ::testing::Values(AlignCase{1.5, "#0.000", " 1.500"}, AlignCase{12345.6, "#####0.000", "1.2346E4"},
                      AlignCase{0.0005, "#0.000000", "5.0000E-4"}, AlignCase{5E-12, "#0.000000", "5.000E-12"},
                      AlignCase{1E-120, "#0.000000", "0"}, AlignCase{0, "#0.000", "0"},
                      AlignCase{-123.25, "#0.000", "-1.2325E2"}, AlignCase{-0.5, "#0.000", "-0.500"}));

// ---- padField / padLabel / textInParens ------------------------------------------------------

TEST(PadField, PointColumnAndWidth) {
    // The arguments are the width and the point's column: two blanks plus "1234" put the point in
    // column 7, then blanks fill up to 15. A value without a point starts after column 7 instead.
    // A negative width right-aligns the text in 15 columns.
    EXPECT_EQ(padField("1234.56(7)", 15, 7), "  1234.56(7)   ");
    EXPECT_EQ(padField(100, 15, 7), "       100     ");
    EXPECT_EQ(padField("1234.56(7)", -15, 7), "     1234.56(7)");
    EXPECT_EQ(padField(100, -15, 7), "            100");
    EXPECT_EQ(padField("12345678.5", 4, 3), "12345678.5");  // never cut
    EXPECT_EQ(padField(2.5, 5, 0), "2.5  ");
}

TEST(PadLabel, AlignsOnPointParenthesisOrEnd) {
    // The point of 1234.5(3), the parenthesis of 420(5) and the last digit of 420 all land in
    // column 7. 97000.5 is already seven characters long and gets no padding.
    EXPECT_EQ(padLabel("1234.5(3)", 7), "  1234.5(3)");
    EXPECT_EQ(padLabel("420(5)", 7), "   420(5)");
    EXPECT_EQ(padLabel("420", 7), "    420");
    EXPECT_EQ(padLabel("97000.5", 7), "97000.5");
}

TEST(TextInParens, WorkedExamples) {
    // A missing parenthesis is replaced by the end of the text: "abc" loses its first and last
    // characters, and "ab(12" loses its last one, leaving "1".
    EXPECT_EQ(textInParens("4f2(3H4)x"), "3H4");
    EXPECT_EQ(textInParens("abc"), "b");
    EXPECT_EQ(textInParens("ab(12"), "1");
    EXPECT_EQ(textInParens("()"), "");
    EXPECT_EQ(textInParens(""), "");
    EXPECT_EQ(textInParens("a"), "");
}

}  // namespace

#include <clocale>

namespace {

// The field writers must keep "." under a locale whose decimal point is ",".
TEST(TextFormatLocale, CommaLocaleChangesNothing) {
    // The name is copied because later setlocale calls may overwrite the string returned here.
    std::string old = std::setlocale(LC_ALL, nullptr);
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "de_DE", "fr_FR"};
    bool found = false;
    // Installed locales differ between systems, so the first one that both loads and really uses a
    // comma is taken.
    for (const char* n : names)
        if (std::setlocale(LC_ALL, n) && std::string(std::localeconv()->decimal_point) == ",") {
            found = true;
            break;
        }
    if (!found) {
        // GTEST_SKIP returns from the test, so the old locale must be restored first; the loop may
        // have left another one set.
        std::setlocale(LC_ALL, old.c_str());
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    EXPECT_EQ(formatField(12.3456, "###.###", 1), " 12.3456");
    EXPECT_EQ(formatField(" 12.5 ", "#0.0000", 0), "12.5000");
    EXPECT_EQ(formatAuto(123.456, "#0.000000"), "1.235E+2");
    EXPECT_EQ(formatAligned(1.5, "##0.00##"), "  1.50  ");
    EXPECT_EQ(padField(2.5, 5, 0), "2.5  ");
    // The checks above use EXPECT, so this line is reached even when one fails and later tests do
    // not inherit the comma.
    std::setlocale(LC_ALL, old.c_str());
}

}  // namespace

#include <limits>

namespace {

TEST(FormatField, ANonFiniteResultIsNeverShownAsZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(formatField(nan, "#0.0000", 0), "NaN");
    // Neither the sign room nor the template's width pads or cuts these words.
    EXPECT_EQ(formatField(-inf, "#0.0000", 1), "-Infinity");
    EXPECT_EQ(formatField(inf, "####", 0), "Infinity");
    // Only the word is required here, so the padding around it is left open.
    EXPECT_NE(formatAligned(nan, "#0.000").find("NaN"), std::string::npos);
    EXPECT_NE(formatAuto(inf, "#0.000000").find("Infinity"), std::string::npos);
}

}  // namespace
