// w90ruv.h - crystal-field parameters (Wybourne, cm^-1) from the orbital Hamiltonian of
// one open shell, read from a Wannier90 "_hr.dat" file (headed or block layout) or from a
// WIEN2k "scfeece" file, projected on the tensor operators C(k)q.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/arrays.h"

namespace converters {

// Source kinds of the orbital Hamiltonian.
enum W90Kind : Int16 { kW90Block = 0, kW90Headed = 1, kWien2kEece = 2 };

// eV per Ry, cm^-1 per meV.
inline constexpr double kEvPerRy = 13.605693;
inline constexpr double kCmPerMeV = 8.06573;

// The number of parameters of a shell (5, 14, 27 for l = 1, 2, 3; 0 otherwise).
Int16 cfParameterCount(Int16 l);

// U = Tre + i Tim, redimensioned 0..n x 0..n: U(i, j) = <i-th orbital of the source | l, m = j - l - 1>
// (the source's real orbitals in its own order, which differs between the headed layout and
// the others). Zero for any l but 2 and 3.
void w90tranform(DMatrix& Tre, DMatrix& Tim, Int16 Lorbitalqn, Int16 ntype);

// H' = U^dagger H U (real part Hre, imaginary part Him, both already n x n). The WIEN2k kind
// is already in |l m> order: Hre = H, Him = 0.
void w90transf_H(const DMatrix& w90H, DMatrix& w90Hre, DMatrix& w90Him, Int16 Lorbitalqn, Int16 ntype);

// B(k, q) = sum_ij H(i, j) C(k)q(i, j) / sum_ij C(k)q(i, j)^2, times `scale`, for k = 2..2l and
// q = -k..k in that order: ruvBkq(p, 1..2) = Re, Im B; cfpkqlist(p, 1..2) = k, q (p from 1).
void projectOnCkq(const DMatrix& Hre, const DMatrix& Him, Int16 l, double scale, DMatrix& ruvBkq,
                  IMatrix& cfpkqlist, Int16& nRUV);

struct W90Result {
    enum class Status {
        Done,        // parameters computed
        Abandoned,   // the user answered No or Cancel to an error box
        NoBlock,     // the file holds no Hamiltonian block for the settings (see message)
        Refused      // a number field holds no usable number (the message names line and word)
    };
    Status status = Status::NoBlock;
    std::string message;
    DMatrix ruvBkq;       // 0..nRUV x 0..2, cm^-1
    IMatrix cfpkqlist;    // 0..nRUV x 0..2: k, q
    Int16 nRUV = 0;
    // WIEN2k: the Slater integrals F^(2c) of the atom type, cm^-1, by c = 0..3 (c <= l only).
    std::array<std::optional<double>, 4> slater;
};

// The whole extraction from the text of the file. nw90atom: the number of atoms of a
// Wannier90 file, or the WIEN2k atom type; iatom (in and out): the atom whose block is
// projected (raised to 1; not used for WIEN2k, whose atom type selects the block). Every step
// goes to the Log Book; a failure asks "Still continue?" under "Error in Wannier90 RUV extraction",
// except a number field that holds no usable number, which refuses the file (status Refused,
// the message naming `source`, the line and the word).
W90Result w90ruv(const std::string& text, Int16 nw90atom, Int16 nw90orbital, Int16 ntype, Int16& iatom,
                 const std::string& source = "the Hamiltonian file");

}  // namespace converters
