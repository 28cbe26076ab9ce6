// xlsx.h - workbook exchange: writes worksheets of text cells (.xlsx, through libxlsxwriter) and
// reads the cells of a workbook's first worksheet back as text (our own reader over minizip).
// Cells are 0-based here: rows[0][0] is A1.
#pragma once

#include <string>
#include <vector>

namespace platform::xlsx {

using Cells = std::vector<std::vector<std::string>>;  // rows of cell texts; rows may differ in length

struct Sheet {
    std::string name;  // worksheet name (made valid: at most 31 characters, none of []:*?/\)
    Cells rows;        // empty texts leave the cell empty
};

// Writes a workbook holding `sheets` in order, every non-empty cell as a string cell, so that reading
// it back returns the texts exactly. The workbook goes to a temporary file beside `path` and is renamed
// over it only when complete. Returns "" on success, else a message naming `path`.
std::string writeWorkbook(const std::string& path, const std::vector<Sheet>& sheets);
std::string writeWorkbook(const std::string& path, const std::string& sheetName, const Cells& rows);

// Reads the first worksheet of the workbook at `path` into `rows` (rectangular: every row as long as
// the widest; cells that are absent come back empty). Shared strings, inline strings, formula strings,
// booleans ("TRUE"/"FALSE") and numbers (as their shortest text of 15 significant digits) are read.
// Returns "" on success, else a message; `rows` is then left as it was.
std::string readFirstSheet(const std::string& path, Cells& rows);

// The worksheet name libxlsxwriter accepts for `name`: forbidden characters become "_", at most 31
// characters, not empty ("Sheet1").
std::string validSheetName(const std::string& name);

}  // namespace platform::xlsx
