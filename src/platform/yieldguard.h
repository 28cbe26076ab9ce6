// yieldguard.h - a long run that lets the message loop in while it works (it yields) holds a
// YieldingRun for the time of each yield: the one way to let the events in is the guard's own
// letEventsIn, so nothing processes events without holding it. While a guard lives, the
// commands of every window that would start a calculation or a fit step, or unload a window
// the run works in, ask first and are refused with the run's message; and while it lets the
// events in, the user's input reaches only the run's Stop and what only shows (scrolling,
// resizing, help), never a window's state.
#pragma once

#include <functional>
#include <optional>
#include <string>

class QObject;

namespace platform {

// Registers a yielding run for its lifetime (the yields do not nest; the innermost counts).
class YieldingRun {
public:
    // `bringForward` puts the run's window in front after a refusal, where its Stop is.
    YieldingRun(std::string message, std::string title, std::function<void()> bringForward = {});
    ~YieldingRun();
    YieldingRun(const YieldingRun&) = delete;
    YieldingRun& operator=(const YieldingRun&) = delete;

    // Processes the pending events once, the user's input held back from every widget but
    // `stop` (the run's Stop: a button, or an action of a menu bar), the scroll bars, the frames
    // of the windows and help. The Stop names the run's window: a command refused meanwhile
    // brings that window forward after its box, where the run gave no way of its own. Defined
    // by the window layer (platform/qt/yieldevents.cpp).
    void letEventsIn(const QObject& stop) const;

private:
    std::string previous_, previousTitle_;
    std::function<void()> previousForward_;
};

// What a widget that takes input is, said once where its window makes it: a setting (held for
// the next command while a command runs), a command (asks the gate), a view (only shows: it
// writes nothing of the session while a run yields) or a stop (of the running command). The
// yield's input filter lets the user's input through to views only (and to the Stop the
// running command names), never by a widget's Qt type.
enum class WidgetRole { Setting, Command, View, Stop };
void declareRole(QObject* widget, WidgetRole role);
// The widget's own declaration, if it made one.
std::optional<WidgetRole> declaredRole(const QObject* widget);
// The role the filter judges `widget` by: its own declaration or that of the nearest widget
// around it in its window; the scroll bars a scroll area makes for itself (a grid's, a text
// box's) scroll that area only and are views.
std::optional<WidgetRole> roleOf(const QObject* widget);

// What a run calls in each of its yields: it gets the yielding run it is called in, and lets
// the events in through it only.
using YieldHook = std::function<void(const YieldingRun&)>;

namespace detail {
// What brings the window of the run that yields now forward (empty: nothing); the window layer
// sets it to the window of the run's Stop while the events are in.
std::function<void()>& yieldingRunForward();
}  // namespace detail

// The message of the run that yields now, "" when none does.
const std::string& yieldingRunMessage();
// True, after showing that message in a warning box with the run's title (and putting the
// run's window in front), while a run yields.
bool refusedWhileYielding();

}  // namespace platform
