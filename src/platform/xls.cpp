// xls.cpp - the first worksheet of an old binary .xls workbook through FreeXL (read-only; the
// program writes .xlsx only).
#include "platform/xls.h"

#include <freexl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace platform::xls {

namespace {

// FreeXL's error codes in words.
std::string freexlReason(int code) {
    switch (code) {
        case FREEXL_FILE_NOT_FOUND: return "the file cannot be opened";
        case FREEXL_INSUFFICIENT_MEMORY: return "there is not enough memory to read it";
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE: return "it is not an .xls workbook (no valid compound-document header)";
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR: return "the workbook is cut short or damaged (read error)";
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY: return "the workbook is damaged (its allocation table is invalid)";
        case FREEXL_BIFF_INVALID_BOF:
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND: return "it holds no readable workbook stream";
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_ILLEGAL_SST_INDEX: return "the workbook is damaged (its string table is invalid)";
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        case FREEXL_BIFF_UNSELECTED_SHEET: return "it holds no worksheet";
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET: return "its text is in a character set that cannot be read";
        case FREEXL_ILLEGAL_CELL_ROW_COL: return "a cell lies outside the worksheet";
        case FREEXL_ILLEGAL_RK_VALUE: return "the workbook is damaged (a number cell is invalid)";
        case FREEXL_CRAFTED_FILE: return "the workbook is severely damaged";
        default: return "FreeXL error " + std::to_string(code);
    }
}

// Shortest text of at most 15 significant digits, as the .xlsx reader gives numbers.
std::string numberText(double d) {
    if (!std::isfinite(d)) return d != d ? "NaN" : (d > 0 ? "inf" : "-inf");
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.15g", d);
    std::string s = buf;
    if (s == "-0") s = "0";
    return s;
}

// Closes the handle on every way out.
struct Handle {
    const void* h = nullptr;
    ~Handle() {
        if (h) freexl_close(h);
    }
};

constexpr unsigned kMaxRows = 1048576;  // no sheet of an .xls workbook is larger (BIFF8: 65536)
constexpr unsigned kMaxCols = 16384;

}  // namespace

bool looksLikeCompoundDocument(const std::string& head) {
    static constexpr unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return head.size() >= 8 && std::equal(sig, sig + 8, reinterpret_cast<const unsigned char*>(head.data()));
}

std::string readFirstSheet(const std::string& path, std::vector<std::vector<std::string>>& rows) {
    Handle x;
    int rc = freexl_open(path.c_str(), &x.h);
    if (rc != FREEXL_OK) return freexlReason(rc);
    unsigned info = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_PASSWORD, &info) == FREEXL_OK && info == FREEXL_BIFF_OBFUSCATED)
        return "it is protected by a password (FreeXL cannot read encrypted workbooks)";
    unsigned sheets = 0;
    if (freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &sheets) != FREEXL_OK || sheets == 0) return "it holds no worksheet";
    rc = freexl_select_active_worksheet(x.h, 0);
    if (rc != FREEXL_OK) return freexlReason(rc);
    unsigned nrows = 0;
    unsigned short ncols = 0;
    rc = freexl_worksheet_dimensions(x.h, &nrows, &ncols);
    if (rc != FREEXL_OK) return freexlReason(rc);
    if (nrows > kMaxRows || ncols > kMaxCols) return "its first worksheet is larger than a worksheet can be";

    std::vector<std::vector<std::string>> out(nrows, std::vector<std::string>(ncols));
    std::size_t usedRows = 0, usedCols = 0;
    for (unsigned r = 0; r < nrows; ++r) {
        for (unsigned short c = 0; c < ncols; ++c) {
            FreeXL_CellValue v;
            rc = freexl_get_cell_value(x.h, r, c, &v);
            if (rc != FREEXL_OK) return freexlReason(rc);
            std::string text;
            switch (v.type) {
                case FREEXL_CELL_INT: text = std::to_string(v.value.int_value); break;
                case FREEXL_CELL_DOUBLE: text = numberText(v.value.double_value); break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value) text = v.value.text_value;
                    break;
                default: break;  // empty
            }
            if (text.empty()) continue;
            out[r][c] = std::move(text);
            usedRows = std::max<std::size_t>(usedRows, r + 1);
            usedCols = std::max<std::size_t>(usedCols, static_cast<std::size_t>(c) + 1);
        }
    }
    out.resize(usedRows);
    for (auto& line : out) line.resize(usedCols);
    rows = std::move(out);
    return "";
}

}  // namespace platform::xls
