// runrequest.h - one calculation as it is asked for: the parameter file, the three outputs,
// the listing limits, the option words and the mode of the run.
#pragma once

#include <string>

#include "core/arrays.h"

struct RunRequest {
    std::string parfile;             // parameter file (.par); asked for when empty
    std::string evfile;              // state-vector output or "nul:"
    std::string engfile;             // energy output or "nul:"
    std::string genfile;             // general output or "nul:"; asked for when empty
    std::string minvalue = "0.002";  // smallest listed state-vector coefficient
    std::string nvectors = "0";      // lowest-energy eigenvectors to keep, "0" for all
    std::string runoptions;          // slash-words, e.g. "/cf/printhm/actualshell"
    double eshift = 0.0;             // shift of the ground-level energy

    // Run mode: 0 plain run (and the set-up run of a fit), 1 fit-matrix step, 2 eigenvector
    // update, 3.. further fit steps, 999 differential-evolution set-up, 9999 recalculation.
    Int16 fitStep = 0;
    // Run-type code. Units digit: 0 real crystal field, 1 complex crystal field, 5 free ion.
    // Tens digit: 0 plain calculation, 1 least squares, 2/3 differential evolution,
    // 5/6 the scaled least-squares step.
    Int16 icalctype = 0;
    // Accuracy of the property sums (the magnetic sums skip coefficients below a tenth of it).
    double propaccuracy = 1e-5;
    // Number of levels to keep and store (0: all); the run driver lists that many vectors.
    Int16 highestlevel = 0;
    // -1 while observed g-factors take part in the fit (a differential-evolution run without
    // them needs no magnetic sums at its fit steps).
    Int16 gfitflag = 0;
};

// A request for the mode the run `crun` is in (its fitStep, icalctype, propaccuracy) with the
// given files and listing limits: what the calculation programs were given one by one before.
struct CalcRun;
RunRequest requestFor(const CalcRun& crun, std::string parfile, std::string evfile, std::string engfile,
                      std::string genfile, std::string minvalue, std::string nvectors, std::string runoptions,
                      double eshift);

// The run takes on the mode of the request it is calculated for: its fitStep, icalctype and
// propaccuracy are the request's from now on.
void recordMode(const RunRequest& req, CalcRun& crun);
// The request takes on the mode the run is in (the reverse of recordMode).
void takeMode(const CalcRun& crun, RunRequest& req);
