// smdata_ranges_test.cpp - a superposition-model data file whose numbers are not finite or out
// of range, or whose counts overflow, is refused with the place named and the data unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "supmodel/smdatafile.h"

using namespace supmodel;

namespace {
// Reads in binary mode so the CR LF line ends stay as stored; the replacements below search for
// "\r\n" and would miss them otherwise. A file that cannot be opened gives an empty string, which
// the tests stop on before they build any case.
std::string shipped() {
    const std::string path = std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/smdata.txt";
    std::FILE* f = std::fopen(path.c_str(), "rb");
    std::string content;
    if (!f) return content;
    char buf[4096];
    // Append exactly the n bytes read, since the last block is usually shorter than the buffer and
    // holds no terminator. A return of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) content.append(buf, n);
    std::fclose(f);
    return content;
}
// Replaces the first occurrence of from in a copy, so the caller's text stays intact for the next
// case. If from is absent, the test is marked failed at once; otherwise a changed data file would
// be passed on unaltered and the refusal expected of it would mislead.
std::string with(std::string text, const std::string& from, const std::string& to) {
    const std::size_t p = text.find(from);
    if (p == std::string::npos) ADD_FAILURE() << "no \"" << from << "\"";
    else text.replace(p, from.size(), to);
    return text;
}
}  // namespace

TEST(SmDataRanges, NumbersThatAreNotFiniteOrCountsOutOfRangeAreRefused) {
    const std::string good = shipped();
    ASSERT_FALSE(good.empty());
    struct Case {
        std::string text;
        // Matched as a part of the message, so an entry may stop early where the rest of the
        // wording is not under test.
        const char* says;
    } cases[] = {
        {with(good, "0.24          180", "1e400         180"), "Line 5 (ligand 2): \"1e400\" is not a finite number."},
        {with(good, "0.24          90            270", "0.24          nan           270"), "Line 9 (ligand 6): \"nan\""},
        {with(good, "2             400           5", "2             inf           5"),
         "Line 11 (intrinsic parameters, row 1): \"inf\" is not a number."},
        {with(good, "6             30            8", "6             1e39          8"), "Line 13 (intrinsic parameters, row 3): \"1e39\" lies outside"},
        {with(good, "\r\n0.24\r\n", "\r\n-1e400\r\n"), "Line 14 (the reference distance): \"-1e400\" is not a finite number."},
        {with(good, " 6 \r\n", " 1e400 \r\n"), "Line 3 (the ligand count): \"1e400\" is not plausible."},
        // no more ligands than a calculation sums: the count is refused before its lines are read
        {with(good, " 6 \r\n", " 101 \r\n"), "Line 3 (the ligand count): \"101\" is more than the 100 ligands a calculation sums."},
        {with(good, " 6 \r\n", " 1000 \r\n"), "Line 3 (the ligand count): \"1000\" is more than the 100 ligands"},
        {with(good, " 6 \r\n", " 99999999999 \r\n"), "Line 3 (the ligand count): \"99999999999\" is more than the 100 ligands"},
        {with(good, " 3 \r\n", " 99999999999999999999999 \r\n"), "Line 10 (the count of intrinsic parameters): \"99999999999999999999999\" is not plausible."},
    };
    for (const Case& c : cases) {
        SmData d;
        // A marker put in before the read: if it is still there after the refusal, the reader did
        // not assign its partial result.
        d.text1 = "kept";
        std::string err;
        EXPECT_FALSE(readsmdatafile(c.text, d, err));
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(d.text1, "kept");
    }
    SmData d;
    std::string err;
    EXPECT_TRUE(readsmdatafile(good, d, err)) << err;
    // as many ligands as a calculation sums read
    std::string hundred = " 100 \r\n";
    // The angles run from 0 to 297 degrees in steps of 3, so the hundred ligands are all distinct.
    for (int i = 0; i < 100; ++i) hundred += "0.24 90 " + std::to_string(3 * i) + "\r\n";
    // The count line and the ligand lines after it are cut out, and the text resumes at the count
    // of intrinsic parameters. The spliced file therefore differs from the good one in its ligand
    // block alone.
    const std::size_t from = good.find(" 6 \r\n"), to = good.find(" 3 \r\n");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    SmData h;
    EXPECT_TRUE(readsmdatafile(good.substr(0, from) + hundred + good.substr(to), h, err)) << err;
    EXPECT_EQ(h.t.nligand, "100");
}

TEST(SmDataRanges, AWordWithParenthesesThatIsNoNumberIsQuotedWhole) {
    const std::string good = shipped();
    ASSERT_FALSE(good.empty());
    struct Case {
        const char* word;
        const char* says;
    } cases[] = {
        {"NaN(0x1)", "Line 11 (intrinsic parameters, row 1): \"NaN(0x1)\" is not a number."},
        {"640(5)(6)", "Line 11 (intrinsic parameters, row 1): \"640(5)(6)\" is not a number."},
        {"400(x)", "Line 11 (intrinsic parameters, row 1): \"400(x)\" is not a number."},
        {"(400)", "Line 11 (intrinsic parameters, row 1): \"(400)\" is not a number."},
        // a number with an uncertainty out of range names the number judged
        {"1e39(5)", "Line 11 (intrinsic parameters, row 1): \"1e39\" lies outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        SmData d;
        d.text1 = "kept";
        std::string err;
        // The rank 2 and the exponent 5 stay around the word, so the line keeps three fields and a
        // refusal can come only from the middle one.
        EXPECT_FALSE(readsmdatafile(with(good, "2             400           5", std::string("2 ") + c.word + " 5"), d, err));
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        EXPECT_EQ(d.text1, "kept");
    }
    // A sound uncertainty is taken with its number.
    SmData d;
    std::string err;
    EXPECT_TRUE(readsmdatafile(with(good, "2             400           5", "2 400(12) 5"), d, err)) << err;
}
