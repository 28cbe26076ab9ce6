// cfnormalise.h - crystal-field parameters from Stevens' normalisation (A_k^q<r^k>) or
// unit-tensor coefficients to Wybourne's B^k_q (Wybourne 1965; Stevens factors of Kassman 1970).
#pragma once

#include "core/arrays.h"
#include "states/states_shared.h"

// Converts one record in place: code 1 Stevens, 2 unit operators, any other code leaves it
// unchanged. Stevens values are rounded to three decimals (imaginary part changes sign),
// unit-operator values by the formatField magnitude rule of "###0.000".
// Sets shellL to 3 when it is not positive and maxRankCF to 2 shellL.
void convertRUV(CalcRun& crun, Int16 ncfpnorm, ruvRecord& ruv);

// Stevens-to-Wybourne multiplier f_k / gratio(k, |q|) (0 when there is none).
double stevensToWybourne(int k, int absq);
