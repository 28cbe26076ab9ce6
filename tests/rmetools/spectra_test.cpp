// Whole spectra from the generated tables: the free-ion levels of Pr3+, Nd3+ and Er3+ (aquo) of Carnall,
// Fields & Rajnak 1968 with their published parameters, the squared U(k) from the ground level, and the
// particle-hole symmetry f^N <-> f^(14-N).
#include <gtest/gtest.h>

#include <map>

#include "freeion.h"
#include "validation.h"

using namespace rmetest;

namespace {

struct Case {
    int N = 0;
    FreeIonParams p;
    std::vector<std::pair<double, double>> levels;   // (J, E)
    std::vector<double> u2[3];
};

std::map<std::string, Case> readCases() {
    std::map<std::string, Case> cases;
    for (const auto& row : readTsv("free-ion-aquo-levels.tsv")) {
        if (row[0] == "case") {
            Case& c = cases[row[1]];
            c.N = std::stoi(row[2].substr(2));
            for (std::size_t i = 3; i < row.size(); ++i) {
                const auto eq = row[i].find('=');
                const std::string key = row[i].substr(0, eq);
                const double v = std::stod(row[i].substr(eq + 1));
                if (key == "E1") c.p.E1 = v; else if (key == "E2") c.p.E2 = v; else if (key == "E3") c.p.E3 = v;
                else if (key == "zeta") c.p.zeta = v; else if (key == "alpha") c.p.alpha = v;
                else if (key == "beta") c.p.beta = v; else if (key == "gamma") c.p.gamma = v;
            }
        } else if (row[0] == "level") {
            Case& c = cases[row[1]];
            const double J = std::stod(row[2]) / (c.N % 2 ? 2.0 : 1.0);
            c.levels.push_back({J, std::stod(row[3])});
        } else if (row[0].rfind("U", 0) == 0) {
            Case& c = cases[row[1]];
            const int k = row[0][1] - '0';
            for (std::size_t i = 2; i < row.size(); ++i) c.u2[k / 2 - 1].push_back(std::stod(row[i]));
        }
    }
    return cases;
}

}  // namespace

TEST(FreeIonSpectra, PublishedAquoLevelsAndIntensityElements) {
    if (!validationPresent("free-ion-aquo-levels.tsv")) GTEST_SKIP() << "validation folder absent: " << validationDir();
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const auto cases = readCases();
    ASSERT_EQ(cases.size(), 3u);
    for (const auto& [name, c] : cases) {
        const FreeIonTables tb(c.N);
        const auto levels = freeIonLevels(tb, c.p);
        const double e0 = levels.front().energy, p0 = c.levels.front().second;
        std::vector<int> matched;
        for (const auto& [J, E] : c.levels) {
            int best = -1;
            for (std::size_t i = 0; i < levels.size(); ++i)
                if (std::fabs(levels[i].J - J) < 1e-6 &&
                    (best < 0 || std::fabs(levels[i].energy - e0 - (E - p0)) < std::fabs(levels[static_cast<std::size_t>(best)].energy - e0 - (E - p0))))
                    best = static_cast<int>(i);
            ASSERT_GE(best, 0);
            EXPECT_NEAR(levels[static_cast<std::size_t>(best)].energy - e0, E - p0, 2.5) << name << " J=" << J << " E=" << E;
            EXPECT_EQ(std::count(matched.begin(), matched.end(), best), 0) << name << " level matched twice";
            matched.push_back(best);
        }
        for (int k = 2; k <= 6; k += 2) {
            const auto& ref = c.u2[k / 2 - 1];
            ASSERT_EQ(ref.size() + 1, matched.size()) << name;
            for (std::size_t i = 0; i < ref.size(); ++i) {
                const double u = levelUk(tb, levels[static_cast<std::size_t>(matched[0])],
                                         levels[static_cast<std::size_t>(matched[i + 1])], k);
                EXPECT_NEAR(u * u, ref[i], 0.002) << name << " U" << k << " to level " << i + 2;
            }
        }
    }
}

// With M^k = P^k = 0 the spectrum of f^(14-N) equals that of f^N with zeta and T2..T8 negated (the
// calculation programs' conjsign on the tables of the complement shell) - for a T2' value as it stands, and
// for a T2 value with the T2 correction of the calculation's electron count 14-N and the T2 value as given.
TEST(FreeIonSpectra, ParticleHoleSymmetry) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    FreeIonParams p;
    p.E1 = 4700; p.E2 = 23; p.E3 = 480; p.zeta = 900; p.alpha = 20; p.beta = -600; p.gamma = 1200;
    const double T[6] = {250, 40, 60, -300, 350, 300};
    for (const bool t2Prime : {false, true})
        for (int N = 2; N <= 6; ++N) {
            for (int i = 0; i < 6; ++i) p.T[i] = N >= 3 ? T[i] : 0.0;
            p.t2Prime = t2Prime;
            const auto a = freeIonLevels(FreeIonTables(14 - N), p);
            const auto b = freeIonLevels(FreeIonTables(N), p, 14 - N, -1.0);
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i) {
                EXPECT_NEAR(a[i].energy - a[0].energy, b[i].energy - b[0].energy, 1e-6)
                    << "f" << N << (t2Prime ? " T2'" : " T2") << " level " << i;
                EXPECT_DOUBLE_EQ(a[i].J, b[i].J);
            }
        }
}

// The t2 column is Judd's t2 less (N-2) X / (70 sqrt 2), X = c2 f2 + c4 f4 - c6 f6 (Judd 1966): odd under
// particle-hole conjugation, t2'(f^(14-N)) = -t2'(f^N) off the diagonal, and on it up to one constant
// (the f_k of the complement differ from those of f^N by a constant), N = 3..6.
TEST(FreeIonSpectra, T2PrimeIsOddUnderConjugation) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    for (int N = 3; N <= 6; ++N) {
        const FreeIonTables A(14 - N), B(N);
        const double c = A.t[0](1, 1) + B.t[0](1, 1);
        double worst = 0.0, largest = 0.0;
        for (long x = 1; x <= A.t[0].rows(); ++x)
            for (long y = 1; y <= A.t[0].rows(); ++y) {
                worst = std::max(worst, std::fabs(A.t[0](x, y) + B.t[0](x, y) - (x == y ? c : 0.0)));
                largest = std::max(largest, std::fabs(B.t[0](x, y)));
            }
        EXPECT_LT(worst, 1e-9) << "f" << N;
        EXPECT_GT(largest, 0.1) << "f" << N;   // not trivially zero
    }
}
