// What a workbook file holds inside: the XML of a package part and of one cell, for tests that
// check how cells are stored (number or text), not only what reads back.
#pragma once

#include <unzip.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace xlsxparts {

// The XML of part `part` of the package at `book`; "" when absent.
inline std::string packagePart(const std::filesystem::path& book, const char* part) {
    unzFile z = unzOpen(book.c_str());
    if (!z) return "";
    std::string out;
    if (unzLocateFile(z, part, 0) == UNZ_OK && unzOpenCurrentFile(z) == UNZ_OK) {
        char buf[4096];
        int n;
        while ((n = unzReadCurrentFile(z, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        unzCloseCurrentFile(z);
    }
    unzClose(z);
    return out;
}

// The <c> element of cell `ref` ("B3") in a worksheet's XML, "" when absent.
inline std::string cellXml(const std::string& sheet, const std::string& ref) {
    const std::size_t at = sheet.find("<c r=\"" + ref + "\"");
    if (at == std::string::npos) return "";
    const std::size_t stop = std::min(sheet.find("/>", at), sheet.find("</c>", at));
    return sheet.substr(at, stop - at);
}

// A1-style reference of 0-based row and column.
inline std::string cellRef(int row, int col) {
    std::string letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

// True when the cell is a number cell (no string type) holding a value.
inline bool isNumberCell(const std::string& cell) {
    return !cell.empty() && cell.find(" t=\"") == std::string::npos && cell.find("<v>") != std::string::npos;
}

}  // namespace xlsxparts
