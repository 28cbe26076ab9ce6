// realcf_errors.h - how a step of the calculation program fails: a refusal or user's end
// (the message was shown; the run ends with a failure status) or a fault (Retry/Cancel box).
#pragma once

#include <stdexcept>
#include <string>

#include "core/errors.h"

// The run was refused or ended by the user; the message has been shown already.
class RunEnded : public ComputationAborted {
public:
    explicit RunEnded(const std::string& what) : ComputationAborted(what) {}
};

// A fault inside a step of the run (bad item, index out of range, ...): the general error
// box "Error in real CF main program" offers Retry and Cancel.
class RunFault : public std::runtime_error {
public:
    explicit RunFault(const std::string& what) : std::runtime_error(what) {}
};


// The eigenvalues of one matrix of the run did not converge: the run stops with this message
// (the step's error box shows it) and nothing of the matrix becomes a level, a file or a fit
// value. `matrix` names it ("the crystal-field block 2 of 2 (1716 states)").
class MatrixNotConverged : public RunFault {
public:
    MatrixNotConverged(const std::string& matrix, const EigenvaluesNotConverged& e)
        : RunFault("The eigenvalues of " + matrix + " did not converge (eigenvalue # " + std::to_string(e.eigenvalue) +
                   "): the results of this calculation are not valid, and it was stopped.") {}
};

// Runs `solve` (the eigen-solver on one matrix); a non-convergence ends the run as
// MatrixNotConverged naming the matrix by `name()`.
template <class Solve, class Name>
void solveNamed(Solve&& solve, Name&& name) {
    try {
        solve();
    } catch (const EigenvaluesNotConverged& e) {
        throw MatrixNotConverged(name(), e);
    }
}

// "the crystal-field block b of `blocks` (n states)".
inline std::string crystalFieldBlockName(long b, long blocks, long n) {
    return "the crystal-field block " + std::to_string(b) + " of " + std::to_string(blocks) + " (" +
           std::to_string(n) + " states)";
}
// "the free-ion Hamiltonian (n J-multiplets)".
inline std::string freeIonMatrixName(long n) {
    return "the free-ion Hamiltonian (" + std::to_string(n) + " J-multiplets)";
}
