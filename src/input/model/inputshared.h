// inputshared.h - values shared by the input window, the conversions of its tables
// and the calculation programs: the T2' switch (16-bit, -1 on), the energy unit. The
// correlation-crystal-field switches are the run's own (CalcRun).
#pragma once

#include <string>

#include "core/arrays.h"

namespace input {

// -1 while the three-body T2' form is used in place of T2.
inline Int16 useT2prime = 0;
// Use the hard disk as temporary memory for complex component matrices (never shown; stays 0).
inline Int16 useHardDisk = 0;

// Factor from the input window's energy unit to cm^-1 (1, 8.06573, 0.69502, 109.7398): the unit
// the converters write into the input window's tables. A run's energies are in its own unit
// (CalcRun::ieunit).
inline double energyUnitFactor = 1.0;

// N as entered in the input window's electron-count box.
inline Int16 nElectronsInput = 0;

// Name of the current parameter file as last loaded or saved (empty after New Entry).
inline std::string parFileName;

// Crystal-field convention codes of the table.
enum CfConvention : Int16 { kWybourne = 0, kStevens = 1, kUnitOperators = 2 };

}  // namespace input
