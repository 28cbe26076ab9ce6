// esstrength.cpp - electrostatic strengths and orthonormal electrostatic parameters.
#include "analysis/esstrength.h"

#include <cmath>
#include <vector>

#include "core/angular.h"
#include "core/arrays.h"
#include "core/logbook.h"
#include "core/textformat.h"
#include "core/uncertainty.h"
#include "input/model/estransforms.h"
#include "platform/vbtext.h"

namespace analysis {

namespace {

// Turns the electrostatic parameters of an f^N ion into normalised ones, a strength and a
// splitting, and writes them to the Log Book. Both public reports start with begin, which prints
// the heading and stops them when the electron count is out of range. They then gather scaled
// parameters as texts that carry value and uncertainty together, converting a Slater set first,
// and pass them to report. Labels holds the wording that differs between the reports; param gets a
// running number from 1 appended.
struct Labels {
    const char* param;
    const char* strength;
    const char* splitting;
};

// Lines of the parameters, the strength and the splitting.
void report(const std::vector<std::string>& Q, const Labels& lab, int N) {
    // The strength is the root of the summed squares and its uncertainty is propagated linearly as
    // sum(|v| u) / S. Values 3 and 4, each with uncertainty 1, give S = 5 and D = 7 / 5 = 1.4.
    double sum = 0, D = 0;
    for (const std::string& q : Q) {
        double v = valuePart(q), u = vb::Val(uncertaintyPart(q));
        sum += v * v;
        D += std::fabs(v) * u;
    }
    for (std::size_t i = 0; i < Q.size(); ++i) linePRINT(lab.param + std::to_string(i + 1) + " = " + Q[i]);
    double S = std::sqrt(sum);
    // When S is 0 the sum in D is 0 as well, so skipping the division only avoids 0 / 0.
    if (S != 0) D /= S;
    linePRINT(lab.strength + formatField(S, "#####.##", 0) + formatUncertainty(D, "##.###"));
    double f = esSplittingFactor(N);
    linePRINT(lab.splitting + formatField(S * f, "#####.##", 0) + formatUncertainty(D * f, "##.###"));
}

// The common beginning: false when N is outside 2..12.
bool begin(const EsInput& in) {
    linePRINT(std::string(53, '#'));
    linePRINT(in.ionText);
    if (in.N < 2 || in.N > 12) {
        linePRINT("Electrostatic repulsion strength = 0!! for the number of electrons = " + std::to_string(in.N));
        return false;
    }
    return true;
}

// A Slater set always goes through the conversion to Racah or orthonormal parameters.
bool conversionPath(const EsInput& in) { return in.type != 0; }

}  // namespace

double esSplittingFactor(int N) {
    // factorials(n) serves as (n-1)! here, which makes B1 = C(10, N-2) and B2 = C(14, N); N = 2
    // gives sqrt(1 / 91), about 0.105. N from 2 to 12 keeps each argument at 1 or more, and begin
    // enforces that range before report gets here.
    double B1 = factorials(11) / (factorials(N - 1) * factorials(13 - N));
    double B2 = factorials(15) / (factorials(N + 1) * factorials(15 - N));
    return std::sqrt(B1) / std::sqrt(B2);
}

double esNormFactor(int i) {
    // Slot 0 is padding so that i equals the parameter number.
    static const double c[7] = {0, 1890.0 / 13, 1081080, 13860, 13860, 126, 630};
    return i >= 1 && i <= 6 ? std::sqrt(c[i]) : 0;
}

void esStrengthReport(const EsInput& in) {
    if (!begin(in)) return;
    std::vector<std::string> Q;
    if (conversionPath(in)) {
        StrArray x(1, 7), y(1, 4);
        // boxes keeps Eav at index 0 while x wants it last, after the three parameters and alpha,
        // beta, gamma. The major values taken here carry no uncertainties.
        for (int i = 1; i <= 3; ++i) x(i) = in.boxes[i];
        for (int i = 1; i <= 3; ++i) x(i + 3) = in.minor[i];
        x(7) = in.boxes[0];
        input::esStrength(y, x, static_cast<Int16>(in.type), 0, static_cast<Int16>(in.N));
        for (int i = 1; i <= 3; ++i) Q.push_back(scaleValueErr(y(i), esNormFactor(i), 3, "######.###", "###.###"));
    } else {
        for (int i = 1; i <= 3; ++i) Q.push_back(scaleValueErr(in.fip[i], esNormFactor(i), 3, "######.###", "###.###"));
    }
    report(Q, {"Normlised Electrostatic Parameter E", "Normalised electrostatic repulsion strength = ",
               "Total electrostatic repulsion splitting = "},
           in.N);
}

void orthonormalEsReport(const EsInput& in) {
    if (!begin(in)) return;
    std::vector<std::string> Q;
    if (conversionPath(in)) {
        StrArray x(1, 8), y(1, 8);
        // Major parameters come from fip, so their uncertainties reach transformWithErrors; T2
        // takes place 7 and Eav place 8.
        for (int i = 1; i <= 3; ++i) x(i) = in.fip[i];
        for (int i = 1; i <= 3; ++i) x(i + 3) = in.minor[i];
        x(7) = in.minor[4];
        x(8) = in.fip[0];
        DMatrix M(0, 8, 0, 8);
        input::esTransformMatrix(M, static_cast<Int16>(in.N), static_cast<Int16>(in.type), in.t2prime);
        // M has bounds from 0; the transformation gets a copy with just rows and columns 1 to 8.
        DMatrix M1(8, 8);
        for (int i = 1; i <= 8; ++i)
            for (int j = 1; j <= 8; ++j) M1(i, j) = M(i, j);
        transformWithErrors(y, x, M1, 3, "#####.##", "##.###");
        for (int i = 1; i <= 6; ++i) Q.push_back(scaleValueErr(y(i), esNormFactor(i), 3, "#####.##", "##.###"));
        report(Q, {"Orthonormlised Electrostatic Parameter E",
                   "Orthonormlised electrostatic repulsion strength (with 2-particle CI)  = ",
                   "Total electrostatic repulsion splitting  (with 2-particle CI) = "},
               in.N);
    } else if (in.alphaName.find('\'') != std::string::npos) {
        // An apostrophe in the alpha name marks a set that is orthonormal already, so no matrix is
        // applied: major texts take factors 1 to 3 and minor ones factors 4 to 6.
        for (int i = 1; i <= 3; ++i) Q.push_back(scaleValueErr(in.fip[i], esNormFactor(i), 3, "#####.##", "##.###"));
        for (int i = 1; i <= 3; ++i)
            Q.push_back(scaleValueErr(in.minor[i], esNormFactor(i + 3), 3, "#####.##", "##.###"));
        report(Q, {"Orthonormlised Electrostatic Parameter E",
                   "Orthonormlised electrostatic repulsion strength  (with 2-particle CI) = ",
                   "Total electrostatic repulsion splitting  (with 2-particle CI) = "},
               in.N);
    } else {
        for (int i = 1; i <= 3; ++i) Q.push_back(scaleValueErr(in.fip[i], esNormFactor(i), 3, "#####.##", "##.###"));
        report(Q, {"Normlised Electrostatic Parameter E", "Normlised electrostatic repulsion strength  = ",
                   "Total electrostatic repulsion splitting   = "},
               in.N);
    }
}

}  // namespace analysis
