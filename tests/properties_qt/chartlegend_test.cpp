// The chart window's legend at each position code: the side of the chart whose band it takes,
// its place in that band against the plot area, the kept place of Custom, and the footnote's band.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChart>
#include <QLegend>
#include <cstdlib>

#include "platform/prompt.h"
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
        if (c.side == Qt::AlignTop) EXPECT_LE(d.legend.bottom(), d.plot.top() + tol);
        if (c.side == Qt::AlignBottom) EXPECT_GE(d.legend.top(), d.plot.bottom() - tol);
        if (c.side == Qt::AlignLeft) EXPECT_LE(d.legend.right(), d.plot.left() + tol);
        if (c.side == Qt::AlignRight) EXPECT_GE(d.legend.left(), d.plot.right() - tol);
        // Centred legends stay in Qt's layout; a corner legend is placed at the plot area's edge.
        EXPECT_EQ(d.attached, c.along == 0);
        if (c.along == -1) EXPECT_NEAR(d.legend.left(), d.plot.left(), tol);
        if (c.along == 1) EXPECT_NEAR(d.legend.right(), d.plot.right(), tol);
        if (c.along != 0) EXPECT_LT(d.legend.width(), d.plot.width());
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

}  // namespace
