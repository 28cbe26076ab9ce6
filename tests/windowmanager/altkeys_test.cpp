// altkeys_test.cpp - Alt keys typed on the keyboard where a menu and a button of the window once
// shared their letter: each opens its menu or presses its button at the first stroke, and a
// letter typed in an open menu picks its item (not only highlights it).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "converters/qt/wien2kform.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "properties/qt/showvector.h"
#include "supmodel/qt/smform.h"
#include "wmfixture.h"
#include "xsession.h"

namespace {

QMenu* barMenu(QWidget* w, const QString& caption) {
    auto* mw = qobject_cast<QMainWindow*>(w);
    if (!mw) return nullptr;
    for (QAction* a : mw->menuBar()->actions())
        if (a->menu() && a->text() == caption) return a->menu();
    return nullptr;
}

struct AltKey {
    const char* what;
    std::function<QWidget*()> window;
    const char* keys;
    // Whether the key did its work, and what to undo before the next row.
    std::function<bool(QWidget*)> done;
};

bool menuOpen(QWidget* w, const char* caption) {
    QMenu* m = barMenu(w, caption);
    return m && m->isVisible();
}

}  // namespace

TEST_F(UnderWindowManager, AltKeysOpenTheirMenuOrPressTheirButtonAtOnce) {
    ASSERT_TRUE(openRealCfFit());
    auto input = [] { return static_cast<QWidget*>(CFinputForm::instance()); };
    auto fitting = [] { return static_cast<QWidget*>(CFfitForm::instance()); };
    auto states = [] { return static_cast<QWidget*>(showvector::instance()); };
    auto sm = [] { return static_cast<QWidget*>(smform::instance()); };
    auto wien = [] { return static_cast<QWidget*>(Wien2kForm::instance()); };
    std::size_t asked = 0;
    // The save chose: its dialog, or the box that says why there is nothing to save yet.
    auto saveChosen = [this, &asked](QWidget* w) {
        return !menuOpen(w, "&File") && dialogs.script.asked.size() + prompts.script.shown().size() > asked;
    };
    const std::vector<AltKey> rows = {
        {"input window: Alt+R opens Run", input, "alt+r", [](QWidget* w) { return menuOpen(w, "&Run"); }},
        {"fitting window: Alt+R opens Run", fitting, "alt+r", [](QWidget* w) { return menuOpen(w, "&Run"); }},
        {"fitting window: Alt+U opens Functions", fitting, "alt+u", [](QWidget* w) { return menuOpen(w, "F&unctions"); }},
        {"state window: Alt+R opens Run", states, "alt+r", [](QWidget* w) { return menuOpen(w, "&Run"); }},
        {"state window: Alt+H opens Help", states, "alt+h", [](QWidget* w) { return menuOpen(w, "&Help"); }},
        {"state window: Alt+I presses Hide", states, "alt+i", [](QWidget* w) { return !w->isVisible(); }},
        {"superposition model window: Alt+G opens Generate", sm, "alt+g",
         [](QWidget* w) { return menuOpen(w, "&Generate"); }},
        // Alt+F, then S: the save is chosen (its dialog is asked for), the menu gone.
        {"input window: Alt+F, S saves", input, "alt+f s",
         saveChosen},
        {"superposition model window: Alt+F, S saves", sm, "alt+f s",
         saveChosen},
        {"WIEN2k window: Alt+F, S saves", wien, "alt+f s",
         saveChosen},
    };
    for (const AltKey& row : rows) {
        SCOPED_TRACE(row.what);
        QWidget* w = row.window();
        ASSERT_NE(w, nullptr);
        w->show();
        ASSERT_TRUE(xsession::waitUntilManaged(w)) << ": " << xsession::lastWaitNote();
        ASSERT_TRUE(bringToFront(w)) << "the window manager did not give the window the focus";
        asked = dialogs.script.asked.size() + prompts.script.shown().size();
        for (const QString& k : QString(row.keys).split(' ')) {
            ASSERT_TRUE(xsession::typeKeys(k));
            QApplication::processEvents();
        }
        EXPECT_TRUE(xsession::waitFor([&] { return row.done(w); }, 5000))
            << "the key went to "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        ASSERT_TRUE(xsession::waitFor([] { return !QApplication::activePopupWidget(); }, 5000));
        if (w != main) w->hide();
    }
}

// What the status bar says (a fit's verdict) stays while the user opens the fitting window's
// menus with the mouse and moves over their items.
TEST_F(UnderWindowManager, TheStatusBarKeepsItsTextWhileTheFittingWindowsMenusOpen) {
    ASSERT_TRUE(openRealCfFit());
    CFfitForm* f = CFfitForm::instance();
    f->show();
    ASSERT_TRUE(xsession::waitUntilManaged(f)) << ": " << xsession::lastWaitNote();
    ASSERT_TRUE(bringToFront(f));
    main->setStatusText("Ultimate Fit successfully completed at 2026-12-17 15:00:00");
    const QString verdict = main->statusText();
    for (QAction* top : f->menuBar()->actions()) {
        if (!top->menu()) continue;
        SCOPED_TRACE(top->text().toStdString());
        const QPoint at = onScreen(f->menuBar()).topLeft() + f->menuBar()->actionGeometry(top).center();
        ASSERT_TRUE(xsession::clickAt(at));
        QMenu* m = top->menu();
        ASSERT_TRUE(xsession::waitFor([m] { return m->isVisible(); }, 5000));
        for (QAction* a : m->actions()) {
            if (a->isSeparator() || !a->isVisible()) continue;
            const QRect r = m->actionGeometry(a);
            xsession::typeKeys("Down");
            QApplication::processEvents();
            (void)r;
        }
        ASSERT_TRUE(xsession::typeKeys("Escape"));
        xsession::waitFor([] { return !QApplication::activePopupWidget(); }, 5000);
        EXPECT_EQ(main->statusText().toStdString(), verdict.toStdString());
    }
}
