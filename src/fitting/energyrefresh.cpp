// energyrefresh.cpp - energy-table refresh, level status checks, statistics rows, adoption.
#include "fitting/energyrefresh.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitkept.h"
#include "fitting/fitset.h"
#include "fitting/fittableview.h"
#include "fitting/labeltokens.h"
#include "fitting/levellookups.h"
#include "fitting/levelmatch.h"
#include "fitting/statusword.h"
#include "platform/prompt.h"
#include "states/states_shared.h"
#include "states/runmode.h"

namespace fitting {

namespace {

bool numeric(const std::string& s) { return vb::IsNumeric(s); }

// The rows that hold a level: a label, an observed energy or a State#. A row with none of them
// (an added empty row, or the save's "--" placeholders alone) is no level of the caption.
int levelRowCount(const FitTable& g) {
    // A "--" counts as content in the label column only; in Obs and State# it is the placeholder
    // of an empty cell, so a row with only such placeholders there is not counted.
    auto holds = [&](int r, int c) {
        const std::string t = vb::Trim(g.text(r, c));
        return !t.empty() && (c == egrid::Label || t != "--");
    };
    int n = 0;
    for (int r = 1; r < g.rows(); ++r)
        if (holds(r, egrid::Label) || holds(r, egrid::Obs) || holds(r, egrid::State)) ++n;
    return n;
}

// A State# text naming a calculated state: a number within 0.001 of a whole number 1 .. nstates.
bool acceptedValue(const CalcRun& crun, bool isNumber, double v, int& s) {
    // On refusal s keeps whatever it held, so a caller that goes on using s has to reset it
    // itself.
    if (!isNumber) return false;
    double n = std::nearbyint(v);
    // The array bound is tested besides nstates because callers index levelrecords with the
    // result. A cell with 3.0004 names state 3, while 3.01 is refused.
    if (std::fabs(v - n) > 0.001 || n < 1 || n > crun.nstates() || n > crun.levelrecords.ubound()) return false;
    s = static_cast<int>(n);
    return true;
}
bool acceptedState(CalcRun& crun, const FitTable& g, int r, int& s) {
    const bool isNumber = g.textIsNumber(r, egrid::State);
    return acceptedValue(crun, isNumber, isNumber ? g.textValue(r, egrid::State) : 0.0, s);
}

// A numeric text between brackets comes back without them; "U" stays "U".
std::string withoutBrackets(const std::string& t) {
    std::string out;
    for (char c : t)
        if (c != '[' && c != ']') out += c;
    return out;
}

// Replaces any text that reads as zero by a bare "0", so a small difference that rounds away to
// zero shows neither decimals nor a sign.
std::string zeroAsPlain(const std::string& t) { return vb::Val(t) == 0 ? std::string("0") : t; }


bool oddCount(const CalcRun& crun) { return crun.nelectrons % 2 != 0; }

// jColumnText of the few J values of a refresh, each made once.
struct JTexts {
    std::vector<std::pair<Single, std::string>> made;
    std::string of(CalcRun& crun, Single J) {
        // The bits of J are compared, not its value, so a text is reused only for exactly the same
        // Single. A linear search is enough for the few J values met.
        for (const auto& [j, t] : made)
            if (std::memcmp(&j, &J, sizeof J) == 0) return t;
        made.emplace_back(J, jColumnText(crun, J));
        return made.back().second;
    }
};

// Switches drawing and cell events back on at every way out.
struct EventsGuard {
    // The switch uses 0 for off and -1 for on. The destructor sets it on whatever it was before,
    // so a guard nested in another would switch events on too early for the outer one.
    FitTable& g;
    Int16& events;  // the window's switch of the table's cell events
    EventsGuard(FitTable& t, Int16& on) : g(t), events(on) {
        events = 0;
        g.redraw = false;
    }
    ~EventsGuard() {
        events = -1;
        g.redraw = true;
    }
};

// The recalculation of a refresh that did not complete: the refresh stops there.
struct RecalculationFailed : std::runtime_error {
    // A type of its own lets the handler of updateenergiesNow tell this failure from the others
    // and set recalculationFailed in the report.
    RecalculationFailed()
        : std::runtime_error("The recalculation of the energy levels did not complete (see the Log Book): the energy "
                             "table is not refreshed.") {}
};

void recalc(const FitSet& fset, CalcRun& crun, CFfitModel& w, const FitCalcRequest& req) {
    // Without a runCalculation callback nothing is calculated and nothing is thrown: the refresh
    // goes on with the states crun already holds.
    if (w.runCalculation && !w.runCalculation(crun, fset, req)) throw RecalculationFailed();
}

// Moves the table's current cell as well as colouring, so after a refresh row and col stand at the
// last cell coloured.
void setColour(FitTable& g, int r, int c, FitColor col) {
    g.row = r;
    g.col = c;
    g.setFore(r, c, col);
}

// The status word of a row, one digit per check. This refresh writes place 1 for the
// representation, 2 for J, 3 for the term, 4 for the difference against the RMS deviation, 5 for
// the State# and 6 for the difference against the fit error; 0 means nothing to remark.
struct RowWords {
    FitTable& g;
    std::int32_t get(int r) const { return static_cast<std::int32_t>(g.rowData(r)); }
    void digit(int r, int place, int d) { g.setRowData(r, setCodeDigit(get(r), place, d)); }
};

}  // namespace

// Tells a row that simply has no state from one with a wrong entry; only the latter is listed in
// the out-of-range message.
bool unassignedStateText(const std::string& text) {
    const std::string t = vb::Trim(text);
    return t.empty() || t == "--";
}

// Only the outermost of nested reports takes hold of the window's list. outer_ is read before the
// flag is set, so an inner object sees the flag already up and leaves the list alone, both here
// and in its destructor.
OneStateReport::OneStateReport(CFfitModel& w) : w_(w), outer_(!w.stateReportsHeld) {
    if (!outer_) return;
    w_.stateReportsHeld = true;
    w_.stateReportsShown.clear();
}

OneStateReport::~OneStateReport() {
    if (!outer_) return;
    w_.stateReportsHeld = false;
    w_.stateReportsShown.clear();
}

// Builds the label from the state's first component and adds further ones whose squared
// coefficient relative to the first exceeds ratio. With coefficients 0.8 and 0.4 the quotient is
// 0.5 and its square 0.25, so the second is added at a ratio of 0.2 but not at 0.3.
std::string adoptedLabel(CalcRun& crun, int k, double ratio, bool freeIon, const std::string& irCell) {
    const levelRecord& st = crun.levelrecords(k);
    std::string L = multipletLabel(crun, st.comps[1].imultiplet);
    // A zero first coefficient would be the divisor below; such a state keeps the label of its
    // first component alone.
    if (st.compre[1] != 0) {
        int nc = std::min<int>(crun.nLargestComponents, kMaxKeptComponents);
        for (int m = 2; m <= nc; ++m) {
            const basisRecord& c = st.comps[m];
            const basisRecord& c1 = st.comps[1];
            // The neighbour in the record is compared, whether or not it was itself added to the
            // label. Components in a row with the same term and J therefore give at most one
            // entry, that of the first of them if it is large enough.
            const basisRecord& cp = st.comps[m - 1];
            // An iterm below 1 marks an unfilled component, which has no term to look up.
            if (c.iterm < 1) continue;
            bool differsFirst = termLabel(crun, c.iterm) != termLabel(crun, c1.iterm) || c.J != c1.J;
            double q = static_cast<double>(st.compre[m]) / st.compre[1];
            bool large = q * q > ratio;
            bool differsPrev = termLabel(crun, c.iterm) != termLabel(crun, cp.iterm) || c.J != cp.J;
            if (differsFirst && large && differsPrev) L += " " + multipletLabel(crun, c.imultiplet);
        }
    }
    // A free ion has no representation to append. Both forms end in a blank.
    if (freeIon) L += " ";
    else L += " " + vb::RTrim(irCell) + " ";
    return L;
}

// Runs in a fixed order: recalculate if the run mode asks for it, fill the calculated columns
// while collecting the fitted rows, form the statistics, then colour and mark the rows. The last
// part needs the RMS deviation of the same pass. Exceptions do not leave the function; they end up
// in the report and a message box.
RefreshReport updateenergiesNow(FitSet& fset, CalcRun& crun, CFfitModel& w, RefreshRule rule) {
    RefreshReport rep;
    FitTable& g = w.Grid2;
    FitTableView view(g);
    try {
        // 1. Adoption ratio.
        const std::string& ratioTag = w.optionsadoptionratio.tag;
        // Tested before the table or the run is changed, and also when no labels are being
        // adopted.
        if (!numeric(ratioTag)) throw std::invalid_argument("The adoption ratio \"" + ratioTag + "\" is not a number");
        const double ratio = vb::Val(ratioTag);
        EventsGuard guard(g, w.gridEventsOn);
        // Row 0 is the heading, so two rows are the least that gives the loops from 1 to R - 1 a
        // level row. R is taken after this and stays fixed for the whole refresh.
        if (g.rows() < 2) g.setRows(2);
        const int R = g.rows();
        const bool updateSV = w.cmdupdatesv.tagInt() == 1;
        const bool adopting = w.cmdadopt.tagInt() == 1;
        const bool updateEnergies = w.updateenergies.tagInt() == 1;
        const bool ultimate = w.CmdUfit.tagInt() % 10 == 1;
        const bool freeIon = crun.icalctype % 10 == 5;
        // 5, 6. Label backgrounds and status words.
        for (int r = 1; r < R; ++r) {
            if (!updateSV && !ultimate) g.setBack(r, egrid::Label, kFitLightGrey);
            g.setRowData(r, 0);
        }
        if (freeIon) {
            crun.nbasis = crun.nJmultiplets;
            crun.nstatesused = crun.nJmultiplets;
        }
        // 8. Fit set (the refresh's build: no validation).
        Int16 setUp = 2;
        // setUp goes in as the kind of build and comes back negative when the set-up failed; the
        // refresh then stops before any calculated column is written.
        initcffit(fset, crun, w, setUp);
        if (setUp < 0) return rep;
        const bool followMode = rule == RefreshRule::FollowRunMode;
        if (followMode && crun.fitStep < 1) runmode::toFitStep(crun, fitsteps::Plain);
        // 10. Recalculations.
        if (followMode && !adopting && crun.fitStep == 1 && !updateEnergies) {
            // The step is tested again before each of the three recalculations, because the calls
            // in between can move it. One refresh may thus run more than one of them.
            recalc(fset, crun, w, requestInMode(crun));
            runmode::nextFitStep(crun, 2);
        }
        runmode::startFitIfPlain(crun, FitKind::LeastSquares);
        const std::string& t1 = w.Grid1.tag;
        if (followMode && t1 != "load" && crun.fitStep != 1 && crun.fitStep != 9999 &&
            (t1 == "Edited" || updateSV || w.cmdadopt.tagInt() != 0 || (t1 == "Fitted" && crun.fitStep >= 4))) {
            // The tag is emptied only after the recalculation succeeded: a failure throws past the
            // next line, so an "Edited" table stays marked and is recalculated at the next
            // refresh.
            recalc(fset, crun, w, recalculationOf(crun));
            w.Grid1.tag.clear();
            runmode::toFitStep(crun, fitsteps::FirstStep);
        }
        if (followMode && !adopting && crun.fitStep == 2 && !updateEnergies) {
            recalc(fset, crun, w, requestInMode(crun));
            runmode::nextFitStep(crun);
        }
        // Everything below indexes levelrecords from 1 up to nstates, so both the count and the
        // array are checked before the first access.
        if (crun.nstates() < 1 || crun.levelrecords.ubound() < crun.nstates())
            throw std::runtime_error("No calculated states to refresh the energy table from");
        // 11. Shift flag.
        // The zero the fit steps measure from: heights above the lowest level unless Eav is
        // free to take the levels' offset.
        const double E1 = crun.levelrecords(1).energy;
        const bool shift = energiesShownAboveGround(crun, eavIsFree(fset));
        if (shift && crun.spinMultMin > 0) {
            // The first parameter is left in the heights only if it is smaller than a hundredth of
            // the spread of the levels in use. With E1 = 100, a top level at 20100 and P = 50, the
            // limit is 200 and eref becomes 50; with P = 300 it is 100.
            double P = crun.parvalues.ubound() >= 1 ? crun.parvalues(1) : 0.0;
            int nu = std::min<int>(std::max<int>(crun.nstatesused, 1), crun.nstates());
            crun.eref = E1 - (std::fabs(crun.levelrecords(nu).energy - E1) * 0.01 > std::fabs(P) ? P : 0.0);
        }
        // 12. Row pass.
        std::vector<Int16> os(1, 0);
        // Element 0 of these lists is a dummy, so the k-th fitted row sits at index k as in the
        // arrays of the fit set they are copied to.
        std::vector<double> oe(1, 0), oerr(1, 0), ocd(1, 0);
        double S = 0, W = 0;
        JTexts jTexts;
        crun.nKeptComponents = static_cast<Int16>(std::min<int>(20, crun.nstates()));
        for (int i = 1; i < R; ++i) {
            int s = 0;
            bool ok = acceptedState(crun, g, i, s);
            if (!ok) s = 0;
            // A refused State# gives the row a nonzero word, by which the sequence check further
            // down passes over it.
            g.setRowData(i, ok ? 0 : kRejectedStateWord);
            // A valid state above highestlevel keeps the word 0 but gets empty calculated columns
            // and does not enter the fit.
            if (ok && s <= fset.highestlevel) {
                double c = calcEnergyOfRow(crun, view, i, shift);
                g.setNumber(i, egrid::Calc, c, zeroAsPlain(formatField(c, "#0.0000", 0)));
                // The fit errors may cover fewer states than were calculated; a state past their
                // end shows "--".
                if (s > crun.levelfiterrors.ubound()) g.setText(i, egrid::FitErr, "--");
                else g.setNumber(i, egrid::FitErr, crun.levelfiterrors(s), formatField(crun.levelfiterrors(s), "#0.00", 0));
                const std::string obsText = g.text(i, egrid::Obs);
                const std::optional<double> obsValue = g.number(i, egrid::Obs);
                if (obsValue && g.rowData(i) == 0) {
                    double o = *obsValue;
                    double err = g.textValue(i, egrid::Error);
                    // A zero error counts as 1, since the weighted sum divides by its square.
                    if (err == 0) err = 1;
                    double diff = std::fabs(c - o);
                    os.push_back(static_cast<Int16>(s));
                    oe.push_back(o);
                    oerr.push_back(err);
                    // The kept difference is never smaller than the error: with an error of 2, a
                    // difference of 0.5 is stored as 2 and one of 5 as 5.
                    ocd.push_back(diff < std::fabs(err) ? std::fabs(err) : diff);
                    // Observed minus calculated, so a positive figure means the observed level
                    // lies higher. A difference of 3 with an error of 2 adds 9 to S and 2.25 to W.
                    double d = o - c;
                    g.setNumber(i, egrid::Diff, d, zeroAsPlain(vb::Trim(formatField(d, "#0.00", 0))));
                    S += d * d;
                    W += d * d / (err * err);
                } else if (numeric(withoutBrackets(obsText)) && !vb::Trim(obsText).empty()) {
                    // An observed energy in brackets is for comparison only: its difference is
                    // shown, again in brackets, but the row stays out of the sums and the fitted
                    // lists.
                    double o = vb::Val(withoutBrackets(obsText));
                    g.setText(i, egrid::Diff, "[" + vb::Trim(formatField(o - c, "#0.00", 0)) + "]");
                } else {
                    g.setText(i, egrid::Diff, "--");
                }
                const levelRecord& st = crun.levelrecords(s);
                g.setText(i, egrid::CalcLabel, termLabel(crun, st.comps[1].iterm));
                g.setText(i, egrid::J, jTexts.of(crun, st.comps[1].J));
                if (freeIon) {
                    // The free-ion degeneracy is 2J + 1, so J = 2.5 gives 6; rounding to the
                    // nearest whole number keeps a slightly inexact J from losing one.
                    g.setText(i, egrid::Deg, std::to_string(static_cast<int>(std::lround(2 * st.comps[1].J + 1))));
                } else {
                    g.setText(i, egrid::IR, st.irrep);
                    g.setText(i, egrid::Deg, std::to_string(st.ndeg));
                }
            } else {
                // No state, or one beyond the levels handled: no calculated figures to show.
                for (int c : {egrid::Calc, egrid::CalcLabel, egrid::J, egrid::IR, egrid::Deg, egrid::Diff, egrid::FitErr})
                    g.setText(i, c, "");
            }
            if (adopting) {
                // Label adoption for this row.
                std::string lab = g.text(i, egrid::Label);
                std::size_t bang = lab.find('!');
                // Drops everything from the first "!" on, unless the label starts with it, which
                // would leave nothing.
                if (bang != std::string::npos && bang >= 1) g.setText(i, egrid::Label, lab.substr(0, bang));
                // A row without a valid state continues from the row above, skipping that state's
                // degenerate partners: after state 3 with degeneracy 2 comes 5. The row above may
                // have got its own state in this same pass, so the rows must be taken from top to
                // bottom. The first row, or one below a row without a state, starts at 1.
                int k = s;
                if (k == 0) {
                    int above = 0;
                    if (i == 1) k = 1;
                    else if (acceptedState(crun, g, i - 1, above)) k = above + crun.levelrecords(above).ndeg;
                    else k = 1;
                }
                // Counting on from the row above can run past the last state; such a row is left
                // as it is.
                if (k >= 1 && k <= crun.nstates()) {
                    // A State# the row had stays as it was given; one adopted is the matching's.
                    if (g.text(i, egrid::State) != std::to_string(k)) g.setMatchedText(i, egrid::State, std::to_string(k));
                    // The row now names a valid state, so the mark of a refused one is taken off
                    // before the status checks read it.
                    g.setRowData(i, 0);
                    const levelRecord& st = crun.levelrecords(k);
                    double c = shift ? st.energy - crun.eref : st.energy;
                    g.setNumber(i, egrid::Calc, c, zeroAsPlain(formatField(c, "#0.0000", 0)));
                    g.setText(i, egrid::CalcLabel, termLabel(crun, st.comps[1].iterm));
                    g.setText(i, egrid::J, jTexts.of(crun, st.comps[1].J));
                    if (freeIon) {
                        g.setText(i, egrid::Deg, std::to_string(static_cast<int>(std::lround(2 * st.comps[1].J + 1))));
                    } else {
                        g.setText(i, egrid::IR, st.irrep);
                        g.setText(i, egrid::Deg, std::to_string(st.ndeg));
                    }
                    // The label takes the representation from the cell, so this has to follow the
                    // filling of the IR column above.
                    std::string L = adoptedLabel(crun, k, ratio, freeIon, g.text(i, egrid::IR));
                    // Labels already present are kept unless the table's tag asks for all of them
                    // to be replaced.
                    if (g.tag == "Alladopted" || g.text(i, egrid::Label).empty()) g.setText(i, egrid::Label, L);
                    std::string ob = g.text(i, egrid::Obs);
                    // "U" is no number, so a level adopted without an observed energy does not
                    // count as a fitted row.
                    if (ob.empty() || ob == " ") g.setText(i, egrid::Obs, "U");
                    if (!g.textIsNumber(i, egrid::Error)) g.setText(i, egrid::Error, "1");
                }
            }
        }
        // 13. Statistics.
        const int fitted = static_cast<int>(os.size()) - 1;
        rep.stats = refreshStatistics(fitted, S, W, fset.nfitpar);
        fset.nobsrows = static_cast<Int16>(rep.stats.nobsrows);
        // The arrays are sized to the new count before they are filled; the copy relies on the
        // count in the statistics covering all fitted rows.
        fset.obsstate.redim(0, fset.nobsrows);
        fset.redimObservedEnergies(fset.nobsrows);
        for (int k = 1; k <= fitted; ++k) {
            fset.obsstate(k) = os[k];
            fset.obsenergy(k) = oe[k];
            fset.obserror(k) = oerr[k];
            fset.calcobsdiff(k) = ocd[k];
        }
        fset.gautoweight = W;
        const double rms = rep.stats.rms;
        // 14. Status checks.
        RowWords words{g};
        // The check needs a neighbour on both sides, so there must be three level rows, and the
        // first and last in energy order are not judged. With R = 6 the loop covers positions 2 to
        // 4 of 5.
        if (R > 3) {
            // The sequence of State# is read in order of observed energy, whatever the table's order.
            const EnergyOrderView order(view);
            for (int k = 2; k <= R - 2; ++k) {
                const int i = order.tableRow(k);
                if (words.get(i) != 0) {
                    words.digit(i, 5, 2);
                    continue;
                }
                double s = vb::CInt(g.textValue(i, egrid::State));
                // States are expected to rise with the observed energy. In the sequence 2, 5, 4, 7
                // both 5 and 4 turn blue, since each has a neighbour on the wrong side.
                bool outOfOrder = g.textValue(order.tableRow(k - 1), egrid::State) > s ||
                                  g.textValue(order.tableRow(k + 1), egrid::State) < s;
                setColour(g, i, egrid::State, outOfOrder ? kFitBlue : kFitBlack);
                words.digit(i, 5, outOfOrder ? 1 : 0);
            }
        }
        // Repeated states are found in two passes. This one goes down the table and marks all but
        // the first row of a state; the one below goes up and marks all but the last. If rows 2
        // and 5 both hold state 7, the first pass marks row 5 and the second row 2.
        std::vector<char> used(static_cast<std::size_t>(crun.nstates()) + 1, 0);
        for (int i = 1; i < R; ++i) {
            const std::string& t = g.text(i, egrid::State);
            if (g.textIsNumber(i, egrid::State)) {
                double v = std::nearbyint(g.textValue(i, egrid::State));
                if (v >= 1 && v <= crun.nstates()) {
                    auto s = static_cast<std::size_t>(v);
                    if (!used[s]) {
                        used[s] = 1;
                        // Red can be left from an earlier refresh, as the sequence check does not
                        // colour the end rows or the refused ones; the first holder of a state is
                        // cleared of it here.
                        if (g.fore(i, egrid::State) == kFitRed) {
                            setColour(g, i, egrid::State, kFitBlack);
                            words.digit(i, 5, 0);
                        }
                    } else {
                        setColour(g, i, egrid::State, kFitRed);
                        words.digit(i, 5, 2);
                    }
                } else {
                    setColour(g, i, egrid::State, kFitRed);
                    words.digit(i, 5, 2);
                    rep.outOfRange += " " + t;
                }
            } else {
                words.digit(i, 5, 2);
                setColour(g, i, egrid::State, kFitRed);
                if (!unassignedStateText(t)) rep.outOfRange += " " + t;
            }
        }
        // Emptied so that the upward pass meets each state afresh.
        used.assign(used.size(), 0);
        for (int i = R - 1; i >= 1; --i) {
            if (g.textIsNumber(i, egrid::State)) {
                double v = std::nearbyint(g.textValue(i, egrid::State));
                if (v >= 1 && v <= crun.nstates()) {
                    auto s = static_cast<std::size_t>(v);
                    if (!used[s]) {
                        used[s] = 1;
                    } else {
                        setColour(g, i, egrid::State, kFitRed);
                        words.digit(i, 5, 2);
                    }
                }
            } else {
                // Replaces the 2 set by the downward pass: a State# that is no number ends with 1,
                // a repeated or out-of-range one with 2.
                words.digit(i, 5, 1);
            }
        }
        // Any one of the three options brings on all the checks and their colours; only the digit
        // of the representation depends on its own option.
        if (fset.checkSL || fset.checkJ || fset.checkIR) {
            const bool odd = oddCount(crun);
            for (int i = 1; i < R; ++i) {
                if (!g.textIsNumber(i, egrid::Calc)) continue;
                LabelTokens L = tokeniseLabel(g.text(i, egrid::Label) + " ");
                std::string T = vb::Trim(g.text(i, egrid::CalcLabel));
                T = T.substr(0, std::min<std::size_t>(2, T.size()));
                std::string Jc = vb::Trim(g.text(i, egrid::J));
                std::string I;
                for (char c : g.text(i, egrid::IR))
                    if (c != ' ') I += c;
                std::string Ta, Ja;
                int s = 0;
                if (acceptedValue(crun, g.textIsNumber(i, egrid::State), g.textValue(i, egrid::State), s)) {
                    const levelRecord& st = crun.levelrecords(s);
                    // A label that does not fit the first component may still fit another. That is
                    // the third one where it is filled and the ion is not free, otherwise the
                    // second.
                    int alt = (!freeIon && st.comps[3].iterm > 0) ? 3 : 2;
                    const basisRecord& c = st.comps[alt];
                    if (c.iterm > 0) {
                        Ja = jTexts.of(crun, c.J);
                        Ta = termLabel(crun, c.iterm);
                        Ta = Ta.substr(0, std::min<std::size_t>(2, Ta.size()));
                    }
                } else {
                    // Without a valid state there is no other component, so the alternative is set
                    // equal to the main one and offers no second chance.
                    Ta = T;
                    Ja = Jc;
                }
                LabelAgreement a = checkTerm(L, T, Ta);
                // A label marked uncertain turns blue instead of red on disagreement, but its
                // status digit is still 2. J below is handled the same way.
                setColour(g, i, egrid::CalcLabel,
                          a == LabelAgreement::Agrees ? kFitBlack
                          : (a == LabelAgreement::Alternative || L.uncertain) ? kFitBlue : kFitRed);
                words.digit(i, 3, a == LabelAgreement::Agrees ? 0 : a == LabelAgreement::Alternative ? 1 : 2);
                // A label that names no representation is not failed for one.
                bool irOk = L.irs.empty() || irAgrees(L, I, !odd);
                setColour(g, i, egrid::IR, irOk ? kFitBlack : L.uncertain ? kFitBlue : kFitRed);
                words.digit(i, 1, (irOk || !fset.checkIR) ? 0 : 2);
                // Changes the colour only; the status digit set just before stays.
                if (!odd && irPrimeTooMany(L, I)) setColour(g, i, egrid::IR, L.uncertain ? kFitBlue : kFitRed);
                LabelAgreement j = checkJ(L, Jc, Ja);
                setColour(g, i, egrid::J,
                          j == LabelAgreement::Agrees ? kFitBlack
                          : (j == LabelAgreement::Alternative || L.uncertain) ? kFitBlue : kFitRed);
                words.digit(i, 2, j == LabelAgreement::Agrees ? 0 : j == LabelAgreement::Alternative ? 1 : 2);
            }
        }
        for (int i = 1; i < R; ++i) {
            if (g.textIsNumber(i, egrid::Obs) && g.textIsNumber(i, egrid::Calc)) {
                setColour(g, i, egrid::Obs, kFitBlack);
                double d = std::fabs(g.textValue(i, egrid::Calc) - g.textValue(i, egrid::Obs));
                // With an RMS deviation of 10, a difference of 15 is blue with digit 1 and one of
                // 25 red with digit 2; exactly 10 is still black. The next block uses the same
                // steps with the row's fit error as the measure.
                FitColor col = d > 2 * rms ? kFitRed : d > rms ? kFitBlue : kFitBlack;
                setColour(g, i, egrid::Calc, col);
                setColour(g, i, egrid::Diff, col);
                words.digit(i, 4, d > 2 * rms ? 2 : d > rms ? 1 : 0);
                double e = std::fabs(g.textValue(i, egrid::Diff)), f = std::fabs(g.textValue(i, egrid::FitErr));
                FitColor fc = e > 2 * f ? kFitRed : e > f ? kFitBlue : kFitBlack;
                setColour(g, i, egrid::FitErr, fc);
                words.digit(i, 6, e > 2 * f ? 2 : e > f ? 1 : 0);
            } else {
                for (int c : {egrid::Obs, egrid::Diff, egrid::FitErr, egrid::Calc}) setColour(g, i, c, kFitGrey);
            }
        }
        // 15. Statistics rows, caption, out-of-range message.
        crun.ncfterms = fset.ncfpar;
        const int r0 = crun.nPar;
        FitTable& p = w.Grid1;
        // The statistics stand in rows nPar + 1 and nPar + 2 below the heading row 0, so with 20
        // parameters the table needs 23 rows.
        if (p.rows() < r0 + 3) throw std::out_of_range("The parameter table has no statistics rows");
        const std::string D = deviationText(rms);
        const std::string C = countText(rep.stats.nobsrows, fset.nfitpar);
        const auto deviation = [&](int col) {
            if (fitted > 0) p.setNumber(r0 + 2, col, rms, D);
            else p.setText(r0 + 2, col, "");
        };
        if ((p.tag == "load" || g.tag == "load") && followMode && crun.fitStep <= 2) {
            deviation(pgrid::Previous);
            p.setText(r0 + 1, pgrid::Previous, C);
        }
        // Without fitted rows there is no deviation, and without more rows than free
        // parameters no standard error: no figure then, rather than one of other values.
        deviation(pgrid::Final);
        // With gfitflag set the error cell is not touched here, neither filled nor emptied.
        if (rep.stats.standardError && fset.gfitflag == 0)
            p.setNumber(r0 + 2, pgrid::Error, *rep.stats.standardError, standardErrorText(*rep.stats.standardError));
        else if (fset.gfitflag == 0)
            p.setText(r0 + 2, pgrid::Error, "");
        p.setText(r0 + 1, pgrid::Final, C);
        if (p.tag == "load") {
            deviation(pgrid::Initial);
            p.setText(r0 + 1, pgrid::Initial, C);
        }
        // The caption counts the levels the table holds, as a load does, fitted or not.
        w.label2 = captionWithCount(w.label2, levelRowCount(g));
        p.setText(r0 + 1, pgrid::Name, "N \\ Np");
        p.setText(r0 + 2, pgrid::Name, fset.gfitflag != 0 ? "RMS Dev. E|g" : "RMS Dev.|S.E.");
        g.touch();
        p.touch();
        rep.completed = true;
        std::vector<std::string>& shown = w.stateReportsShown;
        // While a OneStateReport is held, the same list of states is shown once, however many
        // refreshes find it; a list that differs is shown again.
        const bool reported = w.stateReportsHeld && std::find(shown.begin(), shown.end(), rep.outOfRange) != shown.end();
        if (w.stateReportsHeld && !reported) shown.push_back(rep.outOfRange);
        if (!vb::RTrim(rep.outOfRange).empty() && !reported)
            platform::msgBox("The following states are out of range: " + rep.outOfRange, platform::Buttons::OK,
                             platform::Icon::Exclamation, "State numbers - Check error");
    } catch (const std::exception& e) {
        // The guard has already been unwound here, except when the adoption ratio was refused
        // before it existed; setting both again leaves the table in the same state either way,
        // before the message box opens.
        w.gridEventsOn = -1;
        g.redraw = true;
        rep.completed = false;
        rep.recalculationFailed = dynamic_cast<const RecalculationFailed*>(&e) != nullptr;
        rep.failure = e.what();
        platform::msgBox(rep.failure, platform::Buttons::OK, platform::Icon::Exclamation, "Update Energies Error!!");
    }
    return rep;
}

// Runs the command only if the inputs are accepted, and returns true only if it calculated. What
// FitKept took beforehand is given up by keep() on success alone; the caption is remembered
// separately and put back by hand.
bool refreshingCommand(FitSet& fset, CalcRun& crun, CFfitModel& w, const char* what,
                       const std::function<bool()>& command) {
    if (!calculationInputsTaken(w)) return false;
    FitKept found(fset, crun, w);
    const std::string caption = w.label2;
    if (!command()) {
        w.label2 = caption;
        statusPRINT(std::string(what) + " ended at " + core::isoDateTimeText() +
                    " without a calculation: the run and the tables are as they were");
        return false;
    }
    found.keep();
    return true;
}

}  // namespace fitting
