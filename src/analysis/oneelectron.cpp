// oneelectron.cpp - one-electron crystal-field Hamiltonian in the |l m> basis.
#include "analysis/oneelectron.h"

#include <cmath>

#include "core/angular.h"
#include "core/eigensym.h"
#include "core/hermitianeigen.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "platform/vbtext.h"

namespace analysis {

namespace {

// Builds the crystal-field Hamiltonian of one electron with orbital l from rows of k, q and
// values, then diagonalises it and prints levels and eigenvectors, or prints the matrix of each
// row. oneElectronTable fills the input and oneElectronCheck tests whether l can be handled; both
// belong before the OneElectron routines, which write a headline before they compute. Matrix
// elements come from oneElectronElement, directly or combined by cubicTerm. States are numbered 1
// to 2l + 1 and mOf gives their m: for l = 3, index 1 is m = -3 and index 7 is m = 3.
double mOf(int l, int i) { return i - l - 1; }

// The term of one row between basis states i and g (cubicPath: the cubic combination of the
// row when it is one; otherwise C(q)). Returns false when the row is no cubic operator.
bool cubicTerm(int l, int k, int q, int fold, bool realPath, int i, int g, double& T) {
    auto C = [&](int qp) { return oneElectronElement(l, k, qp, i, g); };
    // One q = 0 row stands for the whole cubic operator, with partners at q = 3 and 6 for fold 3
    // and at q = 4 otherwise. Odd q enters as C(q) - C(-q) and even q as a sum, the sign (-1)^q
    // that keeps the operator Hermitian. T is untouched when false is returned.
    if (k == 4 && q == 0) {
        T = fold == 3 ? C(0) - std::sqrt(10.0 / 7) * (C(3) - C(-3)) : C(0) + std::sqrt(5.0 / 14) * (C(4) + C(-4));
        return true;
    }
    if (k == 6 && q == 0) {
        T = fold == 3 ? C(0) + std::sqrt(35.0 / 96) * (C(3) - C(-3)) + std::sqrt(77.0 / 192) * (C(6) + C(-6))
                      : C(0) - std::sqrt(7.0 / 2) * (C(4) + C(-4));
        return true;
    }
    // The combination contains C(-2) already, so the caller must not add a partner.
    if (realPath && k == 6 && q == 2 && fold != 3) {
        T = (C(2) + C(-2)) - std::sqrt(5.0 / 11) * (C(6) + C(-6));
        return true;
    }
    return false;
}

// The magnitude is used because a negative count cast to size_t would be enormous; text that has
// run past its column therefore still gets a gap.
std::string spaces(long n) { return std::string(static_cast<std::size_t>(std::labs(n)), ' '); }

// Prints one line per level: the energy, its distance from e(1), then the components. The real
// path reads eigenvector f from column f of A; the complex path ignores A and reads real parts
// from vec(1, v, f) and imaginary parts from vec(2, v, f).
void printEigen(const DArray& e, int l, const OneElectronInput& in, bool complexPath, const DMatrix& A,
                const Array3<double>& vec) {
    const int d = 2 * l + 1;
    linePRINT("Eigenvalues (" + in.unitCaption + ") and eigenvectors: ");
    const long spacing = complexPath ? 28 : 15;
    for (int f = 1; f <= d; ++f) {
        std::string L = "  E(" + std::to_string(f) + ") = " + formatField(e(f), "##0.0###", 1);
        L += spaces(18 - static_cast<long>(L.size()));
        L += formatField(e(f) - e(1), "##0.0###", 1);
        L += spaces(28 - static_cast<long>(L.size())) + ":";
        long w = 0;
        for (int v = 1; v <= d; ++v) {
            std::string comp;
            if (complexPath) {
                Single re = vec(1, v, f), im = vec(2, v, f);
                if (!(std::fabs(re) + std::fabs(im) > 0.00001f)) continue;
                comp = formatField(static_cast<double>(re), "#0.0###", 1) + " +i " +
                       formatField(static_cast<double>(im), "#0.0###", 1);
            } else {
                if (!(std::fabs(A(v, f)) > 0.00001)) continue;
                comp = formatField(A(v, f), "#0.0###", 1);
            }
            ++w;
            // w counts printed components only, so skipped ones leave no hole: the first starts at
            // column 30, the second at 45 on the real path or 58 on the complex one.
            L += spaces(spacing * (w - 1) + 30 - static_cast<long>(L.size()));
            L += comp + "|" + std::to_string(l) + " " + formatField(mOf(l, v), "##", 1) + "> ";
        }
        linePRINT(L);
    }
    linePRINT(std::string(48, '#'));
}

}  // namespace

// A trial run: the elements at m = l and m = -l are computed for the rank of each row and thrown
// away, since only an exception matters.
bool oneElectronCheck(int l, const OneElectronInput& in, std::string& error) {
    const int d = 2 * l + 1;
    try {
        for (int r = 1; r <= in.OneNQrv; ++r) {
            const int k = static_cast<int>(std::lround(in.OneQrv(r, 1)));
            (void)oneElectronElement(l, k, 0, d, d);
            (void)oneElectronElement(l, k, 0, 1, 1);
        }
    } catch (const std::exception&) {
        error = "The orbital quantum number l = " + std::to_string(l) +
                " is too large for the table of factorials: nothing is calculated.";
        return false;
    }
    return true;
}

// Row 0 of the grid is the header. After a false return the row count and the earlier rows are
// already changed in `in`, so it must not be used for a calculation.
bool oneElectronTable(const input::TextTable& grid, bool complexMode, OneElectronInput& in, std::string& error) {
    const int n = grid.empty() ? 0 : static_cast<int>(grid.size()) - 1;
    in.OneNQrv = static_cast<Int16>(n);
    in.OneQrv.redim(0, n, 0, 4);
    for (int r = 1; r <= n; ++r) {
        const std::string& k = input::cellAt(grid, static_cast<std::size_t>(r), 1);
        const std::string& q = input::cellAt(grid, static_cast<std::size_t>(r), 2);
        if (!vb::IsNumeric(k) || !vb::IsNumeric(q)) {
            error = "The crystal field parameter in row " + std::to_string(r) + " has no valid k or q (\"" +
                    vb::Trim(k) + "\", \"" + vb::Trim(q) + "\"): nothing is calculated.";
            return false;
        }
        in.OneQrv(r, 1) = vb::Val(k);
        in.OneQrv(r, 2) = vb::Val(q);
        // Val stops at the first character that does not belong to the number, so "120(5)" counts
        // as 120 and the uncertainty is dropped.
        in.OneQrv(r, 3) = vb::Val(input::cellAt(grid, static_cast<std::size_t>(r), 3));
        in.OneQrv(r, 4) = complexMode ? vb::Val(input::cellAt(grid, static_cast<std::size_t>(r), 4)) : 0;
    }
    in.complexMode = complexMode;
    return true;
}

// The Wigner-Eckart theorem: phase, 3j symbol and reduced element. The result is 0 unless m_i = qp
// + m_g; with l = 3, states i = 6 (m = 2) and g = 4 (m = 0) are joined by qp = 2 alone.
double oneElectronElement(int l, int k, int qp, int i, int g) {
    const double mi = mOf(l, i), mg = mOf(l, g);
    return phase(static_cast<Single>(l - mi)) *
           threej(static_cast<Single>(l), static_cast<Single>(k), static_cast<Single>(l), static_cast<Single>(-mi),
                  static_cast<Single>(qp), static_cast<Single>(mg)) *
           rmeCk(static_cast<Int16>(l), static_cast<Int16>(k), static_cast<Int16>(l));
}

// Fills only the lower triangle (g <= i) and hands it to eigenSym, which leaves the eigenvectors
// in A and the levels in e. With no rows or a negative l it returns at once and leaves A and e as
// they were. Column 4 of the table plays no part here.
void OneElectronQRV(DMatrix& A, DArray& e, Int16 l, const OneElectronInput& in) {
    if (in.OneNQrv == 0 || l < 0) return;
    const int d = 2 * l + 1;
    A.redim(0, d, 0, d);
    e.redim(0, d);
    linePRINT("One-electron crystal field calculation for orbital l = " + std::to_string(l));
    for (int i = 1; i <= d; ++i)
        for (int g = 1; g <= i; ++g) {
            double sum = 0;
            for (int r = 1; r <= in.OneNQrv; ++r) {
                const int k = static_cast<int>(std::lround(in.OneQrv(r, 1)));
                const int q = static_cast<int>(std::lround(in.OneQrv(r, 2)));
                double T = 0;
                if (!(in.cubicMode && cubicTerm(l, k, q, in.fold, true, i, g, T))) {
                    T = oneElectronElement(l, k, q, i, g);
                    // In the lower triangle m_i >= m_g, so for q > 0 this partner adds 0; it
                    // supplies the element when a row is entered with a negative q. q = 0 is
                    // excluded because the term would be counted twice.
                    if (!in.cubicMode && q != 0) T += phase(static_cast<Single>(q)) * oneElectronElement(l, k, -q, i, g);
                }
                sum += in.OneQrv(r, 3) * T;
            }
            A(i, g) += sum;
        }
    eigenSym(A, e, static_cast<Int16>(d), "");
    printEigen(e, l, in, false, A, Array3<double>());
}

// The complex counterpart of OneElectronQRV: one real matrix stores the Hermitian one, imaginary
// parts below the diagonal and real parts on and above it.
void OneElectronQRVc(DMatrix& A, DArray& e, Int16 l, const OneElectronInput& in) {
    if (in.OneNQrv == 0 || l < 0) return;
    const int d = 2 * l + 1;
    A.redim(0, d, 0, d);
    e.redim(0, d);
    linePRINT("One-electron crystal field calculation for orbital l = " + std::to_string(l));
    for (int i = 1; i <= d; ++i)
        for (int g = 1; g <= i; ++g) {
            double reSum = 0, imSum = 0;
            for (int r = 1; r <= in.OneNQrv; ++r) {
                const int k = static_cast<int>(std::lround(in.OneQrv(r, 1)));
                const int q = static_cast<int>(std::lround(in.OneQrv(r, 2)));
                double G = 0;
                if (!(in.cubicMode && q == 0 && cubicTerm(l, k, q, in.fold, false, i, g, G)))
                    G = oneElectronElement(l, k, q, i, g);
                // The real coefficient multiplies C(q) + (-1)^q C(-q) and the imaginary one the
                // difference. P stays 0 for q = 0, so an axial term is not doubled.
                double P = q != 0 ? phase(static_cast<Single>(q)) * oneElectronElement(l, k, -q, i, g) : 0;
                reSum += in.OneQrv(r, 3) * (G + P);
                imSum += in.OneQrv(r, 4) * (G - P);
            }
            // The order matters on the diagonal, where both lines write the same cell: the real
            // part must come last.
            A(i, g) = imSum;
            A(g, i) = reSum;
        }
    Array3<double> vec;
    hermitianEigen(A, e, vec, static_cast<Int16>(d), "", 0);
    printEigen(e, l, in, true, A, vec);
}

// Writes one matrix per row of the table, using C(q) alone without its -q partner, and
// diagonalises nothing.
void OneElectronQRVME(Int16 l, const OneElectronInput& in) {
    if (in.OneNQrv == 0 || l < 0) return;
    const int d = 2 * l + 1;
    linePRINT("One-electron crystal field Hamiltonian matrix for orbital l = " + std::to_string(l));
    for (int r = 1; r <= in.OneNQrv; ++r) {
        const int k = static_cast<int>(std::lround(in.OneQrv(r, 1)));
        const int q = static_cast<int>(std::lround(in.OneQrv(r, 2)));
        DMatrix Re(d, d), Im(d, d);
        double S = 0;
        for (int j = 1; j <= d; ++j)
            for (int c = 1; c <= d; ++c) {
                double M = oneElectronElement(l, k, q, j, c);
                Re(j, c) = in.OneQrv(r, 3) * M;
                // S sums the squares of the bare elements, before the parameter value is applied.
                // For |q| <= k it equals <l||C(k)||l>^2 / (2k+1) whatever q is: l = 3, k = 2 gives
                // (28/15) / 5, about 0.373.
                S += M * M;
            }
        linePRINT("Crystal field Hamiltonian matrix elements for k=" + vb::CStr(in.OneQrv(r, 1)) + " q=" +
                  vb::CStr(in.OneQrv(r, 2)) + "(" + formatField(S, " ###0.0### ", 1) +
                  formatField(0.0, " ###0.0### ", 1) + ")");
        std::string h = "m\\m' ";
        for (int c = 1; c <= d; ++c) {
            // Pads to column 10c, the same stops the rows below use, so each m' stands over its
            // elements.
            h += spaces(10L * c - static_cast<long>(h.size()));
            h += formatField(mOf(l, c), "##", 1);
        }
        linePRINT(h);
        auto rows = [&](const char* tag, const DMatrix& X) {
            for (int j = 1; j <= d; ++j) {
                std::string L = formatField(mOf(l, j), "##", 1) + tag;
                for (int c = 1; c <= d; ++c) {
                    L += spaces(10L * c - static_cast<long>(L.size()));
                    L += formatField(X(j, c), "###0.0###", 1);
                }
                linePRINT(L);
            }
        };
        rows(" Re", Re);
        if (in.complexMode) rows(" Im", Im);
    }
    linePRINT(std::string(48, '#'));
}

}  // namespace analysis
