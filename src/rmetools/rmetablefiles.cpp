// rmetablefiles.cpp - writers of the reduced-matrix-element tables in the record layouts the
// readers of the calculation programs expect (free-format numbers, one record a line, CR LF).
#include "rmetools/rmetablefiles.h"

#include "platform/atomicfile.h"

#include <cmath>
#include <cstdio>

namespace rme {

// Turns tables into text records and writes each file whole in one atomic step. The writers build
// their lines from shared field helpers: numbers carry up to 15 significant digits, a blank stands
// where a minus sign would, and a blank follows, so neighbouring fields cannot run together. Some
// layouts also pad to zones of 14 columns. writeLines adds the header and the CR LF ends and
// returns the error text, empty on success.
std::string numberField(double v) {
    if (v == 0.0) v = 0.0;   // no "-0"
    char b[64];
    std::snprintf(b, sizeof b, "%.15G", v);
    std::string s = b;
    // Exponents as a signed two-digit number ("1E-05", "2.5E+20") - the C library already does so.
    return (v < 0.0 ? "" : " ") + s + " ";
}

std::string termField(long i) { return (i < 0 ? "" : " ") + std::to_string(i) + " "; }

void toNextZone(std::string& line) {
    const std::size_t lineStart = line.rfind('\n') == std::string::npos ? 0 : line.rfind('\n') + 1;
    const std::size_t col = line.size() - lineStart;   // 0-based column of the next character
    // Rounds up to a multiple of 14: column 4 gives 17 / 14 * 14 = 14, column 15 gives 28, and a
    // column already on a boundary, such as 14, stays where it is.
    const std::size_t next = (col == 0) ? 0 : ((col + 13) / 14) * 14;
    line.append(next - col, ' ');
}

namespace {
std::string writeLines(const std::string& path, const std::string& header, const std::vector<std::string>& lines) {
    // The 2 counts the CR LF after each line, so the text is built without growing again.
    std::size_t size = header.size() + 2;
    for (const auto& l : lines) size += l.size() + 2;
    std::string text;
    text.reserve(size);
    text += header + "\r\n";
    for (const auto& l : lines) text += l + "\r\n";
    return platform::writeFileAtomically(path, text, platform::Durability::Rewritable);
}
}  // namespace

std::string writeStateLabelFile(const std::string& path, const std::string& header, const std::vector<StateLabelLine>& terms) {
    std::vector<std::string> lines;
    for (const auto& t : terms) lines.push_back(t.label + " " + std::to_string(t.seniority) + " " + t.w + " " + t.u);
    return writeLines(path, header, lines);
}

std::string writeCFPTable(const std::string& path, const std::string& header, const std::vector<std::vector<double>>& c,
                          double threshold) {
    std::vector<std::string> lines;
    for (std::size_t d = 0; d < c.size(); ++d)
        for (std::size_t p = 0; p < c[d].size(); ++p) {
            // Written as a negated comparison, so a NaN is left out along with the small values.
            if (!(std::fabs(c[d][p]) > threshold)) continue;
            std::string line = termField(static_cast<long>(d + 1));
            toNextZone(line);
            line += termField(static_cast<long>(p + 1));
            toNextZone(line);
            line += numberField(c[d][p]);
            lines.push_back(line);
        }
    return writeLines(path, header, lines);
}

std::string writeSingleValueTable(const std::string& path, const std::string& header, const DMatrix& m, double threshold) {
    std::vector<std::string> lines;
    // Only i <= j is written: the lower half of a table filled on both sides, such as U(k), does
    // not reach the file.
    for (long i = 1; i <= m.rows(); ++i)
        for (long j = i; j <= m.cols(); ++j) {
            const double v = m(i, j);
            if (!(std::fabs(v) > threshold)) continue;
            lines.push_back(termField(i) + " " + termField(j) + "  " + numberField(v));
        }
    return writeLines(path, header, lines);
}

std::string writeThreeBodyTable(const std::string& path, const std::string& header, const std::vector<MultiValueRecord>& recs) {
    std::vector<std::string> lines;
    for (const auto& r : recs) {
        // The first index goes out bare, without the leading blank of termField, and is padded to
        // column 14.
        std::string line = std::to_string(r.i);
        toNextZone(line);
        line += termField(r.j) + "  ";
        // Values here are parted by blanks alone, so their columns shift with the length of the
        // numbers, unlike in writeZonedTable.
        for (double v : r.values) line += "  " + numberField(v);
        lines.push_back(line);
    }
    return writeLines(path, header, lines);
}

std::string writeZonedTable(const std::string& path, const std::string& header, const std::vector<MultiValueRecord>& recs) {
    std::vector<std::string> lines;
    for (const auto& r : recs) {
        std::string line = std::to_string(r.i);
        toNextZone(line);
        line += termField(r.j);
        for (double v : r.values) {
            // A long value takes two zones: " 0.333333333333333 " is 19 characters, so from column
            // 28 it ends at 47 and the next value starts at 56.
            toNextZone(line);
            line += numberField(v);
        }
        lines.push_back(line);
    }
    return writeLines(path, header, lines);
}

}  // namespace rme
