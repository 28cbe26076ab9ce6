// states_shared.h - the shared records and lists of the crystal-field states: LS terms,
// J-multiplets, the |J MJ> basis (block and full), J-multiplet reduced matrix elements,
// crystal-field parameter records and the list of calculated states with its counts.
//
// Conventions: every list is 1-based (core/arrays.h); energies in cm^-1, unshifted
// (readers subtract `eref`); texts of records are fixed width (fixedText()).
// Everything here lives as long as the program and is replaced by the next run.
//
// Run state that the calculation programs own and the procedures here read
// (header-only inline variables, so this library links on its own):
//   calc/calc_shared.h  nelectrons, shellL, shellLetter, maxRankCF, foldSym, nelecRME,
//                       conjsign, Lletters, ncfmatterms, icubiccf, iprinthm, freeionHJ,
//                       ncfcomp, cfMatElem, eigvecRe, eigvecIm, nFIP
//   calc/runstate.h     icalctype, fitStep, nLargestComponents
//   input/model/inputshared.h  input::useSCCF, useLCCF, useOCCF, useCCF
//   input/model/ptgroups.h     input::curPtGroup
#pragma once

#include <array>
#include <string>

#include "calc/calc_shared.h"
#include "calc/runstate.h"
#include "core/arrays.h"

// ---------------------------------------------------------------- records

// One LS term of the configuration (state-label file order).
struct termRecord {
    Single S = 0;            // total spin
    Single L = 0;            // total orbital momentum
    std::string label;       // 4 characters, blank-padded
    Int16 iseniority = 0;    // seniority v
    Int16 icasimirG2 = 0;    // 12 g(G2) of the U label
    Int16 icasimirR7 = 0;    // 5 g(R7) of the W label
};

// One J-multiplet: a term and one of its J values.
struct multipletRecord {
    Single J = 0;
    Int16 iterm = 0;         // term number in LSterms
    std::string label;       // 10 characters, blank-padded ("4I9/2", "2H(1)11/2")
};

// One |J MJ> basis state.
struct basisRecord {
    Int16 iterm = 0;
    Int16 imultiplet = 0;
    Single J = 0;
    Single MJ = 0;
};

// Number of largest components a state record keeps (indices 1..20; 0 unused).
constexpr int kMaxKeptComponents = 20;

// One calculated state.
struct levelRecord {
    double energy = 0;       // cm^-1 as diagonalised (not shifted by eref)
    Int16 ivector = 0;       // eigenvector column (running number when stored)
    Int16 ifree = 0;         // = ivector while no observed level refers to it, else 0
    double gJ = 0;
    double gz1 = 0;          // J-diagonal part of the z moment
    double gz2 = 0;          // J-mixing part of the z moment
    double gz3 = 0;
    double gx = 0;
    double gy = 0;
    double gz = 0;
    std::string mu;          // crystal quantum number, 4 characters
    std::string mures;       // auxiliary class text, 4 characters
    Int16 ndeg = 0;          // states of the level
    std::string irrep;       // representation label, 4 characters ("" when none)
    Int16 iirrep = 0;        // representation number 1..12, 0 none
    std::array<basisRecord, kMaxKeptComponents + 1> comps{};
    std::array<Single, kMaxKeptComponents + 1> compre{};
    std::array<Single, kMaxKeptComponents + 1> compim{};
};

// One crystal-field parameter (CFparams) or fitted term (CFterms) with its
// correlation-crystal-field partner.
struct ruvRecord {
    Int16 ipar = 0;          // CFterms: the CFparams entry the term came from
    Int16 k = 0;             // rank
    Int16 q = 0;             // component, sign as in the file
    double re = 0;           // real part (Wybourne normalisation)
    double im = 0;           // imaginary part
    Int16 iimag = 0;         // -1: CFterms term of an imaginary part / CFparams with im != 0
    double ccfre = 0;        // correlation partner, real part
    double ccfim = 0;        // correlation partner, imaginary part
};

// Fixed-width text field: cut to n characters or padded with blanks on the right.
std::string fixedText(const std::string& s, std::size_t n);

// ---------------------------------------------------------------- capacities
constexpr int kMaxTerms = 120;         // f^7 has 119 terms
constexpr int kMaxMultiplets = 400;    // f^7 has 327 J-multiplets
constexpr int kMaxBasis = 6000;        // block lists hold kMaxBasis \ foldSym states
constexpr int kMaxBlockDim = 3500;     // larger blocks are not built
constexpr int kMaxCFParams = 28;

// ---------------------------------------------------------------- terms and multiplets
inline Array1<termRecord> LSterms(1, kMaxTerms);
inline Int16 nTerms = 0;
inline Array1<multipletRecord> Jmultiplets(1, kMaxMultiplets);
inline Int16 nJmultiplets = 0;
// Fills Lletters (calc_shared.h) with "S","P",...,"Q": element L + 1.
void fillLletters();

// ---------------------------------------------------------------- |J MJ> basis
// The block listed last by buildJMbasis (1 .. kMaxBasis \ foldSym).
inline Array1<basisRecord> JMbasis;
inline IArray blockMultiplet;
inline SArray blockMJ;
inline Int16 nstatesused = 0;      // dimension of the block listed last; after the last block the number stored
inline Int16 nstates = 0;          // all basis states (countJMbasis); free-ion runs: nJmultiplets

// Full basis, block after block (filled by the calculation programs).
inline Array1<basisRecord> fullJMbasis;
inline IArray basisMultiplet;
inline SArray basisMJ;
inline IMatrix blockrange;         // (state, 1) first and (state, 2) last full index of its block
inline IArray blockdim;            // 1..foldSym
inline SArray mjresidue;           // 1..foldSym: m - 1 (even N) or m - 1/2 (odd N)

// ---------------------------------------------------------------- reduced matrix elements
inline DMatrix rmeLS;              // LS-term table just read (nTerms x nTerms)
inline DMatrix rmeU2J, rmeU4J, rmeU6J;
inline DMatrix rmeV11J;
inline DMatrix rmeV12J, rmeV14J, rmeV16J;
inline DMatrix rmeLCCF2J, rmeLCCF4J, rmeLCCF6J;
inline DMatrix rmeOCCF2J, rmeOCCF4J, rmeOCCF6J;
inline DArray reducedCkTable;      // <l||C(k)||l>, k = 1..maxRankCF

// ---------------------------------------------------------------- run values read here
inline Int16 spinMultMin = 0;      // spin filter of the basis ("/spinmmin="; 0: none)

// ---------------------------------------------------------------- crystal-field parameters
// CFparams(1..ncfmatterms) enter the Hamiltonian (ncfmatterms: calc_shared.h);
// CFterms(1..ncfterms) are the fitted terms (one per real part, one per non-zero imaginary part).
inline Array1<ruvRecord> CFparams(1, kMaxCFParams);
inline Array1<ruvRecord> CFterms(1, kMaxCFParams);
inline Int16 ncfterms = 0;

// ---------------------------------------------------------------- calculated states
inline Array1<levelRecord> levelrecords;
inline Int16 nCFstatesStored = 0;  // records stored so far in the run
inline Int16 nKeptComponents = 0;  // components kept per state (<= 20)
inline double eref = 0.0;          // energy zero of printed and fitted energies
inline double gS = 2.0023;         // electron spin g-factor
inline double gL = 1.0;

// Grows levelrecords to at least n records, keeping those there.
void growLevelRecords(long n);

// Clears every record and count of the list of states, the bases and the term
// lists (called at the start of every calculation run: nothing of an earlier run leaks in).
void resetStatesRunState();
