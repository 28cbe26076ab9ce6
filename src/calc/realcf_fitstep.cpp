// realcf_fitstep.cpp - per-parameter components and the fast recalculation of a fit: every
// part of the Hamiltonian is linear in the parameters, H = sum_p parvalues(p) component(p).
#include "calc/realcf_fitstep.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "states/calcrun.h"
#include "calc/blockpairs.h"
#include "calc/realcf_blocks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_freeion.h"
#include "calc/realcf_props.h"
#include "calc/realcf_states.h"
#include "calc/runframe.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/eigensym.h"
#include "core/fingerprint.h"
#include "core/logbook.h"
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

bool freeIonFit(const CalcRun& crun) { return crun.icalctype % 10 == 5; }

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

using core::fingerprint;
using core::fingerprintOf;

std::size_t countOf(const Array3<double>& a) {
    return static_cast<std::size_t>(std::max<long>(0, a.ubound(1) - a.lbound(1) + 1)) *
           static_cast<std::size_t>(std::max<long>(0, a.ubound(2) - a.lbound(2) + 1)) *
           static_cast<std::size_t>(std::max<long>(0, a.ubound(3) - a.lbound(3) + 1));
}

// Everything the crystal-field components of a fit are made from, apart from the basis
// lists that follow from it: rows, shell, fold, multiplets, the U(k) and correlation tables.
std::vector<double> componentRows(CalcRun& crun) {
    std::vector<double> r = {double(crun.nPar), double(crun.nFIP), double(crun.ncfcomp), double(crun.ncfterms), double(crun.inputs.useSCCF),
                             double(crun.inputs.useLCCF), double(crun.inputs.useOCCF), double(crun.iccftype), double(crun.icubiccf),
                             double(crun.foldSym), double(crun.nelectrons), double(crun.nelecRME), crun.conjsign, double(crun.shellL),
                             double(crun.spinMultMin), double(crun.nJmultiplets)};
    for (int t = 1; t <= crun.ncfterms; ++t) {
        const ruvRecord& c = crun.CFterms(t);
        r.insert(r.end(), {double(c.k), double(c.q), double(c.iimag)});
    }
    for (int a = 1; a <= crun.nJmultiplets; ++a) r.insert(r.end(), {double(crun.Jmultiplets(a).J), double(crun.Jmultiplets(a).iterm)});
    for (Int16 k = 2; k <= 6; k += 2) {
        for (const DMatrix* m : {cfblock::ukMatrix(crun, k), cfblock::ccfMatrix(crun, k)}) {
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
StoreInputs storeInputs(const CalcRun& crun, int b, int o, int n, int count) {
    StoreInputs k;
    k.o = o;
    k.n = n;
    k.icalctype = crun.icalctype;
    k.count = count;
    k.nelectrons = crun.nelectrons;
    k.foldSym = crun.foldSym;
    k.shellL = static_cast<double>(crun.shellL);
    k.hasResidue = b >= crun.mjresidue.lbound() && b <= crun.mjresidue.ubound();
    if (k.hasResidue) k.residue = crun.mjresidue(b);
    k.basis = listOf(crun.JMbasis);
    k.mj = listOf(crun.blockMJ);
    k.terms = listOf(crun.LSterms);
    k.multiplets = listOf(crun.Jmultiplets);
    k.group = crun.inputs.curPtGroup;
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
    // The fingerprints of the run's records as the recalculation that sorted these left them.
    std::optional<RecordsFingerprint> recordsLeft;
};

// Blocks above this dimension are not kept (two more matrices of the block).
constexpr int kMaxKeptBlock = 1500;

// fiMatElem as the kept block matrices read it: its contents shared, not copied (a write to the
// run's matrix gives the run contents of its own and leaves these as they were).
struct FreeIonCopy {
    std::uint64_t id = 0;  // 0: none
    CopyOnWrite<Array3<double>> contents;
};

}  // namespace

// What a run's fit steps keep of the last one (the run holds it).
struct FitStepMemory {
    KeptComponents components;
    std::vector<BlockSolution> solutions;  // by block
    std::vector<std::shared_ptr<const BlockPairs>> pairs;  // by block (shared with the derivatives)
    FreeIonCopy fiCopy;
    SortedStates sorted;
    FitStepReuse counts;
};

namespace {

FitStepMemory& memory(CalcRun& crun) {
    if (!crun.fitStepMemory) crun.fitStepMemory = std::make_shared<FitStepMemory>();
    return *crun.fitStepMemory;
}

bool keptComponentsHold(CalcRun& crun) {
    const KeptComponents& k = memory(crun).components;
    // No write access to the array since: it holds what the build left.
    return k.valid && crun.cfMatElem.writes() == k.cfWrites && crun.cfMatElem.ubound(1) == k.d1 &&
           crun.cfMatElem.ubound(2) == k.d2 && crun.cfMatElem.ubound(3) == k.d3 && k.rows == componentRows(crun);
}

bool keptFreeIonHolds(CalcRun& crun) {
    const KeptComponents& k = memory(crun).components;
    return k.fiValid && crun.fiMatElem.ubound(1) == k.f1 && crun.fiMatElem.ubound(2) == k.f2 && crun.fiMatElem.ubound(3) == k.f3 &&
           fingerprintOf(crun.fiMatElem, countOf(crun.fiMatElem)) == k.fi;
}

// Solves block b (H of n states, both triangles) into H (eigenvectors) and E, or takes the
// solution of the same matrix kept from the last recalculation (then true).
bool solveBlock(CalcRun& crun, int b, DMatrix& H, DArray& E, int n) {
    auto& kept = memory(crun).solutions;
    if (static_cast<int>(kept.size()) < b) kept.resize(static_cast<std::size_t>(b));
    BlockSolution& s = kept[static_cast<std::size_t>(b - 1)];
    const std::size_t bytes = static_cast<std::size_t>(n) * static_cast<std::size_t>(n) * sizeof(double);
    if (s.H.rows() == n && s.H.cols() == n && std::memcmp(s.H.data(), H.data(), bytes) == 0) {
        std::memcpy(H.data(), s.V.data(), bytes);
        for (int i = 1; i <= n; ++i) E(i) = s.E(i);
        ++memory(crun).counts.blockReuses;
        return true;
    }
    s = BlockSolution{};
    const bool keep = n <= kMaxKeptBlock;
    DMatrix Hin;
    if (keep) Hin = H;
    solveNamed([&] { eigenSym(H, E, static_cast<Int16>(n), ""); },
               [&] { return freeIonFit(crun) ? freeIonMatrixName(n) : crystalFieldBlockName(b, crun.foldSym, n); });
    ++memory(crun).counts.blockSolves;
    if (keep) {
        s.H = std::move(Hin);
        s.V = H;
        s.E = E;
    }
    return false;
}

// The pairs of block b (states o+1..o+n) for rows nf+1..np: the kept ones while they hold.
const BlockPairs& blockPairs(CalcRun& crun, int b, int o, int n, int nf, int np) {
    auto& all = memory(crun).pairs;
    if (static_cast<int>(all.size()) < b) all.resize(static_cast<std::size_t>(b));
    std::shared_ptr<const BlockPairs>& k = all[static_cast<std::size_t>(b - 1)];
    if (!k || !k->holdFor(crun.cfMatElem, o, n, np - nf)) {
        k.reset();  // the old list goes before the new one is made (unless the derivatives hold it)
        k = scanBlockPairs(crun.cfMatElem, o, n, np - nf);
    }
    return *k;
}

// Whether fiMatElem holds what the kept copy holds (the copy taken when it does not and
// `take`); the copy's id, or 0 when it does not.
std::uint64_t freeIonCopyId(CalcRun& crun, bool take) {
    FreeIonCopy& c = memory(crun).fiCopy;
    if (c.id != 0 && c.contents.sharesWith(crun.fiMatElem)) return c.id;
    const std::size_t count = countOf(crun.fiMatElem);
    if (c.id != 0 && c.contents.bounds() == crun.fiMatElem.bounds() && countOf(c.contents) == count &&
        (count == 0 || std::memcmp(c.contents.data(), crun.fiMatElem.data(), count * sizeof(double)) == 0))
        return c.id;
    if (!take) return 0;
    static std::uint64_t next = 0;
    c.id = ++next;
    c.contents = crun.fiMatElem;
    return c.id;
}

MatrixInputs matrixInputs(CalcRun& crun, int o, int n) {
    MatrixInputs m;
    m.o = o;
    m.nf = crun.nFIP;
    m.np = crun.nPar;
    m.cfWrites = crun.cfMatElem.writes();
    m.cf = crun.cfMatElem.bounds();
    for (int p = 1; p <= m.np; ++p) m.values.push_back(crun.parvalues(p));
    for (int i = 1; i <= n; ++i) m.multiplets.push_back(crun.basisMultiplet(o + i));
    return m;
}

// The kept solution of block b when its matrix is the one the block's inputs sum to now
// (fiNow: the id of the free-ion copy that equals fiMatElem, 0 for none; kNotCompared until
// the first block that needs it compares).
constexpr std::uint64_t kNotCompared = ~std::uint64_t{0};
const BlockSolution* keptMatrix(CalcRun& crun, int b, int o, int n, std::uint64_t& fiNow) {
    const auto& kept = memory(crun).solutions;
    if (static_cast<int>(kept.size()) < b) return nullptr;
    const BlockSolution& s = kept[static_cast<std::size_t>(b - 1)];
    const MatrixInputs& k = s.made;
    if (!k.valid || s.H.rows() != n || s.H.cols() != n || k.o != o || k.nf != crun.nFIP || k.np != crun.nPar ||
        k.cfWrites != crun.cfMatElem.writes())
        return nullptr;
    if (crun.cfMatElem.bounds() != k.cf || static_cast<int>(k.multiplets.size()) != n) return nullptr;
    for (int p = 1; p <= k.np; ++p)
        if (!same(k.values[static_cast<std::size_t>(p - 1)], crun.parvalues(p))) return nullptr;
    for (int i = 1; i <= n; ++i)
        if (k.multiplets[static_cast<std::size_t>(i - 1)] != crun.basisMultiplet(o + i)) return nullptr;
    if (k.fiCopy == 0) return nullptr;
    if (fiNow == kNotCompared) fiNow = freeIonCopyId(crun, false);
    if (k.fiCopy != fiNow) return nullptr;
    return &s;
}

void titleAndBanner(const CalcRun& crun, RunFile& gen) {
    gen.print(crun.systemtitle);
    calcio::zone(gen).print(crun.refsource).endLine();
    gen.line("**** " + std::to_string(crun.fitStep) + " Iteration of fitting process at " + core::timeText() + "  " +
             core::dateText() + "  *****");
}

}  // namespace

const FitStepReuse& fitStepReuseCounts(CalcRun& crun) { return memory(crun).counts; }

std::shared_ptr<const BlockPairs> keptBlockPairs(const CalcRun& crun, int o, int n, int rows) {
    if (!crun.fitStepMemory) return nullptr;
    for (const std::shared_ptr<const BlockPairs>& k : crun.fitStepMemory->pairs)
        if (k && k->holdFor(crun.cfMatElem, o, n, rows)) return k;
    return nullptr;
}

void forgetFitStepResults(CalcRun& crun) {
    FitStepMemory& m = memory(crun);
    m.components = KeptComponents{};
    m.solutions.clear();
    m.pairs.clear();
    m.fiCopy = FreeIonCopy{};
    m.sorted = SortedStates{};
}

// Fit-iteration parameter refresh: the row layout and starting values (plain runs), or the
// current parvalues back into the parameter stores with the iteration's parameter block (fits).
void refreshFitParameters(CalcRun& crun, RealCFRun&) {
    RunFile& gen = runFile(crun, 4);
    titleAndBanner(crun, gen);
    const int N = crun.nelectrons;
    if (crun.icalctype < 10) {
        gen.print(crun.systemtitle);
        calcio::zone(gen).print(crun.refsource).endLine();
        gen.line("**** Initialisation of statevectors " + core::timeText() + "  " + core::dateText() + "  *****");
        crun.nPar = static_cast<Int16>(crun.nFIP + (crun.inputs.useCCF ? 2 : 1) * crun.ncfterms);
        crun.icomplexpar.redim(1, std::max<int>(crun.nPar, 1));
        crun.parvalues.redim(1, std::max<int>(crun.nPar, 100));
        crun.parerrors.redim(1, std::max<int>(crun.nPar, 100));
        double P1 = crun.freeIonParams(1), P2 = crun.freeIonParams(2), P3 = crun.freeIonParams(3), P4 = crun.freeIonParams(4);
        double a = crun.otherfip(1), b = crun.otherfip(2), g = crun.otherfip(3);
        switch (crun.islatertype % 10) {
            case 0:
                crun.parvalues(1) = N * (N - 1) / 2.0 * ((9.0 / 13.0) * P2 + P1) -
                               (15.0 * N * (N - 14) / 26.0) * ((8.0 / 5.0) * a + b / 15.0 + (2.0 / 25.0) * g);
                crun.parvalues(2) = (143 * P3 + P2 + 11 * P4) * 225.0 / 42.0;
                crun.parvalues(3) = (P2 - 130 * P3 + 4 * P4) * 1089.0 / 77.0;
                crun.parvalues(4) = (35 * P3 + P2 - 7 * P4) * 184041.0 / 25.0 / 462.0;
                break;
            case 1:
                crun.parvalues(1) = P1; crun.parvalues(2) = 225 * P2; crun.parvalues(3) = 1089 * P3; crun.parvalues(4) = 184041 * P4 / 25.0;
                break;
            case 2:
                for (int i = 1; i <= 4; ++i) crun.parvalues(i) = crun.freeIonParams(i);
                break;
            default:
                platform::msgBox("Wrong selection !!", platform::Buttons::OK, platform::Icon::Exclamation,
                                 "Wrong choice of Slater parameter type");
        }
        crun.parvalues(5) = crun.freeIonParams(5);
        // Other free-ion rows by slot.
        for (int s = 1; s <= kOtherFreeIonParams; ++s) crun.parvalues(crun.nmajorFIP + s) = crun.otherfip(s);
        for (int i = 1; i <= crun.ncfterms; ++i) {
            const ruvRecord& t = crun.CFterms(i);
            if (i > 1 && t.q != 0) crun.icomplexpar(crun.nFIP + i) = (t.im != 0 && t.iimag) ? 1 : 0;
            crun.parvalues(crun.nFIP + i) = (t.q != 0 && t.iimag) ? t.im : t.re;
        }
        crun.inputs.useCCF = (crun.inputs.useSCCF || crun.inputs.useLCCF || crun.inputs.useOCCF) ? -1 : 0;
        if (crun.inputs.useCCF) {
            for (int i = 1; i <= crun.ncfterms; ++i) {
                const ruvRecord& t = crun.CFterms(i);
                double v = t.ccfre != 0 ? t.ccfre : t.re * crun.ccfvalues(t.k);
                if (t.q != 0 && t.iimag) v = t.ccfim != 0 ? t.ccfim : t.im * crun.ccfvalues(t.k);
                crun.parvalues(crun.nFIP + crun.ncfterms + i) = v;
            }
        }
        return;
    }
    titleAndBanner(crun, gen);
    crun.nmajorFIP = 5;
    gen.print("no. of free ion parameters = ");
    calcio::number(gen, 5).endLine();
    switch (crun.islatertype % 10) {
        case 0: gen.line("Racah parameters (in E^k form) and spin-orbit zeta"); break;
        case 1: gen.line("Slater parameters (in Fk form) and spin-orbit zeta"); break;
        default: gen.line("Slater parameters (in F^k form) and spin-orbit zeta"); break;
    }
    for (int p = 1; p <= 5; ++p) {
        crun.freeIonParams(p) = crun.parvalues(p);
        calcio::number(gen, crun.parvalues(p)).print("  ");
    }
    gen.endLine();
    gen.print("no. of " + crun.shellLetter + " shell electron = ");
    calcio::number(gen, crun.nelectrons).endLine();
    gen.print("no. of other free-ion parameters = ");
    calcio::number(gen, kOtherFreeIonParams).endLine();
    for (int s = 1; s <= kOtherFreeIonParams; ++s) {
        crun.otherfip(s) = crun.parvalues(crun.nmajorFIP + s);
        gen.print(crun.otherfipnames(s) + " = ");
        calcio::number(gen, crun.otherfip(s)).print("  ");
    }
    gen.endLine();
    gen.print("no. of fold for rotational site-symmetry = ");
    calcio::number(gen, crun.foldSym).endLine();
    if (crun.ncfterms > 0) crun.ncfmatterms = crun.CFterms(crun.ncfterms).ipar;
    gen.print("no. of crystal field parameters = ");
    calcio::number(gen, crun.ncfmatterms).endLine();
    for (int i = 1; i <= crun.ncfterms; ++i) {
        ruvRecord& t = crun.CFterms(i);
        ruvRecord& p = crun.CFparams(t.ipar);
        p.k = t.k;
        p.q = t.q;
        if (t.iimag && t.q != 0) {
            t.im = crun.parvalues(crun.nFIP + i);
            p.im = t.im;
            gen.print(" + i " + calcfmt::formatAligned(p.im, "######0.######")).endLine();
        } else {
            t.re = crun.parvalues(crun.nFIP + i);
            p.re = t.re;
            gen.print("B");
            calcio::number(gen, p.k);
            calcio::number(gen, p.q);
            calcio::zone(gen).print(calcfmt::formatAligned(p.re, "######0.######"));
            // A real part whose imaginary part follows keeps its line open.
            bool imagNext = i < crun.ncfterms && crun.CFterms(i + 1).iimag && crun.CFterms(i + 1).ipar == t.ipar;
            if (!imagNext) gen.endLine();
        }
        // The correlation partner rows map to the partner of their own term.
        if (crun.inputs.useCCF) {
            if (t.iimag) { t.ccfim = crun.parvalues(crun.nFIP + crun.ncfterms + i); p.ccfim = t.ccfim; }
            else { t.ccfre = crun.parvalues(crun.nFIP + crun.ncfterms + i); p.ccfre = t.ccfre; }
        }
    }
}

void fitStepMatrices(CalcRun& crun, RealCFRun& run) {
    if (!(crun.icalctype >= 20 && crun.icalctype <= 49)) refreshFitParameters(crun, run);
    crun.ncfcomp = static_cast<Int16>(crun.nPar - crun.nFIP + 1);
    const int nj = crun.nJmultiplets;
    const int m = crun.nmajorFIP;
    if (crun.fiOpJ.ubound(1) < m + 18 || crun.fiMatElem.ubound(1) < m + 15)
        throw RunFault("Subscript out of range: the fit needs all fifteen other free-ion parameters");
    const bool opimkpk = crun.lastOptionLine.find("/opimkpk") != std::string::npos;
    const double nm1 = crun.nelecRME - 1;
    // The magnetic components, with the one-body part of "/opimkpk" that the set-up run added
    // to zeta (Judd, Crosswhite & Crosswhite 1968: z13 coefficients of M^k and P^k).
    const double opi[6] = {-33.0 / 18 * nm1, 3.0 / 18 * nm1, (15.0 / 11) / 18 * nm1,
                           1.5 * 35 / 225 / 18 * nm1, 1.5 * 77 / 1089 / 18 * nm1, 1.5 * 143 * 25 / 184041 / 18 * nm1};
    // fiMatElem as the last fit step 1 left it (no full calculation since): already complete
    // and at zero barycentre, it stays as it is.
    const bool fiReady = !freeIonFit(crun) && keptFreeIonHolds(crun);
    if (!fiReady) {
        Array3<double>& fm = crun.fiMatElem.write();
        for (int a = 1; a <= nj; ++a)
            for (int b = 1; b <= nj; ++b) {
                fm(m + 10, a, b) = crun.fiOpJ(m + 10, a, b) + crun.fiOpJ(m + 13, a, b);
                fm(m + 11, a, b) = crun.fiOpJ(m + 11, a, b) + crun.fiOpJ(m + 14, a, b);
                fm(m + 12, a, b) = crun.fiOpJ(m + 12, a, b) + crun.fiOpJ(m + 15, a, b);
                fm(m + 13, a, b) = crun.fiOpJ(m + 16, a, b);
                fm(m + 14, a, b) = crun.fiOpJ(m + 17, a, b);
                fm(m + 15, a, b) = crun.fiOpJ(m + 18, a, b);
                if (opimkpk && crun.Jmultiplets(a).J == crun.Jmultiplets(b).J)
                    for (int s = 0; s < 6; ++s) fm(m + 10 + s, a, b) += opi[s] * crun.rmeV11J(a, b);
            }
    }
    // The version-1 "/t2correction" offset of the Slater parameters belongs to the T2 row.
    const int N = crun.nelectrons;
    if (!fiReady && crun.iT2prime != 1 && crun.lastOptionLine.find("/t2correction") != std::string::npos && crun.lastParFileVersion == 1 &&
        N > 7 && N > 2 && N < 12) {
        const double r = std::sqrt(2.0);
        const double d2 = -(225.0 * 11 / 42) / 7 / r, d4 = -(4.0 * 99 / 7) / 7 / r, d6 = (5577.0 / 25) / 14 / r;
        if (!crun.fiT2OffsetApplied) {
            crun.fiT2OffsetApplied = true;
            Array3<double>& fm = crun.fiMatElem.write();
            for (int a = 1; a <= nj; ++a)
                for (int b = 1; b <= nj; ++b)
                    fm(m + 4, a, b) += d2 * fm(2, a, b) + d4 * fm(3, a, b) + d6 * fm(4, a, b);
        }
    }
    int Ntot = 0;
    bool reuseComponents = false;
    if (freeIonFit(crun)) {
        crun.nCFstatesStored = crun.nstatesused = crun.nbasis = static_cast<Int16>(nj);
        crun.foldSym = 1;
        crun.blockdim.redim(1, 1);
        crun.mjresidue.redim(1, 1);
        crun.blockdim(1) = static_cast<Int16>(nj);
        crun.cfMatElem.redim(1, crun.nFIP, 1, nj, 1, nj);
        redimFullBasis(crun, nj);
        for (int a = 1; a <= nj; ++a) {
            crun.fullJMbasis(a).imultiplet = static_cast<Int16>(a);
            crun.fullJMbasis(a).iterm = crun.Jmultiplets(a).iterm;
            crun.fullJMbasis(a).J = crun.Jmultiplets(a).J;
            crun.fullJMbasis(a).MJ = 0;
            crun.basisMultiplet(a) = static_cast<Int16>(a);
            crun.basisMJ(a) = 0;
            crun.blockrange(a, 1) = 1;
            crun.blockrange(a, 2) = static_cast<Int16>(nj);
        }
        for (int b = 1; b <= nj; ++b)
            for (int a = 1; a <= nj; ++a)
                for (int p = 1; p <= crun.nFIP; ++p) crun.cfMatElem(p, a, b) = static_cast<Single>(crun.fiMatElem(p, a, b));
        Ntot = nj;
    } else {
        sizeMJBlocks(crun);
        const Single J1 = crun.Jmultiplets(1).J;
        Ntot = crun.nCFstatesStored;
        reuseComponents = keptComponentsHold(crun);
        if (!reuseComponents) crun.cfMatElem.redim(1, crun.ncfcomp, 1, Ntot, 1, Ntot);
        redimFullBasis(crun, Ntot);
        int o = 0;
        for (int b = 1; b <= crun.foldSym; ++b) {
            crun.mjresidue(b) = static_cast<Single>((b - 1) + J1 - std::floor(J1));
            if (!buildJMbasis(crun, crun.mjresidue(b))) throw RunFault("The |J MJ> basis does not fit its lists");
            int n = crun.nstatesused;
            crun.blockdim(b) = static_cast<Int16>(n);
            if (n < 1 || n > kMaxBlockDim) continue;
            placeBlockBasis(crun, o, n);
            DArray spare(n);
            limitComponentCounts(crun, n);
            if (reuseComponents) {
                o += n;
                continue;
            }
            if (o == 0 && n == Ntot) {
                // One block: its components are cfMatElem itself (no second copy in memory).
                if (!buildRealCFcomponents(crun, crun.cfMatElem.writable(), spare, static_cast<Int16>(n))) throw RunEnded("Invalid CF operator");
            } else {
                Array3<Single> buf(crun.ncfcomp, n, n);
                if (!buildRealCFcomponents(crun, buf, spare, static_cast<Int16>(n))) throw RunEnded("Invalid CF operator");
                for (int j = 1; j <= n; ++j)
                    for (int i = 1; i <= n; ++i) {
                        const Single* from = &buf(1, i, j);
                        std::copy(from, from + crun.ncfcomp, &crun.cfMatElem(1, o + i, o + j));
                    }
            }
            o += n;
        }
        if (reuseComponents) {
            crun.inputs.useCCF = static_cast<Int16>(cfblock::ccfOn(crun) ? -1 : 0);
            ++memory(crun).counts.componentReuses;
        } else {
            ++memory(crun).counts.componentBuilds;
        }
        crun.nCFstatesStored = static_cast<Int16>(o);
        crun.nstatesused = crun.nbasis = static_cast<Int16>(o);
    }
    // Barycentres and the shift to zero barycentre: needed when fiMatElem is completed anew or
    // the correlation rows of new components are centred (kept ones are centred already).
    const Array3<Single>& cf = crun.cfMatElem;  // read without counting a write
    const bool centreCCF = crun.inputs.useCCF && crun.ncfterms > 0 && !freeIonFit(crun) && !reuseComponents;
    DArray bary(1, std::max<int>(crun.nPar, 1));
    for (int p = 1; p <= crun.nPar && (!fiReady || centreCCF); ++p) {
        double s = 0;
        if (p <= crun.nFIP) {
            if (freeIonFit(crun)) {
                double deg = 0;
                for (int a = 1; a <= nj; ++a) {
                    s += (2 * crun.Jmultiplets(a).J + 1) * crun.fiMatElem(p, a, a);
                    deg += 2 * crun.Jmultiplets(a).J + 1;
                }
                s /= deg;
            } else {
                for (int i = 1; i <= crun.nstatesused; ++i)
                    s += cf(1, i, i) * crun.fiMatElem(p, crun.basisMultiplet(i), crun.basisMultiplet(i));
                s /= std::max<int>(1, crun.nstatesused);
            }
        } else if (crun.spinMultMin <= 0 && !freeIonFit(crun)) {
            for (int i = 1; i <= crun.nstatesused; ++i) s += cf(p - crun.nFIP + 1, i, i);
            s /= std::max<int>(1, crun.nstatesused);
        }
        bary(p) = s;
    }
    if (!fiReady) {
        Array3<double>& fm = crun.fiMatElem.write();
        for (int a = 1; a <= nj; ++a) {
            for (int p = 1; p <= m - 1; ++p) fm(p, a, a) += -bary(p) + (p == 1 ? 1.0 : 0.0);
            for (int p = m + 1; p <= crun.nFIP; ++p) fm(p, a, a) -= bary(p);
        }
    }
    // The guards of a command keep only what this step changed of the matrix.
    freeIonRewritten(crun);
    if (centreCCF)
        for (int p = crun.nFIP + crun.ncfterms + 1; p <= crun.nFIP + 2 * crun.ncfterms; ++p)
            for (int i = 1; i <= crun.nstatesused; ++i)
                crun.cfMatElem(p - crun.nFIP + 1, i, i) = static_cast<Single>(crun.cfMatElem(p - crun.nFIP + 1, i, i) - bary(p));
    // What this step leaves, for the next one.
    KeptComponents& kept = memory(crun).components;
    if (freeIonFit(crun)) {
        kept = KeptComponents{};
    } else {
        if (!reuseComponents) {
            kept.valid = true;
            kept.rows = componentRows(crun);
            kept.d1 = crun.cfMatElem.ubound(1);
            kept.d2 = crun.cfMatElem.ubound(2);
            kept.d3 = crun.cfMatElem.ubound(3);
        }
        kept.cfWrites = crun.cfMatElem.writes();  // the last write of this step is behind
        if (!fiReady) {  // a kept fiMatElem was left as it was
            kept.fiValid = true;
            kept.f1 = crun.fiMatElem.ubound(1);
            kept.f2 = crun.fiMatElem.ubound(2);
            kept.f3 = crun.fiMatElem.ubound(3);
            kept.fi = fingerprintOf(crun.fiMatElem, countOf(crun.fiMatElem));
        }
    }
    if (crun.icalctype < 20)
        linePRINT("***** " + std::to_string(crun.fitStep) + " Tessalin CF Fitting Matrix Completed on " + core::dateText() +
                  "  " + core::timeText() + " *****");
    (void)Ntot;
}

void fastRecalculation(CalcRun& crun, RealCFRun& run) {
    const bool fi = freeIonFit(crun);
    if (fi) crun.foldSym = 1;
    crun.ncfcomp = static_cast<Int16>(crun.nPar - crun.nFIP + 1);
    const int total = crun.nbasis;
    statesReplaced(crun, true, false);
    crun.eigvecRe.redim(1, total, 1, total);
    crun.nCFstatesStored = 0;
    const double V = calcfmt::leadingNumber(run.req.nvectors);
    if (!run.req.nvectors.empty() && !calcfmt::startsWithNumber(run.req.nvectors))
        throw RunFault("Type mismatch: number of vectors '" + run.req.nvectors + "'");
    const long Vw = std::lround(V);
    crun.levelrecords.clear();
    crun.statesKind = StatesKind::None;
    // Room for every state, so that the blocks' records are stored without moving the earlier
    // ones: records another copy of the run shared are replaced here by new ones, which would
    // otherwise grow block by block, the old and the grown ones held at once.
    crun.levelrecords.write().reserve(total);
    DMatrix Hkeep;
    DArray Ekeep;
    FitStepMemory& kept = memory(crun);
    bool allKept = crun.foldSym >= 1;  // every block's states taken from the kept ones
    std::uint64_t fiNow = fi ? 0 : kNotCompared;
    for (int b = 1; b <= crun.foldSym; ++b) {
        const int n = crun.blockdim(b);
        const int o = crun.nCFstatesStored;
        crun.nstatesused = static_cast<Int16>(n);
        if (crun.nLargestComponents > n) crun.nLargestComponents = static_cast<Int16>(n);
        crun.nKeptComponents = static_cast<Int16>(std::min(20, n));
        if (n < 1) continue;
        DMatrix H(n, n);
        DArray E(n);
        IArray work(1, n);
        crun.JMbasis.redim(1, n);
        crun.blockMJ.redim(1, n);
        // The same sums in the same order as element by element; the slots of one pair of
        // states lie next to each other in cfMatElem and fiMatElem.
        const int nf = crun.nFIP, np = crun.nPar;
        if (n >= 1 && (crun.parvalues.lbound() > 1 || crun.parvalues.ubound() < np ||
                       (fi ? crun.fiMatElem.ubound(1) < nf || crun.fiMatElem.ubound(2) < n || crun.fiMatElem.ubound(3) < n
                           : crun.cfMatElem.ubound(1) < np - nf + 1 || crun.cfMatElem.ubound(2) < o + n ||
                                 crun.cfMatElem.ubound(3) < o + n || (nf > 0 && crun.fiMatElem.ubound(1) < nf))))
            throw RunFault("Subscript out of range: the fit components do not cover the block");
        // A kept solution whose matrix sums from the same components, values and states
        // is that of the matrix the sums would give: it is taken without summing.
        const BlockSolution* sameMatrix = fi ? nullptr : keptMatrix(crun, b, o, n, fiNow);
        bool reused = sameMatrix != nullptr;
        if (sameMatrix) {
            std::memcpy(H.data(), sameMatrix->V.data(), static_cast<std::size_t>(n) * n * sizeof(double));
            for (int i = 1; i <= n; ++i) E(i) = sameMatrix->E(i);
            ++kept.counts.blockReuses;
        } else {
            const double* pv = np >= 1 ? &crun.parvalues(1) : nullptr;  // pv[p - 1] = parvalues(p)
            // Column j of the block: the slots of the pairs (i, j), i = j..n, follow one another
            // in cfMatElem (slot stride `slots`); H is stored column by column.
            const Array3<Single>& cf = crun.cfMatElem;  // read without counting a write
            const std::size_t slots = fi ? 0 : static_cast<std::size_t>(cf.ubound(1) - cf.lbound(1) + 1);
            std::vector<int> multiplet(static_cast<std::size_t>(n) + 1, 0);
            if (!fi)
                for (int i = 1; i <= n; ++i) multiplet[static_cast<std::size_t>(i)] = crun.basisMultiplet(o + i);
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
                    &crun.fiMatElem(1, multiplet[static_cast<std::size_t>(i)], multiplet[static_cast<std::size_t>(j)]);
                for (int p = 1; p <= nf; ++p) h += pv[p - 1] * f[p - 1] * eq;
            };
            if (!fi && finiteCF && n <= kMaxKeptBlock) {
                const BlockPairs& bp = blockPairs(crun, b, o, n, nf, np);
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
                            const double* f = &crun.fiMatElem(1, i, j);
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
            reused = solveBlock(crun, b, H, E, n);
            BlockSolution& s = kept.solutions[static_cast<std::size_t>(b - 1)];
            if (!fi && s.H.rows() == n) {
                if (fiNow == 0 || fiNow == kNotCompared) fiNow = freeIonCopyId(crun, true);
                s.made = matrixInputs(crun, o, n);
                s.made.fiCopy = fiNow;
                s.made.valid = true;
            }
        }
        growLevelRecords(crun, o + n);
        {
            Array1<levelRecord>& recs = crun.levelrecords.write();
            for (int i = 1; i <= n; ++i) {
                levelRecord& r = recs(o + i);
                r = levelRecord{};
                r.energy = E(i);
                r.ivector = static_cast<Int16>(o + i);
                r.ifree = static_cast<Int16>(o + i);
                crun.JMbasis(i) = crun.fullJMbasis(o + i);
                crun.blockMJ(i) = crun.basisMJ(o + i);
            }
        }
        crun.blockMultiplet.redim(1, n);
        for (int i = 1; i <= n; ++i) crun.blockMultiplet(i) = crun.basisMultiplet(o + i);
        if (fi) {
            allKept = false;
            storeFreeIonStates(crun, run, H, E);
            Hkeep = H;
            Ekeep = E;
        } else {
            if (crun.foldSym == 0 || Vw == 0 || Vw >= total) run.nlowestvec = 0;
            else run.nlowestvec = static_cast<Int16>(std::ceil(V / total * n * 1.2 - 1e-12));
            Int16 count = static_cast<Int16>((run.nlowestvec == 0 || run.nlowestvec > n - 3) ? n : run.nlowestvec);
            // The kept solution of this block (solved or reused just now), if it is kept.
            BlockSolution* s = static_cast<int>(kept.solutions.size()) >= b &&
                                       kept.solutions[static_cast<std::size_t>(b - 1)].H.rows() == n
                                   ? &kept.solutions[static_cast<std::size_t>(b - 1)]
                                   : nullptr;
            StoreInputs in;
            if (s) in = storeInputs(crun, b, o, n, count);
            if (reused && s && s->stored && sameInputs(in, s->inputs)) {
                for (int i = 1; i <= n; ++i) crun.levelrecords.write()(o + i) = s->records[static_cast<std::size_t>(i - 1)];
                crun.gS = s->gS;
                crun.gL = s->gL;
                crun.nKeptComponents = s->nKeptComponents;
                ++kept.counts.storeReuses;
            } else {
                allKept = false;
                kept.sorted.valid = false;
                if (s) s->stored = false;
                Array3<double> aux;
                if (!storeSubmatrixStates(crun, 1, H, aux, E, work, static_cast<Int16>(b), static_cast<Int16>(n), count))
                    throw RunEnded("Error in calc. of CF Properties");
                if (s) {
                    s->inputs = std::move(in);
                    s->records.assign(&crun.levelrecords(o + 1), &crun.levelrecords(o + 1) + n);
                    s->gS = crun.gS;
                    s->gL = crun.gL;
                    s->nKeptComponents = crun.nKeptComponents;
                    s->stored = true;
                }
            }
        }
        // The level records name these columns: every recalculation stores its vectors, the
        // trials of a differential evolution too (the set it ends on is the run's states, which
        // the state window and the g-factors read after its Return).
        for (int j = 1; j <= n; ++j) std::copy(H.col(j), H.col(j) + n, crun.eigvecRe.col(o + j) + o);
        crun.nCFstatesStored = static_cast<Int16>(o + n);
    }
    crun.nstatesused = crun.nCFstatesStored;
    const bool wantEng = !calcio::isNullDevice(run.req.engfile) && crun.icalctype < 10;
    // When every block's states were taken from the kept ones, the sorted list kept with them
    // is what sorting and labelling would make again.
    bool sortReused = false, sortStored = false;
    auto sortAndLabel = [&] {
        SortedStates& k = kept.sorted;
        const int N = crun.nCFstatesStored;
        if (allKept && k.valid && k.count == N && k.used == crun.nstatesused && k.nelectrons == crun.nelectrons &&
            same(k.groundShift, run.req.eshift) && sameGroup(k.group, crun.inputs.curPtGroup)) {
            {
                Array1<levelRecord>& recs = crun.levelrecords.write();
                for (int i = 1; i <= N; ++i) recs(i) = k.records[static_cast<std::size_t>(i - 1)];
            }
            crun.eref = k.eref;
            ++kept.counts.sortReuses;
            sortReused = true;
            return;
        }
        k.valid = false;
        k.recordsLeft.reset();
        if (!sortCFstates(crun, crun.nCFstatesStored, crun.levelrecords.write())) throw RunEnded("Error in sorting energies");
        assignDegeneracyIR(crun, crun.nCFstatesStored, crun.levelrecords.write());
        groundLevelReference(crun, run.req.eshift);
        if (crun.nCFstatesStored == N && N >= 1) {
            k.count = N;
            k.used = crun.nstatesused;
            k.nelectrons = crun.nelectrons;
            k.groundShift = run.req.eshift;
            k.group = crun.inputs.curPtGroup;
            k.records.assign(&crun.levelrecords(1), &crun.levelrecords(1) + N);
            k.eref = crun.eref;
            k.valid = true;
            sortStored = true;
        }
    };
    RunFile& eng = runFile(crun, 3);
    if (crun.fitStep < 9999) {
        if (crun.icalctype < 30 || crun.icalctype >= 50) {
            eng.close();
            if (wantEng && !eng.open(run.req.engfile)) throw RunFileError(eng.openError(), true);
            if (fi) {
                if (wantEng) printFreeIonJTable(crun, run, Hkeep, Ekeep);
            } else {
                sortAndLabel();
                if (wantEng) {
                    Int16 ns = crun.nCFstatesStored, np = static_cast<Int16>(Vw);
                    if (!printCFstates(crun, ns, np)) throw RunEnded("Error in storing up energies");
                }
            }
            eng.close();
        }
    } else {
        if (run.req.engfile.empty()) {
            auto a = platform::inputBox("Store up sorted Eigen energies in ", "Input Dialog Box", run.req.engfile);
            run.req.engfile = a ? *a : std::string();
            refuseClashingOutputNames(run, "Error in real CF main program");
        }
        const bool want = !calcio::isNullDevice(run.req.engfile) && crun.icalctype < 10;
        if (fi) {
            if (want) {
                eng.close();
                if (!eng.open(run.req.engfile)) throw RunFileError(eng.openError(), true);
                printFreeIonJTable(crun, run, Hkeep, Ekeep);
            }
        } else {
            sortAndLabel();
            if (want) {
                eng.close();
                if (!eng.open(run.req.engfile)) throw RunFileError(eng.openError(), true);
                Int16 ns = crun.nCFstatesStored, np = static_cast<Int16>(Vw);
                if (!printCFstates(crun, ns, np)) throw RunEnded("Error in storing up energies");
            }
        }
        eng.close();
    }
    crun.nbasis = crun.nCFstatesStored;
    crun.statesKind = fi ? StatesKind::JMultiplets : StatesKind::CrystalField;
    // The crystal-field states go with their recipe (the free-ion fit's keep none).
    if (!fi) {
        // Records taken from the kept sorted ones are those the recalculation that sorted them left.
        SortedStates& k = kept.sorted;
        RecordsFingerprint left;
        if (sortReused && k.recordsLeft) {
            left = *k.recordsLeft;
        } else {
            left = recordsFingerprint(crun.levelrecords);
            if (sortStored) k.recordsLeft = left;
        }
        recordRealStates(crun, run, RealStatesMaker::Recalculation, realStatesInputs(RealStatesMaker::Recalculation, crun), left);
    }
}
