// realcf_freeion.cpp - free-ion operators between LS terms and the free-ion Hamiltonian
// between J-multiplets (Judd, Crosswhite & Crosswhite 1968; Carnall, Goodman, Rajnak, Rana 1989).
#include "calc/realcf_freeion.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "states/calcrun.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_output.h"
#include "calc/realcf_props.h"
#include "calc/realcf_rmeset.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "core/textfiles.h"
#include "states/hamprint.h"
#include "states/states_shared.h"
#include "states/storestates.h"

// Builds the free-ion Hamiltonian in stages, solves it and stores the states.
// electrostaticParameters brings the input parameters to one Slater form, setupFreeIonOperators
// reads the operator tables between LS terms, and buildFreeIonHJ carries them over to J-multiplets
// with 6-j symbols. The operators are kept per unit parameter in crun beside the weighted sums in
// run. freeIonPhase then diagonalises a copy of the matrix, has storeFreeIonStates fill the level
// records with g values from landeG, and writes the files. Each stage reads what the earlier ones
// left in crun and run, so that order must hold.
double landeG(double J, double L, double S, double gLv, double gSv) {
    if (J <= 0) return 0.0;
    return (J * (J + 1) * (gLv + gSv) + (L * (L + 1) - S * (S + 1)) * (gLv - gSv)) / (2 * J * (J + 1));
}

void electrostaticParameters(CalcRun& crun, RealCFRun& run) {
    int N = crun.nelectrons;
    double P1 = crun.freeIonParams(1), P2 = crun.freeIonParams(2), P3 = crun.freeIonParams(3), P4 = crun.freeIonParams(4);
    double a = crun.otherfip(1), b = crun.otherfip(2), g = crun.otherfip(3);
    // Only the last decimal digit of islatertype picks the convention; whatever is not 0 or 1 is
    // taken as F^2, F^4, F^6 directly.
    switch (crun.islatertype % 10) {
        case 0:  // Racah E^k (Racah 1949; Wybourne 1965, eq. 2-83)
            // The second term is the configuration average of the a, b and g operators, which
            // setupFreeIonOperators subtracts again as part of its shift. For N = 1 the factor is
            // -7.5, and 7.5 * 8/5 = 12 is the L(L+1) of the single L = 3 term.
            run.eavBary = N * (N - 1) / 2.0 * (P1 + (9.0 / 13.0) * P2) -
                          (15.0 * N * (N - 14) / 26.0) * ((8.0 / 5.0) * a + b / 15.0 + (2.0 / 25.0) * g);
            run.slaterF2 = (P2 + 143 * P3 + 11 * P4) * 225.0 / 42.0;
            run.slaterF4 = (P2 - 130 * P3 + 4 * P4) * 1089.0 / 77.0;
            run.slaterF6 = (P2 + 35 * P3 - 7 * P4) * 184041.0 / 25.0 / 462.0;
            break;
        case 1:  // Slater F_k: F^2 = 225 F2, F^4 = 1089 F4, F^6 = 184041/25 F6 (Condon-Shortley)
            run.eavBary = P1;
            run.slaterF2 = 225 * P2;
            run.slaterF4 = 1089 * P3;
            run.slaterF6 = 184041 * P4 / 25.0;
            break;
        default:
            run.eavBary = P1;
            run.slaterF2 = P2;
            run.slaterF4 = P3;
            run.slaterF6 = P4;
    }
    // Judd's t2 = t2' + c_k (N-2)/(70 sqrt 2) f_k: the electrostatic admixture holds for every
    // N from 3 to 12 (on two holes t2' vanishes and t2 is this admixture alone).
    if (N > 2 && N <= 12 && crun.iT2prime != 1) {
        double T = crun.otherfip(4), r = std::sqrt(2.0);
        double c2 = 75.0 * 11 / 14, c4 = 4.0 * 99 / 7, c6 = 5577.0 * 7 / 25 / 14;
        if (run.t2correctionWord && run.parFileVersion == 1 && N > 7 && N < 12) {
            // These amounts are one seventh, or 10/70, of c2, c4 and c6. Together with the general
            // step that follows, the factor N - 2 becomes N - 12: for N = 11 it is -1 instead of
            // 9.
            run.slaterF2 -= (225.0 * 11 / 42) / 7 / r * T;
            run.slaterF4 -= (4.0 * 99 / 7) / 7 / r * T;
            run.slaterF6 += (5577.0 / 25) / 14 / r * T;
            RunFile& out = runFile(crun, 4);
            out.print("T2 Corrected values of Slater parameters:");
            calcio::number(calcio::zone(out), run.slaterF2);
            calcio::number(calcio::zone(out), run.slaterF4);
            calcio::number(calcio::zone(out), run.slaterF6).endLine();
        }
        run.slaterF2 += c2 * (N - 2) / 70.0 / r * T;
        run.slaterF4 += c4 * (N - 2) / 70.0 / r * T;
        run.slaterF6 -= c6 * (N - 2) / 70.0 / r * T;
    }
    // A first estimate: the barycentre counts as absent when it is below 1% of the Slater sum.
    // storeFreeIonStates sets the flag again from the solved levels.
    run.refToGround = std::fabs(run.eavBary) < 0.01 * std::fabs(run.slaterF2 + run.slaterF4 + run.slaterF6);
}

void setupFreeIonOperators(CalcRun& crun, RealCFRun& run) {
    const int N = crun.nelectrons;
    const int nt = crun.nTerms;
    // The three extra slots are there because otherfip(10) to otherfip(12) each drive two
    // operators, a spin-spin one (slots 15 to 17) and a spin-other-orbit one (slots 18 to 20).
    // These couple to J with different ranks and must be kept apart.
    const int nslot = crun.nFIP + 3;  // always 23
    // Must come first, since the table loop and the barycentre shift use the Slater values and
    // eavBary it sets.
    electrostaticParameters(crun, run);
    run.hamLS.redim(1, nt, 1, nt);
    run.ssTermMat.redim(1, nt, 1, nt);
    run.sooTermMat.redim(1, nt, 1, nt);
    // Slot 1 is the unit operator, 2 to 4 the Slater tables, 6 to 8 the a, b and g operators, 9 to
    // 14 the three-body ones, 15 to 23 the magnetic ones. Slot 5, spin-orbit, gets no values here
    // because buildFreeIonHJ takes it from rmeV11J.
    crun.fiOpTerm.redim(1, nslot, 1, nt, 1, nt);
    Array3<double>& opTerm = crun.fiOpTerm.write();
    crun.fiOpTrace.redim(1, nslot);
    DMatrix& h = run.hamLS;
    double a = crun.otherfip(1), b = crun.otherfip(2), g = crun.otherfip(3);

    // Electrostatic tables f2, f4, f6 (names upper-cased).
    struct E { const char* name; const char* prompt; int slot; double par; };
    const E es[3] = {{"rmf2.val", "GIVE FILE NAME FOR F2 RME from ", 2, run.slaterF2},
                     {"rmf4.val", "GIVE FILE NAME FOR F4 RME from ", 3, run.slaterF4},
                     {"rmf6.val", "GIVE FILE NAME FOR F6 RME from ", 4, run.slaterF6}};
    for (const E& e : es) {
        std::string path = locateTable(crun, e.name, e.prompt, true);
        for (const runcheck::TableRow& row : runcheck::readCheckedTable(crun, path, e.name, 1, crun.nelecRME)) {
            const int i = row.i, j = row.j;
            const double v = row.v[0];
            if (i > nt || j > nt) continue;
            // The F2 rows assign and the F4 and F6 rows add to them, so F2 has to stay the first
            // entry of es.
            if (e.slot == 2) h(i, j) = v * e.par;
            else h(i, j) += v * e.par;
            opTerm(e.slot, i, j) = v;
            opTerm(e.slot, j, i) = v;
        }
    }
    // Diagonal operators and symmetry.
    for (int i = 1; i <= nt; ++i) {
        const termRecord& T = crun.LSterms(i);
        double L = T.L;
        h(i, i) += a * L * (L + 1) + run.eavBary;
        // The same divisors, 12 and 5, go into slots 7 and 8, so that b and g multiply the stored
        // operators directly.
        h(i, i) += b * T.icasimirG2 / 12.0 + g * T.icasimirR7 / 5.0;
        opTerm(1, i, i) = 1;
        opTerm(6, i, i) = L * (L + 1);
        opTerm(7, i, i) = T.icasimirG2 / 12.0;
        opTerm(8, i, i) = T.icasimirR7 / 5.0;
        // The upper triangle overwrites the lower one, so an electrostatic table row reaches h
        // only if it has i <= j.
        for (int j = 1; j <= i; ++j) h(i, j) = h(j, i);
    }
    // Barycentre traces over the (2S+1)(2L+1) states of each term.
    double inv = factorials(N + 1) * factorials(14 - N + 1) / factorials(15);
    for (int p = 1; p <= crun.nmajorFIP + 3; ++p) {
        double s = 0;
        for (int t = 1; t <= nt; ++t)
            s += (2 * crun.LSterms(t).S + 1) * (2 * crun.LSterms(t).L + 1) * opTerm(p, t, t);
        // inv is one over the number of states, 14!/(N!(14-N)!), which is 91 for N = 2. Over a
        // full set of terms the weights add up to that number, so the unit operator's trace comes
        // out as 1.
        crun.fiOpTrace(p) = s * inv;
    }
    // Taking off the averages of the Slater, a, b and g parts leaves eavBary alone as the centre
    // of the terms.
    double shift = run.slaterF2 * crun.fiOpTrace(2) + run.slaterF4 * crun.fiOpTrace(3) + run.slaterF6 * crun.fiOpTrace(4) +
                   a * crun.fiOpTrace(6) + b * crun.fiOpTrace(7) + g * crun.fiOpTrace(8);
    for (int i = 1; i <= nt; ++i) h(i, i) -= shift;

    const double r = std::sqrt(2.0);
    // Three-body operators t2..t8 (Judd 1966), 3 <= N <= 11.
    if (N >= 3 && N <= 11) {
        std::string path = locateTable(crun, "rmtic.val", "GIVE FILE NAME FOR tic RME from ");
        bool used = false;
        // The table is read even when all six parameters are zero, because a fit needs the
        // operators themselves; the flag only tells the reader whether their values enter this
        // Hamiltonian.
        for (int m = 4; m <= 9; ++m) used = used || crun.otherfip(m) != 0.0;
        for (const runcheck::TableRow& row : runcheck::readCheckedTable(crun, path, "rmtic.val", 6, crun.nelecRME, used)) {
            const int i = row.i, j = row.j;
            bool in = i <= nt && j <= nt;
            for (int m = 1; m <= 6; ++m) {
                const double v = row.v[static_cast<std::size_t>(m - 1)];
                if (!in) continue;
                // m = 1 to 6 runs over otherfip(4) to otherfip(9) and slots 9 to 14. conjsign goes
                // into the stored operator as well, so that parameter times slot repeats what is
                // added to h.
                h(i, j) += v * crun.otherfip(m + 3) * crun.conjsign;
                opTerm(8 + m, i, j) = v * crun.conjsign;
                opTerm(8 + m, j, i) = opTerm(8 + m, i, j);
            }
            // Mirrored once the row's six contributions are in; doing it inside the loop would
            // gain nothing, and for i == j there is nothing to copy.
            if (in && i != j) h(j, i) = h(i, j);
        }
    }
    // The T2 slot of a fit: t2' of the table plus the electrostatic admixture that the
    // parameter set carries in the Slater parameters (N = 3..12).
    if (N >= 3 && N <= 12 && crun.iT2prime != 1) {
        // The same constants as in electrostaticParameters, where this parameter was folded into
        // F2, F4 and F6. The slot must carry that part too, or the change of H with the parameter
        // would be incomplete. It needs slots 2 to 4 filled, hence its place after the tables.
        const double c2 = 75.0 * 11 / 14, c4 = 4.0 * 99 / 7, c6 = 5577.0 * 7 / 25 / 14;
        const double s = (N - 2) / 70.0 / r;
        for (int i = 1; i <= nt; ++i)
            for (int j = 1; j <= nt; ++j)
                opTerm(9, i, j) += s * (c2 * opTerm(2, i, j) + c4 * opTerm(3, i, j) - c6 * opTerm(4, i, j));
    }
    // Spin-spin (m0, m2, m4) and spin-other-orbit with correlated spin-orbit (m0..p6), 2 <= N <= 12.
    if (N >= 2 && N <= 12) {
        {
            std::string path = locateTable(crun, "mess.val", "GIVE FILE NAME FOR Spin-spin ME m0, m2, m4 from ");
            const bool used = crun.otherfip(10) != 0.0 || crun.otherfip(11) != 0.0 || crun.otherfip(12) != 0.0;
            for (const runcheck::TableRow& row : runcheck::readCheckedTable(crun, path, "mess.val", 3, crun.nelecRME, used)) {
                const int i = row.i, j = row.j;
                bool in = i <= nt && j <= nt;
                // These matrices are not simply symmetric: the transposed element takes the sign
                // (-1)^(dL - dS). With equal spins and L differing by one, the two triangles have
                // opposite signs. The plus before the spin difference in the next block changes
                // nothing, as spins within one configuration differ by whole numbers.
                double ph = in ? phase(crun.LSterms(j).L - crun.LSterms(i).L - crun.LSterms(j).S + crun.LSterms(i).S) : 0;
                for (int k = 1; k <= 3; ++k) {
                    const double v = row.v[static_cast<std::size_t>(k - 1)];
                    if (!in) continue;
                    run.ssTermMat(i, j) += v * crun.otherfip(9 + k) * run.ssScale;
                    opTerm(14 + k, i, j) = v * run.ssScale;
                    opTerm(14 + k, j, i) = ph * v * run.ssScale;
                }
                if (in && i != j) run.ssTermMat(j, i) = ph * run.ssTermMat(i, j);
            }
        }
        {
            std::string path = locateTable(crun, "mesooci.val",
                                           "GIVE FILE NAME FOR Spin-other-orbit and CI ME for mk and pk from ");
            bool used = false;
            for (int m = 10; m <= 15; ++m) used = used || crun.otherfip(m) != 0.0;
            for (const runcheck::TableRow& row : runcheck::readCheckedTable(crun, path, "mesooci.val", 6, crun.nelecRME, used)) {
                const int i = row.i, j = row.j;
                bool in = i <= nt && j <= nt;
                double ps = in ? phase(crun.LSterms(j).L - crun.LSterms(i).L + crun.LSterms(j).S - crun.LSterms(i).S) : 0;
                for (int k = 1; k <= 6; ++k) {
                    const double v = row.v[static_cast<std::size_t>(k - 1)];
                    if (!in) continue;
                    // k = 1 to 3 uses the same parameters as the spin-spin table, k = 4 to 6 uses
                    // otherfip(13) to otherfip(15).
                    run.sooTermMat(i, j) += v * crun.otherfip(9 + k);
                    opTerm(17 + k, i, j) = v;
                    opTerm(17 + k, j, i) = ps * v;
                }
                if (in && i != j) run.sooTermMat(j, i) = ps * run.sooTermMat(i, j);
            }
        }
    }
    runcheck::checkFreeIonHamiltonian(crun, run);
}

void buildFreeIonHJ(CalcRun& crun, RealCFRun& run) {
    const int nj = crun.nJmultiplets;
    double zetaEff = crun.conjsign * crun.freeIonParams(5);
    // The addition grows with nelecRME - 1 and so vanishes for one electron. It enters the
    // Hamiltonian alone; row 5 of fiMatElem keeps the plain operator.
    if (run.opimkpk) zetaEff = crun.conjsign * crun.freeIonParams(5) + (crun.zisooCoef(13) + crun.ziciCoef(13)) / 6 / 3 * (crun.nelecRME - 1);
    crun.freeionHJ.redim(1, nj, 1, nj);
    // fiMatElem is built afresh below, so a mark describing its earlier contents must not survive.
    crun.fiT2OffsetApplied = false;
    crun.fiMatElem.redim(1, crun.nFIP, 1, nj, 1, nj);
    if (crun.fiOpJ.ubound(1) != crun.nFIP + 3 || crun.fiOpJ.ubound(2) != nj) crun.fiOpJ.redim(1, crun.nFIP + 3, 1, nj, 1, nj);
    DMatrix& hj = crun.freeionHJ.write();
    Array3<double>& fm = crun.fiMatElem.write();
    Array3<double>& opJ = crun.fiOpJ.write();
    const Array3<double>& opTerm = crun.fiOpTerm;
    // Spin-spin couples spin and orbit parts at rank 2, spin-other-orbit at rank 1; wrongRankSS
    // puts spin-spin at rank 1 as well.
    const int kss = run.wrongRankSS ? 1 : 2;
    for (int i = 1; i <= nj; ++i) {
        for (int j = 1; j <= nj; ++j) {
            int ta = crun.Jmultiplets(i).iterm, tb = crun.Jmultiplets(j).iterm;
            double hv = run.hamLS(ta, tb);
            // The free-ion Hamiltonian does not mix different J, so d switches such elements off.
            double d = crun.Jmultiplets(i).J == crun.Jmultiplets(j).J ? 1.0 : 0.0;
            if (d > 0) {
                fm(5, i, j) = crun.conjsign * crun.rmeV11J(i, j);
                double v = zetaEff * crun.rmeV11J(i, j) + hv;
                Single S = crun.LSterms(ta).S, L = crun.LSterms(ta).L, S2 = crun.LSterms(tb).S, L2 = crun.LSterms(tb).L;
                Single J = crun.Jmultiplets(i).J;
                // By the triangle rules the 6-j symbol vanishes unless S and S2, and likewise L
                // and L2, differ by no more than the rank: spins 1/2 and 5/2 couple at rank 2 but
                // not at rank 1.
                double c = phase(L + S2 + J) * sixj(S2, L2, J, L, S, static_cast<Single>(kss));
                v += c * run.ssTermMat(ta, tb);
                for (int s = 15; s <= 17; ++s) opJ(s, i, j) = c * opTerm(s, ta, tb);
                // c is reused with rank 1 from here on, so the spin-spin sum and slots 15 to 17
                // must be finished before it.
                c = phase(L + S2 + J) * sixj(S2, L2, J, L, S, 1);
                v += c * run.sooTermMat(ta, tb);
                for (int s = 18; s <= 23; ++s) opJ(s, i, j) = c * opTerm(s, ta, tb);
                hj(i, j) = v;
            } else {
                hj(i, j) = 0;
            }
            for (int p = 1; p <= 14; ++p)
                if (p != 5) fm(p, i, j) = d * opTerm(p, ta, tb);
        }
    }
    runcheck::checkFreeIonHamiltonian(crun, run);
}

void storeFreeIonStates(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E) {
    const int n = crun.nJmultiplets;
    // Set before the loop because landeG takes both factors from crun.
    crun.gS = 2.0023;
    crun.gL = 1.0;
    // The records must already hold the energies, which freeIonPhase writes before the call;
    // levels 1 and n are used as the ends of the spectrum.
    double E1 = crun.levelrecords(1).energy, En = crun.levelrecords(n).energy;
    // With E1 = -20000 and En = 100000 a tenth of the span is 12000, less than |E1|, so energies
    // refer to the ground level.
    run.refToGround = (0.1 * std::fabs(En - E1) < std::fabs(E1)) ||
                      (0.01 * std::fabs(run.slaterF2 + run.slaterF4 + run.slaterF6) > std::fabs(run.eavBary));
    // The reference is the lowest energy minus the ground shift (also for a negative shift).
    double emin = E(1);
    for (int i = 2; i <= n; ++i) emin = std::min(emin, E(i));
    crun.eref = run.refToGround ? emin - run.req.eshift : -run.req.eshift;
    if (crun.nLargestComponents > n) crun.nLargestComponents = static_cast<Int16>(n);
    crun.nKeptComponents = static_cast<Int16>(std::min(20, n));
    IArray index(1, n);
    Array1<levelRecord>& recs = crun.levelrecords.write();
    for (int i = 1; i <= n; ++i) {
        double gsum = 0;
        for (int a = 1; a <= n; ++a) {
            const termRecord& T = crun.LSterms(crun.Jmultiplets(a).iterm);
            // H holds the eigenvectors in its columns by now. The g value is the mean of the
            // multiplets' Lande factors weighted by squared components: weights 0.9 and 0.1 give
            // 0.9 g1 + 0.1 g2.
            gsum += landeG(crun.Jmultiplets(a).J, T.L, T.S, crun.gL, crun.gS) * H(a, i) * H(a, i);
        }
        levelRecord& R = recs(i);
        R.gJ = gsum;
        R.gz1 = gsum;
        R.gz = gsum;
        R.gzCalculated = true;
        R.energy = E(i);
        R.ivector = static_cast<Int16>(i);
        R.ndeg = 1;
        rankComponents(static_cast<Int16>(n), static_cast<Int16>(i), H, index, crun.nKeptComponents);
        for (int k = 1; k <= crun.nKeptComponents; ++k) {
            int a = index(k);
            R.comps[k].iterm = crun.Jmultiplets(a).iterm;
            R.comps[k].imultiplet = static_cast<Int16>(a);
            R.comps[k].J = crun.Jmultiplets(a).J;
            // A free-ion state stands for a whole multiplet, so there is no MJ to record.
            R.comps[k].MJ = 0;
            R.compre[k] = static_cast<Single>(H(a, i));
        }
    }
}

void freeIonPhase(CalcRun& crun, RealCFRun& run) {
    const int n = crun.nJmultiplets;
    DMatrix H(n, n);
    DArray E(n);
    crun.levelrecords.redim(1, n);
    // No kind of state is claimed while the solve runs; the mark is set to JMultiplets only after
    // the records are filled, so a solve that throws leaves None.
    crun.statesKind = StatesKind::None;
    RunFile& gen = runFile(crun, 4);
    gen.print("Free-ion Hamiltonian dim. = ");
    calcio::number(gen, n).endLine();
    if (crun.nLargestComponents > n) crun.nLargestComponents = static_cast<Int16>(n);
    crun.nKeptComponents = static_cast<Int16>(std::min(20, n));
    run.nlowestvec = static_cast<Int16>(n);
    // A copy, because eigenSym replaces the matrix by its eigenvectors while freeionHJ has to keep
    // the Hamiltonian. For the same reason the matrix is printed before the solve.
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) H(i, j) = crun.freeionHJ(i, j);
    crun.nCFstatesStored = 0;
    if (crun.iprinthm) {
        linePRINT("Print Hamiltonian matrix elements");
        printHmatrix(crun, H, static_cast<Int16>(n), 0);
    }
    linePRINT("Finding free-ion eigenvalues and eigenvectors");
    solveNamed([&] { eigenSym(H, E, static_cast<Int16>(n), ""); }, [&] { return freeIonMatrixName(n); });
    {
        // Must precede storeFreeIonStates, which reads the first and last energy from these
        // records.
        Array1<levelRecord>& recs = crun.levelrecords.write();
        for (int i = 1; i <= n; ++i) {
            recs(i).energy = E(i);
            recs(i).ivector = static_cast<Int16>(i);
            recs(i).ifree = static_cast<Int16>(i);
        }
    }
    storeFreeIonStates(crun, run, H, E);
    if (!calcio::isNullDevice(run.req.evfile)) {
        linePRINT("Storing Free-ion statevectors");
        writeFreeIonVectors(crun, run, H, E);
    }
    crun.nCFstatesStored = static_cast<Int16>(n);
    // Free-ion runs: one state per J-multiplet.
    crun.nbasis = static_cast<Int16>(n);
    crun.nstatesused = static_cast<Int16>(n);
    crun.statesKind = StatesKind::JMultiplets;
    // The eigenvectors stay in shared state for the windows after every run.
    statesReplaced(crun, true, false);
    // Sized after statesReplaced, so that the new vectors are put in place once the old states
    // have been given up.
    crun.eigvecRe.redim(1, n, 1, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) crun.eigvecRe(i, j) = H(i, j);
    if (crun.icalctype >= 10) {
        if (crun.icalctype % 10 == 5) crun.foldSym = 1;
        // With the 20 free-ion parameters of this code, nPar = 29 gives 10.
        crun.ncfcomp = static_cast<Int16>(crun.nPar - crun.nFIP + 1);
    }
    if (!calcio::isNullDevice(run.req.genfile) && crun.icalctype < 10) {
        linePRINT("Printing out Free-ion energies and statevectors");
        printFreeIonVectors(crun, run, H, E);
        printFreeIonGJTable(crun, run, H, E);
    }
    // Unit 3 is closed first because the energy listing below opens the same unit with its own
    // file.
    runFile(crun, 3).close();
    if (!calcio::isNullDevice(run.req.engfile) && crun.icalctype < 10) {
        RunFile& eng = runFile(crun, 3);
        if (!eng.open(run.req.engfile)) throw RunFileError(eng.openError(), true);
        calcio::titleLine(eng, crun.systemtitle + "(Free-ion) in " + run.req.parfile);
        linePRINT("Storing Free-ion  eigen energies in " + core::shownPath(run.req.engfile));
        printFreeIonJTable(crun, run, H, E);
        linePRINT("Storing transformed reduced matrix elements");
        multipletPropertyTables(crun, run, H, E);
        eng.close();
    }
}
