// magnetic.h - matrix elements of the magnetic moment L + gS S (gL = 1, gS = 2.0023, in Bohr
// magnetons, without the electron's minus sign) between two calculated states in the |J MJ> basis.
// Within one LS term: gJ J inside a J-multiplet, (gS - 1) S between J and J +- 1 (Condon-Shortley).
#pragma once

#include <stdexcept>
#include <string>

#include "states/calcrun.h"
#include "core/arrays.h"

// Landé factor [J(J+1)(gL+gS) + (L(L+1) - S(S+1))(gL-gS)] / (2J(J+1)); 0 for J = 0.
double landeFactor(const CalcRun& crun, double J, double L, double S);

// Coefficient of <J M|Lz + gS Sz|J' M> for J' = J -+ 1 (0 otherwise): (gS - 1) times the
// ladder factor of S between J and J', taken positive.
double jMixingZ(const CalcRun& crun, double J, double M, double Jp, double L, double S);

// Transverse coefficients Cx = <f|Ox|A>, Dy with <f|Oy|A> = i Dy between rows (J, M) and
// (Jp, Mp) of one term (|Mp - M| = 1); both 0 otherwise.
void transverseCoefficients(CalcRun& crun, double J, double M, double Jp, double Mp, double L, double S, double& Cx,
                            double& Dy);

// <i|L + gS S|j> of states istate, jstate (records of levelrecords; their ivector columns of
// eigvecRe and, when icalc mod 10 is not 0, eigvecIm) over basis rows 1..nbasis:
// mx = Re <x>, my = coefficient of i in <y>, mz = Re <z>, mzJ its J-mixing part.
void magMomentME(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 istate, Int16 jstate, double& mx, double& my, double& mz,
                 double& mzJ);
// The squared moduli of the same four elements (imaginary products formed for complex vectors).
void magMomentMEfull(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 istate, Int16 jstate, double& mx2, double& my2,
                     double& mz2, double& mzJ2);

// Pruning threshold of the magnetic sums: propaccuracy / 10, 1e-6 when propaccuracy <= 0.
double magneticThreshold(const CalcRun& crun);
// The same for an accuracy given.
double magneticThreshold(double propaccuracy);

// The g-factors and moments sum over the |SLJ MJ> basis the state vectors are written in. Empty
// when the run holds such vectors over rows 1..nbasis with their basis records; else the
// message that says why there are none (the states of a free-ion calculation, of a run without
// crystal-field rows or of one that stopped early are J multiplets or incomplete).
std::string magneticBasisProblem(const CalcRun& crun, long nbasis);

// Raised by the g-factor and moment sums on a run without such states (the message above).
struct NoMagneticBasis : std::runtime_error {
    using std::runtime_error::runtime_error;
};
