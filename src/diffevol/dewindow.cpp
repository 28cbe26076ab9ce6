// dewindow.cpp - the commands of the differential-evolution window on its model.
#include "diffevol/dewindow.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "core/errors.h"
#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitkept.h"
#include "fitting/fitset.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/runmode.h"
#include "states/states_shared.h"

using pgrid::Final;
using pgrid::Previous;
using platform::Buttons;
using platform::Icon;

namespace diffevol {

namespace {

std::string plain(double v) { return vb::CStr(v); }

// A value of the fitting window's parameter table as that window shows it (its leading number,
// without an uncertainty), so that the column is as wide as the fitting window's; the cell keeps
// the whole value for the run.
std::string shownAsInFittingWindow(const FitTable& fit, int row, double v) {
    std::string t = vb::Trim(fit.text(row, Final));
    if (const auto open = t.find('('); open != std::string::npos) t = vb::Trim(t.substr(0, open));
    return !t.empty() && vb::IsNumeric(t) ? t : plain(v);
}

bool crystalFieldRow(const CalcRun& crun, int p) { return p > crun.nFIP && p <= crun.nPar; }

// Two value arrays alike, bound for bound and value for value.
bool sameValues(const DArray& a, const DArray& b) {
    if (a.lbound() != b.lbound() || a.ubound() != b.ubound()) return false;
    for (long i = a.lbound(); i <= a.ubound(); ++i)
        if (a(i) != b(i)) return false;
    return true;
}

// The window searches the superposition-model parameters.
bool smWindow(const DEWindowModel& d) { return d.kind == FitKind::EvolutionSM; }

// The free-parameter rows' starting values and ranges from numbers v(k).
void setRange(FitSet& fset, CalcRun& crun, DEWindowModel& d, int k, double v, float fchange) {
    const Range r = limitRule(v, crystalFieldRow(crun, fset.freeParIndex(k)), fchange);
    d.grid.setNumber(k, dgrid::Lower, r.lower, fixed2(r.lower));
    d.grid.setNumber(k, dgrid::Upper, r.upper, fixed2(r.upper));
}

// parvalues and smpar from the fitting window's "Final_fit" column.
void reloadFitState(FitSet& fset, CalcRun& crun, const DEWindowModel& d, const CFfitModel& fit) {
    const FitTable& g = fit.Grid1;
    if (crun.parvalues.ubound() < crun.nPar) crun.parvalues.redimPreserve(std::max<int>(crun.nPar, 1));
    for (int p = 1; p <= crun.nPar; ++p) crun.parvalues(p) = g.leadingNumber(p, Final);
    if (!smWindow(d)) return;
    for (int j = 1; j <= 6; ++j) fset.smpar(j) = g.leadingNumber(crun.nPar + 2 + j, Final);
}

// parvalues and smpar from the fitting window's "Final_fit" column (steps 5 to 7 of a build).
void reloadValues(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    const FitTable& g = fit.Grid1;
    reloadFitState(fset, crun, d, fit);
    if (!smWindow(d)) return;
    d.grid.setRows(fset.nfitpar + crun.nPar - crun.nFIP + 1);
    for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) {
        const int r = fset.nfitpar + p - crun.nFIP;
        d.grid.setText(r, dgrid::Name, g.text(p, 0));
        d.grid.setText(r, dgrid::Initial, fixed2(g.leadingNumber(p, Final)));
        for (int c = dgrid::Lower; c <= dgrid::Fitted; ++c) d.grid.setText(r, c, "");
        d.grid.setBack(r, dgrid::Initial, kLightCyan);
    }
}

std::vector<DEGridRow> rowsOf(const FitTable& g) {
    std::vector<DEGridRow> rows;
    for (int r = 1; r < g.rows(); ++r) {
        DEGridRow row;
        row.name = g.text(r, dgrid::Name);
        for (int c = 0; c < 4; ++c) row.cells[c] = g.text(r, c + 1);
        rows.push_back(row);
    }
    return rows;
}

void warn(const std::string& text, const std::string& title) {
    platform::msgBox(text, Buttons::OK, Icon::Exclamation, title);
}

// What the set-up of a new run tells of the ranges: Eav, which every trial sets itself, is not
// bounded by its limits; a parameter whose range has no width cannot move.
std::vector<std::string> rangeNotes(const FitSet& fset, const DEWindowModel& d, const std::vector<double>& lower,
                                    const std::vector<double>& upper) {
    std::vector<std::string> notes;
    for (int j = 1; j <= fset.nfitpar && j < static_cast<int>(lower.size()) && j < static_cast<int>(upper.size()); ++j) {
        const std::string name = vb::Trim(d.grid.text(j, dgrid::Name));
        if (j == 1 && eavSetByTrials(fset)) {
            notes.push_back(name + " takes the mean offset of the observed levels in every trial: its limits (" +
                            fixed2(lower[j]) + " to " + fixed2(upper[j]) + ") do not bound it.");
            continue;
        }
        if (!(upper[j] > lower[j]))
            notes.push_back(name + " has the range " + fixed2(lower[j]) + " to " + fixed2(upper[j]) +
                            ": the run cannot move it (type wider limits into the table to search it).");
    }
    return notes;
}

// Where the fit set's free parameters are not the rows of the window's table (the fitting
// window's options changed since the set-up, and a fit rebuilt the set): what to do, else "".
std::string freeRowsChanged(const FitSet& fset, const DEWindowModel& d, const CFfitModel& fit) {
    bool same = d.grid.rows() > fset.nfitpar;
    for (int k = 1; same && k <= fset.nfitpar; ++k)
        same = vb::Trim(d.grid.text(k, dgrid::Name)) == vb::Trim(fit.Grid1.text(fset.freeParIndex(k), 0));
    if (same && !smWindow(d)) same = d.grid.rows() == fset.nfitpar + 1;
    if (same) return std::string();
    return "The free parameters of the fitting window (" + std::to_string(fset.nfitpar) +
           ") are not those of this window's table: press Reset to take them, then Run.";
}

}  // namespace

void enterTheWindowsFit(CalcRun& crun, const DEWindowModel& d) { runmode::startFit(crun, d.kind); }

const char* const kRunInProgress =
    "A differential-evolution run is in progress. To end it, press Stop (or Esc) in the Differential Evolution "
    "window.";

void initialgrid1par(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit, float fchange) {
    FitTable& g = d.grid;
    const FitTable& f = fit.Grid1;
    d.labelND = std::to_string(fset.nfitpar) + " Free Parameters";
    d.controls.np = std::to_string(10 * fset.nfitpar);
    d.labelTimeVisible = false;
    g.setCols(dgrid::Cols);
    g.setRows(fset.nfitpar + 1);
    g.fixedRows = 1;
    g.fixedCols = 1;
    const char* heads[] = {"Parameter", "Initial value", "Lower limit", "Upper limit", "Fitted"};
    for (int c = 0; c < dgrid::Cols; ++c) g.setText(0, c, heads[c]);
    for (int r = 1; r < g.rows(); ++r)
        for (int c = 0; c < dgrid::Cols; ++c) g.setBack(r, c, kFitWhite);
    if (g.tag.empty()) {
        for (int k = 1; k <= fset.nfitpar; ++k) {
            g.setText(k, dgrid::Name, f.text(fset.freeParIndex(k), 0));
            g.setBack(k, dgrid::Initial, kLightCyan);
        }
        g.tag = "Given";
    }
    for (int k = 1; k <= fset.nfitpar; ++k) {
        const double v = f.leadingNumber(fset.freeParIndex(k), Final);
        g.setNumber(k, dgrid::Initial, v, shownAsInFittingWindow(f, fset.freeParIndex(k), v));
        setRange(fset, crun, d, k, v, fchange);
        g.setText(k, dgrid::Fitted, "");
        g.setBack(k, dgrid::Fitted, kLightYellow);
    }
    reloadValues(fset, crun, d, fit);
    g.touch();
}

void Cmdreset_Click(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    d.grid.tag.clear();
    if (d.controls.slider != 40) {
        d.controls.slider = 40;
        Slider1_Change(fset, crun, d, fit);
    }
    initialgrid1par(fset, crun, d, fit, 0.4f);
    // The result boxes at 0: the figures of a run on other values are gone.
    d.textIteration = "0";
    d.textChanges = "0";
    d.textWssd = "0";
    d.textRms = "0";
    d.changesTip = "Percentage of updated changes";
    d.changesTag = "0";
}

void resetsmfit(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    d.grid.tag.clear();
    d.controls.slider = 40;
    initialgrid1par(fset, crun, d, fit, 0.4f);
    // The result boxes at 0: the figures of a run on other values are gone.
    d.textIteration = "0";
    d.textChanges = "0";
    d.textWssd = "0";
    d.textRms = "0";
    d.changesTip = "Percentage of updated changes";
    d.changesTag = "0";
}

void Slider1_Change(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    initialgrid1par(fset, crun, d, fit, static_cast<float>(d.controls.slider / 100.0));
}

void mnuusebest_Click(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    FitTable& g = d.grid;
    const float fchange = static_cast<float>(d.controls.slider / 100.0);
    for (int k = 1; k <= fset.nfitpar && k < g.rows(); ++k) {
        const std::string fitted = g.text(k, dgrid::Fitted);
        if (vb::Trim(fitted).empty()) continue;  // keeps its start and limits
        g.setText(k, dgrid::Initial, fitted);
        if (g.isNumber(k, dgrid::Initial)) setRange(fset, crun, d, k, vb::Val(fitted), fchange);
    }
    g.tag = "Best Set";
    for (int k = 1; k <= fset.nfitpar && k < g.rows(); ++k) g.setText(k, dgrid::Fitted, "");
    reloadValues(fset, crun, d, fit);
    g.touch();
}

bool Cmdreturn_Click(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    if (vb::Val(d.textIteration) == 0) return false;
    // The set comes back in the mode of the search that found it, so that the fitting window
    // calculates it as the search did.
    enterTheWindowsFit(crun, d);
    FitTable& g = fit.Grid1;
    // A value that changes loses the error of the old value beside it.
    std::vector<char> moved(static_cast<std::size_t>(std::max(g.rows(), 1)), 0);
    auto write = [&](int p, double v) {
        if (g.leadingNumber(p, Final) != v && p < g.rows()) {
            g.setText(p, pgrid::Error, "");
            moved[static_cast<std::size_t>(p)] = 1;
        }
        g.setNumber(p, Final, v, vb::Format(v, "#0.000"));
    };
    // The run's best set as it ended, whatever another fit has left in the run since; where
    // another fit calculated other values since, the states in the run are not those of this
    // set, and the fitting window's next refresh calculates them again.
    const bool ownSet = d.bestKept && d.bestValues.ubound() >= crun.nPar && (!smWindow(d) || d.bestSmValues.ubound() >= 6);
    const DArray& values = ownSet ? d.bestValues : crun.parvalues;
    const DArray& smValues = ownSet ? d.bestSmValues : fset.smpar;
    if (ownSet && !(sameValues(crun.parvalues, d.bestValues) && sameValues(fset.smpar, d.bestSmValues)))
        g.tag = "Edited";
    // The values the table held before this Return: the user's start before the search (a set
    // of the superposition model's search has more than the table's parameter rows).
    std::vector<std::string> before;
    for (int p = 1; p <= crun.nPar && !smWindow(d); ++p) before.push_back(g.text(p, Final));
    for (int p = 1; p <= crun.nPar; ++p) {
        g.setText(p, Previous, g.text(p, Final));
        write(p, values(p));
    }
    // Linked rows, free-ion and crystal-field alike, follow their master.
    for (int p = 1; p <= crun.nPar && p <= fset.parLink.ubound(); ++p) {
        const parLinkRecord& l = fset.parLink(p);
        if (l.ilink == 0 || !l.hasMaster || l.ifitpar < 1 || l.ifitpar > values.ubound()) continue;
        write(p, l.factor * values(l.ifitpar));
    }
    g.setText(crun.nPar + 1, Previous, g.text(crun.nPar + 1, Final));
    g.setText(crun.nPar + 2, Previous, g.text(crun.nPar + 2, Final));
    if (smWindow(d))
        for (int j = 1; j <= 6; ++j) {
            g.setText(crun.nPar + 2 + j, Previous, g.text(crun.nPar + 2 + j, Final));
            write(crun.nPar + 2 + j, smValues(j));
        }
    if (!fset.gfitflag) g.setText(crun.nPar + 2, Final, d.textRms);
    const long changed = std::count(moved.begin(), moved.end(), 1);
    // The standard error belongs to the values of the fit that gave it.
    if (changed > 0) g.setText(crun.nPar + 2, pgrid::Error, "");
    // With the re-match of the levels the returned set comes with its assignment.
    std::string reassigned;
    FitTable& e = fit.Grid2;
    const bool sameRows = d.bestAssignment.size() + 1 == static_cast<std::size_t>(std::max(e.rows(), 1));
    for (std::size_t i = 0; sameRows && i < d.bestAssignment.size(); ++i) {
        const int r = static_cast<int>(i) + 1;
        if (e.text(r, egrid::State) == d.bestAssignment[i]) continue;
        reassigned += " " + e.text(r, egrid::Label) + " " + e.text(r, egrid::State) + "->" + d.bestAssignment[i] + ";";
        e.setMatchedText(r, egrid::State, d.bestAssignment[i]);
    }
    if (!reassigned.empty()) {
        e.touch();
        tableRead(fset, crun, fit);
    }
    linePRINT("Differential Evolution: Return wrote the best set into the fitting window; " +
              (changed == 0 ? std::string("no value changed")
                            : std::to_string(changed) + (changed == 1 ? " value" : " values") +
                                  " changed, their errors cleared"));
    if (!d.bestAssignment.empty() && !sameRows)
        linePRINT("  State# left as it is: the energy table has other rows than the run had");
    else if (!d.bestAssignment.empty())
        linePRINT(reassigned.empty() ? std::string("  State# as the best set assigns it: no row changed")
                                     : "  State# as the best set assigns it:" + reassigned);
    fit.searchReturned.clear();
    for (int p = 1; p <= crun.nPar; ++p) fit.searchReturned.push_back(g.text(p, Final));
    fit.searchReturnedRms = d.textRms;
    fit.searchStartedFrom = before;
    fit.tag = "Edited";
    g.touch();
    return true;
}

void Grid1_KeyPress(DEWindowModel& d, CFfitModel& fit, int key) {
    FitTable& g = d.grid;
    if (g.row < 1 || g.col < 1 || !g.inside(g.row, g.col)) return;
    std::string t = g.text(g.row, g.col);
    if (key == 8) {
        if (!t.empty()) t.pop_back();
    } else if (key == 10) {
        t.clear();
    } else {
        t.push_back(static_cast<char>(key));
    }
    g.setText(g.row, g.col, t);
    markTypedCell(fit);
}

void markTypedCell(CFfitModel& fit) { fit.tag = "Edited"; }

void updateRMSlabels(FitSet& fset, DEWindowModel& d) {
    d.gseparate = !d.weightedG;
    if (fset.gfitflag && !d.weightedG) {
        d.label5 = "WRMS Dev(E)";
        d.label6 = "WRMS Dev(g)";
        d.tipWssd = "Weighted RMS Dev. for energies only";
        d.tipRms = "Weighted RMS Dev. for g-factors";
    } else if (fset.gfitflag) {
        d.label5 = "WRMS Dev.";
        d.label6 = "RMS Dev.\n(weighted g)";
        d.tipWssd = "Weighted RMS Dev. for energies and g-factors";
        d.tipRms = "Sum of RMS Dev. for energies and weighted g-factors";
    } else {
        d.label5 = "WRMS Dev. ";
        d.label6 = "RMS Dev. ";
        d.tipWssd = "Weighted RMS Dev. for energies ";
        d.tipRms = " RMS Dev. for energies";
    }
}

void syncMenuMarks(DEWindowModel& d) {
    d.mnunormaldist = d.controls.normalInit;
    d.mnuordinaryde = !d.controls.accelerated;
    d.mnuacceleratedde = d.controls.accelerated;
    d.mnuautomatch = d.controls.automatch;
    d.mnunlsfit = d.controls.nls;
}

void Combo1_Change(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    const PresetResult r = applyStrategy(d.controls, d.strategy);
    if (!r.message.empty()) warn(r.message, "Can't start running yet");
    if (r.sliderMoved) initialgrid1par(fset, crun, d, fit, static_cast<float>(d.controls.slider / 100.0));
    syncMenuMarks(d);
}

// ---------------------------------------------------------------- the run

void cmdrun_Click(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit, const DERunServices& sv) {
    if (d.runCaption == "Stop") {
        d.runTag = "1";
        return;
    }
    const DEControls& c = d.controls;
    DESettings s;
    try {
        s.jitter = 0.1f;
        // Every box read whole by the rule of its line of the settings file: "1e-400", "1e309" or
        // "12abc" refuses the run, naming the box and the word.
        auto boxed = [](const core::NumberBox& box, const std::string& text) {
            const core::BoxAnswer a = core::readBox(box, text);
            if (!a.ok) throw std::runtime_error(a.problem);
            return a[0];
        };
        s.err = boxed(kErrBox, c.err);
        s.errText = c.err;
        s.maxIterations = static_cast<long>(boxed(kMaxIterationBox, c.maxIterations));
        s.lambda = boxed(kLambdaBox, c.lambda);
        s.np = vb::CInt(boxed(kNpBox, c.np));
        s.accelerated = c.accelerated;
        s.cr = static_cast<float>(boxed(kCrBox, c.cr));
        s.f = static_cast<float>(boxed(kFBox, c.f));
        s.normalInit = c.normalInit;
        s.sd = boxed(kSdBox, c.sd);
        updateRMSlabels(fset, d);
        s.automatch = c.automatch;
        s.nls = c.nls;
        s.gfit = fset.gfitflag != 0;
        s.gseparate = d.gseparate;
        s.judge = judgeOf(s.gfit, s.gseparate);
        bool seedOk = true;
        const std::optional<std::uint32_t> seed = seedOf(c.seed, seedOk);
        if (!seedOk)
            throw std::runtime_error("Seed is not a whole number from 0 to 4294967295: \"" + c.seed +
                                     "\" (leave it empty for a seed from the clock)");
        s.fixedSeed = seed.has_value();
        s.seed = seed.value_or(0);
    } catch (const std::exception& e) {
        warn(failureText(e), "DE Fit - Run Error!!");
        d.runTag = "0";
        d.runCaption = "&Run";  // the designed caption, its Alt key kept
        return;
    }
    // The kind of the run is the window's own (the run's mode may be another fit's by now).
    const int kind = smWindow(d) ? 3 : 2;
    const bool rerun = d.strategy > 5 && d.state.state != 0;
    // The table's free rows are the fit set's: another fit since the set-up may have freed or
    // fixed parameters in the fitting window.
    if (const std::string changed = freeRowsChanged(fset, d, fit); !changed.empty()) {
        warn(changed, "DE Fit - Run Error!!");
        return;
    }
    d.runTag = "0";
    d.runCaption = "Stop";
    // What the run works on as it finds it: a run that ends before any generation of its own
    // completed (cancelled, refused or failed) puts it all back; one that completed a
    // generation, or the run, keeps its best set.
    fitting::FitKept kept(fset, crun, fit);
    enterTheWindowsFit(crun, d);
    bool generated = false;
    ObjectiveContext ctx;
    // With the re-match every trial starts from the energy table as the run finds it, and
    // re-matches on tables of the run's own: the fitting window shows the table it had all
    // through the run, and only Return gives it the assignment of the best set.
    std::optional<CFfitModel> trialTables;
    std::optional<MatchStart> start;
    if (c.automatch) {
        trialTables = fit;
        start = matchStartOf(fit);
        ctx.matchStart = &*start;
    }
    ctx.fit = trialTables ? &*trialTables : &fit;
    ctx.automatch = c.automatch;
    ctx.nls = c.nls && kind == 2;
    ctx.gseparate = d.gseparate;
    ctx.runCalculation = sv.runCalculation;
    ctx.smBkq = sv.smBkq;
    ctx.computeGFactors = sv.computeGFactors;
    FitStateObjective obj(fset, crun, ctx, kind);
    std::vector<double> initial, lower, upper;
    auto done = [&] {
        d.runTag = "0";
        d.runCaption = "&Run";  // the designed caption, its Alt key kept
        if (sv.repaint) sv.repaint();
    };
    if (!rerun) {
        const int ND = fset.nfitpar;
        if (std::string p = settingsProblem(s); p.empty()) {
            if (std::string q = populationProblem(ND, s.np); !q.empty()) {
                warn(q, "Error in setting Differential Evolution parameter");
                done();
                return;
            }
        }
        // A new run starts from what the fitting window shows, whatever an earlier run left
        // in the fit state, so that the same seed gives the same run.
        if (settingsProblem(s).empty()) reloadFitState(fset, crun, d, fit);
        if (kind < 3 && sv.runCalculation && settingsProblem(s).empty()) sv.runCalculation(crun, fset, requestInMode(crun));
        initial.assign(ND + 1, 0.0);
        lower.assign(ND + 1, 0.0);
        upper.assign(ND + 1, 0.0);
        for (int j = 1; j <= ND; ++j) {
            double* cells[3] = {&initial[j], &lower[j], &upper[j]};
            for (int c3 = 0; c3 < 3; ++c3) {
                const auto v = d.grid.number(j, dgrid::Initial + c3);
                if (!v) {
                    warn("The " + d.grid.text(0, dgrid::Initial + c3) + " of " + d.grid.text(j, 0) +
                             " is not a number: \"" + d.grid.text(j, dgrid::Initial + c3) + "\"",
                         "Error in running Differential Evolution");
                    done();
                    return;
                }
                *cells[c3] = *v;
            }
        }
        if (settingsProblem(s).empty()) runmode::toFitMatrix(crun);
        s.notes = rangeNotes(fset, d, lower, upper);
    }
    DEHooks h;
    h.log = sv.log;
    h.stopCheck = sv.stopCheck;
    h.dateText = sv.dateText;
    h.timeText = sv.timeText;
    const std::string startTime = sv.timeText ? sv.timeText() : std::string();
    h.changed = [&](const DEState& st) {
        d.textChanges = std::to_string(st.changes);
    };
    double estimate = 0;
    h.estimate = [&](double m) { estimate = m; };
    h.goAhead = [&](double m) {
        return platform::msgBox("Need around " + std::to_string(std::lround(m)) +
                                    " minutes to complete. Really want to go ahead?",
                                Buttons::YesNo, Icon::Question, "Go ahead?") == platform::Answer::Yes;
    };
    h.generationDone = [&](const DEState& st) {
        generated = true;
        for (int j = 1; j <= st.ND; ++j) d.grid.setNumber(j, dgrid::Fitted, st.best[j], fixed3(st.best[j]));
        if (kind == 3) {
            d.grid.setRows(std::max(d.grid.rows(), fset.nfitpar + crun.nPar - crun.nFIP + 1));
            for (int p = crun.nFIP + 1; p <= crun.nPar; ++p)
                d.grid.setNumber(fset.nfitpar + p - crun.nFIP, dgrid::Fitted, crun.parvalues(p), fixed2(crun.parvalues(p)));
        }
        if (st.ibest > 0) {
            d.textRms = fixed3(st.objfn2[st.ibest]);
            d.textWssd = fixed3(st.objfn1[st.ibest]);
        }
        d.textIteration = std::to_string(st.iteration);
        d.labelTime = "Started at " + startTime + " (" + vb::Format(estimate, "0.0") + " min.)";
        d.frame2 = "Results for current iteration";
        d.grid.touch();
        if (sv.repaint) sv.repaint();
    };
    if (settingsProblem(s).empty()) {
        d.labelChanges = "Update #";
        d.labelTimeVisible = true;
        d.labelTime = "Started at " + startTime;
        d.textIteration = "0";
        d.textChanges = "0";
        if (sv.repaint) sv.repaint();
    }
    const DEOutcome out = runde(d.state, s, rerun, initial, lower, upper, obj, h);
    const bool made = out.end == DEEnd::Completed || generated;
    if (made) {
        kept.keep();
    } else {
        kept.putBack();
        if (out.end != DEEnd::Refused && sv.log)
            sv.log("No generation completed: the fit state and the fitting window are left as the run found them");
    }
    if (made && out.end != DEEnd::Refused) {
        d.bestValues = crun.parvalues;
        d.bestSmValues = fset.smpar;
        d.bestKept = true;
        d.bestAssignment = obj.settled().assignment;
        if (start) {
            tableRead(fset, crun, fit);
            std::size_t differ = 0;
            const std::vector<std::string> found = stateColumn(start->energies);
            for (std::size_t i = 0; i < d.bestAssignment.size() && i < found.size(); ++i)
                if (d.bestAssignment[i] != found[i]) ++differ;
            if (sv.log && obj.settled().measured)
                sv.log("The State# column of the fitting window is kept as the run found it; Return gives it the "
                       "assignment of the best set (" + std::to_string(differ) + (differ == 1 ? " row differs)" : " rows differ)"));
        }
    }
    // The boxes and the "Fitted" column show the set that went into the fit state.
    if (const SettledSet& b = obj.settled(); made && b.measured) {
        if (sv.log)
            sv.log("Best set as it goes into the fit state: Weighted RMS Dev.= " + fixed3(b.AWSSD) +
                   "  RMS Dev. = " + fixed3(b.Avdev));
        d.textWssd = fixed3(b.AWSSD);
        d.textRms = fixed3(b.Avdev);
        for (int j = 1; j < static_cast<int>(b.values.size()) && j < d.grid.rows() && j <= fset.nfitpar; ++j)
            d.grid.setNumber(j, dgrid::Fitted, b.values[j], fixed3(b.values[j]));
        d.grid.touch();
    }
    switch (out.end) {
        case DEEnd::Refused:
            warn(out.message, out.title);
            break;
        case DEEnd::Failed:
            warn(out.message, out.title);
            break;
        case DEEnd::Cancelled:
            break;
        case DEEnd::Completed: {
            if (kind == 3 && sv.log) {
                std::string lines;
                for (int p = crun.nFIP + 1; p <= crun.nPar; ++p)
                    lines += " " + d.grid.text(fset.nfitpar + p - crun.nFIP, 0) + "     " + fixed2(crun.parvalues(p)) + "\r";
                sv.log(lines);
            }
            d.labelTime = "Completed at " + (sv.timeText ? sv.timeText() : std::string());
            if (!limitsNote(d.state).empty())
                d.labelTime += " - most trials fell outside the limits (see the Log Book)";
            d.changesTag = std::to_string(vb::CLng(vb::Val(d.changesTag)) + d.state.changes);
            d.textChanges = fixed3(d.state.percent) + " %";
            d.changesTip = "Cumulative updates = " + d.changesTag;
            d.labelChanges = "Update %";
            d.textIteration = std::to_string(d.state.iteration);
            d.frame2 = "Final Results";
            break;
        }
    }
    done();
}

// ---------------------------------------------------------------- settings files

std::string saveSettingsText(FitSet& fset, const DEWindowModel& d, std::string* error) {
    return settingsText(d.controls, fset.nfitpar, rowsOf(d.grid), error);
}

bool loadSettingsText(FitSet& fset, DEWindowModel& d, CFfitModel& fit, const std::string& text, std::string* error,
                      std::vector<std::string>* unmatched) {
    (void)fit;
    const auto f = parseSettings(text, fset.nfitpar, error);
    if (!f) return false;
    const int slider = d.controls.slider;
    d.controls = f->controls;
    d.controls.slider = slider;
    std::vector<DEGridRow> rows = rowsOf(d.grid);
    const auto missing = fillMatchingRows(rows, f->rows);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (int c = 0; c < 4; ++c)
            if (d.grid.text(static_cast<int>(i) + 1, c + 1) != rows[i].cells[c])
                d.grid.setText(static_cast<int>(i) + 1, c + 1, rows[i].cells[c]);
    if (unmatched) *unmatched = missing;
    d.strategy = vb::Val(d.textIteration) != 0 ? 7 : 1;
    syncMenuMarks(d);
    d.grid.touch();
    return true;
}

// ---------------------------------------------------------------- the fitting window's menus

namespace {

// The set-up's checks of the fit set (initcffit's result). With Auto match the run assigns the
// observed rows itself, and the checks count the rows a matching assigns. Where the rows with a
// State# are too few for the free parameters and observed rows without one are left, the
// search needs Auto match: the set-up ticks it and says so. A set-up the checks stop leaves the
// box as it found it.
Int16 checkTheFitSet(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit, bool smRows) {
    const bool found = d.controls.automatch;
    const fitting::TableCounts n = fitting::tableCounts(crun, fit, smRows);
    if (!found && n.withoutState > 0 && n.withState < n.free) {
        d.controls.automatch = true;
        syncMenuMarks(d);
        linePRINT("Differential Evolution: " + std::to_string(n.withoutState) +
                  (n.withoutState == 1 ? " observed row has" : " observed rows have") + " no State# and " +
                  std::to_string(n.withState) + (n.withState == 1 ? " row has one" : " rows have one") + " for " +
                  std::to_string(n.free) +
                  " free parameters: the search needs Auto match to assign the rows, and Auto match is ticked in its "
                  "window.");
    }
    struct Counting {
        CFfitModel& w;
        ~Counting() { w.runMatchesTheRows = false; }
    } counting{fit};
    fit.runMatchesTheRows = d.controls.automatch;
    Int16 s = 0;
    fitting::initcffit(fset, crun, fit, s);
    if (s < 0 && d.controls.automatch != found) {
        d.controls.automatch = found;
        syncMenuMarks(d);
    }
    return s;
}

}  // namespace

bool prepareFreeIonAndCF(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    // The file of its calculation first: a cancelled dialog sets nothing up.
    if (!calculationInputsTaken(fit)) return false;
    // A set-up its own checks stop leaves the run, the fit set and the tables as it found them.
    fitting::FitKept kept(fset, crun, fit);
    if (!(d.grid.tag.empty() && (crun.icalctype / 10) % 10 < 3)) {
        runmode::startFit(crun, FitKind::Evolution);
        runmode::toFitMatrix(crun);
        fitting::updateenergiesNow(fset, crun, fit);
        if (checkTheFitSet(fset, crun, d, fit, false) < 0) return false;
        runmode::nextFitStep(crun);
        d.kind = FitKind::Evolution;
        Cmdreset_Click(fset, crun, d, fit);
    }
    runmode::startFit(crun, FitKind::Evolution);
    d.kind = FitKind::Evolution;
    kept.keep();
    d.caption = "Differential Evolution - Free-ion and Crystal Field Parameters";
    return true;
}

bool prepareSuperposition(FitSet& fset, CalcRun& crun, DEWindowModel& d, CFfitModel& fit) {
    if (fit.Checkshowsmpar != 1) {
        platform::msgBox("Please tick the 'Show SM par' and input initial value of Superposition Model parameters",
                         Buttons::OK, Icon::Exclamation, "Can't Start SM Parameters fit yet");
        return false;
    }
    if (!calculationInputsTaken(fit)) return false;
    // A set-up its own checks stop leaves the run, the fit set and the tables as it found them.
    fitting::FitKept kept(fset, crun, fit);
    if (!d.grid.tag.empty() || (crun.icalctype / 10) % 10 <= 2) {
        runmode::startFit(crun, FitKind::EvolutionSM);
        fitting::updateenergiesNow(fset, crun, fit);
        if (checkTheFitSet(fset, crun, d, fit, true) < 0) return false;
        d.kind = FitKind::EvolutionSM;
        resetsmfit(fset, crun, d, fit);
    }
    runmode::startFit(crun, FitKind::EvolutionSM);
    d.kind = FitKind::EvolutionSM;
    kept.keep();
    d.caption = "Differential Evolution - Free-ion and Superposition Model Parameters";
    return true;
}

}  // namespace diffevol
