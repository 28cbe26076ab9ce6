// complexcf_fit.cpp - fit step 1 of the complex program: the parameter rows of a fit and
// the per-parameter component matrices (free ion between J-multiplets, crystal field in
// the full |J MJ> basis; real rows symmetric, imaginary rows antisymmetric in the lower triangle).
#include <cmath>
#include <stdexcept>

#include "states/calcrun.h"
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
bool electrostaticRows(CalcRun& crun, DArray& p) {
    // The last digit of islatertype selects the form: 0 for E^k, 1 for F_k, 2 for F^k. A value of
    // 12 therefore means F^k.
    const int form = crun.islatertype % 10;
    const double N = crun.nelectrons;
    // These are read before the form is known, so otherfip needs at least three entries even for
    // the forms that do not use them.
    const double alpha = crun.otherfip(1), beta = crun.otherfip(2), gamma = crun.otherfip(3);
    // The pointer counts from 0 and the parameters from 1: e[0] is freeIonParams(1).
    const double* e = &crun.freeIonParams(1);
    switch (form) {
        case 0:
            // The second term carries alpha, beta and gamma into row 1 and vanishes for N = 14.
            // For N = 2 the first factor is 1 and the second term becomes +360/26 times the
            // bracket.
            p(1) = N * (N - 1) / 2 * (e[0] + 9.0 / 13.0 * e[1]) -
                   15.0 * N * (N - 14) / 26.0 * (8.0 / 5.0 * alpha + beta / 15.0 + 2.0 / 25.0 * gamma);
            // Each of the three rows mixes e[1], e[2] and e[3]. With e[1] = 4200 and the other two
            // zero, rows 2 to 4 become 22500, 59400 and 66924.
            p(2) = 225.0 * (e[1] + 143.0 * e[2] + 11.0 * e[3]) / 42.0;
            p(3) = 1089.0 * (e[1] - 130.0 * e[2] + 4.0 * e[3]) / 77.0;
            p(4) = (184041.0 / 25.0) * (e[1] + 35.0 * e[2] - 7.0 * e[3]) / 462.0;
            return true;
        case 1:
            // F^k is F_k times its conventional denominator, 225, 1089 and 7361.64 for k = 2, 4
            // and 6: an F_2 of 300 becomes 67500. The k = 0 row has factor 1.
            p(1) = e[0];
            p(2) = 225.0 * e[1];
            p(3) = 1089.0 * e[2];
            p(4) = (184041.0 / 25.0) * e[3];
            return true;
        case 2:
            for (int i = 1; i <= 4; ++i) p(i) = crun.freeIonParams(i);
            return true;
        default:
            // An unknown form leaves p untouched; the caller shows the message and gives up the
            // step.
            return false;
    }
}

// Both callers return false right after this box, and guarded passes a plain false on without a
// second one.
void refuseSlaterType() {
    platform::msgBox("Incorrect Slater paramter type!!", platform::Buttons::OK,
                     platform::Icon::Exclamation, "Error in Main");
}

// Number of free-ion rows behind the major ones: nFIP = 20 with five major rows gives 15.
Int16 otherRows(const CalcRun& crun) { return static_cast<Int16>(crun.nFIP - crun.nmajorFIP); }

bool correlationInUse(const CalcRun& crun) { return crun.inputs.useSCCF != 0 || crun.inputs.useLCCF != 0 || crun.inputs.useOCCF != 0; }

// Listing of the crystal-field rows, copying parvalues back into the records.
void listCFRows(CalcRun& crun, bool correlation) {
    RunFile& f4 = runFile(crun, 4);
    // Crystal-field rows follow the free-ion rows, and correlation rows follow those in the same
    // term order. With nFIP = 20 and 10 terms, term 3 has its value in row 23 and its correlation
    // value in row 33.
    const long base = crun.nFIP + (correlation ? crun.ncfterms : 0);
    const char* name = correlation ? "CCF" : "B";
    for (long t = 1; t <= crun.ncfterms; ++t) {
        ruvRecord& r = crun.CFterms(t);
        const Int16 p = r.ipar;
        // A term whose ipar lies outside CFparams still has its own record updated; only the copy
        // into the parameter list is left out.
        ruvRecord* cp = (p >= 1 && p <= crun.CFparams.ubound()) ? &crun.CFparams(p) : nullptr;
        if (cp) {
            cp->k = r.k;
            cp->q = r.q;
        }
        const double v = crun.parvalues(base + t);
        // An imaginary term is printed as the "+ i" part of the line its real partner left open,
        // and then ends that line.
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
            // Looks one term ahead: the line stays open only if the next term is the imaginary
            // part of the same parameter. The test on ncfterms comes before the access to t + 1
            // and keeps it inside the list.
            const bool imagNext = t > 1 && r.q != 0 && t < crun.ncfterms && crun.CFterms(t + 1).iimag != 0 &&
                                  crun.CFterms(t + 1).ipar == r.ipar;
            if (!imagNext) f4.endLine();
        }
    }
}

}  // namespace

// Works in two directions. For icalctype below 10 it sizes the fit arrays and fills parvalues from
// the parameter records; otherwise parvalues is the source, and the records are overwritten while
// the listing is written. It returns false only for an unknown Slater form.
bool prepareFitParameters(CalcRun& crun, ComplexRun& run) {
    (void)run;
    RunFile& f4 = runFile(crun, 4);
    f4.print(crun.systemtitle);
    calcio::zone(f4).print(crun.refsource).endLine();
    if (crun.icalctype < 10) {
        f4.line("**** Initialisation of statevectors " + core::timeText() + "  " + core::dateText() +
                "  *****");
        crun.inputs.useCCF = correlationInUse(crun) ? -1 : 0;
        // Correlation doubles the number of crystal-field rows: with nFIP = 20 and 10 terms, nPar
        // is 30 without it and 40 with it.
        crun.nPar = static_cast<Int16>(crun.nFIP + (crun.inputs.useCCF ? 2 : 1) * crun.ncfterms);
        crun.icomplexpar.redim(crun.nPar);
        crun.parvalues.redim(crun.nPar);
        crun.parerrors.redim(crun.nPar);
        crun.complexcf.componentTrace.redim(crun.nPar);
        if (!electrostaticRows(crun, crun.parvalues)) {
            refuseSlaterType();
            return false;
        }
        // electrostaticRows fills rows 1 to 4 only; row 5 is the spin-orbit parameter, which needs
        // no conversion.
        crun.parvalues(5) = crun.freeIonParams(5);
        for (long d = 1; d <= otherRows(crun); ++d) crun.parvalues(crun.nmajorFIP + d) = crun.otherfip(d);
        for (long t = 1; t <= crun.ncfterms; ++t) {
            const ruvRecord& r = crun.CFterms(t);
            const bool imag = r.q != 0 && r.iimag != 0;
            // A row counts as imaginary only when its value is not zero. An imaginary term with im
            // = 0 stays marked real with value 0, and so adds nothing to the matrix.
            crun.icomplexpar(crun.nFIP + t) = (t > 1 && imag && r.im != 0) ? 1 : 0;
            crun.parvalues(crun.nFIP + t) = imag ? r.im : r.re;
        }
        if (crun.inputs.useCCF) {
            for (long t = 1; t <= crun.ncfterms; ++t) {
                const ruvRecord& r = crun.CFterms(t);
                const bool imag = r.q != 0 && r.iimag != 0;
                const long p = crun.nFIP + crun.ncfterms + t;
                crun.icomplexpar(p) = imag ? 1 : 0;
                double v = imag ? r.ccfim : r.ccfre;
                // A zero correlation value is taken as not given and replaced by the factor for
                // rank k times the crystal-field value: a factor of 0.02 and re = -1000 give -20.
                if (v == 0.0 && r.k >= 1 && r.k <= crun.ccfvalues.ubound())
                    v = crun.ccfvalues(r.k) * (imag ? r.im : r.re);
                crun.parvalues(p) = v;
            }
        }
        return true;
    }

    // A fit iteration: the listing of the current values, copied back into the records.
    f4.print("**** " + std::to_string(crun.fitStep) + " Iteration of fitting process at " +
             core::timeText() + "  " + core::dateText() + "  *****").endLine();
    if (crun.shellL == 3) crun.nmajorFIP = 5;
    f4.print("no. of free ion parameters = ");
    calcio::number(f4, crun.nmajorFIP).endLine();
    static const char* const titles[3] = {"Racah parameters (in E^k form) and spin-orbit zeta",
                                          "Slater parameters (in Fk form) and spin-orbit zeta",
                                          "Slater parameters (in F^k form) and spin-orbit zeta"};
    const int form = crun.islatertype % 10;
    // This test has to come before the heading is chosen, since form is the index into the three
    // titles.
    if (form < 0 || form > 2) {
        refuseSlaterType();
        return false;
    }
    f4.line(titles[form]);
    for (long m = 1; m <= crun.nmajorFIP; ++m) {
        crun.freeIonParams(m) = crun.parvalues(m);
        calcio::number(f4, crun.parvalues(m)).print("  ");
    }
    f4.endLine();
    f4.print("no. of " + crun.shellLetter + " shell electron = ");
    calcio::number(f4, crun.nelectrons).endLine();
    f4.print("no. of other free-ion parameters = ");
    calcio::number(f4, crun.nminorFIP).endLine();
    for (long d = 1; d <= otherRows(crun); ++d) {
        crun.otherfip(d) = crun.parvalues(crun.nmajorFIP + d);
        // A row without a name gets five blanks, so its value is still listed and the columns stay
        // in line.
        const std::string nm = d <= crun.otherfipnames.ubound() ? fixedText(crun.otherfipnames(d), 5) : "     ";
        f4.print(nm + " = ");
        calcio::number(f4, crun.otherfip(d)).print("  ");
    }
    f4.endLine();
    f4.print("no. of fold for rotational site-symmetry = ");
    calcio::number(f4, crun.foldSym).endLine();
    // The parameter number of the last term serves as the count, which relies on ipar rising
    // through the list. Real and imaginary terms share a number, so this can be less than
    // ncfterms.
    crun.ncfmatterms = crun.ncfterms >= 1 ? crun.CFterms(crun.ncfterms).ipar : 0;
    f4.print("no. of crystal field parameters = ");
    calcio::number(f4, crun.ncfmatterms).endLine();
    listCFRows(crun, false);
    if (correlationInUse(crun)) {
        crun.inputs.useCCF = -1;
        // Correlation rows are listed only if parvalues is long enough to hold them; otherwise the
        // loop would read past its end.
        if (crun.parvalues.ubound() >= crun.nFIP + 2 * crun.ncfterms) listCFRows(crun, true);
    }
    return true;
}

// Prepares what updateFromComponents needs: one free-ion matrix per free-ion parameter, one
// crystal-field matrix per remaining parameter, the block layout and the barycentre of each
// component. The operators in fiOpJ must already be there from a full calculation.
bool buildFitComponents(CalcRun& crun, ComplexRun& run) {
    (void)run;
    crun.ncfcomp = static_cast<Int16>(crun.nPar - crun.nFIP + 1);
    const long m = crun.nmajorFIP;
    // The limits are the highest rows used below: r = 15 reads fiOpJ at m + 18 and writes
    // fiMatElem at m + 15, that is 23 and 20 for m = 5.
    if (crun.fiOpJ.ubound(1) < m + 18 || crun.fiMatElem.ubound(1) < m + 15)
        throw std::out_of_range("Subscript out of range: the fit needs all fifteen other free-ion parameters");
    // Magnetic components: spin-spin plus spin-other-orbit for M0, M2, M4; P2, P4, P6.
    // With "/opimkpk" the set-up run added the one-body parts of M^k and P^k to zeta
    // (Judd, Crosswhite & Crosswhite 1968, the z13 coefficients); they belong to these rows.
    const bool opimkpk = crun.lastOptionLine.find("/opimkpk") != std::string::npos;
    // The one-body parts scale with the number of electrons less one, so a single electron gets no
    // correction.
    const double nm1 = crun.nelecRME - 1;
    const double opi[6] = {-33.0 / 18 * nm1, 3.0 / 18 * nm1, (15.0 / 11) / 18 * nm1,
                           1.5 * 35 / 225 / 18 * nm1, 1.5 * 77 / 1089 / 18 * nm1,
                           1.5 * 143 * 25 / 184041 / 18 * nm1};
    Array3<double>& fm = crun.fiMatElem.write();
    for (long i = 1; i <= crun.nJmultiplets; ++i)
        for (long j = 1; j <= crun.nJmultiplets; ++j) {
            // Three operator pairs are merged, which leaves fiMatElem three rows shorter than
            // fiOpJ. With m = 5, row 15 is operator 15 plus 18, while row 18 comes from operator
            // 21 alone.
            for (long r = 10; r <= 12; ++r)
                fm(m + r, i, j) = crun.fiOpJ(m + r, i, j) + crun.fiOpJ(m + 3 + r, i, j);
            for (long r = 13; r <= 15; ++r) fm(m + r, i, j) = crun.fiOpJ(m + 3 + r, i, j);
            if (opimkpk && crun.Jmultiplets(i).J == crun.Jmultiplets(j).J)
                for (int s = 0; s < 6; ++s) fm(m + 10 + s, i, j) += opi[s] * crun.rmeV11J(i, j);
        }
    // The "/t2correction" offset of the Slater parameters of an older file belongs to the T2 row.
    const int N = crun.nelectrons;
    // The flag guards against a second correction: the loop adds to a row that this function does
    // not rebuild, so a repeated call would count the offset twice.
    if (crun.iT2prime != 1 && crun.lastOptionLine.find("/t2correction") != std::string::npos &&
        crun.lastParFileVersion == 1 && N > 7 && N < 12 && !crun.fiT2OffsetApplied) {
        crun.fiT2OffsetApplied = true;
        const double r2 = std::sqrt(2.0);
        const double d2 = -(225.0 * 11 / 42) / 7 / r2, d4 = -(4.0 * 99 / 7) / 7 / r2,
                     d6 = (5577.0 / 25) / 14 / r2;
        for (long i = 1; i <= crun.nJmultiplets; ++i)
            for (long j = 1; j <= crun.nJmultiplets; ++j)
                fm(m + 4, i, j) += d2 * fm(2, i, j) + d4 * fm(3, i, j) + d6 * fm(4, i, j);
    }

    // Block layout: first the sizes, then the components block by block.
    crun.nCFstatesStored = 0;
    crun.blockdim.redim(crun.foldSym);
    crun.mjresidue.redim(crun.foldSym);
    const Single j1 = crun.Jmultiplets(1).J;
    // This first pass only counts states. The component matrices need the total dimension before
    // any block can be placed in them.
    for (long b = 1; b <= crun.foldSym; ++b) {
        crun.mjresidue(b) = static_cast<Single>(b - 1) + (j1 - std::floor(j1));
        if (!buildJMbasis(crun, crun.mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        crun.nCFstatesStored = static_cast<Int16>(crun.nCFstatesStored + crun.nstatesused);
    }
    const long nBasis = crun.nCFstatesStored;
    crun.cfMatElem.redim(1, crun.ncfcomp, 1, nBasis, 1, nBasis);
    redimFullBasis(crun, static_cast<int>(nBasis));
    // The offset goes back to zero and the basis of each block is built again, because the first
    // pass kept only the sizes.
    crun.nCFstatesStored = 0;
    for (long b = 1; b <= crun.foldSym; ++b) {
        crun.mjresidue(b) = static_cast<Single>(b - 1) + (j1 - std::floor(j1));
        if (!buildJMbasis(crun, crun.mjresidue(b)))
            throw std::runtime_error("The |J MJ> basis does not fit its lists");
        const Int16 n = crun.nstatesused;
        crun.blockdim(b) = n;
        if (n < 1 || n > kMaxBlockDim) continue;
        const long o = crun.nCFstatesStored;
        placeBlockBasis(crun, static_cast<int>(o), n);
        Array3<Single> C(crun.ncfcomp, n, n);
        limitComponentCounts(crun, n);
        DArray scratch(n);
        if (!storeComplexCFcomponents(crun, C, scratch, n)) return false;
        // Copies the block to its place on the diagonal of the full matrices. Component 1 is the
        // equal-MJ selector used by assembleBlockFromComponents.
        for (long c = 1; c <= crun.ncfcomp; ++c)
            for (long j = 1; j <= n; ++j)
                for (long i = 1; i <= n; ++i) crun.cfMatElem(c, o + i, o + j) = C(c, i, j);
        crun.nCFstatesStored = static_cast<Int16>(o + n);
    }
    crun.nstatesused = crun.nCFstatesStored;

    // Barycentres: (2J+1)-weighted diagonal means of the free-ion components.
    crun.complexcf.componentTrace.redim(crun.nPar);
    long weightSum = 0;
    // A multiplet counts once for each of its 2J + 1 states: J = 4 and J = 5 give 9 + 11 = 20.
    for (long i = 1; i <= crun.nJmultiplets; ++i) weightSum += std::lround(2 * crun.Jmultiplets(i).J + 1);
    for (long p = 1; p <= crun.nPar; ++p) {
        double s = 0.0;
        if (p <= crun.nFIP) {
            // With diagonal values 10 for J = 4 and 0 for J = 5, the mean is 90 / 20 = 4.5.
            for (long i = 1; i <= crun.nJmultiplets; ++i) s += (2 * crun.Jmultiplets(i).J + 1) * crun.fiMatElem(p, i, i);
            crun.complexcf.componentTrace(p) = weightSum > 0 ? s / static_cast<double>(weightSum) : 0.0;
        } else if (crun.spinMultMin <= 0 && nBasis > 0) {
            // No weights are needed here, as the basis already holds one state for each MJ.
            for (long a = 1; a <= nBasis; ++a) s += crun.cfMatElem(p - crun.nFIP + 1, a, a);
            crun.complexcf.componentTrace(p) = s / static_cast<double>(nBasis);
        }
    }
    // Shifts the diagonals so that row 1 has mean 1 and the other rows mean 0. Parameter 1 then
    // moves all levels together, and changing another shifted row leaves the barycentre where it
    // is.
    for (long p = 1; p <= crun.nFIP; ++p) {
        if (p == crun.nmajorFIP) continue;  // spin-orbit keeps its barycentre
        for (long i = 1; i <= crun.nJmultiplets; ++i)
            crun.fiMatElem.write()(p, i, i) += -crun.complexcf.componentTrace(p) + (p == 1 ? 1.0 : 0.0);
    }
    // The guards of a command keep only what this step changed of the matrix.
    freeIonRewritten(crun);
    if (crun.inputs.useCCF && crun.ncfterms > 0) {
        for (long p = crun.nFIP + crun.ncfterms + 1; p <= crun.nFIP + 2 * crun.ncfterms; ++p) {
            // Imaginary components are antisymmetric and have no diagonal to shift.
            if (crun.CFterms(p - crun.nFIP - crun.ncfterms).iimag != 0) continue;
            for (long a = 1; a <= nBasis; ++a)
                crun.cfMatElem(p - crun.nFIP + 1, a, a) =
                    static_cast<Single>(crun.cfMatElem(p - crun.nFIP + 1, a, a) - crun.complexcf.componentTrace(p));
        }
    }
    if (crun.icalctype < 20)
        linePRINT("***** " + std::to_string(crun.fitStep) + " Tessalin CF Fitting Matrix Completed on " +
                  core::dateText() + "  " + core::timeText() + " *****");
    return true;
}

}  // namespace complexcf
