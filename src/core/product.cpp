// product.cpp - the program's name and version and the texts built from them.
#include "core/product.h"

namespace product {

namespace {
// Headers written by earlier releases carried this text in place of the program's name;
// files saved by them stay readable.
const char* const kEarlierHeaderTag = "Duvuverurored Uvuvirez Odazeze";

bool holds(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }
}  // namespace

std::string nameAndVersion() {
    return std::string(kName) + " " + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
           std::to_string(kVersionRevision);
}

std::string parFileHeader() { return std::string("Input parameters for ") + kName + " (version #2)"; }

bool isVersion2Header(const std::string& field) {
    if (!holds(field, "version #2")) return false;
    return field.rfind("Input parameters for ", 0) == 0 || holds(field, kEarlierHeaderTag);
}

bool isDshellHeader(const std::string& field) {
    return isVersion2Header(field) && holds(field, "Orvalin") && !holds(field, kName);
}

}  // namespace product
