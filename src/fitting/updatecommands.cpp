// updatecommands.cpp - "Update Energies" and the least-squares submenu.
#include "fitting/updatecommands.h"

#include <cmath>

#include "fitting/energyrefresh.h"
#include "fitting/fitcontrol.h"
#include "fitting/grefresh.h"
#include "input/model/inputshared.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"

namespace fitting {

// Refreshes the energies, decides from the first data row whether Eav must be fitted, and
// refreshes the g-factors last. Returning false from the lambda, after either energy refresh,
// reports the failed recalculation to refreshingCommand.
void updateenergies_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    w.updateenergies.tag = w.tag == "Edited" ? "0" : "1";
    // A recalculation that fails leaves the run and the tables as they were.
    refreshingCommand(fset, crun, w, "Update of energies", [&] {
        if (updateenergiesNow(fset, crun, w).recalculationFailed) return false;
        // Starts as true, so a table without a data row, or a first row whose state number is out
        // of range, leads to the fit. With a unit factor of 1, levels at 350 and 100 differ by 250
        // and are far.
        bool far = true;
        if (w.Grid2.rows() > 1) {
            double x = w.Grid2.leadingNumber(1, egrid::Obs);
            double kv = w.Grid2.textValue(1, egrid::State);
            if (kv >= 1 && kv <= crun.nstates() && kv <= crun.levelrecords.ubound()) {
                long k = vb::CInt(kv);
                far = std::fabs(crun.levelrecords(k).energy - x) > 200 * crun.energyUnitFactor();
            }
        }
        if (far) {
            fitEav(fset, crun, w);
            if (updateenergiesNow(fset, crun, w).recalculationFailed) return false;
        }
        if (w.mnuoptionshowgfit.checked) updategfactorsNow(fset, crun, w);
        return true;
    });
    w.updateenergies.tag = "0";
}

void mnuL2method_Click(CFfitModel& w) { w.mnuL2method.enabled = !w.mnuoptionshowgfit.checked; }

}  // namespace fitting
