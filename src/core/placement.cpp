// placement.cpp - tool-window positions on the screen, in twips.
#include "core/placement.h"

#include <cmath>

namespace {
// To the nearest whole number, halves to the even neighbour (the platform's conversion).
long roundWhole(double x) { return static_cast<long>(std::nearbyint(x)); }
}  // namespace

TwipPoint centrePosition(TwipSize screen, TwipSize window) {
    // Integer division drops the remainder (towards zero).
    return {roundWhole(screen.width - window.width) / 2, roundWhole(screen.height - window.height) / 2};
}

TwipPoint topRightPosition(TwipSize screen, TwipSize window) {
    return {roundWhole(screen.width - window.width), roundWhole(0.08 * screen.height)};
}

TwipPoint bottomRightPosition(TwipSize screen, TwipSize window) {
    return {roundWhole(screen.width - window.width), roundWhole(screen.height - window.height)};
}

void centreForm(PlaceableWindow& w) {
    TwipPoint p = centrePosition(w.screenSizeTwips(), w.outerSizeTwips());
    w.moveToTwips(p.left, p.top);
}

void placeFormTopRight(PlaceableWindow& w) {
    TwipPoint p = topRightPosition(w.screenSizeTwips(), w.outerSizeTwips());
    w.moveToTwips(p.left, p.top);
}

void placeFormBottomRight(PlaceableWindow& w) {
    TwipPoint p = bottomRightPosition(w.screenSizeTwips(), w.outerSizeTwips());
    w.moveToTwips(p.left, p.top);
}
