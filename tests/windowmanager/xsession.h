// xsession.h - a real X server (Xvfb) with a real window manager (openbox) of the test program's
// own, on a free display it picks, at a given screen size; and what the window manager did with
// a window: the frame it drew, where it placed it, the stacking of the windows it manages, and
// keys typed as a keyboard types them (through the server, to the window that has the focus).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <sys/types.h>
#include <string>
#include <vector>

class QWidget;

namespace xsession {

// The X server and window manager: started by start(), stopped by stop() (or when the test
// program ends in any way: both get SIGTERM when their parent dies).
class Session {
public:
    // Starts Xvfb on the first free display (its -displayfd), waits (bounded) until the window
    // manager has taken the screen. Returns false, with the reason in error(), when it cannot.
    bool start(QSize screen);
    void stop();
    ~Session() { stop(); }
    const std::string& display() const { return display_; }
    const std::string& error() const { return error_; }

private:
    pid_t server_ = -1, wm_ = -1;
    std::string display_, error_, wmConfig_;
};

// How long a wait for the window manager or the program may take before it gives up: generous,
// so that a loaded machine (a slow server, a window manager that answers late) only slows the
// tests down. No wait sleeps a fixed time: each ends as soon as what it waits for holds.
constexpr int kWaitBound = 60000;

// Processes events until `done` holds or `ms` milliseconds have passed; whether it held.
bool waitFor(const std::function<bool()>& done, int ms = kWaitBound);

// Waits until the window manager manages `w` (mapped, reparented into its frame, the frame's
// extents published), bounded; whether it did.
bool waitUntilManaged(QWidget* w, int ms = kWaitBound);
// What the last waitUntilManaged waited for when it gave up.
const std::string& lastWaitNote();

// The outer rectangle of `w` as the window manager placed and framed it, in root coordinates
// (the client's place on the root window with _NET_FRAME_EXTENTS around it).
QRect frameOf(const QWidget* w);

// The client area of `w` on the root window, as the server has it.
QRect clientOf(const QWidget* w);

// The top-level windows of the program the window manager manages, from bottom to top
// (_NET_CLIENT_LIST_STACKING), given by the widgets whose windows they are.
std::vector<QWidget*> stacking();

// Whether `upper` stands above `lower` in the window manager's stacking.
bool isAbove(const QWidget* upper, const QWidget* lower);

// The window that has the input focus as the window manager set it (_NET_ACTIVE_WINDOW), as a
// widget of the program, or nullptr.
QWidget* activeWindow();

// The window `w` is a child of for the window manager (its WM_TRANSIENT_FOR), as a widget of
// the program, or nullptr.
QWidget* transientFor(const QWidget* w);

// Types `keys` (xdotool's names, e.g. "alt+f") through the X server to the focused window.
bool typeKeys(const QString& keys);
// Types `text` character by character through the X server to the focused window.
bool typeText(const QString& text);

// Moves the pointer to `at` (root-window coordinates) and clicks its left button there, through
// the X server as a mouse does.
bool clickAt(const QPoint& at);

// Presses the left button at `from`, moves the pointer to `to` and lets the button go there, as
// a user drags a window by its title bar.
bool dragFromTo(const QPoint& from, const QPoint& to);

}  // namespace xsession
