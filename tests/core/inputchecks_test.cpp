// inputchecks_test.cpp - what the readers count as a number out of range, a whole number in
// range, and how file text is shown in a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/boxnumbers.h"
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
        // Too small for the field is refused as too large is; an exact zero is a number.
        {"1e-400", kSingleMax, "\"1e-400\" lies nearer to 0 than 1.17549e-38, the smallest number other than 0 this field holds"},
        {"[-1e-45]", kSingleMax, "\"[-1e-45]\" lies nearer to 0 than 1.17549e-38, the smallest number other than 0 this field holds"},
        {"1e-310", HUGE_VAL, "\"1e-310\" lies nearer to 0 than 2.22507e-308, the smallest number other than 0 this field holds"},
        {"1e-39", HUGE_VAL, ""},
        {"0e-400", kSingleMax, ""},
        {"0(3)", kSingleMax, ""},
        {"[0.000]", kSingleMax, ""},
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
        {"1d-400", 1e7, "\"1d-400\" lies nearer to 0 than 1.17549e-38, the smallest number other than 0 this field holds"},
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

// A word of another script is quoted as its characters, as the user wrote it; a character that
// shows nothing by its code point; a byte that is no UTF-8 character as its byte.
TEST(InputChecks, ExcerptsShowTheCharactersOfAWordAsWritten) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"\xD9\xA6\xD9\xA4\xD9\xA0", "\xD9\xA6\xD9\xA4\xD9\xA0"},              // Arabic-Indic 640
        {"\xE2\x88\x92" "1970", "\xE2\x88\x92" "1970"},                        // U+2212 minus sign
        {"\xEF\xBC\x96\xEF\xBC\x94", "\xEF\xBC\x96\xEF\xBC\x94"},              // fullwidth 64
        {"\xC2\xBD", "\xC2\xBD"},                                              // one half
        {"68\xC2\xA0" "500", "68\\u00A0500"},                                  // no-break space
        {"1\xE2\x80\x8B" "5", "1\\u200B5"},                                    // zero-width space
        {"\xEF\xBB\xBF" "256", "\\uFEFF256"},                                  // byte-order mark
        {"\xC2\xAD" "256", "\\u00AD256"},                                      // soft hyphen
        {"\xB2" "5", "\\xB25"},                                                // a Latin-1 byte
        {"\xE2\x88", "\\xE2\\x88"},                                            // a cut sequence
        {"\xC0\xAF", "\\xC0\\xAF"},                                            // an overlong one
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                                   // a surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownExcerpt(c.text), c.shown) << c.shown;
        EXPECT_EQ(quotedWord(c.text), "\"" + c.shown + "\"");
    }
    // The excerpt counts characters, not bytes.
    EXPECT_EQ(shownExcerpt("\xD9\xA6\xD9\xA4\xD9\xA0", 2), "\xD9\xA6\xD9\xA4...");
}

TEST(InputChecks, ANumberFieldHoldsOneWholeNumberOrIsRefused) {
    struct Case {
        const char* field;
        bool ok;
        double value;
        const char* problem;
    };
    const Case cases[] = {
        {"12", true, 12.0, ""},
        {"  -96.5\t", true, -96.5, ""},
        {"+3", true, 3.0, ""},
        {".5", true, 0.5, ""},
        {"7.", true, 7.0, ""},
        {"1.5E+3", true, 1500.0, ""},
        {"2d-3", true, 0.002, ""},
        {"1D-400", false, 0, "\"1D-400\" lies nearer to 0 than 1.17549e-38, the smallest number other than 0 this field holds"},
        {"-0", true, 0.0, ""},
        {"0d-400", true, 0.0, ""},
        {"12abc", false, 0, "\"12abc\" is not a number"},
        {"0x10", false, 0, "\"0x10\" is not a number"},
        {"1,5", false, 0, "\"1,5\" is not a number"},
        {"1e", false, 0, "\"1e\" is not a number"},
        {"+-3", false, 0, "\"+-3\" is not a number"},
        {"--5", false, 0, "\"--5\" is not a number"},
        {"x", false, 0, "\"x\" is not a number"},
        {"12 3", false, 0, "\"12 3\" is not a number"},
        {"68\xC2\xA0" "500", false, 0, "\"68\\u00A0500\" is not a number"},
        {"\xD9\xA1\xD9\xA2", false, 0, "\"\xD9\xA1\xD9\xA2\" is not a number"},   // Arabic-Indic 12
        {"nan", false, 0, "\"nan\" is not a number"},
        {"inf", false, 0, "\"inf\" is not a number"},
        {"1D400", false, 0, "\"1D400\" is not a finite number"},
        {"1D300", false, 0, "\"1D300\" lies outside -3.40282e+38 to 3.40282e+38"},
        {"1e39", false, 0, "\"1e39\" lies outside -3.40282e+38 to 3.40282e+38"},
        {"   ", false, 0, "the field is empty where a number belongs"},
    };
    for (const Case& c : cases) {
        const NumberField f = readNumberField(c.field);
        EXPECT_EQ(f.ok, c.ok) << c.field;
        EXPECT_EQ(f.problem, c.problem) << c.field;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(f.value, c.value) << c.field;
        }
    }
    EXPECT_FALSE(readNumberField("2e7", 1e7).ok);
    EXPECT_TRUE(readNumberField("1e7", 1e7).ok);
}

TEST(InputChecks, ARefusedFieldNamesFileLineFieldAndWord) {
    EXPECT_EQ(numberFieldRefusal("/home/me/my_params/nd.par", 7, "F^2", "\"12abc\" is not a number"),
              "nd.par, line 7, F^2: \"12abc\" is not a number");
}

// A number nearer to 0 than the smallest the field holds other than 0 (a normal Single in a
// field of Singles, a normal double in one of doubles) is refused however it is spelt, as a
// number past the range is: it never reads as 0 nor as a subnormal that has lost its digits.
// A zero is a zero however it is spelt.
TEST(InputChecks, ANumberTooSmallForItsFieldIsRefusedAndAZeroIsAZero) {
    const std::string zeros(330, '0');
    const std::string single = "lies nearer to 0 than 1.17549e-38, the smallest number other than 0 this field holds";
    const std::string dbl = "lies nearer to 0 than 2.22507e-308, the smallest number other than 0 this field holds";
    struct Case {
        std::string word;
        double bound;
        const std::string& problem;
    };
    const Case below[] = {
        {"1e-400", kSingleMax, single},
        {"1d-400", kSingleMax, single},
        {"0." + zeros + "1", kSingleMax, single},
        {"-0." + zeros + "1", kSingleMax, single},
        {"0.001e-330", kSingleMax, single},
        {"0." + zeros + "1e2", kSingleMax, single},
        {"." + zeros + "5", kSingleMax, single},
        {"1e-39", kSingleMax, single},
        {"-1.4e-45", kSingleMax, single},
        {"0." + std::string(40, '0') + "1", 1e7, single},
        {"1e-400", 32767, single},
        {"1e-400", HUGE_VAL, dbl},
        {"1e-310", HUGE_VAL, dbl},
        {"1e-323", HUGE_VAL, dbl},
        {"0.001e-320", std::numeric_limits<double>::max(), dbl},
        {"0." + std::string(322, '0') + "1", HUGE_VAL, dbl},
    };
    for (const Case& c : below) {
        const NumberField f = readNumberField(c.word, c.bound);
        EXPECT_FALSE(f.ok) << c.word << " was taken as " << f.value;
        EXPECT_EQ(f.problem, quotedWord(c.word) + " " + c.problem) << c.word;
        EXPECT_EQ(numberOutOfRange(c.word, c.bound), quotedWord(c.word) + " " + c.problem) << c.word;
    }
    // The smallest normal number of each kind is held, and so is any number of a double field
    // that a Single could not hold.
    struct Held {
        const char* word;
        double bound, value;
    };
    const Held held[] = {{"1.1754943508222875e-38", kSingleMax, std::numeric_limits<float>::min()},
                         {"-1.1754943508222875e-38", kSingleMax, -std::numeric_limits<float>::min()},
                         {"2.2250738585072014e-308", HUGE_VAL, std::numeric_limits<double>::min()},
                         {"1e-39", HUGE_VAL, 1e-39},
                         {"1D-300", HUGE_VAL, 1e-300}};
    for (const Held& h : held) {
        const NumberField f = readNumberField(h.word, h.bound);
        EXPECT_TRUE(f.ok) << h.word << ": " << f.problem;
        EXPECT_EQ(f.value, h.value) << h.word;
        EXPECT_EQ(numberOutOfRange(h.word, h.bound), "") << h.word;
    }
    const std::string zero[] = {"0", "-0", "+0", "0.000", ".0", "0.", "0e5", "0e-400", "-0d-99999", "0." + zeros, "0." + zeros + "e-700"};
    for (const std::string& w : zero)
        for (const double bound : {kSingleMax, 32767.0, HUGE_VAL}) {
            const NumberField f = readNumberField(w, bound);
            EXPECT_TRUE(f.ok) << w << ": " << f.problem;
            EXPECT_EQ(f.value, 0.0) << w;
            EXPECT_EQ(numberOutOfRange(w, bound), "") << w;
        }
    const std::string above[] = {"1e400", "1" + zeros, "0." + zeros + "1e700"};
    for (const std::string& w : above) {
        const NumberField f = readNumberField(w);
        EXPECT_FALSE(f.ok) << w;
        EXPECT_NE(f.problem.find("is not a finite number"), std::string::npos) << w << ": " << f.problem;
        EXPECT_NE(numberOutOfRange(w, kSingleMax), "") << w;
    }
}

// A line holds the words its form names, in order: a word more (a number split by a blank or
// a tab is one) or a word missing refuses it, naming the first word too many or the word
// missing; an optional tail may be left out, and "..." lets further words be ignored.
TEST(InputChecks, ALineHoldsTheWordsItsFormHas) {
    struct Case {
        const char* line;
        const char* form;
        std::vector<std::string> words;  // empty when refused
        const char* problem;
    };
    const Case cases[] = {
        {"2  0  -256", "k q re [im]", {"2", "0", "-256", ""}, ""},
        {"\t6 6 -831 12\r", "k q re [im]", {"6", "6", "-831", "12"}, ""},
        {"6 6 -1 000", "k q re [im]", {"6", "6", "-1", "000"}, ""},   // the form cannot tell; the value check can
        {"2 0 -256 0 junk", "k q re [im]", {}, "\"junk\" is a word too many (the line holds k q re [im])"},
        {"2 0", "k q re [im]", {}, "the word re is missing (the line holds k q re [im])"},
        {"", "k q re [im]", {}, "the word k is missing (the line holds k q re [im])"},
        {"F^2  73 018", "name value", {}, "\"018\" is a word too many (the line holds name value)"},
        {"F^2  73\t018", "name value", {}, "\"018\" is a word too many (the line holds name value)"},
        {"M2  0.56 M0", "name value", {}, "\"M0\" is a word too many (the line holds name value)"},
        {"Spin-orbit 885.3 (5)", "name value", {}, "\"(5)\" is a word too many (the line holds name value)"},
        {"Alpha 21.34 1 2 3", "name value", {}, "\"1\" is a word too many (the line holds name value)"},
        {"Spin-orbit    885.3", "name value", {"Spin-orbit", "885.3"}, ""},
        {"885.3", "[name] value", {"", "885.3"}, ""},
        {"Spin-orbit 885.3", "[name] value", {"Spin-orbit", "885.3"}, ""},
        {"a b c", "[name] value", {}, "\"c\" is a word too many (the line holds [name] value)"},
        {"1 2 3 4 5 6", "k q re im ...", {"1", "2", "3", "4"}, ""},
        {"1 2 3", "k q re im ...", {}, "the word im is missing (the line holds k q re im ...)"},
    };
    for (const Case& c : cases) {
        const LineWords w = readLineWords(c.line, c.form);
        EXPECT_EQ(w.ok, c.words.size() > 0) << c.line;
        EXPECT_EQ(w.problem, c.problem) << c.line;
        if (w.ok) {
            EXPECT_EQ(w.words, c.words) << c.line;
        }
    }
    // Words are cut as every other excerpt of a file is.
    const LineWords w = readLineWords("1 2 " + std::string(60, '7'), "a b");
    EXPECT_EQ(w.problem, "\"" + std::string(40, '7') + "...\" is a word too many (the line holds a b)");
    const LineWords x = readLineWords("[1] 2", "x y");
    EXPECT_TRUE(x.has(0) && x.has(1));
    EXPECT_EQ(x[0], "[1]");
}

// An input box's answer is judged by the rule of number fields: the box that takes one number
// takes what readNumberField takes, a box of a form (core::readBox) takes the same word to the
// same value or refuses it naming the box and the word, and neither takes a number nearer to 0
// than the field holds as 0, nor the leading number of a word.
TEST(InputChecks, AnInputBoxJudgesItsNumberByTheRuleOfNumberFields) {
    static const core::NumberBox kOneNumber{"One number", "[x]"};
    const std::string tiny = "0." + std::string(400, '0') + "1";
    struct Case {
        std::string answer;
        std::optional<double> whole;
    } cases[] = {
        {"12.5", 12.5},
        {" -3 ", -3.0},
        {"1D3", 1000.0},
        {"0e5", 0.0},
        {"-0.000", 0.0},
        {"3f", std::nullopt},
        {"abc", std::nullopt},
        {"", std::nullopt},
        {"1e-400", std::nullopt},
        {"1d-400", std::nullopt},
        {tiny, std::nullopt},
        {"-1e-310", std::nullopt},
        {"1e-40", std::nullopt},   // below a Single's smallest normal number
        {"1e400", std::nullopt},
        {"1e39", std::nullopt},    // past a Single
        {"1e-400 300", std::nullopt},
        {"inf", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 16));
        EXPECT_EQ(core::boxNumber(c.answer), c.whole);
        // The same verdicts as a field of a file.
        EXPECT_EQ(core::boxNumber(c.answer).has_value(), core::readNumberField(c.answer).ok);
        const core::BoxAnswer a = core::readBox(kOneNumber, c.answer);
        EXPECT_EQ(a.ok && a.has(0) ? std::optional<double>(a[0]) : std::nullopt, c.whole);
        if (!a.ok) EXPECT_EQ(a.problem.rfind("One number", 0), 0u) << a.problem;
    }
    EXPECT_EQ(core::boxNumber(std::nullopt), std::nullopt);   // a cancel
    // A double field's range where the caller gives it.
    EXPECT_EQ(core::boxNumber(std::string("1e-40"), std::numeric_limits<double>::max()), 1e-40);
    EXPECT_EQ(core::boxNumber(std::string("1e-400"), std::numeric_limits<double>::max()), std::nullopt);
}

// A box of a form reads its whole answer once: a word too many or one missing refuses it as a
// line of a file is refused, its separators part words as blanks do, a mark after a number is
// reported, an uncertainty in brackets is judged too, and a whole kind refuses a fraction.
TEST(InputChecks, ABoxReadsItsWholeAnswerByItsForm) {
    static const core::NumberBox kWeights{"Weights", "SL [J] [IR]"};
    static const core::NumberBox kSite{"Site", "site", {core::kParameterBound, true}, {}, "f"};
    static const core::NumberBox kKq{"Kq", "k q", {core::kParameterBound, true}, ",;"};
    static const core::NumberBox kOmega{"Omega", "[a] [b]", {core::kParameterBound, false, true}};
    const struct {
        const core::NumberBox* box;
        std::string answer;
        std::vector<std::optional<double>> values;
        std::string problem;
    } cases[] = {
        {&kWeights, "50 100 0", {50, 100, 0}, ""},
        {&kWeights, " 50 ", {50, std::nullopt, std::nullopt}, ""},
        {&kWeights, "\xE2\x88\x92" "50 100 0", {}, "Weights, word SL: \"\xE2\x88\x92" "50\" is not a number"},
        {&kWeights, "50 100 0 7", {}, "Weights: \"7\" is a word too many (the box takes SL [J] [IR])"},
        {&kWeights, "", {}, "Weights: the word SL is missing (the box takes SL [J] [IR])"},
        {&kWeights, "1e5.5", {}, "Weights, word SL: \"1e5.5\" is not a number"},
        {&kWeights, "50 1e-400", {}, "Weights, word J: \"1e-400\" lies nearer to 0 than 1.17549e-38, the smallest number other than 0 this field holds"},
        {&kSite, "3f", {3}, ""},
        {&kSite, "3", {3}, ""},
        {&kSite, "3.5", {}, "Site, word site: \"3.5\" is not a whole number"},
        {&kSite, "3x", {}, "Site, word site: \"3x\" is not a number"},
        {&kSite, "12abcf", {}, "Site, word site: \"12abcf\" is not a number"},
        {&kKq, "4,3", {4, 3}, ""},
        {&kKq, "4; -3", {4, -3}, ""},
        {&kKq, "4 3 1", {}, "Kq: \"1\" is a word too many (the box takes k q)"},
        {&kOmega, "2.31(5) 1", {2.31, 1}, ""},
        {&kOmega, "2.31(5x)", {}, "Omega, word a: \"5x\" is not a number"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        const core::BoxAnswer a = core::readBox(*c.box, c.answer);
        EXPECT_EQ(a.ok, c.problem.empty());
        EXPECT_EQ(a.problem, c.problem);
        if (a.ok) EXPECT_EQ(a.values, c.values);
    }
    EXPECT_TRUE(core::readBox(kSite, "3f").marked);
    EXPECT_FALSE(core::readBox(kSite, "3").marked);
    // Every box declared is listed, and no longer once it is gone.
    const auto listed = [](const core::NumberBox* b) {
        const auto all = core::numberBoxes();
        return std::find(all.begin(), all.end(), b) != all.end();
    };
    EXPECT_TRUE(listed(&kWeights));
    const core::NumberBox* gone = nullptr;
    {
        const core::NumberBox local{"Local", "x"};
        gone = &local;
        EXPECT_TRUE(listed(gone));
    }
    EXPECT_FALSE(listed(gone));
}
