// fitrun.cpp - one fit step, the run procedure, the Run and fit-kind commands, and the scope,
// reset and recovery commands of the fitting window (the ultimate fit: ultimatefit.cpp).
#include "fitting/fitrun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "states/calcrun.h"
#include "states/runmode.h"
#include "calc/runstate.h"
#include "core/cfrank.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitengines.h"
#include "fitting/fitkept.h"
#include "fitting/fitlogcalcs.h"
#include "fitting/fitrunparts.h"
#include "fitting/fitset.h"
#include "fitting/grefresh.h"
#include "fitting/levellookups.h"
#include "fitting/levelstats.h"
#include "fitting/statewindowlink.h"
#include "fitting/statusword.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "supmodel/smcalc.h"

namespace fitting {

using namespace runparts;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

bool ultimateRunning(const CFfitModel& w) { return w.CmdUfit.tagInt() % 10 == 1; }

// A calculation of the current parameter set; the links are carried into the values first,
// and in a superposition-model fit the crystal-field rows linked to the model take its values.
bool calculate(FitSet& fset, CalcRun& crun, CFfitModel& w, int kind, bool smFit = false, const supmodel::LigandSet* ligands = nullptr,
               std::optional<Int16> mode = std::nullopt) {
    carryLinksIntoValues(fset, crun, smFit);
    if (smFit && ligands && !smValuesIntoCrystalField(fset, crun, *ligands)) return false;
    if (!w.runCalculation) return true;
    FitCalcRequest req = requestInMode(crun, mode.value_or(crun.fitStep));
    req.kind = kind;
    return w.runCalculation(crun, fset, req);
}

FitStepResult refused(const std::string& why, bool logIt = true) {
    FitStepResult r;
    r.ok = false;
    r.reason = why;
    if (logIt) {
        linePRINT("Fit step refused: " + why + " Parameters are unchanged.");
        statusPRINT("Fit step refused: " + why);
    }
    return r;
}

void sayNothingIsFree() {
    linePRINT("Fit step refused: no free parameters. Parameters and errors are unchanged.");
    statusPRINT("Fit step refused: no free parameters.");
    platform::msgBox("Fit step refused: no free parameters. Parameters and errors are unchanged.", Buttons::OK,
                     Icon::Exclamation, "Fit step refused");
}

int statisticsRow(const CalcRun& crun, int u) { return u == 5 ? crun.nPar + crun.ncfterms : crun.nPar; }

// The ligands of the superposition-model window for a superposition-model fit, read once for
// the step; false, after the user has been told, when the window holds none to sum over.
bool smFitLigands(CFfitModel& w, supmodel::LigandSet& ligands, std::string& why) {
    supmodel::SmTables t;
    bool filled = w.smWindowTables && w.smWindowTables(t) && t.grid2.size() >= 2;
    for (std::size_t r = 1; filled && r < t.grid2.size(); ++r)
        for (std::size_t c = 1; c <= 3; ++c)
            if (c >= t.grid2[r].size() || vb::Trim(t.grid2[r][c]).empty()) filled = false;
    if (!filled) {
        platform::msgBox("Ligand positions or superposition model parameters have not been properly inititated.\r"
                         "Please do it now.",
                         Buttons::OK, Icon::Critical, "Initiatisation Error");
        if (w.showSMwindow) w.showSMwindow("Fit");
        why = "the superposition-model window holds no ligand positions.";
        return false;
    }
    std::string err;
    if (!supmodel::getLigandPositions(t, ligands, err)) {
        if (!(ligands.R0 > 0))
            platform::msgBox(err, Buttons::OK, Icon::Exclamation, "Error in setting up ligand positions");
        else
            platform::msgBox(err, Buttons::OK, Icon::Exclamation,
                             "Superposition Model calculation RUV Bkq and their derivative error 0");
        why = "the ligands of the superposition-model window cannot be summed (" + err + ").";
        return false;
    }
    return true;
}

}  // namespace

void carryLinksIntoValues(FitSet& fset, CalcRun& crun, bool smFit) {
    // Masters usually stand above the rows linked to them; a row whose master is itself linked
    // takes its value in a later pass. Four passes carry chains of up to four links; the
    // passes end early once no value moves.
    for (int pass = 0; pass < 4; ++pass) {
        bool moved = false;
        for (int p = 1; p <= crun.nPar && p <= fset.parLink.ubound(); ++p) {
            const parLinkRecord& l = fset.parLink(p);
            if (l.ilink == 0 || !l.hasMaster || l.ifitpar < 1 || l.ifitpar > crun.nPar || l.ifitpar == p) continue;
            if (smFit && p > crun.nFIP) continue;  // crystal-field rows come from the superposition model
            if (p > crun.parvalues.ubound() || l.ifitpar > crun.parvalues.ubound()) continue;
            const double v = l.factor * crun.parvalues(l.ifitpar);
            if (crun.parvalues(p) != v) {
                crun.parvalues(p) = v;
                moved = true;
            }
        }
        if (!moved) break;
    }
    // The model's own links (B4, B6 to B2; t4, t6 to t2).
    if (smFit)
        for (int j = 1; j <= 6 && crun.nPar + 2 + j <= fset.parLink.ubound(); ++j) {
            const parLinkRecord& l = fset.parLink(crun.nPar + 2 + j);
            const int t = l.ifitpar - crun.nPar - 2;
            if (l.ilink != 0 && t >= 1 && t <= 6 && t != j) fset.smpar(j) = l.factor * fset.smpar(t);
        }
}

// ================================================================ validation

namespace {

// The free rows among `rows` named as the parameter table shows them, with what to change: the
// user sees which Opt. cells the advice above it means.
std::string freeRowsAdvice(const CFfitModel& w, const std::vector<int>& rows, std::size_t mayStayFree) {
    std::string names;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        std::string n = vb::Trim(w.Grid1.text(rows[k], pgrid::Name));
        if (n.empty()) n = "row " + std::to_string(rows[k]);
        names += (k == 0 ? "" : ", ") + n;
    }
    return ">>Free now (Opt. 1 in the parameter table of the fitting window): " + names + ". Type 0 in the Opt. cells of " +
           std::to_string(rows.size() - std::min(rows.size(), mayStayFree)) +
           " of them (or double-click a row to step its option), then Run again.";
}

// The calculated states a matching gives the observed rows without a State#: for each, the
// free state nearest its observed energy (measured from the lowest state, as the table shows
// the levels), each state once; states already given to a row are not free.
std::vector<int> rowsAMatchingAssigns(const FitSet& fset, const CalcRun& crun, const CFfitModel& w) {
    std::vector<int> out;
    const int n = std::min<int>(crun.nstates(), crun.levelrecords.ubound());
    if (n < 1) return out;
    std::vector<char> taken(static_cast<std::size_t>(n) + 1, 0);
    for (int k = 1; k <= fset.nobsrows; ++k)
        if (fset.obsstate(k) >= 1 && fset.obsstate(k) <= n) taken[static_cast<std::size_t>(fset.obsstate(k))] = 1;
    const double ground = crun.levelrecords(1).energy;
    const FitTable& g = w.Grid2;
    for (int r = 1; r < g.rows(); ++r) {
        const auto obs = g.number(r, egrid::Obs);
        if (!obs || checkstate(crun, g.text(r, egrid::State))) continue;
        int best = 0;
        for (int s = 1; s <= n; ++s) {
            if (taken[static_cast<std::size_t>(s)]) continue;
            const double d = std::fabs(crun.levelrecords(s).energy - ground - *obs);
            if (best == 0 || d < std::fabs(crun.levelrecords(best).energy - ground - *obs)) best = s;
        }
        if (best == 0) break;  // every state is given
        taken[static_cast<std::size_t>(best)] = 1;
        out.push_back(best);
    }
    return out;
}

}  // namespace

Int16 validateFitSet(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 mode) {
    if (mode > 1) return 0;
    std::string msg;
    bool failed = false;
    auto add = [&](const std::string& t) { msg += "\r" + t; };
    const bool smFit = (crun.icalctype / 10) % 10 == 3 || (crun.icalctype / 10) % 10 == 6;
    if (smFit) {
        for (int k = 2; k <= 6; k += 2) {
            const int rb = crun.nPar + 2 + (k - 1), rt = crun.nPar + 2 + k;
            const bool bFree = w.Grid1.leadingNumber(rb, pgrid::Opt) >= 1;
            const bool tFree = w.Grid1.leadingNumber(rt, pgrid::Opt) >= 1;
            const int f = (bFree ? 1 : 0) + (tFree ? 1 : 0);
            int c = 0;
            for (int i = 1; i <= fset.ncfpar; ++i)
                if (fset.cftermsfit(i).k == k && w.Grid1.leadingNumber(crun.nFIP + i, pgrid::Opt) == -1) ++c;
            if (c < f) {
                failed = true;
                add("Insufficient no. of rank " + std::to_string(k) + " RUV set for Superposition Model fit!");
                if (bFree)
                    add(">>You may fix B" + std::to_string(k) + " with Option=0" +
                        (k > 2 ? " OR may link B" + std::to_string(k) + " to B2 with Option=-1" : std::string()));
                if (tFree)
                    add(">>You may fix t" + std::to_string(k) + " with Option=0" +
                        (k > 2 ? " OR may link t" + std::to_string(k) + " to t2 with Option=-1" : std::string()));
                add(" >>You may link some rank " + std::to_string(k) +
                    " RUV to the corresponding Superposition Model parameters with Option=-1");
            }
        }
    }
    if (fset.nfitpar == 0) {
        failed = true;
        add("No parameter selected for fitting!");
    }
    // The states the observed rows stand for: their State#, and, where the run matches the rows
    // itself, the calculated state nearest in energy of each observed row without a State#
    // (each state once, as a matching gives them).
    std::vector<int> observedStates;
    for (int k = 1; k <= fset.nobsrows; ++k) observedStates.push_back(fset.obsstate(k));
    if (w.runMatchesTheRows) {
        const auto toBeMatched = rowsAMatchingAssigns(fset, crun, w);
        observedStates.insert(observedStates.end(), toBeMatched.begin(), toBeMatched.end());
    }
    const int nObserved = static_cast<int>(observedStates.size());
    // Different observed (term, J) pairs: the list grows with the set.
    std::vector<std::pair<int, double>> pairs;
    int nJ = 0, nTerms = 0;
    for (const int s : observedStates) {
        if (s < 1 || s > crun.nstates() || s > crun.levelrecords.ubound()) continue;
        const int t = crun.levelrecords(s).comps[1].iterm;
        const double J = crun.levelrecords(s).comps[1].J;
        if (pairs.empty()) {
            pairs.push_back({t, J});
            nJ = nTerms = 1;
            continue;
        }
        bool newPair = true, newTerm = true;
        for (auto& pr : pairs) {
            if (pr.first == t) {
                newTerm = false;
                if (std::fabs(pr.second - J) < 0.01) newPair = false;
            }
        }
        if (newPair) {
            pairs.push_back({t, J});
            if (J != 0) ++nJ;
        }
        if (newTerm) ++nTerms;
    }
    // Observed rows without a State# that would make up the count want a state, not fewer
    // free parameters; the terms and J of their states are not known before they have one.
    const int unassigned = w.runMatchesTheRows || nObserved >= fset.nfitpar
                               ? 0
                               : static_cast<int>(rowsAMatchingAssigns(fset, crun, w).size());
    const bool statesWanted = unassigned > 0 && nObserved + unassigned >= fset.nfitpar;
    if (nObserved < fset.nfitpar) {
        failed = true;
        add("Just " + std::to_string(nObserved) + " observed energies are not good enough to fit for " +
            std::to_string(fset.nfitpar) + " free parameters!");
        if (statesWanted) {
            add(">>" + std::to_string(unassigned) + (unassigned == 1 ? " other observed row has" : " other observed rows have") +
                " no State#: give them the states they stand for (the [AutoMatch] button matches them to the calculated "
                "states), then Run again.");
        } else {
            add(">>Need to fix some free parameters by setting their Option to 0 or -1.");
            std::vector<int> rows;
            for (int m = 1; m <= fset.nfitpar; ++m) rows.push_back(fset.freeParIndex(m));
            add(freeRowsAdvice(w, rows, static_cast<std::size_t>(std::max<int>(0, nObserved))));
        }
    }
    if (mode < 1 && statesWanted) {
        // The states come first: the term and J checks follow once the rows have them.
    } else if (mode < 1) {
        int e = 0, g = 0;
        std::vector<int> eRows, gRows;
        for (int m = 1; m <= fset.nfitpar; ++m) {
            const int p = fset.freeParIndex(m);
            if (p == 5 || (p >= 15 && p <= crun.nFIP)) {
                ++g;
                gRows.push_back(p);
            } else if (p != 1 && p <= 14) {
                ++e;
                eRows.push_back(p);
            }
        }
        if (nTerms < e) {
            failed = true;
            add("Just " + std::to_string(nTerms) + " different observed terms are not good enough to fit for " +
                std::to_string(e) +
                " electrostatic interaction (including 2 and 3-particle configuration interaction) parameters!");
            add(">>Need to fix some free parameters for electrostatic interactions (F^k, alpha, beta, gamma, Ti) by "
                "setting their Option to 0 or -1.");
            add(freeRowsAdvice(w, eRows, static_cast<std::size_t>(nTerms)));
        }
        if (nJ < g) {
            failed = true;
            add("Just " + std::to_string(nJ) + " different observed J-multiplets are not good enough to fit for " +
                std::to_string(g) + " intra-atomic magnetic interaction parameters!");
            add(">>Need to fix some free parameters for intra-atomic interaction (zeta, Mk and Pk) by setting their "
                "Option to 0 or -1.");
            add(freeRowsAdvice(w, gRows, static_cast<std::size_t>(nJ)));
        }
    } else {
        return 0;
    }
    // Yes holds for the Run or ultimate fit in hand: a running ultimate fit remembers it in
    // its own Tag ("11"); a plain Run asks each time.
    if (!failed || w.continueAfterWarning) return 0;
    msg += "\r\rStill continue to carry out the fit?";
    const Answer a = platform::msgBox(msg, Buttons::YesNo, Icon::Exclamation, "Error in the initialisation process of the fit!");
    if (a == Answer::Yes) {
        w.continueAfterWarning = true;
        linePRINT(msg + "  Yes");
        return 0;
    }
    if (w.CmdUfit.tagInt() % 10 == 1) w.CmdUfit.tag = "0";
    linePRINT(msg + " No");
    return -3;
}

bool fitSetAcceptedFirst(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    Int16 s = 0;
    int free = 0;
    const bool matching = w.runMatchesTheRows;
    // The checks calculate nothing: what the run keeps between recalculations still holds.
    const auto memory = crun.fitStepMemory;
    const auto pattern = crun.derivativePattern;
    {
        // The checks build the fit set from the tables into the run: what they build goes back,
        // and the fit builds it again at its first step.
        FitKept asFound(fset, crun, w);
        w.runMatchesTheRows = w.mnuoptionsautomatch.checked;
        initcffit(fset, crun, w, s);
        free = fset.nfitpar;
    }
    crun.fitStepMemory = memory;
    crun.derivativePattern = pattern;
    w.runMatchesTheRows = matching;
    if (s < 0) return false;
    if (free < 1) {
        sayNothingIsFree();
        return false;
    }
    return true;
}

// ================================================================ one step

namespace {

// The shared offset of the fitted rows' differences as the energy table shows them, with Eav
// not free (the fit measures the calculated levels from the lowest one): observed energies on
// another zero, which no free parameter can take.
std::optional<SharedOffset> offsetWithEavHeld(const FitSet& fset, const CFfitModel& w) {
    if (eavIsFree(fset)) return std::nullopt;
    const FitTable& g = w.Grid2;
    std::vector<double> d;
    for (int r = 1; r < g.rows(); ++r)
        if (g.number(r, egrid::Obs))
            if (const auto v = g.number(r, egrid::Diff)) d.push_back(*v);  // a fitted row
    return sharedOffset(d);
}

// The Log Book's words on a shared offset, before or after the step.
void sharedOffsetNote(const SharedOffset& o, bool afterStep) {
    linePRINT(std::string(afterStep ? "After" : "Before") + " the step the differences of the " + std::to_string(o.levels) +
              " fitted levels share one offset of " + vb::Trim(formatField(o.offset, "#0.00", 0)) +
              " (their spread about it " + vb::Trim(formatField(o.spread, "#0.00", 0)) +
              "): Eav is not free, so the calculated levels are measured from the lowest one, and the observed "
              "energies stand on another zero, which the other parameters can take only by bending the levels. "
              "Free Eav (Opt. 1) to take the offset, or give the observed energies from the ground level.");
}

}  // namespace

namespace {

// One step; `kept` the guard of the run, the fit set and the tables as the step found them,
// none where the caller's own guard puts back what a step refused leaves (the run procedure).
FitStepResult stepKeptBy(FitKept* kept, FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 icffit,
                         const supmodel::LigandSet* ligandsIn, bool statesOfTheseValues) {
    const int u = icffit % 10, t = icffit / 10;
    const bool smFit = t == 6;
    const bool ufit = ultimateRunning(w);
    const bool reports = w.mnuoptionsfitreportvalues.checked || !ufit;
    // A crystal-field rank other than 2, 4, 6 or a wrong code is refused before the engine.
    for (int c = 1; c <= crun.ncfterms; ++c) {
        const int k = crun.CFterms(c).k;
        if (!core::cfRank(k)) {
            platform::msgBox(core::cfRankProblem(k), Buttons::OK, Icon::Exclamation,
                             "Setup Error in CF invariants");
            return refused("invalid crystal-field rank " + std::to_string(k) + ".");
        }
    }
    if (t <= 1 && u != 0 && u != 1 && u != 5) {
        platform::msgBox("Wrong fit choice in setupcffit!!", Buttons::OK, Icon::Exclamation, "fit choice error");
        return refused("wrong fit code " + std::to_string(icffit) + ".");
    }
    if (t != 0 && t != 1 && t != 5 && t != 6) {
        platform::msgBox("Wrong fit choice of " + std::to_string(icffit) + " in setupcffit!!", Buttons::OK,
                         Icon::Exclamation, "fit choice error");
        return refused("wrong fit code " + std::to_string(icffit) + ".");
    }
    supmodel::LigandSet ownLigands;
    const supmodel::LigandSet* ligands = ligandsIn;
    if (smFit && !ligands) {
        std::string why;
        if (!smFitLigands(w, ownLigands, why)) return refused(why);
        ligands = &ownLigands;
    }
    // 1. Pre-step calculation.
    const std::string sv = vb::Trim(w.cmdupdatesv.tag);
    if (!vb::IsNumeric(sv) || vb::Val(sv) != 0 || crun.fitStep <= 1) {
        if (crun.fitStep <= 1) runmode::toFitMatrix(crun);
        // A calculation of the values whose states are in memory is not needed.
        if ((!statesOfTheseValues || crun.fitStep <= 1) && !calculate(fset, crun, w, u, smFit, ligands))
            return refused("the calculation before the step failed.");
        if (crun.fitStep <= 2) runmode::nextFitStep(crun);
        w.cmdupdatesv.tag = "0";
        updateenergiesNow(fset, crun, w);
    }
    if (crun.fitStep <= 2) runmode::nextFitStep(crun);
    const std::optional<SharedOffset> offsetBefore = offsetWithEavHeld(fset, w);
    fset.fiterr1.redim(0, fset.nfitpar);
    fset.fitResult.redim(0, fset.nfitpar);
    fset.fiterr2.redim(0, fset.nfitpar);
    // 2. The engine.
    StepOutcome out;
    if (t <= 1) {
        if (u == 0) out = fitrealcf(fset, crun, w, 1);
        else if (u == 1) out = fitcomplexcf(fset, crun, w, 1);
        else out = fitfreeion(fset, crun, w, 1);
    } else {
        out = SDMfitSM(fset, crun, w, icffit, smFit ? 1 : 0,
                       [&fset, &w, &crun] {
                           gfactorsOfCalculatedStates(fset, crun, w);
                           w.cmdupdatesv.tag = "0";
                       },
                       ligands);
    }
    if (!out.ok()) {
        // The engine has written the Log Book line and the status text; a refusal the user did
        // not choose (Abort at a critical correlation is the user's own answer) is also said in
        // a message.
        const bool userAborted = out.status == StepStatus::Aborted && out.reason.find("(aborted)") != std::string::npos;
        if (!userAborted)
            platform::msgBox("Fit step refused: " + out.reason + " Parameters and errors are unchanged.", Buttons::OK,
                             Icon::Exclamation, "Fit step refused");
        return refused(out.reason, false);
    }
    // 3. Post-step recalculation.
    const bool post = icffit < 10 || w.mnuoptionsautoupdate.checked || w.mnustoreaddproperties.checked;
    carryLinksIntoValues(fset, crun, smFit);
    if (post) {
        const bool ok = calculate(fset, crun, w, u, smFit, ligands, Int16(9999));
        if (crun.fitStep <= 2) runmode::nextFitStep(crun);
        w.cmdupdatesv.tag = "0";
        if (!ok) {
            if (kept) kept->putBack();
            w.cmdupdatesv.tag = "1";
            return refused("the calculation after the step failed; the values of the step are not taken.");
        }
    }
    w.Grid1.tag = "";
    if (!post) runmode::toFitMatrix(crun);
    // 4. New values into the grid.
    FitTable& g1 = w.Grid1;
    for (int i = 1; i <= crun.nPar; ++i) {
        g1.setText(i, pgrid::Previous, g1.text(i, pgrid::Final));
        g1.setNumber(i, pgrid::Final, crun.parvalues(i), formatField(crun.parvalues(i), "#0.000", 0));
    }
    if (smFit && g1.rows() >= crun.nPar + 9)
        for (int i = crun.nPar + 3; i <= crun.nPar + 8; ++i) {
            const double v = fset.smpar(i - crun.nPar - 2);
            g1.setText(i, pgrid::Previous, g1.text(i, pgrid::Final));
            g1.setNumber(i, pgrid::Final, v, formatField(v, "#0.000", 0));
        }
    // 5. Invariants of the crystal-field set (ranks were checked before the engine).
    if (crun.ncfterms > 0 && reports) calculateinvariants(fset, crun, w);
    // 6. The fit is marked fitted; a free-ion fit far from zero takes the mean energy into Eav.
    w.tag = "Fitted";
    g1.tag = "Fitted";
    statusPRINT("Crystal field Fitting #" + std::to_string(crun.fitStep) + " - energy calculation started");
    auto E = [&crun](int i) { return i >= 1 && i <= crun.nstates() && i <= crun.levelrecords.ubound() ? crun.levelrecords(i).energy : 0.0; };
    const bool offset = crun.nstates() >= 1 && 0.1 * std::fabs(E(crun.nstates()) - E(1)) < std::fabs(E(1));
    if (u == 5 && !offset && std::fabs(E(1)) > 5000000 && crun.nstates() > 0) {
        double S = 0;
        for (int i = 1; i <= crun.nstatesused && i <= crun.levelrecords.ubound(); ++i)
            S += (2 * crun.levelrecords(i).comps[1].J + 1) * E(i);
        crun.parvalues(1) = S / crun.nstates() - E(1);
    }
    statusPRINT("Crystal field Fitting #" + std::to_string(crun.fitStep) + " - energy calculation  completed.");
    // 7. Reference energy.
    bool offsetNow = offset;
    if (offsetNow) crun.eref = E(1);
    if (std::fabs(E(1)) > 5000000) {
        offsetNow = true;
        crun.eref = E(1);
    }
    // 8. Energy table and statistics.
    FitTable& g2 = w.Grid2;
    const bool all = w.mnusfallstates.checked, low = w.mnusflowlyingstates.checked;
    int c = 0;
    double ss = 0;
    for (int i = 1; i < g2.rows(); ++i) {
        const auto st = g2.number(i, egrid::State);
        if (!st) continue;
        const long n = vb::CLng(*st);
        if (n < 1 || n > crun.nstates()) continue;
        const double e = offsetNow ? E(n) - crun.eref : E(n);
        g2.setNumber(i, egrid::Calc, e, formatengsigfig(e, all, low));
        const auto ob = g2.number(i, egrid::Obs);
        if (ob && c < fset.nobsrows) {
            ++c;
            ss += (fset.obsenergy(c) - e) * (fset.obsenergy(c) - e);
            fset.calcobsdiff(c) = e - *ob;
            if (fset.obserror(c) / 2 >= std::fabs(fset.calcobsdiff(c))) fset.calcobsdiff(c) = fset.obserror(c);
        }
    }
    const double rms = fset.nobsrows > 0 ? std::sqrt(ss / fset.nobsrows) : 0.0;
    double A = 0;
    for (int i = 1; i <= crun.nstatesused && i <= crun.levelrecords.ubound(); ++i) A += E(i) - crun.eref;
    if (crun.nstatesused > 0) A /= crun.nstatesused;
    const int r = statisticsRow(crun, u);
    for (int row : {r + 1, r + 2}) g1.setText(row, pgrid::Previous, g1.text(row, pgrid::Final));
    g1.setText(r + 2, pgrid::Final, "");
    g1.setText(r + 1, pgrid::Final, std::to_string(fset.nobsrows) + "\\" + std::to_string(fset.nfitpar));
    if (fset.nobsrows > fset.nfitpar && fset.gfitflag == 0) {
        const double se = rms * std::sqrt(static_cast<double>(fset.nobsrows) / (fset.nobsrows - fset.nfitpar));
        g1.setNumber(r + 2, pgrid::Error, se, formatField(se, "#0.000", 0));
    } else if (fset.gfitflag == 0) {
        g1.setText(r + 2, pgrid::Error, "");  // no S.E. for this Run: none from an earlier one
    }
    // 9. Head of the report.
    if (reports) {
        linePRINT("******** Results of Fitting - iteration # " + std::to_string(crun.fitStep) + " ******");
        linePRINT("Average Energy = " + generalNumber(A));
    }
    // 10. Errors.
    for (int k = 1; k <= fset.nfitpar; ++k) {
        const int p = fset.freeParIndex(k);
        if (p >= 1 && p <= crun.nPar) g1.setNumber(p, pgrid::Error, fset.fiterr1(k), formatField(fset.fiterr1(k), "#0.00", 0));
    }
    for (int i = 1; i <= crun.nPar && i <= fset.parLink.ubound(); ++i) {
        const parLinkRecord& l = fset.parLink(i);
        if (l.ilink == 0 || l.ifitpar < 1 || l.ifitpar > crun.nPar) continue;
        if (smFit && i > crun.nFIP) {
            // A crystal-field row of the model: its error comes from the model's errors.
            g1.setNumber(i, pgrid::Error, crun.parerrors(i), formatField(crun.parerrors(i), "#0.00", 0));
            continue;
        }
        if (crun.parerrors(l.ifitpar) > 0) {
            const double e = std::fabs(l.factor) * crun.parerrors(l.ifitpar);
            g1.setNumber(i, pgrid::Error, e, formatField(e, "#0.00", 0));
        }
    }
    if (smFit && g1.rows() >= crun.nPar + 9)
        for (int i = crun.nPar + 3; i <= crun.nPar + 8; ++i) {
            const double e = fset.smparerror(i - crun.nPar - 2);
            g1.setNumber(i, pgrid::Error, e, formatField(e, "#0.000", 0));
        }
    // 11. Final refresh.
    w.tag = "Fitted";
    g1.tag = "Fitted";
    updateenergiesNow(fset, crun, w);
    w.tag = "Fitted";
    g1.tag = "Fitted";
    // 12. Results tables, after the refresh: every figure printed is that of the values beside
    // it. Without the recalculation after the step the statistics rows hold the figures of the
    // values before it: they are emptied, and the Log Book says so.
    if (!post) {
        g1.setText(r + 2, pgrid::Final, "");
        if (fset.gfitflag == 0) g1.setText(r + 2, pgrid::Error, "");
    }
    const std::string notCalculated = "not calculated ([Update SV])";
    if (reports) {
        linePRINT("Parameters      Fitted value and  Error       Error (based on input)");
        for (int k = 1; k <= fset.nfitpar; ++k) {
            const int p = fset.freeParIndex(k);
            linePRINT(pad(g1.text(p, pgrid::Name), 18) + " " + pad(formatField(g1.text(p, pgrid::Final), "##0.##", 1), 13) +
                      " " + pad(g1.text(p, pgrid::Error), 13) + " " + pad(formatField(fset.fiterr2(k), "#0.00", 0), 13) + "\r");
        }
        linePRINT(pad("", 25) + " " + pad("before the step", 13) + " " + pad("after the step", 13) + " " +
                  pad("error after", 13));
        for (int row = 0; row < g1.rows(); ++row) {
            std::string label = g1.text(row, pgrid::Name);
            const auto o = g1.number(row, pgrid::Opt);
            if (o) {
                const long oi = vb::CLng(*o);
                if (oi < 0) {
                    const bool modelRow = smFit && row > crun.nFIP && row <= crun.nPar;
                    if (row >= 1 && row <= fset.parLink.ubound() && !modelRow) label += linkTag(fset.parLink(row).factor);
                } else if (oi >= 1) {
                    label += "(free)  ";
                } else {
                    label += "(fixed) ";
                }
            }
            const bool stats = row == r + 2 && !post;
            linePRINT(pad(label, 25) + " " + pad(formatField(g1.text(row, pgrid::Previous), "##0.##", 1), 13) + " " +
                      (stats ? notCalculated
                             : pad(formatField(g1.text(row, pgrid::Final), "##0.##", 1), 13) + " " +
                                   pad(g1.text(row, pgrid::Error), 13)) +
                      "\r");
        }
    } else {
        linePRINT(g1.text(r + 2, pgrid::Name) + " before the step = " + g1.text(r + 2, pgrid::Previous) +
                  "; after the step = " +
                  (post ? g1.text(r + 2, pgrid::Final) + " | " + g1.text(r + 2, pgrid::Error) : notCalculated));
    }
    FitStepResult res;
    if (post) {
        res.rmsShownBefore = g1.text(r + 2, pgrid::Previous);
        if (const auto o = offsetWithEavHeld(fset, w)) sharedOffsetNote(*o, true);
        else if (offsetBefore) sharedOffsetNote(*offsetBefore, false);
    }
    // The state properties window follows each step, except inside an ultimate fit.
    if (!ultimateRunning(w)) stateWindowRefresh();
    if (kept) kept->keep();
    res.ok = true;
    return res;
}

}  // namespace

FitStepResult setupcffit(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 icffit, const supmodel::LigandSet* ligandsIn,
                         bool statesOfTheseValues) {
    // A step that is refused or fails leaves the run, the fit set and the tables as it found them.
    FitKept kept(fset, crun, w);
    return stepKeptBy(&kept, fset, crun, w, icffit, ligandsIn, statesOfTheseValues);
}

void sayIfTheStepWentUphill(const FitStepResult& step, const CalcRun& crun, const CFfitModel& w) {
    if (!step.ok || !vb::IsNumeric(step.rmsShownBefore)) return;
    const int r = statisticsRow(crun, crun.icalctype % 10);
    const std::string after = w.Grid1.text(r + 2, pgrid::Final);
    if (!vb::IsNumeric(after) || !(vb::Val(after) > vb::Val(step.rmsShownBefore))) return;
    linePRINT("The step raised the RMS Dev. from " + step.rmsShownBefore + " to " + after +
              ": the step takes the states of the values before it, and the levels did not follow the parameters "
              "over it as it assumed. The values before it stand in the Previous column (Recover parameters from "
              "previous fit); the Free-ion and CF parameters fit takes scaled steps.");
}

// ================================================================ the run procedure

FitStepResult runfit(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 nfittype, const std::function<void(CalcRun&)>& enter) {
    // The file its calculations run on first: a cancelled dialog leaves everything as it was.
    if (!calculationInputsTaken(w)) return refused("no parameter file was chosen.");
    // A fit that is refused, declined or fails before its step completes leaves the run (its
    // mode, values and states), the fit set and the tables as it found them.
    FitKept found(fset, crun, w);
    if (enter) enter(crun);
    const int u = crun.icalctype % 10;
    const bool smFit = nfittype == 60;
    Int16 s = 0;
    initcffit(fset, crun, w, s);
    if (s < 0) return refused("the fit set was not accepted.", false);
    // With no free parameter there is no step to take: refused as the engines refuse it, before
    // anything is calculated, so that the run keeps its mode, values and states.
    if (fset.nfitpar < 1) {
        sayNothingIsFree();
        return refused("no free parameters.", false);
    }
    supmodel::LigandSet smLigands;
    const supmodel::LigandSet* ligands = nullptr;
    if (smFit) {
        std::string why;
        if (!smFitLigands(w, smLigands, why)) return refused(why);
        ligands = &smLigands;
    }
    if (crun.fitStep > 1) runmode::nextFitStep(crun);
    const std::string sv = vb::Trim(w.cmdupdatesv.tag);
    const bool svNonNumeric = !vb::IsNumeric(sv);
    if ((w.tag == "Edited" && sv != "0") || crun.fitStep <= 1 || svNonNumeric) {
        runmode::toFitMatrix(crun);
        s = 2;
        initcffit(fset, crun, w, s);
        if (s < 0) return refused("the fit set was not accepted.", false);
        if (!calculate(fset, crun, w, u, smFit, ligands)) return refused("the calculation at fit step 1 failed.");
        runmode::nextFitStep(crun);
        w.tag = "fitting";
    }
    // The code of the states just calculated (none: -1).
    Int16 calculatedWith = -1;
    if (crun.fitStep == 2) {
        s = 2;
        initcffit(fset, crun, w, s);
        if (s < 0) return refused("the fit set was not accepted.", false);
        if (!calculate(fset, crun, w, u, smFit, ligands)) return refused("the calculation at fit step 2 failed.");
        calculatedWith = crun.icalctype;
        runmode::nextFitStep(crun);
        w.tag = "fitting";
    }
    runmode::startFit(crun, static_cast<FitKind>(nfittype));
    // The Log Book numbers a step by the fit step: the step about to run when it starts, the
    // counter as the step leaves it when it ends (1 where no recalculation followed the step).
    linePRINT("############### fitting #" + std::to_string(crun.fitStep) + " started at time " + core::timeText() +
              "   ################ ");
    // The states of step 2 are those of the step's values when the code stayed the same
    // (the superposition model's values are carried into the rows again before each step).
    // The step is kept by this procedure's own guard; a step refused leaves the counter as it
    // found it.
    const Int16 stepFound = crun.fitStep;
    FitStepResult r = stepKeptBy(nullptr, fset, crun, w, crun.icalctype, ligands, calculatedWith == crun.icalctype && !smFit);
    linePRINT("############### fitting #" + std::to_string(r.ok ? crun.fitStep : stepFound) + " completed at time " + core::timeText() +
              " ################ ");
    if (r.ok) found.keep();
    return r;
}

// ================================================================ commands

FitStepResult mnurealcffit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w, bool complexBoxTicked) {
    if (complexBoxTicked &&
        platform::msgBox("There are complex CF parameters. Do you really want to run this real CF fit?",
                         Buttons::YesNoCancel, Icon::None, "Probably wrong CF fit") != Answer::Yes)
        return refused("the real crystal-field fit was not confirmed.", false);
    return runfit(fset, crun, w, 10);
}

FitStepResult mnucomplexcffit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) { return runfit(fset, crun, w, 10); }

FitStepResult mnufreeionfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // The free-ion fit holds the crystal field: its rows are fixed for the step. A step that
    // does not take place (refused, declined, failed) leaves the rows and the run as it found them.
    if (!calculationInputsTaken(w)) return refused("no parameter file was chosen.");
    FitKept found(fset, crun, w);
    crun.ncfterms = fset.ncfpar;
    for (int i = crun.nFIP + 1; i <= crun.nFIP + crun.ncfterms; ++i) {
        const auto o = w.Grid1.number(i, pgrid::Opt);
        if (!o || *o > -2) w.Grid1.setText(i, pgrid::Opt, "0");
    }
    FitStepResult r = runfit(fset, crun, w, 10, [](CalcRun& run) {
        if (run.icalctype < 10) runmode::toFitMatrix(run);
    });
    if (r.ok) found.keep();
    return r;
}

FitStepResult mnuSDMFICFPfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    return runfit(fset, crun, w, 50, [](CalcRun& r) { runmode::startFit(r, FitKind::Scaled); });
}

FitStepResult mnuSDMSMfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::function<void()>& showSMParameters) {
    if (w.mnuoptionshowSMpar.checked)
        return runfit(fset, crun, w, 60, [](CalcRun& r) { runmode::startFit(r, FitKind::ScaledSM); });
    if (platform::msgBox("Can't carry out Superposition Model fit! Need to show Superposition Model Parameters first.",
                         Buttons::YesNoCancel, Icon::None, "Superposition Model fit Error") == Answer::Yes &&
        showSMParameters)
        showSMParameters();
    return refused("the superposition-model parameters are not shown.", false);
}

bool mnuruncalculation(FitSet& fset, CalcRun& crun, CFfitModel& w, int kind) {
    // A calculation refused, declined or failed leaves the run and the tables as it found them.
    if (!calculationInputsTaken(w)) return false;
    FitKept found(fset, crun, w);
    static const char* startText[] = {"Start real crystal field calculation at ", "Start complex crystal field calculation at ",
                                      "Start free-ion calculation at "};
    static const char* endText[] = {"Completion of  real crystal field  calculation at ",
                                    "Completion of complex crystal field calculation at ",
                                    "Completion of  free-ion calculation at "};
    const int ix = kind == 1 ? 1 : kind == 5 ? 2 : 0;
    linePRINT(startText[ix] + core::timeText());
    const bool ok = w.runCalculation ? w.runCalculation(crun, fset, {kind, static_cast<Int16>(kind), 2}) : true;
    linePRINT(endText[ix] + core::timeText());
    if (ok) found.keep();
    return ok;
}

void mnuupdatesvcfp_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // An update whose calculation is refused, declined or fails leaves the run, its mode and
    // the tables as it found them.
    if (!calculationInputsTaken(w)) return;
    FitKept found(fset, crun, w);
    w.tag = "Updated";
    runmode::toStatesUpdated(crun);
    if (!calculate(fset, crun, w, crun.icalctype % 10)) return;
    updateenergiesNow(fset, crun, w);
    found.keep();
    // The state window shows the new states, as after Update SV (it skips its own
    // recalculation while the marker is not "0").
    w.cmdupdatesv.tag = "1";
    stateWindowRefresh();
    w.cmdupdatesv.tag = "0";
}

bool cmdrun_sub(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // One Run refreshes the table several times: an out-of-range State# is reported once.
    const OneStateReport once(w);
    if (!ultimateRunning(w)) w.continueAfterWarning = false;
    showinfo("Run in progress  ... started since " + core::isoDateTimeText());
    const int t = crun.icalctype / 10, u = crun.icalctype % 10;
    bool ok = true;
    std::string why;  // the reason of a refused step
    FitStepResult stepTaken;
    auto step = [&](const FitStepResult& r) {
        why = r.reason;
        stepTaken = r;
        return r.ok;
    };
    if (t == 0) {
        if (u == 0 || u == 1 || u == 5) {
            // A plain calculation of the current parameter set; the fitting window stays. One
            // that fails leaves the run and the tables as it found them.
            FitKept found(fset, crun, w);
            ok = calculationInputsTaken(w) && (!w.runCalculation || w.runCalculation(crun, fset, {u, static_cast<Int16>(u), 0}));
            if (ok) {
                found.keep();
                if (crun.fitStep < 1) runmode::toFitMatrix(crun);
                w.cmdupdatesv.tag = "1";
                updateenergiesNow(fset, crun, w);
            }
        }
    } else if (t == 1) {
        if (u == 0) ok = step(mnurealcffit_Click(fset, crun, w));
        else if (u == 1) ok = step(mnucomplexcffit_Click(fset, crun, w));
        else if (u == 5) ok = step(mnufreeionfit_Click(fset, crun, w));
    } else if (t == 2 || t == 5) {
        ok = step(mnuSDMFICFPfit_Click(fset, crun, w));
    } else if (t == 3 || t == 6) {
        ok = step(mnuSDMSMfit_Click(fset, crun, w));
    } else {
        platform::msgBox("Need to select the approriate type of Run from the Run menu!", Buttons::OK, Icon::Exclamation,
                         "Run Command");
        ok = false;
    }
    if (!ok) {
        // A refused step or a failed calculation changes nothing more.
        showinfo("Run ended at " + core::timeText() + " without a step" + (why.empty() ? ": see the Log Book" : ": " + why));
        return false;
    }
    // Eav as the step left it: the update's Eav check and the closing adjustment may move it.
    const double eavBefore = crun.parvalues.ubound() >= 1 ? crun.parvalues(1) : 0.0;
    if (w.mnuoptionsautoupdate.checked) {
        cmdupdatesv_sub(fset, crun, w);
        w.updateenergies.tag = "1";
        updateenergiesNow(fset, crun, w);
        if (w.mnuoptionshowgfit.checked) updategfactorsNow(fset, crun, w);
        w.updateenergies.tag = "0";
    }
    fitEav(fset, crun, w);
    const bool figuresShown =
        !(crun.icalctype % 10 != 5 && !w.mnuoptionsautoupdate.checked && !w.mnustoreaddproperties.checked);
    if (crun.parvalues.ubound() >= 1 && crun.parvalues(1) != eavBefore) {
        // The closing Eav adjustment moved Eav and the stored levels with it: the energy table
        // and its RMS deviation follow, and the Log Book says which values they are.
        std::string line =
            "Eav adjusted after the step: " + generalNumber(eavBefore) + " -> " + generalNumber(crun.parvalues(1));
        if (figuresShown) {
            w.updateenergies.tag = "1";
            updateenergiesNow(fset, crun, w);
            w.updateenergies.tag = "0";
            line += "; RMS Dev. at the adjusted values = " + w.Grid1.text(crun.nPar + 2, pgrid::Final) + " | S.E. " +
                    w.Grid1.text(crun.nPar + 2, pgrid::Error);
        }
        linePRINT(line);
    }
    // Measured as the table shows the RMS deviation after the step and its Eav adjustment.
    if (figuresShown) sayIfTheStepWentUphill(stepTaken, crun, w);
    if (!figuresShown) {
        w.cmdupdatesv.backColor = kUpdateSVOutOfDate;
        w.Grid1.setText(crun.nPar + 2, pgrid::Final, "");
        if (fset.gfitflag == 0) w.Grid1.setText(crun.nPar + 2, pgrid::Error, "");
        showinfo("Run completed at " + core::timeText() + ". Click the [Update SV] button to update energies and errors");
    } else {
        showinfo("Run completed at " + core::timeText());
    }
    return ok;
}

void resetButtonColours(CFfitModel& w) {
    for (FitControl* b : {&w.cmdRun, &w.CmdUfit, &w.Cmdauto, &w.cmdadopt, &w.cmdupdatesv, &w.updateenergies,
                          &w.Cmdloadenergies, &w.newentry, &w.exitButton})
        b->backColor.reset();
}

// ---------------------------------------------------------------- scope, reset, recovery

namespace {

void setScope(FitSet& fset, CalcRun& crun, CFfitModel& w, int fiRule, int cfRule) {
    // Rules: 0 fix free rows; 1 free fixed rows with a non-zero initial value; 2 free every fixed row.
    FitTable& g = w.Grid1;
    crun.ncfterms = fset.ncfpar;
    auto apply = [&](int r, int rule) {
        const double o = g.leadingNumber(r, pgrid::Opt);
        if (rule == 0 && o == 1) g.setText(r, pgrid::Opt, "0");
        else if (rule == 1 && o == 0 && g.leadingNumber(r, pgrid::Initial) != 0) g.setText(r, pgrid::Opt, "1");
        else if (rule == 2 && o == 0) g.setText(r, pgrid::Opt, "1");
    };
    for (int r = 1; r <= crun.nFIP; ++r) apply(r, fiRule);
    for (int r = crun.nFIP + 1; r <= crun.nFIP + fset.ncfpar; ++r) apply(r, cfRule);
}

void restoreColumn(CalcRun& crun, CFfitModel& w, int from) {
    FitTable& g = w.Grid1;
    for (int i = 1; i <= crun.nPar; ++i) {
        g.setText(i, pgrid::Final, g.text(i, from));
        g.setText(i, pgrid::Error, "");
    }
    if (w.Checkshowsmpar == 1)
        for (int i = crun.nPar + 3; i <= crun.nPar + 8; ++i) {
            g.setText(i, pgrid::Final, g.text(i, from));
            g.setText(i, pgrid::Error, "");
        }
    w.tag = "Edited";
    runmode::toFitMatrix(crun);
    for (int i = 1; i <= crun.nPar; ++i) crun.parvalues(i) = g.leadingNumber(i, pgrid::Final);
}

}  // namespace

void mnusetfi_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    setScope(fset, crun, w, 1, 0);
    w.tag = "Edited";
    runmode::toFitMatrix(crun);
}

void mnusetcfp_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    setScope(fset, crun, w, 0, 2);
    w.Grid1.setText(1, pgrid::Opt, "1");
    for (int r = crun.nFIP + 1; r <= crun.nFIP + fset.ncfpar; ++r)
        if (w.Grid1.text(r, pgrid::Name) == "ImB22") {
            w.Grid1.setText(r, pgrid::Opt, "0");
            w.Grid1.setBack(r, pgrid::Opt, fitRGB(255, 128, 128));
            w.Grid1.row = r;
            w.Grid1.col = pgrid::Opt;
        }
    w.tag = "Edited";
    runmode::toFitMatrix(crun);
}

void mnusetfitall_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    setScope(fset, crun, w, 1, 1);
    w.tag = "Edited";
    runmode::toFitMatrix(crun);
}

void mnuresetpariv_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    restoreColumn(crun, w, pgrid::Initial);
    w.tag = "Updated";
    w.Grid1.tag = "load";
    updateenergiesNow(fset, crun, w);
    runmode::toStatesUpdated(crun);
}

void mnurecoverparpv_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // The values recovered stay only with their states: a calculation refused, declined or
    // failed leaves the values, the run and the tables as the command found them.
    if (!calculationInputsTaken(w)) return;
    FitKept found(fset, crun, w);
    restoreColumn(crun, w, pgrid::Previous);
    if (w.runCalculation &&
        !w.runCalculation(crun, fset, {crun.icalctype % 10, static_cast<Int16>(crun.icalctype % 10), crun.fitStep}))
        return;
    runmode::toFitMatrix(crun);
    updateenergiesNow(fset, crun, w);
    w.tag = "Updated";
    found.keep();
}

}  // namespace fitting
