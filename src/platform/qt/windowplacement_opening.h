// windowplacement_opening.h - how a top-level window opens: wholly on the screen that shows the main
// window, at the geometry the user last gave it there (kept per user under "Windows" in the
// settings store), or else at a size that shows its tables' texts unelided (the largest that
// fits the screen), placed centred, top right or bottom right.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

class QTableView;
class QWidget;

namespace placement {

// ClearOfStatusBar: centred, its frame ending above the main window's status bar (where the
// program's verdicts stand) as long as that leaves it two thirds of the area's height.
enum class Anchor { Centre, TopRight, BottomRight, ClearOfStatusBar };

// Makes every showing of `window` open it as described above; `key` names its entry in the
// settings store. The window's geometry is remembered as the user moves, resizes, maximises
// or hides it. Call once, from the window's constructor or load step.
void openWholly(QWidget* window, const QString& key, Anchor anchor = Anchor::Centre);

// The available area of the screen that shows the main window (the screen of `window`, or the
// primary screen, when there is no main window).
QRect mainScreenArea(const QWidget* window = nullptr);

// The frame around a top-level window's client area: its own when it has been shown with a
// frame, else that of the main window, else a typical title bar and border (on the offscreen
// and minimal platforms, which draw none, framelessPlatformFrame()).
QMargins frameMarginsOf(const QWidget* window);

// The frame taken for windows on the platforms that draw none: none, unless a test stands a
// window manager's frame in with it.
QMargins& framelessPlatformFrame();

// The outer rectangle of the geometry a window gets when it opens on `area` with the frame
// `margins` from the size `wanted` (client area): the size bounded by the area, then placed by
// `anchor` and moved wholly inside. Plain arithmetic, used by openWholly.
QRect openingFrame(const QRect& area, const QMargins& margins, QSize wanted, Anchor anchor);

// `frame` moved up, and shortened where it must, so that it ends above `statusBar` (both outer
// rectangles on `area`); unchanged when they do not meet or when less than two thirds of the
// area's height lie above the status bar. Plain arithmetic, used by openWholly.
QRect clearOfStatusBar(QRect frame, const QRect& area, const QRect& statusBar);

// Moves the top-level `window` so that its frame's top left corner stands at `frameTopLeft`.
// Until the window system has framed it (its first showing, or a showing again after it was
// hidden) its frame is not known to it: its client goes where the frame it will get, taken as
// frameMarginsOf() gives it, leaves the frame at that corner.
void moveFrameTo(QWidget* window, QPoint frameTopLeft);

// Raises `window` now, and again once the window system shows it and `after` (when given and
// shown): a window manager stacks a window it maps without giving it the focus behind the
// focused window, and a window it maps later in front of those it has.
void raiseWhenMapped(QWidget* window, const QWidget* after = nullptr);

// The outer rectangle of `window`: its frame geometry, or its client with the frame it will
// get (frameMarginsOf) while it has none.
QRect outerRectOf(const QWidget* window);

// The main window's status bar on the screen, or an empty rectangle while it does not show.
QRect mainStatusBarRect();

// Resizes `window` (within `limit`, client size) until the visible tables in it show every
// column's headers and numbers whole, and all their rows, as far as widening and heightening
// the window gives their columns and rows more room. Returns the size reached.
QSize growToShowTables(QWidget* window, QSize limit);

// A cell whose text must show whole at the opening size: a header (the fixed rows of a grid)
// or a number (with its uncertainty in brackets, if any). Labels may be cut.
bool isHeaderOrNumberCell(const QTableView* table, int row, const QString& text);

// The texts of the visible tables of `window` that do not fit their columns ("table: text").
QStringList clippedTableTexts(const QWidget* window);

}  // namespace placement
