// levelstats.h - statistics of one energy-table refresh: the number of fitted levels,
// the RMS deviation, the standard error, the texts of the parameter table's statistics
// rows and the level count in the energy table's caption.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace fitting {

struct RefreshStatistics {
    int nobsrows = 0;        // fitted levels (0 when none: nothing is divided by it)
    double rms = 0.0;        // RMS deviation of the fitted levels
    double weightedSum = 0;  // sum of ((Eobs - Ecalc) / sigma)^2
    std::optional<double> standardError;  // when there are more levels than free parameters
};

// From the row pass: count of fitted rows, sum of squared differences and weighted sum.
RefreshStatistics refreshStatistics(int fittedRows, double sumSquares, double weightedSum, int nfitpar);

// "###0.0000" text of the RMS deviation (the deviation row's cells).
std::string deviationText(double rms);
// "n\np" count text (the count row's cells), e.g. 10\4.
std::string countText(int nobsrows, int nfitpar);
// "#0.000" text of the standard error.
std::string standardErrorText(double se);

// One offset that the differences (observed minus calculated) of the fitted levels share: their
// mean, when it stands out of their spread about it (more than three times that spread, and
// more than 1 cm^-1), with the spread; nothing when fewer than three levels are fitted or the
// differences share none.
struct SharedOffset {
    double offset = 0, spread = 0;
    int levels = 0;
};
std::optional<SharedOffset> sharedOffset(const std::vector<double>& differences);

// The caption of the energy table's title with the count of fitted levels brought up to date:
// "Energy levels" -> "Energy levels(12 levels)" -> "Energy levels(13 levels)".
std::string captionWithCount(const std::string& caption, int n);

}  // namespace fitting
