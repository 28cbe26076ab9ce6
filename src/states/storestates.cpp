// storestates.cpp - eigenstates of one block into levelrecords: energy, running number,
// z moment -2 <Lz + gS Sz> split into J-diagonal and J-mixing parts (Condon & Shortley
// 1935, ch. 3, eq. 11^3 for the off-diagonal J +- 1 elements), largest components and labels.
#include "states/storestates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <tuple>
#include <utility>
#include <stdexcept>
#include <vector>

#include "core/angular.h"
#include "core/errors.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "states/magnetic.h"
#include "states/runfiles.h"

namespace {

// The first m positions of a selection sort of iorder = 1..n by falling weight (each step
// takes the first largest of the rest in the current order and swaps it to the front), made
// without the sort's n^2/2 comparisons: only the m largest weights can be taken, those above
// the m-th largest in falling order, then those equal to it, each time the one at the lowest
// current position. Swaps move the other entries exactly as the sort does. NaN or negative
// weights go to the sort itself.
void rankByWeight(Int16 n, const std::vector<double>& w, IArray& iorder, Int16 m) {
    if (n < 1) return;
    (void)iorder(n);
    Int16* const io = &iorder(1);
    auto at = [io](int j) -> Int16& { return io[j - 1]; };  // at(j) = iorder(j)
    for (Int16 j = 1; j <= n; ++j) at(j) = j;
    if (m <= 0) return;
    const double* W = w.data();
    // Non-negative doubles order as their bit patterns. Any NaN or sign bit (a negative
    // weight, -0) sends the list to the sort itself.
    // Four running maxima and sign tests side by side. A weight with the sign bit clear is
    // NaN exactly when its bits lie above those of infinity.
    std::uint64_t signs[4] = {0, 0, 0, 0}, most[4] = {0, 0, 0, 0};
    {
        Int16 j = 1;
        for (; j + 3 <= n; j += 4)
            for (int l = 0; l < 4; ++l) {
                std::uint64_t b;
                std::memcpy(&b, &W[j + l], sizeof b);
                signs[l] |= b;
                most[l] = std::max(most[l], b);
            }
        for (; j <= n; ++j) {
            std::uint64_t b;
            std::memcpy(&b, &W[j], sizeof b);
            signs[0] |= b;
            most[0] = std::max(most[0], b);
        }
    }
    const std::uint64_t anySign = (signs[0] | signs[1] | signs[2] | signs[3]) >> 63;
    const std::uint64_t topBits = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
    const bool nan = topBits > 0x7ff0000000000000ULL;
    if (nan || anySign != 0) {
        for (Int16 p = 1; p <= m; ++p) {
            Int16 best = p;
            double wb = W[at(best)];
            for (Int16 q = static_cast<Int16>(p + 1); q <= n; ++q) {
                const double wq = W[at(q)];
                if (wq > wb) {
                    best = q;
                    wb = wq;
                }
            }
            if (best > p) std::swap(at(p), at(best));
        }
        return;
    }
    auto bitsOf = [](double x) {
        std::uint64_t b;
        std::memcpy(&b, &x, sizeof b);
        return b;
    };
    // The weights counted by binary exponent below the largest one (one exponent to a
    // bucket, the 63rd and all lower ones in the last), in four interleaved counts.
    constexpr int kBuckets = 64;
    const int topExponent = static_cast<int>(topBits >> 52);
    auto bucketOf = [topExponent, bitsOf](double x) {
        return std::min(topExponent - static_cast<int>(bitsOf(x) >> 52), kBuckets - 1);
    };
    std::uint16_t count[4][kBuckets] = {};
    {
        Int16 j = 1;
        for (; j + 3 <= n; j += 4) {
            ++count[0][bucketOf(W[j])];
            ++count[1][bucketOf(W[j + 1])];
            ++count[2][bucketOf(W[j + 2])];
            ++count[3][bucketOf(W[j + 3])];
        }
        for (; j <= n; ++j) ++count[0][bucketOf(W[j])];
    }
    // The bucket B holding T, the m-th largest weight: every weight that can be taken lies
    // in B or above it.
    int B = 0, c = 0;
    for (;; ++B) {
        const int k = count[0][B] + count[1][B] + count[2][B] + count[3][B];
        if (c + k >= m || B == kBuckets - 1) break;
        c += k;
    }
    struct Candidate {
        std::uint64_t key;  // the bits of the weight
        Int16 j;
    };
    thread_local std::vector<Candidate> candidateBuf;
    thread_local std::vector<Int16> posBuf;
    const std::size_t size = static_cast<std::size_t>(n) + 1;
    if (candidateBuf.size() < size) {
        candidateBuf.resize(size);
        posBuf.resize(size);
    }
    Candidate* const cand = candidateBuf.data();
    Int16* const pos = posBuf.data();  // pos[j]: current position of a weight >= T
    int nc = 0;
    for (Int16 j = 1; j <= n; ++j) {  // written every time, kept by the count
        cand[nc] = {bitsOf(W[j]), j};
        nc += bucketOf(W[j]) <= B;
    }
    // In falling weight, of equal weights by index (they come in by index).
    if (nc <= 32) {
        for (int k = 1; k < nc; ++k) {
            const Candidate x = cand[k];
            int t = k;
            for (; t > 0 && x.key > cand[t - 1].key; --t) cand[t] = cand[t - 1];
            cand[t] = x;
        }
    } else {
        std::sort(cand, cand + nc, [](const Candidate& a, const Candidate& b) {
            return a.key > b.key || (a.key == b.key && a.j < b.j);
        });
    }
    // T is the m-th of them; the weights equal to it beyond the m-th compete too.
    const std::uint64_t T = cand[m - 1].key;
    int K = m;
    while (K < nc && cand[K].key == T) ++K;
    for (int k = 0; k < K; ++k) pos[cand[k].j] = cand[k].j;  // identity at first
    // Each step takes the largest weight left; of equal ones, the one at the lowest current
    // position. The entry it displaces moves to where the taken one was.
    int s = 0;
    for (Int16 p = 1; p <= m; ++p, ++s) {
        int bi = s;
        for (int t = s + 1; t < K && cand[t].key == cand[s].key; ++t)
            if (pos[cand[t].j] < pos[cand[bi].j]) bi = t;
        if (bi != s) std::swap(cand[s], cand[bi]);
        const Int16 best = pos[cand[s].j];
        if (best > p) {
            const Int16 out = at(p);
            std::swap(at(p), at(best));
            if (bitsOf(W[out]) >= T) pos[out] = best;
        }
    }
}

// The first ranked places of the ndim components of one state, by the weights weight(j).
template <class Weight>
void rankWith(Int16 ndim, IArray& iorder, Int16 nkeep, Weight weight) {
    if (iorder.empty() || iorder.ubound() < ndim) iorder.redim(1, ndim);
    Int16 m = nkeep;
    if (m <= 0 || m > ndim) m = ndim;
    thread_local std::vector<double> w;  // w[1..ndim]
    if (w.size() < static_cast<std::size_t>(ndim > 0 ? ndim : 0) + 1) w.resize(static_cast<std::size_t>(ndim) + 1);
    for (Int16 j = 1; j <= ndim; ++j) w[static_cast<std::size_t>(j)] = weight(j);
    rankByWeight(ndim, w, iorder, m);
}

}  // namespace

void rankComponents(Int16 ndim, Int16 icol, const DMatrix& vec, IArray& iorder, Int16 nkeep) {
    if (ndim >= 1 && vec.lbound(1) <= 1 && vec.ubound(1) >= ndim) {
        const double* col = &vec(1, icol);
        rankWith(ndim, iorder, nkeep, [col](Int16 j) { return std::fabs(col[j - 1]); });
    } else {
        rankWith(ndim, iorder, nkeep, [&vec, icol](Int16 j) { return std::fabs(vec(j, icol)); });
    }
}

void rankComponentsC(Int16 ndim, Int16 icol, const Array3<double>& vec, IArray& iorder, Int16 nkeep) {
    rankWith(ndim, iorder, nkeep, [&vec, icol](Int16 j) {
        const double re = vec(1, j, icol), im = vec(2, j, icol);
        return re * re + im * im;
    });
}

namespace {

// g_J of a multiplet (Lande).
double landeG(const CalcRun& crun, Single J, Single S, Single L) {
    if (J <= 0) return 0.0;
    return (J * (J + 1.0) * (crun.gL + crun.gS) + (L * (L + 1.0) - S * (S + 1.0)) * (crun.gL - crun.gS)) / (2.0 * J * (J + 1.0));
}

// J-mixing partners of each basis state of the block: the states of the same term and
// MJ with J - 1 and J + 1, and the matrix elements t of (gS - 1) Sz between them.
struct MixingPartners {
    std::vector<Int16> kMinus, kPlus;
    std::vector<double> tMinus, tPlus;
    std::vector<double> gMJ;  // g_J MJ of each basis state (its part of gz, made once per block)
};

MixingPartners mixingPartners(CalcRun& crun, Int16 n) {
    MixingPartners p;
    p.kMinus.assign(static_cast<std::size_t>(n) + 1, 0);
    p.kPlus.assign(static_cast<std::size_t>(n) + 1, 0);
    p.tMinus.assign(static_cast<std::size_t>(n) + 1, 0.0);
    p.tPlus.assign(static_cast<std::size_t>(n) + 1, 0.0);
    p.gMJ.assign(static_cast<std::size_t>(n) + 1, 0.0);
    // The states by (term, MJ, J); of equal keys the last one, as a scan over all would find.
    std::map<std::tuple<Int16, Single, Single>, Int16> byKey;
    for (Int16 k = 1; k <= n; ++k) byKey[{crun.JMbasis(k).iterm, crun.blockMJ(k) + 0.0f, crun.JMbasis(k).J + 0.0f}] = k;
    for (Int16 j = 1; j <= n; ++j) {
        const basisRecord& bj = crun.JMbasis(j);
        const double J = bj.J, M = crun.blockMJ(j);
        const termRecord& t = crun.LSterms(bj.iterm);
        const double S = t.S, L = t.L;
        p.gMJ[static_cast<std::size_t>(j)] = landeG(crun, bj.J, t.S, t.L) * crun.blockMJ(j);
        // The partners J - 1 and J + 1 (a state is never both).
        for (const Single Jk : {static_cast<Single>(bj.J - 1), static_cast<Single>(bj.J + 1)}) {
            const auto it = byKey.find({bj.iterm, crun.blockMJ(j) + 0.0f, Jk + 0.0f});
            if (it == byKey.end()) continue;
            const Int16 k = it->second;
            const basisRecord& bk = crun.JMbasis(k);
            if (bk.J == bj.J - 1) {
                double x = (J * J - M * M) * (S + L + J + 1) * (S + L - J + 1) * (L + J - S) * (S - L + J) /
                           (4.0 * J * J * (2 * J + 1) * (2 * J - 1));
                p.kMinus[static_cast<std::size_t>(j)] = k;
                p.tMinus[static_cast<std::size_t>(j)] = (crun.gS - 1.0) * std::sqrt(std::max(0.0, x));
            } else if (bk.J == bj.J + 1) {
                double x = ((J + 1) * (J + 1) - M * M) * (S + L + J + 2) * (S + L - J) * (L + J + 1 - S) *
                           (S - L + J + 1) / (4.0 * (J + 1) * (J + 1) * (2 * J + 1) * (2 * J + 3));
                p.kPlus[static_cast<std::size_t>(j)] = k;
                p.tPlus[static_cast<std::size_t>(j)] = (crun.gS - 1.0) * std::sqrt(std::max(0.0, x));
            }
        }
    }
    return p;
}

// Stores state i of the block into record R.
void storeOne(CalcRun& crun, levelRecord& R, Int16 i, bool realVec, const DMatrix& blockvec, const Array3<double>& blockvecC,
              const DArray& blockval, IArray& iorder, Int16 iblock, Int16 n, Int16 nprop, bool cqnNotation,
              const MixingPartners& mix) {
    // A real column that holds rows 1..n is read directly (the checked access otherwise).
    const double* col = realVec && n >= 1 && blockvec.lbound(1) <= 1 && blockvec.ubound(1) >= n ? &blockvec(1, i) : nullptr;
    auto cre = [&](Int16 j) -> double { return col ? col[j - 1] : realVec ? blockvec(j, i) : blockvecC(1, j, i); };
    auto cim = [&](Int16 j) -> double { return realVec ? 0.0 : blockvecC(2, j, i); };
    R.energy = blockval(i);
    R.irrep.clear();
    R.ivector = static_cast<Int16>(crun.nCFstatesStored + i);
    R.ifree = R.ivector;
    double A = 0.0, B = 0.0;
    if (i <= nprop && crun.icalctype < 10) {
        // The rows the g refresh takes (|c| above the magnetic threshold, the modulus for
        // complex vectors), so that the gz stored equals the gz the refresh gives.
        const double t = magneticThreshold(crun);
        for (Int16 j = 1; j <= n; ++j) {
            const double wj = realVec ? std::fabs(cre(j)) : std::hypot(cre(j), cim(j));
            if (!(wj > t)) continue;
            const std::size_t sj = static_cast<std::size_t>(j);
            A += mix.gMJ[sj] * (cre(j) * cre(j) + cim(j) * cim(j));
            if (const Int16 k = mix.kMinus[sj]) B += mix.tMinus[sj] * (cre(k) * cre(j) + cim(k) * cim(j));
            if (const Int16 k = mix.kPlus[sj]) B += mix.tPlus[sj] * (cre(k) * cre(j) + cim(k) * cim(j));
        }
    }
    R.gz1 = -2.0 * A;
    R.gz2 = -2.0 * B;
    R.gz = R.gz1 + R.gz2;
    R.gzCalculated = i <= nprop && crun.icalctype < 10;
    crun.nKeptComponents = static_cast<Int16>(n <= kMaxKeptComponents ? n : kMaxKeptComponents);
    if (realVec) rankComponents(n, i, blockvec, iorder, crun.nKeptComponents);
    else rankComponentsC(n, i, blockvecC, iorder, crun.nKeptComponents);
    for (Int16 k = 1; k <= crun.nKeptComponents; ++k) {
        const Int16 b = iorder(k);
        R.comps[k] = crun.JMbasis(b);
        R.comps[k].J = crun.Jmultiplets(crun.JMbasis(b).imultiplet).J;
        R.compre[k] = static_cast<Single>(cre(b));
        if (!realVec) R.compim[k] = static_cast<Single>(cim(b));
    }
    // Reference pair: skip a leading run of MJ = 0 components.
    const Single m0 = crun.JMbasis(iorder(1)).MJ;
    int q = 0;
    if (m0 == 0) {
        q = 1;
        while (q + 2 < n && crun.JMbasis(iorder(q + 1)).MJ == 0) ++q;
    }
    auto ref = [&](int pos) {
        ReferenceComponent c;
        const Int16 b = iorder(pos);
        c.basis = crun.JMbasis(b);
        c.basis.J = crun.Jmultiplets(crun.JMbasis(b).imultiplet).J;
        c.re = realVec ? cre(b) : static_cast<double>(blockvecC(1, b, i));
        c.im = cim(b);
        return c;
    };
    ReferenceComponent P1, P2;
    bool hasP2 = false;
    if (q + 1 <= n) P1 = ref(q + 1);
    else P1 = ref(1);
    if (q + 2 <= n) {
        P2 = ref(q + 2);
        hasP2 = true;
    }
    const Single residue = (iblock >= crun.mjresidue.lbound() && iblock <= crun.mjresidue.ubound()) ? crun.mjresidue(iblock) : 0.0f;
    labelStoredState(crun, R, P1, P2, hasP2, m0, residue, !realVec, cqnNotation);
}

}  // namespace

bool storeSubmatrixStates(CalcRun& crun, Int16 ivectype, const DMatrix& blockvec, const Array3<double>& blockvecC,
                          const DArray& blockval, IArray& iorder, Int16 iblock, Int16 ndim, Int16& nprop) {
    const bool cqnNotation = crun.inputs.curPtGroup.irnotation == 4;
    crun.gS = 2.0023;
    crun.gL = 1.0;
    if (nprop == 0 || nprop > ndim || crun.icalctype >= 10) nprop = ndim;
    const bool realVec = ivectype == 1;
    const Int16 n = ndim;
    if (iorder.empty() || iorder.ubound() < n) iorder.redim(1, n);
    growLevelRecords(crun, static_cast<long>(crun.nCFstatesStored) + n);
    MixingPartners mix;
    try {
        mix = mixingPartners(crun, n);
    } catch (const std::exception& e) {
        platform::msgBox(failureText(e) + "  Error in calc. of CF Properties! ", platform::Buttons::OK,
                         platform::Icon::Exclamation, "CF calculations");
        return false;
    }
    for (Int16 i = 1; i <= n; ++i) {
        int attempts = 0;
        for (;;) {
            try {
                storeOne(crun, crun.levelrecords.write()(crun.nCFstatesStored + i), i, realVec, blockvec, blockvecC, blockval, iorder,
                         iblock, n, nprop, cqnNotation, mix);
                break;
            } catch (const std::exception& e) {
                auto a = platform::msgBox(failureText(e) + "  Error in calc. of CF Properties! ",
                                          platform::Buttons::RetryCancel, platform::Icon::Exclamation,
                                          "CF calculations");
                // A step that fails again and again is given up as Cancel would.
                if (a != platform::Answer::Retry || ++attempts >= 3) {
                    closeAllRunFiles(crun);
                    return false;
                }
            }
        }
    }
    return true;
}
