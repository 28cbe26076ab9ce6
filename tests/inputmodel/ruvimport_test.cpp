// The .ruv crystal-field list: rows per line or groups of four on one line; the messages
// name the line and what is wrong.
#include <gtest/gtest.h>

#include "input/model/ruvimport.h"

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
