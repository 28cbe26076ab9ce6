// rates.cpp - oscillator strengths, rates and thermal rates of the transition tables.
#include "properties/intensities/rates.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace intensities {

// The sign is dropped here, so callers find the direction, emission or absorption, by comparing
// the two energies themselves.
double transitionWavenumber(double Ei, double Ef, double unitFactor) { return std::fabs((Ef - Ei) * unitFactor); }

double mdIndexFactor(double n, bool emission) { return emission ? n * n * n : n; }

// The Lorentz local-field correction (n^2 + 2)^2 / 9, times n for emission and divided by n for
// absorption. For n = 1.5 the correction is 2.007, which gives 3.010 and 1.338.
double localFieldFactor(double n, bool emission) {
    const double l = (n * n + 2) * (n * n + 2) / 9;
    return emission ? n * l : l / n;
}

double oscillatorStrengthMD(double M, double sigma, double N, double g) { return N * M * sigma * kOscillatorFactor / g; }

// Equals the oscillator strength of the same arguments times cA sigma^2, so the two must be given
// the same N and g.
double rateMD(double M, double sigma, double N, double g, double cA) {
    return N * M * cA * kOscillatorFactor * sigma * sigma * sigma / g;
}

double rateEQ(double U2, double r2, double sigma, double chi, double g) {
    // U2 is the matrix element itself, since q is squared below. lineStrength, by contrast,
    // expects elements that are already squared.
    const double q = kReducedC2f * U2 * r2;
    return kRateFactorEQ * chi * q * q * std::pow(sigma, 5) / g;
}

double rateED(double S, double sigma, double chi, double g) { return kRateFactorED * sigma * sigma * sigma * chi * S / g; }

double thermalOccupation(double sigma, double T) {
    // Without a positive temperature there are no phonons or photons to count: emission falls back
    // to its spontaneous rate and absorption to zero.
    if (!(T > 0)) return 0.0;
    const double x = sigma / (kWavenumberPerKelvin * T);
    // At x = 100 the occupation is about 4e-44, so it is set to zero before the exponential can
    // grow further.
    if (x >= 100) return 0.0;
    // expm1 keeps its digits for small x, where exp(x) - 1 would lose them; x = 0.001 gives 999.5.
    // A sigma of 0 gives infinity.
    return 1.0 / std::expm1(x);
}

double thermalEmission(double A, double sigma, double T) { return A * (thermalOccupation(sigma, T) + 1.0); }

double thermalAbsorption(double A, double nIndex, double sigma, double T) {
    // A state paired with itself has sigma = 0 and an infinite occupation. This test returns 0
    // where infinity times zero would not be a number.
    if (A == 0.0) return 0.0;
    // The factor n^2 turns the index factors for absorption into those for emission: n becomes
    // n^3, and l/n becomes n l.
    return nIndex * nIndex * thermalOccupation(sigma, T) * A;
}

namespace {
double indexAt(const IndexAt& index, double sigma) { return index(sigma); }
IndexAt modelIndex(const IndexModel& m) {
    // The model is captured by reference, so the function returned must not outlive it. The
    // overloads below use it within a single call.
    return [&m](double sigma) { return refractiveIndex(m, sigma); };
}
}  // namespace

MdRowResult mdRow(const TransitionRun& run, int i, int f, const IndexModel& index, const MdRowInputs& in) {
    return mdRow(run, i, f, modelIndex(index), in);
}
MdLineSum mdLineSum(const TransitionRun& run, int first, int last, int f, const IndexModel& index, const MdRowInputs& in) {
    return mdLineSum(run, first, last, f, modelIndex(index), in);
}
EdRowResult edRow(const TransitionRun& run, int i, const std::vector<int>& finals, const IndexModel& index,
                  const EdInputs& in) {
    return edRow(run, i, finals, modelIndex(index), in);
}
EdSummary edSummary(const TransitionRun& run, int i, const std::vector<std::vector<int>>& rowStates,
                    const IndexModel& index, const EdInputs& in) {
    return edSummary(run, i, rowStates, modelIndex(index), in);
}

MdRowResult mdRow(const TransitionRun& run, int i, int f, const IndexAt& index, const MdRowInputs& in) {
    MdRowResult r;
    if (!run.hasState(i) || !run.hasState(f)) return r;
    r.sigma = transitionWavenumber(run.energy(i), run.energy(f), in.unitFactor);
    r.emission = run.energy(f) < run.energy(i);
    const double n = indexAt(index, r.sigma);
    const double N = mdIndexFactor(n, r.emission), chi = localFieldFactor(n, r.emission);
    // A free-ion state is a whole J-multiplet with 2J + 1 components; otherwise the run supplies
    // the degeneracy of the level.
    const double g = run.freeIon() ? 2 * run.J(i) + 1 : run.degeneracy(i);
    if (run.freeIon()) r.M = (i == f) ? 0.0 : run.EvaluateMD(i, f, in.ipolar);
    else r.M = run.EvaluateMDdeg(i, f, in.ipolar);
    r.f = oscillatorStrengthMD(r.M, r.sigma, N, g);
    r.A = rateMD(r.M, r.sigma, N, g);
    r.S = 100 * r.M;
    if (in.dipoleStrength) r.S = N * r.S / g;
    // The quadrupole rate needs a positive <r^2> and two different states. If the elements cannot
    // be had, r.AEQ keeps its initial value and the row still gets its magnetic-dipole values.
    if (run.freeIon() && in.r2 > 0 && i != f) {
        double u2 = 0, u4 = 0, u6 = 0;
        if (run.CalculateRMEUk(i, f, u2, u4, u6)) r.AEQ = rateEQ(u2, in.r2, r.sigma, chi, g);
    }
    const double A = r.A + r.AEQ;
    r.W = r.emission ? thermalEmission(A, r.sigma, in.temperature) : thermalAbsorption(A, n, r.sigma, in.temperature);
    return r;
}

MdLineSum mdLineSum(const TransitionRun& run, int first, int last, int f, const IndexAt& index, const MdRowInputs& in) {
    MdLineSum s;
    if (!run.hasState(first) || !run.hasState(f)) return s;
    s.g = run.degeneracy(first);
    // Keeps the sum inside the level that starts at `first`: with first = 4, a degeneracy of 2 and
    // last = 9 the sum ends at 5. The degeneracy must be at least 1, or the bounds of the clamp
    // would be reversed.
    last = std::clamp(last, first, first + s.g - 1);
    last = std::min(last, run.nstates());
    s.first = first;
    s.last = last;
    s.emission = run.energy(f) < run.energy(first);
    // The index is taken once, at the line of the first component, while each component uses its
    // own wavenumber below.
    const double n = indexAt(index, transitionWavenumber(run.energy(first), run.energy(f), in.unitFactor));
    const double N = mdIndexFactor(n, s.emission);
    for (int i = first; i <= last; ++i) {
        const double sigma = transitionWavenumber(run.energy(i), run.energy(f), in.unitFactor);
        const double D = run.EvaluateMD(i, f, in.ipolar);
        s.f += oscillatorStrengthMD(D, sigma, N, s.g);
        s.A += rateMD(D, sigma, N, s.g, kRateFactorLines);
        s.S += in.dipoleStrength ? N * 100 * D / s.g : 100 * D;
        s.sigmaLast = sigma;
    }
    return s;
}

namespace {
// Rates of one final state from initial state i: A(ED), A(MD), and whether it is emission.
struct PairRates {
    double AED = 0, AMD = 0, sigma = 0, n = 1;
    bool emission = false, line = false;
};
PairRates pairRates(const TransitionRun& run, int i, int f, const IndexAt& index, const EdInputs& in) {
    PairRates p;
    const double delta = (run.energy(f) - run.energy(i)) * in.unitFactor;
    // States of equal energy have no line: the rates stay 0 and the index function is not called
    // at a wavenumber of 0.
    if (delta == 0.0) return p;
    p.line = true;
    p.sigma = std::fabs(delta);
    p.emission = run.energy(f) < run.energy(i);
    p.n = indexAt(index, p.sigma);
    double u2 = 0, u4 = 0, u6 = 0;
    run.CalculateRMEUk(i, f, u2, u4, u6);
    const double S = lineStrength(in.omega, {u2 * u2, u4 * u4, u6 * u6});
    const double gi = 2 * run.J(i) + 1;
    p.AED = rateED(S, p.sigma, localFieldFactor(p.n, p.emission), gi);
    p.AMD = rateMD(run.EvaluateMD(i, f, in.ipolar), p.sigma, mdIndexFactor(p.n, p.emission), gi);
    return p;
}
}  // namespace

// All or nothing: one unknown final state or missing element returns with `ok` unset, perhaps
// after some sums were already begun, so callers must test `ok` first.
EdRowResult edRow(const TransitionRun& run, int i, const std::vector<int>& finals, const IndexAt& index,
                  const EdInputs& in) {
    EdRowResult r;
    if (!run.freeIon() || !run.hasState(i) || finals.empty()) return r;
    for (int f : finals)
        if (!run.hasState(f)) return r;
    double sigmaSum = 0;
    for (int f : finals) {
        double u[3] = {0, 0, 0};
        if (!run.CalculateRMEUk(i, f, u[0], u[1], u[2])) return r;
        for (int k = 0; k < 3; ++k) r.u2[static_cast<std::size_t>(k)] += u[k] * u[k];
        const PairRates p = pairRates(run, i, f, index, in);
        r.AED += p.AED;
        r.AMD += p.AMD;
        sigmaSum += p.sigma;
        if (p.emission) r.emissionRate += p.AED + p.AMD;
    }
    // The line strength is linear in the squared elements, so the summed squares give the same
    // value as adding the strengths of the single states.
    r.S = lineStrength(in.omega, r.u2);
    r.sigmaMean = sigmaSum / static_cast<double>(finals.size());
    // The last state of the list sets direction and wavenumber for the thermal rate of the whole
    // row. emissionRate, in contrast, was decided state by state.
    const int fm = finals.back();
    r.emission = run.energy(fm) < run.energy(i);
    const double sigma = transitionWavenumber(run.energy(i), run.energy(fm), in.unitFactor);
    const double A = r.AED + r.AMD;
    r.W = r.emission ? thermalEmission(A, sigma, in.temperature)
                     : thermalAbsorption(A, indexAt(index, sigma), sigma, in.temperature);
    r.ok = true;
    return r;
}

EdSummary edSummary(const TransitionRun& run, int i, const std::vector<std::vector<int>>& rowStates,
                    const IndexAt& index, const EdInputs& in) {
    EdSummary s;
    std::set<int> seen;
    std::vector<double> rowRate(rowStates.size(), 0.0);
    for (std::size_t r = 0; r < rowStates.size(); ++r) {
        bool valid = !rowStates[r].empty();
        for (int f : rowStates[r]) valid = valid && run.hasState(f);
        if (!valid || !run.hasState(i) || !run.freeIon()) continue;
        for (int f : rowStates[r]) {
            const PairRates p = pairRates(run, i, f, index, in);
            if (!p.emission) continue;
            rowRate[r] += p.AED + p.AMD;
            // A final state listed in two rows counts once in the total but in both row rates.
            // With rates 300 and 100 for states 1 and 2, the rows {1} and {1, 2} give a total of
            // 400, a lifetime of 2.5 ms and beta values of 0.75 and 1.
            if (seen.insert(f).second) {
                s.Atot += p.AED + p.AMD;
                s.AtotED += p.AED;
                s.AtotMD += p.AMD;
            }
        }
    }
    s.beta.assign(rowStates.size(), 0.0);
    // Without any emission, as from the lowest state, the division is skipped and every beta stays
    // 0.
    if (s.Atot > 0) {
        s.lifetimeMs = 1000 / s.Atot;
        for (std::size_t r = 0; r < rowStates.size(); ++r) s.beta[r] = rowRate[r] / s.Atot;
    }
    return s;
}

}  // namespace intensities
