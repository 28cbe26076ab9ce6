// complexcf_blocks.cpp - the block loops of the complex program: one complex Hermitian
// block per MJ residue class modulo the fold, built from the parameter set (full
// calculation) or from the per-parameter components of fit step 1, diagonalised, stored.
#include <cmath>
#include <stdexcept>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_blocks.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_errors.h"
#include "calc/realcf_format.h"
#include "calc/realcf_freeion.h"
#include "calc/realcf_textfile.h"
#include "calc/runstate.h"
#include "core/hermitianeigen.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "core/uncertainty.h"
#include "input/model/ptgroups.h"
#include "states/complexcfblock.h"
#include "states/degeneracy.h"
#include "states/jmbasis.h"
#include "states/printstates.h"
#include "states/runfiles.h"
#include "states/sortstates.h"
#include "states/states_shared.h"
#include "states/storestates.h"

namespace complexcf {

namespace {

// Starting value for a search for the lowest energy. It lies far above any level in cm^-1, so the
// first eigenvalue compared in updateFromComponents replaces it.
constexpr double kNoReference = 1e190;

// Block b holds the states whose MJ falls in residue class b - 1 plus the fraction of J. All J of
// one configuration share that fraction, so the first multiplet is enough: with J = 7.5, block 3
// gets 2 + 0.5 = 2.5; with J = 4 it gets 2. An empty multiplet list gives fraction 0.
Single residueOfBlock(const CalcRun& crun, long b) {
    const Single j1 = crun.nJmultiplets >= 1 ? crun.Jmultiplets(1).J : 0.0f;
    return static_cast<Single>(b - 1) + (j1 - std::floor(j1));
}

// nKeptComponents is set afresh for each block, but nLargestComponents is only lowered here, never
// raised, so the limit of a small block carries over to the blocks after it.
void lowerPrintLimits(CalcRun& crun, Int16 n) {
    if (crun.nLargestComponents > n) crun.nLargestComponents = n;
    crun.nKeptComponents = n < kMaxKeptComponents ? n : static_cast<Int16>(kMaxKeptComponents);
}

// V is indexed (1 = real or 2 = imaginary, component, vector). In the run-wide matrices the row is
// the basis state and the column the level, both shifted by the block offset. Elements that join
// two blocks are not written here.
void keepEigenvectors(CalcRun& crun, long o, Int16 n, const Array3<double>& V) {
    for (long v = 1; v <= n; ++v)
        for (long c = 1; c <= n; ++c) {
            crun.eigvecRe(o + c, o + v) = V(1, c, v);
            crun.eigvecIm(o + c, o + v) = V(2, c, v);
        }
}

// Ties each level to its eigenvector column: with o = 10, vector 3 goes into record 13 with index
// 13. The index travels with the record, so the link to the column does not depend on the record's
// place in the list.
void setStoredIndices(CalcRun& crun, long o, Int16 n, const DArray& E) {
    Array1<levelRecord>& recs = crun.levelrecords.write();
    for (long v = 1; v <= n; ++v) {
        levelRecord& r = recs(o + v);
        r.energy = E(v);
        r.ivector = static_cast<Int16>(o + v);
        r.ifree = static_cast<Int16>(o + v);
    }
}

}  // namespace

// Gives the block its proportional share of the requested vectors plus 20 per cent; 0 means all.
// With "20" requested, 100 states in total and a block of 30, the value passed to roundUp is 20 /
// 100 * 30 * 1.2 = 7.2. The rounded K only decides the "all" cases, and the test on nAll comes
// before the division.
Int16 lowestVectorCount(const CalcRun& crun, Int16 n, Int16 nAll, const std::string& nvectors) {
    const double V = calcfmt::leadingNumber(nvectors);
    const long K = std::lround(V);
    if (crun.icalctype % 10 == 5 || crun.foldSym == 0 || K == 0 || K >= nAll || nAll <= 0) return 0;
    return static_cast<Int16>(roundUp(V / nAll * n * 1.2));
}

// A request within two of the full block is widened to the whole block: for n = 14, 12 gives 14
// while 11 stays 11.
Int16 storeCountOf(Int16 nlowest, Int16 n) {
    return (nlowest == 0 || nlowest > n - 3) ? n : nlowest;
}

// Unlike storeCountOf this only caps at n: for n = 14, a request of 12 stays 12.
Int16 outputCountOf(Int16 nlowest, Int16 n) {
    return (nlowest == 0 || nlowest > n) ? n : nlowest;
}

// Fills one n by n real matrix with a Hermitian block: real parts go in the upper triangle and on
// the diagonal, imaginary parts in the strict lower triangle. It reads the matrices left by
// buildFitComponents, so only parvalues has to change between two updates.
void assembleBlockFromComponents(const CalcRun& crun, DMatrix& H, long o, Int16 n) {
    H.redim(n, n);
    const Array3<double>& fm = crun.fiMatElem;
    for (long i = 1; i <= n; ++i) {
        const Int16 mi = crun.basisMultiplet(o + i);
        for (long j = 1; j <= i; ++j) {
            const Int16 mj = crun.basisMultiplet(o + j);
            double re = 0.0, im = 0.0;
            // Component 1 is the equal-MJ selector. Where it is zero the free-ion operators cannot
            // join the two states, and the loop over the free-ion rows is skipped.
            const double sel = crun.cfMatElem(1, o + i, o + j);
            if (sel != 0.0)
                for (long p = 1; p <= crun.nFIP; ++p) re += crun.parvalues(p) * fm(p, mi, mj) * sel;
            for (long p = crun.nFIP + 1; p <= crun.nPar; ++p) {
                // Crystal-field components start at 2, behind the selector: with nFIP = 20,
                // parameter 21 is component 2.
                const long c = p - crun.nFIP + 1;
                // The index order matters. Real components are symmetric and are read from the
                // upper triangle; imaginary ones are antisymmetric, so reading them with swapped
                // indices would turn the sign of im.
                if (crun.icomplexpar(p) == 0)
                    re += crun.parvalues(p) * crun.cfMatElem(c, o + j, o + i);
                else
                    im += crun.parvalues(p) * crun.cfMatElem(c, o + i, o + j);
            }
            // Keep this assignment before the next one: for i = j both write the same element, and
            // the real part must be the one that stays.
            H(i, j) = im;
            H(j, i) = re;  // on the diagonal the real part wins
        }
    }
}

// Needs the multiplets, nbasis and reduced matrix elements that fullCalculation loads beforehand.
// Each block goes through basis, matrix, diagonalisation and storage; sorting and degeneracy
// labels follow once all blocks are in. Run file 3 serves first for the state vectors and is then
// reopened for the energies.
bool runCFBlocks(CalcRun& crun, ComplexRun& run) {
    const RealCFRun& a = run.base;
    const bool evOut = !calcio::isNullDevice(a.req.evfile);
    if (evOut) {
        RunFile& f3 = runFile(crun, 3);
        calcio::titleLine(f3, crun.systemtitle + " in " + a.req.parfile);
        calcio::number(f3, crun.foldSym).endLine();
        writeMultipletList(crun);
    }
    linePRINT(crun.systemtitle + " in " + core::shownPath(a.req.parfile));
    std::string fold = "Fold of symmetry = " + calcio::numberText(crun.foldSym);
    if (crun.inputs.curPtGroup.ptGroupNo >= 1)
        fold += " (Site-symmetry: " + crun.inputs.curPtGroup.groupname + ")";
    linePRINT(fold);

    // The free-ion matrix runs between J-multiplets and does not depend on the MJ block, so it is
    // built once ahead of the loop.
    buildFreeIonHJ(crun, run.base);

    crun.nCFstatesStored = 0;
    crun.eref = kNoReference;
    crun.blockdim.redim(crun.foldSym);
    crun.mjresidue.redim(crun.foldSym);
    // The vectors and the basis stay in shared state after every run, plain runs included, so
    // that the state window, g-factors and the moment routines read them as after a real run.
    statesReplaced(crun, true, true);
    crun.eigvecRe.redim(crun.nbasis, crun.nbasis);
    crun.eigvecIm.redim(crun.nbasis, crun.nbasis);
    redimFullBasis(crun, crun.nbasis);
    crun.levelrecords.redim(crun.nbasis);
    // The kind stays None until the levels are sorted and labelled, so an exception inside the
    // loop does not leave half-filled arrays marked as crystal-field states.
    crun.statesKind = StatesKind::None;
    const Int16 nAll = crun.nbasis;

    for (long b = 1; b <= crun.foldSym; ++b) {
        crun.mjresidue(b) = residueOfBlock(crun, b);
        if (!buildJMbasis(crun, crun.mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        // buildJMbasis leaves the size of the block just built in nstatesused.
        const Int16 n = crun.nstatesused;
        lowerPrintLimits(crun, n);
        crun.blockdim(b) = n;
        RunFile& f4 = runFile(crun, 4);
        f4.print("submatrix dim. = ");
        calcio::number(f4, n).endLine();
        linePRINT("Working on complex crystal field Hamiltonian submatrix with dim. = " +
                  calcio::numberText(n));
        // A skipped block has its dimension recorded but does not move nCFstatesStored, so the
        // next block starts at the same offset.
        if (n < 1 || n > kMaxBlockDim) continue;
        const long o = crun.nCFstatesStored;
        growLevelRecords(crun, o + n);
        placeBlockBasis(crun, static_cast<int>(o), n);

        DMatrix H(n, n);
        if (!buildComplexCFmatrix(crun, H, n)) throw RunEnded("Invalid crystal-field operator rank");
        runcheck::checkBlock(crun, H, "complex crystal-field Hamiltonian");
        run.base.nlowestvec = lowestVectorCount(crun, n, nAll, a.req.nvectors);
        linePRINT("Finding eigenvalues and eigenvectors");
        DArray E(n);
        Array3<double> V;
        solveNamed([&] { hermitianEigen(H, E, V, n, "", 0); },
                   [&] { return crystalFieldBlockName(b, crun.foldSym, n); });
        H.clear();

        Int16 count = storeCountOf(run.base.nlowestvec, n);
        IArray work(n);
        DMatrix none;
        if (!storeSubmatrixStates(crun, 2, none, V, E, work, static_cast<Int16>(b), n, count))
            throw RunEnded("Error in calc. of CF Properties");
        // This must follow the storing step: a fit needs a record for each of the n levels, with
        // the index of its column, even when count is smaller than n.
        if (crun.icalctype >= 10) setStoredIndices(crun, o, n, E);
        keepEigenvectors(crun, o, n, V);
        if ((run.evFileFlag == "y" || run.evFileFlag == "Y") && crun.icalctype < 10) {
            linePRINT("Printing out Crystal Field energies and statevectors");
            writeGenStateVectors(crun, run, o, n, E, V);
        }
        if (evOut && crun.fitStep <= 0 && crun.icalctype < 10) {
            linePRINT("Storing Crystal Field statevectors in " + core::shownPath(a.req.evfile));
            writeEvBlock(crun, run, o, n, E, V);
        }
        // The offset moves on only when the block is fully stored and written, since the steps
        // above place their data relative to the old value.
        crun.nCFstatesStored = static_cast<Int16>(o + n);
    }

    // Until here nstatesused held the size of the last block; sorting needs the total over the
    // blocks.
    crun.nstatesused = crun.nCFstatesStored;
    if (!sortCFstates(crun, crun.nstatesused, crun.levelrecords.write())) throw RunEnded("Error in sorting energies");
    assignDegeneracyIR(crun, crun.nCFstatesStored, crun.levelrecords.write());
    crun.statesKind = StatesKind::CrystalField;
    if (crun.icalctype > 9) {
        // One selector plus one component for each row beyond the free-ion rows: nPar = 40 and
        // nFIP = 20 give 21.
        crun.ncfcomp = static_cast<Int16>(crun.nPar - crun.nFIP + 1);
        // The energy zero of a fit comes from the sorted list, not from the solver's scratch value.
        setGroundReference(crun, run);
    }

    if (crun.fitStep < 1 && crun.icalctype < 10) {
        // Only a plain run writes energies here. The state-vector file has to be closed first
        // because the energy file reuses the same slot.
        runFile(crun, 3).close();
        RunFile& f3 = runFile(crun, 3);
        if (!f3.open(a.req.engfile)) throw RunFileError(f3.openError(), true);
        calcio::titleLine(f3, crun.systemtitle + " in " + a.req.parfile);
        linePRINT("Storing Crystal Field eigen energies in " + core::shownPath(a.req.engfile));
        Int16 nst = crun.nCFstatesStored;
        Int16 nv = static_cast<Int16>(std::lround(calcfmt::leadingNumber(a.req.nvectors)));
        if (!printCFstatesC(crun, nst, nv)) throw RunEnded("Error in storing up energies");
        writeCumulativeList(crun, run);
    }
    runFile(crun, 3).close();
    return true;
}

// Repeats the diagonalisation for new parvalues without rebuilding the operators. Fit step 1 must
// have filled blockdim, the component matrices and the full basis, and the block order must be the
// same. The levels are left in block order; componentUpdate does the sorting.
bool updateFromComponents(CalcRun& crun, ComplexRun& run) {
    const Int16 N = crun.nbasis;
    crun.ncfcomp = static_cast<Int16>(crun.nPar - crun.nFIP + 1);
    statesReplaced(crun, true, true);
    crun.eigvecRe.redim(N, N);
    crun.eigvecIm.redim(N, N);
    crun.nCFstatesStored = 0;
    crun.statesKind = StatesKind::None;
    for (long b = 1; b <= crun.foldSym; ++b) {
        const Int16 n = crun.blockdim(b);
        const long o = crun.nCFstatesStored;
        crun.nstatesused = n;
        lowerPrintLimits(crun, n);
        crun.JMbasis.redim(n);
        crun.blockMJ.redim(n);
        // Reset for each block, so the minimum found below belongs to that block alone. Where
        // componentUpdate sorts the levels, setGroundReference then puts the final energy zero in
        // its place.
        crun.eref = kNoReference;
        if (n < 1) continue;
        DMatrix H;
        assembleBlockFromComponents(crun, H, o, n);
        DArray E(n);
        Array3<double> V;
        solveNamed([&] { hermitianEigen(H, E, V, n, "", 0); },
                   [&] { return crystalFieldBlockName(b, crun.foldSym, n); });
        run.base.nlowestvec = lowestVectorCount(crun, n, N, run.base.req.nvectors);
        growLevelRecords(crun, o + n);
        // The block lists are copied back from the full basis, which spares a new call of
        // buildJMbasis.
        for (long v = 1; v <= n; ++v) {
            if (E(v) < crun.eref) crun.eref = E(v);
            crun.JMbasis(v) = crun.fullJMbasis(o + v);
            crun.blockMJ(v) = crun.basisMJ(o + v);
        }
        setStoredIndices(crun, o, n, E);
        // For icalctype 40 to 49 the storing step is left out; such a run has only the records set
        // just above and the vectors kept below.
        if (!(crun.icalctype >= 40 && crun.icalctype <= 49)) {
            Int16 count = storeCountOf(run.base.nlowestvec, n);
            IArray work(n);
            DMatrix none;
            if (!storeSubmatrixStates(crun, 2, none, V, E, work, static_cast<Int16>(b), n, count))
                throw RunEnded("Error in calc. of CF Properties");
        }
        // The level records name these columns: a differential evolution's trials keep their
        // vectors as every calculation does (the set it ends on is the run's states).
        keepEigenvectors(crun, o, n, V);
        crun.nCFstatesStored = static_cast<Int16>(o + n);
    }
    crun.nstatesused = crun.nCFstatesStored;
    crun.statesKind = StatesKind::CrystalField;
    return true;
}

}  // namespace complexcf
