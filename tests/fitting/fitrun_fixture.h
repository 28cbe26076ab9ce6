// fitrun_fixture.h - what the fit-run tests share: the fit state put back to its defaults at
// the end of a test, one calculation of ruv/default.par, and the fit's set-up loaded from it.
#pragma once

#include <string>

#include "calc/calc_shared.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "fitting/fitwindow.h"
#include "fitting/session.h"

namespace fitruntest {

struct Restore {
    ~Restore() {
        calcRun().fitStep = 0;
        calcRun().icalctype = 0;
        fitSet().highestlevel = 0;
        fitSet().maxdifflevels = 364;
        fitSet().errormethod = 1;
        fitSet().gfitflag = 0;
        fitSet().nfitpar = fitSet().nfixedpar = fitSet().nobsrows = 0;
        calcRun().propaccuracy = 1e-5;
        fitSet().gfitweight = 1.0;
    }
};

// One calculation of ruv/default.par with the given code at the given fit step (both put back
// afterwards).
inline bool calcDefault(Int16 code, Int16 step) {
    std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    const Int16 keepStep = calcRun().fitStep, keepType = calcRun().icalctype;
    calcRun().fitStep = step;
    calcRun().icalctype = code;
    const bool ok = realCFmain(requestFor(calcRun(), p, ev, eng, gen, mc, nv, opt, shift), calcRun());
    calcRun().fitStep = keepStep;
    calcRun().icalctype = keepType;
    return ok;
}

// default.par calculated and the fit's set-up (its crystal-field terms) in the window model `w`,
// the run at the start of a fit; false when the calculation fails.
inline bool loadDefaultFit(CFfitModel& w) {
    calcRun().icalctype = 10;
    calcRun().fitStep = 0;
    if (!calcDefault(10, 0)) return false;
    fitting::designState(w);
    fitting::FitLoadContext ctx;
    fitting::loadDefaults(fitSet(), calcRun(), w, ctx);
    return true;
}

}  // namespace fitruntest
