// realcf_main.h - the real-Hamiltonian calculation program: free-ion plus real
// crystal-field energy levels of f^N (Wybourne B^k_q), one block per MJ residue class.
#pragma once

#include <string>

#include "calc/runrequest.h"
#include "states/calcrun.h"

// One run (or one fit step) of the real-Hamiltonian program into `crun`. What it does is
// chosen by the request's fitStep and icalctype, which the run records as its own. The
// names of the files it read and wrote (asked for when the request left them empty) are
// left in crun.files.
// Returns true when the run completed, false when it failed or was cancelled; the
// failure has then been reported (message box / Log Book) and all files are closed.
bool realCFmain(const RunRequest& req, CalcRun& crun);

// Program major version shown in the banner.
inline constexpr int kRealCFMajorVersion = 1;
