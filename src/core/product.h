// product.h - the program's name and version, and the texts that carry them: the main
// window's title, the calculation banner and the header line of a parameter file (.par).
#pragma once

#include <string>

namespace product {

inline constexpr const char* kName = "Tessalin";
inline constexpr int kVersionMajor = 0;
inline constexpr int kVersionMinor = 1;
inline constexpr int kVersionRevision = 0;

// "Tessalin 0.1.0".
std::string nameAndVersion();

// The first line of every parameter file this program writes (without its quotes).
std::string parFileHeader();

// True when the first field of a parameter file is a version #2 header: it holds "version #2"
// and either begins with "Input parameters for " (the header written now) or carries the text
// that headers written by earlier releases held in place of the program's name. Any other
// first field is the ion line of a version #1 file.
bool isVersion2Header(const std::string& field);

// A version #2 header of the d-shell counterpart package (refused by the f-shell readers).
bool isDshellHeader(const std::string& field);

}  // namespace product
