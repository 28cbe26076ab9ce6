// tablefiles.h - the fitting window's two tables as files: the observed-energy table (Grid2,
// with the g-factor table in workbooks) and the fitted-parameter table (Grid1), in text form
// (fixed columns, "||" after the label) and as .xlsx workbooks; the GRASP2K level listing read
// as observed energies; the name proposals of the table saves.
// Loads parse the whole file first and change the window only when the file is usable.
#pragma once

#include <cstddef>
#include <cstdint>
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
    // The window's g-factor calculation ran ("Calculate g-factors"): gx and gy are written for
    // the states it covered. gz1 and gz need only the state's own mark.
    bool gxyCalculated = false;
};
// The context of the current states and of the window `w` (whether its g-factor calculation ran).
GValueContext currentGValueContext(const CalcRun& crun, const CFfitModel& w);

// Refuses what would not read back: a comma or a double quote in the title or in a label, a
// blank inside a value cell. Returns "" or a message naming the row.
std::string checkGridText(const FitTable& grid, const std::string& title);
// The text file of `grid` (every line ends with CR LF). Cells of rows 1 on that are empty or
// two blanks become "--" in the grid itself, and their labels lose the blanks at their ends and
// hold a blank for a tab, there too, as the file reads back. `energyGrid` adds the g-value columns, for rows
// whose State# names a calculated state; a value no calculation made for that state (a fit's
// runs store no g values) is left empty, as the state window shows it.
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
    std::vector<int> growLines;  // the sheet row of each g-factor row
    // Shaped as `rows` and `grows` (or empty): a number cell's value as the sheet writes it where
    // its text as read differs ("9999999999999999999999" for "1e+22"), else "".
    std::vector<std::vector<std::string>> heldRows, heldGrows;
    std::string lineName = "Line";  // "Row" for a sheet
    int valueColumn = 0;         // the sheet column (from 1) of the first value column; 0 for a text file
    std::string refusal;         // why the file cannot load, naming the line ("" when it can)
};
ParsedTable parseTableText(const std::string& bytes, const std::string& headerMarker, int cols);

// The most a table file may hold: far more than the levels of any f^N ion (3432 states for f^7)
// or the parameters of any fit fill, and little enough to read within a second. A larger file,
// or one of more lines, is refused before it is read, saying so.
inline constexpr std::uintmax_t kMaxTableFileBytes = std::uintmax_t{16} << 20;  // 16 MB
inline constexpr std::size_t kMaxTableFileLines = 100000;

// Why the value cell of column `col` (from 1) of a row read from a file is refused, "" when the
// column takes it. A number field holds one number, whole (core::readNumberField) and within its
// column's bound; an empty cell and the placeholder "--" stand for no value. Energy and g-factor
// tables: the observed value also "U" (not observed), a number in "[" "]" (withheld) or a number
// with its uncertainty "12500(5)"; the energy error a number followed by the markers of a
// splitting group ("5*", "#", "**" alone too); the state a whole number from 0 (the g table: with
// its component x, y or z). Parameter table: the option a whole number; the values a number or
// a number with its uncertainty. The calculated columns of the level tables and the statistics
// rows of the parameter table are the refresh's and take any text. `label` is the row's label;
// `parameterRows` the parameter rows of the table (the rows a tie -n may name, optionProblem).
enum class TableKind { Energies, GFactors, Parameters };
std::string loadedCellProblem(TableKind kind, int col, const std::string& text, const std::string& label = "",
                              int parameterRows = 0);
// The whole rule of a value cell of a table file, which a typed or pasted cell is judged by too:
// what its column takes (loadedCellProblem), and every number in it finite and within a Single,
// the calculated columns' too.
std::string tableCellProblem(TableKind kind, int col, const std::string& text, const std::string& label = "",
                             int parameterRows = 0);
// The rule of the option column of the parameter table, in a file as typed: 1 (free), 0
// (fixed), -1 (linked) or -n (tied to the parameter of row n, 2 <= n <= parameterRows); empty
// and "--" stand for no option. "" when taken, else why not.
std::string optionProblem(const std::string& text, int parameterRows);
// The parameter rows among a parameter table's rows (column 0 the label): all but the
// statistics rows the refresh writes below them.
int parameterRowCount(const std::vector<std::vector<std::string>>& rows);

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
// parameter workbook. As in the text form, a g value no calculation made is an empty cell, and a
// label is written, and put into the grid, without blanks at its ends (the reader takes none).
platform::xlsx::Cells energyWorkbookCells(CalcRun& crun, FitTable& grid2, const FitTable& gridg, const std::string& title,
                                          const std::string& path, const std::string& date, bool gfit,
                                          bool gCalculated, const GValueContext& g);
platform::xlsx::Cells parameterWorkbookCells(FitTable& grid1, const std::string& title,
                                             const std::string& path, const std::string& date);
// The workbook's cells as a table; "" or the structure message (and its title in `msgTitle`).
// `held`: the sheet's own texts of its number cells (platform::xlsx::readFirstSheet), which the
// table's refusals quote.
std::string parseEnergyWorkbook(const platform::xlsx::Cells& cells, int cols, int gcols, ParsedTable& t,
                                std::string& msgTitle, const platform::xlsx::Cells* held = nullptr);
std::string parseParameterWorkbook(const platform::xlsx::Cells& cells, int cols, ParsedTable& t,
                                   const platform::xlsx::Cells* held = nullptr);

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
// that mention the shell but are no level lines (fewer than eight words, or the eighth not the
// configuration) are skipped and counted in `skipped`.
// A level line whose energy is not one number within the observed-energy range refuses the
// file: `refusal` (when given) then names the line, the field and the word ("line 3, energy:
// \"12abc\" is not a number") and no rows are returned.
// A listing of more lines than a table file holds (kMaxTableFileLines) is refused alike, in the
// text table's words ("the file holds more than 100000 lines: ...").
std::vector<std::vector<std::string>> parseGrasp2k(const std::string& bytes, int nelectrons, int& skipped,
                                                   std::string* refusal = nullptr);
// Loads a GRASP2K listing into the energy table (unchanged when no level is found).
bool loadgrasp2kenergies(FitSet& fset, CFfitModel& w, const std::string& path, int nelectrons, std::string& message);

// ---------------------------------------------------------------- names
// Proposals of the two saves from the parameter file the fit opened on, with `extension` (that
// of the filter the dialog shows): "/d/nd_eng_set.par" gives "/d/nd_eng_set_eng" and
// "/d/nd_eng_set_par", "/d/er_par.par" "/d/er_par_eng" and "/d/er_par_par" (a parameter file's
// stem is kept whole); a table's name in its place ("/d/nd_eng.xlsx") gives "/d/nd_par".
std::string proposeEnergyName(const std::string& base, const std::string& extension);
std::string proposeParameterName(const std::string& base, const std::string& extension);

// What the Save of a table proposes: the name the table was last saved under, as it stands;
// before its first save the parameter file's derived name, with the extension of the last table
// saved when it is one of `extensions` (the save filters' in their order, "" for all files),
// else the first filter's.
std::string proposeTableName(bool energies, const TableSaveNames& names, const std::vector<std::string>& extensions);
// "xlsx" for a name ending in .xlsx (any case), "xls" for the old binary form, "" otherwise.
std::string tableFileKind(const std::string& path);

}  // namespace fitting
