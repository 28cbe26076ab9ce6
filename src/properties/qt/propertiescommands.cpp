// propertiescommands.cpp - the main window's commands of the state properties and chart windows.
#include <QEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "calc/qt/runcommands.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "session/session.h"
#include "fitting/statewindowlink.h"
#include "fitting/qt/cffitform.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/flexgrid.h"
#include "platform/qt/windowplacement.h"
#include "platform/savenames.h"
#include "platform/vbtext.h"
#include "platform/xlsx.h"
#include "properties/chiresults.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "windows/windowaccess.h"
#include "shell/settings.h"
#include "shell/programinfo.h"

namespace {
// The state window in front of the fitting window's energy table, at its lower right, clear of
// the fitting window's command buttons; the fitting window keeps the focus. On screens that
// hold both side by side there is no room left beside the fitting window's tables, so the state
// window stands where the table scrolls, and both windows show.
void placeStateWindowBesideFit(showvector* w, CFfitForm* f) {
    const QRect table(f->Grid2->mapToGlobal(QPoint(0, 0)), f->Grid2->size());
    const QRect area = placement::mainScreenArea(w);
    QRect outer = placement::outerRectOf(w);
    outer.moveBottomRight(table.bottomRight());
    outer.moveLeft(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
    outer.moveTop(std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
    placement::moveFrameTo(w, outer.topLeft());
    f->raise();
    f->activateWindow();
    // A window manager stacks a window it maps without the focus behind the focused one: the
    // state window is raised again once both are on the screen.
    placement::raiseWhenMapped(w, f);
}

// Runs `then` once, after `window` has next been shown (its opening placement done).
class AfterShow : public QObject {
public:
    AfterShow(QWidget* window, std::function<void()> then) : QObject(window), then_(std::move(then)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show) {
            o->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                then_();
                deleteLater();
            });
        }
        return false;
    }

private:
    std::function<void()> then_;
};

void showStateWindowWithFit() {
    showvector* w = showvector::instance();
    w->withoutCellEvents([w] { w->showNormal(); });
    if (!CFfitForm::loaded()) {
        placement::moveFrameTo(w, QPoint(30, placement::outerRectOf(w).y()));
        placement::raiseWhenMapped(w);
        return;
    }
    CFfitForm* f = CFfitForm::instance();
    if (f->isVisible()) {
        placeStateWindowBesideFit(w, f);
        return;
    }
    // The load shows the fitting window after this step: the state window goes beside it then.
    const QObjectList waiting = f->children();
    for (QObject* c : waiting)
        if (dynamic_cast<AfterShow*>(c)) delete c;
    QPointer<showvector> sv(w);
    QPointer<CFfitForm> fit(f);
    new AfterShow(f, [sv, fit] {
        if (sv && fit && sv->isVisible() && fit->isVisible()) placeStateWindowBesideFit(sv, fit);
    });
}
}  // namespace

void mnushowsv_Click() {
    if (calcRun().fitStep <= 0) {
        platform::msgBox("You must select a kind of fit to do before the Statevectors Window could be displayed!",
                         platform::Buttons::OK, platform::Icon::Critical, "Show Statevectors Window");
        return;
    }
    showStateWindowWithFit();
}

void installPropertiesWindows() {
    windowaccess::MainWindow* m = windowaccess::mainWindow();
    if (!m) return;
    if (m->widget()->findChild<QMenu*>("mnuplotgraph")) return;  // installed in this main window already
    m->addViewCommand("Show Statevectors and Properties Window", [] { mnushowsv_Click(); });
    m->setToolAction("Find", [] { mnushowsv_Click(); });
    QMenu* plot = new QMenu("&Plot Graph", m->widget());
    plot->setObjectName("mnuplotgraph");
    QAction* chi = plot->addAction("&Magnetic Susceptibility");
    chi->setObjectName("plotmagneticChi");
    QObject::connect(chi, &QAction::triggered, [] { plotmagneticChi_Click(); });
    // After the calculations, before the reduced-matrix-element groups when they are there.
    QAction* before = m->runLaunchersSeparator();
    for (QAction* a : m->runMenu()->actions())
        if (a->menu() && a->menu()->objectName() == "mnurunbuildrme") {
            before = a;
            break;
        }
    m->runMenu()->insertMenu(before, plot);
    m->setPictureOpener([](const QString& path) {
        auto* c = chartform::create();
        if (!c->showPicture(path)) {
            delete c;
            platform::msgBox("Invalid picture: " + path.toStdString(), platform::Buttons::OK, platform::Icon::Exclamation,
                             "Tessalin");
            return;
        }
        c->tag.clear();
        c->activateWindow();
    });
    addUnloadBeforeCalculation([] { showvector::unloadInstance(); });
    // The fitting window's load shows this window beside it, its grids select states here and
    // its state-vector update refreshes this window.
    fitting::StateWindowHooks& hooks = fitting::stateWindowHooks();
    hooks.showBeside = [] {
        if (CFfitForm::loaded()) showStateWindowWithFit();
    };
    hooks.show = [] {
        const bool fresh = !showvector::exists();
        showvector* w = showvector::instance();
        if (fresh) w->cmdrefresh_Click();
        w->withoutCellEvents([w] {
            w->showNormal();
            w->raise();
            w->activateWindow();
        });
    };
    hooks.showState = [](int s) {
        if (showvector::exists()) showvector::instance()->selectState(s);
    };
    hooks.raiseOverFit = [] {
        if (!showvector::exists() || !showvector::instance()->isVisible()) return;
        const CFfitForm* f = CFfitForm::loaded() ? CFfitForm::instance() : nullptr;
        placement::raiseWhenMapped(showvector::instance(), f);
    };
    // Every command that shows a run's states here refreshes through this one hook: the window,
    // where it shows, comes in front of the fitting window whose command ran, the focus left
    // where it is.
    hooks.refresh = [raise = hooks.raiseOverFit] {
        if (!showvector::exists()) return;
        showvector::instance()->cmdrefresh_Click();
        raise();
    };
    // The fitting window's four options are copied into this window's items.
    auto mirror = [](QAction* showvector::*item) {
        return [item](bool checked) {
            if (!showvector::exists()) return;
            if (QAction* a = showvector::instance()->*item) a->setChecked(checked);
        };
    };
    hooks.setStoreAddProperties = [](bool checked) {
        if (showvector::exists()) showvector::instance()->setStoreAddProperties(checked);
    };
    hooks.setAdjacentZeeman = mirror(&showvector::mnuadjzeeman);
    hooks.setLowLyingStates = mirror(&showvector::mnusflowlyingstates);
    hooks.setAllStates = mirror(&showvector::mnusfallstates);
}
