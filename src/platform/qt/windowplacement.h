// windowplacement.h - placing tool windows on the screen when they open (centred, right
// edge near the top, bottom-right corner) by their outer size, in twips of the screen.
#pragma once

#include "core/placement.h"
#include "platform/qt/windowplacement_opening.h"

class QWidget;

namespace placement {

// A widget seen by the twips arithmetic of core/placement.h (the screen's available area).
class WidgetPlacement : public PlaceableWindow {
public:
    explicit WidgetPlacement(QWidget* w) : w_(w) {}
    TwipSize screenSizeTwips() const override;
    TwipSize outerSizeTwips() const override;
    void moveToTwips(long left, long top) override;
    // Twips per pixel of the widget's screen (15 at 96 dots per inch).
    double twipsPerPixel() const;

private:
    QWidget* w_;
};

void centreForm(QWidget* window);
void placeFormTopRight(QWidget* window);
void placeFormBottomRight(QWidget* window);

}  // namespace placement
