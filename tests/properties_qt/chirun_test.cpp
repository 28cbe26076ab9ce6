// Long susceptibility runs through the state window offscreen (Nd3+, default.par): every row of a
// 40 000-temperature table is written in full and read back as the sum recomputed; the steps the
// run takes are the ones the Log Book states; the chart draws the whole range with chi named in
// its legend and axes; Stop ends a run and the table, Log Book and status bar say how far it came;
// the chart saves PNG, SVG, PDF and BMP, each by its own filter.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QImage>
#include <QLineSeries>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/vbtext.h"
#include "properties/chartmath.h"
#include "properties/chiresults.h"
#include "properties/moments.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "properties/susceptibility.h"
#include "shell/settings.h"
#include "states/magnetic.h"
#include "support/defaultpar.h"
#include "support/charts.h"
#include "support/mainwindow.h"
#include "support/settingsweep.h"

namespace fs = std::filesystem;

namespace {

using guitest::openCharts;

std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> l;
    std::string s;
    while (std::getline(in, s)) l.push_back(s);
    return l;
}

std::string head(const QString& path, std::size_t n) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(static_cast<qint64>(n)).toStdString();
}

// A memory Log Book for the lifetime of the object; the Log Book window, made first, is the sink
// again after it (the other tests read that window).
struct MemoryBookInUse {
    Display* window = Display::instance();
    ScopedMemoryLogBook memory;
    MemoryLogBook& book = memory.book;
};

class ChiRunWindow : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        guitest::showMainWindow("0");
        installPropertiesWindows();
        if (!loadDefaultPar("nd.par")) return;
        calcRun().fitStep = 0;
        ASSERT_EQ(mnuruntarquel_Click(), rundriver::RunStatus::Completed);
        sv = showvector::instance();
        before = openCharts();
    }
    void TearDown() override {
        for (chartform* c : openCharts()) delete c;
        showvector::unloadInstance();
        DefaultParTest::TearDown();
    }
    // Runs the window's command over `entry`, written as text to `base` (".txt" added).
    std::string run(const std::string& base, const std::string& entry) {
        dialogs.script.files.push_back(tmp.filePath(QString::fromStdString(base)));
        prompts.script.pushInput(entry);
        sv->mnucalculatechi_Click();
        return tmp.filePath(QString::fromStdString(base + ".txt")).toStdString();
    }
    chartform* newChart() const {
        for (chartform* c : openCharts())
            if (std::find(before.begin(), before.end(), c) == before.end()) return c;
        return nullptr;
    }
    // The susceptibility sum at t recomputed from the calculated states, as a run forms it.
    static props::Chi recomputed(double t, double tmax) {
        props::LevelSet lv = props::levelsFromSharedResults(calcRun());
        props::MomentTable m = props::momentsFromSharedResults(calcRun(), props::retainedStates(lv, tmax), magneticThreshold(calcRun()));
        return props::chiAt(lv, m, t).value_or(props::Chi{});
    }

    MemoryBookInUse book;
    showvector* sv = nullptr;
    std::vector<chartform*> before;
};

TEST_F(ChiRunWindow, LongRunWritesEveryTemperatureInFullAtTheStatedStepsAndTheChartCoversItsRange) {
    const std::string file = run("long_Chi", "0.01 1000 0.01");
    ASSERT_TRUE(fs::exists(file)) << book.book.text();
    // The prompt names the unit.
    auto input = std::find_if(prompts.script.shown().begin(), prompts.script.shown().end(),
                              [](const auto& s) { return s.isInput && s.title == "magnetic susceptibility"; });
    ASSERT_NE(input, prompts.script.shown().end());
    EXPECT_NE(input->text.find("(in K)"), std::string::npos);

    props::ReadOutcome back = props::readChiText(file);
    ASSERT_EQ(back.status, props::ReadStatus::Ok);
    const auto& rows = back.table.rows;
    // 0.01 to 200 K in 0.01 K (20 000 temperatures), to 400 K in 0.02 K (10 000), to 800 K in
    // 0.05 K (8 000), to 1000 K in 0.1 K (2 000).
    ASSERT_EQ(rows.size(), 40000u);
    EXPECT_EQ(fileLines(file).size(), 6u + 40000u);
    // Every temperature its own, on the run's decimal grid, at the step the Log Book states.
    const std::string steps = "The step grows with the temperature: 0.02 K from 200 K, 0.05 K from 400 K, 0.1 K from 800 K on.";
    EXPECT_NE(book.book.text().find(steps), std::string::npos) << book.book.text().substr(0, 2000);
    std::set<double> distinct;
    EXPECT_EQ(rows.front()[0], 0.01);
    EXPECT_EQ(rows.back()[0], 1000);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const double t = rows[k][0];
        distinct.insert(t);
        EXPECT_NEAR(t * 100, std::nearbyint(t * 100), 1e-7) << "row " << k;
        if (k == 0) continue;
        const double prev = rows[k - 1][0];
        const double want = prev < 200 ? 0.01 : prev < 400 ? 0.02 : prev < 800 ? 0.05 : 0.1;
        ASSERT_NEAR(t - prev, want, 1e-9) << "after " << prev << " K";
    }
    EXPECT_EQ(distinct.size(), rows.size());
    // The values read back are the sums recomputed at those temperatures, to the last digits
    // (chi at 0.01 K is tens of emu/mol, at 1000 K a few 10^-3).
    EXPECT_GT(rows.front()[1], 10.0);
    for (std::size_t k : {std::size_t{0}, std::size_t{99}, std::size_t{7699}, std::size_t{20000}, std::size_t{30000},
                          rows.size() - 1}) {
        const props::Chi c = recomputed(rows[k][0], 1000);
        const double want[4] = {c.avg, c.x, c.y, c.z};
        for (int a = 0; a < 4; ++a)
            EXPECT_NEAR(rows[k][a + 1], want[a], 1e-13 * std::fabs(want[a])) << "T " << rows[k][0] << " column " << a;
    }
    EXPECT_NE(book.book.text().find("### Magnetic Susceptibility results (unit: emu/mol)  stored in " + file),
              std::string::npos);
    EXPECT_NE(book.book.status().find("40000 temperatures written to " + file), std::string::npos) << book.book.status();

    // The chart: no question about the table's length, the whole range evenly thinned.
    for (const auto& s : prompts.script.shown()) EXPECT_EQ(s.text.find("too many"), std::string::npos) << s.text;
    chartform* c = newChart();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->pointsPerCurve(), (std::vector<int>{2000, 2000, 2000, 2000}));
    EXPECT_EQ(c->tableRows, 40000);
    EXPECT_NE(c->chart()->title().toStdString().find("2000 of the table's 40000 rows drawn"), std::string::npos);
    auto* x = qobject_cast<QValueAxis*>(c->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(x, nullptr);
    EXPECT_LE(x->min(), 0.01);
    EXPECT_GE(x->max(), 1000.0);
    const auto series = c->chart()->series();
    ASSERT_EQ(series.size(), 4);
    const char* names[4] = {"chi(Average)", "chi(x)", "chi(y)", "chi(z)"};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(series[j]->name().toStdString(), names[j]);
    EXPECT_EQ(c->chart()->axes(Qt::Vertical).value(0)->titleText(), "chi (10^-3 emu/mol)");
    auto* avg = qobject_cast<QLineSeries*>(series[0]);
    ASSERT_NE(avg, nullptr);
    EXPECT_EQ(avg->at(0).x(), 0.01);
    EXPECT_EQ(avg->at(1999).x(), 1000.0);
    // Evenly spread: the drawn rows lie 39999 / 1999 rows apart.
    for (int i : {0, 1, 500, 1000, 1998, 1999}) {
        const std::size_t k = static_cast<std::size_t>(std::llround(i * 39999.0 / 1999));
        EXPECT_EQ(avg->at(i).x(), rows[k][0]) << i;
        EXPECT_DOUBLE_EQ(avg->at(i).y(), rows[k][1] * 1000) << i;
    }
    // The 1/chi graph names its curves and axis so too.
    c->graphKind(20);
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(c->chart()->series()[j]->name().toStdString(), std::string("1/") + names[j]);
    EXPECT_EQ(c->chart()->axes(Qt::Vertical).value(0)->titleText(), "1/chi (mol/emu)");
    auto* inv = qobject_cast<QLineSeries*>(c->chart()->series()[0]);
    EXPECT_DOUBLE_EQ(inv->at(1999).y(), 1 / rows.back()[1]);
    if (const char* shots = std::getenv("TESSALIN_SHOTS")) {
        QApplication::processEvents();
        c->grab().save(QString(shots) + "/chart_long_B.png");
    }
}

TEST_F(ChiRunWindow, StopEndsTheRunAndTheTableLogBookAndStatusSayHowFarItCame) {
    // Stop chosen while the run yields to the window system (after its first row).
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(sv->runBusy());
        ASSERT_TRUE(sv->mnustop->isVisible());
        sv->mnustop->trigger();
    });
    const std::string file = run("stopped_Chi", "0.01 1000 0.005");
    EXPECT_FALSE(sv->runBusy());
    EXPECT_FALSE(sv->mnustop->isVisible());
    ASSERT_TRUE(fs::exists(file));
    const std::vector<std::string> lines = fileLines(file);
    ASSERT_GE(lines.size(), 7u);
    const std::size_t k = lines.size() - 6;
    // 0.01 to 200 K in 0.005 K (39 999 temperatures), to 400 K in 0.01 K (20 000), to 800 K in
    // 0.025 K (16 000), to 1000 K in 0.05 K (4 000).
    EXPECT_LT(k, 79999u);
    EXPECT_NE(lines[0].find("run stopped after " + std::to_string(k) + " of 79999 temperatures"), std::string::npos)
        << lines[0];
    props::ReadOutcome back = props::readChiText(file);
    ASSERT_EQ(back.status, props::ReadStatus::Ok);
    ASSERT_EQ(back.table.rows.size(), k);
    const std::string last = vb::CStr(back.table.rows.back()[0]);
    const std::string log = book.book.text();
    EXPECT_NE(log.find("### Magnetic Susceptibility run stopped at " + last + " K: the table in " + file +
                       " holds the first " + std::to_string(k) + " of 79999 temperatures"),
              std::string::npos)
        << log.substr(log.size() > 1500 ? log.size() - 1500 : 0);
    EXPECT_EQ(log.find("stored in " + file), std::string::npos);
    EXPECT_NE(book.book.status().find("stopped at " + last + " K"), std::string::npos) << book.book.status();
    // The rows written are the sums recomputed.
    const props::Chi c = recomputed(back.table.rows.back()[0], 1000);
    EXPECT_NEAR(back.table.rows.back()[1], c.avg, 1e-13 * std::fabs(c.avg));
    // A second run after the stop goes to its end.
    const std::string again = run("again_Chi", "0 300 10");
    EXPECT_EQ(fileLines(again).size(), 6u + 26u);
    EXPECT_EQ(fileLines(again)[0].find("stopped"), std::string::npos);
}

TEST_F(ChiRunWindow, ChartSavesPngSvgPdfAndBmpEachByItsOwnFilter) {
    run("short_Chi", "0 300 10");
    chartform* c = newChart();
    ASSERT_NE(c, nullptr);
    c->resize(800, 560);
    // Each filter writes its own format and adds its extension to a name without one; the
    // proposal is a PNG picture.
    struct Case {
        int filter;
        const char* ext;
        std::string magic;
    };
    const Case cases[] = {{1, ".png", "\x89PNG"}, {2, ".svg", "<?xml"}, {3, ".pdf", "%PDF"}, {4, ".bmp", "BM"}};
    for (const Case& k : cases) {
        dialogs.script.saveFilters.push_back(k.filter);
        dialogs.script.files.push_back(tmp.filePath("picture"));
        ASSERT_TRUE(c->save_Click()) << k.ext;
        // The dialog is named after the graph; the proposal after the chart's own table and its graph.
        EXPECT_EQ(dialogs.script.asked.back().title.toStdString(), "Save Picture: Magnetic Susceptibility vs Temperature");
        if (k.filter == 1) {
            EXPECT_TRUE(dialogs.script.asked.back().proposed.endsWith("/short_Chi_vs_T.png"))
                << dialogs.script.asked.back().proposed.toStdString();
        }
        const QString f = tmp.filePath(QString("picture") + k.ext);
        ASSERT_TRUE(QFile::exists(f)) << k.ext;
        EXPECT_EQ(head(f, k.magic.size()), k.magic) << k.ext;
        EXPECT_EQ(c->dialogFileName, f);
    }
    if (const char* keep = std::getenv("TESSALIN_SHOTS")) QFile::copy(tmp.filePath("picture.svg"), QString(keep) + "/chart.svg");
    // The raster pictures hold the chart as drawn.
    const QImage png(tmp.filePath("picture.png")), bmp(tmp.filePath("picture.bmp"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), c->view()->size());
    EXPECT_EQ(bmp.size(), png.size());
    // The drawing holds the four curves as lines between their 26 points, one colour each, and
    // the texts as outlines.
    QFile svg(tmp.filePath("picture.svg"));
    ASSERT_TRUE(svg.open(QIODevice::ReadOnly));
    const std::string s = svg.readAll().toStdString();
    EXPECT_NE(s.find("<svg "), std::string::npos);
    EXPECT_NE(s.find("</svg>"), std::string::npos);
    std::map<std::string, int> segments;
    int outlines = 0;
    for (std::size_t at = s.find("<path"); at != std::string::npos; at = s.find("<path", at + 1)) {
        const std::string e = s.substr(at, s.find("/>", at) - at);
        const std::size_t colour = e.find("stroke=\"#");
        if (colour != std::string::npos && e.find("stroke-width=\"2\"") != std::string::npos &&
            std::count(e.begin(), e.end(), 'M') == 1 && std::count(e.begin(), e.end(), 'L') == 1)
            ++segments[e.substr(colour, 16)];
        if (e.find("fill=\"#") != std::string::npos && e.find('C', e.find(" d=\"")) != std::string::npos) ++outlines;
    }
    // The PDF document carries the graph's title.
    QFile pdf(tmp.filePath("picture.pdf"));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    const QByteArray pdfBytes = pdf.readAll();
    QByteArray title("\xfe\xff", 2);
    for (QChar ch : QString("Magnetic Susceptibility vs Temperature")) {
        title.append(static_cast<char>(ch.unicode() >> 8));
        title.append(static_cast<char>(ch.unicode() & 0xff));
    }
    EXPECT_TRUE(pdfBytes.contains("/Title") && pdfBytes.contains(title));
    ASSERT_EQ(segments.size(), 4u);
    for (const auto& [colour, n] : segments) EXPECT_EQ(n, 25) << colour;
    EXPECT_GT(outlines, 0);
    // An extension typed wins over the filter.
    dialogs.script.saveFilters.push_back(1);
    dialogs.script.files.push_back(tmp.filePath("typed.svg"));
    ASSERT_TRUE(c->save_Click());
    EXPECT_EQ(head(tmp.filePath("typed.svg"), 5), "<?xml");
    EXPECT_FALSE(QFile::exists(tmp.filePath("typed.svg.png")));
}

}  // namespace

// The proposed entry (0.001 300) reaches 0.001 K, where the Curie term is 10^5 times its 300 K
// value: the chart of chi against T fits its y axis to the data from 3 K up and says so in its
// title, so the curves are read over the range, while the log scale and the other graphs show
// every point. The question says how the steps of a run are spaced.
TEST_F(ChiRunWindow, TheProposedRangeGivesAChartWhoseCurvesCanBeRead) {
    run("wide_Chi", "0.001 300");
    const auto& shown = prompts.script.shown();
    const auto question = std::find_if(shown.begin(), shown.end(), [](const auto& s) { return s.isInput; });
    ASSERT_NE(question, shown.end());
    EXPECT_EQ(question->proposed, "0.001 300");
    EXPECT_NE(question->text.find("An interval given also grows with the temperature: it is doubled from 200 K"),
              std::string::npos) << question->text;
    EXPECT_EQ(question->text.find("if it is omitted"), std::string::npos);
    chartform* c = newChart();
    ASSERT_NE(c, nullptr);
    auto yAxis = [&] { return qobject_cast<QValueAxis*>(c->chart()->axes(Qt::Vertical).value(0)); };
    // The data of the curves as drawn, below and from 3 K.
    double hiAbove = 0, loAbove = 1e300, hiAll = 0;
    for (QAbstractSeries* s : c->chart()->series())
        for (const QPointF& p : qobject_cast<QLineSeries*>(s)->points()) {
            hiAll = std::max(hiAll, p.y());
            if (p.x() >= 3) {
                hiAbove = std::max(hiAbove, p.y());
                loAbove = std::min(loAbove, p.y());
            }
        }
    ASSERT_GT(hiAll, 1e5 * hiAbove / 1e3);   // the 0.001 K points dwarf the rest
    ASSERT_NE(yAxis(), nullptr);
    EXPECT_GE(yAxis()->max(), hiAbove);
    EXPECT_LE(yAxis()->min(), loAbove);
    EXPECT_LT(yAxis()->max(), 2 * hiAbove);
    EXPECT_NE(c->chart()->title().indexOf("(y axis fitted to T from 3 K; below, chi rises to "), -1)
        << c->chart()->title().toStdString();
    if (const char* keep = std::getenv("TESSALIN_SHOTS")) {
        c->resize(800, 560);
        c->view()->grab().save(QString(keep) + "/chart-wide-range.png");
    }
    // On a log scale the axis holds every point and the title says nothing of a fit.
    c->setYLog(true);
    auto* logAxis = c->chart()->axes(Qt::Vertical).value(0);
    ASSERT_NE(logAxis, nullptr);
    EXPECT_EQ(c->chart()->title().indexOf("fitted"), -1);
    c->setYLog(false);
    EXPECT_NE(c->chart()->title().indexOf("fitted"), -1);
    // The inverse susceptibility against T grows with T: its axes show the whole table.
    c->graphKind(20);
    EXPECT_EQ(c->chart()->title().indexOf("fitted"), -1) << c->chart()->title().toStdString();
}

// Every widget and action of every open window, found as the windows stand while a susceptibility
// run of the state window yields, is changed there by the program (check boxes and option buttons
// clicked, combo boxes set to their next entry, text boxes and grid cells given another text,
// sliders moved, buttons clicked, actions triggered; the run's Stop aside): the run writes the
// table the same run undisturbed writes, byte for byte, on the inputs it took when it started.
TEST_F(ChiRunWindow, EverySettingOfEveryWindowChangedInAYieldLeavesTheSusceptibilityRunAsUndisturbed) {
    const guitest::KeptHeldInputs kept;
    launcher::ScopedRecordingLauncher launched;  // the help the sweep asks for opens nothing
    const std::string entry = "1 300 0.5";
    const std::string undisturbed = run("undisturbed_Chi", entry);
    ASSERT_TRUE(fs::exists(undisturbed));
    const std::string inputsBefore = guitest::inputsText(calcRun().inputs);
    std::size_t fired = 0;
    bool swept = false;
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(sv->runBusy());
        swept = true;
        for (const guitest::SettingChange& r : guitest::settingChangesOf(guitest::openWindows(), {static_cast<const QObject*>(sv->mnustop)})) {
            r.fire();
            ++fired;
            EXPECT_EQ(guitest::inputsText(calcRun().inputs), inputsBefore) << r.kind << " " << r.what;
        }
    });
    const std::string disturbed = run("disturbed_Chi", entry);
    ASSERT_TRUE(swept);
    EXPECT_GT(fired, 100u);
    ASSERT_TRUE(fs::exists(disturbed));
    std::vector<std::string> a = fileLines(undisturbed), b = fileLines(disturbed);
    ASSERT_FALSE(a.empty());
    // The first line names the table's own file; the rows are the same.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 1; i < a.size(); ++i) EXPECT_EQ(b[i], a[i]) << "line " << i + 1;
    EXPECT_EQ(guitest::inputsText(calcRun().inputs), inputsBefore);
}
