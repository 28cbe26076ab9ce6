// mdelements.h - squared magnetic-dipole matrix elements between calculated states, with
// mu = muB (gL L + gS S). The operator links a basis state only to basis states of its own
// LS term with |J - J'| <= 1 (and |MJ - MJ'| <= 1), so its partners are listed once per
// basis and an element of two states is a sum over those partners.
#pragma once

#include <array>
#include <complex>
#include <vector>

namespace intensities {

inline constexpr double kMuB = 9.27401;      // Bohr magneton, 1e-21 erg/G
inline constexpr double kMuBdeg = 9.273;     // the value the level sums use
inline constexpr double kGL = 1.0, kGS = 2.0023;

struct MdTerm {
    double S = 0, L = 0;
};
// One basis state: its LS term (0-based index into the terms), J and MJ. In a free-ion
// basis every state is a J-multiplet and MJ is 0.
struct MdBasisState {
    int term = 0;
    double J = 0, MJ = 0;
};

// A state: its coefficients over the basis (imaginary parts empty in real runs).
struct MdVector {
    const double* re = nullptr;
    const double* im = nullptr;
    // The basis states lo .. hi - 1 hold every non-zero coefficient (hi < 0: the whole basis).
    long lo = 0, hi = -1;
};
// The range of the non-zero coefficients of v over a basis of n states.
void setNonZeroRange(MdVector& v, long n);

class MdOperator {
public:
    // freeIon: reduced elements between J-multiplets (no MJ, no 3j symbol).
    MdOperator(const std::vector<MdTerm>& terms, const std::vector<MdBasisState>& basis, bool freeIon,
               double gL = kGL, double gS = kGS);

    // Amplitudes of a pair of states: q = -1, 0, +1 (index q + 1); in a free-ion basis the
    // reduced element in slot 1. Initial components with |Re| + |Im| <= 1e-8 and coefficient
    // products with |Re p| + |Im p| <= 1e-9 are left out.
    std::array<std::complex<double>, 3> amplitudes(const MdVector& initial, const MdVector& final) const;

    // The squared element summed over the components the polarisation code selects
    // (0 q = 0; 1 q = -1 and +1; 2 all; anything else none), times muB^2. Free-ion basis:
    // the squared reduced element times muB^2 whatever the code.
    double squared(const MdVector& initial, const MdVector& final, int ipolar, double muB = kMuB) const;
    // The same summed over every pair of two lists of states (two degenerate levels).
    double squaredSum(const std::vector<MdVector>& initial, const std::vector<MdVector>& final, int ipolar,
                      double muB = kMuBdeg) const;

    // The operator applied once to an initial state: per final basis state beta and component
    // q the sum over its partners alpha of k conj(c(alpha)), initial components with
    // |Re| + |Im| <= 1e-8 left out, and the smallest modulus of the components that entered.
    // amplitudes(applied, final) are then dot products; a final component too small for every
    // product with those partners to pass the 1e-9 screen is taken partner by partner, so the
    // result is that of the pair form.
    struct Applied {
        MdVector initial;
        std::vector<std::complex<double>> v[3];
        std::vector<double> smallest;
        // Real initial states: per final basis state its passing partners by falling |c(alpha)|
        // (from first[beta]), with the sums over the partners up to each one.
        std::vector<int> first;
        std::vector<double> magnitude;
        std::vector<std::array<double, 3>> cumulative;
        // Per final basis state: the sums over all its passing partners and the largest and
        // smallest |c(alpha)| among them (0 and 0 without partners).
        std::vector<std::array<double, 3>> full;
        std::vector<double> largest, least;
    };
    Applied apply(const MdVector& initial) const;
    std::array<std::complex<double>, 3> amplitudes(const Applied& initial, const MdVector& final) const;

    bool freeIon() const { return freeIon_; }
    long size() const { return static_cast<long>(first_.size()) - 1; }

private:
    struct Partner {
        int alpha;     // initial basis state
        int q;         // component index 0..2
        double k;      // R(alpha, beta) times the 3j factor (free ion: R)
    };
    bool freeIon_;
    std::vector<int> first_;          // partners of final basis state beta: first_[beta] .. first_[beta + 1] - 1
    std::vector<Partner> partners_;
};

// The polarisation components a code selects: 0 parallel (q = 0), 1 perpendicular (q = +-1), 2 both.
double selectPolarisation(const std::array<double, 3>& Pq, int ipolar);

}  // namespace intensities
