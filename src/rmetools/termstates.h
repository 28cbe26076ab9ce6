// termstates.h - the LS terms of f^N as states in the determinantal basis, classified by S, SO(7) (W),
// G2 (U) and L (Racah 1949; Judd 1963, ch. 5); a repeated (S L v W U) is split by the eigenvalues of Racah's e3
// projected on its space, and where e3 is degenerate (an L twice in one G2 irrep) by those of Racah's e2;
// each term held as |alpha S L M_S M_L> for M_S = S, S-1 and M_L = L .. L-6 (enough for fractional parentage).
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "rmetools/determinantbasis.h"

namespace rme {

struct TermState {
    int S2 = 0;                     // 2S
    int L = 0;
    int seniority = 0;              // v = w1 + w2 + w3
    std::array<int, 3> W{};         // SO(7) irrep (w1 w2 w3)
    std::array<int, 2> U{};         // G2 irrep (u1 u2)
    double split = 0.0;             // eigenvalue of e3 that orders repeated (S L v W U)
    double split2 = 0.0;            // eigenvalue of e2 where e3 is degenerate
    std::string label;              // e.g. "2H1", "4F"
    std::map<std::pair<int, int>, StateVector> states;   // (2 M_S, M_L) -> state

    const StateVector& stretched() const { return states.at({S2, L}); }
    const StateVector* at(int ms2, int ml) const {
        auto it = states.find({ms2, ml});
        return it == states.end() ? nullptr : &it->second;
    }
    std::string wText() const;      // "210"
    std::string uText() const;      // "21"
    int casimirR7() const;          // 5 g(W)
    int casimirG2() const;          // 12 g(U)
};

struct Configuration {
    int N = 0;
    std::unique_ptr<DeterminantBasis> basis;
    std::vector<TermState> terms;
};

// Terms of f^N for N <= 7 by direct classification, in the term order of the state-label files
// (2S+1 descending, L, v, W, U ascending, then e3); phases as the diagonalisation left them.
Configuration classifyTerms(int N);
// Terms of f^N (N > 7) as the particle-hole conjugates C|f^(14-N) term> (same labels and order).
Configuration conjugateConfiguration(const Configuration& complement);
// Flip the sign of term t (all its stored components).
void flipTermSign(TermState& t);
// (Re)build the lowered components M_S = S-1 and M_L = L-1 .. L-6 from the stretched state.
void buildLoweredComponents(const DeterminantBasis& basis, TermState& t);

// 5 g(W) and 12 g(U) of an irrep (Part of the classification; also the codes of the label files).
int casimirR7Code(const std::array<int, 3>& w);
int casimirG2Code(const std::array<int, 2>& u);

// Many-electron scalar products (U(k) . U(k)) |psi> added into out, times factor.
void applyUdotU(const DeterminantBasis& basis, int k, const StateVector& psi, StateVector& out, double factor);

}  // namespace rme
