// exportplan.h - what "Export parameters to Input Window" puts into the input window, worked
// out from the fitting window's parameter table and the fitted set's options (plain data, so
// that the window only has to write it).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "fitting/fittable.h"

namespace fitting {

struct ExportPlan {
    int eunit = 1;                           // 1 cm-1, 2 meV, 3 K, 4 mRy (other: unchanged)
    bool t2primeFirst = false;               // the T2' state of the fitted set (first pass)
    std::vector<std::string> major;          // freeionpar(0..nmajorFIP-1)
    int minorRows = 0;                       // minor table rows (nminorFIP + 1)
    std::map<int, std::string> minorValues;  // row v -> cell (v, 2)
    std::string t2Name;                      // "T2' " or "T2 "
    bool t2prime = false;
    int ptGroupIndex = -1;                   // ptgpCombo entry
    bool ccf = false;
    std::string sccfText;
    int ccftype = 0;
    bool complex = false;
    int cfRows = 1;                          // crystal-field table rows (header included)
    std::map<std::pair<int, int>, std::string> cfCells;  // (row, column) -> text
    // The superposition-model window's intrinsic-parameter table: (k / 2, 1) Bk, (k / 2, 2) tk;
    // empty when the superposition-model rows are not in the fit.
    std::map<std::pair<int, int>, std::string> smCells;
};

// The uncertainty text of an "Error" cell: "(" error ")" or "" (empty, not a number, 0).
std::string exportUncertainty(const std::string& errorCell);
// k and q of a crystal-field row name ("B43", "ReB43", "ImB43", "B40cubic").
bool rankAndComponent(const std::string& name, int& k, int& q);

// Builds the plan from Grid1 and the shared state of the last calculation (ieunit, iT2prime,
// nmajorFIP, nminorFIP, nFIP, cftermsfit/ncfpar, iccf, iccftype, ccfvalues, icalctype, the
// site group). Sets ncfterms and the records of CFterms as the export does. `smShown`: the
// check mark of "Set &Superposition Model parameters" (the model rows go to smCells).
ExportPlan buildExportPlan(FitSet& fset, CalcRun& crun, const FitTable& grid1, bool useCCF, bool smShown = false);

}  // namespace fitting
