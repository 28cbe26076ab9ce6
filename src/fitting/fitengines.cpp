// fitengines.cpp - the least-squares steps. With the eigenvectors of the last calculation held
// fixed every energy is linear in the parameter rows (Hellmann-Feynman): E_s = sum_p x_p <s|O_p|s>.
#include "fitting/fitengines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

#include "states/calcrun.h"
#include "calc/blockpairs.h"
#include "calc/realcf_fitstep.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "fitting/fitset.h"
#include "fitting/fittableview.h"
#include "fitting/levellookups.h"
#include "fitting/glabels.h"
#include "fitting/grefresh.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "supmodel/bkq/smbkq.h"

namespace fitting {

namespace {

// A dense row-major work matrix from index 0.
struct Work {
    int rows = 0, cols = 0;
    std::vector<double> a;
    Work(int r, int c) : rows(r), cols(c), a(static_cast<std::size_t>(r + 1) * (c + 1), 0.0) {}
    double& operator()(int i, int j) { return a[static_cast<std::size_t>(i) * (cols + 1) + j]; }
    double operator()(int i, int j) const { return a[static_cast<std::size_t>(i) * (cols + 1) + j]; }
    double* row(int i) { return &a[static_cast<std::size_t>(i) * (cols + 1)]; }
};

// The two normal matrices of a step, summed row by row of the fit: element (m, q) takes a d_q
// (and b d_q) of every row in the order of the rows, as NA(m, q) += a * d_q would.
struct NormalSums {
    int n;
    std::vector<double> A, B;  // (m, q) at (q - 1) * n + (m - 1), column by column as DMatrix
    explicit NormalSums(int size)
        : n(size), A(static_cast<std::size_t>(size) * size, 0.0), B(static_cast<std::size_t>(size) * size, 0.0) {}
    // Row m of one fit row: derivative dm of free parameter m, d[q] (q = 1..n) of all of them.
    void add(int m, double a, double b, const double* d) {
        for (int q = 1; q <= n; ++q) {
            const std::size_t at = static_cast<std::size_t>(q - 1) * n + (m - 1);
            A[at] += a * d[q];
            B[at] += b * d[q];
        }
    }
    void into(DMatrix& NA, DMatrix& NB) const {
        for (int q = 1; q <= n; ++q)
            for (int m = 1; m <= n; ++m) {
                NA(m, q) = A[static_cast<std::size_t>(q - 1) * n + (m - 1)];
                NB(m, q) = B[static_cast<std::size_t>(q - 1) * n + (m - 1)];
            }
    }
};

// Eigenvector column of state s, 0 when s names no stored state or no column.
int vectorOfState(const CalcRun& crun, int s) {
    if (s < 1 || s > crun.nstates() || s > crun.levelrecords.ubound() || s < crun.levelrecords.lbound()) return 0;
    int v = crun.levelrecords(s).ivector;
    if (v < 1 || v > crun.eigvecRe.ubound(2) || v > crun.blockrange.ubound(1)) return 0;
    return v;
}

double energyOf(const CalcRun& crun, int s) {
    if (s < 1 || s > crun.nstates() || s > crun.levelrecords.ubound()) return 0.0;
    return crun.levelrecords(s).energy;
}

bool rowLinked(FitSet& fset, int p) { return p >= fset.parLink.lbound() && p <= fset.parLink.ubound() && fset.parLink(p).ilink != 0; }

// Folds linked columns into their masters, from the highest row down.
void foldLinks(FitSet& fset, Work& D, int rows, int from, int to) {
    for (int p = to; p >= from; --p) {
        if (!rowLinked(fset, p)) continue;
        const int t = fset.parLink(p).ifitpar;
        const double f = fset.parLink(p).factor;
        if (t < 1 || t > D.cols || t == p) continue;
        for (int k = 1; k <= rows; ++k) D(k, t) += f * D(k, p);
    }
}

std::string nameOf(const CFfitModel& w, int p) { return w.Grid1.text(p, pgrid::Name); }

std::string padName(const std::string& name) {
    if (name.size() > 15) return name;
    return name + std::string(15 - name.size(), ' ') + ":";
}

std::string generalNumber(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.15g", v);
    return b;
}

void refuse(StepOutcome& out, StepStatus st, const std::string& why) {
    out.status = st;
    out.reason = why;
    linePRINT("Fit step refused: " + why + " Parameters and errors are unchanged.");
    statusPRINT("Fit step refused: " + why);
}

// The critical-correlation check of a solved step: returns false when the step must be refused.
struct CorrelationRule {
    double limit = 1e-4;
    bool laterOnly = false;  // test only pairs n < m
    std::string title;
};

// Abort in the question is the user's stop: it empties the ultimate fit's Tag, its stop request.
bool checkCorrelations(FitSet& fset, CFfitModel& w, const DMatrix& C, int n, const CorrelationRule& rule, Int16 iprint,
                       std::string& why) {
    for (int m = 1; m <= n; ++m)
        for (int k = 1; k <= n; ++k) {
            if (k == m || (rule.laterOnly && k > m)) continue;
            const double den = C(m, m) * C(k, k);
            if (den <= 0) continue;
            const double rho = C(m, k) / std::sqrt(den);
            if (1.0 - std::fabs(rho) >= rule.limit) continue;
            const std::string text = nameOf(w, fset.freeParIndex(m)) + " and " + nameOf(w, fset.freeParIndex(k)) +
                                     " are highly correlated with \xCF\x81 = " + generalNumber(rho);
            if (iprint == 0) {
                why = "critical correlation: " + text + ".";
                return false;
            }
            auto a = platform::msgBox(text, platform::Buttons::AbortRetryIgnore, platform::Icon::None, rule.title);
            if (a == platform::Answer::Abort) {
                w.CmdUfit.tag = "0";
                why = "critical correlation (aborted): " + text + ".";
                return false;
            }
        }
    return true;
}

int levelStep(const CalcRun& crun, int kind) {
    if (kind == 5) return 1;
    return (crun.nelectrons % 2 != 0) ? 2 : 1;
}

int levelCount(FitSet& fset, const CalcRun& crun) {
    return (fset.highestlevel > 0 && fset.highestlevel < crun.nstates()) ? fset.highestlevel : crun.nstates();
}

// Level fit errors of the calculated levels from the row errors `perr` (by parameter number).
// `relative` subtracts the reference level's derivatives of relative observed levels.
Array1<double> levelErrors(FitSet& fset, CalcRun& crun, const DerivativeIndex& index, int kind, int ncols, const std::vector<double>& perr,
                           bool relative, const std::vector<SmLink>* sm = nullptr) {
    const int d = levelStep(crun, kind);
    const int nlev = levelCount(fset, crun);
    Array1<double> out(0, std::max(0, nlev * d));
    const int width = sm ? crun.nPar + 8 : ncols;
    Work DL(std::max(nlev, 0), width);
    std::vector<int> cols, levels;
    for (int L = 1; L <= nlev; ++L) {
        const int s = d == 1 ? L : 2 * L - 1;
        if (d == 2 && 2 * L > crun.nstates()) continue;
        const int v = kind == 5 ? (s <= crun.eigvecRe.ubound(2) ? s : 0) : vectorOfState(crun, s);
        if (v < 1) continue;
        cols.push_back(v);
        levels.push_back(L);
    }
    std::vector<std::vector<double>> ds;
    index.derivativesOf(crun, cols, ds);
    for (std::size_t k = 0; k < cols.size(); ++k)
        for (int p = 1; p <= std::min<int>(crun.nPar, ncols); ++p) DL(levels[k], p) = ds[k][p];
    foldLinks(fset, DL, nlev, 1, std::min<int>(crun.nPar, ncols));
    // In a superposition-model fit the crystal-field rows of the model carry their levels'
    // dependence into the model's parameters, whose errors then count.
    if (sm) {
        for (const SmLink& l : *sm)
            for (int L = 1; L <= nlev; ++L) {
                DL(L, crun.nPar + l.k + 1) += l.dB * DL(L, l.p);
                DL(L, crun.nPar + l.k + 2) += l.dt * DL(L, l.p);
            }
        foldLinks(fset, DL, nlev, crun.nPar + 3, crun.nPar + 8);
    }
    if (relative) {
        for (int k = 1; k <= fset.nobsrows; ++k) {
            if (fset.obserror(k) >= 0) continue;
            int Lk = fset.obsstate(k), Lr = fset.obsrefstate(k);
            if (d == 2) { Lk = (Lk + 1) / 2; Lr = (Lr + 1) / 2; }
            if (Lk < 1 || Lk > nlev || Lr < 1 || Lr > nlev) continue;
            for (int p = 1; p <= width; ++p) DL(Lk, p) -= DL(Lr, p);
        }
    }
    for (int L = 1; L <= nlev; ++L) {
        const int s = d == 1 ? L : 2 * L - 1;
        if (d == 2 && 2 * L > crun.nstates()) continue;
        double sum = 0;
        for (int p = 1; p <= crun.nPar; ++p) {
            if (rowLinked(fset, p)) continue;
            const double e = p < static_cast<int>(perr.size()) ? perr[p] : 0.0;
            sum += DL(L, p) * DL(L, p) * e * e;
        }
        if (sm)
            for (int j = 1; j <= 6; ++j) {
                if (rowLinked(fset, crun.nPar + 2 + j)) continue;
                sum += DL(L, crun.nPar + 2 + j) * DL(L, crun.nPar + 2 + j) * fset.smparerror(j) * fset.smparerror(j);
            }
        if (s <= out.ubound()) out(s) = std::sqrt(std::fabs(sum));
        if (d == 2 && s + 1 <= out.ubound()) out(s + 1) = out(s);
    }
    return out;
}

// Derivatives of the observed levels (rows 1..nobsrows, columns 1..ncols); a level given
// relative to a reference state (negative error) gets the difference of the two.
Work observedDerivatives(FitSet& fset, CalcRun& crun, const DerivativeIndex& index, int ncols) {
    Work D(fset.nobsrows, ncols);
    // The states of the levels, then those of the reference levels.
    std::vector<int> cols, refs;
    for (int k = 1; k <= fset.nobsrows; ++k) {
        const int v = vectorOfState(crun, fset.obsstate(k));
        if (v < 1) continue;
        cols.push_back(v);
        if (fset.obserror(k) < 0) {
            const int r = vectorOfState(crun, fset.obsrefstate(k));
            if (r >= 1) refs.push_back(r);
        }
    }
    const std::size_t nv = cols.size();
    cols.insert(cols.end(), refs.begin(), refs.end());
    std::vector<std::vector<double>> ds;
    index.derivativesOf(crun, cols, ds);
    std::size_t at = 0, atRef = nv;
    for (int k = 1; k <= fset.nobsrows; ++k) {
        const int v = vectorOfState(crun, fset.obsstate(k));
        if (v < 1) continue;
        const std::vector<double>& dv = ds[at++];
        for (int p = 1; p <= std::min<int>(crun.nPar, ncols); ++p) D(k, p) = dv[p];
        if (fset.obserror(k) < 0) {
            const int r = vectorOfState(crun, fset.obsrefstate(k));
            if (r >= 1) {
                const std::vector<double>& dr = ds[atRef++];
                for (int p = 1; p <= std::min<int>(crun.nPar, ncols); ++p) D(k, p) -= dr[p];
            }
        }
    }
    return D;
}

bool isRelative(FitSet& fset, CalcRun& crun, int k) { return fset.obserror(k) < 0 && vectorOfState(crun, fset.obsrefstate(k)) >= 1; }

bool eavFixed(FitSet& fset) {
    for (int i = 1; i <= fset.nfixedpar; ++i)
        if (fset.fixedParIndex(i) == 1) return true;
    return false;
}

bool eavFree(FitSet& fset) {
    for (int m = 1; m <= fset.nfitpar; ++m)
        if (fset.freeParIndex(m) == 1) return true;
    return false;
}

// Observed energies are measured from the ground level, which moves with the free parameters
// unless Eav is free to take it along: each level that is not relative to a reference of its
// own is then fitted as its height above the ground level, E(s) - E(1), whose derivatives are
// the differences of the two states' (columns 1..ncols of parameter rows).
void heightsAboveGround(FitSet& fset, CalcRun& crun, const DerivativeIndex& index, Work& D, int ncols) {
    const int g = vectorOfState(crun, 1);
    if (g < 1) return;
    std::vector<double> d1;
    index.derivatives(crun, g, d1);
    const int last = std::min<int>(std::min<int>(crun.nPar, ncols), static_cast<int>(d1.size()) - 1);
    for (int k = 1; k <= fset.nobsrows; ++k) {
        if (isRelative(fset, crun, k) || vectorOfState(crun, fset.obsstate(k)) < 1) continue;
        for (int p = 1; p <= last; ++p) D(k, p) -= d1[p];
    }
}

// The complex eigenvectors come in single precision, so that the derivatives of a level summed
// with the values (its energy, the Hamiltonian being linear in them) miss the calculated energy
// by up to 1e-2 cm-1, 1e-7 of the F^k terms. A step solving for values from them would take
// that miss for a deviation and stop short of the minimum; with each row's miss in its target
// it is the step from the calculated energies. Rows as `D` holds them: relative to their
// reference level, or to the ground level when `aboveGround`.
std::vector<double> derivativeMiss(FitSet& fset, CalcRun& crun, const Work& D, bool aboveGround) {
    std::vector<double> miss(fset.nobsrows + 1, 0.0);
    for (int k = 1; k <= fset.nobsrows; ++k) {
        const int s = fset.obsstate(k);
        if (vectorOfState(crun, s) < 1) continue;
        double e = energyOf(crun, s);
        if (isRelative(fset, crun, k)) e -= energyOf(crun, fset.obsrefstate(k));
        else if (aboveGround && vectorOfState(crun, 1) >= 1) e -= energyOf(crun, 1);
        double sum = 0;
        for (int p = 1; p <= crun.nPar && p <= crun.parvalues.ubound(); ++p) sum += D(k, p) * crun.parvalues(p);
        miss[k] = e - sum;
    }
    return miss;
}

bool offsetLevels(CalcRun& crun) {
    if (crun.nstates() < 1) return false;
    return 0.1 * std::fabs(energyOf(crun, crun.nstates()) - energyOf(crun, 1)) < std::fabs(energyOf(crun, 1));
}

// The plain steps solve for values, not changes, so the sums must carry the whole energy: a
// coefficient test at 1e-6 (pairs at 1e-7) loses up to several cm^-1 against F^k values of
// 10^4 to 10^5 and stops the fit short of its minimum. The derivatives are exact sums over
// the pairs each operator couples (DerivativeIndex).
struct PlainSpec {
    int kind = 0;
    CorrelationRule corr;
    bool complexReport = false;
};

StepOutcome plainStep(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 iprint, const PlainSpec& spec) {
    StepOutcome out;
    const int n = fset.nfitpar;
    if (n < 1) {
        refuse(out, StepStatus::NoFreeParameters, "no free parameters.");
        return out;
    }
    if (fset.nobsrows < 1) {
        refuse(out, StepStatus::Singular, "no observed levels.");
        return out;
    }
    // Ground-energy switch.
    bool addEref = false;
    if (crun.parvalues(1) == 0 && w.Grid1.leadingNumber(1, pgrid::Opt) == 0) addEref = true;
    if (offsetLevels(crun)) addEref = true;
    if (eavFixed(fset)) addEref = true;
    // The observed energies are measured from the ground level: placed above the absolute
    // energy of the lowest calculated level (also when the calculation's own zero is 0).
    const double eref0 = addEref && crun.nstates() >= 1 ? energyOf(crun, 1) : 0.0;

    const DerivativeIndex index(crun, spec.kind);
    Work D = observedDerivatives(fset, crun, index, crun.nPar);
    // With Eav free it takes the levels' offset along. Otherwise the step fits the heights above
    // the lowest level, the figures the energy table shows at the Eav it keeps.
    const bool eavIsFree = eavFree(fset);
    const bool aboveGround = !eavIsFree && energiesShownAboveGround(crun, false);
    if (aboveGround) heightsAboveGround(fset, crun, index, D, crun.nPar);
    const std::vector<double> miss = spec.kind == 1 ? derivativeMiss(fset, crun, D, aboveGround)
                                                    : std::vector<double>(fset.nobsrows + 1, 0.0);
    foldLinks(fset, D, fset.nobsrows, 1, crun.nPar);
    std::vector<double> Efixed(fset.nobsrows + 1, 0.0);
    for (int k = 1; k <= fset.nobsrows; ++k)
        for (int i = 1; i <= fset.nfixedpar; ++i) {
            const int q = fset.fixedParIndex(i);
            if (q < 1 || q > crun.nPar || (spec.kind == 5 && q > crun.nFIP)) continue;
            Efixed[k] += D(k, q) * crun.parvalues(q);
        }
    DMatrix NA(n, n), NB(n, n);
    std::vector<double> r(n + 1, 0.0);
    NormalSums sums(n);
    std::vector<double> d(n + 1, 0.0);  // the free parameters' derivatives of row k
    for (int k = 1; k <= fset.nobsrows; ++k) {
        double wA, wB;
        energyWeights(fset.errormethod, fset.obserror(k), fset.calcobsdiff(k), wA, wB);
        const double target = fset.obsenergy(k) - Efixed[k] - miss[k] +
                              (addEref && eavIsFree && !isRelative(fset, crun, k) ? eref0 : 0.0);
        for (int q = 1; q <= n; ++q) d[q] = D(k, fset.freeParIndex(q));
        for (int m = 1; m <= n; ++m) {
            const double dm = d[m];
            if (dm == 0) continue;
            const double a = dm / (wA * wA), b = dm / (wB * wB);
            r[m] += a * target;
            sums.add(m, a, b, d.data());
        }
    }
    sums.into(NA, NB);
    DMatrix CA, CB;
    if (!invertNormalMatrix(CA, NA, n) || !invertNormalMatrix(CB, NB, n)) {
        refuse(out, StepStatus::Singular,
               "the normal matrix is singular (the observed levels do not determine the " + std::to_string(n) +
                   " free parameters).");
        return out;
    }
    std::string why;
    if (!checkCorrelations(fset, w, CA, n, spec.corr, iprint, why)) {
        refuse(out, StepStatus::Aborted, why);
        return out;
    }
    // Solution, report and errors aside.
    std::vector<double> newval(n + 1, 0.0);
    std::vector<std::string> rows;
    for (int m = 1; m <= n; ++m) {
        std::string text = spec.complexReport ? std::string() : padName(nameOf(w, fset.freeParIndex(m)));
        for (int q = 1; q <= n; ++q) {
            newval[m] += CA(m, q) * r[q];
            const double rho = CA(m, q) / std::sqrt(CA(m, m) * CA(q, q));
            text += spec.complexReport ? "   " + vb::Format(rho, "#0.0000") : correlationEntry(rho);
        }
        rows.push_back(text);
    }
    // Commit.
    fset.fitResult.redim(0, n);
    if (fset.fiterr1.ubound() < n) fset.fiterr1.redim(0, n);
    if (fset.fiterr2.ubound() < n) fset.fiterr2.redim(0, n);
    for (int m = 1; m <= n; ++m) {
        const int p = fset.freeParIndex(m);
        fset.fitResult(m) = newval[m];
        crun.parvalues(p) = newval[m];
        if (p == 1 && std::fabs(crun.parvalues(1)) < (energyOf(crun, crun.nstates()) - energyOf(crun, 1)) / 100) crun.parvalues(1) = -energyOf(crun, 1);
        fset.fiterr1(m) = std::sqrt(CB(m, m));
        fset.fiterr2(m) = std::sqrt(CA(m, m));
        crun.parerrors(p) = fset.fiterr1(m);
    }
    if (spec.kind == 5) crun.eref = eref0;
    if (iprint == 1) {
        linePRINT();
        linePRINT("Correlation coeffs for " + std::to_string(n) + " fitted parameters:");
        for (const auto& t : rows) linePRINT(t);
    }
    std::vector<double> perr(crun.nPar + 1, 0.0);
    for (int p = 1; p <= crun.nPar; ++p) perr[p] = crun.parerrors(p);
    crun.levelfiterrors = levelErrors(fset, crun, index, spec.kind, crun.nPar, perr, false);
    return out;
}

}  // namespace

// ---------------------------------------------------------------- pieces

void stateDerivatives(CalcRun& crun, int kind, int v, double t1, double t2, std::vector<double>& d) {
    d.assign(static_cast<std::size_t>(std::max<int>(crun.nPar, 0)) + 1, 0.0);
    if (v < 1 || v > crun.blockrange.ubound(1) || v > crun.eigvecRe.ubound(2)) return;
    const int lo = crun.blockrange(v, 1), hi = crun.blockrange(v, 2);
    if (lo < 1 || hi > crun.eigvecRe.ubound(1)) return;
    const double* a = crun.eigvecRe.col(v) + (1 - crun.eigvecRe.lbound(1));
    const bool cplx = kind == 1 && crun.eigvecIm.ubound(2) >= v && crun.eigvecIm.ubound(1) >= hi;
    const double* b = cplx ? crun.eigvecIm.col(v) + (1 - crun.eigvecIm.lbound(1)) : nullptr;
    const int nfi = std::min<int>(crun.nFIP, crun.fiMatElem.ubound(1));
    const Array3<Single>& cm = crun.cfMatElem;  // read without counting a write
    const int ncf = kind == 5 ? 0 : std::min<int>(crun.nPar - crun.nFIP, cm.ubound(1) - 1);
    const bool haveMask = kind != 5 && cm.ubound(1) >= 1 && cm.ubound(2) >= hi && cm.ubound(3) >= hi;
    std::vector<int> im(static_cast<std::size_t>(std::max<int>(crun.nPar, 0)) + 1, 0);
    if (cplx)
        for (int p = 1; p <= crun.nPar; ++p)
            im[p] = (p >= crun.icomplexpar.lbound() && p <= crun.icomplexpar.ubound()) ? crun.icomplexpar(p) : 0;
    auto coefOK = [&](int i) {
        const double x = a[i - 1];
        return cplx ? std::fabs(x) + std::fabs(b[i - 1]) > t1 : std::fabs(x) > t1;
    };
    for (int i = lo; i <= hi; ++i) {
        if (!coefOK(i)) continue;
        const double ai = a[i - 1], bi = cplx ? b[i - 1] : 0.0;
        for (int j = lo; j <= hi; ++j) {
            const double aj = a[j - 1], bj = cplx ? b[j - 1] : 0.0;
            if (cplx) {
                if (!(std::fabs(aj) + std::fabs(bj) > t1)) continue;
            } else if (!(std::fabs(aj * ai) > t2)) {
                continue;
            }
            const double re = aj * ai + bj * bi;   // real-operator weight
            const double ia = bj * ai - aj * bi;   // imaginary-operator weight
            if (kind == 5) {
                if (j > crun.fiMatElem.ubound(2) || i > crun.fiMatElem.ubound(3)) continue;
                const double* f = &crun.fiMatElem(1, j, i);
                for (int p = 1; p <= nfi; ++p) d[p] += re * f[p - 1];
                continue;
            }
            if (!haveMask) continue;
            const Single* m = &cm(1, j, i);
            if (m[0] != 0) {
                const int ma = crun.basisMultiplet(j), mb = crun.basisMultiplet(i);
                const double* f = &crun.fiMatElem(1, ma, mb);
                for (int p = 1; p <= nfi; ++p) d[p] += (im[p] ? ia : re) * f[p - 1] * m[0];
            }
            for (int c = 1; c <= ncf; ++c) {
                const double x = m[c];
                if (x == 0) continue;
                const int p = crun.nFIP + c;
                d[p] += (im[p] ? ia : re) * x;
            }
        }
    }
}

// What an index takes from cfMatElem for the blocks of the basis: each block's range, whether
// it is summed densely and its coupled pairs (those the recalculations keep, or scanned), with
// what they were found from: the array's write count and bounds, the block ranges and the options.
struct DerivativeIndex::Pattern {
    struct Block {
        int lo = 0, hi = -1;
        bool dense = false;
        std::shared_ptr<const BlockPairs> pairs;  // null when dense
    };
    std::uint64_t cfWrites = 0;
    std::array<long, 6> cfBounds{};
    int nb = 0, ncf = 0, maxIndexedBlock = 0;
    std::vector<Int16> ranges;  // blockrange(b, 1), blockrange(b, 2), b = 1..nb
    std::vector<Block> blocks;
    std::vector<int> blockOf;   // by basis index

    bool holds(const Pattern& now) const {
        return cfWrites == now.cfWrites && cfBounds == now.cfBounds && nb == now.nb && ncf == now.ncf &&
               maxIndexedBlock == now.maxIndexedBlock && ranges == now.ranges;
    }
};

}  // namespace fitting

// The pattern a run's derivatives found last (the run holds it).
struct KeptDerivativePattern {
    std::shared_ptr<const fitting::DerivativeIndex::Pattern> pattern;
};

namespace fitting {

namespace {

std::shared_ptr<const DerivativeIndex::Pattern>& keptPattern(CalcRun& crun) {
    if (!crun.derivativePattern) crun.derivativePattern = std::make_shared<KeptDerivativePattern>();
    return crun.derivativePattern->pattern;
}

}  // namespace

void forgetDerivativeIndexPattern(CalcRun& crun) {
    const std::lock_guard<std::mutex> hold(crun.keptLock);
    keptPattern(crun).reset();
}

std::shared_ptr<const DerivativeIndex::Pattern> DerivativeIndex::patternNow(CalcRun& crun, int nb, int ncf, int maxIndexedBlock) {
    const Array3<Single>& cm = crun.cfMatElem;  // read without counting a write
    auto made = std::make_shared<Pattern>();
    Pattern& pat = *made;
    pat.cfWrites = crun.cfMatElem.writes();
    pat.cfBounds = cm.bounds();
    pat.nb = nb;
    pat.ncf = ncf;
    pat.maxIndexedBlock = maxIndexedBlock;
    pat.ranges.reserve(static_cast<std::size_t>(std::max(nb, 0)) * 2);
    for (int b = 1; b <= nb; ++b) {
        pat.ranges.push_back(crun.blockrange(b, 1));
        pat.ranges.push_back(crun.blockrange(b, 2));
    }
    {
        const std::lock_guard<std::mutex> hold(crun.keptLock);
        const std::shared_ptr<const Pattern>& kept = keptPattern(crun);
        if (kept && kept->holds(pat)) return kept;
    }
    pat.blockOf.assign(static_cast<std::size_t>(std::max(nb, 0)) + 1, -1);
    for (int b = 1; b <= nb; ++b) {
        if (pat.blockOf[b] >= 0) continue;
        Pattern::Block blk;
        blk.lo = pat.ranges[static_cast<std::size_t>(2 * b - 2)];
        blk.hi = pat.ranges[static_cast<std::size_t>(2 * b - 1)];
        if (blk.lo < 1 || blk.hi > nb || blk.hi < blk.lo) continue;
        const int id = static_cast<int>(pat.blocks.size());
        for (int i = blk.lo; i <= blk.hi; ++i) pat.blockOf[i] = id;
        const bool have = cm.ubound(2) >= blk.hi && cm.ubound(3) >= blk.hi && cm.ubound(1) >= 1;
        const int n = blk.hi - blk.lo + 1;
        blk.dense = !have || n > std::min(maxIndexedBlock, kMaxEntryBlock);
        if (!blk.dense) {
            // Both triangles hold the operators (an imaginary row antisymmetric, with an
            // antisymmetric weight): each pair i >= j stands for both, twice off the diagonal.
            const int rows = std::max(ncf, 0);
            blk.pairs = keptBlockPairs(crun, blk.lo - 1, n, rows);
            if (!blk.pairs) blk.pairs = scanBlockPairs(crun.cfMatElem, blk.lo - 1, n, rows);
        }
        pat.blocks.push_back(std::move(blk));
    }
    const std::lock_guard<std::mutex> hold(crun.keptLock);
    keptPattern(crun) = made;
    return made;
}

DerivativeIndex::DerivativeIndex(CalcRun& crun, int kind, int maxIndexedBlock) : kind_(kind) {
    const int nb = std::min<int>(crun.blockrange.ubound(1), crun.eigvecRe.ubound(1));
    imag_.assign(static_cast<std::size_t>(std::max<int>(crun.nPar, 0)) + 1, 0);
    if (kind == 1)
        for (int p = 1; p <= crun.nPar; ++p)
            imag_[p] = (p >= crun.icomplexpar.lbound() && p <= crun.icomplexpar.ubound()) ? crun.icomplexpar(p) : 0;
    if (kind == 5) {  // one small block of J-multiplets: the dense sums
        blockOf_.assign(static_cast<std::size_t>(std::max(nb, 0)) + 1, -1);
        return;
    }
    const int nfi = std::min<int>(crun.nFIP, crun.fiMatElem.ubound(1));
    const int ncf = std::min<int>(crun.nPar - crun.nFIP, crun.cfMatElem.ubound(1) - 1);
    pattern_ = patternNow(crun, nb, ncf, maxIndexedBlock);
    blockOf_ = pattern_->blockOf;
    // The free-ion pairs: the candidates whose multiplet pair has any non-zero free-ion
    // element, asked once per multiplet pair.
    const long nm = std::max<long>(0, std::min(crun.fiMatElem.ubound(2), crun.fiMatElem.ubound(3)));
    std::vector<signed char> fiAny(static_cast<std::size_t>((nm + 1) * (nm + 1)), -1);
    std::vector<const double*> fiOf(fiAny.size(), nullptr);
    for (const Pattern::Block& pb : pattern_->blocks) {
        Block blk;
        blk.lo = pb.lo;
        blk.hi = pb.hi;
        blk.dense = pb.dense;
        blk.cf = pb.pairs.get();
        if (!pb.dense && nfi > 0) {
            // The pairs with a non-zero equal-MJ slot, as states i <= j of the basis; the
            // multiplets of the block's states read once (a state outside the list as the list
            // itself says, when asked).
            const int o = pb.lo - 1;
            constexpr int kAsk = std::numeric_limits<int>::min();
            std::vector<int> multiplet(static_cast<std::size_t>(pb.hi - pb.lo + 1), kAsk);
            for (int t = pb.lo; t <= pb.hi; ++t)
                if (t >= crun.basisMultiplet.lbound() && t <= crun.basisMultiplet.ubound())
                    multiplet[static_cast<std::size_t>(t - pb.lo)] = crun.basisMultiplet(t);
            auto multipletOf = [&](int t) {
                const int m = multiplet[static_cast<std::size_t>(t - pb.lo)];
                return m == kAsk ? static_cast<int>(crun.basisMultiplet(t)) : m;
            };
            for (const BlockPairs::Pair& pr : pb.pairs->pairs) {
                if (pr.eq == 0) continue;
                const int i = o + pr.j, j = o + pr.i;
                const double mask = (i == j ? 1.0 : 2.0) * static_cast<double>(pr.eq);
                const int ma = multipletOf(j), mb = multipletOf(i);
                const bool memo = ma >= 0 && ma <= nm && mb >= 0 && mb <= nm;
                const std::size_t at = memo ? static_cast<std::size_t>(ma * (nm + 1) + mb) : 0;
                if (!memo || fiAny[at] < 0) {
                    const double* f = &crun.fiMatElem(1, ma, mb);
                    bool any = false;
                    for (int p = 0; p < nfi && !any; ++p) any = f[p] != 0;
                    if (memo) {
                        fiAny[at] = any ? 1 : 0;
                        fiOf[at] = f;
                    }
                    if (any) blk.fi.push_back({i, j, mask, f});
                } else if (fiAny[at]) {
                    blk.fi.push_back({i, j, mask, fiOf[at]});
                }
            }
        }
        blocks_.push_back(std::move(blk));
    }
}

void DerivativeIndex::derivatives(CalcRun& crun, int v, std::vector<double>& d) const {
    if (kind_ == 5 || v < 1 || v >= static_cast<int>(blockOf_.size()) || blockOf_[v] < 0) {
        stateDerivatives(crun, kind_, v, 0.0, 0.0, d);
        return;
    }
    const Block& blk = blocks_[static_cast<std::size_t>(blockOf_[v])];
    if (blk.dense) {
        stateDerivatives(crun, kind_, v, 0.0, 0.0, d);
        return;
    }
    d.assign(static_cast<std::size_t>(std::max<int>(crun.nPar, 0)) + 1, 0.0);
    const double* a = crun.eigvecRe.col(v) + (1 - crun.eigvecRe.lbound(1));
    const bool cplx = kind_ == 1 && crun.eigvecIm.ubound(2) >= v && crun.eigvecIm.ubound(1) >= blk.hi;
    const double* b = cplx ? crun.eigvecIm.col(v) + (1 - crun.eigvecIm.lbound(1)) : nullptr;
    const int nfi = std::min<int>(crun.nFIP, crun.fiMatElem.ubound(1));
    for (const FiPair& e : blk.fi) {
        const double re = a[e.j - 1] * a[e.i - 1] + (cplx ? b[e.j - 1] * b[e.i - 1] : 0.0);
        const double ia = cplx ? b[e.j - 1] * a[e.i - 1] - a[e.j - 1] * b[e.i - 1] : 0.0;
        const double w = re * e.mask, wi = ia * e.mask;
        for (int p = 1; p <= nfi; ++p) d[p] += (imag_[p] ? wi : w) * e.f[p - 1];
    }
    // Each row's sum in the order of its pairs: the pairs in turn, each adding to the rows it
    // couples through.
    if (!blk.cf) return;
    const int o = blk.lo - 1;
    const BlockPairs::Slot* slots = blk.cf->slots.data();
    for (const BlockPairs::Pair& pr : blk.cf->pairs) {
        if (pr.count == 0) continue;
        const int i = o + pr.j - 1, j = o + pr.i - 1;  // from 0, i <= j
        const double re = a[j] * a[i] + (cplx ? b[j] * b[i] : 0.0);
        const double ia = cplx ? b[j] * a[i] - a[j] * b[i] : 0.0;
        const double twice = pr.i == pr.j ? 1.0 : 2.0;
        const BlockPairs::Slot* sl = slots + pr.first;
        for (std::uint32_t k = 0; k < pr.count; ++k) {
            const std::size_t p = static_cast<std::size_t>(crun.nFIP + sl[k].s);
            d[p] += (imag_[p] ? ia : re) * (twice * static_cast<double>(sl[k].c));
        }
    }
}

namespace {

using CfEntry = DerivativeIndex::CfEntry;

// The coupled pairs of a block as lists by crystal-field row, one after another: row s in
// entries[start[s]] .. entries[start[s + 1] - 1], each in the order of the pairs.
struct RowLists {
    std::vector<CfEntry> entries;
    std::vector<std::size_t> start;
};

void rowListsOf(const BlockPairs& bp, RowLists& rows) {
    const std::size_t n = static_cast<std::size_t>(std::max(bp.rows, 0)) + 1;
    rows.start.assign(n + 1, 0);
    for (const BlockPairs::Slot& sl : bp.slots) ++rows.start[static_cast<std::size_t>(sl.s) + 1];
    for (std::size_t s = 1; s <= n; ++s) rows.start[s] += rows.start[s - 1];
    rows.entries.resize(bp.slots.size());
    std::vector<std::size_t> at(rows.start.begin(), rows.start.end() - 1);
    for (const BlockPairs::Pair& pr : bp.pairs) {
        const BlockPairs::Slot* sl = bp.slots.data() + pr.first;
        for (std::uint32_t k = 0; k < pr.count; ++k)
            rows.entries[at[static_cast<std::size_t>(sl[k].s)]++] = {static_cast<std::uint16_t>(pr.j - 1),
                                                                      static_cast<std::uint16_t>(pr.i - 1), sl[k].c};
    }
}

}  // namespace

void DerivativeIndex::derivativesOf(CalcRun& crun, const std::vector<int>& vs, std::vector<std::vector<double>>& ds) const {
    ds.resize(vs.size());
    // Real states of an indexed block go in groups of kLanes of the same block, in their order,
    // block by block: a block's pairs are listed by row once for all its groups (and only while
    // they are summed). The rest one by one.
    std::vector<std::vector<std::size_t>> byBlock(blocks_.size());
    for (std::size_t k = 0; k < vs.size(); ++k) {
        const int v = vs[k];
        const bool batch = kind_ == 0 && v >= 1 && v < static_cast<int>(blockOf_.size()) && blockOf_[v] >= 0 &&
                           !blocks_[static_cast<std::size_t>(blockOf_[v])].dense;
        if (batch) byBlock[static_cast<std::size_t>(blockOf_[v])].push_back(k);
        else derivatives(crun, v, ds[k]);
    }
    RowLists rows;
    for (std::size_t b = 0; b < byBlock.size(); ++b) {
        const std::vector<std::size_t>& w = byBlock[b];
        if (w.empty()) continue;
        rowListsOf(*blocks_[b].cf, rows);
        for (std::size_t first = 0; first < w.size(); first += kLanes) {
            const int count = static_cast<int>(std::min<std::size_t>(kLanes, w.size() - first));
            int cols[kLanes];
            std::vector<double>* outs[kLanes];
            for (int s = 0; s < count; ++s) {
                cols[s] = vs[w[first + static_cast<std::size_t>(s)]];
                outs[s] = &ds[w[first + static_cast<std::size_t>(s)]];
            }
            realDerivatives(crun, blocks_[b], rows.entries.data(), rows.start.data(), rows.start.size() - 1, cols, count, outs);
        }
    }
}

// Eight lanes of doubles: element-wise IEEE operations, each lane exactly the scalar one. The
// sums are compiled for AVX-512, for AVX2 and for the baseline (the loader picks the one the
// processor runs), never contracted into fused multiply-adds: on every processor each lane
// takes the operations the scalar sums take, and gives their results bit for bit.
namespace {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define TESSALIN_LANE_SUMS \
    __attribute__((optimize("fp-contract=off"), target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#elif defined(__GNUC__) && !defined(__clang__)
#define TESSALIN_LANE_SUMS __attribute__((optimize("fp-contract=off")))
#else
#define TESSALIN_LANE_SUMS  // the baseline target: no fused multiply-add to contract into
#endif
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"  // the helpers are always inlined
#endif
typedef double Lanes __attribute__((vector_size(64)));
inline __attribute__((always_inline)) Lanes load(const double* p) {
    Lanes v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}
inline __attribute__((always_inline)) void store(double* p, const Lanes& v) { __builtin_memcpy(p, &v, sizeof v); }
inline __attribute__((always_inline)) Lanes splat(double x) {
    const Lanes first = {x};
    return __builtin_shufflevector(first, first, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The sums of a crystal-field row over its entries, run several rows side by side.
struct RowRun {
    const CfEntry* next;
    std::size_t left;
    double* sum;  // the row's eight sums, in D
};

// The scalar sums add 0 to each product (the imaginary part of a real state): that changes only
// the sign of a zero product, and a sum that starts at +0 never becomes -0, so adding a zero of
// either sign leaves it as it is. The lanes add the products as they are.
template <int K>
inline __attribute__((always_inline)) void advanceRuns(const double* A, RowRun* const* runs, std::size_t steps) {
    Lanes s[K];
    const CfEntry* e[K];
    for (int k = 0; k < K; ++k) {
        s[k] = load(runs[k]->sum);
        e[k] = runs[k]->next;
    }
    for (std::size_t t = 0; t < steps; ++t)
        for (int k = 0; k < K; ++k) {
            const CfEntry& x = e[k][t];
            s[k] += load(A + static_cast<std::ptrdiff_t>(x.j) * 8) * load(A + static_cast<std::ptrdiff_t>(x.i) * 8) * splat(x.v());
        }
    for (int k = 0; k < K; ++k) {
        store(runs[k]->sum, s[k]);
        runs[k]->next += steps;
        runs[k]->left -= steps;
    }
}

// The sums of eight states of one block: A[(i - lo) * 8 + s] the coefficient of basis state i
// in state s, D[p * 8 + s] the derivative by row p (from 0). Every sum takes its terms in the
// order of its pairs; independent sums (rows, free-ion slots) run side by side.
TESSALIN_LANE_SUMS
void laneSums(const double* A, int lo, const DerivativeIndex::FiPair* fi, std::size_t nFiPairs, int nfi,
              const CfEntry* entries, const std::size_t* start, std::size_t nRows, int firstRow, int np, double* D) {
    auto at = [A, lo](int i) { return A + static_cast<std::ptrdiff_t>(i - lo) * 8; };
    const Lanes zero = {};
    // Free-ion rows: the weights of the pairs, then four slots at a time over all pairs.
    std::vector<double> W(nFiPairs * 8);  // W[k * 8 + s]
    for (std::size_t k = 0; k < nFiPairs; ++k) {
        const DerivativeIndex::FiPair& e = fi[k];
        store(W.data() + k * 8, (load(at(e.j)) * load(at(e.i)) + zero) * splat(e.mask));
    }
    int p = 1;
    for (; p + 3 <= nfi; p += 4) {
        double* dp = D + static_cast<std::size_t>(p) * 8;
        Lanes s0 = load(dp), s1 = load(dp + 8), s2 = load(dp + 16), s3 = load(dp + 24);
        for (std::size_t k = 0; k < nFiPairs; ++k) {
            const double* f = fi[k].f + (p - 1);
            const Lanes w = load(W.data() + k * 8);
            s0 += w * splat(f[0]);
            s1 += w * splat(f[1]);
            s2 += w * splat(f[2]);
            s3 += w * splat(f[3]);
        }
        store(dp, s0);
        store(dp + 8, s1);
        store(dp + 16, s2);
        store(dp + 24, s3);
    }
    for (; p <= nfi; ++p) {
        double* dp = D + static_cast<std::size_t>(p) * 8;
        Lanes s0 = load(dp);
        for (std::size_t k = 0; k < nFiPairs; ++k) s0 += load(W.data() + k * 8) * splat(fi[k].f[p - 1]);
        store(dp, s0);
    }
    // Crystal-field rows, up to four side by side.
    std::vector<RowRun> runs;
    for (std::size_t c = 1; c < nRows; ++c) {
        const int row = firstRow + static_cast<int>(c);
        if (row > np) break;
        double* dp = D + static_cast<std::size_t>(row) * 8;
        runs.push_back({entries + start[c], start[c + 1] - start[c], dp});
    }
    std::vector<RowRun*> active;
    for (RowRun& r : runs)
        if (r.left > 0) active.push_back(&r);
    while (!active.empty()) {
        const int K = static_cast<int>(std::min<std::size_t>(4, active.size()));
        std::size_t steps = active[0]->left;
        for (int k = 1; k < K; ++k) steps = std::min(steps, active[static_cast<std::size_t>(k)]->left);
        switch (K) {
            case 4: advanceRuns<4>(A, active.data(), steps); break;
            case 3: advanceRuns<3>(A, active.data(), steps); break;
            case 2: advanceRuns<2>(A, active.data(), steps); break;
            default: advanceRuns<1>(A, active.data(), steps); break;
        }
        active.erase(std::remove_if(active.begin(), active.end(), [](const RowRun* r) { return r->left == 0; }),
                     active.end());
    }
}
}  // namespace

// The real sums of derivatives() for up to kLanes states of one indexed block at once: the
// coefficients of the states side by side, lane s holding state s, each lane's sums taken in
// the same order with the same operations as derivatives() takes them for that state alone.
void DerivativeIndex::realDerivatives(CalcRun& crun, const Block& blk, const CfEntry* entries, const std::size_t* start, std::size_t nRows,
                                      const int* vs, int count, std::vector<double>* const* ds) const {
    constexpr int L = kLanes;
    static_assert(L == 8, "the sums are written for eight lanes");
    const int n = blk.hi - blk.lo + 1;
    std::vector<double> A(static_cast<std::size_t>(n) * L, 0.0);  // A[(i - lo) * L + s]
    for (int s = 0; s < count; ++s) {
        const double* a = crun.eigvecRe.col(vs[s]) + (1 - crun.eigvecRe.lbound(1));
        for (int i = blk.lo; i <= blk.hi; ++i) A[static_cast<std::size_t>(i - blk.lo) * L + s] = a[i - 1];
    }
    const int np = std::max<int>(crun.nPar, 0);
    std::vector<double> D(static_cast<std::size_t>(np + 1) * L, 0.0);  // D[p * L + s]
    const int nfi = std::min<int>(std::min<int>(crun.nFIP, crun.fiMatElem.ubound(1)), np);
    laneSums(A.data(), blk.lo, blk.fi.data(), blk.fi.size(), nfi, entries, start, nRows, crun.nFIP, np, D.data());
    for (int s = 0; s < count; ++s) {
        std::vector<double>& d = *ds[s];
        d.assign(static_cast<std::size_t>(np) + 1, 0.0);
        for (int p = 1; p <= np; ++p) d[static_cast<std::size_t>(p)] = D[static_cast<std::size_t>(p) * L + s];
    }
}

void energyWeights(int method, double obserr, double calcdiff, double& wA, double& wB) {
    switch (method) {
        case 2: wA = obserr; wB = obserr; break;
        case 3: wA = calcdiff; wB = calcdiff; break;
        default: wA = obserr; wB = calcdiff; break;
    }
    if (wA == 0 || !std::isfinite(wA)) wA = 1;
    if (wB == 0 || !std::isfinite(wB)) wB = 1;
}

double scaleFactorOfTag(const std::string& tag) {
    const std::string t = vb::Trim(tag);
    if (t.empty() || !vb::IsNumeric(t)) return 1.0;
    const double v = vb::Val(t);
    return v > 0 ? v : 1.0;
}

double perturbedValue(double v) { return std::fabs(v) < 0.1 ? v + 0.2 : v * 1.01; }

std::string correlationEntry(double rho) { return (rho < -0.0005 ? " " : "  ") + vb::Format(rho, "#0.000"); }

// ---------------------------------------------------------------- the plain steps

StepOutcome fitrealcf(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 iprint) {
    PlainSpec s;
    s.kind = 0;
    s.corr = {1e-4, false, "Critical error in fitting free-ion and crystal field parameters"};
    return plainStep(fset, crun, w, iprint, s);
}

StepOutcome fitfreeion(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 iprint) {
    PlainSpec s;
    s.kind = 5;
    s.corr = {1e-5, true, "Critical error in fitting free-ion parameters"};
    return plainStep(fset, crun, w, iprint, s);
}

StepOutcome fitcomplexcf(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 iprint) {
    PlainSpec s;
    s.kind = 1;
    s.corr = {1e-5, true, "Critical error in fitting free-ion and complex crystal field parameters"};
    s.complexReport = true;
    return plainStep(fset, crun, w, iprint, s);
}

// ---------------------------------------------------------------- the superposition model

bool smChain(FitSet& fset, const CalcRun& crun, const supmodel::LigandSet& ligands, std::vector<SmLink>& links, std::string* error) {
    links.clear();
    for (int c = 1; c <= fset.ncfpar; ++c) {
        const int p = crun.nFIP + c;
        if (!rowLinked(fset, p)) continue;
        const ruvRecord& term = fset.cftermsfit(c);
        const int k = term.k;
        if (k != 2 && k != 4 && k != 6) continue;
        SmLink l;
        l.p = p;
        l.k = k;
        bool ok = true;
        std::string why;
        const double B = fset.smpar(k - 1), t = fset.smpar(k);
        l.value = supmodel::smBkqDerivatives(ligands, B, t, k, term.q, term.iimag, 0, &ok, &why);
        if (ok) l.dB = supmodel::smBkqDerivatives(ligands, B, t, k, term.q, term.iimag, 1, &ok, &why);
        if (ok) l.dt = supmodel::smBkqDerivatives(ligands, B, t, k, term.q, term.iimag, 2, &ok, &why);
        if (!ok) {
            links.clear();
            if (error) *error = why;
            return false;
        }
        links.push_back(l);
    }
    return true;
}

bool smValuesIntoCrystalField(FitSet& fset, CalcRun& crun, const supmodel::LigandSet& ligands, std::string* error) {
    std::vector<SmLink> links;
    if (!smChain(fset, crun, ligands, links, error)) return false;
    for (const SmLink& l : links)
        if (l.p <= crun.parvalues.ubound()) crun.parvalues(l.p) = l.value;
    return true;
}

// ---------------------------------------------------------------- the scaled step

StepOutcome SDMfitSM(FitSet& fset, CalcRun& crun, CFfitModel& w, Int16 icffit, Int16 nSMtype, const std::function<void()>& gvalues,
                     const supmodel::LigandSet* ligands) {
    StepOutcome out;
    const int kind = icffit % 10;
    const double scalefactor = scaleFactorOfTag(w.mnuoptionsSDMP.tag);
    // Eav not free: the residuals are those the energy table shows at the Eav kept, heights
    // above the lowest level.
    const bool eavfixed = !eavFree(fset) && energiesShownAboveGround(crun, false);
    const bool sm = nSMtype == 1;
    const int ncols = sm ? crun.nPar + 8 : crun.nPar;
    const int n = fset.nfitpar;
    const bool gfit = fset.gfitflag != 0;
    std::vector<double> perr(crun.nPar + 1, 0.0);
    for (int p = 1; p <= crun.nPar; ++p) perr[p] = crun.parerrors(p);
    std::vector<SmLink> smAfter;  // the model's chain at the new parameters

    if (icffit >= 10) {
        if (n < 1) {
            refuse(out, StepStatus::NoFreeParameters, "no free parameters.");
            return out;
        }
        if (sm && !ligands) {
            refuse(out, StepStatus::WrongCode, "the superposition-model fit needs the ligands of the superposition model.");
            return out;
        }
        std::vector<SmLink> chain;
        if (sm) {
            std::string why;
            if (!smChain(fset, crun, *ligands, chain, &why)) {
                refuse(out, StepStatus::WrongCode, "the superposition-model sums failed: " + why);
                return out;
            }
        }
        const DerivativeIndex index(crun, kind);
        Work derivE = observedDerivatives(fset, crun, index, ncols);
        if (eavfixed) heightsAboveGround(fset, crun, index, derivE, ncols);  // the residuals are heights too
        std::vector<ruvRecord> termsUsed;
        if (!sm) {
            foldLinks(fset, derivE, fset.nobsrows, 1, crun.nPar);
        } else {
            foldLinks(fset, derivE, fset.nobsrows, 1, crun.nFIP);
            crun.ncfterms = fset.ncfpar;
            if (kind != 5 && crun.ncfterms > 0) {
                for (const SmLink& l : chain) {
                    for (int k = 1; k <= fset.nobsrows; ++k) {
                        derivE(k, crun.nPar + l.k + 1) += l.dB * derivE(k, l.p);
                        derivE(k, crun.nPar + l.k + 2) += l.dt * derivE(k, l.p);
                    }
                }
            }
            foldLinks(fset, derivE, fset.nobsrows, crun.nPar + 3, crun.nPar + 8);
        }
        // g-factor derivatives by finite differences, one recalculation per free parameter.
        int nG = 0;
        Work derivG(0, ncols);
        std::vector<double> gbase;
        if (gfit) {
            updategfactorsNow(fset, crun, w);
            nG = fset.nObsG;
        }
        if (gfit && nG > 0) {
            derivG = Work(nG, ncols);
            gbase.assign(nG + 1, 0.0);
            for (int g = 1; g <= nG; ++g) gbase[g] = gValueOfLabel(crun, fset.gstatetext(g));
            // Keep the states of the current values and put them back afterwards (the
            // eigenvectors set aside as the first recalculation replaces them, not copied).
            const auto keepLevels = crun.levelrecords;
            StatesSetAside keepStates(crun);
            const Int16 keepN = crun.nbasis, keepUsed = crun.nstatesused;
            const StatesKind keepKind = crun.statesKind;
            const double keepEref = crun.eref;
            DArray saved = crun.parvalues;
            bool calculated = true;
            for (int i = 1; i <= n && calculated; ++i) {
                const int m = fset.freeParIndex(i);
                crun.parvalues = saved;
                if (m <= crun.nPar) {
                    crun.parvalues(m) = perturbedValue(crun.parvalues(m));
                    for (int p = crun.nPar; p >= 1; --p)
                        if (rowLinked(fset, p) && fset.parLink(p).ifitpar == m) crun.parvalues(p) = fset.parLink(p).factor * crun.parvalues(m);
                }
                w.cmdupdatesv.tag = "1";
                w.tag = "Updated";
                if (w.runCalculation && !w.runCalculation(crun, fset, {kind, crun.icalctype, 9999})) {
                    calculated = false;  // no g values of this set: the step has no derivative
                    break;
                }
                if (gvalues) gvalues();
                if (m <= crun.nPar) {
                    const double dx = crun.parvalues(m) - saved(m);
                    for (int g = 1; g <= nG; ++g) derivG(g, m) = (gValueOfLabel(crun, fset.gstatetext(g)) - gbase[g]) / dx;
                }
            }
            crun.parvalues = saved;
            crun.levelrecords = keepLevels;
            keepStates.putBack();
            crun.nbasis = keepN;
            crun.statesKind = keepKind;
            crun.nstatesused = keepUsed;
            crun.eref = keepEref;
            if (!calculated) {
                refuse(out, StepStatus::Aborted, "a recalculation for the g-factor derivatives did not complete.");
                return out;
            }
        }
        const int nfitrows = fset.nobsrows + (gfit ? nG : 0);
        // Weighted derivatives, normal matrices and right-hand side.
        DMatrix NA(n, n), NB(n, n);
        std::vector<double> rhs(n + 1, 0.0);
        NormalSums sums(n);
        std::vector<double> d(n + 1, 0.0);  // the free parameters' derivatives of row k
        for (int k = 1; k <= nfitrows; ++k) {
            double sA, sB, res, mult = 1.0;
            const bool grow = k > fset.nobsrows;
            const int g = k - fset.nobsrows;
            if (!grow) {
                energyWeights(fset.errormethod, fset.obserror(k), fset.calcobsdiff(k), sA, sB);
                if (isRelative(fset, crun, k))
                    res = fset.obsenergy(k) - (energyOf(crun, fset.obsstate(k)) - energyOf(crun, fset.obsrefstate(k)));
                else
                    res = fset.obsenergy(k) - energyOf(crun, fset.obsstate(k)) + (eavfixed ? energyOf(crun, 1) : 0.0);
            } else {
                const double W = obsMinusCalcW(fset.obsg(g), gbase[g], fset.obsgerror(g));
                const double eg = fset.obsgerror(g);
                sA = fset.errormethod == 3 ? W : eg;
                sB = W;
                if (sA == 0 || !std::isfinite(sA)) sA = 1;
                if (sB == 0 || !std::isfinite(sB)) sB = 1;
                mult = fset.gfitweight * fset.gfitweight;
                res = obsMinusCalc(fset.obsg(g), gbase[g], fset.obsgerror(g));
            }
            auto deriv = [&](int p) -> double {
                if (!grow) return derivE(k, p);
                return p <= crun.nPar ? derivG(g, p) : 0.0;
            };
            for (int q = 1; q <= n; ++q) d[q] = deriv(fset.freeParIndex(q));
            for (int m = 1; m <= n; ++m) {
                const double dm = d[m];
                if (dm == 0) continue;
                const double a = dm / (sA * sA) * mult, b = dm / (sB * sB) * mult;
                rhs[m] += a * res;
                sums.add(m, a, b, d.data());
            }
        }
        sums.into(NA, NB);
        DMatrix CA, CB;
        if (!invertNormalMatrix(CA, NA, n) || !invertNormalMatrix(CB, NB, n)) {
            refuse(out, StepStatus::Singular,
                   "the normal matrix is singular (the observed data do not determine the " + std::to_string(n) +
                       " free parameters).");
            return out;
        }
        CorrelationRule rule{1e-4, false, "Critical error in fitting free-ion and crystal field parameters"};
        std::string why;
        const Int16 ipr = 1;  // the scaled step asks at a critical correlation in every run
        if (!checkCorrelations(fset, w, CA, n, rule, ipr, why)) {
            refuse(out, StepStatus::Aborted, why);
            return out;
        }
        const bool report = w.mnuoptionsreportcorr.checked || (w.CmdUfit.tagInt() % 10 != 1);
        std::vector<double> change(n + 1, 0.0);
        std::vector<std::string> rows;
        for (int m = 1; m <= n; ++m) {
            for (int q = 1; q <= n; ++q) change[m] += scalefactor * CA(m, q) * rhs[q];
            if (!report) continue;  // the table of coefficients is only printed
            std::string text = padName(nameOf(w, fset.freeParIndex(m)));
            for (int q = 1; q <= n; ++q) text += correlationEntry(CA(m, q) / std::sqrt(CA(m, m) * CA(q, q)));
            rows.push_back(text);
        }
        // Commit.
        fset.fitResult.redim(0, n);
        if (fset.fiterr1.ubound() < n) fset.fiterr1.redim(0, n);
        if (fset.fiterr2.ubound() < n) fset.fiterr2.redim(0, n);
        if (report) {
            linePRINT("Correlation coeffs. between parameters");
            for (const auto& t : rows) linePRINT(t);
        }
        const DArray before = crun.parvalues;
        for (int m = 1; m <= n; ++m) {
            const int p = fset.freeParIndex(m);
            fset.fitResult(m) = change[m];
            if (sm && p > crun.nPar) {
                const int j = p - crun.nPar - 2;
                if (j >= 1 && j <= 6) {
                    fset.smpar(j) += change[m];
                    fset.smparerror(j) = std::sqrt(CB(m, m));
                }
            } else if (p >= 1 && p <= crun.nPar) {
                crun.parvalues(p) = before(p) + change[m];
                if (p == 1 && (energyOf(crun, crun.nstates()) - energyOf(crun, 1)) / 100 > std::fabs(crun.parvalues(1))) crun.parvalues(1) = -energyOf(crun, 1);
                crun.parerrors(p) = std::sqrt(CB(m, m));
                perr[p] = crun.parerrors(p);
            }
            fset.fiterr1(m) = std::sqrt(CB(m, m));
            fset.fiterr2(m) = std::sqrt(CA(m, m));
        }
        if (sm) {
            for (int j = 1; j <= 6; ++j) {
                const int p = crun.nPar + 2 + j;
                if (!rowLinked(fset, p)) continue;
                const int t = fset.parLink(p).ifitpar - crun.nPar - 2;
                if (t < 1 || t > 6) continue;
                fset.smpar(j) = fset.parLink(p).factor * fset.smpar(t);
                fset.smparerror(j) = fset.parLink(p).factor * fset.smparerror(t);
            }
            crun.ncfterms = fset.ncfpar;
            smChain(fset, crun, *ligands, smAfter);  // the set was summed above: it sums again
            for (const SmLink& l : smAfter) {
                const int c = l.p - crun.nFIP;
                crun.CFterms(c) = fset.cftermsfit(c);
                crun.parvalues(l.p) = l.value;
                crun.parerrors(l.p) = std::sqrt(l.dB * l.dB * fset.smparerror(l.k - 1) * fset.smparerror(l.k - 1) +
                                           l.dt * l.dt * fset.smparerror(l.k) * fset.smparerror(l.k));
                perr[l.p] = crun.parerrors(l.p);
            }
        }
        for (int m = 1; m <= n; ++m) {
            const int p = fset.freeParIndex(m);
            if (p >= 1 && p <= crun.nPar) fset.fitResult(m) = crun.parvalues(p);
        }
    }
    // g-factor deviation.
    if (gfit && fset.nObsG > 0) {
        double s = 0;
        for (int g = 1; g <= fset.nObsG; ++g) {
            const double d = obsMinusCalc(fset.obsg(g), gValueOfLabel(crun, fset.gstatetext(g)), fset.obsgerror(g));
            s += d * d;
        }
        const double rmsg = std::sqrt(s / fset.nObsG);
        linePRINT("g-factors weighting = " + formatField(fset.gfitweight, "###0.000", 0));
        const int R = (crun.icalctype % 10 == 5) ? crun.nPar + crun.ncfterms : crun.nPar;
        w.Grid1.setNumber(R + 2, pgrid::Error, rmsg, formatField(rmsg, "##0.00#", 0));
    }
    if (w.CmdUfit.tagInt() == 1 || !w.mnuoptionsfiterrors.checked) return out;
    if (kind != 0 && kind != 1 && kind != 5) {
        crun.levelfiterrors.redim(0, std::max(0, levelCount(fset, crun) * levelStep(crun, 0)));
        return out;
    }
    crun.levelfiterrors = levelErrors(fset, crun, DerivativeIndex(crun, kind), kind, crun.nPar, perr, true, sm && ligands ? &smAfter : nullptr);
    return out;
}

}  // namespace fitting
