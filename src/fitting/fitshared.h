// fitshared.h - the shared state of the fitting subsystem that the calculation programs,
// the run commands and the input window read or set (plain data; the fitting window owns it).
#pragma once

#include <functional>

#include "core/arrays.h"
#include "states/states_shared.h"

// -1 while the fitting window is loaded, 0 otherwise (start-up sets 0).
inline Int16 fitWindowLoaded = 0;
// Number of levels to show, store and match (0: all); the input window's load and its
// New Entry set 0, the fitting window's level options change it.
inline Int16 highestlevel = 0;
// Number of different energy levels to consider (0: all); the input window's load sets 364.
inline Int16 maxdifflevels = 364;
// -1 while observed g-factors take part in the fit.
inline Int16 gfitflag = 0;

// ---------------------------------------------------------------- fitting window switches
// 0 while a procedure fills the fitting window's (or the state window's) tables in bulk:
// the tables' cell events then do nothing; -1 otherwise.
inline Int16 gridEventsOn = -1;

// Level-matching label weights (term SL, J, irreducible representation), whether each
// label is compared, and the weights in force (0 while a label is not compared).
inline double weightSL = 30, weightJ = 100, weightIR = 150;
inline Int16 checkSL = -1, checkJ = -1, checkIR = -1;
inline double effweightSL = 30, effweightJ = 100, effweightIR = 150;

// Weight of the g-factor residuals against the energy residuals, and the hand-over value
// between the energy-table and the g-factor refresh.
inline double gfitweight = 1.0;
inline double gautoweight = 0.0;
// Error method of the least-squares steps (1 at window load).
inline Int16 errormethod = 1;
// Print switch of the fitting window's Log Book output (1 at window load).
inline Int16 textPrintEnabled = 1;

// ---------------------------------------------------------------- the fit parameter set
// How one parameter row maps onto the fit: ilink -1 for a linked row; factor 1 free,
// 0 fixed, the ratio to the master for a linked row; ifitpar the position in
// freeParIndex (free), in fixedParIndex (fixed) or the master's row (linked).
// hasMaster is false where the build set neither ifitpar nor factor ("empty").
struct parLinkRecord {
    Int16 ilink = 0;
    double factor = 0.0;
    Int16 ifitpar = 0;
    bool hasMaster = false;
};

// The crystal-field term list of the parameter table (copied from CFterms when the table is
// built; record i describes row nFIP + i) and its length.
inline Array1<ruvRecord> cftermsfit(1, kMaxCFParams);
inline Int16 ncfpar = 0;

inline Int16 nfitpar = 0;       // free parameters
inline Int16 nfixedpar = 0;     // fixed parameters
inline Int16 nfitparmax = 0;    // nPar (+ 6 in superposition-model fits)
inline IArray freeParIndex;     // (0 To nPar + 6): rows of the free parameters, in row order
inline IArray fixedParIndex;    // (0 To nPar + 8): rows of the fixed parameters
inline Array1<parLinkRecord> parLink;  // (0 To nPar + 8), by row
inline DArray fitResult;        // (0 To nPar + 6)
inline DArray smpar(1, 6);      // superposition-model B2, t2, B4, t4, B6, t6
inline DArray smparerror(1, 6);

// ---------------------------------------------------------------- the observed levels
// Rows of the energy table that take part in the fit, 1 to nobsrows in table order:
// assigned state, observed energy, its error (0 read as 1; negative: relative to the
// reference state obsrefstate), and |calc - obs| floored at the error.
inline Int16 nobsrows = 0;
inline IArray obsstate(0, 0);
inline IArray obsrefstate(0, 0);
inline DArray obsenergy(0, 0);
inline DArray obserror(0, 0);
inline DArray calcobsdiff(0, 0);

// Observed g-factors of the g table, 1 to nObsG in table order, with their State# texts.
inline Int16 nObsG = 0;
inline DArray obsg(0, 0);
inline DArray obsgerror(0, 0);
inline StrArray gstatetext(0, 0);

// Sizes the three observed-energy arrays to 0 .. n, clearing them.
inline void redimObservedEnergies(long n) {
    if (n < 0) n = 0;
    obsenergy.redim(0, n);
    obserror.redim(0, n);
    calcobsdiff.redim(0, n);
}
