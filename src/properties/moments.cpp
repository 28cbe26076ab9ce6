// moments.cpp - squared magnetic-moment elements of the retained states with every state.
#include "properties/moments.h"

#include <cmath>
#include <algorithm>
#include <map>
#include <tuple>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "input/model/inputshared.h"
#include "states/magnetic.h"
#include "states/states_shared.h"

namespace props {

// Groups states into levels, finds how many low states a temperature requires, and tabulates
// squared magnetic-moment elements between the retained states and all states.
// levelsFromSharedResults brings the run's records into the form makeLevels needs, and
// retainedStates cuts the resulting set at a level border. momentsFromSharedResults builds a
// sparse operator over the basis, applies it once to each retained state and projects the result
// on every stored vector. It also sets the g-factors in the shared run, and missing level sizes
// are written back there.
LevelSet makeLevels(const std::vector<double>& energy, const std::vector<int>& ndeg, double unitFactor) {
    LevelSet s;
    const int n = static_cast<int>(energy.size()) - 1;
    s.energy.assign(n + 1, 0.0);
    for (int i = 1; i <= n; ++i) s.energy[i] = energy[i] * unitFactor;
    s.first.push_back(0);
    s.count.push_back(0);
    // The size is read only at the first state of a level and is at least 1, so the loop always
    // advances. The last level is clipped: with 5 states and sizes 2 at state 1 and 4 at state 3,
    // the levels are 1..2 and 3..5.
    for (int k = 1; k <= n;) {
        int d = k < static_cast<int>(ndeg.size()) ? ndeg[k] : 1;
        if (d < 1) d = 1;
        if (k + d - 1 > n) d = n - k + 1;
        s.first.push_back(k);
        s.count.push_back(d);
        k += d;
    }
    return s;
}

// Three values per pair of states, all starting at 0; momentsFromSharedResults relies on this when
// it skips pairs without overlap.
MomentTable::MomentTable(int nretained, int nstates)
    : nret_(nretained), n_(nstates), v_(static_cast<std::size_t>(nretained) * nstates * 3, 0.0) {}

LevelSet levelsFromSharedResults(CalcRun& crun) {
    const int n = crun.nstates();
    std::vector<double> e(n + 1, 0.0);
    std::vector<int> d(n + 1, 1);
    for (int k = 1; k <= n;) {
        // Written only where a record has no size yet (the run's records stay shared else).
        if (crun.levelrecords(k).ndeg < 1) crun.levelrecords.write()(k).ndeg = 1;
        // Only the first state of a level gets its size; the others keep 1, which makeLevels never
        // reads because it takes the same steps.
        d[k] = crun.levelrecords(k).ndeg;
        k += d[k];
    }
    for (int i = 1; i <= n; ++i) e[i] = crun.levelrecords(i).energy;
    return makeLevels(e, d, crun.energyUnitFactor());
}

// Expects ascending energies, since the search stops at the first level above the cutoff. With
// tmax = 300 and cutoff = 10 the limit is 10 * 0.69502 * 300 = 2085 cm^-1 above state 1. The
// result is the last state of a level, so no degenerate level is split.
int retainedStates(const LevelSet& levels, double tmax, double cutoff) {
    if (levels.nstates() < 1) return 0;
    const double e1 = levels.energy[1];
    int last = 0;
    for (int k = 1; k <= levels.nlevels(); ++k) {
        int s = levels.first[k];
        if ((levels.energy[s] - e1) / (0.69502 * tmax) > cutoff) break;
        last = s + levels.count[k] - 1;
    }
    return last;
}

namespace {

// One entry of the sparse operator: row f of the basis receives coef * c(A).
struct Link {
    int from;                  // A
    double cx, dy, z;          // <f|Ox|A>, <f|Oy|A> / i, <f|Oz|A>
};

}  // namespace

MomentTable momentsFromSharedResults(CalcRun& crun, int nretained, double threshold) {
    const int n = crun.nstates();
    if (nretained > n) nretained = n;
    if (nretained < 0) nretained = 0;
    MomentTable t(nretained, n);
    const int nb = static_cast<int>(crun.eigvecRe.ubound(1));
    if (nretained == 0) return t;
    // Checked before any basis record is read; a request for no states has already returned and
    // needs no basis.
    if (const std::string why = magneticBasisProblem(crun, nb); !why.empty()) throw NoMagneticBasis(why);
    // Set before the coefficient functions below are called with crun; the values stay in the
    // shared run afterwards.
    crun.gL = 1.0;
    crun.gS = 2.0023;
    const bool cplx = crun.icalctype % 10 == 1 && crun.eigvecIm.ubound(1) >= nb;

    // Basis rows by (term, 2J, 2MJ).
    std::map<std::tuple<int, int, int>, int> index;
    for (int f = 1; f <= nb; ++f) {
        const basisRecord& b = crun.fullJMbasis(f);
        // Doubling turns half-integers into exact integer keys: J = 7/2, MJ = -5/2 becomes (7,
        // -5).
        index[{b.iterm, static_cast<int>(std::lround(2 * b.J)), static_cast<int>(std::lround(2 * crun.basisMJ(f)))}] = f;
    }
    std::vector<std::vector<Link>> links(nb + 1);
    for (int f = 1; f <= nb; ++f) {
        const basisRecord& bf = crun.fullJMbasis(f);
        const termRecord& T = crun.LSterms(bf.iterm);
        const double J = bf.J, M = crun.basisMJ(f), L = T.L, S = T.S;
        const int j2 = static_cast<int>(std::lround(2 * J)), m2 = static_cast<int>(std::lround(2 * M));
        // Steps of 2 in doubled numbers are changes of -1, 0 and 1 in J and MJ, within one term.
        // That gives at most nine links per row; combinations that do not exist have no entry in
        // the index and drop out.
        for (int dj = -2; dj <= 2; dj += 2)
            for (int dm = -2; dm <= 2; dm += 2) {
                auto it = index.find({bf.iterm, j2 + dj, m2 + dm});
                if (it == index.end()) continue;
                const int A = it->second;
                const double Jp = (j2 + dj) / 2.0, Mp = (m2 + dm) / 2.0;
                Link l{A, 0, 0, 0};
                // Equal MJ contributes to z alone and a change of MJ to x and y alone. The z
                // element diagonal in J is the Lande factor times M.
                if (dm == 0) l.z = (dj == 0 ? landeFactor(crun, J, L, S) * M : jMixingZ(crun, J, M, Jp, L, S));
                else transverseCoefficients(crun, J, M, Jp, Mp, L, S, l.cx, l.dy);
                if (l.cx != 0 || l.dy != 0 || l.z != 0) links[f].push_back(l);
            }
    }

    // Rows where each stored vector is non-zero (a vector lives in its own block).
    std::vector<int> lo(n + 1, 1), hi(n + 1, 0);
    for (int j = 1; j <= n; ++j) {
        const double* r = crun.eigvecRe.col(crun.levelrecords(j).ivector);
        const double* m = cplx ? crun.eigvecIm.col(crun.levelrecords(j).ivector) : nullptr;
        // An all-zero vector keeps a = nb + 1 and b = 0, an empty range that the overlap test
        // later skips.
        int a = nb + 1, b = 0;
        for (int f = 0; f < nb; ++f)
            if (r[f] != 0 || (m && m[f] != 0)) {
                a = std::min(a, f + 1);
                b = f + 1;
            }
        lo[j] = a;
        hi[j] = b;
    }
    // w_a = O_a c_i (real and imaginary parts; O_y = i D_y).
    std::vector<double> cr(nb + 1), cim(nb + 1), xr(nb + 1), xi(nb + 1), yr(nb + 1), yi(nb + 1), zr(nb + 1), zi(nb + 1);
    for (int i = 1; i <= nretained; ++i) {
        const int col = crun.levelrecords(i).ivector;
        const double* r = crun.eigvecRe.col(col);
        const double* m = cplx ? crun.eigvecIm.col(col) : nullptr;
        for (int f = 1; f <= nb; ++f) {
            const double a = r[f - 1], b = m ? m[f - 1] : 0.0;
            // The threshold applies to the modulus, so real and imaginary parts are kept or
            // dropped together: at 0.01, 0.006 + 0.007i (modulus 0.0092) is dropped. Only the
            // initial state is trimmed; the final vectors are used whole.
            const bool keep = std::hypot(a, b) > threshold;
            cr[f] = keep ? a : 0.0;
            cim[f] = keep ? b : 0.0;
        }
        int wlo = nb + 1, whi = 0;
        for (int f = 1; f <= nb; ++f) {
            double axr = 0, axi = 0, ayr = 0, ayi = 0, azr = 0, azi = 0;
            for (const Link& l : links[f]) {
                const double a = cr[l.from], b = cim[l.from];
                if (a == 0 && b == 0) continue;
                axr += l.cx * a; axi += l.cx * b;
                // Multiplying a + ib by i dy gives -dy b + i dy a, hence the swapped parts and the
                // minus sign.
                ayr -= l.dy * b; ayi += l.dy * a;
                azr += l.z * a; azi += l.z * b;
            }
            xr[f] = axr; xi[f] = axi; yr[f] = ayr; yi[f] = ayi; zr[f] = azr; zi[f] = azi;
            if (axr != 0 || axi != 0 || ayr != 0 || ayi != 0 || azr != 0 || azi != 0) {
                wlo = std::min(wlo, f);
                whi = f;
            }
        }
        for (int j = 1; j <= n; ++j) {
            // Only rows where both the final vector and the operator result can be non-zero are
            // summed: 5..12 and 9..20 leave 9..12.
            const int a = std::max(lo[j], wlo), b = std::min(hi[j], whi);
            if (a > b) continue;  // t holds 0
            // The pointer is shifted by one so that the 1-based f addresses the same basis row
            // here as in the w arrays.
            const double* pr = crun.eigvecRe.col(crun.levelrecords(j).ivector) - 1;
            if (!cplx) {
                double sx = 0, sy = 0, sz = 0;
                for (int f = a; f <= b; ++f) {
                    const double c = pr[f];
                    sx += c * xr[f];
                    // With real vectors the y result is purely imaginary, so yi holds all of it
                    // and its square is already the squared modulus.
                    sy += c * yi[f];
                    sz += c * zr[f];
                }
                t.set(i, j, sx * sx, sy * sy, sz * sz);
            } else {
                const double* pi = crun.eigvecIm.col(crun.levelrecords(j).ivector) - 1;
                double sxr = 0, sxi = 0, syr = 0, syi = 0, szr = 0, szi = 0;
                for (int f = a; f <= b; ++f) {
                    const double c = pr[f], d = pi[f];
                    // The final state enters conjugated: (c - id)(xr + i xi) has real part c xr +
                    // d xi and imaginary part c xi - d xr.
                    sxr += c * xr[f] + d * xi[f]; sxi += c * xi[f] - d * xr[f];
                    syr += c * yr[f] + d * yi[f]; syi += c * yi[f] - d * yr[f];
                    szr += c * zr[f] + d * zi[f]; szi += c * zi[f] - d * zr[f];
                }
                t.set(i, j, sxr * sxr + sxi * sxi, syr * syr + syi * syi, szr * szr + szi * szi);
            }
        }
    }
    return t;
}

}  // namespace props
