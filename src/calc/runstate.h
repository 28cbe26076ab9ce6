// runstate.h - what kind of run the calculation programs are asked to do (members
// icalctype, fitStep, storeaddprops, nLargestComponents of CalcRun), and helpers on it.
#pragma once

#include "states/calcrun.h"

// Helpers on icalctype.
inline bool isFreeIonRunType(CalcRun& crun) { return crun.icalctype % 10 == 5; }
inline bool isComplexRunType(CalcRun& crun) { return crun.icalctype % 10 == 1; }
inline bool isFitRunType(CalcRun& crun) { return crun.icalctype >= 10; }
