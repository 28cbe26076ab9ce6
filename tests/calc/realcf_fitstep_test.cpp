// Fit steps: the components built in fit step 1 rebuild, in fit step 2, the Hamiltonian of the
// set-up run (including the "/opimkpk" part of zeta); the components are stable under a repeat.
// What the steps keep: a recalculation of the values solved last reuses the block solutions
// and leaves exactly what a solving one leaves; fit step 1 builds the components again only
// when the rows (or the array) changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "states/calcrun.h"
#include "calc/realcf_fitstep.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"

using namespace realcftest;

namespace {

bool call(CalcRun& crun, const std::string& par, Int16 step, Int16 type, std::string options = "/cf") {
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
    double shift = 0;
    crun.fitStep = step;
    crun.icalctype = type;
    bool ok = realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, options, shift), crun);
    crun.fitStep = 0;
    crun.icalctype = 0;
    return ok;
}

std::vector<double> sortedLevels(CalcRun& crun) {
    std::vector<double> e;
    for (int i = 1; i <= crun.nstates(); ++i) e.push_back(crun.levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}

double spread(const std::vector<double>& a, const std::vector<double>& b) {
    double w = 0;
    for (std::size_t i = 0; i < a.size(); ++i) w = std::max(w, std::fabs((a[i] - a[0]) - (b[i] - b[0])));
    return w;
}

// What a calculation leaves of the states, to be compared exactly.
struct States {
    std::vector<levelRecord> levels;
    DMatrix vectors;
    Int16 n = 0, used = 0;
    double ref = 0;
};

States statesNow(CalcRun& crun) {
    States s;
    for (long i = 1; i <= crun.nstates() && i <= crun.levelrecords.ubound(); ++i) s.levels.push_back(crun.levelrecords(i));
    s.vectors = crun.eigvecRe;
    s.n = crun.nstates();
    s.used = crun.nstatesused;
    s.ref = crun.eref;
    return s;
}

bool sameBasis(const basisRecord& a, const basisRecord& b) {
    return a.iterm == b.iterm && a.imultiplet == b.imultiplet && a.J == b.J && a.MJ == b.MJ;
}

// Every field of every state and every eigenvector element, exactly.
void expectSameStates(const States& a, const States& b, const std::string& what) {
    SCOPED_TRACE(what);
    ASSERT_EQ(a.n, b.n);
    ASSERT_EQ(a.used, b.used);
    EXPECT_EQ(a.ref, b.ref);
    ASSERT_EQ(a.levels.size(), b.levels.size());
    for (std::size_t i = 0; i < a.levels.size(); ++i) {
        const levelRecord &x = a.levels[i], &y = b.levels[i];
        ASSERT_EQ(x.energy, y.energy) << "state " << i + 1;
        ASSERT_EQ(x.ivector, y.ivector) << "state " << i + 1;
        ASSERT_EQ(x.ifree, y.ifree) << "state " << i + 1;
        ASSERT_TRUE(x.gJ == y.gJ && x.gz1 == y.gz1 && x.gz2 == y.gz2 && x.gz3 == y.gz3 && x.gx == y.gx &&
                    x.gy == y.gy && x.gz == y.gz)
            << "state " << i + 1;
        ASSERT_TRUE(x.mu == y.mu && x.mures == y.mures && x.ndeg == y.ndeg && x.irrep == y.irrep &&
                    x.iirrep == y.iirrep)
            << "state " << i + 1;
        for (int k = 0; k <= kMaxKeptComponents; ++k)
            ASSERT_TRUE(sameBasis(x.comps[k], y.comps[k]) && x.compre[k] == y.compre[k] && x.compim[k] == y.compim[k])
                << "state " << i + 1 << " component " << k;
    }
    ASSERT_EQ(a.vectors.rows(), b.vectors.rows());
    ASSERT_EQ(a.vectors.cols(), b.vectors.cols());
    EXPECT_EQ(std::memcmp(a.vectors.data(), b.vectors.data(), sizeof(double) * a.vectors.rows() * a.vectors.cols()), 0);
}

template <class T>
bool sameBytes(const Array3<T>& a, const Array3<T>& b) {
    for (int d = 1; d <= 3; ++d)
        if (a.lbound(d) != b.lbound(d) || a.ubound(d) != b.ubound(d)) return false;
    const std::size_t n = static_cast<std::size_t>(a.ubound(1) - a.lbound(1) + 1) * (a.ubound(2) - a.lbound(2) + 1) *
                          (a.ubound(3) - a.lbound(3) + 1);
    return n == 0 || std::memcmp(a.data(), b.data(), n * sizeof(T)) == 0;
}

ParFile fitSet(int N, int fold) {
    ParFile p = f2FitSet();
    p.N = N;
    p.fold = fold;
    p.others.push_back({"M0", "2"});
    p.others.push_back({"P2", "300"});
    return p;
}

}  // namespace

TEST(RealCFFitSteps, ARecalculationOfTheSolvedValuesLeavesWhatASolvingOneLeaves) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    struct Case {
        int N, fold;
        Int16 type;  // 10 free ion and crystal field, 15 free ion alone, 50 the scaled step
    };
    for (const Case c : {Case{2, 2, 10}, Case{2, 1, 50}, Case{2, 1, 15}}) {
        SCOPED_TRACE("f" + std::to_string(c.N) + " fold " + std::to_string(c.fold) + " type " + std::to_string(c.type));
        const std::string par = writePar(dir.file("reuse.par"), fitSet(c.N, c.fold));
        const std::string opt = c.type == 15 ? "/fi" : "/cf";
        forgetFitStepResults(crun);
        ASSERT_TRUE(call(crun, par, 0, c.type, opt)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 1, c.type, opt)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 2, c.type, opt)) << book.book.text();
        const int blocks = c.type == 15 ? 1 : crun.foldSym;
        const States solved = statesNow(crun);
        const DArray values = crun.parvalues;
        const FitStepReuse before = fitStepReuseCounts(crun);
        // The same values again: no block is solved, the states are those of the solve.
        ASSERT_TRUE(call(crun, par, 3, c.type, opt));
        EXPECT_EQ(fitStepReuseCounts(crun).blockSolves, before.blockSolves);
        EXPECT_EQ(fitStepReuseCounts(crun).blockReuses, before.blockReuses + blocks);
        expectSameStates(statesNow(crun), solved, "reused");
        // The states in memory changed by others (g values, matching, a shifted level, the
        // vectors of another run): the recalculation still leaves the states of the solve.
        crun.levelrecords.write()(1).energy += 7;
        crun.levelrecords.write()(2).gz = 5;
        crun.levelrecords.write()(3).ifree = 0;
        crun.eigvecRe.fill(0.25);
        ASSERT_TRUE(call(crun, par, 9999, c.type, opt));
        expectSameStates(statesNow(crun), solved, "reused over changed states");
        // A solving recalculation of the same values: the same states.
        forgetFitStepResults(crun);
        ASSERT_TRUE(call(crun, par, 3, c.type, opt));
        EXPECT_EQ(fitStepReuseCounts(crun).blockSolves, before.blockSolves + blocks);
        expectSameStates(statesNow(crun), solved, "solved again");
        // Other values are solved; the first ones then once more.
        crun.parvalues(2) += 50;
        ASSERT_TRUE(call(crun, par, 3, c.type, opt));
        EXPECT_EQ(fitStepReuseCounts(crun).blockSolves, before.blockSolves + 2 * blocks);
        EXPECT_NE(crun.levelrecords(crun.nstates()).energy, solved.levels.back().energy);
        crun.parvalues = values;
        ASSERT_TRUE(call(crun, par, 3, c.type, opt));
        EXPECT_EQ(fitStepReuseCounts(crun).blockSolves, before.blockSolves + 3 * blocks);
        expectSameStates(statesNow(crun), solved, "solved after other values");
    }
}

// The states stored from a kept solution, and the sorted list, are taken again only when
// nothing storing and labelling read has changed; otherwise the states are made afresh and
// equal those of a calculation that solves with the same inputs.
TEST(RealCFFitSteps, ARecalculationTakesTheKeptStatesOnlyWhenWhatTheyWereMadeFromIsUnchanged) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    const std::string par = writePar(dir.file("kept.par"), fitSet(2, 2));
    struct Case {
        const char* what;
        std::function<void()> change;  // between the solving recalculation and the next one
        Int16 type;                    // of the next one
        int blocksTaken;  // of the 2
    };
    const Case cases[] = {
        {"nothing", [] {}, 10, 2},
        {"the states in memory", [&crun] {
             crun.levelrecords.write()(1).energy += 3;
             crun.levelrecords.write()(2).mu = "xx";
             crun.levelrecords.write()(4).comps[1].MJ = 9;
             crun.eref = 17;
         }, 10, 2},
        {"the notation", [&crun] { crun.inputs.curPtGroup.irnotation = crun.inputs.curPtGroup.irnotation == 4 ? 1 : 4; }, 10, 0},
        {"a label of the point group", [&crun] { crun.inputs.curPtGroup.irrepLabels1[1] = "Zz"; }, 10, 0},
        {"the point group number", [&crun] { crun.inputs.curPtGroup.ptGroupNo = static_cast<Int16>(crun.inputs.curPtGroup.ptGroupNo % 30 + 1); }, 10, 0},
        {"the MJ class of the first block", [&crun] { crun.mjresidue(1) += 1; }, 10, 1},
        {"a basis state of the second block", [&crun] { crun.basisMJ(crun.nstates()) += 2; }, 10, 1},
        {"the sign of the zero MJ values (first block)", [&crun] {
             for (long i = 1; i <= crun.basisMJ.ubound(); ++i)
                 if (crun.basisMJ(i) == 0) crun.basisMJ(i) = -0.0f;
         }, 10, 1},
        {"a term", [&crun] { crun.LSterms(1).L += 1; }, 10, 0},
        {"a multiplet", [&crun] { crun.Jmultiplets(1).J += 1; }, 10, 0},
        {"the calculation type", [] {}, 50, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetFitStepResults(crun);
        ASSERT_TRUE(call(crun, par, 0, 10)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 1, 10)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 2, 10)) << book.book.text();
        const int blocks = crun.foldSym;
        ASSERT_EQ(blocks, 2);
        c.change();
        const input::ptGroupRecord group = crun.inputs.curPtGroup;
        const SArray residue = crun.mjresidue;
        const SArray mj = crun.basisMJ;
        const auto terms = crun.LSterms;
        const auto multiplets = crun.Jmultiplets;
        const FitStepReuse before = fitStepReuseCounts(crun);
        ASSERT_TRUE(call(crun, par, 3, c.type)) << book.book.text();
        EXPECT_EQ(fitStepReuseCounts(crun).blockSolves, before.blockSolves);
        EXPECT_EQ(fitStepReuseCounts(crun).storeReuses - before.storeReuses, c.blocksTaken);
        EXPECT_EQ(fitStepReuseCounts(crun).sortReuses - before.sortReuses, c.blocksTaken == blocks ? 1 : 0);
        const States next = statesNow(crun);
        // The same inputs, every block solved and stored afresh.
        forgetFitStepResults(crun);
        crun.inputs.curPtGroup = group;
        crun.mjresidue = residue;
        crun.basisMJ = mj;
        crun.LSterms = terms;
        crun.Jmultiplets = multiplets;
        ASSERT_TRUE(call(crun, par, 3, c.type)) << book.book.text();
        EXPECT_EQ(fitStepReuseCounts(crun).storeReuses - before.storeReuses, c.blocksTaken);
        expectSameStates(next, statesNow(crun), "against a solving recalculation");
    }
}

// A recalculation takes a kept block solution without summing the block's matrix only while
// nothing the matrix is summed from has changed (no write access to cfMatElem, the same
// fiMatElem, parameter values and basis multiplets); any change sums and compares again, and
// the states equal those of a recalculation that solves everything with the same inputs.
TEST(RealCFFitSteps, ARecalculationSumsTheBlockMatrixAgainWhenWhatItIsMadeOfChanged) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    const std::string par = writePar(dir.file("matrix.par"), fitSet(2, 2));
    // The blocks holding a state of multiplet a.
    auto blocksWith = [&crun](int a) {
        int count = 0, o = 0;
        for (int b = 1; b <= crun.foldSym; ++b) {
            bool has = false;
            for (int i = o + 1; i <= o + crun.blockdim(b); ++i) has = has || crun.basisMultiplet(i) == a;
            count += has ? 1 : 0;
            o += crun.blockdim(b);
        }
        return count;
    };
    struct Case {
        const char* what;
        std::function<int()> change;  // made between two recalculations; the blocks to solve
    };
    const Case cases[] = {
        {"nothing", [] { return 0; }},
        {"the same value written into a component", [&crun] {
             crun.cfMatElem(2, 1, 1) = static_cast<const Array3<Single>&>(crun.cfMatElem)(2, 1, 1);
             return 0;
         }},
        {"a component in the first block", [&crun] {
             crun.cfMatElem(2, 1, 1) += 50;
             return 1;
         }},
        {"a component in the second block", [&crun] {
             crun.cfMatElem(2, crun.nstates(), crun.nstates()) += 50;
             return 1;
         }},
        {"a free-ion element", [&] {
             const int a = crun.basisMultiplet(1);
             crun.fiMatElem.write()(2, a, a) += 10;
             return blocksWith(a);
         }},
        {"the multiplet of a basis state", [&crun] {
             crun.basisMultiplet(1) = static_cast<Int16>(crun.basisMultiplet(1) % crun.nJmultiplets + 1);
             return 1;
         }},
        {"a crystal-field value", [&crun] {
             crun.parvalues(crun.nFIP + 1) += 5;
             return 2;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetFitStepResults(crun);
        ASSERT_TRUE(call(crun, par, 0, 10)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 1, 10)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 2, 10)) << book.book.text();
        ASSERT_EQ(crun.foldSym, 2);
        const int solve = c.change();
        const FitStepReuse before = fitStepReuseCounts(crun);
        ASSERT_TRUE(call(crun, par, 3, 10)) << book.book.text();
        EXPECT_EQ(fitStepReuseCounts(crun).blockSolves - before.blockSolves, solve);
        EXPECT_EQ(fitStepReuseCounts(crun).blockReuses - before.blockReuses, 2 - solve);
        const States next = statesNow(crun);
        forgetFitStepResults(crun);
        ASSERT_TRUE(call(crun, par, 3, 10)) << book.book.text();
        expectSameStates(next, statesNow(crun), "against a solving recalculation");
    }
}

// Fit step 1 takes the components it built again only while the rows are the same and no code
// could have written them.
TEST(RealCFFitSteps, FitStepOneBuildsTheComponentsAgainOnlyWhenTheRowsChange) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    ParFile p = fitSet(2, 2);
    p.optionLine = "/opimkpk";
    const std::string par = writePar(dir.file("rows.par"), p);
    struct Case {
        const char* what;
        std::function<void()> change;  // between two fit steps 1
        bool rebuilt;
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"parameter values", [&crun] { crun.parvalues(2) += 100; crun.parvalues(crun.nFIP + 1) -= 30; }, false},
        {"two rows swapped", [&crun] {
             std::swap(crun.CFterms(1), crun.CFterms(3));
             std::swap(crun.parvalues(crun.nFIP + 1), crun.parvalues(crun.nFIP + 3));
         }, true},
        {"the last row left out", [&crun] { --crun.ncfterms; --crun.nPar; }, true},
        {"an element written by another run", [&crun] { crun.cfMatElem(2, 1, 1) += 1; }, true},
        {"a full calculation", [&par, &crun] { ASSERT_TRUE(call(crun, par, 0, 10)); }, true},
        // Every access that can write the array counts, even one that leaves the bytes as
        // they were; reads through a const reference leave the components kept.
        {"const reads", [&crun] {
             const Array3<Single>& c = crun.cfMatElem;
             volatile Single x = c(2, 1, 1) + c.data()[1];
             (void)x;
         }, false},
        {"an element through data()", [&crun] { crun.cfMatElem.data()[1] += 1; }, true},
        {"an element through writable()", [&crun] { crun.cfMatElem.writable()(2, 1, 1) -= 1; }, true},
        {"an element read through the non-const access", [&crun] {
             volatile Single x = crun.cfMatElem(2, 1, 1);
             (void)x;
         }, true},
        {"the same bounds again (zeros)", [&crun] {
             crun.cfMatElem.redim(crun.cfMatElem.ubound(1), crun.cfMatElem.ubound(2), crun.cfMatElem.ubound(3));
         }, true},
        {"a copy of itself assigned", [&crun] {
             const Array3<Single> same = crun.cfMatElem;
             crun.cfMatElem = same;
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetFitStepResults(crun);
        ASSERT_TRUE(call(crun, par, 0, 10)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 1, 10)) << book.book.text();
        const Array3<Single> cf = crun.cfMatElem;
        const Array3<double> fi = crun.fiMatElem;
        c.change();
        const FitStepReuse before = fitStepReuseCounts(crun);
        ASSERT_TRUE(call(crun, par, 1, 10)) << book.book.text();
        EXPECT_EQ(fitStepReuseCounts(crun).componentBuilds - before.componentBuilds, c.rebuilt ? 1 : 0);
        EXPECT_EQ(fitStepReuseCounts(crun).componentReuses - before.componentReuses, c.rebuilt ? 0 : 1);
        if (!c.rebuilt) {
            EXPECT_TRUE(sameBytes<Single>(crun.cfMatElem, cf));  // a repeat leaves them as they were
        }
        // The free-ion components stay as the first step 1 after the full calculation left them.
        EXPECT_TRUE(sameBytes(crun.fiMatElem.get(), fi));
        // What the step left equals a build from nothing for the same rows.
        const Array3<Single> kept = crun.cfMatElem;
        forgetFitStepResults(crun);
        crun.cfMatElem.clear();
        ASSERT_TRUE(call(crun, par, 1, 10));
        EXPECT_TRUE(sameBytes<Single>(crun.cfMatElem, kept));
    }
}

// A recalculation reads the non-zero pairs of the components once and keeps them while the
// array has no write access: after a write its matrices follow the new components, exactly as
// a recalculation that reads them afresh.
TEST(RealCFFitSteps, ARecalculationAfterAWriteToTheComponentsReadsThemAfresh) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    const std::string par = writePar(dir.file("pairs.par"), fitSet(2, 2));
    // A pair i > j of the first block whose slots are all zero, or whose slot 2 is not.
    auto pairOfFirstBlock = [&crun](bool zero, int& i, int& j) {
        const Array3<Single>& m = crun.cfMatElem;
        for (j = 1; j <= crun.blockdim(1); ++j)
            for (i = j + 1; i <= crun.blockdim(1); ++i) {
                bool none = true;
                for (long k = 1; k <= m.ubound(1); ++k) none = none && m(k, i, j) == 0;
                if (zero ? none : m(2, i, j) != 0) return true;
            }
        return false;
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool moves;  // the levels differ from those before
    };
    const Case cases[] = {
        {"nothing", [] {}, false},
        {"a crystal-field element scaled", [&] {
             int i = 0, j = 0;
             ASSERT_TRUE(pairOfFirstBlock(false, i, j));
             crun.cfMatElem(2, i, j) *= 1.5f;
             crun.cfMatElem(2, j, i) *= 1.5f;
         }, true},
        {"a pair without any element given one", [&] {
             int i = 0, j = 0;
             ASSERT_TRUE(pairOfFirstBlock(true, i, j));
             crun.cfMatElem(3, i, j) = 40.0f;
             crun.cfMatElem(3, j, i) = 40.0f;
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetFitStepResults(crun);
        ASSERT_TRUE(call(crun, par, 0, 10)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 1, 10)) << book.book.text();
        ASSERT_TRUE(call(crun, par, 2, 10)) << book.book.text();
        const States before = statesNow(crun);
        c.change();
        ASSERT_TRUE(call(crun, par, 3, 10)) << book.book.text();
        const States after = statesNow(crun);
        forgetFitStepResults(crun);  // the components stay in cfMatElem; nothing else is kept
        ASSERT_TRUE(call(crun, par, 3, 10)) << book.book.text();
        expectSameStates(after, statesNow(crun), "against a recalculation reading the components afresh");
        bool moved = false;
        for (std::size_t k = 0; k < before.levels.size() && k < after.levels.size(); ++k)
            moved = moved || before.levels[k].energy != after.levels[k].energy;
        EXPECT_EQ(moved, c.moves);
    }
}

TEST(RealCFFitSteps, FastRecalculationReproducesTheSetUpRun) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    for (Int16 type : {Int16(10), Int16(15)}) {
        ParFile p = fitSet(2, 2);
        p.optionLine = "/opimkpk";
        std::string par = writePar(dir.file("fit.par"), p);
        std::string opt = type == 15 ? "/fi" : "/cf";
        ASSERT_TRUE(call(crun, par, 0, type, opt)) << book.book.text();
        auto setup = sortedLevels(crun);
        ASSERT_TRUE(call(crun, par, 1, type, opt)) << book.book.text();
        if (type == 10) {
            EXPECT_EQ(crun.ncfcomp, crun.nPar - crun.nFIP + 1);
            EXPECT_EQ(crun.cfMatElem.ubound(2), 91);
        }
        Array3<double> once = crun.fiMatElem;
        ASSERT_TRUE(call(crun, par, 1, type, opt));
        for (long i = 0; i < static_cast<long>(crun.fiMatElem.ubound(1)) * crun.fiMatElem.ubound(2) * crun.fiMatElem.ubound(3); ++i)
            ASSERT_NEAR(crun.fiMatElem.data()[i], once.data()[i], 1e-9 * (1 + std::fabs(once.data()[i])));
        ASSERT_TRUE(call(crun, par, 2, type, opt)) << book.book.text();
        auto fast = sortedLevels(crun);
        ASSERT_EQ(fast.size(), setup.size()) << "icalctype " << type;
        // The crystal-field components are kept in Single precision.
        EXPECT_LT(spread(fast, setup), 1e-3) << "icalctype " << type;
        // Changing a parameter value moves the levels.
        crun.parvalues(5) += 10;
        ASSERT_TRUE(call(crun, par, 3, type, opt));
        EXPECT_GT(spread(sortedLevels(crun), setup), 1.0);
    }
}
