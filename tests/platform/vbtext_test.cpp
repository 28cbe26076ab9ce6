/*
 * Pins down, to the exact blank and digit, how numbers become text and text becomes numbers, along
 * with the text helpers, the column-based print line and the reading and writing of quoted fields.
 * Tables of cases feed the parameterized tests for Format, the plain and display forms, and Val
 * with IsNumeric; single tests cover the rest. Two checks cut across these functions: one repeats
 * some of them under a locale with a decimal comma, the other sends random values to text and
 * back. The locale test changes state of the whole process, so it has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <locale>
#include <cmath>
#include <string>
#include <utility>

#include "platform/vbtext.h"

using namespace vb;

namespace {

// The expected text is compared whole, so leading and trailing blanks and a bare decimal point
// count.
struct FormatCase {
    double value;
    const char* pattern;
    const char* expected;
};

class FormatPatterns : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatPatterns, GiveTheDigitsThePatternAsksFor) {
    const auto& c = GetParam();
    EXPECT_EQ(Format(c.value, c.pattern), c.expected) << c.value << " in " << c.pattern;
}

// A pattern sets the least number of digits before the point, not the most: 12345 in "##" keeps
// all five. A point in the pattern is shown even when no decimals follow, hence "1." and "1.E+3".
// 1.005 is stored slightly below its decimal value, yet must give 1.01, so rounding cannot work on
// the binary value. Rounding may also carry into the exponent: 99999 is 9.9999E+4, which at three
// decimals becomes 10.000 and so 1.000E+05. A section for negatives supplies its own sign: -5 in
// "0;(0)" has no minus.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatPatterns,
    ::testing::Values(
        // "0" always shown, "#" only when significant.
        FormatCase{7, "0", "7"}, FormatCase{7, "000", "007"}, FormatCase{0, "#", ""},
        FormatCase{0, "0", "0"}, FormatCase{12345, "##", "12345"},
        FormatCase{1.5, "0.000", "1.500"}, FormatCase{-1.5, "#0.000", "-1.500"},
        FormatCase{0.5, "#.00", ".50"}, FormatCase{0.5, "0.00", "0.50"},
        FormatCase{1.5, "0.###", "1.5"}, FormatCase{1, "0.###", "1."},
        FormatCase{1.4, "#####.", "1."}, FormatCase{1.5, "##0.00##", "1.50"},
        FormatCase{0.123456, "0.00000", "0.12346"}, FormatCase{12.3456, "#.0000", "12.3456"},
        FormatCase{1234.5678, "fixed", "1234.57"}, FormatCase{-0.5, "Fixed", "-0.50"},
        FormatCase{123456.789, "fixed", "123456.79"}, FormatCase{1234567.891, "Standard", "1,234,567.89"},
        FormatCase{1234567, "#,##0", "1,234,567"}, FormatCase{0.256, "0.0%", "25.6%"},
        // Halves away from zero on the decimal digits.
        FormatCase{2.5, "0", "3"}, FormatCase{-2.5, "0", "-3"}, FormatCase{0.125, "0.00", "0.13"},
        FormatCase{1.005, "0.00", "1.01"}, FormatCase{9.9996, "0.000", "10.000"},
        // Literal characters.
        FormatCase{15, "##/2", "15/2"}, FormatCase{42, "(####)", "(42)"}, FormatCase{5, "#### ", "5 "},
        FormatCase{7, "|###", "|7"}, FormatCase{3, "\"n=\"0", "n=3"},
        // Exponent forms.
        FormatCase{123.456, "0.###E+0", "1.235E+2"}, FormatCase{-12.25, "0.###E+0", "-1.225E+1"},
        FormatCase{1000, "0.###E+0", "1.E+3"}, FormatCase{0.00012, "0.###E+0", "1.2E-4"},
        FormatCase{1.5E-20, "0.0000E-0#", "1.5000E-20"}, FormatCase{12345, "0.0000E-0#", "1.2345E4"},
        FormatCase{0.00012, "0.000E-0#", "1.200E-4"}, FormatCase{99999, "0.000E+00", "1.000E+05"},
        FormatCase{1234.5, "0.000E+00", "1.235E+03"}, FormatCase{1234.5, "Scientific", "1.23E+03"},
        FormatCase{0, "0.###E+0", "0.E+0"},
        // Sections.
        FormatCase{-5, "0;(0)", "(5)"}, FormatCase{0, "0;-0;\"zero\"", "zero"}));

// A text that reads as a number is formatted as one, and any other comes back unchanged under a
// digit pattern. Under "@" places a short text is filled up with blanks, on the left unless "!"
// moves it to the left edge; "&" places add nothing, so 7 in "!&&&&" stays "7".
TEST(Format, TextsAndIntegersAndSingles) {
    EXPECT_EQ(Format(std::string("12.5"), "0.00"), "12.50");
    EXPECT_EQ(Format(std::string("abc"), "0.00"), "abc");
    EXPECT_EQ(Format(7, "!&&&&"), "7");
    EXPECT_EQ(Format(-7, "!&&&&"), "-7");
    EXPECT_EQ(Format(std::string("ab"), "@@@@"), "  ab");
    EXPECT_EQ(Format(std::string("ab"), "!@@@@"), "ab  ");
    EXPECT_EQ(Format(static_cast<std::int16_t>(12), "####"), "12");
    EXPECT_EQ(Format(0.5, ""), "0.5");
    // A Single is formatted from its 7 significant digits.
    EXPECT_EQ(Format(0.1f, "0.0000000000"), "0.1000000000");
}

// The display form differs from the plain one in three ways: a blank stands where a minus sign
// would, a blank always follows, and the zero before a decimal point is dropped. So 0.5 is "0.5"
// plain and " .5 " displayed.
struct TextCase {
    double value;
    const char* cstr;
    const char* display;
};

class NumberTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberTexts, PlainAndDisplayForms) {
    const auto& c = GetParam();
    EXPECT_EQ(CStr(c.value), c.cstr);
    EXPECT_EQ(displayNumber(c.value), c.display);
}

// Fifteen significant digits are kept, which turns 0.1 + 0.2 (stored as 0.30000000000000004) into
// 0.3. The neighbours fix where exponents begin: 123456789012345 has fifteen digits and stays
// plain while 1E15 needs sixteen and does not; 0.0001 stays plain while 1E-05 does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberTexts,
    ::testing::Values(TextCase{0, "0", " 0 "}, TextCase{46, "46", " 46 "}, TextCase{2.5, "2.5", " 2.5 "},
                      TextCase{-2.5, "-2.5", "-2.5 "}, TextCase{0.5, "0.5", " .5 "},
                      TextCase{-0.25, "-0.25", "-.25 "}, TextCase{1.5E+20, "1.5E+20", " 1.5E+20 "},
                      TextCase{1E-05, "1E-05", " 1E-05 "}, TextCase{0.0001, "0.0001", " .0001 "},
                      TextCase{1E15, "1E+15", " 1E+15 "},
                      TextCase{123456789012345, "123456789012345", " 123456789012345 "},
                      TextCase{0.1 + 0.2, "0.3", " .3 "}, TextCase{1.0 / 3.0, "0.333333333333333", " .333333333333333 "},
                      TextCase{-1.23456789012345E-100, "-1.23456789012345E-100", "-1.23456789012345E-100 "},
                      TextCase{2.0 / 3.0 * 1E300, "6.66666666666667E+299", " 6.66666666666667E+299 "}));

TEST(NumberTexts, SingleHasSevenDigits) {
    EXPECT_EQ(CStr(0.1f), "0.1");
    EXPECT_EQ(CStr(1.0f / 3.0f), "0.3333333");
    EXPECT_EQ(CStr(1234567.0f), "1234567");
    // Eight digits before the point are more than a Single shows, so the exponent form takes over
    // and 1.2345678 is rounded to 1.234568.
    EXPECT_EQ(CStr(12345678.0f), "1.234568E+07");
    EXPECT_EQ(displayNumber(0.75f), " .75 ");
    EXPECT_EQ(displayNumber(-3.0f), "-3 ");
    // Str keeps the blank in the sign's place but, unlike displayNumber, adds none at the end.
    EXPECT_EQ(Str(0.5), " .5");
    EXPECT_EQ(Str(-7), "-7");
    EXPECT_EQ(CStr(static_cast<std::int16_t>(-12)), "-12");
    EXPECT_EQ(displayNumber(static_cast<std::int16_t>(5)), " 5 ");
    EXPECT_EQ(CStr(true), "True");
}

// The two expectations are independent: value is what the leading part of the text reads as, while
// numeric says whether the whole text is a number. "12.5(3)" gives 12.5 and is still not numeric.
struct ValCase {
    const char* text;
    double value;
    bool numeric;
};

class ValAndIsNumeric : public ::testing::TestWithParam<ValCase> {};

TEST_P(ValAndIsNumeric, ReadTheLeadingNumber) {
    const auto& c = GetParam();
    EXPECT_DOUBLE_EQ(Val(c.text), c.value) << "'" << c.text << "'";
    EXPECT_EQ(IsNumeric(c.text), c.numeric) << "'" << c.text << "'";
}

// An exponent without digits is left out of the reading, so "1.2E+" gives 1.2, and D serves as an
// exponent letter like E. A number too small for a double, "1E-400", reads as 0 and remains
// numeric. Blanks around a number are accepted, but one inside ends it: "12 34" gives 12.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValAndIsNumeric,
    ::testing::Values(ValCase{"1.2E+3", 1200, true}, ValCase{"1.2e-3", 0.0012, true}, ValCase{"1.2D2", 120, true},
                      ValCase{"  -12.5  ", -12.5, true}, ValCase{"\t+7", 7, true}, ValCase{".5", 0.5, true},
                      ValCase{"5.", 5, true}, ValCase{"-.25", -0.25, true},
                      ValCase{"12.5(3)", 12.5, false}, ValCase{"1234.56(0.75)", 1234.56, false},
                      ValCase{"1.2.3", 1.2, false}, ValCase{"1,5", 1, false}, ValCase{"1.2E", 1.2, false},
                      ValCase{"1.2E+", 1.2, false}, ValCase{"3x", 3, false}, ValCase{"abc", 0, false},
                      ValCase{"", 0, false}, ValCase{"   ", 0, false}, ValCase{".", 0, false},
                      ValCase{"-", 0, false}, ValCase{"Document", 0, false}, ValCase{"-1", -1, true},
                      ValCase{"0", 0, true}, ValCase{"1E-400", 0, true}, ValCase{"12 34", 12, false},
                      // Longer than any field: the same reading.
                      ValCase{"00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000002.5", 2.5, true},
                      ValCase{"-7.1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000e+00000000000000", -7.1, true}));

// Many patterns in turn, each twice (more than are kept read at a time): every text is what
// the pattern asks for, the second round like the first.
TEST(Format, ManyPatternsInTurnGiveTheirOwnTexts) {
    for (int round = 0; round < 2; ++round)
        for (int k = 2; k <= 30; ++k) {
            // 1.25 uses two of the k decimals and the other k - 2 are zeros: for k = 4 the pattern
            // "0.0000" gives "1.2500". With three patterns for each k from 2 to 30, a round goes
            // through 87 different ones, so a mix-up between remembered patterns would show as a
            // wrong number of zeros.
            const std::string zeros(static_cast<std::size_t>(k), '0');
            const std::string tail(static_cast<std::size_t>(k - 2), '0');
            EXPECT_EQ(Format(1.25, "0." + zeros), "1.25" + tail) << k;
            EXPECT_EQ(Format(-1.25, "0." + zeros + ";(0." + zeros + ")"), "(1.25" + tail + ")") << k;
            // The middle section is empty, but zero takes the third section, so the text is "none"
            // for every k.
            EXPECT_EQ(Format(0.0, "0." + zeros + ";;\"none\""), "none") << k;
        }
}

TEST(Val, OverflowIsNotNumeric) {
    EXPECT_TRUE(std::isinf(Val("1E400")));
    EXPECT_FALSE(IsNumeric("1E400"));
}

TEST(Rounding, HalfToEvenWhereAsked) {
    EXPECT_DOUBLE_EQ(roundHalfEven(2.5), 2.0);
    EXPECT_DOUBLE_EQ(roundHalfEven(3.5), 4.0);
    EXPECT_DOUBLE_EQ(roundHalfEven(-2.5), -2.0);
    EXPECT_DOUBLE_EQ(roundHalfEven(2.6), 3.0);
    // Both values lie halfway between two results, and the even last digit wins: 0.12 and 0.14.
    // Format differs on purpose in these cases, giving 0.13 for 0.125, so the two roundings cannot
    // be exchanged.
    EXPECT_DOUBLE_EQ(roundHalfEven(0.125, 2), 0.12);
    EXPECT_DOUBLE_EQ(roundHalfEven(0.135, 2), 0.14);
    EXPECT_DOUBLE_EQ(roundHalfEven(1234.5678, 2), 1234.57);
    EXPECT_EQ(CInt(2.5), 2);
    EXPECT_EQ(CInt(3.5), 4);
    EXPECT_EQ(CInt(-0.5), 0);
    // A value beyond the 16-bit range stops at its upper end instead of wrapping round.
    EXPECT_EQ(CInt(1E9), 32767);
    EXPECT_EQ(CLng(-2.5), -2);
    EXPECT_EQ(CLng(7.51), 8);
}

// Positions count from 1, and 0 from InStr means not found. Lengths and starts beyond the text are
// allowed: Left gives the whole text, Mid an empty one.
TEST(TextHelpers, BehaveAsThePlatformsDid) {
    EXPECT_EQ(Trim("  a b  "), "a b");
    EXPECT_EQ(Trim("\ta "), "\ta");  // only blanks are trimmed
    EXPECT_EQ(Mid("abcdef", 2, 3), "bcd");
    EXPECT_EQ(Mid("abcdef", 5), "ef");
    EXPECT_EQ(Mid("abc", 9), "");
    EXPECT_EQ(Left("abc", 5), "abc");
    EXPECT_EQ(Right("abc", 2), "bc");
    EXPECT_EQ(InStr("a(b)", "("), 2);
    // The search begins at position 3, but the result still counts from the start of the text.
    EXPECT_EQ(InStr(3, "a(b(", "("), 4);
    EXPECT_EQ(InStr("abc", "x"), 0);
    EXPECT_EQ(UCase("f5cross.Dat"), "F5CROSS.DAT");
    EXPECT_EQ(Replace("\"a\",\"b\"", "\",\"", "\"\n\""), "\"a\"\n\"b\"");
    EXPECT_EQ(Space(3), "   ");
    EXPECT_EQ(Space(-1), "");
}

TEST(PrintLine, ZonesOfFourteenColumnsWithAtLeastOneBlank) {
    PrintLine p;
    // The first text fills 8 columns, so 6 blanks lead to column 15; the second fills 10 and needs
    // 4 to reach column 29.
    p.text("12:00:00").zone().text("12-15-2026").zone().text("path");
    EXPECT_EQ(p.str(), "12:00:00      12-15-2026    path");
    EXPECT_EQ(p.str().find("12-15"), 14u);  // column 15
    EXPECT_EQ(p.str().find("path"), 28u);   // column 29

    PrintLine full;
    full.text(std::string(14, 'x')).zone().text("y");
    EXPECT_EQ(full.str().find('y'), 28u);  // a full zone leaves no blank: on to column 29

    PrintLine empty;
    empty.zone().text("a");
    EXPECT_EQ(empty.str(), std::string(14, ' ') + "a");
}

TEST(PrintLine, NumbersInDisplayFormAndTab) {
    PrintLine p;
    // Each number brings its own blanks, which is why two meet between 4 and 3.
    p.text("B").number(static_cast<std::int16_t>(4)).number(static_cast<std::int16_t>(3));
    EXPECT_EQ(p.str(), "B 4  3 ");
    PrintLine q;
    q.text("x").number(-0.5).number(2.5f);
    EXPECT_EQ(q.str(), "x-.5  2.5 ");

    PrintLine t;
    t.tab(5).text("ab").tab(10).text("c");
    EXPECT_EQ(t.str(), "    ab   c");
    // The column is that of the next character, counted from 1: ten characters are written, so it
    // is 11.
    EXPECT_EQ(t.column(), 11);
    t.tab(3).text("d");  // already past column 3: column 3 of a new line
    EXPECT_EQ(t.str(), "    ab   c\r\n  d");
    t.tab(0).text("e");  // Tab(0) counts as Tab(1)
    EXPECT_EQ(t.str().substr(t.str().size() - 3), "\r\ne");
}

// Number texts must not follow the user's regional settings.
TEST(Locale, CommaLocaleChangesNothing) {
    const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8",
                           "ru_RU.UTF-8", "de_DE", "fr_FR"};
    const char* found = nullptr;
    // Copied into a string because later setlocale calls may overwrite the text the returned
    // pointer refers to.
    std::string old = std::setlocale(LC_ALL, nullptr);
    for (const char* n : names)
        if (std::setlocale(LC_ALL, n)) {
            found = n;
            break;
        }
    // A locale being accepted by name does not prove that it uses a comma, so the decimal point
    // itself is looked at. The old locale is put back before skipping, since the skip leaves the
    // test at once.
    if (!found || std::string(std::localeconv()->decimal_point) != ",") {
        std::setlocale(LC_ALL, old.c_str());
        GTEST_SKIP() << "no locale with a decimal comma installed";
    }
    std::locale oldGlobal;
    // The C++ library may refuse a name that setlocale accepted; the checks then run with only the
    // C locale changed.
    try {
        std::locale::global(std::locale(found));
    } catch (const std::exception&) {
    }
    EXPECT_EQ(CStr(2.5), "2.5");
    EXPECT_EQ(displayNumber(0.5), " .5 ");
    EXPECT_DOUBLE_EQ(Val("1.5E+3"), 1500);
    EXPECT_DOUBLE_EQ(Val("1,5"), 1);
    EXPECT_TRUE(IsNumeric("2.25"));
    EXPECT_EQ(Format(1234.5678, "fixed"), "1234.57");
    EXPECT_EQ(Format(123.456, "0.###E+0"), "1.235E+2");
    EXPECT_DOUBLE_EQ(roundHalfEven(0.125, 2), 0.12);
    FieldReader r("1.5,2.5");
    double v = 0;
    ASSERT_TRUE(r.number(v));
    EXPECT_DOUBLE_EQ(v, 1.5);
    // The C++ locale goes back first, because setting a named global locale also sets the C one;
    // the setlocale call after it has the last word.
    std::locale::global(oldGlobal);
    std::setlocale(LC_ALL, old.c_str());
}

}  // namespace

namespace {

TEST(QuotedFields, WriteLine) {
    EXPECT_EQ(writeFields({"Pr3+ in LaF3", "ref, 1990"}), "\"Pr3+ in LaF3\",\"ref, 1990\"");
    EXPECT_EQ(writeFields({std::string("E0"), 1234.5, static_cast<std::int16_t>(2)}), "\"E0\",1234.5,2");
    EXPECT_EQ(quoted(""), "\"\"");
}

TEST(FieldReader, QuotedAndPlainFieldsAndLines) {
    // Line ends separate fields just as commas do, and CR LF, LF and a lone CR all count as one.
    // Blanks before a field are skipped, but those after an unquoted one belong to it, hence "12.5
    // ". Inside quotes a comma is plain text, and line() takes commas as they come.
    FieldReader r("\"Pr3+, LaF3\",  12.5 , x\r\n  \"ion\"  ,7\nwhole line, with comma\rlast");
    std::string f;
    ASSERT_TRUE(r.field(f));
    EXPECT_EQ(f, "Pr3+, LaF3");
    ASSERT_TRUE(r.field(f));
    EXPECT_EQ(f, "12.5 ");
    ASSERT_TRUE(r.field(f));
    EXPECT_EQ(f, "x");
    ASSERT_TRUE(r.field(f));
    EXPECT_EQ(f, "ion");
    double v = 0;
    ASSERT_TRUE(r.number(v));
    EXPECT_DOUBLE_EQ(v, 7);
    ASSERT_TRUE(r.line(f));
    EXPECT_EQ(f, "whole line, with comma");
    ASSERT_TRUE(r.line(f));
    EXPECT_EQ(f, "last");
    EXPECT_TRUE(r.eof());
    EXPECT_FALSE(r.field(f));
    EXPECT_FALSE(r.line(f));
}

TEST(FieldReader, EmptyLinesAndTrailingLineEnd) {
    // The empty line in the middle is returned as an empty text, but the line end after "b" does
    // not open a further line.
    FieldReader r("a\r\n\r\nb\r\n");
    std::string f;
    ASSERT_TRUE(r.line(f));
    EXPECT_EQ(f, "a");
    ASSERT_TRUE(r.line(f));
    EXPECT_EQ(f, "");
    ASSERT_TRUE(r.line(f));
    EXPECT_EQ(f, "b");
    EXPECT_TRUE(r.eof());
}

}  // namespace

#include <random>

namespace {

// Independent check of the digit engine: texts read back to the value within
// the precision they show.
TEST(NumberTexts, ReadBackWithinTheShownPrecision) {
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> mant(-10.0, 10.0);
    std::uniform_int_distribution<int> expo(-30, 30);
    for (int k = 0; k < 4000; ++k) {
        // The magnitude stays below 1E31, well inside the range of a Single, so the conversion
        // further down does not overflow.
        double x = mant(gen) * std::pow(10.0, expo(gen));
        double back = Val(CStr(x));
        // Rounding to fifteen significant digits is off by at most 5E-15 of the value, so 1E-14
        // leaves some room.
        EXPECT_NEAR(back, x, std::fabs(x) * 1E-14) << CStr(x);
        EXPECT_TRUE(IsNumeric(CStr(x))) << CStr(x);
        EXPECT_NEAR(Val(Str(x)), x, std::fabs(x) * 1E-14) << Str(x);
        if (std::fabs(x) < 1E9) {
            // Six decimals allow an error of half the last one, 5E-7; the term that grows with x
            // covers the limited precision of the double itself.
            EXPECT_NEAR(Val(Format(x, "0.000000")), x, 5.0000001E-7 + std::fabs(x) * 1E-15) << x;
            EXPECT_NEAR(Val(Format(x, "#.##")), x, 5.0000001E-3 + std::fabs(x) * 1E-15) << x;
        }
        // Five significant digits are off by at most 5E-5 of the value, worst when the mantissa is
        // close to 1.
        double e = Val(Format(x, "0.0000E+00"));
        EXPECT_NEAR(e, x, std::fabs(x) * 5.0000001E-5) << Format(x, "0.0000E+00");
        float f = static_cast<float>(x);
        if (std::isfinite(f) && f != 0.0f) {
            EXPECT_NEAR(Val(CStr(f)), f, std::fabs(f) * 1E-6) << CStr(f);
        }
    }
}

}  // namespace

// CR LF counts as one end only in that order: "a\r\r\n" is a lone CR and then a pair, giving two
// line feeds, and "\n\r" is two separate ends.
TEST(LineFeedEnds, EachLineEndBecomesOneLineFeed) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},           {"a", "a"},           {"a\r\nb", "a\nb"},     {"a\rb", "a\nb"},
        {"a\nb", "a\nb"},   {"a\r\n\r\nb", "a\n\nb"}, {"a\r\r\n", "a\n\n"}, {"\r", "\n"},
        {"a\n\rb", "a\n\nb"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(vb::lineFeedEnds(in), out) << in;
}
