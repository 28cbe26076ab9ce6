// runstate.h - the shared switches of a calculation run: what kind of run the
// calculation programs are asked to do. Set by the run menus, the options window and the fits.
#pragma once

#include "core/arrays.h"

// Run-type code. Units digit: 0 real crystal field, 1 complex crystal field, 5 free ion.
// Tens digit: 0 plain calculation, 1 least squares, 2/3 differential evolution,
// 5/6 the scaled least-squares step. Read by the calculation programs, never changed by them.
inline Int16 icalctype = 0;

// Run mode: 0 plain run (and the set-up run of a fit), 1 fit-matrix step, 2 eigenvector
// update, 3.. further fit steps, 999 differential-evolution set-up, 9999 recalculation.
inline Int16 fitStep = 0;

// Store additional properties: while off (0), a fit run writes no energy file. Boolean -1/0.
inline Int16 storeaddprops = 0;

// Number of largest state-vector components to print (options window); the calculation
// programs only lower it to the smallest matrix dimension they meet.
inline Int16 nLargestComponents = 6;

// Helpers on icalctype.
inline bool isFreeIonRunType() { return icalctype % 10 == 5; }
inline bool isComplexRunType() { return icalctype % 10 == 1; }
inline bool isFitRunType() { return icalctype >= 10; }
