// xls.h - old binary .xls workbooks (BIFF inside a compound document), read through FreeXL into
// the same rows of cell texts the .xlsx reader gives. Used by platform::xlsx::readFirstSheet.
#pragma once

#include <string>
#include <vector>

namespace platform::xls {

// True when `head` (the first bytes of a file) starts with the compound-document signature.
bool looksLikeCompoundDocument(const std::string& head);

// Reads the first worksheet of the .xls workbook at `path` into `rows` (rectangular, empty texts for
// empty cells, trailing empty rows and columns left out). Returns "" on success, else the reason
// (without the file name): FreeXL's word for a damaged file, a password, a workbook without sheets.
std::string readFirstSheet(const std::string& path, std::vector<std::vector<std::string>>& rows);

}  // namespace platform::xls
