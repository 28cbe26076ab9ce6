// gratio.cpp - Stevens/Wybourne normalisation ratios of the crystal-field operators.
#include "supmodel/gratio.h"

#include <cmath>

namespace supmodel {

// Holds the table of factors between the two operator normalisations, which is of use only after
// initCFnormFactors has filled it.
Array2<double> gratio(0, 6, 0, 6);

void initCFnormFactors() {
    // The table is shared and can be resized elsewhere, so its range is restored before the fixed
    // indices are written.
    if (gratio.lbound(1) != 0 || gratio.ubound(1) < 6 || gratio.ubound(2) < 6) gratio.redim(0, 6, 0, 6);
    gratio(2, 0) = 1;
    gratio(4, 0) = 1;
    gratio(6, 0) = 1;
    gratio(2, 1) = -2 * std::sqrt(6.0);
    gratio(2, 2) = std::sqrt(6.0);
    gratio(4, 1) = -4 * std::sqrt(5.0);
    gratio(4, 2) = 2 * std::sqrt(10.0);
    gratio(4, 3) = -4 * std::sqrt(35.0);
    gratio(4, 4) = std::sqrt(70.0);
    gratio(6, 1) = -2 * std::sqrt(42.0);
    gratio(6, 2) = std::sqrt(105.0);
    gratio(6, 3) = -2 * std::sqrt(105.0);
    gratio(6, 4) = 3 * std::sqrt(14.0);
    gratio(6, 5) = -6 * std::sqrt(77.0);
    gratio(6, 6) = std::sqrt(231.0);
}

}  // namespace supmodel
