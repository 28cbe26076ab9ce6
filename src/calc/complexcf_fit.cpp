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
    const int form = islatertype % 10;
    const double N = nelectrons;
    const double alpha = otherfip(1), beta = otherfip(2), gamma = otherfip(3);
    const double* e = &freeIonParams(1);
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
            for (int i = 1; i <= 4; ++i) p(i) = freeIonParams(i);
            return true;
        default:
            return false;
    }
}

void refuseSlaterType() {
    platform::msgBox("Incorrect Slater paramter type!!", platform::Buttons::OK,
                     platform::Icon::Exclamation, "Error in Main");
}

Int16 otherRows() { return static_cast<Int16>(nFIP - nmajorFIP); }

bool correlationInUse() { return input::useSCCF != 0 || input::useLCCF != 0 || input::useOCCF != 0; }

// Listing of the crystal-field rows, copying parvalues back into the records.
void listCFRows(bool correlation) {
    RunFile& f4 = runFile(4);
    const long base = nFIP + (correlation ? ncfterms : 0);
    const char* name = correlation ? "CCF" : "B";
    for (long t = 1; t <= ncfterms; ++t) {
        ruvRecord& r = CFterms(t);
        const Int16 p = r.ipar;
        ruvRecord* cp = (p >= 1 && p <= CFparams.ubound()) ? &CFparams(p) : nullptr;
        if (cp) {
            cp->k = r.k;
            cp->q = r.q;
        }
        const double v = parvalues(base + t);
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
            const bool imagNext = t > 1 && r.q != 0 && t < ncfterms && CFterms(t + 1).iimag != 0 &&
                                  CFterms(t + 1).ipar == r.ipar;
            if (!imagNext) f4.endLine();
        }
    }
}

}  // namespace

bool prepareFitParameters(ComplexRun& run) {
    (void)run;
    RunFile& f4 = runFile(4);
    f4.print(systemtitle);
    calcio::zone(f4).print(refsource).endLine();
    if (icalctype < 10) {
        f4.line("**** Initialisation of statevectors " + calcio::timeText() + "  " + calcio::dateText() +
                "  *****");
        input::useCCF = correlationInUse() ? -1 : 0;
        nPar = static_cast<Int16>(nFIP + (input::useCCF ? 2 : 1) * ncfterms);
        icomplexpar.redim(nPar);
        parvalues.redim(nPar);
        parerrors.redim(nPar);
        componentTrace.redim(nPar);
        if (!electrostaticRows(parvalues)) {
            refuseSlaterType();
            return false;
        }
        parvalues(5) = freeIonParams(5);
        for (long d = 1; d <= otherRows(); ++d) parvalues(nmajorFIP + d) = otherfip(d);
        for (long t = 1; t <= ncfterms; ++t) {
            const ruvRecord& r = CFterms(t);
            const bool imag = r.q != 0 && r.iimag != 0;
            icomplexpar(nFIP + t) = (t > 1 && imag && r.im != 0) ? 1 : 0;
            parvalues(nFIP + t) = imag ? r.im : r.re;
        }
        if (input::useCCF) {
            for (long t = 1; t <= ncfterms; ++t) {
                const ruvRecord& r = CFterms(t);
                const bool imag = r.q != 0 && r.iimag != 0;
                const long p = nFIP + ncfterms + t;
                icomplexpar(p) = imag ? 1 : 0;
                double v = imag ? r.ccfim : r.ccfre;
                if (v == 0.0 && r.k >= 1 && r.k <= ccfvalues.ubound())
                    v = ccfvalues(r.k) * (imag ? r.im : r.re);
                parvalues(p) = v;
            }
        }
        return true;
    }

    // A fit iteration: the listing of the current values, copied back into the records.
    f4.print("**** " + std::to_string(fitStep) + " Iteration of fitting process at " +
             calcio::timeText() + "  " + calcio::dateText() + "  *****").endLine();
    if (shellL == 3) nmajorFIP = 5;
    f4.print("no. of free ion parameters = ");
    calcio::number(f4, nmajorFIP).endLine();
    static const char* const titles[3] = {"Racah parameters (in E^k form) and spin-orbit zeta",
                                          "Slater parameters (in Fk form) and spin-orbit zeta",
                                          "Slater parameters (in F^k form) and spin-orbit zeta"};
    const int form = islatertype % 10;
    if (form < 0 || form > 2) {
        refuseSlaterType();
        return false;
    }
    f4.line(titles[form]);
    for (long m = 1; m <= nmajorFIP; ++m) {
        freeIonParams(m) = parvalues(m);
        calcio::number(f4, parvalues(m)).print("  ");
    }
    f4.endLine();
    f4.print("no. of " + shellLetter + " shell electron = ");
    calcio::number(f4, nelectrons).endLine();
    f4.print("no. of other free-ion parameters = ");
    calcio::number(f4, nminorFIP).endLine();
    for (long d = 1; d <= otherRows(); ++d) {
        otherfip(d) = parvalues(nmajorFIP + d);
        const std::string nm = d <= otherfipnames.ubound() ? fixedText(otherfipnames(d), 5) : "     ";
        f4.print(nm + " = ");
        calcio::number(f4, otherfip(d)).print("  ");
    }
    f4.endLine();
    f4.print("no. of fold for rotational site-symmetry = ");
    calcio::number(f4, foldSym).endLine();
    ncfmatterms = ncfterms >= 1 ? CFterms(ncfterms).ipar : 0;
    f4.print("no. of crystal field parameters = ");
    calcio::number(f4, ncfmatterms).endLine();
    listCFRows(false);
    if (correlationInUse()) {
        input::useCCF = -1;
        if (parvalues.ubound() >= nFIP + 2 * ncfterms) listCFRows(true);
    }
    return true;
}

bool buildFitComponents(ComplexRun& run) {
    (void)run;
    ncfcomp = static_cast<Int16>(nPar - nFIP + 1);
    const long m = nmajorFIP;
    if (fiOpJ.ubound(1) < m + 18 || fiMatElem.ubound(1) < m + 15)
        throw std::out_of_range("Subscript out of range: the fit needs all fifteen other free-ion parameters");
    // Magnetic components: spin-spin plus spin-other-orbit for M0, M2, M4; P2, P4, P6.
    // With "/opimkpk" the set-up run added the one-body parts of M^k and P^k to zeta
    // (Judd, Crosswhite & Crosswhite 1968, the z13 coefficients); they belong to these rows.
    const bool opimkpk = lastOptionLine.find("/opimkpk") != std::string::npos;
    const double nm1 = nelecRME - 1;
    const double opi[6] = {-33.0 / 18 * nm1, 3.0 / 18 * nm1, (15.0 / 11) / 18 * nm1,
                           1.5 * 35 / 225 / 18 * nm1, 1.5 * 77 / 1089 / 18 * nm1,
                           1.5 * 143 * 25 / 184041 / 18 * nm1};
    for (long i = 1; i <= nJmultiplets; ++i)
        for (long j = 1; j <= nJmultiplets; ++j) {
            for (long r = 10; r <= 12; ++r)
                fiMatElem(m + r, i, j) = fiOpJ(m + r, i, j) + fiOpJ(m + 3 + r, i, j);
            for (long r = 13; r <= 15; ++r) fiMatElem(m + r, i, j) = fiOpJ(m + 3 + r, i, j);
            if (opimkpk && Jmultiplets(i).J == Jmultiplets(j).J)
                for (int s = 0; s < 6; ++s) fiMatElem(m + 10 + s, i, j) += opi[s] * rmeV11J(i, j);
        }
    // The "/t2correction" offset of the Slater parameters of an older file belongs to the T2 row.
    const int N = nelectrons;
    if (iT2prime != 1 && lastOptionLine.find("/t2correction") != std::string::npos &&
        lastParFileVersion == 1 && N > 7 && N < 12 && !fiT2OffsetApplied) {
        fiT2OffsetApplied = true;
        const double r2 = std::sqrt(2.0);
        const double d2 = -(225.0 * 11 / 42) / 7 / r2, d4 = -(4.0 * 99 / 7) / 7 / r2,
                     d6 = (5577.0 / 25) / 14 / r2;
        for (long i = 1; i <= nJmultiplets; ++i)
            for (long j = 1; j <= nJmultiplets; ++j)
                fiMatElem(m + 4, i, j) += d2 * fiMatElem(2, i, j) + d4 * fiMatElem(3, i, j) +
                                          d6 * fiMatElem(4, i, j);
    }

    // Block layout: first the sizes, then the components block by block.
    nCFstatesStored = 0;
    blockdim.redim(foldSym);
    mjresidue.redim(foldSym);
    const Single j1 = Jmultiplets(1).J;
    for (long b = 1; b <= foldSym; ++b) {
        mjresidue(b) = static_cast<Single>(b - 1) + (j1 - std::floor(j1));
        if (!buildJMbasis(mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        nCFstatesStored = static_cast<Int16>(nCFstatesStored + nstatesused);
    }
    const long nBasis = nCFstatesStored;
    cfMatElem.redim(1, ncfcomp, 1, nBasis, 1, nBasis);
    redimFullBasis(static_cast<int>(nBasis));
    nCFstatesStored = 0;
    for (long b = 1; b <= foldSym; ++b) {
        mjresidue(b) = static_cast<Single>(b - 1) + (j1 - std::floor(j1));
        if (!buildJMbasis(mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        const Int16 n = nstatesused;
        blockdim(b) = n;
        if (n < 1 || n > kMaxBlockDim) continue;
        const long o = nCFstatesStored;
        placeBlockBasis(static_cast<int>(o), n);
        Array3<Single> C(ncfcomp, n, n);
        limitComponentCounts(n);
        DArray scratch(n);
        if (!storeComplexCFcomponents(C, scratch, n)) return false;
        for (long c = 1; c <= ncfcomp; ++c)
            for (long j = 1; j <= n; ++j)
                for (long i = 1; i <= n; ++i) cfMatElem(c, o + i, o + j) = C(c, i, j);
        nCFstatesStored = static_cast<Int16>(o + n);
    }
    nstatesused = nCFstatesStored;

    // Barycentres: (2J+1)-weighted diagonal means of the free-ion components.
    componentTrace.redim(nPar);
    long weightSum = 0;
    for (long i = 1; i <= nJmultiplets; ++i) weightSum += std::lround(2 * Jmultiplets(i).J + 1);
    for (long p = 1; p <= nPar; ++p) {
        double s = 0.0;
        if (p <= nFIP) {
            for (long i = 1; i <= nJmultiplets; ++i) s += (2 * Jmultiplets(i).J + 1) * fiMatElem(p, i, i);
            componentTrace(p) = weightSum > 0 ? s / static_cast<double>(weightSum) : 0.0;
        } else if (spinMultMin <= 0 && nBasis > 0) {
            for (long a = 1; a <= nBasis; ++a) s += cfMatElem(p - nFIP + 1, a, a);
            componentTrace(p) = s / static_cast<double>(nBasis);
        }
    }
    for (long p = 1; p <= nFIP; ++p) {
        if (p == nmajorFIP) continue;  // spin-orbit keeps its barycentre
        for (long i = 1; i <= nJmultiplets; ++i)
            fiMatElem(p, i, i) += -componentTrace(p) + (p == 1 ? 1.0 : 0.0);
    }
    if (input::useCCF && ncfterms > 0) {
        for (long p = nFIP + ncfterms + 1; p <= nFIP + 2 * ncfterms; ++p) {
            if (CFterms(p - nFIP - ncfterms).iimag != 0) continue;
            for (long a = 1; a <= nBasis; ++a)
                cfMatElem(p - nFIP + 1, a, a) =
                    static_cast<Single>(cfMatElem(p - nFIP + 1, a, a) - componentTrace(p));
        }
    }
    if (icalctype < 20)
        linePRINT("***** " + std::to_string(fitStep) + " Tessalin CF Fitting Matrix Completed on " +
                  calcio::dateText() + "  " + calcio::timeText() + " *****");
    return true;
}

}  // namespace complexcf
