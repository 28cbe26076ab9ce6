// fshell_reference.h - test-only reference: operators of f^N in the determinantal basis
// (14 spin-orbitals |m_l m_s>, Condon-Shortley phases), built from their definitions
// (one-body tensors, products for the two-body parts), diagonalised directly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fref {

// A dense real matrix, row-major.
struct Mat {
    int n = 0;
    std::vector<double> a;
    Mat() = default;
    explicit Mat(int dim) : n(dim), a(static_cast<std::size_t>(dim) * dim, 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; }
    double operator()(int i, int j) const { return a[static_cast<std::size_t>(i) * n + j]; }
};
Mat operator*(const Mat& x, const Mat& y);
Mat& addScaled(Mat& x, const Mat& y, double s);  // x += s y

// One-electron operators: 14 x 14, orbital p = 2 (m_l + 3) + (m_s = -1/2 ? 1 : 0).
using One = Mat;
One unitTensor(int k, int q);         // u^(k)_q, <f||u^(k)||f> = 1
One ck(int k, int q);                 // C^(k)_q
One lz(); One lplus(); One lminus();
One sz(); One splus(); One sminus();

// The determinants of f^N and many-electron operators.
class Basis {
public:
    explicit Basis(int nElectrons);
    int size() const { return static_cast<int>(masks_.size()); }
    // Sum over electrons of a one-electron operator.
    Mat oneBody(const One& o) const;
    std::uint16_t mask(int i) const { return masks_[i]; }

private:
    std::vector<std::uint16_t> masks_;
    std::vector<int> index_;
};

// Free-ion and crystal-field parameters of the reference Hamiltonian.
struct Params {
    double F2 = 0, F4 = 0, F6 = 0, zeta = 0, alpha = 0, beta = 0, gamma = 0;
    struct Bkq { int k, q; double v; };
    std::vector<Bkq> bkq;   // real Wybourne B^k_q, q >= 0 (q > 0 with its -q partner)
    std::vector<std::pair<double, Mat>> extra;  // further operators with their parameters
};

// Electrostatic operator f_k = sum_{i<j} C_i^(k) . C_j^(k) (up to a constant), and the others.
Mat electrostaticFk(const Basis& b, int k);
Mat casimirG2(const Basis& b);   // (1/4)[3 U1.U1 + 11 U5.U5]
Mat casimirR7(const Basis& b);   // (1/5) sum_{k=1,3,5} (2k+1) Uk.Uk
Mat orbitalL2(const Basis& b);
Mat spinS2(const Basis& b);
Mat spinOrbit(const Basis& b);   // sum_i l_i . s_i
Mat crystalField(const Basis& b, const std::vector<Params::Bkq>& bkq);

// The full reference Hamiltonian and its eigenvalues (ascending).
Mat hamiltonian(const Basis& b, const Params& p);
std::vector<double> eigenvalues(const Mat& h);

// Reduced SL matrix elements of a two-electron operator in f^2 (bra, ket, value), as published.
struct SLValue { std::string bra, ket; double v; };
// Rows of operator `name` ("ss M0", "soo M2", "P4", "p0", ...) of a validation table.
std::vector<SLValue> readSLTable(const std::string& path, const std::string& name);
// The scalar product of a double tensor of spin and orbital rank kappa whose f^2 reduced
// elements are `rows`, in f^N: built on the f^2 determinants (term phases aligned with the
// published convention through the spin-orbit-like rows `phaseRows`), lifted by second quantisation.
Mat twoBodyScalarFromF2(const Basis& b, const std::vector<SLValue>& rows, int kappa,
                        const std::vector<SLValue>& phaseRows);

// Judd's three-electron scalar product Y(k1,k2,k3) = sum over ordered triples of distinct
// electrons of sum_q (k1 k2 k3; q1 q2 q3) u_i^(k1)_q1 u_j^(k2)_q2 u_k^(k3)_q3 (Judd 1966).
Mat tripleProduct(const Basis& b, int k1, int k2, int k3);
// The three-body operators t_c (c = 2, 3, 4, 6, 7, 8) of Judd 1966 from the coefficient table
// (validation/judd-t-coefficients.tsv), normalised against the published f^3 value of the
// quartet 4D (validation/f3-three-body-sl.tsv). Returns t_2, t_3, t_4, t_6, t_7, t_8.
std::vector<Mat> threeBodyOperators(const Basis& b, const std::string& coefficientTable,
                                    const std::string& f3Table);

// Writes a self-consistent table set of f^N (N = 1, 2: every SL term once) into folder/:
// fNstate.lab, fNrmu2/4/6.val, fNrmv11.val, FNRMF2/4/6.VAL and (N = 2) magnetic tables of zeros,
// with a manifest (made when missing) that lists none of them.
void writeFixtureTables(int N, const std::string& folder);

}  // namespace fref
