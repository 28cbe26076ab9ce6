// molcas_heff.cpp - the effective crystal-field Hamiltonian of a MOLCAS run and its
// parameters: angular-momentum eigenvectors of RASSI spin-free states and Heff over them,
// Heff of an open shell from the combined RASSCF output (symmetric orthonormalisation of the
// roots projected on the shell), the projection on C(k)q and the adoption.
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "converters/molcas.h"
#include "converters/textlines.h"
#include "core/errors.h"
#include "core/inputchecks.h"
#include "converters/w90ruv.h"
#include "core/angular.h"
#include "core/hermitianeigen.h"
#include "core/logbook.h"
#include "core/matrix.h"
#include "core/tensorops.h"
#include "core/textformat.h"
#include "platform/paths.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/rmefiles.h"
#include "states/states_shared.h"
#include "states/termsmultiplets.h"

namespace converters {

using platform::Buttons;
using platform::Icon;
using platform::msgBox;

namespace {
// Turns the results of a MOLCAS run into an effective crystal-field Hamiltonian and that into
// crystal-field parameters. For RASSI logs the Hamiltonian is written as text into the output box
// and read back from it at extraction; for RASSCF logs the extraction parses energies, root and
// orbital tables, projects them on a shell and orthonormalises the result. Both ways end in
// MolcasRUV, which projects the matrix on the C(k)q operators and hands the larger parameters to
// the adopt callback. Since text is the state passed between stages, the order of writing and
// reading must stay matched. Matrices are used from index 1, also where they are dimensioned from
// 0.
const std::string kCRLF = "\r\n";
bool contains(const std::string& s, const std::string& f) { return s.find(f) != std::string::npos; }
std::string num(long v) { return std::to_string(v); }
void normaliseBox(std::string& text) {
    // One carriage return anywhere leaves the whole text as it is, so CR LF text passes unchanged;
    // only a text with bare line feeds is converted.
    if (text.find('\r') != std::string::npos) return;
    for (char& c : text)
        if (c == '\n') c = '\r';
}
// A numerical step that failed: the chain stops and nothing is adopted.
void numericalFailure(const std::string& what) {
    msgBox(what + "\r\nNo crystal-field parameters were adopted.", Buttons::OK, Icon::Critical,
           "Error in Construction of Heff for Molcas");
}
}  // namespace

void molcasOrbitalMatrix(Int16 l, DMatrix& Ure, DMatrix& Uim) {
    const int n = 2 * l + 1;
    Ure.redim(0, n, 0, n);
    Uim.redim(0, n, 0, n);
    // Two entries of 1/sqrt(2) give a column the norm 1, as the single 1 does for m = 0, so the
    // matrix keeps the norm of what it transforms. The elements not assigned below count on redim
    // leaving zeros.
    const double c = 1.0 / std::sqrt(2.0);
    auto row = [&](int m) { return m + l + 1; };
    // Columns: the real orbitals m-, ..., 1-, 0, 1+, ..., m+ of the "% MO " rows.
    for (int j = 1; j <= n; ++j) {
        // For l = 2 the columns j = 1 to 5 give |m| = 2, 1, 0, 1, 2, and row() maps m = -2 to 2
        // onto the rows 1 to 5.
        const int mm = j <= l ? l + 1 - j : j - l - 1;   // |m| of column j
        if (j == l + 1) {
            Ure(row(0), j) = 1;
        } else if (j <= l) {   // sine type: m = -|m|: i c; m = +|m|: i c for odd |m|, -i c for even
            Uim(row(-mm), j) = c;
            Uim(row(mm), j) = mm % 2 ? c : -c;
        } else {               // cosine type: m = -|m|: c; m = +|m|: -c for odd, c for even
            Ure(row(-mm), j) = c;
            Ure(row(mm), j) = mm % 2 ? -c : c;
        }
    }
}

// Works in the real form of doubled size, so that the real matrix routines can do the complex
// algebra. HeffRe and HeffIm are redimensioned only after the numerical steps have passed: a
// return of false leaves them as they were and puts the reason in `failure`.
bool constructHeff(DMatrix& HeffRe, DMatrix& HeffIm, Int16 n, const DMatrix& Energym, const DMatrix& VpRe,
                   const DMatrix& VpIm, std::string& failure) {
    if (n < 1) {
        msgBox("Too small no. of orbits = " + num(n), Buttons::OK, Icon::Critical, "Error in Construction of Heff for Molcas");
        failure = "Too small no. of orbits = " + num(n);
        return false;
    }
    const long m = 2L * n;
    // Larger matrices are accepted and only their leading n x n block is used; smaller ones would
    // be read out of range below.
    if (VpRe.ubound(1) < n || VpRe.ubound(2) < n || VpIm.ubound(1) < n || VpIm.ubound(2) < n ||
        Energym.ubound(1) < n || Energym.ubound(2) < n) {
        failure = "The projected roots do not form a " + num(n) + " x " + num(n) + " matrix.";
        return false;
    }
    DMatrix re(n, n), im(n, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            re(i, j) = VpRe(i, j);
            im(i, j) = VpIm(i, j);
        }
    // Every matrix is the 2n x 2n real form [[X, -Y], [Y, X]] of X + iY.
    DMatrix A(m, m), At(m, m), S(m, m), D(m, m), F(m, m), G(m, m), E(m, m), FE(m, m), L(m, m);
    // A stands for Vp, and in this form the transpose of A stands for Vp^dagger. S = A At is
    // therefore the overlap matrix of the projected roots' rows, symmetric, with each eigenvalue
    // of the complex matrix occurring twice.
    matComplexToReal(A, re, im);
    matTranspose(At, A);
    matMultiply(S, A, At);
    try {
        // matPower works on a copy because S is passed by reference and changed: afterwards the
        // diagonal of `work` is read as the eigenvalues of S, which the test below needs.
        DMatrix work = S;
        matPower(D, work, -0.5);
        double top = 0;
        for (long i = 1; i <= m; ++i) top = std::max(top, std::fabs(work(i, i)));
        // The limit is relative to the largest eigenvalue: with a largest of 0.9, one of 9e-11 or
        // less refuses the run. A matrix of zeros is refused too, since 0 <= 0 holds. Without the
        // test a nearly dependent set of roots would be blown up by the power -1/2 into a
        // meaningless Hamiltonian.
        for (long i = 1; i <= m; ++i)
            if (work(i, i) <= 1e-10 * top)
                throw ComputationAborted("Vp Vp^dagger has the eigenvalue " + vb::CStr(work(i, i)) +
                                         ": the roots do not span the shell.");
        // F is W, the orthonormalised roots, and G its inverse; L = F E G below is then a
        // similarity transform, so Heff keeps the root energies as its eigenvalues.
        matMultiply(F, D, A);
        matInverse(G, F, static_cast<Int16>(m));
    } catch (const std::exception& e) {
        failure = e.what();
        return false;
    }
    // A real diagonal matrix has no imaginary blocks, so each energy stands twice, at i and at i +
    // n. For n = 7 the first energy is at (1, 1) and (8, 8).
    for (int i = 1; i <= n; ++i) E(i, i) = E(i + n, i + n) = Energym(i, i);
    matMultiply(FE, F, E);
    matMultiply(L, FE, G);
    HeffRe.redim(0, n, 0, n);
    HeffIm.redim(0, n, 0, n);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            // The left half of L holds all that is needed: X in the upper block and Y, the
            // imaginary part, in the lower one.
            HeffRe(i, j) = L(i, j);
            HeffIm(i, j) = L(i + n, j);
        }
    linePRINT("#### Re Heff for CF  Hamiltonian from Molcas  ###");
    printMatrix(HeffRe, "###0.###");
    linePRINT("#### Im Heff for CF  Hamiltonian from Molcas  ###");
    printMatrix(HeffIm, "###0.###");
    return true;
}

// ------------------------------------------------------------------ RASSI: Lz eigenvectors and Heff

void MolcasSession::rassiHeff() {
    // Needs the root energies and the angular-momentum matrix already read from the log. The n
    // roots may be fewer than the N states read, in which case the leading n x n block is used. A
    // refusal clears outputTag, so that the box is not taken for a stored output.
    const int n = mcNroots, N = mcNorbits;
    if (n < 1 || n > N || rootenergies.ubound() < n || angmomMatrix.ubound(1) < n || angmomMatrix.ubound(2) < n) {
        msgBox("The number of roots (" + num(n) + ") must lie between 1 and the number of spin-free states read (" +
                   num(N) + ").",
               Buttons::OK, Icon::Critical, "Error");
        outputTag.clear();
        return;
    }
    DMatrix packed(0, n, 0, n);
    DArray ev(0, n);
    Array3<double> ZEV;
    ZEV.redim(0, 2, 0, n, 0, n);
    mcHre.redim(0, n, 0, n);
    mcHim.redim(0, n, 0, n);
    bool stop = false, reread = false;
    // Vectors already in the output box win over a new diagonalisation, so a shown or edited block
    // is used as it stands. The numbers come in the order in which the block is written below:
    // vector by vector, each component as real part, then imaginary part.
    if (contains(outputText, "#Eigenvectors of Angular Momentum matrix")) {
        normaliseBox(outputText);
        const std::vector<std::string> lines = splitTextLines(outputText);
        FieldCursor c(lines);
        std::string l;
        while (!stop && c.line(l)) {
            if (contains(l, "#Eigenvectors of Angular Momentum matrix")) {
                reread = true;
                for (int j = 1; j <= n && !stop; ++j)
                    for (int i = 1; i <= n && !stop; ++i)
                        step([&] {
                            ZEV(1, i, j) = static_cast<Single>(c.number());
                            ZEV(2, i, j) = static_cast<Single>(c.number());
                        }, stop);
            } else if (contains(l, "#Eigenvalues:")) {
                for (int j = 1; j <= n && !stop; ++j) step([&] { ev(j) = c.number(); }, stop);
            }
        }
        if (stop) return;
    }
    if (!reread) {
        // hermitianEigen takes a Hermitian matrix packed in one square: real parts in the upper
        // triangle with the diagonal, imaginary parts below it. The angular-momentum elements are
        // imaginary, so off the diagonal only the lower triangle is filled.
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= j; ++i) packed(j, i) = angmomMatrix(i, j);
        try {
            hermitianEigen(packed, ev, ZEV, static_cast<Int16>(n), "", 0);
        } catch (const std::exception& e) {
            numericalFailure(failureText(e));
            outputTag.clear();
            return;
        }
    }
    std::string t = "#Eigenvectors of Angular Momentum matrix for spin-free states in z-direction" + kCRLF;
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            t += padField(formatAligned(static_cast<double>(ZEV(1, i, j)), "#0.000000000"), 14, 0) +
                 padField(formatAligned(static_cast<double>(ZEV(2, i, j)), "#0.000000000"), 14, 0);
            // Five complex numbers go on a line, and the line end after the loop is added only
            // when the last line is not full: n = 7 gives lines of 5 and 2, n = 5 a single line
            // without a blank one after it.
            if (i % 5 == 0) t += kCRLF;
        }
        if (n % 5 != 0) t += kCRLF;
    }
    t += kCRLF + "#Eigenvalues:" + kCRLF;
    for (int j = 1; j <= n; ++j) {
        t += padField(formatAligned(ev(j), "##0.0#####"), 13, 0);
        if (j % 10 == 0) t += kCRLF;
    }
    outputText = t;
    // Orthonormality of the vectors.
    linePRINT("#check orthonomality of Eigenvectors of Angular Momentum matrix ZEV: ");
    linePRINT("#Real part of product of ZEV and its complex conjuate: ");
    DMatrix pre(0, n, 0, n), pim(0, n, 0, n);
    // Element (j, i) sums component k of vector j times the conjugate of component k of vector i,
    // which gives the unit matrix for orthonormal vectors. Deviations above 1e-6 are only written
    // to the Log Book; the run goes on.
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= n; ++k) {
                pre(j, i) += static_cast<double>(ZEV(1, k, j)) * ZEV(1, k, i) + static_cast<double>(ZEV(2, k, j)) * ZEV(2, k, i);
                pim(j, i) += static_cast<double>(ZEV(2, k, j)) * ZEV(1, k, i) - static_cast<double>(ZEV(1, k, j)) * ZEV(2, k, i);
            }
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            if (std::fabs(pre(j, i) - (i == j ? 1 : 0)) > 1e-6)
                linePRINT("#Invalid Re(" + num(j) + ", " + num(i) + ")=" + vb::CStr(pre(j, i)));
    linePRINT("#Imaginary part of product of ZEV and its complex conjuate: ");
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            if (std::fabs(pim(j, i)) > 1e-6) linePRINT("#Invalid Im(" + num(j) + ", " + num(i) + ")=" + vb::CStr(pim(j, i)));

    // Heff over the Lz eigenstates, zero of energy at the mean of the roots.
    double mean = 0;
    // Taking the mean off makes the trace of Heff zero. It shifts only the part proportional to
    // the unit matrix, which the parameters of rank 2 and above do not contain.
    for (int k = 1; k <= n; ++k) mean += rootenergies(k);
    mean /= n;
    std::vector<double> d(static_cast<std::size_t>(n) + 1);
    for (int k = 1; k <= n; ++k) d[static_cast<std::size_t>(k)] = rootenergies(k) - mean;
    DMatrix Wre(0, n, 0, n), Wim(0, n, 0, n);
    // Fresh and re-read vectors alike: component 2 made real and positive (conjugated when it is 0).
    for (int j = 1; j <= n; ++j) {
        // An eigenvector is fixed only up to a phase, and the off-diagonal elements of Heff depend
        // on that choice. Component 2 sets it for each vector; with a single root there is no
        // component 2 and component 1 serves instead.
        const double a = n >= 2 ? ZEV(1, 2, j) : ZEV(1, 1, j), b = n >= 2 ? ZEV(2, 2, j) : ZEV(2, 1, j);
        const double r = std::sqrt(a * a + b * b);
        for (int i = 1; i <= n; ++i) {
            const double x = ZEV(1, i, j), y = ZEV(2, i, j);
            if (r > 1e-9) {
                // This is (x + iy)(a - ib) / r. With component 2 equal to 0.6i, a = 0, b = 0.6 and
                // r = 0.6, so that component itself becomes 0.36 / 0.6 = 0.6 with imaginary part
                // 0. W has the vector as its first index, the reverse of ZEV.
                Wre(j, i) = (x * a + y * b) / r;
                Wim(j, i) = (y * a - x * b) / r;
            } else {
                Wre(j, i) = x;
                Wim(j, i) = -y;
            }
        }
    }
    linePRINT("#ZEVre for Real part of ZEV: ");
    printMatrix(Wre, "##.######## ");
    linePRINT("#ZEVim for Imaginary part of ZEV: ");
    printMatrix(Wim, "##.######## ");
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= n; ++k) {
                // Heff(j, i) is the sum over roots k of d(k) W(j, k) times the conjugate of W(i,
                // k): the diagonal matrix of root energies carried over to the Lz eigenvectors.
                const double dk = d[static_cast<std::size_t>(k)];
                mcHre(j, i) += dk * (Wre(j, k) * Wre(i, k) + Wim(j, k) * Wim(i, k));
                mcHim(j, i) -= dk * (Wre(j, k) * Wim(i, k) - Wim(j, k) * Wre(i, k));
            }
    linePRINT("#HeffRe for Real part of Heff: ");
    printMatrix(mcHre, "####.#### ");
    linePRINT("#HeffIm for Imaginary part of Heff: ");
    printMatrix(mcHim, "####.#### ");
    DMatrix hp(0, n, 0, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= j; ++i) {
            // Same packing as above, with the imaginary part below the diagonal. The real part
            // must be assigned second: for i = j both lines write the same element, and the
            // diagonal has to end up real.
            hp(j, i) = mcHim(i, j);
            hp(i, j) = mcHre(i, j);
        }
    try {
        hermitianEigen(hp, ev, ZEV, static_cast<Int16>(n), "", 0);
    } catch (const std::exception& e) {
        numericalFailure(failureText(e));
        outputTag.clear();
        return;
    }
    std::string rep = "#Eigenvectors of Heff" + kCRLF + "Real coeffs:" + kCRLF;
    for (int part = 1; part <= 2; ++part) {
        if (part == 2) rep += "Imaginary coeffs:" + kCRLF;
        for (int k = 1; k <= n; ++k) {
            for (int j = 1; j <= n; ++j) rep += padField(formatAligned(static_cast<double>(ZEV(part, j, k)), "#0.00000000"), 12, 0);
            rep += kCRLF;
        }
    }
    rep += kCRLF + "#Eigenvalues:" + kCRLF;
    for (int k = 1; k <= n; ++k) {
        // The listing counts from the first eigenvalue, so it shows splittings and not energies
        // relative to the mean.
        rep += padField(formatAligned(ev(k) - ev(1), "####0.0###"), 13, 0);
        if (k % 10 == 0) rep += kCRLF;
    }
    linePRINT(rep);
    // The matrix is built again from its own eigenvectors, and this second one is what is written
    // out. Eigenvector k is paired with the root energy d(k), not with ev(k), so both have to be
    // in the same order. The sums add up, hence the clearing first.
    matZero(mcHre);
    matZero(mcHim);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            for (int k = 1; k <= n; ++k) {
                const double dk = d[static_cast<std::size_t>(k)];
                const double vjr = ZEV(1, j, k), vji = ZEV(2, j, k), vir = ZEV(1, i, k), vii = ZEV(2, i, k);
                mcHre(j, i) += dk * (vjr * vir + vji * vii);
                mcHim(j, i) += dk * (vjr * vii - vji * vir);
            }
    outputText += kCRLF + "#Effective Crystal Field Hamiltonian Matrix Elements:" + kCRLF;
    // The second index runs in the outer loop, the first in the inner one. extractmcRUV reads with
    // the same nesting; changing only one of the two would transpose the matrix, which for a
    // Hermitian one flips the sign of the imaginary part.
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= n; ++i) {
            outputText += padField(formatAligned(mcHre(i, j), "#####0.0000"), 12, 0) +
                          padField(formatAligned(mcHim(i, j), "#####0.0000"), 14, 0);
            if (i % 5 == 0) outputText += kCRLF;
        }
        if (n % 5 != 0) outputText += kCRLF;
    }
    // The tag counts slots from 0 and reshowEnabled from 1, so tag "3" and item 4 are the same
    // slot. The tag is set before storeoutputslot, as it names the slot of the text shown.
    outputTag = "3";
    reshowEnabled[4] = true;
    storeoutputslot();
}

// ------------------------------------------------------------------ extraction

void MolcasSession::extractmcRUV(CalcRun& crun, Int16 LQN) {
    // The counts come from text boxes, where vb::Val makes a number of whatever stands there.
    // Values outside 1 to 32767 end the command without a message, before the matrices are sized
    // by them.
    const double nr = vb::roundHalfEven(vb::Val(OSroot)), no = vb::roundHalfEven(vb::Val(OStotalNorbits));
    if (nr < 1 || no < 1 || nr > 32767 || no > 32767) return;
    const int Nroot = static_cast<int>(nr), Norb = static_cast<int>(no);
    DMatrix ruvBkq;
    IMatrix cfpkqlist;
    normaliseBox(outputText);
    const std::vector<std::string> lines = splitTextLines(outputText);
    if (LQN == 4) {
        if (!contains(outputText, "#Effective Crystal Field Hamiltonian Matrix")) {
            msgBox("The output box holds no \"#Effective Crystal Field Hamiltonian Matrix Elements:\" block. Generate the "
                   "molecular orbitals of the RASSI log (or re-show the combined output) first.\r\n"
                   "No crystal-field parameters were adopted.",
                   Buttons::OK, Icon::Critical, "Error in Construction of Heff for Molcas");
            return;
        }
        // The size comes from mcNroots, not from the text: a block with fewer than n x n pairs
        // throws in the cursor and is refused before mcHre and mcHim are replaced. The values
        // carry the four decimals of the text.
        const int n = mcNroots;
        DMatrix hre(0, n, 0, n), him(0, n, 0, n);
        FieldCursor c(lines);
        std::string l;
        try {
            while (c.line(l))
                if (contains(l, "#Effective Crystal Field Hamiltonian Matrix"))
                    for (int j = 1; j <= n; ++j)
                        for (int i = 1; i <= n; ++i) {
                            hre(i, j) = c.number();
                            him(i, j) = c.number();
                        }
        } catch (const std::exception& e) {
            numericalFailure("The effective Hamiltonian block is not a full " + num(n) + " x " + num(n) + " matrix (" +
                             e.what() + ").");
            return;
        }
        mcHre = hre;
        mcHim = him;
        MolcasRUV(crun, mcHre, mcHim, 103, ruvBkq, cfpkqlist, true);
        return;
    }
    if (LQN == 3 && fOrbit) {
        msgBox("The d shell alone (3) takes the first five rows of the molecular orbitals, which are the f rows while "
               "\"f orbital\" is ticked. Untick \"f orbital\" and generate the molecular orbitals again, or choose (1).",
               Buttons::OK, Icon::Critical, "Extraction of CFPs");
        return;
    }
    const bool wantF = LQN == 1 || LQN == 2, wantD = LQN == 1 || LQN == 3;
    // With both shells the f shell takes the places 1 to 7 and the d shell 8 to 12, hence the
    // offset 7 and the minimum of 12 roots and 12 orbitals. A shell alone starts at 1.
    const int o = LQN == 1 ? 7 : 0;
    if ((wantF && (Nroot < 7 || Norb < 7)) || (wantD && (Nroot < o + 5 || Norb < o + 5))) {
        numericalFailure("Size mismatch: " + num(Nroot) + " roots and " + num(Norb) + " orbitals are too few for the " +
                         std::string(LQN == 1 ? "f and d shells (12 each)" : LQN == 2 ? "f shell (7)" : "d shell (5)") + ".");
        return;
    }
    DMatrix R(Nroot, Norb), M(Norb, Nroot), P(Norb, Norb), Ef(7, 7), Ed(5, 5);
    bool haveE = false, haveR = false, haveM = false;
    try {
        FieldCursor c(lines);
        std::string l;
        while (c.line(l)) {
            const std::string u = vb::UCase(l);
            if (contains(u, "ROOT# ")) {
                for (int i = 1; i <= Nroot; ++i) {
                    const long r = c.integer();
                    // Four numbers make an energy row: the root number, two that are skipped, and
                    // the energy.
                    c.number();
                    c.number();
                    const double E = c.number();
                    if (r != i) {
                        msgBox("energy row #" + num(i) + " <> " + num(r), Buttons::OK, Icon::Critical, "Energy error");
                        return;
                    }
                    // With code 1, row 9 goes to Ed(2, 2). Rows beyond the shells are still read,
                    // so that the cursor ends up behind the table, and their energies are dropped.
                    if ((LQN == 2 || LQN == 1) && i <= 7) Ef(i, i) = E;
                    else if (LQN == 3 && i <= 5) Ed(i, i) = E;
                    else if (LQN == 1 && i > 7 && i <= 12) Ed(i - 7, i - 7) = E;
                }
                haveE = true;
            } else if (contains(u, "% ROOT ")) {
                for (int i = 1; i <= Nroot; ++i)
                    for (int k = 1; k <= Norb; ++k) R(i, k) = c.number();
                haveR = true;
            } else if (contains(u, "% MO ")) {
                // Rows of 9-character cells after four blanks, then "% AO" and the label.
                for (int a = 1; a <= Norb; ++a) {
                    std::string row;
                    if (!c.line(row)) throw std::runtime_error("Input past end of file");
                    const std::size_t tail = row.find("% AO");
                    const std::string cells = row.substr(0, tail);
                    for (int r = 1; r <= Nroot; ++r) {
                        // Cells are cut by position, not by blanks, since an empty cell must count
                        // as 0 in its own column: r = 1 starts at offset 4, r = 2 at 13, r = 3 at
                        // 22. A row that ends early gives empty cells as well. Text that is no
                        // number throws, which ends the extraction.
                        const std::size_t at = 4 + 9 * static_cast<std::size_t>(r - 1);
                        const std::string cell = at < cells.size() ? cells.substr(at, 9) : std::string();
                        if (!vb::Trim(cell).empty() && !vb::IsNumeric(cell))
                            throw std::invalid_argument("Type mismatch: \"" + core::shownExcerpt(vb::Trim(cell)) + "\" in row " + num(a));
                        M(a, r) = vb::Trim(cell).empty() ? 0.0 : strictNumber(cell);
                    }
                }
                haveM = true;
            }
        }
    } catch (const std::exception& e) {
        numericalFailure(std::string("The combined output is short or damaged: ") + failureText(e));
        return;
    }
    if (!haveE || !haveR || !haveM) {
        numericalFailure(std::string("The output box lacks the ") +
                         (!haveE ? "energies (\"Root#\")" : !haveR ? "root wavefunctions (\"% root\")" : "molecular orbitals (\"% MO\")") +
                         " of the combined output.");
        return;
    }
    // (Norb x Nroot) times (Nroot x Norb) gives an Norb x Norb matrix. Its diagonal blocks, 1 to 7
    // for f and 8 to 12 for d with code 1, are the projected roots that `shell` cuts out.
    matMultiply(P, M, R);
    auto shell = [&](Int16 l, DMatrix& En, int offset, bool adoptIt) {
        const int n = 2 * l + 1;
        // The energies are shifted in place to a mean of 0, so that Heff has no trace.
        double mean = 0;
        for (int i = 1; i <= n; ++i) mean += En(i, i);
        mean /= n;
        for (int i = 1; i <= n; ++i) En(i, i) -= mean;
        DMatrix Ure, Uim, Pl(n, n), VpRe(n, n), VpIm(n, n), U1(n, n), U2(n, n);
        molcasOrbitalMatrix(l, Ure, Uim);
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b) {
                Pl(a, b) = P(a + offset, b + offset);
                U1(a, b) = Ure(a, b);
                U2(a, b) = Uim(a, b);
            }
        // Pl is real, so the real and imaginary parts of the orbital matrix can be multiplied
        // separately. The rows of Vp then run over m = -l to l, the basis in which MolcasRUV
        // builds its operators.
        matMultiply(VpRe, U1, Pl);
        matMultiply(VpIm, U2, Pl);
        const char* name = l == 3 ? "f" : "d";
        linePRINT(std::string("## ") + name + " orbit Re Vp ##");
        printMatrix(VpRe, "#0.####");
        linePRINT(std::string("## ") + name + " orbit Im Vp ##");
        printMatrix(VpIm, "#0.####");
        linePRINT(std::string("### Crystal Field Hamiltonian and Parameters for ") + name + "-shell configuration ###");
        DMatrix HeffRe, HeffIm;
        std::string failure;
        if (!constructHeff(HeffRe, HeffIm, static_cast<Int16>(n), En, VpRe, VpIm, failure)) {
            numericalFailure(failure);
            return false;
        }
        bool a = adoptIt;
        // With code 1 the f parameters have already been offered for adoption when this question
        // comes; "Yes" offers the d parameters too, and "No" still computes and logs them.
        if (l == 2 && LQN == 1)
            a = msgBox("For adoption of CFPs into the input form, adopt those for the d-shell instead of f-shell?",
                       Buttons::YesNo, Icon::Question, "CFPs to adopt") == platform::Answer::Yes;
        // The result of MolcasRUV is not passed on: refusing the f parameters, for instance by
        // cancelling the minimum, does not keep the d shell from being calculated. Only a failed
        // Heff does.
        MolcasRUV(crun, HeffRe, HeffIm, l, ruvBkq, cfpkqlist, a);
        return true;
    };
    if (wantF && !shell(3, Ef, 0, true)) return;
    if (wantD) shell(2, Ed, o, true);
}

// ------------------------------------------------------------------ parameters and adoption

bool MolcasSession::MolcasRUV(CalcRun& crun, const DMatrix& Hre, const DMatrix& Him, Int16 nlorbitchoice, DMatrix& ruvBkq,
                              IMatrix& cfpkqlist, bool adoptlogic) {
    const char* const title = "Error in Molcas RUV extraction";
    auto refuse = [&](const std::string& why) {
        msgBox(why + "\r\nNo crystal-field parameters were adopted.", Buttons::OK, Icon::Critical, title);
        return false;
    };
    // l is the shell whose parameters are wanted and L the momentum that spans the matrix. They
    // are equal in orbital mode; in term mode (103) both are set again from the user's answer.
    Int16 l = static_cast<Int16>(nlorbitchoice % 100), L = l;
    std::array<double, 4> ukt{1, 1, 1, 1};   // U(k)(t, t) for k = 2, 4, 6 at 1..3
    if (nlorbitchoice > 99) {
        auto a = platform::inputBox("Give open-shell configuration and SL term (e.g. 'f1 2F', 'f2 3H', or 'f11 4I' for "
                                    "Ce3+, Pr3+ and Er3+ ions",
                                    "open-shell and term for calculating crystal field", openshellterm);
        openshellterm = a ? *a : std::string();
        StrArray w;
        splitWords(openshellterm, w);
        if (w.ubound() < 2 || vb::Trim(w(2)).size() < 2)
            return refuse("Give the open-shell configuration and the term, e.g. 'f1 2F'.");
        std::string config = w(1);
        // "f" alone is taken as "f1", since the configuration is the first part of the file names
        // below.
        if (config.size() == 1) config += "1";
        const std::string term = vb::UCase(vb::Trim(w(2)));
        const Single lf = orbitalL(config.substr(0, 1)), Lf = orbitalL(term.substr(1, 1));
        if (lf < 0 || Lf < 0) return refuse("\"" + openshellterm + "\" names no shell or term letter.");
        l = static_cast<Int16>(lf);
        L = static_cast<Int16>(Lf);
        // The matrix must fit the term exactly: 'f2 3H' has L = 5 and needs 11 x 11, so the
        // calculation must have been made with 11 roots.
        if (Hre.ubound(1) != 2 * L + 1 || Hre.ubound(2) != 2 * L + 1)
            return refuse("The effective Hamiltonian is " + num(Hre.ubound(1)) + " x " + num(Hre.ubound(2)) +
                          ", but the term " + term + " has " + num(2 * L + 1) + " states (2L + 1): set the number of roots to " +
                          num(2 * L + 1) + " and generate the molecular orbitals again.");
        std::string lab = platform::rmePath(config + "state.lab");
        try {
            // The labels are read into the run's own nTerms and LSterms, so this command replaces
            // the term list held there.
            if (!readStateLabels(2, lab, crun.nTerms, crun.LSterms)) return refuse("No term was read from " + lab + ".");
            termSL(crun.nTerms, crun.LSterms);
        } catch (const std::exception& e) {
            return refuse(e.what());
        }
        int t = 0;
        // The first label that starts with the term is taken. A term of more than two characters
        // matches none and is refused below.
        for (int i = 1; i <= crun.nTerms && t == 0; ++i)
            if (term.size() == 2 && crun.LSterms(i).label.substr(0, 2) == term) t = i;
        if (t == 0) return refuse("The term " + term + " is not among the terms of " + config + ".");
        const char* files[] = {"rmu6.val", "rmu4.val", "rmu2.val"};
        const char* prompts[] = {"GIVE FILE NAME FOR U(6) RME from ", "GIVE FILE NAME FOR U(4) RME from ",
                                 "GIVE FILE NAME FOR U(2) RME from "};
        for (int f = 0; f < 3; ++f) {
            std::string path = platform::rmePath(config + files[f]);
            if (!std::ifstream(path)) {
                auto p = platform::inputBox(prompts[f], "Input Dialog Box", path);
                path = p ? *p : std::string();
            }
            DMatrix U(crun.nTerms, crun.nTerms);
            if (!readRMEfile(crun, path, crun.LSterms, U)) return refuse("The table " + path + " cannot be read.");
            // The files come in the order U(6), U(4), U(2), so 3 - f puts them at 3, 2, 1, which
            // is the k / 2 used to look them up. Only the diagonal element of the term is kept.
            ukt[static_cast<std::size_t>(3 - f)] = U(t, t);
        }
    } else if (Hre.ubound(1) < 2 * l + 1 || Hre.ubound(2) < 2 * l + 1 || Him.ubound(1) < 2 * l + 1 ||
               Him.ubound(2) < 2 * l + 1) {
        return refuse("The effective Hamiltonian is smaller than " + num(2 * l + 1) + " x " + num(2 * l + 1) + ".");
    }
    const Int16 nBkq = cfParameterCount(l);
    if (nBkq == 0) return refuse("Crystal-field parameters are derived for p, d and f shells only.");
    const int n = 2 * L + 1;
    ruvBkq.redim(0, nBkq, 0, 2);
    cfpkqlist.redim(0, nBkq, 0, 2);
    linePRINT("Crystal field parameters derived from the Molcas effective Hamiltonian (k q ReBkq ImBkq):");
    int p = 0;
    // The loops fill one row for each k and q: 5 + 9 = 14 for a d shell, 5 + 9 + 13 = 27 for an f
    // shell. nBkq, which sizes both tables, has to agree with that.
    for (Int16 k = 2; k <= 2 * l; k = static_cast<Int16>(k + 2)) {
        double fk = 1;
        if (nlorbitchoice > 99) {
            const double den = rmeCk(L, k, L);
            // The operators are built for L but the parameters belong to the electrons of shell l;
            // fk converts between them. For 'f1 2F', l = L = 3, the two reduced elements cancel
            // and fk is U(k) of the term. When L cannot carry rank k, as k = 4 with L = 1, den is
            // 0 and these parameters become 0 instead of refusing the run.
            fk = den != 0 ? rmeCk(l, k, l) / den * ukt[static_cast<std::size_t>(k / 2)] : 0;
            if (den != 0 && fk == 0) return refuse("<term||U(" + num(k) + ")||term> is 0: the term cannot carry rank " + num(k) + ".");
        }
        for (Int16 q = static_cast<Int16>(-k); q <= k; ++q) {
            ++p;
            cfpkqlist(p, 1) = k;
            cfpkqlist(p, 2) = q;
            DMatrix C, Ci;
            double norm = 0;
            buildCkqMatrix(L, k, q, C, Ci, norm);
            double re = 0, im = 0;
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) {
                    // Adds H(i, j) times the conjugate of C(j, i), real and imaginary part apart.
                    // Dividing by the norm of the operator turns the sum into its coefficient in
                    // Heff.
                    re += Hre(i, j) * C(j, i) + Him(i, j) * Ci(j, i);
                    im += Him(i, j) * C(j, i) - Hre(i, j) * Ci(j, i);
                }
            if (norm > 0 && fk != 0) {
                re = re / norm / fk;
                im = im / norm / fk;
            } else {
                re = im = 0;
            }
            ruvBkq(p, 1) = re;
            ruvBkq(p, 2) = im;
            linePRINT(std::to_string(k) + "  " + formatField(q, "##", 1) + "   " +
                      padField(vb::Format(re, "#####0.000"), 15, 7) + "  " + padField(vb::Format(im, "#####0.000"), 15, 7));
        }
    }
    linePRINT(std::string(57, '#'));
    // Elements a Single holds can still sum to parameters that no cell holds.
    for (int i = 1; i <= nBkq; ++i)
        for (int part = 1; part <= 2; ++part)
            if (!std::isfinite(ruvBkq(i, part)) || std::fabs(ruvBkq(i, part)) > core::kSingleMax) {
                return refuse("The crystal-field parameter B" + std::to_string(cfpkqlist(i, 1)) +
                              std::to_string(cfpkqlist(i, 2)) +
                              " lies beyond what a parameter cell holds: the Hamiltonian elements are out of range.");
            }
    // The tables and the Log Book are complete at this point; from here on a refusal concerns the
    // adoption alone.
    if (!adoptlogic) return true;
    auto a = platform::inputBox("Give minimum value of RUV to adopt into the Input Parameters Form", "Min. RUV to adopt", "0.2");
    if (!a) return refuse("No minimum was given.");
    // By the rule of number fields: a minimum of 1e-400 is refused, not taken as 0.
    const core::NumberField given = core::readNumberField(*a);
    if (!given.ok)
        return refuse(given.problem.find(" is not a number") != std::string::npos
                          ? "The minimum \"" + *a + "\" is not a number."
                          : "The minimum: " + given.problem + ".");
    const double mn = given.value;
    std::vector<AdoptedParameter> rows;
    for (int i = 1; i <= nBkq; ++i) {
        const double re = ruvBkq(i, 1), im = ruvBkq(i, 2);
        // Rows with negative q are left out, since for a Hermitian matrix they follow from those
        // with positive q. With a minimum of 0.2, re = 0.15 and im = 0.1 sum to 0.25 and the row
        // is adopted, but without its imaginary part, as 0.1 does not exceed 0.2.
        if (cfpkqlist(i, 2) >= 0 && std::fabs(re) + std::fabs(im) > mn)
            rows.push_back({cfpkqlist(i, 1), cfpkqlist(i, 2), re, im, std::fabs(im) > mn});
    }
    if (rows.empty()) return refuse("No crystal-field parameter exceeds the minimum " + *a + ".");
    if (adopt) adopt(rows);
    return true;
}

}  // namespace converters
