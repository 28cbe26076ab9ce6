// cfrank.h - the ranks of the crystal-field operators of an f shell, judged wherever a rank and
// a component enter (a file's line, a typed or pasted cell, a save, a run, the invariants), in
// one text.
#pragma once

#include <string>

namespace core {

// True for a rank the crystal field of an f shell holds: k = 2, 4 or 6.
constexpr bool cfRank(long long k) { return k == 2 || k == 4 || k == 6; }

// "" for k = 2, 4 or 6; otherwise "Invalid CF operator Rank = 1: the rank must be 2, 4 or 6".
std::string cfRankProblem(long long k);

// "" when |q| <= k; otherwise "|q| = 5 is larger than k = 4: no such operator".
std::string cfComponentProblem(long long k, long long q);

}  // namespace core
