// cfblockcommon.h - what is shared by the real and the complex crystal-field block builders:
// the U(k) and correlation-crystal-field reduced elements of a rank and the 3j symbol
// (J_i k J_j; -MJ_i p MJ_j), evaluated only where its m selection rule allows.
#pragma once

#include <cmath>
#include <vector>

#include "core/angular.h"
#include "core/cfrank.h"
#include "states/states_shared.h"

namespace cfblock {

// U(k) between J-multiplets (rmeU2J/4J/6J); nullptr for another rank.
const DMatrix* ukMatrix(CalcRun& crun, Int16 k);
// The correlation-crystal-field matrix of rank k in use (later switch wins), nullptr when none.
const DMatrix* ccfMatrix(CalcRun& crun, Int16 k);
// True while a correlation crystal field is switched on.
bool ccfOn(const CalcRun& crun);

// The 3j symbols (J_i k J_j; -MJ_i MJ_i-MJ_j MJ_j) of a block, the only ones its pairs of
// states need: many states share their J and MJ, so each value is evaluated once, the first
// time a pair of those (J, MJ) asks for it, and then read from the table.
class BlockThreeJ {
public:
    // The (J, MJ) kinds of block states 1..n (JMbasis, blockMJ).
    BlockThreeJ(const CalcRun& crun, Int16 n);
    // Kind of block state i; -1 when the table does not serve it.
    int kind(Int16 i) const { return kinds_[static_cast<std::size_t>(i)]; }
    // Number of kinds (kinds are 0 .. kinds() - 1).
    int kinds() const { return static_cast<int>(nk_); }
    // (J k J'; -MJ MJ-MJ' MJ') between the kinds a and b (both >= 0).
    double value(int a, int b, Single k) {
        const int r = rankSlot(k);
        if (r < 0) return evaluate(a, b, k);
        double& v = values_[(static_cast<std::size_t>(a) * nk_ + static_cast<std::size_t>(b)) * 3 + r];
        if (std::isnan(v)) v = evaluate(a, b, k);
        return v;
    }

private:
    static int rankSlot(Single k) { return k == 2.0f ? 0 : k == 4.0f ? 1 : k == 6.0f ? 2 : -1; }
    double evaluate(int a, int b, Single k) const;
    std::vector<int> kinds_;
    std::vector<Single> J_, MJ_;  // by kind
    std::size_t nk_ = 0;
    std::vector<double> values_;  // NaN until evaluated
};

// 3j(p) = (J_i k J_j; -MJ_i p MJ_j) of one pair of states.
struct PairThreeJ {
    Single Ji, Jj, MJi, MJj, k;
    BlockThreeJ* table = nullptr;  // the block's table, when the pair's kinds are in it
    int ki = -1, kj = -1;
    double operator()(double p) const {
        // The m sum -MJ_i + p + MJ_j must vanish.
        if (std::fabs(-MJi + p + MJj) > 0.01) return 0.0;
        if (std::fabs(p) > k + 0.01) return 0.0;
        // Then p = MJ_i - MJ_j exactly (half-integers), the table's argument.
        if (table) return table->value(ki, kj, k);
        return threej(Ji, k, Jj, -MJi, static_cast<Single>(p), MJj);
    }
};

// Shows the rank rule's text, core::cfRankProblem ("Error in CF Hamiltonian").
void reportInvalidRank(Int16 k);

// The ranks a crystal-field operator of an f shell may have.
inline bool validRank(Int16 k) { return core::cfRank(k); }
// True when every CFparams(1..ncfmatterms) has a valid rank; otherwise the first
// invalid one is reported (reportInvalidRank) and false comes back.
bool checkMatrixRanks(const CalcRun& crun);

// conjsign * U(k)(mi, mj) between the J-multiplets mi and mj.
inline double ukElement(CalcRun& crun, Int16 k, Int16 mi, Int16 mj) { return crun.conjsign * (*ukMatrix(crun, k))(mi, mj); }
// The correlation-crystal-field element of rank k, 0 when none is in use.
inline double ccfElement(CalcRun& crun, Int16 k, Int16 mi, Int16 mj) {
    const DMatrix* g = ccfMatrix(crun, k);
    return g ? (*g)(mi, mj) : 0.0;
}

// One pair of block states i >= j: multiplets, J and MJ of both, and the phase
// s = (-1)^(J_i - MJ_i) of the Wigner-Eckart factor.
struct BlockPair {
    Int16 i, j, mi, mj;
    Single Ji, MJi, Jj, MJj;
    double s;
    BlockThreeJ* table;
    int ki, kj;
    bool sameMJ() const { return std::fabs(MJj - MJi) < 0.1; }
    PairThreeJ threeJ(Int16 k) const {
        const bool tabled = table && ki >= 0 && kj >= 0;
        return PairThreeJ{Ji, Jj, MJi, MJj, static_cast<Single>(k), tabled ? table : nullptr, ki, kj};
    }
};

// Calls f(pair) for i = 1..n, j = 1..i in that order (the lower triangle of the
// block); stops and returns false as soon as f returns false.
template <class F>
bool forEachLowerPair(const CalcRun& crun, Int16 n, F&& f) {
    BlockThreeJ table(crun, n);
    for (Int16 i = 1; i <= n; ++i) {
        BlockPair p{};
        p.table = &table;
        p.ki = table.kind(i);
        p.i = i;
        p.mi = crun.blockMultiplet(i);
        p.Ji = crun.JMbasis(i).J;
        p.MJi = crun.blockMJ(i);
        p.s = phase(p.Ji - p.MJi);
        for (Int16 j = 1; j <= i; ++j) {
            p.j = j;
            p.mj = crun.blockMultiplet(j);
            p.Jj = crun.JMbasis(j).J;
            p.MJj = crun.blockMJ(j);
            p.kj = table.kind(j);
            if (!f(static_cast<const BlockPair&>(p))) return false;
        }
    }
    return true;
}

// The free-ion element of the pair: freeionHJ(mi, mj) between equal MJ, else 0
// (also 0 while no free-ion matrix is present).
inline double freeIonElement(CalcRun& crun, const BlockPair& p) {
    return (p.sameMJ() && !crun.freeionHJ.empty()) ? crun.freeionHJ(p.mi, p.mj) : 0.0;
}

// Slot 1 of the component matrices: 1 between states of equal MJ, else 0 (both triangles).
inline void setEqualMJSlot(Array3<Single>& C, const BlockPair& p) {
    const Single one = p.sameMJ() ? 1.0f : 0.0f;
    C(1, p.i, p.j) = one;
    C(1, p.j, p.i) = one;
}

// Cubic additions to the angular factor of a q = 0 term of rank k (Lea, Leask & Wolf 1962).
double cubicAdditionQ0(const CalcRun& crun, Int16 k, const PairThreeJ& tj);
// The Th/T partner of a real B62 term (quantisation axis along a twofold cube axis):
// B66 = -sqrt(5/11) B62, added to the angular factor of the k = 6, q = 2 row when the fold
// is not 3; 0 for every other row. Both builders use it, so both give the same cubic field.
double cubicAdditionB62(const CalcRun& crun, Int16 k, Int16 q, const PairThreeJ& tj);

}  // namespace cfblock
