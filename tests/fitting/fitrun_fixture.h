// fitrun_fixture.h - what the fit-run tests share: the window switches put back at the end of a
// test, one calculation of ruv/default.par on a run, and the fit's set-up loaded from it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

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

// The rows of `free` fitted ("1"), the other fittable rows fixed ("0").
inline void markFreeRows(const CalcRun& crun, CFfitModel& w, const std::vector<int>& free) {
    for (int p = 1; p <= crun.nPar; ++p) {
        const bool f = std::find(free.begin(), free.end(), p) != free.end();
        if (f) w.Grid1.setText(p, pgrid::Opt, "1");
        else if (w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) w.Grid1.setText(p, pgrid::Opt, "0");
    }
}

// The window set for a Run with the automatic update and no additional properties, the
// automatic level matching on or off, from fit step 1.
inline void armFit(CalcRun& crun, CFfitModel& w, bool automatch = false) {
    w.mnuoptionsautoupdate.checked = true;
    w.mnustoreaddproperties.checked = false;
    w.mnuoptionsautomatch.checked = automatch;
    w.mnuoptionsfitreportvalues.checked = false;
    w.cmdupdatesv.tag = "1";
    w.tag = "Edited";
    crun.fitStep = 1;
}

// The free rows other than row 1 (Eav) moved by -2.5 % and +2 % in turn (times `move`), the window set for a
// Run with the automatic update and no additional properties.
inline void moveFreeRowsAndArm(CalcRun& crun, CFfitModel& w, const DArray& truth, const std::vector<int>& free, double move) {
    int m = 0;
    for (int p : free) {
        if (p == 1) continue;
        const double v = truth(p) * (1.0 + move * ((m++ % 2) ? 0.02 : -0.025));
        w.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
    }
    armFit(crun, w);
}

// Observed in the energy table: the run's own lowest `nlev` doublets (row 1 at 0, error 1).
inline void observeLowestDoublets(const CalcRun& crun, CFfitModel& w, int nlev) {
    FitTable& g2 = w.Grid2;
    g2.setRows(nlev + 1);
    for (int L = 1; L <= nlev; ++L) {
        const double e = crun.levelrecords(2 * L - 1).energy - crun.levelrecords(1).energy;
        g2.setNumber(L, egrid::Obs, e, std::to_string(e));
        g2.setText(L, egrid::Error, "1");
        g2.setText(L, egrid::State, std::to_string(2 * L - 1));
    }
    g2.tag = "load";
}

}  // namespace fitruntest
