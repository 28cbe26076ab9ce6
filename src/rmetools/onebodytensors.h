// onebodytensors.h - the one-electron tensor operators of the f shell as second-quantised operators:
// unit tensors u(k)_q, t(kappa)_pi with <l||u(k)||l> = <s||t(kappa)||s> = 1 (Edmonds 1957, eq. 5.4.1), their
// products, and the ladder operators S+-, L+- (Condon-Shortley phases).
#pragma once

#include "rmetools/determinantbasis.h"

namespace rme {

// Orbital unit tensor component u(k)_q (spin untouched).
OneElectronOp unitU(int k, int q);
// Spin unit tensor component t(kappa)_pi, twice pi given (pi2 = -2, 0, 2 for kappa = 1); orbit untouched.
OneElectronOp unitT(int kappa, int pi2);
// Double tensor component w(kappa k)_{pi q} = t(kappa)_pi u(k)_q of one electron.
OneElectronOp unitW(int kappa, int k, int pi2, int q);
// The identity of one electron (so that sum_i 1_i = N).
OneElectronOp identityOp();
OneElectronOp spinRaise();
OneElectronOp spinLower();
OneElectronOp orbitRaise();
OneElectronOp orbitLower();

// Clebsch-Gordan coefficient <j1 m1 j2 m2 | J M>, every argument given doubled.
double clebschGordan2(int j1, int m1, int j2, int m2, int J, int M);
// 3j symbol with doubled arguments (the Single-argument threej of core/angular.h underneath).
double threej2(int j1, int j2, int j3, int m1, int m2, int m3);

}  // namespace rme
