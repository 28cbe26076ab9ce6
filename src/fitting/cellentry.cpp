// cellentry.cpp - the rules of typed cells of the fitting window's tables.
#include "fitting/cellentry.h"

#include <cctype>

#include "core/inputchecks.h"
#include "fitting/tablefiles.h"

namespace fitting {

namespace {

std::string trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

bool allDigits(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// A whole number written with digits alone, an optional sign in front; its value in `v`.
bool wholeNumber(const std::string& s, long& v) {
    std::string d = s;
    bool negative = false;
    if (!d.empty() && (d[0] == '-' || d[0] == '+')) {
        negative = d[0] == '-';
        d = d.substr(1);
    }
    if (!allDigits(d) || d.size() > 9) return false;
    v = std::stol(d) * (negative ? -1 : 1);
    return true;
}

// A typed number is judged as a number field of a loaded table is: one number, whole, within
// the column's bound (the observed energies and errors within kMaxObservedEnergy, the
// parameters within what a Single holds).
bool isNumber(const std::string& t, double bound) { return core::readNumberField(t, bound).ok; }

std::string observedProblem(const std::string& t) {
    if (t.empty() || t == "U" || isNumber(t, kMaxObservedEnergy)) return {};
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']' && isNumber(t.substr(1, t.size() - 2), kMaxObservedEnergy))
        return {};
    return "takes one number, one number in [ ] for a level withheld from the fit, U for a level not observed, "
           "or nothing";
}

std::string numberProblem(const std::string& t, bool emptyAllowed, double bound = core::kParameterBound) {
    if ((t.empty() && emptyAllowed) || isNumber(t, bound)) return {};
    return emptyAllowed ? "takes one number or nothing" : "takes one number";
}

std::string parameterProblem(const FitTable& t, int row, int col, const std::string& text, const std::string& oldText,
                             int parameterRows) {
    const std::string opt = col == pgrid::Opt ? oldText : t.text(row, pgrid::Opt);
    if (trimmed(opt) == "--") return {};
    switch (col) {
        case pgrid::Opt: {
            // A tie names a row that holds a parameter: rows 2 to parameterRows (-1 is the link
            // to the row's related parameter, the statistics rows below hold none).
            long v = 0;
            if (wholeNumber(text, v) && v <= 1 && (v >= -1 || -v <= parameterRows)) return {};
            return parameterRows >= 2
                       ? "takes 1 (free), 0 (fixed), -1 (linked) or -n (tied to the parameter of row n, n from 2 to " +
                             std::to_string(parameterRows) + ")"
                       : std::string("takes 1 (free), 0 (fixed) or -1 (linked)");
        }
        case pgrid::Initial:
        case pgrid::Final: return numberProblem(text, false);
        case pgrid::Previous:
        case pgrid::Error: return numberProblem(text, true);
        default: return {};
    }
}

std::string levelProblem(bool gTable, int col, const std::string& text) {
    if (col == egrid::Obs) return observedProblem(text);
    if (col == egrid::Error) {
        const std::string number = errorNumberText(text, !gTable);
        if (number.empty()) return {};
        return numberProblem(number, true, kMaxObservedEnergy);
    }
    if (col != egrid::State || text.empty()) return {};
    if (allDigits(stateNumberText(text, gTable))) return {};
    return gTable ? "takes the number of a calculated state, optionally followed by its component x, y or z, or "
                    "nothing"
                  : "takes the number of a calculated state (a whole number) or nothing";
}

}  // namespace

std::string errorNumberText(const std::string& text, bool energies) {
    std::string number = text;
    if (energies)
        while (!number.empty() && (number.back() == '*' || number.back() == '#')) number.pop_back();
    return number;
}

std::string stateNumberText(const std::string& text, bool gTable) {
    std::string number = text;
    if (gTable && !number.empty() && std::string("xyzXYZ").find(number.back()) != std::string::npos) number.pop_back();
    return number;
}

std::string typedCellProblem(FitGrid grid, const FitTable& t, int row, int col, const std::string& text,
                             const std::string& oldText, int parameterRows) {
    if (row < t.fixedRows || col < t.fixedCols || row >= t.rows() || col >= t.cols()) return {};
    const std::string v = trimmed(text);
    if (grid == FitGrid::Parameters) return parameterProblem(t, row, col, v, oldText, parameterRows);
    return levelProblem(grid == FitGrid::GFactors, col, v);
}

}  // namespace fitting
