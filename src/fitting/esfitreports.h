// esfitreports.h - the electrostatic repulsion strength and the orthonormalised electrostatic
// parameters of the fitting window's current free-ion parameters, printed to the Log Book.
#pragma once

#include <string>
#include <vector>

#include "fitting/fittable.h"

namespace fitting {

// Binomial coefficient C(10, N - 2): the number of ways the repulsion splits f^N.
double esSplittingCount(int N);
// The value-with-uncertainty text of a parameter row: "Final_fit" and its "Error" in "(" ")".
std::string rowValueText(const FitTable& grid1, int row);

// "&Electrostatic repulsion strength": normalised E^1..E^3, their strength and the total
// splitting scaled by sqrt(C(10, N - 2) / nstates). `title` heads the report. Returns the
// lines printed (they go to the Log Book too).
std::vector<std::string> esStrengthFromGrid(const FitTable& grid1, const std::string& title, int N, int nstates);
// "&Orthonormalised electrostatic repulsion parameters" (with alpha, beta, gamma, T2, Eav).
std::vector<std::string> orthoEsFromGrid(const FitTable& grid1, const std::string& title, int N, int nstates,
                                         bool t2prime);

}  // namespace fitting
