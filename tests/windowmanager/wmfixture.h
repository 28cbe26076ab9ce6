// wmfixture.h - a window test under the window manager: the main window shown and managed, the
// run and fit menus installed, default.par loaded, every prompt scripted; and how the tests
// name rectangles and read places on the screen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <sstream>
#include <string>
#include <vector>

#include "diffevol/qt/diffevolution.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "screen.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "xsession.h"

inline std::string screenName() {
    const QSize s = windowmanager::screenSize();
    return std::to_string(s.width()) + "x" + std::to_string(s.height());
}

inline std::string text(const QRect& r) {
    std::ostringstream s;
    s << r.width() << "x" << r.height() << " at " << r.x() << "," << r.y();
    return s.str();
}

// The screen as the X server has it.
inline QRect screen() { return QRect(QPoint(0, 0), windowmanager::screenSize()); }

// A widget's rectangle on the root window: its top-level window's client as the server placed
// it, and the widget inside that.
inline QRect onScreen(const QWidget* w) {
    const QRect client = xsession::clientOf(w->window());
    return QRect(client.topLeft() + w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

inline std::string stackingText() {
    std::string s;
    for (QWidget* w : xsession::stacking()) s += (s.empty() ? "" : " < ") + w->objectName().toStdString();
    return s;
}

// Whether `w` is, or within the wait becomes, the window the window manager and the program both
// hold active.
inline bool inFrontWithTheFocus(QWidget* w) {
    return xsession::waitFor([w] { return xsession::activeWindow() == w && QApplication::activeWindow() == w; });
}

// Raises and activates `w`, and waits until the window manager has given it the focus.
inline bool bringToFront(QWidget* w) {
    w->raise();
    w->activateWindow();
    return inFrontWithTheFocus(w);
}

// A click with the mouse on the middle of `w`, through the X server.
inline bool clickOn(const QWidget* w) { return w->isVisible() && xsession::clickAt(onScreen(w).center()); }

// A caption without its access key's mark: "&Run" and "R&un" name the same item.
inline QString unmarked(QString caption) { return caption.remove('&'); }

// Clicks through the menu bar of `w` and its menus with the mouse, item by caption (access keys
// aside).
inline void clickMenuPath(QWidget* w, const std::vector<QString>& path) {
    auto* mw = qobject_cast<QMainWindow*>(w);
    ASSERT_NE(mw, nullptr);
    QMenuBar* bar = mw->menuBar();
    QMenu* menu = nullptr;
    for (QAction* a : bar->actions())
        if (unmarked(a->text()) == unmarked(path[0])) {
            const QPoint at = onScreen(bar).topLeft() + bar->actionGeometry(a).center();
            ASSERT_TRUE(xsession::clickAt(at));
            menu = a->menu();
        }
    ASSERT_NE(menu, nullptr) << path[0].toStdString();
    for (std::size_t i = 1; i < path.size(); ++i) {
        ASSERT_TRUE(xsession::waitFor([menu] { return menu->isVisible(); })) << path[i - 1].toStdString();
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (unmarked(a->text()) == unmarked(path[i])) item = a;
        ASSERT_NE(item, nullptr) << path[i].toStdString();
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(item).center());
        ASSERT_TRUE(xsession::clickAt(at));
        menu = item->menu();
        if (!menu) return;
    }
}

class UnderWindowManager : public guitest::DefaultParTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        ASSERT_EQ(QGuiApplication::platformName(), QString("xcb"));
        main = guitest::showMainWindow("1");
        ASSERT_TRUE(xsession::waitUntilManaged(main)) << "the main window: " << xsession::lastWaitNote();
        installFitMenus();
        installPropertiesWindows();
        if (!loadDefaultPar()) return;
    }
    void TearDown() override {
        std::vector<QPointer<QWidget>> charts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<chartform*>(w)) charts.emplace_back(w);
        for (QPointer<QWidget>& c : charts) delete c.data();
        if (diffevolution::exists()) diffevolution::unloadInstance();
        showvector::unloadInstance();
        DefaultParTest::TearDown();
    }
};
