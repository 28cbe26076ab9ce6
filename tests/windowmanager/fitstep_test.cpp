// fitstep_test.cpp - the state window through the fit steps, as the window manager shows it: the
// fitting window's Run, clicked with the mouse, leaves the state window where the opening of the
// fit put it, in front of the fitting window; dragged elsewhere by its title bar, the next Run
// leaves it there, in front again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "core/logbook.h"
#include "fitting/qt/cffitform.h"
#include "properties/qt/showvector.h"
#include "support/defaultpar.h"
#include "wmfixture.h"
#include "xsession.h"

using xsession::frameOf;

TEST_F(UnderWindowManager, AFitStepLeavesTheStateWindowWhereItStandsInFrontOfTheFittingWindow) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    ASSERT_TRUE(showvector::exists());
    showvector* sv = showvector::instance();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << "the fitting window: " << xsession::lastWaitNote();
    ASSERT_TRUE(xsession::waitUntilManaged(sv)) << "the state window: " << xsession::lastWaitNote();
    ASSERT_TRUE(xsession::waitFor([&] { return xsession::isAbove(sv, f); })) << "at the opening: " << stackingText();

    // The 40 lowest levels observed at their calculated heights, Eav and the crystal field free.
    CFfitModel& m = f->model();
    guitest::observeLowestCalculated(f, 40);
    const int P = calcRun().nPar, nFIP = calcRun().nFIP;
    for (int p = 1; p <= P; ++p) {
        if (p == 1 || p > nFIP) m.Grid1.setText(p, pgrid::Opt, "1");
        else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
    }
    f->showModel();
    prompts.script.clear();
    ASSERT_TRUE(xsession::waitUntilManaged(sv)) << xsession::lastWaitNote();
    const QRect opened = frameOf(sv);

    ScopedMemoryLogBook book;
    // Run, clicked; done when the Log Book has the step's end.
    auto runStep = [&](int completed) {
        const auto done = [&] {
            std::size_t n = 0, at = 0;
            const std::string& log = book.book.text();
            while ((at = log.find(" completed at time ", at)) != std::string::npos) ++n, ++at;
            return static_cast<int>(n) >= completed;
        };
        if (!clickOn(f->cmdRun)) return false;
        return xsession::waitFor(done, 120000);
    };
    ASSERT_TRUE(runStep(1)) << book.book.text().substr(0, 3000);
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << "asked at the step: " << sh.title << ": " << sh.text;
    ASSERT_TRUE(xsession::waitUntilManaged(sv)) << xsession::lastWaitNote();
    EXPECT_TRUE(sv->isVisible());
    EXPECT_EQ(frameOf(sv), opened) << "after the first Run " << text(frameOf(sv)) << ", opened at " << text(opened);
    EXPECT_TRUE(xsession::waitFor([&] { return xsession::isAbove(sv, f); }))
        << "after the first Run: " << stackingText();
    EXPECT_TRUE(xsession::isAbove(f, main)) << "after the first Run: " << stackingText();

    // The state window dragged by its title bar, then Run again: it stays where it was dragged.
    const QRect before = frameOf(sv);
    const QPoint grip(before.left() + before.width() / 2, before.top() + 10);
    const int dx = before.left() >= 60 ? -60 : 60;
    const int dy = before.top() >= 80 ? -40 : 40;
    ASSERT_TRUE(xsession::dragFromTo(grip, grip + QPoint(dx, dy)));
    ASSERT_TRUE(xsession::waitFor([&] { return frameOf(sv).topLeft() == before.topLeft() + QPoint(dx, dy); }))
        << text(frameOf(sv)) << ", before the drag " << text(before);
    const QRect dragged = frameOf(sv);
    ASSERT_TRUE(bringToFront(f)) << "the fitting window; stacking " << stackingText();
    ASSERT_TRUE(runStep(2)) << book.book.text().substr(0, 3000);
    ASSERT_TRUE(xsession::waitUntilManaged(sv)) << xsession::lastWaitNote();
    EXPECT_EQ(frameOf(sv), dragged) << "after the second Run " << text(frameOf(sv)) << ", dragged to " << text(dragged);
    EXPECT_TRUE(xsession::waitFor([&] { return xsession::isAbove(sv, f); }))
        << "after the second Run: " << stackingText();
    EXPECT_TRUE(screen().contains(frameOf(sv))) << text(frameOf(sv)) << " on " << screenName();
}
