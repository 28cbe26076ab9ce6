// fitshared.h - the shared state of the fitting subsystem that the calculation programs,
// the run commands and the input window read or set (plain data; the fitting window owns it).
#pragma once

#include "core/arrays.h"

// -1 while the fitting window is loaded, 0 otherwise (start-up sets 0).
inline Int16 fitWindowLoaded = 0;
// Number of levels to show, store and match (0: all); the input window's load and its
// New Entry set 0, the fitting window's level options change it.
inline Int16 highestlevel = 0;
// Number of different energy levels to consider (0: all); the input window's load sets 364.
inline Int16 maxdifflevels = 364;
// -1 while observed g-factors take part in the fit.
inline Int16 gfitflag = 0;
// Accuracy of property calculations (1e-5 when the fitting window loads); the magnetic
// sums skip coefficients below propaccuracy / 10 (1e-6 when it is 0 or negative).
inline double propaccuracy = 1e-5;
// Fit error of each calculated level by state number; the run driver empties it after
// every run with fit step 0 (entry 0 only, value 0).
inline Array1<double> levelfiterrors(0, 0);

// Empties levelfiterrors to its single entry 0 = 0.
inline void clearLevelFitErrors() { levelfiterrors.redim(0, 0); }
