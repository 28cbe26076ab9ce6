// tables_test.cpp - the worked examples of the state window, the temperature run, the results
// table and the chart rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/inputchecks.h"
#include "platform/atomicfile.h"
#include "platform/vbtext.h"
#include "platform/xlsx.h"
#include "properties/chartmath.h"
#include "properties/chiresults.h"
#include "properties/statewindow.h"
#include "properties/susceptibility.h"
#include "support/scratchdir.h"

using namespace props;

TEST(StateWindowRules, RefillWindowsAroundTheSelectedState) {
    struct Case { int p, m, visible, firstState, lastState, row; };
    const Case cases[] = {{1, 10, 14, 1, 10, 1}, {50, 100, 14, 46, 59, 5}, {100, 100, 14, 96, 100, 5},
                          {3, 100, 14, 1, 14, 3}};
    for (const Case& c : cases) {
        RefillWindow w = refillWindow(c.p, c.m, c.visible);
        EXPECT_EQ(w.first + 1, c.firstState) << c.p;
        EXPECT_EQ(w.last, c.lastState) << c.p;
        EXPECT_EQ(w.current, c.row) << c.p;
    }
}

TEST(StateWindowRules, ZeroOfShownEnergies) {
    // -2000..3000 with Eav 0 and 10; 0..20000 shows absolute energies.
    EXPECT_DOUBLE_EQ(shownEnergyZero(-2000, 3000, 0, true), -2000);
    EXPECT_DOUBLE_EQ(shownEnergyZero(-2000, 3000, 10, true), -2010);   // set-up: E + 2010
    EXPECT_DOUBLE_EQ(shownEnergyZero(-2000, 3000, 10, false), -2000);  // refill: E + 2000
    EXPECT_DOUBLE_EQ(shownEnergyZero(0, 20000, 0, true), 0);
}

TEST(StateWindowRules, EnergyTexts) {
    struct Case { double e; bool all, low; const char* text; };
    const Case cases[] = {{1234.56789, false, false, "1234.57"}, {1234.56789, true, false, "1234.5679"},
                          {1234.56789, false, true, "1234.57"},  {12.3456789, false, true, "12.3457"},
                          {0.000001, false, false, "0"},         {-5.5, false, false, "-5.50"}};
    for (const Case& c : cases) EXPECT_EQ(formatEnergyText(c.e, c.all, c.low), c.text) << c.e;
}

TEST(StateWindowRules, ComponentOrderAndKets) {
    EXPECT_EQ(largestComponents({0.7, 0.7, 0.1, 0.1}, {}, 0.01, 20), (std::vector<int>{2, 1, 4, 3}));
    EXPECT_EQ(largestComponents({0.5, 0.5001, 0.1}, {}, 0.01, 20), (std::vector<int>{2, 1, 3}));
    // Complex: squared moduli 0.5, 0.5001, 0.1; keys within 0.0002 do not replace the candidate.
    EXPECT_EQ(largestComponents({std::sqrt(0.5), std::sqrt(0.5001), std::sqrt(0.1)}, {0, 0, 0}, 0.01, 20),
              (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(largestComponents({0.5, 0.25, 0.1}, {}, 0.25, 20), (std::vector<int>{1, 2}));  // equal is listed
    EXPECT_TRUE(largestComponents({0.001, 0.002}, {}, 0.01, 20).empty());
    EXPECT_EQ(largestComponents({0.1, 0.2, 0.3, 0.4}, {}, 0, 2), (std::vector<int>{4, 3}));

    struct Ket { const char* label; double mj; bool odd, cplx, freeIon; const char* text; };
    const Ket kets[] = {{"4I15/2    ", -6.5, true, false, false, "|4I15 -13>"},
                        {"4I15/2    ", -6.5, true, true, false, "|4I15-13>"},
                        {"4I15/2    ", 0.5, true, false, false, "|4I15   1>"},
                        {"4I15/2    ", 0.5, true, true, false, "|4I15  1>"},
                        {"3H4       ", -4, false, false, false, "|3H4 -4>"},
                        {"3H4       ", 12, false, false, false, "|3H4 12>"},
                        {"3H4       ", 0, false, false, true, "|3H4>"}};
    for (const Ket& k : kets) EXPECT_EQ(ketText(k.label, k.mj, k.odd, k.cplx, k.freeIon), k.text);
    EXPECT_EQ(ketHeader(false, true), "[S]La 2J 2M>");
    EXPECT_EQ(ketHeader(true, false), "|[S]La J>");
}

TEST(StateWindowRules, TitleNamesAndLayoutSums) {
    EXPECT_EQ(energyTitle("Er3+:LaCl3"), "Energies and Properties for Er3+:LaCl3");
    std::string t45 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs";
    ASSERT_EQ(t45.size(), 45u);
    EXPECT_EQ(energyTitle(t45), "Energies and Properties for " + t45.substr(0, 30) + " ... " + t45.substr(40));
    EXPECT_EQ(gridVisibleRowsFor(3432, 3432), 14);
    EXPECT_EQ(gridVisibleRowsFor(2 * 3432, 3432), 29);
    EXPECT_EQ(sharedWidths(1000, 4452, 3620), (std::pair<long, long>{551, 448}));
    // Name proposals.
    EXPECT_EQ(proposeName("abc.par", "_SV", ".xlsx"), "abc_SV.xlsx");
    EXPECT_EQ(proposeName("abc_eng.txt", "_SV", ".txt"), "abc_SV.txt");
    EXPECT_EQ(proposeName("D:/ions/er_ylf.par", "_Chi", ""), "D:/ions/er_ylf_Chi");
    // A parameter file's stem stays whole, its own "_par" or "_eng" too.
    EXPECT_EQ(proposeName("/d/er_par.par", "_Chi", ".xlsx"), "/d/er_par_Chi.xlsx");
    EXPECT_EQ(proposeName("/d/x_eng.par", "_SV", ".txt"), "/d/x_eng_SV.txt");
    EXPECT_EQ(proposeName("/d/my_params/nd_eng_set.par", "_Chi", ".txt"), "/d/my_params/nd_eng_set_Chi.txt");
    EXPECT_EQ(proposeName("/d/nd_Chi.xlsx", "_Chi", ".xlsx"), "/d/nd_Chi.xlsx");
    EXPECT_EQ(proposeName("", "_MD", ".txt"), "");
    EXPECT_EQ(textTableName("D:/ions/run1"), "D:/ions/run1.txt");
    EXPECT_EQ(textTableName("x.TXT"), "x.TXT");
    EXPECT_EQ(cleanFileName("a[1]<b>?|*.txt"), "a(1) b ....txt");
    EXPECT_EQ(cleanFileName(std::string(300, 'n')).size(), 217u);
}

TEST(StateWindowRules, PasteOfBracketedNumbers) {
    auto cells = pasteCells("[1234.5]\t7\r\n");
    ASSERT_TRUE(cells.has_value());
    ASSERT_EQ(cells->size(), 1u);
    EXPECT_EQ((*cells)[0], (std::vector<std::string>{"1234.5 ", "7"}));
    EXPECT_FALSE(pasteCells("\r\n\t").has_value());
    EXPECT_EQ(pasteCells("a\tb\rc")->size(), 2u);
}

TEST(StateWindowRules, StateVectorTextBlocks) {
    // Fourteen levels of two real columns: K = 30, four blocks; three complex columns: K = 45, six.
    for (int w : {2, 3}) {
        std::vector<SvLevel> levels(14);
        for (int j = 0; j < 14; ++j) {
            levels[j].number = std::to_string(j + 1);
            levels[j].energy = "10.00";
            levels[j].ir = "G6";
            levels[j].cells = {{"Coeff.", "[S]La 2J 2M>"}, {"0.98000", "|4I15 -13>"}, {"-0.10000", "|4I15  -9>"}};
            if (w == 3) for (auto& r : levels[j].cells) r.insert(r.begin() + 1, "0.00000");
        }
        std::string text = stateVectorText("T - Statevector: Initial State", "2026-12-15", "f.txt", levels, w, w, false, 3);
        std::vector<std::string> lines;
        std::size_t s = 0, e;
        while ((e = text.find("\r\n", s)) != std::string::npos) {
            lines.push_back(text.substr(s, e - s));
            s = e + 2;
        }
        const int L = 3 + 4, blocks = w == 2 ? 4 : 6;
        ASSERT_EQ(static_cast<int>(lines.size()), 1 + blocks * L) << w;
        EXPECT_EQ(lines[0], "\"T - Statevector: Initial State\",\"2026-12-15\",\"f.txt\"");
        EXPECT_EQ(lines[1].substr(0, 3), "# 1");
        const int P = w == 2 ? 14 : 13;
        EXPECT_EQ(lines[1].substr(P - 1, 4), " E=1");
        EXPECT_EQ(lines[5].substr(0, 8), " 0.98000");  // a leading "0." gets a blank
        EXPECT_EQ(lines[6].substr(0, 8), "-0.10000");
        if (w == 3) {
            EXPECT_EQ(lines.back(), "");  // the sixth block holds only line ends
        }
    }
}

TEST(StateWindowRules, FreeIonVectorTextHasOnlyTheLandeFactor) {
    std::vector<SvLevel> levels(2);
    for (int j = 0; j < 2; ++j) {
        levels[j].number = std::to_string(j + 1);
        levels[j].energy = "0";
        levels[j].gJ = 0.727;
        levels[j].gz = 5;  // not written for a free ion
        levels[j].cells = {{"Coeff.", "|[S]La 2J>"}, {"0.99000", "|4I9/2>"}};
    }
    const std::string text = stateVectorText("T - Statevector: Initial State", "d", "f.txt", levels, 2, 2, true, 2);
    std::vector<std::string> lines;
    std::size_t s = 0, e;
    while ((e = text.find("\r\n", s)) != std::string::npos) {
        lines.push_back(text.substr(s, e - s));
        s = e + 2;
    }
    ASSERT_GE(lines.size(), 4u);
    // Level 1 from column 1, level 2 from column 2 x 14; nothing in their second columns.
    EXPECT_EQ(vb::RTrim(lines[2]), "g=0.727000" + std::string(17, ' ') + "g=0.727000");
    EXPECT_EQ(vb::RTrim(lines[3]), "");
    EXPECT_EQ(lines[2].find("gz"), std::string::npos);
}

TEST(TemperatureRun, GridsOfTheEntries) {
    struct Case { const char* entry; int rows; double first, last; };
    const Case cases[] = {{"0.001 300", 471, 0.001, 300}, {"", 561, 0.0001, 300}, {"5", 161, 5, 300},
                          {"0 300 10", 26, 0.001, 300},   {"0.001 300 1", 251, 0.001, 300},
                          {"500 400", 0, 0, 0},           {"500 400 10", 1, 300, 300}};
    for (const Case& c : cases) {
        RunParams p = *runParamsFromEntry(std::string(c.entry));
        std::vector<GridPoint> g = temperatureGrid(p);
        ASSERT_EQ(static_cast<int>(g.size()), c.rows) << c.entry;
        if (g.empty()) continue;
        EXPECT_NEAR(g.front().t, c.first, 1e-12) << c.entry;
        EXPECT_NEAR(g.back().t, c.last, 1e-9) << c.entry;
    }
    EXPECT_EQ(temperatureGrid(*runParamsFromEntry(std::nullopt)).size(), 561u);
    // The steps grow from 200 K and from 400 K on.
    std::vector<GridPoint> g = temperatureGrid(*runParamsFromEntry(std::string("0 1000 10")));
    std::vector<double> tail;
    for (const GridPoint& x : g) if (x.t >= 400) tail.push_back(x.t);
    EXPECT_EQ(tail, (std::vector<double>{400, 450, 500, 550, 600, 650, 700, 750, 800, 900, 1000}));
    RunParams r = *runParamsFromEntry(std::string("10 5"));
    EXPECT_EQ(r.upper, 300);
    r = *runParamsFromEntry(std::string("-3 200 0"));
    EXPECT_TRUE(r.fixedStep);
    EXPECT_EQ(r.lower, 0);
    EXPECT_EQ(r.step, 1);
    // No Curie term: the automatic grid becomes 1 K steps.
    RunParams nc = adjustForCurie(*runParamsFromEntry(std::string("0.001 300")), 0.0);
    EXPECT_EQ(temperatureGrid(nc).size(), 251u);
    RunParams three = adjustForCurie(*runParamsFromEntry(std::string("0 300 0.5")), 0.0);
    EXPECT_EQ(three.step, 0.5);
}

TEST(CurieCommand, EntriesGiveTheTwoTemperatures) {
    auto t = curieTemperatures(std::nullopt);
    ASSERT_TRUE(t);
    EXPECT_DOUBLE_EQ(t->first, 0.001);
    EXPECT_DOUBLE_EQ(t->second, 0.0002);
    t = curieTemperatures(std::string("2"));
    EXPECT_DOUBLE_EQ(t->second, 0.4);
    t = curieTemperatures(std::string("-1 300"));
    EXPECT_DOUBLE_EQ(t->first, 0.001);
    EXPECT_DOUBLE_EQ(t->second, 300);
    std::string err;
    // A third word is a word too many: nothing of the answer is taken.
    EXPECT_FALSE(curieTemperatures(std::string("-1 300 7 9"), &err));
    EXPECT_EQ(err, "Curie Constant: \"7\" is a word too many (the box takes [T1] [T2]).");
    EXPECT_FALSE(curieTemperatures(std::string("2 0"), &err));
    EXPECT_FALSE(curieTemperatures(std::string("2 2"), &err));
    EXPECT_FALSE(err.empty());
    // Moments range.
    auto m = momentRange(std::string("3 5"), 20);
    EXPECT_EQ(m->i, 3); EXPECT_EQ(m->jfrom, 1); EXPECT_EQ(m->jto, 5);
    m = momentRange(std::string("0 99999 20"), 20);
    EXPECT_EQ(m->i, 1); EXPECT_EQ(m->jfrom, 20); EXPECT_EQ(m->jto, 20);
    EXPECT_FALSE(momentRange(std::string("4"), 20));
}

TEST(Susceptibility, SingleLevelAndGapRules) {
    // One state: chi = 0.37515 M / T.
    LevelSet one = makeLevels({0, 5.0}, {0, 0}, 1.0);
    MomentTable m1(1, 1);
    m1.set(1, 1, 1.0, 2.0, 4.0);
    auto c = chiAt(one, m1, 2.0);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->z, kCurieFactor * 4 / 2, 1e-12);
    EXPECT_FALSE(chiAt(one, m1, 0.0));
    // Two levels 5e-6 apart count as one level in the Curie term (their element is kept).
    LevelSet two = makeLevels({0, 0.0, 5e-6}, {0, 1, 1}, 1.0);
    MomentTable m2(2, 2);
    m2.set(1, 2, 0, 0, 1.0);
    m2.set(2, 1, 0, 0, 1.0);
    c = chiAt(two, m2, 1.0);
    ASSERT_TRUE(c);
    EXPECT_NEAR(c->z, kCurieFactor * 2 / 2, 1e-6);
    // A moment table that stops short of a thermally reached level is a failure, not a partial sum.
    MomentTable short1(1, 2);
    std::string err;
    EXPECT_FALSE(chiAt(two, short1, 1.0, &err));
    EXPECT_FALSE(err.empty());
    // The ground level's terms take the last state too.
    LevelSet three = makeLevels({0, 0.0, 100.0, 200.0}, {0, 1, 1, 1}, 1.0);
    MomentTable m3(1, 3);
    m3.set(1, 1, 0, 0, 1.0);
    m3.set(1, 3, 0, 0, 1.0);
    LowTempChi low = lowTempChi(three, m3);
    EXPECT_NEAR(low.C.z, kCurieFactor, 1e-12);
    EXPECT_NEAR(low.alpha.z, kVanVleckFactor / 200, 1e-12);
    EXPECT_EQ(low.alpha.x, 0.0);
    // A negative Curie constant leaves out the effective moments.
    CurieResult r = curieFromTwo({1, 1, 1, 1}, 1.0, {2, 2, 2, 2}, 2.0);
    EXPECT_LT(r.C.avg, 0);
    EXPECT_FALSE(r.mu);
    EXPECT_EQ(curieReport(r, 1.0, "x").size(), 8u);
}

TEST(ChiTable, TextRoundTripAndHeaderTest) {
    ChiTable t;
    t.estimate.C = {0.1, 0.2, 0.3, 0.4};
    for (int k = 1; k <= 300; ++k) t.rows.push_back({{static_cast<double>(k), false}, {k * 1e-3, 2e-3, 3e-3, 4e-3}});
    const testsupport::ScratchDir scratch("chi-table");
    const auto dir = scratch.path();
    const std::string path = (dir / "run_Chi.txt").string();
    ASSERT_EQ(platform::writeFileAtomically(path, chiTableText(t, path, "12/15/2026")), "");
    ReadOutcome o = readChiText(path);
    ASSERT_EQ(o.status, ReadStatus::Ok);
    ASSERT_EQ(o.table.rows.size(), 300u);
    EXPECT_EQ(o.table.captions[1], "Temperature/K");
    EXPECT_EQ(o.table.captions[2], "X(Average)");
    EXPECT_DOUBLE_EQ(o.table.rows[41][0], 42);
    EXPECT_DOUBLE_EQ(o.table.rows[41][1], 0.042);
    EXPECT_DOUBLE_EQ(o.table.rows[41][4], 0.004);
    // The workbook cells read back the same numbers.
    ReadOutcome c = readChiCells(chiTableCells(t, path, "2026-12-15", false));
    ASSERT_EQ(c.status, ReadStatus::Ok);
    EXPECT_EQ(c.table.rows, o.table.rows);
    // A workbook written and read back gives the same numbers.
    const std::string book = (dir / "run_Chi.xlsx").string();
    ASSERT_EQ(platform::xlsx::writeWorkbook(book, "Sheet1", chiTableCells(t, book, "2026-12-15", false)), "");
    platform::xlsx::Cells back;
    ASSERT_EQ(platform::xlsx::readFirstSheet(book, back), "");
    ReadOutcome x = readChiCells(back);
    ASSERT_EQ(x.status, ReadStatus::Ok);
    EXPECT_EQ(x.table.rows, o.table.rows);
    // A header without "Temperature" is refused.
    auto cells = chiTableCells(t, path, "2026-12-15", false);
    cells[5][0] = "T/K";
    EXPECT_EQ(readChiCells(cells).status, ReadStatus::BadHeader);
    // 2500 rows: all of them are read.
    ChiTable big;
    for (int k = 1; k <= 2500; ++k) big.rows.push_back({{static_cast<double>(k), false}, {}});
    ReadOutcome b = readChiCells(chiTableCells(big, path, "d", false));
    ASSERT_EQ(b.table.rows.size(), 2500u);
    EXPECT_EQ(b.table.rows.back()[0], 2500);
    std::filesystem::remove_all(dir);
}

// A susceptibility table is held to one bound of rows in both forms: a text file of more lines
// than kMaxChiTableLines, or a sheet of more rows, is refused before a row is taken, naming the
// file and the bound; one of as many reads.
TEST(ChiTable, ATableOfMoreLinesOrRowsThanTheBoundIsRefusedInBothForms) {
    const testsupport::ScratchDir scratch("chi-bound");
    const auto dir = scratch.path();
    const std::string path = (dir / "many_Chi.txt").string();
    ChiTable t;
    t.rows.push_back({{1.0, false}, {1e-3, 2e-3, 3e-3, 4e-3}});
    const std::string text = chiTableText(t, path, "d");
    const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    for (const std::size_t total : {kMaxChiTableLines + 1, kMaxChiTableLines}) {
        SCOPED_TRACE(total);
        ASSERT_EQ(platform::writeFileAtomically(path, text + std::string(total - lines, '\n')), "");
        const ReadOutcome o = readChiText(path);
        if (total > kMaxChiTableLines) {
            EXPECT_EQ(o.status, ReadStatus::Fault);
            EXPECT_EQ(o.message, "many_Chi.txt: The file holds more than 1000000 lines: a susceptibility table holds at most "
                                 "1000000 lines.");
            EXPECT_TRUE(o.table.rows.empty());
        } else {
            EXPECT_EQ(o.status, ReadStatus::Ok) << o.message;
            EXPECT_EQ(o.table.rows.size(), 1u);
        }
        platform::xlsx::Cells cells = chiTableCells(t, path, "d", false);
        cells.resize(total);
        const ReadOutcome c = readChiCells(cells, (dir / "many_Chi.xlsx").string());
        if (total > kMaxChiTableLines) {
            EXPECT_EQ(c.status, ReadStatus::Fault);
            EXPECT_NE(c.message.find("many_Chi.xlsx: The first sheet holds more than 1000000 rows: a susceptibility table "
                                     "holds at most 1000000 rows"),
                      std::string::npos)
                << c.message;
            EXPECT_TRUE(c.table.rows.empty());
        } else {
            EXPECT_EQ(c.status, ReadStatus::Ok) << c.message;
            EXPECT_EQ(c.table.rows.size(), 1u);
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ChartRules, GraphTransformsCaptionsDivisionsNames) {
    const std::vector<std::vector<double>> rows = {{0.5, 0.004}, {1, 0.003}, {2, 0.002}, {300, 0.0012}};
    auto a = graphCurves(GraphKind::A, rows, 1);
    EXPECT_NEAR(a[0][3].first, 300, 1e-12);
    EXPECT_NEAR(a[0][3].second, 1.2, 1e-12);
    auto b = graphCurves(GraphKind::B, {{10, 0.002}, {20, 0.0}}, 1);
    ASSERT_EQ(b[0].size(), 1u);  // 1/chi at chi = 0 is left out
    EXPECT_NEAR(b[0][0].second, 500, 1e-9);
    auto c = graphCurves(GraphKind::C, rows, 1);
    ASSERT_EQ(c[0].size(), 3u);  // rows below 1 K are left out; last row first
    EXPECT_NEAR(c[0][0].first, 1000.0 / 300, 1e-12);
    EXPECT_NEAR(c[0][1].first, 500, 1e-12);
    EXPECT_NEAR(c[0][2].first, 1000, 1e-12);
    EXPECT_TRUE(graphCurves(GraphKind::C, {{0.5, 1.0}}, 1)[0].empty());

    EXPECT_EQ(chartCaption(std::string(200, 'p')), std::string(200, 'p'));
    EXPECT_EQ(chartCaption(std::string(201, 'p')).size(), 95u);

    EXPECT_EQ(axisDivisions(300, 0, false), 6);
    EXPECT_EQ(axisDivisions(1000, 0, false), 10);
    EXPECT_EQ(axisDivisions(50, 0, false), 5);
    EXPECT_EQ(axisDivisions(400, 0, false), 8);
    EXPECT_EQ(axisDivisions(300, 0, true), 5);

    // The proposed picture names say what the chart shows.
    const std::pair<std::pair<const char*, const char*>, const char*> names[] = {
        {{"C:/data/sample_Chi.txt", "A"}, "C:/data/sample_Chi_vs_T.png"},
        {{"/d/ndfit.par", "A"}, "/d/ndfit_Chi_vs_T.png"},
        {{"sample_eng.par", "B"}, "sample_eng_Chi_inverse_vs_T.png"},   // a parameter file's stem stays whole
        {{"/d/er_par.xlsx", "C"}, "/d/er_Chi_vs_inverse_T.png"},
        {{"/d/old.xls", ""}, "/d/old_Chi.png"},
        {{"a.par.par", "A"}, "a.par_Chi_vs_T.png"},
        {{"A.PAR", "A"}, "A_Chi_vs_T.png"},
        {{"chart1.bmp", "A"}, "chart1.bmp"},
        {{"/d/photo.jpg", "A"}, "/d/photo.png"},
        // markers and extensions inside the folder or the stem stay where they are
        {{"/d/my_params/nd_eng_set.par", "A"}, "/d/my_params/nd_eng_set_Chi_vs_T.png"},
        {{"/d/run.xls/nd_par_set_eng.txt", "B"}, "/d/run.xls/nd_par_set_Chi_inverse_vs_T.png"},
    };
    for (const auto& [in, out] : names) EXPECT_EQ(chartSaveName(in.first, in.second), out) << in.first;

    EXPECT_EQ(legendPosition("2.5"), 2);
    EXPECT_EQ(legendPosition("3.5"), 4);
    EXPECT_EQ(legendPosition("9"), -1);
    EXPECT_EQ(legendPosition("x"), -1);
}

TEST(ChartRules, LegendPositionCodesGiveSideAndPlaceInTheBand) {
    using S = LegendSide;
    using A = LegendAlong;
    struct Case { int code; LegendPlace place; };
    const Case cases[] = {{0, {S::Top, A::Start}},    {1, {S::Top, A::Centre}},    {2, {S::Top, A::End}},
                          {3, {S::Left, A::Centre}},  {4, {S::Right, A::Centre}},  {5, {S::Bottom, A::Start}},
                          {6, {S::Bottom, A::Centre}}, {7, {S::Bottom, A::End}},   {8, {S::Bottom, A::Kept}}};
    for (const Case& c : cases) EXPECT_EQ(legendPlace(c.code), c.place) << c.code;
    // A legend 100 wide over a plot area from 50 to 450.
    struct Left { LegendAlong a; double width, kept, left; };
    const Left lefts[] = {{A::Start, 100, 0, 50},  {A::End, 100, 0, 350},  {A::Centre, 100, 0, 200},
                          {A::Kept, 100, 17, 17},  {A::End, 500, 0, 50},   {A::Centre, 500, 0, 50}};
    for (const Left& l : lefts) EXPECT_DOUBLE_EQ(legendLeft(l.a, 50, 450, l.width, l.kept), l.left) << l.width;
}

namespace {
// A doublet with a Curie term and an excited singlet 100 cm-1 above it with van Vleck elements.
struct ThreeStates {
    LevelSet levels = makeLevels({0, 0.0, 0.0, 100.0}, {0, 2, 0, 1}, 1.0);
    MomentTable m{3, 3};
    ThreeStates() {
        m.set(1, 1, 0.0, 0.0, 9.0);
        m.set(2, 2, 0.0, 0.0, 9.0);
        m.set(1, 2, 4.0, 4.0, 0.0);
        m.set(2, 1, 4.0, 4.0, 0.0);
        m.set(1, 3, 0.5, 0.25, 1.0);
        m.set(2, 3, 0.5, 0.25, 1.0);
        m.set(3, 3, 0.0, 0.0, 0.0);
    }
};
}  // namespace

TEST(TemperatureRun, FixedStepGridsLieOnTheDecimalGridOfTheirEntry) {
    // Each step below 200 K is the one entered, then 2, 5, 10 ... times it from 200, 400, 800 K;
    // every temperature is the decimal it reads as, and none is repeated.
    struct Case {
        const char* entry;
        double step, first, last;
        std::size_t rows;
    };
    const Case cases[] = {{"0.01 1000 0.01", 0.01, 0.01, 1000, 40000},
                          {"0.01 1000 0.005", 0.005, 0.01, 1000, 79999},
                          {"0.3 250 0.1", 0.1, 0.3, 250, 1998 + 250},
                          {"0 300 10", 10, 0.001, 300, 26}};
    for (const Case& c : cases) {
        const std::vector<GridPoint> g = temperatureGrid(*runParamsFromEntry(std::string(c.entry)));
        ASSERT_EQ(g.size(), c.rows) << c.entry;
        EXPECT_EQ(g.front().t, c.first) << c.entry;
        EXPECT_EQ(g.back().t, c.last) << c.entry;
        for (std::size_t k = 1; k < g.size(); ++k) {
            const double prev = g[k - 1].t <= 0.001 ? 0 : g[k - 1].t;
            const double f = prev < 200 ? 1 : prev < 400 ? 2 : 5 * std::floor(prev / 400);
            ASSERT_NEAR(g[k].t - prev, c.step * f, 1e-9) << c.entry << " after " << prev;
            ASSERT_EQ(vb::Val(vb::CStr(g[k].t)), g[k].t) << c.entry << " at " << g[k].t;
            ASSERT_GT(g[k].t, g[k - 1].t);
        }
    }
}

TEST(TemperatureRun, NotesNameEveryLimitAndStepNotAsEntered) {
    struct Case {
        std::optional<std::string> entry;
        double curie;
        std::vector<std::string> notes;
    };
    const Case cases[] = {
        {std::string("0.001 300 1"), 1.0,
         {"The step grows with the temperature: 2 K from 200 K on."}},
        {std::string("0.01 1000 0.01"), 1.0,
         {"The step grows with the temperature: 0.02 K from 200 K, 0.05 K from 400 K, 0.1 K from 800 K on."}},
        {std::string("0 150 0.5"), 1.0, {}},
        {std::string("0.001 300"), 1.0, {}},
        {std::nullopt, 1.0, {}},
        {std::string("-3 150 0"), 1.0,
         {"The lower limit entered (-3 K) is below 0 K: 0 K is taken.",
          "The step entered (0 K) is not above 0 K: 1 K is taken."}},
        {std::string("10 5 1"), 1.0,
         {"The upper limit entered (5 K) is not above the lower limit: 300 K is taken.",
          "The step grows with the temperature: 2 K from 200 K on."}},
        {std::string("0.5 150"), 0.0,
         {"The ground level has no Curie term: the run takes fixed steps of 1 K from 0 K in place of the automatic grid."}},
    };
    for (const Case& c : cases) {
        const RunParams p = adjustForCurie(*runParamsFromEntry(c.entry), c.curie);
        EXPECT_EQ(gridNotes(c.entry, p), c.notes) << c.entry.value_or("(none)");
    }
}

TEST(TemperatureRun, RunStoppedFromItsProgressKeepsItsFirstRowsAndSaysSo) {
    ThreeStates s;
    const std::vector<GridPoint> grid = temperatureGrid(*runParamsFromEntry(std::string("0.001 300 1")));
    ASSERT_EQ(grid.size(), 251u);
    struct Case {
        std::size_t stopAfter;  // 0: never
        std::size_t rows;
        bool stopped;
    };
    const Case cases[] = {{0, 251, false}, {1, 1, true}, {40, 40, true}, {251, 251, false}};
    for (const Case& c : cases) {
        std::vector<std::size_t> told;
        auto progress = [&](std::size_t done, std::size_t planned, double t) {
            EXPECT_EQ(planned, 251u);
            EXPECT_EQ(t, grid[done - 1].t);
            told.push_back(done);
            return c.stopAfter == 0 || done < c.stopAfter;
        };
        auto t = runChiTable(s.levels, s.m, grid, CurieResult{}, true, progress);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->rows.size(), c.rows) << c.stopAfter;
        EXPECT_EQ(t->stopped, c.stopped) << c.stopAfter;
        EXPECT_EQ(t->plannedRows, 251u);
        EXPECT_EQ(told.size(), c.rows);
        // Each row is the sum at its temperature.
        for (std::size_t k = 0; k < t->rows.size(); k += 10)
            EXPECT_EQ(t->rows[k].chi.z, chiAt(s.levels, s.m, grid[k].t)->z);
        const std::string first = chiTableCells(*t, "f.txt", "d", true)[0][0];
        EXPECT_EQ(first.find("stopped") != std::string::npos, c.stopped) << first;
        if (c.stopped) {
            EXPECT_NE(first.find("run stopped after " + std::to_string(c.rows) + " of 251 temperatures"), std::string::npos);
        }
    }
    // A point that cannot be computed gives no table.
    std::string err;
    EXPECT_FALSE(runChiTable(s.levels, MomentTable(1, 3), grid, CurieResult{}, true, {}, &err));
    EXPECT_FALSE(err.empty());
}

TEST(ChiTable, EveryNumberWrittenReadsBackAsTheValueComputed) {
    // Temperatures from 0.001 K to 1000 K and chi from 10^-6 to 10^3 emu/mol, in both variants.
    ThreeStates s;
    ChiTable t;
    t.estimate.C = {0.123456789012, 1.5e-7, 2.0 / 3, 1234.56789};
    t.estimate.alpha = {-3.3e-5, 1e-9, 0.0, 7.777777777};
    for (double T : {0.001, 0.0105, 1.0 / 3, 99.995, 100.005, 123.456789, 200.02, 999.9, 1000.0})
        t.rows.push_back({{T, false}, *chiAt(s.levels, s.m, T)});
    t.rows.push_back({{2.5, false}, {1234.5678901234, 1e-6 / 3, 98765.4321, -2.0 / 7}});
    const testsupport::ScratchDir scratch("chi-roundtrip");
    const auto dir = scratch.path();
    const std::string path = (dir / "r_Chi.txt").string();
    ASSERT_EQ(platform::writeFileAtomically(path, chiTableText(t, path, "d")), "");
    const ReadOutcome text = readChiText(path);
    const ReadOutcome cells = readChiCells(chiTableCells(t, path, "d", false));
    std::filesystem::remove_all(dir);
    for (const ReadOutcome* o : {&text, &cells}) {
        ASSERT_EQ(o->status, ReadStatus::Ok);
        ASSERT_EQ(o->table.rows.size(), t.rows.size());
        for (std::size_t k = 0; k < t.rows.size(); ++k) {
            const Chi& c = t.rows[k].chi;
            const double want[5] = {t.rows[k].point.t, c.avg, c.x, c.y, c.z};
            for (int j = 0; j < 5; ++j)
                EXPECT_NEAR(o->table.rows[k][j], want[j], 1e-14 * std::fabs(want[j])) << "row " << k << " column " << j;
        }
    }
    // The header constants too, and 99.995, 100.005 K stay two temperatures.
    const auto c = chiTableCells(t, path, "d", true);
    EXPECT_NEAR(vb::Val(c[2][4]), 1234.56789, 1e-11);
    EXPECT_NEAR(vb::Val(c[4][1]), -3.3e-5, 1e-19);
    EXPECT_NE(c[9][0], c[10][0]);
}

TEST(ChiTable, ATextRowThatIsNotItsNumbersRefusesTheTableNamingLineColumnAndWord) {
    // Five lines of heading, the header line, then rows of temperature and four series; a text
    // line and a blank line between rows are passed over.
    const std::string head =
        "Magnetic Susceptibility results (unit: emu/mol)\r\nCurie Constant C (K*emu/mol): C(Average) C(x) C(y) C(z)\r\n"
        "Value: 1 1 1 1\r\nX Constant (emu/mol): X(Average) X(x) X(y) X(z)\r\nValue: 0 0 0 0\r\n"
        "Temperature/K X(Average) X(x) X(y) X(z)\r\n2 0.5 0.5 0.5 0.5\r\nNotes follow\r\n\r\n";
    const testsupport::ScratchDir scratch("chi-rows");
    const auto dir = scratch.path();
    const std::string path = (dir / "rows_Chi.txt").string();
    auto read = [&](const std::string& row) {
        ([&] { ASSERT_EQ(platform::writeFileAtomically(path, head + row + "\r\n4 0.25 0.25 0.25 0.25\r\n"), ""); })();
        return readChiText(path);
    };
    const ReadOutcome sound = read("3 0.33 0.33 0.33 0.33");
    ASSERT_EQ(sound.status, ReadStatus::Ok) << sound.message;
    ASSERT_EQ(sound.table.rows.size(), 3u);
    EXPECT_EQ(sound.table.rows[1], (std::vector<double>{3, 0.33, 0.33, 0.33, 0.33}));
    // A note by its form (a first word of letters on a line not in the form of a row) is passed over.
    for (const char* note : {"Run 2 of 3", "NA no value", "e5 is not measured here", "Notes 1 2 3"}) {
        const ReadOutcome o = read(note);
        EXPECT_EQ(o.status, ReadStatus::Ok) << note << ": " << o.message;
        EXPECT_EQ(o.table.rows.size(), 2u) << note;
    }
    struct Case {
        std::string row, says;
    };
    const Case cases[] = {
        {"\xE2\x88\x92" "3 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"\xE2\x88\x92" "3\" is not a number"},
        {"3 0.002cm-1 0.33 0.33 0.33", "rows_Chi.txt, line 10, X(Average): \"0.002cm-1\" is not a number"},
        {"3 0.33 1.5. 0.33 0.33", "rows_Chi.txt, line 10, X(x): \"1.5.\" is not a number"},
        {"6,4 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"6,4\" is not a number"},
        {"3 0.33 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10: \"0.33\" is a word too many"},
        {"3 0 .33 0.33 0.33 0.33", "rows_Chi.txt, line 10: \"0.33\" is a word too many"},
        {"3 0.33 0.33 0.33", "rows_Chi.txt, line 10: the word z is missing"},
        {"3 0.33 0.33 1e999 0.33", "rows_Chi.txt, line 10, X(y): \"1e999\" is not a finite number"},
        // a temperature without an ASCII digit is a row all the same, not a note passed over
        {"true 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"true\" is not a number"},
        {"inf 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"inf\" is not a number"},
        {"NaN 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"NaN\" is not a number"},
        {"-Infinity 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"-Infinity\" is not a number"},
        {"\xE2\x88\x9E 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: "},           // infinity sign
        {"\xC2\xBD 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: "},               // one half
        {"\xEF\xBC\x93 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: "},          // fullwidth 3
        {"\xD9\xA3 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: "},               // Arabic-Indic 3
        {"+ 5 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10"},
        {". 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \".\" is not a number"},
        // a mistyped temperature that begins with a letter, on a line in the form of a row, is a
        // row by its form, not a note: the table was read with the row of four values dropped
        {"e5 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"e5\" is not a number"},
        {"D5 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"D5\" is not a number"},
        {"l00 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"l00\" is not a number"},
        {"O.5 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"O.5\" is not a number"},
        {"x2 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"x2\" is not a number"},
        {"NA 0.33 0.33 0.33 0.33", "rows_Chi.txt, line 10, Temperature/K: \"NA\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const ReadOutcome o = read(c.row);
        EXPECT_EQ(o.status, ReadStatus::Fault);
        EXPECT_EQ(o.message.rfind(c.says, 0), 0u) << o.message;
        EXPECT_TRUE(o.table.rows.empty());
    }
    // A header of more than five columns is refused in words, not by an index out of range.
    ([&] {
        ASSERT_EQ(platform::writeFileAtomically(path, "a\r\nb\r\nc\r\nd\r\ne\r\nTemperature/K X(Average) X(x) X(y) X(z) X(w)\r\n"), "");
    })();
    const ReadOutcome wide = readChiText(path);
    EXPECT_EQ(wide.status, ReadStatus::Fault);
    EXPECT_EQ(wide.message.rfind("rows_Chi.txt, line 6: \"X(w)\" is a word too many", 0), 0u) << wide.message;
    std::filesystem::remove_all(dir);
}

// The workbook form of the table by the text form's rule: row 6 the header, then rows of as many
// numbers as it names columns, one in each cell; a row of text and an empty row between rows are
// passed over. A refusal names the file, the row, the cell and the column, and quotes the word as
// the sheet holds it.
TEST(ChiTable, AWorkbookRowThatIsNotItsNumbersRefusesTheTableNamingRowCellColumnAndWord) {
    using Cells = std::vector<std::vector<std::string>>;
    const Cells head = {{"Magnetic Susceptibility results (unit: emu/mol)", "", "", "d", "rows_Chi.xlsx"},
                        {"Curie Constant C (K*emu/mol):", "C(Average)", "C(x)", "C(y)", "C(z)"},
                        {"Value:", "1", "1", "1", "1"},
                        {"X Constant (emu/mol):", "X(Average)", "X(x)", "X(y)", "X(z)"},
                        {"Value:", "0", "0", "0", "0"},
                        {"Temperature/K", "X(Average)", "X(x)", "X(y)", "X(z)"},
                        {"2", "0.5", "0.5", "0.5", "0.5"},
                        {"Notes follow"},
                        {}};
    auto read = [&](const std::vector<std::string>& row, const Cells* held = nullptr) {
        Cells cells = head;
        cells.push_back(row);
        cells.push_back({"4", "0.25", "0.25", "0.25", "0.25"});
        return readChiCells(cells, "/data/rows_Chi.xlsx", held);
    };
    const ReadOutcome sound = read({"3", "0.33", "0.33", "0.33", "0.33"});
    ASSERT_EQ(sound.status, ReadStatus::Ok) << sound.message;
    ASSERT_EQ(sound.table.rows.size(), 3u);
    EXPECT_EQ(sound.table.rows[1], (std::vector<double>{3, 0.33, 0.33, 0.33, 0.33}));
    EXPECT_EQ(sound.table.rows[2], (std::vector<double>{4, 0.25, 0.25, 0.25, 0.25}));   // after the empty row too
    // A note by its form (not a row of the table's form) is passed over.
    for (const std::vector<std::string>& note : {std::vector<std::string>{"Run 2 of 3"}, {"NA", "no value"}, {"e5 was", "x", "1"}}) {
        const ReadOutcome o = read(note);
        EXPECT_EQ(o.status, ReadStatus::Ok) << o.message;
        EXPECT_EQ(o.table.rows.size(), 2u);
    }
    struct Case {
        std::vector<std::string> row;
        std::string says;
    };
    const Case cases[] = {
        {{"\xE2\x88\x92" "3", "0.33", "0.33", "0.33", "0.33"},
         "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"\xE2\x88\x92" "3\" is not a number"},
        {{"3", "0.002cm-1", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, X(Average) (cell B10): \"0.002cm-1\" is not a number"},
        {{"3", "0.33", "1.5.", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, X(x) (cell C10): \"1.5.\" is not a number"},
        {{"6,4", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"6,4\" is not a number"},
        {{"3", "0 .33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, X(Average) (cell B10): \".33\" is a word too many"},
        {{"3", "0.33", "0.33", "1e999", "0.33"}, "rows_Chi.xlsx, row 10, X(y) (cell D10): \"1e999\" is not a finite number"},
        {{"3", "0.33", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, cell F10: \"0.33\" is a cell too many"},
        // an empty cell within the header's columns was read as 0, and a row without its temperature ended the table
        {{"3", "0.33", "0.33", "", "0.33"}, "rows_Chi.xlsx, row 10, X(y) (cell D10): the cell is empty where y belongs"},
        {{"", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): the cell is empty where T belongs"},
        // a temperature without an ASCII digit is a row all the same, not a note passed over
        {{"true", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"true\" is not a number"},
        {{"-Infinity", "0.33", "0.33", "0.33", "0.33"},
         "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"-Infinity\" is not a number"},
        {{"\xE2\x88\x9E", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): "},
        {{"\xEF\xBC\x93", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): "},
        {{"+ 5", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): "},
        // a mistyped temperature that begins with a letter, in a row of the table's form
        {{"e5", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"e5\" is not a number"},
        {{"D5", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"D5\" is not a number"},
        {{"l00", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"l00\" is not a number"},
        {{"O.5", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"O.5\" is not a number"},
        {{"NA", "0.33", "0.33", "0.33", "0.33"}, "rows_Chi.xlsx, row 10, Temperature/K (cell A10): \"NA\" is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        const ReadOutcome o = read(c.row);
        EXPECT_EQ(o.status, ReadStatus::Fault);
        EXPECT_EQ(o.message.rfind(c.says, 0), 0u) << o.message;
        EXPECT_EQ(o.message.find("Type mismatch"), std::string::npos) << o.message;
        EXPECT_TRUE(o.table.rows.empty());
    }
    // A number cell is quoted as the sheet writes it, not as the text it reads as.
    Cells held(head.size() + 2);
    held[head.size()] = {"", "", "", "", "", "9999999999999999999999"};
    const ReadOutcome quoted = read({"3", "0.33", "0.33", "0.33", "0.33", "1e+22"}, &held);
    EXPECT_EQ(quoted.message.rfind("rows_Chi.xlsx, row 10, cell F10: \"9999999999999999999999\" is a cell too many", 0), 0u)
        << quoted.message;
    // A header of more than five columns is refused in words.
    Cells wide = head;
    wide[5].push_back("X(w)");
    const ReadOutcome w = readChiCells(wide, "rows_Chi.xlsx");
    EXPECT_EQ(w.status, ReadStatus::Fault);
    EXPECT_EQ(w.message.rfind("rows_Chi.xlsx, row 6, cell F6: \"X(w)\" is a cell too many", 0), 0u) << w.message;
}

TEST(ChartRules, LongTablesAreThinnedEvenlyOverTheirWholeRange) {
    struct Case {
        int n, max;
    };
    for (const Case& c : {Case{40000, 2000}, Case{79999, 2000}, Case{2001, 2000}, Case{2000, 2000}, Case{5, 2000},
                          Case{1000, 7}}) {
        std::vector<std::vector<double>> rows;
        for (int k = 0; k < c.n; ++k) rows.push_back({static_cast<double>(k), 1.0});
        const auto r = chartRows(rows, c.max);
        ASSERT_EQ(static_cast<int>(r.size()), std::min(c.n, c.max)) << c.n;
        EXPECT_EQ(r.front()[0], 0);
        EXPECT_EQ(r.back()[0], c.n - 1);
        double lo = 1e300, hi = 0;
        for (std::size_t k = 1; k < r.size(); ++k) {
            lo = std::min(lo, r[k][0] - r[k - 1][0]);
            hi = std::max(hi, r[k][0] - r[k - 1][0]);
        }
        EXPECT_GE(lo, 1) << c.n;
        EXPECT_LE(hi - lo, 1) << c.n;  // gaps differ by at most one row
    }
}

TEST(ChartRules, SeriesNamesAndPictureFormats) {
    EXPECT_EQ(seriesName(GraphKind::A, "X(Average)"), "chi(Average)");
    EXPECT_EQ(seriesName(GraphKind::C, "X(z)"), "chi(z)");
    EXPECT_EQ(seriesName(GraphKind::B, "X(x)"), "1/chi(x)");
    EXPECT_EQ(seriesName(GraphKind::A, "Xi"), "Xi");
    EXPECT_EQ(seriesName(GraphKind::B, ""), "");
    EXPECT_EQ(graphTitles(GraphKind::A).y, "chi (10^-3 emu/mol)");
    EXPECT_EQ(graphTitles(GraphKind::B).y, "1/chi (mol/emu)");
    EXPECT_EQ(graphTitles(GraphKind::C).y, "chi (10^-3 emu/mol)");
    EXPECT_EQ(pictureFilter(), "PNG image (*.png)|*.png|SVG drawing (*.svg)|*.svg|PDF document (*.pdf)|*.pdf|"
                               "Bitmap image (*.bmp)|*.bmp|All files|*.*");
    struct Case {
        const char* name;
        int filter;
        PictureFormat format;
        const char* written;
    };
    const Case cases[] = {{"c", 1, PictureFormat::Png, "c.png"},   {"c", 2, PictureFormat::Svg, "c.svg"},
                          {"c", 3, PictureFormat::Pdf, "c.pdf"},   {"c", 4, PictureFormat::Bmp, "c.bmp"},
                          {"c", 5, PictureFormat::Png, "c.png"},   {"c.SVG", 1, PictureFormat::Svg, "c.SVG"},
                          {"c.bmp", 2, PictureFormat::Bmp, "c.bmp"}, {"c.v1", 3, PictureFormat::Pdf, "c.v1.pdf"}};
    for (const Case& c : cases) {
        std::string n = c.name;
        EXPECT_EQ(pictureFormat(n, c.filter), c.format) << c.name << " " << c.filter;
        EXPECT_EQ(n, c.written);
    }
}

// The state window's and the chart's input boxes judge every number of an answer by the rule of
// number fields: one nearer to 0 than a field holds or past its range is no number there (the
// limit takes its default, the legend position is refused), never 0 or an infinity.
TEST(StateWindowBoxes, ANumberPastTheRangeOfAFieldIsNoNumberOfTheAnswer) {
    for (const char* word : {"1e400", "1e-400", "-1e-400", "1d-400", "1e-310"}) {
        SCOPED_TRACE(word);
        const std::string w = word;
        // The susceptibility run's limits and step, the Curie temperatures and the moment range:
        // the answer is refused, naming the box and the word, and nothing of it is taken.
        for (const std::string& entry : {"0.001 " + w, "1 300 " + w, w + " 300"}) {
            std::string why;
            EXPECT_FALSE(runParamsFromEntry(entry, &why));
            EXPECT_NE(why.find("magnetic susceptibility, word "), std::string::npos) << why;
            EXPECT_NE(why.find(core::quotedWord(w)), std::string::npos) << why;
        }
        std::string why;
        EXPECT_FALSE(curieTemperatures(w + " 300", &why));
        EXPECT_EQ(why.rfind("Curie Constant, word T1: " + core::quotedWord(w), 0), 0u) << why;
        EXPECT_FALSE(curieTemperatures("2 " + w));
        EXPECT_FALSE(momentRange("2 " + w, 9, &why));
        EXPECT_EQ(why.rfind("Calculation of Magnetic Moments between given states, word jto: ", 0), 0u) << why;
        EXPECT_EQ(legendPosition(w), -1);
    }
    // Numbers of the field's range are taken.
    EXPECT_EQ(runParamsFromEntry(std::string("2 250 5"))->upper, 250);
    EXPECT_EQ(momentRange(std::string("2 7"), 9)->jto, 7);
    EXPECT_EQ(legendPosition("0"), 0);
}
