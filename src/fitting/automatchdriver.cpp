// automatchdriver.cpp - matching procedures on the fitting window's model.
#include "fitting/automatchdriver.h"

#include <cmath>

#include "calc/calc_shared.h"
#include "calc/runstate.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitshared.h"
#include "fitting/fittableview.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace fitting {

MatchOptions matchOptionsOf(const CFfitModel& w) {
    MatchOptions o;
    o.checkSL = w.mnucheckLSlabels.checked;
    o.checkJ = w.mnucheckJlabels.checked;
    o.checkIR = w.mnucheckir.checked;
    o.weightSL = weightSL;
    o.weightJ = weightJ;
    o.weightIR = weightIR;
    o.brokenSequence = w.optionsbrokenseq.checked;
    o.refRms = w.optionsrefrmsdev.tagValue();
    o.freeIon = icalctype % 10 == 5;
    o.nelectrons = nelectrons;
    o.highestlevel = highestlevel;
    int r = nPar + 2;
    o.rmsText = r < w.Grid1.rows() ? w.Grid1.text(r, pgrid::Final) : std::string();
    o.fillUnobserved = w.Cmdauto.tagInt() != 0;
    o.eav = parvalues.ubound() >= 1 ? parvalues(1) : 0.0;
    return o;
}

namespace {

void publish(const MatchOutcome& out, const LevelMatcher& m) {
    nobsrows = static_cast<Int16>(out.nobsrows);
    obsstate.redim(0, out.nobsrows);
    if (obsenergy.ubound() < out.nobsrows) redimObservedEnergies(out.nobsrows);
    for (int k = 1; k <= out.nobsrows; ++k) {
        obsstate(k) = out.obsstate(k);
        obsenergy(k) = out.obsenergy(k);
    }
    eref = m.eref();
    ncfterms = ncfpar;
    for (long j = 1; j <= levelrecords.ubound() && j <= nstates; ++j) levelrecords(j).ifree = levelrecords(j).ivector;
}

}  // namespace

float checkenergies(CFfitModel& w, LevelMatcher& m) {
    std::string saved = w.Grid1.tag;
    w.Grid1.tag.clear();
    updateenergiesNow(w);
    FitTableView view(w.Grid2);
    float r = m.checkenergies(view, w.optionsignoredeg.checked);
    eref = m.eref();
    if (icalctype % 10 == 5) nstatesused = nstates = nJmultiplets;
    w.Grid1.tag = saved;
    return r;
}

MatchOutcome automatch(CFfitModel& w, LevelMatcher& m) {
    FitTableView view(w.Grid2);
    MatchOutcome out = m.automatch(view);
    publish(out, m);
    w.Grid2.touch();
    return out;
}

MatchOutcome nearlymatch(CFfitModel& w, LevelMatcher& m) {
    FitTableView view(w.Grid2);
    MatchOutcome out = m.nearlymatch(view);
    publish(out, m);
    w.Grid2.touch();
    return out;
}

AutoMatchReport autoMatchLevels(CFfitModel& w) {
    AutoMatchReport rep;
    updateenergiesNow(w);
    LevelMatcher m = LevelMatcher::fromCalculatedStates(matchOptionsOf(w));
    float q = static_cast<float>(w.optionsnearlymatchpercent.tagValue() / 100.0);
    float r = checkenergies(w, m);
    rep.before = r;
    MatchOutcome out;
    if (std::fabs(r) <= q) {
        rep.fullMatching = true;
        m.setOptions(matchOptionsOf(w));
        out = automatch(w, m);
        r = checkenergies(w, m);
        if (q > std::fabs(r)) {
            m.setOptions(matchOptionsOf(w));
            out = automatch(w, m);
            r = checkenergies(w, m);
        }
    }
    w.Cmdauto.tag = "1";
    if (rep.fullMatching) r = checkenergies(w, m);
    m.setOptions(matchOptionsOf(w));
    out = nearlymatch(w, m);
    r = checkenergies(w, m);
    if (r < 0) {
        m.setOptions(matchOptionsOf(w));
        out = nearlymatch(w, m);
    }
    std::string saved = w.Grid1.tag;
    w.Grid1.tag.clear();
    updateenergiesNow(w);
    w.Grid1.tag = saved;
    rep.after = r;
    rep.unassigned = out.unassigned;
    if (out.unassigned > 0) {
        rep.message = std::to_string(out.unassigned) +
                      (out.unassigned == 1 ? " observed level has" : " observed levels have") +
                      " no free calculated state left and stay unassigned.";
        platform::msgBox(rep.message, platform::Buttons::OK, platform::Icon::Exclamation, "AutoMatch");
    }
    return rep;
}

}  // namespace fitting
