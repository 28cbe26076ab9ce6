// The two-body magnetic builders carried upwards from f2 seeds made of the generator's mk and pk
// tables, then converted back: the chain must give the generator's f^N tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <tuple>

#include "rmecommands/scratch.h"
#include "rmetools/tools/rmebuilders.h"
#include "rmetools/tools/rmeconverters.h"
#include "rmetools/tools/rmetoolio.h"
#include "states/calcrun.h"
#include "calc/fshell_reference.h"
#include "calc/realcf_fixture.h"
#include "states/states_shared.h"

using namespace rmescratch;

namespace {

// Solves a x = y (n x n, partial pivoting).
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> y) {
    // Gauss-Jordan elimination: each column is cleared above and below its pivot, so no back
    // substitution follows. Both arguments are copies, which lets a caller use one matrix for many
    // right sides. The matrix must be square and nonsingular, as a zero pivot would divide by
    // zero.
    const std::size_t n = y.size();
    for (std::size_t c = 0; c < n; ++c) {
        // Takes the row with the largest entry in column c, from the diagonal down; the rows above
        // are already used as pivots.
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[p][c])) p = r;
        std::swap(a[c], a[p]);
        std::swap(y[c], y[p]);
        for (std::size_t r = 0; r < n; ++r) {
            if (r == c) continue;
            // The factor is kept in f because the loop below overwrites a[r][c] at its first step.
            // Starting at k = c is enough, since the pivot row holds zeros to the left of it.
            const double f = a[r][c] / a[c][c];
            for (std::size_t k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            y[r] -= f * y[c];
        }
    }
    // Only the diagonal is left by now, so each unknown is its right side over its pivot.
    for (std::size_t c = 0; c < n; ++c) y[c] /= a[c][c];
    return y;
}

// One record in the form the table readers take: two term numbers, then the values, ended by CR
// LF. Seventeen significant digits bring a double back unchanged, so the text adds no rounding
// error to the chain.
std::string line(long i, long j, const std::vector<double>& v) {
    char b[64];
    std::string s = std::to_string(i) + " " + std::to_string(j);
    for (double x : v) {
        std::snprintf(b, sizeof b, " %.17g", x);
        s += b;
    }
    return s + "\r\n";
}

// Fixture of the chain tests. The seed methods write f2 tables of z operators into the scratch
// folder, and the builders go up from there one electron at a time; what they produce is compared
// with the untouched generator tables reached through dir.orig.
class MagneticChain : public ::testing::Test {
protected:
    CalcRun crun;
    void SetUp() override {
        if (!rmetest::folderReady()) GTEST_SKIP() << "generated folder missing";
    }
    ScratchFolder dir;
    platform::ScopedScriptedPrompts prompts;
    ScopedMemoryLogBook log;

    // Spin-spin seed: z1 = 3/4 m0, z2 and z3 from m2 and m4, z4 = 0, z0 = m0.
    void seedSpinSpin() {
        std::string text = "seed\r\n";
        for (const auto& [k, m] : readRecords(dir.orig("f2mess.val"), 3)) {
            // Fixed by m0 alone: with m0 = 4, z1 is 3. Its share in m2 and m4 is then known and is
            // subtracted before the other two are solved.
            const double z1 = 0.75 * m[0];
            const double c2 = rmetools::zissToMk(1, 1), c4 = rmetools::zissToMk(1, 2);
            // Two equations for z2 and z3: the first row belongs to m2 and the second to m4, with
            // what z1 contributes moved to the right side.
            const auto z = solve({{rmetools::zissToMk(2, 1), rmetools::zissToMk(3, 1)}, {rmetools::zissToMk(2, 2), rmetools::zissToMk(3, 2)}},
                                 {m[1] - c2 * z1, m[2] - c4 * z1});
            // The order of the columns is z0, z1, z2, z3, z4, the same order that the conversion
            // back reads.
            text += line(k.first, k.second, {m[0], z1, z[0], z[1], 0.0});
        }
        dir.write("f2rmziss.val", text);
    }
    // zi and zc seed: z5 = z7 = 0, the six others solved from m0 m2 m4 p2 p4 p6.
    void seedZic() {
        // Column numbers counted from 1. Columns 1 and 3 are missing because they are z5 and z7,
        // which the seed sets to zero; six unknowns then match the six equations.
        const int unknown[6] = {2, 4, 5, 6, 7, 8};
        std::vector<std::vector<double>> a(6, std::vector<double>(6));
        for (int u = 0; u < 6; ++u) {
            // Column u: the six values of a unit operator (without the 1e-9 cut of the helper).
            for (int k = 0; k < 3; ++k) a[static_cast<std::size_t>(k)][static_cast<std::size_t>(u)] = rmetools::zicToMk(unknown[u], k);
            // The three pk rows are scaled by 1/225, 1/1089 and 25/184041 = 1/7361.64, so that the
            // rows agree with the p2, p4 and p6 columns of the table used as right side.
            a[3][static_cast<std::size_t>(u)] = rmetools::zicToPk(unknown[u], 0) / 225.0;
            a[4][static_cast<std::size_t>(u)] = rmetools::zicToPk(unknown[u], 1) / 1089.0;
            a[5][static_cast<std::size_t>(u)] = rmetools::zicToPk(unknown[u], 2) * 25.0 / 184041.0;
        }
        std::string text = "seed\r\n";
        for (const auto& [k, m] : readRecords(dir.orig("f2mesooci.val"), 6)) {
            const auto x = solve(a, m);
            std::vector<double> z(8, 0.0);
            // Puts each solution back in its column of eight; the minus one turns the column
            // number into an index, so unknown 2 goes to z[1].
            for (int u = 0; u < 6; ++u) z[static_cast<std::size_t>(unknown[u] - 1)] = x[static_cast<std::size_t>(u)];
            text += line(k.first, k.second, z);
        }
        dir.write("f2rmzic.val", text);
    }
};

TEST_F(MagneticChain, SpinSpinChainGivesTheGeneratorsMkTables) {
    seedSpinSpin();
    // Converting the seed straight back must give the f2 table again. This shows the seed to be
    // right before any builder is involved.
    ASSERT_TRUE(rmetools::convertZissToMk(2)) << log.book.text();
    EXPECT_EQ(compareRecords(readRecords(dir.rme("f2mess.val"), 3), readRecords(dir.orig("f2mess.val"), 3), 3, 1e-11, "f2mess"), 0);
    // The order matters: each step builds on the table of N - 1 electrons left in the scratch
    // folder by the step before, so an error at one N would carry on to the higher ones.
    for (int N = 3; N <= 12; ++N) {
        ASSERT_TRUE(rmetools::buildZissRME(static_cast<Int16>(N))) << log.book.text();
        ASSERT_TRUE(rmetools::convertZissToMk(static_cast<Int16>(N))) << log.book.text();
        const std::string name = fN(N, "mess.val");
        EXPECT_EQ(compareRecords(readRecords(dir.rme(name), 3), readRecords(dir.orig(name), 3), 3, 1.1e-11, name), 0);
    }
    // The builder's listing carries the same mk values, the terms named by their labels.
    std::map<std::string, long> index;
    long n = 0;
    // Numbers the terms from 1 in the order of the term list, the numbering used by the keys of
    // the val records.
    for (const auto& t : rmetest::readTerms(5)) index[t.label] = ++n;
    const auto mess = readRecords(dir.rme("f5mess.val"), 3);
    std::ifstream f(dir.rme("f5mess.txt"));
    std::string l;
    std::getline(f, l);
    // The carriage return stays in the string because getline removes only the line feed.
    EXPECT_EQ(l, "Reduced matrix elements of mk (Hss) for f5 shell\r");
    int lines = 0;
    while (std::getline(f, l)) {
        std::istringstream in(l);
        std::string a, b;
        double m[3];
        ASSERT_TRUE(in >> a >> b >> m[0] >> m[1] >> m[2]) << l;
        // An unknown label makes at() throw and so fails the test instead of passing unseen.
        const auto it = mess.find({index.at(a), index.at(b)});
        ASSERT_NE(it, mess.end()) << l;
        // The tolerance is absolute up to size 1 and relative above it, so large elements are not
        // judged by their last digits.
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m[k], it->second[static_cast<std::size_t>(k)], 1e-11 * std::max(1.0, std::fabs(m[k])));
        ++lines;
    }
    // Without this, a listing of only the heading would pass, as the loop would check nothing.
    EXPECT_GT(lines, 100);
}

TEST_F(MagneticChain, ZiAndZcChainGivesTheGeneratorsMkPkTables) {
    seedZic();
    for (int N = 3; N <= 12; ++N) {
        ASSERT_TRUE(rmetools::buildZicRME(static_cast<Int16>(N))) << log.book.text();
        ASSERT_TRUE(rmetools::convertZicToMkPk(static_cast<Int16>(N))) << log.book.text();
        const std::string name = fN(N, "mesooci.val");
        EXPECT_EQ(compareRecords(readRecords(dir.rme(name), 6), readRecords(dir.orig(name), 6), 6, 1.1e-11, name), 0);
    }
    // The z listing: labels at columns 1 and 15, the first value at column 43.
    std::ifstream z(dir.rme("f5rmz5-11c.txt"));
    std::string zl;
    std::getline(z, zl);
    // The second read replaces the heading by the first record, whose columns are checked below.
    std::getline(z, zl);
    // Guards the substr calls: characters 43 to 51, counted from 0, must exist. Index 42 is thus
    // column 43.
    ASSERT_GT(zl.size(), 52u);
    EXPECT_EQ(zl.substr(28, 14), std::string(14, ' '));
    EXPECT_EQ(zl[42], ' ');   // the picture's leading blank (or the minus sign after it)
    EXPECT_NE(zl.substr(43, 9).find('.'), std::string::npos) << zl;
    // The report holds 36 z lines and 6 mk lines.
    std::ifstream f(dir.rme("checkorthz5-zc-f5.txt"));
    std::string l;
    int traces = 0;
    while (std::getline(f, l))
        if (l.find("  = ") != std::string::npos) ++traces;
    // Eight z operators give 8 * 9 / 2 = 36 pairs, each with itself included; with the six mk
    // lines that makes 42.
    EXPECT_EQ(traces, 42);
}

TEST_F(MagneticChain, ZiChainCarriesTenColumns) {
    // Seed: the six mk/pk columns of f2 and four repeats.
    std::string text = "seed\r\n";
    // Columns 7 to 10 repeat columns 1 to 4, so the builder has to treat equal input alike
    // wherever it stands among the ten.
    for (const auto& [k, m] : readRecords(dir.orig("f2mesooci.val"), 6))
        text += line(k.first, k.second, {m[0], m[1], m[2], m[3], m[4], m[5], m[0], m[1], m[2], m[3]});
    dir.write("f2rmzi.val", text);
    for (int N = 3; N <= 6; ++N) ASSERT_TRUE(rmetools::buildZiRME(static_cast<Int16>(N))) << log.book.text();
    const auto mine = readRecords(dir.rme("f6rmzi.val"), 10);
    const auto ref = readRecords(dir.orig("f6mesooci.val"), 6);
    Records cols6, repeat;
    for (const auto& [k, v] : mine) {
        cols6[k] = std::vector<double>(v.begin(), v.begin() + 6);
        // The four repeats stand in for columns 1 to 4. Columns 5 and 6 have no repeat and are
        // taken from the first set, only to fill the six columns the reference has.
        repeat[k] = {v[6], v[7], v[8], v[9], v[4], v[5]};
    }
    // The mk/pk table drops values below 1e-9; compare with that tolerance on such entries.
    EXPECT_EQ(compareRecords(cols6, ref, 6, 1e-9, "f6rmzi"), 0);
    EXPECT_EQ(compareRecords(repeat, ref, 6, 1e-9, "f6rmzi repeats"), 0);
}

TEST_F(MagneticChain, JointCheckReportsTracesAndCorrelations) {
    // Both seeds are needed, as the joint check reads the spin-spin table and the zi and zc table
    // together.
    seedSpinSpin();
    seedZic();
    ASSERT_TRUE(rmetools::checkOrthoZiMkPk(2)) << log.book.text();
    std::ifstream f(dir.rme("f2rmzic-orthcheck.txt"));
    int z = 0, traces = 0, corr = 0, ones = 0;
    // These flags follow the section headings of the report. Lines before the first heading count
    // as z lines, those after it as traces and those after the second as correlations.
    bool inCorr = false, inTraces = false;
    for (std::string l; std::getline(f, l);) {
        if (l.rfind("Check orthogonality between", 0) == 0) { inTraces = true; continue; }
        if (l.rfind("Correlation coeffs.", 0) == 0) { inCorr = true; inTraces = false; continue; }
        // Headings and blank lines lack the equals sign with its blanks and are not counted.
        if (l.find("  = ") == std::string::npos) continue;
        if (inCorr) {
            ++corr;
            std::istringstream in(l);
            std::string a, b, eq;
            double v;
            in >> a >> b >> eq >> v;
            // An operator correlated with itself must give 1, whatever its size, because the trace
            // is divided by its own norm.
            if (a == b) {
                EXPECT_NEAR(v, 1.0, 1e-12) << l;
                ++ones;
            }
        } else if (inTraces) {
            ++traces;
        } else {
            ++z;
        }
    }
    // Five spin-spin operators and eight of the zi and zc table make 13, so 13 * 14 / 2 = 91
    // pairs; the nine mk and pk operators make 9 * 10 / 2 = 45, nine of them with themselves.
    EXPECT_EQ(z, 91);
    EXPECT_EQ(traces, 45);
    EXPECT_EQ(corr, 45);
    EXPECT_EQ(ones, 9);
    // memkpk.val: multiplet records of the 13 multiplets of f2 with themselves first.
    std::ifstream m(dir.rme("f2memkpk.val"));
    std::string head;
    std::getline(m, head);
    EXPECT_EQ(head.rfind("State labels, J and  matrix elements of mssk (k=0,2,4),  msook (k=0,2,4) and pk (k=2,4,6) for f2 shell", 0), 0u);
    std::string first;
    std::getline(m, first);
    std::istringstream in(first);
    double ta, tb, J;
    ASSERT_TRUE(in >> ta >> tb >> J) << first;
    EXPECT_EQ(ta, 1);   // 3P0 with itself
    EXPECT_EQ(tb, 1);
    EXPECT_EQ(J, 0);
}

TEST_F(MagneticChain, AnOperatorWithoutElementsGetsZeroNorm) {
    // A heading with no records is a valid table whose operators are all zero.
    dir.write("f2rmziss.val", "empty\r\n");
    seedZic();
    ASSERT_TRUE(rmetools::checkOrthoZiMkPk(2)) << log.book.text();
    std::ifstream f(dir.rme("f2rmzic-orthcheck.txt"));
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    // A correlation would divide by a norm of zero here, so the report must say so in words. The
    // operators from the other table keep their normal values.
    EXPECT_NE(all.find("mss0  mss0  = zero norm"), std::string::npos);
    EXPECT_NE(all.find("msoo0  msoo0  = 1"), std::string::npos);
    EXPECT_NE(log.book.text().find("and check orthogonality for f2"), std::string::npos);
}

}  // namespace

// ---------------------------------------------------------------- the joint check against two other roads
namespace {

// memkpk.val: (term a, term b, J) -> the nine multiplet elements mss0 mss2 mss4 msoo0 msoo2 msoo4 p2 p4 p6.
std::map<std::tuple<long, long, long>, std::array<double, 9>> readMemkpk(const std::string& path) {
    std::map<std::tuple<long, long, long>, std::array<double, 9>> r;
    const auto v = rmetest::readNumbers(path);
    // A record is twelve numbers, three for the key and nine elements. The bound drops an
    // incomplete record at the end instead of reading past it.
    for (std::size_t k = 0; k + 11 < v.size(); k += 12) {
        std::array<double, 9> w{};
        for (int c = 0; c < 9; ++c) w[static_cast<std::size_t>(c)] = v[k + 3 + static_cast<std::size_t>(c)];
        // J is kept as 2J, so half-integer values become exact integer keys: J = 3/2 is stored as
        // 3.
        r[{std::lround(v[k]), std::lround(v[k + 1]), std::lround(2 * v[k + 2])}] = w;
    }
    return r;
}

// The traces of the report section that follows `head`, by label pair.
std::map<std::pair<std::string, std::string>, double> readTraces(const std::string& path, const std::string& head) {
    std::map<std::pair<std::string, std::string>, double> r;
    std::ifstream f(path);
    bool in = false;
    for (std::string l; std::getline(f, l);) {
        if (l.rfind(head, 0) == 0) { in = true; continue; }
        if (!in) continue;
        // The section ends at the first line that is no trace, so the traces must follow the
        // heading directly. This keeps the correlations, which use the same labels, from
        // overwriting them.
        if (l.find("  = ") == std::string::npos) break;
        std::istringstream s(l);
        std::string a, b, eq;
        double v = 0;
        s >> a >> b >> eq >> v;
        r[{a, b}] = v;
    }
    return r;
}

// Carries the zi chains from the f2 seeds up to f^N and runs the joint check there.
void buildAndCheck(int N) {
    // For N = 2 the loop does nothing and the check works on the seeds themselves. Returns void
    // because the ASSERT macros need it; they leave only this function, so a caller must test
    // HasFatalFailure.
    for (int n = 3; n <= N; ++n) {
        ASSERT_TRUE(rmetools::buildZissRME(static_cast<Int16>(n)));
        ASSERT_TRUE(rmetools::buildZicRME(static_cast<Int16>(n)));
    }
    ASSERT_TRUE(rmetools::checkOrthoZiMkPk(static_cast<Int16>(N)));
}

}  // namespace

// The multiplet elements of memkpk.val, made from the zi chains, equal those the free-ion
// calculation couples from the generator's mk and pk term tables (slots 15..23).
TEST_F(MagneticChain, JointCheckElementsEqualTheFreeIonCalculations) {
    seedSpinSpin();
    seedZic();
    for (int N : {2, 3}) {
        SCOPED_TRACE("f" + std::to_string(N));
        buildAndCheck(N);
        if (HasFatalFailure()) return;
        const auto mine = readMemkpk(dir.rme(fN(N, "memkpk.val")));
        ASSERT_FALSE(mine.empty());

        realcftest::ParFile p;
        p.N = N;
        p.major[1] = 71000; p.major[2] = 51000; p.major[3] = 34000; p.major[4] = 800;
        p.others = {{"M0", "2.1"}, {"M2", "1.18"}, {"M4", "0.8"}, {"P2", "300"}, {"P4", "150"}, {"P6", "30"}};
        const fs::path old = fs::current_path();
        // The run takes place in the scratch folder. The old folder is set again before the result
        // is asserted, so a failed run cannot leave later tests in the wrong place.
        fs::current_path(dir.root());
        const bool ran = realcftest::runReal(crun, realcftest::writePar(dir.root() + "/memkpk.par", p));
        fs::current_path(old);
        ASSERT_TRUE(ran) << log.book.text();

        int compared = 0, bad = 0;
        for (int a = 1; a <= crun.nJmultiplets; ++a)
            for (int b = 1; b <= crun.nJmultiplets; ++b) {
                const multipletRecord& A = crun.Jmultiplets(a);
                const multipletRecord& B = crun.Jmultiplets(b);
                // The operators are scalars in J, so only multiplets of equal J can have elements
                // between them.
                if (A.J != B.J) continue;
                std::array<double, 9> want{};
                double size = 0;
                // Fills the nine expected values from slots 15 to 23 and sums their sizes in the
                // same step; the sum tells below whether a missing record matters.
                for (int s = 0; s < 9; ++s) size += std::fabs(want[static_cast<std::size_t>(s)] = crun.fiOpJ(15 + s, a, b));
                const auto it = mine.find({A.iterm, B.iterm, std::lround(2 * A.J)});
                // The file holds each multiplet with itself and the pairs of ascending terms.
                if (it == mine.end()) {
                    // A missing record is an error only for ascending terms with a real element.
                    // Descending pairs are not in the file, and pairs whose elements are all near
                    // zero may be left out.
                    if (A.iterm <= B.iterm && size > 1e-9) {
                        ADD_FAILURE() << "no record for " << A.label << " " << B.label;
                        ++bad;
                    }
                    continue;
                }
                for (int s = 0; s < 9; ++s) {
                    const double x = it->second[static_cast<std::size_t>(s)], y = want[static_cast<std::size_t>(s)];
                    if (std::fabs(x - y) > 1e-8 * std::max(1.0, std::fabs(y))) {
                        // Prints only the first few differences but counts all of them, so the
                        // check after the loops still fails on the full number.
                        if (++bad < 5) ADD_FAILURE() << A.label << " " << B.label << " slot " << 15 + s << ": " << x << " vs " << y;
                    }
                }
                ++compared;
            }
        EXPECT_EQ(bad, 0);
        // Equality here means that each record of the file was matched by a pair of multiplets; a
        // record with a wrong key would leave the count short.
        EXPECT_EQ(compared, static_cast<int>(mine.size()));
    }
}

// The report's traces Tr(PQ) over all |SLJM> states equal the traces over the determinants of
// the same operators built from the published f2 reduced elements (second quantisation).
TEST_F(MagneticChain, JointCheckTracesEqualDeterminantalTraces) {
    const std::string table = std::string(TESSALIN_SHARED_DIR) + "/physics/validation/f2-magnetic-sl.tsv";
    if (!fs::exists(table)) GTEST_SKIP() << "validation table missing: " << table;
    seedSpinSpin();
    seedZic();
    const auto phaseRows = fref::readSLTable(table, "p0");
    for (int N : {2, 3}) {
        SCOPED_TRACE("f" + std::to_string(N));
        buildAndCheck(N);
        if (HasFatalFailure()) return;
        // The labels printed in the report are the keys, so the operators below must be named in
        // exactly the same way.
        const auto traces = readTraces(dir.rme(fN(N, "rmzic-orthcheck.txt")),
                                       "Check orthogonality between mssk (k=0,2,4), msook (k=0,2,4) and k (k=2,4,6)");
        ASSERT_EQ(traces.size(), 45u);
        const fref::Basis basis(N);
        std::vector<std::pair<std::string, fref::Mat>> ops;
        // The order mss, msoo, p is that of the report, so a pair with a not after b has the key
        // the report uses. The number before the last argument is 2 for spin-spin and 1 for the
        // others, the tensor ranks of these interactions.
        for (int k : {0, 2, 4})
            ops.push_back({"mss" + std::to_string(k),
                           fref::twoBodyScalarFromF2(basis, fref::readSLTable(table, "ss M" + std::to_string(k)), 2, phaseRows)});
        for (int k : {0, 2, 4})
            ops.push_back({"msoo" + std::to_string(k),
                           fref::twoBodyScalarFromF2(basis, fref::readSLTable(table, "soo M" + std::to_string(k)), 1, phaseRows)});
        for (int k : {2, 4, 6})
            ops.push_back({"p" + std::to_string(k),
                           fref::twoBodyScalarFromF2(basis, fref::readSLTable(table, "P" + std::to_string(k)), 1, phaseRows)});
        for (std::size_t a = 0; a < ops.size(); ++a)
            for (std::size_t b = a; b < ops.size(); ++b) {
                const fref::Mat& X = ops[a].second;
                const fref::Mat& Y = ops[b].second;
                // Tr(XY) is the sum of X(i, j) * Y(j, i), which needs no product matrix. A trace
                // does not depend on the basis, so determinants and coupled states must agree
                // although their matrices differ.
                double t = 0;
                for (int i = 0; i < X.n; ++i)
                    for (int j = 0; j < X.n; ++j) t += X(i, j) * Y(j, i);
                const auto it = traces.find({ops[a].first, ops[b].first});
                ASSERT_NE(it, traces.end()) << ops[a].first << " " << ops[b].first;
                EXPECT_NEAR(it->second, t, 1e-6 * std::max(1.0, std::fabs(t))) << ops[a].first << " " << ops[b].first;
            }
    }
}
