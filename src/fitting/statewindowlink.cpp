// statewindowlink.cpp - the meeting point of the fitting window and the state window.
#include "fitting/statewindowlink.h"

#include "fitting/fittable.h"

namespace fitting {

namespace {

// The link between two windows of the one interface thread; not run data.
struct Link {
    // Filled in place through the reference that stateWindowHooks() returns; a hook replaced later
    // takes effect at the next call, because each wrapper below looks it up anew.
    StateWindowHooks hooks;
    // Not owned: nothing here deletes it. The readers below dereference any non-null value, so it
    // has to be set back to nullptr before the model is destroyed.
    CFfitModel* fitModel = nullptr;
};
Link& link() {
    // Built on the first call, so hooks or a model can be registered during start-up whatever the
    // order in which other static objects are constructed.
    static Link l;
    return l;
}

template <class F, class... A>
void callIfSet(const F& f, A... a) {
    // Calling an empty std::function throws std::bad_function_call; this test is what turns an
    // unregistered hook into a skipped call.
    if (f) f(a...);
}

}  // namespace

StateWindowHooks& stateWindowHooks() { return link().hooks; }

CFfitModel* loadedFitModel() { return link().fitModel; }
void setLoadedFitModel(CFfitModel* model) { link().fitModel = model; }

std::string fitUpdateMarker() {
    const CFfitModel* m = loadedFitModel();
    return m ? m->cmdupdatesv.tag : std::string();
}

std::string fitTitleLabel() {
    const CFfitModel* m = loadedFitModel();
    return m ? m->label1 : std::string("Free-ion and CF Parameters:");
}

bool fitStoreAddProperties() {
    const CFfitModel* m = loadedFitModel();
    return m && m->mnustoreaddproperties.checked;
}

std::string fitDialogFileName() {
    const CFfitModel* m = loadedFitModel();
    return m ? m->dlgFileName : std::string();
}

void stateWindowShowState(int state) { callIfSet(link().hooks.showState, state); }
void stateWindowShowBeside() { callIfSet(link().hooks.showBeside); }
void stateWindowShow() { callIfSet(link().hooks.show); }
void stateWindowRefresh() { callIfSet(link().hooks.refresh); }
void stateWindowRaiseOverFit() { callIfSet(link().hooks.raiseOverFit); }
void mirrorStoreAddProperties(bool checked) { callIfSet(link().hooks.setStoreAddProperties, checked); }
void mirrorAdjacentZeeman(bool checked) { callIfSet(link().hooks.setAdjacentZeeman, checked); }
void mirrorLowLyingStates(bool checked) { callIfSet(link().hooks.setLowLyingStates, checked); }
void mirrorAllStates(bool checked) { callIfSet(link().hooks.setAllStates, checked); }

}  // namespace fitting
