// angular.h - angular-momentum algebra: the factorial table, (-1)^x, the 3j, 6j
// and 9j symbols, Wigner's small-d matrix and <l||C(k)||l'>; Condon-Shortley phases (Edmonds 1957).
#pragma once

#include <stdexcept>

#include "core/arrays.h"

// n! at position n + 1 for n = 0..79 (positions 1..80). The table is complete
// from the start of the process (it is constant-initialised), so headless
// callers and tests may read it at once; initFactorials() refills it and is
// called once by the program's start-up.
struct FactorialTable {
    double v[80];
    static constexpr long lbound() { return 1; }
    static constexpr long ubound() { return 80; }
    // Position i (1..80); any other position is a subscript error.
    double operator()(long i) const {
        if (i < 1 || i > 80) throw std::out_of_range("Subscript out of range: factorial position " + std::to_string(i));
        return v[i - 1];
    }
    double operator[](long i) const { return (*this)(i); }
};

constexpr FactorialTable makeFactorialTable() {
    FactorialTable t{};
    t.v[0] = 1.0;
    for (int i = 1; i < 80; ++i) t.v[i] = static_cast<double>(i) * t.v[i - 1];
    return t;
}

extern constinit FactorialTable factorials;

// Fills `factorials` (position 1 = 1, position i = (i - 1) * position i - 1).
void initFactorials();

// (-1)^x: -1 when |x| + 0.1 rounded to the nearest whole number (halves to even) is odd.
double phase(Single x);
// sqrt((a+b-c)! (a-b+c)! (-a+b+c)! / (a+b+c+1)!); no triangle check.
double triangleDelta(Single a, Single b, Single c);
// The 3j symbol (j1 j2 j3; m1 m2 m3); 0 when a selection rule fails.
double threej(Single j1, Single j2, Single j3, Single m1, Single m2, Single m3);
// The 6j symbol {j1 j2 j3; j4 j5 j6}; 0 when a triad breaks its triangle rule.
double sixj(Single j1, Single j2, Single j3, Single j4, Single j5, Single j6);
// The 9j symbol with rows (a b c), (d e f), (g h i); 0 when the range of the sum is empty.
double ninej(Single a, Single b, Single c, Single d, Single e, Single f, Single g, Single h, Single i);
// d^j_{m'm}(beta) = <j m'| exp(-i beta J_y) |j m> stored at d(j+1-m', j+1-m) for m', m = j..-j.
// d is not resized: indices 1..2j+1 must exist in both dimensions; other elements stay.
void wignerSmallD(Single j, double beta, DMatrix& d);
// <l1||C(k)||l2> = (-1)^l1 sqrt((2 l1 + 1)(2 l2 + 1)) (l1 k l2; 0 0 0).
double rmeCk(Int16 l1, Int16 k, Int16 l2);

// A factorial of a Single expression: (x)! from position x + 1 rounded half to even.
// Throws std::out_of_range below 0! or above 79!.
double factorialOf(Single x);
