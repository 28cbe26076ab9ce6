// rates.h - line strengths, oscillator strengths and rates of the transition tables:
// magnetic dipole (a table row and the sums over an initial level), electric quadrupole,
// Judd-Ofelt electric dipole, thermal rates, branching ratios and the radiative lifetime.
// Wavenumbers in cm^-1, squared magnetic-dipole elements M in 1e-6 D^2, line strengths S in
// 1e-20 cm^2, rates in s^-1.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "properties/intensities/juddofelt.h"
#include "properties/intensities/refractiveindex.h"
#include "properties/intensities/transitionrun.h"

namespace intensities {

// The refractive index at a wavenumber (cm^-1) as the caller supplies it (a window may ask
// for coefficients or log out-of-range wavelengths on the way).
using IndexAt = std::function<double(double)>;

// 8 pi^2 m c muB^2 / (3 h e^2) / 1000 / muB^2 with muB = 9.27401 (1e-21 erg/G):
// f(MD) = cF sigma M in units of 1e-8.
inline constexpr double kOscillatorFactor = 4.04385 / 1000 / (9.27401 * 9.27401);
inline constexpr double kRateFactorMD = 0.66703 * 1e-8;      // 8 pi^2 e^2 / (m c), A = cA sigma^2 f
inline constexpr double kRateFactorLines = 0.667 * 1e-8;     // the value the line sums use
inline constexpr double kRateFactorED = 7.23543e-10;         // 64 pi^4 e^2 / (3 h) * 1e-20
inline constexpr double kRateFactorEQ = 1.1199e-22;          // 64 pi^6 e^2 a0^4 / (15 h)
inline constexpr double kWavenumberPerKelvin = 0.69502;      // k / (h c), cm^-1 per K
inline constexpr double kReducedC2f = -1.36626010212795;     // <f||C(2)||f>

// The wavenumber of a transition: |E(f) - E(i)| times the energy unit's factor to cm^-1.
double transitionWavenumber(double Ei, double Ef, double unitFactor = 1.0);
// Refractive-index factor of magnetic-dipole quantities: n^3 in emission, n in absorption.
double mdIndexFactor(double n, bool emission);
// Local-field factor of electric multipoles: n (n^2 + 2)^2 / 9 in emission,
// (n^2 + 2)^2 / (9 n) in absorption.
double localFieldFactor(double n, bool emission);

// f(MD) in 1e-8: N M sigma cF / g.
double oscillatorStrengthMD(double M, double sigma, double N, double g);
// A(MD): N M cA cF sigma^3 / g.
double rateMD(double M, double sigma, double N, double g, double cA = kRateFactorMD);
// A(EQ): cQ chi (<f||C(2)||f> U(2) <r^2>)^2 sigma^5 / g, U(2) the plain element.
double rateEQ(double U2, double r2, double sigma, double chi, double g);
// A(ED): c_ED sigma^3 chi S / g.
double rateED(double S, double sigma, double chi, double g);

// Thermal occupation of a mode of wavenumber sigma at T kelvin, 1 / (e^x - 1) with
// x = sigma / (0.69502 T); 0 for T <= 0 and for x >= 100.
double thermalOccupation(double sigma, double T);
// Emission: W = A (n + 1).
double thermalEmission(double A, double sigma, double T);
// Absorption with the rate A of the absorption row (absorption index factors, the initial
// state's g): W = (g_f / g_i) A(f -> i) n = n_index^2 n A, which keeps detailed balance
// g_i W(i -> f) = g_f e^(-x) W(f -> i) with the reverse emission line.
double thermalAbsorption(double A, double nIndex, double sigma, double T);

// ---------------------------------------------------------------- magnetic-dipole table row
struct MdRowResult {
    bool emission = false;
    double sigma = 0;       // cm^-1
    double M = 0;           // squared element, 1e-6 D^2
    double f = 0;           // f(MD), 1e-8
    double A = 0;           // A(MD)
    double S = 0;           // 100 M (S(MD) in 1e-8 D^2), or N 100 M / g as D(MD)
    double AEQ = 0;         // A(EQ)
    double W = 0;           // thermal rate of A + A(EQ)
};
struct MdRowInputs {
    int ipolar = 2;
    double temperature = 0;
    bool dipoleStrength = false;
    double r2 = 0;          // <r^2> in a.u.; 0 or a crystal-field run: no A(EQ)
    double unitFactor = 1.0;
};
// Row of the magnetic-dipole table from initial state i to final state f: free-ion runs
// pair the states (EvaluateMD), crystal-field runs the levels of i and f (EvaluateMDdeg,
// g the initial level's degeneracy).
MdRowResult mdRow(const TransitionRun& run, int i, int f, const IndexModel& index, const MdRowInputs& in);
MdRowResult mdRow(const TransitionRun& run, int i, int f, const IndexAt& index, const MdRowInputs& in);

// ---------------------------------------------------------------- line sums over a level
struct MdLineSum {
    bool emission = false;
    double f = 0, A = 0, S = 0;
    double sigmaLast = 0;   // wavenumber from the last summed initial state
    int first = 0, last = 0, g = 1;
};
// The states first .. last of the initial level (last clamped to first .. first + g - 1, g the
// level's degeneracy, and to the stored states) to final state f: f(MD), A(MD) (cA 0.667e-8)
// and S(MD) (or D(MD)) summed, f and A divided by g; the index at sigma(first, f).
MdLineSum mdLineSum(const TransitionRun& run, int first, int last, int f, const IndexModel& index,
                    const MdRowInputs& in);
MdLineSum mdLineSum(const TransitionRun& run, int first, int last, int f, const IndexAt& index,
                    const MdRowInputs& in);

// ---------------------------------------------------------------- Judd-Ofelt rows
struct EdRowResult {
    bool ok = false;
    bool emission = false;        // the last listed state lies below the initial one
    Row3 u2{};                    // U(k)^2 summed over the listed states
    double S = 0;                 // sum Omega(k) U(k)^2
    double AED = 0, AMD = 0;      // summed over the listed states
    double sigmaMean = 0;         // mean wavenumber over the listed states
    double W = 0;
    double emissionRate = 0;      // A(ED) + A(MD) of the listed states below the initial one
};
struct EdInputs {
    Row3 omega{};
    int ipolar = 2;
    double temperature = 0;
    double unitFactor = 1.0;
};
// Row from initial state i to the listed final states (one line) of a free-ion run.
EdRowResult edRow(const TransitionRun& run, int i, const std::vector<int>& finals, const IndexModel& index,
                  const EdInputs& in);
EdRowResult edRow(const TransitionRun& run, int i, const std::vector<int>& finals, const IndexAt& index,
                  const EdInputs& in);

// Lifetime and branching of the rows of one run: Atot sums the emission rate of each final
// state once; lifetime 1000 / Atot ms; beta of an emission row its rate over Atot.
struct EdSummary {
    double Atot = 0;
    double AtotED = 0, AtotMD = 0;   // its electric- and magnetic-dipole parts
    double lifetimeMs = 0;
    std::vector<double> beta;     // per row; 0 for absorption rows
};
EdSummary edSummary(const TransitionRun& run, int i, const std::vector<std::vector<int>>& rowStates,
                    const IndexModel& index, const EdInputs& in);
EdSummary edSummary(const TransitionRun& run, int i, const std::vector<std::vector<int>>& rowStates,
                    const IndexAt& index, const EdInputs& in);

}  // namespace intensities
