// realcf_fitstep.h - the fit steps: per-parameter Hamiltonian components (step 1) and the
// fast recalculation of all states from the components and parvalues (steps 2 and above).
#pragma once

#include <memory>

#include "states/calcrun.h"
#include "calc/realcf_context.h"

// Fit step 1: cfMatElem components of every crystal-field row in the full |J MJ> basis and
// the free-ion rows of fiMatElem moved to zero barycentre (from what the set-up run left).
void fitStepMatrices(CalcRun& crun, RealCFRun& run);
// Fit steps 2 and above: H = sum of components times parvalues, block by block.
void fastRecalculation(CalcRun& crun, RealCFRun& run);
// The fit-iteration parameter refresh (initialisation below icalctype 10, refresh from 10 on).
void refreshFitParameters(CalcRun& crun, RealCFRun& run);

// What the fit steps kept instead of building or solving again (for tests and benchmarks):
// component builds and reuses of fit step 1, block solves and reuses of the recalculations,
// blocks whose stored states were taken again, and sorted lists taken again.
struct FitStepReuse {
    long componentBuilds = 0, componentReuses = 0, blockSolves = 0, blockReuses = 0;
    long storeReuses = 0, sortReuses = 0;
};
const FitStepReuse& fitStepReuseCounts(CalcRun& crun);
struct BlockPairs;
// The coupled pairs of states o+1..o+n over `rows` crystal-field slots that the run's
// recalculations keep, when they were found in cfMatElem as it is now (else null).
std::shared_ptr<const BlockPairs> keptBlockPairs(const CalcRun& crun, int o, int n, int rows);
// Drops the run's kept components record and block solutions: its next steps build and solve
// afresh (the counts stay).
void forgetFitStepResults(CalcRun& crun);
