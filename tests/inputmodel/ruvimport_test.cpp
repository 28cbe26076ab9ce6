// The .ruv crystal-field list: rows per line or groups of four on one line; the messages
// name the line and what is wrong.
#include <gtest/gtest.h>

#include "input/model/ruvimport.h"

#include "core/inputchecks.h"

using namespace input;

TEST(RuvImport, RowsPerLineAndGroupsOnOneLine) {
    auto r = parseRuvLines(splitRuvLines("2 0 -256\r\n2 -2 5\r\n4 4 0\r\n6 6 -831 40\r\n"));
    ASSERT_TRUE(r.error.empty() && r.refusal.empty());
    ASSERT_EQ(r.rows.size(), 2u);  // q < 0 and zero values left out
    EXPECT_EQ(r.rows[0].k, "2");
    EXPECT_FALSE(r.rows[0].hasIm);
    EXPECT_EQ(r.rows[1].im, "40");
    r = parseRuvLines(splitRuvLines("2 0 -256 0 x 2 -48 12 4 4 563 -20\n"));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.notices.size(), 1u);
}

TEST(RuvImport, FaultsNameTheLine) {
    struct Case { const char* text; const char* error; const char* refusal; std::size_t rows; };
    for (const Case& c : {Case{"", "empty", "", 0}, Case{"2 0 5\n\n4 0 6\n", "Line 2", "", 1},
                          Case{"2 0 5\n4 0\n", "Line 2 of the crystal-field list (4 0) needs k, q and a value", "", 1},
                          Case{"2 0 5\nB20 5\n", "", "Incorrect content for crystal field parameters: B20 5", 1},
                          Case{"2 0 -256 0 2 2 -48\n", "needs k, q, real and imaginary parts", "", 1}}) {
        SCOPED_TRACE(c.text);
        auto r = parseRuvLines(splitRuvLines(c.text));
        EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        EXPECT_EQ(r.error.empty(), std::string(c.error).empty());
        EXPECT_EQ(r.refusal, c.refusal);
        EXPECT_EQ(r.rows.size(), c.rows);
    }
}

TEST(RuvImport, AWordThatIsNotTheNumberOfItsFieldRefusesTheWholeList) {
    struct Case {
        const char* text;
        const char* says;  // the refusal's start: file, line, field and the word
    };
    const Case cases[] = {
        // one row a line: the row before the bad one is not kept either
        {"2 0 -256\n2 2 \xE2\x88\x92" "48\n", "list.ruv, line 2, real part: \"\\xE2\\x88\\x9248\" is not a number"},
        {"2 0 -256\n2 2 -48 5x\n", "list.ruv, line 2, imaginary part: \"5x\" is not a number"},
        {"2 0x2 -256\n", "list.ruv, line 1, q: \"0x2\" is not a number"},
        {"2 1.5 -256\n", "list.ruv, line 1, q: \"1.5\" is not a whole number"},
        {"2.5 0 -256\n", "list.ruv, line 1, k: \"2.5\" is not a whole number"},
        // a value that reads as zero by its leading digits is no reason to drop the row quietly
        {"2 0 (-256)\n", "list.ruv, line 1, real part: \"(-256)\" is not a number"},
        {"2 0 0x1p3\n", "list.ruv, line 1, real part: \"0x1p3\" is not a number"},
        // a lone CR ends no line of this list: the two numbers it joins are one word
        {"2 0 -25\r6\n", "list.ruv, line 1, real part: \"-25\\x0D6\" is not a number"},
        // groups of four on the first line
        {"2 0 -256 0 2 2 -48 1e400 4 4 563 -20\n", "list.ruv, line 1, imaginary part: \"1e400\" is not a finite number"},
        {"2 0 -256 0 2 -2x -48 0 4 4 563 -20\n", "list.ruv, line 1, q: \"-2x\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RuvImport r = parseRuvLines(splitRuvLines(c.text), "/some/folder/list.ruv");
        EXPECT_EQ(r.wordRefusal, c.says);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.notices.empty());
    }
    // Zero values and negative q stay left out without a word; an uncertainty is part of a value.
    const RuvImport sound = parseRuvLines(splitRuvLines("2 0 0.0\n2 -2 5\n4 0 496(12)\n6 6 0 0\n"), "list.ruv");
    EXPECT_TRUE(sound.wordRefusal.empty()) << sound.wordRefusal;
    ASSERT_EQ(sound.rows.size(), 1u);
    EXPECT_EQ(sound.rows[0].re, "496(12)");
}
