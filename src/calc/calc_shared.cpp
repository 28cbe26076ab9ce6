// calc_shared.cpp - the shared state of the calculation program lives in inline
// variables of calc_shared.h; this unit keeps the header compiled on its own.
#include "calc/calc_shared.h"
