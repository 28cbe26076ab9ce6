// The chart window: the legend at each position code (the side of the chart whose band it takes,
// its place in that band against the plot area, the kept place of Custom), the footnote's band,
// an empty graph, grids, saving, printing, copy, paste and recovery of the chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QMenu>
#include <QTemporaryDir>
#include <QChart>
#include <QChartView>
#include <QGraphicsTextItem>
#include <QFontMetricsF>
#include <QLegend>
#include <cstdlib>

#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "properties/qt/chartform.h"

namespace {

struct Drawn {
    QRectF plot, legend;
    bool attached = true;
};

Drawn settle(chartform& c) {
    QApplication::processEvents();
    return {c.chart()->plotArea(), c.chart()->legend()->geometry(), c.chart()->legend()->isAttachedToChart()};
}

class ChartLegend : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<std::vector<double>> rows;
        for (int t = 1; t <= 30; ++t) rows.push_back({10.0 * t, 1.0 / t, 1.1 / t, 0.9 / t, 1.0 / t});
        chart.resize(900, 600);
        chart.show();
        int code = 1;
        chart.plotmagnetigraph(code, static_cast<int>(rows.size()), 4, rows,
                               {"", "Temperature/K", "X(Average)", "X(x)", "X(y)", "X(z)"});
        QApplication::processEvents();
    }
    void position(const char* entry) {
        prompts.script.pushInput(std::string(entry));
        chart.mnusetlegendposition_Click();
    }
    platform::ScopedScriptedPrompts prompts;
    qtdialogs::ScopedScriptedDialogs dialogs;
    chartform chart;
};

TEST_F(ChartLegend, EachCodeTakesItsSideAndItsPlaceBesideThePlotArea) {
    const double tol = 2.0;
    struct Case { const char* code; Qt::Alignment side; int along; };  // along: -1 start, 0 centre, 1 end
    const Case cases[] = {{"0", Qt::AlignTop, -1},  {"1", Qt::AlignTop, 0},     {"2", Qt::AlignTop, 1},
                          {"3", Qt::AlignLeft, 0},  {"4", Qt::AlignRight, 0},   {"5", Qt::AlignBottom, -1},
                          {"6", Qt::AlignBottom, 0}, {"7", Qt::AlignBottom, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        position(c.code);
        const Drawn d = settle(chart);
        ASSERT_TRUE(chart.chart()->legend()->isVisible());
        EXPECT_EQ(chart.chart()->legend()->alignment(), c.side);
        EXPECT_FALSE(d.legend.intersects(d.plot));
        if (c.side == Qt::AlignTop) {
            EXPECT_LE(d.legend.bottom(), d.plot.top() + tol);
        }
        if (c.side == Qt::AlignBottom) {
            EXPECT_GE(d.legend.top(), d.plot.bottom() - tol);
        }
        if (c.side == Qt::AlignLeft) {
            EXPECT_LE(d.legend.right(), d.plot.left() + tol);
        }
        if (c.side == Qt::AlignRight) {
            EXPECT_GE(d.legend.left(), d.plot.right() - tol);
        }
        // Centred legends stay in Qt's layout; a corner legend is placed at the plot area's edge.
        EXPECT_EQ(d.attached, c.along == 0);
        if (c.along == -1) {
            EXPECT_NEAR(d.legend.left(), d.plot.left(), tol);
        }
        if (c.along == 1) {
            EXPECT_NEAR(d.legend.right(), d.plot.right(), tol);
        }
        if (c.along != 0) {
            EXPECT_LT(d.legend.width(), d.plot.width());
        }
        if (const char* shots = std::getenv("TESSALIN_SHOTS"))
            chart.grab().save(QString(shots) + "/legend" + c.code + ".png");
    }
    // The corner survives a new window size.
    position("2");
    chart.resize(1100, 700);
    Drawn d = settle(chart);
    EXPECT_NEAR(d.legend.right(), d.plot.right(), tol);
    EXPECT_FALSE(d.legend.intersects(d.plot));
    // Custom keeps the place the legend has.
    position("0");
    const Drawn before = settle(chart);
    position("8");
    d = settle(chart);
    EXPECT_FALSE(d.attached);
    EXPECT_NEAR(d.legend.left(), before.legend.left(), tol);
    EXPECT_NEAR(d.legend.top(), before.legend.top(), tol);
    // A hidden legend gives its band back; a new position does not show it.
    chart.mnushowlegend->setChecked(false);
    chart.mnushowlegend_Click();
    position("5");
    d = settle(chart);
    EXPECT_FALSE(chart.chart()->legend()->isVisible());
    EXPECT_EQ(chart.legendPositionCode, 5);
    // Drawing a kind again brings the legend back at the top, whatever the check mark says.
    chart.graphKind(20);
    d = settle(chart);
    EXPECT_TRUE(chart.chart()->legend()->isVisible());
    EXPECT_FALSE(chart.mnushowlegend->isChecked());
    EXPECT_EQ(chart.chart()->legend()->alignment(), Qt::AlignTop);
    EXPECT_TRUE(d.attached);
}

TEST_F(ChartLegend, VisibleFootnoteTakesABandUnderThePlot) {
    const Drawn plain = settle(chart);
    prompts.script.pushInput(std::string("  sample 1, field along c"));
    chart.addfootnote_Click();
    const Drawn noted = settle(chart);
    EXPECT_TRUE(chart.footnoteVisible);
    EXPECT_LT(noted.plot.bottom(), plain.plot.bottom() - 10);
    // Its text keeps the leading blanks.
    EXPECT_EQ(chart.footnote, "  sample 1, field along c");
    chart.mnufootnoteshow->setChecked(false);
    chart.mnufootnoteshow_Click();
    EXPECT_NEAR(settle(chart).plot.bottom(), plain.plot.bottom(), 2.0);
}

// A footnote longer than the chart is wide wraps inside the chart, and its band under the plot
// grows to hold every line.
TEST_F(ChartLegend, ALongFootnoteWrapsInsideTheChartUnderThePlot) {
    QString note;
    while (note.size() < 130) note += "smart temperature grid of the susceptibility run ";
    for (const int width : {900, 500}) {
        SCOPED_TRACE(width);
        chart.resize(width, 600);
        prompts.script.pushInput(note.toStdString());
        chart.addfootnote_Click();
        const Drawn d = settle(chart);
        const QGraphicsTextItem* foot = nullptr;
        for (QGraphicsItem* k : chart.chart()->childItems())
            if (auto* t = dynamic_cast<QGraphicsTextItem*>(k); t && t->data(0).toString() == "footnote") foot = t;
        ASSERT_NE(foot, nullptr);
        ASSERT_TRUE(foot->isVisible());
        EXPECT_EQ(foot->toPlainText(), note);
        const QRectF shown = foot->mapRectToParent(foot->boundingRect());
        const QRectF area(QPointF(0, 0), chart.chart()->size());
        EXPECT_TRUE(area.contains(shown)) << shown.right() << " of " << area.width() << ", " << shown.bottom()
                                          << " of " << area.height();
        EXPECT_LE(d.plot.bottom(), shown.top());
        // More than one line of its font.
        EXPECT_GT(shown.height(), 1.5 * QFontMetricsF(foot->font()).lineSpacing());
    }
}

// A second chart opens beside the first, not over it, and inside the screen's area.
TEST_F(ChartLegend, ASecondChartDoesNotOpenOverTheFirst) {
    chartform second;
    second.resize(chart.size());
    second.show();
    QApplication::processEvents();
    EXPECT_NE(second.pos(), chart.pos());
    const QRect area = chart.screen()->availableGeometry();
    EXPECT_TRUE(area.contains(second.frameGeometry())) << second.frameGeometry().x() << "," << second.frameGeometry().y();
    chartform third;
    third.resize(chart.size());
    third.show();
    QApplication::processEvents();
    EXPECT_NE(third.pos(), chart.pos());
    EXPECT_NE(third.pos(), second.pos());
}

TEST_F(ChartLegend, EmptyGraphSaysSoAndGridsFollowTheirItems) {
    // No row at 1 K or above: kind C has no point to draw.
    std::vector<std::vector<double>> cold = {{0.01, 1, 1, 1, 1}, {0.5, 0.5, 0.5, 0.5, 0.5}};
    chartform c;
    c.resize(700, 500);
    c.show();
    int code = 1;
    c.plotmagnetigraph(code, 2, 4, cold, {"", "Temperature/K", "X(Average)", "X(x)", "X(y)", "X(z)"});
    EXPECT_FALSE(c.emptyGraph());
    c.graphKind(30);
    EXPECT_TRUE(c.emptyGraph());
    EXPECT_TRUE(c.chart()->title().contains("no points"));
    EXPECT_EQ(c.pointsPerCurve(), (std::vector<int>{0, 0, 0, 0}));
    // Grids: major off disables and clears minor; minor on fixes the scales.
    chart.mnushowminorg->setChecked(true);
    chart.mnushowminorg_Click();
    EXPECT_FALSE(chart.autoScale);
    chart.mnushowmajorg->setChecked(false);
    chart.mnushowmajorg_Click();
    EXPECT_FALSE(chart.mnushowminorg->isEnabled());
    EXPECT_FALSE(chart.mnushowminorg->isChecked());
    chart.mnushowmajorg->setChecked(true);
    chart.mnushowmajorg_Click();
    EXPECT_TRUE(chart.mnushowminorg->isEnabled());
    EXPECT_FALSE(chart.mnushowminorg->isChecked());
}

TEST_F(ChartLegend, SavePrintCopyPasteAndRecover) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    chart.chartTag = dir.filePath("sample_Chi.txt");
    // Save renders the chart into the file, BMP or PNG by its extension; the clipboard stays.
    QApplication::clipboard()->setText("kept");
    dialogs.script.files.push_back(dir.filePath("a.bmp"));
    ASSERT_TRUE(chart.save_Click());
    dialogs.script.files.push_back(dir.filePath("a.png"));
    ASSERT_TRUE(chart.save_Click());
    EXPECT_EQ(QApplication::clipboard()->text(), "kept");
    QImage bmp(dir.filePath("a.bmp"), "BMP"), png(dir.filePath("a.png"), "PNG");
    EXPECT_FALSE(bmp.isNull());
    EXPECT_FALSE(png.isNull());
    EXPECT_EQ(bmp.size(), png.size());
    // Cancel in the save dialog writes nothing.
    dialogs.script.files.push_back(QString());
    EXPECT_FALSE(chart.save_Click());
    // Print: Cancel prints nothing; an answer prints the chart.
    const QString pdf = dir.filePath("chart.pdf");
    dialogs.script.printToPdf.push_back(QString());
    chart.print_Click();
    EXPECT_FALSE(QFile::exists(pdf));
    dialogs.script.printToPdf.push_back(pdf);
    chart.print_Click();
    EXPECT_TRUE(QFile::exists(pdf));
    // Copy puts the chart's picture on the clipboard; Paste shows it instead of the chart and
    // disables the View menu; Recover brings the chart back with the table's path as caption.
    chart.copy_Click();
    const QImage copied = QApplication::clipboard()->image();
    EXPECT_FALSE(copied.isNull());
    chart.paste_Click();
    EXPECT_TRUE(chart.Picture1->isVisible());
    EXPECT_FALSE(chart.view()->isVisible());
    EXPECT_FALSE(chart.mnuview->isEnabled());
    chart.recoverchart_Click();
    EXPECT_TRUE(chart.view()->isVisible());
    EXPECT_FALSE(chart.Picture1->isVisible());
    EXPECT_TRUE(chart.mnuview->isEnabled());
    EXPECT_EQ(chart.windowTitle(), chart.chartTag);
}

}  // namespace
