// calculators_test.cpp - the Log Book calculators with scripted answers, the one-electron
// crystal field (worked numbers, rotation invariance) and the electrostatic strengths.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "analysis/calculators.h"
#include "analysis/esstrength.h"
#include "analysis/oneelectron.h"
#include "analysis/rotations.h"
#include "core/logbook.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"

using namespace analysis;

namespace {
// Drives the Log Book calculators, the one-electron solver and the electrostatic reports, and
// checks what they write by reading an in-memory Log Book back as text. For the dialogs, Fixture
// joins scripted prompts to that log: answers are queued first, the dialog runs, then the boxes
// shown and the text written are compared. The one-electron tests parse a text table into
// OneElectronInput and hand it to the real or complex solver, whose eigenvalues are compared with
// worked numbers or across rotations. The strength tests fill EsInput directly and cut the numbers
// out of the report by its wording.
struct Fixture {
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    // Queues the entries in the order the input boxes will take them, so it has to run before the
    // calculator. With an empty list the first box already gets the closing nullopt, which acts as
    // Cancel.
    void answers(std::initializer_list<std::optional<std::string>> a) {
        for (auto& x : a) prompts.script.pushInput(x);
        prompts.script.pushInput(std::nullopt);   // every loop ends
    }
    const std::string& text() const { return log.book.text(); }
};
}  // namespace

TEST(Calculators, ResultLinesQuoteTheEntry) {
    struct Case { void (*calc)(); std::string entry, line; };
    // The numbers can be checked by hand: <3||C(2)||3> = -sqrt(28/15), 3j(1 1 0; 0 0 0) =
    // -1/sqrt(3), the 6j of six ones is 1/6. The six ones given to 3j have m values summing to 3,
    // so the result is 0; the "\r" in that line keeps "0" from matching the start of a longer
    // number.
    Case cases[] = {
        {calcRMEckDialog, "3 2 3", "RME <L||C(k)|L'>(3 2 3) = -1.3662601"},
        {calc3jDialog, "1,1;0 0 0 0", "3j(1,1;0 0 0 0) = -0.57735026"},
        {calc3jDialog, "1/2 1/2 1 1/2 -1/2 0", "3j(1/2 1/2 1 1/2 -1/2 0) = 0.40824829"},
        {calc3jDialog, "1 1 0 0 0 0 7", "3j(1 1 0 0 0 0 7) = -0.57735026"},
        {calc3jDialog, "1 1 1 1 1 1", "3j(1 1 1 1 1 1) = 0\r"},
        {calc6jDialog, "1 1 1 1 1 1", "6j(1 1 1 1 1 1) = 0.16666666"},
        {calc9jDialog, "1 1 0 1 1 0 0 0 0", "9j(1 1 0 1 1 0 0 0 0) = 0.3333333"},
    };
    // A fresh Fixture for each case keeps one calculator's text from satisfying the search for the
    // next.
    for (const Case& c : cases) {
        Fixture f;
        f.answers({c.entry});
        c.calc();
        EXPECT_NE(f.text().find(c.line), std::string::npos) << f.text();
        EXPECT_NE(f.text().find("\r\r\n"), std::string::npos);   // an empty line after the result
        // The next box offers the entry again.
        ASSERT_GE(f.prompts.script.shown().size(), 2u);
        EXPECT_EQ(f.prompts.script.shown()[1].proposed, c.entry);
        EXPECT_EQ(f.prompts.script.shown()[1].title.substr(0, 7), "Another");
    }
}

TEST(Calculators, RepromptsErrorsAndEmptyEntries) {
    {   // Empty first entry or Cancel: nothing written.
        Fixture f;
        f.answers({});
        calc3jDialog();
        EXPECT_EQ(f.text(), "");
        EXPECT_EQ(f.prompts.script.shown()[0].title, "Calculation of 3j symbol");
    }
    {   // Too few words, "/2", "3/4" and a "/" word in the l k l' calculator are asked again.
        struct Case { void (*calc)(); std::string bad, title; };
        // The entries are refused for different reasons: five numbers where six are needed, a
        // numerator left out, 3/4 not being a half-integer, a half-integer where l is expected, a
        // negative J. For the matrix, a third word of 0 is refused, while -1 and 1 are accepted in
        // RotationMatrixTable.
        Case cases[] = {{calc3jDialog, "1 1 0 0 0", "Re-Calculation of 3j symbol"},
                        {calc3jDialog, "/2 1 1 0 0 0", "Re-Calculation of 3j symbol"},
                        {calc3jDialog, "3/4 3/4 0 0 0 0", "Re-Calculation of 3j symbol"},
                        {calcRMEckDialog, "3 2 3/2", "Re-Calculation of Reduced Matrix Element <L||C(k)|L'>"},
                        {rotationMatrixDialog, "-1 90", "Re-Calculation of rotation matrix"},
                        {rotationMatrixDialog, "1 90 0", "Re-Calculation of rotation matrix"}};
        for (const Case& c : cases) {
            Fixture f;
            f.answers({c.bad});
            c.calc();
            // Two boxes mean one refusal: the second box takes the queued Cancel. It proposes the
            // refused entry again, so that it can be corrected instead of retyped.
            ASSERT_EQ(f.prompts.script.shown().size(), 2u) << c.bad;
            EXPECT_EQ(f.prompts.script.shown()[1].title, c.title);
            EXPECT_EQ(f.prompts.script.shown()[1].proposed, c.bad);
            EXPECT_NE(f.prompts.script.shown()[1].text.find("\rPlease give a correct"), std::string::npos);
            EXPECT_EQ(f.text(), "");
        }
    }
    {   // A failure ends the calculator with its box.
        struct Case { void (*calc)(); std::string entry, title; };
        Case cases[] = {{calc3jDialog, "a/2 1 1 0 0 0", "Error in 3j Calculation"},
                        {calc6jDialog, "50 50 50 50 50 50", "Error in 6j Calculation"},
                        {rotationMatrixDialog, "60 30", "Error in generation of Rotation matrix d(J)mm'(beta)"},
                        {rotationMatrixDialog, "1 90 x", "Error in generation of Rotation matrix d(J)mm'(beta)"}};
        for (const Case& c : cases) {
            Fixture f;
            // The second answer is valid on purpose. A calculator that went on after the failure
            // would show an input box for it, and the checks for exactly two boxes, the second not
            // an input, would fail.
            f.answers({c.entry, "1 1 0 0 0 0"});
            c.calc();
            const auto& shown = f.prompts.script.shown();
            ASSERT_EQ(shown.size(), 2u) << c.entry;
            EXPECT_FALSE(shown[1].isInput);
            EXPECT_EQ(shown[1].title, c.title);
            EXPECT_EQ(shown[1].icon, platform::Icon::Exclamation);
        }
    }
}

TEST(Calculators, RotationMatrixTable) {
    Fixture f;
    f.answers({"1/2 90"});
    rotationMatrixDialog();
    // For J = 1/2 the entries are cos(45) and sin(45), both 0.7071068, with the minus sign at m =
    // 1/2, m' = -1/2. Positive numbers carry a leading blank in place of the sign, and the title
    // ends in "\r" alone while the rows end in "\r\n".
    EXPECT_EQ(f.text(), "Rotation matrix d(J)mm'(beta) for J = 1/2 and beta = 90\r"
                        "J= 1/2  \t m'= 1/2\t m'=-1/2\t\r\n"
                        "m= 1/2\t 0.7071068\t-0.7071068\t\r\n"
                        "m=-1/2\t 0.7071068\t 0.7071068\t\r\n");
    Fixture g;
    g.answers({"1 90 -1", "1 90 1 0"});
    rotationMatrixDialog();
    const std::string& t = g.text();
    // These searches find row labels, not the column headings, because the headings have a prime
    // after the m. Both entries of this run write to the same log, and the labelled table comes
    // first.
    std::size_t first = t.find("m=-1\t"), last = t.find("m= 1\t");
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(first, last);   // from m = -1 up
    EXPECT_NE(t.find("J= 1\t m'=-1 \t m'= 0 \t m'= 1 \t"), std::string::npos);
    // Without labels: just the numbers of d(1)(90): first row 0.5, -0.7071068, 0.5.
    EXPECT_NE(t.find("beta = 90\r 0.5000000\t-0.7071068\t 0.5000000\t\r\n"), std::string::npos) << t;
}

TEST(OneElectron, B20OnAnFElectron) {
    ScopedMemoryLogBook log;
    input::TextTable grid = {{"No.", "k", "q", "Bkq "}, {"1", "2", "0", "100(3)"}};
    OneElectronInput in;
    std::string err;
    ASSERT_TRUE(oneElectronTable(grid, false, in, err));
    // The grid was parsed as real, so the mode is switched by hand here. Both solvers must give
    // the same levels for the same single parameter.
    for (bool cplx : {false, true}) {
        DMatrix A;
        DArray e;
        in.complexMode = cplx;
        if (cplx) OneElectronQRVc(A, e, 3, in);
        else OneElectronQRV(A, e, 3, in);
        // The diagonal elements of C(2,0) for l = 3 are (12 - 3m^2)/45. Times 100 this gives
        // -33.33 for m = +-3, 0 for +-2, 20 for +-1 and 26.67 for m = 0, listed in ascending
        // order; the solver's array counts from 1.
        double want[] = {-33.3333333, -33.3333333, 0, 0, 20, 20, 26.6666667};
        for (int i = 0; i < 7; ++i) EXPECT_NEAR(e(i + 1), want[i], 1e-6);
    }
    EXPECT_NE(log.book.text().find("One-electron crystal field calculation for orbital l = 3"), std::string::npos);
    EXPECT_NE(log.book.text().find("Eigenvalues (Energy &unit: cm^-1) and eigenvectors: "), std::string::npos);
    EXPECT_NE(log.book.text().find("  E(1) = -33.3333"), std::string::npos);
    log.book.clear();
    // The number looked for equals the sum of the squared diagonal elements of C(2,0) over the
    // seven orbitals: 2(1/9 + 1/25) + (4/15)^2 = 0.37333. The log was cleared just before, so the
    // match must come from this call.
    OneElectronQRVME(3, in);
    EXPECT_NE(log.book.text().find("Crystal field Hamiltonian matrix elements for k=2 q=0( 0.37333"), std::string::npos)
        << log.book.text();
    // Bad cells and a too large l.
    input::TextTable bad = {{"No.", "k", "q", "Bkq "}, {"1", "x", "0", "100"}};
    // The letter in the k column must make the parse fail and name the data row, counted from 1
    // below the heading. The good grid is parsed again afterwards, so the range check on l starts
    // from a valid input.
    EXPECT_FALSE(oneElectronTable(bad, false, in, err));
    EXPECT_NE(err.find("row 1"), std::string::npos);
    ASSERT_TRUE(oneElectronTable(grid, false, in, err));
    EXPECT_FALSE(oneElectronCheck(40, in, err));
    EXPECT_TRUE(oneElectronCheck(3, in, err));
}

TEST(OneElectron, EigenvaluesUnchangedByRotations) {
    ScopedMemoryLogBook log;
    std::mt19937 gen(5);
    std::uniform_real_distribution<double> ang(-180, 180), val(-400, 400);
    input::TextTable t = {{"No.", "k", "q", "Re Bkq ", "Im Bkq "}};
    int r = 1;
    // Fills ranks 2, 4 and 6 with 3 + 5 + 7 = 15 rows. The imaginary cell stays blank at q = 0,
    // since B(k,0) is real. Rounding to whole numbers keeps the values exact when they pass
    // through text.
    for (int k = 2; k <= 6; k += 2)
        for (int q = 0; q <= k; ++q)
            t.push_back({std::to_string(r++), std::to_string(k), std::to_string(q), vb::CStr(std::round(val(gen))),
                         q == 0 ? "" : vb::CStr(std::round(val(gen)))});
    // Takes a grid to its seven f-electron levels, indexed from 1. The flag must agree with the
    // grid's columns, because it selects both how the cells are read and which solver runs.
    auto levels = [](const input::TextTable& g, bool cplx) {
        OneElectronInput in;
        std::string err;
        oneElectronTable(g, cplx, in, err);
        DMatrix A;
        DArray e;
        if (cplx) OneElectronQRVc(A, e, 3, in);
        else OneElectronQRV(A, e, 3, in);
        return e;
    };
    DArray e0 = levels(t, true);
    for (int trial = 0; trial < 3; ++trial) {
        RotationState s;
        s.table = t;
        s.complexMode = true;
        s.groupNo = 34;
        s.foldText = "1";
        RotationResult rot = rotateTable(s, ang(gen), ang(gen) / 2, ang(gen));
        DArray e1 = levels(rot.state.table, rot.state.complexMode);
        // The tolerance is far wider than the 1e-6 used for worked numbers because rotateTable
        // writes the rotated parameters back as text with few digits, and the levels are computed
        // from those.
        for (int i = 1; i <= 7; ++i) EXPECT_NEAR(e1(i), e0(i), 0.05);
    }
    // A real set rotated into a complex one keeps its levels too.
    input::TextTable real = {{"No.", "k", "q", "Bkq "}, {"1", "2", "0", "300"}, {"2", "4", "4", "200"}, {"3", "6", "2", "-150"}};
    DArray er = levels(real, false);
    RotationState s;
    s.table = real;
    s.groupNo = 34;
    s.foldText = "2";
    RotationResult rot = rotateTable(s, 30, 45, 60);
    ASSERT_TRUE(rot.state.complexMode);
    DArray ec = levels(rot.state.table, true);
    for (int i = 1; i <= 7; ++i) EXPECT_NEAR(ec(i), er(i), 0.05);
}

TEST(EsStrength, FactorsAndPaths) {
    // The squares are simple numbers: 1890/13, 1081080, 13860 twice, 126 and 630. The function
    // counts its parameters from 1, this array from 0.
    double f[] = {12.0575543, 1039.74997, 117.728501, 117.728501, 11.2249722, 25.0998008};
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(esNormFactor(i), f[i - 1], 1e-6);
    // Two electrons and twelve give the same factor because an f shell holds fourteen: twelve
    // electrons leave two holes.
    EXPECT_NEAR(esSplittingFactor(2), 0.1048285, 1e-7);
    EXPECT_NEAR(esSplittingFactor(12), 0.1048285, 1e-7);
    EXPECT_NEAR(esSplittingFactor(7), 0.2709734, 1e-7);
    {   // N outside 2..12.
        ScopedMemoryLogBook log;
        EsInput in;
        in.N = 13;
        in.ionText = "Yb3+";
        esStrengthReport(in);
        EXPECT_EQ(log.book.text(), std::string(53, '#') + "\r\nYb3+\r\n"
                  "Electrostatic repulsion strength = 0!! for the number of electrons = 13\r\n");
    }
    {   // Racah set: both commands give the same three values in their own patterns.
        ScopedMemoryLogBook log;
        EsInput in;
        in.N = 2;
        in.type = 0;
        in.fip[1] = "4500(10)";
        in.fip[2] = "22";
        in.fip[3] = "450";
        esStrengthReport(in);
        const std::string& t = log.book.text();
        std::size_t e1 = t.find("Normlised Electrostatic Parameter E1 = ");
        ASSERT_NE(e1, std::string::npos);
        // The search text is 39 characters long, so the value starts there and runs to the "\r".
        // The offsets 46 and 42 further down are the lengths of their own search texts, and a
        // change of wording in the report has to change both.
        std::string q1 = t.substr(e1 + 39, t.find('\r', e1) - e1 - 39);
        EXPECT_NEAR(vb::Val(q1), 4500 * esNormFactor(1), 1e-3) << q1;
        // The uncertainty scales with the same factor as the value: 4500(10) becomes about
        // 54259(120.6). Val stops at the bracket, so the part after it is read separately.
        EXPECT_NEAR(vb::Val(q1.substr(q1.find('(') + 1)), 10 * esNormFactor(1), 1e-3) << q1;
        EXPECT_EQ(t.find("Normlised Electrostatic Parameter E2 = ", e1) != std::string::npos, true);
        // The strength is the root of the sum of the squared normalised parameters: 54259, 22874.5
        // and 52977.8 give about 79208. The splitting is that times the factor for N = 2, about
        // 8303.
        double S = std::sqrt(std::pow(4500 * esNormFactor(1), 2) + std::pow(22 * esNormFactor(2), 2) + std::pow(450 * esNormFactor(3), 2));
        std::size_t p = t.find("Normalised electrostatic repulsion strength = ");
        ASSERT_NE(p, std::string::npos);
        EXPECT_NEAR(vb::Val(t.substr(p + 46)), S, 0.01);
        p = t.find("Total electrostatic repulsion splitting = ");
        ASSERT_NE(p, std::string::npos);
        EXPECT_NEAR(vb::Val(t.substr(p + 42)), S * 0.1048285, 0.01);
        log.book.clear();
        orthonormalEsReport(in);
        EXPECT_NE(log.book.text().find("Normlised electrostatic repulsion strength  = "), std::string::npos);
    }
    {   // A Slater set with one zero parameter still goes through the conversion.
        ScopedMemoryLogBook log;
        EsInput in;
        in.N = 2;
        in.type = 1;
        // For the Slater type the same values are put into boxes and fip. The zero in the second
        // place takes part as 231 * 0, so E1 is 31010/9 = 3445.56 before the normalising factor.
        in.boxes[1] = "300";
        in.boxes[2] = "0";
        in.boxes[3] = "5";
        in.fip[1] = "300";
        in.fip[2] = "0";
        in.fip[3] = "5";
        esStrengthReport(in);
        const std::string& t = log.book.text();
        // E1 = (70 F2 + 231 F4 + 2002 F6)/9 = (21000 + 10010)/9.
        std::size_t p = t.find("Normlised Electrostatic Parameter E1 = ");
        ASSERT_NE(p, std::string::npos);
        EXPECT_NEAR(vb::Val(t.substr(p + 39)), (21000.0 + 10010) / 9 * esNormFactor(1), 1);
    }
}
