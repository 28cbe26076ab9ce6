// molcas_test.cpp - the MOLCAS converter on hand-written RASSCF and RASSI logs: the chain from
// a log to adopted parameters against closed forms and the Wannier90 route, the effective
// Hamiltonian and projection cases, the outputs byte for byte, the slots, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iomanip>
#include <random>
#include <sstream>

#include "converters/molcas.h"
#include "support/addressspace.h"
#include "converters/w90ruv.h"
#include "core/logbook.h"
#include "core/tensorops.h"
#include "platform/prompt.h"

using namespace converters;
using cd = std::complex<double>;
using platform::Answer;

namespace {

const double kHartree = 219474.63137;   // cm^-1
const char* const kFLabels[] = {"f3-", "f2-", "f1-", "f0 ", "f1+", "f2+", "f3+"};
const char* const kDLabels[] = {"d2-", "d1-", "d0 ", "d1+", "d2+"};
// |m| of the real orbitals in the "% MO " row order.
int absM(int l, int col) { return std::abs(col - l - 1); }

// <l m|C(k)0|l m> by quadrature of associated Legendre functions (independent of the code).
double axialElement(int l, int m, int k) {
    const int steps = 4000;
    double norm = 0, sum = 0;
    for (int s = 0; s <= steps; ++s) {
        double x = -1 + 2.0 * s / steps, w = (s == 0 || s == steps) ? 1 : (s % 2 ? 4 : 2);
        double p = std::assoc_legendre(l, std::abs(m), x);
        norm += w * p * p;
        sum += w * p * p * std::legendre(k, x);
    }
    return sum / norm;
}
// B_k0 (k = 2, 4, 6) of an f shell whose energies depend on |m| only: e = E0 + sum_k Bk0 <m|Ck0|m>.
std::array<double, 3> axialF(const double e[4]) {
    double A[4][5];
    for (int m = 0; m < 4; ++m) {
        A[m][0] = 1;
        for (int k = 1; k <= 3; ++k) A[m][k] = axialElement(3, m, 2 * k);
        A[m][4] = e[m];
    }
    for (int c = 0; c < 4; ++c) {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        for (int k = 0; k < 5; ++k) std::swap(A[c][k], A[p][k]);
        for (int r = 0; r < 4; ++r)
            if (r != c) {
                double f = A[r][c] / A[c][c];
                for (int k = 0; k < 5; ++k) A[r][k] -= f * A[c][k];
            }
    }
    return {A[1][4] / A[1][1], A[2][4] / A[2][2], A[3][4] / A[3][3]};
}

std::string fmt(double v, int decimals) {
    std::ostringstream o;
    o << std::fixed << std::setprecision(decimals) << v;
    return o.str();
}

// A RASSCF log of one electron in pure atomic orbitals: root r = configuration r = MO r = AO r
// of the shell (l = 2 or 3), root energies in Hartree with 8 decimals.
std::string rasscfLog(int l, const std::vector<double>& hartree, const std::string& ras2 = "Ras2 = ",
                      const std::string& eol = "\r\n") {
    const int n = 2 * l + 1;
    std::ostringstream o;
    o << " This run of MOLCAS is using the pymolcas driver" << eol << "    &RASSCF" << eol << " ++    Input file:" << eol
      << "   " << ras2 << n << eol << "   CIRoot = " << n << " " << n << " 1" << eol << " --" << eol
      << "      Cartesian coordinates in Angstrom:" << eol << "      No.  Label        X            Y            Z" << eol
      << "        1   Ce1         0.00000      0.00000      0.00000" << eol << "      Final state energies:" << eol;
    for (int r = 1; r <= n; ++r)
        o << "::    RASSCF root number  " << r << " Total energy:  " << fmt(hartree[static_cast<std::size_t>(r - 1)], 8) << eol;
    o << eol << "      MOLECULAR ORBITALS FOR SYMMETRY SPECIES 1: a" << eol
      << "      ORBITAL ENERGIES AND OCCUPATION NUMBERS WITH THEIR" << eol << "      COEFFICIENTS" << eol;
    for (int r = 1; r <= n; ++r) {
        std::string label = std::string(l == 3 ? "4" : "3") + (l == 3 ? kFLabels[r - 1] : kDLabels[r - 1]);
        o << "  " << r << "      -0.50000      " << fmt(1.0 / n, 5) << "          " << 20 + r << " Ce1   " << label
          << "(100.00)   40 O2    2pz (  0.00)   41 O2    2py (  0.00)   42 O2    2px (  0.00)" << eol;
    }
    o << "  --" << eol << "      Von Neumann Entropy (Root  1) =  0.00000" << eol;
    for (int b = 1; b <= n; ++b) {
        o << "      printout of CI-coefficients larger than  0.05 for root  " << b << eol
          << "      conf/sym  1111111     Coeff  Weight" << eol;
        for (int c = 1; c <= n; ++c) o << "             " << c << "  u000000   " << (c == b ? "1.00000" : "0.00000") << "  0.0" << eol;
    }
    return o.str();
}

// Tesseral f orbitals (the "% MO " order) as rows <orbital|3 m>, independent of the reader's table.
std::vector<std::vector<cd>> tesseral(int l) {
    const int n = 2 * l + 1;
    const double c = 1 / std::sqrt(2.0);
    std::vector<std::vector<cd>> T(n, std::vector<cd>(n));
    for (int j = 1; j <= n; ++j) {
        int m = std::abs(j - l - 1);
        if (j == l + 1) T[j - 1][l] = 1;
        else if (j <= l) { T[j - 1][l - m] = cd(0, -c); T[j - 1][l + m] = cd(0, m % 2 ? -c : c); }   // conj of U column
        else { T[j - 1][l - m] = c; T[j - 1][l + m] = m % 2 ? -c : c; }
    }
    return T;
}

// A RASSI log of an f^1 ion whose spin-free states are the eigenstates of a real one-electron
// Hamiltonian `Hreal` over the tesseral orbitals (cm^-1): energies and <i|Lz|j>/i.
std::string rassiLog(const std::vector<std::vector<double>>& Hreal, std::vector<double>* energiesOut = nullptr) {
    const int n = 7;
    // Jacobi diagonalisation of the real symmetric matrix.
    std::vector<std::vector<double>> A = Hreal, V(n, std::vector<double>(n));
    for (int i = 0; i < n; ++i) V[i][i] = 1;
    for (int sweep = 0; sweep < 100; ++sweep)
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                if (std::fabs(A[p][q]) < 1e-14) continue;
                double th = 0.5 * std::atan2(2 * A[p][q], A[q][q] - A[p][p]), c = std::cos(th), s = std::sin(th);
                for (int k = 0; k < n; ++k) {
                    double akp = A[k][p], akq = A[k][q];
                    A[k][p] = c * akp - s * akq;
                    A[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < n; ++k) {
                    double apk = A[p][k], aqk = A[q][k];
                    A[p][k] = c * apk - s * aqk;
                    A[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    double vkp = V[k][p], vkq = V[k][q];
                    V[k][p] = c * vkp - s * vkq;
                    V[k][q] = s * vkp + c * vkq;
                }
            }
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return A[a][a] < A[b][b]; });
    // Lz over the tesseral orbitals, then over the states.
    auto T = tesseral(3);
    std::vector<std::vector<cd>> Lt(n, std::vector<cd>(n));
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int m = 0; m < n; ++m) Lt[a][b] += T[a][m] * double(m - 3) * std::conj(T[b][m]);
    std::ostringstream o;
    o << " MOLCAS 22.10" << "\n" << "      &RASSI" << "\n" << "  SPIN MULTIPLICITY:      2\n" << "     RAS2      7\n"
      << "  SPIN-FREE ENERGIES:\n   SF State    Relative EMIN(au)   Rel lowest level(eV)   D:o, cm**(-1)\n\n";
    const double e0 = A[order[0]][order[0]];
    for (int s = 0; s < n; ++s) {
        double e = A[order[s]][order[s]] - e0;
        if (energiesOut) energiesOut->push_back(e);
        o << "     " << s + 1 << "      " << fmt(e / kHartree, 10) << "      " << fmt(e / 8065.544, 8) << "      " << fmt(e, 4)
          << "\n";
    }
    o << "  Electric-dipole transition strengths\n  PROPERTY: ANGMOM   COMPONENT:   1\n"
      << "  PROPERTY: ANGMOM   COMPONENT:   3\n";
    for (int blk = 0; blk < 2; ++blk) {
        int c0 = blk == 0 ? 1 : 5, c1 = blk == 0 ? 4 : 7;
        o << "   STATE   ";
        for (int c = c0; c <= c1; ++c) o << "     " << c << "      ";
        o << "\n";
        for (int r = 1; r <= n; ++r) {
            o << "     " << r << "   ";
            for (int c = c0; c <= c1; ++c) {
                cd z = 0;
                for (int a = 0; a < n; ++a)
                    for (int b = 0; b < n; ++b) z += V[a][order[r - 1]] * Lt[a][b] * V[b][order[c - 1]];
                o << "   " << fmt(-z.imag(), 8);
            }
            o << "\n";
        }
    }
    return o.str();
}

double param(const std::vector<AdoptedParameter>& rows, int k, int q, bool imag = false) {
    for (auto& r : rows)
        if (r.k == k && r.q == q) return imag ? r.im : r.re;
    return 0;
}

class Molcas : public ::testing::Test {
protected:
    CalcRun crun;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    MolcasSession s;
    std::vector<AdoptedParameter> adopted;
    int adoptions = 0;
    void SetUp() override {
        s.adopt = [this](const std::vector<AdoptedParameter>& r) {
            adopted = r;
            ++adoptions;
        };
    }
    void load(const std::string& text, const std::string& path = "/data/run.log") { s.setLog(text, path); }
};

}  // namespace

TEST_F(Molcas, TheOrbitalTableIsSizedByTheOrbitalsTheLogListsNotByTheDeclaredCount) {
    std::vector<double> ha;
    for (int c = 1; c <= 7; ++c) ha.push_back(-11545.0 + 0.001 * c);
    load(rasscfLog(3, ha));
    prompts.script.pushInput("2");
    prompts.script.pushInput("0.01");
    s.getmclog();
    ASSERT_EQ(s.MOindices, "1 2 3 4 5 6 7");
    s.getMOmatrix();
    const std::string seven = s.outputText;
    // Every f orbital of the log is one atomic orbital at 100 %: row m holds 100.00 in column m.
    std::vector<std::string> rows;
    for (std::size_t p = seven.find("\r\n"); p != std::string::npos;) {
        const std::size_t e = seven.find("\r\n", p + 2);
        rows.push_back(seven.substr(p + 2, e == std::string::npos ? std::string::npos : e - p - 2));
        p = e;
    }
    ASSERT_EQ(rows.size(), 7u) << seven;
    for (std::size_t m = 0; m < 7; ++m) {
        SCOPED_TRACE(rows[m]);
        for (std::size_t i = 0; i < 7; ++i) {
            const std::string cell = rows[m].substr(4 + 9 * i, 9);
            EXPECT_EQ(cell.find("100.00") != std::string::npos, i == m) << "column " << i + 1;
        }
    }
    // A declared count of 32767 over the same seven orbitals: the same columns and empty ones
    // after them, within a quarter of a gigabyte.
    s.mcNroots = 32767;
    const testsupport::ChildReport child = testsupport::reportOfBoundedChild([&](bool bounded) -> std::string {
        if (!bounded || !testsupport::boundAddressSpace(rlim_t{256} << 20)) return "no bound";
        try {
            s.getMOmatrix();
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
        const std::string wide = s.outputText;
        std::string want = wide.substr(0, wide.find("\r\n"));
        for (const std::string& row : rows) {
            const std::size_t tail = row.find("   % AO");
            want += "\r\n" + row.substr(0, tail) + std::string(9 * (32767 - 7), ' ') + row.substr(tail);
        }
        if (wide != want) return "differs: " + wide.substr(0, 200);
        return "same";
    });
    ASSERT_TRUE(child.forked);
    EXPECT_TRUE(child.ended) << child.status;
    EXPECT_EQ(child.text, "same");
}

TEST_F(Molcas, RasscfFShellOfPureOrbitalsGivesTheAxialParametersOfTheWannierRoute) {
    const double e[4] = {310.0, -120.0, 50.0, -200.0};   // cm^-1 by |m|
    std::vector<double> ha;
    for (int c = 1; c <= 7; ++c) ha.push_back(std::round((-11545.0 + e[absM(3, c)] / kHartree) * 1e8) / 1e8);
    load(rasscfLog(3, ha));
    prompts.script.pushInput("2");     // f shell only
    prompts.script.pushInput("0.01");  // minimum
    s.getmclog();
    EXPECT_EQ(s.mcNroots, 7);
    EXPECT_EQ(s.mcNorbits, 7);
    EXPECT_TRUE(s.fOrbit);
    EXPECT_FALSE(s.dOrbit);
    EXPECT_EQ(s.OSLabel, "Ce1");
    EXPECT_EQ(s.MOindices, "1 2 3 4 5 6 7");
    s.mnufunctioncfp_Click(crun);
    ASSERT_EQ(adoptions, 1) << log.book.text();
    // The energies the roots really carry (8-decimal Hartree) and the closed form.
    double er[4];
    for (int c = 1; c <= 7; ++c) er[absM(3, c)] = (ha[static_cast<std::size_t>(c - 1)] - ha[0]) * kHartree;
    auto B = axialF(er);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(param(adopted, 2 * k, 0), B[static_cast<std::size_t>(k - 1)], 2e-3) << 2 * k;
    for (auto& r : adopted)
        if (r.q != 0) ADD_FAILURE() << r.k << " " << r.q << " " << r.re;
    // The Wannier90 route of the same orbital energies (block layout, eV).
    std::ostringstream w;
    w << "0    0    0\n";
    const int blockAbsM[7] = {3, 2, 1, 1, 2, 3, 0};   // the block layout's orbital order
    for (int i = 0; i < 7; ++i) {
        for (int j = 0; j < 7; ++j) w << " " << std::setprecision(17) << (i == j ? er[blockAbsM[i]] / 8065.73 : 0.0) << " 0.0";
        w << "\n";
    }
    Int16 one = 1;
    auto r = w90ruv(w.str(), 1, 3, kW90Block, one);
    for (int p = 1; p <= r.nRUV; ++p)
        if (r.cfpkqlist(p, 2) == 0) { EXPECT_NEAR(r.ruvBkq(p, 1), param(adopted, r.cfpkqlist(p, 1), 0), 2e-3); }
}

TEST_F(Molcas, RasscfDShellWithCode3GivesTheCubicParameters) {
    const double Dq = 1500;   // cm^-1
    std::vector<double> ha;
    const bool t2g[5] = {true, true, false, true, false};   // d2- (xy), d1- (yz), d0, d1+ (xz), d2+
    for (int c = 0; c < 5; ++c) ha.push_back(std::round((-1270.0 + (t2g[c] ? -4 : 6) * Dq / kHartree) * 1e8) / 1e8);
    load(rasscfLog(2, ha, "Ras2\r\n  "));   // the count on the line after "Ras2"
    s.dshellpqn = "";
    prompts.script.pushInput("3");
    prompts.script.pushInput("0.2");
    s.mnufunctioncfp_Click(crun);
    EXPECT_EQ(s.mcNorbits, 5);
    EXPECT_TRUE(s.dOrbit);
    EXPECT_FALSE(s.fOrbit);
    ASSERT_EQ(adoptions, 1) << log.book.text();
    const double dq = ((ha[2] - ha[0]) * kHartree) / 10;   // 6Dq - (-4Dq), as rounded in the log
    EXPECT_NEAR(param(adopted, 4, 0), 21 * dq, 0.01);
    EXPECT_NEAR(param(adopted, 4, 4), std::sqrt(5.0 / 14) * 21 * dq, 0.01);
    EXPECT_EQ(adopted.size(), 2u);
}

TEST_F(Molcas, RassiAxialDoubletReadAsF1TermGivesTheClosedForm) {
    const double e[4] = {0, 150, 420, 900};   // by |m|
    std::vector<std::vector<double>> H(7, std::vector<double>(7));
    for (int c = 1; c <= 7; ++c) H[c - 1][c - 1] = e[absM(3, c)] + 1e-3 * c;   // lift the +-m pairs a little
    std::vector<double> energies;
    load(rassiLog(H, &energies));
    prompts.script.pushInput("f 2F");   // the single letter means f1
    prompts.script.pushInput("0.01");
    s.mnufunctioncfp_Click(crun);
    EXPECT_EQ(s.logtype, "RASSI");
    ASSERT_EQ(adoptions, 1) << log.book.text();
    double er[4] = {0, 0, 0, 0};
    for (int c = 1; c <= 7; ++c) er[absM(3, c)] += (H[c - 1][c - 1] - H[0][0]) / (absM(3, c) ? 2 : 1);
    auto B = axialF(er);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(param(adopted, 2 * k, 0), B[static_cast<std::size_t>(k - 1)], 0.01) << 2 * k;
    for (auto& r : adopted)
        if (r.q != 0) { EXPECT_LT(std::fabs(r.re) + std::fabs(r.im), 0.05) << r.k << " " << r.q; }
    EXPECT_EQ(s.openshellterm, "f 2F");
}

TEST_F(Molcas, RassiLowSymmetryRunTwiceGivesTheSameParameters) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-300, 300);
    std::vector<std::vector<double>> H(7, std::vector<double>(7));
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j <= i; ++j) H[i][j] = H[j][i] = u(rng);
    load(rassiLog(H));
    for (int run = 0; run < 2; ++run) {
        prompts.script.pushInput("f1 2F");
        prompts.script.pushInput("0.001");
    }
    s.mnufunctioncfp_Click(crun);
    auto first = adopted;
    ASSERT_EQ(adoptions, 1) << log.book.text();
    // Again from the vectors shown in the box: molecular orbitals, combine, extract.
    s.reshow(4);
    s.getMOmatrix();
    s.combinemcoutput();
    s.extractmcRUV(crun, 4);
    ASSERT_EQ(adoptions, 2);
    ASSERT_EQ(adopted.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_NEAR(adopted[i].re, first[i].re, 0.01);
        EXPECT_NEAR(adopted[i].im, first[i].im, 0.01);
    }
    // The diagonal of Heff over |M> does not depend on the phases of the states: B_k0 is the
    // B_k0 of the field put in, sum_m <m|H|m> <m|Ck0|m> / sum_m <m|Ck0|m>^2.
    auto T = tesseral(3);
    for (int k = 2; k <= 6; k += 2) {
        double num = 0, den = 0;
        for (int m = 0; m < 7; ++m) {
            cd hmm = 0;
            for (int a = 0; a < 7; ++a)
                for (int b = 0; b < 7; ++b) hmm += std::conj(T[a][m]) * H[a][b] * T[b][m];
            const double c = axialElement(3, m - 3, k);
            num += hmm.real() * c;
            den += c * c;
        }
        EXPECT_NEAR(param(first, k, 0), num / den, 0.05) << k;
    }
}

TEST_F(Molcas, ProjectionOfKnownEffectiveHamiltonians) {
    DMatrix c20, ci, c21, cm21;
    double norm;
    buildCkqMatrix(3, 2, 0, c20, ci, norm);
    buildCkqMatrix(3, 2, 1, c21, ci, norm);
    buildCkqMatrix(3, 2, -1, cm21, ci, norm);
    DMatrix re(0, 7, 0, 7), im(0, 7, 0, 7), zero(0, 7, 0, 7);
    for (int i = 1; i <= 7; ++i)
        for (int j = 1; j <= 7; ++j) {
            re(i, j) = c20(i, j);
            im(i, j) = c21(i, j) + cm21(i, j);
        }
    DMatrix out;
    IMatrix kq;
    ASSERT_TRUE(s.MolcasRUV(crun, re, zero, 3, out, kq, false));
    for (int p = 1; p <= 27; ++p) {
        EXPECT_NEAR(out(p, 1), kq(p, 1) == 2 && kq(p, 2) == 0 ? 1 : 0, 1e-12);
        EXPECT_NEAR(out(p, 2), 0, 1e-12);
    }
    // i (C21 + C2-1): the conjugate of b = i, as the projection gives conj(b).
    ASSERT_TRUE(s.MolcasRUV(crun, zero, im, 3, out, kq, false));
    for (int p = 1; p <= 27; ++p) {
        EXPECT_NEAR(out(p, 1), 0, 1e-12);
        EXPECT_NEAR(out(p, 2), kq(p, 1) == 2 && std::abs(kq(p, 2)) == 1 ? -1 : 0, 1e-12);
    }
    const std::string& t = log.book.text();
    EXPECT_NE(t.find("Crystal field parameters derived from the Molcas effective Hamiltonian (k q ReBkq ImBkq):"),
              std::string::npos);
    EXPECT_NE(t.find("2   0        1.000            0.000     \r\n"), std::string::npos) << t;
    EXPECT_EQ(adoptions, 0);
    EXPECT_TRUE(prompts.script.shown().empty());
}

TEST_F(Molcas, SymmetricOrthonormalisationOfTheProjectedRoots) {
    const int n = 5;
    DMatrix E(n, n), re(n, n), im(n, n), hre, him;
    const double en[n] = {-300, -100, 50, 120, 230};
    for (int i = 1; i <= n; ++i) E(i, i) = en[i - 1];
    std::string why;
    for (double scale : {1.0, 37.5}) {
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) re(i, j) = i == j ? scale : 0;
        ASSERT_TRUE(constructHeff(hre, him, n, E, re, im, why)) << why;
        for (int i = 1; i <= n; ++i)
            for (int j = 1; j <= n; ++j) {
                EXPECT_NEAR(hre(i, j), i == j ? en[i - 1] : 0, 1e-9);
                EXPECT_NEAR(him(i, j), 0, 1e-9);
            }
    }
    // A non-unitary Vp: Heff has the given energies as eigenvalues and is Hermitian.
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) {
            re(i, j) = (i == j ? 2 : 0) + 0.3 * u(rng);
            im(i, j) = 0.3 * u(rng);
        }
    ASSERT_TRUE(constructHeff(hre, him, n, E, re, im, why)) << why;
    double trace = 0, trace2 = 0, sum2 = 0;
    for (int i = 1; i <= n; ++i) {
        trace += hre(i, i);
        sum2 += en[i - 1] * en[i - 1];
        for (int j = 1; j <= n; ++j) {
            EXPECT_NEAR(hre(i, j), hre(j, i), 1e-9);
            EXPECT_NEAR(him(i, j), -him(j, i), 1e-9);
            trace2 += hre(i, j) * hre(i, j) + him(i, j) * him(i, j);
        }
    }
    EXPECT_NEAR(trace, -300 - 100 + 50 + 120 + 230, 1e-8);
    EXPECT_NEAR(trace2, sum2, 1e-6);
    // A singular Vp stops with a reason.
    for (int j = 1; j <= n; ++j) re(3, j) = im(3, j) = 0;
    EXPECT_FALSE(constructHeff(hre, him, n, E, re, im, why));
    EXPECT_NE(why.find("eigenvalue"), std::string::npos) << why;
}

TEST_F(Molcas, OneStateGivesAZeroHamiltonianAndEditedVectorsAreChecked) {
    s.logtype = "RASSI";
    s.mcNroots = s.mcNorbits = 1;
    s.rootenergies.redim(0, 1);
    s.rootenergies(1) = 123;
    s.angmomMatrix.redim(0, 1, 0, 1);
    s.getMOmatrix();
    EXPECT_EQ(s.mcHre(1, 1), 0);
    EXPECT_EQ(s.mcHim(1, 1), 0);
    EXPECT_EQ(s.outputTag, "3");
    EXPECT_EQ(s.outputText,
              "#Eigenvectors of Angular Momentum matrix for spin-free states in z-direction\r\n"
              " 1.000000000   0.000000000  \r\n\r\n#Eigenvalues:\r\n  0.0        "
              "\r\n#Effective Crystal Field Hamiltonian Matrix Elements:\r\n     0.0000      0.0000   \r\n");
    // Two states with edited (non-orthonormal) vectors in the box.
    s.mcNroots = s.mcNorbits = 2;
    s.rootenergies.redim(0, 2);
    s.angmomMatrix.redim(0, 2, 0, 2);
    s.outputText = "#Eigenvectors of Angular Momentum matrix for spin-free states in z-direction\n 1.0 0.0 0.5 0.0\n"
                   " 0.0 0.0 1.0 0.0\n\n#Eigenvalues:\n -1 1";
    log.book.clear();
    s.getMOmatrix();
    const std::string& t = log.book.text();
    EXPECT_NE(t.find("#Invalid Re(1, 1)=1.25"), std::string::npos) << t;
    EXPECT_NE(t.find("#Invalid Re(1, 2)=0.5"), std::string::npos) << t;
    EXPECT_NE(t.find("#Invalid Re(2, 1)=0.5"), std::string::npos) << t;
    EXPECT_EQ(t.find("#Invalid Re(2, 2)"), std::string::npos) << t;
    EXPECT_EQ(s.outputText.find('\n') != std::string::npos && s.outputText.find("\r\n") == std::string::npos, false);
}

namespace {

// A RASSI log whose spin-free energy table lists `states` states, as rassiLog writes them, and
// an ANGMOM section of one block of `columns` columns.
std::string rassiLogOfStates(int states, int columns) {
    std::ostringstream o;
    o << " MOLCAS 22.10\n      &RASSI\n  SPIN MULTIPLICITY:      2\n     RAS2      7\n"
      << "  SPIN-FREE ENERGIES:\n   SF State    Relative EMIN(au)   Rel lowest level(eV)   D:o, cm**(-1)\n\n";
    for (int s = 1; s <= states; ++s)
        o << "     " << s << "      " << fmt(s * 1e-6, 10) << "      " << fmt(s * 2.7e-5, 8) << "      " << fmt(s * 0.22, 4) << "\n";
    o << "  Electric-dipole transition strengths\n  PROPERTY: ANGMOM   COMPONENT:   1\n  PROPERTY: ANGMOM   COMPONENT:   3\n   STATE   ";
    for (int c = 1; c <= columns; ++c) o << "     " << c << "      ";
    o << "\n";
    for (int r = 1; r <= columns; ++r) {
        o << "     " << r << "   ";
        for (int c = 1; c <= columns; ++c) o << "   " << fmt(0.0, 8);
        o << "\n";
    }
    return o.str();
}

}  // namespace

// The ANGMOM matrix is sized by the states the log lists and read from the same log: a log of a
// megabyte listing 20000 states cannot hold their 4e8 elements and is refused in words instead of
// being given 3.2 GB; a log listing 7 states is read as before.
TEST_F(Molcas, TheAngularMomentumMatrixIsGivenNoMoreRoomThanTheLogCanFill) {
    load(rassiLogOfStates(20000, 4));
    const testsupport::ChildReport child = testsupport::reportOfBoundedChild([&](bool bounded) -> std::string {
        if (!bounded || !testsupport::boundAddressSpace(rlim_t{256} << 20)) return "no bound";
        try {
            s.getmcRASSIlog();
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
        return prompts.script.shown().empty() ? std::string("nothing said") : prompts.script.shown().back().text;
    });
    ASSERT_TRUE(child.forked);
    ASSERT_TRUE(child.ended) << child.status;
    EXPECT_EQ(child.text.rfind("The SPIN-FREE ENERGIES table of this log file lists 20000 states, but the log (", 0), 0u)
        << child.text;
    EXPECT_NE(child.text.find("is too short to hold the 20000 x 20000 elements of their ANGMOM matrix. Nothing of the log was taken."),
              std::string::npos)
        << child.text;
    // Seven states: the matrix is read.
    load(rassiLogOfStates(7, 7));
    prompts.script.clear();
    s.getmcRASSIlog();
    EXPECT_EQ(s.mcNorbits, 7);
    for (const auto& box : prompts.script.shown()) EXPECT_EQ(box.text.find("too short"), std::string::npos) << box.text;
}
