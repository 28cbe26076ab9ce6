// magnetic.cpp - magnetic-moment matrix elements between calculated states.
#include "states/magnetic.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "states/calcrun.h"
#include "states/states_shared.h"

double landeFactor(const CalcRun& crun, double J, double L, double S) {
    if (!(J > 0)) return 0.0;
    return (J * (J + 1) * (crun.gL + crun.gS) + (L * (L + 1) - S * (S + 1)) * (crun.gL - crun.gS)) / (2 * J * (J + 1));
}

double jMixingZ(const CalcRun& crun, double J, double M, double Jp, double L, double S) {
    // <S L J M|Sz|S L J-1 M> and <...|J+1 M> (Condon & Shortley 1935, ch. 3, eq. 10^3.11).
    if (Jp == J - 1 && J > 0) {
        double v = (J * J - M * M) * (L + S + J + 1) * (L + S - J + 1) * (L + J - S) * (J + S - L) / 4 / (J * J) /
                   (2 * J + 1) / (2 * J - 1);
        return v > 0 ? (crun.gS - 1) * std::sqrt(v) : 0.0;
    }
    if (Jp == J + 1) {
        double v = ((J + 1) * (J + 1) - M * M) * (L + S + J + 2) * (L + S - J) * (L + J + 1 - S) * (J + S - L + 1) / 4 /
                   ((J + 1) * (J + 1)) / (2 * J + 1) / (2 * J + 3);
        return v > 0 ? (crun.gS - 1) * std::sqrt(v) : 0.0;
    }
    return 0.0;
}

namespace {
double R1(double a, double b, double J, double L, double S) {
    double v = a * b * (L + S + J + 1) * (L + S - J + 1) * (L + J - S) * (J + S - L) / 16 / (J * J) / (2 * J + 1) /
               (2 * J - 1);
    return v > 0 ? std::sqrt(v) : 0.0;
}
double R2(double a, double b, double J, double L, double S) {
    double v = a * b * (L + S + J + 2) * (L + S - J) * (L + J + 1 - S) * (J + S - L + 1) / 16 / ((J + 1) * (J + 1)) /
               (2 * J + 1) / (2 * J + 3);
    return v > 0 ? std::sqrt(v) : 0.0;
}
}  // namespace

void transverseCoefficients(CalcRun& crun, double J, double M, double Jp, double Mp, double L, double S, double& Cx, double& Dy) {
    Cx = Dy = 0;
    if (std::fabs(std::fabs(Mp - M) - 1) > 1e-6) return;
    const double g1 = crun.gS - 1;
    if (Jp == J) {
        double gJ = landeFactor(crun, J, L, S);
        if (Mp == M + 1) {
            Cx = gJ * std::sqrt((J - M) * (J + M + 1)) / 2;
            Dy = Cx;
        } else {
            Cx = gJ * std::sqrt((J - M + 1) * (J + M)) / 2;
            Dy = -Cx;
        }
    } else if (Jp == J - 1 && J > 0) {
        if (Mp == M + 1) {
            double r = R1(J - M - 1, J - M, J, L, S);
            Cx = g1 * r; Dy = g1 * r;
        } else {
            double r = R1(J + M - 1, J + M, J, L, S);
            Cx = -g1 * r; Dy = g1 * r;
        }
    } else if (Jp == J + 1) {
        if (Mp == M + 1) {
            double r = R2(J + M + 1, J + M + 2, J, L, S);
            Cx = -g1 * r; Dy = -g1 * r;
        } else {
            double r = R2(J - M + 1, J - M + 2, J, L, S);
            Cx = g1 * r; Dy = -g1 * r;
        }
    }
}

double magneticThreshold(double propaccuracy) { return propaccuracy > 0 ? propaccuracy / 10 : 1e-6; }
double magneticThreshold(const CalcRun& crun) { return magneticThreshold(crun.inputs.propaccuracy); }

std::string magneticBasisProblem(const CalcRun& crun, long nbasis) {
    // Asked of what the run's states are, never of the arrays a calculation left: the vectors of
    // crystal-field states have a row for every basis record; J multiplets have none over it,
    // whatever |SLJ MJ> arrays an earlier step of the run left behind.
    const bool covered = crun.statesKind == StatesKind::CrystalField && nbasis >= 1 && crun.fullJMbasis.ubound() >= nbasis &&
                         crun.basisMJ.ubound() >= nbasis && crun.eigvecRe.ubound(1) >= nbasis &&
                         crun.eigvecRe.ubound(1) >= crun.fullJMbasis.ubound() && crun.nstates() >= 1;
    if (covered) return {};
    const bool jMultiplets = crun.statesKind == StatesKind::JMultiplets;
    return "The g-factors and magnetic moments need the state vectors of a crystal-field calculation over the "
           "|SLJ MJ> basis. The states of this run are " +
           std::string(jMultiplets ? "free-ion J multiplets (a free-ion calculation, or a run without crystal-field "
                                     "parameters), whose g values are their Lande factors gJ."
                                   : "not complete (the run stopped before its states were stored).") +
           " No g-factors or moments are calculated.";
}

namespace {

struct Sums {
    double x = 0, y = 0, zd = 0, zm = 0;     // products w (real parts of conj(ci) cj)
    double xv = 0, yv = 0, zdv = 0, zmv = 0; // products v (imaginary parts)
};

Sums momentSums(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 istate, Int16 jstate, bool withV) {
    crun.gL = 1.0;
    crun.gS = 2.0023;
    const double t = magneticThreshold(crun);
    const int kind = icalc % 10;
    const bool cplx = kind != 0;
    const int ci = crun.levelrecords(istate).ivector, cj = crun.levelrecords(jstate).ivector;
    Sums s;
    auto re = [&](int row, int col) { return crun.eigvecRe(row, col); };
    auto im = [&](int row, int col) { return cplx ? crun.eigvecIm(row, col) : 0.0; };
    // The term and 2 MJ of every basis row: only rows of one term with MJ' - MJ = 0 (z) or
    // +-1 (x, y) are linked by the moment.
    std::vector<int> term(static_cast<std::size_t>(std::max<int>(nbasis, 0)) + 1), twoM(term.size());
    for (int f = 1; f <= nbasis; ++f) {
        term[f] = crun.fullJMbasis(f).iterm;
        twoM[f] = static_cast<int>(std::lround(2 * crun.basisMJ(f)));
    }
    // Only rows with |c_i(f)| above the threshold are taken; of those every linked pair counts
    // (the small products are many: left out, they cost the elements up to 1e-4).
    for (int f = 1; f <= nbasis; ++f) {
        double rif = re(f, ci), iif = im(f, ci);
        // Row test on |c_i(f)| (the modulus for complex vectors).
        double a = cplx ? std::hypot(rif, iif) : std::fabs(rif);
        if (!(a > t)) continue;
        const basisRecord& bf = crun.fullJMbasis(f);
        const termRecord& T = crun.LSterms(bf.iterm);
        double J = bf.J, M = crun.basisMJ(f), L = T.L, S = T.S;
        double gJ = landeFactor(crun, J, L, S);
        double wff = rif * re(f, cj) + iif * im(f, cj);
        double vff = rif * im(f, cj) - iif * re(f, cj);
        s.zd += wff * gJ * M;
        if (withV) s.zdv += vff * gJ * M;
        for (int A = 1; A <= nbasis; ++A) {
            if (term[A] != term[f]) continue;
            const int dm = twoM[A] - twoM[f];
            if (dm != 0 && dm != 2 && dm != -2) continue;
            double rjA = re(A, cj), ijA = im(A, cj);
            double w = rif * rjA + iif * ijA;
            double v = rif * ijA - iif * rjA;
            const basisRecord& bA = crun.fullJMbasis(A);
            double Jp = bA.J, Mp = crun.basisMJ(A);
            if (dm == 0) {
                double gmix = jMixingZ(crun, J, M, Jp, L, S);
                s.zm += w * gmix;
                if (withV) s.zmv += v * gmix;
                continue;
            }
            double Cx, Dy;
            transverseCoefficients(crun, J, M, Jp, Mp, L, S, Cx, Dy);
            if (Cx != 0 || Dy != 0) {
                s.x += w * Cx;
                s.y += w * Dy;
                if (withV) { s.xv += v * Cx; s.yv += v * Dy; }
            }
        }
    }
    return s;
}

}  // namespace

void magMomentME(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 istate, Int16 jstate, double& mx, double& my, double& mz,
                 double& mzJ) {
    Sums s = momentSums(crun, nbasis, icalc, istate, jstate, false);
    mx = s.x;
    my = s.y;
    mz = s.zd + s.zm;
    mzJ = s.zm;
}

void magMomentMEfull(CalcRun& crun, Int16 nbasis, Int16 icalc, Int16 istate, Int16 jstate, double& mx2, double& my2,
                     double& mz2, double& mzJ2) {
    Sums s = momentSums(crun, nbasis, icalc, istate, jstate, icalc % 10 != 0);
    mx2 = s.x * s.x + s.xv * s.xv;
    my2 = s.y * s.y + s.yv * s.yv;
    mz2 = (s.zd + s.zm) * (s.zd + s.zm) + (s.zdv + s.zmv) * (s.zdv + s.zmv);
    mzJ2 = s.zm * s.zm + s.zmv * s.zmv;
}
