// gratio.h - ratios of the Stevens to the Wybourne normalisation of the crystal-field
// operators, gratio(k, q) for k, q = 0..6 (Stevens 1952; Wybourne 1965; Rudowicz 1985).
#pragma once

#include "core/arrays.h"

namespace supmodel {

// gratio(k, q), indices 0..6 in both; entries that initCFnormFactors does not write
// keep their value (0 unless something else wrote them).
extern Array2<double> gratio;

// Fills the entries k = 2, 4, 6 and q = 0..k of gratio (double precision, every call):
// (k,0) = 1; (2,1) = -2 sqrt6, (2,2) = sqrt6; (4,1) = -4 sqrt5, (4,2) = 2 sqrt10,
// (4,3) = -4 sqrt35, (4,4) = sqrt70; (6,1) = -2 sqrt42, (6,2) = sqrt105, (6,3) = -2 sqrt105,
// (6,4) = 3 sqrt14, (6,5) = -6 sqrt77, (6,6) = sqrt231.
void initCFnormFactors();

}  // namespace supmodel
