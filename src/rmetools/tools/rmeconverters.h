// rmeconverters.h - the converters of the magnetic zi tables of f^N into the mk and pk tables the
// calculations read, with their orthogonality reports, and the joint orthogonality check of all
// magnetic operators. Each returns true when it ended normally (a stop is reported).
#pragma once

#include <string>
#include <vector>

#include "core/arrays.h"
#include "states/states_shared.h"

namespace rmetools {

// The J-multiplets of terms 1..count in term order, J rising; labels with J written as for f^N
// (2J + "/2" for odd N). The tool's own list.
std::vector<multipletRecord> multipletsOf(const Array1<termRecord>& terms, Int16 count, Int16 N);

// g_r(a, b) = (-1)^(S_b + L_a + J_a) {S_b L_b J_a; L_a S_a r} for J_a = J_b, else 0.
DMatrix angularMatrix(const Array1<termRecord>& terms, const std::vector<multipletRecord>& m, int r);

// Sum over multiplets a, b of (2J_a+1) P(t_a,t_b) gP(a,b) Q(t_b,t_a) gQ(b,a).
double operatorTrace(const std::vector<multipletRecord>& m, const DMatrix& P, const DMatrix& gP, const DMatrix& Q,
                     const DMatrix& gQ);

bool convertZicToMkPk(Int16 N);
bool convertZissToMk(Int16 N);
bool checkOrthoZiMkPk(Int16 N);

}  // namespace rmetools
