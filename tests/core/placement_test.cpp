/*
 * Checks where windows land on a screen of 15360 x 11520 twips. The placing functions read both
 * sizes from a fake window and move it, and the fake keeps the position for the test. Oversized
 * windows go straight to the position functions.
 */
#include <gtest/gtest.h>

#include "core/placement.h"

namespace {

// Position starts at -1, so a move to 0 can be told from no move.
class FakeWindow : public PlaceableWindow {
public:
    FakeWindow(TwipSize screen, TwipSize self) : screen_(screen), self_(self) {}
    TwipSize screenSizeTwips() const override { return screen_; }
    TwipSize outerSizeTwips() const override { return self_; }
    void moveToTwips(long l, long t) override {
        left = l;
        top = t;
        ++moves;
    }
    long left = -1, top = -1;
    int moves = 0;

private:
    TwipSize screen_, self_;
};

TEST(Placement, TopRightWorkedExample) {
    FakeWindow w({15360, 11520}, {6000, 4000});
    placeFormTopRight(w);
    EXPECT_EQ(w.left, 9360);
    // Rounded to the nearest twip, not cut off.
    EXPECT_EQ(w.top, 922);  // 0.08 x 11520 = 921.6
    EXPECT_EQ(w.moves, 1);
}

TEST(Placement, CentreDropsTheRemainder) {
    FakeWindow w({15360, 11520}, {6001, 4001});
    centreForm(w);
    // (15360 - 6001) / 2 = 4679.5, and the half is dropped.
    EXPECT_EQ(w.left, 4679);
    EXPECT_EQ(w.top, 3759);
    TwipPoint p = centrePosition({15360, 11520}, {6000, 4000});
    EXPECT_EQ(p.left, 4680);
    EXPECT_EQ(p.top, 3760);
}

TEST(Placement, BottomRightCorner) {
    FakeWindow w({15360, 11520}, {6000, 4000});
    placeFormBottomRight(w);
    EXPECT_EQ(w.left, 9360);
    EXPECT_EQ(w.top, 7520);
}

TEST(Placement, LargerThanTheScreenIsNotKeptOnIt) {
    TwipPoint c = centrePosition({15360, 11520}, {16361, 12000});
    EXPECT_EQ(c.left, -500);  // -1001 \ 2 = -500, towards zero
    EXPECT_EQ(c.top, -240);
    // 15360 - 16000 = -640 is not raised to 0.
    TwipPoint b = bottomRightPosition({15360, 11520}, {16000, 12000});
    EXPECT_EQ(b.left, -640);
    EXPECT_EQ(b.top, -480);
}

}  // namespace
