// realcf_fitstep.cpp - per-parameter components and the fast recalculation of a fit: every
// part of the Hamiltonian is linear in the parameters, H = sum_p parvalues(p) component(p).
#include "calc/realcf_fitstep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "calc/calc_shared.h"
#include "calc/realcf_blocks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_freeion.h"
#include "calc/realcf_props.h"
#include "calc/runframe.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "fitting/fitshared.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "states/degeneracy.h"
#include "states/jmbasis.h"
#include "states/printstates.h"
#include "states/realcfblock.h"
#include "states/sortstates.h"
#include "states/states_shared.h"
#include "states/storestates.h"
#include "states/cfblockcommon.h"

namespace {

bool freeIonFit() { return calcRun().icalctype % 10 == 5; }

// ---------------------------------------------------------------- what the fit steps keep
//
// The crystal-field components depend only on the rows (terms, correlation partners), the
// basis and the reduced-element tables, not on the parameter values: fit step 1 rebuilds
// them only when one of those changed or the array was open to writing since the last build
// (its write count moved).
// A recalculation solves a block only when its matrix differs from the one solved last: the
// same parameter values give the same matrix, and the stored solution is then the result of
// the solve. The states stored from a kept solution and the sorted, labelled list are kept
// too, each with everything its making reads besides the solution (basis, terms, multiplets,
// point group, counts, options); they are taken again only when all of that is still equal,
// so a recalculation that reuses them leaves exactly what one that solves would.

// A 64-bit fingerprint of the bytes: four multiply-xor lanes over 32-byte strides (fast on
// arrays of many megabytes), folded together with the tail.
std::uint64_t fingerprint(const void* data, std::size_t bytes, std::uint64_t h = 1469598103934665603ULL) {
    constexpr std::uint64_t P = 1099511628211ULL;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::uint64_t lane[4] = {h, h ^ 0x9e3779b97f4a7c15ULL, h ^ 0xc2b2ae3d27d4eb4fULL, h ^ 0x165667b19e3779f9ULL};
    std::size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
        for (int k = 0; k < 4; ++k) {
            std::uint64_t w;
            std::memcpy(&w, p + i + 8 * k, 8);
            lane[k] = (lane[k] ^ w) * P;
            lane[k] ^= lane[k] >> 29;
        }
    std::uint64_t r = bytes;
    for (int k = 0; k < 4; ++k) r = ((r ^ lane[k]) * P) ^ (r >> 31);
    for (; i < bytes; ++i) r = (r ^ p[i]) * P;
    return r;
}

template <class A>
std::uint64_t fingerprintOf(const A& a, std::size_t count, std::uint64_t h = 1469598103934665603ULL) {
    return count == 0 ? h : fingerprint(a.data(), count * sizeof(*a.data()), h);
}

std::size_t countOf(const Array3<double>& a) {
    return static_cast<std::size_t>(std::max<long>(0, a.ubound(1) - a.lbound(1) + 1)) *
           static_cast<std::size_t>(std::max<long>(0, a.ubound(2) - a.lbound(2) + 1)) *
           static_cast<std::size_t>(std::max<long>(0, a.ubound(3) - a.lbound(3) + 1));
}

// Everything the crystal-field components of a fit are made from, apart from the basis
// lists that follow from it: rows, shell, fold, multiplets, the U(k) and correlation tables.
std::vector<double> componentRows() {
    std::vector<double> r = {double(calcRun().nPar), double(calcRun().nFIP), double(calcRun().ncfcomp), double(calcRun().ncfterms), double(input::useSCCF),
                             double(input::useLCCF), double(input::useOCCF), double(calcRun().iccftype), double(calcRun().icubiccf),
                             double(calcRun().foldSym), double(calcRun().nelectrons), double(calcRun().nelecRME), calcRun().conjsign, double(calcRun().shellL),
                             double(calcRun().spinMultMin), double(calcRun().nJmultiplets)};
    for (int t = 1; t <= calcRun().ncfterms; ++t) {
        const ruvRecord& c = calcRun().CFterms(t);
        r.insert(r.end(), {double(c.k), double(c.q), double(c.iimag)});
    }
    for (int a = 1; a <= calcRun().nJmultiplets; ++a) r.insert(r.end(), {double(calcRun().Jmultiplets(a).J), double(calcRun().Jmultiplets(a).iterm)});
    for (Int16 k = 2; k <= 6; k += 2) {
        for (const DMatrix* m : {cfblock::ukMatrix(k), cfblock::ccfMatrix(k)}) {
            const std::uint64_t h = m ? fingerprintOf(*m, static_cast<std::size_t>(std::max<long>(0, m->rows() * m->cols()))) : 0;
            r.push_back(double(h >> 32));
            r.push_back(double(h & 0xffffffffULL));
        }
    }
    return r;
}

struct KeptComponents {
    bool valid = false;
    std::vector<double> rows;       // componentRows() of the build
    long d1 = 0, d2 = 0, d3 = 0;    // its dimensions
    std::uint64_t cfWrites = 0;     // cfMatElem.writes() when the step that built them ended
    bool fiValid = false;
    long f1 = 0, f2 = 0, f3 = 0;
    std::uint64_t fi = 0;           // fiMatElem as the last fit step 1 left it
};

// Everything storeSubmatrixStates reads for one block besides its solution.
struct StoreInputs {
    int o = 0, n = 0, icalctype = 0, count = 0, nelectrons = 0, foldSym = 0;
    double shellL = 0;
    Single residue = 0;
    bool hasResidue = false;
    std::vector<basisRecord> basis;
    std::vector<Single> mj;
    std::vector<termRecord> terms;
    std::vector<multipletRecord> multiplets;
    input::ptGroupRecord group;
};

// Numbers compared bit for bit (-0 is not +0).
template <class T>
bool same(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
bool sameBasis(const basisRecord& a, const basisRecord& b) {
    return a.iterm == b.iterm && a.imultiplet == b.imultiplet && same(a.J, b.J) && same(a.MJ, b.MJ);
}
bool sameTerm(const termRecord& a, const termRecord& b) {
    return same(a.S, b.S) && same(a.L, b.L) && a.label == b.label && a.iseniority == b.iseniority &&
           a.icasimirG2 == b.icasimirG2 && a.icasimirR7 == b.icasimirR7;
}
bool sameMultiplet(const multipletRecord& a, const multipletRecord& b) {
    return same(a.J, b.J) && a.iterm == b.iterm && a.label == b.label;
}
bool sameGroup(const input::ptGroupRecord& a, const input::ptGroupRecord& b) {
    return a.groupname == b.groupname && a.irrepNames1 == b.irrepNames1 && a.irrepNames2 == b.irrepNames2 &&
           a.irrepLabels1 == b.irrepLabels1 && a.irrepLabels2 == b.irrepLabels2 && a.irrepOrder1 == b.irrepOrder1 &&
           a.irrepOrder2 == b.irrepOrder2 && a.irnotation == b.irnotation && a.nIrreps1 == b.nIrreps1 &&
           a.nIrreps2 == b.nIrreps2 && a.iparity == b.iparity && a.ptGroupNo == b.ptGroupNo;
}
template <class T, class Eq>
bool sameList(const std::vector<T>& a, const std::vector<T>& b, Eq eq) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!eq(a[i], b[i])) return false;
    return true;
}
bool sameInputs(const StoreInputs& a, const StoreInputs& b) {
    return a.o == b.o && a.n == b.n && a.icalctype == b.icalctype && a.count == b.count &&
           a.nelectrons == b.nelectrons && a.foldSym == b.foldSym && same(a.shellL, b.shellL) &&
           a.hasResidue == b.hasResidue && same(a.residue, b.residue) && sameList(a.mj, b.mj, same<Single>) &&
           sameList(a.basis, b.basis, sameBasis) && sameList(a.terms, b.terms, sameTerm) &&
           sameList(a.multiplets, b.multiplets, sameMultiplet) && sameGroup(a.group, b.group);
}
template <class T>
std::vector<T> listOf(const Array1<T>& a) {
    std::vector<T> v;
    for (long i = a.lbound(); i <= a.ubound(); ++i) v.push_back(a(i));
    return v;
}

// The inputs of storing block b (its states o+1..o+n, `count` states with properties).
StoreInputs storeInputs(int b, int o, int n, int count) {
    StoreInputs k;
    k.o = o;
    k.n = n;
    k.icalctype = calcRun().icalctype;
    k.count = count;
    k.nelectrons = calcRun().nelectrons;
    k.foldSym = calcRun().foldSym;
    k.shellL = static_cast<double>(calcRun().shellL);
    k.hasResidue = b >= calcRun().mjresidue.lbound() && b <= calcRun().mjresidue.ubound();
    if (k.hasResidue) k.residue = calcRun().mjresidue(b);
    k.basis = listOf(calcRun().JMbasis);
    k.mj = listOf(calcRun().blockMJ);
    k.terms = listOf(calcRun().LSterms);
    k.multiplets = listOf(calcRun().Jmultiplets);
    k.group = input::curPtGroup;
    return k;
}

// What a block matrix was summed from (besides fiMatElem, kept once for all blocks): equal
// inputs sum to the same matrix, element for element.
struct MatrixInputs {
    bool valid = false;
    int o = 0, nf = 0, np = 0;
    std::uint64_t cfWrites = 0;  // cfMatElem.writes() then: no write access since
    std::array<long, 6> cf{};    // its bounds
    std::uint64_t fiCopy = 0;    // the copy of fiMatElem it was summed with
    std::vector<double> values;  // parvalues(1..np), compared bit for bit
    std::vector<int> multiplets; // basisMultiplet of the block's states
};

struct BlockSolution {
    DMatrix H;  // the block matrix solved
    DMatrix V;  // its eigenvectors (columns)
    DArray E;   // its eigenvalues
    MatrixInputs made;  // what H was summed from, when that is known
    // The states stored from this solution and what the storing read.
    bool stored = false;
    StoreInputs inputs;
    std::vector<levelRecord> records;
    double gS = 0, gL = 0;  // as the storing left them
    Int16 nKeptComponents = 0;
};

// The sorted, labelled states of the last recalculation whose blocks were all taken from
// kept states, with what sorting and labelling read besides the states.
struct SortedStates {
    bool valid = false;
    int count = 0, used = 0, nelectrons = 0;
    double groundShift = 0;
    input::ptGroupRecord group;
    std::vector<levelRecord> records;
    double eref = 0;
};

// Blocks above this dimension are not kept (two more matrices of the block).
constexpr int kMaxKeptBlock = 1500;

// The pairs (i >= j) of one block whose component slots are not all zero, column by column,
// with their non-zero crystal-field slots: what building the block's matrix reads of
// cfMatElem, with what it was read from (the array's write count and bounds, the block, the
// rows).
struct BlockPairs {
    struct Pair {
        int i, j;
        Single eq;                    // slot 1
        std::uint32_t first, count;  // its crystal-field slots in `slots`
    };
    struct Slot {
        int s;  // slot s + 1 of cfMatElem: row nFIP + s
        Single c;
    };
    bool valid = false;
    std::uint64_t cfWrites = 0;
    std::array<long, 6> bounds{};
    int o = 0, n = 0, nf = 0, np = 0;
    std::vector<Pair> pairs;
    std::vector<Slot> slots;
};

// fiMatElem as the kept block matrices read it.
struct FreeIonCopy {
    std::uint64_t id = 0;  // 0: none
    std::array<long, 6> bounds{};
    std::vector<double> data;
};

struct FitStepMemory {
    KeptComponents components;
    std::vector<BlockSolution> solutions;  // by block
    std::vector<BlockPairs> pairs;         // by block
    FreeIonCopy fiCopy;
    SortedStates sorted;
    FitStepReuse counts;
};

FitStepMemory& memory() {
    static FitStepMemory m;
    return m;
}

bool keptComponentsHold() {
    const KeptComponents& k = memory().components;
    // No write access to the array since: it holds what the build left.
    return k.valid && calcRun().cfMatElem.writes() == k.cfWrites && calcRun().cfMatElem.ubound(1) == k.d1 &&
           calcRun().cfMatElem.ubound(2) == k.d2 && calcRun().cfMatElem.ubound(3) == k.d3 && k.rows == componentRows();
}

bool keptFreeIonHolds() {
    const KeptComponents& k = memory().components;
    return k.fiValid && calcRun().fiMatElem.ubound(1) == k.f1 && calcRun().fiMatElem.ubound(2) == k.f2 && calcRun().fiMatElem.ubound(3) == k.f3 &&
           fingerprintOf(calcRun().fiMatElem, countOf(calcRun().fiMatElem)) == k.fi;
}

// Solves block b (H of n states, both triangles) into H (eigenvectors) and E, or takes the
// solution of the same matrix kept from the last recalculation (then true).
bool solveBlock(int b, DMatrix& H, DArray& E, int n) {
    auto& kept = memory().solutions;
    if (static_cast<int>(kept.size()) < b) kept.resize(static_cast<std::size_t>(b));
    BlockSolution& s = kept[static_cast<std::size_t>(b - 1)];
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * sizeof(double);
    if (s.H.rows() == n && s.H.cols() == n && std::memcmp(s.H.data(), H.data(), bytes) == 0) {
        std::memcpy(H.data(), s.V.data(), bytes);
        for (int i = 1; i <= n; ++i) E(i) = s.E(i);
        ++memory().counts.blockReuses;
        return true;
    }
    s = BlockSolution{};
    const bool keep = n <= kMaxKeptBlock;
    DMatrix Hin;
    if (keep) Hin = H;
    eigenSym(H, E, static_cast<Int16>(n), "");
    ++memory().counts.blockSolves;
    if (keep) {
        s.H = std::move(Hin);
        s.V = H;
        s.E = E;
    }
    return false;
}

// The pairs of block b (states o+1..o+n) for rows nf+1..np: the kept ones while they hold.
const BlockPairs& blockPairs(int b, int o, int n, int nf, int np) {
    auto& all = memory().pairs;
    if (static_cast<int>(all.size()) < b) all.resize(static_cast<std::size_t>(b));
    BlockPairs& k = all[static_cast<std::size_t>(b - 1)];
    const Array3<Single>& cf = calcRun().cfMatElem;  // read without counting a write
    const std::array<long, 6> bounds = cf.bounds();
    if (k.valid && k.cfWrites == calcRun().cfMatElem.writes() && bounds == k.bounds && k.o == o && k.n == n && k.nf == nf &&
        k.np == np)
        return k;
    k = BlockPairs{};
    k.cfWrites = calcRun().cfMatElem.writes();
    k.bounds = bounds;
    k.o = o;
    k.n = n;
    k.nf = nf;
    k.np = np;
    const std::size_t stride = static_cast<std::size_t>(cf.ubound(1) - cf.lbound(1) + 1);
    for (int j = 1; j <= n; ++j) {
        const Single* column = &cf(1, o + j, o + j);
        for (int i = j; i <= n; ++i) {
            const Single* c = column + static_cast<std::size_t>(i - j) * stride;
            BlockPairs::Pair pr{i, j, c[0], static_cast<std::uint32_t>(k.slots.size()), 0};
            for (int p = nf + 1; p <= np; ++p)
                if (c[p - nf] != 0) k.slots.push_back({p - nf, c[p - nf]});
            pr.count = static_cast<std::uint32_t>(k.slots.size()) - pr.first;
            if (pr.eq != 0 || pr.count > 0) k.pairs.push_back(pr);
        }
    }
    k.valid = true;
    return k;
}

// Whether fiMatElem holds what the kept copy holds (the copy taken when it does not and
// `take`); the copy's id, or 0 when it does not.
std::uint64_t freeIonCopyId(bool take) {
    FreeIonCopy& c = memory().fiCopy;
    const std::array<long, 6> b = calcRun().fiMatElem.bounds();
    const std::size_t count = countOf(calcRun().fiMatElem);
    if (c.id != 0 && b == c.bounds && c.data.size() == count &&
        (count == 0 || std::memcmp(c.data.data(), calcRun().fiMatElem.data(), count * sizeof(double)) == 0))
        return c.id;
    if (!take) return 0;
    static std::uint64_t next = 0;
    c.id = ++next;
    c.bounds = b;
    c.data.assign(calcRun().fiMatElem.data(), calcRun().fiMatElem.data() + count);
    return c.id;
}

MatrixInputs matrixInputs(int o, int n) {
    MatrixInputs m;
    m.o = o;
    m.nf = calcRun().nFIP;
    m.np = calcRun().nPar;
    m.cfWrites = calcRun().cfMatElem.writes();
    m.cf = calcRun().cfMatElem.bounds();
    for (int p = 1; p <= m.np; ++p) m.values.push_back(calcRun().parvalues(p));
    for (int i = 1; i <= n; ++i) m.multiplets.push_back(calcRun().basisMultiplet(o + i));
    return m;
}

// The kept solution of block b when its matrix is the one the block's inputs sum to now
// (fiNow: the id of the free-ion copy that equals fiMatElem, 0 for none; kNotCompared until
// the first block that needs it compares).
constexpr std::uint64_t kNotCompared = ~std::uint64_t{0};
const BlockSolution* keptMatrix(int b, int o, int n, std::uint64_t& fiNow) {
    const auto& kept = memory().solutions;
    if (static_cast<int>(kept.size()) < b) return nullptr;
    const BlockSolution& s = kept[static_cast<std::size_t>(b - 1)];
    const MatrixInputs& k = s.made;
    if (!k.valid || s.H.rows() != n || s.H.cols() != n || k.o != o || k.nf != calcRun().nFIP || k.np != calcRun().nPar ||
        k.cfWrites != calcRun().cfMatElem.writes())
        return nullptr;
    if (calcRun().cfMatElem.bounds() != k.cf || static_cast<int>(k.multiplets.size()) != n) return nullptr;
    for (int p = 1; p <= k.np; ++p)
        if (!same(k.values[static_cast<std::size_t>(p - 1)], calcRun().parvalues(p))) return nullptr;
    for (int i = 1; i <= n; ++i)
        if (k.multiplets[static_cast<std::size_t>(i - 1)] != calcRun().basisMultiplet(o + i)) return nullptr;
    if (k.fiCopy == 0) return nullptr;
    if (fiNow == kNotCompared) fiNow = freeIonCopyId(false);
    if (k.fiCopy != fiNow) return nullptr;
    return &s;
}

void titleAndBanner(RunFile& gen) {
    gen.print(calcRun().systemtitle);
    calcio::zone(gen).print(calcRun().refsource).endLine();
    gen.line("**** " + std::to_string(calcRun().fitStep) + " Iteration of fitting process at " + core::timeText() + "  " +
             core::dateText() + "  *****");
}

}  // namespace

const FitStepReuse& fitStepReuseCounts() { return memory().counts; }

void forgetFitStepResults() {
    FitStepMemory& m = memory();
    m.components = KeptComponents{};
    m.solutions.clear();
    m.pairs.clear();
    m.fiCopy = FreeIonCopy{};
    m.sorted = SortedStates{};
}

// Fit-iteration parameter refresh: the row layout and starting values (plain runs), or the
// current parvalues back into the parameter stores with the iteration's parameter block (fits).
void refreshFitParameters(RealCFRun&) {
    RunFile& gen = runFile(4);
    titleAndBanner(gen);
    const int N = calcRun().nelectrons;
    if (calcRun().icalctype < 10) {
        gen.print(calcRun().systemtitle);
        calcio::zone(gen).print(calcRun().refsource).endLine();
        gen.line("**** Initialisation of statevectors " + core::timeText() + "  " + core::dateText() + "  *****");
        calcRun().nPar = static_cast<Int16>(calcRun().nFIP + (input::useCCF ? 2 : 1) * calcRun().ncfterms);
        calcRun().icomplexpar.redim(1, std::max<int>(calcRun().nPar, 1));
        calcRun().parvalues.redim(1, std::max<int>(calcRun().nPar, 100));
        calcRun().parerrors.redim(1, std::max<int>(calcRun().nPar, 100));
        double P1 = calcRun().freeIonParams(1), P2 = calcRun().freeIonParams(2), P3 = calcRun().freeIonParams(3), P4 = calcRun().freeIonParams(4);
        double a = calcRun().otherfip(1), b = calcRun().otherfip(2), g = calcRun().otherfip(3);
        switch (calcRun().islatertype % 10) {
            case 0:
                calcRun().parvalues(1) = N * (N - 1) / 2.0 * ((9.0 / 13.0) * P2 + P1) -
                               (15.0 * N * (N - 14) / 26.0) * ((8.0 / 5.0) * a + b / 15.0 + (2.0 / 25.0) * g);
                calcRun().parvalues(2) = (143 * P3 + P2 + 11 * P4) * 225.0 / 42.0;
                calcRun().parvalues(3) = (P2 - 130 * P3 + 4 * P4) * 1089.0 / 77.0;
                calcRun().parvalues(4) = (35 * P3 + P2 - 7 * P4) * 184041.0 / 25.0 / 462.0;
                break;
            case 1:
                calcRun().parvalues(1) = P1; calcRun().parvalues(2) = 225 * P2; calcRun().parvalues(3) = 1089 * P3; calcRun().parvalues(4) = 184041 * P4 / 25.0;
                break;
            case 2:
                for (int i = 1; i <= 4; ++i) calcRun().parvalues(i) = calcRun().freeIonParams(i);
                break;
            default:
                platform::msgBox("Wrong selection !!", platform::Buttons::OK, platform::Icon::Exclamation,
                                 "Wrong choice of Slater parameter type");
        }
        calcRun().parvalues(5) = calcRun().freeIonParams(5);
        // Other free-ion rows by slot.
        for (int s = 1; s <= kOtherFreeIonParams; ++s) calcRun().parvalues(calcRun().nmajorFIP + s) = calcRun().otherfip(s);
        for (int i = 1; i <= calcRun().ncfterms; ++i) {
            const ruvRecord& t = calcRun().CFterms(i);
            if (i > 1 && t.q != 0) calcRun().icomplexpar(calcRun().nFIP + i) = (t.im != 0 && t.iimag) ? 1 : 0;
            calcRun().parvalues(calcRun().nFIP + i) = (t.q != 0 && t.iimag) ? t.im : t.re;
        }
        input::useCCF = (input::useSCCF || input::useLCCF || input::useOCCF) ? -1 : 0;
        if (input::useCCF) {
            for (int i = 1; i <= calcRun().ncfterms; ++i) {
                const ruvRecord& t = calcRun().CFterms(i);
                double v = t.ccfre != 0 ? t.ccfre : t.re * calcRun().ccfvalues(t.k);
                if (t.q != 0 && t.iimag) v = t.ccfim != 0 ? t.ccfim : t.im * calcRun().ccfvalues(t.k);
                calcRun().parvalues(calcRun().nFIP + calcRun().ncfterms + i) = v;
            }
        }
        return;
    }
    titleAndBanner(gen);
    calcRun().nmajorFIP = 5;
    gen.print("no. of free ion parameters = ");
    calcio::number(gen, 5).endLine();
    switch (calcRun().islatertype % 10) {
        case 0: gen.line("Racah parameters (in E^k form) and spin-orbit zeta"); break;
        case 1: gen.line("Slater parameters (in Fk form) and spin-orbit zeta"); break;
        default: gen.line("Slater parameters (in F^k form) and spin-orbit zeta"); break;
    }
    for (int p = 1; p <= 5; ++p) {
        calcRun().freeIonParams(p) = calcRun().parvalues(p);
        calcio::number(gen, calcRun().parvalues(p)).print("  ");
    }
    gen.endLine();
    gen.print("no. of " + calcRun().shellLetter + " shell electron = ");
    calcio::number(gen, calcRun().nelectrons).endLine();
    gen.print("no. of other free-ion parameters = ");
    calcio::number(gen, kOtherFreeIonParams).endLine();
    for (int s = 1; s <= kOtherFreeIonParams; ++s) {
        calcRun().otherfip(s) = calcRun().parvalues(calcRun().nmajorFIP + s);
        gen.print(calcRun().otherfipnames(s) + " = ");
        calcio::number(gen, calcRun().otherfip(s)).print("  ");
    }
    gen.endLine();
    gen.print("no. of fold for rotational site-symmetry = ");
    calcio::number(gen, calcRun().foldSym).endLine();
    if (calcRun().ncfterms > 0) calcRun().ncfmatterms = calcRun().CFterms(calcRun().ncfterms).ipar;
    gen.print("no. of crystal field parameters = ");
    calcio::number(gen, calcRun().ncfmatterms).endLine();
    for (int i = 1; i <= calcRun().ncfterms; ++i) {
        ruvRecord& t = calcRun().CFterms(i);
        ruvRecord& p = calcRun().CFparams(t.ipar);
        p.k = t.k;
        p.q = t.q;
        if (t.iimag && t.q != 0) {
            t.im = calcRun().parvalues(calcRun().nFIP + i);
            p.im = t.im;
            gen.print(" + i " + calcfmt::formatAligned(p.im, "######0.######")).endLine();
        } else {
            t.re = calcRun().parvalues(calcRun().nFIP + i);
            p.re = t.re;
            gen.print("B");
            calcio::number(gen, p.k);
            calcio::number(gen, p.q);
            calcio::zone(gen).print(calcfmt::formatAligned(p.re, "######0.######"));
            // A real part whose imaginary part follows keeps its line open.
            bool imagNext = i < calcRun().ncfterms && calcRun().CFterms(i + 1).iimag && calcRun().CFterms(i + 1).ipar == t.ipar;
            if (!imagNext) gen.endLine();
        }
        // The correlation partner rows map to the partner of their own term.
        if (input::useCCF) {
            if (t.iimag) { t.ccfim = calcRun().parvalues(calcRun().nFIP + calcRun().ncfterms + i); p.ccfim = t.ccfim; }
            else { t.ccfre = calcRun().parvalues(calcRun().nFIP + calcRun().ncfterms + i); p.ccfre = t.ccfre; }
        }
    }
}

void fitStepMatrices(RealCFRun& run) {
    if (!(calcRun().icalctype >= 20 && calcRun().icalctype <= 49)) refreshFitParameters(run);
    calcRun().ncfcomp = static_cast<Int16>(calcRun().nPar - calcRun().nFIP + 1);
    const int nj = calcRun().nJmultiplets;
    const int m = calcRun().nmajorFIP;
    if (calcRun().fiOpJ.ubound(1) < m + 18 || calcRun().fiMatElem.ubound(1) < m + 15)
        throw RunFault("Subscript out of range: the fit needs all fifteen other free-ion parameters");
    const bool opimkpk = calcRun().lastOptionLine.find("/opimkpk") != std::string::npos;
    const double nm1 = calcRun().nelecRME - 1;
    // The magnetic components, with the one-body part of "/opimkpk" that the set-up run added
    // to zeta (Judd, Crosswhite & Crosswhite 1968: z13 coefficients of M^k and P^k).
    const double opi[6] = {-33.0 / 18 * nm1, 3.0 / 18 * nm1, (15.0 / 11) / 18 * nm1,
                           1.5 * 35 / 225 / 18 * nm1, 1.5 * 77 / 1089 / 18 * nm1, 1.5 * 143 * 25 / 184041 / 18 * nm1};
    // fiMatElem as the last fit step 1 left it (no full calculation since): already complete
    // and at zero barycentre, it stays as it is.
    const bool fiReady = !freeIonFit() && keptFreeIonHolds();
    if (!fiReady) {
        for (int a = 1; a <= nj; ++a)
            for (int b = 1; b <= nj; ++b) {
                calcRun().fiMatElem(m + 10, a, b) = calcRun().fiOpJ(m + 10, a, b) + calcRun().fiOpJ(m + 13, a, b);
                calcRun().fiMatElem(m + 11, a, b) = calcRun().fiOpJ(m + 11, a, b) + calcRun().fiOpJ(m + 14, a, b);
                calcRun().fiMatElem(m + 12, a, b) = calcRun().fiOpJ(m + 12, a, b) + calcRun().fiOpJ(m + 15, a, b);
                calcRun().fiMatElem(m + 13, a, b) = calcRun().fiOpJ(m + 16, a, b);
                calcRun().fiMatElem(m + 14, a, b) = calcRun().fiOpJ(m + 17, a, b);
                calcRun().fiMatElem(m + 15, a, b) = calcRun().fiOpJ(m + 18, a, b);
                if (opimkpk && calcRun().Jmultiplets(a).J == calcRun().Jmultiplets(b).J)
                    for (int s = 0; s < 6; ++s) calcRun().fiMatElem(m + 10 + s, a, b) += opi[s] * calcRun().rmeV11J(a, b);
            }
    }
    // The version-1 "/t2correction" offset of the Slater parameters belongs to the T2 row.
    const int N = calcRun().nelectrons;
    if (!fiReady && calcRun().iT2prime != 1 && calcRun().lastOptionLine.find("/t2correction") != std::string::npos && calcRun().lastParFileVersion == 1 &&
        N > 7 && N > 2 && N < 12) {
        const double r = std::sqrt(2.0);
        const double d2 = -(225.0 * 11 / 42) / 7 / r, d4 = -(4.0 * 99 / 7) / 7 / r, d6 = (5577.0 / 25) / 14 / r;
        if (!calcRun().fiT2OffsetApplied) {
            calcRun().fiT2OffsetApplied = true;
            for (int a = 1; a <= nj; ++a)
                for (int b = 1; b <= nj; ++b)
                    calcRun().fiMatElem(m + 4, a, b) += d2 * calcRun().fiMatElem(2, a, b) + d4 * calcRun().fiMatElem(3, a, b) + d6 * calcRun().fiMatElem(4, a, b);
        }
    }
    int Ntot = 0;
    bool reuseComponents = false;
    if (freeIonFit()) {
        calcRun().nCFstatesStored = calcRun().nstatesused = calcRun().nstates = static_cast<Int16>(nj);
        calcRun().foldSym = 1;
        calcRun().blockdim.redim(1, 1);
        calcRun().mjresidue.redim(1, 1);
        calcRun().blockdim(1) = static_cast<Int16>(nj);
        calcRun().cfMatElem.redim(1, calcRun().nFIP, 1, nj, 1, nj);
        redimFullBasis(nj);
        for (int a = 1; a <= nj; ++a) {
            calcRun().fullJMbasis(a).imultiplet = static_cast<Int16>(a);
            calcRun().fullJMbasis(a).iterm = calcRun().Jmultiplets(a).iterm;
            calcRun().fullJMbasis(a).J = calcRun().Jmultiplets(a).J;
            calcRun().fullJMbasis(a).MJ = 0;
            calcRun().basisMultiplet(a) = static_cast<Int16>(a);
            calcRun().basisMJ(a) = 0;
            calcRun().blockrange(a, 1) = 1;
            calcRun().blockrange(a, 2) = static_cast<Int16>(nj);
        }
        for (int b = 1; b <= nj; ++b)
            for (int a = 1; a <= nj; ++a)
                for (int p = 1; p <= calcRun().nFIP; ++p) calcRun().cfMatElem(p, a, b) = static_cast<Single>(calcRun().fiMatElem(p, a, b));
        Ntot = nj;
    } else {
        sizeMJBlocks();
        const Single J1 = calcRun().Jmultiplets(1).J;
        Ntot = calcRun().nCFstatesStored;
        reuseComponents = keptComponentsHold();
        if (!reuseComponents) calcRun().cfMatElem.redim(1, calcRun().ncfcomp, 1, Ntot, 1, Ntot);
        redimFullBasis(Ntot);
        int o = 0;
        for (int b = 1; b <= calcRun().foldSym; ++b) {
            calcRun().mjresidue(b) = static_cast<Single>((b - 1) + J1 - std::floor(J1));
            if (!buildJMbasis(calcRun().mjresidue(b))) throw RunFault("The |J MJ> basis does not fit its lists");
            int n = calcRun().nstatesused;
            calcRun().blockdim(b) = static_cast<Int16>(n);
            if (n < 1 || n > kMaxBlockDim) continue;
            placeBlockBasis(o, n);
            DArray spare(n);
            limitComponentCounts(n);
            if (reuseComponents) {
                o += n;
                continue;
            }
            if (o == 0 && n == Ntot) {
                // One block: its components are cfMatElem itself (no second copy in memory).
                if (!buildRealCFcomponents(calcRun().cfMatElem.writable(), spare, static_cast<Int16>(n))) throw RunEnded("Invalid CF operator");
            } else {
                Array3<Single> buf(calcRun().ncfcomp, n, n);
                if (!buildRealCFcomponents(buf, spare, static_cast<Int16>(n))) throw RunEnded("Invalid CF operator");
                for (int j = 1; j <= n; ++j)
                    for (int i = 1; i <= n; ++i) {
                        const Single* from = &buf(1, i, j);
                        std::copy(from, from + calcRun().ncfcomp, &calcRun().cfMatElem(1, o + i, o + j));
                    }
            }
            o += n;
        }
        if (reuseComponents) {
            input::useCCF = static_cast<Int16>(cfblock::ccfOn() ? -1 : 0);
            ++memory().counts.componentReuses;
        } else {
            ++memory().counts.componentBuilds;
        }
        calcRun().nCFstatesStored = static_cast<Int16>(o);
        calcRun().nstatesused = calcRun().nstates = static_cast<Int16>(o);
    }
    // Barycentres and the shift to zero barycentre: needed when fiMatElem is completed anew or
    // the correlation rows of new components are centred (kept ones are centred already).
    const Array3<Single>& cf = calcRun().cfMatElem;  // read without counting a write
    const bool centreCCF = input::useCCF && calcRun().ncfterms > 0 && !freeIonFit() && !reuseComponents;
    DArray bary(1, std::max<int>(calcRun().nPar, 1));
    for (int p = 1; p <= calcRun().nPar && (!fiReady || centreCCF); ++p) {
        double s = 0;
        if (p <= calcRun().nFIP) {
            if (freeIonFit()) {
                double deg = 0;
                for (int a = 1; a <= nj; ++a) {
                    s += (2 * calcRun().Jmultiplets(a).J + 1) * calcRun().fiMatElem(p, a, a);
                    deg += 2 * calcRun().Jmultiplets(a).J + 1;
                }
                s /= deg;
            } else {
                for (int i = 1; i <= calcRun().nstatesused; ++i)
                    s += cf(1, i, i) * calcRun().fiMatElem(p, calcRun().basisMultiplet(i), calcRun().basisMultiplet(i));
                s /= std::max<int>(1, calcRun().nstatesused);
            }
        } else if (calcRun().spinMultMin <= 0 && !freeIonFit()) {
            for (int i = 1; i <= calcRun().nstatesused; ++i) s += cf(p - calcRun().nFIP + 1, i, i);
            s /= std::max<int>(1, calcRun().nstatesused);
        }
        bary(p) = s;
    }
    if (!fiReady)
        for (int a = 1; a <= nj; ++a) {
            for (int p = 1; p <= m - 1; ++p) calcRun().fiMatElem(p, a, a) += -bary(p) + (p == 1 ? 1.0 : 0.0);
            for (int p = m + 1; p <= calcRun().nFIP; ++p) calcRun().fiMatElem(p, a, a) -= bary(p);
        }
    if (centreCCF)
        for (int p = calcRun().nFIP + calcRun().ncfterms + 1; p <= calcRun().nFIP + 2 * calcRun().ncfterms; ++p)
            for (int i = 1; i <= calcRun().nstatesused; ++i)
                calcRun().cfMatElem(p - calcRun().nFIP + 1, i, i) = static_cast<Single>(calcRun().cfMatElem(p - calcRun().nFIP + 1, i, i) - bary(p));
    // What this step leaves, for the next one.
    KeptComponents& kept = memory().components;
    if (freeIonFit()) {
        kept = KeptComponents{};
    } else {
        if (!reuseComponents) {
            kept.valid = true;
            kept.rows = componentRows();
            kept.d1 = calcRun().cfMatElem.ubound(1);
            kept.d2 = calcRun().cfMatElem.ubound(2);
            kept.d3 = calcRun().cfMatElem.ubound(3);
        }
        kept.cfWrites = calcRun().cfMatElem.writes();  // the last write of this step is behind
        if (!fiReady) {  // a kept fiMatElem was left as it was
            kept.fiValid = true;
            kept.f1 = calcRun().fiMatElem.ubound(1);
            kept.f2 = calcRun().fiMatElem.ubound(2);
            kept.f3 = calcRun().fiMatElem.ubound(3);
            kept.fi = fingerprintOf(calcRun().fiMatElem, countOf(calcRun().fiMatElem));
        }
    }
    if (calcRun().icalctype < 20)
        linePRINT("***** " + std::to_string(calcRun().fitStep) + " Tessalin CF Fitting Matrix Completed on " + core::dateText() +
                  "  " + core::timeText() + " *****");
    (void)Ntot;
}

void fastRecalculation(RealCFRun& run) {
    const bool fi = freeIonFit();
    if (fi) calcRun().foldSym = 1;
    calcRun().ncfcomp = static_cast<Int16>(calcRun().nPar - calcRun().nFIP + 1);
    const int total = calcRun().nstates;
    calcRun().eigvecRe.redim(1, total, 1, total);
    calcRun().nCFstatesStored = 0;
    const double V = calcfmt::leadingNumber(run.nVectorsText);
    if (!run.nVectorsText.empty() && !calcfmt::startsWithNumber(run.nVectorsText))
        throw RunFault("Type mismatch: number of vectors '" + run.nVectorsText + "'");
    const long Vw = std::lround(V);
    calcRun().levelrecords.clear();
    DMatrix Hkeep;
    DArray Ekeep;
    FitStepMemory& kept = memory();
    bool allKept = calcRun().foldSym >= 1;  // every block's states taken from the kept ones
    std::uint64_t fiNow = fi ? 0 : kNotCompared;
    for (int b = 1; b <= calcRun().foldSym; ++b) {
        const int n = calcRun().blockdim(b);
        const int o = calcRun().nCFstatesStored;
        calcRun().nstatesused = static_cast<Int16>(n);
        if (calcRun().nLargestComponents > n) calcRun().nLargestComponents = static_cast<Int16>(n);
        calcRun().nKeptComponents = static_cast<Int16>(std::min(20, n));
        if (n < 1) continue;
        DMatrix H(n, n);
        DArray E(n);
        IArray work(1, n);
        calcRun().JMbasis.redim(1, n);
        calcRun().blockMJ.redim(1, n);
        // The same sums in the same order as element by element; the slots of one pair of
        // states lie next to each other in cfMatElem and fiMatElem.
        const int nf = calcRun().nFIP, np = calcRun().nPar;
        if (n >= 1 && (calcRun().parvalues.lbound() > 1 || calcRun().parvalues.ubound() < np ||
                       (fi ? calcRun().fiMatElem.ubound(1) < nf || calcRun().fiMatElem.ubound(2) < n || calcRun().fiMatElem.ubound(3) < n
                           : calcRun().cfMatElem.ubound(1) < np - nf + 1 || calcRun().cfMatElem.ubound(2) < o + n ||
                                 calcRun().cfMatElem.ubound(3) < o + n || (nf > 0 && calcRun().fiMatElem.ubound(1) < nf))))
            throw RunFault("Subscript out of range: the fit components do not cover the block");
        // A kept solution whose matrix sums from the same components, values and states
        // is that of the matrix the sums would give: it is taken without summing.
        const BlockSolution* sameMatrix = fi ? nullptr : keptMatrix(b, o, n, fiNow);
        bool reused = sameMatrix != nullptr;
        if (sameMatrix) {
            std::memcpy(H.data(), sameMatrix->V.data(), static_cast<std::size_t>(n) * n * sizeof(double));
            for (int i = 1; i <= n; ++i) E(i) = sameMatrix->E(i);
            ++kept.counts.blockReuses;
        } else {
            const double* pv = np >= 1 ? &calcRun().parvalues(1) : nullptr;  // pv[p - 1] = parvalues(p)
            // Column j of the block: the slots of the pairs (i, j), i = j..n, follow one another
            // in cfMatElem (slot stride `slots`); H is stored column by column.
            const Array3<Single>& cf = calcRun().cfMatElem;  // read without counting a write
            const std::size_t slots = fi ? 0 : static_cast<std::size_t>(cf.ubound(1) - cf.lbound(1) + 1);
            std::vector<int> multiplet(static_cast<std::size_t>(n) + 1, 0);
            if (!fi)
                for (int i = 1; i <= n; ++i) multiplet[static_cast<std::size_t>(i)] = calcRun().basisMultiplet(o + i);
            double* Hd = n >= 1 ? &H(1, 1) : nullptr;
            const std::size_t N = static_cast<std::size_t>(n);
            // The pairs whose slots are all zero give +0, as H holds already, while the
            // crystal-field values are finite (0 times a value that is not is no zero); zero slots
            // add zeros to a sum that started at +0 and so never became -0. The kept pairs of the
            // block then give every element as the sums over all slots below do.
            bool finiteCF = true;
            for (int p = nf + 1; p <= np; ++p) finiteCF = finiteCF && std::isfinite(pv[p - 1]);
            // The free-ion part of element (i, j): the free-ion rows between the states'
            // multiplets, on the equal-MJ slot eq.
            auto addFreeIon = [&](double& h, int i, int j, double eq) {
                if (eq == 0 || nf <= 0) return;
                const double* f =
                    &calcRun().fiMatElem(1, multiplet[static_cast<std::size_t>(i)], multiplet[static_cast<std::size_t>(j)]);
                for (int p = 1; p <= nf; ++p) h += pv[p - 1] * f[p - 1] * eq;
            };
            if (!fi && finiteCF && n <= kMaxKeptBlock) {
                const BlockPairs& bp = blockPairs(b, o, n, nf, np);
                for (const BlockPairs::Pair& pr : bp.pairs) {
                    double h = 0;
                    addFreeIon(h, pr.i, pr.j, pr.eq);
                    const BlockPairs::Slot* sl = bp.slots.data() + pr.first;
                    for (std::uint32_t k = 0; k < pr.count; ++k) h += sl[k].c * pv[nf + sl[k].s - 1];
                    Hd[static_cast<std::size_t>(pr.j - 1) * N + static_cast<std::size_t>(pr.i - 1)] = h;
                    Hd[static_cast<std::size_t>(pr.i - 1) * N + static_cast<std::size_t>(pr.j - 1)] = h;
                }
            } else {
                for (int j = 1; j <= n; ++j) {
                    const Single* column = fi ? nullptr : &cf(1, o + j, o + j);
                    for (int i = j; i <= n; ++i) {
                        double h = 0;
                        if (fi) {
                            const double* f = &calcRun().fiMatElem(1, i, j);
                            for (int p = 1; p <= nf; ++p) h += pv[p - 1] * f[p - 1];
                        } else {
                            const Single* c = column + static_cast<std::size_t>(i - j) * slots;  // c[s - 1] = slot s
                            addFreeIon(h, i, j, c[0]);
                            for (int p = nf + 1; p <= np; ++p) h += c[p - nf] * pv[p - 1];
                        }
                        Hd[(j - 1) * N + (i - 1)] = h;
                        Hd[(i - 1) * N + (j - 1)] = h;
                    }
                }
            }
            reused = solveBlock(b, H, E, n);
            BlockSolution& s = kept.solutions[static_cast<std::size_t>(b - 1)];
            if (!fi && s.H.rows() == n) {
                if (fiNow == 0 || fiNow == kNotCompared) fiNow = freeIonCopyId(true);
                s.made = matrixInputs(o, n);
                s.made.fiCopy = fiNow;
                s.made.valid = true;
            }
        }
        growLevelRecords(o + n);
        for (int i = 1; i <= n; ++i) {
            calcRun().levelrecords(o + i) = levelRecord{};
            calcRun().levelrecords(o + i).energy = E(i);
            calcRun().levelrecords(o + i).ivector = static_cast<Int16>(o + i);
            calcRun().levelrecords(o + i).ifree = static_cast<Int16>(o + i);
            calcRun().JMbasis(i) = calcRun().fullJMbasis(o + i);
            calcRun().blockMJ(i) = calcRun().basisMJ(o + i);
        }
        calcRun().blockMultiplet.redim(1, n);
        for (int i = 1; i <= n; ++i) calcRun().blockMultiplet(i) = calcRun().basisMultiplet(o + i);
        if (fi) {
            allKept = false;
            storeFreeIonStates(run, H, E);
            Hkeep = H;
            Ekeep = E;
        } else {
            if (calcRun().foldSym == 0 || Vw == 0 || Vw >= total) run.nlowestvec = 0;
            else run.nlowestvec = static_cast<Int16>(std::ceil(V / total * n * 1.2 - 1e-12));
            Int16 count = static_cast<Int16>((run.nlowestvec == 0 || run.nlowestvec > n - 3) ? n : run.nlowestvec);
            // The kept solution of this block (solved or reused just now), if it is kept.
            BlockSolution* s = static_cast<int>(kept.solutions.size()) >= b &&
                                       kept.solutions[static_cast<std::size_t>(b - 1)].H.rows() == n
                                   ? &kept.solutions[static_cast<std::size_t>(b - 1)]
                                   : nullptr;
            StoreInputs in;
            if (s) in = storeInputs(b, o, n, count);
            if (reused && s && s->stored && sameInputs(in, s->inputs)) {
                for (int i = 1; i <= n; ++i) calcRun().levelrecords(o + i) = s->records[static_cast<std::size_t>(i - 1)];
                calcRun().gS = s->gS;
                calcRun().gL = s->gL;
                calcRun().nKeptComponents = s->nKeptComponents;
                ++kept.counts.storeReuses;
            } else {
                allKept = false;
                kept.sorted.valid = false;
                if (s) s->stored = false;
                Array3<Single> aux;
                if (!storeSubmatrixStates(1, H, aux, E, work, static_cast<Int16>(b), static_cast<Int16>(n), count))
                    throw RunEnded("Error in calc. of CF Properties");
                if (s) {
                    s->inputs = std::move(in);
                    s->records.assign(&calcRun().levelrecords(o + 1), &calcRun().levelrecords(o + 1) + n);
                    s->gS = calcRun().gS;
                    s->gL = calcRun().gL;
                    s->nKeptComponents = calcRun().nKeptComponents;
                    s->stored = true;
                }
            }
        }
        if (!(calcRun().icalctype >= 20 && calcRun().icalctype <= 29 && gfitflag == 0))
            for (int j = 1; j <= n; ++j) std::copy(H.col(j), H.col(j) + n, calcRun().eigvecRe.col(o + j) + o);
        calcRun().nCFstatesStored = static_cast<Int16>(o + n);
    }
    calcRun().nstatesused = calcRun().nCFstatesStored;
    const bool wantEng = !calcio::isNullDevice(run.engPath) && calcRun().icalctype < 10;
    // When every block's states were taken from the kept ones, the sorted list kept with them
    // is what sorting and labelling would make again.
    auto sortAndLabel = [&] {
        SortedStates& k = kept.sorted;
        const int N = calcRun().nCFstatesStored;
        if (allKept && k.valid && k.count == N && k.used == calcRun().nstatesused && k.nelectrons == calcRun().nelectrons &&
            same(k.groundShift, run.groundShift) && sameGroup(k.group, input::curPtGroup)) {
            for (int i = 1; i <= N; ++i) calcRun().levelrecords(i) = k.records[static_cast<std::size_t>(i - 1)];
            calcRun().eref = k.eref;
            ++kept.counts.sortReuses;
            return;
        }
        k.valid = false;
        if (!sortCFstates(calcRun().nCFstatesStored, calcRun().levelrecords)) throw RunEnded("Error in sorting energies");
        assignDegeneracyIR(calcRun().nCFstatesStored, calcRun().levelrecords);
        groundLevelReference(run.groundShift);
        if (calcRun().nCFstatesStored == N && N >= 1) {
            k.count = N;
            k.used = calcRun().nstatesused;
            k.nelectrons = calcRun().nelectrons;
            k.groundShift = run.groundShift;
            k.group = input::curPtGroup;
            k.records.assign(&calcRun().levelrecords(1), &calcRun().levelrecords(1) + N);
            k.eref = calcRun().eref;
            k.valid = true;
        }
    };
    RunFile& eng = runFile(3);
    if (calcRun().fitStep < 9999) {
        if (calcRun().icalctype < 30 || calcRun().icalctype >= 50) {
            eng.close();
            if (wantEng && !eng.open(run.engPath)) throw RunFileError(eng.openError(), true);
            if (fi) {
                if (wantEng) printFreeIonJTable(run, Hkeep, Ekeep);
            } else {
                sortAndLabel();
                if (wantEng) {
                    Int16 ns = calcRun().nCFstatesStored, np = static_cast<Int16>(Vw);
                    if (!printCFstates(ns, np)) throw RunEnded("Error in storing up energies");
                }
            }
            eng.close();
        }
    } else {
        if (run.engPath.empty()) {
            auto a = platform::inputBox("Store up sorted Eigen energies in ", "Input Dialog Box", run.engPath);
            run.engPath = a ? *a : std::string();
            refuseClashingOutputNames(run, "Error in real CF main program");
        }
        const bool want = !calcio::isNullDevice(run.engPath) && calcRun().icalctype < 10;
        if (fi) {
            if (want) {
                eng.close();
                if (!eng.open(run.engPath)) throw RunFileError(eng.openError(), true);
                printFreeIonJTable(run, Hkeep, Ekeep);
            }
        } else {
            sortAndLabel();
            if (want) {
                eng.close();
                if (!eng.open(run.engPath)) throw RunFileError(eng.openError(), true);
                Int16 ns = calcRun().nCFstatesStored, np = static_cast<Int16>(Vw);
                if (!printCFstates(ns, np)) throw RunEnded("Error in storing up energies");
            }
        }
        eng.close();
    }
    calcRun().nstates = calcRun().nCFstatesStored;
}
