// fitlogcalcs.cpp - immediate Log Book calculations of the fitting window.
#include "fitting/fitlogcalcs.h"

#include <cmath>

#include "core/cfrank.h"
#include "core/boxnumbers.h"
#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitengines.h"
#include "fitting/fitset.h"
#include "input/model/inputshared.h"
#include "input/model/ptgroups.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/gfactors.h"
#include "states/magnetic.h"
#include "states/states_shared.h"
#include "states/runmode.h"

namespace fitting {

namespace {

// Fifteen significant digits without trailing zeros, so 2.50 prints as 2.5 and binary noise such
// as that of 0.1 does not show.
std::string generalNumber(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

// A plain switch and not a counter: a call with false enables the Run button whatever its state
// was before.
void runBusy(CFfitModel& w, bool busy) {
    w.cmdRun.caption = busy ? "Calc" : "Ru&n";
    w.cmdRun.enabled = !busy;
}

// Depth of the mutual calls of the g-factor command and the state-vector update.
struct CallDepth {
    // Held by reference, so the destructor lowers the same counter on every way out of the scope.
    int& d;
    explicit CallDepth(int& depth) : d(depth) { ++d; }
    ~CallDepth() { --d; }
};

// 0 while no g-factor command runs. The command itself sees 1 when it was started directly and 2
// when gfactorsAfterUpdate started it.
int& gfactorDepth() {
    static int depth = 0;  // one command at a time on the interface thread
    return depth;
}

}  // namespace

// One state number prints gz only, two print gx, gy and gz for the pair; further words are
// ignored. The matrix elements come from the states the run holds now, nothing is recalculated.
void mnucalcSpinPar_Click(CalcRun& crun, CFfitModel& w) {
    (void)w;
    const auto answer = platform::inputBox("Give a list of state number to calculate spin Hamiltonian parameters:",
                                           "Calculation of spin Hamiltonian parameters", "");
    if (!answer || answer->empty()) return;
    std::string text = *answer;
    for (char& c : text)
        if (c == ',' || c == ';') c = ' ';
    const StrArray words = splitLine(text);
    // Units digit 5 is a free-ion run, which ends here without a message.
    if (crun.icalctype % 10 == 5) return;
    const std::string first = words.ubound() >= words.lbound() ? words(words.lbound()) : std::string();
    // Accepts a whole number within both the state count and the stored level records. For 2.5, s
    // becomes 3 and the difference of 0.5 refuses it. Since s is written even on refusal, use it
    // only after true.
    auto stateOf = [&crun](const std::string& word, int& s) {
        const auto n = core::boxNumber(word);
        if (!n) return false;
        const double v = *n;
        s = static_cast<int>(std::lround(v));
        return std::fabs(v - s) < 1e-9 && s >= 1 && s <= crun.nstates() && s <= crun.levelrecords.ubound();
    };
    int i = 0;
    if (!stateOf(first, i)) {
        linePRINT("Invalid state number: " + first);
        return;
    }
    const Int16 kind = static_cast<Int16>(crun.icalctype % 10);
    double mx = 0, my = 0, mz = 0, mzJ = 0;
    magMomentME(crun, crun.nstates(), kind, static_cast<Int16>(i), static_cast<Int16>(i), mx, my, mz, mzJ);
    // From the diagonal element alone: mz = 1.5 gives gz = 3. For a pair, gx and gy keep these
    // diagonal values only when both off-diagonal x and y elements are below 1e-6.
    double gx = 2 * mx, gy = 2 * my, gz = 2 * mz;
    const levelRecord& lv = crun.levelrecords(i);
    const int m = lv.comps[1].imultiplet;
    std::string label;
    if (m >= 1 && m <= crun.Jmultiplets.ubound()) label = fixedText(crun.Jmultiplets(m).label, 10) + generalNumber(crun.Jmultiplets(m).J);
    linePRINT("Level " + std::to_string(i) + " " + label + " Energy=" + generalNumber(lv.energy));
    auto F = [](double x) { return formatField(x, "#0.0000", 0); };
    if (words.ubound() - words.lbound() < 1) {
        linePRINT("gz=" + F(gz));
        return;
    }
    int j = 0;
    if (!stateOf(words(words.lbound() + 1), j)) {
        linePRINT("Invalid state number: " + words(words.lbound() + 1));
        return;
    }
    double mxij = 0, myij = 0, mzij = 0;
    magMomentME(crun, crun.nstates(), kind, static_cast<Int16>(i), static_cast<Int16>(j), mxij, myij, mzij, mzJ);
    // A pair whose z element is not small splits in z: gz from both elements.
    const double gzPair = std::sqrt(4 * mz * mz + 4 * mzij * mzij);
    // Three cases. With x or y coupling and no z coupling, gz is the difference of the two
    // diagonal elements. With z coupling as well, or without x and y coupling, it is gzPair: mz =
    // 1.5 and mzij = 2 give sqrt(9 + 16) = 5.
    if (std::fabs(mxij) >= 1e-6 || std::fabs(myij) >= 1e-6) {
        gx = 2 * mxij;
        gy = 2 * myij;
        if (std::fabs(mzij) < 1e-6) {
            double a = 0, b = 0, mzjj = 0;
            magMomentME(crun, crun.nstates(), kind, static_cast<Int16>(j), static_cast<Int16>(j), a, b, mzjj, mzJ);
            // Signed: mz = -1.5 for the first state and 1.5 for the second give 3, and the states
            // named in the other order give -3.
            gz = mzjj - mz;
        } else {
            gz = gzPair;
        }
    } else {
        gz = gzPair;
    }
    linePRINT("gx=" + F(gx) + " gy=" + F(gy) + " gz=" + F(gz));
}

// Two passes, the mean first and then the spread about it. A free-ion level counts 2J+1 times,
// since it stands for that many states; otherwise each record counts once. Free-ion levels at 0
// with J = 4 and at 100 with J = 0 have weights 9 and 1: mean 10, SD sqrt(9000 / 10) = 30.
void mucalculateavSDenergies_Click(const CalcRun& crun, CFfitModel& w, double* average, double* sd) {
    linePRINT(std::string(53, '#'));
    linePRINT(w.label1);
    const bool fi = crun.icalctype % 10 == 5;
    double sw = 0, swe = 0;
    for (int i = 1; i <= crun.nstates() && i <= crun.levelrecords.ubound(); ++i) {
        const double wt = fi ? std::nearbyint(2 * crun.levelrecords(i).comps[1].J + 1) : 1.0;
        sw += wt;
        swe += wt * crun.levelrecords(i).energy;
    }
    const double av = sw > 0 ? swe / sw : 0.0;
    double s2 = 0;
    for (int i = 1; i <= crun.nstates() && i <= crun.levelrecords.ubound(); ++i) {
        const double wt = fi ? std::nearbyint(2 * crun.levelrecords(i).comps[1].J + 1) : 1.0;
        s2 += wt * (crun.levelrecords(i).energy - av) * (crun.levelrecords(i).energy - av);
    }
    // Divided by the whole weight, not by one less; without levels both figures are 0 instead of a
    // division by zero.
    const double SD = sw > 0 ? std::sqrt(s2 / sw) : 0.0;
    linePRINT("Average Energy = " + formatField(av, "######.###", 0));
    linePRINT("SD of all energies = " + formatField(SD, "######.###", 0));
    if (average) *average = av;
    if (sd) *sd = SD;
}

void mnucalculatefiterrors_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // A units digit of 1 in this tag marks a running ultimate fit, so the marker is cleared before
    // the engine is called.
    w.CmdUfit.tag = "0";
    const bool keep = w.mnuoptionsfiterrors.checked;
    // The option is forced on only for this calculation; a return added before it is restored
    // would leave the user's menu changed.
    w.mnuoptionsfiterrors.checked = true;
    linePRINT("#### Calculating fit errors  ### as started at " + core::timeText());
    runBusy(w, true);
    const int tens = (crun.icalctype / 10) % 10;
    // Only these fit kinds run the engine, and 6, the superposition-model fit, is the one that
    // passes 1 as last argument. For icalctype 61 the tens digit is 6 and the kind 1. Other codes
    // just log the start and set the column width.
    if (tens == 1 || tens == 5 || tens == 6) {
        SDMfitSM(fset, crun, w, static_cast<Int16>(crun.icalctype % 10), tens == 6 ? 1 : 0);
        updateenergiesNow(fset, crun, w);
    }
    w.mnuoptionsfiterrors.checked = keep;
    // Multiplied before the integer division, which would otherwise round the share down to 0: a
    // width of 5250 gives 460.
    w.Grid2.setColWidth(egrid::FitErr, static_cast<int>((static_cast<long>(w.Grid2.widthTwips) * 46) / 525));
    runBusy(w, false);
}

// Unlike the command above, this runs the engine whatever the tens digit is and leaves the
// fit-error option as the user set it.
void mnufunctionestimatefiterror_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    SDMfitSM(fset, crun, w, static_cast<Int16>(crun.icalctype % 10), 0);
    w.Grid1.tag = "Edited";
    w.updateenergies.tag = "1";
    updateenergiesNow(fset, crun, w);
    w.updateenergies.tag = "0";
}

void gfactorsOfCalculatedStates(const FitSet& fset, CalcRun& crun, CFfitModel& w) {
    // highestlevel 0 means all states.
    int n = fset.highestlevel;
    if (n <= 0 || n > crun.nstates()) n = crun.nstates();
    if (crun.icalctype % 10 != 5) {
        const Int16 kind = static_cast<Int16>(crun.icalctype % 10);
        // An odd number of electrons gives Kramers doublets, an even number does not have to, so
        // the two cases need different routines: 3 electrons go to gfactorsKramers.
        if (crun.nelectrons % 2 == 0) gfactorsNonKramers(crun, crun.nstates(), kind, static_cast<Int16>(n), 0);
        else gfactorsKramers(crun, crun.nstates(), kind, static_cast<Int16>(n), 0);
        w.mnucalculategfactors.tag = "calculated";
    }
}

void mnucalculategfactors_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    CallDepth depth(gfactorDepth());
    runBusy(w, true);
    // Brings the states up to date first, but only when the command was started directly. The
    // depth of 1 also makes gfactorsAfterUpdate return at the end of that update, so the g-factors
    // are not calculated twice.
    if (crun.fitStep <= 2 && gfactorDepth() == 1) cmdupdatesv_sub(fset, crun, w);
    if (crun.fitStep < 999) linePRINT("#### Calculating g-factors  ### as started at " + core::timeText());
    const Int16 keepStore = crun.inputs.storeaddprops;
    // The command sets this tag itself further down, so a repeated call with unchanged states goes
    // straight to the g-factors.
    if (w.tag != "Updated") {
        if (!crun.inputs.storeaddprops) {
            // Switched on for the duration of the command only; the user's setting is put back
            // after the g-factors.
            crun.inputs.storeaddprops = -1;
            runmode::toFitMatrix(crun);
        }
        if (crun.fitStep <= 1) {
            runmode::toStatesUpdated(crun);
            updateenergiesNow(fset, crun, w);
        }
    }
    w.tag = "Updated";
    gfactorsOfCalculatedStates(fset, crun, w);
    crun.inputs.storeaddprops = keepStore;
    w.cmdupdatesv.tag = "1";
    runBusy(w, false);
    // Left at "0", which tells the next fit step that it needs no calculation beforehand once the
    // fit step is past 1.
    w.cmdupdatesv.tag = "0";
}

// The depth goes to 1 here and to 2 inside the command, whose test for 1 then fails, so update and
// command cannot call each other without end.
void gfactorsAfterUpdate(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    if (gfactorDepth() != 0 || !w.mnustoreaddproperties.checked || crun.icalctype % 10 == 5) return;
    CallDepth depth(gfactorDepth());  // the g-factor command then starts no second update
    mnucalculategfactors_Click(fset, crun, w);
}

// ---------------------------------------------------------------- invariants

void InvariantSums::add(int k, int q, double value, double error, double factor) {
    // Guards the arrays, whose index is the rank itself; index 0 stays unused.
    if (k < 1 || k > 6) return;
    // A term with q other than 0 stands for both +q and -q and counts twice. Rank 2, q = 2 and
    // value 100 add 2 * 10000 / 5 = 4000.
    const double w = q == 0 ? 1.0 : 2.0;
    S[k] += factor * w * value * value / (2 * k + 1);
    // Half the change of S for the given errors, added as absolute amounts, so errors of different
    // terms never cancel.
    D[k] += factor * w * std::fabs(value * error) / (2 * k + 1);
}
double InvariantSums::s(int k) const { return std::sqrt(S[k]); }
// As D is half the change of S, D / sqrt(S) is the change of the root. Rank 2, q = 0, value 100
// and error 5 give S = 2000, D = 100 and an uncertainty of 2.236. The other branch avoids dividing
// by zero.
double InvariantSums::ds(int k) const { return S[k] > 0 ? D[k] / std::sqrt(S[k]) : D[k]; }

// Works on the Final and Error columns of the parameter table, so values typed there count before
// any run; calculateinvariants uses the run's own values. The fit set's terms are copied into the
// run on the way.
void mnucalcualteCFstrength_Click(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    crun.ncfterms = fset.ncfpar;
    if (crun.ncfterms < 1) return;
    InvariantSums sums;
    double G = 0, dG = 0;
    const int group = crun.inputs.curPtGroup.ptGroupNo;
    for (int i = 1; i <= fset.ncfpar; ++i) {
        crun.CFterms(i) = fset.cftermsfit(i);
        const int k = crun.CFterms(i).k, q = crun.CFterms(i).q;
        const double v = w.Grid1.leadingNumber(crun.nFIP + i, pgrid::Final), e = w.Grid1.leadingNumber(crun.nFIP + i, pgrid::Error);
        if (!core::cfRank(k)) {
            platform::msgBox(core::cfRankProblem(k), platform::Buttons::OK,
                             platform::Icon::Exclamation, "Error in CF invariants and strength");
            return;
        }
        // Held apart because the rank 6 sum is multiplied by 8 below, a factor that belongs to the
        // q = 0 term only. The 5/11 is the share of the term tied to q = 2, as the 10/11 in
        // calculateinvariants.
        if (k == 6 && q == 2 && (group == 3 || group == 5)) {
            G = (2.0 / 13) * (1 + 5.0 / 11) * v * v;
            dG = (2.0 / 13) * (1 + 5.0 / 11) * std::fabs(v) * e;
            continue;
        }
        sums.add(k, q, v, e);
    }
    // In a cubic field the q = 0 term fixes other terms of its rank, and the factors add their
    // share. On the fourfold axis the rank 4, q = 4 term squared is 5/14 of the q = 0 term squared
    // and counts twice, hence 10/14. S and D take the same factor, which keeps the relative error.
    if (crun.icubiccf || (group >= 1 && group <= 5)) {
        if (crun.foldSym == 3) {
            for (double* a : {&sums.S[4], &sums.D[4]}) *a *= 1 + 20.0 / 7;
            for (double* a : {&sums.S[6], &sums.D[6]}) *a *= 1 + 70.0 / 96 + 154.0 / 192;
        } else {
            for (double* a : {&sums.S[4], &sums.D[4]}) *a *= 1 + 10.0 / 14;
            sums.S[6] = 8 * sums.S[6] + G;
            sums.D[6] = 8 * sums.D[6] + dG;
        }
    }
    linePRINT(std::string(53, '#'));
    linePRINT(w.label1);
    double T = 0, U = 0;
    for (int k = 2; k <= 6; k += 2) {
        const double c = rmeCk(3, static_cast<Int16>(k), 3);
        // Weights each rank by the squared reduced matrix element for l = 3. U adds up like T and
        // is half its change, so U / N is the uncertainty of the root.
        T += c * c * sums.S[k];
        U += c * c * sums.D[k];
        linePRINT("CF Rotational invariants s" + std::to_string(k) + " = " + formatField(sums.s(k), "####.###", 0) +
                  formatUncertainty(sums.ds(k), "##.###"));
    }
    const double N = std::sqrt(T);
    linePRINT("Crystal field strength = " + formatField(N, "####.###", 0) + formatUncertainty(T > 0 ? U / N : U, "##.###"));
}

// Prints the crystal-field invariants, then, with correlation terms in use, theirs and the ratio
// per rank, and last writes start values for linked correlation rows. A fit step calls it after
// the run holds the new values and errors.
void calculateinvariants(FitSet& fset, CalcRun& crun, CFfitModel& w) {
    if (crun.ncfterms < 1) return;
    InvariantSums cf;
    // Adds only the extra share of the tied terms, as the plain term is already added by the
    // caller: 7 here and 1 there make the factor 8 used above.
    auto cubic = [&](InvariantSums& sums, int k, int q, double B, double e) {
        if (!crun.icubiccf) return;
        if (k == 4 && q == 0) sums.add(4, 0, B, e, crun.foldSym == 3 ? 20.0 / 7 : 10.0 / 14);
        if (k == 6 && q == 0) sums.add(6, 0, B, e, crun.foldSym == 3 ? 70.0 / 96 + 154.0 / 192 : 7.0);
        if (k == 6 && q == 2 && crun.foldSym == 2) sums.add(6, 0, B, e, 10.0 / 11);
    };
    for (int d = 1; d <= crun.ncfterms; ++d) {
        const int k = crun.CFterms(d).k, q = crun.CFterms(d).q;
        if (!core::cfRank(k)) {
            platform::msgBox(core::cfRankProblem(k), platform::Buttons::OK,
                             platform::Icon::Exclamation, "Error in CF invariants");
            return;
        }
        // Values stand as free-ion, crystal-field, then correlation parameters in the same term
        // order. With nFIP = 20 and 9 terms, the first are at 21 to 29 and the second at 30 to 38.
        const double B = crun.parvalues(crun.nFIP + d), e = crun.parerrors(crun.nFIP + d);
        cf.add(k, q, B, e);
        cubic(cf, k, q, B, e);
    }
    linePRINT("CF Rotational invariants sk: " + formatAuto(cf.s(2), "#0.000") + formatUncertainty(cf.ds(2), "#0.00") +
              " " + formatAuto(cf.s(4), "#0.000") + formatUncertainty(cf.ds(4), "#0.00") + "  " +
              formatAuto(cf.s(6), "#0.000") + formatUncertainty(cf.ds(6), "#0.00"));
    if (!crun.inputs.useCCF || crun.parvalues.ubound() < crun.nFIP + 2 * crun.ncfterms) return;
    if (crun.ccfvalues.ubound() < 6) crun.ccfvalues.redim(1, 6);
    if (fset.ccferrors.ubound() < 6) fset.ccferrors.redim(1, 6);
    // A rank without a q = 0 term keeps the factor 1, so its ratio comes out positive.
    for (int k = 1; k <= 6; ++k) {
        crun.ccfvalues(k) = 1;
        fset.ccferrors(k) = 0;
    }
    InvariantSums cc;
    auto sign = [](double x) { return x > 0 ? 1.0 : x < 0 ? -1.0 : 0.0; };
    for (int d = 1; d <= crun.ncfterms; ++d) {
        const int k = crun.CFterms(d).k, q = crun.CFterms(d).q;
        if (!core::cfRank(k)) {
            platform::msgBox(core::cfRankProblem(k), platform::Buttons::OK,
                             platform::Icon::Exclamation, "Error in CCF invariants");
            return;
        }
        const double C = crun.parvalues(crun.nFIP + crun.ncfterms + d), e = crun.parerrors(crun.nFIP + crun.ncfterms + d);
        // The invariants are roots and carry no sign, so the ratio takes it from the q = 0 pair:
        // -400 and 8 give -1.
        if (q == 0) crun.ccfvalues(k) = sign(crun.parvalues(crun.nFIP + d)) * sign(C);
        cc.add(k, q, C, e);
        cubic(cc, k, q, C, e);
    }
    std::string line = "CCF Rotational invariants sk(CCF): ";
    for (int k = 2; k <= 6; k += 2) {
        if (k > 2) line += "  ";
        line += formatAuto(cc.s(k), "##0.00") + formatUncertainty(cc.ds(k), "0.00");
    }
    linePRINT(line);
    for (int k = 2; k <= 6; k += 2) {
        const double sk = cf.s(k);
        if (sk > 0) {
            crun.ccfvalues(k) = crun.ccfvalues(k) * cc.s(k) / sk;
            // The errors of numerator and denominator add up: 4 with error 1 over 200 with error
            // 10 gives 0.02 with error 0.005 + 0.001 = 0.006.
            fset.ccferrors(k) = cc.ds(k) / sk + cc.s(k) * cf.ds(k) / (sk * sk);
        } else {
            fset.ccferrors(k) = cc.ds(k);
        }
    }
    if (!w.mnuoptionsCCFlinkCF.checked) return;
    std::string ratios = "CCF ratio ck: ";
    for (int k = 2; k <= 6; k += 2) {
        if (k > 2) ratios += "  ";
        ratios += formatAuto(crun.ccfvalues(k), "#0.000") + formatUncertainty(fset.ccferrors(k), "0.000");
    }
    linePRINT(ratios);
    int z = 0;
    for (int i = 1; i <= crun.ncfterms; ++i) {
        const int R = crun.nFIP + crun.ncfterms + i;
        const int k = crun.CFterms(i).k;
        // Remembers the latest q = 0 term, whose signs the rows after it use, so the order of the
        // terms matters.
        if (crun.CFterms(i).q == 0) z = i;
        if (w.Grid1.leadingNumber(R, pgrid::Opt) == -1 && cf.s(k) > 0 && z > 0) {
            // Scales the crystal-field value by the ratio of the invariants: 300 with 4 / 200 and
            // opposite signs gives -6. Only the Initial column is written; the run's values stay.
            const double P = sign(crun.parvalues(crun.nFIP + z) * crun.parvalues(crun.nFIP + crun.ncfterms + z)) * crun.parvalues(crun.nFIP + i) *
                             cc.s(k) / cf.s(k);
            w.Grid1.setNumber(R, pgrid::Initial, P, formatField(P, "#0.000", 0));
        }
    }
}

}  // namespace fitting
