// fittable.h - the plain model under the fitting window: a table (rows of cells with their
// texts, the full doubles beside them, colours and row data words, kept as FitRows; a Tag,
// the fixed rows and columns, column widths and alignments, the current cell); and the
// window's model `CFfitModel` with its three tables (parameters Grid1, energies Grid2,
// g-factors gridg; the window's energy and g-factor tables show the rows of the session's
// fit set), the Tags of the window and of its buttons, and the menu items with their Tags,
// captions and check marks. No Qt: the window (fitting/qt) shows a model and writes
// the user's edits back into it; the procedures of the fitting subsystem work on it alone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/arrays.h"
#include "fitting/fitcalculation.h"
#include "fitting/fitrows.h"

struct CalcRun;

enum class FitAlign { Default, Left, Centre, Right };

// A table as the fitting window shows it: its rows (its own, or those of a FitSet it shows),
// addressed by (row, col) from 0 with the fixed header row and column included, and how it is
// laid out (fixed rows and columns, column widths and alignments, the current cell). Reading
// outside the table gives an empty cell; writing outside it is ignored (returns false), so
// that a caller's bad index never corrupts other cells.
// A copy of a table holds a copy of the rows it shows; assigning a table writes its rows into
// the rows this one shows.
class FitTable {
public:
    FitTable() = default;
    FitTable(int rows, int cols) { setSize(rows, cols); }

    // From now on the table keeps its rows in `rows`, which take the rows it holds now.
    void show(FitRows& rows);

    int rows() const { return rows_->rows(); }
    int cols() const { return rows_->cols(); }
    // Changing the size keeps the cells that stay inside it; new cells are empty.
    void setRows(int n);
    void setCols(int n);
    void setSize(int rows, int cols);
    bool inside(int r, int c) const { return rows_->inside(r, c); }

    int fixedRows = 1;
    int fixedCols = 1;

    // Text of a cell; setText (typing, plain texts) drops the double behind the cell.
    const std::string& text(int r, int c) const;
    bool setText(int r, int c, const std::string& t);
    // A number written by code: the display text and the full value beside it.
    bool setNumber(int r, int c, double v, const std::string& t);
    // A text a matching wrote (the "State#" a matching chose): as setText, the cell marked so.
    bool setMatchedText(int r, int c, const std::string& t);
    // The text of the cell was written by a matching, not typed, loaded or given back.
    bool matched(int r, int c) const;
    // The text the user gave the cell: its text, or the one a matching wrote over.
    std::string givenText(int r, int c) const;
    // The full value when code wrote one and nobody typed since.
    std::optional<double> value(int r, int c) const;
    // The cell as a number: the full value when there is one, else the text read whole
    // (blanks around allowed); nullopt when the text is not a number.
    std::optional<double> number(int r, int c) const;
    // The cell as a number, the full value when there is one, else the leading number of
    // the text (0 when the text does not begin with one).
    double leadingNumber(int r, int c) const;
    bool isNumber(int r, int c) const { return number(r, c).has_value(); }
    // The text alone read as a number, whatever value code wrote beside it: its leading number
    // (0 when it does not begin with one), and whether it is a number whole.
    double textValue(int r, int c) const;
    bool textIsNumber(int r, int c) const;

    FitColor fore(int r, int c) const;
    FitColor back(int r, int c) const;
    bool bold(int r, int c) const;
    void setFore(int r, int c, FitColor v);
    void setBack(int r, int c, FitColor v);
    void setBold(int r, int c, bool b);
    const FitCell* cell(int r, int c) const { return rows_->cell(r, c); }

    // Data word of a row (the status word of an energy row); 0 outside the table.
    long rowData(int r) const { return rows_->rowData(r); }
    void setRowData(int r, long v) { rows_->setRowData(r, v); }
    // A hidden row (the window draws it one twip high); its cells stay as they are.
    bool rowHidden(int r) const { return rows_->rowHidden(r); }
    void setRowHidden(int r, bool hidden) { rows_->setRowHidden(r, hidden); }

    // Inserts an empty row before `pos` (pos = rows() appends); removes row `pos`.
    bool insertRow(int pos) { return rows_->insertRow(pos); }
    bool removeRow(int pos);
    // Empties every cell of the rows from `fromRow` on (texts, values, colours, data).
    void clearRows(int fromRow) { rows_->clearRows(fromRow); }

    // Column widths in twips (0 until the layout sets them; 1 hides a column) and alignments.
    int colWidth(int c) const;
    void setColWidth(int c, int twips);
    FitAlign colAlign(int c) const;
    void setColAlign(int c, FitAlign a);
    // Width and height of the whole table as the window shows it, in twips.
    int widthTwips = 0;
    int heightTwips = 0;
    bool visible = true;

    // Current cell.
    int row = 0;
    int col = 0;
    // Drawing switch (the window does not repaint the table while it is false).
    bool redraw = true;
    // Grid-line colour.
    FitColor gridColor = fitRGB(192, 192, 192);

    std::string tag;

    // Counts every change of the rows and of the layout, so that a view can tell whether it
    // must show the table again.
    std::uint64_t revision() const { return rows_->revision() + layoutRevision_.n; }
    void touch() { ++layoutRevision_.n; }

private:
    // The rows shown: the table's own, or those it was given to show. A copy owns a copy of
    // the rows shown; an assignment writes into the rows shown.
    class Rows {
    public:
        Rows() = default;
        Rows(const Rows& o) : own_(*o.p_) {}
        Rows& operator=(const Rows& o) {
            if (p_ != o.p_) *p_ = *o.p_;
            return *this;
        }
        FitRows* operator->() const { return p_; }
        FitRows& operator*() const { return *p_; }
        void point(FitRows& r) { p_ = &r; }

    private:
        FitRows own_;
        FitRows* p_ = &own_;
    };
    Rows rows_;
    std::vector<int> colWidth_;
    std::vector<FitAlign> colAlign_;
    ChangeCount layoutRevision_;
};

// The "State#" column of an energy table with what wrote each cell, kept so that it can be
// put back as it was (a State# the user gave stays given, one a matching wrote stays the
// matching's). Index r - 1 is table row r.
struct StateColumnKept {
    std::vector<std::string> texts;
    std::vector<char> matched;
    std::vector<std::string> given;  // of a cell a matching wrote: the user's text it wrote over
    static StateColumnKept of(const FitTable& t, int col);
    // The cells back in column `col` of the rows both have; true when any changed.
    bool putInto(FitTable& t, int col) const;
    std::size_t size() const { return texts.size(); }
};

// A menu item or a command button of the fitting window as the procedures see it.
struct FitControl {
    std::string caption;
    std::string tag;
    bool checked = false;
    bool enabled = true;
    bool visible = true;
    std::string toolTip;
    // Background of a command button set by a command (none: the standard button face).
    std::optional<FitColor> backColor;
    // The Tag as a number: the leading number of the text, 0 when empty.
    double tagValue() const;
    // The Tag read as a whole number (leading number rounded to nearest).
    long tagInt() const;
};

// Energy-table columns (energyGridLayout).
namespace egrid {
constexpr int Label = 0, Obs = 1, Error = 2, State = 3, Calc = 4, CalcLabel = 5, J = 6, IR = 7,
              Deg = 8, Diff = 9, FitErr = 10, Cols = 11;
}
// g-factor table columns (gfactorGridLayout).
namespace ggrid {
constexpr int Label = 0, Obs = 1, Error = 2, State = 3, Calc = 4, CalcLabel = 5, J = 6, IR = 7,
              Deg = 8, Diff = 9, Cols = 10;
}
// Parameter-table columns (fitparGridLayout).
namespace supmodel {
struct SmTables;
}

namespace pgrid {
constexpr int Name = 0, Opt = 1, Initial = 2, Previous = 3, Final = 4, Error = 5, Cols = 6;
}

// The names a fit's table saves start from: the parameter file the fit opened on, the name each
// table was last saved under in this fit ("" before its first save) and the last table saved.
struct TableSaveNames {
    std::string parFile, parameters, energies, last;
};

// The fitting window as a model: what its procedures read and write.
struct CFfitModel {
    FitTable Grid1{1, pgrid::Cols};   // parameters
    FitTable Grid2{1, egrid::Cols};   // observed energy levels
    FitTable gridg{1, ggrid::Cols};   // observed g-factors

    std::string tag;       // the window's Tag ("load", "Edited", "Fitted", "Updated", "default", ...)
    std::string caption;   // the window's caption
    std::string label1 = "Fit for ";   // title of the parameter table
    std::string label2 = "Energy levels";  // title of the energy table

    // Command buttons.
    FitControl cmdRun, CmdUfit, Cmdauto, cmdadopt, cmdupdatesv, updateenergies, Cmdloadenergies,
        newentry, exitButton;
    // The user chose to carry on after the fit set-up's warning: holds for the Run or the
    // ultimate fit in hand.
    bool continueAfterWarning = false;
    // The run a set-up prepares matches the observed rows itself (differential evolution with
    // Auto match): the set-up's checks count the rows a matching assigns, not only those with a
    // State# now.
    bool runMatchesTheRows = false;
    // The parameter values ("Final_fit" texts of the parameter rows) and the RMS deviation the
    // Return of a differential-evolution search wrote into the table: a fit that starts from
    // these values starts from the search's set. Empty: no search returned one.
    std::vector<std::string> searchReturned;
    std::string searchReturnedRms;
    // The parameter values ("Final_fit" texts) the table held when that Return wrote the search's
    // set over them: the start the user had before the search. Empty: none recorded.
    std::vector<std::string> searchStartedFrom;
    // The ultimate fit wrote the parameter values the user asked for into the Log Book: the
    // window brings the Log Book to the front once the fit has ended.
    bool valuesInLogBook = false;
    // Hidden check box "Show SM Par": 0 unticked, 1 ticked.
    int Checkshowsmpar = 0;

    // Options menu and its submenus.
    FitControl optionsnearlymatchpercent, optionsmaxnolevels, optionsadoptionratio, optionsrefrmsdev,
        optionsignoredeg, optionsbrokenseq, mnuadjzeeman, mnusflowlyingstates, mnusfallstates,
        mnuoptionsaccuracy, mnuoptionsfiterrors, mnustoreaddproperties;
    FitControl mnucheckLSlabels, mnucheckJlabels, mnucheckir, mnucheckstatelabelsSettings;
    FitControl mnuoptionshowgfit, mnuoptionsweightgfit, mnuoptionsautoupdate, mnuoptionsfitreportvalues,
        mnuoptionsautomatch, mnuoptionshowSMpar, mnuoptionsCCFlinkCF, mnuoptionsmaxiteration,
        mnuoptionsconvergencelimit, mnuoptionsSDMP, mnuoptionserrormethod;
    FitControl mnuoptionsfitreporterr, mnuoptionsreportcorr, mnuoptionsdiscrepancieserror, mnuoptionsexpterror,
        mnuoptionsfitdiff, mnusetFitEav;
    FitControl mnuIRmuliken, mnuIRkoster, mnuIRuser, mnuIRcqn;
    FitControl mnuL2method, mnugrid2label, mnueditparlabels, mnucalculategfactors;

    // Services of the windows around (empty in headless use): the calculation with the
    // current parameter file for a fit set, in the mode asked (true when it completed), and
    // the state selector of the state properties window.
    FitCalculation runCalculation;
    // What runCalculation takes from the windows (the parameter file, the open dialog when the
    // file is gone), taken now: a command that calculates takes it before it writes anything,
    // so that a cancelled dialog leaves everything as it was. False when no file was chosen;
    // empty when the calculation takes nothing.
    std::function<bool()> takeInputs;
    std::function<void(int state)> showState;
    // The crystal-field and correlation-crystal-field invariants (logged; with "&Link CCF
    // parameters with CF parameters" checked they also set the linked CCF start values).
    std::function<void()> calculateInvariants;
    // The superposition-model window: its tables and boxes as they are now (creating and
    // loading the window on first use; false when there is none), and showing it with the
    // Tag of its Return button ("Input" or "Fit").
    std::function<bool(supmodel::SmTables&)> smWindowTables;
    std::function<void(const std::string& returnTag)> showSMwindow;

    // File name of the window's file dialog: the last file chosen in its open and save dialogs.
    std::string dlgFileName;
    // What the table saves propose (set at the window's load, and by each save).
    TableSaveNames saveNames;

    // The window's switches: -1 while the window is loaded (0 before its load and after its
    // unload); 0 while a procedure fills the tables in bulk, when their cell events do
    // nothing (-1 otherwise); the print switch of its Log Book output (1 at load).
    Int16 fitWindowLoaded = 0;
    Int16 gridEventsOn = -1;
    Int16 textPrintEnabled = 1;
    // The out-of-range State# the command in hand has reported (see OneStateReport).
    bool stateReportsHeld = false;
    std::vector<std::string> stateReportsShown;

    // Design sizes recorded at load (twips) for the layout rules.
    long initGrid2Height = 0, initFormHeight = 0, initButtonTop = 0, initFormWidth = 0,
         initGrid2Width = 0, initGrid1Width = 0;
};

// A command that calculates takes what its calculations need first (CFfitModel::takeInputs):
// true when there is nothing to take or it was given, false when the user chose no file.
inline bool calculationInputsTaken(CFfitModel& w) { return !w.takeInputs || w.takeInputs(); }
