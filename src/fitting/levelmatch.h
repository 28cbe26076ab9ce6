// levelmatch.h - matching of calculated states to the observed levels of the energy table:
// the assignment check, the full automatic matching with its look-ahead pass, and the
// nearly-match refinement with the matching of unobserved rows and the fill-in.
//
// A matcher works on its own copy of the states (energies, degeneracies, label texts
// prepared once), so the calculated states keep their degeneracies, and on the energy table
// through GridView, where it writes only the "State#" column. No state is ever given to
// two rows; a row for which no free state is left stays unassigned and is counted.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "states/calcrun.h"
#include "core/arrays.h"
#include "fitting/gridview.h"
#include "fitting/labeltokens.h"

namespace fitting {

struct MatchState {
    double energy = 0;       // absolute energy as calculated
    Int16 ndeg = 1;          // degeneracy of its level
    StateLabelTexts labels;  // term, J and IR texts of its components
};

struct MatchOptions {
    bool checkSL = true, checkJ = true, checkIR = true;  // "&Check state labels" items
    double weightSL = 30, weightJ = 100, weightIR = 150;   // label weights
    bool brokenSequence = false;  // "&Broken sequence of observed data"
    double refRms = 20;           // "&Reference RMS dev." (0 or below counts as 1)
    bool freeIon = false;
    int nelectrons = 0;
    int highestlevel = 0;         // upper bound of the state numbers matched
    std::string rmsText;          // "Final_fit" text of the parameter table's deviation row
    bool fillUnobserved = true;   // the nearly match goes on with rows without observed energy
    double eav = 0;               // first parameter (Eav): the energy zero of absolute energies
    // The nearly match keeps every observed row that has a state and gives states only to the
    // rows without one.
    bool holdAssigned = false;
};

struct MatchOutcome {
    Array1<Int16> obsstate{0, 0};     // state of each observed row (0: none)
    Array1<double> obsenergy{0, 0};   // observed energies, 1 .. nobsrows
    int nobsrows = 0;                 // observed rows (numeric "Obs.Energy")
    int unassigned = 0;               // observed rows left without a state
    int unassignedUnobserved = 0;     // labelled rows without observed energy left without one
    std::vector<int> obsrow{0};       // grid row of each observed row, 1 .. nobsrows
    // Observed rows left without a state because every state they could take lies far from
    // them (further than the spread of the other rows): 1 .. nobsrows, 1 for such a row.
    std::vector<char> far{0};
    int farRows() const { return static_cast<int>(std::count(far.begin(), far.end(), 1)); }
};

// What an assignment of the observed rows costs by the matching's own measure: the energy and
// label terms of each assigned row at one matching unit, and the rows left without a state
// (no State#, one out of range, or one given to an earlier row as well).
struct AssignmentCost {
    double cost = 0;
    int unassigned = 0;
    int assigned = 0;
    std::vector<double> rowCost;  // by table row: the cost of an assigned observed row, -1 otherwise
    // The cost on the rows `other` assigns (-1: a row of those has no state here).
    double costOnRowsOf(const AssignmentCost& other) const {
        double c = 0;
        for (std::size_t r = 0; r < other.rowCost.size(); ++r) {
            if (other.rowCost[r] < 0) continue;
            if (r >= rowCost.size() || rowCost[r] < 0) return -1;
            c += rowCost[r];
        }
        return c;
    }
    // Not worse than `other`: no more rows unassigned and, as many, no higher cost.
    bool notWorseThan(const AssignmentCost& other) const {
        if (unassigned != other.unassigned) return unassigned < other.unassigned;
        return cost <= other.cost * (1 + 1e-12) + 1e-9;
    }
};

class LevelMatcher {
public:
    // states(1 .. n); nstates is the number of calculated states (the bound of State# texts).
    LevelMatcher(std::vector<MatchState> states, MatchOptions options, double eref);
    // The states of the last calculation (levelrecords, LSterms), with the options.
    static LevelMatcher fromCalculatedStates(CalcRun& crun, const MatchOptions& options);

    // Assignment check on a refreshed table: sets digit 7 of each row's status word and
    // returns the signed fraction of well-matched observed rows (negative when an observed
    // row has a repeated or rejected State#). "&Ignore degeneracy" sets this matcher's
    // degeneracies to 1 (2 for odd counts in crystal-field runs).
    float checkenergies(GridView& grid, bool ignoreDegeneracy);

    // Full matching from scratch.
    MatchOutcome automatch(GridView& grid);
    // Refinement of a nearly right assignment (settled rows keep their states).
    MatchOutcome nearlymatch(GridView& grid);

    // The look-ahead pass from observed row `istart` on (after automatch's set-up); returns
    // the pass cost. Held marks of rows before `istart` survive it.
    double automatchfn(int istart);

    // The cost of the assignment the grid's "State#" column holds, at the matching unit of
    // the options (the same options give the same unit for every grid).
    AssignmentCost assignmentCost(const GridView& grid);

    // New options (the RMS text of the last refresh, the Tag of AutoMatch); degeneracies stay.
    void setOptions(MatchOptions options) {
        opt_ = std::move(options);
        if (opt_.refRms <= 0) opt_.refRms = 1;
    }

    int nstates() const { return static_cast<int>(states_.size()) - 1; }
    const std::vector<MatchState>& states() const { return states_; }
    double matchingUnit() const { return u_; }
    double eref() const { return eref_; }
    const MatchOutcome& outcome() const { return out_; }

private:
    struct ObsRow {
        int tableRow = 0;
        bool adjacent = false;
        LabelTokens tokens;
        double sigma = 1, signedError = 1;
        double energy = 0;
        Int16 refState = 1;   // reference state of a relative level
    };
    void setUnit(bool driverRule);
    bool assignInOrder(const std::vector<int>& fixed, double pE);
    double nearestState(int k) const;
    void prepareStates();
    void readRows(GridView& grid, bool nearly);
    double ec(int j) const;
    double seenEnergy(int k, int j) const;
    double energyTerm(double dE, double sigma, double p) const;
    double labelCost(const LabelTokens& t, int j, double scale) const;
    bool inRange(int j) const;
    int step(int j) const;
    int stepNearly(int j) const;
    Int16 refStateOf(const GridView& grid, int row) const;
    Int16 lowerLevelStart(int levelno) const;
    void orderRepair(GridView& grid, bool observedRows, bool crystalFieldOnly);
    void matchUnobserved(GridView& grid);

    std::vector<MatchState> states_;
    std::vector<Int16> ndeg_;
    std::vector<char> held_;
    MatchOptions opt_;
    double eref_ = 0;
    bool absolute_ = false;
    double u_ = 1, wSL_ = 0, wJ_ = 0, wIR_ = 0;
    int d_ = 1;
    bool even_ = true;
    std::vector<ObsRow> obs_;       // 1 .. nobs
    std::vector<double> stateValues_;  // "State#" of each table row read as a number, as shown during a pass
    std::vector<std::int32_t> words_;      // status words of the table rows
    std::vector<char> pinned_;             // table rows whose State# the matching keeps
    std::vector<char> farTable_;           // table rows the nearly match left without a state (far)
    std::vector<LabelTokens> rowLabels_;   // the label of each table row, read once per matching
    MatchOutcome out_;
};

// The rows of an energy table in order of observed energy: the rows with an observed energy
// sorted by it (ties keep the table order), each row without one kept after the observed row
// it follows in the table, the last row kept last when it has no observed energy. The matching
// works through it, so a table in any order is matched as the sorted one while every cell it
// writes goes to the table's own row. A table already in order is seen as it is.
class EnergyOrderView : public GridView {
public:
    explicit EnergyOrderView(GridView& grid);
    bool reordered() const { return reordered_; }
    int tableRow(int r) const { return map_.at(static_cast<std::size_t>(r)); }
    // An outcome whose observed rows are numbered as this view sees them, renumbered in the
    // order of the table's rows.
    MatchOutcome inTableOrder(const MatchOutcome& out) const;

    int rows() const override { return g_.rows(); }
    void setRows(int n) override { g_.setRows(n); }
    std::string text(int r, int c) const override { return g_.text(tableRow(r), c); }
    double textValue(int r, int c) const override { return g_.textValue(tableRow(r), c); }
    bool textIsNumber(int r, int c) const override { return g_.textIsNumber(tableRow(r), c); }
    void setText(int r, int c, const std::string& s) override { g_.setText(tableRow(r), c, s); }
    Rgb foreColor(int r, int c) const override { return g_.foreColor(tableRow(r), c); }
    void setForeColor(int r, int c, Rgb v) override { g_.setForeColor(tableRow(r), c, v); }
    void setBackColor(int r, int c, Rgb v) override { g_.setBackColor(tableRow(r), c, v); }
    std::int32_t rowData(int r) const override { return g_.rowData(tableRow(r)); }
    void setRowData(int r, std::int32_t v) override { g_.setRowData(tableRow(r), v); }

private:
    GridView& g_;
    std::vector<int> map_;  // view row -> table row
    bool reordered_ = false;
};

}  // namespace fitting
