// fitengines.h - one linearised least-squares step on the results of the last calculation,
// with its eigenvectors held fixed: for free-ion plus real crystal-field parameters, for
// free-ion parameters alone, for free-ion plus complex crystal-field parameters (new values),
// and the scaled step on energies and g-factors (changes times the scaling factor), for
// parameter rows or the six superposition-model parameters.
//
// Every step is a transaction: it computes the new values, their errors and the level fit
// errors aside and writes them into parvalues, parerrors, smpar, fiterr1/2, fitResult and
// levelfiterrors only when the whole step succeeded. A singular normal matrix, a non-positive
// variance, or Abort at a critical correlation (with iprint 0: a critical correlation alone)
// changes nothing; the Log Book and the status bar say why and the outcome tells the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fitting/fitset.h"
#include "states/calcrun.h"
#include "core/arrays.h"
#include "core/matrix.h"
#include "fitting/fittable.h"

namespace supmodel {
struct LigandSet;
}
struct BlockPairs;

namespace fitting {

enum class StepStatus { Done, Singular, Aborted, NoFreeParameters, WrongCode };

struct StepOutcome {
    StepStatus status = StepStatus::Done;
    std::string reason;  // empty when Done
    bool ok() const { return status == StepStatus::Done; }
};

// The plain least-squares steps (new values). iprint 1 writes the correlation report.
StepOutcome fitrealcf(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 iprint);
StepOutcome fitfreeion(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 iprint);
StepOutcome fitcomplexcf(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 iprint);

// The scaled step. icffit >= 10: a full step (units digit the calculation kind); below 10
// only the g-factor deviation and the level fit errors (the fit-error estimate alone).
// nSMtype 1 fits the superposition-model parameters smpar. The g-factor derivatives
// recalculate through w.runCalculation at fit step 9999 and compute the g values through
// `gvalues` (empty: the calculated states' own g values are used as they stand).
// `ligands` (the superposition model's ligand set) is needed for nSMtype 1 only.
StepOutcome SDMfitSM(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 icffit, Int16 nSMtype = 0,
                     const std::function<void()>& gvalues = {}, const supmodel::LigandSet* ligands = nullptr);

// ---------------------------------------------------------------- pieces (also for tests)
// The derivatives d(p), p = 1..nPar, of the energy of the state in eigenvector column v by
// every parameter row at fixed eigenvectors, for kind 0 (real), 1 (complex) or 5 (free ion):
// outer coefficients above t1, pairs (real and free ion) above t2. Free-ion rows couple only
// equal MJ (slot 1 of cfMatElem); in a free-ion run crystal-field rows are left out.
void stateDerivatives(CalcRun& crun, int kind, int v, double t1, double t2, std::vector<double>& d);

// The same derivatives from a sparse index of the operators, built once per step: only the
// pairs of basis states that an operator couples (free-ion rows equal J and MJ, a
// crystal-field row of order q MJ differences of q), with exact sums. Blocks above
// `maxIndexedBlock` states are summed densely (the index would outgrow the matrices).
// The pairs are those the recalculations found in cfMatElem (one list shared by both) while it
// had no write access since (its write count); otherwise the index scans them itself and keeps
// them for the next index as long as the array and the blocks are the same: the steps of a fit
// share one scan.
class DerivativeIndex {
public:
    DerivativeIndex(CalcRun& crun, int kind, int maxIndexedBlock = 1200);
    void derivatives(CalcRun& crun, int v, std::vector<double>& d) const;
    // The derivatives of the states in columns vs[k] into ds[k], each exactly as derivatives()
    // gives it: real states of one indexed block are summed several at a time, every row's sum
    // of each state in the order of its pairs.
    void derivativesOf(CalcRun& crun, const std::vector<int>& vs, std::vector<std::vector<double>>& ds) const;

    struct FiPair {
        int i, j;
        double mask;
        const double* f;  // fiMatElem(1.., multiplet of i, multiplet of j)
    };
    // A pair of a crystal-field row as the sums of several states read it (lists by row, made
    // from a block's pairs while they are summed): the basis states (j >= i) less the first
    // state of their block, and the row's slot.
    struct CfEntry {
        std::uint16_t i, j;
        Single m;
        // The pair's weight: both triangles hold the operators, so twice the slot off the diagonal.
        double v() const { return (i == j ? 1.0 : 2.0) * static_cast<double>(m); }
    };
    static_assert(sizeof(CfEntry) == 8);
    // Blocks of more states than the entries count are summed densely.
    static constexpr int kMaxEntryBlock = 65536;
    struct Pattern;  // the pairs of the blocks found in cfMatElem, and what they were found from

private:
    // The pattern of the current cfMatElem and blocks: the kept one when it still holds.
    static std::shared_ptr<const Pattern> patternNow(CalcRun& crun, int nb, int ncf, int maxIndexedBlock);
    struct Block {
        int lo = 0, hi = -1;
        bool dense = false;
        std::vector<FiPair> fi;
        const BlockPairs* cf = nullptr;  // the coupled pairs (slot s: parameter nFIP + s); null when dense
    };
    static constexpr int kLanes = 8;  // states summed together
    // Row s of the block's lists: entries[start[s]] .. entries[start[s + 1] - 1], s < nRows.
    void realDerivatives(CalcRun& crun, const Block& blk, const CfEntry* entries, const std::size_t* start, std::size_t nRows, const int* vs,
                         int count, std::vector<double>* const* ds) const;
    int kind_;
    std::shared_ptr<const Pattern> pattern_;
    std::vector<Block> blocks_;
    std::vector<int> blockOf_;  // by basis index
    std::vector<int> imag_;     // by parameter row
};

// Drops the pattern the run keeps for its next DerivativeIndex: the next one takes the pairs
// the recalculations keep, or scans cfMatElem afresh.
void forgetDerivativeIndexPattern(CalcRun& crun);

// The chain of the superposition model: for every crystal-field row p linked to the model (a
// row whose option is -1 in a superposition-model fit), its rank k and the derivatives of its
// value by the intrinsic parameter (smpar(k - 1)) and by the exponent (smpar(k)) at smpar.
// False with `error` when the ligand set cannot be summed.
struct SmLink {
    int p = 0;
    int k = 0;
    double value = 0, dB = 0, dt = 0;
};
bool smChain(FitSet& fset, const CalcRun& crun, const supmodel::LigandSet& ligands, std::vector<SmLink>& links, std::string* error = nullptr);

// The crystal-field rows linked to the superposition model take its values at smpar (in
// parvalues), so that a calculation runs on the parameter set the model gives. False (nothing
// written) when the ligand set cannot be summed.
bool smValuesIntoCrystalField(FitSet& fset, CalcRun& crun, const supmodel::LigandSet& ligands, std::string* error = nullptr);

// The inverse of a normal matrix with its relative pivot test (core/matrix.h).
using ::invertNormalMatrix;

// The weight scales (solution, error estimate) of an energy row by the error method.
void energyWeights(int errormethod, double obserr, double calcdiff, double& wA, double& wB);

// The scaling factor of the scaled step from its menu Tag (not positive or not a number: 1).
double scaleFactorOfTag(const std::string& tag);

// The perturbed value of a free parameter for the g-factor derivatives.
double perturbedValue(double v);

// Row text of the correlation report: one blank before a coefficient below -0.0005, two
// otherwise, the coefficient in "#0.000".
std::string correlationEntry(double rho);

}  // namespace fitting
