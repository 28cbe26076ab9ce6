// commandstart.cpp - emptying the status text when the user starts a command.
#include "shell/commandstart.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

namespace shell {

namespace {

// window() climbs to the top-level ancestor, so a button nested deep inside a dialog is still
// recognised.
bool inDialog(const QWidget* w) { return w && qobject_cast<const QDialog*>(w->window()); }

// An entry with a submenu only opens it, and a separator or disabled entry triggers nothing, so
// none of these counts.
bool startsCommand(const QAction* a) { return a && a->isEnabled() && !a->isSeparator() && !a->menu(); }

bool commandKey(const QEvent* e) {
    const int k = static_cast<const QKeyEvent*>(e)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space;
}

}  // namespace

CommandStartWatch::CommandStartWatch(QObject* parent, std::function<void()> clear)
    : QObject(parent), clear_(std::move(clear)) {
    // Installed on the application object, the filter sees an event before the object it is meant
    // for does.
    qApp->installEventFilter(this);
}

CommandStartWatch::~CommandStartWatch() {
    // qApp is null once the application object is gone, and the watch may outlive it.
    if (qApp) qApp->removeEventFilter(this);
}

bool CommandStartWatch::eventFilter(QObject* o, QEvent* e) {
    bool starts = false;
    switch (e->type()) {
        case QEvent::MouseButtonPress:
            // A button emits clicked on release, so acting on the press empties the text before
            // the command writes its own.
            if (auto* b = qobject_cast<QAbstractButton*>(o))
                starts = b->isEnabled() && !inDialog(b) && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton;
            break;
        case QEvent::MouseButtonRelease:
            // Menus choose on release, after the pointer may have moved, so the item under it now
            // is what counts.
            if (auto* m = qobject_cast<QMenu*>(o))
                starts = startsCommand(m->actionAt(static_cast<QMouseEvent*>(e)->position().toPoint()));
            break;
        case QEvent::KeyPress:
            if (auto* m = qobject_cast<QMenu*>(o))
                starts = commandKey(e) && startsCommand(m->activeAction());
            else if (auto* b = qobject_cast<QAbstractButton*>(o))
                starts = commandKey(e) && b->isEnabled() && !inDialog(b);
            break;
        case QEvent::Shortcut:
            // A shortcut reaches the action or the button itself, with no mouse or key event for
            // the cases above to match.
            if (auto* a = qobject_cast<QAction*>(o)) starts = startsCommand(a);
            else if (auto* b = qobject_cast<QAbstractButton*>(o)) starts = b->isEnabled() && !inDialog(b);
            break;
        default:
            break;
    }
    if (starts && clear_) clear_();
    // False passes the event on; returning true would swallow the click or key and the command
    // would not run.
    return false;
}

}  // namespace shell
