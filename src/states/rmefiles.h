// rmefiles.h - tables of reduced matrix elements between LS terms and their recoupling to
// J-multiplets (Wigner-Eckart with 6j symbols, Edmonds 1957 eq. 7.1.7/7.1.8); <l||C(k)||l>.
#pragma once

#include <string>
#include <vector>

#include "states/states_shared.h"

// A word of a table and the line it stands on (from 1).
struct RmeTableWord {
    std::string text;
    long long line = 0;
};
// The words of a table after its title (line 1 up to its first comma): separated by blanks,
// tabs, commas or line ends (LF, CR LF or a lone CR).
std::vector<RmeTableWord> rmeTableWords(const std::string& bytes);
// Why the entries of a table do not stand whole on their lines ("" when they do): an entry is
// `per` numbers of the form `form` ("i j value"), and a line holds a whole number of entries
// (the tables put one on a line; commas may part several on one). The refusal names the file
// (`path`), the line and the words past its last whole entry.
std::string rmeEntryLinesProblem(const std::vector<RmeTableWord>& words, std::size_t per, const std::string& form,
                                 const std::string& path);

// Reads the table at `path` into matrix (cleared first; nTerms x nTerms): stream of
// i, j, value after a title line, whole entries on every line; matrix(j, i) = (-1)^(L_j - L_i + S_i - S_j) value.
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
