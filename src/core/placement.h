// placement.h - where a tool window goes when it opens: centred, top right or
// bottom right of the screen. Sizes and positions in twips (1/1440 inch).
#pragma once

struct TwipSize {
    double width = 0;
    double height = 0;
};

struct TwipPoint {
    long left = 0;
    long top = 0;
};

// left = round(screen width - window width) \ 2, top likewise (remainder dropped).
TwipPoint centrePosition(TwipSize screen, TwipSize window);
// left = screen width - window width, top = round(0.08 x screen height).
TwipPoint topRightPosition(TwipSize screen, TwipSize window);
// left = screen width - window width, top = round(screen height - window height).
TwipPoint bottomRightPosition(TwipSize screen, TwipSize window);

// A window that can be placed: the window layer implements it.
class PlaceableWindow {
public:
    virtual ~PlaceableWindow() = default;
    virtual TwipSize screenSizeTwips() const = 0;
    virtual TwipSize outerSizeTwips() const = 0;      // the window with its frame
    virtual void moveToTwips(long left, long top) = 0; // outer top-left corner
};

void centreForm(PlaceableWindow& w);
void placeFormTopRight(PlaceableWindow& w);
void placeFormBottomRight(PlaceableWindow& w);
