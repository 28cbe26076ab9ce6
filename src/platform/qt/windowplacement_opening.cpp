// windowplacement_opening.cpp - top-level windows open wholly on the main window's screen, at the
// geometry remembered for them or at a size that shows their tables.
#include "platform/qt/windowplacement_opening.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QMainWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <sstream>
#include <vector>

#include "platform/qt/flexgrid.h"
#include "shell/settings.h"

namespace placement {

namespace {

const char* const kSection = "Windows";

QWidget* mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("frmMain") && w->isVisible()) return w;
    return nullptr;
}

bool framelessPlatform() {
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

QMargins shownFrame(const QWidget* w) {
    if (!w || !w->isVisible()) return {};
    const QRect f = w->frameGeometry(), g = w->geometry();
    return {g.left() - f.left(), g.top() - f.top(), f.right() - g.right(), f.bottom() - g.bottom()};
}

// The visible tables of a window, and the rows a measure looks at (enough for the widest text).
std::vector<const QTableView*> tablesOf(const QWidget* window) {
    std::vector<const QTableView*> out;
    for (const QTableView* t : window->findChildren<const QTableView*>())
        if (t->isVisibleTo(window) && t->model() && t->width() > 0) out.push_back(t);
    return out;
}
constexpr int kRowsMeasured = 400;

bool columnShown(const QTableView* t, int c) { return !t->isColumnHidden(c) && t->columnWidth(c) > 2; }

}  // namespace

bool isHeaderOrNumberCell(const QTableView* t, int r, const QString& text) {
    if (const auto* g = qobject_cast<const FlexGrid*>(t); g && r < g->FixedRows()) return true;
    static const QRegularExpression number(
        R"(^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?(\(\s*[-+]?[\d.]+\s*\))?\s*$)");
    return number.match(text).hasMatch();
}

namespace {

// The width the widest text of column c needs (the header's, when the table shows one).
int columnNeed(const QTableView* t, int c) {
    int need = 0;
    if (t->horizontalHeader()->isVisible()) need = t->horizontalHeader()->sectionSizeHint(c);
    QStyleOptionViewItem opt;
    opt.initFrom(t);
    opt.font = t->font();
    opt.fontMetrics = t->fontMetrics();
    const int rows = std::min(t->model()->rowCount(), kRowsMeasured);
    for (int r = 0; r < rows; ++r) {
        if (t->isRowHidden(r)) continue;
        const QModelIndex i = t->model()->index(r, c);
        const QString text = i.data(Qt::DisplayRole).toString();
        if (text.isEmpty() || !isHeaderOrNumberCell(t, r, text)) continue;
        need = std::max(need, t->itemDelegateForIndex(i)->sizeHint(opt, i).width());
    }
    // The grid line takes one pixel of the column.
    return need + (t->showGrid() ? 1 : 0);
}

int widthShortfall(const QTableView* t) {
    int s = 0;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        if (columnShown(t, c)) s += std::max(0, columnNeed(t, c) - t->columnWidth(c));
    return s;
}

int heightShortfall(const QTableView* t) {
    int need = 2 * t->frameWidth();
    if (t->horizontalHeader()->isVisible()) need += t->horizontalHeader()->height();
    for (int r = 0; r < t->model()->rowCount(); ++r)
        if (!t->isRowHidden(r)) need += t->rowHeight(r);
    if (t->horizontalScrollBar()->isVisible()) need += t->horizontalScrollBar()->height();
    return std::max(0, need - t->height());
}

void settle(QWidget* w) {
    if (QLayout* l = w->layout()) l->activate();
    QCoreApplication::sendPostedEvents(w, QEvent::LayoutRequest);
    for (QWidget* c : w->findChildren<QWidget*>())
        if (QLayout* l = c->layout()) l->activate();
}

std::string rectText(const QRect& r, bool maximised) {
    std::ostringstream s;
    s << r.x() << ' ' << r.y() << ' ' << r.width() << ' ' << r.height() << ' ' << (maximised ? 1 : 0);
    return s.str();
}

bool rectFromText(const std::string& text, QRect& r, bool& maximised) {
    std::istringstream s(text);
    int x, y, w, h, m;
    if (!(s >> x >> y >> w >> h >> m) || w <= 0 || h <= 0) return false;
    r = QRect(x, y, w, h);
    maximised = m != 0;
    return true;
}

// Watches one window: opens it on every showing and remembers its geometry.
class Opener : public QObject {
public:
    Opener(QWidget* w, const QString& key, Anchor anchor) : QObject(w), w_(w), key_(key.toStdString()), anchor_(anchor) {
        w->installEventFilter(this);
        // A drag moves and resizes a window many times: the store is written once it rests.
        writeLater_.setSingleShot(true);
        writeLater_.setInterval(300);
        connect(&writeLater_, &QTimer::timeout, this, [this] { write(); });
    }
    ~Opener() override { write(); }

    bool eventFilter(QObject* o, QEvent* e) override {
        if (o != w_) return false;
        switch (e->type()) {
            case QEvent::Show:
                if (!opening_) open();
                break;
            case QEvent::Hide:
                write();
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                if (!opening_ && w_->isVisible() && !w_->isMinimized()) remember();
                if (e->type() == QEvent::Resize && !opening_ && w_->isVisible() && !w_->isMaximized() &&
                    !w_->isMinimized())
                    QTimer::singleShot(0, this, [this] { keepInside(); });
                break;
            default:
                break;
        }
        return false;
    }

private:
    void open() {
        opening_ = true;
        const QRect area = mainScreenArea(w_);
        const QMargins m = frameMarginsOf(w_);
        QRect stored;
        bool maximised = false;
        if (rectFromText(shell::getSetting(kSection, key_), stored, maximised) && area.contains(stored)) {
            const QSize client(stored.width() - m.left() - m.right(), stored.height() - m.top() - m.bottom());
            w_->resize(client.expandedTo(w_->minimumSize()));
            moveFrameTo(w_, stored.topLeft());
            if (maximised) w_->setWindowState(w_->windowState() | Qt::WindowMaximized);
        } else {
            const QSize limit(area.width() - m.left() - m.right(), area.height() - m.top() - m.bottom());
            w_->resize(w_->size().boundedTo(limit));
            const QSize wanted = growToShowTables(w_, limit);
            QRect frame = openingFrame(area, m, wanted, anchor_);
            if (anchor_ == Anchor::ClearOfStatusBar) frame = clearOfStatusBar(frame, area, mainStatusBarRect());
            w_->resize(frame.width() - m.left() - m.right(), frame.height() - m.top() - m.bottom());
            moveFrameTo(w_, frame.topLeft());
        }
        stepAsideFromTwins(area, m);
        opening_ = false;
        remember();
        // The real frame is known once the window system shows the window.
        QTimer::singleShot(0, this, [this] { keepInside(); });
    }

    // A window opening where a shown window of its own kind stands (a second chart over the
    // first) opens a title bar lower and to the right, as far as the area allows, so that it
    // hides none; from the area's top left again once it reaches the bottom right.
    void stepAsideFromTwins(const QRect& area, const QMargins& m) {
        if (w_->objectName().isEmpty() || w_->isMaximized()) return;
        // A twin takes the place when its frame stands there (or within a few pixels of it).
        const auto taken = [this](const QPoint& p) {
            for (QWidget* o : QApplication::topLevelWidgets())
                if (o != w_ && o->isVisible() && o->objectName() == w_->objectName() &&
                    (outerRectOf(o).topLeft() - p).manhattanLength() <= 4)
                    return true;
            return false;
        };
        const int step = std::max(20, m.top());
        const QRect outer = outerRectOf(w_);
        const QSize f = outer.size();
        QPoint p = outer.topLeft();
        std::vector<QPoint> tried{p};
        while (taken(p)) {
            QPoint next = p + QPoint(step, step);
            next.setX(std::clamp(next.x(), area.left(), std::max(area.left(), area.right() + 1 - f.width())));
            next.setY(std::clamp(next.y(), area.top(), std::max(area.top(), area.bottom() + 1 - f.height())));
            if (next == p) next = area.topLeft();
            if (std::find(tried.begin(), tried.end(), next) != tried.end()) break;
            tried.push_back(next);
            p = next;
        }
        if (p != outer.topLeft()) moveFrameTo(w_, p);
    }

    void keepInside() {
        if (!w_ || !w_->isVisible() || w_->isMaximized() || w_->isMinimized() || w_->isFullScreen()) return;
        const QRect area = mainScreenArea(w_);
        const QRect f = outerRectOf(w_);
        if (area.contains(f)) return;
        const QMargins m = frameMarginsOf(w_);
        const QSize client = w_->size();
        QRect want = openingFrame(area, m, client, Anchor::Centre);
        // Keep the window where it is as far as the screen allows.
        want.moveLeft(std::clamp(f.left(), area.left(), area.right() + 1 - want.width()));
        want.moveTop(std::clamp(f.top(), area.top(), area.bottom() + 1 - want.height()));
        opening_ = true;
        w_->resize(want.width() - m.left() - m.right(), want.height() - m.top() - m.bottom());
        moveFrameTo(w_, want.topLeft());
        opening_ = false;
        remember();
    }

    void remember() {
        if (!w_ || !w_->isVisible() || w_->isMinimized()) return;
        const bool maximised = w_->isMaximized();
        QRect r = outerRectOf(w_);
        if (maximised) {
            // The size to come back to: the normal geometry with the frame around it.
            const QMargins m = frameMarginsOf(w_);
            const QRect n = w_->normalGeometry();
            if (n.isValid()) r = n.marginsAdded(m);
        }
        pending_ = rectText(r, maximised);
        writeLater_.start();
    }

    void write() {
        writeLater_.stop();
        if (pending_.empty()) return;
        shell::saveSetting(kSection, key_, pending_);
        pending_.clear();
    }

    QPointer<QWidget> w_;
    std::string key_;
    Anchor anchor_;
    bool opening_ = false;
    std::string pending_;   // the geometry not yet written to the store
    QTimer writeLater_;
};

}  // namespace

QRect mainScreenArea(const QWidget* window) {
    QScreen* s = nullptr;
    if (QWidget* m = mainWindow()) s = m->screen();
    if (!s && window) s = window->screen();
    if (!s) s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins frameMarginsOf(const QWidget* window) {
    const QMargins own = shownFrame(window);
    if (!own.isNull()) return own;
    const QMargins main = shownFrame(mainWindow());
    if (!main.isNull()) return main;
    if (framelessPlatform()) return framelessPlatformFrame();
    return {4, 30, 4, 4};
}

QMargins& framelessPlatformFrame() {
    static QMargins frame;
    return frame;
}

QRect clearOfStatusBar(QRect frame, const QRect& area, const QRect& statusBar) {
    if (statusBar.isEmpty() || !frame.intersects(statusBar)) return frame;
    const int room = statusBar.top() - area.top();
    if (3 * room < 2 * area.height()) return frame;
    if (frame.height() > room) frame.setHeight(room);
    frame.moveTop(std::max(area.top(), std::min(frame.top(), statusBar.top() - frame.height())));
    return frame;
}

namespace {
bool frameKnown(const QWidget* w) { return w->frameGeometry() != w->geometry(); }
}  // namespace

QRect outerRectOf(const QWidget* window) {
    if (!window) return {};
    if (frameKnown(window)) return window->frameGeometry();
    return window->geometry().marginsAdded(frameMarginsOf(window));
}

void moveFrameTo(QWidget* window, QPoint frameTopLeft) {
    if (!window) return;
    if (frameKnown(window) || !window->testAttribute(Qt::WA_WState_Created)) {
        window->move(frameTopLeft);
        return;
    }
    // Without a frame Qt takes the point for the client's; the window system then puts the
    // frame around the client where it stands.
    const QMargins m = frameMarginsOf(window);
    window->move(frameTopLeft + QPoint(m.left(), m.top()));
}

namespace {
// Raises its window once the window it watches is next exposed on the screen (or hidden).
class RaiseOnExpose : public QObject {
public:
    RaiseOnExpose(QWidget* w, const QWidget* after, QWindow* handle) : QObject(handle), w_(w), after_(after) {
        handle->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Expose || e->type() == QEvent::Hide) {
            QPointer<QWidget> w = w_;
            QPointer<const QWidget> after = after_;
            deleteLater();
            if (w && w->isVisible())
                QTimer::singleShot(0, w, [w, after] {
                    if (w && w->isVisible()) raiseWhenMapped(w, after);
                });
        }
        return false;
    }

private:
    QPointer<QWidget> w_;
    QPointer<const QWidget> after_;
};

bool exposed(const QWidget* w) { return w->windowHandle() && w->windowHandle()->isExposed(); }
}  // namespace

void raiseWhenMapped(QWidget* window, const QWidget* after) {
    if (!window) return;
    window->raise();
    const QWidget* waited = !exposed(window) ? window : after && after->isVisible() && !exposed(after) ? after : nullptr;
    if (!waited || !waited->windowHandle()) return;
    const QObjectList watching = waited->windowHandle()->children();
    for (QObject* c : watching)
        if (dynamic_cast<RaiseOnExpose*>(c)) delete c;
    new RaiseOnExpose(window, after, waited->windowHandle());
}

QRect mainStatusBarRect() {
    auto* main = qobject_cast<QMainWindow*>(mainWindow());
    if (!main || main->isMinimized()) return {};
    QStatusBar* bar = main->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    if (!bar || !bar->isVisible()) return {};
    return QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size());
}

QRect openingFrame(const QRect& area, const QMargins& margins, QSize wanted, Anchor anchor) {
    const int extraW = margins.left() + margins.right(), extraH = margins.top() + margins.bottom();
    const int w = std::min(area.width(), std::max(1, wanted.width()) + extraW);
    const int h = std::min(area.height(), std::max(1, wanted.height()) + extraH);
    int left = area.left() + (area.width() - w) / 2, top = area.top() + (area.height() - h) / 2;
    switch (anchor) {
        case Anchor::Centre:
        case Anchor::ClearOfStatusBar:
            break;
        case Anchor::TopRight:
            left = area.right() + 1 - w;
            top = area.top() + static_cast<int>(0.08 * area.height());
            break;
        case Anchor::BottomRight:
            left = area.right() + 1 - w;
            top = area.bottom() + 1 - h;
            break;
    }
    left = std::clamp(left, area.left(), area.right() + 1 - w);
    top = std::clamp(top, area.top(), area.bottom() + 1 - h);
    return QRect(left, top, w, h);
}

namespace {

// How much wider the window would have to be for its tables' columns to show their texts,
// when the columns share the window's width: the largest ratio of need to width.
double widestRatio(const std::vector<const QTableView*>& tables) {
    double r = 1;
    for (const QTableView* t : tables)
        for (int c = 0; c < t->model()->columnCount(); ++c)
            if (columnShown(t, c)) r = std::max(r, double(columnNeed(t, c)) / std::max(1, t->columnWidth(c)));
    return r;
}

// The room a table lacks to show all its columns without scrolling.
int viewportShortfall(const QTableView* t) {
    int total = t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0;
    for (int c = 0; c < t->model()->columnCount(); ++c)
        if (!t->isColumnHidden(c)) total += t->columnWidth(c);
    return std::max(0, total + 2 * t->frameWidth() - t->width());
}

// Grows the window towards the tables' needs, giving back what they do not take.
void grow(QWidget* window, QSize limit, bool widenColumns) {
    auto shortfall = [&] {
        QSize s(0, 0);
        for (const QTableView* t : tablesOf(window)) {
            const int w = widenColumns ? viewportShortfall(t) : widthShortfall(t);
            s = s.expandedTo(QSize(w, heightShortfall(t)));
        }
        return s;
    };
    QSize lack = shortfall();
    for (int round = 0; round < 12 && (lack.width() > 0 || lack.height() > 0); ++round) {
        const QSize before = window->size();
        int width = before.width() + lack.width();
        if (!widenColumns && lack.width() > 0)
            width = std::max(width, static_cast<int>(std::ceil(before.width() * widestRatio(tablesOf(window)))));
        const QSize next = QSize(width, before.height() + lack.height()).boundedTo(limit).expandedTo(before);
        if (next == before) break;
        window->resize(next);
        settle(window);
        const QSize now = shortfall();
        // Room the tables do not take (columns of fixed width, tables of fixed size) is given back.
        QSize kept = next;
        if (now.width() >= lack.width()) kept.setWidth(before.width());
        if (now.height() >= lack.height()) kept.setHeight(before.height());
        if (kept != next) {
            window->resize(kept);
            settle(window);
            if (kept == before) break;
        }
        lack = shortfall();
    }
}

}  // namespace

QSize growToShowTables(QWidget* window, QSize limit) {
    settle(window);
    // Columns that share the window's width first; then columns of their own width are made
    // wide enough for their texts, and the window grows to show them without scrolling.
    grow(window, limit, false);
    for (const QTableView* ct : tablesOf(window)) {
        auto* t = const_cast<QTableView*>(ct);
        for (int c = 0; c < t->model()->columnCount(); ++c)
            if (columnShown(t, c) && columnNeed(t, c) > t->columnWidth(c)) t->setColumnWidth(c, columnNeed(t, c));
    }
    grow(window, limit, true);
    return window->size();
}

QStringList clippedTableTexts(const QWidget* window) {
    QStringList out;
    for (const QTableView* t : tablesOf(window)) {
        const QString name = t->objectName().isEmpty() ? QString("table") : t->objectName();
        const QFontMetrics fm = t->fontMetrics();
        const int margin = t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1;
        for (int c = 0; c < t->model()->columnCount(); ++c) {
            if (!columnShown(t, c)) continue;
            const int room = t->columnWidth(c) - 2 * margin - (t->showGrid() ? 1 : 0);
            if (t->horizontalHeader()->isVisible()) {
                const QString h = t->model()->headerData(c, Qt::Horizontal).toString();
                if (fm.horizontalAdvance(h) > room) out << name + ": " + h;
            }
            const int rows = std::min(t->model()->rowCount(), kRowsMeasured);
            for (int r = 0; r < rows; ++r) {
                if (t->isRowHidden(r)) continue;
                const QModelIndex i = t->model()->index(r, c);
                const QString text = i.data(Qt::DisplayRole).toString();
                if (!isHeaderOrNumberCell(t, r, text)) continue;
                QFont f = t->font();
                if (const QVariant v = i.data(Qt::FontRole); v.isValid()) f = v.value<QFont>();
                if (QFontMetrics(f).horizontalAdvance(text) > room) out << name + ": " + text;
            }
        }
    }
    return out;
}

void openWholly(QWidget* window, const QString& key, Anchor anchor) {
    if (!window) return;
    for (QObject* c : window->children())
        if (dynamic_cast<Opener*>(c)) return;
    new Opener(window, key, anchor);
}

}  // namespace placement
