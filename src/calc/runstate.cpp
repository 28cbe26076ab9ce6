// runstate.cpp - the shared run switches are inline variables of runstate.h;
// this unit only keeps the header compiled on its own.
#include "calc/runstate.h"
