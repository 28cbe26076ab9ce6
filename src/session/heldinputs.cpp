// heldinputs.cpp - the windows' settings, held until a command takes them.
#include "session/heldinputs.h"

#include <utility>
#include <vector>

#include "calc/rundriver.h"
#include "platform/yieldguard.h"
#include "session/session.h"

namespace {

HeldSettings& held() {
    static HeldSettings settings;
    return settings;
}

int& commandsRunning() {
    static int n = 0;
    return n;
}

// One setting into a run: its inputs, and the run's component counts when the setting gives
// the component count (kNotGiven stands in for it while the setting is made).
constexpr int kNotGiven = -1;
void settleInto(CalcRun& run, const std::function<void(RunInputs&)>& setting) {
    const int count = run.inputs.componentCount;
    run.inputs.componentCount = kNotGiven;
    setting(run.inputs);
    if (run.inputs.componentCount == kNotGiven) run.inputs.componentCount = count;
    else if (run.inputs.componentCount > 0) rundriver::applyComponentCount(run, run.inputs.componentCount);
}

}  // namespace

void holdInput(std::function<void(RunInputs&)> setting) {
    if (!setting) return;
    // Inside an admitted command that does not yield, the setting is the command's own work on
    // its run; it is held as well behind what a yield held before it, so that the next command
    // takes the settings in the order they were made.
    if (commandsRunning() > 0 && platform::yieldingRunMessage().empty()) {
        settleInto(calcRun(), setting);
        if (held().empty()) return;
    }
    held().push_back(std::move(setting));
}

namespace {
std::vector<std::function<void()>>& heldSettings() {
    static std::vector<std::function<void()>> settings;
    return settings;
}
}  // namespace

void holdSetting(std::function<void()> setting) {
    if (!setting) return;
    if (platform::yieldingRunMessage().empty() && heldSettings().empty()) {
        setting();
        return;
    }
    heldSettings().push_back(std::move(setting));
}

std::size_t heldSettingCount() { return heldSettings().size(); }

HeldSessionSettings takeHeldSettingsAside() {
    HeldSessionSettings aside;
    aside.swap(heldSettings());
    return aside;
}

void putHeldSettingsBack(HeldSessionSettings settings) { heldSettings() = std::move(settings); }

RunInputs heldInputs() {
    RunInputs in = calcRun().inputs;
    for (const auto& s : held()) s(in);
    return in;
}

std::size_t heldInputCount() { return held().size(); }

HeldSettings takeHeldInputsAside() {
    HeldSettings aside;
    aside.swap(held());
    return aside;
}

void putHeldInputsBack(HeldSettings settings) { held() = std::move(settings); }

AdmittedCommand::AdmittedCommand() {
    if (commandsRunning()++ > 0) return;
    // Taken first out of the list, so that a setting made while they are settled is held.
    const HeldSettings taken = takeHeldInputsAside();
    for (const auto& s : taken) settleInto(calcRun(), s);
    std::vector<std::function<void()>> made;
    made.swap(heldSettings());
    for (const auto& s : made) s();
}

AdmittedCommand::~AdmittedCommand() { --commandsRunning(); }
