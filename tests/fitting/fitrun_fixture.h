// fitrun_fixture.h - what the fit-run tests share: the window switches put back at the end of a
// test, one calculation of ruv/default.par on a run, and the fit's set-up loaded from it.
#pragma once

#include <string>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "fitting/fitwindow.h"

namespace fitruntest {

// One calculation of ruv/default.par on `crun` with the given code at the given fit step (both
// put back afterwards).
inline bool calcDefault(CalcRun& crun, Int16 code, Int16 step) {
    std::string p = "ruv/default.par", ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
    double shift = 0;
    const Int16 keepStep = crun.fitStep, keepType = crun.icalctype;
    crun.fitStep = step;
    crun.icalctype = code;
    const bool ok = realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
    crun.fitStep = keepStep;
    crun.icalctype = keepType;
    return ok;
}

// default.par calculated on `crun` and the fit's set-up (its crystal-field terms) in `fset` and the
// window model `w`, the run at the start of a fit; false when the calculation fails.
inline bool loadDefaultFit(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    crun.icalctype = 10;
    crun.fitStep = 0;
    if (!calcDefault(crun, 10, 0)) return false;
    fitting::designState(w);
    fitting::FitLoadContext ctx;
    fitting::loadDefaults(fset, crun, w, ctx);
    return true;
}

}  // namespace fitruntest
