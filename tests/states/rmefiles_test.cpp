// Reading reduced-matrix-element tables: mirror rule, stream format, failures.
#include "states/rmefiles.h"

#include <gtest/gtest.h>

#include "states/termsmultiplets.h"
#include "states_fixture.h"

using namespace statestest;

namespace {

class RmeTest : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        startRun(crun);
        crun.nTerms = 3;
        crun.LSterms(1).label = "3P  ";
        crun.LSterms(2).label = "1D  ";
        crun.LSterms(3).label = "3F  ";
        termSL(crun.nTerms, crun.LSterms);
        m.redim(3, 3);
    }
    DMatrix m;
    ScratchFolder dir;
    ScopedMemoryLogBook log;
    platform::ScopedScriptedPrompts prompts;
};

TEST_F(RmeTest, SingleEntryAndItsMirror) {
    m.fill(7.0);  // cleared first
    std::string p = dir.write("t.val", "title of the table\n1 2 0.5\n");
    ASSERT_TRUE(readRMEfile(crun, p, crun.LSterms, m));
    EXPECT_EQ(m(1, 2), 0.5);
    // (-1)^((L2 - L1) + (S1 - S2)) = (-1)^(1 + 1)
    EXPECT_EQ(m(2, 1), 0.5);
    EXPECT_EQ(m(1, 1), 0.0);
    EXPECT_EQ(m(3, 3), 0.0);
    std::string q = dir.write("u.val", "t\n1 3 0.25\n");
    ASSERT_TRUE(readRMEfile(crun, q, crun.LSterms, m));
    EXPECT_EQ(m(3, 1), 0.25);  // L3 - L1 = 2 with equal S: even
    EXPECT_EQ(m(1, 3), 0.25);
}

TEST_F(RmeTest, SignOfTheMirrorFollowsLAndS) {
    // Terms 3P (S 1, L 1) and 3F (S 1, L 3): even; 3P and 1D: (L 2 - 1) + (1 - 0) = 2: even.
    // Give 1D an odd partner: 3P with a fourth term 1F (L 3, S 0): (3 - 1) + (1 - 0) = 3.
    crun.nTerms = 4;
    crun.LSterms(4).label = "1F  ";
    termSL(4, crun.LSterms);
    m.redim(4, 4);
    std::string p = dir.write("t.val", "t\n1 4 2.0\n4 4 1.5\n");
    ASSERT_TRUE(readRMEfile(crun, p, crun.LSterms, m));
    EXPECT_EQ(m(4, 1), -2.0);
    EXPECT_EQ(m(4, 4), 1.5);
}

TEST_F(RmeTest, EntriesOnOneLineSeparatedByCommasReadAsEntriesOnLinesOfTheirOwn) {
    std::string a = dir.write("a.val", "title\n1 2 0.5\n2 2 -1.25E-1\n3 3 4\n");
    std::string b = dir.write("b.val", "title\n1,2,0.5, 2, 2,-1.25E-1\n3,3\t4");
    DMatrix m2(3, 3);
    ASSERT_TRUE(readRMEfile(crun, a, crun.LSterms, m));
    ASSERT_TRUE(readRMEfile(crun, b, crun.LSterms, m2));
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(m(i, j), m2(i, j));
    EXPECT_EQ(m(2, 2), -0.125);
}

// A line holds whole entries of i j value: a number split by a comma or a blank, a number too
// many or an entry cut short (or spread over two lines) refuses the table naming the file, the
// line and the words past the last whole entry, with the basis truncated or not; nothing of the
// line is read as the start of the next entry.
TEST_F(RmeTest, ALineOfMoreOrFewerNumbersThanWholeEntriesIsRefusedNamingItsLineAndWords) {
    struct Case {
        std::string entry;  // the second entry, on line 3
        std::string says;
    } cases[] = {
        {"2 2 1.000,5", "t.val, line 3, the entry: \"5\" is no whole entry (an entry holds i j value): the line holds 4 words, not a multiple of 3"},
        {"2 2 6,4", "t.val, line 3, the entry: \"4\" is no whole entry (an entry holds i j value): the line holds 4 words, not a multiple of 3"},
        {"2 2 6 4 0", "t.val, line 3, the entry: \"4 0\" is no whole entry (an entry holds i j value): the line holds 5 words, not a multiple of 3"},
        {"2 2", "t.val, line 3, the entry: \"2 2\" is no whole entry (an entry holds i j value): the line holds 2 words, not a multiple of 3"},
        {"2\r\n2 1", "t.val, line 3, the entry: \"2\" is no whole entry (an entry holds i j value): the line holds 1 word, not a multiple of 3"},
    };
    for (const Case& c : cases)
        for (int truncated : {0, 3}) {
            SCOPED_TRACE(c.says);
            prompts.script.clear();
            crun.spinMultMin = static_cast<Int16>(truncated);
            const std::string p = dir.write("t.val", "title\r\n1 2 0.5\r\n" + c.entry + "\r\n3 3 1.0\r\n");
            EXPECT_FALSE(readRMEfile(crun, p, crun.LSterms, m));
            ASSERT_EQ(prompts.script.shown().size(), 1u);
            EXPECT_EQ(prompts.script.shown()[0].text, c.says);
            EXPECT_EQ(prompts.script.shown()[0].title, "Error in getting " + p);
            EXPECT_EQ(m(2, 2), 0.0);
            EXPECT_EQ(m(3, 3), 0.0);
        }
}

// A term number outside the table's terms names the file, the line, the field and the word.
TEST_F(RmeTest, ATermNumberOutsideTheTermsIsRefusedNamingItsLineAndWord) {
    const std::string p = dir.write("t.val", "t\n1 2 0.5\n2 7 0.3\n");
    EXPECT_FALSE(readRMEfile(crun, p, crun.LSterms, m));
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text,
              "t.val, line 3, second term number: Subscript out of range: \"7\" names no term of 1 to " +
                  std::to_string(m.ubound(2)));
}

TEST_F(RmeTest, LaterEntryWinsForBothPlaces) {
    std::string p = dir.write("t.val", "t\n1 2 0.5\n2 1 0.75\n");
    ASSERT_TRUE(readRMEfile(crun, p, crun.LSterms, m));
    EXPECT_EQ(m(2, 1), 0.75);
    EXPECT_EQ(m(1, 2), 0.75);
}

TEST_F(RmeTest, MissingTableIsAnErrorNotAZeroMatrix) {
    std::string p = dir.path("none.val");
    EXPECT_FALSE(readRMEfile(crun, p, crun.LSterms, m));
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Error in getting " + p);
    crun.spinMultMin = 3;
    EXPECT_FALSE(readRMEfile(crun, p, crun.LSterms, m));
}

TEST_F(RmeTest, BadEntriesFailUnlessTheBasisIsTruncated) {
    std::string p = dir.write("t.val", "t\n1 2 0.5\n5 1 0.3\n3 3 1.0\n");
    EXPECT_FALSE(readRMEfile(crun, p, crun.LSterms, m));
    EXPECT_EQ(m(1, 2), 0.5);  // elements read until then stay
    EXPECT_EQ(m(3, 3), 0.0);
    EXPECT_EQ(prompts.script.shown().back().title, "Error in getting " + p);
    std::string q = dir.write("q.val", "t\n1 x 0.5\n");
    EXPECT_FALSE(readRMEfile(crun, q, crun.LSterms, m));
    // With a minimum spin multiplicity the bad entry is skipped silently.
    prompts.script.clear();
    crun.spinMultMin = 3;
    EXPECT_TRUE(readRMEfile(crun, p, crun.LSterms, m));
    EXPECT_EQ(m(3, 3), 1.0);
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(RmeTest, AWordThatIsNoNumberIsRefusedNamingTheLineAndTheWord) {
    // Spellings a C library reads as a number, or as the number they begin with.
    struct Case {
        std::string entry;  // the second entry, on line 3
        std::string says;
    } cases[] = {
        {"2 2 0x1p3", "t.val, line 3, value: \"0x1p3\" is not a number"},
        {"2 2 NaN(0x1)", "t.val, line 3, value: \"NaN(0x1)\" is not a number"},
        {std::string("2 2 64\0" "0", 8), "t.val, line 3, value: \"64\\x000\" is not a number"},
        {"2 2 inf", "t.val, line 3, value: \"inf\" is not a number"},
        {"0x2 2 1", "t.val, line 3, first term number: \"0x2\" is not a number"},
        {"2 2e 1", "t.val, line 3, second term number: \"2e\" is not a number"},
        {"2 2 \xE2\x88\x92" "1", "t.val, line 3, value: \"\xE2\x88\x92" "1\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        prompts.script.clear();
        crun.spinMultMin = 0;
        const std::string p = dir.write("t.val", "title\r\n1 2 0.5\r\n" + c.entry + "\r\n3 3 1.0\r\n");
        EXPECT_FALSE(readRMEfile(crun, p, crun.LSterms, m));
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_EQ(prompts.script.shown()[0].text, c.says);
        EXPECT_EQ(prompts.script.shown()[0].title, "Error in getting " + p);
        EXPECT_EQ(m(1, 2), 0.5);  // elements read until then stay
        EXPECT_EQ(m(2, 2), 0.0);
        EXPECT_EQ(m(3, 3), 0.0);
    }
}

TEST_F(RmeTest, TransformsRespectTheirSelectionRules) {
    crun.nelectrons = 2;
    ASSERT_TRUE(listJmultiplets(crun, crun.nTerms, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets));
    reducedCk(crun, crun.reducedCkTable);
    DMatrix ls(3, 3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) ls(i, j) = 0.1 * i + 0.01 * j;
    DMatrix u(crun.nJmultiplets, crun.nJmultiplets), v(crun.nJmultiplets, crun.nJmultiplets);
    u.fill(9.0);
    v.fill(9.0);
    transformUk(crun, 2, ls, u);
    transformV11(crun, ls, v);
    for (int a = 1; a <= crun.nJmultiplets; ++a)
        for (int b = 1; b <= crun.nJmultiplets; ++b) {
            if (crun.LSterms(crun.Jmultiplets(a).iterm).S != crun.LSterms(crun.Jmultiplets(b).iterm).S) {
                EXPECT_EQ(u(a, b), 0.0);
            }
            if (crun.Jmultiplets(a).J != crun.Jmultiplets(b).J) {
                EXPECT_EQ(v(a, b), 0.0);
            }
        }
    // V(1k) and OCCF leave the pairs their rule skips as they were.
    DMatrix w(crun.nJmultiplets, crun.nJmultiplets);
    w.fill(9.0);
    transformOCCF(crun, 2, ls, w);
    bool kept = false;
    for (int a = 1; a <= crun.nJmultiplets; ++a)
        for (int b = 1; b <= crun.nJmultiplets; ++b)
            if (crun.LSterms(crun.Jmultiplets(a).iterm).S != crun.LSterms(crun.Jmultiplets(b).iterm).S) kept |= w(a, b) == 9.0;
    EXPECT_TRUE(kept);
}

// Wigner-Eckart check of the U(k) recoupling: for one term, sum over the J-multiplets of
// |<J||U(k)||J'>|^2 equals (2S+1) |<L||U(k)||L>|^2 c_k^2 (orthogonality of the 6j symbols).
TEST_F(RmeTest, RecouplingPreservesTheSquaredNorm) {
    ASSERT_NO_FATAL_FAILURE(setTermsAndCk(crun, {"4I  "}, 3));
    DMatrix ls(1, 1);
    ls(1, 1) = 0.8;
    for (int k : {2, 4, 6}) {
        DMatrix u(crun.nJmultiplets, crun.nJmultiplets);
        transformUk(crun, static_cast<Single>(k), ls, u);
        double sum = 0;
        for (int a = 1; a <= crun.nJmultiplets; ++a)
            for (int b = 1; b <= crun.nJmultiplets; ++b) sum += u(a, b) * u(a, b);
        EXPECT_NEAR(sum, 4.0 * 0.64 * crun.reducedCkTable(k) * crun.reducedCkTable(k), 1e-10) << k;
    }
}

}  // namespace
