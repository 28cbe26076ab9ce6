// realcf_blocks.cpp - crystal-field blocks of the real Hamiltonian (Wybourne 1965, ch. 6:
// a q-fold axis couples only MJ values that differ by multiples of q).
#include "calc/realcf_blocks.h"

#include <algorithm>
#include <cmath>

#include "calc/calc_shared.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_output.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "states/degeneracy.h"
#include "states/jmbasis.h"
#include "states/printstates.h"
#include "states/realcfblock.h"
#include "states/sortstates.h"
#include "states/states_shared.h"
#include "states/storestates.h"

void groundLevelReference(double groundShift) {
    if (calcRun().nstatesused < 1) { calcRun().eref = -groundShift; return; }
    double E1 = calcRun().levelrecords(1).energy, En = calcRun().levelrecords(calcRun().nstatesused).energy;
    calcRun().eref = (0.1 * std::fabs(En - E1) < std::fabs(E1)) ? E1 - groundShift : -groundShift;
}

void sizeMJBlocks() {
    calcRun().nCFstatesStored = 0;
    calcRun().blockdim.redim(1, calcRun().foldSym);
    calcRun().mjresidue.redim(1, calcRun().foldSym);
    const Single J1 = calcRun().Jmultiplets(1).J;
    for (int b = 1; b <= calcRun().foldSym; ++b) {
        calcRun().mjresidue(b) = static_cast<Single>((b - 1) + J1 - std::floor(J1));
        if (!buildJMbasis(calcRun().mjresidue(b))) throw RunFault("The |J MJ> basis does not fit its lists");
        calcRun().nCFstatesStored = static_cast<Int16>(calcRun().nCFstatesStored + calcRun().nstatesused);
    }
}

void redimFullBasis(int n) {
    calcRun().blockrange.redim(1, n, 1, 2);
    calcRun().fullJMbasis.redim(1, n);
    calcRun().basisMultiplet.redim(1, n);
    calcRun().basisMJ.redim(1, n);
}

void placeBlockBasis(int o, int n) {
    for (int i = 1; i <= n; ++i) {
        calcRun().fullJMbasis(o + i) = calcRun().JMbasis(i);
        calcRun().basisMultiplet(o + i) = calcRun().blockMultiplet(i);
        calcRun().basisMJ(o + i) = calcRun().blockMJ(i);
        calcRun().blockrange(o + i, 1) = static_cast<Int16>(o + 1);
        calcRun().blockrange(o + i, 2) = static_cast<Int16>(o + n);
    }
}

void limitComponentCounts(int n) {
    if (calcRun().nLargestComponents > n) calcRun().nLargestComponents = static_cast<Int16>(n);
    calcRun().nKeptComponents = static_cast<Int16>(std::min(kMaxKeptComponents, n));
}

void crystalFieldPhase(RealCFRun& run) {
    const bool plain = calcRun().icalctype < 10;
    const bool evOpen = !calcio::isNullDevice(run.evPath);
    // First pass: sizes.
    sizeMJBlocks();
    const int N = calcRun().nCFstatesStored;
    // The eigenvectors stay in shared state for the windows after every run (block-diagonal).
    calcRun().eigvecRe.redim(1, N, 1, N);
    calcRun().levelrecords.redim(1, N);
    redimFullBasis(N);
    calcRun().nCFstatesStored = 0;
    const double V = calcfmt::leadingNumber(run.nVectorsText);
    if (!calcfmt::startsWithNumber(run.nVectorsText) && !run.nVectorsText.empty())
        throw RunFault("Type mismatch: number of vectors '" + run.nVectorsText + "'");
    const long Vw = std::lround(V);
    for (int b = 1; b <= calcRun().foldSym; ++b) {
        if (!buildJMbasis(calcRun().mjresidue(b))) throw RunFault("The |J MJ> basis does not fit its lists");
        const int n = calcRun().nstatesused;
        const int o = calcRun().nCFstatesStored;
        calcRun().blockdim(b) = static_cast<Int16>(n);
        if (n >= 1 && n <= kMaxBlockDim) {
            placeBlockBasis(o, n);
            // An empty block does not lower the component limits.
            limitComponentCounts(n);
        }
        RunFile& gen = runFile(4);
        gen.print("submatrix dim. = ");
        calcio::number(gen, n).endLine();
        linePRINT("Working on crystal field Hamiltonian submatrix with dim. = " + std::to_string(n));
        if (n < 1 || n > kMaxBlockDim) continue;
        DMatrix H(n, n);
        DArray E(n);
        IArray work(1, n);
        if (!buildRealCFmatrix(H, E, static_cast<Int16>(n)))
            throw RunEnded("Invalid crystal-field operator rank");
        runcheck::checkBlock(H, "crystal-field Hamiltonian");
        if (calcRun().icalctype % 10 == 5 || Vw == 0 || Vw >= run.totalStates)
            run.nlowestvec = 0;
        else
            run.nlowestvec = static_cast<Int16>(std::ceil(V / run.totalStates * n * 1.2 - 1e-12));
        Int16 count = static_cast<Int16>((run.nlowestvec == 0 || run.nlowestvec > n - 3) ? n : run.nlowestvec);
        Array3<Single> aux;
        if (!storeSubmatrixStates(1, H, aux, E, work, static_cast<Int16>(b), static_cast<Int16>(n), count))
            throw RunEnded("Error in calc. of CF Properties");
        for (int j = 1; j <= n; ++j) {
            if (!plain) {
                calcRun().levelrecords(o + j).energy = E(j);
                calcRun().levelrecords(o + j).ivector = static_cast<Int16>(o + j);
                calcRun().levelrecords(o + j).ifree = static_cast<Int16>(o + j);
            }
            std::copy(H.col(j), H.col(j) + n, calcRun().eigvecRe.col(o + j) + o);
        }
        if (evOpen && plain) printCFvectors(run, H, E, n);
        if (evOpen && plain) {
            linePRINT("Storing Crystal Field statevectors in " + run.evPath);
            writeCFvectors(run, H, E, n);
        }
        calcRun().nCFstatesStored = static_cast<Int16>(o + n);
    }
    calcRun().nstatesused = calcRun().nCFstatesStored;
    calcRun().nstates = calcRun().nCFstatesStored;
    if (calcRun().levelrecords.ubound() > calcRun().nCFstatesStored) calcRun().levelrecords.redimPreserve(calcRun().nCFstatesStored);
    if (!sortCFstates(calcRun().nstatesused, calcRun().levelrecords)) throw RunEnded("Error in sorting energies");
    assignDegeneracyIR(calcRun().nCFstatesStored, calcRun().levelrecords);
    if (!plain) {
        groundLevelReference(run.groundShift);
        if (calcRun().icalctype % 10 == 5) calcRun().foldSym = 1;
        calcRun().ncfcomp = static_cast<Int16>(calcRun().nPar - calcRun().nFIP + 1);
    }
    if (plain) {
        RunFile& eng = runFile(3);
        eng.close();
        if (!eng.open(run.engPath)) throw RunFileError(eng.openError(), true);
        calcio::titleLine(eng, calcRun().systemtitle + " in " + run.parPath);
        linePRINT("Storing Crystal Field eigen energies in " + run.engPath);
        Int16 ns = calcRun().nCFstatesStored;
        Int16 np = static_cast<Int16>(Vw);
        if (!printCFstates(ns, np)) throw RunEnded("Error in storing up energies");
        printCumulativeStates(run);
    }
    runFile(3).close();
}
