// esstrength.h - normalised electrostatic parameters, the electrostatic repulsion strength and
// the total electrostatic splitting of f^N, each with its uncertainty, for the Log Book.
#pragma once

#include <string>

namespace analysis {

// What the two commands read of the input window.
struct EsInput {
    int N = 0;                    // number of electrons
    int type = 0;                 // 0 Racah E^k, 1 Slater Fk, 2 Slater F^k
    bool t2prime = false;         // T2' in use
    std::string boxes[4];         // values of Eav and the three electrostatic parameters (no uncertainties)
    std::string fip[4];           // the major table's texts: Eav and the three parameters, with uncertainties
    std::string minor[5];         // alpha, beta, gamma, T2 (1..4) with uncertainties
    std::string alphaName;        // the name of the alpha row (an apostrophe: orthonormal set)
    std::string ionText;
};

// sqrt(C(10, N-2) / C(14, N)).
double esSplittingFactor(int N);
// The factors f_i = sqrt(c_i), i = 1..6.
double esNormFactor(int i);

// "Electrostatic repulsion strength" and "Orthonormalised electrostatic parameters".
void esStrengthReport(const EsInput& in);
void orthonormalEsReport(const EsInput& in);

}  // namespace analysis
