// threebody.h - Judd's three-body operators t2, t3, t4, t6, t7, t8 (Judd 1966): in f^3 directly as combinations
// of three-electron scalar triple products of even-rank unit tensors, for f^4..f^11 by the fractional-parentage
// recursion <d|T|d'> = N/(N-3) sum c(d,p) c(d',p') <p|T|p'>; the tables hold t2' (odd under conjugation) for t2.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/arrays.h"

namespace rme {

struct ShellTables;
struct Configuration;

// Y(k1 k2 k3) = sum over ordered triples of distinct electrons and q of (k1 k2 k3; q1 q2 q3) u_q1 u_q2 u_q3,
// between the terms of cfg (scalar: same S and L only).
DMatrix tripleProduct(const Configuration& cfg, int k1, int k2, int k3);
// The six operators t2 t3 t4 t6 t7 t8 of f^3.
void threeBodyOfF3(const Configuration& cfg, DMatrix out[6]);
// Fills T[] of shells 3..11: Judd's t3..t8, and t2' in place of Judd's t2 (see t2PrimeAdmixture).
void computeThreeBodyTables(std::vector<std::unique_ptr<ShellTables>>& shells);

// Conjugation (Judd 1966): the calculation programs take the three-body part of f^N, N > 7, from the tables of
// f^(14-N) multiplied by -1, which is right only for an operator odd under particle-hole conjugation. Judd's t3..t8
// are; t2 is not: t2(f^(14-N)) + t2(f^N) = X / (7 sqrt 2), X = c2 f2 + c4 f4 - c6 f6 (c2 = 75.11/14, c4 = 4.99/7,
// c6 = 5577.7/25/14, f_k the rmf tables that multiply F^k). t2' = t2 - (N-2) X / (70 sqrt 2) is odd (up to a
// constant on the diagonal), so the tables hold t2'; a parameter of Judd's t2 then acts through T2 t2' and the
// programs' shifts F^2 += c2 (N-2)/70/sqrt2 T2, F^4 += c4 (N-2)/70/sqrt2 T2, F^6 -= c6 (N-2)/70/sqrt2 T2.
// The parentage recursion <d|T|d'> = N/(N-3) sum c c <p|T|p'> carries t2' exactly as well: for the two-body X the
// three-body factor N/(N-3) maps (N-3) X(f^(N-1)) onto (N-2) X(f^N), so the admixture (N-2) X / (70 sqrt 2) follows.
// Returns (N-2) X / (70 sqrt 2) for the f_k values f2, f4, f6 of one matrix element of f^N.
double t2PrimeAdmixture(int N, double f2, double f4, double f6);
// Writes f<N>rmtic.val and f<N>meti.val for 3 <= N <= 11.
void writeThreeBodyFiles(const std::string& folder, int N, const ShellTables& sh, std::vector<std::string>& written);

}  // namespace rme
