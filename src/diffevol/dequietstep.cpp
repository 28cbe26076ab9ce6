// dequietstep.cpp - the one quiet least-squares step of the differential-evolution
// objective. Every part of the Hamiltonian is linear in the parameters, so the derivative of
// a level by a parameter is the expectation value of that parameter's component in the
// level's eigenvector; one weighted linear least-squares step on the observed levels follows.
// With the tables of a fitting window (the trial's own while the trials re-match) the fitting
// engines take the step; the linearised step here serves the objective used on its own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/matrix.h"
#include "diffevol/deobjective.h"
#include "fitting/fitengines.h"
#include "fitting/fitset.h"
#include "states/states_shared.h"

namespace diffevol {

namespace {

bool validState(const CalcRun& crun, long s) { return s >= 1 && s <= crun.nstates() && s <= crun.levelrecords.ubound(); }

// dE(state)/d parvalues(p) of the real crystal-field Hamiltonian: <v| H_p |v>.
double derivative(CalcRun& crun, long s, int p) {
    const long c = crun.levelrecords(s).ivector;
    if (c < 1 || c > crun.eigvecRe.cols()) return 0.0;
    // The block of the column.
    long o = 0, n = 0;
    for (long b = 1; b <= crun.blockdim.ubound(); ++b) {
        const long d = crun.blockdim(b);
        if (c > o && c <= o + d) {
            n = d;
            break;
        }
        o += d;
    }
    if (n == 0) return 0.0;
    const double* v = crun.eigvecRe.col(c);
    const Array3<Single>& cm = crun.cfMatElem;  // read without counting a write
    const Array3<double>& fm = crun.fiMatElem;
    double sum = 0;
    for (long j = o + 1; j <= o + n; ++j) {
        const double vj = v[j - 1];
        if (vj == 0) continue;
        double row = 0;
        for (long i = o + 1; i <= o + n; ++i) {
            const double vi = v[i - 1];
            if (vi == 0) continue;
            double h;
            if (p <= crun.nFIP) {
                const double eq = cm(1, i, j);
                if (eq == 0) continue;
                h = fm(p, crun.basisMultiplet(i), crun.basisMultiplet(j)) * eq;
            } else {
                h = cm(p - crun.nFIP + 1, i, j);
            }
            row += vi * h;
        }
        sum += vj * row;
    }
    return sum;
}

}  // namespace


bool quietLeastSquaresStep(FitSet& fset, CalcRun& crun, CFfitModel* tables, int icffit) {
    // With the tables the trial is judged on, the fitting engines take the step (every kind),
    // quietly: the step reads the rows and options of those tables, never another window's.
    if (tables) {
        const int kind = icffit % 10;
        const fitting::StepOutcome r = kind == 1   ? fitting::fitcomplexcf(fset, crun, *tables, 0)
                                       : kind == 5 ? fitting::fitfreeion(fset, crun, *tables, 0)
                                                   : fitting::fitrealcf(fset, crun, *tables, 0);
        if (!r.ok()) return false;
        fset.quietStepErrors.assign(static_cast<std::size_t>(fset.nfitpar) + 1, 0.0);
        for (int h = 1; h <= fset.nfitpar && h <= fset.fiterr1.ubound(); ++h) fset.quietStepErrors[static_cast<std::size_t>(h)] = fset.fiterr1(h);
        propagateLinks(fset, crun);
        return true;
    }
    // Without it (the objective used on its own): the linearised step on the real eigenvectors
    // and the per-parameter components.
    if (icffit % 10 != 0 || fset.nfitpar < 1 || fset.nobsrows < 1) return false;
    if (crun.eigvecRe.cols() < 1 || crun.cfMatElem.ubound(1) < 1) return false;
    const int nf = fset.nfitpar;
    // Column of each row: its own free position, or the master's for a linked row.
    auto columnOf = [&](int p, double& factor) -> int {
        factor = 1.0;
        for (int guard = 0; guard < 8 && p >= 1 && p <= fset.parLink.ubound(); ++guard) {
            const parLinkRecord& l = fset.parLink(p);
            if (l.ilink != 0) {
                if (!l.hasMaster || l.ifitpar == p) return 0;
                factor *= l.factor;
                p = l.ifitpar;
                continue;
            }
            for (int h = 1; h <= nf; ++h)
                if (fset.freeParIndex(h) == p) return h;
            return 0;
        }
        return 0;
    };
    std::vector<int> col(crun.nPar + 1, 0);
    std::vector<double> fac(crun.nPar + 1, 0.0);
    for (int p = 1; p <= crun.nPar; ++p) col[p] = columnOf(p, fac[p]);
    const bool absoluteRef = validState(crun, 1) && std::fabs(crun.eref - crun.levelrecords(1).energy) < 1e-9;
    std::vector<std::vector<double>> A(nf, std::vector<double>(nf, 0.0));
    std::vector<double> b(nf, 0.0);
    std::vector<double> J(nf);
    std::vector<double> d1;
    if (absoluteRef) {
        d1.assign(crun.nPar + 1, 0.0);
        for (int p = 1; p <= crun.nPar; ++p)
            if (col[p]) d1[p] = derivative(crun, 1, p);
    }
    for (int k = 1; k <= fset.nobsrows; ++k) {
        const long s = fset.obsstate(k);
        if (!validState(crun, s)) continue;
        const double e = fset.obserror(k) == 0 ? 1.0 : fset.obserror(k);
        const long ref = (e < 0 && k <= fset.obsrefstate.ubound()) ? fset.obsrefstate(k) : 0;
        const bool relative = e < 0 && validState(crun, ref);
        std::fill(J.begin(), J.end(), 0.0);
        for (int p = 1; p <= crun.nPar; ++p) {
            if (!col[p]) continue;
            double d = derivative(crun, s, p);
            if (relative) d -= derivative(crun, ref, p);
            else if (absoluteRef) d -= d1[p];
            J[col[p] - 1] += fac[p] * d;
        }
        const double calc = relative ? crun.levelrecords(s).energy - crun.levelrecords(ref).energy
                                     : crun.levelrecords(s).energy - crun.eref;
        const double r = fset.obsenergy(k) - calc;
        const double w = 1.0 / (e * e);
        for (int a = 0; a < nf; ++a) {
            b[a] += w * J[a] * r;
            for (int c = 0; c < nf; ++c) A[a][c] += w * J[a] * J[c];
        }
    }
    // A parameter the levels cannot see keeps its value: a zero column, or one that holds only
    // round-off beside the others (Eav where the levels are measured from the lowest one moves
    // them all alike; its derivatives are then the differences of eigenvector norms, ~1e-16).
    double largest = 0;
    for (int a = 0; a < nf; ++a) largest = std::max(largest, A[a][a]);
    constexpr double kRoundOff = 1e-24;  // of the largest diagonal: derivatives 1e-12 of the largest
    std::vector<int> seen;
    for (int a = 0; a < nf; ++a)
        if (A[a][a] > kRoundOff * largest) seen.push_back(a);
    if (seen.empty()) return false;
    // The normal matrix of the visible parameters, inverted by the core's rule for least-squares
    // systems (scaled by its diagonal, relative pivot test); the step is its inverse times b.
    const int ns = static_cast<int>(seen.size());
    DMatrix As;
    As.redim(ns, ns);
    for (int i = 1; i <= ns; ++i)
        for (int j = 1; j <= ns; ++j) As(i, j) = A[seen[i - 1]][seen[j - 1]];
    DMatrix inv;
    if (!invertNormalMatrix(inv, As, ns)) return false;
    std::vector<double> bs(seen.size(), 0.0);
    for (int i = 1; i <= ns; ++i)
        for (int j = 1; j <= ns; ++j) bs[i - 1] += inv(i, j) * b[seen[j - 1]];
    if (fset.fitResult.ubound() < nf) fset.fitResult.redimPreserve(nf);
    fset.quietStepErrors.assign(nf + 1, 0.0);
    for (int h = 1; h <= nf; ++h) fset.fitResult(h) = crun.parvalues(fset.freeParIndex(h));
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const int h = seen[i] + 1;
        fset.fitResult(h) = crun.parvalues(fset.freeParIndex(h)) + bs[i];
        crun.parvalues(fset.freeParIndex(h)) = fset.fitResult(h);
        fset.quietStepErrors[h] = std::sqrt(std::max(0.0, inv(static_cast<int>(i) + 1, static_cast<int>(i) + 1)));
    }
    propagateLinks(fset, crun);
    return true;
}

}  // namespace diffevol
