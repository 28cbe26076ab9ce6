// fitshared.cpp - the shared fitting state lives in inline variables of fitshared.h;
// this unit keeps the header compiled on its own.
#include "fitting/fitshared.h"
