// rotations.h - rotation of crystal-field parameter sets by Euler angles (alpha, beta, gamma
// in degrees): B'(k,q) = sum_m B(k,m) e^(-i m alpha) d(k)mq(beta) e^(-i q gamma), with
// B(k,-m) = (-1)^m B(k,m)*; the fold of the main axis after a rotation; the special turns.
#pragma once

#include <string>
#include <vector>

#include "core/arrays.h"
#include "core/texttable.h"

namespace analysis {

// The real (2k+1) x (2k+1) matrix T of one rank on the rank vector (entries 1..k+1 the real
// parts of q = k..0, entries k+2..2k+1 the imaginary parts of q = 1..k): new(i) = sum_j T(i,j) old(j).
DMatrix ruvRotationMatrix(int k, double alphaDeg, double betaDeg, double gammaDeg);

// Rotates the texts of one rank vector (indices 1..2k+1) in place: values and their
// uncertainties (in quadrature). precision 1: long patterns, else short ones.
// angles(1..3) in degrees.
void rotateRUV(Int16 k, StrArray& values, const DArray& angles, Int16 precision);

// The table and modes that a rotation reads and writes. Column layout of the table:
// 0 number, 1 k, 2 q, 3 value (real part); complex: 4 imaginary part; correlation values
// in 4 (real) or 5 and 6 (complex).
struct RotationState {
    input::TextTable table;     // header row 0 and the parameter rows
    bool complexMode = false;
    bool useCCF = false;
    bool cubicMode = false;     // the cubic check box
    bool stevens = false;       // the values are Stevens parameters (converted for the rotation)
    int groupNo = 0;            // site point group (1..5 cubic, 33 free ion, 34 user-defined)
    std::string foldText;       // the fold of the main axis as its box shows it
};

struct RotationResult {
    bool ok = false;
    std::string refusal;        // why the table was not rotated (ok false)
    RotationState state;        // the rotated table and the new modes
};

// The rows that cannot be rotated: a value in a row whose rank is not 2, 4 or 6, whose |q|
// exceeds k, or whose k and |q| an earlier row with a value already has. Empty when none.
std::string rotationRefusal(const input::TextTable& t, bool complexMode, bool useCCF);

// Rotates the crystal-field values and the correlation values together. Rows without
// values are dropped; the result holds one row per k = 2, 4, 6 and q = 0..k whose rotated
// value (in either set) exceeds 1e-6, complex mode on when an imaginary part does.
// A cubic set is first completed with its cubic partners (and leaves as group 34, cubic
// box off). A row whose q is no multiple of the fold in force makes the group 34.
RotationResult rotateTable(const RotationState& in, double alphaDeg, double betaDeg, double gammaDeg);

// The fold text after a rotation or a check of the table: free ion "1"; user-defined the
// greatest common divisor of the non-zero |q| ("6" when there is none); groups 3 and 5 "2";
// any other group keeps `current`.
std::string checkSymmetryFold(int groupNo, const input::TextTable& t, const std::string& current);

// Answer of the Euler-angle box: three numbers, or one number (beta). False when wrong.
bool parseEulerAngles(const std::string& answer, double& alpha, double& beta, double& gamma);

// The garnet sites: angle texts from site 1 to site s and back (s = 1..6; "" for none).
std::string garnetAnglesTo(int site);
std::string garnetAnglesFrom(int site);
// The three numbers of an angle text.
void anglesOfText(const std::string& text, double& alpha, double& beta, double& gamma);
// Three angles as a text: each with up to 15 significant digits, joined by blanks.
std::string angleText(double alpha, double beta, double gamma);
// The angle between [001] and [111] in degrees.
double magicAngle();

// Value text of the garnet table: the number in "###.###" and the uncertainty in "##.##".
std::string garnetValueText(const std::string& text);
// The garnet table printed to the Log Book: one entry per row of the starting table, its
// value at each of the six sites (each site rotated from the starting table).
std::vector<std::string> garnetTableLines(const RotationState& start, const std::string& ionText);

// Rotation about z that makes Im B(k,q) zero: alpha in degrees for the row (re, im) in the
// Wybourne form (90/q when re is 0).
double imBkqZeroAngle(double re, double im, int q);

}  // namespace analysis
