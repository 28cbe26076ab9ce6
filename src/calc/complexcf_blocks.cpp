// complexcf_blocks.cpp - the block loops of the complex program: one complex Hermitian
// block per MJ residue class modulo the fold, built from the parameter set (full
// calculation) or from the per-parameter components of fit step 1, diagonalised, stored.
#include <cmath>
#include <stdexcept>

#include "calc/calc_shared.h"
#include "calc/complexcf.h"
#include "calc/realcf_blocks.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_freeion.h"
#include "calc/realcf_textfile.h"
#include "calc/runstate.h"
#include "core/hermitianeigen.h"
#include "core/logbook.h"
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

constexpr double kNoReference = 1e190;

Single residueOfBlock(long b) {
    const Single j1 = calcRun().nJmultiplets >= 1 ? calcRun().Jmultiplets(1).J : 0.0f;
    return static_cast<Single>(b - 1) + (j1 - std::floor(j1));
}

void lowerPrintLimits(Int16 n) {
    if (calcRun().nLargestComponents > n) calcRun().nLargestComponents = n;
    calcRun().nKeptComponents = n < kMaxKeptComponents ? n : static_cast<Int16>(kMaxKeptComponents);
}

void keepEigenvectors(long o, Int16 n, const Array3<Single>& V) {
    for (long v = 1; v <= n; ++v)
        for (long c = 1; c <= n; ++c) {
            calcRun().eigvecRe(o + c, o + v) = V(1, c, v);
            calcRun().eigvecIm(o + c, o + v) = V(2, c, v);
        }
}

void setStoredIndices(long o, Int16 n, const DArray& E) {
    for (long v = 1; v <= n; ++v) {
        levelRecord& r = calcRun().levelrecords(o + v);
        r.energy = E(v);
        r.ivector = static_cast<Int16>(o + v);
        r.ifree = static_cast<Int16>(o + v);
    }
}

}  // namespace

Int16 lowestVectorCount(Int16 n, Int16 nAll, const std::string& nvectors) {
    const double V = calcfmt::leadingNumber(nvectors);
    const long K = std::lround(V);
    if (calcRun().icalctype % 10 == 5 || calcRun().foldSym == 0 || K == 0 || K >= nAll || nAll <= 0) return 0;
    return static_cast<Int16>(roundUp(V / nAll * n * 1.2));
}

Int16 storeCountOf(Int16 nlowest, Int16 n) {
    return (nlowest == 0 || nlowest > n - 3) ? n : nlowest;
}

Int16 outputCountOf(Int16 nlowest, Int16 n) {
    return (nlowest == 0 || nlowest > n) ? n : nlowest;
}

void assembleBlockFromComponents(DMatrix& H, long o, Int16 n) {
    H.redim(n, n);
    for (long i = 1; i <= n; ++i) {
        const Int16 mi = calcRun().basisMultiplet(o + i);
        for (long j = 1; j <= i; ++j) {
            const Int16 mj = calcRun().basisMultiplet(o + j);
            double re = 0.0, im = 0.0;
            const double sel = calcRun().cfMatElem(1, o + i, o + j);
            if (sel != 0.0)
                for (long p = 1; p <= calcRun().nFIP; ++p) re += calcRun().parvalues(p) * calcRun().fiMatElem(p, mi, mj) * sel;
            for (long p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) {
                const long c = p - calcRun().nFIP + 1;
                if (calcRun().complexcf.icomplexpar(p) == 0)
                    re += calcRun().parvalues(p) * calcRun().cfMatElem(c, o + j, o + i);
                else
                    im += calcRun().parvalues(p) * calcRun().cfMatElem(c, o + i, o + j);
            }
            H(i, j) = im;
            H(j, i) = re;  // on the diagonal the real part wins
        }
    }
}

bool runCFBlocks(ComplexRun& run) {
    const RealCFRun& a = run.base;
    const bool evOut = !calcio::isNullDevice(a.evPath);
    if (evOut) {
        RunFile& f3 = runFile(3);
        calcio::titleLine(f3, calcRun().systemtitle + " in " + a.parPath);
        calcio::number(f3, calcRun().foldSym).endLine();
        writeMultipletList();
    }
    linePRINT(calcRun().systemtitle + " in " + a.parPath);
    std::string fold = "Fold of symmetry = " + calcio::numberText(calcRun().foldSym);
    if (input::curPtGroup.ptGroupNo >= 1)
        fold += " (Site-symmetry: " + input::curPtGroup.groupname + ")";
    linePRINT(fold);

    buildFreeIonHJ(run.base);

    calcRun().nCFstatesStored = 0;
    calcRun().eref = kNoReference;
    calcRun().blockdim.redim(calcRun().foldSym);
    calcRun().mjresidue.redim(calcRun().foldSym);
    // The vectors and the basis stay in shared state after every run, plain runs included, so
    // that the state window, g-factors and the moment routines read them as after a real run.
    calcRun().eigvecRe.redim(calcRun().nstates, calcRun().nstates);
    calcRun().eigvecIm.redim(calcRun().nstates, calcRun().nstates);
    redimFullBasis(calcRun().nstates);
    calcRun().levelrecords.redim(calcRun().nstates);
    const Int16 nAll = calcRun().nstates;

    for (long b = 1; b <= calcRun().foldSym; ++b) {
        calcRun().mjresidue(b) = residueOfBlock(b);
        if (!buildJMbasis(calcRun().mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        const Int16 n = calcRun().nstatesused;
        lowerPrintLimits(n);
        calcRun().blockdim(b) = n;
        RunFile& f4 = runFile(4);
        f4.print("submatrix dim. = ");
        calcio::number(f4, n).endLine();
        linePRINT("Working on complex crystal field Hamiltonian submatrix with dim. = " +
                  calcio::numberText(n));
        if (n < 1 || n > kMaxBlockDim) continue;
        const long o = calcRun().nCFstatesStored;
        growLevelRecords(o + n);
        placeBlockBasis(static_cast<int>(o), n);

        DMatrix H(n, n);
        if (!buildComplexCFmatrix(H, n)) return false;
        runcheck::checkBlock(H, "complex crystal-field Hamiltonian");
        run.base.nlowestvec = lowestVectorCount(n, nAll, a.nVectorsText);
        linePRINT("Finding eigenvalues and eigenvectors");
        DArray E(n);
        Array3<Single> V;
        hermitianEigen(H, E, V, n, "", 0);
        H.clear();

        Int16 count = storeCountOf(run.base.nlowestvec, n);
        IArray work(n);
        DMatrix none;
        if (!storeSubmatrixStates(2, none, V, E, work, static_cast<Int16>(b), n, count)) return false;
        if (calcRun().icalctype >= 10) setStoredIndices(o, n, E);
        keepEigenvectors(o, n, V);
        if ((run.evFileFlag == "y" || run.evFileFlag == "Y") && calcRun().icalctype < 10) {
            linePRINT("Printing out Crystal Field energies and statevectors");
            writeGenStateVectors(run, o, n, E, V);
        }
        if (evOut && calcRun().fitStep <= 0 && calcRun().icalctype < 10) {
            linePRINT("Storing Crystal Field statevectors in " + a.evPath);
            writeEvBlock(run, o, n, E, V);
        }
        calcRun().nCFstatesStored = static_cast<Int16>(o + n);
    }

    calcRun().nstatesused = calcRun().nCFstatesStored;
    if (!sortCFstates(calcRun().nstatesused, calcRun().levelrecords)) return false;
    assignDegeneracyIR(calcRun().nCFstatesStored, calcRun().levelrecords);
    if (calcRun().icalctype > 9) {
        calcRun().ncfcomp = static_cast<Int16>(calcRun().nPar - calcRun().nFIP + 1);
        // The energy zero of a fit comes from the sorted list, not from the solver's scratch value.
        setGroundReference(run);
    }

    if (calcRun().fitStep < 1 && calcRun().icalctype < 10) {
        runFile(3).close();
        RunFile& f3 = runFile(3);
        if (!f3.open(a.engPath)) throw RunFileError(f3.openError(), true);
        calcio::titleLine(f3, calcRun().systemtitle + " in " + a.parPath);
        linePRINT("Storing Crystal Field eigen energies in " + a.engPath);
        Int16 nst = calcRun().nCFstatesStored;
        Int16 nv = static_cast<Int16>(std::lround(calcfmt::leadingNumber(a.nVectorsText)));
        if (!printCFstatesC(nst, nv)) return false;
        writeCumulativeList(run);
    }
    runFile(3).close();
    return true;
}

bool updateFromComponents(ComplexRun& run) {
    const Int16 N = calcRun().nstates;
    calcRun().ncfcomp = static_cast<Int16>(calcRun().nPar - calcRun().nFIP + 1);
    calcRun().eigvecRe.redim(N, N);
    calcRun().eigvecIm.redim(N, N);
    calcRun().nCFstatesStored = 0;
    for (long b = 1; b <= calcRun().foldSym; ++b) {
        const Int16 n = calcRun().blockdim(b);
        const long o = calcRun().nCFstatesStored;
        calcRun().nstatesused = n;
        lowerPrintLimits(n);
        calcRun().JMbasis.redim(n);
        calcRun().blockMJ.redim(n);
        calcRun().eref = kNoReference;
        if (n < 1) continue;
        DMatrix H;
        assembleBlockFromComponents(H, o, n);
        DArray E(n);
        Array3<Single> V;
        hermitianEigen(H, E, V, n, "", 0);
        run.base.nlowestvec = lowestVectorCount(n, N, run.base.nVectorsText);
        growLevelRecords(o + n);
        for (long v = 1; v <= n; ++v) {
            if (E(v) < calcRun().eref) calcRun().eref = E(v);
            calcRun().JMbasis(v) = calcRun().fullJMbasis(o + v);
            calcRun().blockMJ(v) = calcRun().basisMJ(o + v);
        }
        setStoredIndices(o, n, E);
        if (!(calcRun().icalctype >= 40 && calcRun().icalctype <= 49)) {
            Int16 count = storeCountOf(run.base.nlowestvec, n);
            IArray work(n);
            DMatrix none;
            if (!storeSubmatrixStates(2, none, V, E, work, static_cast<Int16>(b), n, count))
                return false;
        }
        if (!(calcRun().icalctype >= 20 && calcRun().icalctype <= 29)) keepEigenvectors(o, n, V);
        calcRun().nCFstatesStored = static_cast<Int16>(o + n);
    }
    calcRun().nstatesused = calcRun().nCFstatesStored;
    return true;
}

}  // namespace complexcf
