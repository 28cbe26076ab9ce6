// settingsweep.h - every widget of every open window that holds a setting or starts something,
// found in the windows as they stand when the sweep is made, each with the change a program
// (not the user, whose input a yield holds back) makes to it: a check box or option button
// clicked, a combo box set to its next entry and activated, a text box given another text and
// its edit signals emitted, a grid cell typed into, a slider moved, a button clicked and an
// action triggered. Tests fire the changes in a yield of a run and judge the run's end.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSlider>
#include <QTableWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/qt/flexgrid.h"
#include "platform/qt/launcher.h"
#include "session/heldinputs.h"
#include "states/runinputs.h"

namespace guitest {

// True while no other test has run in this process before the one running. The DE and
// ultimate-fit sweeps leave windows behind them (the About box they open stays open) that the
// later tests of the same process find, and are run in a process of their own, as the suite runs
// each test.
inline bool firstTestOfTheProcess() {
    // The running test counts among the successful ones until it fails or skips.
    const ::testing::UnitTest* u = ::testing::UnitTest::GetInstance();
    return u->successful_test_count() + u->failed_test_count() + u->skipped_test_count() == 1;
}

struct SettingChange {
    std::string what;            // window title, class and object name
    std::string kind;            // "check box", "combo box", ...
    std::function<void()> fire;  // the change (nothing once the widget is gone)
};

// The name of a widget or action in the sweep's rows.
inline std::string nameOf(const QObject* o, const QWidget* window) {
    const QString title = window ? window->windowTitle() : QString();
    return (title.isEmpty() && window ? window->objectName() : title).toStdString() + ": " + o->metaObject()->className() +
           " " + o->objectName().toStdString();
}

// The changes of every widget and action of the windows `windows` (and their children), but those
// in `keep` (a running window's Stop, say) and Qt's own parts of a widget. TESSALIN_SWEEP_TRACE
// in the environment names each change on stderr as it is made.
inline std::vector<SettingChange> settingChangesOf(const std::vector<QWidget*>& windows,
                                                   const std::set<const QObject*>& keep = {}) {
    std::vector<SettingChange> rows;
    std::set<const QObject*> seen;
    auto add = [&](const QObject* o, const QWidget* window, const char* kind, std::function<void()> fire) {
        if (keep.count(o) || !seen.insert(o).second) return;
        std::string what = nameOf(o, window);
        if (const auto* a = qobject_cast<const QAction*>(o)) what += " \"" + a->text().toStdString() + "\"";
        if (const auto* b = qobject_cast<const QAbstractButton*>(o)) what += " \"" + b->text().toStdString() + "\"";
        const bool trace = std::getenv("TESSALIN_SWEEP_TRACE") != nullptr;
        // A modal box or a popup the change opens (a window's About box, say) is closed at once.
        fire = [f = std::move(fire), what, kind, trace] {
            if (trace) std::fprintf(stderr, "sweep: %s %s\n", kind, what.c_str());
            QTimer closer;
            closer.setInterval(0);
            QObject::connect(&closer, &QTimer::timeout, [] {
                if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
                if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
            });
            closer.start();
            f();
        };
        rows.push_back({what, kind, std::move(fire)});
    };
    for (QWidget* top : windows) {
        if (!top) continue;
        std::vector<QWidget*> all{top};
        for (QWidget* w : top->findChildren<QWidget*>()) all.push_back(w);
        for (QWidget* x : all) {
            // Qt's own parts (the menu bar's extension button, a scroll area's viewport, ...)
            // belong to no window's state.
            if (x->objectName().startsWith("qt_")) continue;
            if (auto* tb = qobject_cast<QToolButton*>(x); tb && tb->menu()) continue;
            QPointer<QWidget> p(x);
            if (qobject_cast<FlexGrid*>(x)) {
                add(x, top, "grid", [p] {
                    auto* g = qobject_cast<FlexGrid*>(p.data());
                    if (!g || g->Rows() < 2 || g->Cols() < 2) return;
                    g->setCurrent(1, 1);
                    g->pressText("7");
                    g->pressKey(Qt::Key_Return);
                });
            } else if (qobject_cast<QTableWidget*>(x)) {
                add(x, top, "table", [p] {
                    auto* t = qobject_cast<QTableWidget*>(p.data());
                    if (!t || t->rowCount() < 1 || t->columnCount() < 1) return;
                    QTableWidgetItem* i = t->item(0, 0);
                    if (!i) t->setItem(0, 0, i = new QTableWidgetItem);
                    i->setText(i->text() + "7");
                });
            } else if (auto* b = qobject_cast<QAbstractButton*>(x)) {
                add(x, top, b->isCheckable() ? "check box or option button" : "button", [p] {
                    if (auto* b = qobject_cast<QAbstractButton*>(p.data())) b->click();
                });
            } else if (qobject_cast<QComboBox*>(x)) {
                add(x, top, "combo box", [p] {
                    auto* c = qobject_cast<QComboBox*>(p.data());
                    if (!c || c->count() < 1) return;
                    const int i = (c->currentIndex() + 1) % c->count();
                    c->setCurrentIndex(i);
                    emit c->activated(i);
                });
            } else if (qobject_cast<QLineEdit*>(x)) {
                add(x, top, "text box", [p] {
                    auto* e = qobject_cast<QLineEdit*>(p.data());
                    if (!e) return;
                    e->setText(e->text() + "7");
                    emit e->textEdited(e->text());
                    emit e->returnPressed();
                    emit e->editingFinished();
                });
            } else if (qobject_cast<QTextEdit*>(x)) {
                add(x, top, "text box", [p] {
                    if (auto* te = qobject_cast<QTextEdit*>(p.data())) te->setPlainText(te->toPlainText() + "7");
                });
            } else if (qobject_cast<QSlider*>(x)) {
                add(x, top, "slider", [p] {
                    auto* s = qobject_cast<QSlider*>(p.data());
                    if (s) s->setValue(s->value() == s->maximum() ? s->minimum() : s->value() + 1);
                });
            }
        }
        for (QAction* a : top->findChildren<QAction*>()) {
            if (a->menu() || a->isSeparator()) continue;
            QPointer<QAction> p(a);
            add(a, top, "action", [p] {
                if (p) p->trigger();
            });
        }
    }
    return rows;
}

// A run's inputs as one text, every field of the value.
inline std::string inputsText(const RunInputs& in) {
    const input::ptGroupRecord& g = in.curPtGroup;
    std::ostringstream accuracy;
    accuracy.precision(17);
    accuracy << in.propaccuracy;
    std::string t = in.parfile + "|" + std::to_string(in.actualShell) + "|" + std::to_string(in.componentCount) + "|" +
                    std::to_string(in.useSCCF) + std::to_string(in.useLCCF) + std::to_string(in.useOCCF) +
                    std::to_string(in.useCCF) + "|" + std::to_string(g.ptGroupNo) + " " + g.groupname + " " +
                    std::to_string(g.irnotation) + "|" + std::to_string(in.storeaddprops) + "|" +
                    accuracy.str() + "|" + std::to_string(in.highestlevel) + "|" +
                    std::to_string(in.gfitflag) + "|";
    for (const std::string& l : g.irrepLabels1) t += l + ",";
    for (const std::string& l : g.irrepLabels2) t += l + ",";
    return t;
}

// The settings the windows hold, kept aside for a test and put back at its end.
struct KeptHeldInputs {
    KeptHeldInputs() = default;
    KeptHeldInputs(const KeptHeldInputs&) = delete;
    KeptHeldInputs& operator=(const KeptHeldInputs&) = delete;
    HeldSettings found = takeHeldInputsAside();
    HeldSessionSettings foundSettings = takeHeldSettingsAside();
    ~KeptHeldInputs() {
        putHeldInputsBack(std::move(found));
        putHeldSettingsBack(std::move(foundSettings));
    }
};

// The windows open now (menus aside): those whose settings and commands a sweep changes.
inline std::vector<QWidget*> openWindows() {
    std::vector<QWidget*> w;
    for (QWidget* t : QApplication::topLevelWidgets())
        if (!qobject_cast<QMenu*>(t) && t->isWindow()) w.push_back(t);
    return w;
}

}  // namespace guitest
