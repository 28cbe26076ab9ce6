// cubicapprox.h - the cubic crystal field closest to a set: same rank-4 and rank-6 rotational
// invariants s_k^2 = sum_q |Bkq|^2/(2k+1), main axis along C3 [111] or C4 [001].
#pragma once

#include <string>

#include "core/texttable.h"

namespace input {

// The squared invariants that the input window's CalculateInvariantSk computes.
struct Invariants {
    double sk2[7] = {0, 0, 0, 0, 0, 0, 0};  // s_k^2 (Wybourne normalisation)
    double skerr[7] = {0, 0, 0, 0, 0, 0, 0};  // uncertainty of s_k
};

struct CubicSet {
    bool alongC3 = false;
    double B40 = 0, B4p = 0, B60 = 0, B6p1 = 0, B6p2 = 0;   // B4p: B43 or B44; B6p1: B63 or B64; B6p2: B66 (C3)
    double dB40 = 0, dB4p = 0, dB60 = 0, dB6p1 = 0, dB6p2 = 0;
};

// The cubic set from the invariants and the signs of B40 and B60 (each -1, 0 or +1).
CubicSet cubicSetFromInvariants(const Invariants& inv, double sign4, double sign6, bool alongC3);
// The signs: the sign of the value of the last row with q = 0 of rank 4 (rank 6); +1 when none.
void cubicSigns(const TextTable& t, double& sign4, double& sign6);
// The Log Book report: heading and one line per parameter, joined by carriage returns.
std::string cubicReport(const CubicSet& s);
// The two adopted cells "B40(err)" and "B60(err)".
std::string cubicAdoptedText(double value, double err);

}  // namespace input
