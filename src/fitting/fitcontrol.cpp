// fitcontrol.cpp - the fit set, the Eav-only fit and the parameter-table helpers.
#include "fitting/fitcontrol.h"
#include "core/clocktext.h"
#include "fitting/fitengines.h"
#include "fitting/fitkept.h"
#include "fitting/fitlogcalcs.h"
#include "fitting/fitrun.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "fitting/automatchdriver.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitset.h"
#include "fitting/grefresh.h"
#include "fitting/fittableview.h"
#include "fitting/fitwindow.h"
#include "fitting/levellookups.h"
#include "fitting/statewindowlink.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "supmodel/smcalc.h"
#include "states/runmode.h"

using platform::Buttons;
using platform::Icon;

namespace fitting {

namespace {

// The ones digit of icalctype is the kind of Hamiltonian and the tens digit the fit kind, so 5, 15
// and 35 all count as free-ion runs here.
bool freeIonRun(const CalcRun& crun) { return crun.icalctype % 10 == 5; }

// Only the first occurrence is cut out; text that does not contain `what` comes back unchanged, so
// captions can be passed without a check beforehand.
std::string withoutFirst(const std::string& s, const std::string& what) {
    const auto p = s.find(what);
    if (p == std::string::npos) return s;
    return s.substr(0, p) + s.substr(p + what.size());
}

// The word that checkparametercaption cuts from a master's caption, so that a linked row shows
// only the short name after "->".
const char* ccfPrefix(const CalcRun& crun) {
    switch (crun.iccftype) {
        case 1: return "SCCF ";
        case 2: return "LCCF ";
        case 3: return "OCCFA ";
        case 4: return "OCCFB ";
        default: return "";
    }
}

// Row of the crystal-field term of rank k with q = 0 (the last such term), 0 when none.
int rankZeroTerm(CalcRun& crun, int k) {
    // Terms are numbered from 1, which leaves 0 free to mean "no such term"; initcffit tests for
    // it before it uses the result as a row offset.
    int found = 0;
    for (int i = 1; i <= crun.ncfterms; ++i)
        if (crun.CFterms(i).k == k && crun.CFterms(i).q == 0) found = i;
    return found;
}

}  // namespace

// IsNumeric comes first because Val would also accept text that merely begins with a number. With
// 50 states, "3.0005" passes as state 3, while "3.01", "0" and "51" fail.
bool checkstate(const CalcRun& crun, const std::string& value) {
    if (!vb::IsNumeric(value)) return false;
    const double v = vb::Val(value);
    const double n = std::nearbyint(v);
    return std::fabs(v - n) <= 0.001 && n >= 1 && n <= crun.nstates();
}

// A row without a number under Obs falls into neither of the two state counts. Row 0 is the
// header, so the loops start at 1.
TableCounts tableCounts(const CalcRun& crun, const CFfitModel& w, bool smRows) {
    TableCounts n;
    const FitTable& e = w.Grid2;
    for (int r = 1; r < e.rows(); ++r) {
        if (!e.number(r, egrid::Obs)) continue;
        if (checkstate(crun, e.text(r, egrid::State))) ++n.withState;
        else ++n.withoutState;
    }
    const FitTable& p = w.Grid1;
    // The sign of Opt decides the role of a row: above 0 free, 0 fixed, below 0 linked. Only the
    // first kind is counted.
    auto count = [&](int r) {
        if (p.isNumber(r, pgrid::Opt) && vb::CLng(p.textValue(r, pgrid::Opt)) > 0) ++n.free;
    };
    for (int r = 1; r <= crun.nPar && r < p.rows(); ++r) count(r);
    // Rows nPar + 1 and nPar + 2 hold statistics, not parameters, so the count resumes at nPar +
    // 3.
    if (smRows)
        for (int r = crun.nPar + 3; r < p.rows(); ++r) count(r);
    return n;
}

// Applying it twice restores a plain number: "12" becomes "[12]", which is no longer numeric and
// so loses its brackets the next time.
std::string togglebrackets(const std::string& value) {
    if (vb::IsNumeric(value)) return "[" + value + "]";
    std::string out;
    for (char ch : value)
        if (ch != '[' && ch != ']') out.push_back(ch);
    return out;
}

// "M2->M0" gives "M2". A caption that begins with "->" has no own name in front and is kept whole.
std::string ownParameterName(const std::string& caption) {
    const auto p = caption.find("->");
    if (p != std::string::npos && p >= 1) return vb::Trim(caption.substr(0, p));
    return vb::Trim(caption);
}

// The caption is always rebuilt from the own name, never from the full old caption, so repeated
// calls do not pile up "->" parts. The header row, rows outside the table and rows with an empty
// option are left alone.
void checkparametercaption(CalcRun& crun, CFfitModel& w, int a) {
    FitTable& g = w.Grid1;
    if (a < 1 || a >= g.rows()) return;
    const std::string opt = g.text(a, pgrid::Opt);
    if (opt.empty()) return;
    // Val turns text that does not start with a number into 0, so such an option is treated as
    // "not linked".
    const long o = vb::CLng(vb::Val(opt));
    const std::string caption = g.text(a, 0);
    const std::string own = ownParameterName(caption);
    g.row = a;
    g.setBack(a, g.col, kFitWhite);
    auto caption_of = [&](int r) { return vb::Trim(g.text(r, 0)); };
    const int m = crun.nmajorFIP;
    // Option -1 asks for the default master, which follows from the position of the row; -2 and
    // below give the master's row number. Row 1 therefore cannot be named as a master by number.
    if (o == -1) {
        if (a == 3 || a == 4) {
            // With nmajorFIP = 20, rows 31 and 32 follow row 30, and rows 34 and 35 follow row 33.
            // initcffit finds its masters by the names in the captions instead, so a change in the
            // row order must be matched in both places.
            g.setText(a, 0, own + "->" + vb::Trim(withoutFirst(g.text(2, 0), "Slater")));
        } else if (a == m + 11 || a == m + 12) {
            g.setText(a, 0, own + "->" + caption_of(m + 10));
        } else if (a == m + 14 || a == m + 15) {
            g.setText(a, 0, own + "->" + caption_of(m + 13));
        } else if (a > crun.nFIP + crun.ncfterms && a <= crun.nPar) {
            // Rows run free-ion parameters (1 to nFIP), then ncfterms crystal-field rows, then as
            // many correlation rows up to nPar. With nFIP = 20 and 9 terms, row 32 is the
            // correlation row of term 3, and its master is the correlation row of the same rank
            // with q = 0.
            const int k = crun.CFterms(a - crun.nFIP - crun.ncfterms).k;
            for (int i = 1; i <= crun.ncfterms; ++i)
                if (crun.CFterms(i).k == k && crun.CFterms(i).q == 0)
                    g.setText(a, 0, own + "->" + vb::Trim(withoutFirst(g.text(crun.nFIP + crun.ncfterms + i, 0), ccfPrefix(crun))));
        } else if (a > crun.nFIP && a <= crun.nFIP + crun.ncfterms) {
            const int k = crun.CFterms(a - crun.nFIP).k;
            if (!w.mnuoptionshowSMpar.checked) {
                for (int i = 1; i <= crun.ncfterms; ++i)
                    if (crun.CFterms(i).k == k && crun.CFterms(i).q == 0) g.setText(a, 0, own + "->" + caption_of(crun.nFIP + i));
            } else {
                // With the superposition model shown, a crystal-field row depends on the two model
                // parameters of its rank and not on another row, so a rank 4 term reads "->B4,t4".
                g.setText(a, 0, own + "->B" + std::to_string(k) + ",t" + std::to_string(k));
            }
        } else if (w.mnuoptionshowSMpar.checked && (a == crun.nPar + 5 || a == crun.nPar + 7)) {
            // The model rows alternate B and t for ranks 2, 4 and 6. The B rows of ranks 4 and 6
            // follow the rank 2 B row here, and the t rows follow the rank 2 t row in the next
            // branch.
            g.setText(a, 0, own + "->" + caption_of(crun.nPar + 3));
        } else if (w.mnuoptionshowSMpar.checked && (a == crun.nPar + 6 || a == crun.nPar + 8)) {
            g.setText(a, 0, own + "->" + caption_of(crun.nPar + 4));
        }
    } else if (o < -1) {
        // Option -7 means "linked to row 7". A row that names itself is set back to 0 here, before
        // a caption is written for it.
        const long t = -o;
        if (t == a) {
            platform::msgBox("Cannot link " + caption + " to itself", Buttons::OK, Icon::None,
                             "Error in parameter setting");
            g.setText(a, pgrid::Opt, "0");
            g.setBack(a, pgrid::Opt, fitRGB(255, 255, 192));
            return;
        }
        if (t < g.rows()) g.setText(a, 0, own + "->" + vb::Trim(withoutFirst(g.text(static_cast<int>(t), 0), "Slater")));
    } else {
        // Free and fixed rows have no master, so a "->" part left from an earlier link is dropped.
        const auto p = caption.find("->");
        if (p != std::string::npos && p >= 1) g.setText(a, 0, own);
    }
}

namespace {

// Fills an "SM" row's "Initial", "Final_fit" and "Error" cells from the superposition-model
// table's text `t` (a number with its uncertainty in brackets): only cells that do not hold
// a number other than 0, or (onlyEmpty) only empty cells.
void fillSMCells(FitTable& g, int r, const std::string& t, bool onlyEmpty) {
    if (t.empty()) return;
    // Val reads the number up to the bracket, so "1200(35)" gives the value 1200, and the
    // uncertainty is taken from the bracket separately.
    const std::string value = vb::CStr(vb::Val(t));
    const std::string error = uncertaintyPart(t);
    // The test is made cell by cell, so a fitted value can stay while an empty error cell beside
    // it is filled. With onlyEmpty a 0 counts as content and stays; without it a 0 is replaced.
    auto wants = [&](int c) {
        if (onlyEmpty) return g.text(r, c).empty();
        const auto v = g.number(r, c);
        return !v || *v == 0;
    };
    if (wants(pgrid::Initial)) g.setText(r, pgrid::Initial, value);
    if (wants(pgrid::Final)) g.setText(r, pgrid::Final, value);
    if (wants(pgrid::Error)) g.setText(r, pgrid::Error, error);
}

// Rows may differ in length, so the column is checked against its own row. A missing cell gives
// empty text, on which fillSMCells does nothing.
std::string cellOf(const input::TextTable& t, int r, int c) {
    if (r < 0 || r >= static_cast<int>(t.size()) || c < 0 || c >= static_cast<int>(t[r].size())) return {};
    return vb::Trim(t[r][c]);
}

}  // namespace

void showSMpar(FitSet& fset, CalcRun& crun, CFfitModel& w, int ishow) {
    FitTable& g = w.Grid1;
    // The two statistics rows nPar + 1 and nPar + 2 lie between the parameters and the model rows.
    // With nPar = 40 the model rows are 43 to 48, and the table needs 49 rows because row 0 is the
    // header.
    const int first = crun.nPar + 3, last = crun.nPar + 8;
    if (ishow == 1) {
        supmodel::SmTables sm;
        const bool haveTable = w.smWindowTables && w.smWindowTables(sm);
        auto fill = [&](bool onlyEmpty) {
            if (!haveTable) return;
            for (int i = 1; i <= 3; ++i) {
                // Line i of the model table holds B in column 1 and t in column 2. For i = 2 they
                // go to rows nPar + 5 and nPar + 6.
                fillSMCells(g, crun.nPar + 2 * i + 1, cellOf(sm.grid3, i, 1), onlyEmpty);
                fillSMCells(g, crun.nPar + 2 * i + 2, cellOf(sm.grid3, i, 2), onlyEmpty);
            }
        };
        // The rows exist from an earlier call, so they are only unhidden and filled. Returning
        // here keeps the options the user has since set on the model and crystal-field rows; the
        // code below would overwrite them.
        if (g.rows() >= crun.nPar + 9) {
            for (int r = first; r <= last; ++r) g.setRowHidden(r, false);
            fill(false);
            return;
        }
        g.setRows(crun.nPar + 9);
        for (int i = 1; i <= 3; ++i) {
            g.setText(crun.nPar + 2 * i + 1, pgrid::Name, "SM B" + std::to_string(2 * i));
            g.setText(crun.nPar + 2 * i + 2, pgrid::Name, "SM t" + std::to_string(2 * i));
            g.setText(crun.nPar + 2 * i + 1, pgrid::Opt, "1");
            g.setText(crun.nPar + 2 * i + 2, pgrid::Opt, "1");
        }
        fill(true);
        // Option -1 hands each crystal-field row to the model, including rows that were fixed, and
        // the caption is then rebuilt from the new option.
        for (int r = crun.nFIP + 1; r <= crun.nFIP + crun.ncfterms; ++r) {
            g.setText(r, pgrid::Opt, "-1");
            checkparametercaption(crun, w, r);
        }
        return;
    }
    for (int r = first; r <= last; ++r) g.setRowHidden(r, true);
    // The term count is taken back from the fit set, so that the row ranges below and in
    // checkparametercaption agree with it.
    crun.ncfterms = fset.ncfpar;
    for (int r = crun.nFIP + 1; r <= crun.nFIP + fset.ncfpar; ++r) {
        // Any nonzero option becomes 1, so a linked row (-1) is free again, while 0 stays 0. A
        // cell without a number is not touched.
        if (const auto o = g.number(r, pgrid::Opt)) g.setText(r, pgrid::Opt, *o != 0 ? "1" : "0");
        checkparametercaption(crun, w, r);
    }
}

void Checkshowsmpar_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    showSMpar(fset, crun, w, w.Checkshowsmpar);
    w.mnuoptionshowSMpar.checked = w.Checkshowsmpar != 0;
}

void setCheckshowsmpar(FitSet& fset, CalcRun& crun, CFfitModel& w, int value) {
    if (w.Checkshowsmpar == value) return;
    // The value is stored before the click handling runs, because the handler reads the box and
    // not an argument.
    w.Checkshowsmpar = value;
    Checkshowsmpar_Click(fset, crun, w);
}

void initcffit(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16& isuccess) {
    FitTable& g1 = w.Grid1;
    FitTable& g2 = w.Grid2;
    // isuccess carries the mode in and the result out, so the mode is saved for validateFitSet
    // before the result overwrites it.
    const Int16 mode = isuccess;
    // The destructor switches drawing back on at every way out, including an exception thrown by
    // one of the calls below.
    struct RedrawBack {
        FitTable& g;
        ~RedrawBack() { g.redraw = true; }
    } redrawBack{g1};
    g1.redraw = false;
    // The tens digit of icalctype is the fit kind; 3 and 6 take in the superposition-model rows.
    // So 31 and 60 set smFit, while 21 does not.
    const bool smFit = (crun.icalctype / 10) % 10 == 3 || (crun.icalctype / 10) % 10 == 6;
    const bool ufitRunning = w.CmdUfit.tagInt() % 10 == 1;
    // 3-4.
    crun.ncfterms = fset.ncfpar;
    g2.setColWidth(egrid::FitErr, w.mnuoptionsfiterrors.checked ? fitErrColumnWidth(g2.widthTwips) : 1);
    // 5. The term list with the table's values.
    for (int i = 1; i <= crun.ncfterms; ++i) {
        // A complex parameter takes two rows, one for the real and one for the imaginary part.
        // iimag tells which part this term holds; the other part is set to 0 so that no old value
        // stays in the record.
        crun.CFterms(i) = fset.cftermsfit(i);
        const double v = g1.leadingNumber(crun.nFIP + i, pgrid::Final);
        if (crun.CFterms(i).iimag != 0) { crun.CFterms(i).im = v; crun.CFterms(i).re = 0; }
        else { crun.CFterms(i).re = v; crun.CFterms(i).im = 0; }
    }
    if (crun.inputs.useCCF) {
        for (int i = 1; i <= crun.ncfterms; ++i) {
            const double v = g1.leadingNumber(crun.nFIP + crun.ncfterms + i, pgrid::Final);
            if (crun.CFterms(i).iimag != 0) { crun.CFterms(i).ccfim = v; crun.CFterms(i).ccfre = 0; }
            else { crun.CFterms(i).ccfre = v; crun.CFterms(i).ccfim = 0; }
        }
    }
    // 6.
    checkMaxLevelOfWindow(fset, crun, w, 0);
    // 7. Sizes.
    const int nrows = std::max(g2.rows() - 1, 0);
    // The lists differ in how they are indexed. parLink is indexed by table row and must reach
    // nPar + 8, the last model row; freeParIndex is filled in sequence and holds at most nPar
    // parameters and six model rows.
    fset.freeParIndex.redim(0, crun.nPar + 6);
    fset.obsstate.redim(0, nrows);
    fset.obsrefstate.redim(0, nrows);
    fset.fixedParIndex.redim(0, crun.nPar + 8);
    fset.parLink.redim(0, crun.nPar + 8);
    fset.fitResult.redim(0, crun.nPar + 6);
    crun.parerrors.redim(0, std::max<int>(crun.nPar, 100));
    // These arrays only grow and keep their contents, because other code may still hold entries
    // beyond the ones rewritten here.
    if (crun.parvalues.ubound() < crun.nPar + 8) crun.parvalues.redimPreserve(crun.nPar + 8);
    if (fset.obsenergy.ubound() < nrows) fset.obsenergy.redimPreserve(nrows);
    if (fset.obserror.ubound() < nrows) fset.obserror.redimPreserve(nrows);
    if (fset.calcobsdiff.ubound() < nrows) fset.calcobsdiff.redimPreserve(nrows);
    fset.nfitpar = 0;
    fset.nfixedpar = 0;
    fset.nfitparmax = static_cast<Int16>(smFit ? crun.nPar + 6 : crun.nPar);
    // 8. Values.
    for (int r = 1; r <= crun.nPar; ++r) {
        crun.parvalues(r) = g1.leadingNumber(r, pgrid::Final);
        const auto e = g1.number(r, pgrid::Error);
        crun.parerrors(r) = e ? *e : 0.0;
    }
    if (smFit && g1.rows() >= crun.nPar + 9)
        for (int j = 1; j <= 6; ++j) {
            // j = 1 to 6 reads rows nPar + 3 to nPar + 8, so smpar is ordered B2, t2, B4, t4, B6,
            // t6.
            fset.smpar(j) = g1.leadingNumber(crun.nPar + 2 + j, pgrid::Final);
            fset.smparerror(j) = g1.leadingNumber(crun.nPar + 2 + j, pgrid::Error);
        }
    // 9. Options.
    g1.col = 0;
    std::vector<int> rowsToDo;
    for (int r = 1; r <= crun.nPar && r < g1.rows(); ++r) rowsToDo.push_back(r);
    if (smFit)
        for (int r = crun.nPar + 3; r < g1.rows(); ++r) rowsToDo.push_back(r);
    std::string problems;
    // Used for links that cannot hold. The row joins the fixed list and its link record is
    // overwritten; the reasons are collected so that the user gets one message instead of one per
    // row.
    auto fixRow = [&](int r, const std::string& why) {
        g1.setText(r, pgrid::Opt, "0");
        ++fset.nfixedpar;
        fset.fixedParIndex(fset.nfixedpar) = static_cast<Int16>(r);
        fset.parLink(r) = parLinkRecord{0, 0.0, fset.nfixedpar, true};
        problems += g1.text(r, 0) + ": " + why + "\n";
    };
    auto initialOf = [&](int r) { return g1.leadingNumber(r, pgrid::Initial); };
    for (int r : rowsToDo) {
        if (!ufitRunning) g1.setBack(r, 0, kFitLightGrey);
        if (!g1.isNumber(r, pgrid::Opt)) g1.setText(r, pgrid::Opt, "0");
        const long o = vb::CLng(g1.textValue(r, pgrid::Opt));
        if (o > 0) {
            ++fset.nfitpar;
            fset.freeParIndex(fset.nfitpar) = static_cast<Int16>(r);
            // In a link record the first field is 0 for a free or fixed row and -1 for a linked
            // one. The third is then the position in the free or fixed list, or the master's row.
            // The factor is 1 for free and 0 for fixed rows.
            fset.parLink(r) = parLinkRecord{0, 1.0, fset.nfitpar, true};
            if (smFit) fset.fitResult(fset.nfitpar) = g1.leadingNumber(r, pgrid::Final);
        } else if (o == 0) {
            ++fset.nfixedpar;
            fset.fixedParIndex(fset.nfixedpar) = static_cast<Int16>(r);
            fset.parLink(r) = parLinkRecord{0, 0.0, fset.nfixedpar, true};
        } else if (o == -1) {
            int master = 0;
            double dflt = 1.0;
            const std::string cap = g1.text(r, 0);
            if (r <= crun.nFIP) {
                // Each rule gives how many rows back the master lies and the ratio to use when the
                // master's initial value is 0. M4, for example, follows the row two above it with
                // 0.38.
                struct Rule { const char* name; int back; double f; } rules[] = {
                    {"M2", 1, 0.56}, {"M4", 2, 0.38}, {"P4", 1, 0.75}, {"P6", 2, 0.5}, {"F^4", 1, 0.7}, {"F^6", 2, 0.5}};
                for (const Rule& rule : rules)
                    if (cap.find(rule.name) != std::string::npos) { master = r - rule.back; dflt = rule.f; }
            } else if (r <= crun.nFIP + crun.ncfterms) {
                const int i0 = rankZeroTerm(crun, crun.CFterms(r - crun.nFIP).k);
                // In a superposition-model fit the row is its own master, because the model
                // supplies the value. Its factor is then its initial value relative to the q = 0
                // term of its rank: 200 against 800 gives 0.25. Otherwise the q = 0 row is the
                // master, and 0 means there is none.
                master = smFit ? r : (i0 > 0 ? crun.nFIP + i0 : 0);
                if (smFit && i0 > 0 && initialOf(crun.nFIP + i0) != 0) dflt = initialOf(r) / initialOf(crun.nFIP + i0);
            } else if (r <= crun.nPar) {
                const int i0 = rankZeroTerm(crun, crun.CFterms(r - crun.nFIP - crun.ncfterms).k);
                master = smFit ? r : (i0 > 0 ? crun.nFIP + crun.ncfterms + i0 : 0);
                if (smFit && i0 > 0 && initialOf(crun.nFIP + crun.ncfterms + i0) != 0)
                    dflt = initialOf(r) / initialOf(crun.nFIP + crun.ncfterms + i0);
            } else if (r >= crun.nPar + 3) {
                const int j = r - crun.nPar - 2;
                // Odd j are B rows and even j are t rows, so the master is the rank 2 row of the
                // same sort. The two rank 2 rows become their own masters, with their initial
                // value as the factor.
                master = (j % 2 == 1) ? crun.nPar + 3 : crun.nPar + 4;
                dflt = initialOf(r);
            }
            if (master <= 0) {
                fixRow(r, "no parameter to link with (-1)");
            } else if (master == r && !smFit) {
                fixRow(r, "cannot be linked to itself");
            } else {
                const double im = initialOf(master);
                // The ratio of the initial values is kept during the fit: 300 linked to 600 gives
                // 0.5. When the master starts at 0, the default avoids a division by 0.
                const double f = (master == r) ? dflt : (im != 0 ? initialOf(r) / im : dflt);
                fset.parLink(r) = parLinkRecord{-1, f, static_cast<Int16>(master), true};
            }
        } else {
            const long n = -o;
            if (n == r) {
                // The row number is checked against nPar, so neither a statistics row nor a model
                // row can be named as a master by number.
                fixRow(r, "cannot be linked to itself");
            } else if (n < 1 || n > crun.nPar) {
                fixRow(r, "linked to row " + std::to_string(n) + ", which holds no parameter");
            } else {
                const double im = initialOf(static_cast<int>(n));
                fset.parLink(r) = parLinkRecord{-1, im != 0 ? initialOf(r) / im : 1.0, static_cast<Int16>(n), true};
            }
        }
        // This runs after the option is settled, so a row that fixRow has just set to 0 also loses
        // its "->" part.
        checkparametercaption(crun, w, r);
    }
    // Chains of links that come back to themselves hold no value: their rows become fixed.
    std::vector<int> circular;
    // Each linked row is followed from master to master until it ends or comes back to its start.
    // The step limit ends a walk that enters a circle not containing the starting row; such a row
    // keeps its link.
    for (int r : rowsToDo) {
        if (fset.parLink(r).ilink == 0 || fset.parLink(r).ifitpar == r) continue;
        int cur = r;
        for (int steps = 0; steps <= crun.nPar + 8; ++steps) {
            const parLinkRecord& l = fset.parLink(cur);
            if (l.ilink == 0 || l.ifitpar == cur || l.ifitpar < 1 || l.ifitpar > crun.nPar + 8) break;
            cur = l.ifitpar;
            if (cur == r) {
                circular.push_back(r);
                break;
            }
        }
    }
    // The circles are broken only after all were found. With row 5 linked to 6 and 6 to 5, fixing
    // 5 at once would hide the circle from 6. Linked rows are in neither list yet, so fixRow
    // enters none twice.
    for (int r : circular) {
        fixRow(r, "its links run in a circle");
        checkparametercaption(crun, w, r);
    }
    if (!problems.empty())
        platform::msgBox("These parameters are fixed because their links cannot hold:\n" + problems, Buttons::OK,
                         Icon::Exclamation, "Error in parameter setting");
    // 11.
    w.tag = "Edited";
    // 12. Observed levels.
    FitTableView view(g2);
    // Usable rows are packed without gaps, so n is not the table row: if only rows 1 and 3
    // qualify, they become entries 1 and 2.
    int n = 0;
    for (int i = 1; i < g2.rows(); ++i) {
        const auto obs = g2.number(i, egrid::Obs);
        if (!obs || !checkstate(crun, g2.text(i, egrid::State))) continue;
        ++n;
        fset.obsstate(n) = vb::CInt(g2.textValue(i, egrid::State));
        fset.obsenergy(n) = *obs;
        fset.obserror(n) = g2.leadingNumber(i, egrid::Error);
        fset.obsrefstate(n) = 0;
        // A negative error is a marker as well as a size: such a row also gets a reference level,
        // and the sign is kept in obserror. The uses below therefore take the absolute value.
        if (fset.obserror(n) < 0) fset.obsrefstate(n) = levelOfRow(crun, view, i);
        if (fset.obserror(n) == 0) fset.obserror(n) = 1;
        double d = std::fabs(g2.leadingNumber(i, egrid::Calc) - fset.obsenergy(n));
        // The difference is never taken smaller than the error: with an error of 5, a deviation of
        // 2 is stored as 5 and one of 12 as 12.
        if (d < std::fabs(fset.obserror(n))) d = std::fabs(fset.obserror(n));
        fset.calcobsdiff(n) = d;
    }
    fset.nobsrows = static_cast<Int16>(n);
    isuccess = validateFitSet(fset, crun, w, mode);
}

double fitEav(FitSet& fset, CalcRun& crun, CFfitModel& w, bool fromUser) {
    FitTable& g2 = w.Grid2;
    crun.ncfterms = fset.ncfpar;
    // A fixed Eav stays where the user put it: the figures shown are those at that Eav, and the
    // fit steps fit them so. Only "Fit for Eav only" frees and fits it.
    if (!fromUser && vb::Trim(w.Grid1.text(1, pgrid::Opt)) == "0") return 0.0;
    w.Grid1.setText(1, pgrid::Opt, "1");
    w.tag = "Edited";
    const bool freeIon = freeIonRun(crun);
    double sum = 0, weight = 0;
    for (int r = 1; r < g2.rows(); ++r) {
        const auto obs = g2.number(r, egrid::Obs);
        const auto st = g2.number(r, egrid::State);
        if (!obs || !st) continue;
        const long s = vb::CLng(*st);
        // The state number comes from a cell the user can edit, so it is checked against both the
        // state count and the stored records before it is used as an index.
        if (s < 1 || s > crun.nstates() || s > crun.levelrecords.ubound()) continue;
        const levelRecord& lv = crun.levelrecords(s);
        // A free-ion level counts 2J + 1 times, with J from its first component (J = 4.5 gives
        // 10); other runs use the stored degeneracy.
        const double wgt = freeIon ? std::nearbyint(2.0 * lv.comps[1].J + 1.0) : lv.ndeg;
        // Rows with a negative error are tied to a reference level, so they do not take part in
        // the mean.
        if (g2.leadingNumber(r, egrid::Error) < 0) continue;
        sum += wgt * (*obs - lv.energy);
        weight += wgt;
    }
    // Residuals of 10 and 4 with weights 2 and 4 give (20 + 16) / 6 = 6. Without a usable row the
    // shift is 0.
    const double d = weight > 0 ? sum / weight : 0.0;
    double& eav = crun.parvalues(1);
    const double span = crun.nstates() >= 1 && crun.levelrecords.ubound() >= crun.nstates()
                            ? std::fabs(crun.levelrecords(crun.nstates()).energy - crun.levelrecords(1).energy)
                            : 0.0;
    // A positive Eav stays when the shift is nearly as large as Eav itself or reaches a tenth of
    // the span of the levels. With Eav 36000 and d 36100 the difference of 100 is below 721, so it
    // stays. An Eav of 0 or less takes whatever shift was found. A span of 0 makes the second test
    // true.
    const bool keep = eav > 0 && (std::fabs(eav - d) <= 0.01 * (std::fabs(eav) + std::fabs(d)) || 0.1 * span <= std::fabs(d));
    if (!keep && d != 0) {
        eav += d;
        // The stored levels move with Eav only.
        Array1<levelRecord>& recs = crun.levelrecords.write();
        // Eav adds the same constant to every level, so the stored energies can be moved without a
        // new diagonalization, and the eigenvectors stay valid.
        for (long i = 1; i <= crun.nstates() && i <= recs.ubound(); ++i) recs(i).energy += d;
    }
    w.Grid1.setNumber(1, pgrid::Final, eav, formatField(eav, "#0.00", 0));
    // With the automatic update the fit errors follow the moved Eav.
    if (w.mnuoptionsautoupdate.checked && w.Grid1.leadingNumber(2, pgrid::Error) > 0)
        SDMfitSM(fset, crun, w, static_cast<Int16>(crun.icalctype % 10), 0);
    // d is returned even when Eav was kept, so a nonzero result does not prove that Eav moved.
    return d;
}

void mnusetfitEav_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // While this tag is "1", cmdupdatesv_sub leaves out its own Eav check, so the Eav fitted here
    // is not fitted again during the refresh.
    w.mnusetFitEav.tag = "1";
    fitEav(fset, crun, w, true);
    w.Grid1.tag = "Fitted";
    w.updateenergies.tag = "1";
    refreshEnergies(fset, crun, w);
    w.updateenergies.tag = "0";
    w.mnusetFitEav.tag = "0";
    runmode::toFitMatrix(crun);
}

void checkMaxLevelOfWindow(FitSet& fset, CalcRun& crun, CFfitModel& w, int statenumber) {
    (void)statenumber;
    FitTableView view(w.Grid2);
    checkmaxlevel(fset, crun, view, freeIonRun(crun));
}

}  // namespace fitting

// ================================================================ buttons

namespace fitting {

namespace {

// A refresh with the Adopt flags set; false when its recalculation failed.
bool refreshAdopting(FitSet& fset, CalcRun& crun, CFfitModel& w, bool gfactors) {
    w.cmdadopt.tag = "1";
    w.cmdupdatesv.tag = "1";
    bool ok = true;
    // The g-factor refresh gives no result that is looked at here, so this path returns true.
    if (gfactors) updategfactorsNow(fset, crun, w);
    else ok = !updateenergiesNow(fset, crun, w).recalculationFailed;
    w.cmdupdatesv.tag = "0";
    w.cmdadopt.tag = "0";
    return ok;
}

// Eav check: the ground level's observed energy (the lowest of the table, whatever the order of
// its rows) against its state, limit in cm^-1 times the unit.
void eavCheck(FitSet& fset, CalcRun& crun, CFfitModel& w, double limit) {
    FitTable& g = w.Grid2;
    // The fit is the default: it also runs when the ground row has no state or one outside the
    // stored levels, since nothing then shows that Eav is close.
    bool far = true;
    const int ground = lowestObservedRow(FitTableView(g));
    const auto e = g.number(ground, egrid::Obs);
    const auto s = g.number(ground, egrid::State);
    if (e && s) {
        const long k = vb::CLng(*s);
        if (k >= 1 && k <= crun.nstates() && k <= crun.levelrecords.ubound())
            far = std::fabs(crun.levelrecords(k).energy - *e) > limit * crun.energyUnitFactor();
    }
    // fitEav is called as an automatic call, so an Eav the user fixed stays put however far the
    // ground level lies.
    if (far) fitEav(fset, crun, w);
}

}  // namespace

void cmdadopt_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // Grid events are off while labels and rows are rewritten; the destructor switches them on
    // again at each of the returns inside the command.
    struct EventsBack {
        Int16& on;
        ~EventsBack() { on = -1; }
    } back{w.gridEventsOn};
    // A recalculation that fails leaves the run, the labels and the caption as they were.
    refreshingCommand(fset, crun, w, "Adopt", [&] {
        w.gridEventsOn = 0;
        w.mnucalculategfactors.tag.clear();
        if (w.mnuoptionshowgfit.checked) refreshAdopting(fset, crun, w, true);
        FitTable& g = w.Grid2;
        auto newSet = [&](bool freeIonVariant) {
            buildNewEnergySet(crun, w, freeIonVariant);
            // The set is already built when the title is asked for, so cancelling the question
            // keeps the set and leaves its title empty.
            const auto title =
                platform::inputBox("Give title to the new set of energies", "Title for new energy set", w.label2);
            w.label2 = title.value_or("");
            return refreshAdopting(fset, crun, w, false);
        };
        if (g.tag.empty()) return newSet(true);
        // This tag is left by a replacement of all labels. The next Adopt turns it into "adopted"
        // and refreshes without asking again.
        if (g.tag == "Alladopted") {
            g.tag = "adopted";
            return refreshAdopting(fset, crun, w, false);
        }
        int empty = 0;
        for (int r = 1; r < g.rows(); ++r)
            if (g.text(r, egrid::Label).empty()) ++empty;
        // rows() includes the header, so a table of 10 levels has 11 rows and is wholly unlabelled
        // when 10 are empty. Only then is the table rebuilt; a partly labelled one just gets its
        // gaps filled.
        if (g.rows() <= 1 || empty == g.rows() - 1) return newSet(false);
        if (empty > 0) {
            g.tag = "adopted";
            return refreshAdopting(fset, crun, w, false);
        }
        if (platform::msgBox("Really want to adopt the calculated statevector label? Warning: All existing "
                             "labels will be replaced!",
                             Buttons::YesNoCancel, Icon::None, "Adopt all statevector labels") == platform::Answer::Yes) {
            // The labels are emptied first because the refresh fills empty cells.
            for (int r = 1; r < g.rows(); ++r) g.setText(r, egrid::Label, "");
            g.tag = "Alladopted";
            return refreshAdopting(fset, crun, w, false);
        }
        // Answering No or Cancel is not a failure, so true is returned.
        return true;
    });
}

AutoMatchReport Cmdauto_sub(FitSet& fset, CalcRun& crun, CFfitModel& w, const std::vector<char>& held) {
    const OneStateReport once(w);
    // States are calculated anew when an update is pending or the run is still in mode 0 or 1; in
    // later fit steps the states at hand are matched.
    const bool recalculates = w.cmdupdatesv.tagInt() != 0 || crun.fitStep <= 1;
    // The matching of states calculated first: a cancelled dialog matches nothing.
    if (recalculates && !calculationInputsTaken(w)) return {};
    statusPRINT("AutoMatch in progress  ... started since " + core::isoDateTimeText());
    if (recalculates) {
        if (w.runCalculation) w.runCalculation(crun, fset, requestInMode(crun));
        // The pending mark is cleared before the matching, which then works on the states just
        // calculated.
        w.cmdupdatesv.tag = "0";
    }
    const AutoMatchReport rep = autoMatchLevels(fset, crun, w, held);
    statusPRINT("AutoMatch completed at " + core::isoDateTimeText() +
                (rep.kept ? ": the assignment found is kept (see the Log Book)" : std::string()));
    return rep;
}

bool cmdupdatesv_sub(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    w.cmdupdatesv.tag = "1";
    statusPRINT("Update of statevectors in progress  ... started since " + core::isoDateTimeText());
    w.tag = "Updated";
    // Above mode 0 the run's states are used as they are. Otherwise the run is put into the
    // fit-matrix mode first, because requestInMode copies the mode it finds, and it is marked as
    // updated only after the calculation succeeded.
    if (crun.fitStep <= 0) {
        runmode::toFitMatrix(crun);
        if (w.runCalculation && !w.runCalculation(crun, fset, requestInMode(crun))) {
            statusPRINT("Update of statevectors ended at " + core::isoDateTimeText() + " without a calculation");
            return false;
        }
        runmode::toStatesUpdated(crun);
    }
    // This comes before the two refreshes because it may move all levels, and the tables must show
    // the moved ones.
    if (w.mnusetFitEav.tagInt() != 1) eavCheck(fset, crun, w, 500);
    updateenergiesNow(fset, crun, w);
    gfactorsAfterUpdate(fset, crun, w);
    statusPRINT("Update of statevectors completed at " + core::isoDateTimeText());
    return true;
}

void cmdupdatesv_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // The update recalculates the states: the file first, so that a cancelled dialog leaves
    // everything as it was.
    if (!calculationInputsTaken(w)) return;
    // Ends the running state of the ultimate fit, which initcffit reads from this tag.
    w.CmdUfit.tag = "0";
    {
        // An update whose calculation is refused, declined or fails leaves the run, its mode,
        // values and states and the tables as it found them.
        FitKept found(fset, crun, w);
        // The check lies inside the kept scope, so an Eav shift made here is undone too if the
        // update fails. Its limit of 100 is tighter than the 500 used inside the update.
        eavCheck(fset, crun, w, 100);
        if (!cmdupdatesv_sub(fset, crun, w)) {
            w.cmdupdatesv.tag = "0";
            return;
        }
        // Without this call the destructor of `found` would put the old values back at the end of
        // the block, even after a successful update.
        found.keep();
    }
    w.cmdupdatesv.tag = "1";
    // The state window refreshes from the new vectors (it skips its own recalculation
    // while the marker is not "0").
    stateWindowRefresh();
    w.cmdupdatesv.tag = "0";
}

}  // namespace fitting
