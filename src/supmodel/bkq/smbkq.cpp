// smbkq.cpp - model parameters of the fitted terms and their derivatives.
#include "supmodel/bkq/smbkq.h"

#include <cmath>

#include "states/calcrun.h"
#include "states/states_shared.h"

namespace supmodel {

// Turns superposition-model sums into single Wybourne parameters, or their derivatives, for the
// terms in CFterms. smBkq first checks the ligand set and every term, then lengthens parvalues
// where it is too short, and only then stores one value per term behind the first nFIP entries. An
// intrinsic parameter given as A_k is scaled by a rank factor before the sum.
double smBkqDerivatives(const LigandSet& set, double Bk, double tk, int k, int q, int imag, int quantity, bool* ok,
                        std::string* error) {
    const double f = set.stevens ? stevensIntrinsicFactor(k) : 1.0;
    const SmSum s = smSumNormalised(set, false, f * Bk, tk, k, q, quantity);
    if (ok) *ok = s.ok;
    if (!s.ok) {
        if (error) *error = s.error;
        return 0;
    }
    const double v = (q != 0 && imag != 0) ? s.im : s.re;
    // The sum was taken with f * Bk, so by the chain rule the derivative with respect to Bk needs
    // the factor f once more; otherwise f has entered through the argument.
    return quantity == 1 ? f * v : v;
}

bool smBkq(CalcRun& crun, const LigandSet& set, const double Bk[7], const double tk[7], Int16& count, std::string* error) {
    const std::string fault = ligandSetFault(set);
    if (!fault.empty()) {
        if (error) *error = fault;
        return false;
    }
    for (int n = 1; n <= crun.ncfterms; ++n)
        if (!validRankOrder(crun.CFterms(n).k, crun.CFterms(n).q)) {
            if (error)
                *error = "Invalid crystal-field term #" + std::to_string(n) + ": k = " + std::to_string(crun.CFterms(n).k) +
                         ", q = " + std::to_string(crun.CFterms(n).q);
            return false;
        }
    if (crun.parvalues.ubound() < crun.nFIP + crun.ncfterms) crun.parvalues.redimPreserve(crun.nFIP + crun.ncfterms);
    for (int n = 1; n <= crun.ncfterms; ++n) {
        const ruvRecord& r = crun.CFterms(n);
        crun.parvalues(crun.nFIP + n) = smBkqDerivatives(set, Bk[r.k], tk[r.k], r.k, r.q, r.iimag, 0);
    }
    count = crun.ncfterms;
    return true;
}

}  // namespace supmodel
