// determinantbasis.h - the determinantal basis of f^N (14 spin-orbitals) and one-electron
// operators acting on it in second quantisation; spin-orbital p = 2 (m_l + 3) + (m_s = -1/2),
// a determinant is a+_{p1} ... a+_{pN} |0> with p1 < ... < pN, grouped in (M_S, M_L) blocks.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace rme {

constexpr int kShellL = 3;        // f shell
constexpr int kOrbitals = 14;     // 2 (2l + 1) spin-orbitals

inline int orbitalML(int p) { return p / 2 - kShellL; }
// Twice m_s: +1 for spin up (even p), -1 for spin down.
inline int orbitalMS2(int p) { return (p % 2 == 0) ? 1 : -1; }
inline int orbitalIndex(int ml, int ms2) { return 2 * (ml + kShellL) + (ms2 > 0 ? 0 : 1); }

// A one-electron operator with a fixed change of (m_s, m_l): spin-orbital p goes to
// target[p] (or nowhere, -1) with amplitude value[p], i.e. sum_p value[p] a+_{target[p]} a_p.
struct OneElectronOp {
    int dMS2 = 0;   // change of 2 M_S
    int dML = 0;    // change of M_L
    std::array<int, kOrbitals> target{};
    std::array<double, kOrbitals> value{};
    OneElectronOp() { target.fill(-1); value.fill(0.0); }
    bool isZero() const;
};

// The product A B of two one-electron operators on a single electron (B acts first).
OneElectronOp productOnOneElectron(const OneElectronOp& a, const OneElectronOp& b);
OneElectronOp scaled(const OneElectronOp& a, double s);

// All determinants of f^N, ordered by block (2 M_S descending, M_L descending) so that every
// block is a contiguous index range.
class DeterminantBasis {
public:
    explicit DeterminantBasis(int nElectrons);
    int electrons() const { return n_; }
    int size() const { return static_cast<int>(masks_.size()); }
    std::uint16_t mask(int i) const { return masks_[static_cast<std::size_t>(i)]; }
    int indexOf(std::uint16_t mask) const { return index_[mask]; }
    // Index range [first, second) of the block, empty when it has no determinant.
    std::pair<int, int> block(int ms2, int ml) const;
    int blockSize(int ms2, int ml) const { auto b = block(ms2, ml); return b.second - b.first; }

private:
    int n_;
    std::vector<std::uint16_t> masks_;
    std::vector<int> index_;   // 2^14 entries, -1 when the mask has another electron count
    std::map<std::pair<int, int>, std::pair<int, int>> blocks_;
};

// A state of f^N: coefficients over the whole basis; nonzero only inside one block.
using StateVector = std::vector<double>;

// out += op |in>, both over the same basis.
void applyOneElectron(const DeterminantBasis& basis, const OneElectronOp& op, const StateVector& in,
                      StateVector& out, double factor = 1.0);
// out += a+_p |in>, from f^(N-1) (inBasis) to f^N (outBasis).
void applyCreation(const DeterminantBasis& inBasis, const DeterminantBasis& outBasis, int p,
                   const StateVector& in, StateVector& out, double factor = 1.0);
// out += a_p |in>, from f^N to f^(N-1).
void applyAnnihilation(const DeterminantBasis& inBasis, const DeterminantBasis& outBasis, int p,
                       const StateVector& in, StateVector& out, double factor = 1.0);

double dot(const StateVector& a, const StateVector& b);
// Dot product restricted to one block of the basis.
double dotInBlock(const DeterminantBasis& basis, int ms2, int ml, const StateVector& a, const StateVector& b);

// Particle-hole conjugation C: a+_{m_l m_s} -> (-1)^(l - m_l + s - m_s) a_{-m_l, -m_s}, |0> -> the
// closed shell a+_0 ... a+_13 |0>, times (-1)^(N(N+1)/2) for a state of f^N. C commutes with spin and orbital rotations, so it maps
// |alpha S L M_S M_L> of f^N to a state of f^(14-N) with the same S, L, M_S, M_L.
StateVector conjugate(const DeterminantBasis& from, const DeterminantBasis& to, const StateVector& in);

}  // namespace rme
