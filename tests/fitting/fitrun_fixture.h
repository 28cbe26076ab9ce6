// fitrun_fixture.h - what the fit-run tests share: the fit state put back to its defaults at
// the end of a test, and one calculation of ruv/default.par.
#pragma once

#include <string>

#include "calc/calc_shared.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "fitting/fitshared.h"

namespace fitruntest {

struct Restore {
    ~Restore() {
        fitStep = 0;
        icalctype = 0;
        highestlevel = 0;
        maxdifflevels = 364;
        errormethod = 1;
        gfitflag = 0;
        nfitpar = nfixedpar = nobsrows = 0;
        fitWindowLoaded = 0;
        propaccuracy = 1e-5;
        gridEventsOn = -1;
        gfitweight = 1.0;
    }
};

// One calculation of ruv/default.par with the given code at the given fit step (both put back
// afterwards).
inline bool calcDefault(Int16 code, Int16 step) {
    std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    const Int16 keepStep = fitStep, keepType = icalctype;
    fitStep = step;
    icalctype = code;
    const bool ok = realCFmain(p, ev, eng, gen, mc, nv, opt, shift);
    fitStep = keepStep;
    icalctype = keepType;
    return ok;
}

}  // namespace fitruntest
