// levelstats.cpp - statistics rows and caption of the energy-table refresh.
#include "fitting/levelstats.h"

#include <cmath>

#include "core/textformat.h"
#include "platform/vbtext.h"

namespace fitting {

RefreshStatistics refreshStatistics(int fittedRows, double sumSquares, double weightedSum, int nfitpar) {
    RefreshStatistics s;
    s.nobsrows = fittedRows > 0 ? fittedRows : 0;
    s.rms = s.nobsrows > 0 ? std::sqrt(sumSquares / s.nobsrows) : 0.0;
    s.weightedSum = weightedSum;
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
    if (p > 2) {
        c = vb::Left(c, p - 1);
    } else {
        long q = vb::InStr(c, " levels)");
        if (q > 0) {
            long open = 0;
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

}  // namespace fitting
