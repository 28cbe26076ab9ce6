// runrequest.cpp - requests in the mode of a run, and the run taking on a request's mode.
#include "calc/runrequest.h"

#include <utility>

#include "states/calcrun.h"
#include "states/runmode.h"

// Carries the mode of a run (fitStep, icalctype, propaccuracy) between a CalcRun and a RunRequest,
// in both directions. A new request takes its mode from the run and leaves highestlevel and
// gfitflag at their defaults, so a caller that needs other values sets them afterwards.
RunRequest requestFor(const CalcRun& crun, std::string parfile, std::string evfile, std::string engfile,
                      std::string genfile, std::string minvalue, std::string nvectors, std::string runoptions,
                      double eshift) {
    RunRequest r;
    r.parfile = std::move(parfile);
    r.evfile = std::move(evfile);
    r.engfile = std::move(engfile);
    r.genfile = std::move(genfile);
    r.minvalue = std::move(minvalue);
    r.nvectors = std::move(nvectors);
    r.runoptions = std::move(runoptions);
    r.eshift = eshift;
    takeMode(crun, r);
    return r;
}

void takeMode(const CalcRun& crun, RunRequest& req) {
    req.fitStep = crun.fitStep;
    req.icalctype = crun.icalctype;
    req.propaccuracy = crun.inputs.propaccuracy;
}

// The two mode codes enter the run together through runmode::enter while propaccuracy is assigned
// directly; a field added here needs its counterpart in takeMode.
void recordMode(const RunRequest& req, CalcRun& crun) {
    runmode::enter(crun, RunMode{req.fitStep, req.icalctype});
    crun.inputs.propaccuracy = req.propaccuracy;
}
