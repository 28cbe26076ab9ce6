// validation.h - access to the published reference values of the shared physics folder (read in place,
// never copied); tests skip when the folder is absent.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace rmetest {

inline std::string validationDir() { return std::string(TESSALIN_SHARED_DIR) + "/physics/validation/"; }
inline bool validationPresent(const std::string& file) { return std::filesystem::exists(validationDir() + file); }

// Tab-separated rows, comment lines (#) dropped.
inline std::vector<std::vector<std::string>> readTsv(const std::string& file) {
    std::ifstream f(validationDir() + file);
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(f, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> row;
        std::stringstream in(line);
        std::string cell;
        while (std::getline(in, cell, '\t')) row.push_back(cell);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace rmetest
