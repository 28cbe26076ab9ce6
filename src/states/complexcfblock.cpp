// complexcfblock.cpp - complex Hermitian crystal-field block in the |J MJ> basis:
// <i|H|j> = delta(MJ) H_FI + sum_t s [ (A + B) Re(B_t) + i (A - B) Im(B_t) ] U(k),
// A = 3j(q), B = (-1)^q 3j(-q), s = (-1)^(J_i - MJ_i) (Wybourne 1965, eq. 6-4).
#include "states/complexcfblock.h"

#include <cmath>

#include "core/logbook.h"
#include "input/model/inputshared.h"
#include "states/cfblockcommon.h"
#include "states/hamprint.h"

// Builds the complex block and, separately, its component matrices, both by walking the lower
// triangle of state pairs with forEachLowerPair. For each pair and term, the reduced elements U
// and G are multiplied by the pair's phase and by the sum or difference of the 3j symbols for q
// and -q. The first function checks the ranks up front and sums the terms, weighted by their
// parameters, into one packed matrix. The second leaves the parameters out, keeps a slice per term
// and checks ranks inside the loop, so it can stop with C partly filled.
bool buildComplexCFmatrix(CalcRun& crun, DMatrix& H, Int16 n) {
    if (!cfblock::checkMatrixRanks(crun)) return false;
    linePRINT("Constructing crystal field Hamiltonian");
    const bool cubic = crun.icubiccf != 0;
    cfblock::forEachLowerPair(crun, n, [&](const cfblock::BlockPair& pr) {
        double re = 0.0, im = 0.0;
        for (Int16 t = 1; t <= crun.ncfmatterms; ++t) {
            const ruvRecord& p = crun.CFparams(t);
            const double U = cfblock::ukElement(crun, p.k, pr.mi, pr.mj);
            const double G = cfblock::ccfElement(crun, p.k, pr.mi, pr.mj);
            // With both reduced elements zero the term adds nothing, so its 3j symbols need not be
            // evaluated.
            if (U == 0.0 && G == 0.0) continue;
            const cfblock::PairThreeJ tj = pr.threeJ(p.k);
            // For q other than 0 at most one of tj(q) and tj(-q) survives. MJ_i = 5/2, MJ_j = 1/2
            // and q = 2 leave only A, so A + B equals A - B; with the two MJ swapped only B is
            // left and the two differ in sign.
            double A = tj(p.q);
            if (p.q == 0 && cubic) A += cfblock::cubicAdditionQ0(crun, p.k, tj);
            // At q = 0 both symbols are the same one, so B is 0 to avoid counting it twice.
            const double B = p.q != 0 ? phase(static_cast<Single>(p.q)) * tj(-p.q) : 0.0;
            // Cubic mode: the real part of B62 carries its Th partner B66 (as the real builder).
            const double Tb = cubic ? cfblock::cubicAdditionB62(crun, p.k, p.q, tj) : 0.0;
            re += pr.s * (A + B + Tb) * (p.re * U + p.ccfre * G);
            if (p.q != 0) im += pr.s * (A - B) * (p.im * U + p.ccfim * G);
        }
        // The order of these two writes matters on the diagonal, where both hit the same element:
        // the real value must replace the 0. Off the diagonal, i > j puts the imaginary part below
        // and the real part above.
        H(pr.i, pr.j) = pr.i > pr.j ? im : 0.0;
        H(pr.j, pr.i) = re + cfblock::freeIonElement(crun, pr);
        return true;
    });
    if (crun.iprinthm) printHmatrix(crun, H, n, 2);
    return true;
}

bool storeComplexCFcomponents(CalcRun& crun, Array3<Single>& C, DArray& /*eigenvalues*/, Int16 n) {
    statusPRINT("Constructing crystal field Hamiltonian components");
    crun.inputs.useCCF = static_cast<Int16>(cfblock::ccfOn(crun) ? -1 : 0);
    const bool cubic = crun.icubiccf != 0;
    const bool ok = cfblock::forEachLowerPair(crun, n, [&](const cfblock::BlockPair& pr) {
        const Int16 i = pr.i, j = pr.j;
        for (Int16 t = 1; t <= crun.ncfterms; ++t) {
            const ruvRecord& term = crun.CFterms(t);
            if (!cfblock::validRank(term.k)) {
                cfblock::reportInvalidRank(term.k);
                return false;
            }
            const double U = cfblock::ukElement(crun, term.k, pr.mi, pr.mj);
            const double G = cfblock::ccfElement(crun, term.k, pr.mi, pr.mj);
            const cfblock::PairThreeJ tj = pr.threeJ(term.k);
            // Slot 1 belongs to the equal-MJ matrix, so terms start at 2 and their correlation
            // partners follow after all of them. With ncfterms = 5, term 2 uses slots 3 and 8.
            const int slot = t + 1, cslot = t + 1 + crun.ncfterms;
            if (term.q == 0 && cubic) {
                const double A = tj(0) + cfblock::cubicAdditionQ0(crun, term.k, tj);
                C(slot, i, j) = C(slot, j, i) = static_cast<Single>(pr.s * A * U);
                if (crun.inputs.useCCF) C(cslot, i, j) = C(cslot, j, i) = static_cast<Single>(pr.s * A * G);
                continue;
            }
            // Rows with negative q write nothing, so their slices keep what the caller passed in.
            if (term.q < 0) continue;
            const double A = tj(term.q);
            const double B = term.q != 0 ? phase(static_cast<Single>(term.q)) * tj(-term.q) : 0.0;
            const double Splus = pr.s * (A + B + (cubic ? cfblock::cubicAdditionB62(crun, term.k, term.q, tj) : 0.0));
            const double Sminus = term.q != 0 ? pr.s * (A - B) : 0.0;
            if (term.q > 0 && term.iimag != 0) {
                C(slot, i, j) = static_cast<Single>(Sminus * U);
                // On the diagonal this overwrites the element just set, which is harmless: equal
                // MJ makes both 3j symbols vanish for q > 0, so both writes give 0.
                C(slot, j, i) = static_cast<Single>(-Sminus * U);
                if (crun.inputs.useCCF) {
                    C(cslot, i, j) = static_cast<Single>(Sminus * G);
                    C(cslot, j, i) = static_cast<Single>(-Sminus * G);
                }
            } else {
                C(slot, i, j) = C(slot, j, i) = static_cast<Single>(Splus * U);
                if (crun.inputs.useCCF) C(cslot, i, j) = C(cslot, j, i) = static_cast<Single>(Splus * G);
            }
        }
        cfblock::setEqualMJSlot(C, pr);
        return true;
    });
    if (!ok) return false;
    statusPRINT("");
    return true;
}
