// realcfblock.cpp - real crystal-field block: H_ij = delta(MJ) H_FI(m_i, m_j)
//   + sum_t (-1)^(J_i - MJ_i) (B_t U(k)(m_i, m_j) + C_t G(k)(m_i, m_j)) A_t(i, j),
// A_t the 3j factor of the real tensor C(k)q + (-1)^q C(k)-q (Wybourne 1965, eq. 6-4).
#include "states/realcfblock.h"

#include <cmath>
#include <limits>
#include <vector>

#include "core/clocktext.h"
#include "core/eigensym.h"
#include "core/logbook.h"
#include "input/model/inputshared.h"
#include "platform/prompt.h"
#include "states/cfblockcommon.h"
#include "states/hamprint.h"

namespace {

// Angular factor of one term for one pair of states, shared by the matrix and the component
// builder. A nonzero q combines both signs: q = 3 gives tj(3) - tj(-3), q = 2 gives tj(2) +
// tj(-2). The q = 0 case returns early because that sum would count tj(0) twice.
double angularOf(CalcRun& crun, Int16 k, Int16 q, const cfblock::PairThreeJ& tj, bool cubic) {
    if (q == 0) {
        double a = tj(0);
        if (cubic) a += cfblock::cubicAdditionQ0(crun, k, tj);
        return a;
    }
    // The -q partner of the real tensor, kept in cubic mode as well.
    double a = tj(q) + phase(static_cast<Single>(q)) * tj(-q);
    // B62 of the cubic groups with a fourfold (or twofold) main axis: B66 = -sqrt(5/11) B62.
    if (cubic) a += cfblock::cubicAdditionB62(crun, k, q, tj);
    return a;
}

}  // namespace

// The quantum numbers arrive state by state but PairThreeJ takes both J first, then both MJ. All
// four are Single, so a swapped order would still compile.
double realCFangular(CalcRun& crun, Int16 k, Int16 q, Single Ji, Single MJi, Single Jj, Single MJj, bool cubic) {
    return angularOf(crun, k, q, cfblock::PairThreeJ{Ji, Jj, MJi, MJj, static_cast<Single>(k)}, cubic);
}

// Works in three steps: look up the matrices per term, sum each lower-triangle element over the
// terms, then diagonalise in place. The rank check comes first, so a refused rank leaves H and
// eigenvalues untouched.
bool buildRealCFmatrix(CalcRun& crun, DMatrix& H, DArray& eigenvalues, Int16 n) {
    if (!cfblock::checkMatrixRanks(crun)) return false;
    linePRINT("Constructing crystal field Hamiltonian");
    const bool cubic = crun.icubiccf != 0;
    // The angular factor of a term depends on the pair only through the (J, MJ) kinds of
    // its states: each is evaluated once, when a pair first needs it (NaN until then).
    std::vector<double> angular;
    // Stays 0 until a pair brings a table; until then the range test below fails and factors are
    // evaluated directly.
    std::size_t nk = 0;
    // The reduced-element matrices of each term's rank, looked up once.
    struct TermMatrices {
        const DMatrix* uk;
        const DMatrix* ccf;
    };
    // Terms count from 1, so slot 0 is a filler; a zero or negative term count still gives a valid
    // one-slot vector.
    std::vector<TermMatrices> matrices(static_cast<std::size_t>(crun.ncfmatterms > 0 ? crun.ncfmatterms : 0) + 1);
    for (Int16 t = 1; t <= crun.ncfmatterms; ++t)
        matrices[static_cast<std::size_t>(t)] = {cfblock::ukMatrix(crun, crun.CFparams(t).k), cfblock::ccfMatrix(crun, crun.CFparams(t).k)};
    cfblock::forEachLowerPair(crun, n, [&](const cfblock::BlockPair& pr) {
        // The number of kinds is known once a pair carries its table, hence the sizing inside the
        // walk. The extra element keeps the vector non-empty even without terms, so empty() keeps
        // meaning "not sized yet".
        if (angular.empty() && pr.table) {
            nk = static_cast<std::size_t>(pr.table->kinds());
            angular.assign(static_cast<std::size_t>(crun.ncfmatterms > 0 ? crun.ncfmatterms : 0) * nk * nk + 1,
                           std::numeric_limits<double>::quiet_NaN());
        }
        const bool tabled = pr.ki >= 0 && pr.kj >= 0 && static_cast<std::size_t>(pr.ki) < nk &&
                            static_cast<std::size_t>(pr.kj) < nk;
        double h = cfblock::freeIonElement(crun, pr);
        for (Int16 t = 1; t <= crun.ncfmatterms; ++t) {
            const ruvRecord& p = crun.CFparams(t);
            const TermMatrices& m = matrices[static_cast<std::size_t>(t)];
            // conjsign is applied here to a value read straight from the matrix; the ukElement
            // result is taken as it comes.
            const double U = m.uk ? crun.conjsign * (*m.uk)(pr.mi, pr.mj) : cfblock::ukElement(crun, p.k, pr.mi, pr.mj);
            const double G = m.ccf ? (*m.ccf)(pr.mi, pr.mj) : 0.0;
            const double w = p.re * U + p.ccfre * G;
            // A term with no weight for this pair is dropped before its 3j symbols are evaluated;
            // its cache slot may stay NaN for a later pair.
            if (w == 0.0) continue;
            double A;
            if (tabled) {
                // Row-major slot by term and the two indices: with nk = 3, t = 2, indices 1 and 2
                // give (1 * 3 + 1) * 3 + 2 = 14. The reference lets the line below fill the cache.
                double& a = angular[(static_cast<std::size_t>(t - 1) * nk + static_cast<std::size_t>(pr.ki)) * nk +
                                    static_cast<std::size_t>(pr.kj)];
                if (std::isnan(a)) a = angularOf(crun, p.k, p.q, pr.threeJ(p.k), cubic);
                A = a;
            } else {
                A = angularOf(crun, p.k, p.q, pr.threeJ(p.k), cubic);
            }
            h += pr.s * w * A;
        }
        H(pr.i, pr.j) = h;
        return true;
    });
    // Must precede eigenSym, which replaces H by the eigenvectors.
    if (crun.iprinthm) printHmatrix(crun, H, n, 1);
    sPRINT("Finding eigenvalues and eigenvectors " + core::timeText());
    eigenSym(H, eigenvalues, n, "");
    linePRINT(" -> " + core::timeText());
    return true;
}

// Same angular factors as buildRealCFmatrix, but each term goes to its own matrix without its
// coefficient, and nothing is cached or diagonalised.
bool buildRealCFcomponents(CalcRun& crun, Array3<Single>& components, DArray& /*spare*/, Int16 n) {
    statusPRINT("Constructing crystal field Hamiltonian components");
    crun.inputs.useCCF = static_cast<Int16>(cfblock::ccfOn(crun) ? -1 : 0);
    const bool cubic = crun.icubiccf != 0;
    bool reported = false;
    const bool ok = cfblock::forEachLowerPair(crun, n, [&](const cfblock::BlockPair& pr) {
        const Int16 i = pr.i, j = pr.j;
        int c = 0;
        for (Int16 t = 1; t <= crun.ncfterms; ++t) {
            const ruvRecord& term = crun.CFterms(t);
            // Ranks are checked during the walk, so a refusal can leave the components partly
            // filled.
            if (!cfblock::validRank(term.k)) {
                cfblock::reportInvalidRank(term.k);
                return false;
            }
            // A skipped term does not advance c, so later terms move down a slot: q = 0, -2, 2
            // puts the third term in slot 3.
            if (!cubic && term.q < 0) continue;
            ++c;
            const double A = angularOf(crun, term.k, term.q, pr.threeJ(term.k), cubic);
            const double U = cfblock::ukElement(crun, term.k, pr.mi, pr.mj);
            const Single v = static_cast<Single>(pr.s * A * U);
            // Both triangles are filled, unlike H above.
            components(c + 1, i, j) = v;
            components(c + 1, j, i) = v;
            if (crun.inputs.useCCF) {
                const double G = cfblock::ccfElement(crun, term.k, pr.mi, pr.mj);
                const Single w = static_cast<Single>(pr.s * A * G);
                // Correlation partners follow all the plain slots: with ncfterms = 9, c = 1 uses
                // slots 2 and 11.
                components(c + 1 + crun.ncfterms, i, j) = w;
                components(c + 1 + crun.ncfterms, j, i) = w;
            }
        }
        // The flag limits the message to one per build instead of one per pair; the walk goes on
        // and the function can still return true.
        if (c < crun.ncfterms && !reported) {
            reported = true;
            platform::msgBox("Invalid number of CF parameter " + std::to_string(c), platform::Buttons::OK,
                             platform::Icon::Exclamation, "Error in CF parameters for fitting");
        }
        cfblock::setEqualMJSlot(components, pr);
        return true;
    });
    if (!ok) return false;
    statusPRINT("");
    return true;
}
