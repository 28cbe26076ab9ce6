// Magnetic-dipole and U(k) elements of real calculations with the generated tables: the
// 7F0-7F1 element of f^6 without spin-orbit coupling, the closure sums of intermediate-coupled
// Nd3+ (free ion and crystal field), polarisations, a complex phase, degenerate levels, a
// direct double loop over the basis, and the U(k)^2 of the published aquo sets.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/angular.h"
#include "core/logbook.h"
#include "platform/prompt.h"
#include "properties/intensities/transitionrun.h"
#include "runfixture.h"
#include "states/states_shared.h"

using namespace intensities;
using namespace realcftest;
using namespace inttest;
namespace fs = std::filesystem;

namespace {

// The expected values below are built from these two constants; elements come out in units of muB
// squared, with gs as the weight of the spin part.
const double muB = 9.27401, gs = 2.0023;

// <(L + gS S)^2> in |S L J>.
double closure(double S, double L, double J) {
    // Expands (L + gs S)^2 with 2 L.S = J(J+1) - L(L+1) - S(S+1), so it is diagonal in S, L and J.
    // For 7F0 (S = L = 3, J = 0) it gives 12(1 - gs) + 12 gs(gs - 1) = 12(gs - 1)^2 = 12.0553.
    return L * (L + 1) * (1 - gs) + gs * (gs - 1) * S * (S + 1) + gs * J * (J + 1);
}

// The state whose vector lies on basis row `row` (|c| > 0.999), 0 when none.
int stateOnRow(CalcRun& crun, long row) {
    // States count from 1, and levelrecords gives the column of each state's vector. The modulus
    // is taken because the sign of an eigenvector is arbitrary.
    for (int s = 1; s <= crun.nstates(); ++s)
        if (std::fabs(crun.eigvecRe(row, crun.levelrecords(s).ivector)) > 0.999) return s;
    return 0;
}

// The squared element as a plain double loop over the basis pairs, with 6j and 3j symbols.
double directMD(CalcRun& crun, int i, int f, int ipolar, bool freeIon) {
    const long n = crun.eigvecRe.rows();
    // The imaginary array is read only for a complex run type that has one; otherwise the vectors
    // count as real.
    const bool cx = isComplexRunType(crun) && !crun.eigvecIm.empty();
    const long ci = crun.levelrecords(i).ivector, cf = crun.levelrecords(f).ivector;
    // One amplitude for each q = -1, 0, 1 at index q + 1; a free ion has no M and uses the middle
    // one alone.
    std::complex<double> acc[3] = {};
    for (long a = 1; a <= n; ++a) {
        const std::complex<double> x(crun.eigvecRe(a, ci), cx ? crun.eigvecIm(a, ci) : 0.0);
        // Real and imaginary moduli are added, so a purely imaginary coefficient is not mistaken
        // for a vanishing one.
        if (std::abs(x.real()) + std::abs(x.imag()) <= 1e-8) continue;
        for (long b = 1; b <= n; ++b) {
            const std::complex<double> y(crun.eigvecRe(b, cf), cx ? crun.eigvecIm(b, cf) : 0.0);
            const std::complex<double> p = std::conj(x) * y;
            if (std::abs(p.real()) + std::abs(p.imag()) <= 1e-9) continue;
            const int ta = freeIon ? crun.Jmultiplets(a).iterm : crun.fullJMbasis(a).iterm;
            const int tb = freeIon ? crun.Jmultiplets(b).iterm : crun.fullJMbasis(b).iterm;
            // L and S act inside one term, so pairs from different terms contribute nothing, and S
            // and L can be read from either row.
            if (ta != tb) continue;
            const double S = crun.LSterms(ta).S, L = crun.LSterms(ta).L;
            const double J = freeIon ? crun.Jmultiplets(a).J : crun.fullJMbasis(a).J;
            const double Jp = freeIon ? crun.Jmultiplets(b).J : crun.fullJMbasis(b).J;
            // Triangle rule of a rank 1 operator: J and Jp differ by at most 1 and are not both 0.
            // The margin in 1.01 absorbs rounding.
            if ((J == 0 && Jp == 0) || std::fabs(J - Jp) > 1.01) continue;
            const double sg = std::lround(S + L + J + 1) % 2 ? -1 : 1, sgp = std::lround(S + L + Jp + 1) % 2 ? -1 : 1;
            // The orbital part takes its phase from J and the spin part from Jp. For Jp = J +- 1
            // the phases are opposite, so the two parts would cancel at gs = 1, as they must for
            // the total angular momentum, and only gs - 1 is left.
            const double R = sg * sixj(J, 1, Jp, L, S, L) * std::sqrt((2 * J + 1) * (2 * Jp + 1) * L * (L + 1) * (2 * L + 1)) +
                             gs * sgp * sixj(J, 1, Jp, S, L, S) * std::sqrt((2 * J + 1) * (2 * Jp + 1) * S * (S + 1) * (2 * S + 1));
            if (freeIon) { acc[1] += R * p; continue; }
            const double M = crun.basisMJ(a), Mp = crun.basisMJ(b);
            for (int q = -1; q <= 1; ++q) {
                // Wigner-Eckart factor. The 3j symbol vanishes unless q = M - Mp, so a basis pair
                // feeds at most one of the three amplitudes.
                const double w = (std::lround(J - M) % 2 ? -1 : 1) * threej(J, 1, Jp, -M, q, Mp);
                acc[q + 1] += R * w * p;
            }
        }
    }
    if (freeIon) return muB * muB * std::norm(acc[1]);
    const double P[3] = {std::norm(acc[0]), std::norm(acc[1]), std::norm(acc[2])};
    // 0 takes q = 0, 1 takes q = -1 and +1, and other values take all three. The squares are
    // formed only after the sum over pairs, so contributions to the same q interfere.
    return muB * muB * (ipolar == 0 ? P[1] : ipolar == 1 ? P[0] + P[2] : P[0] + P[1] + P[2]);
}

}  // namespace

TEST_F(RunTables, F6WithoutSpinOrbitGivesTheClosedForms) {
    NEED_TABLES(6);
    ParFile p;
    p.N = 6;
    // A zero spin-orbit constant keeps S and L good quantum numbers, so each 7F state lies on a
    // single multiplet row and the closed forms apply.
    p.major[1] = 78000; p.major[2] = 56000; p.major[3] = 38000; p.major[4] = 0;
    ASSERT_TRUE(run(p, "/fi")) << book_.book.text();
    // The 7F multiplets: rows of the free-ion vectors.
    std::map<int, long> row;   // J -> multiplet row of 7F
    for (long a = 1; a <= crun.nJmultiplets; ++a)
        if (crun.LSterms(crun.Jmultiplets(a).iterm).S == 3 && crun.LSterms(crun.Jmultiplets(a).iterm).L == 3) row[static_cast<int>(crun.Jmultiplets(a).J)] = a;
    ASSERT_EQ(row.size(), 7u);
    const TransitionRun r = TransitionRun::fromLastRun(crun);
    ASSERT_TRUE(r.valid() && r.freeIon());
    // The states are looked up by their vector, not by position, since the energy order of the J
    // values is not relied on here.
    const int s0 = stateOnRow(crun, row[0]), s1 = stateOnRow(crun, row[1]);
    ASSERT_GT(s0, 0);
    ASSERT_GT(s1, 0);
    // J = 0 reaches only J = 1, so this one element carries the whole closure sum of 7F0, about
    // 1036.8 with muB squared included.
    EXPECT_NEAR(r.EvaluateMD(s0, s1, 2), muB * muB * 12 * (gs - 1) * (gs - 1), 1e-6 * muB * muB);
    EXPECT_NEAR(12 * (gs - 1) * (gs - 1), 12.0553, 1e-4);
    EXPECT_DOUBLE_EQ(r.EvaluateMD(s1, s0, 0), r.EvaluateMD(s0, s1, 2));   // polarisation plays no part
    // Self pairs: g_J^2 J(J+1)(2J+1).
    for (int J : {1, 3, 6}) {
        const int s = stateOnRow(crun, row[J]);
        ASSERT_GT(s, 0);
        // S(S+1) and L(L+1) are both 12 and cancel, so gJ = 1 + (gs - 1)/2 = 1.50115 for every J;
        // for J = 1 the squared element is 13.5207 muB^2.
        const double gJ = 1 + (gs - 1) * (J * (J + 1) + 12.0 - 12.0) / (2.0 * J * (J + 1));
        EXPECT_NEAR(r.EvaluateMD(s, s, 2), muB * muB * gJ * gJ * J * (J + 1) * (2 * J + 1), 1e-6 * muB * muB) << J;
    }
    // 7F0 - 7F2 is forbidden; a state outside the stored ones gives 0.
    EXPECT_NEAR(r.EvaluateMD(s0, stateOnRow(crun, row[2]), 2), 0.0, 1e-12);
    EXPECT_EQ(r.EvaluateMD(s0, crun.nstates() + 1, 2), 0.0);
}

TEST_F(RunTables, IntermediateCoupledNdFreeIonClosureAndDirectLoop) {
    NEED_TABLES(3);
    ASSERT_TRUE(run(ndAquo(), "/fi")) << book_.book.text();
    const TransitionRun r = TransitionRun::fromLastRun(crun);
    ASSERT_TRUE(r.valid());
    // f^3 has 41 SLJ multiplets, and a free-ion run holds one state for each.
    ASSERT_EQ(r.nstates(), 41);
    for (int i : {1, 2, 11, 30}) {
        double sum = 0;
        // The sum needs every final state, f = i included, or closure fails. The polarisation -1
        // also shows that a free ion ignores this argument.
        for (int f = 1; f <= crun.nstates(); ++f) sum += r.EvaluateMD(i, f, -1);
        const long c = crun.levelrecords(i).ivector;
        double want = 0;
        for (long t = 1; t <= crun.nJmultiplets; ++t) {
            const termRecord& term = crun.LSterms(crun.Jmultiplets(t).iterm);
            want += crun.eigvecRe(t, c) * crun.eigvecRe(t, c) * closure(term.S, term.L, crun.Jmultiplets(t).J);
        }
        // Free-ion elements are reduced ones, so their squares sum to 2J + 1 times the mean value
        // of the squared operator.
        want *= muB * muB * (2 * r.J(i) + 1);
        EXPECT_NEAR(sum, want, 1e-7 * want) << "state " << i;
        for (int f : {1, 3, 12})
            EXPECT_NEAR(r.EvaluateMD(i, f, 2), directMD(crun, i, f, 2, true), 1e-10 * (1 + want)) << i << " " << f;
    }
}

TEST_F(RunTables, NdCrystalFieldClosurePolarisationsPhaseAndLevels) {
    NEED_TABLES(3);
    ASSERT_TRUE(run(std::string(TESSALIN_SOURCE_DIR) + "/data/ruv/default.par", "/cf")) << book_.book.text();
    TransitionRun r = TransitionRun::fromLastRun(crun);
    ASSERT_TRUE(r.valid() && !r.freeIon());
    // Three electrons in 14 spin orbitals give 14*13*12/6 = 364 states, each M now counted on its
    // own.
    ASSERT_EQ(r.nstates(), 364);
    const std::vector<int> initial = {1, 2, 77, 300};
    std::map<int, std::vector<double>> both;
    for (int i : initial) {
        double sum = 0;
        for (int f = 1; f <= crun.nstates(); ++f) {
            const double b = r.EvaluateMD(i, f, 2);
            // Kept at index f - 1 as the reference for the complex vectors further down.
            both[i].push_back(b);
            sum += b;
            EXPECT_NEAR(b, r.EvaluateMD(i, f, 0) + r.EvaluateMD(i, f, 1), 1e-9 * (1 + b));
        }
        // In a crystal field, unlike the free ion, a polarisation outside 0 to 2 gives exactly 0.
        EXPECT_EQ(r.EvaluateMD(i, 5, -1), 0.0);
        EXPECT_EQ(r.EvaluateMD(i, 5, 3), 0.0);
        const long c = crun.levelrecords(i).ivector;
        double want = 0;
        for (long a = 1; a <= crun.eigvecRe.rows(); ++a) {
            const termRecord& t = crun.LSterms(crun.fullJMbasis(a).iterm);
            want += crun.eigvecRe(a, c) * crun.eigvecRe(a, c) * closure(t.S, t.L, crun.fullJMbasis(a).J);
        }
        // No factor 2J + 1 here, because the states are single components. The squared operator is
        // diagonal in the basis, so the weights are plain squared coefficients.
        EXPECT_NEAR(sum, muB * muB * want, 1e-7 * muB * muB * want) << "state " << i;
        for (int f : {1, 2, 40, 41, 150})
            for (int pol : {0, 1, 2})
                EXPECT_NEAR(r.EvaluateMD(i, f, pol), directMD(crun, i, f, pol, false), 1e-10 * (1 + both[i][0])) << i << " " << f;
    }

    // Kramers doublets: a level sum is the sum over its pairs with muB 9.273; no limit of partners.
    ASSERT_EQ(crun.levelrecords(1).ndeg, 2);
    // Level sums use kMuBdeg and single pairs kMuB, so pair sums are rescaled by the squared ratio
    // before they are compared.
    const double scale = (kMuBdeg / kMuB) * (kMuBdeg / kMuB);
    double pairs = 0;
    for (int a = 1; a <= 2; ++a)
        for (int b = 77; b <= 78; ++b) pairs += r.EvaluateMD(a, b, 2);
    ASSERT_EQ(crun.levelrecords(77).ndeg, 2);
    EXPECT_NEAR(r.EvaluateMDdeg(1, 77, 2), scale * pairs, 1e-10 * (1 + pairs));
    // A level without degeneracy (ndeg < 1) counts as one state.
    const Int16 keep = crun.levelrecords(1).ndeg;
    for (Int16 g : {Int16(0), Int16(-1)}) {
        // The record is edited in place, and a new TransitionRun is then made from it so that the
        // level sum works with the changed ndeg.
        crun.levelrecords.write()(1).ndeg = g;
        const TransitionRun one = TransitionRun::fromLastRun(crun);
        // State 1 alone against the two states of level 77: two pairs instead of four.
        EXPECT_NEAR(one.EvaluateMDdeg(1, 77, 2), scale * (r.EvaluateMD(1, 77, 2) + r.EvaluateMD(1, 78, 2)), 1e-9) << g;
    }
    crun.levelrecords.write()(1).ndeg = keep;
    // Ten states as one level: every pair enters.
    crun.levelrecords.write()(1).ndeg = 10;
    {
        const TransitionRun wide = TransitionRun::fromLastRun(crun);
        double s = 0;
        // Ten initial states times the doublet 77, 78 make 20 pairs.
        for (int a = 1; a <= 10; ++a) s += r.EvaluateMD(a, 77, 2) + r.EvaluateMD(a, 78, 2);
        EXPECT_NEAR(wide.EvaluateMDdeg(1, 77, 2), scale * s, 1e-9 * (1 + s));
    }
    crun.levelrecords.write()(1).ndeg = keep;

    // A complex run of the same vectors times e^(i phi).
    const DMatrix re0 = crun.eigvecRe;
    const double phi = 0.7;
    // The copy gives the imaginary array its shape; the loop then overwrites both parts.
    crun.eigvecIm = crun.eigvecRe;
    for (long j = crun.eigvecRe.lbound(2); j <= crun.eigvecRe.ubound(2); ++j)
        for (long a = 1; a <= crun.eigvecRe.rows(); ++a) {
            // Read before the real part is overwritten, since the imaginary part needs the
            // original value too.
            const double x = crun.eigvecRe(a, j);
            crun.eigvecRe(a, j) = x * std::cos(phi);
            crun.eigvecIm(a, j) = x * std::sin(phi);
        }
    // run() left this at 0 after "/cf"; the run must count as complex or the imaginary parts would
    // not be used.
    crun.icalctype = 1;
    const TransitionRun cx = TransitionRun::fromLastRun(crun);
    ASSERT_TRUE(cx.complexRun());
    for (int i : initial)
        for (int f : {1, 2, 40, 41, 150})
            for (int pol : {0, 1, 2}) {
                const double want = both.at(i)[static_cast<std::size_t>(f - 1)];
                // The stored references are for polarisation 2 only. A common phase cancels in
                // conj(x) * y, so they must be unchanged; polarisations 0 and 1 are checked by the
                // direct loop alone.
                if (pol == 2) {
                    EXPECT_NEAR(cx.EvaluateMD(i, f, pol), want, 1e-9 * (1 + want)) << i << " " << f;
                }
                EXPECT_NEAR(cx.EvaluateMD(i, f, pol), directMD(crun, i, f, pol, false), 1e-10 * (1 + want)) << i << " " << f;
            }
    // Purely imaginary vectors: the coefficient screen takes the modulus, so components whose
    // real part vanishes still count.
    for (long j = crun.eigvecRe.lbound(2); j <= crun.eigvecRe.ubound(2); ++j)
        for (long a = 1; a <= crun.eigvecRe.rows(); ++a) {
            crun.eigvecRe(a, j) = 0.0;
            // Taken from the saved vectors, as eigvecRe has already been scaled by cos(phi).
            crun.eigvecIm(a, j) = re0(a, j);
        }
    const TransitionRun im = TransitionRun::fromLastRun(crun);
    for (int i : initial)
        for (int f : {1, 40, 150}) {
            const double want = both.at(i)[static_cast<std::size_t>(f - 1)];
            EXPECT_NEAR(im.EvaluateMD(i, f, 2), want, 1e-9 * (1 + want)) << i << " " << f;
        }
    crun.eigvecRe = re0;
    crun.eigvecIm = DMatrix();
}

// The squared U(k) from the ground level of the published aquo sets.
TEST_F(RunTables, AquoSetsGiveThePublishedSquaredUk) {
    const std::string file = std::string(TESSALIN_SHARED_DIR) + "/physics/validation/free-ion-aquo-levels.tsv";
    if (!fs::exists(file)) GTEST_SKIP() << "validation folder absent";
    struct Case {
        int N = 0;
        std::map<std::string, double> p;
        std::vector<std::pair<double, double>> levels;
        std::vector<double> u2[3];
    };
    std::map<std::string, Case> cases;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> w;
        std::stringstream ss(line);
        for (std::string x; std::getline(ss, x, '\t');) w.push_back(x);
        // The second column names the set; its first appearance creates the entry.
        Case& c = cases[w[1]];
        if (w[0] == "case") {
            // Two leading characters are dropped before the electron count. The remaining columns
            // are name=value pairs.
            c.N = std::stoi(w[2].substr(2));
            for (std::size_t i = 3; i < w.size(); ++i) c.p[w[i].substr(0, w[i].find('='))] = std::stod(w[i].substr(w[i].find('=') + 1));
        } else if (w[0] == "level") {
            // The J column holds 2J for odd N and J itself for even N: 9 with N = 3 becomes 4.5.
            // The case line must therefore come before its level lines, while N is still 0 until
            // then.
            c.levels.push_back({std::stod(w[2]) / (c.N % 2 ? 2.0 : 1.0), std::stod(w[3])});
        } else if (w[0].rfind("U", 0) == 0) {
            // The digit after U picks the array: U2 goes to 0, U4 to 1, U6 to 2.
            for (std::size_t i = 2; i < w.size(); ++i) c.u2[(w[0][1] - '0') / 2 - 1].push_back(std::stod(w[i]));
        }
    }
    ASSERT_EQ(cases.size(), 3u);
    for (auto& [name, c] : cases) {
        // A shell with N above 7 uses the tables of its 14 - N holes, so N = 11 needs those of
        // f^3.
        if (!generatedTablesFor(std::min(c.N, 14 - c.N))) GTEST_SKIP() << "generated tables missing";
        ASSERT_TRUE(run(racahSet(c.N, c.p["E1"], c.p["E2"], c.p["E3"], c.p["zeta"], c.p["alpha"], c.p["beta"], c.p["gamma"]),
                        "/fi")) << book_.book.text();
        const TransitionRun r = TransitionRun::fromLastRun(crun);
        // Each published level is the calculated state of its J nearest in energy.
        const double e0 = r.energy(1), p0 = c.levels.front().second;
        std::vector<int> matched;
        for (const auto& [J, E] : c.levels) {
            int best = 0;
            // Energies are compared relative to each set's first level, so a constant offset
            // between the two scales does not matter.
            for (int s = 1; s <= r.nstates(); ++s)
                if (std::fabs(r.J(s) - J) < 1e-6 &&
                    (best == 0 || std::fabs(r.energy(s) - e0 - (E - p0)) < std::fabs(r.energy(best) - e0 - (E - p0))))
                    best = s;
            ASSERT_GT(best, 0) << name;
            matched.push_back(best);
        }
        // The U(k) below start from state 1, so the first published level has to be that state.
        ASSERT_EQ(matched.front(), 1) << name;
        for (int k = 0; k < 3; ++k) {
            // The published values begin with the second level, hence one fewer than the levels
            // and the n + 1 below.
            ASSERT_EQ(c.u2[k].size() + 1, matched.size()) << name;
            for (std::size_t n = 0; n < c.u2[k].size(); ++n) {
                double u[3];
                ASSERT_TRUE(r.CalculateRMEUk(1, matched[n + 1], u[0], u[1], u[2]));
                // Squares are compared because the sign of an element depends on the arbitrary
                // signs of the vectors.
                EXPECT_NEAR(u[k] * u[k], c.u2[k][n], 0.002) << name << " U" << 2 * k + 2 << " to level " << n + 2;
                double v[3];
                ASSERT_TRUE(r.CalculateRMEUk(matched[n + 1], 1, v[0], v[1], v[2]));
                // Symmetric to the rounding of the generated tables.
                EXPECT_NEAR(v[k] * v[k], u[k] * u[k], 1e-10 * (1 + u[k] * u[k]));
            }
        }
    }
}
