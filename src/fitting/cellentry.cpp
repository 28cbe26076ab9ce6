// cellentry.cpp - the rules of typed cells of the fitting window's tables.
#include "fitting/cellentry.h"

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

// The file form of the table `grid`.
TableKind kindOf(FitGrid grid) {
    return grid == FitGrid::Parameters ? TableKind::Parameters
           : grid == FitGrid::Energies ? TableKind::Energies
                                       : TableKind::GFactors;
}

// What the window asks of a typed cell beyond what a file of the same text is judged by: the
// initial and present values are not left empty.
std::string parameterProblem(int col, const std::string& text) {
    if ((col == pgrid::Initial || col == pgrid::Final) && (text.empty() || text == "--"))
        return "the cell is empty where a number belongs";
    return {};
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
    if (grid == FitGrid::Parameters) {
        // The statistics rows (option "--") are the refresh's.
        const std::string opt = col == pgrid::Opt ? oldText : t.text(row, pgrid::Opt);
        if (trimmed(opt) == "--") return {};
        if (col < pgrid::Opt || col > pgrid::Error) return {};
    } else if (col < egrid::Obs) {
        return {};   // the labels
    } else if (col > egrid::State) {
        // The calculated columns, recomputed on leaving, take what a file's column takes.
        return tableCellProblem(kindOf(grid), col, v, t.text(row, 0), parameterRows);
    }
    // The word is judged as a file holding it in this column is.
    if (std::string why = tableCellProblem(kindOf(grid), col, v, t.text(row, 0), parameterRows); !why.empty())
        return why;
    return grid == FitGrid::Parameters ? parameterProblem(col, v) : std::string();
}

}  // namespace fitting
