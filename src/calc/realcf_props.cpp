// realcf_props.cpp - detailed-property tables of a free-ion run: effective g_J, the J table
// with E(ave), diagonal <||C(k)||> of the states, rotational invariants s_k (Chang et al. 1982),
// second-order crystal-field shifts, and the energy contributions of each free-ion parameter.
#include "calc/realcf_props.h"

#include <cmath>

#include "states/calcrun.h"
#include "calc/realcf_format.h"
#include "calc/realcf_rmeset.h"
#include "calc/runstate.h"
#include "core/cfrank.h"
#include "core/angular.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "states/states_shared.h"
#include "states/storestates.h"

using calcfmt::formatAligned;
using calcfmt::formatPattern;
using calcfmt::rtrim;

namespace {


// Energy zero of the free-ion tables: E_1 - shift when the list is offset, else -shift.
void freeIonZero(CalcRun& crun, RealCFRun& run) {
    // With E_1 = -50 and a shift of 5, eref is -55 and state 1 prints as 5. This must run before a
    // table subtracts crun.eref, and it needs record 1 to exist when refToGround is set.
    crun.eref = run.refToGround ? crun.levelrecords(1).energy - run.req.eshift : -run.req.eshift;
}

void clampComponents(CalcRun& crun) {
    // The index arrays of the tables have one entry per multiplet, so more components than
    // multiplets would read past their end. The count kept is capped at 20 as well: 12 multiplets
    // keep 12, 41 keep 20.
    if (crun.nLargestComponents > crun.nJmultiplets) crun.nLargestComponents = crun.nJmultiplets;
    crun.nKeptComponents = static_cast<Int16>(std::min<int>(crun.nJmultiplets, 20));
}

}  // namespace

double crystalFieldStrength(const CalcRun& crun, int k) {
    // Slots 1, 2 and 3 hold the squares for k = 2, 4 and 6, hence k / 2 and the root. The result
    // reflects the last call of multipletPropertyTables, which clears and refills the slots;
    // another k gives 0.
    return (k == 2 || k == 4 || k == 6) ? std::sqrt(crun.squaredInvariant[k / 2]) : 0.0;
}

void printFreeIonGJTable(CalcRun& crun, RealCFRun& run, const DMatrix& V, const DArray&) {
    RunFile& f = runFile(crun, 4);
    freeIonZero(crun, run);
    clampComponents(crun);
    f.print("State     Energy").tab(20).print("gJ-factor").tab(30);
    calcio::number(f, crun.nLargestComponents).print(" Largest Statevectors").endLine();
    // Clears the average that printFreeIonJTable computes and multipletPropertyTables prints, so
    // this table must not run between those two.
    crun.freeionEave = 0;
    const int n = crun.nJmultiplets;
    IArray index(1, n);
    for (int i = 1; i <= n; ++i) {
        f.print("*" + formatAligned(i, "###"));
        f.tab(6).print(formatAligned(crun.levelrecords(i).energy - crun.eref, "######0.0000"));
        f.tab(20).print(formatAligned(crun.levelrecords(i).gJ, "##0.0000"));
        rankComponents(static_cast<Int16>(n), static_cast<Int16>(i), V, index, crun.nLargestComponents);
        for (int j = 1; j <= crun.nLargestComponents; ++j) {
            double c = V(index(j), i);
            // A component too small for the six decimals leaves its place blank. The columns
            // follow j, so later ones do not move up: j = 3 always stands at column 81, its label
            // at 90.
            if (!(std::fabs(c) > 9e-7)) continue;
            f.tab(31 + 25 * (j - 1)).print(formatAligned(c, "#0.000000"));
            f.tab(40 + 25 * (j - 1)).print("|" + rtrim(crun.Jmultiplets(index(j)).label) + ">");
        }
        f.endLine();
    }
}

void printFreeIonJTable(CalcRun& crun, RealCFRun& run, const DMatrix& V, const DArray&) {
    RunFile& f = runFile(crun, 3);
    freeIonZero(crun, run);
    clampComponents(crun);
    f.print("State     Energy").tab(19).print("J    gJ-factor").tab(34);
    calcio::number(f, crun.nLargestComponents).print(" Largest Statevectors").endLine();
    crun.freeionEave = 0;
    const int dim = crun.nJmultiplets;
    // A limit of 0 or one above the number of multiplets lists every state.
    const int n = (run.nlowestvec == 0 || run.nlowestvec > dim) ? dim : run.nlowestvec;
    const bool odd = crun.nelectrons % 2 == 1;
    // A half-integer J is written as "##/2", two characters wider than "#0", and the component
    // columns move right by the same two.
    const int base = odd ? 35 : 33;
    IArray index(1, dim);
    for (int i = 1; i <= n; ++i) {
        double e = crun.levelrecords(i).energy - crun.eref;
        f.print("*" + formatPattern(i, "###"));
        f.tab(6).print(formatAligned(e, "#####0.0000"));
        rankComponents(static_cast<Int16>(dim), static_cast<Int16>(i), V, index, crun.nLargestComponents);
        // The J of the largest component stands for the whole state, because the free-ion
        // Hamiltonian mixes only multiplets of equal J.
        double J = crun.Jmultiplets(index(1)).J;
        // Each level counts with its 2J + 1 states, so J = 9/2 adds ten times its energy.
        crun.freeionEave += (2 * J + 1) * e;
        f.tab(18).print(odd ? formatAligned(2 * J, "##/2") : formatAligned(J, "#0"));
        f.tab(24).print(formatAligned(crun.levelrecords(i).gJ, "##0.0000"));
        for (int j = 1; j <= crun.nLargestComponents; ++j) {
            double c = V(index(j), i);
            if (!(std::fabs(c) > 9e-7)) continue;
            f.tab(base + 23 * (j - 1)).print(formatAligned(c, "#0.000000"));
            f.tab(base + 9 + 23 * (j - 1)).print("|" + rtrim(crun.Jmultiplets(index(j)).label) + ">");
        }
        f.endLine();
    }
    const int N = crun.nelectrons;
    // The factorials form N!(14 - N)!/14!, one over the number of states of N electrons in the f
    // shell (1/91 for N = 2), which turns the weighted sum into a mean. Taking off E_1 - eref then
    // measures the mean from the first level and cancels the zero chosen above.
    crun.freeionEave = crun.freeionEave * factorials(N + 1) * factorials(14 - N + 1) / factorials(15) -
                  (crun.levelrecords(1).energy - crun.eref);
}

// Works through the tables in turn: diagonal elements, invariants and second-order shifts,
// parameter contributions, magnetic terms. Column i of V must belong to level record i, since
// energies and labels come from the records and components from V. Run it after
// printFreeIonJTable, whose average it prints.
void multipletPropertyTables(CalcRun& crun, RealCFRun& run, const DMatrix& V, const DArray&) {
    RunFile& f = runFile(crun, 3);
    const int dim = crun.nJmultiplets;
    // Gates the printing and the two last tables. The invariants and secondOrderShift are worked
    // out for any icalctype, as long as there are crystal-field entries.
    const bool plain = crun.icalctype < 10;
    crun.secondOrderShift.redim(1, dim);
    loadSCCFGroup(crun, run);
    // The spin-correlated set is also the default when no correlation field is in use, so the
    // right-hand columns are then filled from it.
    const bool S = crun.inputs.useSCCF || !crun.inputs.useCCF, L = crun.inputs.useLCCF, O = crun.inputs.useOCCF;
    // Table 3: diagonal reduced elements of C(k) and of the correlation tensors.
    if (plain) {
        f.print("J-multiplet").tab(16).print("<||C(2)||>").tab(28).print("<||C(4)||>").tab(40).print("<||C(6)||>");
        if (S) f.tab(52).print("<||VS(2)||>").tab(64).print("<||VS(4)||>").tab(76).print("<||VS(6)||>");
        if (L) f.tab(52).print("<||VL(2)||>").tab(64).print("<||VL(4)||>").tab(76).print("<||VL(6)||>");
        if (O) f.tab(52).print("<||VG(2)||>").tab(64).print("<||VG(4)||>").tab(76).print("<||VG(6)||>");
        f.endLine();
    }
    // Position 0, 1, 2 stands for k = 2, 4, 6. The second-order part below uses the same three
    // matrices.
    const DMatrix* Mk[3] = {&crun.rmeU2J.get(), &crun.rmeU4J.get(), &crun.rmeU6J.get()};
    for (int i = 1; i <= dim; ++i) {
        // Elements 1 to 3 collect C(k) and 4 to 6 the correlation tensors; 0 is unused. Each pass
        // adds to all six, and the three sets of headings share columns, so the table is meant for
        // one of S, L and O at a time.
        double R[7] = {0, 0, 0, 0, 0, 0, 0};
        auto pass = [&](const DMatrix& T2, const DMatrix& T4, const DMatrix& T6) {
            const DMatrix* Tk[3] = {&T2, &T4, &T6};
            for (int a = 1; a <= dim; ++a)
                for (int b = 1; b <= dim; ++b) {
                    // The sum of V(a, i) V(b, i) T(a, b) over a and b is the diagonal element of
                    // state i. Pairs with zero weight are skipped, which saves most of the work
                    // when states mix few multiplets.
                    double w = V(a, i) * V(b, i);
                    if (w == 0) continue;
                    for (int k = 0; k < 3; ++k) {
                        R[1 + k] += w * (*Mk[k])(a, b);
                        R[4 + k] += w * (*Tk[k])(a, b);
                    }
                }
        };
        if (S) pass(crun.rmeV12J, crun.rmeV14J, crun.rmeV16J);
        if (O) pass(crun.rmeOCCF2J, crun.rmeOCCF4J, crun.rmeOCCF6J);
        if (L) pass(crun.rmeLCCF2J, crun.rmeLCCF4J, crun.rmeLCCF6J);
        if (plain) {
            f.print("*" + formatPattern(i, "###"));
            f.tab(7).print(fixedText(crun.Jmultiplets(crun.levelrecords(i).comps[1].imultiplet).label, 10));
            for (int k = 1; k <= 6; ++k) f.tab(18 + 12 * (k - 1)).print(formatAligned(R[k], "###0.00000"));
            f.endLine();
        }
    }

    // Rotational invariants and second-order shifts, for one or more parameter entries.
    for (double& s : crun.squaredInvariant) s = 0;
    const bool shifts = crun.ncfmatterms >= 1;
    if (shifts) {
        for (int v = 1; v <= crun.ncfmatterms; ++v) {
            const ruvRecord& p = crun.CFparams(v);
            // The rank is halved to index squaredInvariant below, so a rank that fails the check
            // must end the run before it picks a slot.
            if (!core::cfRank(p.k)) {
                platform::msgBox(core::cfRankProblem(p.k), platform::Buttons::OK,
                                 platform::Icon::Exclamation, "Error in CF invariants");
                throw RunEnded("Invalid CF operator rank");
            }
            // Only q >= 0 is stored, and the -q partner has the same modulus, so a term with q > 0
            // counts twice.
            double w = p.q == 0 ? 1.0 : 2.0;
            // A single real term k = 2, q = 0 of 300 adds 90000 / 5 = 18000 to slot 1, printed as
            // its root, about 134.16.
            crun.squaredInvariant[p.k / 2] += w * (p.re * p.re + p.im * p.im) / (2 * p.k + 1);
            if (crun.icubiccf) {
                // In a cubic field the q = 0 value fixes its partners, whose squares are added
                // here as multiples of it: 20/7 on a three-fold axis, 10/14 otherwise, over 2k + 1
                // = 9. On a four-fold axis slot 2 thus ends at 24/14 of the q = 0 share. Partners
                // listed as entries of their own would count twice.
                if (p.k == 4 && p.q == 0) crun.squaredInvariant[2] += p.re * p.re * (crun.foldSym == 3 ? 20.0 / 7 : 10.0 / 14) / 9;
                if (p.k == 6 && p.q == 0)
                    crun.squaredInvariant[3] += p.re * p.re * (crun.foldSym == 3 ? (70.0 / 96 + 154.0 / 192) : 14.0 / 2) / 13;
                // With a two-fold axis the k = 6, q = 2 term also has a tied partner, which this
                // adds; the line above covers only those tied to q = 0.
                if (p.k == 6 && p.q == 2 && crun.foldSym == 2) crun.squaredInvariant[3] += p.re * p.re * (10.0 / 11) / 13;
            }
        }
        if (plain) {
            f.print("CF Rotational invariants sk: ");
            calcio::number(f, std::sqrt(crun.squaredInvariant[1]));
            calcio::number(calcio::zone(f), std::sqrt(crun.squaredInvariant[2]));
            calcio::number(calcio::zone(f), std::sqrt(crun.squaredInvariant[3])).endLine();
        }
        // C_k(i, v) = <psi_i||C(k)||psi_v>.
        std::vector<DMatrix> C(3, DMatrix(dim, dim));
        // Transforms C(k) to the states in two steps, first the left index and then the right.
        // Each step costs dim cubed, where one sum over both indices would cost dim to the fourth
        // power.
        for (int k = 0; k < 3; ++k) {
            DMatrix H(dim, dim);
            for (int i = 1; i <= dim; ++i)
                for (int b = 1; b <= dim; ++b) {
                    double s = 0;
                    for (int a = 1; a <= dim; ++a) s += V(a, i) * (*Mk[k])(a, b);
                    H(i, b) = s;
                }
            for (int i = 1; i <= dim; ++i)
                for (int v = 1; v <= dim; ++v) {
                    double s = 0;
                    for (int b = 1; b <= dim; ++b) s += H(i, b) * V(b, v);
                    C[k](i, v) = s;
                }
        }
        for (int i = 1; i <= dim; ++i) {
            double d = 0;
            // J comes from the first stored component, which serves for the whole state as its
            // components share one J.
            double Ei = crun.levelrecords(i).energy, Ji = crun.levelrecords(i).comps[1].J;
            for (int v = 1; v <= dim; ++v) {
                if (v == i) continue;
                double gap = Ei - crun.levelrecords(v).energy;
                if (std::fabs(gap) < 1e-6) continue;  // no division by a (near-)zero gap
                double Jv = crun.levelrecords(v).comps[1].J;
                for (int k = 0; k < 3; ++k) {
                    double s2 = crun.squaredInvariant[k + 1];
                    double c = C[k](i, v);
                    // Second-order theory holds only for weak mixing, so a term counts only if the
                    // gap is at least four times the coupling. With c = 0.5 and s_k = 100 the
                    // coupling is 50, and levels closer than 200 are left out for this k.
                    if (!(4 * std::sqrt(c * c * s2) <= std::fabs(gap))) continue;
                    // 3Ji + Jv is a whole number for half-integer J too (4.5 and 5.5 give 19) and
                    // has the parity of Ji - Jv. That offsets the sign between C(i, v) and C(v,
                    // i), so the term takes the sign of the gap: a lower level pushes state i up,
                    // a higher one down.
                    d += phase(static_cast<Single>(3 * Ji + Jv)) * s2 * c * C[k](v, i) / gap;
                }
            }
            crun.secondOrderShift(i) = d / (2 * Ji + 1);
        }
        // Table 1 of the shifts and the shift of the stored energies.
        if (plain) {
            f.line(std::string(69, '='));
            f.line("Inclusion of shift in J-multiplet barycenter due to the second order effect of crystal field mixing");
            crun.eref = (run.refToGround ? crun.levelrecords(1).energy : 0.0) - run.req.eshift;
            f.print("State       J         Energy").tab(34).print("Shift").tab(46).print("New Energy").endLine();
            IArray index(1, dim);
            for (int i = 1; i <= dim; ++i) {
                double e = crun.levelrecords(i).energy - crun.eref;
                f.tab(1).print("*" + formatPattern(i, "###"));
                rankComponents(static_cast<Int16>(dim), static_cast<Int16>(i), V, index, 1);
                f.tab(7).print(fixedText(crun.Jmultiplets(index(1)).label, 10));
                f.tab(18).print(formatAligned(e, "#####0.0000"));
                f.tab(30).print(formatAligned(crun.secondOrderShift(i), "#####0.0000"));
                // The shift of state 1 is taken off so that the first level keeps its listed
                // energy: e = 2000 with shifts of 12 here and -8 for state 1 gives 2020.
                f.tab(45).print(formatAligned(e + crun.secondOrderShift(i) - crun.secondOrderShift(1), "#####0.0000")).endLine();
            }
            f.line(std::string(69, '='));
        }
        // The shifts stay in the table above and in secondOrderShift: the state list keeps the
        // energies the run printed, the eigenvalues of the free-ion Hamiltonian.
    }

    // Table 2: energy contributions of the free-ion parameters.
    const int N = crun.nelectrons;
    if (plain && crun.nelecRME >= 1 && crun.nelecRME <= 13) {
        double T[15] = {0};
        for (int p = 1; p <= 14; ++p) {
            double s = 0;
            // J + J + 1 is the degeneracy, so T[p] becomes the mean of the diagonal of operator p
            // over all states, with the same factorial factor as E(ave).
            for (int a = 1; a <= dim; ++a) s += (crun.Jmultiplets(a).J + crun.Jmultiplets(a).J + 1) * crun.fiMatElem(p, a, a);
            T[p] = s * factorials(N + 1) / factorials(15) * factorials(14 - N + 1);
        }
        Array3<double>& fm = crun.fiMatElem.write();
        for (int a = 1; a <= dim; ++a) {
            // Removing the mean makes each contribution relative to the configuration average;
            // operator 1 gets a mean of 1 instead, and operator 5 is left as it is. The change
            // stays in the stored elements. Repeating it alters nothing beyond rounding, as the
            // means are then already 0 and 1.
            for (int p = 1; p <= 4; ++p) fm(p, a, a) += -T[p] + (p == 1 ? 1.0 : 0.0);
            for (int p = 6; p <= 14; ++p) fm(p, a, a) -= T[p];
        }
        freeIonRewritten(crun);  // the guards of a command keep only the diagonals changed
        f.print("shifts in energy levels as caused by electrostatic and spin-orbit interactions");
        calcio::zone(f).print("E(ave) = " + formatAligned(crun.freeionEave, "#######0.00")).endLine();
        const char* heads[13] = {"E(f2)", "E(f4)", "E(f6)", "E(SO)", "E(alpha)", "E(beta)", "E(gamma)",
                                 "E(t2)", "E(t3)", "E(t4)", "E(t6)", "E(t7)", "E(t8)"};
        const int hcol[13] = {18, 28, 38, 48, 58, 67, 76, 85, 94, 103, 112, 121, 130};
        f.print("J-multiplet");
        for (int h = 0; h < 13; ++h) f.tab(hcol[h]).print(heads[h]);
        f.endLine();
        for (int i = 1; i <= dim; ++i) {
            double X[15] = {0};
            for (int a = 1; a <= dim; ++a)
                for (int b = 1; b <= dim; ++b) {
                    double w = V(a, i) * V(b, i);
                    if (w == 0) continue;
                    for (int p = 2; p <= 14; ++p) {
                        // The Slater values come from the run because freeIonParams 2 to 4 hold
                        // whichever form the parameter file uses. From p = 6 on the slot is p - 5,
                        // so p = 6 takes alpha from slot 1 and p = 14 takes T8 from slot 9.
                        double wp = p == 2 ? run.slaterF2 : p == 3 ? run.slaterF4 : p == 4 ? run.slaterF6
                                  : p == 5 ? crun.freeIonParams(5) : crun.otherfip(p - 5);
                        X[p] += crun.fiMatElem(p, a, b) * w * wp;
                    }
                }
            f.tab(1).print("*" + formatPattern(i, "###"));
            f.tab(7).print(fixedText(crun.Jmultiplets(crun.levelrecords(i).comps[1].imultiplet).label, 10));
            for (int p = 2; p <= 5; ++p) f.tab(10 * (p - 2) + 17).print(formatAligned(X[p], "#####0.0"));
            // Narrower columns start here: p = 6 stands at column 56 and p = 14 at 128, each just
            // left of its heading.
            for (int p = 6; p <= 14; ++p) f.tab(9 * (p - 2) + 20).print(formatAligned(X[p], "#####0.0"));
            f.endLine();
        }
    }

    // Magnetic interactions: expectation values of the nine magnetic operators and their energies.
    if (plain && crun.nelecRME >= 2 && crun.nelecRME <= 12) {
        f.line("tranformed magnetic matrix elements and shifts in energy levels as caused by Hss, Hsoo and Hel-so");
        const char* heads[12] = {"mss0", "mss2", "mss4", "msoo0", "msoo2", "msoo4", "100*p2", "100*p4", "100*p6",
                                 "E(SS)", "E(SOO)", "E(EL-SO)"};
        f.print("J-multiplet");
        for (int h = 0; h < 12; ++h) f.tab(20 + 9 * h).print(heads[h]);
        f.endLine();
        for (int i = 1; i <= dim; ++i) {
            double X[10] = {0};
            for (int a = 1; a <= dim; ++a)
                for (int b = 1; b <= dim; ++b) {
                    double w = V(a, i) * V(b, i);
                    if (w == 0) continue;
                    // The magnetic operators follow the major ones and the nine others: with
                    // nmajorFIP = 5, t = 1 to 9 reads operators 15 to 23. The last three are
                    // scaled by 100 to show in three decimals, as their headings say.
                    for (int t = 1; t <= 9; ++t) X[t] += (t >= 7 ? 100.0 : 1.0) * (crun.fiOpJ(crun.nmajorFIP + 9 + t, a, b) * w);
                }
            f.tab(1).print("*" + formatPattern(i, "###"));
            f.tab(7).print(fixedText(crun.Jmultiplets(crun.levelrecords(i).comps[1].imultiplet).label, 10));
            for (int t = 1; t <= 9; ++t) f.tab(9 * (t - 1) + 18).print(formatAligned(X[t], "###0.000"));
            double ess = 0, esoo = 0, elso = 0;
            for (int t = 1; t <= 3; ++t) {
                // The first two groups share the parameters M0, M2, M4 in slots 10 to 12, while
                // the third uses P2, P4, P6 in slots 13 to 15. Its division by 100 undoes the
                // scaling for print, without which E(EL-SO) would be a hundred times too large.
                ess += X[t] * crun.otherfip(9 + t);
                esoo += X[t + 3] * crun.otherfip(9 + t);
                elso += X[t + 6] * crun.otherfip(12 + t) / 100;
            }
            f.tab(99).print(formatAligned(ess, "###0.000"));
            f.tab(108).print(formatAligned(esoo, "###0.000"));
            f.tab(117).print(formatAligned(elso, "###0.000")).endLine();
        }
    }
}
