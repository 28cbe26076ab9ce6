// automatchdriver.cpp - matching procedures on the fitting window's model.
#include "fitting/automatchdriver.h"

#include <algorithm>
#include <cmath>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitset.h"
#include "fitting/fittableview.h"
#include "fitting/levelstats.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"

namespace fitting {

MatchOptions matchOptionsOf(FitSet& fset, const CalcRun& crun, const CFfitModel& w) {
    MatchOptions o;
    o.checkSL = w.mnucheckLSlabels.checked;
    o.checkJ = w.mnucheckJlabels.checked;
    o.checkIR = w.mnucheckir.checked;
    o.weightSL = fset.weightSL;
    o.weightJ = fset.weightJ;
    o.weightIR = fset.weightIR;
    o.brokenSequence = w.optionsbrokenseq.checked;
    o.refRms = w.optionsrefrmsdev.tagValue();
    o.freeIon = crun.icalctype % 10 == 5;
    o.nelectrons = crun.nelectrons;
    o.highestlevel = fset.highestlevel;
    int r = crun.nPar + 2;
    o.rmsText = r < w.Grid1.rows() ? w.Grid1.text(r, pgrid::Final) : std::string();
    o.fillUnobserved = w.Cmdauto.tagInt() != 0;
    o.eav = crun.parvalues.ubound() >= 1 ? crun.parvalues(1) : 0.0;
    return o;
}

namespace {

void publish(FitSet& fset, CalcRun& crun, const MatchOutcome& out, const LevelMatcher& m) {
    fset.nobsrows = static_cast<Int16>(out.nobsrows);
    fset.obsstate.redim(0, out.nobsrows);
    if (fset.obsenergy.ubound() < out.nobsrows) fset.redimObservedEnergies(out.nobsrows);
    for (int k = 1; k <= out.nobsrows; ++k) {
        fset.obsstate(k) = out.obsstate(k);
        fset.obsenergy(k) = out.obsenergy(k);
    }
    crun.eref = m.eref();
    crun.ncfterms = fset.ncfpar;
    Array1<levelRecord>& recs = crun.levelrecords.write();
    for (long j = 1; j <= recs.ubound() && j <= crun.nstates(); ++j) recs(j).ifree = recs(j).ivector;
}

}  // namespace

float checkenergies(FitSet& fset, CalcRun& crun, CFfitModel& w, LevelMatcher& m, RefreshRule rule) {
    std::string saved = w.Grid1.tag;
    w.Grid1.tag.clear();
    updateenergiesNow(fset, crun, w, rule);
    FitTableView table(w.Grid2);
    EnergyOrderView view(table);
    float r = m.checkenergies(view, w.optionsignoredeg.checked);
    crun.eref = m.eref();
    if (crun.icalctype % 10 == 5) crun.nstatesused = crun.nbasis = crun.nJmultiplets;
    w.Grid1.tag = saved;
    return r;
}

// The matchings see the observed rows in order of energy whatever the table's order; what
// they publish is in the table's order, as the refresh and the fit read the rows.
MatchOutcome automatch(FitSet& fset, CalcRun& crun, CFfitModel& w, LevelMatcher& m) {
    FitTableView table(w.Grid2, true);
    EnergyOrderView view(table);
    MatchOutcome out = view.inTableOrder(m.automatch(view));
    publish(fset, crun, out, m);
    w.Grid2.touch();
    return out;
}

MatchOutcome nearlymatch(FitSet& fset, CalcRun& crun, CFfitModel& w, LevelMatcher& m) {
    FitTableView table(w.Grid2, true);
    EnergyOrderView view(table);
    MatchOutcome out = view.inTableOrder(m.nearlymatch(view));
    publish(fset, crun, out, m);
    w.Grid2.touch();
    return out;
}

namespace {

std::vector<std::string> stateColumn(const CFfitModel& w) {
    std::vector<std::string> v;
    for (int r = 1; r < w.Grid2.rows(); ++r) v.push_back(w.Grid2.text(r, egrid::State));
    return v;
}

AssignmentCost costOf(CalcRun& crun, CFfitModel& w, const MatchOptions& o) {
    LevelMatcher m = LevelMatcher::fromCalculatedStates(crun, o);
    FitTableView table(w.Grid2);
    return m.assignmentCost(table);
}

// The cost and RMS deviation of an assignment as the Log Book states them; the RMS deviation of
// an assignment that leaves observed rows without a state is not one of all the rows.
std::string costText(const AssignmentCost& c, double rms) {
    if (c.assigned == 0) return "no observed row with a state";
    std::string t = "cost " + vb::CStr(std::round(c.cost * 100) / 100);
    if (c.unassigned > 0) return t + ", " + std::to_string(c.unassigned) + " observed rows without a state";
    return t + ", RMS Dev. " + deviationText(rms);
}

}  // namespace

namespace {

// The held rows back at their State# and the rows that took one of those states emptied, then
// the rows without a state matched from the states left; true when a held row had moved.
bool putTheHeldRowsBack(FitSet& fset, CalcRun& crun, CFfitModel& w, LevelMatcher& m, const StateColumnKept& found,
                        const std::vector<char>& held, MatchOutcome& out) {
    FitTable& g = w.Grid2;
    std::vector<std::string> heldStates;
    for (std::size_t i = 0; i < held.size() && i < found.size(); ++i)
        if (held[i]) heldStates.push_back(vb::Trim(found.texts[i]));
    bool changed = false;
    for (int r = 1; r < g.rows(); ++r) {
        const std::size_t i = static_cast<std::size_t>(r - 1);
        const bool isHeld = i < held.size() && held[i] && i < found.size();
        if (isHeld) {
            // A held row holds the State# the user gave.
            if (g.text(r, egrid::State) != found.texts[i] || g.matched(r, egrid::State)) {
                g.setText(r, egrid::State, found.texts[i]);
                changed = true;
            }
        } else if (std::find(heldStates.begin(), heldStates.end(), vb::Trim(g.text(r, egrid::State))) != heldStates.end()) {
            g.setMatchedText(r, egrid::State, "");
            changed = true;
        }
    }
    if (!changed) return false;
    g.touch();
    checkenergies(fset, crun, w, m);
    MatchOptions hold = matchOptionsOf(fset, crun, w);
    hold.holdAssigned = true;
    m.setOptions(hold);
    out = nearlymatch(fset, crun, w, m);
    return true;
}

}  // namespace

namespace {

// What one matching sequence left: the matcher with its states, the outcome it published and
// the assignment checks before and after.
struct MatchingSequence {
    LevelMatcher m;
    MatchOutcome out;
    float before = 0, after = 0;
    bool fullMatching = false;
};

// The sequence of AutoMatch on the table as it stands: check, full matching when too few rows
// are well matched, nearly match, and the held rows put back.
MatchingSequence matchingSequence(FitSet& fset, CalcRun& crun, CFfitModel& w, const StateColumnKept& foundKept,
                                  const std::vector<char>& held) {
    MatchingSequence s{LevelMatcher::fromCalculatedStates(crun, matchOptionsOf(fset, crun, w)), {}, 0, 0, false};
    LevelMatcher& m = s.m;
    MatchOutcome& out = s.out;
    float q = static_cast<float>(w.optionsnearlymatchpercent.tagValue() / 100.0);
    float r = checkenergies(fset, crun, w, m);
    s.before = r;
    if (std::fabs(r) <= q) {
        s.fullMatching = true;
        m.setOptions(matchOptionsOf(fset, crun, w));
        out = automatch(fset, crun, w, m);
        r = checkenergies(fset, crun, w, m);
        // The second full matching starts from the first one's assignment, with the RMS deviation
        // it gives as the matching unit. Whether it runs is judged as for the same rows without
        // labels: a label that agrees with the first matching's state spares no row of it, as a
        // label tells the term and J of a row, not which state of them the row is. (No row
        // without a label passes while the term or the J check is on.)
        const bool unlabelledWouldFail = w.mnucheckLSlabels.checked || w.mnucheckJlabels.checked;
        if (q > std::fabs(r) || unlabelledWouldFail) {
            m.setOptions(matchOptionsOf(fset, crun, w));
            out = automatch(fset, crun, w, m);
            r = checkenergies(fset, crun, w, m);
        }
    }
    // After a full matching the table stands as its last check left it: no second check.
    w.Cmdauto.tag = "1";
    m.setOptions(matchOptionsOf(fset, crun, w));
    out = nearlymatch(fset, crun, w, m);
    r = checkenergies(fset, crun, w, m);
    if (r < 0) {
        m.setOptions(matchOptionsOf(fset, crun, w));
        out = nearlymatch(fset, crun, w, m);
    }
    if (!held.empty()) putTheHeldRowsBack(fset, crun, w, m, foundKept, held, out);
    s.after = r;
    return s;
}

// How much larger the RMS deviation of the labelled matching may be than that of the matching
// without labels at the same values: the labels decide between rows whose levels lie within the
// noise of each other, not against the energies of the whole table.
constexpr double kLabelsRmsAllowance = 1.05;

// Observed rows whose label can tell the matching something: a label check is ticked and the
// label is neither empty nor uncertain.
bool labelsTell(const CFfitModel& w) {
    if (!(w.mnucheckLSlabels.checked || w.mnucheckJlabels.checked || w.mnucheckir.checked)) return false;
    for (int r = 1; r < w.Grid2.rows(); ++r)
        if (w.Grid2.number(r, egrid::Obs) && !tokeniseLabel(w.Grid2.text(r, egrid::Label)).weak) return true;
    return false;
}

// The RMS deviation of the table's assignment at the values in memory.
RefreshReport refreshedAsItStands(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    const std::string saved = w.Grid1.tag;
    w.Grid1.tag.clear();
    RefreshReport r = updateenergiesNow(fset, crun, w);
    w.Grid1.tag = saved;
    return r;
}

}  // namespace

AutoMatchReport autoMatchLevels(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::vector<char>& held) {
    AutoMatchReport rep;
    const RefreshReport foundRefresh = updateenergiesNow(fset, crun, w);
    // The assignment found, its cost and RMS deviation: the matching must not leave a worse one.
    const std::vector<std::string> found = stateColumn(w);
    const StateColumnKept foundKept = StateColumnKept::of(w.Grid2, egrid::State);
    MatchOptions judge = matchOptionsOf(fset, crun, w);
    AssignmentCost foundCost = costOf(crun, w, judge);
    rep.foundCost = foundCost.cost;
    rep.foundRms = foundRefresh.stats.rms;
    const std::string autoTag = w.Cmdauto.tag;
    MatchingSequence seq = matchingSequence(fset, crun, w, foundKept, held);
    // Where the table holds State# the user gave that the matching may move, the road judges the
    // matching by the fits of both assignments. Where it holds none (or only rows held), the
    // labelled matching is judged here against the same matching without the labels.
    bool userGiven = false;
    for (std::size_t i = 0; i < foundKept.size(); ++i)
        if (!foundKept.matched[i] && !unassignedStateText(foundKept.texts[i]) && !(i < held.size() && held[i])) userGiven = true;
    std::string labelsNote;
    if (!userGiven && labelsTell(w)) {
        // Labels only add information: the same sequence runs on the table with its labels
        // emptied, and the labelled matching stands unless it leaves more rows without a state
        // or a clearly larger RMS deviation at these values than the matching without them.
        const RefreshReport labelled = refreshedAsItStands(fset, crun, w);
        const StateColumnKept withLabels = StateColumnKept::of(w.Grid2, egrid::State);
        std::vector<std::string> labels;
        for (int r = 1; r < w.Grid2.rows(); ++r) {
            labels.push_back(w.Grid2.text(r, egrid::Label));
            w.Grid2.setText(r, egrid::Label, "");
        }
        foundKept.putInto(w.Grid2, egrid::State);
        w.Cmdauto.tag = autoTag;
        w.Grid2.touch();
        // Without the labels the assignment found is judged by the energies alone too.
        MatchOptions plainJudge = judge;
        plainJudge.checkSL = plainJudge.checkJ = plainJudge.checkIR = false;
        const AssignmentCost foundPlain = costOf(crun, w, plainJudge);
        MatchingSequence plain = matchingSequence(fset, crun, w, foundKept, held);
        const RefreshReport unlabelled = refreshedAsItStands(fset, crun, w);
        for (int r = 1; r < w.Grid2.rows(); ++r) w.Grid2.setText(r, egrid::Label, labels[static_cast<std::size_t>(r - 1)]);
        const bool plainBetter = plain.out.unassigned < seq.out.unassigned ||
                                 (plain.out.unassigned == seq.out.unassigned && labelled.stats.rms > kLabelsRmsAllowance * unlabelled.stats.rms);
        if (plainBetter) {
            seq = std::move(plain);
            judge = plainJudge;
            foundCost = foundPlain;
            rep.foundCost = foundCost.cost;
            labelsNote = " The labels were set aside: with them the matching left RMS Dev. " +
                         deviationText(labelled.stats.rms) + " against " + deviationText(unlabelled.stats.rms) +
                         " without them.";
        } else {
            withLabels.putInto(w.Grid2, egrid::State);
            publish(fset, crun, seq.out, seq.m);
        }
        w.Grid2.touch();
        seq.after = checkenergies(fset, crun, w, seq.m);
    }
    rep.before = seq.before;
    rep.fullMatching = seq.fullMatching;
    LevelMatcher& m = seq.m;
    MatchOutcome& out = seq.out;
    float r = seq.after;
    std::string saved = w.Grid1.tag;
    w.Grid1.tag.clear();
    RefreshReport matched = updateenergiesNow(fset, crun, w);
    AssignmentCost newCost = costOf(crun, w, judge);
    std::vector<std::string> now = stateColumn(w);
    // The rows the assignment found gave a state are compared on what both assign: filling the
    // rows without one moves none of them unless their cost falls.
    auto movedRows = [&] {
        int n = 0;
        for (std::size_t i = 0; i < now.size() && i < found.size(); ++i)
            if (i + 1 < foundCost.rowCost.size() && foundCost.rowCost[i + 1] >= 0 && vb::Trim(now[i]) != vb::Trim(found[i]))
                ++n;
        return n;
    };
    std::string heldNote;
    if (foundCost.unassigned > 0 && foundCost.assigned > 0 && movedRows() > 0) {
        const double onFound = newCost.costOnRowsOf(foundCost);
        if (onFound < 0 || onFound >= foundCost.cost * (1 - 1e-12)) {
            const int moved = movedRows();
            foundKept.putInto(w.Grid2, egrid::State);
            w.Grid2.touch();
            checkenergies(fset, crun, w, m);
            MatchOptions hold = matchOptionsOf(fset, crun, w);
            hold.holdAssigned = true;
            m.setOptions(hold);
            out = nearlymatch(fset, crun, w, m);
            matched = updateenergiesNow(fset, crun, w);
            newCost = costOf(crun, w, judge);
            now = stateColumn(w);
            heldNote = " The rows given a state keep theirs (cost " + vb::CStr(std::round(foundCost.cost * 100) / 100) +
                       " on them; the matching would have moved " + std::to_string(moved) + " of them at cost " +
                       (onFound < 0 ? std::string("with rows left without a state")
                                    : vb::CStr(std::round(onFound * 100) / 100)) +
                       ").";
        }
    }
    int changed = 0, filled = 0;
    for (std::size_t i = 0; i < now.size() && i < found.size(); ++i)
        if (vb::Trim(now[i]) != vb::Trim(found[i])) {
            ++changed;
            if (unassignedStateText(found[i])) ++filled;
        }
    const bool foundComplete = foundCost.unassigned == 0;
    const bool worse = changed > 0 && foundComplete &&
                       (!newCost.notWorseThan(foundCost) || matched.stats.rms > foundRefresh.stats.rms * (1 + 1e-12));
    const double newRms = matched.stats.rms;
    rep.changedRows = changed;
    if (worse) {
        if (newCost.cost < foundCost.cost && newCost.unassigned == 0) {
            rep.cheaperDeclined = StateColumnKept::of(w.Grid2, egrid::State);
            rep.cheaperCost = newCost.cost;
            rep.cheaperRms = newRms;
        }
        // The matching found nothing better: the assignment found stays, as do its figures.
        foundKept.putInto(w.Grid2, egrid::State);
        w.Grid2.touch();
        matched = updateenergiesNow(fset, crun, w);
        rep.kept = true;
        rep.changedRows = 0;
        rep.note = "AutoMatch kept the assignment it found (" + costText(foundCost, foundRefresh.stats.rms) +
                   "); the matching would have given " + std::to_string(changed) + " rows other states at " +
                   costText(newCost, newRms) + ".";
    } else if (changed > 0) {
        const int moved = changed - filled;
        std::string what;
        if (moved > 0) what = std::to_string(moved) + (moved == 1 ? " row another state" : " rows other states");
        if (filled > 0)
            what += (what.empty() ? "" : " and ") + std::to_string(filled) +
                    (filled == 1 ? " row without one a state" : " rows without one a state");
        rep.note = "AutoMatch gave " + what + ": " + costText(foundCost, foundRefresh.stats.rms) + " -> " +
                   costText(newCost, newRms) + "." + heldNote;
    } else {
        rep.note = "AutoMatch kept every state of the assignment found (" +
                   costText(foundCost, foundRefresh.stats.rms) + ")." + heldNote;
    }
    rep.note += labelsNote;
    rep.rms = matched.stats.rms;
    linePRINT(rep.note);
    w.Grid1.tag = saved;
    rep.after = r;
    rep.unassigned = rep.kept ? 0 : out.unassigned;
    if (!rep.kept)
        for (int k = 1; k <= out.nobsrows; ++k)
            if (static_cast<std::size_t>(k) < out.far.size() && out.far[static_cast<std::size_t>(k)] &&
                unassignedStateText(w.Grid2.text(out.obsrow[static_cast<std::size_t>(k)], egrid::State)))
                rep.farRows.push_back(out.obsrow[static_cast<std::size_t>(k)]);
    if (!rep.farRows.empty()) {
        std::string rows;
        for (int r : rep.farRows)
            rows += (rows.empty() ? "" : "; ") + std::string("row ") + std::to_string(r) + " Obs " + vb::Trim(w.Grid2.text(r, egrid::Obs));
        linePRINT(std::to_string(rep.farRows.size()) +
                  (rep.farRows.size() == 1 ? " observed row stays" : " observed rows stay") +
                  " without a state: every free calculated state lies far from it, further than the other rows "
                  "lie from theirs (" + rows + ").");
    }
    const int noneLeft = rep.unassigned - static_cast<int>(rep.farRows.size());
    if (noneLeft > 0) {
        rep.message = std::to_string(noneLeft) +
                      (noneLeft == 1 ? " observed level has" : " observed levels have") +
                      " no free calculated state left and stay unassigned.";
        platform::msgBox(rep.message, platform::Buttons::OK, platform::Icon::Exclamation, "AutoMatch");
    }
    return rep;
}

}  // namespace fitting
