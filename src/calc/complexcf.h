// complexcf.h - the complex-Hamiltonian calculation program: free-ion plus
// crystal-field energy levels of f^N with complex Bkq (Wybourne normalisation), block by MJ residue.
// Energies in the unit of the parameter file (cm^-1 unless "/Eunit="), unshifted in levelrecords.
#pragma once

#include <string>

#include "states/calcrun.h"
#include "calc/realcf_context.h"
#include "calc/runrequest.h"
#include "core/arrays.h"

// One run (or one fit step) with the run request of the run driver; the run
// kind comes from fitStep and icalctype. Returns true when the run completed,
// false when it failed or was cancelled (the failure was already reported and
// every file is closed).
bool complexCFmain(const RunRequest& req, CalcRun& crun);

inline constexpr int kComplexCFMajorVersion = 1;

class RunOutputs;

namespace complexcf {


// Run-local values of one call shared by the phases. `base` carries what the
// parameter-file reader and the free-ion phases of the real program share.
struct ComplexRun {
    RealCFRun base;
    bool relativeToGround = false;  // energies printed relative to the ground state
    std::string evFileFlag;         // "y" once the state-vector file is open
    Int16 fitStepCopy = 0;
    RunOutputs* outputs = nullptr;  // the run's outputs, put in place when the run completes
};

// Vector-count rule of a block of dimension n among nAll basis states:
// nlowestvec (0 = all), the store count and the output count.
Int16 lowestVectorCount(const CalcRun& crun, Int16 n, Int16 nAll, const std::string& nvectors);
Int16 storeCountOf(Int16 nlowest, Int16 n);
Int16 outputCountOf(Int16 nlowest, Int16 n);

// Block b (offset o, dimension n) of a component update, packed for hermitianEigen:
// sum over the parameter rows of parvalues(p) times its component (free-ion rows
// through the J-multiplets of the two states and the equal-MJ selector).
void assembleBlockFromComponents(const CalcRun& crun, DMatrix& H, long o, Int16 n);

// The energy zero: relativeToGround = (0.1 |En - E1| < |E1|) over the sorted list;
// eref = (E1 when relativeToGround, else 0) - eshift.
void setGroundReference(CalcRun& crun, ComplexRun& run);

// Output writers (run files 3 and 4).
void writeMultipletList(CalcRun& crun);
void writeGenStateVectors(CalcRun& crun, ComplexRun& run, long o, Int16 n, const DArray& E, const Array3<double>& V);
void writeEvBlock(CalcRun& crun, ComplexRun& run, long o, Int16 n, const DArray& E, const Array3<double>& V);
void writeCumulativeList(CalcRun& crun, ComplexRun& run);
void writeEnergyTable(CalcRun& crun, ComplexRun& run);

// Block loops: full calculation and component update. Return false when a
// callee reported a failure the user cancelled.
bool runCFBlocks(CalcRun& crun, ComplexRun& run);
bool updateFromComponents(CalcRun& crun, ComplexRun& run);

// Fit step 1: the parameter rows (initialisation when icalctype < 10, else the
// fit-iteration listing that copies parvalues back) and the per-parameter components.
bool prepareFitParameters(CalcRun& crun, ComplexRun& run);
bool buildFitComponents(CalcRun& crun, ComplexRun& run);

}  // namespace complexcf
