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
    const Single j1 = nJmultiplets >= 1 ? Jmultiplets(1).J : 0.0f;
    return static_cast<Single>(b - 1) + (j1 - std::floor(j1));
}

void lowerPrintLimits(Int16 n) {
    if (nLargestComponents > n) nLargestComponents = n;
    nKeptComponents = n < kMaxKeptComponents ? n : static_cast<Int16>(kMaxKeptComponents);
}

void keepEigenvectors(long o, Int16 n, const Array3<Single>& V) {
    for (long v = 1; v <= n; ++v)
        for (long c = 1; c <= n; ++c) {
            eigvecRe(o + c, o + v) = V(1, c, v);
            eigvecIm(o + c, o + v) = V(2, c, v);
        }
}

void setStoredIndices(long o, Int16 n, const DArray& E) {
    for (long v = 1; v <= n; ++v) {
        levelRecord& r = levelrecords(o + v);
        r.energy = E(v);
        r.ivector = static_cast<Int16>(o + v);
        r.ifree = static_cast<Int16>(o + v);
    }
}

}  // namespace

Int16 lowestVectorCount(Int16 n, Int16 nAll, const std::string& nvectors) {
    const double V = calcfmt::leadingNumber(nvectors);
    const long K = std::lround(V);
    if (icalctype % 10 == 5 || foldSym == 0 || K == 0 || K >= nAll || nAll <= 0) return 0;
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
        const Int16 mi = basisMultiplet(o + i);
        for (long j = 1; j <= i; ++j) {
            const Int16 mj = basisMultiplet(o + j);
            double re = 0.0, im = 0.0;
            const double sel = cfMatElem(1, o + i, o + j);
            if (sel != 0.0)
                for (long p = 1; p <= nFIP; ++p) re += parvalues(p) * fiMatElem(p, mi, mj) * sel;
            for (long p = nFIP + 1; p <= nPar; ++p) {
                const long c = p - nFIP + 1;
                if (icomplexpar(p) == 0)
                    re += parvalues(p) * cfMatElem(c, o + j, o + i);
                else
                    im += parvalues(p) * cfMatElem(c, o + i, o + j);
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
        calcio::titleLine(f3, systemtitle + " in " + a.parPath);
        calcio::number(f3, foldSym).endLine();
        writeMultipletList();
    }
    linePRINT(systemtitle + " in " + a.parPath);
    std::string fold = "Fold of symmetry = " + calcio::numberText(foldSym);
    if (input::curPtGroup.ptGroupNo >= 1)
        fold += " (Site-symmetry: " + input::curPtGroup.groupname + ")";
    linePRINT(fold);

    buildFreeIonHJ(run.base);

    nCFstatesStored = 0;
    eref = kNoReference;
    blockdim.redim(foldSym);
    mjresidue.redim(foldSym);
    // The vectors and the basis stay in shared state after every run, plain runs included, so
    // that the state window, g-factors and the moment routines read them as after a real run.
    eigvecRe.redim(nstates, nstates);
    eigvecIm.redim(nstates, nstates);
    redimFullBasis(nstates);
    levelrecords.redim(nstates);
    const Int16 nAll = nstates;

    for (long b = 1; b <= foldSym; ++b) {
        mjresidue(b) = residueOfBlock(b);
        if (!buildJMbasis(mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        const Int16 n = nstatesused;
        lowerPrintLimits(n);
        blockdim(b) = n;
        RunFile& f4 = runFile(4);
        f4.print("submatrix dim. = ");
        calcio::number(f4, n).endLine();
        linePRINT("Working on complex crystal field Hamiltonian submatrix with dim. = " +
                  calcio::numberText(n));
        if (n < 1 || n > kMaxBlockDim) continue;
        const long o = nCFstatesStored;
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
        if (icalctype >= 10) setStoredIndices(o, n, E);
        keepEigenvectors(o, n, V);
        if ((run.evFileFlag == "y" || run.evFileFlag == "Y") && icalctype < 10) {
            linePRINT("Printing out Crystal Field energies and statevectors");
            writeGenStateVectors(run, o, n, E, V);
        }
        if (evOut && fitStep <= 0 && icalctype < 10) {
            linePRINT("Storing Crystal Field statevectors in " + a.evPath);
            writeEvBlock(run, o, n, E, V);
        }
        nCFstatesStored = static_cast<Int16>(o + n);
    }

    nstatesused = nCFstatesStored;
    if (!sortCFstates(nstatesused, levelrecords)) return false;
    assignDegeneracyIR(nCFstatesStored, levelrecords);
    if (icalctype > 9) {
        ncfcomp = static_cast<Int16>(nPar - nFIP + 1);
        // The energy zero of a fit comes from the sorted list, not from the solver's scratch value.
        setGroundReference(run);
    }

    if (fitStep < 1 && icalctype < 10) {
        runFile(3).close();
        RunFile& f3 = runFile(3);
        if (!f3.open(a.engPath)) throw RunFileError(f3.openError(), true);
        calcio::titleLine(f3, systemtitle + " in " + a.parPath);
        linePRINT("Storing Crystal Field eigen energies in " + a.engPath);
        Int16 nst = nCFstatesStored;
        Int16 nv = static_cast<Int16>(std::lround(calcfmt::leadingNumber(a.nVectorsText)));
        if (!printCFstatesC(nst, nv)) return false;
        writeCumulativeList(run);
    }
    runFile(3).close();
    return true;
}

bool updateFromComponents(ComplexRun& run) {
    const Int16 N = nstates;
    ncfcomp = static_cast<Int16>(nPar - nFIP + 1);
    eigvecRe.redim(N, N);
    eigvecIm.redim(N, N);
    nCFstatesStored = 0;
    for (long b = 1; b <= foldSym; ++b) {
        const Int16 n = blockdim(b);
        const long o = nCFstatesStored;
        nstatesused = n;
        lowerPrintLimits(n);
        JMbasis.redim(n);
        blockMJ.redim(n);
        eref = kNoReference;
        if (n < 1) continue;
        DMatrix H;
        assembleBlockFromComponents(H, o, n);
        DArray E(n);
        Array3<Single> V;
        hermitianEigen(H, E, V, n, "", 0);
        run.base.nlowestvec = lowestVectorCount(n, N, run.base.nVectorsText);
        growLevelRecords(o + n);
        for (long v = 1; v <= n; ++v) {
            if (E(v) < eref) eref = E(v);
            JMbasis(v) = fullJMbasis(o + v);
            blockMJ(v) = basisMJ(o + v);
        }
        setStoredIndices(o, n, E);
        if (!(icalctype >= 40 && icalctype <= 49)) {
            Int16 count = storeCountOf(run.base.nlowestvec, n);
            IArray work(n);
            DMatrix none;
            if (!storeSubmatrixStates(2, none, V, E, work, static_cast<Int16>(b), n, count))
                return false;
        }
        if (!(icalctype >= 20 && icalctype <= 29)) keepEigenvectors(o, n, V);
        nCFstatesStored = static_cast<Int16>(o + n);
    }
    nstatesused = nCFstatesStored;
    return true;
}

}  // namespace complexcf
