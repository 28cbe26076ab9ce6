// runinputs.h - what a command takes from the windows for its calculations, as one value: the
// parameter file, the shell and the component count of the options window, the correlation
// and point-group choices of the input window, the store switch and the property accuracy of
// the fitting window, the levels and the g-factor switch of the fit set. A window keeps its own
// settings (session/heldinputs.h); a command takes them once, when it starts, and its
// calculations and fit passes read what it took, never the windows.
#pragma once

#include <string>

#include "core/arrays.h"
#include "input/model/ptgroups.h"

struct RunInputs {
    // The parameter file to run (the input window's, or the one chosen in the open dialog).
    std::string parfile;
    // "Use Actual Shell" of the options window.
    bool actualShell = false;
    // Largest components to print (options window, 1 to 20; 0: as the run holds them).
    int componentCount = 0;

    // The correlation crystal field (16-bit switches, -1 on): at most one of the three is -1;
    // useCCF is -1 when one of them is. A calculation that reads a parameter file sets them as
    // the file asks, and its fit passes keep them.
    Int16 useSCCF = 0;
    Int16 useLCCF = 0;
    Int16 useOCCF = 0;
    Int16 useCCF = 0;

    // The selected point-group record; ptGroupNo 0 when no group is selected. A calculation
    // that reads a "/ptgroup=" option sets it as the file asks.
    input::ptGroupRecord curPtGroup;

    // Store additional properties: while off (0), a fit run writes no energy file. Boolean -1/0.
    Int16 storeaddprops = 0;

    // Accuracy of property calculations (1e-5 when the fitting window loads); the magnetic
    // sums skip coefficients below propaccuracy / 10 (1e-6 when it is 0 or negative).
    double propaccuracy = 1e-5;

    // The levels to keep and store (0: all) and whether observed g-factors take part in the
    // fit (-1), as the fit set held them.
    Int16 highestlevel = 0;
    Int16 gfitflag = 0;
};
