// onetwobodybuilder.h - the headless core of the one- and two-body table builder: U(k), V(1k), f(k) and
// U(K)LCCF between the LS terms of l^N from the fractional-parentage table of l^N (Racah 1943; Judd 1963,
// eqs. 2.13, 7.12); tables hold element (i, j) for i <= j, U(k) also its mirror (j, i) = (-1)^(L_j - L_i) (i, j).
#pragma once

#include <string>
#include <vector>

#include "core/arrays.h"

namespace rme {

// What the builder uses of a term: S and L in single precision.
struct BuilderTerm {
    Single S = 0.0f;
    Single L = 0.0f;
};

// Mode numbers of buildUkRME: 1 U(k), 2 V(1k), 3 f(k), 4 U(K)LCCF.
enum BuilderMode : Int16 { kModeUk = 1, kModeV1k = 2, kModeFk = 3, kModeLCCF = 4 };

// U(k) into U (n x n, both halves), from c(i, p) (n x np) of l^N.
void computeUk(Int16 k, Int16 N, Single l, const std::vector<BuilderTerm>& daughters,
               const std::vector<BuilderTerm>& parents, const DMatrix& c, DMatrix& U);
// V(1k) into V, elements i <= j only.
void computeV1k(Int16 k, Int16 N, Single l, const std::vector<BuilderTerm>& daughters,
                const std::vector<BuilderTerm>& parents, const DMatrix& c, DMatrix& V);
// f(k) into F from U(k) (both halves), elements i <= j with equal S and L.
void computeFk(Int16 k, Int16 N, Single l, const std::vector<BuilderTerm>& daughters, const DMatrix& U, DMatrix& F);
// U(K)LCCF = gKKLL(K, K+1) U(K+1) + gKKLL(K, K-1) U(K-1), every pair of equal S.
void computeULCCF(Int16 K, const std::vector<BuilderTerm>& daughters, const DMatrix& Uplus, const DMatrix& Uminus,
                  DMatrix& ULCCF);
// The recoupling coefficient of the LCCF operators (f-shell numbers, whatever the shell):
// sqrt(84) (-1)^(L+L'+K) sqrt(L'(L'+1)(2L'+1)) (2k'+1) {1 k' K; L L' L'} {1 k' K; 3 3 3}.
double gKKLL(Int16 K, Int16 kp, Single L, Single Lp);

// One table of the builder for mode 1..4 and rank (k, or K for LCCF): the matrix to be written.
DMatrix buildUkRMEtable(Int16 mode, Int16 rank, Int16 N, Single l, const std::vector<BuilderTerm>& daughters,
                        const std::vector<BuilderTerm>& parents, const DMatrix& c);

// The table's file name after letter and N: "RM" + kind + the rank's digits + ".VAL".
std::string builderTableName(Int16 mode, Int16 rank);
// Writes the table (header letter + N + " MATRIX " + kind + rank; records i <= j with |value| > 1e-13).
// Returns "" or the message of the writer (the file and the reason) when it cannot be written.
std::string writeBuilderTable(const std::string& path, const std::string& letter, Int16 N, Int16 mode, Int16 rank,
                       const DMatrix& table);

}  // namespace rme
