// realcf_freeion.h - the free-ion Hamiltonian of f^N: operator matrices between LS terms
// (Slater F^k, zeta, alpha, beta, gamma, T^i, M^k, P^k; Carnall et al. 1989), recoupled to J.
// Operator slots: 1 Eav, 2-4 F^2 F^4 F^6, 5 zeta, 6-8 ALPHA BETA GAMMA, 9-14 T2 T3 T4 T6 T7 T8,
// 15-17 M0 M2 M4 (spin-spin), 18-20 M0 M2 M4 (spin-other-orbit), 21-23 P2 P4 P6.
#pragma once

#include "states/calcrun.h"
#include "calc/realcf_context.h"

// Electrostatic parameters in F^k form with the T2 correction, the barycentre eavBary.
// Fills run.slaterF2.., run.eavBary, run.refToGround (no tables needed).
void electrostaticParameters(CalcRun& crun, RealCFRun& run);

// Builds run.hamLS, run.ssTermMat, run.sooTermMat, fiOpTerm and fiOpTrace from the
// electrostatic, three-body, spin-spin and spin-other-orbit tables (last step of the
// unit-tensor group). A missing table ends the run (RunEnded).
void setupFreeIonOperators(CalcRun& crun, RealCFRun& run);

// freeionHJ (whole free-ion Hamiltonian between J-multiplets), fiMatElem rows 1..14 and
// fiOpJ slots 15..23, with spin-orbit from rmeV11J and the magnetic parts coupled by 6j symbols.
void buildFreeIonHJ(CalcRun& crun, RealCFRun& run);

// Landé factor of a multiplet: [J(J+1)(gL+gS) + (L(L+1)-S(S+1))(gL-gS)] / (2J(J+1)); 0 for J = 0.
double landeG(double J, double L, double S, double gLv = 1.0, double gSv = 2.0023);

// The free-ion phase of a free-ion run: diagonalises freeionHJ, stores the states, listings.
void freeIonPhase(CalcRun& crun, RealCFRun& run);

// Stores the free-ion states from the eigenvectors H (columns) and energies E (ascending).
void storeFreeIonStates(CalcRun& crun, RealCFRun& run, const DMatrix& H, const DArray& E);
