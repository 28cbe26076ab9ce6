// rmetablefiles.h - the text forms of the reduced-matrix-element folder: state-label files, coefficient
// records (print zones 1, 15, 29), single-value records "i j value" and multi-value records; every number
// as the numeric print form (sign blank or "-", up to 15 significant digits, one trailing blank), CR LF lines.
// Each table is written through the atomic writer, whole or not at all (the old file stays), and not
// waited for on the disk: the builds write it again. Each writer returns "" or the writer's message,
// naming the file and the reason.
#pragma once

#include <string>
#include <vector>

#include "core/arrays.h"

namespace rme {

// " 0.5 ", "-1.25E-12 ": the numeric print form of a Double.
std::string numberField(double v);
// " 12 ": a term number as a number field.
std::string termField(long i);
// Pads `line` with blanks to the start of the next print zone (columns 1, 15, 29, ...).
void toNextZone(std::string& line);

struct StateLabelLine {
    std::string label;
    int seniority = 0;
    std::string w;   // "210"
    std::string u;   // "21"
};
std::string writeStateLabelFile(const std::string& path, const std::string& header, const std::vector<StateLabelLine>& terms);

// Coefficient records d, p, c for |c| > threshold, sorted by daughter and parent; c[d][p] 0-based.
std::string writeCFPTable(const std::string& path, const std::string& header, const std::vector<std::vector<double>>& c,
                          double threshold = 1e-10);

// Single-value records i j value for i <= j and |value| > threshold.
std::string writeSingleValueTable(const std::string& path, const std::string& header, const DMatrix& m, double threshold);

// One record of a multi-value table.
struct MultiValueRecord {
    long i = 0, j = 0;
    std::vector<double> values;
};
// Three-particle form: i plain from column 1, j as a number field at column 15, two blanks, then
// two blanks before every value.
std::string writeThreeBodyTable(const std::string& path, const std::string& header, const std::vector<MultiValueRecord>& recs);
// Print-zone form of the magnetic tables: i plain from column 1, j and every value each at the next print zone.
std::string writeZonedTable(const std::string& path, const std::string& header, const std::vector<MultiValueRecord>& recs);

}  // namespace rme
