// conversions_test.cpp - the conversions of the parameter tables against closed forms:
// <3||C(k)||3>, the Stevens factors, Racah's relations, the orthogonal operators (inverse
// matrices), the T2' shift, the cubic relations (invariants kept) and the energy units.
#include <gtest/gtest.h>

#include <cmath>

#include "core/matrix.h"
#include "core/uncertainty.h"
#include "input/model/cfconventions.h"
#include "input/model/cubicapprox.h"
#include "input/model/energyunits.h"
#include "input/model/estransforms.h"
#include "input/model/ionparse.h"
#include "input/model/showallruv.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

using namespace input;

namespace {
// Runs small parameter tables and number arrays through the conversion functions and compares the
// results with closed forms. A table starts with a header row and each row is padded or cut to the
// same width, so t[1] is the first data row and column 3 its value, with column 4 for an imaginary
// part. The conversions change such tables in place and write numbers back as text, so the checks
// read the leading number and the bracketed uncertainty separately, with tolerances that allow for
// the rounding of the texts.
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
double val(const std::string& s) { return vb::Val(s); }
}  // namespace

TEST(CfConventions, UnitOperatorFactorsAreReducedMatrixElementsOfC) {
    // <3||C(k)||3> = -7 (3 k 3; 0 0 0): -7 sqrt(4/105), 7 sqrt(2/77)... (Edmonds 1957)
    EXPECT_NEAR(unitOperatorFactor(2), -1.366260, 1e-6);
    EXPECT_NEAR(unitOperatorFactor(4), 1.128152, 1e-6);
    EXPECT_NEAR(unitOperatorFactor(6), -1.277381, 1e-6);
    EXPECT_EQ(unitOperatorFactor(0), 0);
    TextTable t = table({{"1", "2", "0", "100"}, {"2", "4", "0", "100"}, {"3", "0", "0", "7"}});
    convertWybourneToUnit(t, false);
    // The factor carries its sign: 100 x -1.366260. Rank 4 has a positive one, so its row keeps
    // the sign.
    EXPECT_NEAR(val(t[1][3]), -136.626, 1e-3);
    EXPECT_NEAR(val(t[2][3]), 112.815, 1e-3);
    EXPECT_EQ(t[3][3], "7");   // rank 0 has no factor: unchanged
    convertUnitToWybourne(t, false);
    EXPECT_NEAR(val(t[1][3]), 100, 1e-3);
}

TEST(CfConventions, StevensWorkedNumbers) {
    TextTable t = table({{"1", "2", "0", "10"}, {"2", "4", "4", "10"}, {"3", "6", "6", "10"}});
    ASSERT_TRUE(convertStevensToWybourne(t, false));
    // The factors are 2 for (2,0), 8/sqrt(70) = 0.956183 for (4,4) and 16/sqrt(231) = 1.052723 for
    // (6,6).
    EXPECT_NEAR(val(t[1][3]), 20, 1e-9);
    EXPECT_NEAR(val(t[2][3]), 9.56183, 1e-4);
    EXPECT_NEAR(val(t[3][3]), 10.52723, 1e-4);
    // Complex mode: Im Bkq = -lambda Skq.
    TextTable c = table({{"1", "4", "3", "100", "100"}}, 5);
    ASSERT_TRUE(convertStevensToWybourne(c, true));
    EXPECT_NEAR(val(c[1][3]), -33.8062, 1e-3);
    EXPECT_NEAR(val(c[1][4]), 33.8062, 1e-3);
    ASSERT_TRUE(convertWybourneToStevens(c, true));
    EXPECT_NEAR(val(c[1][3]), 100, 1e-3);
    EXPECT_NEAR(val(c[1][4]), 100, 1e-3);
    // Uncertainty scaled by |f|.
    TextTable u = table({{"1", "2", "1", "100(10)"}});
    ASSERT_TRUE(convertStevensToWybourne(u, false));
    EXPECT_LT(val(u[1][3]), 0);
    // The factor for (2,1) is -1/sqrt(6) = -0.408248. The value turns negative, while the
    // uncertainty 10 becomes 4.08248 and stays positive.
    EXPECT_NEAR(uncertaintyValue(u[1][3]), 4.08248, 1e-3);
}

TEST(CfConventions, StevensWarningCancelIsHonouredAndBadRowsStay) {
    platform::ScopedScriptedPrompts prompts;
    TextTable t = table({{"1", "2", "0", "10"}, {"2", "4", "5", "10"}, {"3", "2", "2", "10"}});
    // The answer has to be queued before the call that asks. OK goes on with the valid rows and
    // leaves the bad one alone.
    prompts.script.pushAnswer(platform::Answer::OK);
    ASSERT_TRUE(convertWybourneToStevens(t, false));
    EXPECT_EQ(t[2][3], "10");   // |q| > k: unchanged
    EXPECT_NEAR(val(t[1][3]), 5, 1e-9);
    EXPECT_EQ(prompts.script.shown().at(0).text, "Incorrect values of kq in RUV!");
    TextTable before = table({{"1", "2", "0", "10"}, {"2", "7", "0", "10"}});
    TextTable t2 = before;
    // Cancel refuses the whole conversion: the valid first row must not be changed either, so the
    // entire table is compared.
    prompts.script.pushAnswer(platform::Answer::Cancel);
    EXPECT_FALSE(convertWybourneToStevens(t2, false));
    EXPECT_EQ(t2, before);
}

TEST(CfConventions, WybourneStevensUnitWybourneRoundTrip) {
    const double B[][3] = {{2, 0, -256}, {2, 2, -48}, {4, 0, 496}, {4, 2, 521}, {4, 4, 563},
                           {6, 0, 641}, {6, 2, -839}, {6, 4, -408}, {6, 6, -831}};
    std::vector<std::vector<std::string>> rows;
    // The first column is the same for all rows; the conversions go by k and q.
    for (auto& b : B) rows.push_back({"1", vb::CStr(b[0]), vb::CStr(b[1]), vb::CStr(b[2])});
    TextTable t = table(rows);
    ASSERT_TRUE(convertWybourneToStevens(t, false));
    ASSERT_TRUE(convertStevensToWybourne(t, false));
    convertWybourneToUnit(t, false);
    convertUnitToWybourne(t, false);
    // The ratio is checked, not the difference, so one tolerance suits values from 48 to 839 after
    // four conversions through text.
    for (std::size_t i = 0; i < 9; ++i) EXPECT_NEAR(val(t[i + 1][3]) / B[i][2], 1, 1e-5) << i;
}

// Rewrites "value+error" as "value(error)". A text with nothing before the plus, or with more than
// one separating plus, comes back as it was.
TEST(CfConventions, ConvertParWErr) {
    EXPECT_EQ(convertparwerr("1234+5"), "1234(5)");
    EXPECT_EQ(convertparwerr("1234 + 5"), "1234(5)");
    EXPECT_EQ(convertparwerr("-150.5+2.3"), "-150.5(2.3)");
    EXPECT_EQ(convertparwerr("1234(5)"), "1234(5)");
    EXPECT_EQ(convertparwerr("+5"), "+5");
    EXPECT_EQ(convertparwerr("1+2+3"), "1+2+3");
    EXPECT_EQ(convertparwerr("1.2E+3"), "1.2E+3");        // an exponent sign is no separator
    EXPECT_EQ(convertparwerr("1.2E+3+40"), "1.2E+3(40)");
}

TEST(EsTransforms, RacahSlaterRoundTripAndUncertainties) {
    StrArray v(0, 7), r(0, 4), back(0, 4);
    // Slots 1 to 3 hold F^2, F^4 and F^6, and slot 7 holds Eav. The result has only four slots,
    // with the energy in slot 4.
    v(1) = "73018"; v(2) = "52789"; v(3) = "35757"; v(4) = "21.34"; v(5) = "-593"; v(6) = "1445"; v(7) = "10000";
    convertESparameters(r, v, 2, 0, 3);
    // E^1 = (70 F2 + 231 F4 + 2002 F6)/9 with Fk = dk F^k (Racah 1949).
    double F2 = 73018.0 / 225, F4 = 52789.0 / 1089, F6 = 35757.0 * 25 / 184041;
    EXPECT_NEAR(val(r(1)), (70 * F2 + 231 * F4 + 2002 * F6) / 9, 0.01);
    EXPECT_NEAR(val(r(3)), (5 * F2 + 6 * F4 - 91 * F6) / 3, 0.01);
    StrArray v2(0, 7);
    for (int i = 1; i <= 3; ++i) v2(i) = r(i);
    // For the way back slots 4 to 6 get the same values as before, and the energy of the first
    // result moves from slot 4 to slot 7.
    for (int i = 4; i <= 6; ++i) v2(i) = v(i);
    v2(7) = r(4);
    convertESparameters(back, v2, 0, 2, 3);
    EXPECT_NEAR(val(back(1)), 73018, 0.5);
    EXPECT_NEAR(val(back(3)), 35757, 0.5);
    EXPECT_NEAR(val(back(4)), 10000, 0.05);   // Eav through E^0 and back
    // An uncertainty on F2 alone: 70/9, 1/9, 5/3 times it on E^1, E^2, E^3.
    StrArray u(0, 7), ur(0, 4);
    // Type 1 takes the already divided Fk. Only the first carries an uncertainty, 9, so the
    // results must show 9 x 70/9 = 70, 9 x 1/9 = 1 and 9 x 5/3 = 15.
    u(1) = "300(9)"; u(2) = "50"; u(3) = "5"; u(4) = "0"; u(5) = "0"; u(6) = "0"; u(7) = "0";
    convertESparameters(ur, u, 1, 0, 5);
    EXPECT_NEAR(uncertaintyValue(ur(1)), 70.0, 0.01);
    EXPECT_NEAR(uncertaintyValue(ur(2)), 1.0, 0.01);
    EXPECT_NEAR(uncertaintyValue(ur(3)), 15.0, 0.01);
    // Equal types copy the texts; N = 13 leaves result 4 untouched.
    StrArray c(0, 4);
    c(4) = "keep";
    convertESparameters(c, v, 2, 1, 13);
    EXPECT_EQ(c(4), "keep");
    convertESparameters(c, v, 2, 2, 3);
    EXPECT_EQ(c(1), "73018");
    EXPECT_EQ(c(4), "10000");
}

TEST(EsTransforms, OrthogonalMatricesAreInverses) {
    for (Int16 N = 2; N <= 12; ++N) {
        DMatrix A, B, P(8, 8);
        esTransformMatrix(A, N, 0, false);
        orthoToConventionalEkMatrix(B, N);
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j) {
                double s = 0;
                // The product B A is formed by hand: going to the orthogonal set and back must
                // give the identity.
                for (int k = 1; k <= 8; ++k) s += B(i, k) * A(k, j);
                P(i, j) = s;
            }
        // Index 7 is left out because the seventh orthogonal result is zero, so that row cannot be
        // inverted; it is checked separately below.
        for (int i : {1, 2, 3, 4, 5, 6, 8})
            for (int j : {1, 2, 3, 4, 5, 6, 8})
                EXPECT_NEAR(P(i, j), i == j ? 1 : 0, 1e-12) << "N " << N << " (" << i << "," << j << ")";
        // The T2 column: E^3' carries (N-2)/(70 sqrt2) T2, which B takes off again from the
        // T2 of the table (the seventh orthogonal result is 0, T2 itself stays).
        EXPECT_NEAR(P(3, 7) + B(3, 7), 0, 1e-12);
    }
    DMatrix A;
    esTransformMatrix(A, 2, 0, false);
    // For two electrons the factor N - 2 is zero, so the T2 column gives nothing to the third
    // parameter.
    EXPECT_EQ(A(3, 7), 0);
    for (int j = 1; j <= 8; ++j) EXPECT_EQ(A(7, j), 0);
}

TEST(EsTransforms, T2ShiftWorkedNumbers) {
    // The factor (N - 2)/(70 sqrt 2) for nine electrons, 0.0707107, so a T2 of 100 shifts a
    // parameter by 7.07107 times its coefficient.
    const double c = 7 / (70 * std::sqrt(2.0));
    double k[3];
    ASSERT_TRUE(t2ShiftCoefficients("2", k));
    EXPECT_NEAR(c * k[0] * 100, 416.6879, 1e-4);
    EXPECT_NEAR(c * k[1] * 100, 400.0204, 1e-4);
    EXPECT_NEAR(c * k[2] * 100, -788.7069, 1e-4);
    ASSERT_TRUE(t2ShiftCoefficients("1", k));
    EXPECT_NEAR(k[0], 11.0 / 42, 1e-12);
    EXPECT_NEAR(k[1], 4.0 / 77, 1e-12);
    EXPECT_NEAR(k[2], -1.0 / 66, 1e-12);
    EXPECT_NEAR(c * k[0] * 100, 1.851946, 1e-6);
    StrArray box(0, 3);
    box(1) = "50000(20)"; box(2) = "40000"; box(3) = "30000";
    ASSERT_TRUE(t2SwitchValues(box, "100(10)", 9, "2", true));
    // 50000 + 416.69, and the two uncertainties add as squares: sqrt(20² + 41.669²) = 46.220.
    EXPECT_EQ(box(1), " 50416.69(46.220)");
    EXPECT_NEAR(val(box(3)), 30000 - 788.7069, 0.01);
    ASSERT_TRUE(t2SwitchValues(box, "100", 9, "2", false));
    // With false the shift is taken off again. The box held a value rounded to two decimals, so
    // 50000 returns only to about 0.01.
    EXPECT_NEAR(val(box(1)), 50000, 0.011);
    StrArray r(0, 3);
    r(1) = "5000"; r(2) = "25"; r(3) = "480";
    ASSERT_TRUE(t2SwitchValues(r, "100", 9, "0", true));
    // For type "0" the shift goes into the third parameter alone: 480 + 7.07 = 487.07.
    EXPECT_EQ(r(1), "5000");
    EXPECT_NEAR(val(r(3)), 487.07, 0.006);
    EXPECT_FALSE(t2SwitchValues(r, "100", 2, "0", true));
    EXPECT_FALSE(t2SwitchValues(r, "100", 12, "0", true));
}

TEST(CubicApprox, Report) {
    CubicSet c4;
    c4.B40 = 1000;
    // The exact cubic ratio: sqrt(5/14) x 1000 = 597.614.
    c4.B4p = 597.614;
    std::string rep = cubicReport(c4);
    EXPECT_EQ(rep.substr(0, 72), "Cubic approximation of crystal field parameters along 4-fold [001] axis:");
    EXPECT_NE(rep.find("\rB44 = "), std::string::npos);
}

TEST(EnergyUnits, FactorsAndCells) {
    EXPECT_EQ(unitFactor(1), 1.0);
    EXPECT_EQ(unitFactor(2), 8.06573);
    EXPECT_EQ(unitFactor(3), 0.69502);
    EXPECT_EQ(unitFactor(4), 109.7398);
    EXPECT_EQ(unitMenuCaption(4), "Energy unit: mRy");
    EXPECT_EQ(unitValueHeader(3), "Value (K) ");
    EXPECT_NEAR(val(scaleEnergyText("806.573", 1 / 8.06573)), 100, 1e-9);
    // A ratio marked with M0, in either case, is not an energy in the chosen unit, so it passes
    // through unscaled.
    EXPECT_EQ(scaleMinorEnergyText("0.56M0", 2, 11), "0.56M0");
    EXPECT_EQ(scaleMinorEnergyText("0.56m0", 2, 11), "0.56m0");
    EXPECT_EQ(scaleMinorEnergyText("", 2, 11), "");       // the default ratio stays
    // An empty text at index 1 becomes a zero, unlike the empty text at index 11 above.
    EXPECT_NEAR(val(scaleMinorEnergyText("", 2, 1)), 0, 0);
    std::string s = scaleMinorEnergyText("12(2)", 2, 1);
    EXPECT_NEAR(val(s), 24, 1e-9);
    EXPECT_NEAR(uncertaintyValue(s), 4, 1e-9);
    // An uncertainty of zero is dropped from the text instead of being written as "(0)".
    EXPECT_EQ(scaleEnergyText("5(0)", 2).find('('), std::string::npos);
}

TEST(ShowAllRuv, PartnersAndCubicRelations) {
    TextTable t = table({{"1", "2", "2", "30.1(2)"}, {"2", "4", "3", "12.5", "-3.2"}}, 5);
    std::string b = showAllRuvText(t, "Er3+:X", true, false, 20, 4);
    EXPECT_NE(b.find("\rB2 2 =     30.1(2)"), std::string::npos) << b;
    // The partner of -q is (-1)^q times the complex conjugate. For q = 2 the real value is
    // repeated; for q = 3 the real part 12.5 changes sign while the imaginary -3.2 stays.
    EXPECT_NE(b.find("\rB2-2 =     30.1(2)"), std::string::npos) << b;
    EXPECT_NE(b.find("\rB4-3 =    -12.5       +i     -3.2"), std::string::npos) << b;
    TextTable c = table({{"1", "4", "0", "100"}, {"2", "6", "0", "200"}});
    // The q = 3 and q = 6 partners follow from the two given rows: 100 sqrt(10/7) = 119.5229, -200
    // sqrt(35/96) = -120.7615 and 200 sqrt(77/192) = 126.6557.
    std::string cb = showAllRuvText(c, "", false, false, 2, 3);
    EXPECT_NE(cb.find("\rB4 3 = 119.5229"), std::string::npos) << cb;
    EXPECT_NE(cb.find("\rB6 3 = -120.7615"), std::string::npos) << cb;
    EXPECT_NE(cb.find("\rB6-6 = 126.6557"), std::string::npos) << cb;
    TextTable c4 = table({{"1", "4", "0", "1000(10)"}, {"2", "6", "0", "200"}});
    std::string c4b = showAllRuvText(c4, "", false, false, 1, 4);
    // The uncertainty follows the same ratio, 10 x 0.597614 = 5.9761. The second check is -200
    // sqrt(7/2) = -374.1657.
    EXPECT_NE(c4b.find("\rB4 4 = 597.6143(5.9761)"), std::string::npos) << c4b;
    EXPECT_NE(c4b.find("\rB6-4 = -374.1657"), std::string::npos) << c4b;
}

TEST(IonParse, ElectronCounts) {
    // The count is a base number of the element less the charge. Er has 14, so 3+ gives 11 and 3-
    // gives 17; "U:" without a charge gives its base 6, and U4+ gives 2. A bare "Ho" with neither
    // charge nor colon changes nothing.
    struct { const char* text; bool changed; int N; } cases[] = {
        {"Er3+:LaCl3", true, 11}, {"er3+:lacl3", true, 11}, {"   Nd3+", true, 3}, {"U4+:ThO2", true, 2},
        {"U:", true, 6}, {"Er3-", true, 17}, {"Ho:LiYF4", true, 13}, {"Ho", false, 0}, {"Gd10+", true, 9},
        {"Ce3+", true, 1}, {"Lu3+", true, 14}};
    for (auto c : cases) {
        IonParse p = parseIonText(c.text);
        EXPECT_EQ(p.changed, c.changed) << c.text;
        if (c.changed) { EXPECT_EQ(p.N, c.N) << c.text; }
    }
    IonParse fe = parseIonText("Fe3+");
    EXPECT_FALSE(fe.knownSymbol);
    EXPECT_EQ(fe.symbol, "FE");
    // An unknown symbol has no base number, so only the charge is taken off: 0 - 3. Callers must
    // look at knownSymbol before they use N.
    EXPECT_EQ(fe.N, -3);
}
