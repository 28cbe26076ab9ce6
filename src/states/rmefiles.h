// rmefiles.h - tables of reduced matrix elements between LS terms and their recoupling to
// J-multiplets (Wigner-Eckart with 6j symbols, Edmonds 1957 eq. 7.1.7/7.1.8); <l||C(k)||l>.
#pragma once

#include <string>

#include "states/states_shared.h"

// Reads the table at `path` into matrix (cleared first; nTerms x nTerms): stream of
// i, j, value after a title line; matrix(j, i) = (-1)^(L_j - L_i + S_i - S_j) value.
// A missing or unreadable table shows "Error in getting " + path and returns false
// (with spinMultMin > 0 bad entries are skipped silently, a missing file still fails).
bool readRMEfile(const CalcRun& crun, const std::string& path, const Array1<termRecord>& terms, DMatrix& matrix);

// J-multiplet forms (matrices 1..nJmultiplets both ways).
void transformUk(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm);     // clears jm; equal S; times c_k
void transformLCCF(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm);   // as transformUk
void transformV1k(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm);    // times sqrt(S(S+1)/(2S+1)); no clear
void transformOCCF(CalcRun& crun, Single k, const DMatrix& ls, DMatrix& jm);   // without c_k; no clear
void transformV11(const CalcRun& crun, const DMatrix& ls, DMatrix& jm);              // clears jm; equal J

// table(k) = <l||C(k)||l> = (-1)^l (2l+1) (l k l; 0 0 0), k = 1..maxRankCF (l = shellL);
// the table is dimensioned to 1..maxRankCF when smaller.
void reducedCk(const CalcRun& crun, DArray& table);
