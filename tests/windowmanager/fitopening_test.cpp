// fitopening_test.cpp - the windows of the opening of a fit as the window manager shows them
// (run on screens of 1600 x 1000 and 1280 x 800 pixels): the fitting window and the state window
// framed wholly on the screen, the state window in front of the fitting window, the main
// window's status bar (where the verdicts stand) not covered by either.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

#include "fitting/qt/cffitform.h"
#include "platform/qt/flexgrid.h"
#include "properties/qt/showvector.h"
#include "screen.h"
#include "wmfixture.h"
#include "xsession.h"

using xsession::frameOf;

TEST_F(UnderWindowManager, TheOpeningOfAFitShowsBothWindowsWithTheStateWindowInFrontAndTheStatusBar) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    ASSERT_TRUE(showvector::exists());
    showvector* sv = showvector::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << "the fitting window" << ": " << xsession::lastWaitNote();
    ASSERT_TRUE(xsession::waitUntilManaged(sv)) << "the state window" << ": " << xsession::lastWaitNote();
    const QRect fit = frameOf(f), states = frameOf(sv);
    EXPECT_TRUE(screen().contains(fit)) << "fitting window " << text(fit) << " on " << screenName();
    EXPECT_TRUE(screen().contains(states)) << "state window " << text(states) << " on " << screenName();
    EXPECT_TRUE(xsession::isAbove(sv, f)) << "stacking: " << stackingText();
    EXPECT_TRUE(xsession::isAbove(f, main)) << "stacking: " << stackingText();
    // The status bar in sight: no window in front of the main window covers it.
    const QRect status = onScreen(main->statusBar());
    ASSERT_TRUE(main->statusBar()->isVisible());
    EXPECT_FALSE(fit.intersects(status)) << "the fitting window " << text(fit) << " covers the status bar " << text(status);
    EXPECT_FALSE(states.intersects(status)) << "the state window " << text(states) << " covers the status bar " << text(status);
    // In front of the energy table, clear of the fitting window's commands.
    EXPECT_TRUE(states.intersects(onScreen(f->Grid2))) << "state window " << text(states) << ", energy table "
                                                       << text(onScreen(f->Grid2));
    // The fitting window's commands stay clear of the state window in front of it.
    for (QPushButton* b : f->findChildren<QPushButton*>()) {
        if (!b->isVisible()) continue;
        EXPECT_FALSE(states.intersects(onScreen(b))) << b->text().toStdString() << " under the state window";
    }
}
