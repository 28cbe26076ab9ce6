// windowopening_test.cpp - a window opens wholly on the screen: the opening frame on screens of
// 1600 x 1000 and 1280 x 800 pixels, a size that shows a table's numbers, and the geometry the
// user gave the window kept per user for its next opening.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/qt/flexgrid.h"
#include "platform/qt/windowplacement.h"
#include "shell/settings.h"

using placement::Anchor;

namespace {
QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// `w` opened as the program opens its windows, under the settings name `name`.
void openAndShow(QWidget& w, const char* name) {
    placement::openWholly(&w, name);
    w.show();
    QApplication::processEvents();
}
}  // namespace

TEST(OpeningPlacement, TheOpeningFrameLiesWhollyOnTheScreenAtTheSizeThatFits) {
    // Screens with a task bar at the top (y 30), frames of 4/30/4/4 pixels.
    const QMargins frame(4, 30, 4, 4);
    struct Case {
        QRect area;
        QSize wanted;   // client size
        Anchor anchor;
        QRect expected; // outer frame
    };
    const QRect big(0, 30, 1600, 970), small(0, 30, 1280, 770);
    const Case cases[] = {
        {big, {835, 355}, Anchor::Centre, {(1600 - 843) / 2, 30 + (970 - 389) / 2, 843, 389}},
        {big, {835, 355}, Anchor::TopRight, {1600 - 843, 30 + 77, 843, 389}},
        {big, {835, 355}, Anchor::BottomRight, {1600 - 843, 1000 - 389, 843, 389}},
        // Larger than the screen: the largest that fits, from the screen's corner.
        {small, {1500, 900}, Anchor::Centre, {0, 30, 1280, 770}},
        {small, {1500, 900}, Anchor::TopRight, {0, 30, 1280, 770}},
        // Taller than the room under the top-right place: moved up, never above the screen.
        {small, {600, 740}, Anchor::TopRight, {1280 - 608, 30, 608, 770}},
    };
    for (const Case& c : cases) {
        const QRect r = placement::openingFrame(c.area, frame, c.wanted, c.anchor);
        EXPECT_EQ(r, c.expected) << c.area.width() << "x" << c.area.height() << " " << c.wanted.width() << "x"
                                 << c.wanted.height() << " anchor " << static_cast<int>(c.anchor);
        EXPECT_TRUE(c.area.contains(r));
    }
}

TEST(OpeningPlacement, AWindowGrowsUntilItsTableShowsItsNumbersWhole) {
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* grid = new FlexGrid(&w);
    grid->setObjectName("grid");
    layout->addWidget(grid);
    grid->setCols(3);
    grid->setRows(12);
    for (int c = 0; c < 3; ++c) grid->setColStretch(c, true);   // the columns share the width
    for (int r = 1; r < 12; ++r) {
        grid->setTextMatrix(r, 0, "State " + QString::number(r));
        grid->setTextMatrix(r, 1, QString::number(73018.123456 + r, 'f', 6));
        grid->setTextMatrix(r, 2, "-0.000123456(78)");
    }
    grid->setTextMatrix(0, 1, "Calc.Energy (cm-1)");
    w.resize(150, 80);
    w.show();
    ASSERT_FALSE(placement::clippedTableTexts(&w).isEmpty());
    const QSize reached = placement::growToShowTables(&w, QSize(1200, 700));
    EXPECT_TRUE(placement::clippedTableTexts(&w).isEmpty()) << placement::clippedTableTexts(&w).join(" | ").toStdString();
    EXPECT_GT(reached.width(), 150);
    EXPECT_GT(reached.height(), 80);   // all twelve rows in view
    EXPECT_LE(reached.width(), 1200);
    // A limit too small for the texts: the largest size within it.
    w.resize(150, 80);
    EXPECT_EQ(placement::growToShowTables(&w, QSize(200, 100)), QSize(200, 100));
}

TEST(OpeningPlacement, TheGeometryGivenByTheUserComesBackAtTheNextOpening) {
    shell::ScopedTestSettings settings;
    const QRect area = screenArea();
    {
        QWidget w;
        w.resize(300, 200);
        openAndShow(w, "testwindow");
        EXPECT_TRUE(area.contains(w.frameGeometry()));
        // The user moves and resizes it, then closes it.
        w.move(area.left() + 20, area.top() + 40);
        w.resize(260, 150);
        QApplication::processEvents();
        w.hide();
    }
    {
        QWidget w;
        w.resize(300, 200);
        openAndShow(w, "testwindow");
        EXPECT_EQ(w.frameGeometry().topLeft(), QPoint(area.left() + 20, area.top() + 40));
        EXPECT_EQ(w.size(), QSize(260, 150));
        w.showMaximized();
        QApplication::processEvents();
        w.hide();
    }
    {
        QWidget w;
        openAndShow(w, "testwindow");
        EXPECT_TRUE(w.isMaximized());
        w.hide();
    }
    // A place that is no longer on the screen (another monitor, a smaller screen) is not used.
    shell::saveSetting("Windows", "testwindow",
                       std::to_string(area.right() + 500) + " " + std::to_string(area.top()) + " 260 150 0");
    QWidget w;
    w.resize(300, 200);
    openAndShow(w, "testwindow");
    EXPECT_TRUE(area.contains(w.frameGeometry()));
    EXPECT_EQ(w.size(), QSize(300, 200));
}

TEST(OpeningPlacement, AWindowThatGrowsWhileOpenIsKeptOnTheScreen) {
    shell::ScopedTestSettings settings;
    const QRect area = screenArea();
    QWidget w;
    w.resize(200, 150);
    openAndShow(w, "growing");
    w.resize(area.width() + 300, 150);   // a window that widens itself beyond the screen
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(area.contains(w.frameGeometry())) << w.frameGeometry().width();
}
