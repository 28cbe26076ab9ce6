// ultimatefit.cpp - the ultimate fit of the fitting window: its passes, the road of the
// assignment they fit, the verdict and what the window says of it, and the history tables.
#include "fitting/fitrun.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "states/calcrun.h"
#include "states/runmode.h"
#include "calc/runstate.h"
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
#include "fitting/labeltokens.h"
#include "fitting/levellookups.h"
#include "fitting/statewindowlink.h"
#include "fitting/statusword.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "platform/yieldguard.h"
#include "states/states_shared.h"
#include "supmodel/smcalc.h"

namespace fitting {

using namespace runparts;
using platform::Answer;
using platform::Buttons;
using platform::Icon;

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

std::string UltimateVerdict::firstLine() const {
    const std::string n = std::to_string(passes), at = " at " + time + " on " + date;
    const std::string rmsText = rms ? deviationText(*rms) : std::string("--");
    switch (outcome) {
    case UltimateOutcome::ConvergedGiven:
    case UltimateOutcome::ConvergedBetterMatching:
        return "*** Ultimate fit successfully completed after " + n + " iterations" + at;
    case UltimateOutcome::ConvergedAutoMatch: {
        const std::string whose = autoMatchRoad ? "the assignment AutoMatch made"
                                                : "an assignment a matching wrote (AutoMatch, Adopt or the Return of "
                                                  "differential evolution)";
        const std::string given = givenRows == 0 ? std::string(" (no State# given)")
                                                 : " (" + std::to_string(givenRows) + " of the " +
                                                       std::to_string(fittedRows) + " fitted rows given a State#)";
        return "*** Ultimate fit converged after " + n + " iterations" + at + " (RMS Dev. " + rmsText + ") with " + whose +
               given + ": the minimum may be a local one.";
    }
    case UltimateOutcome::ConvergedLabelsDisagree:
        return "*** Ultimate fit converged after " + n + " iterations" + at + " (RMS Dev. " + rmsText + "), but " +
               std::to_string(disagreeingRows) +
               (disagreeingRows == 1 ? " fitted row whose State# the user gave has an observed label that disagrees"
                                     : " fitted rows whose State# the user gave have an observed label that disagrees") +
               " with the term or J of its state: the assignment may be wrong.";
    case UltimateOutcome::ConvergedBeforeSearch:
        return "*** Ultimate fit converged after " + n + " iterations" + at + " (RMS Dev. " + rmsText +
               ") from the values before the differential-evolution search, below " + deviationText(searchFitRms) +
               " of the fit from the set the search returned: the fit has more than one minimum, and this one may be a "
               "local one too.";
    case UltimateOutcome::FewRowsFitted:
        return "*** Ultimate fit unsuccessfully completed" + at + ": the fit used only " + std::to_string(fittedRows) +
               " of the " + std::to_string(observedRows) + " observed rows (RMS Dev. " + rmsText +
               " on those); the others have no State#.";
    case UltimateOutcome::StoppedByUser:
        return "*** Ultimate fit stopped after " + n + " iterations at " + time + why;
    case UltimateOutcome::StoppedByLimit:
        return "*** Ultimate fit unsuccessfully completed" + at + why;
    case UltimateOutcome::Failed:
        return "*** Ultimate fit failed after " + n + " iterations" + at +
               ": the last pass did not complete or left no RMS deviation";
    }
    return std::string();
}

std::string UltimateVerdict::text() const {
    std::string t = firstLine();
    for (const std::string& l : notes) t += "\r" + l;
    if (observedRows > 0) {
        t += "\rThe fit used " + std::to_string(fittedRows) + " of the " + std::to_string(observedRows) + " observed rows; ";
        if (fittedRows > 0 && givenRows >= fittedRows)
            t += fittedRows == 1 ? "that row has the State# the user gave." : "all of them have the State# the user gave.";
        else
            t += std::to_string(givenRows) + " of those have the State# the user gave, the others one a matching wrote.";
    }
    if (bestPass > 0)
        t += "\rThe parameter set of the best pass #" + std::to_string(bestPass) + " (RMS Dev. " + deviationText(bestRms) +
             ") is left in the table.";
    return t;
}

UltimateVerdict ultimateVerdict(const std::vector<double>& R, int L, int N, double c, int M, bool failed,
                                const std::string& tm, const std::string& dt) {
    UltimateVerdict v;
    v.passes = N;
    v.time = tm;
    v.date = dt;
    if (failed || L < 1) {
        v.outcome = UltimateOutcome::Failed;
        v.diagnosis = UltimateDiagnosis::Failed;
        return v;
    }
    auto r = [&](int k) { return R[static_cast<std::size_t>(k)]; };
    // The loop's own convergence test on the same history: success, at the limit or not.
    if (ultimateConverged(R, L, c)) return v;
    const bool atLimit = M > 0 && M < N + 1 && N >= 2;
    if (atLimit) {
        if ((L >= 2 && r(L) > 1.1 * r(L - 1)) || (L >= 3 && r(L - 1) > 1.1 * r(L - 2))) {
            v.diagnosis = UltimateDiagnosis::Diverging;
        } else {
            int noted = 0;
            for (int k = std::max(2, L / 2); k <= L; ++k) {
                if (N > 20 && k == 11) continue;  // columns 10 and 11 are not consecutive passes
                if (r(k) - r(k - 1) > 2 * c) ++noted;
            }
            v.diagnosis = noted >= 2 ? UltimateDiagnosis::Oscillating : UltimateDiagnosis::ConvergingSlowly;
        }
        v.outcome = UltimateOutcome::StoppedByLimit;
        return v;
    }
    v.outcome = UltimateOutcome::StoppedByUser;
    v.diagnosis = UltimateDiagnosis::Stopped;
    return v;
}

double ultimateSwingBand(double r, double c) {
    // A hundredth of the RMS deviation: well inside the statistical spread of an RMS deviation
    // of a couple of hundred rows (1 / sqrt(2 n), 5 %), so that a pass back within it is the
    // same set again at any size of the deviation.
    return std::max(std::fabs(c), 1e-2 * std::fabs(r));
}

bool ultimateSwinging(const std::vector<double>& R, int L, double c) {
    if (L < 4 || static_cast<std::size_t>(L) >= R.size()) return false;
    auto r = [&](int k) { return R[static_cast<std::size_t>(k)]; };
    const double band = ultimateSwingBand(r(L), c);
    const double d1 = r(L) - r(L - 1), d2 = r(L - 1) - r(L - 2), d3 = r(L - 2) - r(L - 3);
    const bool alternates = (d1 > 0) != (d2 > 0) && (d2 > 0) != (d3 > 0) && d1 != 0 && d2 != 0 && d3 != 0;
    if (!alternates) return false;
    // The lower of the last two passes is back within the band of the pass two before it (the
    // fit gains nothing at its best), and the higher does not climb above its own: a swing
    // whose upper set still comes down is told as soon as it shows, not when it has settled.
    const int lo = r(L) < r(L - 1) ? L : L - 1, hi = lo == L ? L - 1 : L;
    return std::fabs(r(lo) - r(lo - 2)) <= band && r(hi) <= r(hi - 2) + band;
}

int ultimateNoGainSince(const std::vector<double>& R, int L, double c) {
    if (L < 4 || static_cast<std::size_t>(L) >= R.size()) return 0;
    auto r = [&](int k) { return R[static_cast<std::size_t>(k)]; };
    int best = 1;
    for (int k = 2; k <= L - 2; ++k)
        if (r(k) < r(best)) best = k;
    const double limit = std::fabs(c);
    return r(L - 1) > r(best) + limit && r(L) > r(best) + limit ? best : 0;
}

bool ultimateSucceeded(UltimateOutcome o) {
    return o == UltimateOutcome::ConvergedGiven || o == UltimateOutcome::ConvergedBetterMatching;
}

UltimateVerdictTexts ultimateVerdictTexts(const UltimateVerdict& v, bool reportValues) {
    UltimateVerdictTexts t;
    // The question of a fit that converged or was stopped: how it ended, then whether to show
    // the values.
    const auto offerValues = [&] {
        if (!reportValues) return;
        const std::string n = std::to_string(v.passes) + (v.passes == 1 ? " iteration" : " iterations");
        const std::string rms = v.rms ? " (RMS Dev. " + deviationText(*v.rms) + ")" : std::string();
        t.question = (v.outcome == UltimateOutcome::StoppedByUser ? "The ultimate fit was stopped after " + n
                                                                   : "The ultimate fit completed successfully after " + n) +
                     rms + ". Show values of parameters of those fits?";
        t.title = "Show results of fit";
        t.yesNo = true;
    };
    switch (v.outcome) {
    case UltimateOutcome::ConvergedGiven:
    case UltimateOutcome::ConvergedBetterMatching:
        t.status = "successfully completed";
        offerValues();
        break;
    case UltimateOutcome::ConvergedAutoMatch: {
        const std::string whose = v.autoMatchRoad ? "the assignment AutoMatch made" : "an assignment a matching wrote";
        t.status = "converged with " + whose + " (the minimum may be a local one)";
        t.title = v.autoMatchRoad ? "Fit converged with AutoMatch's assignment" : "Fit converged with a matching's assignment";
        t.question = "The fit converged with " + whose + ": its minimum may be a local one. See the Logbook for what to try.";
        if (reportValues) {
            t.question += " Show values of parameters of those fits?";
            t.yesNo = true;
        }
        break;
    }
    case UltimateOutcome::ConvergedLabelsDisagree:
        t.status = "converged with labels that disagree with their states (the assignment may be wrong)";
        t.title = "Fit converged with labels that disagree";
        t.question = "The fit converged, but " + std::to_string(v.disagreeingRows) +
                     (v.disagreeingRows == 1 ? " row whose State# the user gave has a label"
                                             : " rows whose State# the user gave have labels") +
                     " that disagree with their states: the assignment may be wrong. See the Logbook for the rows.";
        if (reportValues) {
            t.question += " Show values of parameters of those fits?";
            t.yesNo = true;
        }
        break;
    case UltimateOutcome::ConvergedBeforeSearch:
        t.status = "converged from the values before the search (the minimum may be a local one)";
        t.title = "Fit converged from the values before the search";
        t.question = "The fit from the set the search returned ended higher than the fit of the same assignment from "
                     "the values before the search, which is left in the table: its minimum may be a local one. See the "
                     "Logbook for what to try.";
        if (reportValues) {
            t.question += " Show values of parameters of those fits?";
            t.yesNo = true;
        }
        break;
    case UltimateOutcome::StoppedByUser:
        t.status = "stopped";
        offerValues();
        break;
    case UltimateOutcome::StoppedByLimit:
    case UltimateOutcome::FewRowsFitted:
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
void appendAdvice(CFfitModel& w, UltimateDiagnosis diagnosis, int P, int L, const std::vector<double>& R, int N, std::string& text,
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
    using D = UltimateDiagnosis;
    if (diagnosis == D::Diverging) {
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
    } else if (diagnosis == D::Oscillating || diagnosis == D::ConvergingSlowly) {
        add(std::string(diagnosis == D::Oscillating ? "The fit is oscillating and cannot converge to the given convergence limit of "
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
        if (diagnosis == D::Oscillating) {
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
    } else if (diagnosis == D::Failed) {
        add(std::string(bestBack ? "" : "The values of the last completed pass are kept. ") +
            "Check the calculation and the observed levels, then run the fit again.");
    } else if (diagnosis == D::SearchSetKept) {
        add("To fit the set of the search with its own assignment, clear the [AutoMatch of state labels] item under the "
            "menu [Options]->[Ultimate fit criteria and settings] and press [Ultimate Fit] again; or continue the search "
            "(a re-run in the Differential Evolution window) and return its set.");
    } else if (diagnosis == D::FewRowsFitted) {
        add("Give the observed rows without a State# a state: select the [AutoMatch of state labels] under the menu "
            "[Options]->[Ultimate fit criteria and settings] (the State# you gave are kept and AutoMatch matches the "
            "other rows), or press the [AutoMatch] button, or withhold the rows you cannot assign by double-click on "
            "(or add square brackets to) each of them.");
    }
}

// A row of the energy table the fit counts: an observed energy and the State# of a calculated state.
bool rowIsFitted(const CalcRun& crun, const CFfitModel& w, int row) {
    const auto obs = w.Grid2.number(row, egrid::Obs), state = w.Grid2.number(row, egrid::State);
    return obs && state && *state >= 1 && *state <= crun.nstates();
}

// The rows of the energy table the fit counts (index r - 1 for table row r).
std::vector<char> fittedRowMask(const CalcRun& crun, const CFfitModel& w) {
    std::vector<char> m;
    for (int row = 1; row < w.Grid2.rows(); ++row) m.push_back(rowIsFitted(crun, w, row) ? 1 : 0);
    return m;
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

// Rows whose State# the user gave in `given` (typed or loaded, not a matching's) that have
// another in `now`.
int movedUserRows(const StateColumnKept& given, const std::vector<std::string>& now) {
    int moved = 0;
    for (std::size_t r = 0; r < given.size() && r < now.size(); ++r)
        if (!given.matched[r] && !unassignedStateText(given.texts[r]) && vb::Trim(now[r]) != vb::Trim(given.texts[r])) ++moved;
    return moved;
}

// The rows of the energy table the fit counts whose State# the user gave (index r - 1 for
// table row r): those the road holds.
std::vector<char> givenRowMask(const CalcRun& crun, const CFfitModel& w) {
    std::vector<char> m;
    for (int row = 1; row < w.Grid2.rows(); ++row)
        m.push_back(rowIsFitted(crun, w, row) && !w.Grid2.matched(row, egrid::State) ? 1 : 0);
    return m;
}

// Rows with an observed energy.
int observedRowCount(const CFfitModel& w) {
    int n = 0;
    for (int row = 1; row < w.Grid2.rows(); ++row) n += w.Grid2.number(row, egrid::Obs) ? 1 : 0;
    return n;
}

// The parameter set of a pass, with the assignment it was fitted with, so that a fit can go
// back to it: the values and errors, the parameter table and the "State#" column.
struct PassSet {
    int pass = 0;  // 0: none kept
    double rms = 0;
    std::optional<ValuesKept> values;
    std::vector<std::string> states;
    StateColumnKept column;  // the State# with what wrote each
    std::vector<std::optional<double>> diffs;  // observed - calculated of each fitted row
    void keep(const FitSet& fset, const CalcRun& crun, const CFfitModel& w, int i, double r) {
        pass = i;
        rms = r;
        values.emplace(fset, crun, w);
        states = stateColumn(w);
        column = StateColumnKept::of(w.Grid2, egrid::State);
        diffs = fittedDifferences(crun, w);
        fitted = fittedRowMask(crun, w);
    }
    std::vector<char> fitted;  // the rows the fit counted
    int fittedRows() const { return fittedRowCount(diffs); }
    // The set back in the window, its states calculated and the energy table refreshed, so that
    // every figure shown is again that of these values.
    // (With `other`, the State# column takes those states instead of its own.)
    void restore(FitSet& fset, CalcRun& crun, CFfitModel& w, const StateColumnKept* other = nullptr) const {
        if (!values) return;
        values->restore(fset, crun, w);
        (other ? *other : column).putInto(w.Grid2, egrid::State);
        w.Grid2.touch();
        if (w.runCalculation)
            w.runCalculation(crun, fset, {crun.icalctype % 10, static_cast<Int16>(crun.icalctype % 10), crun.fitStep});
        // The refresh takes the states just calculated; the next Run calculates again before
        // its step (Update SV pending).
        w.Grid1.tag.clear();
        updateenergiesNow(fset, crun, w, RefreshRule::StatesAsTheyStand);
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

const char* const kUltimateFitInProgress =
    "An ultimate fit is in progress. To end it, press Stop (or Esc) in the fitting window.";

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
    // The rows whose State# the user gave (index r - 1 for table row r) and whether other
    // observed rows are left to the matching while those are held.
    std::vector<char> given_rows;
    bool matchAroundGiven = false;
    bool leftToMatching = false;  // the user gave some rows a State# and left the others to the matching
    // The fit from the given minimum of an assignment the matching declined there although it
    // costs less (its RMS deviation before a fit was the larger): tried once, kept if lower.
    bool cheaperTried = false;
    // The State# column as the road started from it (with AutoMatch ticked): the user's.
    StateColumnKept atStart;

    bool matching() const { return fitting == Fitting::Matching; }
    // AutoMatch matches before each pass: every row, or the rows the user gave no State#.
    bool rematches() const { return matching() || (fitting == Fitting::GivenHeld && matchAroundGiven); }
    bool over() const { return end != End::Running; }
};

// The passes of an ultimate fit and their record; fills the history and the RMS deviations
// each next pass starts from.
struct UltimatePasses {
    FitSet& fset;
    CalcRun& crun;
    CFfitModel& w;
    const platform::YieldHook& yield;
    const std::function<bool(CFfitModel&)>& run;
    int P;
    History h;
    std::vector<double> start = std::vector<double>(21, 0.0);  // the RMS deviation each next pass starts from
    UltimateRoad road;
    int i = 1;             // the pass in hand
    int recorded = 0;      // passes that completed and are recorded
    double c = 0;          // the convergence limit of the last test
    std::string swingNote;
    bool buildMatrices = false;  // the next pass builds the fit matrices before its step
    bool fromSearch = false;     // the fit started from the set a differential-evolution search returned
    bool lastMatchChanged = false;  // the matching before the last pass gave rows other states

    UltimatePasses(FitSet& f, CalcRun& r, CFfitModel& m, const platform::YieldHook& y,
                   const std::function<bool(CFfitModel&)>& ru, int p)
        : fset(f), crun(r), w(m), yield(y), run(ru), P(p), h(p) {}

    // Passes until the road ends.
    void go() {
        if (w.mnuoptionsautomatch.checked) {
            // The road starts from the State# the user gave: where a matching wrote over one it
            // is given again, the other rows a matching wrote are matched again, so that an
            // AutoMatch pressed before the fit leaves it where it would be.
            int forgotten = 0;
            for (int row = 1; row < w.Grid2.rows(); ++row) {
                if (!w.Grid2.matched(row, egrid::State)) continue;
                const std::string given = w.Grid2.givenText(row, egrid::State);
                if (!vb::Trim(given).empty()) w.Grid2.setText(row, egrid::State, given);
                else if (!vb::Trim(w.Grid2.text(row, egrid::State)).empty()) w.Grid2.setMatchedText(row, egrid::State, "");
                else continue;
                ++forgotten;
            }
            if (forgotten > 0) {
                w.Grid2.touch();
                linePRINT("The " + std::to_string(forgotten) + " State# a matching wrote are not given: the State# the user "
                          "gave are put back and AutoMatch matches the other rows again.");
            }
            road.atStart = StateColumnKept::of(w.Grid2, egrid::State);
            road.given_rows = givenRowMask(crun, w);
            const int given = static_cast<int>(std::count(road.given_rows.begin(), road.given_rows.end(), 1));
            road.fitting = given > 0 ? UltimateRoad::Fitting::GivenHeld : UltimateRoad::Fitting::Matching;
            road.matchAroundGiven = given > 0 && given < observedRowCount(w);
            road.leftToMatching = road.matchAroundGiven;
            if (road.matchAroundGiven)
                linePRINT("The " + std::to_string(given) + " rows with the State# given keep theirs; AutoMatch matches the " +
                          std::to_string(observedRowCount(w) - given) +
                          " other observed rows from the states left before each pass until the fit has converged.");
        }
        while (!road.over()) {
            onePass();
            ++i;
            yieldOnce();
            if (road.over()) break;
            if (w.CmdUfit.tagInt() == 0) road.end = UltimateRoad::End::StopRequest;
            const double M = vb::Val(w.mnuoptionsmaxiteration.tag);
            if (M > 0 && M < i && !road.over()) road.end = UltimateRoad::End::IterationLimit;
        }
    }

    // The windows served once: while the fit yields every other command is refused (its stop
    // request is none).
    void yieldOnce() const {
        if (!yield) return;
        const platform::YieldingRun yielding(kUltimateFitInProgress, "Ultimate Fit");
        yield(yielding);
    }

    void onePass() {
        if (road.matching() && !road.holdBest && !road.matchedAhead)
            lastMatchChanged = Cmdauto_sub(fset, crun, w).changedRows > 0;
        else if (road.rematches() && !road.holdBest && !road.matchedAhead)
            lastMatchChanged = Cmdauto_sub(fset, crun, w, road.given_rows).changedRows > 0;
        else {
            w.cmdupdatesv.tag = "1";
            lastMatchChanged = road.matchedAhead;  // matched at the end of the pass before
        }
        road.matchedAhead = false;
        road.heldPass = road.holdBest;
        road.holdBest = false;
        road.restoredPass = false;
        linePRINT2("***************** Iteration #" + std::to_string(i) + " *****************");
        if (buildMatrices) {
            runmode::toFitMatrix(crun);
            buildMatrices = false;
        }
        const bool ok = run ? run(w) : cmdrun_sub(fset, crun, w);
        const auto rmsCell = w.Grid1.number(P + 2, pgrid::Final);
        if (!ok || !rmsCell) {
            // Abort in a question of the pass is the user's stop (it empties the Tag).
            road.end = w.CmdUfit.tagInt() == 0 ? UltimateRoad::End::StopRequest : UltimateRoad::End::FailedPass;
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
            // Two passes in a row above the given fit's best: its minimum is behind it, whether
            // or not the passes after it have begun to alternate.
            const bool noGain = !converged && !swings && ultimateNoGainSince(start, k, c) > 0;
            if (converged || swings || noGain) givenMinimumReached(current, k, converged, noGain);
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
        ++recorded;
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
        if (best.pass == 0 || current < best.rms || (road.rematches() && fittedRows > best.fittedRows())) {
            best.keep(fset, crun, w, i, current);
        } else if (road.rematches() && current > best.rms + c) {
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
    void givenMinimumReached(double current, int k, bool converged, bool noGain = false) {
        // A swing, or passes that gain nothing on the best: the matching starts from the best
        // set of the given assignment's fit.
        const int bestPass = road.best.pass;
        const double bestRms = road.best.rms;
        if (!converged && road.best.pass > 0 && road.best.rms < current) {
            road.best.restore(fset, crun, w);
            road.given = road.best;
        } else {
            road.given.keep(fset, crun, w, i, current);
            road.best = road.given;
        }
        road.givenConverged = converged;
        road.fitting = UltimateRoad::Fitting::Matching;
        std::string how = "has converged (RMS Dev. " + deviationText(current) + ")";
        if (noGain) {
            swingNote = "the fit of the given assignment gained nothing after its pass #" + std::to_string(bestPass) +
                        " (RMS Dev. " + deviationText(bestRms) + ")";
            how = "gains nothing after pass #" + std::to_string(bestPass) + " (RMS Dev. " + deviationText(bestRms) +
                  "): the two passes since ended above it, at RMS Dev. " + deviationText(start[k - 1]) + " and " +
                  deviationText(start[k]);
        } else if (!converged) {
            const std::string band = deviationText(ultimateSwingBand(current, c));
            swingNote = "the fit of the given assignment swings between RMS Dev. " + deviationText(start[k - 1]) + " and " +
                        deviationText(start[k]) + ", more than the convergence limit apart";
            how = "swings between RMS Dev. " + deviationText(start[k - 1]) + " and " + deviationText(start[k]) +
                  " (each within " + band + " of the pass two before)";
        }
        linePRINT("Pass #" + std::to_string(i) + ": the fit with the given " +
                  (road.matchAroundGiven ? "State# held" : "assignment") + " " + how +
                  "; AutoMatch matches the states from here.");
        const std::vector<std::string> before = stateColumn(w);
        const AutoMatchReport rep = Cmdauto_sub(fset, crun, w);
        if (converged && movedGivenRows(before, stateColumn(w)) == 0 && movedGivenRows(stateColumn(w), before) == 0) {
            if (road.leftToMatching && rep.cheaperDeclined && !road.cheaperTried) {
                // The rows left to the matching are judged by the fit of what it offers, not by
                // its RMS deviation at values fitted to another assignment.
                road.cheaperTried = true;
                // Its passes are judged among themselves (the given minimum is kept to compare
                // with at the end), so that its first step from values fitted to the other
                // assignment is not taken for a worse pass.
                road.best = PassSet{};
                rep.cheaperDeclined->putInto(w.Grid2, egrid::State);
                w.Grid2.touch();
                updateenergiesNow(fset, crun, w);
                road.matchedAhead = true;
                linePRINT("Pass #" + std::to_string(i) + ": the assignment AutoMatch declined costs less (cost " +
                          vb::CStr(std::round(rep.cheaperCost * 100) / 100) + " against " +
                          vb::CStr(std::round(rep.foundCost * 100) / 100) + ", RMS Dev. " + deviationText(rep.cheaperRms) +
                          " before a fit): it is fitted from here and kept if its fit ends lower.");
                return;
            }
            road.judged = UltimateRoad::Judged::KeptNoGivenRowMoved;
            road.end = UltimateRoad::End::GivenSettled;
        } else {
            // A swing AutoMatch leaves as it is goes on with the matching before each pass.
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
        const int moved = movedUserRows(given.column, now);
        road.end = UltimateRoad::End::MatchingJudged;
        if (road.cheaperTried && !(here < was - c)) {
            // The cheaper assignment fitted no lower: the given minimum goes back.
            linePRINT("Pass #" + std::to_string(i) + ": the fit of the assignment AutoMatch declined converged at RMS Dev. " +
                      deviationText(here) + ", not below " + deviationText(was) + " on the rows both fit: the fit of pass #" +
                      std::to_string(given.pass) + " is put back.");
            road.judged = UltimateRoad::Judged::GivenPutBack;
            return;
        }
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
        StateColumnKept kept = given.column;
        int filled = 0;
        for (std::size_t r = 0; r < kept.size() && r < now.size(); ++r) {
            if (!unassignedStateText(kept.texts[r]) || unassignedStateText(now[r])) continue;
            if (std::find_if(given.states.begin(), given.states.end(),
                             [&](const std::string& g) { return vb::Trim(g) == vb::Trim(now[r]); }) != given.states.end())
                continue;
            if (!kept.matched[r]) kept.given[r] = kept.texts[r];
            kept.texts[r] = now[r];
            kept.matched[r] = 1;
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
            road.matchAroundGiven = false;
            road.end = UltimateRoad::End::Running;
        } else {
            line += " with its fit of pass #" + std::to_string(given.pass) + " (RMS Dev. " + deviationText(given.rms) + ").";
            road.judged = UltimateRoad::Judged::GivenPutBack;
        }
        linePRINT(line);
    }
};

// What to try where a fit converged with an assignment a matching made.
const char* const kTestAMatchingsMinimum =
    "To test it: give the State# of a few well-known levels (the ground multiplet, isolated multiplets) and fit "
    "again, or search the parameters with differential evolution, and compare the RMS deviations.";

// The same advice after a fit that started from a differential-evolution search's set: the
// search was done, so it is not advised again.
std::string testAMatchingsMinimum(bool fromSearch, const std::string& searchRms) {
    if (!fromSearch) return kTestAMatchingsMinimum;
    return "The fit started from the set a differential-evolution search returned (RMS Dev. " + vb::Trim(searchRms) +
           "). To test it further: give the State# of a few well-known levels (the ground multiplet, isolated "
           "multiplets) and fit again, and compare the RMS deviations.";
}

bool isTestAdvice(const std::string& note) {
    return note.rfind("To test it: ", 0) == 0 || note.find("To test it further: ") != std::string::npos;
}

// The set a verdict leaves in the table when it is not the one the last pass left there.
enum class SetBack { None, Given, Best };

// The verdict of the road and the set it speaks of; judging reads the road and the sets kept,
// and writes nothing.
struct RoadVerdict {
    UltimateVerdict v;
    SetBack setBack = SetBack::None;
};

// A row holds the State# the user gave where the road started from a State# the user gave it
// and the row holds that one still, whichever wrote it last (a matching may write the user's
// own State# again); a road that started from no such column reads what wrote each cell.
bool holdsTheUsersState(const StateColumnKept& atStart, const StateColumnKept& column, std::size_t r) {
    if (atStart.size() == 0) return !column.matched[r];
    if (r >= atStart.size() || atStart.matched[r] || unassignedStateText(atStart.texts[r])) return false;
    return vb::Trim(column.texts[r]) == vb::Trim(atStart.texts[r]);
}

// The observed rows, the rows a fit counted and those with the State# the user gave, of a
// set's differences and State# column.
void countRows(UltimateVerdict& v, int observed, const std::vector<char>& fitted, const StateColumnKept& column,
               const StateColumnKept& atStart) {
    v.observedRows = observed;
    v.fittedRows = static_cast<int>(std::count(fitted.begin(), fitted.end(), 1));
    v.givenRows = 0;
    for (std::size_t r = 0; r < fitted.size() && r < column.size(); ++r)
        if (fitted[r] && holdsTheUsersState(atStart, column, r)) ++v.givenRows;
}

RoadVerdict judgeTheRoad(const UltimatePasses& u, int N, int L) {
    const CFfitModel& w = u.w;
    const UltimateRoad& road = u.road;
    const bool failed = road.end == UltimateRoad::End::FailedPass;
    const int M = static_cast<int>(vb::Val(w.mnuoptionsmaxiteration.tag));
    RoadVerdict out;
    UltimateVerdict& v = out.v;
    v = ultimateVerdict(u.start, L, N, u.c, M, failed, core::timeText(), core::isoDateText());
    v.rms = w.Grid1.number(u.P + 2, pgrid::Final);
    v.autoMatchRoad = road.fitting != UltimateRoad::Fitting::TableAsItStands;
    using D = UltimateDiagnosis;
    auto notConverged = [&](D diagnosis, const std::string& why) {
        v.outcome = UltimateOutcome::StoppedByLimit;
        v.diagnosis = diagnosis;
        v.why = why;
    };
    const bool stopped = road.end == UltimateRoad::End::StopRequest;
    if (stopped) {
        v.outcome = UltimateOutcome::StoppedByUser;
        v.diagnosis = D::Stopped;
    }
    if (!failed && !stopped) {
        if (road.end == UltimateRoad::End::NoBetterPass) {
            notConverged(D::Diverging, ": no pass after pass #" + std::to_string(road.best.pass) + " improved on its RMS Dev.");
        } else if (road.restoredPass && v.diagnosis == D::None) {
            // The last pass was worse than the best and its set was put back: the fit ended at its
            // best pass without a pass from it, which is no convergence.
            notConverged(D::ConvergingSlowly, ": the last pass was worse than the best pass #" + std::to_string(road.best.pass) + ".");
        }
    }
    const PassSet& given = road.given;
    bool givenPutBack = road.judged == UltimateRoad::Judged::GivenPutBack;
    if (given.pass > 0 && !failed && road.judged == UltimateRoad::Judged::NotYet) {
        // The passes ended before the fit of AutoMatch's assignment converged: of the two, the
        // lower on the rows both fit is kept.
        const PassSet& best = road.best;
        const bool ran = N > given.pass;  // a pass fitted AutoMatch's assignment
        const auto [was, here] = best.pass != given.pass ? commonRms(given.diffs, best.diffs) : std::pair<double, double>{0, 0};
        if (ran && best.pass != given.pass && here < was - u.c) {
            if (w.Grid1.number(u.P + 2, pgrid::Final) != std::optional<double>(best.rms)) out.setBack = SetBack::Best;
            v.notes.push_back("The fit of the assignment AutoMatch gave did not converge; its pass #" + std::to_string(best.pass) +
                              " (RMS Dev. " + deviationText(best.rms) + ") is below the given assignment's fit of pass #" +
                              std::to_string(given.pass) + " (" + deviationText(was) + " against " + deviationText(here) +
                              " on the rows both fit) and is left in the table with its assignment.");
            if (!stopped) {
                const bool kept = v.diagnosis == D::Diverging || v.diagnosis == D::Oscillating || v.diagnosis == D::ConvergingSlowly;
                notConverged(kept ? v.diagnosis : D::ConvergingSlowly,
                             road.end == UltimateRoad::End::IterationLimit
                                 ? ": the iteration limit of " + std::to_string(M) +
                                       " passes ended the fit of the assignment AutoMatch gave."
                                 : std::string());
            }
        } else {
            out.setBack = SetBack::Given;
            v.notes.push_back(ran ? "The fit of the assignment AutoMatch gave did not converge: the given assignment and its "
                                    "fit of pass #" + std::to_string(given.pass) + " (RMS Dev. " + deviationText(given.rms) +
                                    ") are put back."
                                  : "AutoMatch matched after the given assignment's fit of pass #" +
                                        std::to_string(given.pass) + ", and no pass was left to fit its assignment: the "
                                        "given assignment and that fit (RMS Dev. " + deviationText(given.rms) + ") are put back.");
            if (!stopped) givenPutBack = true;
        }
    }
    if (road.judged == UltimateRoad::Judged::GivenPutBack) out.setBack = SetBack::Given;
    if (givenPutBack || road.end == UltimateRoad::End::GivenSettled) {
        // The fit ends at the given assignment's minimum: converged when its fit converged.
        if (road.givenConverged) {
            v.outcome = UltimateOutcome::ConvergedGiven;
            v.diagnosis = D::None;
        } else {
            notConverged(D::Oscillating, ": " + u.swingNote + ".");
        }
    } else if (road.judged == UltimateRoad::Judged::BeatTheGiven && v.diagnosis == D::None) {
        v.outcome = UltimateOutcome::ConvergedBetterMatching;
        v.notes.push_back("The assignment AutoMatch gave fits below the given assignment's fit of pass #" +
                          std::to_string(given.pass) + " (RMS Dev. " + deviationText(given.rms) + ") on the rows both fit.");
    }
    // A road the iteration limit ended did not converge, whatever set it leaves.
    const bool converged = v.outcome == UltimateOutcome::ConvergedGiven ||
                           v.outcome == UltimateOutcome::ConvergedBetterMatching ||
                           v.outcome == UltimateOutcome::ConvergedAutoMatch;
    if (converged && road.end == UltimateRoad::End::IterationLimit) {
        const bool kept = v.diagnosis == D::Diverging || v.diagnosis == D::Oscillating || v.diagnosis == D::ConvergingSlowly;
        notConverged(kept ? v.diagnosis : D::ConvergingSlowly,
                     ": the iteration limit of " + std::to_string(M) + " passes ended the fit" +
                         (given.pass > 0 && N > given.pass ? " of the assignment AutoMatch gave" : std::string()) + ".");
    }
    // The rows of the set the verdict speaks of.
    const int observed = observedRowCount(w);
    if (out.setBack == SetBack::Given) {
        countRows(v, observed, given.fitted, given.column, road.atStart);
        v.rms = given.rms;
    } else if (out.setBack == SetBack::Best) {
        countRows(v, observed, road.best.fitted, road.best.column, road.atStart);
        v.rms = road.best.rms;
    } else {
        countRows(v, observed, fittedRowMask(u.crun, w), StateColumnKept::of(w.Grid2, egrid::State), road.atStart);
    }
    if (failed) v.observedRows = 0;  // no fit to speak of
    // A fit of fewer than half of the observed rows fits another set of data than the table's.
    if ((v.outcome == UltimateOutcome::ConvergedGiven || v.outcome == UltimateOutcome::ConvergedBetterMatching ||
         v.outcome == UltimateOutcome::ConvergedAutoMatch) &&
        2 * v.fittedRows < v.observedRows) {
        v.outcome = UltimateOutcome::FewRowsFitted;
        v.diagnosis = D::FewRowsFitted;
    }
    // A fit that converged with an assignment a matching made where none, or too few rows, were
    // given cannot know that its minimum is the one of the right assignment.
    if ((v.outcome == UltimateOutcome::ConvergedGiven || v.outcome == UltimateOutcome::ConvergedBetterMatching) &&
        2 * v.givenRows < v.fittedRows) {
        v.outcome = UltimateOutcome::ConvergedAutoMatch;
        v.diagnosis = D::None;
        v.notes.push_back(testAMatchingsMinimum(u.fromSearch, w.searchReturnedRms));
    }
    // Without success the set of the best pass is left in the table (with its assignment).
    const PassSet& best = road.best;
    if (!ultimateSucceeded(v.outcome) && v.outcome != UltimateOutcome::ConvergedAutoMatch && out.setBack == SetBack::None &&
        best.pass > 0) {
        v.bestPass = best.pass;
        v.bestRms = best.rms;
        const auto shown = w.Grid1.number(u.P + 2, pgrid::Final);
        if (!shown || *shown != best.rms) {
            out.setBack = SetBack::Best;
            countRows(v, observed, best.fitted, best.column, road.atStart);
            if (failed) v.observedRows = 0;
        }
    }
    return out;
}

// The set a verdict speaks of back in the table.
void putBack(UltimatePasses& u, SetBack what) {
    if (what == SetBack::None) return;
    (what == SetBack::Given ? u.road.given : u.road.best).restore(u.fset, u.crun, u.w);
    u.w.cmdupdatesv.tag = "0";
}

// Rows whose State# the user gave at the start of the road and that hold another now: "row r
// (Obs e) a -> b".
std::vector<std::string> rowsTheMatchingMoved(const UltimateRoad& road, const CFfitModel& w) {
    std::vector<std::string> out;
    const StateColumnKept& was = road.atStart;
    for (std::size_t i = 0; i < was.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        if (row >= w.Grid2.rows() || was.matched[i] || unassignedStateText(was.texts[i])) continue;
        const std::string now = w.Grid2.text(row, egrid::State);
        if (vb::Trim(now) == vb::Trim(was.texts[i])) continue;
        out.push_back("row " + std::to_string(row) + " (Obs " + vb::Trim(w.Grid2.text(row, egrid::Obs)) + ") " +
                      vb::Trim(was.texts[i]) + " -> " + (unassignedStateText(now) ? std::string("none") : vb::Trim(now)));
    }
    return out;
}

// Fitted rows whose observed label names a term or J that their calculated state has not, as
// the table's level checks judged them (a label marked uncertain with "?" is no disagreement):
// "row r Obs e "label" on state s (term J)".
std::vector<std::string> crossedRows(const CalcRun& crun, const CFfitModel& w, const StateColumnKept& atStart,
                                     int& usersOwn) {
    std::vector<std::string> out;
    usersOwn = 0;
    const StateColumnKept now = StateColumnKept::of(w.Grid2, egrid::State);
    const FitTable& g = w.Grid2;
    for (int row = 1; row < g.rows(); ++row) {
        if (!rowIsFitted(crun, w, row)) continue;
        const std::string label = g.text(row, egrid::Label);
        const LabelTokens t = tokeniseLabel(label + " ");
        if (t.empty || t.uncertain) continue;
        const auto word = static_cast<std::int32_t>(g.rowData(row));
        if (codeDigitAt(word, 3) != 2 && codeDigitAt(word, 2) != 2) continue;
        // The J agreeing, a label naming a term among the state's components of some weight
        // names the state: that of a strongly mixed state's second term is no disagreement.
        if (codeDigitAt(word, 2) != 2) {
            const int s = static_cast<int>(g.leadingNumber(row, egrid::State));
            if (std::any_of(t.terms.begin(), t.terms.end(),
                            [&](const std::string& term) { return termWeight(crun, s, term) >= kLabelTermWeight; }))
                continue;
        }
        if (atStart.size() > 0 && holdsTheUsersState(atStart, now, static_cast<std::size_t>(row - 1))) ++usersOwn;
        out.push_back("row " + std::to_string(row) + " Obs " + vb::Trim(g.text(row, egrid::Obs)) + " \"" + vb::Trim(label) +
                      "\" on state " + vb::Trim(g.text(row, egrid::State)) + " (" + vb::Trim(g.text(row, egrid::CalcLabel)) +
                      " J " + vb::Trim(g.text(row, egrid::J)) + ")");
    }
    return out;
}

// Rows to which the matching gave a State# that differs from the one the road started with
// (rows the user left without one included).
bool matchingWroteRows(const UltimateRoad& road, const CFfitModel& w) {
    const StateColumnKept& was = road.atStart;
    for (std::size_t i = 0; i < was.size(); ++i) {
        const int row = static_cast<int>(i) + 1;
        if (row >= w.Grid2.rows() || !w.Grid2.number(row, egrid::Obs)) continue;
        const std::string now = w.Grid2.text(row, egrid::State);
        if (unassignedStateText(now)) continue;
        if (vb::Trim(now) != vb::Trim(was.texts[i])) return true;
    }
    return false;
}

std::string listed(const std::vector<std::string>& items) {
    std::string t;
    for (std::size_t i = 0; i < items.size(); ++i) t += (i ? "; " : "") + items[i];
    return t;
}

// How the refit of a settled assignment from the start values ended.
struct Refit {
    bool kept = false;       // its end is below the road's and is left in the table
    bool converged = false;  // its last pass met the criteria
};

// Once the matching has settled an assignment that moved rows the user gave a State#, the fit
// of that assignment is tried from the user's start values too: the road through other
// assignments may have left the parameters in another basin. The refit is the fit the user
// would have run with that assignment given, so it has passes up to the iteration limit of its
// own. The lower end on the same rows is kept, converged or not (the verdict says which).
Refit refitFromTheStart(UltimatePasses& u, const PassSet& start, int limit, UltimateVerdict& v,
                        const std::string& what = "The fit of the assignment the matching settled, from the start values: ",
                        const std::string& passTitle = "Refit of the assignment from the start values") {
    Refit out;
    CFfitModel& w = u.w;
    const auto endRms = w.Grid1.number(u.P + 2, pgrid::Final);
    if (!endRms || limit < 1 || !start.values) return out;
    PassSet end;
    end.keep(u.fset, u.crun, w, u.i - 1, *endRms);
    const StateColumnKept assignment = StateColumnKept::of(w.Grid2, egrid::State);
    start.restore(u.fset, u.crun, w, &assignment);
    w.tag = "Edited";
    std::vector<double> R(1, 0.0);
    bool converged = false;
    int passes = 0;
    w.CmdUfit.tag = "1";  // running again: a stop between the passes ends the refit
    while (passes < limit && !converged) {
        ++passes;
        linePRINT2("***************** " + passTitle + ", pass #" + std::to_string(passes) +
                   " *****************");
        const bool ok = u.run ? u.run(w) : cmdrun_sub(u.fset, u.crun, w);
        const auto r = w.Grid1.number(u.P + 2, pgrid::Final);
        u.yieldOnce();
        if (!ok || !r) break;
        R.push_back(*r);
        converged = ultimateConverged(R, static_cast<int>(R.size()) - 1, u.c);
        if (w.CmdUfit.tagInt() == 0) break;  // the user's stop
    }
    w.CmdUfit.tag = "0";
    const bool completed = R.size() > 1 && static_cast<int>(R.size()) - 1 == passes;
    out.kept = completed && R.back() < end.rms - u.c;
    out.converged = converged;
    const std::string after = " after " + std::to_string(passes) + (passes == 1 ? " pass" : " passes");
    std::string line = what;
    if (out.kept) {
        line += (converged ? "converged" + after : "ended at the iteration limit of " + std::to_string(limit) + " passes") +
                " at RMS Dev. " + deviationText(R.back()) + ", below " + deviationText(end.rms) +
                " of the road's end: it is left in the table.";
        v.rms = R.back();
    } else {
        line += R.size() > 1 ? (converged ? "converged" : "did not converge") + after + " at RMS Dev. " + deviationText(R.back()) +
                                   ", not below " + deviationText(end.rms) + " of the road's end, which is put back."
                             : std::string("no pass completed; the road's end is put back.");
        end.restore(u.fset, u.crun, w);
        w.cmdupdatesv.tag = "0";
    }
    linePRINT(line);
    v.notes.push_back(line);
    return out;
}

// The verdict once a refit is left in the table: it speaks of the refit's end. The road's notes
// of the set it left there no longer hold (nor, with `dropAdvice`, the road's advice to test its
// minimum), and how the refit of `fitted` ended is how the fit ended: `converged`, or stopped
// by its iteration limit. The rows are counted again on the set left.
void verdictOfTheRefit(const UltimatePasses& u, UltimateVerdict& v, const Refit& refit, std::size_t roadNotes, int limit,
                       UltimateOutcome converged, const std::string& fitted, bool dropAdvice) {
    const CFfitModel& w = u.w;
    v.bestPass = 0;
    v.notes.erase(std::remove_if(v.notes.begin(), v.notes.begin() + static_cast<std::ptrdiff_t>(roadNotes),
                                 [dropAdvice](const std::string& n) {
                                     return n.find("left in the table") != std::string::npos ||
                                            n.find("put back") != std::string::npos || (dropAdvice && isTestAdvice(n));
                                 }),
                  v.notes.begin() + static_cast<std::ptrdiff_t>(roadNotes));
    if (refit.converged) {
        v.outcome = converged;
        v.diagnosis = UltimateDiagnosis::None;
        v.why.clear();
    } else {
        v.outcome = UltimateOutcome::StoppedByLimit;
        v.diagnosis = UltimateDiagnosis::ConvergingSlowly;
        v.why = ": the iteration limit of " + std::to_string(limit) + " passes ended the fit of " + fitted + ".";
    }
    countRows(v, observedRowCount(w), fittedRowMask(u.crun, w), StateColumnKept::of(w.Grid2, egrid::State),
              u.road.atStart);
}

// Two texts of a parameter value show the same value to the decimals the shorter shows (the
// refresh of the energies writes Eav with fewer decimals than the Return did).
bool sameShownValue(const std::string& a, const std::string& b) {
    if (a == b) return true;
    if (!vb::IsNumeric(a) || !vb::IsNumeric(b)) return false;
    auto decimals = [](const std::string& t) -> int {
        const std::string s = vb::Trim(t);
        if (s.find_first_of("eEdD") != std::string::npos) return -1;
        const std::size_t dot = s.find('.');
        return dot == std::string::npos ? 0 : static_cast<int>(s.size() - dot - 1);
    };
    const int da = decimals(a), db = decimals(b);
    if (da < 0 || db < 0) return vb::Val(a) == vb::Val(b);
    const double half = 0.5 * std::pow(10.0, -std::min(da, db));
    return std::fabs(vb::Val(a) - vb::Val(b)) <= half * (1 + 1e-9);
}

// The fit starts from the set the Return of a differential-evolution search wrote: the
// parameter values are those it wrote.
bool startsFromSearch(const CalcRun& crun, const CFfitModel& w) {
    if (w.searchReturned.size() != static_cast<std::size_t>(std::max<int>(crun.nPar, 0)) || crun.nPar < 1) return false;
    for (int p = 1; p <= crun.nPar; ++p)
        if (p >= w.Grid1.rows() || !sameShownValue(w.Grid1.text(p, pgrid::Final), w.searchReturned[static_cast<std::size_t>(p) - 1]))
            return false;
    return true;
}

// The values the table held before the Return of the search the fit starts from wrote its set
// over them (the user's start before the search), with the table's assignment; none where the
// Return recorded no such values or they are the search's own. The table is left as it was.
PassSet valuesBeforeTheSearch(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    PassSet out;
    const std::vector<std::string>& before = w.searchStartedFrom;
    if (crun.nPar < 1 || before.size() != static_cast<std::size_t>(crun.nPar) || before == w.searchReturned) return out;
    for (const std::string& t : before)
        if (!vb::IsNumeric(t)) return out;
    const ValuesKept now(fset, crun, w);
    for (int p = 1; p <= crun.nPar && p < w.Grid1.rows(); ++p) {
        const std::string& t = before[static_cast<std::size_t>(p) - 1];
        const double value = vb::Val(t);
        w.Grid1.setNumber(p, pgrid::Final, value, t);
        crun.parvalues(p) = value;
    }
    out.keep(fset, crun, w, 0, 0.0);
    now.restore(fset, crun, w);
    return out;
}

// The fit keeps the lower of its end and the set of the search it started from (with the
// search's assignment), on as many fitted rows: true when the search's set is left in the
// table. The search's set is calculated again as the fit calculates its passes (the figure the
// search showed is one of its own trials' calculation).
bool keepTheSearchSet(UltimatePasses& u, const PassSet& search, UltimateVerdict& v) {
    CFfitModel& w = u.w;
    const auto endRms = w.Grid1.number(u.P + 2, pgrid::Final);
    if (!endRms || !search.values) return false;
    const double c = std::fabs(u.c);
    // The fit's end as it stands, put back exactly where the search's set is not lower.
    FitKept atTheEnd(u.fset, u.crun, w);
    const double endAt = *endRms;
    const int endRows = fittedRowCount(fittedDifferences(u.crun, w));
    const std::string updateTag = w.cmdupdatesv.tag;
    search.restore(u.fset, u.crun, w);
    w.cmdupdatesv.tag = "0";
    const auto searchRms = w.Grid1.number(u.P + 2, pgrid::Final);
    const int rows = fittedRowCount(fittedDifferences(u.crun, w));
    if (!searchRms || !(*searchRms < endAt - c) || rows < endRows) {
        atTheEnd.putBack();
        w.cmdupdatesv.tag = updateTag;
        return false;
    }
    atTheEnd.keep();
    // The notes of the fit's own end no longer speak of the set in the table.
    v.notes.clear();
    const std::string line = "The set the differential-evolution search returned: RMS Dev. " + deviationText(*searchRms) +
                             " on " + std::to_string(rows) + " fitted rows, against " + deviationText(endAt) +
                             " at the end of this fit; the search's set is left in the table with its assignment.";
    linePRINT(line);
    v.notes.push_back(line);
    if (v.outcome != UltimateOutcome::StoppedByUser) v.outcome = UltimateOutcome::StoppedByLimit;
    v.diagnosis = UltimateDiagnosis::SearchSetKept;
    v.why = ": no pass ended below the set the differential-evolution search returned.";
    v.rms = *searchRms;
    v.bestPass = 0;
    countRows(v, observedRowCount(w), fittedRowMask(u.crun, w), StateColumnKept::of(w.Grid2, egrid::State),
              u.road.atStart);
    return true;
}

}  // namespace

void CmdUfit_Click(FitSet& fset, CalcRun& crun, CFfitModel& w, const platform::YieldHook& yield, const std::function<bool(CFfitModel&)>& run) {
    const bool keepWeight = w.mnuoptionsweightgfit.checked, keepStore = w.mnustoreaddproperties.checked;
    auto closing = [&](const std::string& how) {
        showinfo("Ultimate Fit " + how + " at " + core::isoDateTimeText());
        w.mnustoreaddproperties.checked = keepStore;
        w.mnuoptionsweightgfit.checked = keepWeight;
    };
    statusPRINT("Ultimate Fit in progress  ... started since " + core::isoDateTimeText());
    const char* question = crun.icalctype == 0   ? "Conduct Ultimate Fit for real crystal field parameters?"
                           : crun.icalctype == 1 ? "Conduct Ultimate Fit for complex crystal field parameters?"
                           : crun.icalctype == 5 ? "Conduct Ultimate Fit for free-ion parameters?"
                                                 : nullptr;
    if (question && w.CmdUfit.caption != "Stop" &&
        platform::msgBox(question, Buttons::YesNoCancel, Icon::None, "Ultimate Fit") != Answer::Yes)
        return;
    if (w.CmdUfit.caption == "Stop") {
        w.CmdUfit.tag = "0";
        closing("stopped");
        return;
    }
    // Every question of the fit and the file it runs on before it writes anything: declined,
    // refused or cancelled, the run, the fit set, the tables and the state window stay as they are.
    w.continueAfterWarning = false;
    if (!fitSetAcceptedFirst(fset, crun, w) || !calculationInputsTaken(w)) {
        w.continueAfterWarning = false;
        showinfo("Ultimate Fit not started at " + core::isoDateTimeText());
        return;
    }
    w.mnustoreaddproperties.checked = true;
    // A plain run, or the set of a differential evolution, is fitted by the scaled step. A fit
    // none of whose passes completed leaves the run (its code included), the fit set and the
    // tables as it found them.
    FitKept found(fset, crun, w);
    const int foundKind = (found.run().icalctype / 10) % 10;
    runmode::startUltimateFit(crun);
    const int P = crun.icalctype % 10 == 5 ? crun.nPar + crun.ncfterms : crun.nPar;
    const OneStateReport once(w);
    linePRINT("*** Ultimate fit started at " + core::timeText());
    showinfo("*** Ultimate fit started at " + core::timeText());
    w.CmdUfit.caption = "Stop";
    w.CmdUfit.tag = "1";
    UltimatePasses u(fset, crun, w, yield, run, P);
    u.c = vb::Val(w.mnuoptionsconvergencelimit.tag);
    // The calculations of a differential evolution build no fit matrices: the first pass does.
    u.buildMatrices = foundKind == 2 || foundKind == 3;
    // The user's start values, for the refit of an assignment the matching settled.
    PassSet startValues;
    if (w.mnuoptionsautomatch.checked) startValues.keep(fset, crun, w, 0, 0.0);
    // The set of a search the fit starts from: the fit leaves it where no pass ends below it.
    u.fromSearch = startsFromSearch(crun, w);
    PassSet searchSet, beforeSearch;
    if (u.fromSearch) {
        searchSet.keep(fset, crun, w, 0, 0.0);
        beforeSearch = valuesBeforeTheSearch(fset, crun, w);
    }
    u.go();
    w.CmdUfit.tag = "0";
    const bool failed = u.road.end == UltimateRoad::End::FailedPass;
    const int N = u.i - 1;
    if (u.recorded == 0) found.putBack();
    else found.keep();
    const int L = std::min(u.recorded, 20);
    w.CmdUfit.caption = "U&ltimate Fit";
    w.cmdupdatesv.tag = "0";
    RoadVerdict rv = judgeTheRoad(u, N, L);
    UltimateVerdict& v = rv.v;
    putBack(u, rv.setBack);
    bool setBack = rv.setBack != SetBack::None;
    if (v.autoMatchRoad && !failed && u.road.end != UltimateRoad::End::StopRequest) {
        // Where the matching changed State# the user gave, the verdict says which, and the
        // assignment is fitted from the start values too.
        const std::vector<std::string> moved = rowsTheMatchingMoved(u.road, w);
        // The matching has settled its assignment unless the iteration limit ended the road on a
        // pass whose matching still changed it.
        const bool settled = u.road.end != UltimateRoad::End::IterationLimit || !u.lastMatchChanged;
        if ((!moved.empty() || matchingWroteRows(u.road, w)) && settled) {
            const int M = static_cast<int>(vb::Val(w.mnuoptionsmaxiteration.tag));
            const int refitLimit = M > 0 ? M : 20;
            const std::size_t roadNotes = v.notes.size();
            const Refit refit = refitFromTheStart(u, startValues, refitLimit, v);
            if (refit.kept) {
                setBack = true;
                verdictOfTheRefit(u, v, refit, roadNotes, refitLimit, UltimateOutcome::ConvergedAutoMatch,
                                  "the assignment the matching settled, from the start values", false);
                if (refit.converged && 2 * v.givenRows < v.fittedRows &&
                    std::none_of(v.notes.begin(), v.notes.end(), isTestAdvice))
                    v.notes.push_back(testAMatchingsMinimum(u.fromSearch, w.searchReturnedRms));
            }
        }
    }
    // A fit that started from a search's set is fitted from the values the user had before the
    // search too, with the assignment it ended with: where that ends lower, the search led the
    // fit into another basin, the lower end is kept, and neither is called a success.
    if (u.fromSearch && beforeSearch.values && !failed && u.road.end != UltimateRoad::End::StopRequest) {
        const double fromTheSearch = w.Grid1.leadingNumber(P + 2, pgrid::Final);
        const int M = static_cast<int>(vb::Val(w.mnuoptionsmaxiteration.tag));
        const int refitLimit = M > 0 ? M : 20;
        const std::size_t roadNotes = v.notes.size();
        // The end from the search's set, put back exactly where the other start ends no lower.
        FitKept fromSearchEnd(fset, crun, w);
        const std::string updateTag = w.cmdupdatesv.tag;
        const Refit refit = refitFromTheStart(u, beforeSearch, refitLimit, v,
                                              "The fit of the assignment from the values before the differential-evolution "
                                              "search: ",
                                              "Fit of the assignment from the values before the search");
        if (!refit.kept) {
            fromSearchEnd.putBack();
            w.cmdupdatesv.tag = updateTag;
        } else {
            fromSearchEnd.keep();
            setBack = true;
            verdictOfTheRefit(u, v, refit, roadNotes, refitLimit, UltimateOutcome::ConvergedBeforeSearch,
                              "the assignment from the values before the search", true);
            if (refit.converged) {
                v.searchFitRms = fromTheSearch;
                v.notes.push_back(testAMatchingsMinimum(u.fromSearch, w.searchReturnedRms));
            }
        }
    }
    if (v.autoMatchRoad && !failed && u.road.end != UltimateRoad::End::StopRequest) {
        const std::vector<std::string> moved = rowsTheMatchingMoved(u.road, w);
        if (!moved.empty()) {
            v.notes.push_back("AutoMatch gave " + std::to_string(moved.size()) +
                              (moved.size() == 1 ? " row" : " rows") + " whose State# the user gave another state: " +
                              listed(moved) + ".");
            if (ultimateSucceeded(v.outcome)) {
                v.outcome = UltimateOutcome::ConvergedAutoMatch;
                v.diagnosis = UltimateDiagnosis::None;
            }
        }
        // Observed rows the matching left without a state: their lines have no free state near.
        std::vector<std::string> withoutState;
        for (int row = 1; row < w.Grid2.rows(); ++row)
            if (w.Grid2.number(row, egrid::Obs) && unassignedStateText(w.Grid2.text(row, egrid::State)))
                withoutState.push_back("row " + std::to_string(row) + " Obs " + vb::Trim(w.Grid2.text(row, egrid::Obs)));
        if (!withoutState.empty())
            v.notes.push_back(std::to_string(withoutState.size()) +
                              (withoutState.size() == 1 ? " observed row is" : " observed rows are") +
                              " left without a state and out of the fit: no free calculated state lies near (" +
                              listed(withoutState) + ").");
        int usersOwn = 0;
        const std::vector<std::string> crossed = crossedRows(crun, w, u.road.atStart, usersOwn);
        if (!crossed.empty())
            v.notes.push_back(std::to_string(crossed.size()) + (crossed.size() == 1 ? " fitted row has" : " fitted rows have") +
                              " an observed label that disagrees with the term or J of its calculated state: " +
                              listed(crossed) + ".");
        // Rows that hold the State# the user gave, against their labels, were never tried on
        // another state by the matching: the fit cannot call that assignment right.
        if (usersOwn > 0 && ultimateSucceeded(v.outcome)) {
            v.outcome = UltimateOutcome::ConvergedLabelsDisagree;
            v.diagnosis = UltimateDiagnosis::None;
            v.disagreeingRows = usersOwn;
            v.notes.push_back("Check the State# of those rows: a misread line may have given a level the state of a "
                              "neighbour of another term or J. Give them the states their labels name, or empty their "
                              "State# for AutoMatch to match them, and fit again.");
        }
    }
    if (u.fromSearch && u.recorded > 0 && !failed && keepTheSearchSet(u, searchSet, v)) setBack = true;
    std::string text = v.text();
    const int tens = (crun.icalctype / 10) % 10;
    if (!failed && u.recorded > 0 && (tens == 1 || tens == 5)) {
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
    w.valuesInLogBook = showTables && L >= 1;
    linePRINTc(text, static_cast<std::int32_t>(fitRGB(0, 0, 255)));
    linePRINTc(std::string(53, '#'), 0);
    w.CmdUfit.tag = "0";
    w.continueAfterWarning = false;
    stateWindowRefresh();
    closing(say.status);
}

}  // namespace fitting
