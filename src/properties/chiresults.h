// chiresults.h - the susceptibility table: six header rows, then one row per temperature
// (temperature in K, chi average, chi x, chi y, chi z in emu/mol). Text variant in 14-column
// print zones; readers skip rows 1-5, test row 6 and take rows 7 on. Every number is written in
// its plain text of 15 significant digits, so that it reads back as the value computed.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "properties/susceptibility.h"

namespace props {

struct ChiTableRow {
    GridPoint point;
    Chi chi;
};

struct ChiTable {
    CurieResult estimate;                // C and X of the header rows
    std::vector<ChiTableRow> rows;
    bool fixedStep = false;
    // A run stopped before its end: the table holds its first rows of `plannedRows`, and its
    // first line says so.
    bool stopped = false;
    std::size_t plannedRows = 0;
};

// The rows of a run: the susceptibility at every point of `grid`, in order. `progress` is told
// after each row (rows done, rows planned, the row's temperature); it stops the run by returning
// false, and the table is then marked stopped. Empty with `error` set when a point cannot be
// computed.
using ChiProgress = std::function<bool(std::size_t done, std::size_t planned, double t)>;
std::optional<ChiTable> runChiTable(const LevelSet& levels, const MomentTable& m, const std::vector<GridPoint>& grid,
                                    const CurieResult& estimate, bool fixedStep, const ChiProgress& progress,
                                    std::string* error = nullptr);

// Cells of the table as texts, rows 1..6+n, columns 1..5 (row 1: caption, date in column 4,
// file name in column 5 for the workbook; the text variant writes them in zones 1-3).
std::vector<std::vector<std::string>> chiTableCells(const ChiTable& t, const std::string& fileName,
                                                    const std::string& date, bool textTable);
// The text file's bytes (lines ending CR LF).
std::string chiTableText(const ChiTable& t, const std::string& fileName, const std::string& date);

// The table read back: captions 1..5 and rows of (T, series...) as read, all of them.
struct ChiReadTable {
    std::vector<std::string> captions;        // [0] unused
    std::vector<std::vector<double>> rows;    // each row: [0] T, [1..] series
};
enum class ReadStatus { Ok, Missing, BadHeader, Fault };
struct ReadOutcome {
    ReadStatus status = ReadStatus::Fault;
    ChiReadTable table;
    std::string message;   // the fault's description / caption 1 for a bad header
};
// The most lines a text table, or rows a workbook's first sheet, of the susceptibility may hold:
// one bound for both forms, far more than the temperatures of any run whose text table lies
// within the bound of its bytes. A table of more is refused before a row is taken, saying so.
inline constexpr std::size_t kMaxChiTableLines = 1000000;
// Reads a text table.
ReadOutcome readChiText(const std::string& path);
// Reads a table given as rows of cell texts (row 1 first), as a workbook's first sheet, by the
// text form's rule: row 6 the header, then rows of as many numbers as it names columns, one in
// each cell. Refusals name the file `path` (by its name), the row, the cell and the column and
// quote the word as the sheet holds it (`held`: the sheet's own texts of its number cells,
// platform::xlsx::readFirstSheet).
ReadOutcome readChiCells(const std::vector<std::vector<std::string>>& cells, const std::string& path = "",
                         const std::vector<std::vector<std::string>>* held = nullptr);

// ---------------------------------------------------------------- file names
// The name with "[" -> "(", "]" -> ")", "<", ">" -> blank, "?", "|", "*" -> "."; longer than
// 217 characters: its first 205, ".." and its last 10.
std::string cleanFileName(const std::string& name);
// The proposal from a base name: its folder, its stem without "_eng", "_par" or `s` at its end,
// then `s` and `extension` ("D:/ions/er_ylf.par" with "_Chi" and ".xlsx" gives
// "D:/ions/er_ylf_Chi.xlsx"; text elsewhere in the name or its folder stays).
std::string proposeName(const std::string& base, const std::string& s, const std::string& extension);
// The text writer's final name: ".txt" appended unless the lower-cased name contains ".txt".
std::string textTableName(const std::string& chosen);
// True when the name's extension asks for a workbook (".xlsx" in any case); a binary ".xls"
// workbook is refused for writing by `isBinaryXls`.
bool isXlsxName(const std::string& name);
bool isBinaryXls(const std::string& name);

}  // namespace props
