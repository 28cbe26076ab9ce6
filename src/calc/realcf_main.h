// realcf_main.h - the real-Hamiltonian calculation program: free-ion plus real
// crystal-field energy levels of f^N (Wybourne B^k_q), one block per MJ residue class.
#pragma once

#include "states/calcrun.h"

#include <string>

// One run (or one fit step) of the real-Hamiltonian program. What it does is chosen by
// fitStep and icalctype (calc/runstate.h), set by the caller. The four paths may be
// written back when they were empty and the user was asked for them.
// Returns true when the run completed, false when it failed or was cancelled; the
// failure has then been reported (message box / Log Book) and all files are closed.
bool realCFmain(CalcRun& crun, std::string& parPath, std::string& evPath, std::string& engPath,
                std::string& genPath, std::string& minCoefText, std::string& nVectorsText,
                std::string& runoptions, double& groundShift);

// Program major version shown in the banner.
inline constexpr int kRealCFMajorVersion = 1;
