// desettings_ranges_test.cpp - a settings file whose numbers are not finite or out of range is
// refused naming the line, as a bad word is.
#include <gtest/gtest.h>

#include <string>

#include "diffevol/desettingsfile.h"

using namespace diffevol;

// Each case spoils one number of a sound settings text and expects parseSettings to fail with a
// message naming the line, its label and the word; the unspoiled head must parse at the end, so
// the head itself cannot cause the refusals.
TEST(DESettingsRanges, NumbersThatAreNotFiniteOrOutOfRangeAreRefusedNamingTheLine) {
    const std::string head = "0.01\n50\n0.8\nFalse\n0.9\n0.8\n1\n1\n10\n0\n0\n";
    // Lines count from 1; a number past head's eleven lines would return head unchanged.
    auto withLine = [&](int line, const std::string& text) {
        std::string t;
        int n = 1;
        std::size_t from = 0;
        // Only text ended by a newline is copied, so head must keep its last one.
        for (std::size_t e; (e = head.find('\n', from)) != std::string::npos; from = e + 1, ++n)
            t += (n == line ? text : head.substr(from, e - from)) + "\n";
        return t;
    };
    struct Case {
        std::string text;
        const char* says;
    } cases[] = {
        {withLine(1, "1e400"), "Line 1 (ERR) \"1e400\" is not a finite number."},
        {withLine(3, "nan"), "Line 3 (Lambda) \"nan\" is not a number."},
        {withLine(6, "-inf"), "Line 6 (F) \"-inf\" is not a number."},
        {withLine(8, "1e39"), "Line 8 (SD) \"1e39\" lies outside"},
        {withLine(9, "1e30"), "Line 9 (NP per free parameter) \"1e30\" lies outside -1e+06 to 1e+06."},
        {head + "B20\n 1  0  nan  \n", "Line 13 (the values of row \"B20\"): \"nan\" is not a number."},
        {head + "B20\n 1  0  1e400  \n", "Line 13 (the values of row \"B20\"): \"1e400\" is not a finite number."},
    };
    for (const Case& c : cases) {
        std::string err;
        EXPECT_FALSE(parseSettings(c.text, 2, &err)) << c.text;
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
    }
    // The same file with sound numbers reads.
    std::string err;
    ASSERT_TRUE(parseSettings(head + "B20\n 1  0  200  \n", 2, &err)) << err;
}
