// The complex-Hamiltonian program against the real program on real parameter sets, and
// against a determinantal reference Hamiltonian of f^N (complex Bkq) diagonalised directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"

using namespace realcftest;

namespace {

struct Cf {
    int k, q;
    double re, im;
};

std::vector<double> storedLevels(CalcRun& crun) {
    std::vector<double> e;
    for (int i = 1; i <= crun.nstatesused; ++i) e.push_back(crun.levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}

// Largest difference of two sorted spectra, level by level; `shifted` measures each from
// its own lowest level first.
double worstDifference(std::vector<double> got, std::vector<double> want, bool shifted = false) {
    if (got.size() != want.size()) return 1e300;
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    const double g0 = shifted && !got.empty() ? got[0] : 0.0, w0 = shifted && !want.empty() ? want[0] : 0.0;
    double worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::fabs((got[i] - g0) - (want[i] - w0)));
    return worst;
}

double worstShiftedDifference(const std::vector<double>& got, const std::vector<double>& want) {
    return worstDifference(got, want, true);
}

struct Outputs {
    std::string ev = "nul:", eng = "nul:", gen = "nul:";
};

bool runComplex(CalcRun& crun, const std::string& par, Outputs o = {}, Int16 code = 1, Int16 step = 0) {
    std::string p = par, mc = "0.002", nv = "0", opt = "";
    double shift = 0;
    crun.fitStep = step;
    crun.icalctype = code;
    return complexCFmain(requestFor(crun, p, o.ev, o.eng, o.gen, mc, nv, opt, shift), crun);
}

std::string num(double v) {
    std::ostringstream s;
    s.precision(12);
    s << v;
    return s.str();
}

std::vector<std::string> cfLines(const std::vector<Cf>& cf) {
    std::vector<std::string> l;
    for (const Cf& c : cf) {
        std::string s = std::to_string(c.k) + "  " + std::to_string(c.q) + "  " + num(c.re);
        if (c.im != 0) s += "  " + num(c.im);
        l.push_back(s);
    }
    return l;
}

// Eigenvalues of the Hermitian A + iB (A symmetric, B antisymmetric) from the real
// symmetric [[A, -B], [B, A]], whose spectrum is that of A + iB, each value twice.
std::vector<double> hermitianSpectrum(const fref::Mat& A, const fref::Mat& B) {
    const int n = A.n;
    fref::Mat M(2 * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            M(i, j) = A(i, j);
            M(i + n, j + n) = A(i, j);
            M(i, j + n) = -B(i, j);
            M(i + n, j) = B(i, j);
        }
    std::vector<double> e = fref::eigenvalues(M);
    std::sort(e.begin(), e.end());
    std::vector<double> half;
    for (std::size_t i = 0; i < e.size(); i += 2) half.push_back(e[i]);
    return half;
}

// Reference: free ion + sum over q of Re B (C_q + (-1)^q C_-q) + i Im B (C_q - (-1)^q C_-q),
// i.e. B^k_-q = (-1)^q conj(B^k_q) (Wybourne 1965, eq. 6-3).
std::vector<double> referenceLevels(int N, fref::Params free, const std::vector<Cf>& cf) {
    fref::Basis b(N);
    free.bkq.clear();
    for (const Cf& c : cf) free.bkq.push_back({c.k, c.q, c.re});
    fref::Mat A = fref::hamiltonian(b, free);
    fref::Mat B(A.n);
    for (const Cf& c : cf) {
        if (c.q == 0 || c.im == 0) continue;
        const double sgn = (c.q % 2 == 0) ? 1.0 : -1.0;
        fref::Mat plus = b.oneBody(fref::ck(c.k, c.q));
        fref::Mat minus = b.oneBody(fref::ck(c.k, -c.q));
        fref::addScaled(B, plus, c.im);
        fref::addScaled(B, minus, -sgn * c.im);
    }
    return hermitianSpectrum(A, B);
}

// One case: f^N at a site of the given fold, its free-ion parameters and crystal field.
struct Case {
    int N, fold;
    fref::Params fi;
    std::vector<Cf> cf;
};

// The free-ion sets of the cases: f1 spin-orbit only, f2 with the electrostatic terms.
fref::Params f1Ion() {
    fref::Params f1;
    f1.zeta = 640;
    return f1;
}
fref::Params f2Ion() {
    fref::Params f2;
    f2.F2 = 68000; f2.F4 = 50000; f2.F6 = 33000; f2.zeta = 750;
    f2.alpha = 21; f2.beta = -700; f2.gamma = 1400;
    return f2;
}

// Writes the fixture tables of f^N and the case's parameter file; returns its path.
std::string writeCase(const ScratchFolder& dir, const std::string& name, const Case& c) {
    fref::writeFixtureTables(c.N, dir.rme().string());
    ParFile p;
    p.N = c.N;
    p.fold = c.fold;
    p.major[1] = c.fi.F2; p.major[2] = c.fi.F4; p.major[3] = c.fi.F6; p.major[4] = c.fi.zeta;
    p.others = {{"Alpha", num(c.fi.alpha)}, {"Beta", num(c.fi.beta)}, {"Gamma", num(c.fi.gamma)}};
    p.cfLines = cfLines(c.cf);
    return writePar(dir.file(name), p);
}

class ComplexProgram : public ::testing::Test {
protected:
    CalcRun crun;
    std::string shown() const {
        std::string t;
        for (const auto& m : prompts.script.shown()) t += "[" + m.title + "] " + m.text + "\n";
        return t;
    }
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
};

TEST_F(ComplexProgram, AgreesWithTheRealProgramOnRealParameterSets) {
    const fref::Params f1 = f1Ion(), f2 = f2Ion();
    const std::vector<Case> cases = {
        {1, 1, f1, {{2, 0, 410, 0}, {4, 0, -820, 0}, {6, 0, 555, 0}}},
        {1, 6, f1, {{2, 0, 410, 0}, {4, 0, -820, 0}, {6, 0, 555, 0}, {6, 6, 310, 0}}},
        {1, 3, f1, {{2, 0, 410, 0}, {4, 0, -820, 0}, {4, 3, 230, 0}, {6, 0, 555, 0}, {6, 6, 310, 0}}},
        {2, 2, f2, {{2, 0, -220, 0}, {2, 2, 150, 0}, {4, 0, 480, 0}, {4, 2, -310, 0}, {4, 4, 260, 0},
                    {6, 0, -900, 0}, {6, 2, 140, 0}, {6, 4, -420, 0}, {6, 6, 380, 0}}},
        {2, 1, f2, {{2, 1, 95, 0}, {4, 3, -210, 0}, {6, 5, 175, 0}, {2, 0, -220, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("f" + std::to_string(c.N) + " fold " + std::to_string(c.fold));
        const std::string par = writeCase(dir, "set.par", c);
        ASSERT_TRUE(runReal(crun, par)) << book.book.text();
        const std::vector<double> real = storedLevels(crun);
        ASSERT_TRUE(runComplex(crun, par)) << shown();
        const std::vector<double> cplx = storedLevels(crun);
        EXPECT_LT(worstDifference(cplx, real), 1e-6);
    }
}

TEST_F(ComplexProgram, ComplexC1AndC2FieldsMatchTheDeterminantalReference) {
    const fref::Params f1 = f1Ion(), f2 = f2Ion();
    // C1: every q, complex B2+-1, B4+-3, B6+-5 among them; C2: even q, complex parts.
    const std::vector<Cf> c1 = {{2, 0, 310, 0},    {2, 1, 120, -85},  {2, 2, -140, 60}, {4, 0, -520, 0},
                                {4, 1, 90, 40},    {4, 3, -210, 135}, {4, 4, 180, -75}, {6, 0, 430, 0},
                                {6, 2, -95, 120},  {6, 3, 60, 0},     {6, 5, 175, -160}, {6, 6, 110, 90}};
    const std::vector<Cf> c2 = {{2, 0, -220, 0}, {2, 2, 150, -95}, {4, 0, 480, 0}, {4, 2, -310, 125},
                                {4, 4, 260, 170}, {6, 0, -900, 0}, {6, 2, 140, -60}, {6, 4, -420, 230},
                                {6, 6, 380, -140}};
    const std::vector<Case> cases = {{1, 1, f1, c1}, {1, 2, f1, c2}, {2, 1, f2, c1}, {2, 2, f2, c2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("f" + std::to_string(c.N) + " fold " + std::to_string(c.fold));
        ASSERT_TRUE(runComplex(crun, writeCase(dir, "cplx.par", c))) << shown();
        const std::vector<double> got = storedLevels(crun);
        const std::vector<double> want = referenceLevels(c.N, c.fi, c.cf);
        EXPECT_LT(worstShiftedDifference(got, want), 1e-3);
        // The imaginary parts matter: the same set without them has another spectrum.
        std::vector<Cf> realOnly = c.cf;
        for (Cf& x : realOnly) x.im = 0;
        EXPECT_GT(worstShiftedDifference(got, referenceLevels(c.N, c.fi, realOnly)), 1.0);
        if (c.N % 2 == 1) {
            ASSERT_EQ(got.size() % 2, 0u);
            for (std::size_t i = 0; i + 1 < got.size(); i += 2) EXPECT_NEAR(got[i], got[i + 1], 1e-6);
        }
    }
}

}  // namespace
