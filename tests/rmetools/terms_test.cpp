// The state-label files: term counts, J-multiplet counts, the standard labels of f^2 and f^3, the
// Casimir codes of the label fields, and the complement files (N > 7) listing the terms of f^(14-N).
#include <gtest/gtest.h>

#include <set>

#include "rmefolder.h"
#include "rmetools/termstates.h"

using namespace rmetest;

TEST(StateLabels, TermCountsOfEveryElectronCount) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    // Indexed by electron count and symmetric about N = 7, e.g. 17 terms for both f^3 and f^11.
    // readTerms drops lines it cannot parse, so a damaged line shows up here as a short count.
    const int expected[15] = {1, 1, 7, 17, 47, 73, 119, 119, 119, 73, 47, 17, 7, 1, 1};
    for (int N = 0; N <= 14; ++N) EXPECT_EQ(readTerms(N).size(), static_cast<std::size_t>(expected[N])) << "f" << N;
}

// Each term holds (2S+1)(2L+1) states, and together they must give the number of ways to put N
// electrons into 14 spin-orbitals. For f^2: 9 + 21 + 33 from 3P, 3F, 3H and 1 + 5 + 9 + 13 from
// 1S, 1D, 1G, 1I make 91.
TEST(StateLabels, StatesAddUpToTheDeterminantCount) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const int binom[15] = {1, 14, 91, 364, 1001, 2002, 3003, 3432, 3003, 2002, 1001, 364, 91, 14, 1};
    for (int N = 0; N <= 14; ++N) {
        int states = 0;
        for (const auto& t : readTerms(N)) states += static_cast<int>(std::lround((2 * t.S + 1) * (2 * t.L + 1)));
        EXPECT_EQ(states, binom[N]) << "f" << N;
    }
}

TEST(StateLabels, F7Has327JMultiplets) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    int n = 0;
    // J runs from |L-S| to L+S in unit steps, which gives 2 min(S,L) + 1 values: one for 8S (L =
    // 0), three for 6P (S = 5/2, L = 1).
    for (const auto& t : readTerms(7)) n += static_cast<int>(std::lround(2 * std::min(t.S, t.L) + 1));
    EXPECT_EQ(n, 327);
}

TEST(StateLabels, F2AndF3TermsAsInTheStandardTables) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    // Nielson & Koster 1963: label, seniority, W, U, in the term order of the files.
    const std::vector<std::vector<std::string>> f2 = {{"3P", "2", "110", "11"}, {"3F", "2", "110", "10"},
        {"3H", "2", "110", "11"}, {"1S", "0", "000", "00"}, {"1D", "2", "200", "20"}, {"1G", "2", "200", "20"},
        {"1I", "2", "200", "20"}};
    const std::vector<std::vector<std::string>> f3 = {{"4S", "3", "111", "00"}, {"4D", "3", "111", "20"},
        {"4F", "3", "111", "10"}, {"4G", "3", "111", "20"}, {"4I", "3", "111", "20"}, {"2P", "3", "210", "11"},
        {"2D1", "3", "210", "20"}, {"2D2", "3", "210", "21"}, {"2F1", "1", "100", "10"}, {"2F2", "3", "210", "21"},
        {"2G1", "3", "210", "20"}, {"2G2", "3", "210", "21"}, {"2H1", "3", "210", "11"}, {"2H2", "3", "210", "21"},
        {"2I", "3", "210", "20"}, {"2K", "3", "210", "21"}, {"2L", "3", "210", "21"}};
    // Terms are matched by position, so this pins the order of the files as well as their
    // contents; the matrix tables refer to terms by that position.
    for (auto [N, table] : {std::pair{2, f2}, std::pair{3, f3}}) {
        const auto t = readTerms(N);
        // Stops the test on a size mismatch, because the loop indexes both lists with the same i.
        ASSERT_EQ(t.size(), table.size());
        for (std::size_t i = 0; i < t.size(); ++i) {
            EXPECT_EQ(t[i].label, table[i][0]);
            EXPECT_EQ(std::to_string(t[i].seniority), table[i][1]) << t[i].label;
            // W and U are compared as text, which keeps leading zeros: "00" and "000" stay
            // distinct fields.
            EXPECT_EQ(t[i].w, table[i][2]) << t[i].label;
            EXPECT_EQ(t[i].u, table[i][3]) << t[i].label;
        }
    }
}

// Index 0 is the term of highest spin, since the files run in descending 2S+1. The checks on the
// first entry therefore depend on that order.
TEST(StateLabels, SenioritiesOfKnownTerms) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    // f^6 7F: v = 6, W = (100); f^7 8S: v = 7, W = (000); f^7 2F of seniority 1 exists once.
    EXPECT_EQ(readTerms(6)[0].label, "7F");
    EXPECT_EQ(readTerms(6)[0].seniority, 6);
    EXPECT_EQ(readTerms(6)[0].w, "100");
    EXPECT_EQ(readTerms(7)[0].label, "8S");
    EXPECT_EQ(readTerms(7)[0].seniority, 7);
    EXPECT_EQ(readTerms(7)[0].w, "000");
    int v1 = 0;
    // The comparison adds 1 or 0. The count runs over all f^7 terms whatever their label, so a
    // second term of seniority 1 anywhere would fail.
    for (const auto& t : readTerms(7)) v1 += t.seniority == 1;
    EXPECT_EQ(v1, 1);
}

// The expected codes follow from the Casimir eigenvalues. For G2, u1² + u2² + u1u2 + 5u1 + 4u2
// gives 4 + 1 + 2 + 10 + 4 = 21 for (21). For R7, half of w1(w1+5) + w2(w2+3) + w3(w3+1) gives (14
// + 4 + 2)/2 = 10 for (211).
TEST(StateLabels, CasimirCodesOfTheLabelFields) {
    // The codes of the label files' U and W fields (12 g(G2) and 5 g(R7)).
    const std::vector<std::pair<std::array<int, 2>, int>> g2 = {{{0, 0}, 0}, {{1, 0}, 6}, {{1, 1}, 12}, {{2, 0}, 14},
        {{2, 1}, 21}, {{2, 2}, 30}, {{3, 0}, 24}, {{3, 1}, 32}, {{4, 0}, 36}};
    for (const auto& [u, code] : g2) EXPECT_EQ(rme::casimirG2Code(u), code);
    const std::vector<std::pair<std::array<int, 3>, int>> r7 = {{{0, 0, 0}, 0}, {{1, 0, 0}, 3}, {{1, 1, 0}, 5},
        {{1, 1, 1}, 6}, {{2, 0, 0}, 7}, {{2, 1, 0}, 9}, {{2, 1, 1}, 10}, {{2, 2, 0}, 12}, {{2, 2, 1}, 13}, {{2, 2, 2}, 15}};
    for (const auto& [w, code] : r7) EXPECT_EQ(rme::casimirR7Code(w), code);
    // The skip comes only here because the code checks above need no generated files and should
    // run without the folder.
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    // The same labels as in the two code lists, written as the files write them; a field outside
    // these sets has no code checked above.
    const std::set<std::string> us = {"00", "10", "11", "20", "21", "22", "30", "31", "40"};
    const std::set<std::string> ws = {"000", "100", "110", "111", "200", "210", "211", "220", "221", "222"};
    for (int N = 0; N <= 14; ++N)
        for (const auto& t : readTerms(N)) {
            EXPECT_TRUE(us.count(t.u)) << "f" << N << " " << t.label << " U " << t.u;
            EXPECT_TRUE(ws.count(t.w)) << "f" << N << " " << t.label << " W " << t.w;
        }
}

TEST(StateLabels, FilesAboveHalfFilledListTheComplementTerms) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (int N = 8; N <= 14; ++N) {
        // Pairs f^8 with f^6 down to f^14 with f^0. Equal order matters as much as equal content,
        // since other tests read the tables of both shells with one term list.
        const auto a = readTerms(N), b = readTerms(14 - N);
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].label, b[i].label);
            EXPECT_EQ(a[i].seniority, b[i].seniority);
            EXPECT_EQ(a[i].w, b[i].w);
            EXPECT_EQ(a[i].u, b[i].u);
        }
    }
    // Anchors the empty and the full shell to their single 1S term; the pairwise comparison alone
    // would also pass if both files were wrong in the same way.
    EXPECT_EQ(readTerms(0)[0].label, "1S");
    EXPECT_EQ(readTerms(14)[0].label, "1S");
}

TEST(StateLabels, RepeatedTermsAreNumberedInOrder) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    // Stops at 7 because the files above the half-filled shell are compared entry by entry with
    // these in the complement test.
    for (int N = 0; N <= 7; ++N) {
        const auto t = readTerms(N);
        std::set<std::string> seen;
        // insert reports false in second when the label is already present, so a repeated term
        // without its distinguishing digit is caught.
        for (const auto& x : t) EXPECT_TRUE(seen.insert(x.label).second) << "f" << N << " duplicate " << x.label;
        // Starts at 1 to look back at the preceding term; a shell with one term, such as f^0, has
        // no pair to check. Equal L is accepted because repeated terms like 2D1 and 2D2 share S
        // and L.
        for (std::size_t i = 1; i < t.size(); ++i) {
            // 2S+1 descending, then L ascending
            const bool ordered = t[i - 1].S > t[i].S || (t[i - 1].S == t[i].S && t[i - 1].L <= t[i].L);
            EXPECT_TRUE(ordered) << "f" << N << " " << t[i - 1].label << " before " << t[i].label;
        }
    }
}
