// crystalgroups_test.cpp - the installed point-group table: 32 groups in the order of the
// crystal systems, irrep names of the standard tables (Mulliken; Koster et al. 1963), and
// the sum rule: squares of the irrep dimensions add up to the group order, twice for the
// double group (a time-reversal pair of complex-conjugate irreps counts 1 + 1).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "input/model/ptgroups.h"
#include "support/restore.h"
#include "platform/vbtext.h"

namespace {
struct Ref {
    int no;
    const char* name;
    int order;
    std::vector<std::string> mull1, mull2, kost1, kost2;
    std::vector<int> w1, w2;   // squared dimension of each entry
};
// Character tables: Koster, Dimmock, Wheeler & Statz 1963; Mulliken 1955 / Herzberg 1966.
const std::vector<Ref> kRef = {
    {1, "Oh [m-3m]", 48, {"A1g","A2g","Eg","T1g","T2g","A1u","A2u","Eu","T1u","T2u"}, {"1/2g","5/2g","3/2g","1/2u","5/2u","3/2u"}, {"G1+","G2+","G3+","G4+","G5+","G1-","G2-","G3-","G4-","G5-"}, {"G6+","G7+","G8+","G6-","G7-","G8-"}, {1,1,4,9,9,1,1,4,9,9}, {4,4,16,4,4,16}},
    {2, "O [432]", 24, {"A1","A2","E","T1","T2"}, {"E1/2","E5/2","G3/2"}, {"G1","G2","G3","G4","G5"}, {"G6","G7","G8"}, {1,1,4,9,9}, {4,4,16}},
    {3, "Th [m-3]", 24, {"Ag","Eg","Tg","Au","Eu","Tu"}, {"1/2g","3/2g","1/2u","3/2u"}, {"G1+","G23+","G4+","G1-","G23-","G4-"}, {"G5+","G67+","G5-","G67-"}, {1,2,9,1,2,9}, {4,8,4,8}},
    {4, "Td [-43m]", 24, {"A1","A2","E","T1","T2"}, {"E1/2","E5/2","G3/2"}, {"G1","G2","G3","G4","G5"}, {"G6","G7","G8"}, {1,1,4,9,9}, {4,4,16}},
    {5, "T [23]", 12, {"A","E","T"}, {"E1/2","G3/2"}, {"G1","G23","G4"}, {"G5","G67"}, {1,2,9}, {4,8}},
    {6, "D6h [6/mmm]", 24, {"A1g","A2g","B1g","B2g","E1g","E2g","A1u","A2u","B1u","B2u","E1u","E2u"}, {"1/2g","3/2g","5/2g","1/2u","3/2u","5/2u"}, {"G1+","G2+","G3+","G4+","G5+","G6+","G1-","G2-","G3-","G4-","G5-","G6-"}, {"G7+","G9+","G8+","G7-","G9-","G8-"}, {1,1,1,1,4,4,1,1,1,1,4,4}, {4,4,4,4,4,4}},
    {7, "D6 [622]", 12, {"A1","A2","B1","B2","E1","E2"}, {"E1/2","E3/2","E5/2"}, {"G1","G2","G3","G4","G5","G6"}, {"G7","G9","G8"}, {1,1,1,1,4,4}, {4,4,4}},
    {8, "C6v [6mm]", 12, {"A1","A2","B1","B2","E1","E2"}, {"E1/2","E3/2","E5/2"}, {"G1","G2","G3","G4","G5","G6"}, {"G7","G9","G8"}, {1,1,1,1,4,4}, {4,4,4}},
    {9, "D3h [-6m2]", 12, {"A1'","A2'","A1\"","A2\"","E\"","E'"}, {"E1/2","E3/2","E5/2"}, {"G1","G2","G3","G4","G5","G6"}, {"G7","G9","G8"}, {1,1,1,1,4,4}, {4,4,4}},
    {10, "C6h [6/m]", 12, {"Ag","Bg","E1g","E2g","Au","Bu","E1u","E2u"}, {"1/2g","3/2g","5/2g","1/2u","3/2u","5/2u"}, {"G1+","G4+","G56+","G23+","G1-","G4-","G56-","G23-"}, {"G78+","G11+","G9+","G78-","G11-","G9-"}, {1,1,2,2,1,1,2,2}, {2,2,2,2,2,2}},
    {11, "C3h [-6]", 6, {"A'","A\"","E'","E\""}, {"E1/2","E3/2","E5/2"}, {"G1","G4","G23","G56"}, {"G78","G11","G910"}, {1,1,2,2}, {2,2,2}},
    {12, "C6 [6]", 6, {"A","B","E1","E2"}, {"E1/2","E3/2","E5/2"}, {"G1","G4","G56","G23"}, {"G78","G11","G910"}, {1,1,2,2}, {2,2,2}},
    {13, "D3d [-3m]", 12, {"A1g","A2g","Eg","A1u","A2u","Eu"}, {"1/2g","3/2g","1/2u","3/2u"}, {"G1+","G2+","G3+","G1-","G2-","G3-"}, {"G4+","G56+","G4-","G56-"}, {1,1,4,1,1,4}, {4,2,4,2}},
    {14, "D3 [32]", 6, {"A1","A2","E"}, {"E1/2","E3/2"}, {"G1","G2","G3"}, {"G4","G56"}, {1,1,4}, {4,2}},
    {15, "C3v [3m]", 6, {"A1","A2","E"}, {"E1/2","E3/2"}, {"G1","G2","G3"}, {"G4","G56"}, {1,1,4}, {4,2}},
    {16, "S6 [-3]", 6, {"Ag","Eg","Au","Eu"}, {"1/2g","3/2g","1/2u","3/2u"}, {"G1+","G23+","G1-","G23-"}, {"G45+","G6+","G45-","G6-"}, {1,2,1,2}, {2,1,2,1}},
    {17, "C3 [3]", 3, {"A","E"}, {"E1/2","A3/2"}, {"G1","G23"}, {"G45","G6"}, {1,2}, {2,1}},
    {18, "D4h [4/mmm]", 16, {"A1g","A2g","B1g","B2g","Eg","A1u","A2u","B1u","B2u","Eu"}, {"1/2g","3/2g","1/2u","3/2u"}, {"G1+","G2+","G3+","G4+","G5+","G1-","G2-","G3-","G4-","G5-"}, {"G6+","G7+","G6-","G7-"}, {1,1,1,1,4,1,1,1,1,4}, {4,4,4,4}},
    {19, "D4 [422]", 8, {"A1","A2","B1","B2","E"}, {"E1/2","E3/2"}, {"G1","G2","G3","G4","G5"}, {"G6","G7"}, {1,1,1,1,4}, {4,4}},
    {20, "C4v [4mm]", 8, {"A1","A2","B1","B2","E"}, {"E1/2","E3/2"}, {"G1","G2","G3","G4","G5"}, {"G6","G7"}, {1,1,1,1,4}, {4,4}},
    {21, "D2d [-42m]", 8, {"A1","A2","B1","B2","E"}, {"E1/2","E3/2"}, {"G1","G2","G3","G4","G5"}, {"G6","G7"}, {1,1,1,1,4}, {4,4}},
    {22, "C4h [4/m]", 8, {"Ag","Bg","Eg","Au","Bu","Eu"}, {"1/2g","3/2g","1/2u","3/2u"}, {"G1+","G2+","G34+","G1-","G2-","G34-"}, {"G56+","G78+","G56-","G78-"}, {1,1,2,1,1,2}, {2,2,2,2}},
    {23, "C4 [4]", 4, {"A","B","E"}, {"E1/2","E3/2"}, {"G1","G2","G34"}, {"G56","G78"}, {1,1,2}, {2,2}},
    {24, "S4 [-4]", 4, {"A","B","E"}, {"E1/2","E3/2"}, {"G1","G2","G34"}, {"G56","G78"}, {1,1,2}, {2,2}},
    {25, "D2h [mmm]", 8, {"Ag","B2g","B1g","B3g","Au","B2u","B1u","B3u"}, {"1/2g","1/2u"}, {"G1+","G3+","G2+","G4+","G1-","G3-","G2-","G4-"}, {"G5+","G5-"}, {1,1,1,1,1,1,1,1}, {4,4}},
    {26, "C2v [mm2]", 4, {"A1","B1","A2","B2"}, {"E1/2"}, {"G1","G3","G2","G4"}, {"G5"}, {1,1,1,1}, {4}},
    {27, "D2 [222]", 4, {"A","B2","B1","B3"}, {"E1/2"}, {"G1","G3","G2","G4"}, {"G5"}, {1,1,1,1}, {4}},
    {28, "C2h [2/m]", 4, {"Ag","Bg","Au","Bu"}, {"1/2g","1/2u"}, {"G1+","G2+","G1-","G2-"}, {"G34+","G34-"}, {1,1,1,1}, {2,2}},
    {29, "C2 [2]", 2, {"A","B"}, {"E1/2"}, {"G1","G2"}, {"G34"}, {1,1}, {2}},
    {30, "Cs [m]", 2, {"A'","A\""}, {"E1/2"}, {"G1","G2"}, {"G34"}, {1,1}, {2}},
    {31, "Ci [-1]", 2, {"Ag","Au"}, {"1/2g","1/2u"}, {"G1+","G1-"}, {"G2+","G2-"}, {1,1}, {1,1}},
    {32, "C1 [1]", 1, {"A"}, {"A1/2"}, {"G1"}, {"G2"}, {1}, {1}},
};

std::string tableFile() { return std::string(TESSALIN_SOURCE_DIR) + "/data/RME/crystalgroups.txt"; }
}  // namespace

TEST(CrystalGroups, ThirtyTwoGroupsThenFreeIonAndUserDefined) {
    auto r = input::readPtGroupTable(tableFile());
    ASSERT_TRUE(r.fileFound);
    EXPECT_EQ(r.groupsRead, 32);
    auto names = input::ptGroupNames();
    ASSERT_EQ(names.size(), 34u);
    EXPECT_EQ(names[32], "Free-ion");
    EXPECT_EQ(names[33], "User-defined");
    EXPECT_EQ(input::ptGroups(35).groupname, "");
}

TEST(CrystalGroups, NamesMatchTheStandardTables) {
    input::readPtGroupTable(tableFile());
    for (const Ref& ref : kRef) {
        const input::ptGroupRecord& g = input::ptGroups(ref.no);
        EXPECT_EQ(g.groupname, ref.name);
        EXPECT_EQ(g.ptGroupNo, ref.no);
        ASSERT_EQ(g.nIrreps1, (int)ref.mull1.size()) << ref.name;
        ASSERT_EQ(g.nIrreps2, (int)ref.mull2.size()) << ref.name;
        for (int k = 1; k <= g.nIrreps1; ++k) {
            EXPECT_EQ(vb::Trim(g.irrepNames1[1][k]), ref.mull1[k - 1]) << ref.name;
            EXPECT_EQ(vb::Trim(g.irrepNames1[2][k]), ref.kost1[k - 1]) << ref.name;
            EXPECT_EQ(g.irrepLabels1[k], g.irrepNames1[1][k]);
            EXPECT_EQ(g.irrepOrder1[k], k);
        }
        for (int k = 1; k <= g.nIrreps2; ++k) {
            EXPECT_EQ(vb::Trim(g.irrepNames2[1][k]), ref.mull2[k - 1]) << ref.name;
            EXPECT_EQ(vb::Trim(g.irrepNames2[2][k]), ref.kost2[k - 1]) << ref.name;
        }
    }
}

TEST(CrystalGroups, SquaresOfDimensionsSumToTheOrder) {
    for (const Ref& ref : kRef) {
        int s1 = 0, s2 = 0;
        for (int w : ref.w1) s1 += w;
        for (int w : ref.w2) s2 += w;
        EXPECT_EQ(s1, ref.order) << ref.name;
        EXPECT_EQ(s1 + s2, 2 * ref.order) << ref.name << " (double group)";
    }
}

TEST(CrystalGroups, SystemsInTheirRanges) {
    input::readPtGroupTable(tableFile());
    auto sym = [](int g) { return input::ptGroups(g).groupname; };
    // Cubic 1-5; 3 and 5 the groups without a fourfold axis (T, Th: B62 and fold 2).
    EXPECT_EQ(sym(3).substr(0, 2), "Th");
    EXPECT_EQ(sym(5).substr(0, 1), "T");
    for (int g : {1, 2, 4}) EXPECT_TRUE(sym(g)[0] == 'O' || sym(g).substr(0, 2) == "Td");
    for (int g = 6; g <= 12; ++g) EXPECT_NE(sym(g).find('6'), std::string::npos) << sym(g);
    for (int g = 13; g <= 17; ++g) EXPECT_NE(sym(g).find('3'), std::string::npos) << sym(g);
    for (int g = 18; g <= 24; ++g) EXPECT_NE(sym(g).find('4'), std::string::npos) << sym(g);
    // Parity: first name with g and last with u exactly for the centrosymmetric groups.
    for (int g : {1, 3, 6, 10, 13, 16, 18, 22, 25, 28, 31}) EXPECT_EQ(input::ptGroups(g).iparity, -1) << sym(g);
    for (int g : {2, 4, 5, 7, 8, 9, 11, 12, 14, 15, 17, 19, 20, 21, 23, 24, 26, 27, 29, 30, 32})
        EXPECT_EQ(input::ptGroups(g).iparity, 0) << sym(g);
}

TEST(CrystalGroups, MissingFileStillGivesFreeIonAndUserDefined) {
    auto r = input::readPtGroupTable("/nonexistent/crystalgroups.txt");
    EXPECT_FALSE(r.fileFound);
    auto names = input::ptGroupNames();
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "Free-ion");
}

TEST(CrystalGroups, NotationsAndCurrentGroup) {
    input::readPtGroupTable(tableFile());
    input::ptGroupRecord cur;
    cur.irnotation = 2;
    input::setCurrentPtGroup(cur, 20);   // C4v
    EXPECT_EQ(cur.ptGroupNo, 20);
    EXPECT_EQ(cur.irrepLabels1[5], "G5  ");
    input::applyIrNotation(cur, 1);
    EXPECT_EQ(cur.irrepLabels1[5], "E   ");
    EXPECT_EQ(cur.irrepLabels2[2], "E3/2");
    input::setCurrentPtGroup(cur, 0);    // no group: nothing of the group chosen before
    EXPECT_EQ(cur.ptGroupNo, 0);
    EXPECT_EQ(cur.nIrreps1, 0);
    EXPECT_EQ(cur.groupname, "");
}

// The Koster name at each position must carry the characters of the Mulliken irrep beside it.
// Mulliken characters follow from the irreps' basis functions: B1, B2, B3 of D2 go like z, y, x
// (a twofold turn about axis a leaves its own coordinate and negates the two others); E1 and E2
// of the hexagonal groups go like (x, y) and (x^2 - y^2, xy), so a turn by t has character
// 2 cos(t) or 2 cos(2t). Koster's rows: Koster, Dimmock, Wheeler & Statz 1963, tables of D2 and D6.
TEST(CrystalGroups, KosterNamesCarryTheCharactersOfTheirMullikenIrreps) {
    input::readPtGroupTable(tableFile());
    using Row = std::vector<int>;
    // D2 classes E, C2z, C2y, C2x.
    const std::map<std::string, Row> kosterD2 = {
        {"G1", {1, 1, 1, 1}}, {"G2", {1, 1, -1, -1}}, {"G3", {1, -1, 1, -1}}, {"G4", {1, -1, -1, 1}}};
    auto mullikenD2 = [](std::string m) -> Row {
        if (m[0] == 'A') return {1, 1, 1, 1};
        const int own = m[1] == '1' ? 0 : m[1] == '2' ? 1 : 2;   // z, y, x
        Row r = {1};
        for (int axis = 0; axis < 3; ++axis) r.push_back(axis == own ? 1 : -1);
        return r;
    };
    // Hexagonal rotations C6, C3, C2 about the main axis (twice the character, rounded).
    const std::map<std::string, Row> kosterD6 = {
        {"G1", {2, 2, 2, 2}}, {"G2", {2, 2, 2, 2}}, {"G3", {2, -2, 2, -2}}, {"G4", {2, -2, 2, -2}},
        {"G5", {4, 2, -2, -4}}, {"G6", {4, -2, -2, 4}}};
    auto mullikenD6 = [](std::string m) -> Row {
        if (m[0] == 'A') return {2, 2, 2, 2};
        if (m[0] == 'B') return {2, -2, 2, -2};
        const int mult = m[1] == '1' ? 1 : 2;
        Row r;
        for (double t : {0.0, 60.0, 120.0, 180.0})
            r.push_back((int)std::lround(4 * std::cos(mult * t * M_PI / 180)));
        return r;
    };
    auto strip = [](std::string s) {   // parity marks: g/u in Mulliken, +/- in Koster
        while (!s.empty() && (s.back() == 'g' || s.back() == 'u' || s.back() == '+' || s.back() == '-'))
            s.pop_back();
        return s;
    };
    struct Case { int group; bool hexagonal; };
    for (const Case c : {Case{6, true}, Case{7, true}, Case{8, true}, Case{25, false}, Case{27, false}}) {
        const input::ptGroupRecord& g = input::ptGroups(c.group);
        SCOPED_TRACE(g.groupname);
        for (int k = 1; k <= g.nIrreps1; ++k) {
            const std::string m = vb::Trim(g.irrepNames1[1][k]), kos = vb::Trim(g.irrepNames1[2][k]);
            const std::string mk = strip(m), kk = strip(kos);
            SCOPED_TRACE(m + " / " + kos);
            if (c.hexagonal) {
                ASSERT_TRUE(kosterD6.count(kk));
                EXPECT_EQ(kosterD6.at(kk), mullikenD6(mk));
            } else {
                ASSERT_TRUE(kosterD2.count(kk));
                EXPECT_EQ(kosterD2.at(kk), mullikenD2(mk));
            }
            if (m != mk) {
                EXPECT_EQ(m.back() == 'g', kos.back() == '+');   // parity agrees
            }
        }
    }
}
