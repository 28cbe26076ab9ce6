// yieldguard.cpp - the yielding run and the refusal of commands during its yields.
#include "platform/yieldguard.h"

#include <utility>

#include "platform/prompt.h"

namespace platform {

namespace {
std::string& current() {
    static std::string message;
    return message;
}
std::string& currentTitle() {
    static std::string title;
    return title;
}
}  // namespace

YieldingRun::YieldingRun(std::string message, std::string title)
    : previous_(std::exchange(current(), std::move(message))),
      previousTitle_(std::exchange(currentTitle(), std::move(title))) {}

YieldingRun::~YieldingRun() {
    current() = std::move(previous_);
    currentTitle() = std::move(previousTitle_);
}

const std::string& yieldingRunMessage() { return current(); }

bool refusedWhileYielding() {
    if (current().empty()) return false;
    msgBox(current(), Buttons::OK, Icon::Exclamation, currentTitle());
    return true;
}

}  // namespace platform
