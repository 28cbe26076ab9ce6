// w90ruv_test.cpp - crystal-field parameters from Wannier90 and WIEN2k orbital Hamiltonians,
// on files the tests write: known single elements, cubic and axial closed forms, a round trip
// of random complex parameters, the Slater lines, and the files that hold no usable block.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <sstream>

#include "converters/w90ruv.h"
#include "core/logbook.h"
#include "core/tensorops.h"
#include "platform/prompt.h"

using namespace converters;
using cd = std::complex<double>;
using CMat = std::vector<std::vector<cd>>;   // 0-based n x n

namespace {

const double kCm = 8065.73;   // cm^-1 per eV

// Real-orbital file order -> |l m>: U(i, m + l) = <orbital i | l m>, from the orbitals'
// angular forms (cos and sin of m phi), independently of the reader's tables.
CMat orbitalMatrix(int l, bool headed) {
    const int n = 2 * l + 1;
    const double s = 1 / std::sqrt(2.0);
    CMat U(n, std::vector<cd>(n));
    // c(m): the cosine-type orbital of |m| (x^2-y^2, xz, ...), s(m): the sine-type one.
    auto cosType = [&](int i, int m) {
        U[i][l - m] = s;
        U[i][l + m] = (m % 2 ? -s : s);
    };
    auto sinType = [&](int i, int m) {
        U[i][l - m] = cd(0, s);
        U[i][l + m] = cd(0, m % 2 ? s : -s);
    };
    auto zero = [&](int i) { U[i][l] = 1; };
    if (l == 2 && headed) { sinType(0, 2); cosType(1, 1); sinType(2, 1); cosType(3, 2); zero(4); }
    if (l == 2 && !headed) { sinType(0, 2); sinType(1, 1); cosType(2, 1); cosType(3, 2); zero(4); }
    if (l == 3 && headed) { cosType(0, 1); sinType(1, 1); zero(2); cosType(3, 3); sinType(4, 3); cosType(5, 2); sinType(6, 2); }
    if (l == 3 && !headed) { sinType(0, 3); cosType(1, 2); sinType(2, 1); cosType(3, 1); sinType(4, 2); cosType(5, 3); zero(6); }
    return U;
}

// A Hamiltonian over the file's orbitals written as a headed "_hr.dat" file (lattice vector 0
// plus a neighbour record that must be skipped).
std::string headedFile(const std::vector<CMat>& atoms, const std::string& eol = "\n") {
    const int n = static_cast<int>(atoms[0].size()), nall = n * static_cast<int>(atoms.size());
    std::ostringstream o;
    o.precision(17);
    o << " written on 15Dec2026 at 10:00:00" << eol << "         " << nall << eol << "          2" << eol
      << "    1    1" << eol;
    for (int i = 1; i <= nall; ++i)
        for (int j = 1; j <= nall; ++j) {
            o << "    1    0    0" << "  " << i << "  " << j << "   7.5   0.0" << eol;
            int a = (i - 1) / n, b = (j - 1) / n;
            double v = a == b ? atoms[a][(i - 1) % n][(j - 1) % n].real() : 0.0;
            o << "    0    0    0" << "  " << i << "  " << j << "   " << v << "   0.0" << eol;
        }
    return o.str();
}

// The block layout: a neighbour block first, then the marker line and the whole matrix.
std::string blockFile(const CMat& H, const std::string& eol = "\n") {
    const int n = static_cast<int>(H.size());
    std::ostringstream o;
    o.precision(17);
    o << "    1    0    0" << eol;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) o << " 9.0 0.0";
        o << eol;
    }
    o << "0    0    0" << eol;
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) o << "  " << H[i][j].real() << " 0.0";
        o << eol;
    }
    return o.str();
}

CMat zeros(int n) { return CMat(n, std::vector<cd>(n)); }

// <l m|C(k)0|l m> = integral of |Y_lm|^2 P_k(cos theta) over the sphere, by quadrature of the
// associated Legendre functions (an independent route to the axial matrix elements).
double axialElement(int l, int m, int k) {
    const int steps = 4000;
    double norm = 0, sum = 0;
    for (int s = 0; s <= steps; ++s) {
        double x = -1 + 2.0 * s / steps;
        double w = (s == 0 || s == steps) ? 1 : (s % 2 ? 4 : 2);
        double p = std::assoc_legendre(l, std::abs(m), x);
        norm += w * p * p;
        sum += w * p * p * std::legendre(k, x);
    }
    return sum / norm;
}

// Solves the small dense system A x = b (Gauss, partial pivoting).
std::vector<double> solve(std::vector<std::vector<double>> A, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(A[r][c]) > std::fabs(A[p][c])) p = r;
        std::swap(A[c], A[p]);
        std::swap(b[c], b[p]);
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            double f = A[r][c] / A[c][c];
            for (std::size_t k = c; k < n; ++k) A[r][k] -= f * A[c][k];
            b[r] -= f * b[c];
        }
    }
    for (std::size_t r = 0; r < n; ++r) b[r] /= A[r][r];
    return b;
}

double param(const W90Result& r, int k, int q, int part = 1) {
    for (int p = 1; p <= r.nRUV; ++p)
        if (r.cfpkqlist(p, 1) == k && r.cfpkqlist(p, 2) == q) return r.ruvBkq(p, part);
    ADD_FAILURE() << "no parameter " << k << " " << q;
    return NAN;
}

class W90 : public ::testing::Test {
protected:
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;
    W90Result run(const std::string& text, int atoms, int l, int kind, int iatom = 1) {
        Int16 ia = static_cast<Int16>(iatom);
        return w90ruv(text, static_cast<Int16>(atoms), static_cast<Int16>(l), static_cast<Int16>(kind), ia);
    }
    // Every parameter but the listed ones is 0 (real and imaginary).
    void expectOnly(const W90Result& r, const std::vector<std::tuple<int, int, double>>& want, double tol) {
        ASSERT_EQ(r.status, W90Result::Status::Done) << r.message;
        for (int p = 1; p <= r.nRUV; ++p) {
            double expect = 0;
            for (auto [k, q, v] : want)
                if (r.cfpkqlist(p, 1) == k && r.cfpkqlist(p, 2) == q) expect = v;
            EXPECT_NEAR(r.ruvBkq(p, 1), expect, tol) << r.cfpkqlist(p, 1) << " " << r.cfpkqlist(p, 2);
            EXPECT_NEAR(r.ruvBkq(p, 2), 0, tol) << r.cfpkqlist(p, 1) << " " << r.cfpkqlist(p, 2);
        }
    }
};

}  // namespace

TEST_F(W90, SingleOrbitalEnergiesGiveTheKnownParametersInBothLayouts) {
    CMat h5 = zeros(5), h2 = zeros(5);
    h5[4][4] = 1;
    h2[1][1] = 1;
    // The m = 0 orbital is the fifth in both orders.
    for (int kind : {kW90Headed, kW90Block}) {
        auto r = run(kind == kW90Headed ? headedFile({h5}) : blockFile(h5), 1, 2, kind);
        EXPECT_EQ(r.nRUV, 14);
        expectOnly(r, {{2, 0, 8065.73}, {4, 0, 14518.314}}, 1e-3);
    }
    // The second orbital is xz in the headed order and yz in the block order: q = +-2 flip.
    expectOnly(run(headedFile({h2}), 1, 2, kW90Headed),
               {{2, 0, 4032.865}, {2, -2, 4939.2307}, {2, 2, 4939.2307}, {4, 0, -9678.876}, {4, -2, 7651.8233}, {4, 2, 7651.8233}},
               1e-3);
    expectOnly(run(blockFile(h2), 1, 2, kW90Block),
               {{2, 0, 4032.865}, {2, -2, -4939.2307}, {2, 2, -4939.2307}, {4, 0, -9678.876}, {4, -2, -7651.8233}, {4, 2, -7651.8233}},
               1e-3);
}

TEST_F(W90, CubicDFieldGivesB40Of21DqAndB44FromIt) {
    const double Dq = 0.1;   // eV
    CMat h = zeros(5);
    for (int i = 0; i < 3; ++i) h[i][i] = -4 * Dq;
    for (int i = 3; i < 5; ++i) h[i][i] = 6 * Dq;
    for (int kind : {kW90Headed, kW90Block}) {
        auto r = run(kind == kW90Headed ? headedFile({h}) : blockFile(h), 1, 2, kind);
        double b40 = 21 * Dq * kCm;
        expectOnly(r, {{4, 0, b40}, {4, 4, std::sqrt(5.0 / 14) * b40}, {4, -4, std::sqrt(5.0 / 14) * b40}}, 1e-6);
    }
}

TEST_F(W90, AxialFFieldGivesTheSolvedBk0InBothLayouts) {
    const double e[4] = {0.31, -0.12, 0.05, -0.2};   // eV by |m|
    // E(|m|) = E0 + sum_k Bk0 <3m|C(k)0|3m>: four equations in E0, B20, B40, B60.
    std::vector<std::vector<double>> A(4, std::vector<double>(4));
    std::vector<double> b(4);
    for (int m = 0; m < 4; ++m) {
        A[m] = {1, axialElement(3, m, 2), axialElement(3, m, 4), axialElement(3, m, 6)};
        b[m] = e[m];
    }
    auto x = solve(A, b);
    for (bool headed : {true, false}) {
        CMat U = orbitalMatrix(3, headed), h = zeros(7);
        for (int i = 0; i < 7; ++i)
            for (int m = 0; m < 7; ++m)
                if (std::abs(U[i][m]) > 0) h[i][i] = e[std::abs(m - 3)];
        auto r = run(headed ? headedFile({h}) : blockFile(h), 1, 3, headed ? kW90Headed : kW90Block);
        expectOnly(r, {{2, 0, x[1] * kCm}, {4, 0, x[2] * kCm}, {6, 0, x[3] * kCm}}, 1e-3);
    }
}

TEST_F(W90, RandomComplexParametersComeBackThroughTheRealOrbitalBasis) {
    std::mt19937 rng(19);
    std::uniform_real_distribution<double> u(-0.3, 0.3);
    for (int l : {2, 3}) {
        const int n = 2 * l + 1;
        // H = sum B_kq C(k)q with B_k,-q = (-1)^q conj(B_kq), in |l m>.
        std::map<std::pair<int, int>, cd> B;
        CMat H = zeros(n);
        for (int k = 2; k <= 2 * l; k += 2)
            for (int q = 0; q <= k; ++q) {
                cd v = q == 0 ? cd(u(rng), 0) : cd(u(rng), u(rng));
                B[{k, q}] = v;
                B[{k, -q}] = (q % 2 ? -1.0 : 1.0) * std::conj(v);
            }
        for (auto& [kq, v] : B) {
            DMatrix re, im;
            double norm;
            buildCkqMatrix(static_cast<Int16>(l), static_cast<Int16>(kq.first), static_cast<Int16>(kq.second), re, im, norm);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j) H[i][j] += v * re(i + 1, j + 1);
        }
        for (bool headed : {true, false}) {
            // The file's matrix: U H U^dagger, which must come out real.
            CMat U = orbitalMatrix(l, headed), R = zeros(n);
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    for (int a = 0; a < n; ++a)
                        for (int c = 0; c < n; ++c) R[i][j] += U[i][a] * H[a][c] * std::conj(U[j][c]);
            for (auto& row : R)
                for (auto& z : row) EXPECT_NEAR(z.imag(), 0, 1e-13);
            CMat other = zeros(n);
            other[0][0] = 0.7;
            auto r = headed ? run(headedFile({other, R}), 2, l, kW90Headed, 2) : run(blockFile(R), 1, l, kW90Block);
            ASSERT_EQ(r.status, W90Result::Status::Done) << r.message;
            for (auto& [kq, v] : B) {
                EXPECT_NEAR(param(r, kq.first, kq.second, 1), v.real() * kCm, 1e-9);
                EXPECT_NEAR(param(r, kq.first, kq.second, 2), v.imag() * kCm, 1e-9);
            }
        }
    }
}

namespace {
// A WIEN2k scfeece fixture: Slater lines of two atom types, then the potential blocks.
std::string eeceFile(int type, const DMatrix& re, const DMatrix& im, const std::string& eol = "\n") {
    const long n = re.ubound(1);
    std::ostringstream o;
    o.precision(17);
    o << "   1  2  0.5   SLater integraL F^2L" << eol << "   1  4  0.25  SLater integraL F^2L" << eol
      << "   1  6  0.125 SLater integraL F^2L" << eol << "   2  2  0.9   SLater integraL F^2L" << eol
      << "   1  0  1.5   SLater integraL F^2L" << eol;
    for (int t : {type == 1 ? 2 : 1, type}) {
        o << " ATOM      " << t << " spin up   Potential real part" << eol;
        for (long i = 1; i <= n; ++i) {
            o << " a b c d e";
            for (long j = 1; j <= n; ++j) o << " " << (t == type ? re(i, j) : 3.0);
            o << eol;
        }
        o << eol << " ATOM      " << t << " spin up   Potential imaginary part" << eol;
        for (long i = 1; i <= n; ++i) {
            o << " a b c d e";
            for (long j = 1; j <= n; ++j) o << " " << (t == type ? im(i, j) : 3.0);
            o << eol;
        }
    }
    return o.str();
}
}  // namespace

TEST_F(W90, Wien2kBlockOfTheChosenAtomTypeAndItsSlaterIntegrals) {
    for (int l : {2, 3}) {
        DMatrix c20re, c20im, c44re, c44im;
        double norm;
        buildCkqMatrix(static_cast<Int16>(l), 2, 0, c20re, c20im, norm);
        buildCkqMatrix(static_cast<Int16>(l), 4, 1, c44re, c44im, norm);
        // Real part C(2)0 / 13.605693 Ry; imaginary part i(C41 + C4-1)-type: Hermitian, built from
        // B41 = 0.01 i Ry -> Im B41 = Im B4-1 = 0.01 Ry.
        DMatrix re(l * 2 + 1, l * 2 + 1), im(l * 2 + 1, l * 2 + 1);
        DMatrix m1re, m1im;
        buildCkqMatrix(static_cast<Int16>(l), 4, -1, m1re, m1im, norm);
        for (int i = 1; i <= 2 * l + 1; ++i)
            for (int j = 1; j <= 2 * l + 1; ++j) {
                re(i, j) = c20re(i, j) / kEvPerRy;
                im(i, j) = 0.01 * (c44re(i, j) + m1re(i, j));
            }
        for (int type : {1, 3}) {
            log.book.clear();
            // The atom type selects the block; the chosen ion (2) plays no part.
            auto r = run(eeceFile(type, re, im), type, l, kWien2kEece, 2);
            const double imB = 0.01 * kEvPerRy * kCm;
            ASSERT_EQ(r.status, W90Result::Status::Done);
            for (int p = 1; p <= r.nRUV; ++p) {
                int k = r.cfpkqlist(p, 1), q = r.cfpkqlist(p, 2);
                EXPECT_NEAR(r.ruvBkq(p, 1), k == 2 && q == 0 ? 8065.73 : 0, 1e-3);
                EXPECT_NEAR(r.ruvBkq(p, 2), k == 4 && std::abs(q) == 1 ? imB : 0, 1e-3);
            }
            // Slater lines of type 1 only, F^6 only for f; F^0 goes to c = 0.
            const double cm = kEvPerRy * kCm;
            if (type == 1) {
                ASSERT_TRUE(r.slater[0] && r.slater[1] && r.slater[2]);
                EXPECT_NEAR(*r.slater[0], 1.5 * cm, 1e-6);
                EXPECT_NEAR(*r.slater[1], 0.5 * cm, 1e-6);
                EXPECT_NEAR(*r.slater[2], 0.25 * cm, 1e-6);
                EXPECT_EQ(r.slater[3].has_value(), l == 3);
                const std::string& t = log.book.text();
                std::size_t at = t.find("Slater integral F^2  = ");
                ASSERT_NE(at, std::string::npos) << t;
                EXPECT_EQ(t.substr(t.find("cm^-1", at), 21), "cm^-1 for atom type#1");
            } else {
                for (auto& s : r.slater) EXPECT_FALSE(s.has_value());
            }
        }
    }
}

TEST_F(W90, FilesWithoutAUsableBlockAreRefusedWithAReason) {
    CMat h = zeros(5);
    h[4][4] = 1;
    DMatrix re(5, 5), im(5, 5);
    struct Case {
        const char* what;
        std::string text;
        int atoms, l, kind;
        const char* reason;
    } cases[] = {
        {"count differs from atoms x (2l+1)", headedFile({h}), 2, 2, kW90Headed, "Wannier functions"},
        {"no lattice vector 0 records", " hdr\n 5\n 1\n 1\n 1 0 0 1 1 0.5 0.0\n", 1, 2, kW90Headed, "(0, 0, 0)"},
        {"no marker line", "    1    0    0\n 1.0 0.0\n", 1, 2, kW90Block, "0    0    0"},
        {"p shell from Wannier90", headedFile({zeros(3)}), 1, 1, kW90Headed, "d and f shells"},
        {"g shell", blockFile(zeros(9)), 1, 4, kW90Block, "l = 1, 2 or 3"},
        {"no block of the atom type", eeceFile(1, re, im), 3, 2, kWien2kEece, "atom type 3"},
    };
    for (const auto& c : cases) {
        auto r = run(c.text, c.atoms, c.l, c.kind);
        EXPECT_EQ(r.status, W90Result::Status::NoBlock) << c.what;
        EXPECT_NE(r.message.find(c.reason), std::string::npos) << c.what << ": " << r.message;
        EXPECT_TRUE(prompts.script.shown().empty()) << c.what;
    }
}

// A matrix element that is no number refuses the file at once: no question, no element of it
// taken. A decimal comma is no separator ("1,5" is one word, not the two elements 1 and 5, which
// would move every later element one place); a comma beside a blank still separates.
TEST_F(W90, AnElementThatIsNoNumberRefusesTheFileWithoutAQuestion) {
    CMat h = zeros(5);
    h[4][4] = 1;
    const std::string good = blockFile(h);
    auto withLast = [&](const std::string& to) {
        std::string text = good;
        text.replace(text.rfind("0.0"), 3, to);   // the last number of the matrix, line 12
        return text;
    };
    for (const char* word : {"x.y", "1,5", "12abc", "0x10", "1e", "1D300"}) {
        prompts.script.clear();
        Int16 ia = 1;
        const auto r = w90ruv(withLast(word), 1, 2, kW90Block, ia, "/runs/ce_hr.dat");
        EXPECT_EQ(r.status, W90Result::Status::Refused) << word;
        EXPECT_NE(r.message.find(std::string("ce_hr.dat, line 12, the imaginary part of element (5, 5): \"") + word + "\""),
                  std::string::npos)
            << r.message;
        EXPECT_EQ(r.nRUV, 0) << word;
        EXPECT_TRUE(prompts.script.shown().empty()) << word;
    }
    const auto plain = run(good, 1, 2, kW90Block);
    ASSERT_EQ(plain.status, W90Result::Status::Done);
    for (const char* separated : {"  1, 0.0", "  1 ,0.0", "  1 , 0.0"}) {
        std::string text = good;
        const std::size_t p = text.rfind("  1 0.0");
        ASSERT_NE(p, std::string::npos);
        text.replace(p, 7, separated);
        const auto r = run(text, 1, 2, kW90Block);
        ASSERT_EQ(r.status, W90Result::Status::Done) << separated << ": " << r.message;
        for (int q = 1; q <= plain.nRUV; ++q) EXPECT_EQ(r.ruvBkq(q, 1), plain.ruvBkq(q, 1)) << separated;
    }
}

// Other faults (an orbital index below 1) ask once: Yes skips the record, No or Cancel abandons.
TEST_F(W90, AnIndexBelowOneAsksOnceAndNoAbandonsTheRun) {
    CMat h = zeros(5);
    h[4][4] = 1;
    std::string bad = headedFile({h});
    bad.replace(bad.rfind("  5  5   1"), 10, "  0  5   1");
    prompts.script.pushAnswer(platform::Answer::Yes);
    auto r = run(bad, 1, 2, kW90Headed);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_EQ(prompts.script.shown()[0].title, "Error in Wannier90 RUV extraction");
    EXPECT_NE(prompts.script.shown()[0].text.find("Still continue?"), std::string::npos);
    EXPECT_EQ(r.status, W90Result::Status::Done);
    for (auto answer : {platform::Answer::No, platform::Answer::Cancel}) {
        prompts.script.clear();
        prompts.script.pushAnswer(answer);
        r = run(bad, 1, 2, kW90Headed);
        EXPECT_EQ(r.status, W90Result::Status::Abandoned);
        EXPECT_EQ(prompts.script.shown().size(), 1u);
    }
}

TEST_F(W90, LineEndsOfAnyKindReadAlike) {
    CMat h = zeros(5);
    h[1][1] = 1;
    h[0][3] = h[3][0] = 0.2;
    auto ref = run(headedFile({h}), 1, 2, kW90Headed);
    for (const char* eol : {"\r", "\r\n"}) {
        auto r = run(headedFile({h}, eol), 1, 2, kW90Headed);
        ASSERT_EQ(r.status, W90Result::Status::Done);
        for (int p = 1; p <= ref.nRUV; ++p) EXPECT_DOUBLE_EQ(r.ruvBkq(p, 1), ref.ruvBkq(p, 1));
        auto b = run(blockFile(h, eol), 1, 2, kW90Block);
        EXPECT_EQ(b.status, W90Result::Status::Done);
    }
}

TEST_F(W90, ANonFiniteOrOversizedElementIsRefusedNamingItsLine) {
    CMat h = zeros(5);
    h[4][4] = 1;
    const std::string block = blockFile(h), headed = headedFile({h});
    auto withLast = [](std::string text, const std::string& from, const std::string& to) {
        text.replace(text.rfind(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        int kind;
        const char* line;
        const char* word;
    } cases[] = {
        // The last matrix row of the block layout stands on line 12.
        {"1e308 in the block layout", withLast(block, "  1 0.0", "  1e308 0.0"), kW90Block, "line 12, ", "\"1e308\""},
        {"1e400 in the block layout", withLast(block, "  1 0.0", "  1e400 0.0"), kW90Block, "line 12, ", "\"1e400\""},
        {"-inf in the block layout", withLast(block, "  1 0.0", "  -inf 0.0"), kW90Block, "line 12, ", "\"-inf\""},
        // The record (5, 5) of lattice vector 0 is the last line, line 54.
        {"nan in the headed layout", withLast(headed, "   1   0.0", "   nan   0.0"), kW90Headed, "line 54, ", "\"nan\""},
        {"1e39 in the headed layout", withLast(headed, "   1   0.0", "   1e39   0.0"), kW90Headed, "line 54, ", "\"1e39\""},
    };
    for (const auto& c : cases) {
        prompts.script.clear();
        auto r = run(c.text, 1, 2, c.kind);
        EXPECT_EQ(r.status, W90Result::Status::Refused) << c.what;
        EXPECT_TRUE(prompts.script.shown().empty()) << c.what;
        EXPECT_NE(r.message.find(c.line), std::string::npos) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.word), std::string::npos) << c.what << ": " << r.message;
    }
    // An orbital index below 1 is a number, but no orbital: the question names the line.
    prompts.script.clear();
    prompts.script.pushAnswer(platform::Answer::No);
    auto below = run(withLast(headed, "  5  5   1", "  -1  5   1"), 1, 2, kW90Headed);
    EXPECT_EQ(below.status, W90Result::Status::Abandoned);
    ASSERT_EQ(prompts.script.shown().size(), 1u);
    EXPECT_NE(prompts.script.shown()[0].text.find("Line 54:"), std::string::npos) << prompts.script.shown()[0].text;
    EXPECT_NE(prompts.script.shown()[0].text.find("-1, 5"), std::string::npos) << prompts.script.shown()[0].text;
    // Elements a Single holds whose parameters would not: refused without a table.
    h[4][4] = 3e38;
    auto r = run(blockFile(h), 1, 2, kW90Block);
    EXPECT_EQ(r.status, W90Result::Status::NoBlock);
    EXPECT_EQ(r.nRUV, 0);
    EXPECT_NE(r.message.find("out of range"), std::string::npos) << r.message;
}

// Every line holds the count of numbers its layout gives it: a number added to a line, removed
// from it, or split by a blank would move every later element one place, so the file is refused
// naming that line and the first word too many (or the word missing), without a question and
// without a parameter.
TEST_F(W90, ALineWithANumberMoreOrLessRefusesTheFileNamingThatLine) {
    CMat h = zeros(5);
    h[0][0] = 0.2;
    h[1][1] = 1;
    h[0][3] = h[3][0] = 0.3;
    const std::string block = blockFile(h), headed = headedFile({h});
    auto lineOf = [](const std::string& text, int no) {
        std::istringstream in(text);
        std::string line;
        for (int k = 0; k < no; ++k) std::getline(in, line);
        return line;
    };
    auto withLine = [](const std::string& text, int no, const std::string& to) {
        std::size_t at = 0;
        for (int k = 1; k < no; ++k) at = text.find('\n', at) + 1;
        std::string t = text;
        t.replace(at, t.find('\n', at) - at, to);
        return t;
    };
    // Block layout: the marker is line 7, row 2 of the matrix line 9. Headed layout: line 4
    // holds the two weights; line 6 the record (1, 1) of lattice vector 0, line 8 (1, 2).
    const std::string row2 = lineOf(block, 9), rec = lineOf(headed, 8);
    ASSERT_EQ(lineOf(block, 7), "0    0    0");
    ASSERT_EQ(rec.substr(0, 15), "    0    0    0");
    struct Case {
        const char* what;
        std::string text;
        int kind;
        const char* says;
    } cases[] = {
        {"a number added to a row", withLine(block, 9, row2 + " 0.5"), kW90Block,
         "ce_hr.dat, line 9, row 2 of the matrix: \"0.5\" is a word too many"},
        {"a number removed from a row", withLine(block, 9, row2.substr(0, row2.rfind(' '))), kW90Block,
         "ce_hr.dat, line 9, row 2 of the matrix: the word im5 is missing"},
        {"an element split by a blank", withLine(block, 9, "  0 0.0  1 000 0.0  0 0.0  0 0.0  0 0.0"), kW90Block,
         "ce_hr.dat, line 9, row 2 of the matrix: \"0.0\" is a word too many"},
        {"a number added at the start of a row", withLine(block, 8, "  7" + lineOf(block, 8)), kW90Block,
         "ce_hr.dat, line 8, row 1 of the matrix: \"0.0\" is a word too many"},
        {"a number added to a record", withLine(headed, 8, rec + " 0.5"), kW90Headed,
         "ce_hr.dat, line 8, the record of a matrix element: \"0.5\" is a word too many"},
        {"a number removed from a record", withLine(headed, 8, rec.substr(0, rec.rfind(' '))), kW90Headed,
         "ce_hr.dat, line 8, the record of a matrix element: the word im is missing"},
        {"an index split by a tab", withLine(headed, 8, "    0    0    0  1\t2  2   0   0.0"), kW90Headed,
         "ce_hr.dat, line 8, the record of a matrix element: \"0.0\" is a word too many"},
        {"a weight added", withLine(headed, 4, "    1    1    1"), kW90Headed,
         "ce_hr.dat, line 4, the degeneracy weights: \"1\" is a word too many"},
        {"a weight removed", withLine(headed, 4, "    1"), kW90Headed,
         "ce_hr.dat, line 4, the degeneracy weights: the word w2 is missing"},
        {"a count split by a blank", withLine(headed, 3, "  1 0"), kW90Headed,
         "ce_hr.dat, line 3, the lattice-vector count: \"0\" is a word too many"},
    };
    for (const Case& c : cases) {
        prompts.script.clear();
        Int16 ia = 1;
        const auto r = w90ruv(c.text, 1, 2, static_cast<Int16>(c.kind), ia, "/runs/ce_hr.dat");
        EXPECT_EQ(r.status, W90Result::Status::Refused) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find(c.says), std::string::npos) << c.what << ": " << r.message;
        EXPECT_NE(r.message.find("Nothing of the file was taken."), std::string::npos) << c.what;
        EXPECT_EQ(r.nRUV, 0) << c.what;
        EXPECT_TRUE(prompts.script.shown().empty()) << c.what;
    }
    // The sound files, and the same numbers on lines of other blanks and tabs, give the
    // parameters of the matrix.
    const auto plainBlock = run(block, 1, 2, kW90Block), plainHeaded = run(headed, 1, 2, kW90Headed);
    ASSERT_EQ(plainBlock.status, W90Result::Status::Done) << plainBlock.message;
    ASSERT_EQ(plainHeaded.status, W90Result::Status::Done) << plainHeaded.message;
    const auto tabbed = run(withLine(block, 9, "\t" + row2 + " \t"), 1, 2, kW90Block);
    ASSERT_EQ(tabbed.status, W90Result::Status::Done) << tabbed.message;
    for (int p = 1; p <= plainBlock.nRUV; ++p) EXPECT_EQ(tabbed.ruvBkq(p, 1), plainBlock.ruvBkq(p, 1));
    EXPECT_NEAR(param(plainHeaded, 2, 0), param(plainBlock, 2, 0), 1e-9);
}
