// irreplabels.cpp - representation labels in the chosen notation.
#include "fitting/irreplabels.h"

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "fitting/fitcontrol.h"
#include "input/model/ptgroups.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"

namespace fitting {

namespace {

std::string replaceAll(std::string s, char from, char to) {
    for (char& c : s)
        if (c == from) c = to;
    return s;
}

}  // namespace

// Free-ion runs leave at once. Otherwise the point group's current labels are refilled first,
// because the states below take their labels from them, and the table cells last, because they
// copy the states.
void updateirreps(CalcRun& crun, CFfitModel& w) {
    if (crun.icalctype % 10 == 5) return;
    input::ptGroupRecord& pg = crun.inputs.curPtGroup;
    const bool even = crun.nelectrons % 2 == 0;
    const int notation = pg.irnotation;
    if (notation >= 0 && notation <= 4) {
        const int n = even ? pg.nIrreps1 : pg.nIrreps2;
        for (int i = 1; i <= n && i <= 12; ++i) {
            if (even) pg.irrepLabels1[i] = pg.irrepNames1[notation][i];
            else pg.irrepLabels2[i] = pg.irrepNames2[notation][i];
        }
    }
    const bool oddParity = (static_cast<long>(crun.shellL) * crun.nelectrons) % 2 != 0;
    {
        Array1<levelRecord>& recs = crun.levelrecords.write();
        for (long s = 1; s <= crun.nstates() && s <= recs.ubound(); ++s) {
            levelRecord& st = recs(s);
            // Notation 0 matches neither branch, so the states keep the labels they had.
            if (notation == 4) {
                std::string lab = st.mu;
                // With an odd count and no parity in the group every minus is dropped; otherwise
                // only leading signs go, so "-3/2" becomes "3/2".
                if (!even && pg.iparity == 0) {
                    std::string t;
                    for (char c : lab)
                        if (c != '-') t += c;
                    lab = t;
                }
                if (!lab.empty() && lab[0] == '-') lab.erase(0, 1);
                if (!lab.empty() && lab[0] == '+') lab.erase(0, 1);
                st.irrep = input::fixed4(vb::RTrim(lab));
            } else if (notation >= 1 && notation <= 3) {
                // A state whose index is outside 1 to 12 keeps its former label, as there is no
                // name to look up.
                if (st.iirrep >= 1 && st.iirrep <= 12) {
                    std::string lab = even ? pg.irrepLabels1[st.iirrep] : pg.irrepLabels2[st.iirrep];
                    // The shell's parity is odd when l times the electron count is odd: l = 3 with
                    // 3 electrons gives 9, so "G6+" becomes "G6-" and "T2g" becomes "T2u".
                    if (oddParity && pg.iparity != 0) lab = replaceAll(replaceAll(lab, 'g', 'u'), '+', '-');
                    st.irrep = input::fixed4(lab);
                }
            }
        }
    }
    for (int r = 1; r < w.Grid2.rows(); ++r) {
        const std::string t = w.Grid2.text(r, egrid::State);
        // Rows without an acceptable state keep their IR text.
        if (!checkstate(crun, t)) continue;
        long n = vb::CInt(vb::Val(t));
        if (n >= 1 && n <= crun.nstates() && n <= crun.levelrecords.ubound()) w.Grid2.setText(r, egrid::IR, crun.levelrecords(n).irrep);
    }
    w.Grid2.touch();
}

void mnuIRnotation_Click(CalcRun& crun, CFfitModel& w, int notation) {
    // Set before relabelling, since updateirreps reads the notation from the point group.
    crun.inputs.curPtGroup.irnotation = static_cast<Int16>(notation);
    updateirreps(crun, w);
    w.mnuIRmuliken.checked = notation == 1;
    w.mnuIRkoster.checked = notation == 2;
    w.mnuIRuser.checked = notation == 3;
    w.mnuIRcqn.checked = notation == 4;
}

}  // namespace fitting
