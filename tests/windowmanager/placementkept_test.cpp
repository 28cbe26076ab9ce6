// placementkept_test.cpp - a window the user dragged elsewhere by its title bar opens there again
// the next time it opens (a new window of its kind, its place kept in the settings store), time
// after time, without creeping by its frame; the differential-evolution window, opened with the
// mouse from the fitting window's Run menu, comes up in front of it with the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>

#include "diffevol/qt/diffevolution.h"
#include "fitting/qt/cffitform.h"
#include "wmfixture.h"
#include "xsession.h"

using xsession::frameOf;

TEST_F(UnderWindowManager, AWindowDraggedElsewhereOpensThereAgain) {
    ASSERT_TRUE(openRealCfFit());
    struct Kind {
        const char* name;
        std::function<QWidget*()> open;
        std::function<void()> unload;
        bool inFrontOfTheFittingWindow;  // opened from its menu, it comes up in front, with the focus
    };
    const Kind kinds[] = {
        {"differential evolution",
         [] {
             CFfitForm* f = CFfitForm::instance();
             bringToFront(f);
             clickMenuPath(f, {"&Run", "&Differential Evolution", "&Free-ion and CF parameters fit"});
             xsession::waitFor([] { return diffevolution::exists() && diffevolution::instance()->isVisible(); });
             return diffevolution::exists() ? static_cast<QWidget*>(diffevolution::instance()) : nullptr;
         },
         [] { diffevolution::unloadInstance(); },
         true},
        {"fitting",
         [this] {
             if (!CFfitForm::loaded() && !openRealCfFit()) return static_cast<QWidget*>(nullptr);
             return static_cast<QWidget*>(CFfitForm::instance());
         },
         [] {
             diffevolution::unloadInstance();
             CFfitForm::unloadInstance();
         },
         false},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(std::string(k.name) + " on " + screenName());
        QWidget* w = k.open();
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(xsession::waitUntilManaged(w)) << xsession::lastWaitNote();
        const QRect opened = frameOf(w);
        if (k.inFrontOfTheFittingWindow) {
            EXPECT_TRUE(xsession::isAbove(w, CFfitForm::instance())) << "stacking: " << stackingText();
            EXPECT_TRUE(inFrontWithTheFocus(w)) << "the focus; stacking: " << stackingText();
        }
        // Dragged by its title bar 60 pixels left (or right) and 40 down (or up), as far as the
        // screen leaves it room.
        const QPoint grip(opened.left() + opened.width() / 4, opened.top() + 10);
        const int dx = opened.left() >= 60 ? -60 : opened.right() + 60 <= screen().right() ? 60 : 0;
        const int dy = opened.bottom() + 40 <= screen().bottom() ? 40 : opened.top() >= 40 ? -40 : 0;
        ASSERT_TRUE(dx != 0 || dy != 0) << text(opened) << " fills the screen";
        ASSERT_TRUE(xsession::dragFromTo(grip, grip + QPoint(dx, dy)));
        ASSERT_TRUE(xsession::waitFor([&] { return frameOf(w).topLeft() != opened.topLeft(); })) << text(frameOf(w));
        // Where the drag ends: the frame at rest again.
        ASSERT_TRUE(xsession::waitUntilManaged(w)) << xsession::lastWaitNote();
        const QRect dragged = frameOf(w);
        for (int again = 1; again <= 3; ++again) {
            SCOPED_TRACE(again);
            k.unload();
            QApplication::processEvents();
            w = k.open();
            ASSERT_NE(w, nullptr);
            ASSERT_TRUE(xsession::waitUntilManaged(w)) << xsession::lastWaitNote();
            EXPECT_TRUE(xsession::waitFor([&] { return frameOf(w) == dragged; }))
                << text(frameOf(w)) << ", dragged to " << text(dragged);
        }
    }
}
