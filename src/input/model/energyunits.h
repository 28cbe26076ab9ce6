// energyunits.h - energy units of the parameter tables: cm^-1 (1), meV (2), K (3), mRy (4);
// energyUnitFactor = cm^-1 per unit (1, 8.06573, 0.69502, 109.7398).
#pragma once

#include <string>

#include "core/texttable.h"

namespace input {

// cm^-1 in one unit of `code` (1..4); 1 for another code.
double unitFactor(int code);
// "cm^-1", "meV", "K", "mRy" (cm^-1 for another code).
std::string unitName(int code);
// The code (1..4) whose factor `cmPerNumber` is, to 1 part in 10^9; 0 for none of them.
int unitOfFactor(double cmPerNumber);
// Whether two scales of numbers are one (1 part in 10^9).
bool sameUnit(double a, double b);
// "Energy unit: cm^-1" ...
std::string unitMenuCaption(int code);
// "Value (cm^-1) " ...
std::string unitValueHeader(int code);

// One converted cell: scaleValueErr(text, f, 3, "###0.0#", "##0.0#").
std::string scaleEnergyText(const std::string& text, double f);
// Minor table row 1..15: a ratio text (an M or a P in either case) is left alone; an empty
// cell of the ratio rows M2, M4, P4, P6 (11, 12, 14, 15) stays empty so that its default
// ratio still applies; any other empty cell becomes the zero text.
std::string scaleMinorEnergyText(const std::string& text, double f, int row);
// Crystal-field table: every row 1.., every column 3.. .
void scaleCfTable(TextTable& t, double f);

}  // namespace input
