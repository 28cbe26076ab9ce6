// gfactors.cpp - g-factors of Kramers and non-Kramers levels (Abragam & Bleaney 1970, ch. 5;
// the doublet g tensor from <s|L + gS S|s> and <s|L + gS S|s-bar>).
#include "states/gfactors.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "states/calcrun.h"
#include "core/angular.h"
#include "core/eigensym.h"
#include "core/hermitianeigen.h"
#include "input/model/ptgroups.h"
#include "states/magnetic.h"
#include "states/states_shared.h"

namespace {

using PairValues = LevelMoments;

// The values into the record, calculated.
void put(levelRecord& r, PairValues v) {
    v.gzCalculated = true;
    putMoments(r, v);
}
PairValues get(const levelRecord& r) { return momentsOf(r); }

bool cubicQuartetMark(const std::string& mu) {
    std::size_t i = 0;
    while (i < mu.size() && mu[i] == ' ') ++i;
    return i < mu.size() && mu[i] == '3';
}

// Recombination of the pair values of a fourfold level q0..q3 (q1, q3 hold the raw pair
// values of q0 and q2, computed in this call).
void recombineQuartet(CalcRun& crun, int q0) {
    Array1<levelRecord>& recs = crun.levelrecords.write();
    PairValues p1 = get(recs(q0 + 1)), p3 = get(recs(q0 + 3));
    PairValues a, c;
    a.gz1 = 9.0 / 4 * p1.gz1 - 1.0 / 12 * p3.gz1;
    a.gz2 = 9.0 / 4 * p1.gz2 - 1.0 / 12 * p3.gz2;
    a.gz3 = 9.0 / 4 * p1.gz3 - 1.0 / 12 * p3.gz3;
    a.gx = -p1.gx - 10.0 / 3 * p3.gx;
    a.gy = 10.0 / 3 * p3.gy - p1.gy;
    a.gz = a.gz2 + a.gz1;
    c.gz1 = 1.0 / 3 * p3.gz1 - p1.gz1;
    c.gz2 = 1.0 / 3 * p3.gz2 - p1.gz2;
    c.gz3 = 1.0 / 3 * p3.gz3 - p1.gz3;
    c.gx = 4.0 / 3 * p3.gx;
    c.gy = -4.0 / 3 * p3.gy;
    c.gz = c.gz2 + c.gz1;
    put(recs(q0), a);
    put(recs(q0 + 1), a);
    put(recs(q0 + 2), c);
    put(recs(q0 + 3), c);
}

// First state of the level that holds state s (levels walked from state 1 by ndeg).
int levelStart(const CalcRun& crun, int s) {
    int k = 1;
    while (k <= crun.levelrecords.ubound()) {
        const int step = std::max<int>(1, crun.levelrecords(k).ndeg);
        if (k + step > s) break;
        k += step;
    }
    return k;
}

// State s is the third state of a fourfold level q0..q3 that lies whole inside the range
// (so q0 and q2 both got their pair values in this call) and inside the list; a quartet
// cut by the range or the list, or a q0 of another level, is not recombined.
bool wholeQuartet(CalcRun& crun, int s, int ifirst) {
    const int q0 = s - 2;
    return q0 >= std::max(1, ifirst) && s + 1 <= crun.levelrecords.ubound() && crun.levelrecords(q0).ndeg == 4 &&
           levelStart(crun, s) == q0;
}

}  // namespace

void gfactorsNonKramers(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 ilast, Int16 ifirst) {
    if (const std::string why = magneticBasisProblem(crun, nbasis); !why.empty()) throw NoMagneticBasis(why);
    crun.gS = 2.0023;
    crun.gL = 1.0;
    const double t = magneticThreshold(crun);
    const bool cplx = icalc != 0;
    const bool cplxTest = icalc % 10 == 1;
    // The records the loop writes (nothing it calls copies the run: the reference stays the
    // run's own).
    Array1<levelRecord>& recs = crun.levelrecords.write();
    int s = ifirst <= 0 ? 1 : ifirst;
    while (s < ilast) {
        levelRecord& R = recs(s);
        const int nd = R.ndeg;
        double Zd = 0, Zm = 0, Zt = 0, X = 0, Y = 0;
        if (nd > 1 && s + 1 <= crun.levelrecords.ubound()) {
            const int ca = R.ivector, cb = crun.levelrecords(s + 1).ivector;
            auto re = [&](int k, int c) { return crun.eigvecRe(k, c); };
            auto im = [&](int k, int c) { return cplx ? crun.eigvecIm(k, c) : 0.0; };
            for (int k = 1; k <= nbasis; ++k) {
                double rk = re(k, ca), ik = im(k, ca);
                double a = cplxTest ? std::hypot(rk, ik) : std::fabs(rk);
                if (!(a > t)) continue;
                const basisRecord& bk = crun.fullJMbasis(k);
                const termRecord& T = crun.LSterms(bk.iterm);
                double J = bk.J, M = crun.basisMJ(k), L = T.L, S = T.S;
                Zd += landeFactor(crun, J, L, S) * M * (rk * rk + ik * ik);
                for (int l = 1; l <= nbasis; ++l) {
                    const basisRecord& bl = crun.fullJMbasis(l);
                    if (bl.iterm != bk.iterm) continue;
                    double Jp = bl.J, Mp = crun.basisMJ(l);
                    if (Mp == M) {
                        double gm = jMixingZ(crun, J, M, Jp, L, S);
                        if (gm != 0) {
                            Zm += gm * (rk * re(l, ca) + ik * im(l, ca));
                            if (!cplx) Zt += gm * rk * re(l, cb);
                        }
                    }
                    double rl = re(l, cb), il = im(l, cb);
                    double p = cplxTest ? a * std::hypot(rl, il) : std::fabs(rk * rl);
                    if (!(p > t)) continue;
                    double Cx, Dy;
                    transverseCoefficients(crun, J, M, Jp, Mp, L, S, Cx, Dy);
                    double w = rk * rl + ik * il;
                    X += Cx * w;
                    Y += Dy * w;
                }
            }
        }
        PairValues v;
        v.gz1 = -2 * Zd; v.gz2 = -2 * Zm; v.gz3 = -2 * Zt; v.gx = -2 * X; v.gy = 2 * Y;
        v.gz = v.gz2 + v.gz1;
        if (!R.mu.empty() && R.mu[0] == '-') {
            v.gz1 = -v.gz1; v.gz2 = -v.gz2; v.gx = -v.gx;
            v.gz = v.gz2 + v.gz1;
        }
        if (nd <= 1) v = PairValues{};
        put(R, v);
        // Pairs and the pairs of a fourfold level pass their values to the partner.
        if ((nd == 2 || nd == 4) && s + 1 <= crun.levelrecords.ubound()) put(recs(s + 1), v);
        if (nd == 3) {
            PairValues m;
            m.gz1 = Zd; m.gz2 = Zm; m.gz3 = Zt; m.gz = Zd + Zm;
            m.gx = std::sqrt(2.0) * X; m.gy = -std::sqrt(2.0) * Y;
            for (int i = 0; i < 3 && s + i <= crun.levelrecords.ubound(); ++i) put(recs(s + i), m);
        }
        if (nd == 4 && cubicQuartetMark(R.mu) && (crun.inputs.curPtGroup.ptGroupNo == 3 || crun.inputs.curPtGroup.ptGroupNo == 5) &&
            wholeQuartet(crun, s, ifirst))
            recombineQuartet(crun, s - 2);
        s += nd < 1 ? 1 : (nd == 4 ? 2 : nd);
    }
}

void gfactorsKramers(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 ilast, Int16 ifirst) {
    if (const std::string why = magneticBasisProblem(crun, nbasis); !why.empty()) throw NoMagneticBasis(why);
    crun.gS = 2.0023;
    crun.gL = 1.0;
    const double t = magneticThreshold(crun);
    const int kind = icalc % 10;
    const bool cplx = kind != 0;
    // Only pairs of one LS term couple: Sz between equal MJ (J' = J -+ 1), the transverse
    // moment between MJ and the partner's -MJ' = MJ -+ 1. The basis states of each (term, MJ)
    // in ascending order, and for every state the lists of its partners of both kinds; the
    // other pairs add exact zeros to the sums and are left out.
    std::map<std::pair<int, double>, std::vector<int>> byTermMJ;
    for (int l = 1; l <= nbasis; ++l) byTermMJ[{crun.fullJMbasis(l).iterm, static_cast<double>(crun.basisMJ(l))}].push_back(l);
    static const std::vector<int> none;
    auto listOf = [&](int term, double mj) -> const std::vector<int>& {
        const auto it = byTermMJ.find({term, mj});
        return it == byTermMJ.end() ? none : it->second;
    };
    std::vector<const std::vector<int>*> sameMJ(static_cast<std::size_t>(std::max<int>(nbasis, 0)) + 1, &none),
        upper(sameMJ), lower(sameMJ);
    for (int k = 1; k <= nbasis; ++k) {
        const int term = crun.fullJMbasis(k).iterm;
        const double M = crun.basisMJ(k);
        sameMJ[static_cast<std::size_t>(k)] = &listOf(term, M);
        upper[static_cast<std::size_t>(k)] = &listOf(term, -M - 1);  // partner -MJ' = MJ + 1
        lower[static_cast<std::size_t>(k)] = &listOf(term, -M + 1);  // partner -MJ' = MJ - 1
    }
    // The records the loop writes (nothing it calls copies the run: the reference stays the
    // run's own).
    Array1<levelRecord>& recs = crun.levelrecords.write();
    int s = ifirst <= 0 ? 1 : ifirst;
    while (s < ilast) {
        levelRecord& R = recs(s);
        double sign = (!R.mu.empty() && R.mu[0] == '-') ? -1.0 : 1.0;
        double Zd = 0, Zm = 0, Zt = 0, X0 = 0, Y0 = 0, X1 = 0, Y1 = 0;
        // Imaginary parts of the transverse elements (complex vectors only) and the sums the
        // real-coefficient formula gives, which fix the signs.
        double X0i = 0, Y0i = 0, X1i = 0, Y1i = 0, Xs = 0, Ys = 0;
        if (R.ndeg >= 1) {
            const int c = R.ivector;
            auto re = [&](int k) { return crun.eigvecRe(k, c); };
            auto im = [&](int k) { return cplx ? crun.eigvecIm(k, c) : 0.0; };
            // The rows outside lo..hi of the vector are exact zeros (the vectors of a block
            // calculation are block-diagonal): their terms add nothing and are skipped.
            int lo = 1, hi = nbasis;
            while (lo <= hi && re(lo) == 0 && im(lo) == 0) ++lo;
            while (hi >= lo && re(hi) == 0 && im(hi) == 0) --hi;
            for (int k = lo; k <= hi; ++k) {
                double rk = re(k), ik = im(k);
                double a = cplx ? std::hypot(rk, ik) : std::fabs(rk);
                if (!(a > t)) continue;
                const basisRecord& bk = crun.fullJMbasis(k);
                const termRecord& T = crun.LSterms(bk.iterm);
                double J = bk.J, M = crun.basisMJ(k), L = T.L, S = T.S;
                double gJ = landeFactor(crun, J, L, S);
                Zd += gJ * M * (rk * rk + ik * ik);
                const std::vector<int>& eq = *sameMJ[static_cast<std::size_t>(k)];
                for (auto it = std::lower_bound(eq.begin(), eq.end(), lo); it != eq.end() && *it <= hi; ++it) {
                    const int l = *it;
                    double rl = re(l), il = im(l);
                    double w = rk * rl + ik * il;
                    double gm = jMixingZ(crun, J, M, crun.fullJMbasis(l).J, L, S);
                    Zm += gm * w;
                    if (kind == 0) Zt += gm * rk * rl;
                }
                // The partners of both kinds in ascending order (one sum each, as over all l).
                // Every partner counts however small its product: the small products are many,
                // and left out they cost gx and gy up to 1e-4 (the row test above bounds what is
                // left out, as it does for gz).
                const std::vector<int>& up = *upper[static_cast<std::size_t>(k)];
                const std::vector<int>& down = *lower[static_cast<std::size_t>(k)];
                auto u = std::lower_bound(up.begin(), up.end(), lo), d = std::lower_bound(down.begin(), down.end(), lo);
                for (;;) {
                    const bool uOn = u != up.end() && *u <= hi, dOn = d != down.end() && *d <= hi;
                    if (!uOn && !dOn) break;
                    const int l = (uOn && (!dOn || *u < *d)) ? *u++ : *d++;
                    const basisRecord& bl = crun.fullJMbasis(l);
                    double rl = re(l), il = im(l);
                    double w = rk * rl + ik * il;
                    double Jp = bl.J, Mp = crun.basisMJ(l);
                    // The partner (time reversal) has (-1)^(J'-M') conj(c(J', M')) on row (J', -M'),
                    // so the pair enters as conj(c_k c_l): real part rk rl - ik il.
                    const double zr = rk * rl - ik * il, zi = -(rk * il + ik * rl);
                    double Mbar = -Mp;
                    double phi = phase(static_cast<Single>(Jp - Mp));
                    double Cx = 0, Dy = 0;
                    if (Jp == J) {
                        if (M + 1 == Mbar) {
                            Cx = Dy = gJ / 2 * std::sqrt((J - M) * (J + M + 1));
                        } else if (M - 1 == Mbar) {
                            Cx = gJ / 2 * std::sqrt((J - M + 1) * (J + M));
                            Dy = -Cx;
                        }
                        X0 += phi * Cx * zr;
                        Y0 += phi * Dy * zr;
                        X0i += phi * Cx * zi;
                        Y0i += phi * Dy * zi;
                        Xs += phi * Cx * w;
                        Ys += phi * Dy * w;
                    } else if (Jp == J - 1 || Jp == J + 1) {
                        transverseCoefficients(crun, J, M, Jp, Mbar, L, S, Cx, Dy);
                        X1 += phi * Cx * zr;
                        Y1 += phi * Dy * zr;
                        X1i += phi * Cx * zi;
                        Y1i += phi * Dy * zi;
                        Xs += phi * Cx * w;
                        Ys += phi * Dy * w;
                    }
                }
            }
        }
        PairValues v;
        v.gz1 = -2 * Zd; v.gz2 = -2 * Zm; v.gz3 = -2 * Zt;
        v.gx = -2 * (X1 + X0); v.gy = 2 * (Y1 + Y0);
        if (cplx && (X1i + X0i != 0 || Y1i + Y0i != 0)) {
            // Complex vectors: the transverse elements carry the phase of the state, so the g
            // values are their moduli, along x and y of the calculation's frame.
            v.gx = -2 * std::copysign(std::hypot(X1 + X0, X1i + X0i), Xs != 0 ? Xs : X1 + X0);
            v.gy = 2 * std::copysign(std::hypot(Y1 + Y0, Y1i + Y0i), Ys != 0 ? Ys : Y1 + Y0);
        }
        v.gz = v.gz2 + v.gz1;
        if (sign < 0) { v.gz1 = -v.gz1; v.gz2 = -v.gz2; v.gz = -v.gz; v.gx = -v.gx; }
        put(R, v);
        if (s + 1 <= crun.levelrecords.ubound()) put(recs(s + 1), v);
        if (cubicQuartetMark(R.mu) && R.ndeg == 4 && wholeQuartet(crun, s, ifirst)) {
            int q0 = s - 2;
            if (crun.inputs.curPtGroup.ptGroupNo == 3 || crun.inputs.curPtGroup.ptGroupNo == 5) {
                DMatrix MX(4, 4), MY(4, 4), MZ(4, 4);
                for (int i = 1; i <= 4; ++i)
                    for (int j = 1; j <= 4; ++j) {
                        double mx, my, mz, mzJ;
                        magMomentME(crun, nbasis, icalc, static_cast<Int16>(q0 + i - 1), static_cast<Int16>(q0 + j - 1), mx,
                                    my, mz, mzJ);
                        MX(i, j) = 2 * mx;
                        MY(i, j) = i > j ? 2 * my : 0.0;
                        MZ(i, j) = 2 * mz;
                    }
                DArray ex(4), ey(4), ez(4);
                eigenSym(MX, ex, 4, "");
                Array3<double> none(1, 1, 1);
                hermitianEigen(MY, ey, none, 4, "", 0);
                eigenSym(MZ, ez, 4, "");
                const int pick[4] = {4, 1, 3, 2};
                const double sg[4] = {1, -1, 1, -1};
                for (int i = 0; i < 4; ++i) {
                    levelRecord& q = recs(q0 + i);
                    q.gx = sg[i] * ex(pick[i]);
                    q.gy = sg[i] * ey(pick[i]);
                    q.gz = sg[i] * ez(pick[i]);
                }
            } else {
                recombineQuartet(crun, q0);
            }
        }
        s += 2;
    }
}

void gfactorsInView(CalcRun& crun, Int16 ifirst, Int16 ilast) {
    try {
        int f = ifirst, l = ilast;
        if (f <= 0) f = 1;
        if (l < 0) l = 1;
        if (l == 0) l = crun.nstates();
        if (f > crun.nstates()) f = crun.nstates();
        if (l > crun.nstates()) l = crun.nstates();
        if (f > l) f = l;
        auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
        int f0 = f;
        while (f0 - f <= 4 && f >= 2) {
            const levelRecord& a = crun.levelrecords(f);
            const levelRecord& b = crun.levelrecords(f - 1);
            if (blank(a.irrep) || (a.irrep == b.irrep && a.comps[1].iterm == b.comps[1].iterm)) --f;
            else break;
        }
        int l0 = l;
        while (l - l0 <= 4 && l <= crun.nstates() - 1) {
            if (blank(crun.levelrecords(l + 1).irrep) || crun.levelrecords(l).irrep == crun.levelrecords(l + 1).irrep) ++l;
            else break;
        }
        int k = 1;
        while (k + std::max<int>(1, crun.levelrecords(k).ndeg) < f && k + std::max<int>(1, crun.levelrecords(k).ndeg) < crun.nstates())
            k += std::max<int>(1, crun.levelrecords(k).ndeg);
        f = k;
        if (crun.icalctype % 10 == 5) return;
        if (phase(static_cast<Single>(crun.nelectrons)) < 0)
            gfactorsKramers(crun, crun.nstates(), static_cast<Int16>(crun.icalctype % 10), static_cast<Int16>(l), static_cast<Int16>(f));
        else
            gfactorsNonKramers(crun, crun.nstates(), static_cast<Int16>(crun.icalctype % 10), static_cast<Int16>(l),
                               static_cast<Int16>(f));
    } catch (const std::exception&) {
        // Run-time errors of the view refresh are passed over.
    }
}

void gtensorDoublet(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 istate, Int16 jstate) {
    crun.gS = 2.0023;
    crun.gL = 1.0;
    double mx, my, mz, mzJ;
    magMomentME(crun, nbasis, icalc, istate, istate, mx, my, mz, mzJ);
    levelRecord& R = crun.levelrecords.write()(istate);
    R.gz1 = -2 * (mz - mzJ);
    R.gz2 = -2 * mzJ;
    R.gz = R.gz2 + R.gz1;
    double zd = mz - mzJ, zm = mzJ;
    magMomentME(crun, nbasis, icalc, istate, jstate, mx, my, mz, mzJ);
    R.gx = -2 * mx;
    R.gy = 2 * my;
    bool neg = !R.mu.empty() && R.mu[0] == '-';
    if (neg) { R.gz1 = -R.gz1; R.gz2 = -R.gz2; R.gx = -R.gx; R.gz = R.gz2 + R.gz1; }
    if (phase(static_cast<Single>(crun.nelectrons)) > 0.5 && R.ndeg == 3) {
        R.gz1 = zd; R.gz2 = zm; R.gz = R.gz2 + R.gz1;
        R.gx = -std::sqrt(2.0) * mx;
        R.gy = -std::sqrt(2.0) * my;
        if (neg) { R.gz1 = -R.gz1; R.gz2 = -R.gz2; R.gy = -R.gy; R.gz = R.gz2 + R.gz1; }
    }
}
