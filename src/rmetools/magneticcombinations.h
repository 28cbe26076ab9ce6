// magneticcombinations.h - the fixed linear combinations between the two-body magnetic zi operators
// and the mk, pk operators: spin-spin z0..z4 -> mss0, mss2, mss4 (table C), z5..z11, zc -> msoo0,
// msoo2, msoo4 (table A) and p2, p4, p6 (table B, divided by 225, 1089 and 184041/25), and the
// coefficient table of the intra-atomic magnetic parameters a1..a11, ac in terms of Mk and Pk.
#pragma once

#include <string>

namespace rme {

// C(q, k) for q = 0..4 and k = 0, 2, 4 given as column 0..2.
double zissToMk(int q, int kcol);
// A(op, k) for op = 1..8 (z5..z11, zc) and k = 0, 2, 4 as column 0..2.
double zicToMk(int op, int kcol);
// B(op, k) for op = 1..8 and k = 2, 4, 6 as column 0..2 (before the division by 225, 1089, 184041/25).
double zicToPk(int op, int kcol);
// The coefficient of x(col) (M0, M2, M4, P2, P4, P6 for col 0..5) in a_i (row 0..11: a1..a11, ac) of
// sum_k M^k (mss_k + msoo_k) + sum_k P^k p_k = sum_i a_i z_i.
double aiCoefficient(int row, int col);
// Writes the table: a header, then per ai its name ("1".."11", "c") and six coefficients. "" or
// the message of the writer (the file and the reason).
std::string writeAiCoefficientTable(const std::string& path);

}  // namespace rme
