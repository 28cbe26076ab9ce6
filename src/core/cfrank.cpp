// cfrank.cpp - the rank rule of the crystal-field operators.
#include "core/cfrank.h"

#include <cstdlib>

namespace core {

std::string cfRankProblem(long long k) {
    if (cfRank(k)) return {};
    return "Invalid CF operator Rank = " + std::to_string(k) + ": the rank must be 2, 4 or 6";
}

std::string cfComponentProblem(long long k, long long q) {
    if (std::llabs(q) <= k) return {};
    return "|q| = " + std::to_string(std::llabs(q)) + " is larger than k = " + std::to_string(k) + ": no such operator";
}

}  // namespace core
