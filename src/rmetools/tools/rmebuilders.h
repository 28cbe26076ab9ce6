// rmebuilders.h - the table builders of the Run menu: fractional parentage above the half-filled
// shell, the one- and two-body tables with the Racah-operator traces, the three-particle and the
// orthogonal correlation-crystal-field tables, and the two-body magnetic zi tables, each table of
// f^N carried from f^(N-1) by fractional parentage. Every builder returns true when it ended
// normally; a builder that stops reports why (message box and Log Book) and returns false,
// leaving the earlier tables in place.
#pragma once

#include <string>

#include "core/arrays.h"

namespace rmetools {

// Coefficient tables of the magnetic operators: C(q, k) spin-spin zi -> mk (q = 0..4, k = 0, 2, 4 as
// columns 0..2); A(op, k) and B(op, k) of z5..z11, zc -> mk (k = 0, 2, 4) and pk (k = 2, 4, 6).
double zissToMk(int q, int kcol);
double zicToMk(int op, int kcol);    // op 1..8
double zicToPk(int op, int kcol);    // op 1..8, kcol 0..2 for p2, p4, p6
// m0, m2, m4, p2, p4, p6 of eight z5..zc values (magnitudes below 1e-9 set to 0).
void zicToMkPk(const double* w, double* out6);

bool makeRUV(Int16 mode);                                   // 4 normal, 5 alternative phase
bool buildUkRME(Int16 mode);                                // 1 U(k), 2 V(1k), 3 f(k), 4 U(K)LCCF, 5 traces
bool buildTiRME(Int16 N);
bool buildTicRME(Int16 N);
bool buildOCCFRME(Int16 N, const std::string& name, Int16 K);
bool buildZissRME(Int16 N);
bool buildZiRME(Int16 N);
bool buildZicRME(Int16 N);

// The operator names the orthogonal correlation-crystal-field command accepts: "g(" K ")" then
// letters, digits and ( ) . _ + - only. Returns false with the reason.
bool validOCCFName(const std::string& name, std::string& why);

}  // namespace rmetools
