// A run that yields names its Stop where it lets the events in: a command refused meanwhile in
// another window says the run's message and then brings the window of that Stop forward (a
// button's window, or the window whose menu bar holds a Stop action), so that the Stop is in
// sight; a run that gave its own way of bringing its window keeps it.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <string>

#include "platform/prompt.h"
#include "platform/yieldguard.h"

namespace {

// The refusal of a command given in `other` while the run yields.
void refuseFrom(QWidget* other) {
    QTimer::singleShot(0, other, [other] {
        other->activateWindow();
        EXPECT_TRUE(platform::refusedWhileYielding());
    });
}

bool waitActive(QWidget* w) {
    for (int i = 0; i < 200 && QApplication::activeWindow() != w; ++i) QApplication::processEvents(QEventLoop::AllEvents, 10);
    return QApplication::activeWindow() == w;
}

}  // namespace

TEST(YieldWindow, ARefusalBringsTheWindowOfTheRunsStopForward) {
    platform::ScopedScriptedPrompts prompts;
    QMainWindow running, other;
    running.setObjectName("running");
    other.setObjectName("other");
    auto* stop = new QPushButton("Stop", &running);
    running.setCentralWidget(stop);
    QAction* stopItem = running.menuBar()->addAction("&Stop");
    running.show();
    other.show();
    for (const QObject* s : {static_cast<const QObject*>(stop), static_cast<const QObject*>(stopItem)}) {
        SCOPED_TRACE(s == stop ? "a Stop button" : "a Stop item of the menu bar");
        other.activateWindow();
        ASSERT_TRUE(waitActive(&other));
        // The running window out of sight: the refusal shows it again.
        running.hide();
        prompts.script.clear();
        {
            const platform::YieldingRun yielding("A run is in progress. To end it, press Stop.", "Run");
            refuseFrom(&other);
            yielding.letEventsIn(*s);
        }
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        EXPECT_EQ(prompts.script.shown()[0].text, "A run is in progress. To end it, press Stop.");
        EXPECT_TRUE(running.isVisible());
    }
    // A way of its own is kept.
    int own = 0;
    other.activateWindow();
    ASSERT_TRUE(waitActive(&other));
    {
        const platform::YieldingRun yielding("A run is in progress. To end it, press Stop.", "Run", [&] { ++own; });
        refuseFrom(&other);
        yielding.letEventsIn(*stop);
    }
    EXPECT_EQ(own, 1);
    // Out of the yield nothing is brought forward.
    EXPECT_FALSE(platform::detail::yieldingRunForward());
}
