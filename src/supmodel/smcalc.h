// smcalc.h - the superposition model: every crystal-field parameter is a sum over the
// ligands L of Bk (R0/R_L)^tk g(k, q, theta_L, phi_L), with the coordination factors g in the
// Stevens or the Wybourne normalisation (Newman 1971; Newman and Ng 1989).
//
// Wybourne: g = C(k)q(theta, phi)* for q >= 0 real parts, the imaginary parts from q < 0:
// g(k, -|q|) = -F(k,|q|) sin(|q| phi) / gratio(k,|q|). Stevens: g(k, q) = F(k,|q|) cos(q phi),
// g(k, -|q|) = +F(k,|q|) sin(|q| phi), so that Bkq = lambda Akq and Im Bkq = -lambda Skq.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/texttable.h"

namespace supmodel {

constexpr int kMaxLigands = 100;

struct Ligand {
    double R = 0;        // distance, any unit (only R0/R enters)
    double theta = 0;    // degrees
    double phi = 0;      // degrees
};

// What the sums derive from the positions alone: a fit step sums one set for every parameter
// and both derivatives, so the angular factors and the powers are worked out once per ligand
// and kept with the set; every sum checks them against the positions and R0 first.
struct LigandTerms {
    double R0 = 0;
    std::vector<Ligand> positions;              // the positions the values below belong to
    std::vector<double> lnx;                    // ln(R0/R)
    std::vector<std::array<double, 49>> F;      // polarFactor(k, |q|) at [k * 7 + |q|]
    std::vector<std::array<double, 7>> cosq, sinq;  // cos, sin(|q| phi)
    double tk[3] = {0, 0, 0};                   // the exponent of each rank's powers (k = 2, 4, 6)
    bool tkSet[3] = {false, false, false};
    std::vector<double> xt[3];                  // (R0/R)^tk
};

// The ligands and reference distance the sums run over, in one normalisation.
struct LigandSet {
    double R0 = 0;
    std::vector<Ligand> ligands;
    bool stevens = false;
    mutable LigandTerms terms;   // filled and checked by the sums
};

// The polar part F(k, |q|) at theta (degrees); 0 outside k = 2, 4, 6, |q| <= k.
double polarFactor(int k, int absq, double thetaDeg);
bool validRankOrder(int k, int q);
// The coordination factor in the chosen normalisation; 0 for an invalid (k, q).
double coordinationFactor(int k, int q, double thetaDeg, double phiDeg, bool stevens);
// Stevens factor lambda(k,|q|) = c_k / gratio(k,|q|) (c_2 = 2, c_4 = 8, c_6 = 16).
double stevensLambda(int k, int absq);
// Wybourne intrinsic parameter per Stevens one: 2, 8, 16.
double stevensIntrinsicFactor(int k);

// Why a ligand set cannot be summed ("" when it can): R0 <= 0, over 100 ligands, a distance <= 0.
std::string ligandSetFault(const LigandSet& set);

// One sum over the ligands (all of them, or the 1-based numbers of `only`), in the set's
// normalisation. quantity 0 the value, 1 d/dBk, 2 d/dtk; other quantities give 0.
// re from g(k, |q|), im from g(k, -|q|) (0 for q = 0). Sums below 1e-8 |Bk| become 0.
struct SmSum {
    bool ok = false;
    std::string error;
    double re = 0;
    double im = 0;
};
SmSum smSum(const LigandSet& set, double Bk, double tk, int k, int q, int quantity,
            const std::vector<int>* only = nullptr);
// The same sum in the normalisation given (Stevens when `stevens`), whatever the set says.
SmSum smSumNormalised(const LigandSet& set, bool stevens, double Bk, double tk, int k, int q, int quantity,
                      const std::vector<int>* only = nullptr);

// splitlist: splits at blanks (runs of blanks one separator); each item but the last keeps the
// blank that closed it; an empty or all-blank text gives one empty item. 0-based list.
std::vector<std::string> splitlist(const std::string& text);

// ------------------------------------------------------------------ the window's model
// The tables and boxes of the superposition-model window (TextTable row 0 the header row).
// grid1: 0 No., 1 k, 2 q, 3 real value, 4 imaginary value (complex mode);
// grid2: 0 No., 1 R (or x/a), 2 theta (y/b), 3 phi (z/c); grid3: 0 k, 1 Bk, 2 tk, rows 1..3.
struct SmTables {
    input::TextTable grid1{{"No.", "k", "q", "Real Bkq"}};
    input::TextTable grid2{{"No.", "Distance R", "Theta/deg", "Phi/deg"}, {"1", "", "", ""}};
    input::TextTable grid3{{"Rank k", "Intrinsic Bk", "Exponent tk"}, {"2", "", ""}, {"4", "", ""}, {"6", "", ""}};
    std::string refdistance;
    std::string nligand = "1";
    std::string ligandslist = "1";
    bool allLigands = true;     // Option1(0)
    bool stevens = false;       // cfconventions
    bool complex = false;       // form2complexcf
};

// Reads the reference distance, count and ligand table (leading numbers) of the model.
// False with `error` when the set cannot be summed (nothing computed then).
bool getLigandPositions(const SmTables& t, LigandSet& out, std::string& error);

// The average of column 1 over rows 1..n (n from nligand) as general number text; empty
// when n is not positive or a row is missing.
std::string averageLigandDistance(const SmTables& t);

// Fills grid1's value columns from grid3, refdistance and grid2 (the 15 standard rows when
// the first k is empty; refdistance filled with the average distance when empty). False with
// `error` on a bad rank or order, a ligand number outside the table, a cell that is not a
// number, R0 <= 0 or a distance <= 0 (rows already filled keep their values).
// fullPrecision writes the values as general numbers without uncertainties (the estimate's unit table).
bool smcalculation(SmTables& t, std::string& error, bool fullPrecision = false);

// The standard 15 rows (k = 2, 4, 6; q = 0..k) in place of the data rows.
void standardRows(SmTables& t);

// The rows Return hands to the input window: the header, then every row whose value (and
// imaginary part) is not negligible, renumbered 1..n.
input::TextTable returnTable(const SmTables& t);

// Intrinsic parameters of the estimate: sqrt(S2in / S2sm) per rank (0 where S2sm is 0),
// written "####0.000" into grid3 column 1.
void writeEstimate(SmTables& t, const double S2in[7], const double S2sm[7]);

// The Stevens switch: relabels and rescales grid3's Bk (to Stevens: 1/2, 1/8, 1/16).
void applyConvention(SmTables& t, bool stevens, bool cubicShown);

// The cubic list of the fold (2, 3, 4) in place of the data rows; false for another fold.
bool cubicRows(SmTables& t, double fold);

}  // namespace supmodel
