// oneelectron.h - the crystal-field Hamiltonian of one electron of orbital l in the |l m>
// basis: H = sum over rows of Re Bkq (C(k)q + (-1)^q C(k)-q) + i Im Bkq (C(k)q - (-1)^q C(k)-q),
// with the cubic combinations in cubic mode; its eigenvalues and vectors, and the matrices
// of each parameter's term.
#pragma once

#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/texttable.h"

namespace analysis {

struct OneElectronInput {
    DMatrix OneQrv;          // rows 1..OneNQrv: column 1 k, 2 q, 3 real part, 4 imaginary part
    Int16 OneNQrv = 0;
    bool complexMode = false;
    bool cubicMode = false;
    int fold = 0;
    std::string unitCaption = "Energy &unit: cm^-1";
};

// The table of a crystal-field grid (row 0 the header). False (and `error` set) when a k or q
// cell does not read as a number.
bool oneElectronTable(const input::TextTable& grid, bool complexMode, OneElectronInput& in, std::string& error);

// <l m(i)| C(k)q' |l m(g)>, m(i) = i - l - 1.
double oneElectronElement(int l, int k, int qp, int i, int g);

// Builds and diagonalises the Hamiltonian (real or complex path) and prints eigenvalues and
// eigenvectors. e receives the eigenvalues in ascending order (1..2l+1).
void OneElectronQRV(DMatrix& A, DArray& e, Int16 nOnelorb, const OneElectronInput& in);
void OneElectronQRVc(DMatrix& A, DArray& e, Int16 nOnelorb, const OneElectronInput& in);
// Prints the matrix of each parameter's operator.
void OneElectronQRVME(Int16 nOnelorb, const OneElectronInput& in);

// False (and `error` set) when l is so large that the 3j symbols of the table leave the
// factorial table.
bool oneElectronCheck(int l, const OneElectronInput& in, std::string& error);

}  // namespace analysis
