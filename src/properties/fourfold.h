// fourfold.h - the Zeeman matrices of a fourfold level: the moment along x, y and z between the
// four states that start at a given state, scaled by -2, 2 and -2 (g-value units), with their
// sums of squares and eigenvalues, and their Log Book report.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "states/calcrun.h"
#include "core/arrays.h"

namespace props {

struct FourfoldZeeman {
    DMatrix X, Y, Z;                       // 4 x 4; Y keeps its strict lower triangle only
    double SX = 0, SY = 0, SZ = 0;         // sums of squares (all sixteen values)
    std::array<double, 4> ex{}, ey{}, ez{};  // eigenvalues, ascending
};

// The matrices of states n..n+3 of the state list (they must exist).
FourfoldZeeman fourfoldZeeman(CalcRun& crun, int n);
// True when the double click on state n analyses it: its crystal quantum number starts with "1",
// the level is fourfold, and n is the level's first state with three states following it.
bool fourfoldQualifies(const CalcRun& crun, int n);
// The Log Book lines (title, then per direction the sum line, the matrix rows and the eigenvalues).
std::vector<std::string> fourfoldReport(const CalcRun& crun, int n, const FourfoldZeeman& z);

}  // namespace props
