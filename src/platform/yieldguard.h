// yieldguard.h - a long run that lets the message loop in while it works (it yields) names
// itself here for the time of each yield; the commands of other windows that would start a
// calculation or a fit step, or unload a window the run works in, ask first and are refused
// with the run's message.
#pragma once

#include <functional>
#include <string>

namespace platform {

// Registers a yielding run for its lifetime (the yields do not nest; the innermost counts).
class YieldingRun {
public:
    // `bringForward` puts the run's window in front after a refusal, where its Stop is.
    YieldingRun(std::string message, std::string title, std::function<void()> bringForward = {});
    ~YieldingRun();
    YieldingRun(const YieldingRun&) = delete;
    YieldingRun& operator=(const YieldingRun&) = delete;

private:
    std::string previous_, previousTitle_;
    std::function<void()> previousForward_;
};

// The message of the run that yields now, "" when none does.
const std::string& yieldingRunMessage();
// True, after showing that message in a warning box with the run's title (and putting the
// run's window in front), while a run yields.
bool refusedWhileYielding();

}  // namespace platform
