// realcfblock.h - the real crystal-field Hamiltonian of one |J MJ> block (free ion +
// sum over Bkq of U(k) and correlation terms, Wybourne 1965) and its per-parameter components.
#pragma once

#include "states/states_shared.h"

// Angular factor of a term of rank k, component q between block states i (bra) and j:
// the 3j combinations of the real (cosine) tensor, with the cubic relations when
// icubiccf is on (the q = 0 rows of ranks 4 and 6 and B62 for fold 4/2 groups).
double realCFangular(CalcRun& crun, Int16 k, Int16 q, Single Ji, Single MJi, Single Jj, Single MJj, bool cubic);

// Builds the lower triangle of H (1..n) and diagonalises it (eigenSym): eigenvalues
// ascending, H = eigenvectors. With ncfmatterms = 0 the free-ion part alone is built and
// diagonalised. Returns false (H not diagonalised) on an invalid rank.
bool buildRealCFmatrix(CalcRun& crun, DMatrix& H, DArray& eigenvalues, Int16 n);

// Component matrices of the block (1..ncfcomp, 1..n, 1..n): slot 1 the equal-MJ pattern,
// slot 1 + t the matrix of CFterms(t) per unit value, slot 1 + ncfterms + t its correlation
// partner. Returns false on an invalid rank.
bool buildRealCFcomponents(CalcRun& crun, Array3<Single>& components, DArray& spare, Int16 n);
