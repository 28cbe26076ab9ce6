// magneticconversion_test.cpp - ai <-> Mk/Pk with a coefficient table chosen here: exact ai
// give back the Mk/Pk that made them, weights 1/s^2 and quadrature errors against closed forms,
// fixed ratios, the table reader's failures and the values of the minor table's ratio texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "core/textformat.h"
#include "core/uncertainty.h"
#include "input/model/magneticconversion.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "support/scratchdir.h"

using namespace input;
namespace fs = std::filesystem;

namespace {

// A table of full column rank in all twelve rows and in rows 5..12; rows 1..6 diagonal, so that
// a fit to a1..a6 alone has the closed form x(k) = a(k) / C(k,k), sigma(k) = s(k) / |C(k,k)|.
const double kC[12][6] = {
    {2, 0, 0, 0, 0, 0},  {0, 1, 0, 0, 0, 0},   {0, 0, 4, 0, 0, 0},  {0, 0, 0, 1, 0, 0},
    {0, 0, 0, 0, 0.5, 0}, {0, 0, 0, 0, 0, 2},  {1, 2, 0, 0.5, 0, 0}, {0, 1, 3, 0, 1, 0},
    {2, 0, 1, 0, 0, 1},  {0, 0, 0, 2, 1, -1},  {1, 1, 1, 0, 3, 0},   {-1, 0, 2, 1, 1, 1}};
const char* kNames[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "c"};

std::string tableText(const char* eol = "\n") {
    std::string t = std::string("Coefficients of M0 M2 M4 P2 P4 P6 in ai") + eol;
    for (int i = 0; i < 12; ++i) {
        t += kNames[i];
        for (int k = 0; k < 6; ++k) t += "\t" + vb::CStr(kC[i][k]);
        t += eol;
    }
    return t;
}

DMatrix matrixC() {
    DMatrix C(12, 6);
    for (int i = 1; i <= 12; ++i)
        for (int k = 1; k <= 6; ++k) C(i, k) = kC[i - 1][k - 1];
    return C;
}

DArray aiOf(const double x[6]) {
    DArray b(12);
    for (int i = 1; i <= 12; ++i) {
        b(i) = 0;
        for (int k = 1; k <= 6; ++k) b(i) += kC[i - 1][k - 1] * x[k - 1];
    }
    return b;
}

std::string answerOf(const DArray& b) {
    std::string a;
    for (long i = 1; i <= b.ubound(); ++i) a += (i > 1 ? " " : "") + vb::CStr(b(i));
    return a;
}

DMatrix unitWeights() { return aiWeightsFromAnswer(""); }

// A scratch program folder with RME/ (TESSALIN_HOME) for the lifetime of the object.
class ProgramFolder {
public:
    ProgramFolder() {
        dir_ = testsupport::makeScratchFolder("magconv");
        fs::create_directories(dir_ / "RME");
        const char* old = std::getenv("TESSALIN_HOME");
        if (old) old_ = old, hadOld_ = true;
        setenv("TESSALIN_HOME", dir_.c_str(), 1);
    }
    ~ProgramFolder() {
        if (hadOld_) setenv("TESSALIN_HOME", old_.c_str(), 1);
        else unsetenv("TESSALIN_HOME");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string write(const std::string& rel, const std::string& text) const {
        fs::path p = dir_ / rel;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
    std::string path(const std::string& rel) const { return (dir_ / rel).string(); }

private:
    fs::path dir_;
    std::string old_;
    bool hadOld_ = false;
};

}  // namespace

// ------------------------------------------------------------------ the coefficient table

TEST(MagneticTable, ReadsLabelsAndCoefficientsWithAnyLineEnd) {
    ProgramFolder home;
    for (const char* eol : {"\n", "\r\n"}) {
        MagneticCoefficients t;
        std::string error;
        ASSERT_TRUE(readMagneticCoefficients(home.write("RME/mkpk2ai.txt", tableText(eol)), t, error)) << error;
        EXPECT_EQ(t.labels(1), "a1 ");
        EXPECT_EQ(t.labels(10), "a10");
        EXPECT_EQ(t.labels(11), "a11");
        EXPECT_EQ(t.labels(12), "ac ");
        for (int i = 1; i <= 12; ++i)
            for (int k = 1; k <= 6; ++k) EXPECT_EQ(t.C(i, k), kC[i - 1][k - 1]) << i << "," << k;
    }
    EXPECT_EQ(magneticLabel("1234"), "a12");
}

TEST(MagneticTable, ShortLinesGiveZeroCoefficients) {
    ProgramFolder home;
    std::string text = "header\n";
    for (int i = 0; i < 12; ++i) {
        if (i == 2) text += "3 0 0.5\n";          // a3 = 0.5 M2
        else if (i == 5) text += "6\n";           // a6 = 0 for every set
        else text += std::string(kNames[i]) + " 1 2 3 4 5 6\n";
    }
    text += "lines after the twelfth row are not read: x y z\n";
    MagneticCoefficients t;
    std::string error;
    ASSERT_TRUE(readMagneticCoefficients(home.write("RME/mkpk2ai.txt", text), t, error)) << error;
    const double x[6] = {2.11, 1.2, 0.7, 192, 96, 19.2};
    StrArray T(6);
    for (int k = 1; k <= 6; ++k) T(k) = vb::CStr(x[k - 1]);
    StrArray ai = magneticAiTexts(t.C, T);
    EXPECT_NEAR(vb::Val(ai(3)), 0.5 * 1.2, 1e-9);
    EXPECT_EQ(vb::Val(ai(6)), 0.0);
    EXPECT_EQ(t.labels(6), "a6 ");
    EXPECT_NEAR(vb::Val(ai(1)), 2.11 + 2 * 1.2 + 3 * 0.7 + 4 * 192 + 5 * 96 + 6 * 19.2, 0.006);
}

TEST(MagneticTable, MalformedTablesNameTheFileAndLineAndChangeNothing) {
    ProgramFolder home;
    auto withLine = [](int row, const std::string& line) {
        std::string t = "header\n";
        for (int i = 1; i <= 12; ++i) t += (i == row ? line : std::string(kNames[i - 1]) + " 1 0 0 0 0 0") + "\n";
        return t;
    };
    std::string twelveLines = "header\n";
    for (int i = 1; i <= 11; ++i) twelveLines += std::string(kNames[i - 1]) + " 1\n";
    struct Case {
        std::string text, expect;
    } cases[] = {
        {twelveLines, "Line 13 (ac)"},
        {withLine(4, "4 1 2 1.2x"), "Line 5 (a4)"},
        {withLine(7, "7 1 2 3 4 5 6 7"), "Line 8 (a7)"},
        {withLine(12, "c 1 , 2"), "Line 13 (ac)"},
        {"", "empty"},
    };
    for (const Case& c : cases) {
        MagneticCoefficients t;
        t.path = "untouched";
        std::string error;
        const std::string p = home.write("RME/mkpk2ai.txt", c.text);
        EXPECT_FALSE(readMagneticCoefficients(p, t, error)) << c.expect;
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        EXPECT_NE(error.find(p), std::string::npos) << error;
        EXPECT_EQ(t.path, "untouched");
    }
}

TEST(MagneticTable, FoundInTheProgramFolderOrAskedForAndElseReportedMissing) {
    ProgramFolder home;
    platform::ScopedScriptedPrompts prompts;
    MagneticCoefficients t;
    std::string error;
    // Missing: the dialog proposes the installed path; accepting it still finds nothing.
    EXPECT_FALSE(loadMagneticCoefficients(t, error));
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].text,
              "GIVE FILE NAME FOR coeffs. of intra-atomic magnetic parameters: Mk and Pk to ai conversion ");
    EXPECT_EQ(prompts.script.shown()[0].title, "Input Dialog Box");
    EXPECT_EQ(prompts.script.shown()[0].proposed, magneticCoefficientPath());
    EXPECT_NE(error.find("RME/mkpk2ai.txt"), std::string::npos) << error;
    EXPECT_NE(error.find("missing"), std::string::npos) << error;
    // Another file named in the dialog.
    const std::string other = home.write("coeffs.txt", tableText());
    prompts.script.clear();
    prompts.script.pushInput(other);
    ASSERT_TRUE(loadMagneticCoefficients(t, error)) << error;
    EXPECT_EQ(t.C(3, 3), 4);
    // Installed (the folder spelled "rme" is found as well): no question at all.
    fs::remove_all(home.path("RME"));
    fs::create_directories(home.path("rme"));
    home.write("rme/mkpk2ai.txt", tableText());
    prompts.script.clear();
    MagneticCoefficients u;
    ASSERT_TRUE(loadMagneticCoefficients(u, error)) << error;
    EXPECT_TRUE(prompts.script.shown().empty());
    EXPECT_EQ(u.C(12, 1), -1);
}

// ------------------------------------------------------------------ ai -> Mk, Pk

TEST(MagneticFitAll, ExactAiGiveBackTheParametersThatMadeThem) {
    const double x0[6] = {2.37, 1.3272, 0.9006, 305.5, 229.125, 30.55};
    DArray b = aiOf(x0);
    DArray parsed = aiValuesFromAnswer(answerOf(b));
    MagneticFit f = fitMkPkToAllAi(matrixC(), parsed, unitWeights());
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(f.x(k), x0[k - 1], 1e-9) << k;
    for (int i = 1; i <= 12; ++i) EXPECT_NEAR(f.fitted(i), b(i), 1e-9) << i;
}

TEST(MagneticFitAll, UncertaintiesFollowTheWeightsInClosedForm) {
    // Only a1..a6 carry weight (an uncertainty 0 takes an ai out of the fit): x(k) = a(k)/C(k,k)
    // whatever a7..ac say, sigma(k) = s(k)/|C(k,k)|, and e(i) = sqrt(sum (C(i,k) sigma(k))^2).
    const double x0[6] = {2.0, 1.0, 0.5, 200, 100, 20};
    DArray b = aiOf(x0);
    for (int i = 7; i <= 12; ++i) b(i) += 1000.0 * i;
    const double s[6] = {0.1, 0.2, 0.4, 0.1, 0.05, 0.2};
    std::string errs;
    for (double v : s) errs += vb::CStr(v) + " ";
    errs += "0 0 0 0 0 0";
    MagneticFit f = fitMkPkToAllAi(matrixC(), b, aiWeightsFromAnswer(errs));
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(f.x(k), x0[k - 1], 1e-9) << k;
        EXPECT_NEAR(vb::Val(f.sigma(k)), s[k - 1] / std::fabs(kC[k - 1][k - 1]), 1e-12) << k;
    }
    for (int i = 1; i <= 12; ++i) {
        double var = 0;
        for (int k = 0; k < 6; ++k) var += std::pow(kC[i - 1][k] * s[k] / std::fabs(kC[k][k]), 2);
        EXPECT_NEAR(f.errors(i), std::sqrt(var), 0.0005 + 1e-12) << i;   // rounded as "###.###"
    }
}

TEST(MagneticFitAll, EqualUncertaintiesScaleTheUnitWeightErrors) {
    // With every s equal to 2 the weights are 1/4 of the unit weights: the same x, sigma doubled.
    const double x0[6] = {2.11, 1.18, 0.65, 192, 96, 19.2};
    DArray b = aiOf(x0);
    b(7) += 0.3;   // not an exact set: the fit is a true least-squares compromise
    b(11) -= 0.2;
    MagneticFit one = fitMkPkToAllAi(matrixC(), b, unitWeights());
    MagneticFit two = fitMkPkToAllAi(matrixC(), b, aiWeightsFromAnswer("2 2 2 2 2 2 2 2 2 2 2 2"));
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(two.x(k), one.x(k), 1e-9);
        EXPECT_NEAR(vb::Val(two.sigma(k)), 2 * vb::Val(one.sigma(k)), 1e-12);
    }
    // One uncertainty 0: that ai has no weight, so changing it changes nothing.
    MagneticFit a = fitMkPkToAllAi(matrixC(), b, aiWeightsFromAnswer("1 1 1 1 1 1 0 1 1 1 1 1"));
    DArray b2 = b;
    b2(7) += 55;
    MagneticFit c = fitMkPkToAllAi(matrixC(), b2, aiWeightsFromAnswer("1 1 1 1 1 1 0 1 1 1 1 1"));
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(a.x(k), c.x(k), 1e-9);
}

TEST(MagneticFitAll, TooFewValuesAndSingularFitsAreFailures) {
    EXPECT_THROW(aiValuesFromAnswer("1 2 3 4 5 6 7 8 9 10 11"), MagneticConversionError);
    EXPECT_THROW(aiWeightsFromAnswer("1 2 3"), MagneticConversionError);
    try {
        aiValuesFromAnswer("1 2 3 4 5");
    } catch (const MagneticConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("12 values of ai are needed, 5 given"), std::string::npos) << e.what();
    }
    // Every word is read whole: a word without a number, a leading number ("12abc"), a minus sign
    // U+2212 or a thirteenth word refuses the answer, naming the box and the word.
    const struct { const char* answer; const char* problem; } refused[] = {
        {"1 x 3e1 -2 5 6 7 8 9 10 11 12", "Give values of ai, word a2: \"x\" is not a number."},
        {"1 12abc 3 4 5 6 7 8 9 10 11 12", "Give values of ai, word a2: \"12abc\" is not a number."},
        {"\xE2\x88\x92" "1 2 3 4 5 6 7 8 9 10 11 12", "Give values of ai, word a1: \"\xE2\x88\x92" "1\" is not a number."},
        {"1 2 3 4 5 6 7 8 9 10 11 12 13",
         "Give values of ai: \"13\" is a word too many (the box takes a1 a2 a3 a4 a5 a6 a7 a8 a9 a10 a11 ac)."},
    };
    for (const auto& c : refused) {
        try {
            aiValuesFromAnswer(c.answer);
            ADD_FAILURE() << c.answer << " taken";
        } catch (const MagneticConversionError& e) {
            EXPECT_EQ(std::string(e.what()), c.problem);
        }
    }
    DArray b = aiValuesFromAnswer("1 -2 3e1 -2 5 6 7 8 9 10 11 12");
    EXPECT_EQ(b(2), -2);
    EXPECT_EQ(b(3), 30);
    // A column that is zero in every row of non-zero weight.
    DMatrix C = matrixC();
    for (int i = 1; i <= 12; ++i) C(i, 5) = 0;
    DArray z(12);
    try {
        fitMkPkToAllAi(C, z, unitWeights());
        ADD_FAILURE() << "singular fit accepted";
    } catch (const MagneticConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("singular"), std::string::npos) << e.what();
    }
    // Two proportional columns (numerically, not exactly, singular).
    C = matrixC();
    for (int i = 1; i <= 12; ++i) C(i, 2) = 0.1 * C(i, 1);
    EXPECT_THROW(fitMkPkToAllAi(C, z, unitWeights()), MagneticConversionError);
    // All weights 0.
    EXPECT_THROW(fitMkPkToAllAi(matrixC(), z, aiWeightsFromAnswer("0 0 0 0 0 0 0 0 0 0 0 0")),
                 MagneticConversionError);
}

TEST(MagneticFitAll, WellPosedFitsOfVeryDifferentScalesAreNotRefused) {
    // Coefficients of the Pk a thousand times those of the Mk, uncertainties from 0.001 to 50.
    DMatrix C = matrixC();
    for (int i = 1; i <= 12; ++i)
        for (int k = 4; k <= 6; ++k) C(i, k) *= 1000;
    const double x0[6] = {2.11, 1.18, 0.65, 0.192, 0.096, 0.0192};
    DArray b(12);
    for (int i = 1; i <= 12; ++i) {
        b(i) = 0;
        for (int k = 1; k <= 6; ++k) b(i) += C(i, k) * x0[k - 1];
    }
    MagneticFit f = fitMkPkToAllAi(C, b, aiWeightsFromAnswer("0.001 50 0.01 1 2 0.5 10 0.001 3 4 5 0.02"));
    // Weights spanning nine decades cost the normal equations some digits, not the answer.
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(f.x(k), x0[k - 1], 1e-7 * x0[k - 1]) << k;
}

// ------------------------------------------------------------------ ratios and the second fit

TEST(MagneticRatios, AnswersAreReadAsRatiosToTheFirstAndAZeroFirstIsRefused) {
    DArray r(6), s(6);
    ASSERT_TRUE(ratiosFromAnswer("1 0.56 0.38", r, 1, "Mk"));
    ASSERT_TRUE(ratiosFromAnswer("2 1.12 0.76", s, 1, "Mk"));
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(r(k), s(k), 1e-15);
    EXPECT_EQ(r(1), 1);
    EXPECT_DOUBLE_EQ(r(2), 0.56);
    ASSERT_TRUE(ratiosFromAnswer("4 3 2", r, 4, "Pk"));
    EXPECT_EQ(r(4), 1);
    EXPECT_DOUBLE_EQ(r(5), 0.75);
    EXPECT_DOUBLE_EQ(r(6), 0.5);
    EXPECT_DOUBLE_EQ(r(2), 0.56);   // the other block untouched
    for (const char* refused : {"0 0.56 0.38", "0", "abc 1 2", "-0 1 1"}) {
        DArray before = r;
        EXPECT_FALSE(ratiosFromAnswer(refused, r, 1, "Mk")) << refused;
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(r(k), before(k)) << refused;
    }
    EXPECT_THROW(ratiosFromAnswer("1 0.56", r, 1, "Mk"), MagneticConversionError);
    ASSERT_TRUE(ratiosFromAnswer("", r, 1, "Mk"));
    EXPECT_EQ(r(1), 0);
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(r(4), 1);
}

TEST(MagneticSecondFit, FreeFitUsesOnlyA5ToAc) {
    const double x0[6] = {2.11, 1.18, 0.65, 192, 96, 19.2};
    DArray b = aiOf(x0);
    for (int i = 1; i <= 4; ++i) b(i) = -777;   // a1..a4 take no part
    DArray r(6);
    MagneticFit f = fitMkPkToA5Ac(matrixC(), b, unitWeights(), r);
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(f.x(k), x0[k - 1], 1e-9) << k;
    for (int i = 5; i <= 12; ++i) EXPECT_NEAR(f.fitted(i), b(i), 1e-9);
    EXPECT_NEAR(f.fitted(1), 2 * 2.11, 1e-9);   // f = C x over all twelve rows
}

TEST(MagneticSecondFit, FixedRatiosFitOneScalePerBlockInClosedForm) {
    const double rm[3] = {1, 0.56, 0.38}, rp[3] = {1, 0.75, 0.5};
    DArray r(6);
    ASSERT_TRUE(ratiosFromAnswer("2 1.12 0.76", r, 1, "Mk"));
    ASSERT_TRUE(ratiosFromAnswer("1 0.75 0.5", r, 4, "Pk"));
    const double m0 = 2.37, p2 = 305.5;
    const double x0[6] = {m0, 0.56 * m0, 0.38 * m0, p2, 0.75 * p2, 0.5 * p2};
    DArray b = aiOf(x0);
    MagneticFit exact = fitMkPkToA5Ac(matrixC(), b, unitWeights(), r);
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(exact.x(k), x0[k - 1], 1e-9) << k;

    // Data off the constrained form: the ratios still hold exactly, and the two scales and
    // their errors are those of the 2 x 2 normal equations of d1 = C(h,1..3).rm, d2 = C(h,4..6).rp.
    for (int i = 5; i <= 12; ++i) b(i) += (i % 3 - 1) * 0.37;
    MagneticFit f = fitMkPkToA5Ac(matrixC(), b, unitWeights(), r);
    double n11 = 0, n12 = 0, n22 = 0, g1 = 0, g2 = 0;
    for (int h = 5; h <= 12; ++h) {
        double d1 = 0, d2 = 0;
        for (int k = 0; k < 3; ++k) {
            d1 += kC[h - 1][k] * rm[k];
            d2 += kC[h - 1][k + 3] * rp[k];
        }
        n11 += d1 * d1;
        n12 += d1 * d2;
        n22 += d2 * d2;
        g1 += d1 * b(h);
        g2 += d2 * b(h);
    }
    const double det = n11 * n22 - n12 * n12;
    const double y1 = (n22 * g1 - n12 * g2) / det, y2 = (n11 * g2 - n12 * g1) / det;
    const double s1 = std::sqrt(n22 / det), s2 = std::sqrt(n11 / det);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(f.x(k + 1), rm[k] * y1, 1e-9);
        EXPECT_NEAR(f.x(k + 4), rp[k] * y2, 1e-9);
        EXPECT_NEAR(vb::Val(f.sigma(k + 1)), rm[k] * s1, 1e-12);
        EXPECT_NEAR(vb::Val(f.sigma(k + 4)), rp[k] * s2, 1e-12);
    }
    EXPECT_NEAR(f.x(2) / f.x(1), 0.56, 1e-12);
    EXPECT_NEAR(f.x(3) / f.x(1), 0.38, 1e-12);

    // Only the Mk block tied: four parameters, the Pk block free.
    DArray r2(6);
    ASSERT_TRUE(ratiosFromAnswer("1 0.56 0.38", r2, 1, "Mk"));
    MagneticFit g = fitMkPkToA5Ac(matrixC(), aiOf(x0), unitWeights(), r2);
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(g.x(k), x0[k - 1], 1e-9) << k;
}

TEST(MagneticSecondFit, NegativeRatiosGivePositiveUncertainties) {
    DArray r(6);
    ASSERT_TRUE(ratiosFromAnswer("1 -0.5 0.2", r, 4, "Pk"));
    const double x0[6] = {2, 1, 0.5, 100, -50, 20};
    MagneticFit f = fitMkPkToA5Ac(matrixC(), aiOf(x0), unitWeights(), r);
    EXPECT_NEAR(f.x(5), -50, 1e-9);
    EXPECT_GT(vb::Val(f.sigma(5)), 0);
    EXPECT_NEAR(vb::Val(f.sigma(5)), 0.5 * vb::Val(f.sigma(4)), 1e-12);
}

// ------------------------------------------------------------------ report texts

TEST(MagneticReport, LinesAndAdoptedCells) {
    MagneticFit f;
    f.x.redim(6);
    f.sigma.redim(6);
    const double x[6] = {2.114, -1.5, 0, 192.25, 96, 19.2};
    const char* sg[6] = {"0.0512", "2", "0.1234", "1.5", "0", "0.25"};
    for (int k = 1; k <= 6; ++k) f.x(k) = x[k - 1], f.sigma(k) = sg[k - 1];
    f.fitted.redim(12);
    f.errors.redim(12);
    std::vector<std::string> lines = fittedParameterLines(f);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_TRUE(lines[0].ends_with("  (0.051)")) << lines[0];
    EXPECT_TRUE(lines[1].ends_with("  (2.)")) << lines[1];   // a whole number keeps its point
    EXPECT_TRUE(lines[2].ends_with("  (0.123)")) << lines[2];
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(vb::Val(lines[k]), x[k], 0.006) << lines[k];
    EXPECT_EQ(lines[3][0], ' ');   // sign room for a positive value
    std::string msg = adoptionMessage("Values of Mk and Pk are ", f);
    EXPECT_TRUE(msg.starts_with("Values of Mk and Pk are \r ")) << msg;
    EXPECT_TRUE(msg.ends_with("\rAdopt them into the Other Free-Ion Parameters table?")) << msg;
    std::string cell = adoptedCellText(f, 1);
    EXPECT_NEAR(vb::Val(cell), 2.114, 0.0051);
    EXPECT_NEAR(uncertaintyValue(cell), 0.0512, 0.0051);
    EXPECT_EQ(adoptedCellText(f, 5).find('('), std::string::npos);   // no "(0)"
    DArray r(6);
    r(1) = 1, r(2) = 0.56, r(3) = 0.38;
    std::string rl = ratioLine(r, 1);
    EXPECT_TRUE(rl.starts_with("   1")) << rl;
    StrArray w = splitWords(rl);
    ASSERT_EQ(w.ubound(), 3);
    EXPECT_DOUBLE_EQ(vb::Val(w(2)), 0.56);
}

// ------------------------------------------------------------------ Mk, Pk -> ai

TEST(MagneticToAi, RatioTextsOfTheMinorTableAreMultiplesOfTheirBlocksFirstParameter) {
    StrArray cells(6);
    const char* c[6] = {"2.11(0.05)", "0.56M0", "M0", "192", " 0.75P2", "0.1p2"};
    for (int k = 1; k <= 6; ++k) cells(k) = c[k - 1];
    DArray x;
    StrArray T;
    presentMagneticValues(cells, x, T);
    EXPECT_DOUBLE_EQ(x(1), 2.11);
    EXPECT_NEAR(x(2), 0.56 * 2.11, 1e-12);
    EXPECT_EQ(x(3), 0);   // a text that begins with "M0" counts as 0
    EXPECT_NEAR(x(5), 144, 1e-12);
    EXPECT_NEAR(x(6), 19.2, 1e-12);
    EXPECT_EQ(T(1), "2.11(0.05)");
    EXPECT_NEAR(vb::Val(T(2)), 1.1816, 1e-12);
    EXPECT_NEAR(uncertaintyValue(T(2)), 0.028, 1e-12);   // 0.56 times M0's uncertainty
    EXPECT_EQ(uncertaintyPart(T(5)), "");
    EXPECT_EQ(presentValueList(x), "2.11 1.1816 0 192 144 19.2 ");
}

TEST(MagneticToAi, AiAreCTimesXWithErrorsInQuadrature) {
    DArray x;
    StrArray T;
    EXPECT_THROW(typedMagneticValues("1 2 3 4 5", x, T), MagneticConversionError);
    typedMagneticValues("2(0.1) 1(0.05) 0.5 100(2) 50 10(1)", x, T);
    EXPECT_EQ(T(1), "2(0.1)");
    EXPECT_EQ(x(4), 100);
    const double v[6] = {2, 1, 0.5, 100, 50, 10}, u[6] = {0.1, 0.05, 0, 2, 0, 1};
    StrArray ai = magneticAiTexts(matrixC(), T);
    for (int i = 1; i <= 12; ++i) {
        double sum = 0, var = 0;
        for (int k = 0; k < 6; ++k) {
            sum += kC[i - 1][k] * v[k];
            var += std::pow(kC[i - 1][k] * u[k], 2);
        }
        EXPECT_NEAR(vb::Val(ai(i)), sum, 0.006) << ai(i);
        if (var == 0) EXPECT_EQ(ai(i).find('('), std::string::npos) << ai(i);
        else EXPECT_NEAR(uncertaintyValue(ai(i)), std::sqrt(var), 0.0006) << ai(i);
    }
    // a5 = 0.5 P4 carries no uncertainty (P4 has none); a6 = 2 P6 carries 2.
    EXPECT_EQ(ai(5).find('('), std::string::npos);
    EXPECT_NEAR(uncertaintyValue(ai(6)), 2, 1e-9);
}
