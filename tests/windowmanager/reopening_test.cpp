// reopening_test.cpp - a window hidden and shown again comes back where the window manager had
// framed it: the input window shown again by View > Show Input Parameters Window, time after
// time, keeps its frame's place and stays wholly on the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include "input/cfinputform.h"
#include "wmfixture.h"
#include "xsession.h"

using xsession::frameOf;

TEST_F(UnderWindowManager, TheInputWindowShownAgainComesBackWhereItWas) {
    CFinputForm* in = CFinputForm::instance();
    in->show();
    ASSERT_TRUE(xsession::waitUntilManaged(in)) << ": " << xsession::lastWaitNote();
    const QRect first = frameOf(in);
    EXPECT_TRUE(screen().contains(first)) << text(first) << " on " << screenName();
    QAction* view = nullptr;
    for (QAction* a : main->viewMenu()->actions())
        if (a->text() == "Show &Input Parameters Window") view = a;
    ASSERT_NE(view, nullptr);
    for (int again = 1; again <= 3; ++again) {
        SCOPED_TRACE(again);
        in->hide();
        ASSERT_TRUE(xsession::waitFor([in] { return !in->isVisible(); }));
        view->trigger();
        ASSERT_TRUE(xsession::waitUntilManaged(in)) << ": " << xsession::lastWaitNote();
        const QRect now = frameOf(in);
        EXPECT_EQ(now, first) << text(now) << ", first " << text(first);
        EXPECT_TRUE(screen().contains(now)) << text(now) << " on " << screenName();
    }
}
