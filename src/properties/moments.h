// moments.h - squared matrix elements of the magnetic moment L + gS S (Bohr magnetons) between
// the calculated states of the last run, built once for the states that a thermal sum can reach.
//
// The operator links a basis state only to states of its own LS term with |dJ| <= 1 and
// |dMJ| <= 1, so applying it to one eigenvector costs a few operations per basis state; the
// elements of one retained state with every other state are then one pass over the vectors.
// Nothing here keeps a state-by-state table of all states: only retained x all.
#pragma once

#include "states/calcrun.h"

#include <vector>

namespace props {

// The levels of a run as the thermal sums see them: energies in cm^-1 (already multiplied by
// the energy-unit factor) ascending, 1-based like the state list; first[k] is the first state of
// level k, count[k] its number of states (a degeneracy below 1 reads as 1).
struct LevelSet {
    std::vector<double> energy;      // [0] unused, states 1..n
    std::vector<int> first, count;   // [0] unused, levels 1..nlevels
    int nstates() const { return static_cast<int>(energy.size()) - 1; }
    int nlevels() const { return static_cast<int>(first.size()) - 1; }
};

// Builds the level set from energies (1-based, any unit) and per-state degeneracies read at
// the level's first state (the walk rule of the state list: next level at s + ndeg(s)).
LevelSet makeLevels(const std::vector<double>& energy, const std::vector<int>& ndeg, double unitFactor);

// Squared moment elements |<i|mu_a|j>|^2, a = x, y, z, for i = 1..nretained and j = 1..nstates().
class MomentTable {
public:
    MomentTable() = default;
    MomentTable(int nretained, int nstates);
    int nretained() const { return nret_; }
    int nstates() const { return n_; }
    // Either state may be the retained one (the operator is Hermitian).
    double m2(int axis, int i, int j) const {
        if (i > nret_) std::swap(i, j);
        return v_[((static_cast<std::size_t>(i) - 1) * n_ + (j - 1)) * 3 + axis];
    }
    void set(int i, int j, double x, double y, double z) {
        double* p = &v_[((static_cast<std::size_t>(i) - 1) * n_ + (j - 1)) * 3];
        p[0] = x; p[1] = y; p[2] = z;
    }
    std::size_t values() const { return v_.size(); }

private:
    int nret_ = 0, n_ = 0;
    std::vector<double> v_;
};

// The shared results of the last calculation (state list, eigenvectors, full basis, terms):
// the level set (ndeg below 1 corrected to 1 in the state list, as the thermal walks do).
LevelSet levelsFromSharedResults(CalcRun& crun);
// Number of states (whole levels) within `cutoff` k_B T of the lowest state at temperature tmax.
int retainedStates(const LevelSet& levels, double tmax, double cutoff = 15.0);
// The elements of states 1..nretained with all states, from the shared results. Coefficients of
// the retained state not above `threshold` are skipped (the property accuracy's cut-off).
MomentTable momentsFromSharedResults(CalcRun& crun, int nretained, double threshold);

}  // namespace props
