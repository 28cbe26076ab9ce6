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

// The forms of the file's lines of numbers, as the reader holds them: a ligand line, an
// intrinsic-parameter line and a crystal-field line.
inline constexpr const char* kSmLigandLineForm = "[R] [theta] [phi]";
inline constexpr const char* kSmIntrinsicLineForm = "k Bk tk";
inline constexpr const char* kSmCfLineForm = "k q re [im]";

// Why the reader refuses a word of a number field ("" when it takes it, and for an empty word):
// one number within what a Single holds, or such a number followed by its uncertainty in
// parentheses ("400(20)").
std::string smNumberProblem(const std::string& word);
// Why a cell of the window's tables, typed, is refused as the reader refuses the same text in that
// field of a line of `form`: a second word is a word too many, the one word judged as above.
std::string smCellProblem(const std::string& cell, const char* form);

// The file's text (CR LF line ends), which reads back cell for cell: an empty cell is left off
// the end of its line (and reads back empty), and one the line's form cannot leave off (an
// empty R before a theta, an empty Bk, tk, k, q or real part, an empty imaginary part of the
// last row of a complex table, an empty Ro after the intrinsic parameters) refuses the save
// naming the row and the column. The writing removes blanks from Bk/tk in `d` itself. The lattice
// section holds a coordinate line for every ligand written once a conversion has given any (0 0 0
// for a ligand added after it), so that the reader takes them all.
// False with `error` when a cell is refused so, or a text holds a double quote or the title a
// brace (nothing written then).
bool writesmdatafile(SmData& d, std::string& text, std::string& error);

// Parses a whole file into `d` (which is left untouched on failure). Everything the file
// holds comes from it alone: features without braces, ligand fields, the intrinsic table and
// Ro, the crystal-field rows and the lattice section that the file ends before are empty
// (the ranks 2, 4, 6 and one empty crystal-field row stay as the window's frame); the window's
// coordinate mode and convention (`d.t.stevens`) are kept. Each part holds the lines its count
// declares and the line after them has the form of the next part (a count of one word, Ro of one
// word, the lattice header, one coordinate line per ligand or none before a lattice conversion),
// so that the tail of a number split across a line end is refused naming its line or the line the
// part runs into. The title keeps its own blanks (the writer's one blank before the brace goes).
bool readsmdatafile(const std::string& content, SmData& d, std::string& error);

}  // namespace supmodel
