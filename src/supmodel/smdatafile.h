// smdatafile.h - the superposition-model data file: title and reference texts, ligands,
// intrinsic parameters, reference distance, crystal-field rows and the lattice section.
#pragma once

#include <string>

#include "supmodel/lattice.h"
#include "supmodel/smcalc.h"

namespace supmodel {

// Everything the window keeps in a data file.
struct SmData {
    SmTables t;
    std::string text1, text2, text3;   // ion and crystal, reference, system features
    LatticeState lattice;
};

// The file's text (CR LF line ends). The writing sets empty theta/phi of the written ligand
// rows and empty Bk/tk to "0" and removes blanks from Bk/tk in `d` itself; an empty value of a
// crystal-field row (and, in complex mode, an empty imaginary part) is written "0".
// False with `error` when a text holds a double quote (nothing written then).
bool writesmdatafile(SmData& d, std::string& text, std::string& error);

// Parses a whole file into `d` (which is left untouched on failure). The reader starts from
// the window's present data `d` (parts missing at the end of the file keep their values).
bool readsmdatafile(const std::string& content, SmData& d, std::string& error);

}  // namespace supmodel
