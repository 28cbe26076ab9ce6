// cfblockcommon.cpp - reduced elements and cubic relations shared by the block builders.
#include "states/cfblockcommon.h"

#include <limits>

#include "core/cfrank.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"

namespace cfblock {

// Supplies what the block builders share: the reduced matrices of a rank, the rank check, the
// cubic partners of an angular factor and a table of 3j symbols. A rank must pass the check before
// ukElement is used, since that function dereferences the pointer from here, which is null outside
// ranks 2, 4 and 6. The 3j table is built once per block in forEachLowerPair and filled on demand
// by evaluate; the cubic functions reach it through the PairThreeJ they are given.
const DMatrix* ukMatrix(CalcRun& crun, Int16 k) {
    switch (k) {
        case 2: return &crun.rmeU2J.get();
        case 4: return &crun.rmeU4J.get();
        case 6: return &crun.rmeU6J.get();
        default: return nullptr;
    }
}

const DMatrix* ccfMatrix(CalcRun& crun, Int16 k) {
    const DMatrix* m = nullptr;
    int idx = k == 2 ? 0 : k == 4 ? 1 : k == 6 ? 2 : -1;
    if (idx < 0) return nullptr;
    if (crun.inputs.useSCCF) m = idx == 0 ? &crun.rmeV12J.get() : idx == 1 ? &crun.rmeV14J.get() : &crun.rmeV16J.get();
    if (crun.inputs.useLCCF) m = idx == 0 ? &crun.rmeLCCF2J.get() : idx == 1 ? &crun.rmeLCCF4J.get() : &crun.rmeLCCF6J.get();
    if (crun.inputs.useOCCF) m = idx == 0 ? &crun.rmeOCCF2J.get() : idx == 1 ? &crun.rmeOCCF4J.get() : &crun.rmeOCCF6J.get();
    // An empty matrix counts as none, so ccfElement returns 0 instead of indexing into it.
    if (m && m->empty()) return nullptr;
    return m;
}

bool ccfOn(const CalcRun& crun) { return crun.inputs.useSCCF || crun.inputs.useLCCF || crun.inputs.useOCCF; }

void reportInvalidRank(Int16 k) {
    platform::msgBox(core::cfRankProblem(k), platform::Buttons::OK,
                     platform::Icon::Exclamation, "Error in CF Hamiltonian");
}

bool checkMatrixRanks(const CalcRun& crun) {
    for (Int16 t = 1; t <= crun.ncfmatterms; ++t)
        if (!validRank(crun.CFparams(t).k)) {
            reportInvalidRank(crun.CFparams(t).k);
            return false;
        }
    return true;
}

double cubicAdditionQ0(const CalcRun& crun, Int16 k, const PairThreeJ& tj) {
    // Each bracket has at most one nonzero symbol, because p must equal MJ_i - MJ_j: MJ 5/2 and
    // -3/2 leave only tj(4). Odd p takes a minus between its two symbols and even p a plus,
    // following (-1)^p.
    const bool fold3 = crun.foldSym == 3;
    if (k == 4) {
        if (fold3) return -std::sqrt(10.0 / 7.0) * (tj(3) - tj(-3));
        return std::sqrt(5.0 / 14.0) * (tj(4) + tj(-4));
    }
    if (k == 6) {
        if (fold3) return std::sqrt(35.0 / 96.0) * (tj(3) - tj(-3)) + std::sqrt(77.0 / 192.0) * (tj(6) + tj(-6));
        return -std::sqrt(7.0 / 2.0) * (tj(4) + tj(-4));
    }
    return 0.0;
}

double cubicAdditionB62(const CalcRun& crun, Int16 k, Int16 q, const PairThreeJ& tj) {
    if (k != 6 || q != 2 || crun.foldSym == 3) return 0.0;
    return -std::sqrt(5.0 / 11.0) * (tj(6) + tj(-6));
}

BlockThreeJ::BlockThreeJ(const CalcRun& crun, Int16 n) {
    // Slot 0 is spare because block states count from 1. A state left at -1 makes
    // BlockPair::threeJ fall back to direct evaluation.
    kinds_.assign(static_cast<std::size_t>(n > 0 ? n : 0) + 1, -1);
    // Kinds by (2J, 2MJ + 2J); J above 31.5 (never met in an f shell) stays untabled.
    constexpr int kMax = 64;
    std::vector<int> index(static_cast<std::size_t>(kMax) * 2 * kMax, -1);
    for (Int16 i = 1; i <= n; ++i) {
        const Single J = crun.JMbasis(i).J, M = crun.blockMJ(i);
        const int j2 = static_cast<int>(std::lround(2.0 * J)), m2 = static_cast<int>(std::lround(2.0 * M));
        // The key holds doubled values, so only exact half-integers in range may enter. J = 5/2
        // and MJ = -3/2 give j2 = 5, m2 = -3 and index 5 * 128 + 2 = 642.
        if (j2 < 0 || j2 >= kMax || m2 + j2 < 0 || m2 + j2 >= 2 * kMax || 0.5f * j2 != J || 0.5f * m2 != M) continue;
        int& k = index[static_cast<std::size_t>(j2) * 2 * kMax + static_cast<std::size_t>(m2 + j2)];
        if (k < 0) {
            k = static_cast<int>(J_.size());
            J_.push_back(J);
            MJ_.push_back(M);
        }
        kinds_[static_cast<std::size_t>(i)] = k;
    }
    nk_ = J_.size();
    // NaN marks a value not yet evaluated, as 0 is a legitimate 3j result. Each ordered pair of
    // kinds has three slots, for ranks 2, 4 and 6.
    values_.assign(nk_ * nk_ * 3, std::numeric_limits<double>::quiet_NaN());
}

double BlockThreeJ::evaluate(int a, int b, Single k) const {
    const Single Ja = J_[static_cast<std::size_t>(a)], Ma = MJ_[static_cast<std::size_t>(a)];
    const Single Jb = J_[static_cast<std::size_t>(b)], Mb = MJ_[static_cast<std::size_t>(b)];
    return threej(Ja, k, Jb, -Ma, Ma - Mb, Mb);
}

}  // namespace cfblock
