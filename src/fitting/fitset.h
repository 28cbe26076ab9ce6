// fitset.h - one fit as a value: which parameter rows are free, fixed or linked, the
// observed levels and g-factors with their errors, the label weights of the level matching
// and what the fit found (parameter values, their errors). The fitting window's energy and
// g-factor tables show its rows of observed levels and g-factors; the fit engines read it
// beside the CalcRun they recalculate.
#pragma once

#include <vector>

#include "core/arrays.h"
#include "fitting/fitrows.h"
#include "states/calcrun.h"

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

struct FitSet {
    // Number of levels to show, store and match (0: all); the input window's load and its
    // New Entry set 0, the fitting window's level options change it.
    Int16 highestlevel = 0;
    // Number of different energy levels to consider (0: all); the input window's load sets 364.
    Int16 maxdifflevels = 364;
    // -1 while observed g-factors take part in the fit.
    Int16 gfitflag = 0;

    // Level-matching label weights (term SL, J, irreducible representation), whether each
    // label is compared, and the weights in force (0 while a label is not compared).
    double weightSL = 30, weightJ = 100, weightIR = 150;
    Int16 checkSL = -1, checkJ = -1, checkIR = -1;
    double effweightSL = 30, effweightJ = 100, effweightIR = 150;

    // Weight of the g-factor residuals against the energy residuals, and the hand-over value
    // between the energy-table and the g-factor refresh.
    double gfitweight = 1.0;
    double gautoweight = 0.0;
    // Error method of the least-squares steps (1 at window load).
    Int16 errormethod = 1;

    // ------------------------------------------------------------ the fit parameter set
    // The crystal-field term list of the parameter table (copied from CFterms when the table is
    // built; record i describes row nFIP + i) and its length.
    Array1<ruvRecord> cftermsfit = Array1<ruvRecord>(1, kMaxCFParams);
    Int16 ncfpar = 0;

    Int16 nfitpar = 0;       // free parameters
    Int16 nfixedpar = 0;     // fixed parameters
    Int16 nfitparmax = 0;    // nPar (+ 6 in superposition-model fits)
    IArray freeParIndex;     // (0 To nPar + 6): rows of the free parameters, in row order
    IArray fixedParIndex;    // (0 To nPar + 8): rows of the fixed parameters
    Array1<parLinkRecord> parLink;  // (0 To nPar + 8), by row
    DArray fitResult;        // (0 To nPar + 6)
    // Errors of the free parameters of the last step (0 to nfitpar): fiterr1 from the error
    // estimate's normal matrix, fiterr2 from the solution's; those of the last quiet step of
    // the optimiser (0 To nfitpar).
    DArray fiterr1 = DArray(0, 0);
    DArray fiterr2 = DArray(0, 0);
    std::vector<double> quietStepErrors;
    DArray smpar = DArray(1, 6);       // superposition-model B2, t2, B4, t4, B6, t6
    DArray smparerror = DArray(1, 6);
    // Uncertainties of the correlation-crystal-field ratios c_k (1 To 6), beside ccfvalues.
    DArray ccferrors = DArray(1, 6);

    // ------------------------------------------------------------ the observed levels
    // Rows of the energy table that take part in the fit, 1 to nobsrows in table order:
    // assigned state, observed energy, its error (0 read as 1; negative: relative to the
    // reference state obsrefstate), and |calc - obs| floored at the error.
    Int16 nobsrows = 0;
    IArray obsstate = IArray(0, 0);
    IArray obsrefstate = IArray(0, 0);
    DArray obsenergy = DArray(0, 0);
    DArray obserror = DArray(0, 0);
    DArray calcobsdiff = DArray(0, 0);
    // Number of observed levels (rows whose observed energy is a number) found by the last load
    // of an energy table.
    Int16 nloadedlevels = 0;

    // The rows of the observed levels and g-factors as the fitting window's energy table
    // (Grid2) and g-factor table (gridg) show them: the texts typed or loaded, the figures the
    // last refresh wrote beside them, their colours and each row's status word. The arrays
    // above and below are read from them.
    FitRows energyRows;
    FitRows gRows;

    // Observed g-factors of the g table, 1 to nObsG in table order, with their State# texts.
    Int16 nObsG = 0;
    DArray obsg = DArray(0, 0);
    DArray obsgerror = DArray(0, 0);
    StrArray gstatetext = StrArray(0, 0);

    // Sizes the three observed-energy arrays to 0 .. n, clearing them.
    void redimObservedEnergies(long n) {
        if (n < 0) n = 0;
        obsenergy.redim(0, n);
        obserror.redim(0, n);
        calcobsdiff.redim(0, n);
    }
};
