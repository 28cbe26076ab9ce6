// yieldguard.cpp - the yielding run and the refusal of commands during its yields.
#include "platform/yieldguard.h"

#include <utility>

#include "platform/prompt.h"

namespace platform {

namespace {
// Holds the refusal message, title and bring-forward callback of the innermost yielding run in
// three function-local statics. YieldingRun's constructor exchanges its own values in and keeps
// the former ones as members; the destructor moves them back, so guards must end in the reverse
// order of their start. refusedWhileYielding reads this shared state, and an empty message counts
// as no run yielding.
std::string& current() {
    static std::string message;
    return message;
}
std::string& currentTitle() {
    static std::string title;
    return title;
}
std::function<void()>& currentForward() {
    static std::function<void()> forward;
    return forward;
}
}  // namespace

YieldingRun::YieldingRun(std::string message, std::string title, std::function<void()> bringForward)
    : previous_(std::exchange(current(), std::move(message))),
      previousTitle_(std::exchange(currentTitle(), std::move(title))),
      previousForward_(std::exchange(currentForward(), std::move(bringForward))) {}

YieldingRun::~YieldingRun() {
    current() = std::move(previous_);
    currentTitle() = std::move(previousTitle_);
    currentForward() = std::move(previousForward_);
}

namespace detail {
std::function<void()>& yieldingRunForward() { return currentForward(); }
}  // namespace detail

const std::string& yieldingRunMessage() { return current(); }

bool refusedWhileYielding() {
    if (current().empty()) return false;
    msgBox(current(), Buttons::OK, Icon::Exclamation, currentTitle());
    // The local copy keeps the callable alive even if the slot is reassigned during the call.
    if (const std::function<void()> forward = currentForward()) forward();
    return true;
}

}  // namespace platform
