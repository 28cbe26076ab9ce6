// magneticcombinations.cpp - the zi <-> mk, pk tables (Judd, Crosswhite & Crosswhite 1968).
#include "rmetools/magneticcombinations.h"

#include "platform/atomicfile.h"
#include "rmetools/rmetablefiles.h"

namespace rme {

// Keeps the coefficient tables C, A and B as constants and joins them into one table of 12 rows
// (a1..a11, ac) by 6 columns (M0, M2, M4, P2, P4, P6). aiCoefficient chooses the source table by
// row and column, and writeAiCoefficientTable asks it for each cell and hands the finished text to
// the file writer. The lookups use their indices as given, so callers must keep q in 0..4, op in
// 1..8 and kcol in 0..2.
double zissToMk(int q, int kcol) {
    static const double C[5][3] = {{0, 0, 0},
                                   {(4.0 / 165) * 55, (4.0 / 165) * -44, (4.0 / 165) * -50},
                                   {0, (1.0 / 770) * 66, (1.0 / 770) * -175},
                                   {0, (8.0 / 77) * 143, (8.0 / 77) * -175},
                                   {0, (-3.0 / 22) * 286, (-3.0 / 22) * 175}};
    return C[q][kcol];
}

double zicToMk(int op, int kcol) {
    static const double A[8][3] = {{7.0 / 15, (8.0 / 21) * (7.0 / 15), (-5.0 / 33) * (7.0 / 15)},
                                   {(-1.0 / 9) * 33, (-1.0 / 9) * 148, (1805.0 / 11) * (-1.0 / 9)},
                                   {49.0 / 30, (8.0 / 21) * (49.0 / 30), (-5.0 / 33) * (49.0 / 30)},
                                   {(-7.0 / 18) * 33, (-7.0 / 18) * 148, (1805.0 / 11) * (-7.0 / 18)},
                                   {(1.0 / 40) * -627, (1.0 / 40) * 29, (145.0 / 11) * (1.0 / 40)},
                                   {(1.0 / 24) * 33, (1.0 / 24) * -296, (1805.0 / 11) * (1.0 / 24)},
                                   {(1.0 / 16) * 429, 0, (-1455.0 / 11) * (1.0 / 16)},
                                   {-17.0 / 40, -1.0 / 40, -1.0 / 88}};
    // op counts from 1 while the array counts from 0: z5 (op 1) is row 0 and zc (op 8) is row 7.
    return A[op - 1][kcol];
}

double zicToPk(int op, int kcol) {
    static const double B[8][3] = {{(11.0 / 30) * 5, (11.0 / 30) * 6, (11.0 / 30) * -91},
                                   {(-55.0 / 6) * 5, (-55.0 / 6) * 6, (-55.0 / 6) * -91},
                                   {(11.0 / 60) * 5, (11.0 / 60) * 6, (11.0 / 60) * -91},
                                   {(-55.0 / 12) * 5, (-55.0 / 12) * 6, (-55.0 / 12) * -91},
                                   {(21.0 / 80) * 35, (21.0 / 80) * 77, (21.0 / 80) * 143},
                                   {(55.0 / 16) * 19, (55.0 / 16) * -50, (55.0 / 16) * 91},
                                   {(2145.0 / 32) * 3, (2145.0 / 32) * -2, (2145.0 / 32) * -21},
                                   {(7.0 / 80) * 35, (7.0 / 80) * 77, (7.0 / 80) * 143}};
    return B[op - 1][kcol];
}

double aiCoefficient(int row, int col) {
    // The + 1 steps over row 0 of C, the all-zero row of z0. Spin-spin rows have no P part, hence
    // 0 for columns 3..5.
    if (row < 4) return col < 3 ? zissToMk(row + 1, col) : 0.0;   // a1..a4: spin-spin z1..z4
    const int op = row - 3;                                        // a5..a11, ac: z5..z11, zc
    if (col < 3) return zicToMk(op, col);
    static const double D[3] = {225.0, 1089.0, 184041.0 / 25.0};
    // Example: row 4, col 3 (a5, P2) gives op 1 and (11/30) * 5 / 225 = 0.00815.
    return zicToPk(op, col - 3) / D[col - 3];
}

std::string writeAiCoefficientTable(const std::string& path) {
    std::string text = "Coefficients of the intra-atomic magnetic parameters ai in M0 M2 M4 P2 P4 P6\r\n";
    for (int row = 0; row < 12; ++row) {
        // The last row, index 11, is labelled "c" instead of 12.
        std::string line = row < 11 ? std::to_string(row + 1) : std::string("c");
        for (int col = 0; col < 6; ++col) line += " " + numberField(aiCoefficient(row, col));
        text += line + "\r\n";
    }
    return platform::writeFileAtomically(path, text, platform::Durability::Rewritable);
}

}  // namespace rme
