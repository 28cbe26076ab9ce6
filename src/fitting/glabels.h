// glabels.h - the calculated g value that a g-factor row's state label names ("3z": state 3,
// component z) and the observed-minus-calculated differences every g consumer shares.
#pragma once

#include <string>

#include "states/calcrun.h"
#include "platform/vbtext.h"

namespace fitting {

// g value of the state and axis the label names; 0 when it names none: no axis letter after
// the first character, a state number that does not read as a whole number, a state outside
// 1 to nstates, or a state that is not part of a degenerate level. The last state counts like
// any other: the g calculation gives it the values of its partner in the level.
double gValueOfLabel(const CalcRun& crun, const std::string& label);

// The state part of a label without its trailing blanks: the text before the first of the
// letters x, y, z (either case), or the whole label when it holds none ("5x" -> "5").
std::string gStatePart(const std::string& label);

// Observed minus calculated; a negative `sign` (the row's error) compares magnitudes.
// Texts are read by their leading number.
double obsMinusCalc(const vb::NumText& observed, const vb::NumText& calculated, const vb::NumText& sign);
// The same for the weighted fit, whose weights divide by it: an exact zero becomes
// |observed| / 1000 (0 only when the observation is 0).
double obsMinusCalcW(const vb::NumText& observed, const vb::NumText& calculated, const vb::NumText& sign);

}  // namespace fitting
