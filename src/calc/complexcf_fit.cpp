// complexcf_fit.cpp - fit step 1 of the complex program: the parameter rows of a fit and
// the per-parameter component matrices (free ion between J-multiplets, crystal field in
// the full |J MJ> basis; real rows symmetric, imaginary rows antisymmetric in the lower triangle).
#include <cmath>
#include <stdexcept>

#include "calc/calc_shared.h"
#include "calc/complexcf.h"
#include "calc/realcf_blocks.h"
#include "calc/realcf_format.h"
#include "calc/realcf_textfile.h"
#include "calc/runstate.h"
#include "core/clocktext.h"
#include "core/logbook.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "states/complexcfblock.h"
#include "states/jmbasis.h"
#include "states/runfiles.h"
#include "states/states_shared.h"

namespace complexcf {

namespace {

using calcfmt::formatAligned;

// Racah E^k, Slater F_k or F^k to the F^k rows 1..4 (Wybourne 1965, eq. 2-80; Judd 1963).
bool electrostaticRows(DArray& p) {
    const int form = calcRun().islatertype % 10;
    const double N = calcRun().nelectrons;
    const double alpha = calcRun().otherfip(1), beta = calcRun().otherfip(2), gamma = calcRun().otherfip(3);
    const double* e = &calcRun().freeIonParams(1);
    switch (form) {
        case 0:
            p(1) = N * (N - 1) / 2 * (e[0] + 9.0 / 13.0 * e[1]) -
                   15.0 * N * (N - 14) / 26.0 * (8.0 / 5.0 * alpha + beta / 15.0 + 2.0 / 25.0 * gamma);
            p(2) = 225.0 * (e[1] + 143.0 * e[2] + 11.0 * e[3]) / 42.0;
            p(3) = 1089.0 * (e[1] - 130.0 * e[2] + 4.0 * e[3]) / 77.0;
            p(4) = (184041.0 / 25.0) * (e[1] + 35.0 * e[2] - 7.0 * e[3]) / 462.0;
            return true;
        case 1:
            p(1) = e[0];
            p(2) = 225.0 * e[1];
            p(3) = 1089.0 * e[2];
            p(4) = (184041.0 / 25.0) * e[3];
            return true;
        case 2:
            for (int i = 1; i <= 4; ++i) p(i) = calcRun().freeIonParams(i);
            return true;
        default:
            return false;
    }
}

void refuseSlaterType() {
    platform::msgBox("Incorrect Slater paramter type!!", platform::Buttons::OK,
                     platform::Icon::Exclamation, "Error in Main");
}

Int16 otherRows() { return static_cast<Int16>(calcRun().nFIP - calcRun().nmajorFIP); }

bool correlationInUse() { return input::useSCCF != 0 || input::useLCCF != 0 || input::useOCCF != 0; }

// Listing of the crystal-field rows, copying parvalues back into the records.
void listCFRows(bool correlation) {
    RunFile& f4 = runFile(4);
    const long base = calcRun().nFIP + (correlation ? calcRun().ncfterms : 0);
    const char* name = correlation ? "CCF" : "B";
    for (long t = 1; t <= calcRun().ncfterms; ++t) {
        ruvRecord& r = calcRun().CFterms(t);
        const Int16 p = r.ipar;
        ruvRecord* cp = (p >= 1 && p <= calcRun().CFparams.ubound()) ? &calcRun().CFparams(p) : nullptr;
        if (cp) {
            cp->k = r.k;
            cp->q = r.q;
        }
        const double v = calcRun().parvalues(base + t);
        if (t > 1 && r.q != 0 && r.iimag != 0) {
            (correlation ? r.ccfim : r.im) = v;
            if (cp) (correlation ? cp->ccfim : cp->im) = v;
            f4.print(formatAligned(v, "######0.######")).print(" + i ").endLine();
        } else {
            (correlation ? r.ccfre : r.re) = v;
            if (cp) (correlation ? cp->ccfre : cp->re) = v;
            f4.print(name);
            calcio::number(f4, r.k);
            calcio::number(f4, r.q);
            calcio::zone(f4).print(formatAligned(v, "######0.######"));
            const bool imagNext = t > 1 && r.q != 0 && t < calcRun().ncfterms && calcRun().CFterms(t + 1).iimag != 0 &&
                                  calcRun().CFterms(t + 1).ipar == r.ipar;
            if (!imagNext) f4.endLine();
        }
    }
}

}  // namespace

bool prepareFitParameters(ComplexRun& run) {
    (void)run;
    RunFile& f4 = runFile(4);
    f4.print(calcRun().systemtitle);
    calcio::zone(f4).print(calcRun().refsource).endLine();
    if (calcRun().icalctype < 10) {
        f4.line("**** Initialisation of statevectors " + core::timeText() + "  " + core::dateText() +
                "  *****");
        input::useCCF = correlationInUse() ? -1 : 0;
        calcRun().nPar = static_cast<Int16>(calcRun().nFIP + (input::useCCF ? 2 : 1) * calcRun().ncfterms);
        calcRun().complexcf.icomplexpar.redim(calcRun().nPar);
        calcRun().parvalues.redim(calcRun().nPar);
        calcRun().parerrors.redim(calcRun().nPar);
        calcRun().complexcf.componentTrace.redim(calcRun().nPar);
        if (!electrostaticRows(calcRun().parvalues)) {
            refuseSlaterType();
            return false;
        }
        calcRun().parvalues(5) = calcRun().freeIonParams(5);
        for (long d = 1; d <= otherRows(); ++d) calcRun().parvalues(calcRun().nmajorFIP + d) = calcRun().otherfip(d);
        for (long t = 1; t <= calcRun().ncfterms; ++t) {
            const ruvRecord& r = calcRun().CFterms(t);
            const bool imag = r.q != 0 && r.iimag != 0;
            calcRun().complexcf.icomplexpar(calcRun().nFIP + t) = (t > 1 && imag && r.im != 0) ? 1 : 0;
            calcRun().parvalues(calcRun().nFIP + t) = imag ? r.im : r.re;
        }
        if (input::useCCF) {
            for (long t = 1; t <= calcRun().ncfterms; ++t) {
                const ruvRecord& r = calcRun().CFterms(t);
                const bool imag = r.q != 0 && r.iimag != 0;
                const long p = calcRun().nFIP + calcRun().ncfterms + t;
                calcRun().complexcf.icomplexpar(p) = imag ? 1 : 0;
                double v = imag ? r.ccfim : r.ccfre;
                if (v == 0.0 && r.k >= 1 && r.k <= calcRun().ccfvalues.ubound())
                    v = calcRun().ccfvalues(r.k) * (imag ? r.im : r.re);
                calcRun().parvalues(p) = v;
            }
        }
        return true;
    }

    // A fit iteration: the listing of the current values, copied back into the records.
    f4.print("**** " + std::to_string(calcRun().fitStep) + " Iteration of fitting process at " +
             core::timeText() + "  " + core::dateText() + "  *****").endLine();
    if (calcRun().shellL == 3) calcRun().nmajorFIP = 5;
    f4.print("no. of free ion parameters = ");
    calcio::number(f4, calcRun().nmajorFIP).endLine();
    static const char* const titles[3] = {"Racah parameters (in E^k form) and spin-orbit zeta",
                                          "Slater parameters (in Fk form) and spin-orbit zeta",
                                          "Slater parameters (in F^k form) and spin-orbit zeta"};
    const int form = calcRun().islatertype % 10;
    if (form < 0 || form > 2) {
        refuseSlaterType();
        return false;
    }
    f4.line(titles[form]);
    for (long m = 1; m <= calcRun().nmajorFIP; ++m) {
        calcRun().freeIonParams(m) = calcRun().parvalues(m);
        calcio::number(f4, calcRun().parvalues(m)).print("  ");
    }
    f4.endLine();
    f4.print("no. of " + calcRun().shellLetter + " shell electron = ");
    calcio::number(f4, calcRun().nelectrons).endLine();
    f4.print("no. of other free-ion parameters = ");
    calcio::number(f4, calcRun().nminorFIP).endLine();
    for (long d = 1; d <= otherRows(); ++d) {
        calcRun().otherfip(d) = calcRun().parvalues(calcRun().nmajorFIP + d);
        const std::string nm = d <= calcRun().otherfipnames.ubound() ? fixedText(calcRun().otherfipnames(d), 5) : "     ";
        f4.print(nm + " = ");
        calcio::number(f4, calcRun().otherfip(d)).print("  ");
    }
    f4.endLine();
    f4.print("no. of fold for rotational site-symmetry = ");
    calcio::number(f4, calcRun().foldSym).endLine();
    calcRun().ncfmatterms = calcRun().ncfterms >= 1 ? calcRun().CFterms(calcRun().ncfterms).ipar : 0;
    f4.print("no. of crystal field parameters = ");
    calcio::number(f4, calcRun().ncfmatterms).endLine();
    listCFRows(false);
    if (correlationInUse()) {
        input::useCCF = -1;
        if (calcRun().parvalues.ubound() >= calcRun().nFIP + 2 * calcRun().ncfterms) listCFRows(true);
    }
    return true;
}

bool buildFitComponents(ComplexRun& run) {
    (void)run;
    calcRun().ncfcomp = static_cast<Int16>(calcRun().nPar - calcRun().nFIP + 1);
    const long m = calcRun().nmajorFIP;
    if (calcRun().fiOpJ.ubound(1) < m + 18 || calcRun().fiMatElem.ubound(1) < m + 15)
        throw std::out_of_range("Subscript out of range: the fit needs all fifteen other free-ion parameters");
    // Magnetic components: spin-spin plus spin-other-orbit for M0, M2, M4; P2, P4, P6.
    // With "/opimkpk" the set-up run added the one-body parts of M^k and P^k to zeta
    // (Judd, Crosswhite & Crosswhite 1968, the z13 coefficients); they belong to these rows.
    const bool opimkpk = calcRun().lastOptionLine.find("/opimkpk") != std::string::npos;
    const double nm1 = calcRun().nelecRME - 1;
    const double opi[6] = {-33.0 / 18 * nm1, 3.0 / 18 * nm1, (15.0 / 11) / 18 * nm1,
                           1.5 * 35 / 225 / 18 * nm1, 1.5 * 77 / 1089 / 18 * nm1,
                           1.5 * 143 * 25 / 184041 / 18 * nm1};
    for (long i = 1; i <= calcRun().nJmultiplets; ++i)
        for (long j = 1; j <= calcRun().nJmultiplets; ++j) {
            for (long r = 10; r <= 12; ++r)
                calcRun().fiMatElem(m + r, i, j) = calcRun().fiOpJ(m + r, i, j) + calcRun().fiOpJ(m + 3 + r, i, j);
            for (long r = 13; r <= 15; ++r) calcRun().fiMatElem(m + r, i, j) = calcRun().fiOpJ(m + 3 + r, i, j);
            if (opimkpk && calcRun().Jmultiplets(i).J == calcRun().Jmultiplets(j).J)
                for (int s = 0; s < 6; ++s) calcRun().fiMatElem(m + 10 + s, i, j) += opi[s] * calcRun().rmeV11J(i, j);
        }
    // The "/t2correction" offset of the Slater parameters of an older file belongs to the T2 row.
    const int N = calcRun().nelectrons;
    if (calcRun().iT2prime != 1 && calcRun().lastOptionLine.find("/t2correction") != std::string::npos &&
        calcRun().lastParFileVersion == 1 && N > 7 && N < 12 && !calcRun().fiT2OffsetApplied) {
        calcRun().fiT2OffsetApplied = true;
        const double r2 = std::sqrt(2.0);
        const double d2 = -(225.0 * 11 / 42) / 7 / r2, d4 = -(4.0 * 99 / 7) / 7 / r2,
                     d6 = (5577.0 / 25) / 14 / r2;
        for (long i = 1; i <= calcRun().nJmultiplets; ++i)
            for (long j = 1; j <= calcRun().nJmultiplets; ++j)
                calcRun().fiMatElem(m + 4, i, j) += d2 * calcRun().fiMatElem(2, i, j) + d4 * calcRun().fiMatElem(3, i, j) +
                                          d6 * calcRun().fiMatElem(4, i, j);
    }

    // Block layout: first the sizes, then the components block by block.
    calcRun().nCFstatesStored = 0;
    calcRun().blockdim.redim(calcRun().foldSym);
    calcRun().mjresidue.redim(calcRun().foldSym);
    const Single j1 = calcRun().Jmultiplets(1).J;
    for (long b = 1; b <= calcRun().foldSym; ++b) {
        calcRun().mjresidue(b) = static_cast<Single>(b - 1) + (j1 - std::floor(j1));
        if (!buildJMbasis(calcRun().mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        calcRun().nCFstatesStored = static_cast<Int16>(calcRun().nCFstatesStored + calcRun().nstatesused);
    }
    const long nBasis = calcRun().nCFstatesStored;
    calcRun().cfMatElem.redim(1, calcRun().ncfcomp, 1, nBasis, 1, nBasis);
    redimFullBasis(static_cast<int>(nBasis));
    calcRun().nCFstatesStored = 0;
    for (long b = 1; b <= calcRun().foldSym; ++b) {
        calcRun().mjresidue(b) = static_cast<Single>(b - 1) + (j1 - std::floor(j1));
        if (!buildJMbasis(calcRun().mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        const Int16 n = calcRun().nstatesused;
        calcRun().blockdim(b) = n;
        if (n < 1 || n > kMaxBlockDim) continue;
        const long o = calcRun().nCFstatesStored;
        placeBlockBasis(static_cast<int>(o), n);
        Array3<Single> C(calcRun().ncfcomp, n, n);
        limitComponentCounts(n);
        DArray scratch(n);
        if (!storeComplexCFcomponents(C, scratch, n)) return false;
        for (long c = 1; c <= calcRun().ncfcomp; ++c)
            for (long j = 1; j <= n; ++j)
                for (long i = 1; i <= n; ++i) calcRun().cfMatElem(c, o + i, o + j) = C(c, i, j);
        calcRun().nCFstatesStored = static_cast<Int16>(o + n);
    }
    calcRun().nstatesused = calcRun().nCFstatesStored;

    // Barycentres: (2J+1)-weighted diagonal means of the free-ion components.
    calcRun().complexcf.componentTrace.redim(calcRun().nPar);
    long weightSum = 0;
    for (long i = 1; i <= calcRun().nJmultiplets; ++i) weightSum += std::lround(2 * calcRun().Jmultiplets(i).J + 1);
    for (long p = 1; p <= calcRun().nPar; ++p) {
        double s = 0.0;
        if (p <= calcRun().nFIP) {
            for (long i = 1; i <= calcRun().nJmultiplets; ++i) s += (2 * calcRun().Jmultiplets(i).J + 1) * calcRun().fiMatElem(p, i, i);
            calcRun().complexcf.componentTrace(p) = weightSum > 0 ? s / static_cast<double>(weightSum) : 0.0;
        } else if (calcRun().spinMultMin <= 0 && nBasis > 0) {
            for (long a = 1; a <= nBasis; ++a) s += calcRun().cfMatElem(p - calcRun().nFIP + 1, a, a);
            calcRun().complexcf.componentTrace(p) = s / static_cast<double>(nBasis);
        }
    }
    for (long p = 1; p <= calcRun().nFIP; ++p) {
        if (p == calcRun().nmajorFIP) continue;  // spin-orbit keeps its barycentre
        for (long i = 1; i <= calcRun().nJmultiplets; ++i)
            calcRun().fiMatElem(p, i, i) += -calcRun().complexcf.componentTrace(p) + (p == 1 ? 1.0 : 0.0);
    }
    if (input::useCCF && calcRun().ncfterms > 0) {
        for (long p = calcRun().nFIP + calcRun().ncfterms + 1; p <= calcRun().nFIP + 2 * calcRun().ncfterms; ++p) {
            if (calcRun().CFterms(p - calcRun().nFIP - calcRun().ncfterms).iimag != 0) continue;
            for (long a = 1; a <= nBasis; ++a)
                calcRun().cfMatElem(p - calcRun().nFIP + 1, a, a) =
                    static_cast<Single>(calcRun().cfMatElem(p - calcRun().nFIP + 1, a, a) - calcRun().complexcf.componentTrace(p));
        }
    }
    if (calcRun().icalctype < 20)
        linePRINT("***** " + std::to_string(calcRun().fitStep) + " Tessalin CF Fitting Matrix Completed on " +
                  core::dateText() + "  " + core::timeText() + " *****");
    return true;
}

}  // namespace complexcf
