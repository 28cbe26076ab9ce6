// estransforms.h - the electrostatic parameters of f^N between Racah's E^k and Slater's F_k
// and F^k (Racah 1949; Judd 1963), the orthogonalised operators, and the T2/T2' switch.
#pragma once

#include <string>

#include "core/arrays.h"

namespace input {

// Converts a conventional set with its uncertainties. values(1..3): the three parameters in
// the form fromType (0 E^k, 1 F_k, 2 F^k); values(4..6): alpha, beta, gamma; values(7): the
// row-0 energy (E^0 for type 0, Eav otherwise). results(1..3): the parameters in the form
// toType; results(4): the row-0 energy of toType (left untouched for N = 1 or 13). Values
// "#####.##", uncertainties "###.##". Equal types copy the texts.
void convertESparameters(StrArray& results, const StrArray& values, Int16 fromType, Int16 toType,
                         Int16 electronCount);
// The same transform under its other name.
inline void esStrength(StrArray& results, const StrArray& values, Int16 fromType, Int16 toType,
                       Int16 electronCount) {
    convertESparameters(results, values, fromType, toType, electronCount);
}

// Slater factors F_k = d_k F^k: d2 = 1/225, d4 = 1/1089, d6 = 25/184041.
double slaterFactor(int k);

// The 8 x 8 matrix (rows results, columns inputs; positions: 1-3 the three electrostatic
// parameters, 4-6 alpha beta gamma, 7 T2, 8 the row-0 energy) onto the orthogonalised
// operators' parameters. esMatrix is re-dimensioned to 1..8 x 1..8 when smaller.
void esTransformMatrix(DMatrix& esMatrix, Int16 electronCount, Int16 esType, bool useT2p);
// Orthogonal to conventional Racah E^k (matrix B) and to Slater F^k (matrix C).
void orthoToConventionalEkMatrix(DMatrix& B, Int16 electronCount);
void orthoToConventionalFkMatrix(DMatrix& C, Int16 electronCount);

// T2/T2' switch: c = (N - 2)/(70 sqrt 2); coefficients of c T2 on the three parameters of
// the form named by `tag` ("0" E^k: only E^3; "1" F_k; "2" F^k). Returns false for another tag.
bool t2ShiftCoefficients(const std::string& tag, double coef[3]);
// Shifts the electrostatic texts box(1..3) for the switch to T2' (toPrime) or back; returns
// false when nothing changes (N outside 3..11 or an unknown tag). Values "#####.##",
// uncertainties "##.###".
bool t2SwitchValues(StrArray& box, const std::string& t2Text, Int16 N, const std::string& tag, bool toPrime);

}  // namespace input
