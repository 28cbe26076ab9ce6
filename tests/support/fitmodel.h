// A fitting-window model with the designed headers of its three tables and nothing else, for
// tests and fuzz targets that fill the tables themselves.
#pragma once

#include "fitting/fitwindow.h"

namespace testmodels {

inline CFfitModel fitModelWithHeaders() {
    CFfitModel w;
    const char* eh[] = {"State Label", "Obs.Energy", "Error", "State#", "Calc.Energy ", "Label",
                        "J", "IR", "Deg", "E_Diff.", "Fit_Err"};
    for (int c = 0; c < egrid::Cols; ++c) w.Grid2.setText(0, c, eh[c]);
    const char* ph[] = {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"};
    for (int c = 0; c < pgrid::Cols; ++c) w.Grid1.setText(0, c, ph[c]);
    const char* gh[] = {"g-factor Label", "Obs.g", "Error", "State#", "Calc.g ", "Label", "J", "IR", "Deg", "g_Diff."};
    for (int c = 0; c < ggrid::Cols; ++c) w.gridg.setText(0, c, gh[c]);
    return w;
}

}  // namespace testmodels
