// cfconventions.h - conversions of crystal-field parameters between the Wybourne Bkq, Stevens
// Akq<r^k> and unit-tensor Bkq(U) conventions: Bkq = lambda(k,|q|) Akq, Bkq(U) = <3||C(k)||3> Bkq.
#pragma once

#include <string>

#include "core/texttable.h"

namespace input {

// <l||C(k)||l> for the f shell (l = 3): -1.366260 (k = 2), 1.128152 (4), -1.277381 (6);
// 0 for a k outside 0..6.
double unitOperatorFactor(int k);
// lambda(k, |q|) = c_k / gratio(k, |q|), c_2 = 2, c_4 = 8, c_6 = 16 (Wybourne per Stevens);
// 0 where gratio is 0 (|q| > k) and for ranks other than 2, 4, 6.
double stevensFactor(int k, int q);

// Rewrites the value columns (column 3 and, in complex mode, column 4) of rows 1.. of a
// crystal-field table. Correlation columns are never touched. Rows whose k has no factor
// (rank 0, a k outside 1..6) are left unchanged. Uncertainty pattern "##0.0#" to unit
// operators, "#0.0#" back; values "###0.0#".
void convertWybourneToUnit(TextTable& t, bool complexMode);
void convertUnitToWybourne(TextTable& t, bool complexMode);

// The Stevens conversions. Rows with k > 6 or |q| > k bring the warning "Incorrect values
// of kq in RUV!" (OK / Cancel): OK leaves that row unchanged and goes on, Cancel leaves the
// whole table unchanged and returns false. Rows of a rank other than 2, 4, 6 are left
// unchanged. In complex mode column 4 holds Im Bkq (Wybourne) or Skq<r^k> (Stevens):
// Im Bkq = -lambda Skq.
bool convertStevensToWybourne(TextTable& t, bool complexMode);
bool convertWybourneToStevens(TextTable& t, bool complexMode);

// Rows of any convention read as Wybourne values (for invariants).
// convention 0 Wybourne, 1 Stevens, 2 unit operators.
void toWybourneValue(int convention, int k, int q, double& re, double& im);

// value+error typed as "1234+5" becomes "1234(5)"; other texts come back unchanged.
// A "+" right after E or e belongs to the number: "1.2E+3" stays, "1.2E+3+4" becomes "1.2E+3(4)".
std::string convertparwerr(const std::string& text);

}  // namespace input
