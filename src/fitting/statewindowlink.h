// statewindowlink.h - how the fitting window and the state properties window meet.
//
// The state window offers its services through `stateWindowHooks()`: it fills the hooks
// once when it is created (or the program's start-up does), and each hook may stay empty,
// in which case the fitting window simply skips that call. The fitting window calls them
// when a table cell names a state, when it loads, when Update SV has recomputed the state
// vectors and when one of the four mirrored options is toggled.
//
// The other way round, the state window reads what it needs of the fitting window through
// the plain functions below. They read the loaded fitting window's model; while no fitting
// window is loaded they give the window's designed values (so nothing here creates or
// loads a fitting window).
#pragma once

#include <functional>
#include <string>

struct CFfitModel;

namespace fitting {

struct StateWindowHooks {
    // Shows state n in the state window (its state selector set to n); the state window is
    // created, hidden, when it does not exist; a state outside its range is refused quietly.
    std::function<void(int state)> showState;
    // The fitting window's load: shows the state window modeless with the main window as
    // owner, at Left 30, in front.
    std::function<void()> showBeside;
    // The fitting window's "&Show Statevectors window": the state window in its normal state,
    // shown and in front; one that did not exist yet is filled from the current states first.
    std::function<void()> show;
    // Refresh of the state window from the current calculation (its own refresh command;
    // it reads fitUpdateMarker() and skips its own recomputation while that is not "0").
    std::function<void()> refresh;
    // The state window, when it shows, raised in front of the fitting window where it stands;
    // the focus stays where it is.
    std::function<void()> raiseOverFit;
    // One-way copies of the fitting window's options into the state window's items
    // "Additional Properties", "Adjacent Zeeman term", "&Low-lying States", "&All States".
    std::function<void(bool checked)> setStoreAddProperties;
    std::function<void(bool checked)> setAdjacentZeeman;
    std::function<void(bool checked)> setLowLyingStates;
    std::function<void(bool checked)> setAllStates;
};

// The hooks the state window has registered (all empty until it does).
StateWindowHooks& stateWindowHooks();

// The model of the loaded fitting window, or nullptr. The fitting window registers its
// model when it is created and takes it back when it is unloaded.
CFfitModel* loadedFitModel();
void setLoadedFitModel(CFfitModel* model);

// ---------------------------------------------------------------- read by the state window
// The state-vector update marker, the Tag of "Update SV": "1" while the fitting window
// recomputes state vectors and refreshes the state window, "0" after; "" before the first
// update and while no fitting window is loaded.
std::string fitUpdateMarker();
// The caption of the title label Label1: "Fit for " and the ion and host once a fit has
// been set up; "Free-ion and CF Parameters:" while no fitting window is loaded.
std::string fitTitleLabel();
// The check mark of "&Store additional properties" (unticked while no window is loaded).
bool fitStoreAddProperties();
// The file name of the fitting window's file dialog: the last file chosen in its open and
// save dialogs ("" when none was chosen or no window is loaded).
std::string fitDialogFileName();

// ---------------------------------------------------------------- used by the fitting window
// Each calls its hook when one is registered.
void stateWindowShowState(int state);
void stateWindowShowBeside();
void stateWindowShow();
void stateWindowRefresh();
void stateWindowRaiseOverFit();
void mirrorStoreAddProperties(bool checked);
void mirrorAdjacentZeeman(bool checked);
void mirrorLowLyingStates(bool checked);
void mirrorAllStates(bool checked);

}  // namespace fitting
