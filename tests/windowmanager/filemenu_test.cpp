// filemenu_test.cpp - Alt+F typed on the keyboard opens the File menu of the window that has the
// focus, in every window that has one (no label or frame of the window takes the key).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <functional>

#include "calc/qt/frmoptions.h"
#include "converters/qt/molcasform.h"
#include "converters/qt/wien2kform.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/qt/cffitform.h"
#include "input/cfinputform.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "supmodel/qt/smform.h"
#include "wmfixture.h"
#include "xsession.h"

namespace {

// The window's File menu, as its menu bar holds it.
QMenu* fileMenuOf(QWidget* w) {
    // A widget that is not a QMainWindow casts to null and gives nullptr here, as does a menu bar
    // without a match, so the caller has to check the result before using it.
    auto* mw = qobject_cast<QMainWindow*>(w);
    if (!mw) return nullptr;
    // The caption is compared with its ampersand, which marks F as the Alt letter: a menu reading
    // "File" or "Fi&le" is not found, and the test then stops at its null check.
    for (QAction* a : mw->menuBar()->actions())
        if (a->menu() && a->text() == "&File") return a->menu();
    return nullptr;
}

}  // namespace

TEST_F(UnderWindowManager, AltFOpensTheFileMenuOfEveryWindow) {
    ASSERT_TRUE(openRealCfFit());
    // The file name and the input line are queued before the click, because the calculation takes
    // its answers from these scripts while it runs.
    const QString table = tmp.filePath("run_Chi.txt");
    dialogs.script.files.push_back(table);
    prompts.script.pushInput(std::string("0 300 10"));
    showvector::instance()->mnucalculatechi_Click();
    chartform* chart = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* c = qobject_cast<chartform*>(w); c && c->isVisible()) chart = c;
    ASSERT_NE(chart, nullptr);
    mnudecfpfit_Click();
    ASSERT_TRUE(diffevolution::exists());
    // Each row holds a function rather than a pointer, so a window is fetched only when its turn
    // comes in the loop.
    const std::vector<std::pair<const char*, std::function<QWidget*()>>> windows = {
        {"main", [this] { return static_cast<QWidget*>(main); }},
        {"input", [] { return static_cast<QWidget*>(CFinputForm::instance()); }},
        {"options", [] { return static_cast<QWidget*>(frmOptions::instance()); }},
        {"fitting", [] { return static_cast<QWidget*>(CFfitForm::instance()); }},
        {"states", [] { return static_cast<QWidget*>(showvector::instance()); }},
        {"chart", [chart] { return static_cast<QWidget*>(chart); }},
        {"differential evolution", [] { return static_cast<QWidget*>(diffevolution::instance()); }},
        {"superposition model", [] { return static_cast<QWidget*>(smform::instance()); }},
        {"WIEN2k", [] { return static_cast<QWidget*>(Wien2kForm::instance()); }},
        {"MOLCAS", [] { return static_cast<QWidget*>(MolcasForm::instance()); }},
    };
    for (const auto& [name, get] : windows) {
        SCOPED_TRACE(name);
        QWidget* w = get();
        ASSERT_NE(w, nullptr);
        QMenu* file = fileMenuOf(w);
        ASSERT_NE(file, nullptr);
        w->show();
        ASSERT_TRUE(xsession::waitUntilManaged(w)) << ": " << xsession::lastWaitNote();
        // Typed keys go to the window with the focus, so Alt+F would test another window if this
        // step were skipped.
        ASSERT_TRUE(bringToFront(w)) << "the window manager did not give the window the focus";
        ASSERT_TRUE(xsession::typeKeys("alt+f"));
        // The key arrives through the event loop, hence the wait. A miss is recorded and the loop
        // goes on to the next window, whereas a failed ASSERT ends the whole test.
        EXPECT_TRUE(xsession::waitFor([file] { return file->isVisible(); }))
            << "Alt+F went to " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
        // An open popup grabs the keyboard and would take the next window's Alt+F, so the menu
        // must be gone before the loop moves on.
        file->close();
        ASSERT_TRUE(xsession::waitFor([] { return !QApplication::activePopupWidget(); }));
        if (w != main) w->hide();
    }
}
