/*
 * Shows a widget painted in two colours, captures all or part of it and checks the pixmap's size
 * and sample pixels, so a wrong offset or scale turns up as a wrong colour or size.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QWidget>

#include "platform/qt/capture.h"

namespace {
// Left half red, right half blue.
class TwoColours : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(0, 0, width() / 2, height(), Qt::red);
        // The blue takes the remainder, so an odd width leaves no bare column: 121 gives 60 red
        // and 61 blue.
        p.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::blue);
    }
};
}  // namespace

TEST(Capture, ClientAreaAtItsCurrentSize) {
    TwoColours w;
    w.resize(120, 80);
    w.show();
    const QPixmap pm = capture::captureFormClient(&w);
    ASSERT_FALSE(pm.isNull());
    const QImage img = pm.toImage();
    // The image counts device pixels: at a ratio of 2 it is 240 by 160.
    EXPECT_EQ(img.width(), static_cast<int>(120 * pm.devicePixelRatio()));
    EXPECT_EQ(img.height(), static_cast<int>(80 * pm.devicePixelRatio()));
    EXPECT_EQ(QColor(img.pixel(5, 5)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(img.width() - 5, img.height() - 5)), QColor(Qt::blue));
}

TEST(Capture, AreaOfTheClientFromAnOffset) {
    TwoColours w;
    w.resize(120, 80);
    w.show();
    // Blue starts at x = 120 / 2 = 60, so a capture that ignored the offset would be red at (1,
    // 1).
    const QPixmap pm = capture::captureWindowRect(&w, 1, 60, 10, 40, 30);
    ASSERT_FALSE(pm.isNull());
    EXPECT_EQ(pm.size() / pm.devicePixelRatio(), QSize(40, 30));
    EXPECT_EQ(QColor(pm.toImage().pixel(1, 1)), QColor(Qt::blue));
    // A zero width or a null widget gives a null pixmap.
    EXPECT_TRUE(capture::captureWindowRect(&w, 1, 0, 0, 0, 10).isNull());
    EXPECT_TRUE(capture::captureFormClient(nullptr).isNull());
}
