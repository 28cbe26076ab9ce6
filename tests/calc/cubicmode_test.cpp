// Cubic mode ("/cubiccf"): the real and the complex programs give the same spectrum for the
// five cubic groups (Lea, Leask & Wolf 1962 relations on the q = 0 rows, and for T and Th the
// B62/B66 pair), and the levels have the degeneracies of the cubic group.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>

#include "states/calcrun.h"
#include "calc/complexcf.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fshell_reference.h"
#include "platform/prompt.h"
#include "realcf_fixture.h"
#include "states/states_shared.h"
#include "support/scratchdir.h"

using namespace realcftest;
namespace fs = std::filesystem;

namespace {

std::vector<double> storedLevels(CalcRun& crun) {
    std::vector<double> e;
    for (int i = 1; i <= crun.nstatesused; ++i) e.push_back(crun.levelrecords(i).energy);
    std::sort(e.begin(), e.end());
    return e;
}

double worstDifference(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return 1e300;
    double w = 0;
    for (std::size_t i = 0; i < a.size(); ++i) w = std::max(w, std::fabs(a[i] - b[i]));
    return w;
}

// Sizes of the clusters of a sorted spectrum (gaps below tol join); the smallest gap between
// clusters comes back in `separation`.
std::vector<int> clusterSizes(const std::vector<double>& e, double tol, double& separation) {
    std::vector<int> sizes;
    separation = 1e300;
    int c = 1;
    for (std::size_t i = 1; i <= e.size(); ++i) {
        if (i < e.size() && e[i] - e[i - 1] < tol) {
            ++c;
            continue;
        }
        if (i < e.size()) separation = std::min(separation, e[i] - e[i - 1]);
        sizes.push_back(c);
        c = 1;
    }
    return sizes;
}

std::map<int, int> histogram(const std::vector<int>& sizes) {
    std::map<int, int> h;
    for (int s : sizes) ++h[s];
    return h;
}

std::string num(double v) {
    std::ostringstream s;
    s.precision(12);
    s << v;
    return s.str();
}

struct CubicCase {
    int group, fold;
    double b40, b60, b62;  // b62 only for T and Th (groups 3 and 5, fold 2)
};

// The cubic groups with the quantisation axis along a fourfold axis (fold 4) or a threefold
// axis (fold 3); T and Th along a twofold cube axis (fold 2) with B62.
const std::vector<CubicCase> kCases = {
    {1, 4, 1800, -650, 0}, {2, 4, -1500, 700, 0}, {2, 3, -1500, 700, 0}, {4, 4, 1300, 520, 0},
    {4, 3, 1300, 520, 0},  {3, 2, 1600, -480, 310}, {5, 2, -1400, 560, -420},
};

std::vector<std::string> cubicLines(const CubicCase& c) {
    std::vector<std::string> l = {"4  0  " + num(c.b40), "6  0  " + num(c.b60)};
    if (c.b62 != 0) l.push_back("6  2  " + num(c.b62));
    return l;
}

std::string optionLineOf(const CubicCase& c) { return "/cubiccf /ptgp= " + std::to_string(c.group); }

bool runComplex(CalcRun& crun, const std::string& par) {
    std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "";
    double shift = 0;
    crun.fitStep = 0;
    crun.icalctype = 1;
    return complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
}

ParFile cubicFile(int N, const CubicCase& c) {
    ParFile p;
    p.N = N;
    p.fold = c.fold;
    if (N == 1) {
        p.major[4] = 640;
    } else {
        p.major[1] = 71000; p.major[2] = 51000; p.major[3] = 34000; p.major[4] = N == 2 ? 750 : 880;
        p.others = {{"Alpha", "22"}, {"Beta", "-650"}, {"Gamma", "1500"}};
        if (N == 3) p.others.insert(p.others.end(), {{"T2", "300"}, {"T3", "40"}, {"T4", "50"}, {"T6", "-300"}});
    }
    p.cfLines = cubicLines(c);
    p.optionLine = optionLineOf(c);
    return p;
}

class CubicMode : public ::testing::Test {
protected:
    CalcRun crun;
    // Real and complex runs of one file: the same levels; returns the real ones. With
    // `labels`, no level may be left without a representation ("XX": a size the group has not).
    std::vector<double> bothPrograms(const std::string& par, bool labels = false) {
        EXPECT_TRUE(runReal(crun, par)) << book.book.text();
        EXPECT_EQ(crun.icubiccf, -1);
        const std::vector<double> real = storedLevels(crun);
        if (labels) {
            for (int i = 1; i <= crun.nstatesused; ++i)
                EXPECT_NE(crun.levelrecords(i).irrep.substr(0, 2), "XX") << "state " << i << " ndeg " << crun.levelrecords(i).ndeg;
        }
        EXPECT_TRUE(runComplex(crun, par)) << book.book.text();
        const std::vector<double> cplx = storedLevels(crun);
        EXPECT_LT(worstDifference(real, cplx), 1e-6);
        return real;
    }
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
};

}  // namespace

// f^1 in a cubic field: J = 5/2 gives Gamma7 + Gamma8, J = 7/2 Gamma6 + Gamma7 + Gamma8 in O
// (in T: Gamma5 + Gamma67, 2 Gamma5 + Gamma67): three Kramers doublets and two quartets.
// f^2: the single-valued irreps of O and T have 1, 2 or 3 partners, never more.
TEST_F(CubicMode, FixtureTablesF1F2SameSpectrumAndCubicDegeneracies) {
    ScratchFolder dir;
    // The point-group table beside the program (the representation labels of the groups).
    fs::copy_file(generatedRME() / "crystalgroups.txt", dir.rme() / "crystalgroups.txt");
    for (int N : {1, 2}) {
        fref::writeFixtureTables(N, dir.rme().string());
        for (const CubicCase& c : kCases) {
            SCOPED_TRACE("f" + std::to_string(N) + " group " + std::to_string(c.group) + " fold " +
                         std::to_string(c.fold));
            const std::vector<double> e = bothPrograms(writePar(dir.file("cubic.par"), cubicFile(N, c)), true);
            double sep = 0;
            const auto h = histogram(clusterSizes(e, 1e-5, sep));
            EXPECT_GT(sep, 1e-2) << "levels not separated";
            if (N == 1) {
                EXPECT_EQ(h, (std::map<int, int>{{2, 3}, {4, 2}}));
            } else {
                int states = 0;
                for (auto [size, count] : h) {
                    EXPECT_TRUE(size == 1 || size == 2 || size == 3) << "a level of " << size;
                    states += size * count;
                }
                EXPECT_EQ(states, 91);
                // 3P, 3F, 3H, 1S, 1D, 1G, 1I in O: A1 7, A2 3, E 9, T1 9, T2 12.
                EXPECT_EQ(h.count(1) ? h.at(1) : 0, 10);
                EXPECT_EQ(h.count(2) ? h.at(2) : 0, 9);
                EXPECT_EQ(h.count(3) ? h.at(3) : 0, 21);
            }
        }
    }
}

// The cubic relations against the explicit partner rows in a fold-1 basis (no cubic switch):
// the T/Th field B40, B44 = sqrt(5/14) B40, B60, B64 = -sqrt(7/2) B60, B62, B66 = -sqrt(5/11) B62.
TEST_F(CubicMode, ThFieldEqualsItsExplicitPartnerRows) {
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    const CubicCase c = kCases.back();
    ParFile p = cubicFile(2, c);
    const std::vector<double> cubic = bothPrograms(writePar(dir.file("cubic.par"), p));
    p.fold = 1;
    p.optionLine = "/ptgp= 31";
    p.cfLines = {"4  0  " + num(c.b40), "4  4  " + num(std::sqrt(5.0 / 14) * c.b40), "6  0  " + num(c.b60),
                 "6  4  " + num(-std::sqrt(7.0 / 2) * c.b60), "6  2  " + num(c.b62),
                 "6  6  " + num(-std::sqrt(5.0 / 11) * c.b62)};
    ASSERT_TRUE(runReal(crun, writePar(dir.file("explicit.par"), p)));
    EXPECT_LT(worstDifference(storedLevels(crun), cubic), 1e-6);
}

// f^3 with the generated tables (364 states): both programs agree in every cubic group, and
// every level is a Kramers doublet or a quartet.
TEST_F(CubicMode, GeneratedTablesF3SameSpectrumAndCubicDegeneracies) {
    if (!generatedTablesFor(3)) GTEST_SKIP() << "generated RME tables of f3 are missing";
    const fs::path old = fs::current_path();
    fs::current_path(generatedRME().parent_path());
    const testsupport::ScratchDir tmpScratch("cubic");
    const fs::path tmp = tmpScratch.path();
    fs::create_directories(tmp);
    for (const CubicCase& c : kCases) {
        SCOPED_TRACE("f3 group " + std::to_string(c.group) + " fold " + std::to_string(c.fold));
        const std::vector<double> e = bothPrograms(writePar((tmp / "cubic.par").string(), cubicFile(3, c)));
        ASSERT_EQ(e.size(), 364u);
        double sep = 0;
        const auto h = histogram(clusterSizes(e, 1e-5, sep));
        EXPECT_GT(sep, 1e-3);
        int states = 0;
        for (auto [size, count] : h) {
            EXPECT_TRUE(size == 2 || size == 4) << "a level of " << size;
            states += size * count;
        }
        EXPECT_EQ(states, 364);
    }
    std::error_code ec;
    fs::current_path(old, ec);
    fs::remove_all(tmp, ec);
}

// Fit steps in cubic mode: the components of fit step 1 carry the same relations (B62 with
// its B66 partner for Th), so the component update of both programs rebuilds the plain run.
TEST_F(CubicMode, FitComponentsCarryTheThRelations) {
    ScratchFolder dir;
    fref::writeFixtureTables(2, dir.rme().string());
    const CubicCase c = kCases[5];  // Th, fold 2, B62
    ASSERT_EQ(c.group, 3);
    const std::string par = writePar(dir.file("cubic.par"), cubicFile(2, c));
    auto call = [&](bool complex, Int16 type, Int16 step) {
        std::string p = par, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0";
        std::string opt = complex ? "" : "/cf";
        double shift = 0;
        crun.fitStep = step;
        crun.icalctype = type;
        return complex ? complexCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun)
                       : realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
    };
    for (bool complex : {false, true}) {
        SCOPED_TRACE(complex ? "complex program" : "real program");
        const Int16 type = complex ? 11 : 10;
        ASSERT_TRUE(call(complex, type, 0)) << book.book.text();
        const std::vector<double> full = storedLevels(crun);
        if (complex) {
            ASSERT_TRUE(call(complex, 1, 1));  // parameter rows from the full calculation
        }
        ASSERT_TRUE(call(complex, type, 1)) << book.book.text();
        ASSERT_TRUE(call(complex, type, 2)) << book.book.text();
        // Single-precision components.
        EXPECT_LT(worstDifference(storedLevels(crun), full), 0.02);
    }
}
