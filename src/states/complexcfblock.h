// complexcfblock.h - the complex Hermitian crystal-field Hamiltonian of one |J MJ> block,
// packed for hermitianEigen (real parts on and above the diagonal, imaginary below).
#pragma once

#include "states/states_shared.h"

// Fills H(1..n, 1..n) (fresh zeroed array): free ion on equal-MJ pairs plus the
// crystal field with real and imaginary parts and correlation partners. Returns false
// on an invalid rank (block incomplete). With ncfmatterms = 0 the free-ion part is built.
// With icubiccf the q = 0 rows carry their cubic partners and, outside fold 3, the real part
// of B62 its Th partner B66 = -sqrt(5/11) B62, as in the real builder.
bool buildComplexCFmatrix(CalcRun& crun, DMatrix& H, Int16 n);

// Component matrices (1..ncfcomp, 1..n, 1..n) of CFterms: real parts symmetric,
// imaginary parts (q > 0) antisymmetric. Returns false on an invalid rank.
bool storeComplexCFcomponents(CalcRun& crun, Array3<Single>& C, DArray& eigenvalues, Int16 n);
