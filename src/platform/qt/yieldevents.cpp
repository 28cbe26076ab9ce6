// yieldevents.cpp - the one place where a run lets the message loop in: a yielding run's
// events, the user's input held back from every window's state.
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QShortcutEvent>
#include <QSizeGrip>
#include <QSplitterHandle>
#include <QVariant>
#include <QWidget>

#include "platform/yieldguard.h"

namespace platform {

namespace {
const char* const kRoleProperty = "tessalinWidgetRole";
}  // namespace

void declareRole(QObject* widget, WidgetRole role) {
    if (widget) widget->setProperty(kRoleProperty, static_cast<int>(role));
}

std::optional<WidgetRole> declaredRole(const QObject* widget) {
    if (!widget) return std::nullopt;
    const QVariant v = widget->property(kRoleProperty);
    if (!v.isValid()) return std::nullopt;
    return static_cast<WidgetRole>(v.toInt());
}

std::optional<WidgetRole> roleOf(const QObject* widget) {
    for (const QObject* p = widget; p; p = p->parent()) {
        if (const auto r = declaredRole(p)) return r;
        const auto* w = qobject_cast<const QWidget*>(p);
        if (!w) break;
        // A scroll area's own bars sit in a container the area makes for them.
        if (qobject_cast<const QScrollBar*>(w) && w->parentWidget() &&
            qobject_cast<const QAbstractScrollArea*>(w->parentWidget()->parentWidget()))
            return WidgetRole::View;
        if (w->isWindow()) break;
    }
    return std::nullopt;
}

namespace {

// The user's input while a run yields: what reaches the run's Stop, what only shows (scrolling,
// the frames of the windows, help) and what a modal box opened meanwhile asks, passes; the rest
// is held back.
class YieldInputFilter : public QObject {
public:
    explicit YieldInputFilter(const QObject* stop) : stop_(const_cast<QObject*>(stop)) { qApp->installEventFilter(this); }
    ~YieldInputFilter() override {
        if (qApp) qApp->removeEventFilter(this);
    }

    bool eventFilter(QObject* o, QEvent* e) override { return userInput(e) && !passes(o, e); }

private:
    QPointer<QObject> stop_;

    static bool userInput(const QEvent* e) {
        switch (e->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::Shortcut:
            case QEvent::ShortcutOverride:
            case QEvent::ContextMenu:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::InputMethod:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
                return true;
            case QEvent::Wheel:
                return true;
            case QEvent::MouseMove:
                return static_cast<const QMouseEvent*>(e)->buttons() != Qt::NoButton;
            default:
                return false;
        }
    }

    static bool helpKey(const QEvent* e) {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease)
            return static_cast<const QKeyEvent*>(e)->key() == Qt::Key_F1;
        if (e->type() == QEvent::Shortcut) return static_cast<const QShortcutEvent*>(e)->key() == QKeySequence(Qt::Key_F1);
        return false;
    }

    bool isStop(QObject* o, const QEvent* e) const {
        if (!stop_) return false;
        if (o == stop_) return true;
        auto* w = qobject_cast<QWidget*>(o);
        if (auto* s = qobject_cast<QWidget*>(stop_.data()); s && w) {
            if (s->isAncestorOf(w)) return true;
            // Esc in the running window is its stop key.
            if ((e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) &&
                static_cast<const QKeyEvent*>(e)->key() == Qt::Key_Escape && w->window() == s->window())
                return true;
        }
        if (auto* a = qobject_cast<QAction*>(stop_.data())) {
            if (auto* bar = qobject_cast<QMenuBar*>(o); bar && (e->type() == QEvent::MouseButtonPress ||
                                                               e->type() == QEvent::MouseButtonRelease ||
                                                               e->type() == QEvent::MouseMove))
                return bar->actionAt(static_cast<const QMouseEvent*>(e)->position().toPoint()) == a;
        }
        return false;
    }

    static bool onlyShows(QObject* o, const QEvent* e) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) return false;
        // The wheel scrolls a text or a grid (over a box that chooses, it would change the choice).
        if (e->type() == QEvent::Wheel) {
            for (QWidget* p = w; p && !p->isWindow(); p = p->parentWidget())
                if (qobject_cast<QAbstractScrollArea*>(p)) return true;
            return false;
        }
        // What the window declared a view (a scroll area's own bars among them).
        if (roleOf(w) == WidgetRole::View) return true;
        // The frames of the windows: resizing and dividing what they show.
        for (QWidget* p = w; p; p = p->parentWidget()) {
            if (qobject_cast<QSizeGrip*>(p) || qobject_cast<QSplitterHandle*>(p)) return true;
            if (p->isWindow()) break;
        }
        // The frame and title bar of a window inside the main window (moving, resizing).
        return qobject_cast<QMdiSubWindow*>(w) != nullptr;
    }

    static bool inModalBox(QObject* o) {
        auto* w = qobject_cast<QWidget*>(o);
        QWidget* modal = QApplication::activeModalWidget();
        return w && modal && (w == modal || modal->isAncestorOf(w));
    }

    bool passes(QObject* o, const QEvent* e) const {
        return isStop(o, e) || helpKey(e) || onlyShows(o, e) || inModalBox(o);
    }
};

}  // namespace

namespace {
// The window of a run's Stop: the button's window, or the window whose menu bar holds the action.
QWidget* windowOfStop(const QObject& stop) {
    if (auto* w = qobject_cast<const QWidget*>(&stop)) return const_cast<QWidget*>(w)->window();
    if (auto* a = qobject_cast<const QAction*>(&stop)) {
        for (QObject* o : a->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o)) return w->window();
        for (QObject* p = a->parent(); p; p = p->parent())
            if (auto* w = qobject_cast<QWidget*>(p)) return w->window();
    }
    return nullptr;
}
}  // namespace

void YieldingRun::letEventsIn(const QObject& stop) const {
    if (!qApp) return;
    const YieldInputFilter held(&stop);
    // A run that gave no way of bringing its window forward has the window of its Stop brought
    // in front (shown again where it was hidden or minimised); the focus is left where it is.
    std::function<void()>& forward = detail::yieldingRunForward();
    const std::function<void()> given = forward;
    if (!given)
        forward = [window = QPointer<QWidget>(windowOfStop(stop))] {
            if (!window) return;
            if (window->isMinimized()) window->showNormal();
            else window->show();
            window->raise();
        };
    QCoreApplication::processEvents();
    forward = given;
}

}  // namespace platform
