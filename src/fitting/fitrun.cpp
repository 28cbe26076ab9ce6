// fitrun.cpp - one fit step, the run procedure, the Run and fit-kind commands, the scope,
// reset and recovery commands and the ultimate fit of the fitting window.
#include "fitting/fitrun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitengines.h"
#include "fitting/fitlogcalcs.h"
#include "fitting/fitset.h"
#include "fitting/grefresh.h"
#include "fitting/levellookups.h"
#include "fitting/statewindowlink.h"
#include "fitting/statusword.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "supmodel/smcalc.h"

namespace fitting {

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace {

std::string generalNumber(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

std::string pad(const std::string& s, std::size_t n) { return s.size() >= n ? s : s + std::string(n - s.size(), ' '); }

// A number of a Log Book table in at most `width` characters: as many significant digits as fit,
// rounded (never cut).
std::string tableNumber(double v, std::size_t width) {
    char b[40];
    for (int digits = 15; digits >= 1; --digits) {
        std::snprintf(b, sizeof b, "%.*g", digits, v);
        if (std::strlen(b) <= width) return b;
    }
    return b;
}

void showinfo(const std::string& text) { statusPRINT(text); }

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

// The values of a step, kept so that a refused step puts them back.
struct ValuesKept {
    DArray v, e, s, se;
    FitTable grid1;
    ValuesKept(const FitSet& fset, const CalcRun& crun, const CFfitModel& w)
        : v(crun.parvalues), e(crun.parerrors), s(fset.smpar), se(fset.smparerror), grid1(w.Grid1) {}
    void restore(FitSet& fset, CalcRun& crun, CFfitModel& w) const {
        crun.parvalues = v;
        crun.parerrors = e;
        fset.smpar = s;
        fset.smparerror = se;
        w.Grid1 = grid1;
        w.Grid1.touch();
    }
};

int statisticsRow(CalcRun& crun, int u) { return u == 5 ? crun.nPar + crun.ncfterms : crun.nPar; }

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

std::string linkTag(double factor) {
    const std::string t = formatField(factor, "#0.###", 0);
    return "*" + generalNumber(vb::Val(t));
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
    // Different observed (term, J) pairs: the list grows with the set.
    std::vector<std::pair<int, double>> pairs;
    int nJ = 0, nTerms = 0;
    for (int k = 1; k <= fset.nobsrows; ++k) {
        const int s = fset.obsstate(k);
        if (s < 1 || s > crun.nstates || s > crun.levelrecords.ubound()) continue;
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
    if (fset.nobsrows < fset.nfitpar) {
        failed = true;
        add("Just " + std::to_string(fset.nobsrows) + " observed energies are not good enough to fit for " +
            std::to_string(fset.nfitpar) + " free parameters!");
        add(">>Need to fix some free parameters by setting their Option to 0 or -1.");
    }
    if (mode < 1) {
        int e = 0, g = 0;
        for (int m = 1; m <= fset.nfitpar; ++m) {
            const int p = fset.freeParIndex(m);
            if (p == 5 || (p >= 15 && p <= crun.nFIP)) ++g;
            else if (p != 1 && p <= 14) ++e;
        }
        if (nTerms < e) {
            failed = true;
            add("Just " + std::to_string(nTerms) + " different observed terms are not good enough to fit for " +
                std::to_string(e) +
                " electrostatic interaction (including 2 and 3-particle configuration interaction) parameters!");
            add(">>Need to fix some free parameters for electrostatic interactions (F^k, alpha, beta, gamma, Ti) by "
                "setting their Option to 0 or -1.");
        }
        if (nJ < g) {
            failed = true;
            add("Just " + std::to_string(nJ) + " different observed J-multiplets are not good enough to fit for " +
                std::to_string(g) + " intra-atomic magnetic interaction parameters!");
            add(">>Need to fix some free parameters for intra-atomic interaction (zeta, Mk and Pk) by setting their "
                "Option to 0 or -1.");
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

// ================================================================ one step

FitStepResult setupcffit(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 icffit, const supmodel::LigandSet* ligandsIn,
                         bool statesOfTheseValues) {
    const int u = icffit % 10, t = icffit / 10;
    const bool smFit = t == 6;
    const bool ufit = ultimateRunning(w);
    const bool reports = w.mnuoptionsfitreportvalues.checked || !ufit;
    // A crystal-field rank other than 2, 4, 6 or a wrong code is refused before the engine.
    for (int c = 1; c <= crun.ncfterms; ++c) {
        const int k = crun.CFterms(c).k;
        if (k != 2 && k != 4 && k != 6) {
            platform::msgBox("Invalid CF operator Rank = " + std::to_string(k), Buttons::OK, Icon::Exclamation,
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
    const ValuesKept kept(fset, crun, w);
    // 1. Pre-step calculation.
    const std::string sv = vb::Trim(w.cmdupdatesv.tag);
    if (!vb::IsNumeric(sv) || vb::Val(sv) != 0 || crun.fitStep <= 1) {
        if (crun.fitStep <= 1) crun.fitStep = 1;
        // A calculation of the values whose states are in memory is not needed.
        if ((!statesOfTheseValues || crun.fitStep <= 1) && !calculate(fset, crun, w, u, smFit, ligands)) {
            kept.restore(fset, crun, w);
            crun.fitStep = 1;
            return refused("the calculation before the step failed.");
        }
        if (crun.fitStep <= 2) ++crun.fitStep;
        w.cmdupdatesv.tag = "0";
        updateenergiesNow(fset, crun, w);
    }
    if (crun.fitStep <= 2) ++crun.fitStep;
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
        kept.restore(fset, crun, w);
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
        if (crun.fitStep <= 2) ++crun.fitStep;
        w.cmdupdatesv.tag = "0";
        if (!ok) {
            kept.restore(fset, crun, w);
            crun.fitStep = 1;
            w.cmdupdatesv.tag = "1";
            return refused("the calculation after the step failed; the values of the step are not taken.");
        }
    }
    w.Grid1.tag = "";
    if (!post) crun.fitStep = 1;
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
    statusPRINT("Crystal field Fitting #" + std::to_string(w.fitNumber) + " - energy calculation started");
    auto E = [&crun](int i) { return i >= 1 && i <= crun.nstates && i <= crun.levelrecords.ubound() ? crun.levelrecords(i).energy : 0.0; };
    const bool offset = crun.nstates >= 1 && 0.1 * std::fabs(E(crun.nstates) - E(1)) < std::fabs(E(1));
    if (u == 5 && !offset && std::fabs(E(1)) > 5000000 && crun.nstates > 0) {
        double S = 0;
        for (int i = 1; i <= crun.nstatesused && i <= crun.levelrecords.ubound(); ++i)
            S += (2 * crun.levelrecords(i).comps[1].J + 1) * E(i);
        crun.parvalues(1) = S / crun.nstates - E(1);
    }
    statusPRINT("Crystal field Fitting #" + std::to_string(w.fitNumber) + " - energy calculation  completed.");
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
        if (n < 1 || n > crun.nstates) continue;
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
        linePRINT("******** Results of Fitting - iteration # " + std::to_string(w.fitNumber) + " ******");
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
    // The state properties window follows each step, except inside an ultimate fit.
    if (!ultimateRunning(w)) stateWindowRefresh();
    FitStepResult res;
    res.ok = true;
    return res;
}

// ================================================================ the run procedure

FitStepResult runfit(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 nfittype) {
    const int u = crun.icalctype % 10;
    const bool smFit = nfittype == 60;
    Int16 s = 0;
    initcffit(fset, crun, w, s);
    if (s < 0) return refused("the fit set was not accepted.", false);
    supmodel::LigandSet smLigands;
    const supmodel::LigandSet* ligands = nullptr;
    if (smFit) {
        std::string why;
        if (!smFitLigands(w, smLigands, why)) return refused(why);
        ligands = &smLigands;
    }
    // A Run refused from here on leaves the values of the fit set as they are now.
    const ValuesKept kept(fset, crun, w);
    if (crun.fitStep > 1) ++crun.fitStep;
    const std::string sv = vb::Trim(w.cmdupdatesv.tag);
    const bool svNonNumeric = !vb::IsNumeric(sv);
    if ((w.tag == "Edited" && sv != "0") || crun.fitStep <= 1 || svNonNumeric) {
        crun.fitStep = 1;
        s = 2;
        initcffit(fset, crun, w, s);
        if (s < 0) return refused("the fit set was not accepted.", false);
        if (!calculate(fset, crun, w, u, smFit, ligands)) {
            kept.restore(fset, crun, w);
            crun.fitStep = 1;
            return refused("the calculation at fit step 1 failed.");
        }
        ++crun.fitStep;
        w.tag = "fitting";
    }
    // The code of the states just calculated (none: -1).
    Int16 calculatedWith = -1;
    if (crun.fitStep == 2) {
        s = 2;
        initcffit(fset, crun, w, s);
        if (s < 0) return refused("the fit set was not accepted.", false);
        if (!calculate(fset, crun, w, u, smFit, ligands)) {
            kept.restore(fset, crun, w);
            crun.fitStep = 1;
            return refused("the calculation at fit step 2 failed.");
        }
        calculatedWith = crun.icalctype;
        ++crun.fitStep;
        w.tag = "fitting";
    }
    crun.icalctype = static_cast<Int16>(u + nfittype);
    const int number = ++w.fitNumber;
    linePRINT("############### fitting #" + std::to_string(number) + " started at time " + core::timeText() +
              "   ################ ");
    // The states of step 2 are those of the step's values when the code stayed the same
    // (the superposition model's values are carried into the rows again before each step).
    FitStepResult r = setupcffit(fset, crun, w, crun.icalctype, ligands, calculatedWith == crun.icalctype && !smFit);
    linePRINT("############### fitting #" + std::to_string(number) + " completed at time " + core::timeText() +
              " ################ ");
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
    crun.ncfterms = fset.ncfpar;
    for (int i = crun.nFIP + 1; i <= crun.nFIP + crun.ncfterms; ++i) {
        const auto o = w.Grid1.number(i, pgrid::Opt);
        if (!o || *o > -2) w.Grid1.setText(i, pgrid::Opt, "0");
    }
    if (crun.icalctype < 10) crun.fitStep = 1;
    return runfit(fset, crun, w, 10);
}

FitStepResult mnuSDMFICFPfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    crun.icalctype = static_cast<Int16>(crun.icalctype % 10 + 50);
    return runfit(fset, crun, w, 50);
}

FitStepResult mnuSDMSMfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::function<void()>& showSMParameters) {
    if (w.mnuoptionshowSMpar.checked) {
        crun.icalctype = static_cast<Int16>(crun.icalctype % 10 + 60);
        return runfit(fset, crun, w, 60);
    }
    if (platform::msgBox("Can't carry out Superposition Model fit! Need to show Superposition Model Parameters first.",
                         Buttons::YesNoCancel, Icon::None, "Superposition Model fit Error") == Answer::Yes &&
        showSMParameters)
        showSMParameters();
    return refused("the superposition-model parameters are not shown.", false);
}

bool mnuruncalculation(const FitSet& fset, CalcRun& crun, CFfitModel& w, int kind) {
    static const char* startText[] = {"Start real crystal field calculation at ", "Start complex crystal field calculation at ",
                                      "Start free-ion calculation at "};
    static const char* endText[] = {"Completion of  real crystal field  calculation at ",
                                    "Completion of complex crystal field calculation at ",
                                    "Completion of  free-ion calculation at "};
    const int ix = kind == 1 ? 1 : kind == 5 ? 2 : 0;
    linePRINT(startText[ix] + core::timeText());
    const bool ok = w.runCalculation ? w.runCalculation(crun, fset, {kind, static_cast<Int16>(kind), 2}) : true;
    linePRINT(endText[ix] + core::timeText());
    return ok;
}

void mnuupdatesvcfp_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    crun.fitStep = 1;
    w.tag = "Updated";
    crun.fitStep = 2;
    calculate(fset, crun, w, crun.icalctype % 10);
    updateenergiesNow(fset, crun, w);
}

bool cmdrun_sub(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // One Run refreshes the table several times: an out-of-range State# is reported once.
    const OneStateReport once(w);
    if (!ultimateRunning(w)) w.continueAfterWarning = false;
    showinfo("Run in progress  ... started since " + core::isoDateTimeText());
    const int t = crun.icalctype / 10, u = crun.icalctype % 10;
    bool ok = true;
    std::string why;  // the reason of a refused step
    auto step = [&](const FitStepResult& r) {
        why = r.reason;
        return r.ok;
    };
    if (t == 0) {
        if (u == 0 || u == 1 || u == 5) {
            // A plain calculation of the current parameter set; the fitting window stays.
            ok = w.runCalculation ? w.runCalculation(crun, fset, {u, static_cast<Int16>(u), 0}) : true;
            if (crun.fitStep < 1) crun.fitStep = 1;
            if (ok) {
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
    crun.fitStep = 1;
    for (int i = 1; i <= crun.nPar; ++i) crun.parvalues(i) = g.leadingNumber(i, pgrid::Final);
}

}  // namespace

void mnusetfi_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    setScope(fset, crun, w, 1, 0);
    w.tag = "Edited";
    crun.fitStep = 1;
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
    crun.fitStep = 1;
}

void mnusetfitall_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    setScope(fset, crun, w, 1, 1);
    w.tag = "Edited";
    crun.fitStep = 1;
}

void mnuresetpariv_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    restoreColumn(crun, w, pgrid::Initial);
    w.tag = "Updated";
    w.Grid1.tag = "load";
    updateenergiesNow(fset, crun, w);
    crun.fitStep = 2;
}

void mnurecoverparpv_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    restoreColumn(crun, w, pgrid::Previous);
    if (w.runCalculation) w.runCalculation(crun, fset, {crun.icalctype % 10, static_cast<Int16>(crun.icalctype % 10), crun.fitStep});
    crun.fitStep = 1;
    updateenergiesNow(fset, crun, w);
    w.tag = "Updated";
}

// ================================================================ the ultimate fit

std::vector<int> historyColumns(int N) {
    std::vector<int> out;
    if (N <= 20) {
        for (int i = 1; i <= N; ++i) out.push_back(i);
    } else {
        for (int i = 1; i <= 10; ++i) out.push_back(i);
        for (int i = N - 9; i <= N; ++i) out.push_back(i);
    }
    return out;
}

bool ultimateConverged(const std::vector<double>& R, int L, double c) {
    if (L < 1 || static_cast<std::size_t>(L) >= R.size()) return false;
    auto r = [&](int k) { return R[static_cast<std::size_t>(k)]; };
    if (c >= std::fabs(r(L))) return true;               // the RMS deviation itself
    return L >= 2 && c >= std::fabs(r(L) - r(L - 1));    // its change from the previous pass
}

UltimateVerdict ultimateVerdict(const std::vector<double>& R, int L, int N, double c, int M, bool failed,
                                const std::string& tm, const std::string& dt) {
    UltimateVerdict v;
    const std::string success = "*** Ultimate fit successfully completed after " + std::to_string(N) +
                                " iterations at " + tm + " on " + dt;
    const std::string stopped = "*** Ultimate fit stopped after " + std::to_string(N) + " iterations at " + tm;
    if (failed || L < 1) {
        v.outcome = UltimateOutcome::Failed;
        v.diagnosis = 5;
        v.firstLine = "*** Ultimate fit failed after " + std::to_string(N) + " iterations at " + tm + " on " + dt +
                      ": the last pass did not complete or left no RMS deviation";
        return v;
    }
    auto r = [&](int k) { return R[static_cast<std::size_t>(k)]; };
    // The loop's own convergence test on the same history: success, at the limit or not.
    if (ultimateConverged(R, L, c)) {
        v.firstLine = success;
        return v;
    }
    const bool atLimit = M > 0 && M < N + 1 && N >= 2;
    if (atLimit) {
        if ((L >= 2 && r(L) > 1.1 * r(L - 1)) || (L >= 3 && r(L - 1) > 1.1 * r(L - 2))) {
            v.diagnosis = 1;
        } else {
            int noted = 0;
            for (int k = std::max(2, L / 2); k <= L; ++k) {
                if (N > 20 && k == 11) continue;  // columns 10 and 11 are not consecutive passes
                if (r(k) - r(k - 1) > 2 * c) ++noted;
            }
            v.diagnosis = noted >= 2 ? 2 : 3;
        }
        v.outcome = UltimateOutcome::StoppedByLimit;
        v.firstLine = "*** Ultimate fit unsuccessfully completed at " + tm + " on " + dt;
        return v;
    }
    v.outcome = UltimateOutcome::StoppedByUser;
    v.diagnosis = 4;
    v.firstLine = stopped;
    return v;
}

bool ultimateSwinging(const std::vector<double>& R, int L, double c) {
    if (L < 4 || static_cast<std::size_t>(L) >= R.size()) return false;
    auto r = [&](int k) { return R[static_cast<std::size_t>(k)]; };
    return std::fabs(r(L) - r(L - 2)) <= c && std::fabs(r(L - 1) - r(L - 3)) <= c;
}

bool ultimateSucceeded(UltimateOutcome o) {
    return o == UltimateOutcome::ConvergedGiven || o == UltimateOutcome::ConvergedBetterMatching;
}

UltimateVerdictTexts ultimateVerdictTexts(const UltimateVerdict& v, bool reportValues) {
    UltimateVerdictTexts t;
    switch (v.outcome) {
    case UltimateOutcome::ConvergedGiven:
    case UltimateOutcome::ConvergedBetterMatching:
        t.status = "completed";
        if (reportValues) {
            t.question = "Show values of parameters of those fits?";
            t.title = "Show results of fit";
            t.yesNo = true;
        }
        break;
    case UltimateOutcome::ConvergedAutoMatch:
        t.status = "converged with the assignment AutoMatch made (the minimum may be a local one)";
        t.title = "Fit converged with AutoMatch's assignment";
        t.question = "The fit converged with the assignment AutoMatch made: its minimum may be a local one. See the "
                     "Logbook for what to try.";
        if (reportValues) {
            t.question += " Show values of parameters of those fits?";
            t.yesNo = true;
        }
        break;
    case UltimateOutcome::StoppedByUser:
        t.status = "stopped";
        if (reportValues) {
            t.question = "Show values of parameters of those fits?";
            t.title = "Show results of fit";
            t.yesNo = true;
        }
        break;
    case UltimateOutcome::StoppedByLimit:
        t.status = "unsuccessfully completed";
        t.title = "Unsuccessful fit";
        if (reportValues) {
            t.question = "See Logbook for remedial actions after this unsuccessful round of fits. Show values of "
                         "parameters of those fits?";
            t.yesNo = true;
        } else {
            t.question = "See Logbook for parameter values and remedial actions after this unsuccessful round of fits. ";
            t.critical = true;
        }
        break;
    case UltimateOutcome::Failed:
        t.status = "failed";
        break;
    }
    return t;
}

namespace {

// Remedial lines, the colour legend with the State Label colours and the changed parameters.
void appendAdvice(CFfitModel& w, int diagnosis, int P, int L, const std::vector<double>& R, int N, std::string& text,
                  bool bestBack) {
    auto add = [&](const std::string& s) { text += "\r" + s; };
    auto legend = [&]() {
        add("Note the following color code for the background color of the State Label cell which summarises the "
            "problem found in the last 3 fits:");
        add("  >>Light green = OK");
        add("  >>Light blue = Acceptable with one alerting issue for information");
        add("  >>Orange = Problematic case for due consideration");
        add("  >>Red = Critical case in which some of its issues must be properly addressed");
        if (L < 3) return;
        w.gridEventsOn = 0;
        FitTable& g2 = w.Grid2;
        for (int j = 1; j < g2.rows(); ++j) {
            const int s = digitSum(static_cast<double>(g2.rowData(j)), 6);
            FitColor col = fitRGB(232, 255, 232);
            if (s == 1) col = fitRGB(232, 232, 255);
            else if (s == 2 || s == 3) col = fitRGB(255, 232, 128);
            else if (s >= 4) col = g2.isNumber(j, egrid::Obs) ? fitRGB(255, 0, 0) : fitRGB(232, 232, 255);
            g2.setBack(j, egrid::Label, col);
        }
        w.gridEventsOn = -1;
    };
    auto changed = [&]() {
        FitTable& g1 = w.Grid1;
        const double R1 = L >= 2 ? R[L - 1] : 0.0, R2 = R[L];
        const double rel = (R1 + R2) != 0 ? std::fabs(R1 - R2) / (R1 + R2) : 0.0;
        for (int j = 1; j < g1.rows(); ++j) {
            if (j == P + 1 || j == P + 2) continue;
            if (g1.leadingNumber(j, pgrid::Opt) < 1) continue;
            const double p = g1.leadingNumber(j, pgrid::Previous), q = g1.leadingNumber(j, pgrid::Final);
            if (std::fabs(q - p) > 2 * std::fabs(q + p) * rel) {
                add(g1.text(j, pgrid::Name) + " = " + g1.text(j, pgrid::Previous) + " -> " + g1.text(j, pgrid::Final) +
                    formatUncertainty(g1.text(j, pgrid::Error), "##.##"));
                g1.setBack(j, pgrid::Name, fitRGB(255, 0, 0));
            } else {
                g1.setBack(j, pgrid::Name, fitRGB(238, 238, 238));
            }
        }
    };
    const std::string limit = w.mnuoptionsconvergencelimit.tag;
    // The AutoMatch item as the options stand: ticked, the State# it set is what to check.
    const bool autoMatchOn = w.mnuoptionsautomatch.checked;
    const std::string autoMatchLine =
        "AutoMatch of state labels is selected: check the State# it set for the rows highlighted in red, or clear the "
        "AutoMatch item under the menu [Options]->[Ultimate fit criteria and settings] and fit your own assignment.";
    if (diagnosis == 1) {
        add("The fit is diverging! You must put another set of final value of parameters and press the [Update "
            "Statevectors] button to re-set the system.");
        add("If the RMS Dev. is still very large, you need to check and correct the State#. You may select and clear "
            "the whole State# column and press the [AutoMatch] button to re-set it.");
        add("Then, you should consider one or several of the following remedial actions: ");
        add("(1) check the state labels (LS term, J and irreps) and re-assign the state numbers for the observed levels;");
        add("(2) withhold the most deviant levels (highlighted in red color) from fitting by double-click on (or add "
            "square brackets to) each of them; ");
        legend();
        add("(3) decrease the [Factor for change of parameters] (to 0.1-0.5 or less) (under the menu "
            "[Options]->[Ultimate fit criteria and settings]); ");
        add("(4) fix some parameters by setting their Option = 0 or -1; ");
        changed();
        add(autoMatchOn ? "(5) " + autoMatchLine
                        : "(5) select the [AutoMatch of state labels] under the menu [Options]->[Ultimate fit "
                          "criteria and settings].");
    } else if (diagnosis == 2 || diagnosis == 3) {
        add(std::string(diagnosis == 2 ? "The fit is oscillating and cannot converge to the given convergence limit of "
                                       : "The fit is converging very slowly and cannot converge to the given convergence "
                                         "limit of ") +
            limit + " within " + std::to_string(N) + " iterations!");
        add("You should consider one or several of the following remedial actions: ");
        add("(1) try another set of initial values of parameters; ");
        add("(2) check the state labels as highlighted in red color (LS term, J and irreps) and re-assign the reddish "
            "state numbers for the observed levels;");
        add("(3) increase the max. number of iterations; ");
        add("(4) withhold the most deviant levels (highlighted in red color) from fitting by double-click on (or add "
            "square brackets to) each of them; ");
        legend();
        if (diagnosis == 2) {
            add("(5) slightly decrease the [Factor for change of parameters] (to 0.1-0.5) (under the menu "
                "[Options]->[Ultimate fit criteria and settings]); ");
            add(autoMatchOn ? "(6) " + autoMatchLine + " And/or"
                            : "(6) select the [AutoMatch of state labels] under the menu [Options]->[Ultimate fit "
                              "criteria and settings]; and/or");
            add("(7) fix some parameters by setting their Option = 0 or -1, e.g.");
            changed();
        } else {
            add(autoMatchOn ? "(5) " + autoMatchLine
                            : "(5) select the [AutoMatch of state labels] under the menu [Options]->[Ultimate fit "
                              "criteria and settings];");
            add("(6) fix some parameters by setting their Option = 0 or -1; and/or");
            add("(7) gradually increase the [Factor for change of parameters] (to 0.6-1.2 or more) (under the "
                "menu [Options]->[Ultimate fit criteria and settings]).");
        }
    } else if (diagnosis == 5) {
        add(std::string(bestBack ? "" : "The values of the last completed pass are kept. ") +
            "Check the calculation and the observed levels, then run the fit again.");
    }
}

// A row of the energy table the fit counts: an observed energy and the State# of a calculated state.
bool rowIsFitted(const CalcRun& crun, const CFfitModel& w, int row) {
    const auto obs = w.Grid2.number(row, egrid::Obs), state = w.Grid2.number(row, egrid::State);
    return obs && state && *state >= 1 && *state <= crun.nstates;
}

// Observed - calculated of each row of the energy table that the fit counts, by table row.
std::vector<std::optional<double>> fittedDifferences(const CalcRun& crun, const CFfitModel& w) {
    std::vector<std::optional<double>> d;
    for (int row = 1; row < w.Grid2.rows(); ++row)
        d.push_back(rowIsFitted(crun, w, row) ? w.Grid2.number(row, egrid::Diff) : std::nullopt);
    return d;
}

// How many rows a list of differences holds a figure for.
int fittedRowCount(const std::vector<std::optional<double>>& diffs) {
    return static_cast<int>(std::count_if(diffs.begin(), diffs.end(), [](const auto& d) { return d.has_value(); }));
}

// The RMS deviations of two fits on the rows both count.
std::pair<double, double> commonRms(const std::vector<std::optional<double>>& a, const std::vector<std::optional<double>>& b) {
    double sa = 0, sb = 0;
    int n = 0;
    for (std::size_t r = 0; r < a.size() && r < b.size(); ++r) {
        if (!a[r] || !b[r]) continue;
        sa += *a[r] * *a[r];
        sb += *b[r] * *b[r];
        ++n;
    }
    if (n == 0) return {0.0, 0.0};
    return {std::sqrt(sa / n), std::sqrt(sb / n)};
}

std::vector<std::string> stateColumn(const CFfitModel& w) {
    std::vector<std::string> v;
    for (int row = 1; row < w.Grid2.rows(); ++row) v.push_back(w.Grid2.text(row, egrid::State));
    return v;
}

// Rows given a state in `given` that have another in `now` (filling a row without one moves none).
int movedGivenRows(const std::vector<std::string>& given, const std::vector<std::string>& now) {
    int moved = 0;
    for (std::size_t r = 0; r < given.size() && r < now.size(); ++r)
        if (!unassignedStateText(given[r]) && vb::Trim(now[r]) != vb::Trim(given[r])) ++moved;
    return moved;
}

// The table assigns observed rows: an observed energy with the State# of a calculated state.
bool assignsObservedRows(const CalcRun& crun, const CFfitModel& w) {
    for (int row = 1; row < w.Grid2.rows(); ++row)
        if (rowIsFitted(crun, w, row)) return true;
    return false;
}

// The parameter set of a pass, with the assignment it was fitted with, so that a fit can go
// back to it: the values and errors, the parameter table and the "State#" column.
struct PassSet {
    int pass = 0;  // 0: none kept
    double rms = 0;
    std::optional<ValuesKept> values;
    std::vector<std::string> states;
    std::vector<std::optional<double>> diffs;  // observed - calculated of each fitted row
    void keep(const FitSet& fset, const CalcRun& crun, const CFfitModel& w, int i, double r) {
        pass = i;
        rms = r;
        values.emplace(fset, crun, w);
        states = stateColumn(w);
        diffs = fittedDifferences(crun, w);
    }
    int fittedRows() const { return fittedRowCount(diffs); }
    // The set back in the window, its states calculated and the energy table refreshed, so that
    // every figure shown is again that of these values.
    // (With `other`, the State# column takes those states instead of its own.)
    void restore(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::vector<std::string>* other = nullptr) const {
        if (!values) return;
        values->restore(fset, crun, w);
        const std::vector<std::string>& put = other ? *other : states;
        for (std::size_t r = 0; r < put.size() && static_cast<int>(r) + 1 < w.Grid2.rows(); ++r)
            w.Grid2.setText(static_cast<int>(r) + 1, egrid::State, put[r]);
        w.Grid2.touch();
        if (w.runCalculation)
            w.runCalculation(crun, fset, {crun.icalctype % 10, static_cast<Int16>(crun.icalctype % 10), crun.fitStep});
        // The refresh takes the states just calculated; the next Run calculates again before
        // its step (Update SV pending).
        w.Grid1.tag.clear();
        updateenergiesNow(fset, crun, w, RefreshRule::StatesOfTheseValues);
        w.cmdupdatesv.tag = "1";
    }
};

struct History {
    int P = 0;
    std::vector<double> rms = std::vector<double>(21, 0.0);
    std::vector<std::vector<double>> value, error;  // [column][row]
    explicit History(int p) : P(p), value(21, std::vector<double>(p + 9, 0.0)), error(21, std::vector<double>(p + 9, 0.0)) {}
};

void printTables(FitSet& fset, CalcRun& crun, CFfitModel& w, const History& h, int L, bool values, bool errors) {
    const FitTable& g1 = w.Grid1;
    const int P = h.P;
    const int E = w.mnuoptionshowSMpar.checked ? 6 : 0;
    const FitColor navy = fitRGB(0, 0, 128);
    auto label = [&](int j, bool errTable) {
        std::string s = g1.text(j, pgrid::Name);
        if (!errTable && j == P + 2) s = "RMS Dev.";
        if (!errTable && j == P + 1) s = fset.gfitflag ? "RMS Dev. g" : "S.E.";
        if (errTable && j == P + 2) s = fset.gfitflag ? "RMS Dev. of g" : "S.E. of fit";
        const auto o = g1.number(j, pgrid::Opt);
        if (o) {
            const long oi = vb::CLng(*o);
            if (oi >= 1) s += "(free)  ";
            else if (oi == 0) s += "(fixed) ";
            else if (!((crun.icalctype / 10) % 10 == 6 && j > crun.nFIP && j <= crun.nPar) && j <= fset.parLink.ubound())
                s += linkTag(fset.parLink(j).factor);
        }
        if (s.size() > 24) s = s.substr(0, 24);
        return pad(s, 25);
    };
    for (int tbl = 0; tbl < 2; ++tbl) {
        const bool errTable = tbl == 1;
        if ((errTable && !errors) || (!errTable && !values)) continue;
        for (int b = 0; b <= ((L - 1) / 10) * 10; b += 10) {
            const int f = b + 1, l = std::min(L, b + 10), n = l - f + 1;
            if (n < 1) break;
            const std::string title = errTable ? " Variations of Parameter Errors " : " Variations of Parameter Values ";
            const int run = ((errTable ? 26 : 27) + 11 * n - 32) / 2;
            const std::string bar(static_cast<std::size_t>(std::max(run, 0)), '=');
            const std::string titleLine = bar + title + bar;
            linePRINTc(titleLine, static_cast<std::int32_t>(navy));
            std::string head = pad("Parameter \\ Iteration", 25);
            for (int k = f; k <= l; ++k)
                head += " " + pad((errTable ? "#" : " #") + generalNumber(h.error[k][P + 1]), 10);
            linePRINTc(head, static_cast<std::int32_t>(navy));
            for (int j = 1; j <= P + 2 + E; ++j) {
                if (errTable && j == P + 1) continue;
                std::string line = label(j, errTable);
                for (int k = f; k <= l; ++k) {
                    if (errTable) {
                        line += " " + pad(tableNumber(h.error[k][j], 10), 10);
                    } else {
                        const double v = j == P + 1 ? h.error[k][P + 2] : h.value[k][j];
                        line += " " + pad((v >= 0 ? " " : "") + tableNumber(v, v >= 0 ? 9 : 10), 10);
                    }
                }
                linePRINTc(line, static_cast<std::int32_t>(navy));
            }
            linePRINTc(std::string(titleLine.size(), '='), static_cast<std::int32_t>(navy));
        }
    }
}

}  // namespace

void CmdUfit_KeyPress(CFfitModel& w, int key) {
    if (key == 27 && w.CmdUfit.caption == "Stop") w.CmdUfit.tag = "0";
}

namespace {

// The road of one ultimate fit: which assignment its passes fit, the passes kept to go back
// to, and why the passes end.
//
// With AutoMatch ticked a given assignment is a fixed least-squares problem whose road is left
// as it is: the passes keep it until its fit has converged (or swings between two sets within
// the convergence limit), and AutoMatch matches from that minimum on; what the matching leads
// to is kept when it moved no given row, or when its fit ends below that minimum on the rows
// both assignments fit; otherwise the given assignment and its fit are put back. A pass whose
// RMS deviation is worse than the best is not the start of the next while AutoMatch matches:
// the next starts from the best set with its assignment held (AutoMatch waits one pass), and
// that restored set is no converged pass.
struct UltimateRoad {
    enum class Fitting {
        TableAsItStands,  // AutoMatch unticked: the State# of the table, whatever they are
        GivenHeld,        // the user's State# held until their fit has converged
        Matching          // AutoMatch matches before each pass
    };
    enum class End {
        Running,
        Converged,       // the last pass met the criteria
        GivenSettled,    // the given assignment's fit converged and AutoMatch moved none of its rows
        MatchingJudged,  // the fit of AutoMatch's assignment converged and was compared with the given one's
        NoBetterPass,    // a pass from the best set, its assignment held, was worse again
        StopRequest,
        IterationLimit,
        FailedPass
    };
    // How the matching after the given assignment's minimum came out.
    enum class Judged { NotYet, KeptNoGivenRowMoved, BeatTheGiven, GivenPutBack, GivenRefitConverged };

    Fitting fitting = Fitting::TableAsItStands;
    End end = End::Running;
    Judged judged = Judged::NotYet;
    PassSet best, given;
    bool givenConverged = false;  // the given fit met the criteria (false: it swung within them)
    bool holdBest = false;        // the next pass starts from the best set, its assignment held
    bool heldPass = false;        // this pass started so
    bool restoredPass = false;    // this pass was worse and the best set was put back
    bool matchedAhead = false;    // AutoMatch has matched for the next pass already

    bool matching() const { return fitting == Fitting::Matching; }
    bool over() const { return end != End::Running; }
};

// Rows of `states` the fit counts that hold a State# (not "--" or empty).
int assignedRows(const std::vector<std::string>& states, const std::vector<std::optional<double>>& diffs) {
    int n = 0;
    for (std::size_t r = 0; r < states.size() && r < diffs.size(); ++r)
        if (diffs[r] && !unassignedStateText(states[r])) ++n;
    return n;
}

// The passes of an ultimate fit and their record; fills the history and the RMS deviations
// each next pass starts from.
struct UltimatePasses {
    FitSet& fset;
    CalcRun& crun;
    CFfitModel& w;
    const std::function<void()>& yield;
    const std::function<bool(CFfitModel&)>& run;
    int P;
    History h;
    std::vector<double> start = std::vector<double>(21, 0.0);  // the RMS deviation each next pass starts from
    UltimateRoad road;
    int i = 1;             // the pass in hand
    double c = 0;          // the convergence limit of the last test
    std::string swingNote;

    UltimatePasses(FitSet& f, CalcRun& r, CFfitModel& m, const std::function<void()>& y,
                   const std::function<bool(CFfitModel&)>& ru, int p)
        : fset(f), crun(r), w(m), yield(y), run(ru), P(p), h(p) {}

    // Passes until the road ends.
    void go() {
        if (w.mnuoptionsautomatch.checked)
            road.fitting = assignsObservedRows(crun, w) ? UltimateRoad::Fitting::GivenHeld : UltimateRoad::Fitting::Matching;
        while (!road.over()) {
            onePass();
            ++i;
            if (yield) yield();
            if (road.over()) break;
            if (w.CmdUfit.tagInt() == 0) road.end = UltimateRoad::End::StopRequest;
            const double M = vb::Val(w.mnuoptionsmaxiteration.tag);
            if (M > 0 && M < i && !road.over()) road.end = UltimateRoad::End::IterationLimit;
        }
    }

    void onePass() {
        if (road.matching() && !road.holdBest && !road.matchedAhead) Cmdauto_sub(fset, crun, w);
        else w.cmdupdatesv.tag = "1";
        road.matchedAhead = false;
        road.heldPass = road.holdBest;
        road.holdBest = false;
        road.restoredPass = false;
        linePRINT2("***************** Iteration #" + std::to_string(i) + " *****************");
        const bool ok = run ? run(w) : cmdrun_sub(fset, crun, w);
        const auto rmsCell = w.Grid1.number(P + 2, pgrid::Final);
        if (!ok || !rmsCell) {
            road.end = UltimateRoad::End::FailedPass;
            return;
        }
        const int k = record(*rmsCell);
        const double current = *rmsCell;
        // The stop rules on the recorded history, the one the verdict reads: the "before" cell of
        // the RMS row is rewritten by every Run (and by AutoMatch), so it need not be the RMS
        // deviation of the previous pass.
        c = vb::Val(w.mnuoptionsconvergencelimit.tag);
        keepOrPutBackTheBest(current, k);
        if (road.over()) return;
        // A set put back is not a pass that converged: the next pass from it is tested.
        const bool converged = !road.restoredPass && ultimateConverged(start, k, c);
        if (road.fitting == UltimateRoad::Fitting::GivenHeld && road.given.pass == 0) {
            const bool swings = !converged && ultimateSwinging(start, k, c);
            if (converged || swings) givenMinimumReached(current, k, converged);
        } else if (converged && road.given.pass > 0 && road.matching()) {
            judgeTheMatching();
        } else if (converged) {
            road.end = UltimateRoad::End::Converged;
            // The given assignment put back with the rows AutoMatch filled has converged.
            if (road.given.pass > 0) road.judged = UltimateRoad::Judged::GivenRefitConverged;
        }
    }

    // The pass into the history (the first ten and the latest ten); its column.
    int record(double current) {
        const int k = i <= 20 ? i : 20;
        if (i > 20)
            for (int col = 12; col <= 20; ++col) {
                h.rms[col - 1] = h.rms[col];
                h.value[col - 1] = h.value[col];
                h.error[col - 1] = h.error[col];
                start[col - 1] = start[col];
            }
        h.rms[k] = current;
        start[k] = current;
        for (int j = 1; j < w.Grid1.rows() && j <= P + 8; ++j) {
            if (auto v = w.Grid1.number(j, pgrid::Final)) h.value[k][j] = *v;
            if (auto e = w.Grid1.number(j, pgrid::Error)) h.error[k][j] = *e;
        }
        h.value[k][P + 1] = i;
        h.error[k][P + 1] = i;
        return k;
    }

    // The best pass so far is kept; while AutoMatch matches, a pass worse than it puts it back.
    void keepOrPutBackTheBest(double current, int k) {
        PassSet& best = road.best;
        // A pass that fits more rows than the best (AutoMatch gave rows without a state one)
        // fits other data: its RMS deviation is not compared with that of fewer rows.
        const int fittedRows = fittedRowCount(fittedDifferences(crun, w));
        if (best.pass == 0 || current < best.rms || (road.matching() && fittedRows > best.fittedRows())) {
            best.keep(fset, crun, w, i, current);
        } else if (road.matching() && current > best.rms + c) {
            linePRINT("Pass #" + std::to_string(i) + ": RMS Dev. " + deviationText(current) + " is above the best pass #" +
                      std::to_string(best.pass) + " (" + deviationText(best.rms) +
                      "): the next pass starts from the values of pass #" + std::to_string(best.pass) +
                      " with its assignment.");
            best.restore(fset, crun, w);
            start[k] = best.rms;
            road.restoredPass = true;
            road.holdBest = true;
            // A pass from the best set with its own assignment held was worse too: no pass
            // improves on it, and the fit ends there without success.
            if (road.heldPass) road.end = UltimateRoad::End::NoBetterPass;
        }
    }

    // The fit of the given assignment has converged (or swings within the limit): AutoMatch
    // matches from here; a matching that keeps every state leaves the fit at this minimum.
    void givenMinimumReached(double current, int k, bool converged) {
        road.given.keep(fset, crun, w, i, current);
        road.givenConverged = converged;
        road.best = road.given;
        road.fitting = UltimateRoad::Fitting::Matching;
        std::string how = "has converged (RMS Dev. " + deviationText(current) + ")";
        if (!converged) {
            swingNote = "the fit of the given assignment swings between RMS Dev. " + deviationText(start[k - 1]) + " and " +
                        deviationText(start[k]) + ", more than the convergence limit apart";
            how = "swings between RMS Dev. " + deviationText(start[k - 1]) + " and " + deviationText(start[k]) +
                  " (each within the convergence limit of the pass two before)";
        }
        linePRINT("Pass #" + std::to_string(i) + ": the fit with the given assignment " + how +
                  "; AutoMatch matches the states from here.");
        const std::vector<std::string> before = stateColumn(w);
        Cmdauto_sub(fset, crun, w);
        if (movedGivenRows(before, stateColumn(w)) == 0 && movedGivenRows(stateColumn(w), before) == 0) {
            road.judged = UltimateRoad::Judged::KeptNoGivenRowMoved;
            road.end = UltimateRoad::End::GivenSettled;
        } else {
            road.matchedAhead = true;
        }
    }

    // The fit from AutoMatch's assignment has converged: it stays when it moved no row given a
    // state, or when it ends below the given assignment's minimum on the rows both fit;
    // otherwise the given states go back.
    void judgeTheMatching() {
        const PassSet& given = road.given;
        const std::vector<std::string> now = stateColumn(w);
        const auto [was, here] = commonRms(given.diffs, fittedDifferences(crun, w));
        const int moved = movedGivenRows(given.states, now);
        road.end = UltimateRoad::End::MatchingJudged;
        if (moved == 0) {
            road.judged = UltimateRoad::Judged::KeptNoGivenRowMoved;
            return;
        }
        if (here < was - c) {
            road.judged = UltimateRoad::Judged::BeatTheGiven;
            return;
        }
        // The rows without a state keep what AutoMatch gave them where that state is free of
        // the given ones, and the fit goes on with those held.
        std::vector<std::string> kept = given.states;
        int filled = 0;
        for (std::size_t r = 0; r < kept.size() && r < now.size(); ++r) {
            if (!unassignedStateText(kept[r]) || unassignedStateText(now[r])) continue;
            if (std::find_if(given.states.begin(), given.states.end(),
                             [&](const std::string& g) { return vb::Trim(g) == vb::Trim(now[r]); }) != given.states.end())
                continue;
            kept[r] = now[r];
            ++filled;
        }
        std::string line = "Pass #" + std::to_string(i) + ": the fit of the assignment AutoMatch gave (" +
                           std::to_string(moved) + (moved == 1 ? " row" : " rows") +
                           " given a state moved) converged at RMS Dev. " + deviationText(here) + ", not below " +
                           deviationText(was) + " of the given assignment on the rows both fit: the given assignment is put back";
        given.restore(fset, crun, w, &kept);
        if (filled > 0) {
            line += ", with the states AutoMatch gave " + std::to_string(filled) +
                    " rows without one, and the fit goes on with it.";
            road.fitting = UltimateRoad::Fitting::GivenHeld;
            road.end = UltimateRoad::End::Running;
        } else {
            line += " with its fit of pass #" + std::to_string(given.pass) + " (RMS Dev. " + deviationText(given.rms) + ").";
            road.judged = UltimateRoad::Judged::GivenPutBack;
        }
        linePRINT(line);
    }
};

// The verdict of the road, and what the Log Book adds to its first line; the set the verdict
// speaks of is put in the table.
struct RoadVerdict {
    UltimateVerdict v;
    std::string notes;   // lines after the first
    bool setBack = false;  // a kept set was put back in the table
};

RoadVerdict verdictOfTheRoad(UltimatePasses& u, int N, int L) {
    FitSet& fset = u.fset;
    CalcRun& crun = u.crun;
    CFfitModel& w = u.w;
    UltimateRoad& road = u.road;
    const bool failed = road.end == UltimateRoad::End::FailedPass;
    const int M = static_cast<int>(vb::Val(w.mnuoptionsmaxiteration.tag));
    const std::string tm = core::timeText(), dt = core::isoDateText();
    RoadVerdict out;
    UltimateVerdict& v = out.v;
    v = ultimateVerdict(u.start, L, N, u.c, M, failed, tm, dt);
    const std::string success =
        "*** Ultimate fit successfully completed after " + std::to_string(N) + " iterations at " + tm + " on " + dt;
    const std::string unsuccessful = "*** Ultimate fit unsuccessfully completed at " + tm + " on " + dt;
    auto notConverged = [&](int diagnosis, const std::string& why) {
        v.outcome = UltimateOutcome::StoppedByLimit;
        v.diagnosis = diagnosis;
        v.firstLine = unsuccessful + why;
    };
    if (!failed) {
        if (road.end == UltimateRoad::End::NoBetterPass) {
            notConverged(1, ": no pass after pass #" + std::to_string(road.best.pass) + " improved on its RMS Dev.");
        } else if (road.restoredPass && v.diagnosis == 0) {
            // The last pass was worse than the best and its set was put back: the fit ended at its
            // best pass without a pass from it, which is no convergence.
            notConverged(3, ": the last pass was worse than the best pass #" + std::to_string(road.best.pass) + ".");
        }
    }
    const PassSet& given = road.given;
    if (given.pass > 0 && !failed && road.judged == UltimateRoad::Judged::NotYet) {
        // The passes ended before the fit of AutoMatch's assignment converged: of the two, the
        // lower on the rows both fit is kept.
        const PassSet& best = road.best;
        const auto [was, here] = best.pass != given.pass ? commonRms(given.diffs, best.diffs) : std::pair<double, double>{0, 0};
        if (best.pass != given.pass && here < was - u.c) {
            if (w.Grid1.number(u.P + 2, pgrid::Final) != std::optional<double>(best.rms)) best.restore(fset, crun, w);
            w.cmdupdatesv.tag = "0";
            out.setBack = true;
            out.notes = "\rThe fit of the assignment AutoMatch gave did not converge; its pass #" + std::to_string(best.pass) +
                        " (RMS Dev. " + deviationText(best.rms) + ") is below the given assignment's fit of pass #" +
                        std::to_string(given.pass) + " (" + deviationText(was) + " against " + deviationText(here) +
                        " on the rows both fit) and is left in the table with its assignment.";
            if (v.outcome != UltimateOutcome::StoppedByUser) notConverged(v.diagnosis >= 1 && v.diagnosis <= 3 ? v.diagnosis : 3, "");
        } else {
            given.restore(fset, crun, w);
            w.cmdupdatesv.tag = "0";
            out.setBack = true;
            out.notes = "\rThe fit of the assignment AutoMatch gave did not converge: the given assignment and its fit of pass #" +
                        std::to_string(given.pass) + " (RMS Dev. " + deviationText(given.rms) + ") are put back.";
            if (v.outcome != UltimateOutcome::StoppedByUser) road.judged = UltimateRoad::Judged::GivenPutBack;
        }
    }
    if (road.judged == UltimateRoad::Judged::GivenPutBack) out.setBack = true;
    if (road.judged == UltimateRoad::Judged::GivenPutBack || road.end == UltimateRoad::End::GivenSettled) {
        // The fit ends at the given assignment's minimum: a success when its fit converged.
        if (road.givenConverged) {
            v.outcome = UltimateOutcome::ConvergedGiven;
            v.diagnosis = 0;
            v.firstLine = success;
        } else {
            notConverged(2, ": " + u.swingNote + ".");
        }
    } else if (road.judged == UltimateRoad::Judged::BeatTheGiven && v.diagnosis == 0) {
        v.outcome = UltimateOutcome::ConvergedBetterMatching;
        out.notes += "\rThe assignment AutoMatch gave fits below the given assignment's fit of pass #" +
                     std::to_string(given.pass) + " (RMS Dev. " + deviationText(given.rms) + ") on the rows both fit.";
    }
    // A fit that converged with an assignment AutoMatch made where none, or too few rows, were
    // given cannot know that its minimum is the one of the right assignment.
    if (v.outcome == UltimateOutcome::ConvergedGiven && road.fitting != UltimateRoad::Fitting::TableAsItStands) {
        const std::vector<std::optional<double>> diffs = fittedDifferences(crun, w);
        const int fitted = fittedRowCount(diffs);
        const int givenRows = given.pass > 0 ? assignedRows(given.states, diffs) : 0;
        if (given.pass == 0 || 2 * givenRows < fitted) {
            v.outcome = UltimateOutcome::ConvergedAutoMatch;
            v.diagnosis = 0;
            const auto rms = w.Grid1.number(u.P + 2, pgrid::Final);
            v.firstLine = "*** Ultimate fit converged after " + std::to_string(N) + " iterations at " + tm + " on " + dt +
                          " (RMS Dev. " + (rms ? deviationText(*rms) : std::string("--")) +
                          ") with the assignment AutoMatch made" +
                          (given.pass == 0 ? std::string(" (no State# given)")
                                           : " (" + std::to_string(givenRows) + " of the " + std::to_string(fitted) +
                                                 " fitted rows given a State#)") +
                          ": the minimum may be a local one.";
            out.notes += "\rTo test it: give the State# of a few well-known levels (the ground multiplet, isolated "
                         "multiplets) and fit again, or search the parameters with differential evolution, and "
                         "compare the RMS deviations.";
        }
    }
    return out;
}

}  // namespace

void CmdUfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::function<void()>& yield, const std::function<bool(CFfitModel&)>& run) {
    const bool keepWeight = w.mnuoptionsweightgfit.checked, keepStore = w.mnustoreaddproperties.checked;
    auto closing = [&](const std::string& how) {
        showinfo("Ultimate Fit " + how + " at " + core::isoDateTimeText());
        w.mnustoreaddproperties.checked = keepStore;
        w.mnuoptionsweightgfit.checked = keepWeight;
    };
    statusPRINT("Ultimate Fit in progress  ... started since " + core::isoDateTimeText());
    w.mnustoreaddproperties.checked = true;
    const char* question = crun.icalctype == 0   ? "Conduct Ultimate Fit for real crystal field parameters?"
                           : crun.icalctype == 1 ? "Conduct Ultimate Fit for complex crystal field parameters?"
                           : crun.icalctype == 5 ? "Conduct Ultimate Fit for free-ion parameters?"
                                                 : nullptr;
    if (question && w.CmdUfit.caption != "Stop" &&
        platform::msgBox(question, Buttons::YesNoCancel, Icon::None, "Ultimate Fit") != Answer::Yes) {
        w.mnustoreaddproperties.checked = keepStore;
        w.mnuoptionsweightgfit.checked = keepWeight;
        return;
    }
    if (crun.icalctype < 10) crun.icalctype = static_cast<Int16>(crun.icalctype + 50);
    const int P = crun.icalctype % 10 == 5 ? crun.nPar + crun.ncfterms : crun.nPar;
    if (w.CmdUfit.caption == "Stop") {
        w.CmdUfit.tag = "0";
        closing("stopped");
        return;
    }
    const OneStateReport once(w);
    w.continueAfterWarning = false;
    linePRINT("*** Ultimate fit started at " + core::timeText());
    showinfo("*** Ultimate fit started at " + core::timeText());
    w.CmdUfit.caption = "Stop";
    w.CmdUfit.tag = "1";
    UltimatePasses u(fset, crun, w, yield, run, P);
    u.c = vb::Val(w.mnuoptionsconvergencelimit.tag);
    u.go();
    w.CmdUfit.tag = "0";
    const bool failed = u.road.end == UltimateRoad::End::FailedPass;
    const int N = u.i - 1;
    const int L = failed ? std::min(N - 1, 20) : std::min(N, 20);
    w.CmdUfit.caption = "&Ultimate Fit";
    w.cmdupdatesv.tag = "0";
    RoadVerdict rv = verdictOfTheRoad(u, N, L);
    const UltimateVerdict& v = rv.v;
    std::string text = v.firstLine + rv.notes;
    bool setBack = rv.setBack;
    // Without success the set of the best pass is left in the table (with its assignment).
    const PassSet& best = u.road.best;
    if (!ultimateSucceeded(v.outcome) && v.outcome != UltimateOutcome::ConvergedAutoMatch && !setBack && best.pass > 0) {
        const auto shown = w.Grid1.number(P + 2, pgrid::Final);
        if (!shown || *shown != best.rms) {
            best.restore(fset, crun, w);
            w.cmdupdatesv.tag = "0";
            setBack = true;
        }
        text += "\rThe parameter set of the best pass #" + std::to_string(best.pass) + " (RMS Dev. " +
                deviationText(best.rms) + ") is left in the table.";
    }
    const int tens = (crun.icalctype / 10) % 10;
    if (!failed && (tens == 1 || tens == 5)) {
        SDMfitSM(fset, crun, w, static_cast<Int16>(crun.icalctype % 10), 0);
        updateenergiesNow(fset, crun, w);
    }
    appendAdvice(w, v.diagnosis, P, std::max(L, 0), u.start, N, text, setBack);
    linePRINTc(std::string(59, '*'), static_cast<std::int32_t>(fitRGB(0, 0, 255)));
    const UltimateVerdictTexts say = ultimateVerdictTexts(v, w.mnuoptionsfitreportvalues.checked);
    bool showTables = false;
    if (!say.question.empty()) {
        if (say.yesNo)
            showTables = platform::msgBox(say.question, Buttons::YesNo, Icon::None, say.title) == Answer::Yes;
        else
            platform::msgBox(say.question, Buttons::OK, say.critical ? Icon::Critical : Icon::Information, say.title);
    }
    if (L >= 1)
        printTables(fset, crun, w, u.h, L, w.mnuoptionsfitreportvalues.checked || showTables,
                    w.mnuoptionsfitreporterr.checked || showTables);
    linePRINTc(text, static_cast<std::int32_t>(fitRGB(0, 0, 255)));
    linePRINTc(std::string(53, '#'), 0);
    w.CmdUfit.tag = "0";
    w.continueAfterWarning = false;
    stateWindowRefresh();
    closing(say.status);
}

}  // namespace fitting
