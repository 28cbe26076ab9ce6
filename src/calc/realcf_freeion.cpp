// realcf_freeion.cpp - free-ion operators between LS terms and the free-ion Hamiltonian
// between J-multiplets (Judd, Crosswhite & Crosswhite 1968; Carnall, Goodman, Rajnak, Rana 1989).
#include "calc/realcf_freeion.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include "calc/calc_shared.h"
#include "calc/realcf_checks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_output.h"
#include "calc/realcf_props.h"
#include "calc/realcf_rmeset.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "states/hamprint.h"
#include "states/states_shared.h"
#include "states/storestates.h"

double landeG(double J, double L, double S, double gLv, double gSv) {
    if (J <= 0) return 0.0;
    return (J * (J + 1) * (gLv + gSv) + (L * (L + 1) - S * (S + 1)) * (gLv - gSv)) / (2 * J * (J + 1));
}

void electrostaticParameters(RealCFRun& run) {
    int N = calcRun().nelectrons;
    double P1 = calcRun().freeIonParams(1), P2 = calcRun().freeIonParams(2), P3 = calcRun().freeIonParams(3), P4 = calcRun().freeIonParams(4);
    double a = calcRun().otherfip(1), b = calcRun().otherfip(2), g = calcRun().otherfip(3);
    switch (calcRun().islatertype % 10) {
        case 0:  // Racah E^k (Racah 1949; Wybourne 1965, eq. 2-83)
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
    if (N > 2 && N <= 12 && calcRun().iT2prime != 1) {
        double T = calcRun().otherfip(4), r = std::sqrt(2.0);
        double c2 = 75.0 * 11 / 14, c4 = 4.0 * 99 / 7, c6 = 5577.0 * 7 / 25 / 14;
        if (run.t2correctionWord && run.parFileVersion == 1 && N > 7 && N < 12) {
            run.slaterF2 -= (225.0 * 11 / 42) / 7 / r * T;
            run.slaterF4 -= (4.0 * 99 / 7) / 7 / r * T;
            run.slaterF6 += (5577.0 / 25) / 14 / r * T;
            RunFile& out = runFile(4);
            out.print("T2 Corrected values of Slater parameters:");
            calcio::number(calcio::zone(out), run.slaterF2);
            calcio::number(calcio::zone(out), run.slaterF4);
            calcio::number(calcio::zone(out), run.slaterF6).endLine();
        }
        run.slaterF2 += c2 * (N - 2) / 70.0 / r * T;
        run.slaterF4 += c4 * (N - 2) / 70.0 / r * T;
        run.slaterF6 -= c6 * (N - 2) / 70.0 / r * T;
    }
    run.refToGround = std::fabs(run.eavBary) < 0.01 * std::fabs(run.slaterF2 + run.slaterF4 + run.slaterF6);
}

void setupFreeIonOperators(RealCFRun& run) {
    const int N = calcRun().nelectrons;
    const int nt = calcRun().nTerms;
    const int nslot = calcRun().nFIP + 3;  // always 23
    electrostaticParameters(run);
    run.hamLS.redim(1, nt, 1, nt);
    run.ssTermMat.redim(1, nt, 1, nt);
    run.sooTermMat.redim(1, nt, 1, nt);
    calcRun().fiOpTerm.redim(1, nslot, 1, nt, 1, nt);
    calcRun().fiOpTrace.redim(1, nslot);
    DMatrix& h = run.hamLS;
    double a = calcRun().otherfip(1), b = calcRun().otherfip(2), g = calcRun().otherfip(3);

    // Electrostatic tables f2, f4, f6 (names upper-cased).
    struct E { const char* name; const char* prompt; int slot; double par; };
    const E es[3] = {{"rmf2.val", "GIVE FILE NAME FOR F2 RME from ", 2, run.slaterF2},
                     {"rmf4.val", "GIVE FILE NAME FOR F4 RME from ", 3, run.slaterF4},
                     {"rmf6.val", "GIVE FILE NAME FOR F6 RME from ", 4, run.slaterF6}};
    for (const E& e : es) {
        std::string path = locateTable(e.name, e.prompt, true);
        for (const runcheck::TableRow& row : runcheck::readCheckedTable(path, e.name, 1, calcRun().nelecRME)) {
            const int i = row.i, j = row.j;
            const double v = row.v[0];
            if (i > nt || j > nt) continue;
            if (e.slot == 2) h(i, j) = v * e.par;
            else h(i, j) += v * e.par;
            calcRun().fiOpTerm(e.slot, i, j) = v;
            calcRun().fiOpTerm(e.slot, j, i) = v;
        }
    }
    // Diagonal operators and symmetry.
    for (int i = 1; i <= nt; ++i) {
        const termRecord& T = calcRun().LSterms(i);
        double L = T.L;
        h(i, i) += a * L * (L + 1) + run.eavBary;
        h(i, i) += b * T.icasimirG2 / 12.0 + g * T.icasimirR7 / 5.0;
        calcRun().fiOpTerm(1, i, i) = 1;
        calcRun().fiOpTerm(6, i, i) = L * (L + 1);
        calcRun().fiOpTerm(7, i, i) = T.icasimirG2 / 12.0;
        calcRun().fiOpTerm(8, i, i) = T.icasimirR7 / 5.0;
        for (int j = 1; j <= i; ++j) h(i, j) = h(j, i);
    }
    // Barycentre traces over the (2S+1)(2L+1) states of each term.
    double inv = factorials(N + 1) * factorials(14 - N + 1) / factorials(15);
    for (int p = 1; p <= calcRun().nmajorFIP + 3; ++p) {
        double s = 0;
        for (int t = 1; t <= nt; ++t)
            s += (2 * calcRun().LSterms(t).S + 1) * (2 * calcRun().LSterms(t).L + 1) * calcRun().fiOpTerm(p, t, t);
        calcRun().fiOpTrace(p) = s * inv;
    }
    double shift = run.slaterF2 * calcRun().fiOpTrace(2) + run.slaterF4 * calcRun().fiOpTrace(3) + run.slaterF6 * calcRun().fiOpTrace(4) +
                   a * calcRun().fiOpTrace(6) + b * calcRun().fiOpTrace(7) + g * calcRun().fiOpTrace(8);
    for (int i = 1; i <= nt; ++i) h(i, i) -= shift;

    const double r = std::sqrt(2.0);
    // Three-body operators t2..t8 (Judd 1966), 3 <= N <= 11.
    if (N >= 3 && N <= 11) {
        std::string path = locateTable("rmtic.val", "GIVE FILE NAME FOR tic RME from ");
        bool used = false;
        for (int m = 4; m <= 9; ++m) used = used || calcRun().otherfip(m) != 0.0;
        for (const runcheck::TableRow& row : runcheck::readCheckedTable(path, "rmtic.val", 6, calcRun().nelecRME, used)) {
            const int i = row.i, j = row.j;
            bool in = i <= nt && j <= nt;
            for (int m = 1; m <= 6; ++m) {
                const double v = row.v[static_cast<std::size_t>(m - 1)];
                if (!in) continue;
                h(i, j) += v * calcRun().otherfip(m + 3) * calcRun().conjsign;
                calcRun().fiOpTerm(8 + m, i, j) = v * calcRun().conjsign;
                calcRun().fiOpTerm(8 + m, j, i) = calcRun().fiOpTerm(8 + m, i, j);
            }
            if (in && i != j) h(j, i) = h(i, j);
        }
    }
    // The T2 slot of a fit: t2' of the table plus the electrostatic admixture that the
    // parameter set carries in the Slater parameters (N = 3..12).
    if (N >= 3 && N <= 12 && calcRun().iT2prime != 1) {
        const double c2 = 75.0 * 11 / 14, c4 = 4.0 * 99 / 7, c6 = 5577.0 * 7 / 25 / 14;
        const double s = (N - 2) / 70.0 / r;
        for (int i = 1; i <= nt; ++i)
            for (int j = 1; j <= nt; ++j)
                calcRun().fiOpTerm(9, i, j) += s * (c2 * calcRun().fiOpTerm(2, i, j) + c4 * calcRun().fiOpTerm(3, i, j) - c6 * calcRun().fiOpTerm(4, i, j));
    }
    // Spin-spin (m0, m2, m4) and spin-other-orbit with correlated spin-orbit (m0..p6), 2 <= N <= 12.
    if (N >= 2 && N <= 12) {
        {
            std::string path = locateTable("mess.val", "GIVE FILE NAME FOR Spin-spin ME m0, m2, m4 from ");
            const bool used = calcRun().otherfip(10) != 0.0 || calcRun().otherfip(11) != 0.0 || calcRun().otherfip(12) != 0.0;
            for (const runcheck::TableRow& row : runcheck::readCheckedTable(path, "mess.val", 3, calcRun().nelecRME, used)) {
                const int i = row.i, j = row.j;
                bool in = i <= nt && j <= nt;
                double ph = in ? phase(calcRun().LSterms(j).L - calcRun().LSterms(i).L - calcRun().LSterms(j).S + calcRun().LSterms(i).S) : 0;
                for (int k = 1; k <= 3; ++k) {
                    const double v = row.v[static_cast<std::size_t>(k - 1)];
                    if (!in) continue;
                    run.ssTermMat(i, j) += v * calcRun().otherfip(9 + k) * run.ssScale;
                    calcRun().fiOpTerm(14 + k, i, j) = v * run.ssScale;
                    calcRun().fiOpTerm(14 + k, j, i) = ph * v * run.ssScale;
                }
                if (in && i != j) run.ssTermMat(j, i) = ph * run.ssTermMat(i, j);
            }
        }
        {
            std::string path = locateTable("mesooci.val",
                                           "GIVE FILE NAME FOR Spin-other-orbit and CI ME for mk and pk from ");
            bool used = false;
            for (int m = 10; m <= 15; ++m) used = used || calcRun().otherfip(m) != 0.0;
            for (const runcheck::TableRow& row : runcheck::readCheckedTable(path, "mesooci.val", 6, calcRun().nelecRME, used)) {
                const int i = row.i, j = row.j;
                bool in = i <= nt && j <= nt;
                double ps = in ? phase(calcRun().LSterms(j).L - calcRun().LSterms(i).L + calcRun().LSterms(j).S - calcRun().LSterms(i).S) : 0;
                for (int k = 1; k <= 6; ++k) {
                    const double v = row.v[static_cast<std::size_t>(k - 1)];
                    if (!in) continue;
                    run.sooTermMat(i, j) += v * calcRun().otherfip(9 + k);
                    calcRun().fiOpTerm(17 + k, i, j) = v;
                    calcRun().fiOpTerm(17 + k, j, i) = ps * v;
                }
                if (in && i != j) run.sooTermMat(j, i) = ps * run.sooTermMat(i, j);
            }
        }
    }
    runcheck::checkFreeIonHamiltonian(run);
}

void buildFreeIonHJ(RealCFRun& run) {
    const int nj = calcRun().nJmultiplets;
    double zetaEff = calcRun().conjsign * calcRun().freeIonParams(5);
    if (run.opimkpk) zetaEff = calcRun().conjsign * calcRun().freeIonParams(5) + (calcRun().zisooCoef(13) + calcRun().ziciCoef(13)) / 6 / 3 * (calcRun().nelecRME - 1);
    calcRun().freeionHJ.redim(1, nj, 1, nj);
    calcRun().fiT2OffsetApplied = false;
    calcRun().fiMatElem.redim(1, calcRun().nFIP, 1, nj, 1, nj);
    if (calcRun().fiOpJ.ubound(1) != calcRun().nFIP + 3 || calcRun().fiOpJ.ubound(2) != nj) calcRun().fiOpJ.redim(1, calcRun().nFIP + 3, 1, nj, 1, nj);
    const int kss = run.wrongRankSS ? 1 : 2;
    for (int i = 1; i <= nj; ++i) {
        for (int j = 1; j <= nj; ++j) {
            int ta = calcRun().Jmultiplets(i).iterm, tb = calcRun().Jmultiplets(j).iterm;
            double hv = run.hamLS(ta, tb);
            double d = calcRun().Jmultiplets(i).J == calcRun().Jmultiplets(j).J ? 1.0 : 0.0;
            if (d > 0) {
                calcRun().fiMatElem(5, i, j) = calcRun().conjsign * calcRun().rmeV11J(i, j);
                double v = zetaEff * calcRun().rmeV11J(i, j) + hv;
                Single S = calcRun().LSterms(ta).S, L = calcRun().LSterms(ta).L, S2 = calcRun().LSterms(tb).S, L2 = calcRun().LSterms(tb).L;
                Single J = calcRun().Jmultiplets(i).J;
                double c = phase(L + S2 + J) * sixj(S2, L2, J, L, S, static_cast<Single>(kss));
                v += c * run.ssTermMat(ta, tb);
                for (int s = 15; s <= 17; ++s) calcRun().fiOpJ(s, i, j) = c * calcRun().fiOpTerm(s, ta, tb);
                c = phase(L + S2 + J) * sixj(S2, L2, J, L, S, 1);
                v += c * run.sooTermMat(ta, tb);
                for (int s = 18; s <= 23; ++s) calcRun().fiOpJ(s, i, j) = c * calcRun().fiOpTerm(s, ta, tb);
                calcRun().freeionHJ(i, j) = v;
            } else {
                calcRun().freeionHJ(i, j) = 0;
            }
            for (int p = 1; p <= 14; ++p)
                if (p != 5) calcRun().fiMatElem(p, i, j) = d * calcRun().fiOpTerm(p, ta, tb);
        }
    }
    runcheck::checkFreeIonHamiltonian(run);
}

void storeFreeIonStates(RealCFRun& run, const DMatrix& H, const DArray& E) {
    const int n = calcRun().nJmultiplets;
    calcRun().gS = 2.0023;
    calcRun().gL = 1.0;
    double E1 = calcRun().levelrecords(1).energy, En = calcRun().levelrecords(n).energy;
    run.refToGround = (0.1 * std::fabs(En - E1) < std::fabs(E1)) ||
                      (0.01 * std::fabs(run.slaterF2 + run.slaterF4 + run.slaterF6) > std::fabs(run.eavBary));
    // The reference is the lowest energy minus the ground shift (also for a negative shift).
    double emin = E(1);
    for (int i = 2; i <= n; ++i) emin = std::min(emin, E(i));
    calcRun().eref = run.refToGround ? emin - run.groundShift : -run.groundShift;
    if (calcRun().nLargestComponents > n) calcRun().nLargestComponents = static_cast<Int16>(n);
    calcRun().nKeptComponents = static_cast<Int16>(std::min(20, n));
    IArray index(1, n);
    for (int i = 1; i <= n; ++i) {
        double gsum = 0;
        for (int a = 1; a <= n; ++a) {
            const termRecord& T = calcRun().LSterms(calcRun().Jmultiplets(a).iterm);
            gsum += landeG(calcRun().Jmultiplets(a).J, T.L, T.S, calcRun().gL, calcRun().gS) * H(a, i) * H(a, i);
        }
        levelRecord& R = calcRun().levelrecords(i);
        R.gJ = gsum;
        R.gz1 = gsum;
        R.gz = gsum;
        R.energy = E(i);
        R.ivector = static_cast<Int16>(i);
        R.ndeg = 1;
        rankComponents(static_cast<Int16>(n), static_cast<Int16>(i), H, index, calcRun().nKeptComponents);
        for (int k = 1; k <= calcRun().nKeptComponents; ++k) {
            int a = index(k);
            R.comps[k].iterm = calcRun().Jmultiplets(a).iterm;
            R.comps[k].imultiplet = static_cast<Int16>(a);
            R.comps[k].J = calcRun().Jmultiplets(a).J;
            R.comps[k].MJ = 0;
            R.compre[k] = static_cast<Single>(H(a, i));
        }
    }
}

void freeIonPhase(RealCFRun& run) {
    const int n = calcRun().nJmultiplets;
    DMatrix H(n, n);
    DArray E(n);
    calcRun().levelrecords.redim(1, n);
    RunFile& gen = runFile(4);
    gen.print("Free-ion Hamiltonian dim. = ");
    calcio::number(gen, n).endLine();
    if (calcRun().nLargestComponents > n) calcRun().nLargestComponents = static_cast<Int16>(n);
    calcRun().nKeptComponents = static_cast<Int16>(std::min(20, n));
    run.nlowestvec = static_cast<Int16>(n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) H(i, j) = calcRun().freeionHJ(i, j);
    calcRun().nCFstatesStored = 0;
    if (calcRun().iprinthm) {
        linePRINT("Print Hamiltonian matrix elements");
        printHmatrix(H, static_cast<Int16>(n), 0);
    }
    linePRINT("Finding free-ion eigenvalues and eigenvectors");
    eigenSym(H, E, static_cast<Int16>(n), "");
    for (int i = 1; i <= n; ++i) {
        calcRun().levelrecords(i).energy = E(i);
        calcRun().levelrecords(i).ivector = static_cast<Int16>(i);
        calcRun().levelrecords(i).ifree = static_cast<Int16>(i);
    }
    storeFreeIonStates(run, H, E);
    if (!calcio::isNullDevice(run.evPath)) {
        linePRINT("Storing Free-ion statevectors");
        writeFreeIonVectors(run, H, E);
    }
    calcRun().nCFstatesStored = static_cast<Int16>(n);
    // Free-ion runs: one state per J-multiplet.
    calcRun().nstates = static_cast<Int16>(n);
    calcRun().nstatesused = static_cast<Int16>(n);
    // The eigenvectors stay in shared state for the windows after every run.
    calcRun().eigvecRe.redim(1, n, 1, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) calcRun().eigvecRe(i, j) = H(i, j);
    if (calcRun().icalctype >= 10) {
        if (calcRun().icalctype % 10 == 5) calcRun().foldSym = 1;
        calcRun().ncfcomp = static_cast<Int16>(calcRun().nPar - calcRun().nFIP + 1);
    }
    if (!calcio::isNullDevice(run.genPath) && calcRun().icalctype < 10) {
        linePRINT("Printing out Free-ion energies and statevectors");
        printFreeIonVectors(run, H, E);
        printFreeIonGJTable(run, H, E);
    }
    runFile(3).close();
    if (!calcio::isNullDevice(run.engPath) && calcRun().icalctype < 10) {
        RunFile& eng = runFile(3);
        if (!eng.open(run.engPath)) throw RunFileError(eng.openError(), true);
        calcio::titleLine(eng, calcRun().systemtitle + "(Free-ion) in " + run.parPath);
        linePRINT("Storing Free-ion  eigen energies in " + run.engPath);
        printFreeIonJTable(run, H, E);
        linePRINT("Storing transformed reduced matrix elements");
        multipletPropertyTables(run, H, E);
        eng.close();
    }
}
