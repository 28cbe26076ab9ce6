// onetwobodybuilder.cpp - U(k), V(1k), f(k) and U(K)LCCF from fractional parentage: the formulas of the
// one- and two-body builder (Racah 1943 eq. 38 style sums over parents; f(k) from U(k).U(k), Racah 1942;
// LCCF recoupling after Judd 1977 / Reid 1987).
#include "rmetools/onetwobodybuilder.h"

#include <cmath>
#include <fstream>

#include "core/angular.h"
#include "rmetools/rmetablefiles.h"

namespace rme {

namespace {
// Computes the matrices of U(k), V(1k), f(k) and U(K)LCCF between LS terms. computeUk and
// computeV1k sum over the parent terms with the parentage coefficients c(i, q); computeFk and
// computeULCCF need finished U matrices instead, and buildUkRMEtable runs the steps in that order
// for a given mode. Matrices count from 1 and term vectors from 0, hence the i - 1 throughout.
// Elements skipped by a selection rule keep the 0 they have after redim.
inline double s2p1(Single x) { return std::sqrt(2.0 * static_cast<double>(x) + 1.0); }
}

void computeUk(Int16 k, Int16 N, Single l, const std::vector<BuilderTerm>& d, const std::vector<BuilderTerm>& p,
               const DMatrix& c, DMatrix& U) {
    const long n = static_cast<long>(d.size()), np = static_cast<long>(p.size());
    U.redim(n, n);
    if (k < 0) return;   // no tensor of negative rank: U stays 0
    const Single kk = static_cast<Single>(k);
    for (long i = 1; i <= n; ++i)
        for (long j = i; j <= n; ++j) {
            // U(k) acts on the orbit only, so it cannot connect terms of different spin.
            if (d[i - 1].S != d[j - 1].S) continue;
            double sum = 0.0;
            for (long q = 1; q <= np; ++q) {
                const double f = phase(d[i - 1].L + p[q - 1].L + kk + l) * c(i, q) * c(j, q);
                if (f == 0.0) continue;
                sum += f * sixj(l, l, kk, d[j - 1].L, d[i - 1].L, p[q - 1].L);
            }
            // The parent sum describes one electron; the N electrons are equivalent, so it is
            // multiplied by N.
            U(i, j) = static_cast<double>(N) * s2p1(d[i - 1].L) * s2p1(d[j - 1].L) * sum;
            // computeFk and computeULCCF read both halves, so the mirror must be filled. On the
            // diagonal the phase is +1 and the value stays; for L = 2 and 3 the sign flips.
            U(j, i) = phase(d[j - 1].L - d[i - 1].L) * U(i, j);
        }
}

void computeV1k(Int16 k, Int16 N, Single l, const std::vector<BuilderTerm>& d, const std::vector<BuilderTerm>& p,
                const DMatrix& c, DMatrix& V) {
    const long n = static_cast<long>(d.size()), np = static_cast<long>(p.size());
    V.redim(n, n);
    const Single kk = static_cast<Single>(k), s = 0.5f;
    for (long i = 1; i <= n; ++i)
        for (long j = i; j <= n; ++j) {
            double sum = 0.0;
            for (long q = 1; q <= np; ++q) {
                const double cc = c(i, q) * c(j, q);
                if (cc == 0.0) continue;
                // This 6j takes the place of an equal-S test: it vanishes when the two spins
                // differ by more than 1. Testing it first saves the orbital 6j.
                const double spin = sixj(s, s, 1.0f, d[j - 1].S, d[i - 1].S, p[q - 1].S);
                if (spin == 0.0) continue;
                sum += cc * spin * sixj(l, l, kk, d[j - 1].L, d[i - 1].L, p[q - 1].L) *
                       phase(d[i - 1].L + p[q - 1].L + kk + l) * phase(d[i - 1].S + p[q - 1].S + 1.0f + 0.5f);
            }
            // sqrt(1.5) is sqrt(s(s+1)(2s+1)) for s = 1/2. Only i <= j is filled here, unlike in
            // computeUk.
            V(i, j) = std::sqrt(1.5) * s2p1(d[j - 1].S) * s2p1(d[i - 1].S) * static_cast<double>(N) *
                      s2p1(d[j - 1].L) * s2p1(d[i - 1].L) * sum;
        }
}

void computeFk(Int16 k, Int16 N, Single l, const std::vector<BuilderTerm>& d, const DMatrix& U, DMatrix& F) {
    const long n = static_cast<long>(d.size());
    F.redim(n, n);
    // a is the reduced element of the spherical tensor C(k) in the shell. The 3j with zero
    // projections vanishes for odd k and for k > 2l, and then F is 0 throughout. For l = 3, k = 2:
    // a * a = 49 * 4/105 = 1.867 and A = 0.933.
    const double a = (2.0 * l + 1.0) * phase(l) * threej(l, static_cast<Single>(k), l, 0.0f, 0.0f, 0.0f);
    const double A = a * a / 2.0;
    for (long i = 1; i <= n; ++i)
        for (long j = i; j <= n; ++j) {
            if (d[i - 1].S != d[j - 1].S || d[i - 1].L != d[j - 1].L) continue;
            double sum = 0.0;
            for (long t = 1; t <= n; ++t) sum += phase(d[i - 1].L + d[t - 1].L) * U(i, t) * U(t, j);
            // U(k).U(k) also counts each electron with itself; this takes that part out. For f1
            // the sum is 1, and 1/7 - 1/7 = 0, as it must be for a single electron.
            const double dd = (i == j) ? static_cast<double>(N) / (2.0 * l + 1.0) : 0.0;
            F(i, j) = A * (sum / (2.0 * d[i - 1].L + 1.0) - dd);
        }
}

double gKKLL(Int16 K, Int16 kp, Single L, Single Lp) {
    const Single KK = static_cast<Single>(K), kk = static_cast<Single>(kp);
    // sqrt(84) is sqrt(l(l+1)(2l+1)) for l = 3. The factor in Lp makes the result 0 for Lp = 0 and
    // unsymmetric in L and Lp, which is why computeULCCF runs over all j and not just j >= i.
    return std::sqrt(84.0) * phase(L + Lp + KK) *
           std::sqrt(static_cast<double>(Lp) * (Lp + 1.0) * (2.0 * Lp + 1.0)) * (2.0 * kk + 1.0) *
           sixj(1.0f, kk, KK, L, Lp, Lp) * sixj(1.0f, kk, KK, 3.0f, 3.0f, 3.0f);
}

void computeULCCF(Int16 K, const std::vector<BuilderTerm>& d, const DMatrix& Uplus, const DMatrix& Uminus,
                  DMatrix& R) {
    const long n = static_cast<long>(d.size());
    R.redim(n, n);
    for (long i = 1; i <= n; ++i)
        for (long j = 1; j <= n; ++j) {
            if (d[i - 1].S != d[j - 1].S) continue;
            R(i, j) = gKKLL(K, static_cast<Int16>(K + 1), d[i - 1].L, d[j - 1].L) * Uplus(i, j) +
                      gKKLL(K, static_cast<Int16>(K - 1), d[i - 1].L, d[j - 1].L) * Uminus(i, j);
        }
}

DMatrix buildUkRMEtable(Int16 mode, Int16 rank, Int16 N, Single l, const std::vector<BuilderTerm>& d,
                        const std::vector<BuilderTerm>& p, const DMatrix& c) {
    DMatrix U, out;
    switch (mode) {
    case kModeUk: computeUk(rank, N, l, d, p, c, out); return out;
    case kModeV1k: computeV1k(rank, N, l, d, p, c, out); return out;
    case kModeFk: computeUk(rank, N, l, d, p, c, U); computeFk(rank, N, l, d, U, out); return out;
    case kModeLCCF: {
        DMatrix Uminus, Uplus;
        // For K = 0 the rank here is -1, and computeUk answers with a zero matrix of full size.
        computeUk(static_cast<Int16>(rank - 1), N, l, d, p, c, Uminus);
        computeUk(static_cast<Int16>(rank + 1), N, l, d, p, c, Uplus);
        computeULCCF(rank, d, Uplus, Uminus, out);
        return out;
    }
    default: return out;
    }
}

std::string builderTableName(Int16 mode, Int16 rank) {
    // A mode other than 1, 2 or 3 is named ULCCF. Example: V(1k) with rank 2 gives "RMV12.VAL".
    const char* kind = mode == kModeUk ? "U" : mode == kModeV1k ? "V1" : mode == kModeFk ? "F" : "ULCCF";
    const std::string r = std::to_string(rank);
    return std::string("RM") + kind + r + ".VAL";
}

std::string writeBuilderTable(const std::string& path, const std::string& letter, Int16 N, Int16 mode, Int16 rank,
                       const DMatrix& table) {
    const char* kind = mode == kModeUk ? "U" : mode == kModeV1k ? "V1" : mode == kModeFk ? "F" : "ULCCF";
    const std::string r = std::to_string(rank);
    return writeSingleValueTable(path, letter + std::to_string(N) + " MATRIX " + kind + r, table,
                                 1e-13);
}

}  // namespace rme
