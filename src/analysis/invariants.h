// invariants.h - rotational invariants s_k of a crystal-field set and its strength sigma
// (Wybourne normalisation): s_k^2 = sum_q |Bkq|^2 / (2k+1), sigma^2 = sum_k <3||C(k)||3>^2 s_k^2,
// with linearly propagated uncertainties.
#pragma once

#include <string>
#include <vector>

#include "core/texttable.h"

namespace analysis {

// How the values of a grid are to be read, and the site they belong to.
struct InvariantModes {
    std::string convention = "Wybourne";   // "Stevens" and "Unit" convert; anything else as it stands
    bool complexMode = false;              // column 4 holds the imaginary parts
    bool cubicMode = false;                // complete the cubic partners of B40 and B60
    int fold = 0;                          // fold of the main axis (3: [111], else [001])
    int ptGroupNo = 0;                     // 1..5 cubic; 3 and 5: B62 with its partner B66
};

// Squared invariants and strength of a grid (row 0 the header; columns 1 k, 2 q, 3 real
// part, 4 imaginary part). ECFsk2/ECFskerr have 7 entries (0..6): entries 2, 4, 6 receive
// s_k^2 and the uncertainty of s_k, the odd ones 0; sigmaCF receives sigma^2 and sigmaCFerr
// the uncertainty of sigma. A grid without parameter rows leaves every output as it was.
// A row of rank other than 2, 4, 6 stops the calculation: false, `error` holds the message
// and the outputs are left as they were.
bool calculateInvariantSk(const input::TextTable& gridx, const InvariantModes& modes, double ECFsk2[7],
                          double ECFskerr[7], double& sigmaCF, double& sigmaCFerr, std::string* error = nullptr);

// The Log Book lines of the invariants and the strength.
std::vector<std::string> invariantReport(const std::string& ionText, const double ECFsk2[7],
                                         const double ECFskerr[7], double sigmaCF, double sigmaCFerr);

}  // namespace analysis
