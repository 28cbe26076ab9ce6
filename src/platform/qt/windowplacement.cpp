// windowplacement.cpp - tool windows placed on the screen by their outer size.
#include "platform/qt/windowplacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace placement {

namespace {

// Without a widget or a screen of its own the primary screen serves; that may be null too, so
// callers check.
QScreen* screenOf(QWidget* w) {
    QScreen* s = w ? w->screen() : nullptr;
    return s ? s : QGuiApplication::primaryScreen();
}

QRect screenArea(QWidget* w) {
    QScreen* s = screenOf(w);
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

}  // namespace

// An inch is 1440 twips: 96 dots per inch give 15, 120 give 12.
double WidgetPlacement::twipsPerPixel() const {
    QScreen* s = screenOf(w_);
    const double dpi = s ? s->logicalDotsPerInchX() : 96.0;
    return 1440.0 / (dpi > 0 ? dpi : 96.0);
}

TwipSize WidgetPlacement::screenSizeTwips() const {
    const QRect a = screenArea(w_);
    return {a.width() * twipsPerPixel(), a.height() * twipsPerPixel()};
}

TwipSize WidgetPlacement::outerSizeTwips() const {
    QSize s = w_->frameGeometry().size();
    // An empty frame falls back to the widget's own size.
    if (s.isEmpty()) s = w_->size();
    return {s.width() * twipsPerPixel(), s.height() * twipsPerPixel()};
}

// The position counts from the corner of the available area, not of the desktop: at 15 twips per
// pixel, left 1500 is 100 pixels right of the area's edge.
void WidgetPlacement::moveToTwips(long left, long top) {
    const QRect a = screenArea(w_);
    const double t = twipsPerPixel();
    w_->move(a.left() + static_cast<int>(std::lround(left / t)),
             a.top() + static_cast<int>(std::lround(top / t)));
}

void centreForm(QWidget* window) {
    if (!window) return;
    // The adapter lives only for this call; the arithmetic is done by the global function of the
    // same name.
    WidgetPlacement p(window);
    ::centreForm(p);
}

void placeFormTopRight(QWidget* window) {
    if (!window) return;
    WidgetPlacement p(window);
    ::placeFormTopRight(p);
}

void placeFormBottomRight(QWidget* window) {
    if (!window) return;
    WidgetPlacement p(window);
    ::placeFormBottomRight(p);
}

}  // namespace placement
