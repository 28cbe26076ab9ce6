// invariants_test.cpp - rotational invariants and strength: worked numbers in the three
// conventions, the cubic completion, invariance under random rotations, the invalid rank.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/invariants.h"
#include "analysis/rotations.h"
#include "input/model/cfconventions.h"
#include "input/model/cubicapprox.h"
#include "platform/vbtext.h"

using namespace analysis;
using input::TextTable;

namespace {
// Checks the rotational invariants and the strength computed from crystal-field tables, and the
// cubic parameter sets rebuilt from them. The helpers build a grid, pack the convention,
// completion and group settings, and run calculateInvariantSk into an Out whose arrays are indexed
// by the rank itself, so that 2, 4 and 6 are the slots in use. The tests compare these with sums
// done by hand. The later ones send a table through rotateTable first, or pass the invariants on
// to cubicSetFromInvariants together with the signs that squaring loses.
TextTable table(std::vector<std::vector<std::string>> rows, int cols = 5) {
    TextTable t;
    t.push_back({"No.", "k", "q", "Re Bkq ", "Im Bkq "});
    t.back().resize(cols);
    for (auto& r : rows) {
        r.resize(cols);
        t.push_back(r);
    }
    return t;
}
// Holds the results of one calculation. The zeros matter: a call that fails or gets an empty grid
// leaves the outputs as they were, so a test can preset a field and see whether it was touched.
struct Out {
    double sk2[7] = {0}, err[7] = {0}, sigma = 0, sigmaErr = 0;
    bool ok = false;
    std::string error;
};
Out run(const TextTable& t, InvariantModes m) {
    Out o;
    o.ok = calculateInvariantSk(t, m, o.sk2, o.err, o.sigma, o.sigmaErr, &o.error);
    return o;
}
// The defaults ask for a plain sum over the rows: cubic box off, fold 0 and group 34, which adds
// no partner rows.
InvariantModes modes(const char* conv, bool cplx = false, bool cubic = false, int fold = 0, int group = 34) {
    InvariantModes m;
    m.convention = conv;
    m.complexMode = cplx;
    m.cubicMode = cubic;
    m.fold = fold;
    m.ptGroupNo = group;
    return m;
}
}  // namespace

TEST(Invariants, WorkedNumbers) {
    struct Case { const char* conv; std::string value; };
    // B20 = 100(5) in Wybourne, Stevens (A20 = 50(2.5)) and unit operators.
    Case cases[] = {{"Wybourne", "100(5)"}, {"Stevens", "50(2.5)"}, {"Unit", "-136.62601(6.8313)"}};
    // In Wybourne form s2 squared is 100^2/5 = 2000, and sigma is 2000 * 28/15 = 3733.33. The
    // other two conventions describe the same field: 50 * 2 = 100 in Stevens, and 100 * -1.3662601
    // in unit operators. Values are stored squared, but the errors belong to the roots: 5/sqrt(5)
    // = 2.236 and 61.101 * 0.05 = 3.055.
    for (const Case& c : cases) {
        Out o = run(table({{"1", "2", "0", c.value}}), modes(c.conv));
        ASSERT_TRUE(o.ok);
        EXPECT_NEAR(o.sk2[2], 2000, 0.1) << c.conv;
        EXPECT_NEAR(std::sqrt(o.sk2[2]), 44.72136, 1e-3) << c.conv;
        EXPECT_NEAR(o.err[2], 2.236068, 1e-3) << c.conv;
        EXPECT_NEAR(o.sigma, 3733.333, 0.2) << c.conv;
        EXPECT_NEAR(o.sigmaErr, 3.055050, 1e-3) << c.conv;
        EXPECT_EQ(o.sk2[4], 0);
    }
    auto lines = invariantReport("Er3+:LaCl3", run(table({{"1", "2", "0", "100(5)"}}), modes("Wybourne")).sk2,
                                 run(table({{"1", "2", "0", "100(5)"}}), modes("Wybourne")).err, 3733.3333333, 3.0550505);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], std::string(47, '#'));
    EXPECT_EQ(lines[1], "Er3+:LaCl3");
    EXPECT_EQ(lines[2], "CF Rotational invariants s2 = 44.72136(2.236)");
    EXPECT_EQ(lines[3], "CF Rotational invariants s4 = 0       ");
    EXPECT_EQ(lines[5], "Crystal field strength = 61.10101(3.055)");
    // Complex, B22 = 30 + 40i.
    Out c = run(table({{"1", "2", "2", "30", "40"}}), modes("Wybourne", true));
    // A row with q other than 0 stands for +q and -q, so it counts twice: 2(30^2 + 40^2)/5 = 1000.
    EXPECT_NEAR(c.sk2[2], 1000, 1e-9);
    // Negative q counts like positive q.
    EXPECT_NEAR(run(table({{"1", "2", "-2", "30", "40"}}), modes("Wybourne", true)).sk2[2], 1000, 1e-9);
}

TEST(Invariants, CubicCompletion) {
    struct Case { bool cubicBox; int fold, group; double s4, s6; };
    // Completion starts either from the cubic box or from groups 1 and 2 with the box off. With
    // fold 4 the partner B44 raises the rank 4 sum to 1000^2(1 + 2 * 5/14)/9, whose root is
    // 436.44; with fold 3 the partner is B43 and the bracket is 1 + 2 * 10/7, giving 654.65.
    Case cases[] = {{true, 4, 34, 436.4358, 78.44645}, {true, 3, 34, 654.6537, 44.12613},
                    {false, 4, 1, 436.4358, 78.44645}, {false, 3, 2, 654.6537, 44.12613}};
    for (const Case& c : cases) {
        Out o = run(table({{"1", "4", "0", "1000"}, {"2", "6", "0", "100"}}), modes("Wybourne", false, c.cubicBox, c.fold, c.group));
        EXPECT_NEAR(std::sqrt(o.sk2[4]), c.s4, 1e-3);
        EXPECT_NEAR(std::sqrt(o.sk2[6]), c.s6, 1e-4);
    }
    // Groups 3 and 5: B62 with its partner B66; two B62 rows accumulate.
    for (int g : {3, 5}) {
        Out o = run(table({{"1", "6", "0", "100"}, {"2", "6", "2", "30"}}), modes("Wybourne", false, false, 4, g));
        // B60 with its fold 4 partner gives 8 * 100^2, since 1 + 2 * 7/2 = 8. B62 = 30 brings in
        // B66 with 5/11 of its square, and both count for +q and -q.
        EXPECT_NEAR(o.sk2[6], (8 * 100.0 * 100 + 2 * (1 + 5.0 / 11) * 900) / 13, 1e-9);
        Out two = run(table({{"1", "6", "0", "100"}, {"2", "6", "2", "30"}, {"3", "6", "-2", "30"}}), modes("Wybourne", false, false, 4, g));
        EXPECT_NEAR(two.sk2[6], (8 * 100.0 * 100 + 4 * (1 + 5.0 / 11) * 900) / 13, 1e-9);
        // With fold 3 the B62 row adds nothing. What remains is B60 with its partners B63 and B66:
        // 1 + 2(35/96 + 77/192) = 81/32.
        Out f3 = run(table({{"1", "6", "0", "100"}, {"2", "6", "2", "30"}}), modes("Wybourne", false, false, 3, g));
        EXPECT_NEAR(f3.sk2[6], 100.0 * 100 / 13 * 81 / 32, 1e-9);
    }
}

TEST(Invariants, InvalidRankAndEmptyGrid) {
    Out o;
    // Marks the outputs before the call. The first row is valid and the second has rank 1, so
    // unchanged marks show that nothing is handed out from a partly summed table.
    o.sigma = 7;
    o.sk2[2] = 5;
    o.ok = calculateInvariantSk(table({{"1", "2", "0", "100"}, {"2", "1", "0", "5"}}), modes("Wybourne"), o.sk2, o.err,
                                o.sigma, o.sigmaErr, &o.error);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(o.error, "Invalid CF operator Rank = 1: the rank must be 2, 4 or 6");
    EXPECT_EQ(o.sigma, 7);
    EXPECT_EQ(o.sk2[2], 5);
    Out e;
    e.sigma = 9;
    // An empty grid counts as success, yet sigma keeps its earlier value, so a caller can't take
    // true to mean that new numbers were written. The error pointer may be left out.
    EXPECT_TRUE(calculateInvariantSk(table({}), modes("Wybourne"), e.sk2, e.err, e.sigma, e.sigmaErr));
    EXPECT_EQ(e.sigma, 9);
}

TEST(Invariants, UnchangedByRandomRotations) {
    std::mt19937 gen(11);
    std::uniform_real_distribution<double> ang(-180, 180), val(-500, 500);
    for (const char* conv : {"Wybourne", "Stevens", "Unit"}) {
        for (int trial = 0; trial < 3; ++trial) {
            std::vector<std::vector<std::string>> rows;
            int r = 1;
            for (int k = 2; k <= 6; k += 2)
                for (int q = 0; q <= k; ++q)
                    rows.push_back({std::to_string(r++), std::to_string(k), std::to_string(q), vb::CStr(std::round(val(gen))),
                                    q == 0 ? "" : vb::CStr(std::round(val(gen)))});
            TextTable t = table(rows);
            RotationState s;
            s.table = t;
            s.complexMode = true;
            s.groupNo = 34;
            s.foldText = "1";
            // Stevens factors differ from one q to another within a rank, so the rotation has to
            // know of them. The unit-operator factor depends on k alone, and a rotation mixes
            // values of one rank, so it needs no flag.
            s.stevens = std::string(conv) == "Stevens";
            RotationResult rot = rotateTable(s, ang(gen), ang(gen) / 2, ang(gen));
            ASSERT_TRUE(rot.ok);
            // The rotated table is read with the mode of the returned state, because a rotation
            // can change the column layout.
            Out a = run(t, modes(conv, true)), b = run(rot.state.table, modes(conv, rot.state.complexMode));
            for (int k = 2; k <= 6; k += 2)
                EXPECT_NEAR(std::sqrt(b.sk2[k]), std::sqrt(a.sk2[k]), 2e-4 * std::sqrt(a.sk2[k]) + 0.02) << conv << " k " << k;
            EXPECT_NEAR(std::sqrt(b.sigma), std::sqrt(a.sigma), 2e-4 * std::sqrt(a.sigma)) << conv;
        }
    }
}

TEST(CubicApprox, WorkedNumbersKeepTheInvariants) {
    auto inv = [](const TextTable& t) {
        input::Invariants v;
        double s = 0, e = 0;
        calculateInvariantSk(t, modes("Wybourne", false, false, 4, 34), v.sk2, v.skerr, s, e);
        return v;
    };
    TextTable t = table({{"1", "4", "0", "1000"}, {"2", "4", "4", "597.614"}});
    double s4, s6;
    // Fills s4 and s6 from the table. It has to run before each cubicSetFromInvariants for a new
    // table, since the invariants are made of squares and hold no sign.
    input::cubicSigns(t, s4, s6);
    input::CubicSet c4 = input::cubicSetFromInvariants(inv(t), s4, s6, false);
    EXPECT_NEAR(c4.B40, 1000, 1e-3);
    EXPECT_NEAR(c4.B4p, 597.614, 1e-3);
    input::CubicSet c3 = input::cubicSetFromInvariants(inv(t), s4, s6, true);
    // The last argument selects the threefold axis. The same invariant then gives B40 = 2/3 * 1000
    // and a partner of sqrt(10/7) times that, 796.819; for rank 6 the factor is 16/9, so 100
    // becomes 177.778.
    EXPECT_NEAR(c3.B40, 666.667, 1e-3);
    EXPECT_NEAR(c3.B4p, 796.819, 1e-3);
    TextTable t6 = table({{"1", "6", "0", "100"}, {"2", "6", "4", "-187.083"}});
    input::cubicSigns(t6, s4, s6);
    input::CubicSet d3 = input::cubicSetFromInvariants(inv(t6), s4, s6, true);
    EXPECT_NEAR(d3.B60, 177.778, 1e-3);
    EXPECT_NEAR(d3.B6p1, -107.344, 1e-3);
    EXPECT_NEAR(d3.B6p2, 112.583, 1e-3);
    TextTable n = table({{"1", "4", "0", "-500(5)"}});
    input::cubicSigns(n, s4, s6);
    input::CubicSet cn = input::cubicSetFromInvariants(inv(n), s4, s6, false);
    // The minus sign of -500 must return in both parameters, and the (5) must survive as a
    // positive uncertainty.
    EXPECT_LT(cn.B40, 0);
    EXPECT_LT(cn.B4p, 0);
    EXPECT_GT(cn.dB40, 0);
}
