// invariants.cpp - rotational invariants and crystal-field strength of a parameter grid.
#include "analysis/invariants.h"

#include <cmath>

#include "core/cfrank.h"
#include "core/angular.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "platform/vbtext.h"
#include "supmodel/gratio.h"

namespace analysis {

namespace {
// Computes the rotational invariants and the strength of a crystal-field grid and words them for
// the Log Book. calculateInvariantSk converts each row's value, adds its weighted square to the
// sum of its rank, then completes cubic partners and turns the error sums into uncertainties of
// the roots. The sums stay in locals until the end, so a refused row leaves the caller's outputs
// alone. cellInt16 reads a cell that is no number as 0: a blank q means q = 0, while a blank k is
// refused as a rank.
int cellInt16(const std::string& s) {
    if (!vb::IsNumeric(s)) return 0;
    return vb::CInt(vb::Val(s));
}
}  // namespace

bool calculateInvariantSk(const input::TextTable& gridx, const InvariantModes& modes, double ECFsk2[7],
                          double ECFskerr[7], double& sigmaCF, double& sigmaCFerr, std::string* error) {
    double ck[7] = {0, 0, 0, 0, 0, 0, 0};
    for (int k = 2; k <= 6; k += 2) ck[k] = rmeCk(3, static_cast<Int16>(k), 3);
    supmodel::initCFnormFactors();
    // The empty test keeps the unsigned size() - 1 from wrapping around.
    const std::size_t m = gridx.empty() ? 0 : gridx.size() - 1;
    if (m < 1) return true;

    double sk2[7] = {0, 0, 0, 0, 0, 0, 0}, skerr[7] = {0, 0, 0, 0, 0, 0, 0};
    double special = 0, specialErr = 0;
    const bool cubicSite = modes.ptGroupNo >= 1 && modes.ptGroupNo <= 5;
    const bool specialGroup = modes.ptGroupNo == 3 || modes.ptGroupNo == 5;
    for (std::size_t i = 1; i <= m; ++i) {
        const int k = cellInt16(input::cellAt(gridx, i, 1));
        const int q = cellInt16(input::cellAt(gridx, i, 2));
        // Must come before k is used, since k indexes the arrays of 7 and ck[k] is a divisor
        // below.
        if (!core::cfRank(k)) {
            if (error) *error = core::cfRankProblem(k);
            return false;
        }
        std::string re = input::cellAt(gridx, i, 3);
        std::string im = modes.complexMode ? input::cellAt(gridx, i, 4) : std::string();
        const int a = std::abs(q);
        double factor = 1;
        bool convert = false;
        if (modes.convention == "Stevens") {
            static const double c[7] = {0, 0, 2, 0, 8, 0, 16};
            double g = a <= k ? supmodel::gratio(k, a) : 0;
            factor = g != 0 ? c[k] / g : 0;   // no Stevens factor beyond |q| = k: the row counts 0
            convert = true;
        } else if (modes.convention == "Unit") {
            factor = 1 / ck[k];
            convert = true;
        }
        if (convert) {
            // Scaling the whole text changes value and uncertainty by the same factor.
            re = scaleValueErr(re, factor, 3, "###0.0#", "##0.0#");
            if (modes.complexMode) im = scaleValueErr(im, factor, 3, "###0.0#", "##0.0#");
        }
        const double vr = valuePart(re), dr = vb::Val(uncertaintyPart(re));
        const double vi = modes.complexMode ? valuePart(im) : 0;
        const double di = modes.complexMode ? vb::Val(uncertaintyPart(im)) : 0;
        // A row with q other than 0 stands for +q and -q. B20 = 300 with B22 = 100 gives s_2^2 =
        // (90000 + 2 * 10000) / 5 = 22000.
        const double w = q == 0 ? 1 : 2;
        // D is half the differential of P, so dividing its sum by s later yields the uncertainty
        // of s itself.
        const double P = vr * vr + vi * vi, D = std::fabs(vr) * dr + std::fabs(vi) * di;
        // This row brings its partner along, 5/11 of its square, and is summed apart because
        // sk2[6] is multiplied by 8 below.
        if (k == 6 && a == 2 && specialGroup) {
            special += 2 * P / 13 * (5.0 / 11 + 1);
            specialErr += 2 * D / 13 * (5.0 / 11 + 1);
            continue;
        }
        sk2[k] += w * P / (2 * k + 1);
        skerr[k] += w * D / (2 * k + 1);
    }
    if (modes.cubicMode || cubicSite) {
        // The multipliers are 1 + 2r^2, r being the fixed ratio of a partner to the q = 0
        // parameter: for rank 4, 27/7 with fold 3 and 12/7 otherwise. They act on the whole sum,
        // so the grid must not list those partners too.
        if (modes.fold == 3) {
            sk2[4] *= 1 + 2 * 10.0 / 7;
            skerr[4] *= 1 + 2 * 10.0 / 7;
            sk2[6] *= 1 + 2 * 35.0 / 96 + 2 * 77.0 / 192;
            skerr[6] *= 1 + 2 * 35.0 / 96 + 2 * 77.0 / 192;
        } else {
            sk2[4] *= 1 + 2 * 5.0 / 14;
            skerr[4] *= 1 + 2 * 5.0 / 14;
            sk2[6] = 8 * sk2[6] + special;
            skerr[6] = 8 * skerr[6] + specialErr;
        }
    }
    double sigma = 0, sigmaErr = 0;
    for (int k = 2; k <= 6; k += 2) {
        sigma += ck[k] * ck[k] * sk2[k];
        // Needs skerr before the next line divides it by s_k.
        sigmaErr += ck[k] * ck[k] * skerr[k];
        if (sk2[k] > 0) skerr[k] /= std::sqrt(sk2[k]);
    }
    if (sigma > 0) sigmaErr /= std::sqrt(sigma);
    for (int k = 1; k <= 6; ++k) {
        ECFsk2[k] = sk2[k];
        ECFskerr[k] = skerr[k];
    }
    sigmaCF = sigma;
    sigmaCFerr = sigmaErr;
    return true;
}

std::vector<std::string> invariantReport(const std::string& ionText, const double ECFsk2[7],
                                         const double ECFskerr[7], double sigmaCF, double sigmaCFerr) {
    std::vector<std::string> out;
    out.push_back(std::string(47, '#'));
    out.push_back(ionText);
    // Only the values need a root; the uncertainties already refer to s_k.
    for (int k = 2; k <= 6; k += 2)
        out.push_back("CF Rotational invariants s" + std::to_string(k) + " = " +
                      formatField(std::sqrt(ECFsk2[k]), "####.###", 0) + formatUncertainty(ECFskerr[k], "##.##"));
    out.push_back("Crystal field strength = " + formatField(std::sqrt(sigmaCF), "####.###", 0) +
                  formatUncertainty(sigmaCFerr, "##.##"));
    return out;
}

}  // namespace analysis
