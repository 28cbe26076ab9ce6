// transitionrun.h - the transition quantities of the last calculation: the magnetic-dipole
// elements of two states or two degenerate levels and the U(k) elements of two free-ion
// states, read from the published results of that run (state list, eigenvectors, basis,
// terms and multiplets, run type). The view holds pointers into the eigenvector arrays:
// it belongs to the run it was built after and must be built again after the next one.
// Used on one thread at a time (it keeps the operator applied to recent initial states).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <vector>

#include "states/calcrun.h"
#include "properties/intensities/mdelements.h"

namespace intensities {

inline constexpr double kGSelectron = 2.0023;   // spin g-factor of the magnetic-dipole operator

class TransitionRun {
public:
    // The last calculation as published in the shared results.
    static TransitionRun fromLastRun(CalcRun& crun);

    bool valid() const { return op_.has_value(); }
    bool freeIon() const { return freeIon_; }
    bool complexRun() const { return complex_; }
    int nstates() const { return static_cast<int>(energy_.size()) - 1; }
    bool hasState(int s) const { return s >= 1 && s <= nstates() && vec_[static_cast<std::size_t>(s)].re; }

    double energy(int s) const { return energy_[static_cast<std::size_t>(s)]; }
    double J(int s) const { return J_[static_cast<std::size_t>(s)]; }
    // States of the level of s counted from s: its ndeg, 1 when that is below 1.
    int degeneracy(int s) const;

    // Squared magnetic-dipole element of two states (1e-6 D^2, muB 9.27401); free-ion runs:
    // the squared reduced element. A state outside the stored ones gives 0.
    double EvaluateMD(int i, int f, int ipolar) const;
    // The same summed over the states first .. first + g - 1 of the two levels (muB 9.273).
    double EvaluateMDdeg(int i, int f, int ipolar) const;

    // <i||U(k)||f> for k = 2, 4, 6 between two free-ion states (the tables' <l||C(k)||l>
    // divided out); false when the run is no free-ion run or a state or table is missing.
    bool CalculateRMEUk(int i, int f, double& u2, double& u4, double& u6) const;

private:
    // The operator applied to initial state s, kept for the following calls (a table pairs
    // one initial level with every level).
    const MdOperator::Applied& applied(int s) const;
    mutable std::map<int, MdOperator::Applied> applied_;

    std::optional<MdOperator> op_;
    bool freeIon_ = false, complex_ = false;
    std::vector<MdVector> vec_;        // 1-based; re == nullptr: no vector
    std::vector<double> energy_, J_;   // 1-based
    std::vector<int> ndeg_;
    // Free-ion U(k) tables between J-multiplets with <l||C(k)||l> divided out (row-major).
    std::array<std::vector<double>, 3> uk_;
    long nJ_ = 0;
};

}  // namespace intensities
