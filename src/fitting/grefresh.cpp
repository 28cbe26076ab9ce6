// grefresh.cpp - g-factor table refresh.
#include "fitting/grefresh.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/textformat.h"
#include "fitting/fitset.h"
#include "fitting/glabels.h"
#include "fitting/labeltokens.h"
#include "fitting/levellookups.h"
#include "platform/prompt.h"
#include "states/states_shared.h"

namespace fitting {

namespace {

bool numeric(const std::string& s) { return vb::IsNumeric(s); }

// A whole number of a number read from a text, when it lies within 16 bits.
bool stateNumber(bool isNumber, double v, int& n) {
    // On failure n is left as it was, so callers set it to 0 first and read 0 as "no state". The
    // bounds are tested before the conversion because a typed number can be far larger than a
    // state index can hold.
    if (!isNumber || v < -32768.5 || v > 32767.5) return false;
    n = vb::CInt(v);
    return true;
}
bool stateNumber(const std::string& t, int& n) { return stateNumber(numeric(t), vb::Val(t), n); }

// Also moves the grid's current cell to the coloured one, so it is meant to run while gridEventsOn
// is 0.
void colour(FitTable& g, int r, int c, FitColor col) {
    g.row = r;
    g.col = c;
    g.setFore(r, c, col);
}

}  // namespace

// Works in passes: the first recalculates each row that names a valid state and gathers the
// observed ones, then the fit arrays, rms and weight are set from these, then label checks and
// residuals colour the cells. The rms needs the whole first pass, so the residual colours cannot
// be set inside it. An exception in the first pass leaves the observation arrays in fset as they
// were, though rows already visited keep their new texts.
GRefreshReport updategfactorsNow(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    GRefreshReport rep;
    FitTable& g = w.gridg;
    try {
        if (!numeric(w.optionsadoptionratio.tag))
            throw std::invalid_argument("The adoption ratio \"" + w.optionsadoptionratio.tag + "\" is not a number");
        const double ratio = vb::Val(w.optionsadoptionratio.tag);
        w.gridEventsOn = 0;
        // Turns the grid events back on at every exit from the try block, exceptions included.
        struct On {
            Int16& events;
            ~On() { events = -1; }
        } on{w.gridEventsOn};
        const bool allStates = w.mnusfallstates.checked, lowLying = w.mnusflowlyingstates.checked;
        auto fmt = [&](double v) { return formatengsigfig(v, allStates, lowLying); };
        const bool updateSV = w.cmdupdatesv.tagInt() == 1;
        const bool adopting = w.cmdadopt.tagInt() == 1;
        // The units digit of icalctype carries the run type, so 15 and 5 both count as free-ion.
        const bool freeIon = crun.icalctype % 10 == 5;
        const int R = g.rows();
        // Element 0 is a filler: observations start at index 1, as in the fset arrays they are
        // copied to, and the count is size minus one.
        std::vector<std::string> texts(1);
        std::vector<double> og(1), oge(1);
        double S = 0, X = 0;
        if (updateSV) crun.nKeptComponents = static_cast<Int16>(crun.nstates() > 20 ? 20 : crun.nstates());
        for (int k = 1; k < R; ++k) {
            const std::string s = vb::RTrim(g.text(k, ggrid::State));
            std::string t = s.empty() ? std::string() : s.substr(0, s.size() - 1);
            int n = 0;
            // The whole label is tried first, then the label without its last character: "12"
            // gives 12, and "3z" fails as a number but gives 3.
            if (!stateNumber(s, n) && !stateNumber(t, n)) n = 0;
            if (n < 1 || n > crun.nstates() || n > crun.levelrecords.ubound()) {
                ++rep.skippedRows;
                continue;
            }
            const int nt = n;
            double gcalc = gValueOfLabel(crun, s);
            g.setNumber(k, ggrid::Calc, gcalc, fmt(gcalc));
            double d = gcalc;
            const bool observed = g.textIsNumber(k, ggrid::Obs);
            if (observed) {
                // A negative Error compares magnitudes: observed -2.1 against calculated 2.0 gives
                // 0.1 instead of -4.1.
                d = obsMinusCalc(g.text(k, ggrid::Obs), gcalc, g.text(k, ggrid::Error));
                g.setNumber(k, ggrid::Diff, d, fmt(d));
                double err = g.textValue(k, ggrid::Error);
                // A zero error counts as 1, since the weighted sum divides by its square.
                if (err == 0) err = 1;
                texts.push_back(s);
                og.push_back(g.textValue(k, ggrid::Obs));
                oge.push_back(err);
                S += d * d;
                X += d * d / (err * err);
            } else {
                g.setText(k, ggrid::Diff, "--");
            }
            const levelRecord& st = crun.levelrecords(nt);
            if (updateSV) {
                g.setText(k, ggrid::CalcLabel, termLabel(crun, st.comps[1].iterm));
                g.setText(k, ggrid::J, jColumnText(crun, st.comps[1].J));
                if (!freeIon) g.setText(k, ggrid::IR, st.irrep);
                g.setText(k, ggrid::Deg, std::to_string(st.ndeg));
            }
            if (adopting) {
                std::string lab0 = g.text(k, ggrid::Label);
                std::size_t bang = lab0.find('!');
                // Cuts the label at the first "!"; one in first position is left alone, as the cut
                // would empty the label.
                if (bang != std::string::npos && bang >= 1) g.setText(k, ggrid::Label, lab0.substr(0, bang));
                std::string lab = multipletLabel(crun, st.comps[1].imultiplet);
                // The ratios below divide by the leading component, so a zero there leaves just
                // the first multiplet in the label.
                if (st.compre[1] != 0) {
                    int nc = std::min<int>(crun.nLargestComponents, kMaxKeptComponents);
                    for (int m = 2; m <= nc; ++m) {
                        const basisRecord &c = st.comps[m], &c1 = st.comps[1], &cp = st.comps[m - 1];
                        if (c.iterm < 1) continue;
                        double q = static_cast<double>(st.compre[m]) / st.compre[1];
                        // A further component joins the label when its squared ratio to the
                        // leading one exceeds the adoption ratio and its term or J differs from
                        // both the first and the preceding component. With amplitudes 0.8 and 0.4,
                        // q is 0.5 and q * q is 0.25, enough for a ratio of 0.2 but not 0.3.
                        if ((termLabel(crun, c.iterm) != termLabel(crun, c1.iterm) || c.J != c1.J) && q * q > ratio &&
                            (termLabel(crun, c.iterm) != termLabel(crun, cp.iterm) || c.J != cp.J))
                            lab += " " + multipletLabel(crun, c.imultiplet);
                    }
                }
                lab += " " + vb::RTrim(g.text(k, ggrid::IR)) + " ";
                int f = 0;
                // There is no break, so the last observed energy row naming this state supplies
                // the energy.
                for (int r = 1; r < w.Grid2.rows(); ++r) {
                    int sn = 0;
                    if (w.Grid2.textIsNumber(r, egrid::Obs) &&
                        stateNumber(w.Grid2.textIsNumber(r, egrid::State), w.Grid2.textValue(r, egrid::State), sn) &&
                        sn == nt)
                        f = r;
                }
                // s cannot be empty here, because a blank label gives no state number and the row
                // was skipped.
                std::string axis = s.substr(s.size() - 1);
                if (f > 0) lab += "g" + axis + " @E=" + w.Grid2.text(f, egrid::Obs);
                else lab += "g" + axis + " @E=(" + formatField(st.energy, "##0.00", 0) + ")";
                if (g.text(k, ggrid::Label).empty() || g.tag == "Alladopted") g.setText(k, ggrid::Label, lab);
            }
        }
        const int c = static_cast<int>(texts.size()) - 1;
        fset.nObsG = static_cast<Int16>(c);
        fset.gstatetext.redim(0, c);
        fset.obsg.redim(0, c);
        fset.obsgerror.redim(0, c);
        for (int i = 1; i <= c; ++i) {
            fset.gstatetext(i) = texts[i];
            fset.obsg(i) = og[i];
            fset.obsgerror(i) = oge[i];
        }
        const double rms = c > 0 ? std::sqrt(S / c) : 0.0;
        // With no observations or only exact matches X is 0, and the weight below divides by it.
        if (X <= 0) X = 1;
        if (crun.fitStep < 9999) {
            // A fourth root of the previous automatic weight over X: 16 and 1 give 2. The result
            // replaces gautoweight, so each refresh starts from the last one.
            double wgt = fset.gautoweight > 0 ? std::sqrt(std::sqrt(fset.gautoweight / std::fabs(X))) : 1.0;
            fset.gautoweight = wgt;
            // 0 and 1 count as a weight not yet set.
            if (fset.gfitweight == 1 || fset.gfitweight == 0) fset.gfitweight = wgt;
            if (w.mnuoptionsweightgfit.checked) {
                // The geometric mean damps the change: a weight of 4 with a new value of 1 becomes
                // 2.
                fset.gfitweight = std::sqrt(fset.gfitweight * wgt);
                w.mnuoptionsweightgfit.caption =
                    "Automatic &Weighting for g-fit: " + formatAligned(fset.gfitweight, "##0.00##");
            }
        }
        if (w.mnucheckir.checked) {
            const bool even = crun.nelectrons % 2 == 0;
            for (int k = 1; k < R; ++k) {
                if (!g.textIsNumber(k, ggrid::Calc)) continue;
                LabelTokens lt = tokeniseLabel(g.text(k, ggrid::Label) + " ");
                std::string sl = vb::Trim(g.text(k, ggrid::CalcLabel));
                sl = sl.substr(0, std::min<std::size_t>(2, sl.size()));
                std::string jt = vb::Trim(g.text(k, ggrid::J)), ir;
                for (char ch : g.text(k, ggrid::IR))
                    if (ch != ' ') ir += ch;
                colour(g, k, ggrid::CalcLabel, checkTerm(lt, sl, "") == LabelAgreement::Agrees ? kFitBlack : kFitRed);
                // The prime test applies to even electron counts only.
                bool irOk = irAgrees(lt, ir, even) && !(even && irPrimeTooMany(lt, ir));
                colour(g, k, ggrid::IR, irOk ? kFitBlack : kFitRed);
                colour(g, k, ggrid::J, checkJ(lt, jt, "") == LabelAgreement::Agrees ? kFitBlack : kFitRed);
            }
        }
        for (int k = 1; k < R; ++k) {
            if (g.textIsNumber(k, ggrid::Obs)) {
                if (!g.textIsNumber(k, ggrid::Calc)) continue;
                double e = std::fabs(g.textValue(k, ggrid::Calc) - g.textValue(k, ggrid::Obs));
                // With an rms of 0.05, a residual of 0.12 is red, 0.07 blue and 0.03 black.
                FitColor col = e > 2 * rms ? kFitRed : e > rms ? kFitBlue : kFitBlack;
                colour(g, k, ggrid::Calc, col);
                colour(g, k, ggrid::Diff, col);
            } else {
                colour(g, k, ggrid::Obs, kFitBlue);
                colour(g, k, ggrid::Diff, kFitBlue);
                colour(g, k, ggrid::Calc, kFitBlack);
            }
        }
        crun.ncfterms = fset.ncfpar;
        if (crun.nPar + 2 < w.Grid1.rows()) w.Grid1.setNumber(crun.nPar + 2, pgrid::Error, rms, fmt(rms));
        g.touch();
        rep.completed = true;
        rep.nObsG = c;
        rep.rms = rms;
    } catch (const std::exception& e) {
        // Covers an exception thrown before the guard existed, such as the one for the adoption
        // ratio.
        w.gridEventsOn = -1;
        rep.failure = e.what();
        platform::msgBox(rep.failure, platform::Buttons::RetryCancel, platform::Icon::Exclamation,
                         "RUV Fit - Update g-factors Error!!");
    }
    return rep;
}

}  // namespace fitting
