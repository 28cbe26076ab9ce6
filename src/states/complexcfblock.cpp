// complexcfblock.cpp - complex Hermitian crystal-field block in the |J MJ> basis:
// <i|H|j> = delta(MJ) H_FI + sum_t s [ (A + B) Re(B_t) + i (A - B) Im(B_t) ] U(k),
// A = 3j(q), B = (-1)^q 3j(-q), s = (-1)^(J_i - MJ_i) (Wybourne 1965, eq. 6-4).
#include "states/complexcfblock.h"

#include <cmath>

#include "core/logbook.h"
#include "input/model/inputshared.h"
#include "states/cfblockcommon.h"
#include "states/hamprint.h"

namespace {
bool validRank(Int16 k) { return k == 2 || k == 4 || k == 6; }
}  // namespace

bool buildComplexCFmatrix(DMatrix& H, Int16 n) {
    for (Int16 t = 1; t <= ncfmatterms; ++t)
        if (!validRank(CFparams(t).k)) {
            cfblock::reportInvalidRank(CFparams(t).k);
            return false;
        }
    linePRINT("Constructing crystal field Hamiltonian");
    const bool cubic = icubiccf != 0;
    for (Int16 i = 1; i <= n; ++i) {
        const Int16 mi = blockMultiplet(i);
        const Single Ji = JMbasis(i).J, MJi = blockMJ(i);
        const double s = phase(Ji - MJi);
        for (Int16 j = 1; j <= i; ++j) {
            const Int16 mj = blockMultiplet(j);
            const Single Jj = JMbasis(j).J, MJj = blockMJ(j);
            double re = 0.0, im = 0.0;
            for (Int16 t = 1; t <= ncfmatterms; ++t) {
                const ruvRecord& p = CFparams(t);
                const double U = conjsign * (*cfblock::ukMatrix(p.k))(mi, mj);
                const DMatrix* g = cfblock::ccfMatrix(p.k);
                const double G = g ? (*g)(mi, mj) : 0.0;
                if (U == 0.0 && G == 0.0) continue;
                cfblock::PairThreeJ tj{Ji, Jj, MJi, MJj, static_cast<Single>(p.k)};
                double A = tj(p.q);
                if (p.q == 0 && cubic) A += cfblock::cubicAdditionQ0(p.k, tj);
                const double B = p.q != 0 ? phase(static_cast<Single>(p.q)) * tj(-p.q) : 0.0;
                re += s * (A + B) * (p.re * U + p.ccfre * G);
                if (p.q != 0) im += s * (A - B) * (p.im * U + p.ccfim * G);
            }
            H(i, j) = i > j ? im : 0.0;
            double f = 0.0;
            if (std::fabs(MJj - MJi) < 0.1 && !freeionHJ.empty()) f = freeionHJ(mi, mj);
            H(j, i) = re + f;
        }
    }
    if (iprinthm) printHmatrix(H, n, 2);
    return true;
}

bool storeComplexCFcomponents(Array3<Single>& C, DArray& /*eigenvalues*/, Int16 n) {
    statusPRINT("Constructing crystal field Hamiltonian components");
    input::useCCF = static_cast<Int16>(cfblock::ccfOn() ? -1 : 0);
    const bool cubic = icubiccf != 0;
    for (Int16 i = 1; i <= n; ++i) {
        const Int16 mi = blockMultiplet(i);
        const Single Ji = JMbasis(i).J, MJi = blockMJ(i);
        const double s = phase(Ji - MJi);
        for (Int16 j = 1; j <= i; ++j) {
            const Int16 mj = blockMultiplet(j);
            const Single Jj = JMbasis(j).J, MJj = blockMJ(j);
            for (Int16 t = 1; t <= ncfterms; ++t) {
                const ruvRecord& term = CFterms(t);
                if (!validRank(term.k)) {
                    cfblock::reportInvalidRank(term.k);
                    return false;
                }
                const double U = conjsign * (*cfblock::ukMatrix(term.k))(mi, mj);
                const DMatrix* g = cfblock::ccfMatrix(term.k);
                const double G = g ? (*g)(mi, mj) : 0.0;
                cfblock::PairThreeJ tj{Ji, Jj, MJi, MJj, static_cast<Single>(term.k)};
                const int slot = t + 1, cslot = t + 1 + ncfterms;
                if (term.q == 0 && cubic) {
                    const double A = tj(0) + cfblock::cubicAdditionQ0(term.k, tj);
                    C(slot, i, j) = C(slot, j, i) = static_cast<Single>(s * A * U);
                    if (input::useCCF) C(cslot, i, j) = C(cslot, j, i) = static_cast<Single>(s * A * G);
                    continue;
                }
                if (term.q < 0) continue;
                const double A = tj(term.q);
                const double B = term.q != 0 ? phase(static_cast<Single>(term.q)) * tj(-term.q) : 0.0;
                const double Splus = s * (A + B);
                const double Sminus = term.q != 0 ? s * (A - B) : 0.0;
                if (term.q > 0 && term.iimag != 0) {
                    C(slot, i, j) = static_cast<Single>(Sminus * U);
                    C(slot, j, i) = static_cast<Single>(-Sminus * U);
                    if (input::useCCF) {
                        C(cslot, i, j) = static_cast<Single>(Sminus * G);
                        C(cslot, j, i) = static_cast<Single>(-Sminus * G);
                    }
                } else {
                    C(slot, i, j) = C(slot, j, i) = static_cast<Single>(Splus * U);
                    if (input::useCCF) C(cslot, i, j) = C(cslot, j, i) = static_cast<Single>(Splus * G);
                }
            }
            const Single one = std::fabs(MJj - MJi) < 0.1 ? 1.0f : 0.0f;
            C(1, i, j) = one;
            C(1, j, i) = one;
        }
    }
    statusPRINT("");
    return true;
}
