// freeion.h - a test-only free-ion Hamiltonian of f^N between J-multiplets, assembled from the generated
// tables the way the calculation programs use them (the recoupling formulas of the table readers, the T2
// correction of the Slater parameters), and its levels by J block.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/angular.h"
#include "rmefolder.h"
#include "core/eigensym.h"

namespace rmetest {

struct FreeIonParams {
    double E1 = 0, E2 = 0, E3 = 0, zeta = 0, alpha = 0, beta = 0, gamma = 0;
    double T[6] = {0, 0, 0, 0, 0, 0};     // T2 T3 T4 T6 T7 T8
    double M[3] = {0, 0, 0};              // M0 M2 M4
    double P[3] = {0, 0, 0};              // P2 P4 P6
    bool t2Prime = false;                 // T[0] is a T2' value: no correction of the Slater parameters
};

// The calculation programs' T2 correction for a parameter named T2 and 2 < n < 12 electrons (n the electron
// count of the calculation, also when the tables of the complement shell are used): F^2 += c2 s T2,
// F^4 += c4 s T2, F^6 -= c6 s T2 with s = (n-2)/70/sqrt(2).
struct T2Correction {
    double dF2 = 0, dF4 = 0, dF6 = 0;
    T2Correction(int n, double T2) {
        if (n <= 2 || n >= 12) return;
        const double s = (n - 2) / 70.0 / std::sqrt(2.0) * T2;
        dF2 = 75.0 * 11 / 14 * s; dF4 = 4.0 * 99 / 7 * s; dF6 = -5577.0 * 7 / 25 / 14 * s;
    }
};

struct Level {
    double energy;
    double J;
    std::vector<std::pair<int, double>> vec;   // (multiplet index, coefficient)
};

struct Multiplet { int term; double J; };

// Eigenvalues ascending and eigenvectors (vectors[k]) of the symmetric n x n row-major h, by core's eigenSym.
inline std::vector<double> symmetricEigen(const std::vector<double>& h, int n, std::vector<std::vector<double>>& vectors) {
    DMatrix m(n, n);
    DArray d(n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) m(i + 1, j + 1) = h[static_cast<std::size_t>(i) * n + j];
    eigenSym(m, d, static_cast<Int16>(n), "");
    std::vector<double> val(static_cast<std::size_t>(n));
    vectors.assign(static_cast<std::size_t>(n), std::vector<double>(static_cast<std::size_t>(n)));
    for (int k = 0; k < n; ++k) {
        val[static_cast<std::size_t>(k)] = d(k + 1);
        for (int i = 0; i < n; ++i) vectors[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = m(i + 1, k + 1);
    }
    return val;
}

inline std::vector<Multiplet> multiplets(const std::vector<Term>& t) {
    std::vector<Multiplet> m;
    for (std::size_t i = 0; i < t.size(); ++i)
        for (double J = std::fabs(t[i].L - t[i].S); J <= t[i].L + t[i].S + 1e-9; J += 1.0) m.push_back({static_cast<int>(i), J});
    return m;
}

inline int casimirCode(const std::string& digits) {
    if (digits.size() == 3) {
        const int w1 = digits[0] - '0', w2 = digits[1] - '0', w3 = digits[2] - '0';
        return (w1 * (w1 + 5) + w2 * (w2 + 3) + w3 * (w3 + 1)) / 2;
    }
    const int u1 = digits[0] - '0', u2 = digits[1] - '0';
    return u1 * u1 + u1 * u2 + u2 * u2 + 5 * u1 + 4 * u2;
}

struct FreeIonTables {
    int N;
    std::vector<Term> terms;
    DMatrix f[3], v11, t[6], ss[3], soo[6], u[3];
    explicit FreeIonTables(int n) : N(n), terms(readTerms(n)) {
        for (int k = 0; k < 3; ++k) {
            f[k] = readTable(N, "rmf" + std::to_string(2 * k + 2) + ".val", terms);
            u[k] = readTable(N, "rmu" + std::to_string(2 * k + 2) + ".val", terms);
        }
        v11 = readTable(N, "rmv11.val", terms);
        const long n0 = static_cast<long>(terms.size());
        for (int i = 0; i < 6; ++i) t[i] = (N >= 3 && N <= 11) ? readTable(N, "rmtic.val", terms, 6, i) : DMatrix(n0, n0);
        for (int i = 0; i < 3; ++i) ss[i] = (N >= 2 && N <= 12) ? readTable(N, "mess.val", terms, 3, i) : DMatrix(n0, n0);
        for (int i = 0; i < 6; ++i) soo[i] = (N >= 2 && N <= 12) ? readTable(N, "mesooci.val", terms, 6, i) : DMatrix(n0, n0);
    }
};

// The operator that a parameter named T2 multiplies in a calculation of nActual electrons from the tables tb
// (conjsign -1 when they are the complement shell's): conjsign t2-column + the T2 correction's dF^k times f_k.
inline DMatrix operatorOfT2(const FreeIonTables& tb, int nActual, double conjsign) {
    const T2Correction dF(nActual, 1.0);
    DMatrix m(tb.t[0].rows(), tb.t[0].cols());
    for (long i = 1; i <= m.rows(); ++i)
        for (long j = 1; j <= m.cols(); ++j) {
            const long a = std::min(i, j), b = std::max(i, j);   // f_k: first index <= second in the tables
            m(i, j) = conjsign * tb.t[0](i, j) + dF.dF2 * tb.f[0](a, b) + dF.dF4 * tb.f[1](a, b) + dF.dF6 * tb.f[2](a, b);
        }
    return m;
}

// Levels sorted by energy (absolute, no shift). nActual: electron count of the calculation (for the T2
// correction), 0 = that of the tables; conjsign -1 when the tables are the complement shell's: it negates
// zeta and the three-body parts, not the T2 value of the correction.
inline std::vector<Level> freeIonLevels(const FreeIonTables& tb, const FreeIonParams& p, int nActual = 0,
                                        double conjsign = 1.0) {
    const auto ms = multiplets(tb.terms);
    // Racah E^k to Slater F^k (Racah 1949; the conversion of the calculation programs), then the T2 correction
    const T2Correction dF(nActual ? nActual : tb.N, p.t2Prime ? 0.0 : p.T[0]);
    const double F2 = (p.E1 + 143 * p.E2 + 11 * p.E3) * 225.0 / 42.0 + dF.dF2;
    const double F4 = (p.E1 - 130 * p.E2 + 4 * p.E3) * 1089.0 / 77.0 + dF.dF4;
    const double F6 = (p.E1 + 35 * p.E2 - 7 * p.E3) * 184041.0 / 25.0 / 462.0 + dF.dF6;
    std::vector<Level> levels;
    std::vector<double> Js;
    for (const auto& m : ms) if (std::find(Js.begin(), Js.end(), m.J) == Js.end()) Js.push_back(m.J);
    for (double J : Js) {
        std::vector<int> idx;
        for (std::size_t a = 0; a < ms.size(); ++a) if (ms[a].J == J) idx.push_back(static_cast<int>(a));
        const int n = static_cast<int>(idx.size());
        std::vector<double> H(static_cast<std::size_t>(n) * n, 0.0);
        for (int x = 0; x < n; ++x)
            for (int y = 0; y < n; ++y) {
                const int a = ms[static_cast<std::size_t>(idx[static_cast<std::size_t>(x)])].term + 1;
                const int b = ms[static_cast<std::size_t>(idx[static_cast<std::size_t>(y)])].term + 1;
                const Term& A = tb.terms[static_cast<std::size_t>(a - 1)];
                const Term& B = tb.terms[static_cast<std::size_t>(b - 1)];
                double h = F2 * tb.f[0](std::min(a, b), std::max(a, b)) + F4 * tb.f[1](std::min(a, b), std::max(a, b)) +
                           F6 * tb.f[2](std::min(a, b), std::max(a, b));
                for (int i = 0; i < 6; ++i) h += conjsign * p.T[i] * tb.t[i](a, b);
                if (a == b)
                    h += p.alpha * A.L * (A.L + 1) + p.beta * casimirCode(A.u) / 12.0 + p.gamma * casimirCode(A.w) / 5.0;
                const Single Sa = static_cast<Single>(A.S), La = static_cast<Single>(A.L), Sb = static_cast<Single>(B.S),
                             Lb = static_cast<Single>(B.L), JJ = static_cast<Single>(J);
                const double g1 = phase(Sb + La + JJ) * sixj(Sb, Lb, JJ, La, Sa, 1.0f);
                const double g2 = phase(Sb + La + JJ) * sixj(Sb, Lb, JJ, La, Sa, 2.0f);
                h += conjsign * p.zeta * std::sqrt(84.0) * g1 * tb.v11(a, b);
                for (int i = 0; i < 3; ++i) h += g2 * p.M[i] * tb.ss[i](a, b);
                for (int i = 0; i < 3; ++i) h += g1 * (p.M[i] * tb.soo[i](a, b) + p.P[i] * tb.soo[3 + i](a, b));
                H[static_cast<std::size_t>(x) * n + y] = h;
            }
        for (int x = 0; x < n; ++x)   // symmetrise (the readers' mirror rule makes H symmetric)
            for (int y = x + 1; y < n; ++y) {
                const double s = 0.5 * (H[static_cast<std::size_t>(x) * n + y] + H[static_cast<std::size_t>(y) * n + x]);
                H[static_cast<std::size_t>(x) * n + y] = H[static_cast<std::size_t>(y) * n + x] = s;
            }
        std::vector<std::vector<double>> ev;
        const auto val = symmetricEigen(H, n, ev);
        for (int k = 0; k < n; ++k) {
            Level L{val[static_cast<std::size_t>(k)], J, {}};
            for (int x = 0; x < n; ++x) L.vec.push_back({idx[static_cast<std::size_t>(x)], ev[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)]});
            levels.push_back(L);
        }
    }
    std::sort(levels.begin(), levels.end(), [](const Level& a, const Level& b) { return a.energy < b.energy; });
    return levels;
}

// <a||U(k)||b> between two levels (Edmonds 1957, eq. 7.1.8 on the orbital part), U(k) table index k/2-1.
inline double levelUk(const FreeIonTables& tb, const Level& a, const Level& b, int k) {
    const auto ms = multiplets(tb.terms);
    double s = 0.0;
    for (const auto& [ia, ca] : a.vec)
        for (const auto& [ib, cb] : b.vec) {
            const Term& A = tb.terms[static_cast<std::size_t>(ms[static_cast<std::size_t>(ia)].term)];
            const Term& B = tb.terms[static_cast<std::size_t>(ms[static_cast<std::size_t>(ib)].term)];
            if (A.S != B.S) continue;
            const Single S = static_cast<Single>(A.S), Ja = static_cast<Single>(a.J), Jb = static_cast<Single>(b.J);
            const double x = phase(S + static_cast<Single>(B.L) + Ja + static_cast<Single>(k)) *
                             std::sqrt((2 * a.J + 1) * (2 * b.J + 1)) *
                             sixj(Ja, static_cast<Single>(k), Jb, static_cast<Single>(B.L), S, static_cast<Single>(A.L)) *
                             tb.u[k / 2 - 1](ms[static_cast<std::size_t>(ia)].term + 1, ms[static_cast<std::size_t>(ib)].term + 1);
            s += ca * cb * x;
        }
    return s;
}

}  // namespace rmetest
