// onebodytensors.cpp - one-electron unit and ladder operators of the f shell; matrix elements by
// the Wigner-Eckart theorem <j m|T(k)_q|j m'> = (-1)^(j-m) (j k j; -m q m') <j||T(k)||j>.
#include "rmetools/onebodytensors.h"

#include <cmath>

#include "core/angular.h"

namespace rme {

// Builds one-electron operators as tables over the spin-orbitals: for each source orbital p a
// target orbital and a value, with dML and dMS2 holding the shift in ml and in doubled ms. unitU
// moves only ml, unitT only the spin, and unitW multiplies the two; the identity and the ladder
// operators fill the same form. Orbitals that an operator sends to zero keep the defaults of
// OneElectronOp. Tensor values go through threej2, which halves its doubled arguments for threej.
double threej2(int j1, int j2, int j3, int m1, int m2, int m3) {
    return threej(0.5f * static_cast<Single>(j1), 0.5f * static_cast<Single>(j2), 0.5f * static_cast<Single>(j3),
                  0.5f * static_cast<Single>(m1), 0.5f * static_cast<Single>(m2), 0.5f * static_cast<Single>(m3));
}

double clebschGordan2(int j1, int m1, int j2, int m2, int J, int M) {
    if (m1 + m2 != M) return 0.0;
    // The arguments are doubled, so j1 - j2 + M is halved to get the exponent. It can be negative,
    // and -1 % 2 is -1 in C++, hence the abs in the parity test.
    const int e = (j1 - j2 + M) / 2;
    const double s = (std::abs(e) % 2 == 1) ? -1.0 : 1.0;
    return s * std::sqrt(static_cast<double>(J + 1)) * threej2(j1, j2, J, m1, m2, -M);
}

OneElectronOp unitU(int k, int q) {
    OneElectronOp op;
    op.dML = q;
    for (int p = 0; p < kOrbitals; ++p) {
        const int ml = orbitalML(p), ml2 = ml + q;
        // A shift out of -l..l has no target orbital; this test also keeps kShellL - ml2
        // non-negative for the parity below.
        if (ml2 < -kShellL || ml2 > kShellL) continue;
        const double v = (((kShellL - ml2) & 1) ? -1.0 : 1.0) * threej2(2 * kShellL, 2 * k, 2 * kShellL, -2 * ml2, 2 * q, 2 * ml);
        if (v == 0.0) continue;
        op.target[p] = orbitalIndex(ml2, orbitalMS2(p));
        op.value[p] = v;
    }
    return op;
}

OneElectronOp unitT(int kappa, int pi2) {
    OneElectronOp op;
    op.dMS2 = pi2;
    for (int p = 0; p < kOrbitals; ++p) {
        const int ms2 = orbitalMS2(p), ms2b = ms2 + pi2;
        // Example: pi2 = 2 takes ms2 = -1 to 1, but ms2 = 1 to 3, which is skipped.
        if (ms2b < -1 || ms2b > 1) continue;
        const double v = ((((1 - ms2b) / 2) & 1) ? -1.0 : 1.0) * threej2(1, 2 * kappa, 1, -ms2b, pi2, ms2);
        if (v == 0.0) continue;
        op.target[p] = orbitalIndex(orbitalML(p), ms2b);
        op.value[p] = v;
    }
    return op;
}

OneElectronOp unitW(int kappa, int k, int pi2, int q) {
    return productOnOneElectron(unitT(kappa, pi2), unitU(k, q));
}

OneElectronOp identityOp() {
    OneElectronOp op;
    for (int p = 0; p < kOrbitals; ++p) { op.target[p] = p; op.value[p] = 1.0; }
    return op;
}

namespace {

// S+ (dir 1) or S- (dir -1) on one electron.
OneElectronOp spinStep(int dir) {
    OneElectronOp op;
    op.dMS2 = 2 * dir;
    // dir doubles as the doubled ms of the target. The value is 1 because s(s+1) - m(m +- 1) = 1
    // for spin 1/2.
    for (int p = 0; p < kOrbitals; ++p)
        if (orbitalMS2(p) * dir < 0) { op.target[p] = orbitalIndex(orbitalML(p), dir); op.value[p] = 1.0; }
    return op;
}

// L+ (dir 1) or L- (dir -1) on one electron: sqrt(l(l+1) - m(m +- 1)).
OneElectronOp orbitStep(int dir) {
    OneElectronOp op;
    op.dML = dir;
    for (int p = 0; p < kOrbitals; ++p) {
        const int m = orbitalML(p);
        // At m * dir = l the root would be 0, so the orbital is left out.
        if (m * dir >= kShellL) continue;
        op.target[p] = orbitalIndex(m + dir, orbitalMS2(p));
        op.value[p] = std::sqrt(static_cast<double>(kShellL * (kShellL + 1) - m * (m + dir)));
    }
    return op;
}

}  // namespace

OneElectronOp spinRaise() { return spinStep(1); }
OneElectronOp spinLower() { return spinStep(-1); }
OneElectronOp orbitRaise() { return orbitStep(1); }
OneElectronOp orbitLower() { return orbitStep(-1); }

}  // namespace rme
