// The transition panel's plain rules: state boxes, column widths, headings, state lists, the
// ion of the input text and the text form of a saved table.
#include <gtest/gtest.h>

#include <cmath>

#include "properties/intensities/panelrules.h"

using namespace intensities;

// Each case runs one box text against 40 stored states; the last flag only changes the outcome for
// text with no number in it, where "abc" or an empty box gives 1 for a first-state box and 40 for
// a last-state box.
TEST(PanelRules, StateBoxesClampToTheStoredStates) {
    struct Case {
        const char* text;
        bool last;
        const char* shown;
        int n;
    } cases[] = {
        {"0", false, "1", 1},      {"-3", false, "1", 1},   {"abc", false, "1", 1},  {"2.5", false, "2.5", 2},
        {"3.5", false, "3.5", 4},  {"99", false, "40", 40}, {"40000", false, "1", 1}, {"7", false, "7", 7},
        {"abc", true, "40", 40},   {"", true, "40", 40},    {"40000", true, "1", 1},  {"", false, "1", 1},
    };
    for (const Case& c : cases) {
        // The shown text and the state number can differ: "2.5" and "3.5" stay as typed but name
        // states 2 and 4, since halves go to the even neighbour. Too large a number normally
        // clamps to 40, as 99 does, yet 40000 falls back to 1 in both kinds of box.
        const StateBox b = checkStateBox(c.text, 40, c.last);
        EXPECT_EQ(b.text, c.shown) << c.text;
        EXPECT_EQ(b.n, c.n) << c.text;
        // A corrected text checks to itself.
        EXPECT_EQ(checkStateBox(b.text, 40, c.last).text, b.text) << c.text;
    }
    // No stored states: the boxes stay empty and name nothing.
    for (const char* t : {"0", "1", "abc"}) {
        const StateBox b = checkStateBox(t, 0, false);
        EXPECT_EQ(b.text, "");
        EXPECT_EQ(b.n, 0);
    }
}

TEST(PanelRules, ColumnWidthsFollowTheFrameAndFillTheGrid) {
    const long W = 12324;
    for (bool eq : {false, true}) {
        const auto w = mdColumnWidths(W, eq, W - 250, 255);
        ASSERT_EQ(w.size(), eq ? 9u : 7u);
        long sum = 0;
        for (int x : w) sum += x;
        EXPECT_EQ(sum, W - 250 - 255);   // column 0 takes what the others leave
        // The product is rounded first and the division by 32 then truncates: with the EQ columns
        // 12324 * 1.8 gives 22183 and a width of 693, without them 24648 gives 770. Rounding the
        // quotient instead could differ by one.
        EXPECT_EQ(w[1], static_cast<int>(std::lround(W * (eq ? 1.8 : 2.0)) / 32));
        EXPECT_GT(w[0], w[1]);
    }
    const auto shown = edColumnWidths(W, true, W - 250, 255);
    const auto hidden = edColumnWidths(W, false, W - 250, 255);
    ASSERT_EQ(shown.size(), 13u);
    EXPECT_EQ(shown[6], static_cast<int>(std::lround(W * 3.0) / 46));
    // A hidden measured column keeps a width of 1 rather than leaving the list, so the column
    // indices are the same in both layouts.
    EXPECT_EQ(hidden[6], 1);
    EXPECT_EQ(edMeasuredWidth(W, true), shown[6]);
    EXPECT_EQ(edMeasuredWidth(W, false), 1);
    long a = 0, b = 0;
    for (int x : shown) a += x;
    for (int x : hidden) b += x;
    // The 802 units freed by hiding the column (803 down to 1) go to the other columns, so the
    // total does not change.
    EXPECT_EQ(a, b);
}

TEST(PanelRules, Headings) {
    EXPECT_EQ(wHeading(0), "W/s^-1\r\nT=0K");
    EXPECT_EQ(wHeading(300), "W/s^-1\r\nT=300K");
    EXPECT_EQ(wHeading(77.5), "W/s^-1\r\nT=77.5K");
    // The prompt form carries the same temperature on one line, without the CR LF of the column
    // heading.
    EXPECT_EQ(wHeadingPrompt(300), "W/s^-1 (T=300K)");
    const auto h7 = mdHeaders(false, false, 0), h9 = mdHeaders(true, true, 10);
    ASSERT_EQ(h7.size(), 7u);
    ASSERT_EQ(h9.size(), 9u);
    EXPECT_EQ(h7[6], wHeading(0));
    EXPECT_EQ(h9[6], "A(EQ) /s^-1");
    EXPECT_EQ(h9[7], "Atotal /s^-1");
    // The two EQ headings go in just before W, which moves from index 6 to 8 and stays last.
    EXPECT_EQ(h9[8], wHeading(10));
    EXPECT_EQ(h7[5], "S(MD) /E-8*D^2");
    EXPECT_EQ(h9[5], "D(MD) /E-8*D^2");
    const auto e = edHeaders(0);
    ASSERT_EQ(e.size(), 13u);
    EXPECT_EQ(e[6], "S(ED) meas.");
    EXPECT_EQ(e[12], wHeading(0));
}

TEST(PanelRules, StateListsOfElectricDipoleRows) {
    auto l = parseStateList("5+6", 10);
    EXPECT_TRUE(l.valid);
    EXPECT_EQ(l.states, (std::vector<int>{5, 6}));
    l = parseStateList(" 3  4 + 7 ", 10);
    // Blanks and plus signs both separate, and a run of them such as " + " makes no empty entry.
    EXPECT_EQ(l.states, (std::vector<int>{3, 4, 7}));
    EXPECT_TRUE(parseStateList("   ", 10).states.empty());
    EXPECT_FALSE(parseStateList("5 x", 10).valid);
    EXPECT_FALSE(parseStateList("11", 10).valid);
    l = parseStateList("0", 10);
    // A leading zero is reported through its own flag, so a caller can tell it from other entries.
    EXPECT_TRUE(l.firstIsZero);
}

TEST(PanelRules, IonOfTheInputTextAndItsDefaultRadialIntegral) {
    struct Case {
        const char* text;
        const char* ion;
        bool note;
        const char* def;
    } cases[] = {
        {"Er3+:LaCl3", "Er3+", true, "0.65"}, {"Lu3+:YAG", "Lu3+", true, ""},
        {"Nd3+ aquo", "Nd3+ aquo", false, ""}, {":Er3+", ":Er3+", false, ""},
    };
    for (const Case& c : cases) {
        const IonText t = ionOf(c.text);
        EXPECT_EQ(t.ion, c.ion);
        EXPECT_EQ(t.listedSource, c.note);
        // The default is looked up only for a text with an ion before a colon. Lu3+ shows that
        // such an ion may still have no default, which comes back as an empty string.
        EXPECT_EQ(t.listedSource ? defaultRadialIntegral(t.ion) : std::string(), c.def);
    }
    EXPECT_EQ(defaultRadialIntegral("Ce3+"), "1.17");
    EXPECT_EQ(defaultRadialIntegral("er3+"), "");   // keys are case-sensitive
}

TEST(PanelRules, SavedTableText) {
    TableSave t;
    t.header = "Fit for X - ED calculations: 4I9/2";
    t.date = "2026-12-15";
    t.path = "/tmp/x_ED";
    t.indexCaption = "Sellmeier Coeffs";
    t.indexText = "1.8";
    t.omega = std::make_pair(std::string("Judd-Ofelt Omega(k)"), std::string("1 2 3"));
    t.radialIntegral = 0.65;
    // The first row is the header. Its trailing colon is dropped and the CR LF inside a caption
    // becomes two blanks.
    t.cells = {{"State@Energy:", "No.#", "U(2)^2", "W/s^-1\r\nT=300K"}, {"4I11/2@2000", "2", "0.0190", "12.5"}};
    const std::string out = transitionTableText(t);
    const std::string expect =
        "\"Fit for X - ED calculations: 4I9/2\",\"2026-12-15\",\"/tmp/x_ED\"\r\n"
        "Sellmeier Coeffs            1.8\r\n"
        "Judd-Ofelt Omega(k)         1 2 3\r\n"
        "Radial Integral r^2= 0.65\r\n"
        "State@Energy  No.#  U(2)^2  W/s^-1  T=300K\r\n"
        "4I11/2@2000   2     0.0190  12.5\r\n";
    // The comparison is exact to the blank. Captions are padded to 28 characters, and each table
    // column but the last to its widest cell plus two: "State@Energy" has 12 characters once its
    // colon is gone, so the next column starts after 14.
    EXPECT_EQ(out, expect);
    // The header of the table is one line of the file, whatever breaks its captions hold.
    const std::size_t head = out.find("State@Energy");
    // Stops here if the caption is absent, because substr would throw on npos.
    ASSERT_NE(head, std::string::npos);
    const std::string headerLine = out.substr(head, out.find("\r\n", head) - head);
    EXPECT_EQ(headerLine.find_first_of("\r\n"), std::string::npos);
}
