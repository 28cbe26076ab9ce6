// An independent route to the free-ion levels: the Hamiltonian built directly in the determinantal basis
// (Slater-Condon, F^k f_k with f_k = sum_{i<j} C_i(k).C_j(k), zeta sum_i l_i.s_i, alpha L^2, beta G(G2),
// gamma G(SO7)) and diagonalised in the M_J = 0 or 1/2 block, which holds every level once. Its levels equal
// those assembled from the generated tables for Pr3+ (f^2), Nd3+ (f^3) and Er3+ (f^11).
#include <gtest/gtest.h>

#include "freeion.h"
#include "rmetools/determinantbasis.h"
#include "rmetools/onebodytensors.h"
#include "rmetools/termstates.h"

using namespace rmetest;

namespace {

std::vector<double> determinantalLevels(int N, const FreeIonParams& p) {
    const rme::DeterminantBasis B(N);
    const int mj2 = N % 2;
    std::vector<int> idx;
    for (int i = 0; i < B.size(); ++i) {
        int ml = 0, ms2 = 0;
        for (int q = 0; q < rme::kOrbitals; ++q)
            if (B.mask(i) & (1u << q)) { ml += rme::orbitalML(q); ms2 += rme::orbitalMS2(q); }
        if (2 * ml + ms2 == mj2) idx.push_back(i);
    }
    const double F[3] = {(p.E1 + 143 * p.E2 + 11 * p.E3) * 225.0 / 42.0, (p.E1 - 130 * p.E2 + 4 * p.E3) * 1089.0 / 77.0,
                         (p.E1 + 35 * p.E2 - 7 * p.E3) * 184041.0 / 25.0 / 462.0};
    const int n = static_cast<int>(idx.size());
    std::vector<double> H(static_cast<std::size_t>(n) * n, 0.0);
    for (int b = 0; b < n; ++b) {
        rme::StateVector e(static_cast<std::size_t>(B.size()), 0.0), out(static_cast<std::size_t>(B.size()), 0.0);
        e[static_cast<std::size_t>(idx[static_cast<std::size_t>(b)])] = 1.0;
        for (int k = 2; k <= 6; k += 2) {
            const double ck = 7.0 * rme::threej2(6, 2 * k, 6, 0, 0, 0);
            rme::applyUdotU(B, k, e, out, F[k / 2 - 1] * ck * ck / 2.0);
            out[static_cast<std::size_t>(idx[static_cast<std::size_t>(b)])] -= F[k / 2 - 1] * ck * ck / 2.0 * N / 7.0;
        }
        // l.s = sum_q (-1)^q l_q s_-q, l = sqrt(84) u(1), s = sqrt(3/2) t(1)
        for (int q = -1; q <= 1; ++q)
            rme::applyOneElectron(B, rme::productOnOneElectron(rme::unitU(1, q), rme::unitT(1, -2 * q)), e, out,
                                  p.zeta * ((q & 1) ? -1.0 : 1.0) * std::sqrt(84.0 * 1.5));
        rme::applyUdotU(B, 1, e, out, p.alpha * 84.0 + p.beta * 3.0 / 4.0 + p.gamma * 3.0 / 5.0);
        rme::applyUdotU(B, 5, e, out, p.beta * 11.0 / 4.0 + p.gamma * 11.0 / 5.0);
        rme::applyUdotU(B, 3, e, out, p.gamma * 7.0 / 5.0);
        for (int a = 0; a < n; ++a) H[static_cast<std::size_t>(a) * n + b] = out[static_cast<std::size_t>(idx[static_cast<std::size_t>(a)])];
    }
    std::vector<std::vector<double>> ev;
    return symmetricEigen(H, n, ev);
}

}  // namespace

TEST(DeterminantalRoute, FreeIonLevelsEqualThoseFromTheTables) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    struct C { int N; FreeIonParams p; };
    std::vector<C> cases(3);
    cases[0].N = 2; cases[0].p.E1 = 4548.2; cases[0].p.E2 = 21.937; cases[0].p.E3 = 466.73; cases[0].p.zeta = 740.75;
    cases[0].p.alpha = 21.255; cases[0].p.beta = -799.94; cases[0].p.gamma = 1342.9;
    cases[1].N = 3; cases[1].p.E1 = 4739.3; cases[1].p.E2 = 23.999; cases[1].p.E3 = 485.96; cases[1].p.zeta = 884.58;
    cases[1].p.alpha = 0.5611; cases[1].p.beta = -117.15; cases[1].p.gamma = 1321.3;
    cases[2].N = 11; cases[2].p.E1 = 6769.9; cases[2].p.E2 = 32.388; cases[2].p.E3 = 646.62; cases[2].p.zeta = 2380.7;
    cases[2].p.alpha = 18.347; cases[2].p.beta = -509.28; cases[2].p.gamma = 649.71;
    for (const auto& c : cases) {
        const auto det = determinantalLevels(c.N, c.p);
        const auto tab = freeIonLevels(FreeIonTables(c.N), c.p);
        ASSERT_EQ(det.size(), tab.size()) << "f" << c.N;
        for (std::size_t i = 0; i < det.size(); ++i)
            EXPECT_NEAR(det[i] - det[0], tab[i].energy - tab[0].energy, 1e-6) << "f" << c.N << " level " << i;
    }
}
