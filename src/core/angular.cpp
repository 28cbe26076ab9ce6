// angular.cpp - angular-momentum algebra: factorials, phases, 3j/6j/9j symbols (Racah
// formulae, Edmonds 1957 eqs. 3.7.3, 6.3.7, 6.4.3), Wigner's small d (Wigner 1959, eq. 15.27).
#include "core/angular.h"

#include <cmath>
#include <string>

// Shared by every factorial taken in the code below. constinit guarantees constant initialisation,
// so initialisers of other static objects can already use it.
constinit FactorialTable factorials = makeFactorialTable();

// Refills v so that v[n] holds n! for n from 0 to 79, each entry built on the one before: v[3] = 3
// * v[2] = 6.
void initFactorials() {
    factorials.v[0] = 1.0;
    for (int i = 2; i <= 80; ++i) factorials.v[i - 1] = static_cast<double>(i - 1) * factorials.v[i - 2];
}

namespace {

// The table position of x!: x + 1 rounded to the nearest whole number, halves to even.
inline long factorialPosition(Single x) {
    // Rounding absorbs Single error: an x of 2.9999998 still gives position 4, the place of 3!.
    return static_cast<long>(std::nearbyint(static_cast<double>(x + 1.0f)));
}

// x! for a Single expression as long double (products of several factorials
// stay far from overflow this way).
inline long double fct(Single x) {
    return static_cast<long double>(factorials(factorialPosition(x)));
}

}  // namespace

double factorialOf(Single x) { return factorials(factorialPosition(x)); }

double phase(Single x) {
    // The 0.1 pushes halves upward before rounding, so 0.5, 1.5 and 2.5 give 1, 2 and 3 and the
    // sign alternates. Plain half-to-even rounding would give 0, 2 and 2.
    const long n = static_cast<long>(std::nearbyint(static_cast<double>(std::fabs(x) + 0.1f)));
    return (n % 2 != 0) ? -1.0 : 1.0;
}

// Does not test the triangle rule itself; sixj calls it only after its range check has ruled out
// negative arguments. For (1, 1, 0) it gives sqrt(2!/3!) = 0.577.
double triangleDelta(Single a, Single b, Single c) {
    const long double num = fct(a + b - c) * fct(a - b + c) * fct(-a + b + c);
    return static_cast<double>(std::sqrt(num / fct(a + b + c + 1.0f)));
}

// Returns 0 when the m do not add up to 0, the j break the triangle rule or some |m| exceeds its
// j. Worked case: (1 1 0; 0 0 0) has the root sqrt(2/6) and the single term -1 at t = 0, giving
// -0.577.
double threej(Single j1, Single j2, Single j3, Single m1, Single m2, Single m3) {
    if (std::fabs(m1 + m2 + m3) > 0.01f) return 0.0;
    if (std::fabs(j1 - j2) > j3 + 0.001f || j3 - 0.001f > j1 + j2) return 0.0;
    if (j2 - std::fabs(m2) < -0.01f || j1 - std::fabs(m1) < -0.01f || j3 - std::fabs(m3) < -0.01f)
        return 0.0;

    const long double num = fct(j1 + j2 - j3) * fct(j1 - m1) * fct(j2 - m2) * fct(j3 - m3) * fct(j3 + m3);
    const long double den = fct(j1 - j2 + j3) * fct(j1 + j2 + j3 + 1.0f) * fct(-j1 + j2 + j3) *
                            fct(j1 + m1) * fct(j2 + m2);

    long double sum = 0.0L;
    // t never passes j1 - m1 or j3 + m3, so 36 covers the whole sum while the smaller of these is
    // at most 36.
    for (int it = 0; it <= 36; ++it) {
        const Single t = static_cast<Single>(it);
        // This one test keeps two factorial arguments from going negative: j2 + j3 - m1 - t and j2
        // - j3 + m1 + t.
        if (std::fabs(j3 - m1 - t) - 0.01f > j2) continue;
        if (j3 + m3 - t < -0.01f) continue;
        if (j1 - m1 - t < -0.01f) continue;
        const long double tn = fct(j1 + m1 + t) * fct(j2 + j3 - m1 - t);
        const long double td = fct(t) * fct(j1 - m1 - t) * fct(j3 + m3 - t) * fct(j2 - j3 + m1 + t);
        sum += static_cast<long double>(phase(j1 - m1 - t)) * tn / td;
    }
    return phase(j1 - j2 - m3) * static_cast<double>(std::sqrt(num / den) * sum);
}

// Sums over x from the largest alpha to the smallest beta, where every factorial argument is
// non-negative. For {1 1 0; 1 1 1} only x = 3 remains: -4! times the four triangle factors gives
// -1/3.
double sixj(Single j1, Single j2, Single j3, Single j4, Single j5, Single j6) {
    const Single a = j1, b = j2, c = j3, d = j4, e = j5, f = j6;
    const Single alpha[4] = {a + b + c, a + e + f, b + d + f, d + e + c};
    const Single beta[3] = {a + b + d + e, b + c + e + f, a + c + d + f};
    Single alphaMax = 0.0f, betaMin = 999.0f;
    for (int i = 0; i < 3; ++i) {
        if (alpha[i] > alphaMax + 0.001f) alphaMax = alpha[i];
        if (beta[i] < betaMin - 0.001f) betaMin = beta[i];
    }
    if (alpha[3] > alphaMax + 0.001f) alphaMax = alpha[3];
    // The twelve differences beta - alpha are the triangle expressions of the four triads.
    // {0 0 0; 0 0 0} = 1 (betaMin = alphaMax = 0 is an ordinary one-term sum).
    if (betaMin - alphaMax < -0.001f) return 0.0;

    // The sign is (-1)^x; x rises by one, so flipping s follows it.
    long double s = phase(alphaMax) < 0.0 ? -1.0L : 1.0L;
    long double sum = 0.0L;
    for (Single x = alphaMax; x <= betaMin; x += 1.0f) {
        const long double den = fct(x - alpha[0]) * fct(x - alpha[1]) * fct(x - alpha[2]) * fct(x - alpha[3]) *
                                fct(beta[0] - x) * fct(beta[1] - x) * fct(beta[2] - x);
        sum += s * fct(x + 1.0f) / den;
        s = -s;
    }
    return triangleDelta(a, b, c) * static_cast<double>(sum) * triangleDelta(a, e, f) *
           triangleDelta(d, b, f) * triangleDelta(d, e, c);
}

// Sums products of three 6j symbols over the x that their shared triads allow. The row and column
// triads are not tested here: sixj returns 0 when one fails.
double ninej(Single a, Single b, Single c, Single d, Single e, Single f, Single g, Single h, Single i) {
    Single xMax = 999.0f;
    if (d + h < xMax) xMax = d + h;
    if (a + i < xMax - 0.001f) xMax = a + i;
    if (b + f < xMax - 0.001f) xMax = b + f;
    Single xMin = 0.0f;
    if (std::fabs(d - h) > xMin + 0.001f) xMin = std::fabs(d - h);
    if (std::fabs(a - i) > xMin + 0.001f) xMin = std::fabs(a - i);
    if (std::fabs(b - f) > xMin + 0.001f) xMin = std::fabs(b - f);
    // An empty range gives 0; a range that ends at x = 0 (a zero in a row or
    // column) is an ordinary one-term sum.
    if (xMin - 0.001f > xMax) return 0.0;

    // This is (-1)^(2x): -1 when x is half-integral. Steps of one never change that, so one sign
    // serves the whole sum.
    const double s = (std::fabs(std::floor(xMin) - xMin) > 0.001f) ? -1.0 : 1.0;
    double sum = 0.0;
    for (Single x = xMin; x <= xMax + 0.001f; x += 1.0f)
        sum += s * (2.0 * x + 1.0) * sixj(a, d, g, h, i, x) * sixj(b, e, h, d, x, f) * sixj(c, f, i, x, a, b);
    return sum;
}

// Rows and columns run from m = j down to -j, with (1, 1) holding mp = m = j. For j = 1/2 the
// first row is cos(beta/2), -sin(beta/2).
void wignerSmallD(Single j, double beta, DMatrix& d) {
    const double c = std::cos(beta / 2.0), s = std::sin(beta / 2.0);
    const long dim = static_cast<long>(std::nearbyint(2.0 * j)) + 1;
    for (long ip = 0; ip < dim; ++ip) {
        const Single mp = j - static_cast<Single>(ip);
        for (long im = 0; im < dim; ++im) {
            const Single m = j - static_cast<Single>(im);
            const long double p = std::sqrt(fct(j - mp) * fct(j + mp) * fct(j + m) * fct(j - m));
            // The limits keep all four factorials in den at non-negative arguments.
            Single tMin = (mp - m > 0.0f) ? mp - m : 0.0f;
            Single tMax = (j - m < j + mp) ? j - m : j + mp;
            double sum = 0.0;
            for (Single t = tMin; t <= tMax + 0.001f; t += 1.0f) {
                const long double den = fct(j + mp - t) * fct(j - m - t) * fct(t) * fct(t + m - mp);
                // ec and es add up to 2j, and neither is negative within the limits of t.
                const int ec = static_cast<int>(std::nearbyint(2.0 * j + mp - m - 2.0 * t));
                const int es = static_cast<int>(std::nearbyint(2.0 * t + m - mp));
                // std::pow(0, 0) is 1, as the formula wants.
                sum += phase(t) * static_cast<double>(p / den) * std::pow(c, ec) * std::pow(s, es);
            }
            d(ip + 1, im + 1) = sum;
        }
    }
}

// The two minus signs cancel in rmeCk(1, 1, 0): -sqrt(3) * -0.577 = 1. For odd l1 + k + l2 the
// terms of the threej sum cancel.
double rmeCk(Int16 l1, Int16 k, Int16 l2) {
    return phase(static_cast<Single>(l1)) * std::sqrt(static_cast<double>((2 * l1 + 1) * (2 * l2 + 1))) *
           threej(l1, k, l2, 0.0f, 0.0f, 0.0f);
}
