// exportplan.cpp - the fitted set as the input window shows it.
#include "fitting/exportplan.h"

#include <cmath>
#include <cstdio>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "fitting/fitlogcalcs.h"
#include "fitting/fitset.h"
#include "fitting/tablefiles.h"
#include "input/model/ptgroups.h"
#include "states/states_shared.h"

namespace fitting {

namespace {

// Strips blanks and tabs at both ends; a text of nothing else becomes empty.
std::string trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Up to 15 significant digits without trailing zeros. The test against 0 turns a negative zero
// into a plain one, which would otherwise print as "-0".
std::string general(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", v == 0 ? 0.0 : v);
    return buf;
}

std::string fixed3(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    return buf;
}

double num(const std::string& t) { return tableNumber(t); }

}  // namespace

// Empty for a cell that is no number or is zero, so the value then stands without an uncertainty;
// the sign of the error is dropped.
std::string exportUncertainty(const std::string& errorCell) {
    if (!isTableNumber(errorCell) || num(errorCell) == 0) return "";
    return formatUncertainty(std::fabs(num(errorCell)), "##.##");
}

// Reads the two digits after the first 'B', blanks ignored: "B 4 0" gives k = 4, q = 0. On false k
// and q keep their old values.
bool rankAndComponent(const std::string& name, int& k, int& q) {
    std::string s;
    for (char c : name)
        if (c != ' ') s += c;
    const std::size_t p = s.find('B');
    if (p == std::string::npos || p + 2 >= s.size() || !std::isdigit(static_cast<unsigned char>(s[p + 1])) ||
        !std::isdigit(static_cast<unsigned char>(s[p + 2])))
        return false;
    k = s[p + 1] - '0';
    q = s[p + 2] - '0';
    return true;
}

// Reads the table by row position: major parameters from row 1, the minor ones after them,
// crystal-field terms after nFIP, their correlation partners ncfterms rows further,
// superposition-model rows after nPar. It also writes to crun, whose ncfterms and CFterms are
// brought in line with the fit set on the way.
ExportPlan buildExportPlan(FitSet& fset, CalcRun& crun, const FitTable& g, bool useCCF, bool smShown) {
    ExportPlan plan;
    auto trimmed = [&](int row) { return trim(g.text(row, pgrid::Final)) + exportUncertainty(g.text(row, pgrid::Error)); };
    // 1 to 4
    plan.eunit = crun.ieunit;
    plan.t2primeFirst = crun.iT2prime == 1;
    for (int j = 0; j < crun.nmajorFIP; ++j)
        plan.major.push_back(g.text(j + 1, pgrid::Final) + exportUncertainty(g.text(j + 1, pgrid::Error)));
    // 6. minor parameters
    plan.minorRows = crun.nminorFIP + 1;
    // A row whose option is "-1" is exported as a ratio to its master row, other rows as their own
    // number. Minor rows 11 and 12 refer to row 10, rows 14 and 15 to row 13: a final value of
    // 1.12 against a master of 2 becomes "0.560M0". A non-numeric value, a "-1" on another row or
    // a zero master leaves no entry.
    for (int v = 1; v <= crun.nminorFIP; ++v) {
        const int r = crun.nmajorFIP + v;
        const std::string opt = trim(g.text(r, pgrid::Opt));
        if (opt != "-1") {
            if (isTableNumber(g.text(r, pgrid::Final)))
                plan.minorValues[v] = general(num(g.text(r, pgrid::Final))) + exportUncertainty(g.text(r, pgrid::Error));
            continue;
        }
        int master = 0;
        const char* name = nullptr;
        if (v == 11 || v == 12) master = crun.nmajorFIP + 10, name = "M0";
        if (v == 14 || v == 15) master = crun.nmajorFIP + 13, name = "P2";
        if (!master) continue;
        const double d = num(g.text(master, pgrid::Final));
        if (d == 0) continue;
        plan.minorValues[v] = fixed3(num(g.text(r, pgrid::Final)) / d) + name;
    }
    // 7.
    plan.t2prime = g.text(crun.nmajorFIP + 4, pgrid::Name).find("T2'") != std::string::npos;
    // The name follows the label in the fourth minor row, not crun.iT2prime, which sets
    // t2primeFirst above.
    plan.t2Name = plan.t2prime ? "T2' " : "T2 ";
    // 8, 9.
    plan.ptGroupIndex = crun.inputs.curPtGroup.ptGroupNo - 1;
    // The last term must be copied before the layout is chosen, because plan.complex and cfRows
    // read its ipar. The complex branch copies the remaining terms as it goes.
    crun.ncfterms = fset.ncfpar;
    if (crun.ncfterms >= 1 && crun.ncfterms <= crun.CFterms.ubound() && fset.ncfpar <= fset.cftermsfit.ubound())
        crun.CFterms(crun.ncfterms) = fset.cftermsfit(fset.ncfpar);
    // 10. correlation crystal field
    plan.ccf = crun.iccf != 0;
    if (plan.ccf) {
        // Both lookups give 0 for an array without elements or a rank outside its bounds, so the
        // text always has three entries, for ranks 2, 4 and 6.
        auto value = [&crun](int k) { return crun.ccfvalues.size() > 0 && k >= crun.ccfvalues.lbound() && k <= crun.ccfvalues.ubound() ? crun.ccfvalues(k) : 0.0; };
        auto error = [&fset](int k) { return fset.ccferrors.size() > 0 && k >= fset.ccferrors.lbound() && k <= fset.ccferrors.ubound() ? fset.ccferrors(k) : 0.0; };
        for (int k = 2; k <= 6; k += 2) {
            if (k > 2) plan.sccfText += "   ";
            plan.sccfText += trim(formatField(value(k), "#0.000", 0)) + formatUncertainty(error(k), "#0.00");
        }
        plan.ccftype = crun.iccftype;
    }
    // 12. crystal-field table: the complex layout for a complex crystal-field run only
    plan.complex = crun.icalctype % 10 == 1 && crun.ncfterms >= 1 && crun.CFterms(crun.ncfterms).ipar != 0;
    // Column 0 gets the row number; columns 1 and 2 get rank and component when the parameter name
    // yields them, and are otherwise not set.
    auto names = [&](int R, int row) {
        int k = 0, q = 0;
        plan.cfCells[{R, 0}] = std::to_string(R);
        if (rankAndComponent(g.text(row, pgrid::Name), k, q)) {
            plan.cfCells[{R, 1}] = std::to_string(k);
            plan.cfCells[{R, 2}] = std::to_string(q);
        }
    };
    if (plan.complex) {
        plan.cfRows = crun.CFterms(crun.ncfterms).ipar + 1;
        for (int i = 1; i <= crun.ncfterms; ++i) {
            crun.CFterms(i) = fset.cftermsfit(i);
            // ipar is the target row, so a real and an imaginary term with the same ipar share it,
            // in columns 3 and 4. The real one has to come first, since each pass resets column 4
            // to "0" before filling it.
            const int R = crun.CFterms(i).ipar;
            // With nFIP = 20 and ncfterms = 9, term 2 is read from row 22 and its correlation
            // partner from row 31.
            const int c = crun.nFIP + i, c2 = crun.nFIP + crun.ncfterms + i;
            plan.cfCells[{R, 4}] = "0";
            names(R, c);
            // The first term and those with q = 0 are written as real, whatever their iimag, with
            // an explicit zero imaginary part.
            if (i == 1 || crun.CFterms(i).q == 0) {
                plan.cfCells[{R, 3}] = trimmed(c);
                plan.cfCells[{R, 4}] = "0";
                if (plan.ccf) {
                    plan.cfCells[{R, 5}] = trimmed(c2);
                    plan.cfCells[{R, 6}] = "0";
                }
            } else if (crun.CFterms(i).iimag == 0) {
                plan.cfCells[{R, 3}] = trimmed(c);
                if (plan.ccf) plan.cfCells[{R, 5}] = trimmed(c2);
            } else {
                plan.cfCells[{R, 4}] = trimmed(c);
                if (plan.ccf) plan.cfCells[{R, 6}] = trimmed(c2);
            }
        }
    } else {
        // Here each term has its own row, so R serves as both term number and table row, and no
        // imaginary column exists.
        plan.cfRows = crun.ncfterms + 1;
        for (int R = 1; R <= crun.ncfterms; ++R) {
            const int c = crun.nFIP + R;
            names(R, c);
            plan.cfCells[{R, 3}] = trimmed(c);
            if (useCCF) plan.cfCells[{R, 4}] = trimmed(crun.nFIP + crun.ncfterms + R);
        }
    }
    // The intrinsic parameters and exponents go to the superposition-model window.
    if (smShown && g.rows() >= crun.nPar + 9)
        for (int k = 2; k <= 6; k += 2) {
            // Rank k fills row k / 2 from two neighbouring grid rows: k = 4 puts rows nPar + 5 and
            // nPar + 6 into row 2. The last row read is nPar + 8, which the row-count test above
            // covers; a shorter table leaves smCells unfilled.
            plan.smCells[{k / 2, 1}] = trimmed(crun.nPar + k + 1);
            plan.smCells[{k / 2, 2}] = trimmed(crun.nPar + k + 2);
        }
    return plan;
}

}  // namespace fitting
