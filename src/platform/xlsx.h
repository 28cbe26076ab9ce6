// xlsx.h - workbook exchange: writes worksheets of cells (.xlsx, through libxlsxwriter; a text that
// is one plain number goes in as a number cell shown with the same digits) and reads the cells of a
// workbook's first worksheet back as text (.xlsx: the package through minizip, its XML through
// expat; old binary .xls through FreeXL). Cells are 0-based here: rows[0][0] is A1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::xlsx {

using Cells = std::vector<std::vector<std::string>>;  // rows of cell texts; rows may differ in length

struct Sheet {
    std::string name;  // worksheet name (made valid: at most 31 characters, none of []:*?/\)
    Cells rows;        // empty texts leave the cell empty
};

// Writes a workbook holding `sheets` in order. Each cell's text goes in without the blanks (spaces,
// tabs) before and after it. A text that is then one plain number ("12", "-0.0250", "1.2345E+03",
// "2.2753E5") becomes a number cell with the number format that shows exactly that text, so that a
// spreadsheet can compute with it; every other non-empty cell is a string cell. Reading it back
// returns the texts so trimmed exactly. The workbook goes to a temporary file of a name of its
// own beside `path` (the library's own temporaries beside it too, never in /tmp), every part of
// it is read back whole (packageDamage), and only then is it renamed over `path`. Returns "" on
// success, else a message naming `path` and the reason (a full disk, a file-size limit, a folder
// that cannot be written, ...); the old file then stays as it was.
std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets);
std::string writeWorkbook(const std::string& path, const std::string& sheetName, const Cells& rows);

// Why the .xlsx package at `path` is not whole: a part that cannot be unpacked, whose checksum
// or size does not match, or an XML part that is not well-formed to its end (cut short or
// empty); "" for a package whose every part reads whole. With `partBytes`, the bytes unpacked of
// the part that is not whole.
std::string packageDamage(const std::string& path, std::uint64_t* partBytes = nullptr);

// Tests: while an object lives, the workbook library keeps its temporaries in `folder` instead
// of beside the workbook it writes.
class ScopedWorkbookTempFolder {
public:
    explicit ScopedWorkbookTempFolder(std::string folder);
    ~ScopedWorkbookTempFolder();
    ScopedWorkbookTempFolder(const ScopedWorkbookTempFolder&) = delete;
    ScopedWorkbookTempFolder& operator=(const ScopedWorkbookTempFolder&) = delete;
};

// How a cell of a read worksheet was stored: no value, a text (strings, booleans, errors, dates of
// an .xls) or a number.
enum class CellKind : unsigned char { Empty, Text, Number };
using Kinds = std::vector<std::vector<CellKind>>;  // shaped as the rows read

// What one read of a worksheet takes at most; a workbook beyond it is refused with the reason:
// the cells of the rectangle from A1 to the last row and column holding a value (rows times
// columns), the bytes of text in those cells (a shared string counted for every cell naming it),
// and the bytes of XML an .xlsx package unpacks to.
inline constexpr std::size_t kMaxSheetCells = std::size_t{1} << 22;     // 4194304
inline constexpr std::size_t kMaxSheetText = std::size_t{64} << 20;     // 64 MB
inline constexpr std::size_t kMaxUnpackedXml = std::size_t{256} << 20;  // 256 MB

// The reason a worksheet of `rows` rows and `cols` columns is refused, "" when it is within the bound.
std::string sheetSizeRefusal(std::size_t rows, std::size_t cols);
// The reason a worksheet whose cells hold more than kMaxSheetText bytes of text is refused.
std::string sheetTextRefusal();

// Reads the first worksheet of the workbook at `path` into `rows` (rectangular: every row as long as
// the widest; cells that are absent come back empty) and, when `kinds` is given, how each cell was
// stored. The kind is told by the file's content: an .xlsx package (the first worksheet in the
// workbook's sheet order; shared strings, inline strings, formula strings, booleans "TRUE"/"FALSE",
// numbers shown by a plain number format of their cell, else as their shortest text of 15
// significant digits) or an old binary .xls workbook (numbers as their shortest text of 15
// significant digits, texts, dates as "YYYY-MM-DD"). Returns "" on success, else a message naming
// `path` and the reason (a folder, an unreadable file, a damaged or password-protected workbook, not
// a workbook at all, a worksheet beyond the bounds above); `rows`, `kinds` and `held` are then left
// as they were.
// `held`, when given, gets beside each number cell of an .xlsx whose text as read differs from the
// value as the sheet writes it that value, blanks around it left out ("9999999999999999999999"
// read as "1e+22", "1.5E3" as "1500"), and "" for every other cell (an .xls holds its numbers as
// numbers, not as texts: all ""), shaped as `rows`. A refusal quotes a cell's word as the sheet
// holds it (core::quotedAsHeld).
std::string readFirstSheet(const std::string& path, Cells& rows, Kinds* kinds = nullptr, Cells* held = nullptr);

// The letters of a sheet's column counted from 1: 1 "A", 26 "Z", 27 "AA".
std::string columnLetters(std::size_t column);

// The text of the cell (row, col) of `held` (0-based), "" outside it or without `held`.
inline std::string heldText(const Cells* held, std::size_t row, std::size_t col) {
    if (!held || row >= held->size() || col >= (*held)[row].size()) return std::string();
    return (*held)[row][col];
}

// The number cell a text stands for: true when `text` is one plain number (optional "-", digits
// without a leading zero, optional decimals; or one digit, decimals and an exponent "E+NN"/"E-NN",
// or "ENN"/"E-NN" as a format "E-" shows it, a sign for negative exponents only) whose value, shown
// with `format` (a spreadsheet number format such as "0.0000", "0.00E+00" or "0.0000E-0"), gives
// `text` back exactly. Texts like "007", "-0", ".5", "1e3" or "12(3)" stay texts.
bool numberCell(const std::string& text, double& value, std::string& format);

// The text a number cell reads as where no format of its own shows it: the shortest text of at
// most 15 significant digits ("-0" as "0").
std::string shortestNumberText(double value);

// `value` shown with the plain number format `format` ("0", "0.000", "0.", "0.00E+00", "0E+000");
// false (and `out` untouched) for any other format.
bool showNumber(double value, const std::string& format, std::string& out);

// The worksheet name libxlsxwriter accepts for `name`: forbidden characters become "_", at most 31
// characters, not empty ("Sheet1").
std::string validSheetName(const std::string& name);

}  // namespace platform::xlsx
