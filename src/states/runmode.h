// runmode.h - the mode of a run (its fit step and its run-type code, calcrun.h) as one value,
// and the named changes of it: a plain calculation, the start of a fit of a kind, the fit
// steps, the way back to the plain calculation. The codes stay the run's own; every writer of
// a mode goes through one of the transitions below, and one guard puts a mode back.
#pragma once

#include "core/arrays.h"
#include "core/kept.h"
#include "states/calcrun.h"

// The kinds of fit: the tens digit of the run-type code.
enum class FitKind : Int16 {
    LeastSquares = 10,   // least squares of the parameters
    Evolution = 20,      // differential evolution of the free-ion and crystal-field parameters
    EvolutionSM = 30,    // differential evolution of the superposition-model parameters
    Scaled = 50,         // the scaled least-squares step of the free-ion and crystal-field parameters
    ScaledSM = 60,       // the scaled least-squares step of the superposition-model parameters
};

// Fit steps with a meaning of their own (the others count the steps of a fit from 3 on).
namespace fitsteps {
inline constexpr Int16 Plain = 0;            // a plain run, or the set-up run of a fit
inline constexpr Int16 FitMatrix = 1;        // the next calculation builds the fit matrices
inline constexpr Int16 StatesUpdated = 2;    // eigenvector update of the fit matrices
inline constexpr Int16 FirstStep = 3;        // the first step after the update
inline constexpr Int16 EvolutionSetUp = 999;
inline constexpr Int16 Recalculation = 9999;
}  // namespace fitsteps

struct RunMode {
    Int16 fitStep = 0;
    Int16 icalctype = 0;

    bool operator==(const RunMode&) const = default;
    static RunMode of(const CalcRun& crun) { return {crun.fitStep, crun.icalctype}; }
    // The Hamiltonian's kind: the units digit (0 real, 1 complex, 5 free ion).
    int units() const { return icalctype % 10; }
    bool plainCode() const { return icalctype < 10; }
};

namespace runmode {

// A plain calculation of kind `units` (0 real, 1 complex, 5 free ion).
inline RunMode plain(int units) { return {fitsteps::Plain, static_cast<Int16>(units)}; }
// The set-up run of a fit of kind `k` on a Hamiltonian of kind `units`.
inline RunMode fitSetUp(int units, FitKind k) {
    return {fitsteps::Plain, static_cast<Int16>(units + static_cast<Int16>(k))};
}
// The run's kind under the fit kind `k`.
inline Int16 codeOf(const CalcRun& crun, FitKind k) {
    return static_cast<Int16>(crun.icalctype % 10 + static_cast<Int16>(k));
}

// ---------------------------------------------------------------- transitions of a run
// The run takes the mode `m` as a whole (a set-up's run, a mode put back).
inline void enter(CalcRun& crun, const RunMode& m) {
    crun.fitStep = m.fitStep;
    crun.icalctype = m.icalctype;
}
// A fit of kind `k` starts on the run's Hamiltonian; the fit step stays.
inline void startFit(CalcRun& crun, FitKind k) { crun.icalctype = codeOf(crun, k); }
// As startFit, for a run that is still under a plain code (a fit already chosen stays).
inline void startFitIfPlain(CalcRun& crun, FitKind k) {
    if (crun.icalctype < 10) startFit(crun, k);
}
// The ultimate fit of the run's set: a plain run, or the set a differential evolution left,
// is fitted by the scaled step of its parameters (the superposition model's after an evolution
// of them); a least-squares or scaled fit already chosen stays.
inline void startUltimateFit(CalcRun& crun) {
    const int t = (crun.icalctype / 10) % 10;
    if (t == 0 || t == 2) startFit(crun, FitKind::Scaled);
    else if (t == 3) startFit(crun, FitKind::ScaledSM);
}
// The next calculation builds the fit matrices again.
inline void toFitMatrix(CalcRun& crun) { crun.fitStep = fitsteps::FitMatrix; }
// The fit matrices are built; the states are those of the values now.
inline void toStatesUpdated(CalcRun& crun) { crun.fitStep = fitsteps::StatesUpdated; }
// A fit step of its own number (the differential-evolution set-up, the first step).
inline void toFitStep(CalcRun& crun, Int16 step) { crun.fitStep = step; }
// The next fit step (`count` steps on).
inline void nextFitStep(CalcRun& crun, int count = 1) { crun.fitStep = static_cast<Int16>(crun.fitStep + count); }
// The superposition-model parameters shown (true) or hidden: the fit chosen follows them (a
// least-squares or differential-evolution fit of the free-ion and crystal-field parameters
// becomes the differential evolution of the superposition-model parameters, the scaled step
// its superposition-model form; hidden, the other way back).
inline void withSMParameters(CalcRun& crun, bool shown) {
    const int u = crun.icalctype % 10;
    int t = (crun.icalctype / 10) % 10;
    if (shown) {
        if (t == 5) t = 6;
        if (t <= 3) t = 3;
    } else {
        if (t == 6) t = 5;
        else if (t == 3) t = 1;
    }
    crun.icalctype = static_cast<Int16>(10 * t + u);
}
// Back to the plain calculation of the run's Hamiltonian.
inline void backToPlain(CalcRun& crun) { enter(crun, plain(crun.icalctype % 10)); }

// The mode of a run as found, put back when the guard goes (a command refused or failed
// after it changed the mode) unless the command kept the mode it made.
class Kept : public ::Kept<Int16, Int16> {
public:
    explicit Kept(CalcRun& crun) : ::Kept<Int16, Int16>(crun.fitStep, crun.icalctype) {}
    RunMode found() const { return {::Kept<Int16, Int16>::found<0>(), ::Kept<Int16, Int16>::found<1>()}; }
};

// `program` (a calculation of `crun` that takes its mode from the run) in the mode `m`; the
// run is left in the mode it was in, whatever happens.
template <class Program>
auto inMode(CalcRun& crun, const RunMode& m, Program&& program) {
    const Kept back(crun);
    enter(crun, m);
    return program();
}

}  // namespace runmode
