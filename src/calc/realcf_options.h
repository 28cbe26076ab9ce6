// realcf_options.h - the option line of a parameter file: energy unit, conjugate
// configuration, cubic field, spin-spin switches, point group, LS truncation, correlation field.
#pragma once

#include "states/calcrun.h"
#include "calc/realcf_context.h"

// Interprets run.optionline (exact, case-sensitive word tests), echoing to file number 4.
// With "/ccf" takes the correlation-crystal-field tag line the reader kept (run.ccfTagLine).
void applyOptionLine(CalcRun& crun, RealCFRun& run);

// Argument of a word with a number ("/ptgp= 5"): word 2 of the text from the word on,
// rounded to a 16-bit integer; throws ComputationAborted when there is none, and refuses the
// file `parFile` (naming the option line `line`) when it is not one number.
int optionArgument(const std::string& optionline, const std::string& word, const std::string& parFile, int line);

// The shift of zeta between the conjugate tables (N > 2l + 1, whose magnetic operators have no
// one-body part) and the exact operator of f^N: levels(zeta) of the conjugate path equal the
// levels of "/actualshell" with zeta + dz (M0, M2, M4, P2, P4, P6 of the parameter set).
double conjugateZetaShift(double m0, double m2, double m4, double p2, double p4, double p6);
