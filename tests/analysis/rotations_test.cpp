// rotations_test.cpp - rotations of crystal-field tables: the rank matrix against the complex
// rotation formula with an independent Wigner d, worked numbers, round trips, the fold rule
// and the refusal of rows a rotation cannot carry.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "analysis/rotations.h"
#include "core/uncertainty.h"
#include "input/model/ptgroups.h"
#include "platform/vbtext.h"

using namespace analysis;
using input::TextTable;

namespace {

// d^j_{m'm}(beta) by Wigner's sum, with std::tgamma factorials.
double smallD(int j, int mp, int m, double beta) {
    // tgamma(n + 1) is n!. The largest argument for the ranks used here is 12, from j + m with j =
    // 6, so the factorials are well within a double.
    auto f = [](int n) { return std::tgamma(n + 1.0); };
    double s = 0;
    // The limits on t keep the four factorial arguments in the denominator from going negative.
    // For j = 2, m = m' = 0 and 90 degrees, t runs from 0 to 2 and the terms are 1/4 - 1 + 1/4 =
    // -1/2, the factor that turns B20 = 100 into -50 in the worked numbers.
    for (int t = std::max(0, m - mp); t <= std::min(j + m, j - mp); ++t)
        s += std::pow(-1.0, mp - m + t) * std::sqrt(f(j + mp) * f(j - mp) * f(j + m) * f(j - m)) /
             (f(j + m - t) * f(t) * f(mp - m + t) * f(j - mp - t)) *
             std::pow(std::cos(beta / 2), 2 * j + m - mp - 2 * t) * std::pow(std::sin(beta / 2), mp - m + 2 * t);
    return s;
}

// B'(q) = sum_m B(m) e^(-i m a) d(m,q)(b) e^(-i q g), B(-m) = (-1)^m B(m)*.
std::vector<std::complex<double>> rotateComplex(int k, const std::vector<std::complex<double>>& B, double a, double b,
                                                double g) {
    // atan(1) is pi/4, so a 45th of it is one degree in radians. The angles are passed by value,
    // so converting them in place doesn't reach the caller.
    const double r = std::atan(1.0) / 45;
    a *= r; b *= r; g *= r;
    // B holds q = 0..k alone. The negative side is rebuilt from the conjugate, which is what lets
    // the sum below run over the full range of m.
    auto full = [&](int m) { return m >= 0 ? B[m] : std::pow(-1.0, m) * std::conj(B[-m]); };
    std::vector<std::complex<double>> out(k + 1);
    const std::complex<double> I(0, 1);
    for (int q = 0; q <= k; ++q)
        for (int m = -k; m <= k; ++m)
            out[q] += full(m) * std::exp(-I * double(m) * a) * smallD(k, m, q, b) * std::exp(-I * double(q) * g);
    return out;
}

// Puts the heading row first and brings each row to the same width: short rows are padded with
// empty cells and longer ones cut. Tests with imaginary or correlation values therefore have to
// pass a larger column count.
TextTable table(std::vector<std::vector<std::string>> rows, int cols = 4) {
    TextTable t;
    t.push_back({"No.", "k", "q", "Bkq "});
    t.back().resize(cols);
    for (auto& r : rows) {
        r.resize(cols);
        t.push_back(r);
    }
    return t;
}

RotationState state(TextTable t, bool complexMode, int group, const std::string& fold) {
    RotationState s;
    s.table = std::move(t);
    s.complexMode = complexMode;
    s.groupNo = group;
    s.foldText = fold;
    return s;
}

// The value text of row (k, q) in a column ("" when there is no such row).
std::string cell(const TextTable& t, int k, int q, int col = 3) {
    // Starts after the heading and returns the first row that matches. Comparing by Val means that
    // k and q are matched as numbers, not as text.
    for (std::size_t r = 1; r < t.size(); ++r)
        if (vb::Val(t[r][1]) == k && vb::Val(t[r][2]) == q) return input::cellAt(t, r, col);
    return "";
}
// An absent row reads as 0 here, the same as a row holding zero; a test that has to tell them
// apart compares the text from cell. Val also drops an uncertainty in brackets.
double num(const TextTable& t, int k, int q, int col = 3) { return vb::Val(cell(t, k, q, col)); }

}  // namespace

TEST(RotationMatrix, EqualsTheComplexRotationAndIsOrthogonal) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> ang(-180, 180), val(-100, 100);
    for (int trial = 0; trial < 4; ++trial) {
        double a = ang(gen), b = ang(gen), g = ang(gen);
        for (int k = 2; k <= 6; k += 2) {
            std::vector<std::complex<double>> B(k + 1);
            B[0] = val(gen);
            for (int q = 1; q <= k; ++q) B[q] = {val(gen), val(gen)};
            DMatrix T = ruvRotationMatrix(k, a, b, g);
            const int n = 2 * k + 1;
            std::vector<double> v(n + 1);
            // Lays the complex parameters out as the rank matrix expects: real parts from q = k
            // down to 0, then imaginary parts from q = 1 up to k. For k = 2 that is Re B2, Re B1,
            // B0, Im B1, Im B2, in places 1 to 5.
            for (int q = 0; q <= k; ++q) v[k + 1 - q] = B[q].real();
            for (int q = 1; q <= k; ++q) v[k + 1 + q] = B[q].imag();
            auto ref = rotateComplex(k, B, a, b, g);
            for (int i = 1; i <= n; ++i) {
                double s = 0;
                for (int j = 1; j <= n; ++j) s += T(i, j) * v[j];
                // Undoes the layout of v: entry 4 for k = 2 lies past k + 1 = 3, so it is compared
                // with the imaginary part of q = 4 - 3 = 1.
                double want = i <= k + 1 ? ref[k + 1 - i].real() : ref[i - k - 1].imag();
                EXPECT_NEAR(s, want, 1e-9) << "k " << k << " entry " << i;
            }
            EXPECT_NEAR(ref[0].imag(), 0, 1e-9);   // B'(k,0) stays real
            // Orthogonal in the coordinates of sum_q |B(k,q)|^2, q = -k..k: entries q != 0 count twice.
            auto w = [&](int i) { return i == k + 1 ? 1.0 : std::sqrt(2.0); };
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) {
                    double s = 0;
                    // Multiplies the weighted matrix by its own transpose. T by itself is not
                    // orthogonal once it mixes the q = 0 entry with the others, because that entry
                    // has weight 1 and the rest sqrt(2).
                    for (int l = 1; l <= n; ++l) s += w(i) * T(i, l) / w(l) * w(j) * T(j, l) / w(l);
                    EXPECT_NEAR(s, i == j ? 1 : 0, 1e-12);
                }
        }
    }
}

TEST(RotateTable, WorkedNumbers) {
    // "0 0 0": re-formatted with the short patterns.
    RotationResult r = rotateTable(state(table({{"1", "2", "0", "1234.5678"}, {"2", "2", "2", "0.123456789(3)"}}), false, 28, "2"), 0, 0, 0);
    ASSERT_TRUE(r.ok);
    // 1234.5678 keeps six digits, and the value below 1 keeps five decimals.
    EXPECT_EQ(cell(r.state.table, 2, 0), "1234.57");
    EXPECT_EQ(cell(r.state.table, 2, 2), "0.12346(3.000)");
    // B20 = 100(2) at "0 90 0".
    r = rotateTable(state(table({{"1", "2", "0", "100(2)"}}), false, 28, "2"), 0, 90, 0);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.state.table.size(), 3u);
    // The factor for q = 0 is -1/2 and for q = 2 it is sqrt(3/8) = 0.612372. The uncertainty 2
    // scales by their sizes, to 1.000 and 1.225. The q = 1 value is zero and gets no row, hence
    // three rows with the heading.
    EXPECT_EQ(cell(r.state.table, 2, 0), "-50.0000(1.000)");
    EXPECT_EQ(cell(r.state.table, 2, 2), "61.2372(1.225)");
    EXPECT_EQ(cell(r.state.table, 2, 1), "");
    EXPECT_FALSE(r.state.complexMode);
    // B22 = 200 about z.
    r = rotateTable(state(table({{"1", "2", "2", "200"}}), false, 28, "2"), 90, 0, 0);
    // A turn about z multiplies B(k,q) by e^(-iqa). For q = 2 and 90 degrees that is -1, so the
    // table stays real; for 45 degrees it is -i, which moves the whole value into the imaginary
    // column and switches complex mode on.
    EXPECT_EQ(cell(r.state.table, 2, 2), "-200.000");
    EXPECT_FALSE(r.state.complexMode);
    r = rotateTable(state(table({{"1", "2", "2", "200"}}), false, 28, "2"), 45, 0, 0);
    EXPECT_TRUE(r.state.complexMode);
    ASSERT_EQ(r.state.table[0].size(), 5u);
    EXPECT_EQ(cell(r.state.table, 2, 2), "0.00000");
    EXPECT_EQ(cell(r.state.table, 2, 2, 4), "-200.000");
    EXPECT_EQ(r.state.groupNo, 28);
    EXPECT_EQ(r.state.foldText, "2");
}

TEST(RotateTable, CubicCompletionLeavesAsUserDefined) {
    struct Case { std::string fold; int group; std::vector<std::pair<int, int>> added; std::vector<double> values; };
    const double B40 = 1000, B60 = 100;
    // Lists the partners that cubic group 1 implies for B40 and B60. With fold 4 they are B44 =
    // 597.6 and B64 = -187.1, with fold 3 B43 = -1195.2, B63 = 60.4 and B66 = 63.3. Even a turn by
    // zero angles must write them out as rows.
    Case cases[] = {
        {"4", 1, {{4, 4}, {6, 4}}, {std::sqrt(5.0 / 14) * B40, -std::sqrt(7.0 / 2) * B60}},
        {"3", 1, {{4, 3}, {6, 3}, {6, 6}}, {-std::sqrt(10.0 / 7) * B40, std::sqrt(35.0 / 96) * B60, std::sqrt(77.0 / 192) * B60}},
    };
    for (const Case& c : cases) {
        RotationResult r = rotateTable(state(table({{"1", "4", "0", "1000"}, {"2", "6", "0", "100"}}), false, c.group, c.fold), 0, 0, 0);
        ASSERT_TRUE(r.ok);
        // The partners now stand in the table themselves, so the state must no longer ask for
        // completion: the group becomes user-defined and the cubic mode is off, while the fold
        // keeps its text.
        EXPECT_EQ(r.state.groupNo, input::kUserDefinedGroup);
        EXPECT_EQ(r.state.foldText, c.fold);
        EXPECT_FALSE(r.state.cubicMode);
        for (std::size_t i = 0; i < c.added.size(); ++i) {
            std::string t = cell(r.state.table, c.added[i].first, c.added[i].second);
            EXPECT_NEAR(vb::Val(t), c.values[i], 1e-6) << t;
            EXPECT_GE(t.size(), 11u) << t;   // the long patterns
        }
    }
    // Th with fold 2: B66 partner of B62.
    RotationResult r = rotateTable(state(table({{"1", "4", "0", "1000"}, {"2", "6", "0", "100"}, {"3", "6", "2", "50"}}), false, 3, "2"), 0, 0, 0);
    EXPECT_NEAR(num(r.state.table, 6, 6), -std::sqrt(5.0 / 11) * 50, 1e-6);
    EXPECT_EQ(r.state.foldText, "2");
}

TEST(RotateTable, FromC4ToC3Axis) {
    const double B40 = 1000, B60 = 100;
    TextTable t = table({{"1", "4", "0", "1000"}, {"2", "4", "4", vb::CStr(std::sqrt(5.0 / 14) * B40)},
                         {"3", "6", "0", "100"}, {"4", "6", "4", vb::CStr(-std::sqrt(7.0 / 2) * B60)}});
    // Turning by 45 degrees and then by the magic angle, acos(1/sqrt(3)), brings the threefold
    // axis to z. The input already holds the fourfold partners as rows, so the user-defined group
    // is used and nothing is completed.
    RotationResult r = rotateTable(state(t, false, input::kUserDefinedGroup, "4"), 45, magicAngle(), 0);
    ASSERT_TRUE(r.ok);
    const TextTable& o = r.state.table;
    double b40 = num(o, 4, 0), b60 = num(o, 6, 0);
    EXPECT_NEAR(b40, -2.0 / 3 * B40, 0.01);
    EXPECT_NEAR(b60, 16.0 / 9 * B60, 0.01);
    // The partners are compared with the rotated B40 and B60, not the starting ones: b40 is about
    // -666.67, so B43 comes out near +796.8. The q = 4 value must vanish, and q = 3 and 6 then
    // give fold 3.
    EXPECT_NEAR(num(o, 4, 3), -std::sqrt(10.0 / 7) * b40, 0.02);
    EXPECT_NEAR(num(o, 6, 3), std::sqrt(35.0 / 96) * b60, 0.02);
    EXPECT_NEAR(num(o, 6, 6), std::sqrt(77.0 / 192) * b60, 0.02);
    EXPECT_EQ(num(o, 4, 4), 0);
    EXPECT_EQ(r.state.foldText, "3");
    EXPECT_EQ(angleText(45, magicAngle(), 0), "45 54.7356103172453 0");
    EXPECT_EQ(angleText(0, -magicAngle(), -45), "0 -54.7356103172453 -45");
}

TEST(RotateTable, RoundTripsGiveTheStartBack) {
    TextTable start = table({{"1", "2", "0", "-300(4)", "0"}, {"2", "2", "1", "40", "-25"}, {"3", "2", "2", "120", "60"},
                             {"4", "4", "0", "800", ""}, {"5", "4", "3", "-150", "35"}, {"6", "6", "0", "400"},
                             {"7", "6", "5", "90", "-70"}, {"8", "6", "6", "-60", "10"}}, 5);
    RotationState s = state(start, true, input::kUserDefinedGroup, "1");
    // Compares by (k, q) of the starting table, so extra rows in the result don't matter. The 0.05
    // allows for the digits lost as the table is written to text after each of the two rotations.
    auto same = [&](const RotationState& back) {
        for (std::size_t r = 1; r < start.size(); ++r) {
            int k = static_cast<int>(vb::Val(start[r][1])), q = static_cast<int>(vb::Val(start[r][2]));
            EXPECT_NEAR(num(back.table, k, q), vb::Val(start[r][3]), 0.05) << k << q;
            EXPECT_NEAR(num(back.table, k, q, 4), vb::Val(start[r][4]), 0.05) << k << q;
        }
    };
    // (a, b, g) then (-g, -b, -a).
    RotationResult r1 = rotateTable(s, 30, 45, 60);
    // The inverse takes the angles in reverse order with opposite signs. Rotations about different
    // axes don't commute, so changing the signs alone would not lead back.
    RotationResult r2 = rotateTable(r1.state, -60, -45, -30);
    same(r2.state);
    EXPECT_GT(uncertaintyValue(cell(r1.state.table, 2, 0)), 0);
    // Site s then "sf".
    for (int site = 2; site <= 6; ++site) {
        // The same three variables serve both directions, so the turn to the site has to be done
        // before they are refilled for the way back. For site 4 the texts are "0 90 90" and "-90
        // -90 0".
        double a, b, g;
        anglesOfText(garnetAnglesTo(site), a, b, g);
        RotationResult to = rotateTable(s, a, b, g);
        anglesOfText(garnetAnglesFrom(site), a, b, g);
        same(rotateTable(to.state, a, b, g).state);
    }
    // [001] -> [111] -> [001].
    RotationResult c3 = rotateTable(s, 45, magicAngle(), 0);
    same(rotateTable(c3.state, 0, -magicAngle(), -45).state);
}

TEST(RotateTable, StevensTableComesBackInStevens) {
    // A20 = 50 is B20 = 100 in the Wybourne form; about z it stays, and comes back as Stevens.
    RotationResult r = rotateTable([] {
        RotationState s = state(table({{"1", "2", "0", "50"}}), false, 28, "2");
        s.stevens = true;
        return s;
    }(), 0, 90, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_NEAR(num(r.state.table, 2, 0), -25, 0.01);   // B20' = -50 Wybourne = -25 Stevens
    // The flag must come back with the table, since whoever reads the values next has to know
    // which convention they are in.
    EXPECT_TRUE(r.state.stevens);
}

TEST(FoldRule, TableOfGroups) {
    TextTable t = table({{"1", "2", "0", "1"}, {"2", "4", "4", "1"}, {"3", "6", "-6", "1"}, {"4", "x", "2", "1"}});
    struct Case { int group; std::string current, want; };
    // Group 34 takes its fold from the rows: gcd(4, 6) = 2, with the sign of q ignored. Group 33
    // gives 1, groups 3 and 5 give 2 whatever the current text, and 4, 6 and 28 come back here
    // with the fold they had.
    Case cases[] = {{33, "4", "1"}, {34, "1", "2"}, {3, "4", "2"}, {5, "3", "2"}, {4, "4", "4"}, {6, "6", "6"}, {28, "2", "2"}};
    for (const Case& c : cases) EXPECT_EQ(checkSymmetryFold(c.group, t, c.current), c.want) << c.group;
    // No q != 0: "6"; the gcd, not the smallest |q|.
    EXPECT_EQ(checkSymmetryFold(34, table({{"1", "2", "0", "1"}}), "2"), "6");
    EXPECT_EQ(checkSymmetryFold(34, table({{"1", "4", "4", "1"}, {"2", "6", "6", "1"}}), "2"), "2");
    EXPECT_EQ(checkSymmetryFold(34, table({{"1", "6", "3", "1"}, {"2", "6", "6", "1"}}), "2"), "3");
}

TEST(FoldRule, RotationOffTheAxisMakesTheGroupUserDefined) {
    // A C2v-like set (group 28, fold 2) turned by 45 degrees about y gets odd q.
    TextTable t = table({{"1", "2", "0", "-300"}, {"2", "2", "2", "120"}, {"3", "4", "0", "800"}, {"4", "4", "2", "-150"},
                         {"5", "4", "4", "300"}, {"6", "6", "0", "400"}, {"7", "6", "2", "90"}, {"8", "6", "4", "-60"},
                         {"9", "6", "6", "200"}});
    // At 45 degrees the contributions of +m and -m to an odd q no longer cancel, so odd q appear
    // beside the even ones. Fold 2 can't describe that table, and the state must not keep a group
    // that implies it.
    RotationResult r = rotateTable(state(t, false, 28, "2"), 0, 45, 0);
    EXPECT_EQ(r.state.groupNo, input::kUserDefinedGroup);
    EXPECT_EQ(r.state.foldText, "1");
    // About z or to a garnet site the group and fold stay.
    for (auto ang : {std::array<double, 3>{30, 0, 0}, std::array<double, 3>{0, 90, 90}, std::array<double, 3>{90, 90, 90}}) {
        // A turn about z changes phases but not which q occur. In the two garnet turns beta is 90,
        // where the +m and -m contributions of this even-q set cancel for odd q.
        RotationResult z = rotateTable(state(t, false, 28, "2"), ang[0], ang[1], ang[2]);
        EXPECT_EQ(z.state.groupNo, 28);
        EXPECT_EQ(z.state.foldText, "2");
    }
}

TEST(RotateTable, RefusesRowsItCannotCarry) {
    struct Case { std::vector<std::vector<std::string>> rows; std::string mentions; };
    // Each case breaks one rule: k must be even, |q| can't exceed k, k goes no higher than 6, and
    // q and -q can't both be given, since one follows from the other. The refusal must name the
    // offending row, not just fail.
    Case cases[] = {
        {{{"1", "2", "0", "10"}, {"2", "3", "0", "5"}}, "#2 (k = 3, q = 0)"},
        {{{"1", "2", "3", "10"}}, "#1 (k = 2, q = 3)"},
        {{{"1", "8", "0", "10"}}, "#1 (k = 8, q = 0)"},
        {{{"1", "4", "2", "10"}, {"2", "4", "-2", "5"}}, "#2 (k = 4, q = -2)"},
    };
    for (const Case& c : cases) {
        RotationResult r = rotateTable(state(table(c.rows), false, 34, "1"), 0, 30, 0);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.refusal.find(c.mentions), std::string::npos) << r.refusal;
    }
    // Rows without values are dropped, whatever their k.
    RotationResult r = rotateTable(state(table({{"1", "2", "0", "10"}, {"2", "3", "0", ""}, {"3", "9", "9", "0"}}), false, 34, "6"), 0, 0, 0);
    ASSERT_TRUE(r.ok);
    // The heading and the B20 row are left. The other two have an odd k and a k of 9, which would
    // have been refused had they held a value.
    EXPECT_EQ(r.state.table.size(), 2u);
    // An empty table stays empty.
    r = rotateTable(state(table({}), false, 34, "6"), 10, 20, 30);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.state.table.size(), 1u);
}

TEST(RotateTable, CorrelationValuesRotateWithTheirRows) {
    // CF only at B20, CCF only at B40: both (k, q) end on rows holding both rotated values.
    TextTable t = table({{"1", "2", "0", "100", ""}, {"2", "4", "0", "", "50"}}, 5);
    RotationState s = state(t, false, 34, "6");
    s.useCCF = true;
    RotationResult r = rotateTable(s, 0, 90, 0);
    ASSERT_TRUE(r.ok);
    EXPECT_FALSE(r.state.complexMode);
    // Each set rotates by itself: B20 of the first set gives 100 * -1/2, and the correlation B40
    // gives 50 * 3/8 = 18.75. The row (4, 0) exists for its correlation value, so its
    // crystal-field cell reads 0.
    EXPECT_NEAR(num(r.state.table, 2, 0), -50, 1e-3);
    EXPECT_NEAR(num(r.state.table, 4, 0, 4), 50 * 9.0 / 24 * 1, 1e-3);   // d4_00(90) = 3/8
    EXPECT_EQ(num(r.state.table, 4, 0, 3), 0);
    // An imaginary part in the CCF set switches complex mode and moves both sets to 3/4, 5/6.
    RotationResult c = rotateTable(s, 0, 90, 30);
    EXPECT_TRUE(c.state.complexMode);
    // The seven columns are number, k and q, then the real and imaginary crystal-field values in 3
    // and 4 and the correlation values in 5 and 6. Code that read the correlation value from
    // column 4 before the turn has to look in 5 now.
    ASSERT_EQ(c.state.table[0].size(), 7u);
    EXPECT_NE(cell(c.state.table, 4, 2, 6), "");
    EXPECT_NE(cell(c.state.table, 2, 2, 4), "");
    // Back again.
    RotationResult b = rotateTable(c.state, -30, -90, 0);
    EXPECT_NEAR(num(b.state.table, 2, 0), 100, 0.05);
    EXPECT_NEAR(num(b.state.table, 4, 0, 5), 50, 0.05);
}

TEST(SpecialTurns, GarnetTableAndImBkqAngle) {
    RotationState s = state(table({{"1", "2", "0", "200"}, {"2", "2", "2", "50"}}), false, 26, "2");
    auto lines = garnetTableLines(s, "Er3+:YAG");
    // Seven lines are the bar, the ion, the title, the heading with the angles, one line for each
    // of the two parameters, and the closing bar.
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], std::string(53, '#'));
    EXPECT_EQ(lines[1], "Er3+:YAG");
    EXPECT_EQ(lines[2], "Rotation of Crystal Field Parameters for Equivalent Sites in Garnets");
    const std::string b8(8, ' ');
    // Sites 3 to 6 mix the two parameters: -200/2 + sqrt(3/2) * 50 = -38.7628, and with the
    // opposite sign of B22, -161.237.
    EXPECT_EQ(lines[4], "B20   " " 200.000" + b8 + " 200.000" + b8 + "-38.7628" + b8 + "-38.7628" + b8 + "-161.237" + b8 + "-161.237");
    StrArray w = splitWords(lines[5]);
    std::vector<double> want = {50, -50, 147.474, -147.474, 97.4745, -97.4745};
    ASSERT_EQ(w.size(), 7);
    // The split words count from 1 and the first is the row's label, so site values start at 2.
    // The expected 147.474 is 200 * 0.612372 + 50/2, and 97.4745 is the same with the second term
    // subtracted.
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(vb::Val(w(i + 2)), want[i], 1e-3);
    EXPECT_EQ(lines[3].substr(0, 3), "Bkq");
    EXPECT_NE(lines[3].find("#2: (90 0 0)"), std::string::npos);
    EXPECT_EQ(lines.back(), std::string(47, '#'));

    // The angle is the phase of the parameter divided by q, which turns its imaginary part to
    // zero: atan2(4, 3) = 53.13 degrees over 2 gives 26.565, and a purely imaginary value with q =
    // 3 gives 90/3 = 30.
    EXPECT_NEAR(imBkqZeroAngle(3, 4, 2), 26.5650512, 1e-6);
    EXPECT_NEAR(imBkqZeroAngle(0, 2, 3), 30, 1e-12);
    EXPECT_EQ(garnetAnglesTo(4), "0 90 90");
    EXPECT_EQ(garnetAnglesFrom(4), "-90 -90 0");
}

TEST(SpecialTurns, EulerAnswers) {
    double a, b, g;
    // Commas and semicolons separate like blanks, and a fourth number is ignored.
    EXPECT_TRUE(parseEulerAngles("10, 20;30 40", a, b, g));
    EXPECT_EQ(a, 10); EXPECT_EQ(b, 20); EXPECT_EQ(g, 30);
    // A single number is taken as beta, with the other two angles set to 0. Two numbers are
    // refused, as they don't say which angle is missing.
    EXPECT_TRUE(parseEulerAngles("90", a, b, g));
    EXPECT_EQ(a, 0); EXPECT_EQ(b, 90); EXPECT_EQ(g, 0);
    EXPECT_FALSE(parseEulerAngles("10 20", a, b, g));
    EXPECT_FALSE(parseEulerAngles("x", a, b, g));
    EXPECT_FALSE(parseEulerAngles("1 2 y", a, b, g));
    // An angle past the range of a number field is no angle (not 0, not an infinity).
    for (const char* answer : {"1e-400", "10 1e-400 30", "0." "000000000000000000000000000000000000000000001 0 0", "1e400 0 0",
                               "10 20 1d-400"})
        EXPECT_FALSE(parseEulerAngles(answer, a, b, g)) << answer;
}
