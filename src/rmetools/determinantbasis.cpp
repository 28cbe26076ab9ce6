// determinantbasis.cpp - determinants of f^N and second-quantised one-electron operators on them;
// signs from anticommuting a_p past the occupied spin-orbitals below p (Slater-Condon rules).
#include "rmetools/determinantbasis.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace rme {

namespace {

// Represents a determinant as a 14-bit occupation mask and a state as coefficients over the sorted
// masks of one electron count. The constructor builds the mask list, the reverse index and the
// block ranges together, and the operators depend on all three agreeing. Each operator walks the
// nonzero coefficients, edits the mask bits, takes the sign from the occupied bits below the
// orbital, and finds the target coefficient through indexOf. The operators add into their output,
// so contributions can be accumulated over several calls.
inline int ms2OfMask(std::uint16_t m) {
    // Even bits are spin up and odd bits spin down, as in orbitalMS2; 0x1555 selects bits 0, 2,
    // ..., 12 and 0x2AAA bits 1, 3, ..., 13.
    const int up = std::popcount(static_cast<unsigned>(m & 0x1555u));
    const int down = std::popcount(static_cast<unsigned>(m & 0x2AAAu));
    return up - down;
}

inline int mlOfMask(std::uint16_t m) {
    int s = 0;
    for (int p = 0; p < kOrbitals; ++p)
        if (m & (1u << p)) s += orbitalML(p);
    return s;
}

// (-1)^(number of occupied spin-orbitals below p).
inline double signBelow(std::uint32_t m, int p) {
    // (1u << p) - 1u keeps the bits strictly below p, so p itself does not count. For m = 0b1011
    // and p = 3, three bits remain and the sign is -1.
    return (std::popcount(m & ((1u << p) - 1u)) & 1) ? -1.0 : 1.0;
}

}  // namespace

bool OneElectronOp::isZero() const {
    for (int p = 0; p < kOrbitals; ++p)
        if (target[p] >= 0 && value[p] != 0.0) return false;
    return true;
}

// Follows p through b to q and through a to t; a path that ends at -1 or has a zero amplitude
// leaves the default target -1. This is the product for one electron only: applying b and then a
// to a determinant would also move two different electrons.
OneElectronOp productOnOneElectron(const OneElectronOp& a, const OneElectronOp& b) {
    OneElectronOp r;
    r.dMS2 = a.dMS2 + b.dMS2;
    r.dML = a.dML + b.dML;
    for (int p = 0; p < kOrbitals; ++p) {
        const int q = b.target[p];
        if (q < 0 || b.value[p] == 0.0) continue;
        const int t = a.target[q];
        if (t < 0 || a.value[q] == 0.0) continue;
        r.target[p] = t;
        r.value[p] = a.value[q] * b.value[p];
    }
    return r;
}

OneElectronOp scaled(const OneElectronOp& a, double s) {
    OneElectronOp r = a;
    for (auto& v : r.value) v *= s;
    return r;
}

// index_ covers all 2^14 masks, so indexOf needs no search, and a mask with another electron count
// keeps -1.
DeterminantBasis::DeterminantBasis(int nElectrons) : n_(nElectrons), index_(1u << kOrbitals, -1) {
    if (nElectrons < 0 || nElectrons > kOrbitals) throw std::invalid_argument("f^N needs 0 <= N <= 14");
    for (unsigned m = 0; m < (1u << kOrbitals); ++m)
        if (std::popcount(m) == nElectrons) masks_.push_back(static_cast<std::uint16_t>(m));
    // The blocks can be stored as index ranges only because of this order. Within a block the
    // stable sort keeps the masks ascending, which fixes the meaning of each coefficient position.
    std::stable_sort(masks_.begin(), masks_.end(), [](std::uint16_t a, std::uint16_t b) {
        const int sa = ms2OfMask(a), sb = ms2OfMask(b);
        if (sa != sb) return sa > sb;
        return mlOfMask(a) > mlOfMask(b);
    });
    for (std::size_t i = 0; i < masks_.size(); ++i) {
        index_[masks_[i]] = static_cast<int>(i);
        const auto key = std::make_pair(ms2OfMask(masks_[i]), mlOfMask(masks_[i]));
        auto it = blocks_.find(key);
        // Equal keys are adjacent after the sort, so a block opens at its first determinant and
        // later ones only move its exclusive end.
        if (it == blocks_.end()) blocks_[key] = {static_cast<int>(i), static_cast<int>(i) + 1};
        else it->second.second = static_cast<int>(i) + 1;
    }
}

std::pair<int, int> DeterminantBasis::block(int ms2, int ml) const {
    auto it = blocks_.find({ms2, ml});
    if (it == blocks_.end()) return {0, 0};
    return it->second;
}

void applyOneElectron(const DeterminantBasis& basis, const OneElectronOp& op, const StateVector& in,
                      StateVector& out, double factor) {
    // An output of the right size is kept and added to; a caller reusing a vector must clear it
    // first. It must not be the same vector as in, or later determinants would read amplitudes
    // already changed here.
    if (out.size() != static_cast<std::size_t>(basis.size())) out.assign(static_cast<std::size_t>(basis.size()), 0.0);
    const int n = basis.size();
    for (int i = 0; i < n; ++i) {
        const double c = in[static_cast<std::size_t>(i)];
        if (c == 0.0) continue;
        const std::uint32_t d = basis.mask(i);
        for (int p = 0; p < kOrbitals; ++p) {
            if (!(d & (1u << p))) continue;
            const int t = op.target[p];
            if (t < 0) continue;
            const double v = op.value[p];
            if (v == 0.0) continue;
            // Removing and recreating the same orbital gives the same sign twice, so the
            // determinant is unchanged and no sign is needed.
            if (t == p) {
                out[static_cast<std::size_t>(i)] += factor * v * c;
                continue;
            }
            // Pauli principle: an orbital that is already occupied cannot receive the electron.
            if (d & (1u << t)) continue;
            const std::uint32_t d1 = d & ~(1u << p);
            // The second sign is counted after p has been removed, since p would otherwise be
            // counted when t lies above it. For orbitals {0, 1} with p = 0 and t = 2 the signs are
            // +1 and -1, giving minus the determinant {1, 2}.
            const double s = signBelow(d, p) * signBelow(d1, t);
            out[static_cast<std::size_t>(basis.indexOf(static_cast<std::uint16_t>(d1 | (1u << t))))] += factor * s * v * c;
        }
    }
}

namespace {

// out += a+_p |in> (create) or a_p |in>: the occupation of p flips, the sign counts the occupied orbitals below p.
void applyLadder(const DeterminantBasis& inBasis, const DeterminantBasis& outBasis, int p, bool create,
                 const StateVector& in, StateVector& out, double factor) {
    if (out.size() != static_cast<std::size_t>(outBasis.size())) out.assign(static_cast<std::size_t>(outBasis.size()), 0.0);
    for (int i = 0; i < inBasis.size(); ++i) {
        const double c = in[static_cast<std::size_t>(i)];
        if (c == 0.0) continue;
        const std::uint32_t d = inBasis.mask(i);
        // Creation on an occupied orbital and annihilation on an empty one give zero.
        if (((d >> p) & 1u) == (create ? 1u : 0u)) continue;
        // outBasis must have exactly one electron more (creation) or fewer (annihilation) than
        // inBasis; otherwise indexOf returns -1, which is no valid position.
        out[static_cast<std::size_t>(outBasis.indexOf(static_cast<std::uint16_t>(d ^ (1u << p))))] += factor * signBelow(d, p) * c;
    }
}

}  // namespace

void applyCreation(const DeterminantBasis& inBasis, const DeterminantBasis& outBasis, int p,
                   const StateVector& in, StateVector& out, double factor) {
    applyLadder(inBasis, outBasis, p, true, in, out, factor);
}

void applyAnnihilation(const DeterminantBasis& inBasis, const DeterminantBasis& outBasis, int p,
                       const StateVector& in, StateVector& out, double factor) {
    applyLadder(inBasis, outBasis, p, false, in, out, factor);
}

double dot(const StateVector& a, const StateVector& b) {
    double s = 0.0;
    // Entries beyond the shorter vector count as zero, so an empty vector gives 0.
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) s += a[i] * b[i];
    return s;
}

double dotInBlock(const DeterminantBasis& basis, int ms2, int ml, const StateVector& a, const StateVector& b) {
    // Equals the full dot product as soon as one of the two states lies wholly in this block. A
    // missing block is the range 0 to 0 and gives 0.
    const auto [lo, hi] = basis.block(ms2, ml);
    double s = 0.0;
    for (int i = lo; i < hi; ++i) s += a[static_cast<std::size_t>(i)] * b[static_cast<std::size_t>(i)];
    return s;
}

StateVector conjugate(const DeterminantBasis& from, const DeterminantBasis& to, const StateVector& in) {
    if (from.electrons() + to.electrons() != kOrbitals) throw std::invalid_argument("conjugate: N and 14 - N");
    StateVector out(static_cast<std::size_t>(to.size()), 0.0);
    // Overall phase (-1)^(N(N+1)/2): the convention in which the normal-phase complement formula of
    // fractional parentage (seniority phase (-1)^((v-1)/2) for parents of f^7) holds coefficient by coefficient.
    const int nf = from.electrons();
    const double overall = ((nf * (nf + 1) / 2) % 2) ? -1.0 : 1.0;
    for (int i = 0; i < from.size(); ++i) {
        const double c = in[static_cast<std::size_t>(i)];
        if (c == 0.0) continue;
        const std::uint32_t d = from.mask(i);
        // C|D> = ~a_{p1} ... ~a_{pN} |closed>: apply the rightmost operator first.
        std::uint32_t m = (1u << kOrbitals) - 1u;
        double s = 1.0;
        // Descending p applies the operator of the highest occupied orbital first, and m carries
        // the holes made so far into the next sign.
        for (int p = kOrbitals - 1; p >= 0; --p) {
            if (!(d & (1u << p))) continue;
            const int ml = orbitalML(p), ms2 = orbitalMS2(p);
            // (-1)^(l - m_l + s - m_s) with s - m_s = (1 - ms2) / 2
            const int e = (kShellL - ml) + (1 - ms2) / 2;
            if (e & 1) s = -s;
            // Reversing both projections makes q = 13 - p. For f^1 with orbital 0 occupied, q = 13
            // has 13 occupied orbitals below it, a minus sign; e = 6 adds none and overall is -1,
            // so the coefficient keeps its sign.
            const int q = orbitalIndex(-ml, -ms2);
            s *= signBelow(m, q);
            m &= ~(1u << q);
        }
        out[static_cast<std::size_t>(to.indexOf(static_cast<std::uint16_t>(m)))] += overall * s * c;
    }
    return out;
}

}  // namespace rme
