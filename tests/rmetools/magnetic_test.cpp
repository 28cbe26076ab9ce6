// Magnetic tables: the f^2 values of f2mess.val and f2mesooci.val equal the published ones (Judd, Crosswhite
// & Crosswhite 1968), signs included; the parentage recursion of the other electron counts equals the
// two-electron operators evaluated directly in the determinantal basis of f^3 and f^12.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "lowshells.h"
#include "rmefolder.h"
#include "rmetools/fractionalparentage.h"
#include "rmetools/magnetic.h"
#include "rmetools/twobodytensors.h"
#include "validation.h"

using namespace rmetest;

namespace {

// Maps each term label to its 1-based position in the state file, the numbering that the tables
// use for rows and columns. Labels must be unique within the shell, because a repeated one would
// keep only its last position.
std::map<std::string, long> termIndex(const std::vector<Term>& t) {
    std::map<std::string, long> m;
    for (std::size_t i = 0; i < t.size(); ++i) m[t[i].label] = static_cast<long>(i + 1);
    return m;
}

}  // namespace

TEST(MagneticTables, F2ValuesEqualThePublishedOnes) {
    if (!validationPresent("f2-magnetic-sl.tsv")) GTEST_SKIP() << "validation folder absent: " << validationDir();
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    const auto t = readTerms(2);
    const auto idx = termIndex(t);
    // Operator name of the reference file to table file and zero-based value column. A record of
    // mess.val carries three values and one of mesooci.val six, so P2, P4 and P6 sit behind the
    // three soo columns.
    const std::map<std::string, std::pair<std::string, int>> where = {
        {"ss M0", {"mess.val", 0}}, {"ss M2", {"mess.val", 1}}, {"ss M4", {"mess.val", 2}},
        {"soo M0", {"mesooci.val", 0}}, {"soo M2", {"mesooci.val", 1}}, {"soo M4", {"mesooci.val", 2}},
        {"P2", {"mesooci.val", 3}}, {"P4", {"mesooci.val", 4}}, {"P6", {"mesooci.val", 5}}};
    int checked = 0;
    for (const auto& row : readTsv("f2-magnetic-sl.tsv")) {
        auto it = where.find(row[0]);
        if (it == where.end()) continue;   // p0 is not a table column
        const auto& [file, col] = it->second;
        const DMatrix m = readTable(2, file, t, file == "mess.val" ? 3 : 6, col);
        // at() throws for a label that f^2 does not have, so a misspelt reference row fails the
        // test instead of being compared with some other element.
        EXPECT_NEAR(m(idx.at(row[2]), idx.at(row[3])), std::stod(row[4]), 1e-8) << row[0] << " " << row[2] << " " << row[3];
        ++checked;
    }
    // Rows with an unlisted operator name are skipped silently above; the fixed count makes the
    // test fail if reference rows go missing or are renamed.
    EXPECT_EQ(checked, 69);
}

namespace {

// Reduces the comparison of one value column to its largest deviation, so a bad table gives one
// failure and not one per element. The direct matrix must number its terms as the state file of
// f^N does.
void expectTableEquals(int N, const rme::Configuration& cfg, const std::string& file, int values, int col,
                       const DMatrix& direct, const std::string& what) {
    const auto t = readTerms(N);
    const DMatrix m = readTable(N, file, t, values, col);
    double worst = 0.0;
    for (long i = 1; i <= m.rows(); ++i)
        for (long j = 1; j <= m.cols(); ++j) {
            // A direct value of 5e-10 is compared as 0. The replacement shifts an element by less
            // than 1e-9, a tenth of the tolerance below, so it cannot hide a real mismatch.
            const double d = std::fabs(direct(i, j)) < 1e-9 ? 0.0 : direct(i, j);   // the tables drop |v| < 1e-9
            worst = std::max(worst, std::fabs(m(i, j) - d));
        }
    EXPECT_LT(worst, 1e-8) << what << " f" << N;
    (void)cfg;
}

}  // namespace

TEST(MagneticTables, RecursionEqualsDirectTwoElectronOperatorsInF3AndF12) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    // The index into low is the electron count, so low[2] is f^2 and its conjugate has 14 - 2 = 12
    // electrons. The phases fixed in lowShells matter here, since the signs of off-diagonal
    // elements are compared too.
    auto low = lowShells(3);
    const rme::Configuration& f3 = low[3];
    const rme::Configuration f12 = rme::conjugateConfiguration(low[2]);
    for (const rme::Configuration* cfg : {&f3, &f12}) {
        // For i = 1 this checks m2 of both files in column 1 and p4 in column 3 + 1 = 4: the P
        // ranks start at 2, the others at 0.
        for (int i = 0; i < 3; ++i) {
            expectTableEquals(cfg->N, *cfg, "mess.val", 3, i, rme::directTwoBody(*cfg, 2, 2, rme::spinSpinParts(2 * i)),
                              "ss m" + std::to_string(2 * i));
            expectTableEquals(cfg->N, *cfg, "mesooci.val", 6, i,
                              rme::directTwoBody(*cfg, 1, 1, rme::spinOtherOrbitParts(2 * i)), "soo m" + std::to_string(2 * i));
            expectTableEquals(cfg->N, *cfg, "mesooci.val", 6, 3 + i,
                              rme::directTwoBody(*cfg, 1, 1, rme::correlatedSpinOrbitParts(2 * i + 2)),
                              "p" + std::to_string(2 * i + 2));
        }
    }
}

TEST(MagneticTables, F12SpinOtherOrbitDiffersFromF2) {
    if (!folderReady()) GTEST_SKIP() << "RME folder not generated";
    // The f^2 terms serve for both tables, as the f^12 file lists the same terms in the same
    // order.
    const auto t = readTerms(2);
    double d = 0.0;
    for (int col = 0; col < 6; ++col) {
        const DMatrix a = readTable(2, "mesooci.val", t, 6, col), b = readTable(12, "mesooci.val", t, 6, col);
        // Magnitudes are compared, so 0.5 against -0.5 counts as no difference; a table that only
        // changed signs under conjugation would fail the check below.
        for (long i = 1; i <= a.rows(); ++i)
            for (long j = 1; j <= a.cols(); ++j) d = std::max(d, std::fabs(std::fabs(a(i, j)) - std::fabs(b(i, j))));
    }
    EXPECT_GT(d, 1e-3);
}
