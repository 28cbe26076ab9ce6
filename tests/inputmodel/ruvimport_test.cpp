// The .ruv crystal-field list: rows per line or groups of four on one line; the messages
// name the line and what is wrong.
#include <gtest/gtest.h>

#include "input/model/ruvimport.h"

#include "core/inputchecks.h"

using namespace input;

TEST(RuvImport, RowsPerLineAndGroupsOnOneLine) {
    auto r = parseRuvLines(splitRuvLines("2 0 -256\r\n2 -2 5\r\n4 4 0\r\n6 6 -831 40\r\n\r\n  \r\n"));
    ASSERT_TRUE(r.refusal.empty()) << r.refusal;   // blank lines at the end are no rows
    ASSERT_EQ(r.rows.size(), 2u);  // q < 0 and zero values left out
    EXPECT_EQ(r.rows[0].k, "2");
    EXPECT_FALSE(r.rows[0].hasIm);
    EXPECT_EQ(r.rows[1].im, "40");
    r = parseRuvLines(splitRuvLines("2 0 -256 0 x 2 -48 12 4 4 563 -20\n"));
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.notices.size(), 1u);
}

// A line holds the words of its form, k q re [im], or the list is refused naming the file, the
// line, the parameter and the word, and nothing of it is taken: a value split across a line end
// (with or without a blank line between), split by a blank, or followed by a word.
TEST(RuvImport, ALineOfFewerOrMoreWordsThanItsFormRefusesTheWholeList) {
    struct Case {
        const char* text;
        const char* says;
    };
    const Case cases[] = {
        {"", "list.ruv is empty: it holds no crystal-field row"},
        {"\r\n \r\n", "list.ruv is empty: it holds no crystal-field row"},
        {"2 0 -25\n6\n4 0 496\n", "list.ruv, line 2, the crystal-field row: the word q is missing (the line holds k q re [im])"},
        {"2 0 -25\r\n\r\n6\r\n", "list.ruv, line 2, the crystal-field row: the word k is missing (the line holds k q re [im])"},
        {"2 0 5\n4 0\n", "list.ruv, line 2, B40: the word re is missing (the line holds k q re [im])"},
        {"2 0 -256\n6 4 6 4 0\n", "list.ruv, line 2, B64: \"0\" is a word too many (the line holds k q re [im])"},
        {"2 0 -256\n6 4 -408 0 junk\n", "list.ruv, line 2, B64: \"junk\" is a word too many (the line holds k q re [im])"},
        {"2 0 5\nB20 5\n", "list.ruv, line 2, BB205: the word re is missing (the line holds k q re [im])"},
        {"2 0 5\nB20 0 5\n", "list.ruv, line 2, k: \"B20\" is not a number"},
        {"2 0 -256 0 2 2 -48\n", "list.ruv, line 1, the group from word 5: the word im is missing (a group holds k q re im)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const RuvImport r = parseRuvLines(splitRuvLines(c.text), "/some/folder/list.ruv");
        EXPECT_EQ(r.refusal, c.says);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.notices.empty());
    }
}

TEST(RuvImport, AWordThatIsNotTheNumberOfItsFieldRefusesTheWholeList) {
    struct Case {
        const char* text;
        const char* says;  // the refusal's start: file, line, field and the word
    };
    const Case cases[] = {
        // one row a line: the row before the bad one is not kept either
        {"2 0 -256\n2 2 \xE2\x88\x92" "48\n", "list.ruv, line 2, real part: \"\xE2\x88\x92" "48\" is not a number"},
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
        EXPECT_EQ(r.refusal, c.says);
        EXPECT_TRUE(r.rows.empty());
        EXPECT_TRUE(r.notices.empty());
    }
    // Zero values and negative q stay left out without a word; an uncertainty is part of a value.
    const RuvImport sound = parseRuvLines(splitRuvLines("2 0 0.0\n2 -2 5\n4 0 496(12)\n6 6 0 0\n"), "list.ruv");
    EXPECT_TRUE(sound.refusal.empty()) << sound.refusal;
    ASSERT_EQ(sound.rows.size(), 1u);
    EXPECT_EQ(sound.rows[0].re, "496(12)");
}
