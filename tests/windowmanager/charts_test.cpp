// charts_test.cpp - chart windows as the window manager shows them: a second chart opens a title
// bar lower and to the right of the first, both wholly on the screen with the first one's title
// bar in sight; plotting raises the chart, never the main window over the fitting window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>

#include "fitting/qt/cffitform.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "wmfixture.h"
#include "xsession.h"

using xsession::frameOf;

namespace {

std::vector<chartform*> shownCharts() {
    std::vector<chartform*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<chartform*>(w); c && c->isVisible()) out.push_back(c);
    return out;
}

// The chart that is shown now and was not among `before`.
chartform* newChart(const std::vector<chartform*>& before) {
    for (chartform* c : shownCharts())
        if (std::find(before.begin(), before.end(), c) == before.end()) return c;
    return nullptr;
}

}  // namespace

TEST_F(UnderWindowManager, ASecondChartOpensATitleBarLowerAndRightAndThePlotKeepsTheMainWindowBehind) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    showvector* sv = showvector::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << ": " << xsession::lastWaitNote();
    ASSERT_TRUE(xsession::waitUntilManaged(sv)) << ": " << xsession::lastWaitNote();
    ASSERT_TRUE(xsession::isAbove(f, main)) << stackingText();
    // The state window's susceptibility: its table written, then drawn in a chart.
    const QString table = tmp.filePath("run_Chi.txt");
    dialogs.script.files.push_back(table);
    prompts.script.pushInput(std::string("0 300 10"));
    sv->mnucalculatechi_Click();
    chartform* first = newChart({});
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(xsession::waitUntilManaged(first)) << ": " << xsession::lastWaitNote();
    ASSERT_TRUE(QFileInfo::exists(table));
    EXPECT_TRUE(xsession::isAbove(f, main)) << "after the first plot: " << stackingText();
    EXPECT_TRUE(xsession::isAbove(first, f)) << stackingText();

    // The same table plotted again.
    ASSERT_TRUE(plotmagChi(table));
    chartform* second = newChart({first});
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(xsession::waitUntilManaged(second)) << ": " << xsession::lastWaitNote();
    const QRect a = frameOf(first), b = frameOf(second);
    const int titleBar = xsession::clientOf(first).top() - a.top();
    ASSERT_GT(titleBar, 0);
    EXPECT_TRUE(screen().contains(a)) << text(a) << " on " << screenName();
    EXPECT_TRUE(screen().contains(b)) << text(b) << " on " << screenName();
    EXPECT_EQ(b.left() - a.left(), b.top() - a.top()) << text(a) << " then " << text(b);
    EXPECT_GE(b.top() - a.top(), titleBar) << "the second chart " << text(b) << " hides the first one's title bar " << text(a);
    EXPECT_TRUE(xsession::isAbove(second, first)) << stackingText();
    EXPECT_TRUE(xsession::isAbove(f, main)) << "after the second plot: " << stackingText();
    // The first chart brought to the front again: the main window stays behind the fitting window.
    first->raise();
    first->activateWindow();
    ASSERT_TRUE(xsession::waitFor([first] { return xsession::activeWindow() == first; }));
    EXPECT_TRUE(xsession::isAbove(first, second)) << stackingText();
    EXPECT_TRUE(xsession::isAbove(f, main)) << "after the first chart came to the front: " << stackingText();
}
