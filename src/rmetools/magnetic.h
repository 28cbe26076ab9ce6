// magnetic.h - the magnetic operators of Judd, Crosswhite & Crosswhite (1968): spin-spin m0 m2 m4 (rank (2 2)),
// spin-other-orbit m0 m2 m4 and electrostatically correlated spin-orbit p2 p4 p6 (rank (1 1)), as two-electron
// double tensors in f^2, carried to f^N by the fractional-parentage recursion of a two-body double tensor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/arrays.h"

namespace rme {

struct ShellTables;
struct Configuration;
struct TwoBodyPart;

// The operators as sums of two-electron double tensors (see magnetic.cpp): spin-spin m_k (k = 0, 2, 4),
// spin-other-orbit m_k (k = 0, 2, 4), correlated spin-orbit p_k (k = 0, 2, 4, 6).
std::vector<TwoBodyPart> spinSpinParts(int k);
std::vector<TwoBodyPart> spinOtherOrbitParts(int k);
std::vector<TwoBodyPart> correlatedSpinOrbitParts(int k);

// Fills SS[] and SOO[] of shells 2..12.
void computeMagneticTables(std::vector<std::unique_ptr<ShellTables>>& shells);
// Writes f<N>mess.val and f<N>mesooci.val for 2 <= N <= 12.
void writeMagneticFiles(const std::string& folder, int N, const ShellTables& sh, std::vector<std::string>& written);

}  // namespace rme
