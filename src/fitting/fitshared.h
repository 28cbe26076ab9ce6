// fitshared.h - the fitting window's switches that the run commands, the input window and the
// state window read or set; the fit itself is a FitSet (fitting/fitset.h).
#pragma once

#include <functional>

#include "core/arrays.h"
#include "fitting/fitset.h"
#include "states/states_shared.h"

// -1 while the fitting window is loaded, 0 otherwise (start-up sets 0).
inline Int16 fitWindowLoaded = 0;
// ---------------------------------------------------------------- fitting window switches
// 0 while a procedure fills the fitting window's (or the state window's) tables in bulk:
// the tables' cell events then do nothing; -1 otherwise.
inline Int16 gridEventsOn = -1;

// Print switch of the fitting window's Log Book output (1 at window load).
inline Int16 textPrintEnabled = 1;
