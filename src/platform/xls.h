// xls.h - old binary .xls workbooks (BIFF inside a compound document), read through FreeXL into
// the same rows of cell texts the .xlsx reader gives. Used by platform::xlsx::readFirstSheet.
#pragma once

#include "platform/xlsx.h"

#include <string>
#include <vector>

namespace platform::xls {

// True when `head` (the first bytes of a file) starts with the compound-document signature.
bool looksLikeCompoundDocument(const std::string& head);

// Reads the first worksheet of the .xls workbook at `path` into `rows` (rectangular, empty texts for
// empty cells, trailing empty rows and columns left out) and, when given, how each cell was stored
// into `kinds`. The reader runs in a child process of its own with a bound on its memory; the
// sheet is held to the bounds of platform::xlsx (cells, text). Returns "" on success, else the
// reason (without the file name): a damaged file in words, a password, a workbook without sheets,
// a sheet beyond the bounds, a reader that needed more memory than allowed.
std::string readFirstSheet(const std::string& path, std::vector<std::vector<std::string>>& rows,
                           xlsx::Kinds* kinds = nullptr);

// FreeXL's error code `code` in words.
std::string freexlReason(int code);

}  // namespace platform::xls
