// LS terms from state-label files, J-multiplets and their labels and listing.
#include "states/termsmultiplets.h"

#include <gtest/gtest.h>

#include "core/errors.h"
#include "core/textformat.h"
#include "states/jmbasis.h"
#include "states_fixture.h"

using namespace statestest;

namespace {

using TermsTest = StatesTest;

// Checks the path from a state-label file to labelled J-multiplets. readStateLabels fills the
// 1-based array crun.LSterms and the term count, termSL must then run before S and L are used, and
// listJmultiplets expands the terms into J values for the parity that crun.nelectrons sets.
// Prompts are answered from a script prepared before the call, so the messages shown can be read
// back afterwards. The lower-level conversions of orbital letters and Casimir codes are also
// called directly.
TEST_F(TermsTest, F1TermAndItsTwoMultiplets) {
    std::string path = dir.write("f1state.lab", "f1 state labels\n2F 1 100 10\n");
    ASSERT_TRUE(readStateLabels(2, path, crun.nTerms, crun.LSterms));
    ASSERT_EQ(crun.nTerms, 1);
    termSL(crun.nTerms, crun.LSterms);
    EXPECT_FLOAT_EQ(crun.LSterms(1).S, 0.5f);
    EXPECT_FLOAT_EQ(crun.LSterms(1).L, 3.0f);
    EXPECT_EQ(crun.LSterms(1).iseniority, 1);
    // Code 100 gives 1 * (1 + 5) / 2 = 3 for R7, and code 10 gives 1 + 5 = 6 for G2.
    EXPECT_EQ(crun.LSterms(1).icasimirR7, 3);
    EXPECT_EQ(crun.LSterms(1).icasimirG2, 6);
    EXPECT_EQ(crun.LSterms(1).label, "2F  ");
    crun.nelectrons = 1;
    ASSERT_TRUE(listJmultiplets(crun, crun.nTerms, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets));
    ASSERT_EQ(crun.nJmultiplets, 2);
    // J runs from |L - S| = 5/2 up to L + S = 7/2 in ascending order, and each label is padded
    // with blanks to ten characters.
    EXPECT_EQ(crun.Jmultiplets(1).label, "2F5/2     ");
    EXPECT_EQ(crun.Jmultiplets(2).label, "2F7/2     ");
    EXPECT_FLOAT_EQ(crun.Jmultiplets(1).J, 2.5f);
    EXPECT_EQ(crun.Jmultiplets(2).iterm, 1);
}

TEST_F(TermsTest, LabelsSpinsBlankLinesAndSuffixes) {
    // The lines end in CR LF, so the carriage return must not end up in the last code of a term or
    // turn the blank line into a term.
    std::string path = dir.write("x.lab", "header\r\n8S 7 100 0\r\n \r\n4f 3 111 20\r\n2H1 3 210 11\r\n7F 6 100 10\r\n");
    ASSERT_TRUE(readStateLabels(2, path, crun.nTerms, crun.LSterms));
    ASSERT_EQ(crun.nTerms, 4);  // the line of one blank is not a term
    termSL(crun.nTerms, crun.LSterms);
    EXPECT_FLOAT_EQ(crun.LSterms(1).S, 3.5f);
    EXPECT_FLOAT_EQ(crun.LSterms(1).L, 0.0f);
    EXPECT_FLOAT_EQ(crun.LSterms(2).L, 3.0f);  // lower-case letter
    EXPECT_FLOAT_EQ(crun.LSterms(2).S, 1.5f);
    // Code 111 gives (6 + 4 + 2) / 2 = 6, and code 20 gives 4 + 10 = 14.
    EXPECT_EQ(crun.LSterms(2).icasimirR7, 6);
    EXPECT_EQ(crun.LSterms(2).icasimirG2, 14);
    crun.nelectrons = 3;
    // Only the first three terms are passed, because 7F has whole J and does not fit an odd
    // electron count.
    ASSERT_TRUE(listJmultiplets(crun, 3, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets));
    EXPECT_FLOAT_EQ(crun.Jmultiplets(1).J, 3.5f);  // 8S: the single J = 7/2
    EXPECT_EQ(crun.Jmultiplets(1).label, "8S7/2     ");
    // 2H1 with J = 9/2 and 11/2.
    EXPECT_EQ(crun.Jmultiplets(crun.nJmultiplets - 1).label, "2H(1)9/2  ");
    // The digit after the orbital letter is put in parentheses, so 2H1 becomes 2H(1) and cannot
    // run into the J value.
    EXPECT_EQ(crun.Jmultiplets(crun.nJmultiplets).label, "2H(1)11/2 ");
    // Even electron count: whole J, J = 0 gives a label ending in 0.
    crun.nelectrons = 6;
    // The 7F term is copied into a one-element array of its own; S = 3 and L = 3 then give J = 0
    // to 6, seven multiplets.
    Array1<termRecord> t7(1, 1);
    t7(1) = crun.LSterms(4);
    Array1<multipletRecord> m7(1, 20);
    Int16 n7 = 0;
    ASSERT_TRUE(listJmultiplets(crun, 1, t7, n7, m7));
    ASSERT_EQ(n7, 7);
    EXPECT_EQ(m7(1).label, "7F0       ");
    EXPECT_EQ(m7(7).label, "7F6       ");
}

TEST_F(TermsTest, CasimirCodeTables) {
    const char* u[] = {"0", "10", "11", "20", "21", "22", "30", "31", "40"};
    for (const char* code : u) {
        // The test of code[1] makes the one-character code "0" yield zeros instead of digits taken
        // from its terminator. As an example, 21 gives 4 + 2 + 1 + 10 + 4 = 21.
        int u1 = code[1] ? code[0] - '0' : 0, u2 = code[1] ? code[1] - '0' : 0;
        EXPECT_EQ(casimirG2(code), u1 * u1 + u1 * u2 + u2 * u2 + 5 * u1 + 4 * u2) << code;
    }
    const char* w[] = {"0", "100", "110", "111", "200", "210", "211", "220", "221", "222"};
    for (const char* code : w) {
        // For "0" the same test also keeps code[2] from being read past the end of the string. As
        // an example, 211 gives (14 + 4 + 2) / 2 = 10.
        int w1 = code[1] ? code[0] - '0' : 0, w2 = code[1] ? code[1] - '0' : 0, w3 = code[1] ? code[2] - '0' : 0;
        EXPECT_EQ(casimirR7(code), (w1 * (w1 + 5) + w2 * (w2 + 3) + w3 * (w3 + 1)) / 2) << code;
    }
    // No valid code may show a message, which also makes the two messages below entries 0 and 1.
    EXPECT_TRUE(prompts.script.shown().empty());
    // An unknown code returns 0, the same as the valid code "0", so only the message tells the two
    // apart.
    EXPECT_EQ(casimirG2("12"), 0);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text, "Invalid Casimir's operator: 12");
    EXPECT_EQ(casimirR7("300"), 0);
    EXPECT_EQ(prompts.script.shown()[1].text, "Invalid Casimir's R7 operator: 300");
}

TEST_F(TermsTest, UnknownOrbitalLetterEndsTheOperationNotTheProgram) {
    std::string path = dir.write("bad.lab", "h\n2Z 1 100 10\n");
    // Reading accepts the letter Z; the fault comes out only when termSL evaluates the label.
    ASSERT_TRUE(readStateLabels(2, path, crun.nTerms, crun.LSterms));
    EXPECT_THROW(termSL(crun.nTerms, crun.LSterms), ComputationAborted);
    ASSERT_FALSE(prompts.script.shown().empty());
    EXPECT_EQ(prompts.script.shown().back().text, "UNIDENTIFIED L !!!");
    EXPECT_EQ(prompts.script.shown().back().title, "Error in orbital label");
}

TEST_F(TermsTest, OrbitalLetters) {
    EXPECT_FLOAT_EQ(orbitalL("S"), 0);
    EXPECT_FLOAT_EQ(orbitalL("f"), 3);
    EXPECT_FLOAT_EQ(orbitalL("Q"), 12);
    EXPECT_FLOAT_EQ(orbitalL(" "), 0);
    EXPECT_FLOAT_EQ(orbitalL("J"), -1);  // not an orbital letter
}

TEST_F(TermsTest, MissingFileIsAskedForThenZeroLabels) {
    std::string path = dir.path("none.lab");
    // An empty optional is queued as the reply to the file prompt, so no replacement path is
    // given.
    prompts.script.pushInput(std::nullopt);
    EXPECT_FALSE(readStateLabels(2, path, crun.nTerms, crun.LSterms));
    EXPECT_EQ(crun.nTerms, 0);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_TRUE(prompts.script.shown()[0].isInput);
    EXPECT_EQ(prompts.script.shown()[0].text, "get State labels from file ");
    EXPECT_NE(log.book.text().find("ZERO State LABELS!!!"), std::string::npos);
    // An answer naming an existing file replaces the path.
    std::string good = dir.write("f1state.lab", "h\n2F 1 100 10\n");
    std::string asked = dir.path("other.lab");
    prompts.script.pushInput(good);
    EXPECT_TRUE(readStateLabels(2, asked, crun.nTerms, crun.LSterms));
    // The path argument is changed in place, so the caller afterwards holds the name of the file
    // really read.
    EXPECT_EQ(asked, good);
    EXPECT_EQ(crun.nTerms, 1);
}

TEST_F(TermsTest, FormatCodeThreeHasNoHeaderAndLabelInFieldTwo) {
    std::string path = dir.write("x3.lab", "1 3P\n2 1D\n");
    ASSERT_TRUE(readStateLabels(3, path, crun.nTerms, crun.LSterms));
    ASSERT_EQ(crun.nTerms, 2);
    EXPECT_EQ(crun.LSterms(1).label, "3P  ");
    EXPECT_EQ(crun.LSterms(2).label, "1D  ");
}

TEST_F(TermsTest, ListingOfFiveMultipletsHasTwoLines) {
    std::string lab = dir.write("t.lab", "h\n3P 2 110 11\n1S 0 0 0\n1D 2 200 20\n");
    ASSERT_TRUE(readStateLabels(2, lab, crun.nTerms, crun.LSterms));
    termSL(crun.nTerms, crun.LSterms);
    crun.nelectrons = 2;
    // Run file 4 has to be open before the listing is made and closed before its text is read
    // back.
    ASSERT_TRUE(runFile(crun, 4).open(dir.path("out.gen")));
    ASSERT_TRUE(listJmultiplets(crun, crun.nTerms, crun.LSterms, crun.nJmultiplets, crun.Jmultiplets));
    runFile(crun, 4).close();
    // 3P gives J = 0, 1, 2, 1S gives 0 and 1D gives 2, five in all.
    ASSERT_EQ(crun.nJmultiplets, 5);
    std::string J0 = formatAligned(vb::NumText(0.0f), "#0.#"), J1 = formatAligned(vb::NumText(1.0f), "#0.#"),
                J2 = formatAligned(vb::NumText(2.0f), "#0.#");
    auto entry = [](int col, const std::string& n, const std::string& t, const std::string& j, const std::string& lab,
                    std::string& line) {
        // Items at 21s + 1, + 6, + 10, + 15.
        auto put = [&line](int c, const std::string& x) {
            // Pads up to the character before column c, so x starts exactly there; a line already
            // that long is left uncut.
            if (static_cast<int>(line.size()) < c - 1) line.append(static_cast<std::size_t>(c - 1) - line.size(), ' ');
            line += x;
        };
        put(col, n);
        put(col + 5, t);
        put(col + 9, j);
        put(col + 14, lab);
    };
    std::string l1, l2;
    entry(1, "1", "1", J0, "3P  ", l1);
    entry(22, "2", "1", J1, "3P  ", l1);
    entry(43, "3", "1", J2, "3P  ", l1);
    // Four entries of 21 columns fill a line, starting at 1, 22, 43 and 64; the fifth starts again
    // at column 1 of the next.
    entry(64, "4", "2", J0, "1S  ", l1);
    entry(1, "5", "3", J2, "1D  ", l2);
    std::string expect = "allowed J-states : State no.,Term no.,J, term label\r\n" + l1 + "\r\n" + l2 + "\r\n";
    EXPECT_EQ(dir.read("out.gen"), expect);
}

TEST_F(TermsTest, SqrtTwoJPlusOne) {
    EXPECT_DOUBLE_EQ(sqrt2Jplus1(3.5f), std::sqrt(8.0));
    EXPECT_DOUBLE_EQ(sqrt2Jplus1(0.0f), 1.0);
}

}  // namespace
