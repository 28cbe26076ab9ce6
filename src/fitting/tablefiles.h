// tablefiles.h - the fitting window's two tables as files: the observed-energy table (Grid2,
// with the g-factor table in workbooks) and the fitted-parameter table (Grid1), in text form
// (fixed columns, "||" after the label) and as .xlsx workbooks; the GRASP2K level listing read
// as observed energies; the name proposals of the table saves.
// Loads parse the whole file first and change the window only when the file is usable.
#pragma once

#include <string>
#include <vector>

#include "states/calcrun.h"
#include "core/arrays.h"
#include "fitting/fitset.h"
#include "fitting/fittable.h"
#include "platform/xlsx.h"


namespace fitting {

// A decimal number apart from surrounding blanks (sign, digits with an optional point,
// optional exponent "e", "E", "d" or "D"), within the range of a Double, as the fit reads a
// cell (IsNumeric). "[12.5]", "U", "--" and "" are not.
bool isTableNumber(const std::string& text);
// The number of a cell as the fit reads it (Val): the leading number, 0 when there is none.
double tableNumber(const std::string& text);

// ---------------------------------------------------------------- text form
// The g values written after the energy table's columns need the calculated states.
struct GValueContext {
    int nelectrons = 0;
    int ptGroupNo = 0;
    bool cubiccf = false;
    bool haveStates = true;  // false: levelrecords not filled (no g values at all)
};
GValueContext currentGValueContext(CalcRun& crun);

// Refuses what would not read back: a comma or a double quote in the title or in a label, a
// blank inside a value cell. Returns "" or a message naming the row.
std::string checkGridText(const FitTable& grid, const std::string& title);
// The text file of `grid` (every line ends with CR LF). Cells of rows 1 on that are empty or
// two blanks become "--" in the grid itself. `energyGrid` adds the g-value columns, for rows
// whose State# names a calculated state.
std::string savegridtext(CalcRun& crun, FitTable& grid, bool energyGrid, const std::string& title,
                         const GValueContext& g);

// The largest observed energy (and error) a table may hold, cm-1: the levels of an f^N ion lie
// below 2e5 cm-1, so 1e7 leaves room for any unit while keeping every fit sum finite.
inline constexpr double kMaxObservedEnergy = 1e7;

// A table read from a file, not yet in the window.
struct ParsedTable {
    std::string title;
    bool hasTitle = false;
    std::string headerLabel;  // the label of the last header line ("" when none)
    bool hasHeader = false;
    std::vector<std::vector<std::string>> rows;  // data rows: column 0 label, then values
    std::vector<std::vector<std::string>> grows; // g-factor rows (workbooks only)
    bool hasGSection = false;
    std::vector<int> rowLines;   // the file line (or sheet row) of each row; empty when unknown
    std::string lineName = "Line";  // "Row" for a sheet
    std::string refusal;         // why the file cannot load, naming the line ("" when it can)
};
ParsedTable parseTableText(const std::string& bytes, const std::string& headerMarker, int cols);

// The energy loading steps: caption with the level count n (`opening` "(" for text files,
// " (" for workbooks and GRASP2K), the observed-level arrays from every row with a numeric
// energy (nloadedlevels), the Tags.
std::string energyCaption(const std::string& caption, int n, const std::string& opening);
void energyLoadingSteps(FitSet& fset, CFfitModel& w, int n, const std::string& opening);

// Replaces the energy table by a parsed one (title, rows, steps). False, and nothing changes,
// when it holds no data row; `message` then says why.
bool applyEnergyTable(FitSet& fset, CFfitModel& w, const ParsedTable& t, const std::string& opening, std::string& message);
bool applyParameterTable(CFfitModel& w, const ParsedTable& t, std::string& message);

// Reads a text file into the energy table or the parameter table (whole or nothing).
bool loadenergiestext(FitSet& fset, CFfitModel& w, const std::string& path, std::string& message);
bool loadparameterstext(CFfitModel& w, const std::string& path, std::string& message);

// ---------------------------------------------------------------- workbooks
// The cells of the energy workbook (title A1, date D1, path E1, header row 2, rows, g values,
// g-factor table after two empty rows when g-factors take part in the fit) or of the
// parameter workbook.
platform::xlsx::Cells energyWorkbookCells(CalcRun& crun, FitTable& grid2, const FitTable& gridg, const std::string& title,
                                          const std::string& path, const std::string& date, bool gfit,
                                          bool gCalculated, const GValueContext& g);
platform::xlsx::Cells parameterWorkbookCells(const FitTable& grid1, const std::string& title,
                                             const std::string& path, const std::string& date);
// The workbook's cells as a table; "" or the structure message (and its title in `msgTitle`).
std::string parseEnergyWorkbook(const platform::xlsx::Cells& cells, int cols, int gcols, ParsedTable& t,
                                std::string& msgTitle);
std::string parseParameterWorkbook(const platform::xlsx::Cells& cells, int cols, ParsedTable& t);

// The workbook name with what spreadsheet programs refuse replaced ("[" "(", "]" ")", "<" and
// ">" blank, "?" "|" "*" "."), shortened to 217 characters (205, "..", the last 10).
std::string sanitiseWorkbookPath(const std::string& path);
// True when a workbook of that name would be refused (characters above, or a too long name).
bool workbookNameRefused(const std::string& path);

// Writes the energy or parameter workbook; a refused name asks Retry/Cancel, and Retry writes
// the whole workbook under the sanitised name. Returns the path written ("" when nothing was).
std::string savegridxls(FitSet& fset, CalcRun& crun, CFfitModel& w, bool energyGrid, const std::string& path);
bool loadenergiesexcel(FitSet& fset, CFfitModel& w, const std::string& path, std::string& message);
bool loadparametersexcel(CFfitModel& w, const std::string& path, std::string& message);

// ---------------------------------------------------------------- GRASP2K
// Rows of the lines of the open shell 4f^N (label term + J + blank, energy, error "1"); lines
// whose energy word is no number are skipped and counted in `skipped`.
// An energy that is a number outside the observed-energy range refuses the file: `refusal`
// (when given) then names the line and no rows are returned.
std::vector<std::vector<std::string>> parseGrasp2k(const std::string& bytes, int nelectrons, int& skipped,
                                                   std::string* refusal = nullptr);
// Loads a GRASP2K listing into the energy table (unchanged when no level is found).
bool loadgrasp2kenergies(FitSet& fset, CFfitModel& w, const std::string& path, int nelectrons, std::string& message);

// ---------------------------------------------------------------- names
// Proposals of the two saves from the last table name, with `extension` (that of the filter the
// dialog shows): "/d/nd_eng_set.par" gives "/d/nd_eng_set_eng" and "/d/nd_eng_set_par", and
// after "/d/nd_eng.txt" the parameters are proposed as "/d/nd_par".
std::string proposeEnergyName(const std::string& base, const std::string& extension);
std::string proposeParameterName(const std::string& base, const std::string& extension);
// "xlsx" for a name ending in .xlsx (any case), "xls" for the old binary form, "" otherwise.
std::string tableFileKind(const std::string& path);

}  // namespace fitting
