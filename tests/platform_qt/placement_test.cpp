/*
 * Checks where a form lands on the primary screen's available area, and the twips-per-pixel scale.
 * Expected places are worked out from that area, so the tests hold on any screen size.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "platform/qt/windowplacement.h"

namespace {
QRect area() { return QGuiApplication::primaryScreen()->availableGeometry(); }
}  // namespace

TEST(WindowPlacement, TopRightCentreAndBottomRightByOuterSize) {
    QWidget w;
    w.resize(300, 200);
    placement::WidgetPlacement wp(&w);
    const double t = wp.twipsPerPixel();
    ASSERT_GT(t, 0);

    placement::placeFormTopRight(&w);
    // QRect::right() is left + width - 1, hence the + 1: an area 800 wide from 0 gives 799 + 1 -
    // 300 = 500. One pixel of tolerance absorbs rounding.
    EXPECT_NEAR(w.x(), area().right() + 1 - 300, 1);
    EXPECT_NEAR(w.y(), area().top() + 0.08 * area().height(), 1);

    placement::centreForm(&w);
    EXPECT_NEAR(w.x(), area().left() + (area().width() - 300) / 2.0, 1);
    EXPECT_NEAR(w.y(), area().top() + (area().height() - 200) / 2.0, 1);

    placement::placeFormBottomRight(&w);
    EXPECT_NEAR(w.x(), area().right() + 1 - 300, 1);
    EXPECT_NEAR(w.y(), area().bottom() + 1 - 200, 1);
    // The size is never changed.
    EXPECT_EQ(w.size(), QSize(300, 200));
}

TEST(WindowPlacement, TwipsFollowTheScreenResolution) {
    QWidget w;
    placement::WidgetPlacement wp(&w);
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    // An inch has 1440 twips, so 96 dpi gives 15 per pixel.
    EXPECT_NEAR(wp.twipsPerPixel(), 1440.0 / dpi, 1e-9);
    EXPECT_NEAR(wp.screenSizeTwips().width, area().width() * 1440.0 / dpi, 1e-6);
}
