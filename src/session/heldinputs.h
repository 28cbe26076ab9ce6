// heldinputs.h - the windows' own settings for the runs to come. A window that changes one
// (the input window's correlation and point-group choices, the fitting window's store switch
// and accuracy, the options window's component count, the Wannier90 import's group) holds it
// here; it reaches the session's run only when the next command the gate admits takes it, so a
// run that yields never sees a setting changed while it works. Code a command runs itself (a
// window's load inside a command) sets the command's own run at once.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "states/runinputs.h"

// A window's setting: `setting` changes what the next command takes.
void holdInput(std::function<void(RunInputs&)> setting);

// What the windows hold: the inputs of the session's run with every setting held since.
RunInputs heldInputs();

// Settings held and not yet taken.
std::size_t heldInputCount();

// The settings held now, taken aside (none is held after), and put back in their place: for
// whoever keeps them aside for a while (a test's guard).
using HeldSettings = std::vector<std::function<void(RunInputs&)>>;
HeldSettings takeHeldInputsAside();
void putHeldInputsBack(HeldSettings settings);

// A window's setting of a value of the session a command reads while it runs (the fit set's
// levels, the Log Book's switch, the state window's switch of additional properties): made at
// once, unless a run yields; then it is held, and made when the next command the gate admits
// starts, so that the running command works to its end on the settings it started with.
void holdSetting(std::function<void()> setting);

// Settings of the session held and not yet made.
std::size_t heldSettingCount();

// The settings of the session held now, taken aside (none is held after), and put back in their
// place: for whoever keeps them aside for a while (a test's guard).
using HeldSessionSettings = std::vector<std::function<void()>>;
HeldSessionSettings takeHeldSettingsAside();
void putHeldSettingsBack(HeldSessionSettings settings);

// For the gate: a command the gate admitted, for its lifetime. The outermost takes the
// settings held into the session's run; while one runs and no run yields, a setting is the
// command's own and goes into the run at once.
class AdmittedCommand {
public:
    AdmittedCommand();
    ~AdmittedCommand();
    AdmittedCommand(const AdmittedCommand&) = delete;
    AdmittedCommand& operator=(const AdmittedCommand&) = delete;
};
