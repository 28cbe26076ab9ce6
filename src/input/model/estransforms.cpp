// estransforms.cpp - Racah/Slater electrostatic transforms (Racah 1949; Judd 1963, ch. 4),
// orthogonalised operators (Judd, Crosswhite & Crosswhite 1968) and the T2' shift.
#include "input/model/estransforms.h"

#include <cmath>

#include "core/uncertainty.h"

namespace input {

namespace {
// Builds the linear maps between electrostatic parameter sets and applies them to value texts.
// Type 0 is E^k, 1 is F_k and 2 is F^k, with F_k = d_k F^k. convertESparameters and t2SwitchValues
// pass small matrices to transformWithErrors, while the three 8 by 8 builders fill a matrix for
// the caller; in those, row 7 stays zero and T2 enters through column 7. Several matrices are
// inverses or products of others, so a changed coefficient must be carried through.
const double d2 = 1.0 / 225, d4 = 1.0 / 1089, d6 = 25.0 / 184041;

void racahFromFk(DMatrix& K) {  // K: E^k from F_k
    K.redim(3, 3);
    K(1, 1) = 70.0 / 9; K(1, 2) = 231.0 / 9; K(1, 3) = 2002.0 / 9;
    K(2, 1) = 1.0 / 9;  K(2, 2) = -3.0 / 9;  K(2, 3) = 7.0 / 9;
    K(3, 1) = 5.0 / 3;  K(3, 2) = 6.0 / 3;   K(3, 3) = -91.0 / 3;
}
// Inverse of racahFromFk; the first diagonal element of the product is (70/9 + 143/9 + 165/9) / 42
// = 1.
void fkFromRacah(DMatrix& L) {  // L: F_k from E^k
    L.redim(3, 3);
    L(1, 1) = 1.0 / 42;  L(1, 2) = 143.0 / 42;  L(1, 3) = 11.0 / 42;
    L(2, 1) = 1.0 / 77;  L(2, 2) = -130.0 / 77; L(2, 3) = 4.0 / 77;
    L(3, 1) = 1.0 / 462; L(3, 2) = 35.0 / 462;  L(3, 3) = -7.0 / 462;
}
const double dk[4] = {0, d2, d4, d6};
}  // namespace

double slaterFactor(int k) { return k == 2 ? d2 : k == 4 ? d4 : k == 6 ? d6 : 0; }

void convertESparameters(StrArray& results, const StrArray& values, Int16 fromType, Int16 toType,
                         Int16 N) {
    StrArray work(1, 3);
    for (int j = 1; j <= 3; ++j) work(j) = values(j);
    if (fromType == toType) {
        for (int i = 1; i <= 3; ++i) results(i) = values(i);
    } else {
        DMatrix M(3, 3);
        if (toType == 0) {
            racahFromFk(M);
            // The matrix expects F_k, so F^k input scales each column by its d_k; the opposite
            // direction divides the rows instead.
            if (fromType == 2)
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) M(i, j) *= dk[j];
        } else if (fromType == 0) {
            fkFromRacah(M);
            if (toType == 2)
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) M(i, j) /= dk[i];
        } else {
            for (int i = 1; i <= 3; ++i) M(i, i) = toType == 1 ? dk[i] : 1 / dk[i];
        }
        StrArray out(1, 3);
        transformWithErrors(out, work, M, 3, "#####.##", "###.##");
        for (int i = 1; i <= 3; ++i) results(i) = out(i);
    }
    if (N == 1 || N == 13) return;
    if (fromType == toType) {
        results(4) = values(7);
        return;
    }
    StrArray w7(1, 7);
    // The fourth result is computed from the original inputs, not from the rounded texts just
    // stored, so results and values must be separate arrays.
    for (int j = 1; j <= 7; ++j) w7(j) = values(j);
    DMatrix m(1, 7);
    const long nn1 = static_cast<long>(N) * (N - 1);
    if (fromType == 0) {
        double a = -15.0 * (N - 14) * N / 26;
        // nn1 / 2 counts electron pairs: at N = 3 this is 3 * 9/13, about 2.08. The toType 0
        // branch is the inverse and divides by the same count.
        m(1, 1) = nn1 / 2.0 * 9 / 13;
        m(1, 4) = a * 8 / 5;
        m(1, 5) = a / 15;
        m(1, 6) = a * 2 / 25;
        m(1, 7) = nn1 / 2.0;
    } else if (toType == 0) {
        double sc = fromType == 2 ? 1 : 0;
        // This is -9/13 times the E^1 row of racahFromFk (9/13 * 70/9 = 70/13), since the input
        // here is F_k or F^k.
        m(1, 1) = -70.0 / 13 * (sc ? d2 : 1);
        m(1, 2) = -231.0 / 13 * (sc ? d4 : 1);
        m(1, 3) = -2002.0 / 13 * (sc ? d6 : 1);
        if (N != 1) {
            double b = (15.0 * (N - 14) / 13) / (N - 1);
            m(1, 4) = b * 8 / 5;
            m(1, 5) = b / 15;
            m(1, 6) = b * 2 / 25;
        }
        if (nn1 != 0) m(1, 7) = 2.0 / N / (N - 1);
    } else {
        m(1, 7) = 1;
    }
    StrArray out(1, 1);
    transformWithErrors(out, w7, m, 3, "#####.##", "###.##");
    results(4) = out(1);
}

void esTransformMatrix(DMatrix& A, Int16 N, Int16 esType, bool useT2p) {
    if (A.ubound(1) < 8 || A.ubound(2) < 8 || A.lbound(1) > 1 || A.lbound(2) > 1) A.redim(8, 8);
    for (long i = 1; i <= A.ubound(1); ++i)
        for (long j = 1; j <= A.ubound(2); ++j) A(i, j) = 0;
    A(1, 1) = 1; A(1, 4) = 4.0 / 5; A(1, 5) = 1.0 / 30; A(1, 6) = 1.0 / 25;
    A(2, 2) = 1;
    A(3, 3) = 1; A(3, 4) = -2.0 / 5;
    // With T2' this shift is already part of the third parameter, so it must not be added again.
    A(3, 7) = useT2p ? 0 : (N - 2) / 70.0 / std::sqrt(2.0);
    A(4, 4) = 4.0 / 5;
    A(5, 4) = -4; A(5, 5) = -1.0 / 6;
    A(6, 4) = 8.0 / 5; A(6, 5) = 1.0 / 15; A(6, 6) = 2.0 / 25;
    A(8, 8) = 1;
    if (esType == 0) {
        A(8, 1) = 9.0 / 13;
        if (N != 1 && N != 13) {
            double c = (-15.0 / 13) * (N - 14) / (N - 1);
            A(8, 4) = c * 8 / 5;
            A(8, 5) = c / 15;
            A(8, 6) = c * 2 / 25;
        }
    } else {
        DMatrix K;
        racahFromFk(K);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) A(i, j) = K(i, j);
        // Row 8 needs no other terms here, because the E^1 and column 4 to 6 parts cancel once the
        // fourth result of convertESparameters is put into the esType 0 row. The guard avoids
        // dividing by zero at N = 1.
        if (N > 1) A(8, 8) = 2.0 / (N - 1) / N;
        if (esType == 2)
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) A(i, j) *= dk[j];
    }
}

// Undoes the esType 0 matrix of esTransformMatrix built without T2'. There is no clearing loop, so
// unassigned elements depend on redim giving zeros.
void orthoToConventionalEkMatrix(DMatrix& B, Int16 N) {
    B.redim(8, 8);
    B(1, 1) = 1; B(1, 6) = -1.0 / 2;
    B(2, 2) = 1;
    B(3, 3) = 1; B(3, 4) = 1.0 / 2; B(3, 7) = (2 - N) / 70.0 / std::sqrt(2.0);
    B(4, 4) = 5.0 / 4;
    B(5, 4) = -30; B(5, 5) = -6;
    B(6, 5) = 5; B(6, 6) = 25.0 / 2;
    B(8, 1) = -9.0 / 13;
    // Sum of 9/26, left over from removing 9/13 of element 1, and 15 (N - 14) / (13 (N - 1)); it
    // vanishes at N = 11.
    if (N != 1 && N != 13) B(8, 6) = 1.5 * (N - 11) / (N - 1);
    B(8, 8) = 1;
}

void orthoToConventionalFkMatrix(DMatrix& C, Int16 N) {
    C.redim(8, 8);
    const double t = (N - 2) / 70.0 / std::sqrt(2.0);
    // These equal 1 / (42 d2), 1 / (77 d4) and 1 / (462 d6), so rows 1 to 3 are fkFromRacah times
    // the E^k rows, taken on to F^k.
    const double a = 225.0 / 42, b = 1089.0 / 77, c = 5577.0 / 350;
    C(1, 1) = a; C(1, 2) = a * 143; C(1, 3) = a * 11; C(1, 4) = a * 11 / 2; C(1, 6) = -0.5 * a; C(1, 7) = -t * a * 11;
    C(2, 1) = b; C(2, 2) = -130 * b; C(2, 3) = 4 * b; C(2, 4) = 4 * b / 2; C(2, 6) = -b / 2; C(2, 7) = -t * 4 * b;
    C(3, 1) = c; C(3, 2) = 35 * c; C(3, 3) = -7 * c; C(3, 4) = -7 * c / 2; C(3, 6) = -c / 2; C(3, 7) = t * 7 * c;
    C(4, 4) = 5.0 / 4;
    C(5, 4) = -30; C(5, 5) = -6;
    C(6, 5) = 5; C(6, 6) = 25.0 / 2;
    C(8, 8) = N * (N - 1) / 2.0;
}

// The coefficients are the E^3 column of fkFromRacah, as F_k for tag 1 (75 * 11/14 / 225 = 11/42)
// and as F^k for tag 2.
bool t2ShiftCoefficients(const std::string& tag, double coef[3]) {
    if (tag == "0") {
        coef[0] = 0; coef[1] = 0; coef[2] = 1;
    } else if (tag == "1") {
        coef[0] = (75.0 * 11 / 14) / 225; coef[1] = (4.0 * 99 / 7) / 1089; coef[2] = -(5577.0 * 7 / (25 * 14)) * 25 / 184041;
    } else if (tag == "2") {
        coef[0] = 75.0 * 11 / 14; coef[1] = 4.0 * 99 / 7; coef[2] = -5577.0 * 7 / (25 * 14);
    } else {
        return false;
    }
    return true;
}

bool t2SwitchValues(StrArray& box, const std::string& t2Text, Int16 N, const std::string& tag, bool toPrime) {
    if (N < 3 || N > 11) return false;
    double coef[3];
    if (!t2ShiftCoefficients(tag, coef)) return false;
    const double c = (N - 2) / (70 * std::sqrt(2.0));
    const double s = toPrime ? 1 : -1;
    // In E^k form only the third parameter shifts, so one row is enough: at N = 3 a T2 of 300
    // moves it by 300 / 98.995, about 3.03.
    const int first = tag == "0" ? 3 : 1;
    const int n = 3 - first + 1;
    StrArray in(1, n + 1), out(1, n);
    DMatrix M(n, n + 1);
    for (int i = 1; i <= n; ++i) {
        in(i) = box(first + i - 1);
        M(i, i) = 1;
        M(i, n + 1) = s * c * coef[first + i - 2];
    }
    in(n + 1) = t2Text;
    transformWithErrors(out, in, M, 3, "#####.##", "##.###");
    for (int i = 1; i <= n; ++i) box(first + i - 1) = out(i);
    return true;
}

}  // namespace input
