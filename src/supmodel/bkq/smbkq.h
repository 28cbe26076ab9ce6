// smbkq.h - superposition-model crystal-field parameters of the fitted terms (CFterms) and
// their derivatives with respect to the intrinsic parameters and exponents.
#pragma once

#include <string>

#include "states/calcrun.h"
#include "core/arrays.h"
#include "supmodel/smcalc.h"

namespace supmodel {

// For every entry n = 1..ncfterms of CFterms sets parvalues(nFIP + n) to the model value of
// that term (its imaginary part when q != 0 and iimag is set), in the Wybourne normalisation
// the terms use. Bk, tk indexed by rank (entries 2, 4, 6); with set.stevens the Bk are the
// Stevens intrinsic parameters A_k. count receives ncfterms. False with `error` (nothing
// written) when the set cannot be summed or a term has an invalid rank or order.
bool smBkq(CalcRun& crun, const LigandSet& set, const double Bk[7], const double tk[7], Int16& count, std::string* error = nullptr);

// One Wybourne parameter (k, q; the imaginary part when q != 0 and imag != 0): quantity 0 its
// value, 1 its derivative with respect to Bk (A_k in Stevens mode), 2 with respect to tk;
// any other quantity 0. ok false (result 0) when the sum fails.
double smBkqDerivatives(const LigandSet& set, double Bk, double tk, int k, int q, int imag, int quantity,
                        bool* ok = nullptr, std::string* error = nullptr);

}  // namespace supmodel
