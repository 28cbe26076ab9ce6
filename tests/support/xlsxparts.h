// What a workbook file holds inside: the XML of a package part and of one cell, for tests that
// check how cells are stored (number or text), not only what reads back.
#pragma once

#include <unzip.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace xlsxparts {

// Writes a package of `parts` (name, XML) to `book`, as another writer might lay it out; false
// when it cannot be written.
inline bool writePackage(const std::filesystem::path& book, const std::vector<std::pair<std::string, std::string>>& parts) {
    zipFile z = zipOpen(book.c_str(), APPEND_STATUS_CREATE);
    if (!z) return false;
    bool ok = true;
    for (const auto& [name, text] : parts) {
        ok = ok && zipOpenNewFileInZip(z, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION) == ZIP_OK;
        ok = ok && zipWriteInFileInZip(z, text.data(), static_cast<unsigned>(text.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(z) == ZIP_OK;
    }
    return zipClose(z, nullptr) == ZIP_OK && ok;
}

// A worksheet's XML of rows of cells: a cell "=v" is a number cell of the value text v as it
// stands, any other text an inline string, "" no cell.
inline std::string sheetXml(const std::vector<std::vector<std::string>>& rows) {
    std::string x = "<?xml version=\"1.0\"?><worksheet><sheetData>";
    for (std::size_t r = 0; r < rows.size(); ++r) {
        x += "<row r=\"" + std::to_string(r + 1) + "\">";
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            const std::string& v = rows[r][c];
            if (v.empty()) continue;
            std::string ref;
            for (std::size_t k = c + 1; k > 0; k = (k - 1) / 26) ref.insert(ref.begin(), static_cast<char>('A' + (k - 1) % 26));
            ref += std::to_string(r + 1);
            x += v[0] == '=' ? "<c r=\"" + ref + "\"><v>" + v.substr(1) + "</v></c>"
                             : "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + v + "</t></is></c>";
        }
        x += "</row>";
    }
    return x + "</sheetData></worksheet>";
}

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
