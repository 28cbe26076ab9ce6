// fitwindow.cpp - the fitting window's procedures on its model.
#include "fitting/fitwindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/boxnumbers.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitset.h"
#include "fitting/fittableview.h"
#include "fitting/energyrefresh.h"
#include "fitting/glabels.h"
#include "fitting/levellookups.h"
#include "fitting/statewindowlink.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "supmodel/smcalc.h"
#include "states/runmode.h"

using platform::Answer;
using platform::Buttons;
using platform::Icon;

namespace fitting {

namespace {

// Values that an option command keeps between its uses (they outlive a load of the window).
struct Remembered {
    // Offered as the proposal when the Tag rounds below 1, so an emptied or zero setting still
    // brings back the last percentage used.
    Single lastNearlyMatchPercent = 0;
    Int16 lastMaxLevels = 0;
    Single lastAdoptionRatio = 0;
    Single lastRefRmsDev = 0;
    double lastScalingFactor = 0;
    double lastGfitWeight = 0;
};
// One instance serves the whole program and is created on first use. designState resets the
// controls of the window but does not touch these values.
Remembered& remembered() {
    static Remembered r;
    return r;
}

// The last digit of icalctype alone decides, so 5 and 15 are both free-ion runs. A free-ion run
// has no IR labels to show, fixes the crystal-field rows and counts J multiplets as its basis.
bool freeIonRun(const CalcRun& crun) { return crun.icalctype % 10 == 5; }
bool oddElectrons(const CalcRun& crun) { return phase(static_cast<Single>(crun.nelectrons)) < 0; }

std::string plain(double v) { return vb::CStr(v); }
// A Single widened to double carries its rounding error with it: 0.7 becomes 0.699999988. Casting
// back to float before the conversion keeps those extra digits out of the Tags and captions.
std::string plainSingle(double v) { return vb::CStr(static_cast<float>(v)); }
std::string intText(long v) { return std::to_string(v); }

// Default names of the other free-ion parameters by slot.
const char* const kOtherNames[16] = {"",   "ALPHA", "BETA", "GAMMA", "T2", "T3", "T4", "T6",
                                     "T7", "T8",    "M0",   "M2",    "M4", "P2", "P4", "P6"};

std::string name5(const std::string& s) { return fixedText(s, 5); }

// An input box's answer as a number read whole, by the rule of number fields (a cancel, an
// empty answer, a non-number or a number past the field's range: nullopt).
std::optional<double> numericEntry(const std::optional<std::string>& e) { return core::boxNumber(e); }

// The AutoMatch weightings of term SL labels, multiplet J labels and CF irreducible labels.
const core::NumberBox kAutoMatchWeightsBox{"Weighting in Automatch", "SL [J] [IR]"};

std::string trimmed(const std::string& s) { return vb::Trim(s); }

// The current cell is a fixed cell (header row, or a label column while it is fixed):
// nothing can be typed there.
bool fixedCell(const FitTable& t) { return t.row < t.fixedRows || t.col < t.fixedCols; }

// Typing works at the end of the text, with no caret position: code 8 removes the last character
// and any other code is appended as one byte. The key handlers deal with Enter and with fixed
// cells before they call this.
void appendChar(FitTable& t, int keyAscii) {
    const int r = t.row, c = t.col;
    std::string s = t.text(r, c);
    if (keyAscii == 8) {
        // One character off: a character outside ASCII is all the bytes of its UTF-8 form.
        while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
        // The loop above took the continuation bytes, and this takes the lead byte or a plain
        // ASCII character. For "é" (C3 A9) the loop drops A9 and this line drops C3. An empty cell
        // stays empty.
        if (!s.empty()) s.pop_back();
    } else {
        s.push_back(static_cast<char>(keyAscii));
    }
    // setText also drops the full double behind the cell. A cell that showed 12.35 for 12.3456 and
    // loses its last character counts from then on as 12.3, as the user sees it.
    t.setText(r, c, s);
}

}  // namespace

// ================================================================ tables

void initialgridBkq(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::string& systemText) {
    // Builds the parameter table and the matching arrays of the run together: row r of Grid1
    // belongs to parvalues(r), parerrors(r) and icomplexpar(r). Row 0 is the header, then come
    // nFIP free-ion rows, ncfterms crystal-field rows, as many correlation rows when CCF is used,
    // and two summary rows. The click, tip and CCF option procedures find their rows by the same
    // sums, so a change of this order has to be made there too.
    FitTable& g = w.Grid1;
    // 1. Levels to handle.
    if (crun.nstates() > 1) {
        // Walks the states one level at a time, stepping by the degeneracy of each. With doublets
        // throughout and maxdifflevels = 3, i goes 1, 3, 5, 7 and highestlevel becomes 6, the last
        // state of the third level. With maxdifflevels = 0 the loop does not run and highestlevel
        // becomes 0.
        long i = 1, count = 0;
        while (i <= crun.nstates() && count < fset.maxdifflevels) {
            // A state past the level records counts as a single one, and the step below is at
            // least 1, so a record with ndeg 0 cannot hold the loop in place.
            const Int16 d = i <= crun.levelrecords.ubound() ? crun.levelrecords(i).ndeg : 1;
            i += d > 1 ? d : 1;
            ++count;
        }
        fset.highestlevel = static_cast<Int16>(i - 1);
    }
    // 2-3.
    const bool useCcf = (crun.inputs.useSCCF | crun.inputs.useLCCF | crun.inputs.useOCCF) != 0;
    // For example, 20 free-ion parameters and 9 crystal-field terms give nPar = 29, or 38 with
    // CCF: rows 21 to 29 are then crystal field and rows 30 to 38 correlation.
    crun.nPar = static_cast<Int16>(crun.nFIP + (useCcf ? 2 : 1) * crun.ncfterms);
    const bool freeIon = freeIonRun(crun);
    // 4.
    crun.icomplexpar.redim(0, crun.nPar);
    // The arrays grow but keep their contents, because the errors already in parerrors are shown
    // further down and decide which rows stay free when a fit is continued.
    if (crun.parvalues.ubound() < crun.nPar + 8) crun.parvalues.redimPreserve(std::max<long>(crun.nPar + 8, 100));
    if (crun.parerrors.ubound() < crun.nPar) crun.parerrors.redimPreserve(std::max<long>(crun.nPar, 100));
    // A change of size keeps the cells that stay inside the table. Going through zero rows is what
    // removes the old texts, values, colours and marks before the new rows are made.
    g.setSize(0, pgrid::Cols);
    // The three rows beyond the parameters are the header and the two summary rows at nPar + 1 and
    // nPar + 2.
    g.setSize(crun.nPar + 3, pgrid::Cols);
    g.fixedRows = 1;
    g.fixedCols = 1;
    // 5. Header.
    const char* heads[] = {"Parameter", "Opt.", "Initial", "Previous", "Final_fit", "Error"};
    for (int c = 0; c < pgrid::Cols; ++c) g.setText(0, c, heads[c]);
    for (int c = 1; c < pgrid::Cols; ++c) g.setColAlign(c, FitAlign::Right);
    // 6. Electrostatic parameters as Slater F^k.
    auto fip = [&crun](int i) { return i <= crun.freeIonParams.ubound() ? crun.freeIonParams(i) : 0.0; };
    // The last digit of islatertype tells in which form the electrostatic parameters were given: 2
    // as F^k already, 1 as F_k, 0 as the Racah parameters E^1, E^2, E^3. All end as F^k in
    // parvalues 2 to 4, while parvalues(1) is copied unchanged.
    switch (crun.islatertype % 10) {
        case 2:
            for (int i = 1; i <= 4; ++i) crun.parvalues(i) = fip(i);
            break;
        case 1:
            // The factors are the usual denominators of F_k for f electrons. An F_2 of 300 becomes
            // F^2 = 225 * 300 = 67500.
            crun.parvalues(1) = fip(1);
            crun.parvalues(2) = 225.0 * fip(2);
            crun.parvalues(3) = 1089.0 * fip(3);
            crun.parvalues(4) = 184041.0 / 25.0 * fip(4);
            break;
        case 0: {
            // The three E^k mix in each F^k, so they are read together first. With E^1 = 42 and
            // the other two 0 the results are F^2 = 225, F^4 = 594 and F^6 = 669.24.
            const double e1 = fip(2), e2 = fip(3), e3 = fip(4);
            crun.parvalues(1) = fip(1);
            crun.parvalues(2) = (e1 + 143.0 * e2 + 11.0 * e3) * 225.0 / 42.0;
            crun.parvalues(3) = (e1 - 130.0 * e2 + 4.0 * e3) * 1089.0 / 77.0;
            crun.parvalues(4) = (e1 + 35.0 * e2 - 7.0 * e3) * 184041.0 / 25.0 / 462.0;
            break;
        }
        default:
            // After this message the procedure goes on, and parvalues 1 to 4 keep what they held
            // before.
            platform::msgBox("Wrong selection !!", Buttons::OK, Icon::Exclamation,
                             "Wrong choice of Slater parameter type");
    }
    const char* major[] = {"Eav", "Slater F^2", "Slater F^4", "Slater F^6", "Spin-orbit "};
    // Bounded by nmajorFIP as well, so that a run with fewer major parameters does not get these
    // names in the rows of its other free-ion parameters.
    for (int r = 1; r <= 5 && r <= crun.nmajorFIP; ++r) g.setText(r, 0, major[r - 1]);
    if (crun.iT2prime == 1) {
        g.setText(2, 0, "Slater F^2'");
        g.setText(3, 0, "Slater F^4'");
        g.setText(4, 0, "Slater F^6'");
    }
    crun.parvalues(5) = fip(5);
    // 7. Other free-ion parameters, one row per slot (the rows keep their slots in any file).
    for (int d = 1; d <= crun.nFIP - crun.nmajorFIP && d <= kOtherFreeIonParams; ++d) {
        std::string nm = d <= crun.otherfipnames.ubound() ? crun.otherfipnames(d) : std::string();
        // A blank name falls back to the default of its slot. Slot 4 is T2, which is named T2'
        // when iT2prime is 1, in step with the primed Slater names above.
        if (trimmed(nm).empty()) nm = (d == 4 && crun.iT2prime == 1) ? "T2'" : kOtherNames[d];
        g.setText(crun.nmajorFIP + d, 0, name5(nm));
        // Writes a value for each slot in use, with 0 when the run holds none, so nothing of an
        // earlier parameter set remains in parvalues. A 0 also fixes the row later on.
        crun.parvalues(crun.nmajorFIP + d) = d <= crun.otherfip.ubound() ? crun.otherfip(d) : 0.0;
    }
    // 8. The window's copy of the term list.
    fset.ncfpar = crun.ncfterms;
    // The fit set works on its own copy of the terms, so this has to be repeated whenever the
    // terms of the run change.
    for (int i = 1; i <= crun.ncfterms; ++i) fset.cftermsfit(i) = crun.CFterms(i);
    // 9. Crystal-field names.
    const bool complexNames = (crun.icalctype % 2 == 1) && crun.ncfterms > 0 && crun.CFterms(crun.ncfterms).ipar != 0;
    for (int i = 1; i <= crun.ncfterms; ++i) {
        const ruvRecord& t = crun.CFterms(i);
        const int r = crun.nFIP + i;
        std::string nm;
        // The first term gets the plain name whatever its q is. The later branches separate
        // imaginary terms (ImB), real terms of a run that also has imaginary ones (ReB), and terms
        // of a run without them (B). With k = 4 and q = 2 the names are ImB42, ReB42 and B42.
        if (t.q == 0 || i == 1) {
            nm = "B" + intText(t.k) + intText(t.q);
            if (crun.icubiccf != 0 && t.k > 2) nm += "cubic";
        } else if (t.iimag != 0) {
            nm = "ImB" + intText(t.k) + intText(std::abs(t.q));
            // Marks the row as an imaginary parameter. The naming steps write just the ones of
            // this array and leave the other rows alone.
            crun.icomplexpar(r) = 1;
        } else if (complexNames) {
            nm = "ReB" + intText(t.k) + intText(t.q);
        } else {
            nm = "B" + intText(t.k) + intText(t.q);
        }
        g.setText(r, 0, nm);
        if (freeIon) g.setText(r, pgrid::Opt, "0");
    }
    // 10.
    crun.ncfmatterms = crun.ncfterms;
    crun.inputs.useCCF = useCcf ? -1 : 0;
    // 11. Correlation-crystal-field names.
    std::string plainStem, reStem, imStem;
    // These tests follow one another without else, so a later match replaces the stems of an
    // earlier one: iccftype 3 or 4 wins over the SCCF and LCCF switches.
    if (crun.inputs.useSCCF) { plainStem = "SCCF C"; reStem = "SCCF ReC"; imStem = "SCCF ImC"; }
    if (crun.inputs.useLCCF) { plainStem = "LCCF D"; reStem = "LCCF ReD"; imStem = "LCCF ImD"; }
    if (crun.iccftype == 3) { plainStem = "OCCFA G"; reStem = "OCCFA ReG"; imStem = "OCCFA ImG"; }
    if (crun.iccftype == 4) { plainStem = "OCCFB G"; reStem = "OCCFB ReG"; imStem = "OCCFB ImG"; }
    // Without complex names the real terms lose their "Re" here as well, so the crystal-field and
    // correlation rows of a term are named in the same style.
    if (!complexNames) reStem = vb::Replace(reStem, "Re", "");
    if (useCcf) {
        for (int i = 1; i <= crun.ncfterms; ++i) {
            const ruvRecord& t = crun.CFterms(i);
            const int r = crun.nFIP + crun.ncfterms + i;
            // A term with q = 0 starts free and the others start linked (-1), the same choice that
            // mnuoptionsCCFinternal_Click makes later.
            if (t.q == 0) {
                g.setText(r, 0, plainStem + intText(t.k) + intText(t.q));
                g.setText(r, pgrid::Opt, "1");
            } else if (t.q > 0 && t.iimag == 0) {
                g.setText(r, 0, reStem + intText(t.k) + intText(t.q));
                g.setText(r, pgrid::Opt, "-1");
            } else {
                g.setText(r, 0, imStem + intText(t.k) + intText(std::abs(t.q)));
                g.setText(r, pgrid::Opt, "-1");
                crun.icomplexpar(r) = 1;
            }
            // Comes after the options above so that it overrides them: in a free-ion run the
            // correlation rows are all fixed.
            if (freeIon) g.setText(r, pgrid::Opt, "0");
        }
    }
    // 12. Default options; M2, M4, P4, P6 linked.
    for (int r = 1; r <= crun.nFIP + crun.ncfterms; ++r)
        if (g.text(r, pgrid::Opt) != "0") g.setText(r, pgrid::Opt, "1");
    // The loop above ends at the crystal-field rows, so the correlation rows keep the 1 or -1 they
    // got with their names. The slots 11, 12, 14 and 15 are M2, M4, P4 and P6, and they are linked
    // only when rows exist for all fifteen slots.
    if (crun.nFIP >= crun.nmajorFIP + 15)
        for (int d : {11, 12, 14, 15}) g.setText(crun.nmajorFIP + d, pgrid::Opt, "-1");
    // 13. Free-ion values.
    auto putValue = [&](int r, double v, const char* pattern) {
        // Initial, Previous and Final start out equal. The pattern rounds just the text, and
        // setNumber keeps the full double beside it, so 0.12345 shown with three decimals still
        // counts as 0.12345.
        const std::string t = formatField(v, pattern, 0);
        for (int c = pgrid::Initial; c <= pgrid::Final; ++c) g.setNumber(r, c, v, t);
    };
    auto putError = [&](int r) {
        // A zero or absent error leaves the cell empty rather than showing 0. The step for a
        // continued fit relies on this, since it takes an empty Error cell as a parameter that was
        // not fitted.
        const double e = r <= crun.parerrors.ubound() ? crun.parerrors(r) : 0.0;
        if (e != 0) g.setNumber(r, pgrid::Error, e, plain(e));
    };
    for (int p = 1; p <= crun.nFIP; ++p) {
        putValue(p, crun.parvalues(p), "#0.000");
        putError(p);
    }
    // 14. Crystal-field values.
    for (int i = 1; i <= crun.ncfterms; ++i) {
        const ruvRecord& t = crun.CFterms(i);
        const int r = crun.nFIP + i;
        double v = t.re;
        // An imaginary term keeps its value in im and any other in re. A term with q = 0 is read
        // from re even if iimag is set.
        if (t.q != 0 && t.iimag != 0) v = t.im;
        putValue(r, v, "#0.0000");
        putError(r);
        crun.parvalues(r) = v;
    }
    // 15. Correlation values.
    if (useCcf) {
        for (int i = 1; i <= crun.ncfterms; ++i) {
            const ruvRecord& t = crun.CFterms(i);
            const int r = crun.nFIP + crun.ncfterms + i;
            double v = (t.q != 0 && t.iimag != 0) ? t.ccfim : t.ccfre;
            putValue(r, v, "#0.0000");
            putError(r);
            crun.parvalues(r) = v;
            // A correlation value of 0 is replaced by a start value: the crystal-field value of
            // the same term times the ratio for its k. With a crystal-field value of 500 and a
            // ratio of 0.02 the row starts at 10, and a crystal-field error of 15 gives an error
            // of 0.3.
            if (crun.parvalues(r) == 0) {
                // A k outside the bounds of ccfvalues gives a ratio of 0. The row then stays at 0
                // and is fixed in the next step.
                const double ck = t.k <= crun.ccfvalues.ubound() && t.k >= crun.ccfvalues.lbound() ? crun.ccfvalues(t.k) : 0.0;
                v = ((t.q != 0 && t.iimag != 0) ? t.im : t.re) * ck;
                putValue(r, v, "#0.0000");
                crun.parvalues(r) = v;
                const double pe = crun.parerrors(crun.nFIP + i);
                if (pe != 0) g.setNumber(r, pgrid::Error, pe * ck, formatField(pe * ck, "#0.##", 0));
            }
        }
    }
    // 16. Zero values are fixed (Eav exempt).
    for (int r = 2; r <= crun.nPar; ++r) {
        // Starts at row 2, which leaves Eav free even at 0. This has to follow the default
        // options, because it also turns the -1 of a linked M2, M4, P4 or P6 into 0 when its value
        // is 0.
        const auto v = g.number(r, pgrid::Initial);
        if (v && *v == 0) g.setText(r, pgrid::Opt, "0");
    }
    // 17. Continuing a previous fit: only the rows with errors stay free.
    if (g.text(1, pgrid::Error).size() > 1) {
        // Reached when the Error cell of Eav holds more than one character, which is taken as the
        // trace of an earlier fit. Free rows without an error become fixed, while linked rows (-1)
        // and Eav itself are left as they are.
        for (int r = 2; r <= crun.nPar; ++r)
            if (g.text(r, pgrid::Error).empty() && g.text(r, pgrid::Opt) == "1") g.setText(r, pgrid::Opt, "0");
    }
    // 18-20.
    w.label1 = "Fit for " + systemText;
    g.gridColor = kFitWhite;
    // Grid1_EnterCell finds these two rows again as L + 1 and L + 2 for its tips. Their "--"
    // options are not numbers, so they cannot be taken for a free or a fixed parameter.
    const int s1 = crun.nPar + 1, s2 = crun.nPar + 2;
    g.setText(s1, 0, "N \\ Np");
    g.setText(s2, 0, "RMS Dev.|S.E.");
    for (int c = 1; c < pgrid::Cols; ++c) {
        g.setBold(s1, c, true);
        g.setBold(s2, c, true);
    }
    g.gridColor = fitRGB(238, 238, 0);
    g.setText(s1, pgrid::Opt, "--");
    g.setText(s2, pgrid::Opt, "--");
}

void initialgrid2energies(CalcRun& crun, CFfitModel& w) {
    // Sets up the header, the alignments and the number of columns, and leaves the energy rows
    // alone, so it can run over a table that already holds observed levels.
    FitTable& g = w.Grid2;
    if (g.cols() != egrid::Cols) g.setCols(egrid::Cols);
    if (g.rows() < 1) g.setRows(1);
    for (int c : {5, 2, 3, 6, 7, 8}) g.setColAlign(c, FitAlign::Centre);
    g.setColAlign(9, FitAlign::Right);
    g.setColAlign(10, FitAlign::Left);
    const char* heads[] = {"State Label", "Obs.Energy", "Error", "State#", "Calc.Energy ", "Label",
                           oddElectrons(crun) ? "2J" : "J", "IR", "Deg", "E_Diff.", "Fit_Err"};
    for (int c = 0; c < egrid::Cols; ++c) g.setText(0, c, heads[c]);
    // A width of 1 twip hides the column and keeps the column numbers of egrid valid.
    if (freeIonRun(crun)) g.setColWidth(egrid::IR, 1);
}

void initialgridg_factors(CalcRun& crun, CFfitModel& w) {
    // Works as initialgrid2energies does, for the g-factor table: rows that are already there are
    // kept.
    FitTable& g = w.gridg;
    if (g.cols() != ggrid::Cols) g.setCols(ggrid::Cols);
    if (g.rows() < 1) g.setRows(1);
    g.setColAlign(9, FitAlign::Right);
    for (int c : {2, 3, 5, 6, 7, 8}) g.setColAlign(c, FitAlign::Centre);
    const char* heads[] = {"g-factor Label", "Obs.g", "Error", "State#", "Calc.g ", "Label",
                           oddElectrons(crun) ? "2J" : "J", "IR", "Deg", "g_Diff."};
    for (int c = 0; c < ggrid::Cols; ++c) g.setText(0, c, heads[c]);
    if (freeIonRun(crun)) g.setColWidth(ggrid::IR, 1);
}

void setGrid1ColumnWidths(FitTable& g, long width) {
    const long W = width;
    // These are divisors, not weights: a width of 6000 gives 1500, 400, 1000, 1000, 1000 and 750
    // twips. A larger number makes a narrower column.
    const long shares[] = {4, 15, 6, 6, 6, 8};
    g.widthTwips = static_cast<int>(W);
    for (int c = 0; c < pgrid::Cols && c < g.cols(); ++c) g.setColWidth(c, static_cast<int>(W / shares[c]));
}

void setGrid2ColumnWidths(FitTable& g, long width) {
    // Here the numbers are weights in 525ths of the width: 5250 twips give 900 for the label and
    // 680 for the observed energy. They add up to 502, so part of the width stays unused.
    const int k[] = {90, 68, 32, 32, 72, 36, 22, 30, 28, 46, 46};
    g.widthTwips = static_cast<int>(width);
    // The columns have to exist before their widths are set, since a write outside the table is
    // ignored.
    if (g.cols() != egrid::Cols) g.setCols(egrid::Cols);
    for (int c = 0; c < egrid::Cols; ++c) g.setColWidth(c, static_cast<int>(width * k[c] / 525));
}

void setGridgColumnWidths(FitTable& g, long width) {
    // Weights in 525ths, as in the energy table. They add up to 501.
    const int k[] = {140, 50, 45, 32, 60, 36, 22, 32, 28, 56};
    g.widthTwips = static_cast<int>(width);
    if (g.cols() != ggrid::Cols) g.setCols(ggrid::Cols);
    for (int c = 0; c < ggrid::Cols; ++c) g.setColWidth(c, static_cast<int>(width * k[c] / 525));
}

// Must stay equal to the last weight in setGrid2ColumnWidths, as it gives a hidden Fit_Err column
// the width the layout would give it.
int fitErrColumnWidth(long gridWidth) { return static_cast<int>(gridWidth * 46 / 525); }

// Estimates whether the run is small enough to recalculate everything after each fit. Free-ion
// runs and shells with l up to 2 always qualify; otherwise the cube of the number of states
// decides, eased by the square of the symmetry fold.
bool automaticUpdateRule(bool freeIon, int fold, int n, double l) {
    if (freeIon) return true;
    const double f = fold < 1 ? 1.0 : fold;
    // With n = 364 and fold 1, x = 4 * 0.91^3 = 3.01 and the update is off for l = 3. With fold 2,
    // x = 0.75 and it is on. A fold below 1 is taken as 1, which also keeps the division defined.
    const double x = (2.0 / f) * (2.0 / f) * std::pow(n / 400.0, 3);
    return x < 1.0 || l <= 2;
}

// ================================================================ load

void designState(CFfitModel& w) {
    // Each control is rebuilt from nothing, so its Tag, colour and enabled state are reset along
    // with the caption. The numbers in the captions are text only: the Tags stay empty until
    // loadDefaults or an option command writes them.
    auto set = [](FitControl& c, const char* caption, bool checked = false, const char* tip = "") {
        c = FitControl{};
        c.caption = caption;
        c.checked = checked;
        c.toolTip = tip;
    };
    // Assigning a table writes into the rows it shows. When Grid2 or gridg shows the rows of a fit
    // set, these lines empty the rows of that fit set too.
    w.Grid1 = FitTable(1, pgrid::Cols);
    w.Grid2 = FitTable(1, egrid::Cols);
    w.gridg = FitTable(1, ggrid::Cols);
    w.gridg.visible = false;
    w.tag.clear();
    w.caption = "Fitting window of Tessalin";
    w.label1 = "Free-ion and CF Parameters:";
    w.label2 = "Energy levels";
    w.Checkshowsmpar = 0;
    set(w.CmdUfit, "U&ltimate Fit", false, "Use it with care! Risk of non-convergence!");
    set(w.Cmdloadenergies, "Load ", false, "Load Observed Energies and their Labels");
    set(w.exitButton, "&Close");
    set(w.cmdRun, "Ru&n", false, "Run the fit or calculation once");
    set(w.newentry, "Ne&w Energies", false,
        "Remove current energies and replace their labels by the calculated ones.");
    set(w.updateenergies, "Update Energies", false, "Update energies matching and calculate deviation");
    set(w.cmdupdatesv, "Update SV", false, "Update Statevectors");
    set(w.Cmdauto, "AutoMatch", false,
        "Match the calculated levesl with observed energies and labels given in the leftmost column");
    set(w.cmdadopt, "Adopt", false, "Adopt the output states as energy level labels");
    set(w.optionsnearlymatchpercent, "&Percent for nearly match: 75%");
    set(w.optionsmaxnolevels, "&Max. number of levels: 150");
    set(w.optionsadoptionratio, "&State adoption ratio: 0.7");
    set(w.optionsrefrmsdev, "&Reference RMS dev.: 20");
    set(w.optionsignoredeg, "&Ignore degeneracy");
    set(w.optionsbrokenseq, "&Broken sequence of observed data");
    set(w.mnuadjzeeman, "&Adjacent levels for Zeeman splitting");
    set(w.mnusflowlyingstates, "&Low-lying states", true);
    set(w.mnusfallstates, "&All states");
    set(w.mnuoptionsaccuracy, "Acc&uracy for property calculation");
    set(w.mnuoptionsfiterrors, "&Compute fit errors");
    set(w.mnustoreaddproperties, "S&tore additional properties");
    set(w.mnucheckLSlabels, "&Term SL labels", true);
    set(w.mnucheckJlabels, "&Multiplet J labels", true);
    set(w.mnucheckir, "&CF irreducible reps", true);
    set(w.mnucheckstatelabelsSettings, "&User-defined settings");
    set(w.mnuoptionshowgfit, "Set &g-factors for fitting");
    set(w.mnuoptionsweightgfit, "Automatic &weighting for g-fit", true);
    // The weight can be set only while the g-factors take part in the fit, and they start switched
    // off, as the hidden gridg above shows.
    w.mnuoptionsweightgfit.enabled = false;
    set(w.mnuoptionsautoupdate, "Automatic &update");
    set(w.mnuoptionsfitreportvalues, "Report parameter &values");
    set(w.mnuoptionsfitreporterr, "Report parameter &errors");
    set(w.mnuoptionsreportcorr, "Report correlation coeffs between parameters");
    set(w.mnuoptionsautomatch, "&AutoMatch of state labels", true);
    set(w.mnuoptionshowSMpar, "Set &Superposition Model parameters");
    set(w.mnuoptionsCCFlinkCF, "&Link CCF parameters with CF parameters");
    set(w.mnuoptionsmaxiteration, "&Max. number of iteration");
    set(w.mnuoptionsconvergencelimit, "&Convergence limit");
    set(w.mnuoptionsSDMP, "&Scaling factor for change of parameters");
    set(w.mnuoptionsdiscrepancieserror, "&Discrepancies between calc. and observed energies", true);
    set(w.mnuoptionsexpterror, "&Experimental errors in observed energies");
    set(w.mnuoptionsfitdiff, "&Fit weighting based on Ecalc-Eobs");
    set(w.mnuIRmuliken, "Muliken notation", true);
    set(w.mnuIRkoster, "Koster et al 1963 notation");
    set(w.mnuIRuser, "User's notation");
    set(w.mnuIRcqn, "Crystal quantum number");
    set(w.mnuL2method, "&Least-Squares Method");
    set(w.mnugrid2label, "Edit Energy Label");
    set(w.mnueditparlabels, "Edit Pa&rameter Labels");
    set(w.mnucalculategfactors, "Calculate &g-factors");
    set(w.mnusetFitEav, "Fit for Eav only");
}

void loadDefaults(FitSet& fset, CalcRun& crun, CFfitModel& w, const FitLoadContext& ctx) {
    // Relies on the check marks and captions of designState and overwrites the Tags with working
    // defaults. The order matters: weights before the tables, the limit on levels before
    // initialgridBkq, and the update rule after the tables, because its branches replace the
    // highest level found there.
    const bool freeIon = freeIonRun(crun);
    // 1-2.
    w.cmdadopt.tag = "0";
    w.fitWindowLoaded = -1;
    if (freeIon) {
        // Free-ion levels have no crystal-field labels, so both the check mark and the weight of
        // the IR labels are cleared. The mark has to change before checkIR is taken from it below.
        w.mnucheckir.checked = false;
        w.mnuoptionsautomatch.checked = true;
        w.optionsrefrmsdev.tag = "100";
        fset.weightIR = 0;
        fset.weightJ = 100;
        fset.weightSL = 50;
    } else {
        w.optionsrefrmsdev.tag = "20";
        fset.weightIR = 150;
        fset.weightJ = 100;
        fset.weightSL = 30;
    }
    // 3.
    w.gridEventsOn = 0;
    // 5.
    fset.checkIR = w.mnucheckir.checked ? -1 : 0;
    // The switches of the fit set use -1 for on and 0 for off, and the menu holds the same state
    // as a bool. Each command that toggles one writes both.
    fset.checkJ = w.mnucheckJlabels.checked ? -1 : 0;
    fset.checkSL = w.mnucheckLSlabels.checked ? -1 : 0;
    // Needs the weights and the check switches to be final, since the matching weights are
    // computed here from the two.
    updateEffectiveWeights(fset);
    // 6.
    w.mnuoptionsmaxiteration.tag = "20";
    w.mnuoptionsmaxiteration.caption = "Max. Number of Iteration: 20";
    w.mnuoptionsconvergencelimit.tag = "0.001";
    w.mnuoptionsconvergencelimit.caption = "Convergence limit: 0.001";
    w.mnuoptionsSDMP.tag = "0.7";
    w.mnuoptionsSDMP.caption = "Factor for change of parameters: 0.7";
    // 7.
    w.optionsnearlymatchpercent.tag = "75";
    // An empty Tag, as designState leaves it, reads as 0. initialgridBkq then finds highestlevel =
    // 0, and the branch without automatic update further down turns that into a Tag of 150.
    fset.maxdifflevels = static_cast<Int16>(vb::Val(w.optionsmaxnolevels.tag));
    // 8.
    w.optionsadoptionratio.tag = "0.7";
    fset.gfitweight = 1;
    fset.gfitflag = 0;
    fset.errormethod = 1;
    crun.inputs.propaccuracy = 1e-5;
    w.textPrintEnabled = 1;
    // 10.
    if (crun.fitStep >= 0) runmode::toFitMatrix(crun);
    // 11. Tables (the widths come from the window's layout); the window's fits start under
    // the scaled step.
    runmode::startFit(crun, FitKind::Scaled);
    // Fills parvalues and the parameter rows from the run and sets highestlevel from
    // maxdifflevels, so both have to be ready by now.
    initialgridBkq(fset, crun, w, ctx.systemText);
    initialgrid2energies(crun, w);
    initialgridg_factors(crun, w);
    // 12.
    if (freeIon) crun.nbasis = crun.nJmultiplets;
    crun.nstatesused = crun.nstates();
    // 13. Automatic update.
    if (!freeIon && crun.foldSym < 1) crun.foldSym = 1;
    // The mark decides between two sets of defaults: a small run handles all states and stores the
    // additional properties, a large one limits the levels and leaves the costly parts to the
    // user.
    w.mnuoptionsautoupdate.checked = automaticUpdateRule(freeIon, crun.foldSym, crun.nstates(), crun.shellL);
    // 14.
    if (w.mnuoptionsautoupdate.checked) {
        // Replaces the highest level that initialgridBkq worked out from maxdifflevels, so that a
        // small run covers all its states.
        fset.highestlevel = crun.nstates();
        w.optionsmaxnolevels.tag = intText(crun.nstates());
        w.mnustoreaddproperties.checked = true;
        w.mnuoptionsfitreportvalues.checked = true;
    } else {
        w.optionsmaxnolevels.tag = fset.highestlevel == 0 ? "150" : intText(fset.highestlevel);
        w.mnustoreaddproperties.checked = false;
        w.mnuoptionsfitreportvalues.checked = false;
        // The click procedure toggles the mark, so it is set first in order to end unticked.
        // Calling it, rather than clearing the mark, also narrows the Fit_Err column to 1 twip.
        w.mnuoptionsfiterrors.checked = true;
        mnuoptionsfiterrors_Click(w);
        linePRINT("To save computing time, some automatic calculations are disabled or restricted.  Hence, you need to ");
        linePRINT("(1) manually update the g-factor values (select [Functions]->[Calculate g-factors] in the menu), if necessary.");
        linePRINT("(2) modify the default value of 150 for the maximum number of different levels to process ([Options]->[Energy level settings] in the menu).");
        linePRINT("(3) check the [Compute Fit Errors] option in the menu [Options]->[Energy level settings] for automatic calculation of fit errors after each fit or do it manually from the menu [Functions]->[Calculate Fit Errors].");
        // Appended to the tip from designState, which starts the text afresh. Without that reset a
        // second load would add the reminder twice.
        w.cmdRun.toolTip += "\r\n Remember to click [Update SV] button to update statevectors after Run!";
        statusPRINT("Read Log Book message and Remember to click [Update SV] button to update statevectors after Run!");
    }
    // The load copies the item's final check mark.
    crun.inputs.storeaddprops = w.mnustoreaddproperties.checked ? -1 : 0;
    // 18. Notation marks.
    w.mnuIRkoster.checked = ctx.irKoster;
    // The notation comes from the caller and replaces the Muliken mark that designState ticks by
    // default.
    w.mnuIRmuliken.checked = ctx.irMuliken;
    w.mnuIRuser.checked = ctx.irUser;
    w.mnuIRcqn.checked = ctx.irCqn;
}

// ================================================================ options

void mnuenergylevelsettings_Open(FitSet& fset, CFfitModel& w) {
    // Rebuilds the caption each time the submenu opens, because a refresh may have moved
    // highestlevel since the limit was typed. A 0 in either number is shown as All.
    const double tag = vb::Val(w.optionsmaxnolevels.tag);
    w.optionsmaxnolevels.caption = "No. of Different Levels|Highest Level: " +
                                   (tag == 0 ? std::string("All") : w.optionsmaxnolevels.tag) + " | " +
                                   (fset.highestlevel == 0 ? std::string("All") : intText(fset.highestlevel));
}

void optionsnearlymatchpercent_Click(CFfitModel& w) {
    Remembered& m = remembered();
    // A Tag that rounds to 1 or more is proposed; otherwise the last percentage remembered is. The
    // entry itself may have decimals.
    const Int16 t = vb::CInt(vb::Val(w.optionsnearlymatchpercent.tag));
    if (t >= 1) m.lastNearlyMatchPercent = t;
    const auto e = platform::inputBox(
        "Give percentage threshold for using nearly match method in AutoMatch of state labels:",
        "Percentage threshold for using nearly match method", plainSingle(m.lastNearlyMatchPercent));
    const auto v = numericEntry(e);
    if (!v) return;  // a cancel or a non-number leaves the setting as it was
    Single x = static_cast<Single>(*v);
    // Written as a negated test so that a NaN, which fails every comparison, becomes 0 as a
    // negative number does. The result lies between 0 and 100.
    if (!(x >= 0)) x = 0;
    if (x > 100) x = 100;
    m.lastNearlyMatchPercent = x;
    w.optionsnearlymatchpercent.tag = plainSingle(x);
    w.optionsnearlymatchpercent.caption = "Percent for AutoMatch: " + plainSingle(x) + "%";
}

void optionsmaxnolevels_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // The number the menu shows (its Tag), which the window's set-up may have given after it
    // took `maxdifflevels` from the Tag it found.
    const std::string shown = vb::Trim(w.optionsmaxnolevels.tag);
    // The bound on the size keeps the conversion to a 16-bit integer in range. A Tag that is no
    // number, or is too large, gives way to the limit held by the fit set.
    const std::string proposed = vb::IsNumeric(shown) && std::fabs(vb::Val(shown)) < 32768
                                     ? intText(vb::CInt(vb::Val(shown)))
                                     : intText(fset.maxdifflevels);
    const auto e = platform::inputBox("Give max. number of different energy levels to consider (0 for all levels):",
                                      "Number of Different Levels", proposed);
    if (!e) return;  // Cancel keeps the value
    const auto v = numericEntry(e);
    if (!v) {
        platform::msgBox("Invalid max. number of levels ->" + e.value_or(""), Buttons::OK, Icon::Critical,
                         "Invalid input");
        return;
    }
    Int16 n = vb::CInt(*v);
    remembered().lastMaxLevels = n;
    // The table has one header row, so rows() - 1 is the number of levels in it. With 40 levels an
    // entry of 30 asks first, and an entry of 40 or of 0 does not.
    if (n > 0 && n < w.Grid2.rows() - 1) {
        const Answer a = platform::msgBox(
            "For your given max. number of levels, some current levels at the bottom will NOT be considered in the "
            "analysis!\nAre you OK?",
            Buttons::YesNo, Icon::None, "Remove some levels");
        if (a != Answer::Yes) return;
    }
    // 0 or less stands for all levels and is stored as the number of states. A run without states
    // keeps 0, which the caption shows as All.
    if (n <= 0) n = crun.nstates();
    w.optionsmaxnolevels.tag = intText(n);
    fset.maxdifflevels = n;
    // Runs after the Tag and maxdifflevels hold the new limit and before the caption is put
    // together, as the caption shows highestlevel beside it.
    checkMaxLevelOfWindow(fset, crun, w, 0);
    w.optionsmaxnolevels.caption = "No. of Different Levels|Highest Level: " +
                                   (n == 0 ? std::string("All") : intText(n)) + " | " +
                                   (fset.highestlevel == 0 ? std::string("All") : intText(fset.highestlevel));
}

void optionsadoptionratio_Click(CFfitModel& w) {
    const auto e = platform::inputBox(
        "Give Ratio for adoption of minor states (0.5-0.6 for 3-4 states, 0.6-0.7 for 2-3 states, >0.7 for 1-2 "
        "states:",
        "State Adoption Ratio", "0.7");
    const auto v = numericEntry(e);
    if (!v) return;
    Single x = static_cast<Single>(*v);
    // Holds the ratio between 0 and 1; the negated test takes a NaN as 0 too.
    if (!(x >= 0)) x = 0;
    if (x > 1) x = 1;
    remembered().lastAdoptionRatio = x;
    w.optionsadoptionratio.tag = plainSingle(x);
    w.optionsadoptionratio.caption = "State Adoption Ratio: " + plainSingle(x);
}

void optionsrefrmsdev_Click(CFfitModel& w) {
    const auto e = platform::inputBox("Give reference RMS Dev. for AutoMatch of state labels:",
                                      "Reference RMS Dev. for AutoMatch ", w.optionsrefrmsdev.tag);
    const auto v = numericEntry(e);
    if (!v) return;
    Single x = static_cast<Single>(*v);
    if (!(x > 0)) x = 1;  // the deviation divides the matching cost: 0 is taken as 1 too
    remembered().lastRefRmsDev = x;
    w.optionsrefrmsdev.tag = plainSingle(x);
    w.optionsrefrmsdev.caption = "Reference RMS Dev. for AutoMatch: " + plainSingle(x);
}

void optionsignoredeg_Click(CFfitModel& w) { w.optionsignoredeg.checked = !w.optionsignoredeg.checked; }
void optionsbrokenseq_Click(CFfitModel& w) { w.optionsbrokenseq.checked = !w.optionsbrokenseq.checked; }
// These three are copied one way into the state window's items of the same names.
void mnuadjzeeman_Click(CFfitModel& w) {
    w.mnuadjzeeman.checked = !w.mnuadjzeeman.checked;
    mirrorAdjacentZeeman(w.mnuadjzeeman.checked);
}
// The low-lying and all-states marks are independent here: ticking one does not untick the other.
// Both are also passed to formatengsigfig when a row of the energy or g-factor table is written on
// leaving a cell.
void mnusflowlyingstates_Click(CFfitModel& w) {
    w.mnusflowlyingstates.checked = !w.mnusflowlyingstates.checked;
    mirrorLowLyingStates(w.mnusflowlyingstates.checked);
}
void mnusfallstates_Click(CFfitModel& w) {
    w.mnusfallstates.checked = !w.mnusfallstates.checked;
    mirrorAllStates(w.mnusfallstates.checked);
}

void mnuoptionsaccuracy_Click(CalcRun& crun, CFfitModel& w) {
    const auto e = platform::inputBox(
        "Give accuracy limit for calculating physical properties like g-factors magnetic moments and "
        "susceptibility (or number of decimal places):",
        "Accuracy for property calculations", plain(crun.inputs.propaccuracy));
    // A cancel keeps the present accuracy. An entry above 1 counts as a number of decimal places:
    // 5 gives 1e-5, and 4.7 is cut to 4 and gives 1e-4. Zero or less gives 1e-6.
    double a = numericEntry(e).value_or(crun.inputs.propaccuracy);
    if (a <= 0) a = 1e-6;
    else if (a > 1) a = std::pow(10.0, -std::floor(a));
    const std::string t = vb::Format(a, "0.0E+0#");
    // The value is read back from the formatted text, so the run uses exactly what the menu shows:
    // 0.000123 is stored as 0.00012.
    crun.inputs.propaccuracy = vb::Val(t);
    w.mnuoptionsaccuracy.caption = "Accuracy for property calculations: " + t;
}

// Hiding is done through the width alone, so the fit errors stay in their cells. The shown width
// is taken from widthTwips, which setGrid2ColumnWidths has to have set before.
void mnuoptionsfiterrors_Click(CFfitModel& w) {
    w.mnuoptionsfiterrors.checked = !w.mnuoptionsfiterrors.checked;
    w.Grid2.setColWidth(egrid::FitErr, w.mnuoptionsfiterrors.checked ? fitErrColumnWidth(w.Grid2.widthTwips) : 1);
}

void mnustoreaddproperties_Click(CalcRun& crun, CFfitModel& w) {
    w.mnustoreaddproperties.checked = !w.mnustoreaddproperties.checked;
    mirrorStoreAddProperties(w.mnustoreaddproperties.checked);
    crun.inputs.storeaddprops = w.mnustoreaddproperties.checked ? -1 : 0;
}

void mnuoptionsconvergencelimit_Click(CFfitModel& w) {
    const double t = w.mnuoptionsconvergencelimit.tagValue();
    const double proposed = t > 0 ? t : 0;
    const auto e = platform::inputBox("Give the convergence limit for the change in RMS deviation:",
                                      "Convergence Limit for Ultimate Fit", plain(proposed));
    // A cancel or a non-number falls back to the value proposed, and a limit of 0 or less becomes
    // 0.0001. The Tag therefore holds a positive limit afterwards.
    double v = numericEntry(e).value_or(proposed);
    if (v <= 0) v = 0.0001;
    w.mnuoptionsconvergencelimit.tag = plain(v);
    w.mnuoptionsconvergencelimit.caption = "Convergence limit: " + plain(v);
}

void mnuoptionsmaxiteration_Click(CFfitModel& w) {
    const double t = w.mnuoptionsmaxiteration.tagValue();
    // Only the proposal is rounded to a whole number. A Tag that is empty or negative proposes 0,
    // which stands for no limit and appears as Infinity in the caption.
    const double proposed = t > 0 ? vb::CLng(t) : 0;
    const auto e = platform::inputBox("Give the max. number of iteration for the ultimate fit (0 for infinity): ",
                                      "Max. Number of Iteration for Ultimate Fit", plain(proposed));
    double v = numericEntry(e).value_or(proposed);
    if (v <= 0) v = 0;
    w.mnuoptionsmaxiteration.tag = plain(v);
    w.mnuoptionsmaxiteration.caption = "Max. Number of Iteration: " + (v == 0 ? std::string("Infinity") : plain(v));
}

void mnuoptionsSDMP_Click(CFfitModel& w) {
    Remembered& m = remembered();
    const auto e = platform::inputBox(
        "Give the value of factor (positive) for the change of parameters in each fitting:",
        "Fitting factor for the change of parameters ", w.mnuoptionsSDMP.tag);
    if (const auto v = numericEntry(e)) m.lastScalingFactor = *v;
    else return;  // a cancel leaves the factor as it was
    // A negative factor is replaced by 1, which leaves the change of the parameters unscaled.
    if (m.lastScalingFactor < 0) m.lastScalingFactor = 1;
    w.mnuoptionsSDMP.tag = plain(m.lastScalingFactor);
    w.mnuoptionsSDMP.caption = "Factor for change of parameters: " + plain(m.lastScalingFactor);
}

void mnugfactorsettings_Open(CFfitModel& w) { w.mnuoptionsweightgfit.enabled = w.mnuoptionshowgfit.checked; }

// Divides the height A between the two tables. The g-factor table gets half of it at most, and
// less when its rows need less; the energy table takes the rest, so the two heights always add up
// to A.
void gfactorSplit(CFfitModel& w, long A) {
    FitTable& g = w.gridg;
    g.visible = true;
    long h = A / 2;
    const long rowH = 240;
    // With A = 5000 and 4 rows, half is 2500 but the rows need just 960, so the height becomes 4.1
    // * 240 = 984 and the energy table keeps 4016. With 20 rows the half stands. The extra tenth
    // of a row leaves a small margin.
    if (h > rowH * g.rows()) h = std::lround((g.rows() + 0.1) * rowH);
    g.heightTwips = static_cast<int>(h);
    w.Grid2.heightTwips = static_cast<int>(A - h);
}

void mnuoptionshowgfit_Click(FitSet& fset, CFfitModel& w) {
    w.mnuoptionshowgfit.checked = !w.mnuoptionshowgfit.checked;
    fset.gfitflag = w.mnuoptionshowgfit.checked ? -1 : 0;
    if (w.mnuoptionshowgfit.checked) {
        // Splits the height recorded at load, not the present one, so that switching back and
        // forth does not shrink the energy table step by step. The other branch gives the full
        // height back.
        gfactorSplit(w, w.initGrid2Height);
        w.mnuoptionsweightgfit.enabled = true;
    } else {
        w.gridg.visible = false;
        w.Grid2.heightTwips = static_cast<int>(w.initGrid2Height);
        w.mnuoptionsweightgfit.enabled = false;
    }
}

void mnuoptionsweightgfit_Click(FitSet& fset, CFfitModel& w) {
    Remembered& m = remembered();
    const auto e = platform::inputBox(
        "Give weighting for  fit of g-factors (relative to energies). Put 0 for automatic setting of the weight.",
        "weighting for g-fit ", formatAligned(fset.gfitweight, "##0.00#"));
    const auto v = numericEntry(e);
    if (!v) return;  // a cancel leaves the weight as it was
    m.lastGfitWeight = *v < 0 ? 0 : *v;
    // 0 ticks the automatic weighting and leaves gfitweight at its last value. Any positive entry
    // sets the weight and removes the tick. A negative entry was turned into 0 above and so means
    // automatic too.
    if (m.lastGfitWeight == 0) {
        w.mnuoptionsweightgfit.checked = true;
        return;
    }
    fset.gfitweight = m.lastGfitWeight;
    w.mnuoptionsweightgfit.checked = false;
    w.mnuoptionsweightgfit.caption = "Weighting for g-fit: " + formatAligned(fset.gfitweight, "##0.00##");
}

// Complete means that rows 1 to 3 of grid3 are filled in columns 1 and 2, and that grid2 has at
// least one row below its header with columns 1 to 3 filled in each. Only blanks are looked for;
// whether a text is a number is not checked.
bool smSetupComplete(const supmodel::SmTables& t) {
    auto filled = [](const input::TextTable& g, int r, int c) {
        // A row or cell that does not exist counts as empty, so tables that are still short or
        // were never loaded give false and are not read past their end.
        return r < static_cast<int>(g.size()) && c < static_cast<int>(g[r].size()) && !vb::Trim(g[r][c]).empty();
    };
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 2; ++c)
            if (!filled(t.grid3, r, c)) return false;
    if (t.grid2.size() < 2) return false;
    for (int r = 1; r < static_cast<int>(t.grid2.size()); ++r)
        for (int c = 1; c <= 3; ++c)
            if (!filled(t.grid2, r, c)) return false;
    return true;
}

void mnuoptionshowSMpar_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    if (crun.icalctype % 10 == 5) {
        platform::msgBox("Superposition Model is not applicable to free-ion spectra!", Buttons::OK, Icon::Critical,
                         "Superposition Model Error");
        return;
    }
    w.mnuoptionshowSMpar.checked = !w.mnuoptionshowSMpar.checked;
    runmode::withSMParameters(crun, w.mnuoptionshowSMpar.checked);
    if (!w.mnuoptionshowSMpar.checked) {
        setCheckshowsmpar(fset, crun, w, 0);
        showSMpar(fset, crun, w, 0);
        return;
    }
    supmodel::SmTables sm;
    // The order of the tests matters: the service may be empty in headless use, and sm has
    // contents only after the service has filled it.
    if (w.smWindowTables && w.smWindowTables(sm) && smSetupComplete(sm)) {
        setCheckshowsmpar(fset, crun, w, 1);
        showSMpar(fset, crun, w, 1);
        return;
    }
    // Takes the tick back, so the menu does not show the parameters as set up, and then offers the
    // superposition-model window with its Return button tagged for the fit.
    w.mnuoptionshowSMpar.checked = false;
    setCheckshowsmpar(fset, crun, w, 0);
    platform::msgBox("Ligand positions or superposition model parameters have not been properly inititated.\r"
                     "Please do it now.",
                     Buttons::OK, Icon::Critical, "Initiatisation Error");
    if (w.showSMwindow) w.showSMwindow("Fit");
}

void mnuoptionsautoupdate_Click(CFfitModel& w) {
    std::string text;
    if (!w.mnuoptionsautoupdate.checked) {
        text = "You are going to turn on the Automatic Update function.  This will increase the computing time.\r"
               "Are you sure to turn it on?";
    } else {
        text = "You are going to turn off the Automatic Update function.  This will reduce the computing time but "
               "some automatic calculations are disabled or restricted.  Hence, you need to \r"
               "(1) manually update the g-factor values (select [Functions]->[Calculate g-factors] in the menu), if "
               "necessary.\r"
               "(2) modify the default value of 150 for the maximum number of different levels to process "
               "([Options]->[Energy level settings] in the menu).\r"
               "(3) check the [Compute Fit Errors] option in the menu [Options]->[Energy level settings] for "
               "automatic calculation of fit errors after each fit or do it manually from the menu "
               "[Functions]->[Calculate Fit Errors].\r"
               "Are you sure to turn it off?";
    }
    if (platform::msgBox(text, Buttons::YesNo, Icon::None, "Automatic Update option") == Answer::Yes)
        w.mnuoptionsautoupdate.checked = !w.mnuoptionsautoupdate.checked;
}

void mnuoptionsautomatch_Click(CFfitModel& w) { w.mnuoptionsautomatch.checked = !w.mnuoptionsautomatch.checked; }
void mnuoptionsfitreportvalues_Click(CFfitModel& w) {
    w.mnuoptionsfitreportvalues.checked = !w.mnuoptionsfitreportvalues.checked;
}
void mnuoptionsfitreporterr_Click(CFfitModel& w) {
    w.mnuoptionsfitreporterr.checked = !w.mnuoptionsfitreporterr.checked;
}
void mnuoptionsreportcorr_Click(CFfitModel& w) {
    w.mnuoptionsreportcorr.checked = !w.mnuoptionsreportcorr.checked;
}

void setErrorMethod(FitSet& fset, CFfitModel& w, int method) {
    // The three marks exclude one another, and the number is the same as in errormethod. The
    // default of 1 in loadDefaults agrees with the mark that designState ticks.
    w.mnuoptionsdiscrepancieserror.checked = method == 1;
    w.mnuoptionsexpterror.checked = method == 2;
    w.mnuoptionsfitdiff.checked = method == 3;
    fset.errormethod = static_cast<Int16>(method);
}

void mnuoptionsCCFfix_Click(const CalcRun& crun, CFfitModel& w) {
    for (int i = 1; i <= crun.ncfterms; ++i) w.Grid1.setText(crun.nFIP + crun.ncfterms + i, pgrid::Opt, "0");
    w.mnuoptionsCCFlinkCF.checked = false;
}

void mnuoptionsCCFfree_Click(const CalcRun& crun, CFfitModel& w) {
    // The correlation rows exist only when the run uses CCF. Without it the row after the
    // crystal-field rows is already the first summary row.
    if (crun.inputs.useCCF)
        for (int i = 1; i <= crun.ncfterms; ++i) w.Grid1.setText(crun.nFIP + crun.ncfterms + i, pgrid::Opt, "1");
    w.mnuoptionsCCFlinkCF.checked = false;
}

void mnuoptionsCCFinternal_Click(const CalcRun& crun, CFfitModel& w) {
    if (crun.inputs.useCCF)
        for (int i = 1; i <= crun.ncfterms; ++i)
            w.Grid1.setText(crun.nFIP + crun.ncfterms + i, pgrid::Opt, crun.CFterms(i).q == 0 ? "1" : "-1");
    // Besides showing the choice, this mark tells calculateInvariants to set the linked CCF start
    // values.
    w.mnuoptionsCCFlinkCF.checked = true;
}

// An unticked label kind counts with weight 0 in the matching, while its own weight is kept, so
// ticking it again restores it. This has to be called after each change of a check switch or a
// weight, or the matching goes on with the old figures.
void updateEffectiveWeights(FitSet& fset) {
    fset.effweightSL = fset.checkSL ? fset.weightSL : 0.0;
    fset.effweightJ = fset.checkJ ? fset.weightJ : 0.0;
    fset.effweightIR = fset.checkIR ? fset.weightIR : 0.0;
}

void mnucheckLSlabels_Click(FitSet& fset, CFfitModel& w) {
    w.mnucheckLSlabels.checked = !w.mnucheckLSlabels.checked;
    fset.checkSL = w.mnucheckLSlabels.checked ? -1 : 0;
    updateEffectiveWeights(fset);
}
void mnucheckJlabels_Click(FitSet& fset, CFfitModel& w) {
    w.mnucheckJlabels.checked = !w.mnucheckJlabels.checked;
    fset.checkJ = w.mnucheckJlabels.checked ? -1 : 0;
    updateEffectiveWeights(fset);
}
void mnucheckir_Click(FitSet& fset, CFfitModel& w) {
    w.mnucheckir.checked = !w.mnucheckir.checked;
    fset.checkIR = w.mnucheckir.checked ? -1 : 0;
    updateEffectiveWeights(fset);
}

void mnucheckstatelabelsSettings_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // The order SL, J, IR is the same in the proposal, the prompt and the reading of the answer.
    // The recommended weights in the prompt repeat the defaults of loadDefaults, so the two have
    // to be changed together.
    const std::string proposed = plain(fset.weightSL) + "  " + plain(fset.weightJ) + "  " + plain(fset.weightIR);
    const std::string prompt =
        std::string("Give user-defined weighting for term SL labels, multiplet J labels and CF irreducible labels in "
                    "Automatch:\r"
                    "Weighting = 100 for high certainty, 50 for moderate certainty and 10 for uncertain levels.\r") +
        (freeIonRun(crun) ? "The recommended weightings are: 50 100 0 " : "The recommended weightings are: 30 100 150 ");
    const auto e = platform::inputBox(
        prompt, "Weighting for term SL labels, multiplet J labels and CF irreducible labels in Automatch", proposed);
    if (!e || e->find_first_not_of(" \t") == std::string::npos) return;
    // The whole answer, each weight a number of a parameter's range: an answer that is not (a minus
    // sign U+2212, 1e-400, a fourth word) leaves the weightings as they were and says why.
    const core::BoxAnswer a = core::readBox(kAutoMatchWeightsBox, *e);
    if (!a.ok) {
        platform::msgBox(a.problem, Buttons::OK, Icon::Exclamation, "Invalid input");
        return;
    }
    // A weight missing from the answer keeps its value: an answer of "50 100" changes SL and J and
    // leaves IR alone.
    if (a.has(0)) fset.weightSL = a[0];
    if (a.has(1)) fset.weightJ = a[1];
    if (a.has(2)) fset.weightIR = a[2];
    updateEffectiveWeights(fset);
    w.mnucheckstatelabelsSettings.tag = *e;
}

// ================================================================ parameter table

Int16 cyclicGridCell(const std::string& cellstring) {
    // Runs through 1, 0, -1 and back to 1. A number below -1 counts as linked and goes to 1, and a
    // text that does not begin with a number reads as 0 and goes to -1.
    const Int16 a = vb::CInt(vb::Val(cellstring));
    if (a == 1) return 0;
    if (a <= -1) return 1;
    return -1;
}

void Grid1_DblClick(CalcRun& crun, CFfitModel& w) {
    FitTable& g = w.Grid1;
    const int r = g.row;
    if (r < 1 || r >= g.rows()) return;
    // Compares the first two characters of the name without trailing blanks, so the fixed width of
    // the free-ion names does not matter. These four can be linked to M0 or P2 and so go through
    // the full cycle.
    const std::string two = vb::RTrim(g.text(r, 0).substr(0, 2));
    Int16 next;
    if (two == "M2" || two == "M4" || two == "P4" || two == "P6") {
        next = cyclicGridCell(g.text(r, pgrid::Opt));
    } else {
        const double v = g.textValue(r, pgrid::Opt);
        // A link makes sense for a correlation row, and for a crystal-field row while the
        // superposition model is in use.
        const bool linkable = (r > crun.nFIP + crun.ncfterms && r <= crun.nFIP + 2 * crun.ncfterms) ||
                              (r > crun.nFIP && r <= crun.nFIP + crun.ncfterms && w.mnuoptionshowSMpar.checked);
        // A linkable row goes from 1 to -1 to 0 and back to 1, and any other row switches between
        // 1 and 0. A link to a particular row, such as -7, goes to 0.
        if (v == 1) next = linkable ? -1 : 0;
        else if (v == 0) next = 1;
        else next = 0;
    }
    g.setText(r, pgrid::Opt, intText(next));
    checkparametercaption(crun, w, r);
}

void Grid1_EnterCell(CalcRun& crun, CFfitModel& w, std::string& tip) {
    FitTable& g = w.Grid1;
    const int r = g.row, c = g.col;
    if (r == 0 || c == 0 || w.gridEventsOn == 0) return;
    g.setBack(r, c, kFitCurrentCell);
    const int m = crun.nmajorFIP;
    // Both forms give the last parameter row. In a free-ion run it is counted back from the end of
    // the table, past the two summary rows.
    const int L = freeIonRun(crun) ? g.rows() - 3 : crun.nPar;
    auto initial = [&](int row) { return g.leadingNumber(row, pgrid::Initial); };
    auto factorText = [&](int row, int master, std::string& out) {
        // A master parameter with an initial value of 0 has no ratio, and the tip is then left as
        // it was.
        const double d = initial(master);
        if (d == 0) return false;
        out = formatField(initial(row) / d, "#0.###", 0);
        return true;
    };
    // Rows m + 1 to m + 10 end at M0. The rows of M2 to P6 and the two summary rows take the other
    // branch, because their tips depend on the link or on the row.
    if ((r >= 1 && r <= m + 10) || (r >= crun.nFIP + 1 && r <= L)) {
        switch (c) {
            case 1: tip = "Options for selecting parameters for fitting: 1=free, 0=fixed, -1=linked with related parameters"; break;
            case 2: tip = "Initial values of the parameters for fitting"; break;
            case 3: tip = "Values of the parameters in the previous fitting"; break;
            case 4: tip = "Values of the parameters in the present fitting"; break;
            case 5: tip = "Estimated errors of the parameters in the present fitting"; break;
            default: tip = "Free-ion and Crystal Field Parameters for fitting";
        }
    } else {
        const long o = vb::CLng(g.textValue(r, pgrid::Opt));
        std::string f;
        // An option below -1 names the row it is linked to: -7 links to row 7. The bound keeps a
        // mistyped number inside the table. For M2, with M0 = 2 and M2 = 1.12 as initial values,
        // the plain -1 handled below gives a factor of 0.56.
        if (o < -1 && -o < g.rows()) {
            if (factorText(r, static_cast<int>(-o), f))
                tip = g.text(r, 0) + " is related to " + g.text(static_cast<int>(-o), 0) + " by a factor of " + f +
                      " as set in the initial values column";
        } else if (r == m + 11) {
            if (o == -1 && factorText(r, m + 10, f))
                tip = "M2 is related to M0 by a factor of " + f + " as set in the initial values column";
        } else if (r == m + 12) {
            if (o <= -1 && factorText(r, m + 10, f))
                tip = "M4 is related to M0 by a factor of " + f + " as set in the initial values column";
        } else if (r == m + 14) {
            if (o <= -1 && factorText(r, m + 13, f))
                tip = "P4 is related to P2 by a factor of " + f + " as set in the initial values column";
        } else if (r == m + 15) {
            if (o <= -1 && factorText(r, m + 13, f))
                tip = "P6 is related to P2 by a factor of " + f + " as set in the initial values column";
        } else if (r == L + 1) {
            if (c != 2) tip = "No. of levels \\ No. of parameters used in the fit";
        } else if (r == L + 2) {
            if (c == 5) tip = "Standard Error of the last fit";
            else if (c == 1) tip = "Root Mean Square Dev. between calculated and observed energies|Standard Error";
            else tip = "Root Mean Square Dev. between calculated and observed energies";
        } else {
            tip = "Free-ion and Crystal Field Parameters for fitting";
        }
    }
    // Comes last so that it replaces whatever tip was chosen for the Opt. column, from row 2 to
    // the last parameter. The number shown is the one to type with a minus sign to link another
    // row to this one.
    if (c == 1 && r > 1 && r < g.rows() - 2) tip = g.text(r, 0) + " is the parameter #" + intText(r);
}

void Grid1_KeyPress(CFfitModel& w, int keyAscii) {
    // Enter moves down one row and stops at the last; other keys edit the cell. The column is the
    // same before and after the move, so it can be passed on at the end.
    FitTable& g = w.Grid1;
    if (fixedCell(g)) return;
    if (keyAscii == 13 || keyAscii == 10) {
        if (g.row < g.rows() - 1) ++g.row;
    } else {
        appendChar(g, keyAscii);
    }
    markTypedCell(w, 1, g.col);
}

void markTypedCell(CFfitModel& w, int table, int col) {
    if (table == 1) {
        if (col == pgrid::Final) w.tag = "Edited";
        // With six columns cols() - 2 is 4, the Final_fit column, so both Tags change together.
        // Typing in another parameter column marks nothing.
        if (col == w.Grid1.cols() - 2) w.Grid1.tag = "Edited";
    } else if (table == 2) {
        w.Grid2.tag = "Edited";
    } else {
        w.tag = "Edited";
        w.gridg.tag = "Edited";
    }
}

void Grid1_LeaveCell(CalcRun& crun, CFfitModel& w, int row, int col) {
    // Works on the cell passed in, not on the table's current cell. Nothing happens while the
    // tables are filled in bulk, which spares a caption check for each cell.
    if (row == 0 || col == 0 || w.gridEventsOn == 0) return;
    w.Grid1.setBack(row, col, kFitWhite);
    if (col == pgrid::Opt) checkparametercaption(crun, w, row);
}

// ================================================================ energy and g tables

void Grid2_DblClick(CFfitModel& w) {
    FitTable& g = w.Grid2;
    const int r = g.row;
    if (r < 1 || r >= g.rows()) return;
    if (g.col == egrid::Error) {
        // A double click on an Error cell flips its sign, so a second one restores it: 1 becomes
        // -1 and then 1 again.
        g.setText(r, egrid::Error, plain(-g.leadingNumber(r, egrid::Error)));
        return;
    }
    // Has to be read before the brackets change. A plain 12.5 becomes (12.5), which no longer
    // reads as a number and turns grey; the next double click removes the brackets and the cell is
    // black again.
    const bool wasNumber = g.isNumber(r, egrid::Obs);
    g.setText(r, egrid::Obs, togglebrackets(g.text(r, egrid::Obs)));
    g.col = egrid::Obs;
    g.setFore(r, egrid::Obs, wasNumber ? kFitGrey : kFitBlack);
}

void Grid2_EnterCell(CFfitModel& w) {
    FitTable& g = w.Grid2;
    if (g.row == 0 || w.gridEventsOn == 0) return;
    // The label column (current only while its labels are editable) keeps the colour the
    // refresh gave it: leaving it restores nothing.
    if (g.col > 0) g.setBack(g.row, g.col, kFitCurrentCell);
    // An empty or non-numeric State# leaves the state window as it is.
    if (const auto s = g.number(g.row, egrid::State))
        if (w.showState) w.showState(vb::CInt(*s));
}

void Grid2_KeyPress(CFfitModel& w, int keyAscii) {
    FitTable& g = w.Grid2;
    if (fixedCell(g)) return;
    if (keyAscii == 13 || keyAscii == 10) {
        if (g.row < g.rows() - 1) ++g.row;
    } else {
        appendChar(g, keyAscii);
    }
    markTypedCell(w, 2, g.col);
}

bool Grid2_KeyUpMarks(const CFfitModel& w) {
    // True when the current cell is an observed energy or a State# and the row has a plain numeric
    // energy. An unknown level (U) or a bracketed one gives false.
    const FitTable& g = w.Grid2;
    return g.row > 0 && (g.col == egrid::Obs || g.col == egrid::State) && g.isNumber(g.row, egrid::Obs);
}

namespace {

// The calculated energies count as absolute when the lowest lies further from 0 than a share
// of their span; eref then becomes the lowest.
bool energiesAbsolute(CalcRun& crun, double share) {
    if (crun.nstates() < 1 || crun.levelrecords.ubound() < 1) return false;
    // Takes the last state in use, held between 1 and the end of the level records, so an unset or
    // too large nstatesused cannot index outside them.
    const long n = std::min<long>(std::max<long>(crun.nstatesused, 1), crun.levelrecords.ubound());
    const double e1 = crun.levelrecords(1).energy, en = crun.levelrecords(n).energy;
    // With a share of 0.1 and levels from 1000 to 5000 the limit is 400: 1000 lies above it, so
    // the energies are absolute and eref becomes 1000. Levels from 100 to 4100 stay relative and
    // leave eref unchanged.
    const bool absolute = std::fabs(e1) > share * std::fabs(en - e1);
    if (absolute) crun.eref = e1;
    return absolute;
}

void writeStateLabels(CalcRun& crun, FitTable& g, int row, long s, int colTerm, int colJ) {
    // A state without a record writes nothing, and the cells keep what they had. The labels come
    // from the first component of the state.
    if (s < 1 || s > crun.levelrecords.ubound()) return;
    const levelRecord& lv = crun.levelrecords(s);
    const int it = lv.comps[1].iterm;
    if (it >= 1 && it <= crun.LSterms.ubound()) g.setText(row, colTerm, vb::Trim(crun.LSterms(it).label));
    const double J = lv.comps[1].J;
    g.setText(row, colJ, vb::CStr(oddElectrons(crun) ? 2.0 * J : J));
}

}  // namespace

void Grid2_LeaveCell(FitSet& fset, CalcRun& crun, CFfitModel& w, int row, int col) {
    FitTable& g = w.Grid2;
    if (w.gridEventsOn == 0 || row <= 0 || col <= 0 || row >= g.rows()) return;
    // The row in the zero of the rest of the table.
    const bool absolute = energiesShownAboveGround(crun, eavIsFree(fset));
    // Leaving a cell recalculates the whole row from its State#, whichever column was edited. A
    // State# that is no number counts as 0 and leads to the branch that empties the calculated
    // cells.
    long s = 0;
    if (const auto v = g.number(row, egrid::State)) s = vb::CLng(*v);
    if (s > 0 && s <= fset.highestlevel) {
        FitTableView view(g);
        const double E = calcEnergyOfRow(crun, view, row, absolute);
        g.setNumber(row, egrid::Calc, E,
                    formatengsigfig(E, w.mnusfallstates.checked, w.mnusflowlyingstates.checked));
        if (const auto obs = g.number(row, egrid::Obs)) {
            g.setNumber(row, egrid::Diff, *obs - E, formatField(*obs - E, "#0.00", 0));
        } else {
            // An observed energy in brackets still gets a difference, itself in brackets: (105)
            // against 100 shows (5.00). It is written as text, so it does not count as a number
            // elsewhere. An entry such as U gives "--".
            const std::string inner = togglebrackets(g.text(row, egrid::Obs));
            if (vb::IsNumeric(inner))
                g.setText(row, egrid::Diff, togglebrackets(formatField(vb::Val(inner) - E, "#0.00", 0)));
            else
                g.setText(row, egrid::Diff, "--");
        }
        writeStateLabels(crun, g, row, s, egrid::CalcLabel, egrid::J);
        if (s <= crun.levelrecords.ubound()) {
            const levelRecord& lv = crun.levelrecords(s);
            if (freeIonRun(crun)) {
                // The degeneracy of a free-ion multiplet is 2J + 1, so J = 4.5 gives 10. The IR
                // column is hidden in such a run and is not written.
                g.setText(row, egrid::Deg, intText(std::lround(2.0 * lv.comps[1].J + 1.0)));
            } else {
                g.setText(row, egrid::IR, lv.irrep);
                g.setText(row, egrid::Deg, intText(lv.ndeg));
            }
        }
        // Fit errors may cover fewer states than the run has, or none at all; "--" tells a missing
        // error from a computed 0.00.
        if (s > crun.levelfiterrors.ubound()) g.setText(row, egrid::FitErr, "--");
        else g.setText(row, egrid::FitErr, vb::Format(crun.levelfiterrors(s), "#0.00"));
    } else {
        // No state, or one outside the levels handled: nothing calculated to show.
        for (int c = egrid::Calc; c <= egrid::FitErr; ++c) g.setText(row, c, "");
    }
    g.setBack(row, col, kFitWhite);
}

void gridg_LeaveCell(CalcRun& crun, CFfitModel& w, int row, int col) {
    FitTable& g = w.gridg;
    if (w.gridEventsOn == 0 || row <= 0 || col <= 0 || row >= g.rows()) return;
    // Called for its effect on eref, which it sets to the lowest energy when the energies are
    // absolute. The result itself is not needed here.
    energiesAbsolute(crun, 0.1);
    const std::string L = vb::RTrim(g.text(row, ggrid::State));
    const std::string part = gStatePart(L);
    if (!vb::IsNumeric(part)) {
        for (int c = ggrid::Calc; c <= ggrid::Diff; ++c) g.setText(row, c, "");
    } else {
        // The number selects the state for the label, IR and degeneracy cells, while the g value
        // is looked up with the whole label, component letter included.
        const long s = vb::CLng(vb::Val(part));
        const double gv = gValueOfLabel(crun, L);
        const bool all = w.mnusfallstates.checked, low = w.mnusflowlyingstates.checked;
        g.setNumber(row, ggrid::Calc, gv, formatengsigfig(gv, all, low));
        if (const auto obs = g.number(row, ggrid::Obs)) {
            const double d = obsMinusCalc(*obs, gv, g.leadingNumber(row, ggrid::Error));
            g.setNumber(row, ggrid::Diff, d, formatengsigfig(d, all, low));
        }
        writeStateLabels(crun, g, row, s, ggrid::CalcLabel, ggrid::J);
        if (s >= 1 && s <= crun.levelrecords.ubound()) {
            g.setText(row, ggrid::IR, crun.levelrecords(s).irrep);
            g.setText(row, ggrid::Deg, intText(crun.levelrecords(s).ndeg));
        }
    }
    g.setBack(row, col, kFitWhite);
}

void gridg_EnterCell(CFfitModel& w) {
    FitTable& g = w.gridg;
    if (g.row == 0 || w.gridEventsOn == 0) return;
    if (g.col > 0) g.setBack(g.row, g.col, kFitCurrentCell);
    // The state the row names: its label's number before the component letter ("5x": 5).
    const std::string s = gStatePart(g.text(g.row, ggrid::State));
    if (vb::IsNumeric(s) && w.showState) w.showState(vb::CInt(vb::Val(s)));
}

void gridg_KeyPress(CFfitModel& w, int keyAscii) {
    FitTable& g = w.gridg;
    if (fixedCell(g)) return;
    if (keyAscii == 13 || keyAscii == 10) {
        if (g.row < g.rows() - 1) ++g.row;
    } else {
        appendChar(g, keyAscii);
    }
    markTypedCell(w, 3, g.col);
}

void mnuaddrowabove(FitTable& table) {
    // Rows can be inserted from the first row below the header on, so the header stays in row 0.
    if (table.row >= table.fixedRows) table.insertRow(table.row);
}

void Label2_DblClick(CFfitModel& w) {
    const auto e = platform::inputBox("Give title for the data for fitting:", "Data title", w.label2);
    // A cancel or a title shorter than two characters keeps the present title.
    if (e && e->size() >= 2) w.label2 = *e;
}

// ================================================================ new energy sets

void buildNewEnergySet(CalcRun& crun, CFfitModel& w, bool freeIonVariant) {
    FitTable& g = w.Grid2;
    // A Tag that is empty, not a number or 0 is replaced by the number of states, so that the
    // limit computed below and the menu agree.
    const double tag = vb::Val(w.optionsmaxnolevels.tag);
    if (!vb::IsNumeric(w.optionsmaxnolevels.tag) || vb::CLng(tag) == 0) w.optionsmaxnolevels.tag = intText(crun.nstates());
    const long m = std::min<long>(vb::CLng(vb::Val(w.optionsmaxnolevels.tag)), crun.nstates());
    // Changing the number of rows keeps the cells that remain, so the old set has to be emptied
    // first or its calculated values would stand beside the new states.
    g.clearRows(1);
    g.setRows(static_cast<int>(std::max<long>(m, 0) + 1));
    g.col = egrid::State;
    int i = 1;
    long n = 1;
    // Writes one row for each level and steps over the states of that level. For 14 states in
    // doublets the rows get the State# 1, 3, 5 up to 13. The observed energy starts as U, which is
    // not a number, until the user or a matching step provides more.
    while (n <= crun.nstates() && i <= m) {
        g.setText(i, egrid::State, intText(n));
        g.setText(i, egrid::Obs, "U");
        g.setText(i, egrid::Error, "1");
        g.setText(i, egrid::Label, "");
        for (int c = 3; c <= 7; ++c) g.setFore(i, c, kFitBlack);
        ++i;
        const Int16 d = n <= crun.levelrecords.ubound() ? crun.levelrecords(n).ndeg : 1;
        n += d >= 1 ? d : 1;  // a record without degeneracy steps on to the next state
    }
    // The table was sized for one row per state. In the example of 14 states in doublets it had 15
    // rows, and i = 8 cuts it to the header and seven levels.
    g.setRows(i);
    if (freeIonVariant && freeIonRun(crun)) {
        w.label2 = vb::Replace(w.label1, "Free-ion Parameters", "Calculated Energies for Free-ion");
    } else {
        // The lowest level gets an observed energy of 0 as the zero of the scale. A free-ion set
        // built with freeIonVariant leaves it as U.
        g.setText(1, egrid::Obs, "0");
        w.label2 = vb::Replace(w.label1, "Free-ion and CF Parameters", "Calculated Energies");
    }
}

void newentry_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    if (platform::msgBox("Are you sure to replace all current energies with the calculated ones?",
                         Buttons::YesNoCancel, Icon::None, "Adopt Newly Calculated Energies") != Answer::Yes)
        return;
    // Switches the cell events back on at each way out, including a failed recalculation, so the
    // tables cannot be left without them.
    struct EventsBack {
        Int16& on;
        ~EventsBack() { on = -1; }
    } back{w.gridEventsOn};
    // A recalculation that fails leaves the run, the energies and the caption as they were.
    refreshingCommand(fset, crun, w, "New entry", [&] {
        w.gridEventsOn = 0;
        w.mnucalculategfactors.tag.clear();
        if (freeIonRun(crun)) {
            // Set before the new rows are built, so that a free-ion run works with its J
            // multiplets as both states and basis.
            crun.nstatesused = crun.nJmultiplets;
            crun.nbasis = crun.nJmultiplets;
        }
        buildNewEnergySet(crun, w, true);
        const auto title =
            platform::inputBox("Give title to the new set of energies", "Title for new energy set", w.label2);
        w.label2 = title.value_or("");
        // The two Tags are raised for the one update that follows and lowered right after it, so
        // later updates do not see them.
        w.cmdadopt.tag = "1";
        w.cmdupdatesv.tag = "1";
        // Turned round because refreshingCommand is given true for success and restores the
        // earlier state otherwise.
        const bool ok = !updateenergiesNow(fset, crun, w).recalculationFailed;
        w.cmdupdatesv.tag = "0";
        w.cmdadopt.tag = "0";
        return ok;
    });
}

// Refreshes without a question or a title, and ignores whether the recalculation failed. A caller
// that has to know uses updateenergiesNow itself.
void refreshEnergies(FitSet& fset, CalcRun& crun, CFfitModel& w) { updateenergiesNow(fset, crun, w); }

}  // namespace fitting
