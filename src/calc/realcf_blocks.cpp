// realcf_blocks.cpp - crystal-field blocks of the real Hamiltonian (Wybourne 1965, ch. 6:
// a q-fold axis couples only MJ values that differ by multiples of q).
#include "calc/realcf_blocks.h"

#include <algorithm>
#include <cmath>

#include "states/calcrun.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_output.h"
#include "calc/realcf_states.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "states/degeneracy.h"
#include "states/jmbasis.h"
#include "states/printstates.h"
#include "states/realcfblock.h"
#include "states/sortstates.h"
#include "states/states_shared.h"
#include "states/storestates.h"

// Diagonalises the crystal-field Hamiltonian one MJ residue class at a time. crystalFieldPhase
// goes over the classes twice: sizeMJBlocks counts the states so that the full lists and the
// eigenvector matrix can be sized, then each block is built, checked, solved and copied to its
// offset in the shared CalcRun. buildJMbasis refills the same block lists on each call, so
// placeBlockBasis has to copy them before the next class is built. After the last block the levels
// of all blocks are sorted together, and the phase ends with stored energies or with a
// ground-level reference.
void groundLevelReference(CalcRun& crun, double groundShift) {
    if (crun.nstatesused < 1) { crun.eref = -groundShift; return; }
    double E1 = crun.levelrecords(1).energy, En = crun.levelrecords(crun.nstatesused).energy;
    crun.eref = (0.1 * std::fabs(En - E1) < std::fabs(E1)) ? E1 - groundShift : -groundShift;
}

void sizeMJBlocks(CalcRun& crun) {
    crun.nCFstatesStored = 0;
    crun.blockdim.redim(1, crun.foldSym);
    crun.mjresidue.redim(1, crun.foldSym);
    const Single J1 = crun.Jmultiplets(1).J;
    for (int b = 1; b <= crun.foldSym; ++b) {
        // The fraction of the first multiplet's J decides between whole and half-integral MJ. With
        // J = 4.5 and fold 3 the residues are 0.5, 1.5 and 2.5; with J = 4 they are 0, 1 and 2. At
        // least one multiplet must exist.
        crun.mjresidue(b) = static_cast<Single>((b - 1) + J1 - std::floor(J1));
        if (!buildJMbasis(crun, crun.mjresidue(b))) throw RunFault("The |J MJ> basis does not fit its lists");
        crun.nCFstatesStored = static_cast<Int16>(crun.nCFstatesStored + crun.nstatesused);
    }
}

void redimFullBasis(CalcRun& crun, int n) {
    crun.blockrange.redim(1, n, 1, 2);
    crun.fullJMbasis.redim(1, n);
    crun.basisMultiplet.redim(1, n);
    crun.basisMJ.redim(1, n);
}

// With o = 10 and n = 4 the block fills positions 11 to 14, and blockrange holds 11 and 14 for
// each of them, so any state leads to the bounds of its block.
void placeBlockBasis(CalcRun& crun, int o, int n) {
    for (int i = 1; i <= n; ++i) {
        crun.fullJMbasis(o + i) = crun.JMbasis(i);
        crun.basisMultiplet(o + i) = crun.blockMultiplet(i);
        crun.basisMJ(o + i) = crun.blockMJ(i);
        crun.blockrange(o + i, 1) = static_cast<Int16>(o + 1);
        crun.blockrange(o + i, 2) = static_cast<Int16>(o + n);
    }
}

void limitComponentCounts(CalcRun& crun, int n) {
    // This limit only falls: with blocks of 12, 5 and 9 states a request for 8 components ends at
    // 5.
    if (crun.nLargestComponents > n) crun.nLargestComponents = static_cast<Int16>(n);
    crun.nKeptComponents = static_cast<Int16>(std::min(kMaxKeptComponents, n));
}

void crystalFieldPhase(CalcRun& crun, RealCFRun& run) {
    // What the eigenvectors are made from, as the phase takes it (the phase may change the fold).
    const std::uint64_t statesInputs = realStatesInputs(RealStatesMaker::Blocks, crun);
    const bool plain = crun.icalctype < 10;
    const bool evOpen = !calcio::isNullDevice(run.req.evfile);
    // First pass: sizes.
    sizeMJBlocks(crun);
    const int N = crun.nCFstatesStored;
    // The eigenvectors stay in shared state for the windows after every run (block-diagonal).
    statesReplaced(crun, true, false);
    crun.eigvecRe.redim(1, N, 1, N);
    crun.levelrecords.redim(1, N);
    // Stays None until the levels are sorted, so a run that throws halfway does not leave its
    // partial records marked as crystal-field states.
    crun.statesKind = StatesKind::None;
    redimFullBasis(crun, N);
    // The first pass used this as a total. From here on it is the number of states already placed,
    // and so the offset of the next block.
    crun.nCFstatesStored = 0;
    const double V = calcfmt::leadingNumber(run.req.nvectors);
    // An empty text is let through; any other text must begin with a number.
    if (!calcfmt::startsWithNumber(run.req.nvectors) && !run.req.nvectors.empty())
        throw RunFault("Type mismatch: number of vectors '" + run.req.nvectors + "'");
    const long Vw = std::lround(V);
    for (int b = 1; b <= crun.foldSym; ++b) {
        if (!buildJMbasis(crun, crun.mjresidue(b))) throw RunFault("The |J MJ> basis does not fit its lists");
        const int n = crun.nstatesused;
        const int o = crun.nCFstatesStored;
        crun.blockdim(b) = static_cast<Int16>(n);
        if (n >= 1 && n <= kMaxBlockDim) {
            placeBlockBasis(crun, o, n);
            // An empty block does not lower the component limits.
            limitComponentCounts(crun, n);
        }
        RunFile& gen = runFile(crun, 4);
        gen.print("submatrix dim. = ");
        calcio::number(gen, n).endLine();
        linePRINT("Working on crystal field Hamiltonian submatrix with dim. = " + std::to_string(n));
        // An empty class is still logged with its dimension, but the stored count does not
        // advance, so it takes no positions in the full lists.
        if (n < 1 || n > kMaxBlockDim) continue;
        DMatrix H(n, n);
        DArray E(n);
        IArray work(1, n);
        bool built = false;
        solveNamed([&] { built = buildRealCFmatrix(crun, H, E, static_cast<Int16>(n)); },
                   [&] { return crystalFieldBlockName(b, crun.foldSym, n); });
        if (!built) throw RunEnded("Invalid crystal-field operator rank");
        // Has to come before storeSubmatrixStates, after which the columns of H are the
        // eigenvectors that are copied below.
        runcheck::checkBlock(crun, H, "crystal-field Hamiltonian");
        // The requested number of vectors is shared out by block size with a 20 % margin. For V =
        // 50 of 200 states and n = 60 this gives 50 / 200 * 60 * 1.2 = 18; the 1e-12 keeps
        // rounding noise from lifting an exact 18 to 19. Zero stands for all vectors.
        if (crun.icalctype % 10 == 5 || Vw == 0 || Vw >= run.totalStates)
            run.nlowestvec = 0;
        else
            run.nlowestvec = static_cast<Int16>(std::ceil(V / run.totalStates * n * 1.2 - 1e-12));
        // When no more than two vectors would be left out, all n are taken: for n = 60 a share of
        // 58 becomes 60.
        Int16 count = static_cast<Int16>((run.nlowestvec == 0 || run.nlowestvec > n - 3) ? n : run.nlowestvec);
        Array3<double> aux;
        if (!storeSubmatrixStates(crun, 1, H, aux, E, work, static_cast<Int16>(b), static_cast<Int16>(n), count))
            throw RunEnded("Error in calc. of CF Properties");
        for (int j = 1; j <= n; ++j) {
            // Each record keeps its full position next to the energy, since sorting across the
            // blocks would otherwise lose which column of eigvecRe belongs to it.
            if (!plain) {
                levelRecord& r = crun.levelrecords.write()(o + j);
                r.energy = E(j);
                r.ivector = static_cast<Int16>(o + j);
                r.ifree = static_cast<Int16>(o + j);
            }
            // With o = 10 and n = 4, vector 2 goes to column 12, rows 11 to 14.
            std::copy(H.col(j), H.col(j) + n, crun.eigvecRe.col(o + j) + o);
        }
        if (evOpen && plain) printCFvectors(crun, run, H, E, n);
        if (evOpen && plain) {
            linePRINT("Storing Crystal Field statevectors in " + core::shownPath(run.req.evfile));
            writeCFvectors(crun, run, H, E, n);
        }
        crun.nCFstatesStored = static_cast<Int16>(o + n);
    }
    crun.nstatesused = crun.nCFstatesStored;
    crun.nbasis = crun.nCFstatesStored;
    // Cuts the list to the states really stored, so the sort sees no unused records.
    if (crun.levelrecords.ubound() > crun.nCFstatesStored) crun.levelrecords.write().redimPreserve(crun.nCFstatesStored);
    if (!sortCFstates(crun, crun.nstatesused, crun.levelrecords.write())) throw RunEnded("Error in sorting energies");
    assignDegeneracyIR(crun, crun.nCFstatesStored, crun.levelrecords.write());
    crun.statesKind = StatesKind::CrystalField;
    if (!plain) {
        groundLevelReference(crun, run.req.eshift);
        if (crun.icalctype % 10 == 5) crun.foldSym = 1;
        crun.ncfcomp = static_cast<Int16>(crun.nPar - crun.nFIP + 1);
    }
    if (plain) {
        RunFile& eng = runFile(crun, 3);
        // Unit 3 is closed first so that it can be opened again on the energy file.
        eng.close();
        if (!eng.open(run.req.engfile)) throw RunFileError(eng.openError(), true);
        calcio::titleLine(eng, crun.systemtitle + " in " + run.req.parfile);
        linePRINT("Storing Crystal Field eigen energies in " + core::shownPath(run.req.engfile));
        Int16 ns = crun.nCFstatesStored;
        Int16 np = static_cast<Int16>(Vw);
        if (!printCFstates(crun, ns, np)) throw RunEnded("Error in storing up energies");
        printCumulativeStates(crun, run);
    }
    runFile(crun, 3).close();
    // Comes last so that the fingerprint covers the records as sorted and with their degeneracies
    // assigned.
    recordRealStates(crun, run, RealStatesMaker::Blocks, statesInputs, recordsFingerprint(crun.levelrecords));
}
