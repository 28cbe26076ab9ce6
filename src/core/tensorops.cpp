// tensorops.cpp - C(k)q in the |l m> basis by the Wigner-Eckart theorem:
// <l m|C(k)q|l m'> = (-1)^(l-m) (l k l; -m q m') <l||C(k)||l> (Edmonds 1957, eq. 5.4.1).
#include "core/tensorops.h"

#include <cmath>

#include "core/angular.h"

namespace {

double sumSquares(const DMatrix& m) {
    double s = 0.0;
    for (long j = 1; j <= m.ubound(2); ++j)
        for (long i = 1; i <= m.ubound(1); ++i) s += m(i, j) * m(i, j);
    return s;
}

// Re-dimensions re and im to 1..2l+1 square and calls f(i, j, mi, mj, ph, kk, r) for
// every element: m_i = i - l - 1, ph = (-1)^(l - m_i), kk = k, r = <l||C(k)||l>.
template <class F>
void forEachElement(Int16 l, Int16 k, DMatrix& re, DMatrix& im, F&& f) {
    const long dim = 2L * l + 1;
    re.redim(1, dim, 1, dim);
    im.redim(1, dim, 1, dim);
    const Single kk = static_cast<Single>(k);
    const double r = rmeCk(l, static_cast<Int16>(std::lround(kk)), l);
    for (long i = 1; i <= dim; ++i) {
        const Single mi = static_cast<Single>(i - l - 1);
        const double ph = phase(static_cast<Single>(l) - mi);
        for (long j = 1; j <= dim; ++j) f(i, j, mi, static_cast<Single>(j - l - 1), ph, kk, r);
    }
}

}  // namespace

void buildCkqMatrix(Int16 l, Int16 k, Int16 q, DMatrix& re, DMatrix& im, double& norm) {
    forEachElement(l, k, re, im, [&](long i, long j, Single mi, Single mj, double ph, Single kk, double r) {
        re(i, j) = ph * threej(l, kk, l, -mi, q, mj) * r;
        im(i, j) = 0.0;
    });
    norm = sumSquares(re) + sumSquares(im);
}

void buildCkqMatrixPair(Int16 l, Int16 k, Int16 q, DMatrix& re, DMatrix& im, double& norm) {
    forEachElement(l, k, re, im, [&](long i, long j, Single mi, Single mj, double ph, Single kk, double r) {
        const double a = threej(l, kk, l, -mi, q, mj) * r;
        const double b = phase(q) * threej(l, kk, l, -mi, -static_cast<Single>(q), mj) * r;
        re(i, j) = ph * (a + b);
        im(i, j) = ph * (a - b);
    });
    norm = (sumSquares(re) + sumSquares(im)) / 2.0;
}
