// calc_shared.h - the calculation program's view of a run: the parameter set by parameter
// row, the shell, the operator matrices and the eigenvectors are members of CalcRun.
#pragma once

#include "states/calcrun.h"
