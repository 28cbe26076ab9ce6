// susceptibility_test.cpp - the van Vleck susceptibility against the free energy of H0 + b mu
// diagonalised here, Curie constants against Landé factors and g values, cubic quartets.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <complex>
#include <map>
#include <optional>
#include <sstream>

#include "../calc/fshell_reference.h"
#include "../calc/realcf_fixture.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "fitting/fitset.h"
#include "platform/prompt.h"
#include "properties/fourfold.h"
#include "properties/moments.h"
#include "properties/susceptibility.h"
#include "states/gfactors.h"
#include "states/magnetic.h"
#include "states/states_shared.h"
#include "support/scratchdir.h"

using namespace realcftest;

namespace {

constexpr double kgS = 2.0023;

// Ce3+ (f^1): zeta only (fold 1) or a C2v field (fold 2).
ParFile ce3(bool c2v) {
    ParFile p;
    p.N = 1;
    p.major[4] = 640;
    p.cfLines = {"2  0  0"};  // a crystal-field run with a field of zero
    if (c2v) {
        p.fold = 2;
        p.cfLines = {"2  0  300", "2  2  150", "4  0  500", "4  2  -200", "4  4  300",
                     "6  0  -400", "6  2  100", "6  4  -300", "6  6  200"};
    }
    return p;
}

bool runPar(CalcRun& crun, const std::string& par) {
    return runReal(crun, par);
}


// <S L J M| mu_q |S L J' M'> of L + gS S from 3j and 6j symbols (Edmonds' conventions, spin
// coupled first: |(S L) J M>).
double muSpherical(double S, double L, double J, double M, double Jp, double Mp, int q) {
    double tj = threej(J, 1, Jp, -M, q, Mp);
    if (tj == 0) return 0;
    double red = 0;
    const double root = std::sqrt((2 * J + 1) * (2 * Jp + 1));
    // <J||L||J'> and <J||S||J'> for |(S L) J>.
    red += std::pow(-1.0, std::lround(S + L + J + 1)) * root * sixj(L, J, S, Jp, L, 1) *
           std::sqrt(L * (L + 1) * (2 * L + 1));
    red += kgS * std::pow(-1.0, std::lround(S + L + Jp + 1)) * root * sixj(S, J, L, Jp, S, 1) *
           std::sqrt(S * (S + 1) * (2 * S + 1));
    return std::pow(-1.0, std::lround(J - M)) * tj * red;
}

using C = std::complex<double>;
using CMat = std::vector<std::vector<C>>;

// The moment component a (0 x, 1 y, 2 z) in the run's basis rows.
CMat muMatrix(CalcRun& crun, int a) {
    const int nb = static_cast<int>(crun.eigvecRe.ubound(1));
    CMat m(nb, std::vector<C>(nb));
    for (int f = 1; f <= nb; ++f)
        for (int g = 1; g <= nb; ++g) {
            const basisRecord& bf = crun.fullJMbasis(f);
            const basisRecord& bg = crun.fullJMbasis(g);
            if (bf.iterm != bg.iterm) continue;
            const termRecord& t = crun.LSterms(bf.iterm);
            auto e = [&](int q) { return muSpherical(t.S, t.L, bf.J, crun.basisMJ(f), bg.J, crun.basisMJ(g), q); };
            C v;
            if (a == 2) v = e(0);
            else if (a == 0) v = (e(-1) - e(1)) / std::sqrt(2.0);
            else v = C(0, 1) * (e(-1) + e(1)) / std::sqrt(2.0);
            m[f - 1][g - 1] = v;
        }
    return m;
}

// H0 from the run's eigenpairs in the basis rows.
CMat h0Matrix(CalcRun& crun) {
    const int nb = static_cast<int>(crun.eigvecRe.ubound(1));
    CMat h(nb, std::vector<C>(nb));
    for (int k = 1; k <= crun.nstates(); ++k) {
        const int c = crun.levelrecords(k).ivector;
        const bool cplx = crun.icalctype % 10 == 1;
        for (int f = 1; f <= nb; ++f)
            for (int g = 1; g <= nb; ++g) {
                const C vf(crun.eigvecRe(f, c), cplx ? crun.eigvecIm(f, c) : 0.0), vg(crun.eigvecRe(g, c), cplx ? crun.eigvecIm(g, c) : 0.0);
                h[f - 1][g - 1] += crun.levelrecords(k).energy * vf * std::conj(vg);
            }
    }
    return h;
}

// -kT ln Z of the Hermitian matrix h (cm^-1), diagonalised as its real 2n x 2n embedding.
double freeEnergy(const CMat& h, double t) {
    const int n = static_cast<int>(h.size());
    DMatrix a(2 * n, 2 * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            a(i + 1, j + 1) = a(n + i + 1, n + j + 1) = h[i][j].real();
            a(n + i + 1, j + 1) = h[i][j].imag();
            a(i + 1, n + j + 1) = -h[i][j].imag();
        }
    DArray d(2 * n);
    eigenSym(a, d, static_cast<Int16>(2 * n), "");
    const double kt = props::kBoltzmann * t, e0 = d(1);
    double z = 0;
    for (int k = 1; k <= 2 * n; ++k) z += std::exp(-(d(k) - e0) / kt);
    return e0 - kt * std::log(z / 2);
}

double chiFromFreeEnergy(const CMat& h0, const CMat& mu, double t) {
    // Small against k_B T and the gaps, large against the round-off of the free energy.
    const double b = 5e-4 * t;
    auto shifted = [&](double s) {
        CMat h = h0;
        for (std::size_t i = 0; i < h.size(); ++i)
            for (std::size_t j = 0; j < h.size(); ++j) h[i][j] += s * mu[i][j];
        return h;
    };
    const double d2 = (freeEnergy(shifted(b), t) + freeEnergy(shifted(-b), t) - 2 * freeEnergy(h0, t)) / (b * b);
    return -(props::kVanVleckFactor / 2) * d2;
}

props::Chi chiOfRun(CalcRun& crun, double t, int retainedAt = 0) {
    props::LevelSet lv = props::levelsFromSharedResults(crun);
    props::MomentTable m =
        props::momentsFromSharedResults(crun, props::retainedStates(lv, retainedAt > 0 ? retainedAt : t), 0.0);
    std::string err;
    auto c = props::chiAt(lv, m, t, &err);
    EXPECT_TRUE(c.has_value()) << err;
    return c.value_or(props::Chi{});
}

double lande(double J, double L, double S) {
    return (J * (J + 1) * (1 + kgS) + (L * (L + 1) - S * (S + 1)) * (1 - kgS)) / (2 * J * (J + 1));
}

// C of the Curie command (0.001 K and 0.0002 K).
props::CurieResult curieOfRun(CalcRun& crun) {
    auto t = props::curieTemperatures(std::nullopt);
    EXPECT_TRUE(t.has_value());
    props::Chi c1 = chiOfRun(crun, t->first), c2 = chiOfRun(crun, t->second, static_cast<int>(t->first));
    return props::curieFromTwo(c1, t->first, c2, t->second);
}

}  // namespace

TEST(Susceptibility, EqualsSecondDerivativeOfTheFreeEnergyOfHPlusBMu) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    // zeta only, and a C2v field.
    for (int kind : {0, 1}) {
        const bool c2v = kind > 0;
        ASSERT_TRUE(runPar(crun, writePar(dir.file(c2v ? "ce_c2v.par" : "ce_zeta.par"), ce3(c2v)))) << book.book.text();
        ASSERT_EQ(crun.nstates(), 14);
        // Every gap lies below the cut-off of the van Vleck pairs.
        ASSERT_LT(crun.levelrecords(crun.nstates()).energy - crun.levelrecords(1).energy, props::kLevelGapMax);
        const CMat h0 = h0Matrix(crun);
        const CMat mu[3] = {muMatrix(crun, 0), muMatrix(crun, 1), muMatrix(crun, 2)};
        for (double t : {2.0, 10.0, 100.0, 300.0}) {
            props::Chi c = chiOfRun(crun, t);
            const double got[3] = {c.x, c.y, c.z};
            for (int a = 0; a < 3; ++a) {
                double want = chiFromFreeEnergy(h0, mu[a], t);
                EXPECT_NEAR(got[a], want, 1e-4 * std::fabs(want)) << "kind " << kind << " T " << t << " axis " << a;
            }
            EXPECT_NEAR(c.avg, (c.x + c.y + c.z) / 3, 1e-15);
        }
    }
}

TEST(Susceptibility, KramersDoubletCurieConstantFollowsItsGValues) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    ASSERT_TRUE(runPar(crun, writePar(dir.file("ce.par"), ce3(true))));
    ASSERT_GT(crun.levelrecords(3).energy - crun.levelrecords(1).energy, 10.0);  // an isolated doublet
    gfactorsInView(crun, 1, 2);
    const levelRecord& g = crun.levelrecords(1);
    props::CurieResult r = curieOfRun(crun);
    EXPECT_NEAR(r.C.x, props::kCurieFactor * g.gx * g.gx / 4, 1e-5);
    EXPECT_NEAR(r.C.y, props::kCurieFactor * g.gy * g.gy / 4, 1e-5);
    EXPECT_NEAR(r.C.z, props::kCurieFactor * g.gz * g.gz / 4, 1e-5);
    // The ground-level constants agree with the two-temperature estimate.
    props::LevelSet lv = props::levelsFromSharedResults(crun);
    props::LowTempChi low = props::lowTempChi(lv, props::momentsFromSharedResults(crun, 2, 0.0));
    EXPECT_NEAR(low.C.z, r.C.z, 1e-6);
    EXPECT_NEAR(low.alpha.z, r.alpha.z, 1e-3 * std::fabs(low.alpha.z) + 1e-9);
}

// Ce3+ (f^1): the ground Kramers doublet of a calculation has a moment, and nothing is said
// against it; the same levels with state vectors that are not theirs (all zero, as a run that
// kept none left them) give a ground doublet without a moment, which Kramers' theorem forbids:
// the reason is given, so that no susceptibility is drawn from them. An even number of
// electrons (a singlet may have no moment) is never judged so.
TEST(Susceptibility, AGroundKramersDoubletWithoutAMomentIsNoResult) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    ASSERT_TRUE(runPar(crun, writePar(dir.file("ce.par"), ce3(true))));
    props::LevelSet lv = props::levelsFromSharedResults(crun);
    ASSERT_EQ(lv.count[1], 2);
    const props::MomentTable m = props::momentsFromSharedResults(crun, 2, 0.0);
    EXPECT_EQ(props::kramersContradiction(1, lv, m), "");
    EXPECT_GT(props::lowTempChi(lv, m).C.avg, 0.0);
    for (long c = 1; c <= crun.eigvecRe.cols(); ++c)
        for (long r = 1; r <= crun.eigvecRe.ubound(1); ++r) crun.eigvecRe(r, c) = 0.0;
    const props::MomentTable none = props::momentsFromSharedResults(crun, 2, 0.0);
    EXPECT_EQ(props::lowTempChi(lv, none).C.avg, 0.0);
    const std::string why = props::kramersContradiction(1, lv, none);
    EXPECT_NE(why.find("Kramers doublet"), std::string::npos) << why;
    EXPECT_NE(why.find("No susceptibility is calculated"), std::string::npos) << why;
    EXPECT_EQ(props::kramersContradiction(2, lv, none), "");
}

TEST(Susceptibility, FreeIonCurieConstantIsTheGroundMultipletsLandeMoment) {
    CalcRun crun;
    // Pure-LS effective moments g_J sqrt(J(J+1)) with gS = 2.0023.
    struct Ion {
        int N;
        double S, L, J, muEff;
    };
    const Ion ions[] = {{1, 0.5, 3, 2.5, 2.5345}, {3, 1.5, 6, 4.5, 3.6150}, {7, 3.5, 0, 3.5, 7.9464}};
    for (const Ion& ion : ions)
        EXPECT_NEAR(lande(ion.J, ion.L, ion.S) * std::sqrt(ion.J * (ion.J + 1)), ion.muEff, 5e-5) << ion.N;

    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    for (const Ion& ion : ions) {
        if (ion.N != 1 && !generatedTablesFor(ion.N)) {
            GTEST_LOG_(INFO) << "generated tables for f" << ion.N << " missing; skipped";
            continue;
        }
        // f^1 from the fixture tables, the others from the generated tables beside the program.
        std::optional<ScratchFolder> dir;
        const std::filesystem::path old = std::filesystem::current_path();
        if (ion.N == 1) {
            dir.emplace();
            fref::writeFixtureTables(1, dir->rme().string());
        } else {
            std::filesystem::current_path(generatedRME().parent_path());
        }
        const testsupport::ScratchDir scratch("props");
        const std::string par = scratch.file("f" + std::to_string(ion.N) + ".par");
        ParFile p;
        p.N = ion.N;
        p.fold = 6;  // no crystal field: small blocks
        p.cfLines = {"2  0  0"};
        if (ion.N == 1) p.major[4] = 640;
        if (ion.N == 3) { p.major[1] = 72000; p.major[2] = 52000; p.major[3] = 35000; p.major[4] = 880; }
        if (ion.N == 7) { p.major[1] = 84000; p.major[2] = 60000; p.major[3] = 42000; p.major[4] = 1500; }
        const bool ran = runPar(crun, writePar(par, p));
        std::filesystem::remove(par);
        if (!dir) std::filesystem::current_path(old);
        ASSERT_TRUE(ran) << book.book.text();
        // g_J of the ground multiplet from the ground vector's LS composition.
        std::map<int, double> weight;
        const int col = crun.levelrecords(1).ivector;
        double J = 0;
        for (int f = 1; f <= crun.eigvecRe.ubound(1); ++f) {
            double c = crun.eigvecRe(f, col);
            if (c * c > 1e-12) { weight[crun.fullJMbasis(f).iterm] += c * c; J = crun.fullJMbasis(f).J; }
        }
        double gJ = 0;
        for (auto& [t, w] : weight) gJ += w * lande(J, crun.LSterms(t).L, crun.LSterms(t).S);
        props::CurieResult r = curieOfRun(crun);
        const double want = 0.12505 * gJ * gJ * J * (J + 1);
        EXPECT_NEAR(r.C.avg, want, 2e-4 * want) << "f" << ion.N;
        EXPECT_NEAR(r.C.x, r.C.z, 2e-4 * want);
        EXPECT_NEAR(r.C.y, r.C.z, 2e-4 * want);
        ASSERT_TRUE(r.mu.has_value());
        EXPECT_NEAR(r.mu->avg, gJ * std::sqrt(J * (J + 1)), 2e-4 * r.mu->avg);
    }
}

TEST(Susceptibility, CubicQuartetHasEqualZeemanEigenvaluesAlongXYZ) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    ParFile p = ce3(false);
    p.fold = 4;
    const double b4 = 2000, b6 = 800;
    auto txt = [](double v) { std::ostringstream s; s.precision(12); s << v; return s.str(); };
    p.cfLines = {"4  0  " + txt(b4), "4  4  " + txt(b4 * std::sqrt(5.0 / 14)), "6  0  " + txt(b6),
                 "6  4  " + txt(-b6 * std::sqrt(7.0 / 2))};
    ASSERT_TRUE(runPar(crun, writePar(dir.file("cubic.par"), p))) << book.book.text();
    // The quartet of the 2F5/2 multiplet.
    int q = 0;
    for (int n = 1; n + 3 <= 6 && !q; ++n)
        if (std::fabs(crun.levelrecords(n + 3).energy - crun.levelrecords(n).energy) < 1e-6) q = n;
    ASSERT_GT(q, 0);
    props::FourfoldZeeman z = props::fourfoldZeeman(crun, q);
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(z.ex[k], z.ez[k], 1e-5) << k;
        EXPECT_NEAR(z.ey[k], z.ez[k], 1e-5) << k;
    }
    EXPECT_NEAR(z.SX, z.SZ, 1e-5);
    EXPECT_GT(z.ez[3] - z.ez[0], 0.1);
}

namespace {

// The splitting |lambda1 - lambda2| of the 2 x 2 matrix V^+ mu V of states s and s + 1, with
// mu given by its non-zero elements: the g value of the doublet along that axis, whichever
// basis of the doublet the run chose.
struct Element {
    int f, g;
    C v;
};
std::vector<Element> sparse(const CMat& m) {
    std::vector<Element> e;
    for (std::size_t f = 0; f < m.size(); ++f)
        for (std::size_t g = 0; g < m.size(); ++g)
            if (std::abs(m[f][g]) != 0) e.push_back({static_cast<int>(f) + 1, static_cast<int>(g) + 1, m[f][g]});
    return e;
}
// <s + i| mu |s + j> for i, j = 0, 1.
std::array<std::array<C, 2>, 2> doubletMatrix(CalcRun& crun, const std::vector<Element>& mu, int s) {
    const bool cplx = crun.icalctype % 10 == 1;
    auto v = [&](int state, int f) {
        const int c = crun.levelrecords(state).ivector;
        return C(crun.eigvecRe(f, c), cplx ? crun.eigvecIm(f, c) : 0.0);
    };
    std::array<std::array<C, 2>, 2> m{};
    for (const Element& e : mu)
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) m[i][j] += std::conj(v(s + i, e.f)) * e.v * v(s + j, e.g);
    return m;
}
double doubletSplitting(CalcRun& crun, const std::vector<Element>& mu, int s) {
    const auto m = doubletMatrix(crun, mu, s);
    const double d = (m[0][0] - m[1][1]).real();
    return std::sqrt(d * d + 4 * std::norm(m[0][1]));
}

void calculateDefaultParFromItsFolder(CalcRun& crun, const ScopedMemoryLogBook& book) {
    if (!generatedTablesFor(3)) GTEST_SKIP() << "generated tables for f3 missing";
    const std::filesystem::path home = generatedRME().parent_path();
    const std::filesystem::path par = home / "ruv" / "default.par";
    if (!std::filesystem::exists(par)) GTEST_SKIP() << "no ruv/default.par beside the program";
    const std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::current_path(home);
    const bool ran = runPar(crun, par.string());
    std::filesystem::current_path(old);
    ASSERT_TRUE(ran) << book.book.text();
}

// The program's default.par (Nd3+ in LaF3) calculated from the program's folder as the program
// runs it, its Log Book in `book`; false when the test is skipped (no f3 tables or no default.par
// beside the program) or the run failed.
bool calculateDefaultPar(CalcRun& crun, const ScopedMemoryLogBook& book) {
    calculateDefaultParFromItsFolder(crun, book);
    return !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure();
}

}  // namespace

TEST(GValues, KramersDoubletsOfNdEqualTheSplittingOfTheirZeemanMatrices) {
    CalcRun crun;
    // Nd3+ in LaF3 (C2v approximation): every doublet's |gx|, |gy|, |gz| against its Zeeman
    // matrices built from 3j and 6j symbols over the whole vectors, at the default property accuracy.
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!calculateDefaultPar(crun, book)) return;
    ASSERT_EQ(crun.nstates(), 364);
    crun.inputs.propaccuracy = 1e-5;
    gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 0);
    const std::vector<Element> mu[3] = {sparse(muMatrix(crun, 0)), sparse(muMatrix(crun, 1)), sparse(muMatrix(crun, 2))};
    double worst[3] = {0, 0, 0};
    int checked = 0;
    for (int s = 1; s + 1 <= crun.nstates(); s += 2) {
        const levelRecord& r = crun.levelrecords(s);
        const double got[3] = {std::fabs(r.gx), std::fabs(r.gy), std::fabs(r.gz)};
        for (int a = 0; a < 3; ++a) {
            const double want = doubletSplitting(crun, mu[a], s);
            worst[a] = std::max(worst[a], std::fabs(got[a] - want));
            EXPECT_NEAR(got[a], want, 1e-7) << "state " << s << " at " << r.energy << " cm-1, axis " << "xyz"[a];
        }
        ++checked;
    }
    EXPECT_EQ(checked, 182);
    GTEST_LOG_(INFO) << "largest differences gx " << worst[0] << " gy " << worst[1] << " gz " << worst[2];
}

TEST(GValues, MomentElementsOfNdDoubletsEqualTheirZeemanMatrices) {
    CalcRun crun;
    // |<s|mu_a|s>| and |<s|mu_a|s + 1>| of every doublet of Nd3+ as the moment listing and the
    // fourfold levels form them, against the same matrices over the whole vectors.
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    if (!calculateDefaultPar(crun, book)) return;
    crun.inputs.propaccuracy = 1e-5;
    const std::vector<Element> mu[3] = {sparse(muMatrix(crun, 0)), sparse(muMatrix(crun, 1)), sparse(muMatrix(crun, 2))};
    const Int16 nb = static_cast<Int16>(crun.eigvecRe.ubound(1));
    double worst[3] = {0, 0, 0};
    for (int s = 1; s + 1 <= crun.nstates(); s += 2) {
        std::array<std::array<C, 2>, 2> want[3];
        for (int a = 0; a < 3; ++a) want[a] = doubletMatrix(crun, mu[a], s);
        for (int j : {s, s + 1}) {
            double m2[4];
            magMomentMEfull(crun, nb, 0, static_cast<Int16>(s), static_cast<Int16>(j), m2[0], m2[1], m2[2], m2[3]);
            for (int a = 0; a < 3; ++a) {
                const double got = std::sqrt(m2[a]), w = std::abs(want[a][0][j - s]);
                worst[a] = std::max(worst[a], std::fabs(got - w));
                EXPECT_NEAR(got, w, 1e-7) << "states " << s << ", " << j << " axis " << "xyz"[a];
            }
        }
    }
    GTEST_LOG_(INFO) << "largest differences x " << worst[0] << " y " << worst[1] << " z " << worst[2];
}

TEST(Susceptibility, EachRunsLevelsAreTakenInItsOwnEnergyUnit) {
    // The same Ce3+ set once in cm^-1 and once in meV (every value divided by 8.06573 cm^-1 per
    // meV), each on its own run, the meV one calculated last: both give one set of levels in
    // cm^-1, whatever unit the input window shows.
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    constexpr double meV = 8.06573;
    ParFile inCm = ce3(true);
    ParFile inMeV = inCm;
    inMeV.major[4] = inCm.major[4] / meV;
    inMeV.optionLine = "/Eunit=2 ";
    for (std::string& line : inMeV.cfLines) {
        std::istringstream in(line);
        int k = 0, q = 0;
        double v = 0;
        in >> k >> q >> v;
        std::ostringstream out;
        out.precision(17);
        out << k << "  " << q << "  " << v / meV;
        line = out.str();
    }
    CalcRun cm, mev;
    ASSERT_TRUE(runPar(cm, writePar(dir.file("ce_cm.par"), inCm))) << book.book.text();
    ASSERT_TRUE(runPar(mev, writePar(dir.file("ce_mev.par"), inMeV))) << book.book.text();
    EXPECT_EQ(cm.energyUnitFactor(), 1.0);
    EXPECT_EQ(mev.energyUnitFactor(), meV);
    const props::LevelSet a = props::levelsFromSharedResults(cm);
    const props::LevelSet b = props::levelsFromSharedResults(mev);
    ASSERT_EQ(a.nstates(), 14);
    ASSERT_EQ(b.nstates(), a.nstates());
    for (int s = 2; s <= a.nstates(); ++s)
        EXPECT_NEAR(b.energy[s] - b.energy[1], a.energy[s] - a.energy[1], 1e-6 * (a.energy[s] - a.energy[1]) + 1e-6)
            << "state " << s;
    EXPECT_GT(a.energy[a.nstates()] - a.energy[1], 2000.0);  // the 2F7/2 multiplet, near 7/2 zeta above
}

// The moments of a run that took the free-ion path (a real run without crystal-field rows:
// its states are J multiplets) are refused with the message that says why, as are its
// g-factors; with a crystal field of zero the same ion gives its moments.
TEST(Susceptibility, MomentsOfAFreeIonPathRunAreRefusedSayingWhy) {
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    ScratchFolder dir;
    fref::writeFixtureTables(1, dir.rme().string());
    ParFile p = ce3(false);
    p.cfLines.clear();
    ASSERT_TRUE(runPar(crun, writePar(dir.file("ce_free.par"), p))) << book.book.text();
    ASSERT_EQ(crun.nstates(), crun.nJmultiplets);
    try {
        (void)props::momentsFromSharedResults(crun, crun.nstates(), magneticThreshold(crun));
        ADD_FAILURE() << "no refusal";
    } catch (const NoMagneticBasis& e) {
        EXPECT_NE(std::string(e.what()).find("free-ion J multiplets"), std::string::npos) << e.what();
    }
    EXPECT_THROW(gfactorsKramers(crun, crun.nstates(), 0, crun.nstates(), 1), NoMagneticBasis);
    ASSERT_TRUE(runPar(crun, writePar(dir.file("ce_zero.par"), ce3(false)))) << book.book.text();
    ASSERT_EQ(crun.nstates(), 14);
    const props::MomentTable m = props::momentsFromSharedResults(crun, crun.nstates(), magneticThreshold(crun));
    EXPECT_EQ(m.nstates(), 14);
    double sum = 0;
    for (int j = 1; j <= 14; ++j) sum += m.m2(0, 1, j) + m.m2(1, 1, j) + m.m2(2, 1, j);
    EXPECT_GT(sum, 1.0) << "the ground state of 2F5/2 carries a moment";
}
