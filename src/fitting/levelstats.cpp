// levelstats.cpp - statistics rows and caption of the energy-table refresh.
#include "fitting/levelstats.h"

#include <cmath>

#include "core/textformat.h"
#include "platform/vbtext.h"

namespace fitting {

// The standard error reduces to sqrt(sumSquares / (nobsrows - nfitpar)): 12 rows, 3 parameters and
// a sum of 36 give an rms of 1.732 and a standard error of 2.
RefreshStatistics refreshStatistics(int fittedRows, double sumSquares, double weightedSum, int nfitpar) {
    RefreshStatistics s;
    s.nobsrows = fittedRows > 0 ? fittedRows : 0;
    s.rms = s.nobsrows > 0 ? std::sqrt(sumSquares / s.nobsrows) : 0.0;
    s.weightedSum = weightedSum;
    // Needs more rows than parameters, which keeps the divisor positive; otherwise the field keeps
    // its initial value.
    if (s.nobsrows - nfitpar >= 1) s.standardError = s.rms * std::sqrt(double(s.nobsrows) / (s.nobsrows - nfitpar));
    return s;
}

std::string deviationText(double rms) { return vb::Format(rms, "###0.0000"); }

std::string countText(int nobsrows, int nfitpar) {
    return std::to_string(nobsrows) + "\\" + std::to_string(nfitpar);
}

std::string standardErrorText(double se) { return formatField(se, "#0.000", 0); }

std::string captionWithCount(const std::string& caption, int n) {
    std::string c = caption;
    long p = vb::InStr(c, "(level no. for");
    if (p == 0) p = vb::InStr(c, "level no. for");
    // Cuts the caption from the match onward, so the count is appended below.
    if (p > 2) {
        c = vb::Left(c, p - 1);
    } else {
        long q = vb::InStr(c, " levels)");
        if (q > 0) {
            long open = 0;
            // Scans back to the nearest opening bracket, so only the old number is replaced: "Fit
            // (12 levels)" with n = 7 becomes "Fit (7 levels)".
            for (long i = q; i >= 1; --i)
                if (c[static_cast<std::size_t>(i - 1)] == '(') {
                    open = i;
                    break;
                }
            if (open > 0) c = vb::Left(c, open) + std::to_string(n) + " levels)";
        }
    }
    if (vb::InStr(c, " levels)") == 0) c += "(" + std::to_string(n) + " levels)";
    c = vb::Replace(c, "((", ")(");
    return c;
}

// Differences 10, 11, 12 have mean 11 and spread 0.82, so they yield an offset; 0, 10, 20 scatter
// too widely.
std::optional<SharedOffset> sharedOffset(const std::vector<double>& differences) {
    const std::size_t n = differences.size();
    if (n < 3) return std::nullopt;
    double mean = 0;
    for (double d : differences) mean += d;
    mean /= static_cast<double>(n);
    double ss = 0;
    for (double d : differences) ss += (d - mean) * (d - mean);
    const double spread = std::sqrt(ss / static_cast<double>(n));
    // The fixed floor still rejects tiny means when the spread is zero.
    if (std::fabs(mean) <= 1.0 || std::fabs(mean) <= 3.0 * spread) return std::nullopt;
    return SharedOffset{mean, spread, static_cast<int>(n)};
}

}  // namespace fitting
