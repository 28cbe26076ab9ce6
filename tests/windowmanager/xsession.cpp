// xsession.cpp - the test program's own Xvfb and openbox, and what openbox did with a window.
#include "xsession.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include "support/scratchdir.h"

namespace xsession {

namespace {

// The child ends with its parent, however the parent ends; its output goes nowhere.
[[noreturn]] void execChild(const std::vector<std::string>& args, int keepFd) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
    }
    for (int fd = 3; fd < 256; ++fd)
        if (fd != keepFd) ::close(fd);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
}

bool exited(pid_t pid) {
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == pid;
}

// Ends a child: SIGTERM, then SIGKILL when it has not gone within two seconds.
void end(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int k = 0; k < 200; ++k) {
        if (exited(pid)) {
            pid = -1;
            return;
        }
        usleep(10000);
    }
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// The connection the queries below use (the server the program shows its windows on).
xcb_connection_t* connection() {
    static xcb_connection_t* c = [] {
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(x)) {
            xcb_disconnect(x);
            return static_cast<xcb_connection_t*>(nullptr);
        }
        return x;
    }();
    return c;
}

xcb_window_t rootOf(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// The 32-bit items of a window's property (empty when it has none).
std::vector<uint32_t> property(xcb_connection_t* c, xcb_window_t w, const char* name) {
    std::vector<uint32_t> out;
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (r && r->format == 32) {
        const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(r));
        out.assign(v, v + xcb_get_property_value_length(r) / 4);
    }
    std::free(r);
    return out;
}

xcb_window_t windowOf(const QWidget* w) { return w ? static_cast<xcb_window_t>(w->internalWinId()) : 0; }

QWidget* widgetOf(uint32_t window) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->internalWinId() && static_cast<uint32_t>(w->internalWinId()) == window) return w;
    return nullptr;
}

int mapState(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    const int m = a ? a->map_state : -1;
    std::free(a);
    return m;
}

bool viewable(xcb_connection_t* c, xcb_window_t w) { return mapState(c, w) == XCB_MAP_STATE_VIEWABLE; }

// Shows a small window on `c` and waits (bounded) until the window manager lists it among those
// it manages; the window is destroyed again. Whether the window manager listed it.
bool windowManagerFrames(xcb_connection_t* c) {
    const xcb_window_t root = rootOf(c);
    const xcb_window_t probe = xcb_generate_id(c);
    const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 20, 20, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      s->root_visual, 0, nullptr);
    xcb_map_window(c, probe);
    xcb_flush(c);
    const auto listed = [&] {
        const std::vector<uint32_t> list = property(c, root, "_NET_CLIENT_LIST");
        return std::find(list.begin(), list.end(), probe) != list.end();
    };
    // A request to show a window that comes while the window manager still starts may go
    // unanswered: the window asks again until it is framed.
    QElapsedTimer clock, asked;
    clock.start();
    asked.start();
    bool framed = false;
    while (!(framed = listed()) && clock.elapsed() < kWaitBound) {
        if (asked.elapsed() > 500) {
            xcb_unmap_window(c, probe);
            xcb_map_window(c, probe);
            xcb_flush(c);
            asked.restart();
        }
        usleep(20000);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    clock.restart();
    while (listed() && clock.elapsed() < kWaitBound) usleep(20000);
    return framed;
}

}  // namespace

bool Session::start(QSize screen) {
    int fds[2];
    if (pipe(fds) != 0) {
        error_ = "no pipe";
        return false;
    }
    const std::string size = std::to_string(screen.width()) + "x" + std::to_string(screen.height()) + "x24";
    server_ = fork();
    if (server_ == 0) {
        ::close(fds[0]);
        execChild({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp", "-noreset"},
                  fds[1]);
    }
    ::close(fds[1]);
    if (server_ < 0) {
        ::close(fds[0]);
        error_ = "cannot start Xvfb";
        return false;
    }
    // Xvfb writes the number of the display it took once it accepts connections.
    std::string number;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < kWaitBound) {
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, 200) > 0) {
            char ch = 0;
            const ssize_t n = ::read(fds[0], &ch, 1);
            if (n <= 0 || ch == '\n') break;
            number += ch;
        } else if (exited(server_)) {
            server_ = -1;
            break;
        }
    }
    ::close(fds[0]);
    if (number.empty()) {
        error_ = "Xvfb gave no display (is the package xvfb installed?)";
        stop();
        return false;
    }
    display_ = ":" + number;
    setenv("DISPLAY", display_.c_str(), 1);

    // openbox reads the system's configuration, never the user's own.
    try {
        wmConfig_ = testsupport::makeScratchFolder("openbox").string();
    } catch (const std::exception&) {
    }
    wm_ = fork();
    if (wm_ == 0) {
        if (!wmConfig_.empty()) setenv("XDG_CONFIG_HOME", wmConfig_.c_str(), 1);
        execChild({"openbox", "--sm-disable"}, -1);
    }
    if (wm_ < 0) {
        error_ = "cannot start openbox";
        stop();
        return false;
    }
    // The window manager has taken the screen when the root window names its check window.
    xcb_connection_t* c = xcb_connect(display_.c_str(), nullptr);
    bool ready = false;
    if (!xcb_connection_has_error(c)) {
        clock.restart();
        while (!ready && clock.elapsed() < kWaitBound) {
            const std::vector<uint32_t> check = property(c, rootOf(c), "_NET_SUPPORTING_WM_CHECK");
            ready = !check.empty() && check[0] != 0 && !property(c, check[0], "_NET_SUPPORTING_WM_CHECK").empty();
            if (!ready) {
                if (exited(wm_)) {
                    wm_ = -1;
                    break;
                }
                usleep(20000);
            }
        }
    }
    // The window manager names its check window before it serves the windows that ask to be
    // shown: it is ready once it has framed a window of its own kind, shown and taken away again.
    if (ready) ready = windowManagerFrames(c);
    xcb_disconnect(c);
    if (!ready) {
        error_ = "openbox did not take the screen (is the package openbox installed?)";
        stop();
        return false;
    }
    return true;
}

void Session::stop() {
    end(wm_);
    end(server_);
    if (!wmConfig_.empty()) {
        ::rmdir((wmConfig_ + "/openbox").c_str());
        ::rmdir(wmConfig_.c_str());
        wmConfig_.clear();
    }
}

bool waitFor(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (true) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents();
        if (done()) return true;
        if (clock.elapsed() > ms) return false;
        QThread::msleep(10);
    }
}

namespace {
std::string& waitNote() {
    static std::string note;
    return note;
}
}  // namespace

const std::string& lastWaitNote() { return waitNote(); }

bool waitUntilManaged(QWidget* w, int ms) {
    waitNote() = "no window";
    if (!w) return false;
    xcb_connection_t* c = connection();
    if (!c) return false;
    // Managed: viewable, framed, listed by the window manager; then resting (the same frame at
    // three looks a little apart).
    QRect last;
    int still = 0;
    return waitFor(
        [&] {
            const xcb_window_t x = windowOf(w);
            // Not shown: the program has not shown it, or the server has not mapped it (0), or the
            // window manager holds it in a frame it has not mapped (1).
            waitNote() = "not shown (" + std::string(!x ? "no window" : w->isVisible() ? "shown" : "hidden") +
                         ", map state " + std::to_string(x ? mapState(c, x) : -1) + ")";
            if (!x || !w->isVisible() || !viewable(c, x)) return false;
            waitNote() = "no frame extents";
            if (property(c, x, "_NET_FRAME_EXTENTS").size() != 4) return false;
            waitNote() = "not in the window manager's list";
            const std::vector<uint32_t> list = property(c, rootOf(c), "_NET_CLIENT_LIST_STACKING");
            if (std::find(list.begin(), list.end(), x) == list.end()) return false;
            const QRect now = frameOf(w);
            waitNote() = "moving";
            still = now == last ? still + 1 : 0;
            last = now;
            return still >= 3;
        },
        ms);
}

QRect clientOf(const QWidget* w) {
    xcb_connection_t* c = connection();
    const xcb_window_t x = windowOf(w);
    if (!c || !x) return {};
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, x), nullptr);
    xcb_translate_coordinates_reply_t* t =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, x, rootOf(c), 0, 0), nullptr);
    QRect r;
    if (g && t) r = QRect(t->dst_x, t->dst_y, g->width, g->height);
    std::free(g);
    std::free(t);
    return r;
}

QRect frameOf(const QWidget* w) {
    const QRect client = clientOf(w);
    xcb_connection_t* c = connection();
    if (!c || client.isNull()) return client;
    const std::vector<uint32_t> e = property(c, windowOf(w), "_NET_FRAME_EXTENTS");   // left, right, top, bottom
    if (e.size() != 4) return client;
    return client.marginsAdded(QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3])));
}

std::vector<QWidget*> stacking() {
    std::vector<QWidget*> out;
    xcb_connection_t* c = connection();
    if (!c) return out;
    for (uint32_t x : property(c, rootOf(c), "_NET_CLIENT_LIST_STACKING"))
        if (QWidget* w = widgetOf(x)) out.push_back(w);
    return out;
}

bool isAbove(const QWidget* upper, const QWidget* lower) {
    const std::vector<QWidget*> s = stacking();
    const auto u = std::find(s.begin(), s.end(), upper), l = std::find(s.begin(), s.end(), lower);
    return u != s.end() && l != s.end() && u > l;
}

QWidget* activeWindow() {
    xcb_connection_t* c = connection();
    if (!c) return nullptr;
    const std::vector<uint32_t> a = property(c, rootOf(c), "_NET_ACTIVE_WINDOW");
    return a.empty() ? nullptr : widgetOf(a[0]);
}

QWidget* transientFor(const QWidget* w) {
    xcb_connection_t* c = connection();
    const xcb_window_t x = windowOf(w);
    if (!c || !x) return nullptr;
    const std::vector<uint32_t> p = property(c, x, "WM_TRANSIENT_FOR");
    return p.empty() ? nullptr : widgetOf(p[0]);
}

namespace {

bool xdotool(const QStringList& args) {
    QProcess p;
    p.start("xdotool", args);
    if (!p.waitForFinished(kWaitBound)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

}  // namespace

bool typeKeys(const QString& keys) { return xdotool({"key", "--clearmodifiers", keys}); }

bool typeText(const QString& text) { return xdotool({"type", "--clearmodifiers", "--delay", "20", text}); }

bool clickAt(const QPoint& at) {
    return xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

bool dragFromTo(const QPoint& from, const QPoint& to) {
    const QPoint mid = (from + to) / 2;
    return xdotool({"mousemove", "--sync", QString::number(from.x()), QString::number(from.y()), "mousedown", "1",
                    "sleep", "0.2", "mousemove", "--sync", QString::number(mid.x()), QString::number(mid.y()),
                    "sleep", "0.2", "mousemove", "--sync", QString::number(to.x()), QString::number(to.y()),
                    "sleep", "0.2", "mouseup", "1"});
}

}  // namespace xsession
