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

// Parses a whole file into `d` (which is left untouched on failure). Everything the file
// holds comes from it alone: features without braces, ligand fields, the intrinsic table and
// Ro, the crystal-field rows and the lattice section that the file ends before are empty
// (the ranks 2, 4, 6 and one empty crystal-field row stay as the window's frame); the window's
// coordinate mode and convention (`d.t.stevens`) are kept.
bool readsmdatafile(const std::string& content, SmData& d, std::string& error);

}  // namespace supmodel
