// AutoMatch on the road of a fit, on a set that behaves like published data: the lowest 100
// doublets of default.par (Nd3+:LaF3) with Gaussian noise, labelled with their term and J
// only (no representation), in energy order or shuffled. From a start 20 % off, the ultimate
// fit with AutoMatch ticked reaches the least-squares minimum of the right assignment (found
// independently by the same fit with that assignment given and AutoMatch off), and AutoMatch
// at the minimum keeps the assignment, also with Eav moved by +-20 cm-1. AutoMatch matches a
// shuffled table as the sorted one, the broken-sequence option does no worse on data with
// gaps, an assignment found is kept when the matching's is worse, and a fit that ends without
// success leaves its best pass in the table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>

#include "states/calcrun.h"
#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/automatchdriver.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/fittableview.h"
#include "fitting/fitwindow.h"
#include "fitting/levelmatch.h"
#include "platform/prompt.h"
#include "platform/yieldguard.h"
#include "session/rungate.h"
#include "platform/vbtext.h"
#include "states/states_shared.h"
#include "fitrun_fixture.h"
#include "support/scratchdir.h"

using namespace fitting;
namespace fs = std::filesystem;

namespace {

using fitruntest::calcDefault;

// Gaussian numbers of a fixed sequence (Box-Muller on the standard 32-bit Mersenne twister, the
// same on every library).
struct Noise {
    std::mt19937 gen;
    explicit Noise(std::uint32_t seed) : gen(seed) {}
    double uniform() { return (static_cast<double>(gen()) + 0.5) / 4294967296.0; }
    double gauss(double sigma) {
        const double u = uniform(), v = uniform();
        return sigma * std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }
};

// The "(2S+1)L_J" label of a calculated state: its term's first two characters and 2J "/2".
std::string termLabel(const CalcRun& crun, int s) {
    const basisRecord& c = crun.levelrecords(s).comps[1];
    std::string t = crun.LSterms(c.iterm).label;
    t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
    return t.substr(0, 2) + std::to_string(static_cast<int>(std::lround(2 * c.J))) + "/2";
}

struct Level {
    double obs;
    std::string label;
    int state;
};

// The noisy synthetic set and the fitting window that fits it, on the fit and the run of a test.
struct NoisyFit {
    FitSet& fset;
    CalcRun& crun;
    CFfitModel w;
    DArray truth;
    std::vector<int> free;
    std::vector<Level> levels;  // in energy order

    testsupport::ScratchDir scratch{"noisyfit"};
    std::string startFile;      // the parameter file of the start values (empty: default.par)
    // The start of the free-ion rows other than Eav, when it is not that of the crystal field.
    std::optional<double> freeIonStart;

    static constexpr int kLevels = 100;

    NoisyFit(FitSet& fset, CalcRun& crun) : fset(fset), crun(crun) {}
    ~NoisyFit() {
        if (!startFile.empty()) fs::remove(startFile);
    }

    bool setUp() {
        if (!fs::exists("ruv/default.par") || !fs::exists("RME")) return false;
        if (!fitruntest::loadDefaultFit(fset, crun, w)) return false;
        w.gridEventsOn = -1;
        w.runCalculation = [this](CalcRun& crun, const FitSet&, const FitCalcRequest& req) {
            std::string p = startFile.empty() ? "ruv/default.par" : startFile, ev = "nul:", eng = "nul:", gen = "nul:",
                        mc = "0.002", nv = "0", opt = req.kind == 5 ? "/fi" : "/cf";
            double shift = 0;
            return runmode::inMode(crun, modeOf(req), [&] { return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun); });
        };
        truth = crun.parvalues;
        free = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) free.push_back(p);
        for (int p = 1; p <= crun.nPar; ++p) {
            const bool f = std::find(free.begin(), free.end(), p) != free.end();
            if (f) w.Grid1.setText(p, pgrid::Opt, "1");
            else if (w.Grid1.leadingNumber(p, pgrid::Opt) >= 0) w.Grid1.setText(p, pgrid::Opt, "0");
        }
        Noise noise(20261216u);
        levels.clear();
        for (int L = 1; L <= kLevels; ++L) {
            const int s = 2 * L - 1;
            const double e = crun.levelrecords(s).energy - crun.levelrecords(1).energy + (L == 1 ? 0.0 : noise.gauss(7.5));
            levels.push_back({std::round(e * 100) / 100, termLabel(crun, s), s});
        }
        return true;
    }

    // The table in energy order or shuffled, with the right State# or none.
    void fillTable(bool shuffled, bool withStates) {
        std::vector<int> order(levels.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
        if (shuffled) {
            std::mt19937 g(7u);
            for (std::size_t i = order.size() - 1; i > 0; --i) std::swap(order[i], order[g() % (i + 1)]);
        }
        FitTable& g2 = w.Grid2;
        g2.setRows(static_cast<int>(levels.size()) + 1);
        for (std::size_t r = 0; r < order.size(); ++r) {
            const Level& l = levels[static_cast<std::size_t>(order[r])];
            const int row = static_cast<int>(r) + 1;
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.2f", l.obs);
            g2.setNumber(row, egrid::Obs, l.obs, buf);
            g2.setText(row, egrid::Label, l.label);
            g2.setText(row, egrid::Error, "1");
            g2.setText(row, egrid::State, withStates ? std::to_string(l.state) : std::string());
        }
        g2.tag = "load";
    }

    // Every free row other than Eav `start` (20 %) off, in the parameter table, in the values and in the
    // parameter file the calculations read (a calculation at fit step 1 reads the file), the
    // window armed for a Run; Eav moved by `eavShift`.
    void startOff(bool automatch, double eavShift = 0, double start = 0.2) {
        const double f = start, fi = freeIonStart.value_or(start);
        for (int p : free) {
            const double v = p == 1 ? truth(p) + eavShift : truth(p) * (1.0 + (p <= crun.nFIP ? fi : f));
            w.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
            crun.parvalues(p) = v;
        }
        startFile = scratch.file("start.par");
        std::ifstream in("ruv/default.par");
        std::ofstream out(startFile);
        const char* moved[] = {"F^2", "F^4", "F^6", "Spin-orbit", "Alpha", "Beta", "Gamma"};
        std::string line;
        bool cf = false;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string first;
            words >> first;
            double x = 0;
            if (first == "Eav" && words >> x) line = "Eav           " + std::to_string(x + eavShift);
            for (const char* m : moved)
                if (first == m && words >> x) line = first + "    " + std::to_string(x * (1.0 + fi));
            if (cf) {
                int k = 0, q = 0;
                std::istringstream c(line);
                if (c >> k >> q >> x)
                    line = std::to_string(k) + "  " + std::to_string(q) + "  " + std::to_string(x * (1.0 + f));
            }
            if (line.find("No. of crystal field parameters") != std::string::npos) cf = true;
            if (!line.empty() && line[0] == '/') cf = false;
            out << line << "\r\n";
        }
        out.close();
        // The levels in memory are those of the start, as after a calculation of its file.
        const Int16 keepStep = crun.fitStep;
        crun.fitStep = 0;
        std::string p = startFile, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
        double shift = 0;
        realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
        crun.fitStep = keepStep;
        fitruntest::armFit(crun, w, automatch);
    }

    // State# of each level (energy order) as the table now holds it.
    std::vector<int> assignment() const {
        std::vector<int> a(levels.size(), 0);
        for (int r = 1; r < w.Grid2.rows(); ++r) {
            const double o = w.Grid2.leadingNumber(r, egrid::Obs);
            for (std::size_t i = 0; i < levels.size(); ++i)
                if (std::fabs(levels[i].obs - o) < 0.005 && w.Grid2.text(r, egrid::Label) == levels[i].label)
                    a[i] = static_cast<int>(w.Grid2.leadingNumber(r, egrid::State));
        }
        return a;
    }
    int rightRows() const {
        const std::vector<int> a = assignment();
        int n = 0;
        for (std::size_t i = 0; i < a.size(); ++i) n += a[i] == levels[i].state;
        return n;
    }
    double rms() const { return w.Grid1.leadingNumber(crun.nPar + 2, pgrid::Final); }
    std::vector<double> values() const {
        std::vector<double> v;
        for (int p = 1; p <= crun.nPar; ++p) v.push_back(w.Grid1.leadingNumber(p, pgrid::Final));
        return v;
    }


    // The RMS deviation recalculated from the levels in memory at the table's assignment, the
    // calculated energies taken from the lowest state as the observed ones are.
    double recalculatedRms() const {
        double ss = 0;
        int n = 0;
        for (int r = 1; r < w.Grid2.rows(); ++r) {
            const auto o = w.Grid2.number(r, egrid::Obs);
            const auto st = w.Grid2.number(r, egrid::State);
            if (!o || !st) continue;
            const double c = w.Grid2.leadingNumber(r, egrid::Calc);
            ss += (*o - c) * (*o - c);
            ++n;
        }
        return n > 0 ? std::sqrt(ss / n) : 0.0;
    }
    bool succeeded(const std::string& log) const {
        return log.find("*** Ultimate fit successfully completed") != std::string::npos;
    }
    // The levels in memory calculated at parvalues (a calculation at fit step 2 takes them).
    void calculateAtValues() {
        w.runCalculation(crun, fset, {0, crun.icalctype, 2});
        crun.fitStep = 3;
        w.Grid1.tag.clear();
    }
    // The ultimate fit of the window's Run code for a real crystal field.
    void ultimateFit() {
        crun.icalctype = 50;
        CmdUfit_Click(fset, crun, w);
    }
};

void fitWithTheAssignmentGiven(NoisyFit& f, bool shuffled, const ScopedMemoryLogBook& book) {
    if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    f.fillTable(shuffled, true);
    f.startOff(false);
    f.ultimateFit();
    ASSERT_TRUE(f.succeeded(book.book.text()));
}

// The ultimate fit of the noisy table (shuffled or sorted) with its assignment given, started
// off the minimum; false when the test is skipped (no default.par or RME/ beside the program)
// or the fit failed.
bool fittedWithTheAssignmentGiven(NoisyFit& f, bool shuffled, const ScopedMemoryLogBook& book) {
    fitWithTheAssignmentGiven(f, shuffled, book);
    return !::testing::Test::IsSkipped() && !::testing::Test::HasFatalFailure();
}

// Table rows (energy order) of two pairs of neighbouring levels that lie in two multiplets, from
// the 13th level on and 20 levels apart.
std::vector<std::pair<int, int>> neighboursInTwoMultiplets(const NoisyFit& f) {
    std::vector<std::pair<int, int>> across;
    for (std::size_t i = 12; i + 1 < f.levels.size() && across.size() < 2; ++i)
        if (f.levels[i].label != f.levels[i + 1].label) {
            across.push_back({static_cast<int>(i) + 1, static_cast<int>(i) + 2});
            i += 20;
        }
    return across;
}

// The State# of each pair of table rows swapped, as a misreading of the spectrum swaps them.
void swapStatePairs(FitTable& g, const std::vector<std::pair<int, int>>& pairs) {
    for (const auto& [a, b] : pairs) {
        const std::string sa = g.text(a, egrid::State), sb = g.text(b, egrid::State);
        g.setText(a, egrid::State, sb);
        g.setText(b, egrid::State, sa);
    }
}

}  // namespace

// The right assignment given in the State# column, AutoMatch ticked, every free parameter 20 %
// above its value and Eav moved by 0 or +-20 cm-1: the fit ends at the minimum of the right
// assignment, which the same fit with AutoMatch off reaches on its own, and an AutoMatch at
// the minimum, also with Eav moved by +-20 cm-1 there, keeps every State#.
TEST(AutoMatchRoad, UltimateFitWithAutoMatchEndsAtTheMinimumOfTheRightAssignment) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    for (const bool shuffled : {false, true}) {
        // The independent minimum: the same road with the assignment held.
        std::vector<double> minimum;
        double minimumRms = 0;
        {
            NoisyFit f(fset, crun);
            if (!fittedWithTheAssignmentGiven(f, shuffled, book)) return;
            ASSERT_EQ(f.rightRows(), NoisyFit::kLevels);
            minimum = f.values();
            minimumRms = f.rms();
            ASSERT_LT(minimumRms, 10.0);  // the noise level, not a wrong assignment
        }
        for (const double eavShift : {0.0, 20.0, -20.0}) {
            SCOPED_TRACE(std::string(shuffled ? "shuffled table" : "sorted table") + ", Eav moved by " +
                         std::to_string(eavShift));
            book.book.clear();
            NoisyFit f(fset, crun);
            ASSERT_TRUE(f.setUp());
            f.fillTable(shuffled, true);
            f.startOff(true, eavShift);
            f.ultimateFit();
            EXPECT_TRUE(f.succeeded(book.book.text()));
            EXPECT_EQ(f.rightRows(), NoisyFit::kLevels);
            EXPECT_NEAR(f.rms(), minimumRms, 1e-3);
            EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
            const std::vector<double> v = f.values();
            for (int p : f.free)
                if (p > 1) { EXPECT_NEAR(v[p - 1], minimum[p - 1], 0.1 + 1e-5 * std::fabs(minimum[p - 1])) << "row " << p; }
            // AutoMatch at the minimum, and with Eav moved there, keeps the assignment.
            for (const double atMinimum : {0.0, 20.0, -20.0}) {
                const double eav = v[0] + atMinimum;
                crun.parvalues(1) = eav;
                f.w.Grid1.setNumber(1, pgrid::Final, eav, std::to_string(eav));
                f.calculateAtValues();
                const AutoMatchReport r = autoMatchLevels(fset, crun, f.w);
                EXPECT_EQ(f.rightRows(), NoisyFit::kLevels) << "Eav " << atMinimum << " off the minimum: " << r.note;
                EXPECT_EQ(r.changedRows, 0);
                // Labels without a representation are well matched at the minimum: no full matching.
                if (atMinimum == 0) {
                    EXPECT_GT(r.before, 0.9f);
                    EXPECT_FALSE(r.fullMatching);
                }
            }
        }
    }
}

// The order of the table's rows is no part of the data: with the assignment given, the ultimate
// fit of a shuffled table ends at the minimum of the sorted one (the ground level is the lowest
// observed energy, not whatever stands in the first row).
TEST(AutoMatchRoad, AGivenAssignmentHasOneMinimumWhateverTheTableOrder) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    std::vector<double> minimum[2];
    double rms[2] = {0, 0};
    for (const bool shuffled : {false, true}) {
        SCOPED_TRACE(shuffled ? "shuffled table" : "sorted table");
        NoisyFit f(fset, crun);
        if (!fittedWithTheAssignmentGiven(f, shuffled, book)) return;
        minimum[shuffled] = f.values();
        rms[shuffled] = f.rms();
        EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
    }
    EXPECT_NEAR(rms[1], rms[0], 1e-3);
    for (std::size_t p = 1; p < minimum[0].size(); ++p)
        EXPECT_NEAR(minimum[1][p], minimum[0][p], 0.01 + 1e-6 * std::fabs(minimum[0][p])) << "row " << p + 1;
}

// At the parameters of the levels (the calculation in memory), State# empty: AutoMatch finds the
// same state for every level whether the table is sorted by observed energy or shuffled (the
// table keeps its order), every state of the complete set, and on a set with gaps (every fifth
// level and a block of six missing) "&Broken sequence of observed data" does not do worse than
// the plain matching.
TEST(AutoMatchRoad, MatchesInOrderOfEnergyWhateverTheTableOrder) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    for (const bool gaps : {false, true}) {
        int rightPlain = -1;
        for (const bool broken : {false, true}) {
            std::vector<int> sortedAssignment;
            for (const bool shuffled : {false, true}) {
                SCOPED_TRACE(std::string(gaps ? "gaps" : "complete") + (broken ? ", broken sequence" : ", plain") +
                             (shuffled ? ", shuffled" : ", sorted"));
                NoisyFit f(fset, crun);
                if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
                if (gaps) {
                    std::vector<Level> kept;
                    for (std::size_t i = 0; i < f.levels.size(); ++i)
                        if (i == 0 || (i % 5 != 3 && !(i >= 40 && i < 46))) kept.push_back(f.levels[i]);
                    f.levels = kept;
                }
                f.fillTable(shuffled, false);
                std::vector<double> tableOrder;
                for (int r = 1; r < f.w.Grid2.rows(); ++r) tableOrder.push_back(f.w.Grid2.leadingNumber(r, egrid::Obs));
                f.w.mnuoptionsautoupdate.checked = true;
                f.w.optionsbrokenseq.checked = broken;
                f.w.cmdupdatesv.tag = "1";
                crun.fitStep = 1;
                Cmdauto_sub(fset, crun, f.w);
                for (int r = 1; r < f.w.Grid2.rows(); ++r)
                    EXPECT_EQ(f.w.Grid2.leadingNumber(r, egrid::Obs), tableOrder[r - 1]) << "row " << r;
                const std::vector<int> a = f.assignment();
                if (!shuffled) sortedAssignment = a;
                else EXPECT_EQ(a, sortedAssignment);
                const int right = f.rightRows();
                if (!gaps) { EXPECT_EQ(right, NoisyFit::kLevels); }
                if (!broken) rightPlain = right;
                else EXPECT_GE(right, rightPlain);
                EXPECT_GE(right, static_cast<int>(f.levels.size()) - 3);
                EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
            }
        }
    }
}

// From 20 % below, with the right assignment given and AutoMatch ticked, the fit cannot reach
// the right minimum within six passes: it ends without success, the table holds the set of
// its best pass (its RMS deviation the least of the passes, and that of the values shown), the
// Log Book says so, and the advice does not ask to select AutoMatch, which is selected.
TEST(AutoMatchRoad, AnUnsuccessfulFitLeavesItsBestPassInTheTable) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    NoisyFit f(fset, crun);
    if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    f.fillTable(false, true);
    f.startOff(true, 0, -0.2);
    f.w.mnuoptionsmaxiteration.tag = "6";
    // The RMS deviation each pass leaves in the table.
    std::vector<double> passes;
    crun.icalctype = 50;
    CmdUfit_Click(fset, crun, f.w, {}, [&](CFfitModel& w) {
        const bool ok = cmdrun_sub(fset, crun, w);
        passes.push_back(w.Grid1.leadingNumber(crun.nPar + 2, pgrid::Final));
        return ok;
    });
    const std::string log = book.book.text();
    EXPECT_FALSE(f.succeeded(log));
    ASSERT_EQ(passes.size(), 6u);
    const double least = *std::min_element(passes.begin(), passes.end());
    EXPECT_NEAR(f.rms(), least, 1e-3);
    EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
    EXPECT_NE(log.find("is left in the table."), std::string::npos);
    EXPECT_EQ(log.find("select the [AutoMatch of state labels]"), std::string::npos);
    EXPECT_NE(log.find("AutoMatch of state labels is selected"), std::string::npos);
}

// The right assignment at the levels' own parameters, a third of the rows labelled with the J of
// the next multiplet: too few rows pass the assignment check, the full matching would give rows
// states of the labels' J at a larger RMS deviation, so AutoMatch keeps the assignment it found,
// the figures shown are those of it, and the Log Book and the status line say it was kept.
TEST(AutoMatchRoad, AutoMatchKeepsTheAssignmentItFoundWhenItsOwnIsWorse) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    NoisyFit f(fset, crun);
    if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    // Rows whose label takes that of the next level of another multiplet.
    int relabelled = 0;
    for (std::size_t i = 1; i + 1 < f.levels.size() && relabelled < 30; i += 3) {
        std::size_t j = i + 1;
        while (j < f.levels.size() && f.levels[j].label == f.levels[i].label) ++j;
        if (j == f.levels.size()) break;
        f.levels[i].label = f.levels[j].label;
        ++relabelled;
    }
    ASSERT_EQ(relabelled, 30);
    f.fillTable(false, true);
    f.w.mnuoptionsautoupdate.checked = true;
    f.w.cmdupdatesv.tag = "1";
    crun.fitStep = 1;
    updateenergiesNow(fset, crun, f.w);
    const double rmsFound = f.rms();
    book.book.clear();
    Cmdauto_sub(fset, crun, f.w);
    EXPECT_EQ(f.rightRows(), NoisyFit::kLevels);
    EXPECT_NEAR(f.rms(), rmsFound, 1e-9);
    EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
    EXPECT_NE(book.book.text().find("AutoMatch kept the assignment it found"), std::string::npos) << book.book.text();
    EXPECT_NE(book.book.status().find("kept"), std::string::npos) << book.book.status();
}

// The table of the help's own format: "--" in State# of the row not observed ("U", 4F3/2) and an
// empty one mean "not assigned": AutoMatch gives that row a state of its label's multiplet and no
// out-of-range message; a State# beyond the states is reported, once, by the AutoMatch that meets
// it, and "--" beside it is not named.
TEST(AutoMatchRoad, DashesInStateNumbersMeanNotAssigned) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct Row {
        const char* obs;
        const char* label;
        const char* state;
    };
    struct Case {
        const char* name;
        std::vector<Row> rows;
        std::string reported;  // the out-of-range message expected once ("": none)
    };
    const std::vector<Row> help = {{"0", "4I9/2", "1"},          {"43.9506", "4I9/2", "3"}, {"148.473", "4I9/2", "5"},
                                   {"1970.62", "4I11/2", "11"}, {"U", "4F3/2", "--"}};
    std::vector<Row> empty = help;
    empty[4].state = "";
    std::vector<Row> beyond = help;
    beyond[2].state = "9999";
    std::vector<Row> dashedObserved = help;
    dashedObserved[1].state = "--";
    for (const Case& c : {Case{"help example", help, ""}, Case{"empty cell", empty, ""},
                          Case{"observed row with --", dashedObserved, ""},
                          Case{"a number beyond the states", beyond, "The following states are out of range:  9999"}}) {
        SCOPED_TRACE(c.name);
        prompts.script.clear();
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        FitTable& g2 = f.w.Grid2;
        g2.setRows(static_cast<int>(c.rows.size()) + 1);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            g2.setText(r, egrid::Obs, c.rows[i].obs);
            g2.setText(r, egrid::Label, c.rows[i].label);
            g2.setText(r, egrid::Error, "1");
            g2.setText(r, egrid::State, c.rows[i].state);
        }
        g2.tag = "load";
        f.w.mnuoptionsautoupdate.checked = true;
        f.w.cmdupdatesv.tag = "1";
        crun.fitStep = 1;
        Cmdauto_sub(fset, crun, f.w);
        std::vector<std::string> reports;
        for (const auto& s : prompts.script.shown())
            if (s.title == "State numbers - Check error") reports.push_back(s.text);
        if (c.reported.empty()) {
            EXPECT_TRUE(reports.empty()) << reports.front();
        } else {
            EXPECT_EQ(reports, std::vector<std::string>{c.reported});
        }
        // Each row ends with a state of its own multiplet.
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            const int r = static_cast<int>(i) + 1;
            const auto s = g2.number(r, egrid::State);
            ASSERT_TRUE(s.has_value()) << "row " << r << ": \"" << g2.text(r, egrid::State) << "\"";
            EXPECT_EQ(termLabel(crun, static_cast<int>(*s)), c.rows[i].label) << "row " << r << ", state " << *s;
        }
    }
}

namespace {

// The labels of the noisy set as papers print mixed levels: the multiplet of a component of
// another multiplet that carries at least a fifth of the state's weight follows after a comma
// ("2H9/2, 4F5/2").
int labelMixedLevels(NoisyFit& f) {
    int mixed = 0;
    for (Level& l : f.levels) {
        const levelRecord& st = f.crun.levelrecords(l.state);
        for (int m = 2; m <= 3; ++m) {
            const basisRecord& c = st.comps[m];
            if (c.iterm < 1 || st.compre[1] == 0) continue;
            const double q = static_cast<double>(st.compre[m]) / st.compre[1];
            std::string t = f.crun.LSterms(c.iterm).label;
            t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
            const std::string other = t.substr(0, 2) + std::to_string(static_cast<int>(std::lround(2 * c.J))) + "/2";
            if (q * q >= 0.2 && other != l.label) {
                l.label += ", " + other;
                ++mixed;
                break;
            }
        }
    }
    return mixed;
}

// Three pairs of given State# swapped: neighbouring levels of one multiplet, as a reading of a
// crowded spectrum may swap them.
void swapGivenStates(NoisyFit& f) { swapStatePairs(f.w.Grid2, {{6, 7}, {31, 32}, {61, 62}}); }

}  // namespace

// The ultimate fit with AutoMatch ticked from starts below and above the minimum, with the
// right State# given, given with rows "--", given with three pairs swapped and not given: a fit
// with the assignment given ends
// at the least-squares minimum of that assignment (found by the same fit with AutoMatch off) or
// below it, and no fit that ends well above that minimum (1.5 times its RMS deviation) is called
// a success; the RMS deviation shown is that of the values and states shown.
TEST(AutoMatchRoad, UltimateFitWithAutoMatchFromStartsAroundTheMinimum) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    double minimumRms = 0;
    int mixed = 0;
    {
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        mixed = labelMixedLevels(f);
        f.fillTable(false, true);
        f.startOff(false);
        f.ultimateFit();
        ASSERT_TRUE(f.succeeded(book.book.text()));
        ASSERT_EQ(f.rightRows(), NoisyFit::kLevels);
        minimumRms = f.rms();
        ASSERT_LT(minimumRms, 10.0);
    }
    ASSERT_GE(mixed, 3);  // the set has labels with a comma
    enum class States { Given, SomeDashed, Swapped, None };
    struct Case {
        double start;
        States states;
    };
    const Case cases[] = {{-0.30, States::Given},      {-0.20, States::Given},   {-0.05, States::Given},
                          {0.05, States::Given},       {0.30, States::Given},    {-0.20, States::SomeDashed},
                          {0.15, States::SomeDashed},  {-0.20, States::Swapped}, {0.10, States::Swapped},
                          {-0.10, States::None},       {0.10, States::None},     {0.25, States::None}};
    for (const Case& c : cases) {
        const char* mode = c.states == States::Given        ? "given"
                           : c.states == States::SomeDashed ? "some --"
                           : c.states == States::Swapped    ? "three pairs swapped"
                                                            : "none";
        SCOPED_TRACE(std::string("start ") + std::to_string(c.start) + ", State# " + mode);
        book.book.clear();
        prompts.script.clear();
        NoisyFit f(fset, crun);
        ASSERT_TRUE(f.setUp());
        labelMixedLevels(f);
        f.fillTable(false, c.states != States::None);
        if (c.states == States::SomeDashed)
            for (int r = 4; r < f.w.Grid2.rows(); r += 9) f.w.Grid2.setText(r, egrid::State, "--");
        if (c.states == States::Swapped) swapGivenStates(f);
        f.startOff(true, 0, c.start);
        f.w.mnuoptionsfitreporterr.checked = true;  // the tables of the passes in the Log Book
        f.ultimateFit();
        const std::string log = book.book.text();
        // Every figure of those tables fits its column, and the pass lines give the RMS deviation
        // as the table does.
        EXPECT_NE(log.find(" Variations of Parameter Errors "), std::string::npos);
        // The advice names the menu as the window does, and a table without State# is said to be one.
        for (std::size_t m = log.find("[Options]->"); m != std::string::npos; m = log.find("[Options]->", m + 1))
            EXPECT_EQ(log.compare(m, 47, "[Options]->[Ultimate fit criteria and settings]"), 0) << log.substr(m, 60);
        if (c.states == States::None) {
            EXPECT_NE(log.find("rows without one a state: no observed row with a state -> cost "), std::string::npos);
            EXPECT_EQ(log.find(": cost 0,"), std::string::npos);
        }
        {
            std::istringstream lines(log);
            std::string line;
            bool inTable = false;
            while (std::getline(lines, line)) {
                if (line.find(" Variations of Parameter ") != std::string::npos) {
                    inTable = true;
                    continue;
                }
                if (line.rfind("=====", 0) == 0) inTable = false;
                if (inTable && line.size() > 25) {
                    std::istringstream cells(line.substr(25));
                    std::string cell;
                    while (cells >> cell) EXPECT_LE(cell.size(), 10u) << line;
                }
                if (line.rfind("Pass #", 0) == 0)
                    for (std::size_t d = line.find('.'); d != std::string::npos; d = line.find('.', d + 1)) {
                        std::size_t n = 0;
                        while (d + 1 + n < line.size() && std::isdigit(static_cast<unsigned char>(line[d + 1 + n]))) ++n;
                        EXPECT_LE(n, 4u) << line;
                    }
            }
        }
        const bool success = f.succeeded(log);
        if (c.states == States::Given) {
            EXPECT_LE(f.rms(), minimumRms + 1e-3);
        }
        if (success) {
            EXPECT_LE(f.rms(), 1.5 * minimumRms) << "a fit far above the minimum reports success";
        }
        // Without State# the assignment is AutoMatch's own: converged or not, no success, and
        // a converged fit says whose assignment it is and what to try.
        if (c.states == States::None) {
            EXPECT_FALSE(success);
            if (log.find("*** Ultimate fit converged after ") != std::string::npos) {
                EXPECT_NE(log.find("with the assignment AutoMatch made (no State# given): the minimum may be a local one."),
                          std::string::npos);
                EXPECT_NE(log.find("differential evolution"), std::string::npos);
                EXPECT_EQ(book.book.status().rfind("Ultimate Fit converged with the assignment AutoMatch made", 0), 0u)
                    << book.book.status();
            }
        }
        EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
        for (const auto& s : prompts.script.shown()) EXPECT_NE(s.title, "State numbers - Check error") << s.text;
    }
}

// At the levels' own parameters with the right State# given and a few of them "--": AutoMatch
// gives those rows states and moves no row the table assigned unless the matching's cost of
// those rows falls; the RMS deviation stays at the noise level.
TEST(AutoMatchRoad, FillingEmptyStateNumbersLeavesTheAssignedRows) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct Case {
        const char* what;
        bool shuffled;
        std::vector<int> dashed;  // table rows
        double start;             // the parameters off the levels' own by this fraction
    };
    const Case cases[] = {{"five rows apart", false, {7, 23, 41, 66, 90}, 0},
                          {"five adjacent rows", false, {50, 51, 52, 53, 54}, 0},
                          {"five rows apart, shuffled table", true, {7, 23, 41, 66, 90}, 0},
                          {"five rows apart, 2 % off", false, {7, 23, 41, 66, 90}, 0.02},
                          {"five rows apart, 5 % off", false, {7, 23, 41, 66, 90}, -0.05}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        book.book.clear();
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        labelMixedLevels(f);
        f.fillTable(c.shuffled, true);
        for (int r : c.dashed) f.w.Grid2.setText(r, egrid::State, "--");
        if (c.start != 0) f.startOff(true, 0, c.start);
        f.w.mnuoptionsautoupdate.checked = true;
        f.w.cmdupdatesv.tag = "1";
        crun.fitStep = 1;
        updateenergiesNow(fset, crun, f.w);
        const double before = f.rms();
        std::vector<std::string> given;
        for (int r = 1; r < f.w.Grid2.rows(); ++r) given.push_back(f.w.Grid2.text(r, egrid::State));
        const MatchOptions o = matchOptionsOf(fset, crun, f.w);
        FitTableView view(f.w.Grid2);
        const AssignmentCost givenCost = LevelMatcher::fromCalculatedStates(crun, o).assignmentCost(view);
        Cmdauto_sub(fset, crun, f.w);
        const AssignmentCost now = LevelMatcher::fromCalculatedStates(crun, o).assignmentCost(view);
        int moved = 0;
        for (int r = 1; r < f.w.Grid2.rows(); ++r) {
            const std::string& g = given[static_cast<std::size_t>(r - 1)];
            if (g != "--" && f.w.Grid2.text(r, egrid::State) != g) ++moved;
        }
        if (moved > 0) {
            const double onGiven = now.costOnRowsOf(givenCost);
            EXPECT_GE(onGiven, 0);
            EXPECT_LT(onGiven, givenCost.cost) << moved << " assigned rows moved: " << book.book.text();
        }
        for (int r : c.dashed) EXPECT_TRUE(f.w.Grid2.number(r, egrid::State).has_value()) << "row " << r;
        EXPECT_LT(f.rms(), 1.2 * before) << book.book.text();
        EXPECT_GE(f.rightRows(), NoisyFit::kLevels - 3);
    }
}

// The recovered minimum of the noisy set with its assignment given and AutoMatch off, from 20 %
// above and 20 % below, as this program reaches it (RMS deviation and every free value): the
// AutoMatch road leaves the plain road as it is.
TEST(AutoMatchRoad, TheMinimumOfAGivenAssignmentWithoutAutoMatchIsAsRecorded) {
    constexpr double kSameMinimum = 1e-9;  // relative
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct Case {
        double start;
        double rms;
        std::vector<double> values;  // the free rows other than Eav
    };
    const Case cases[] = {
        {0.2, 0x1.b68cb67191558p+2, {0x1.19d7ce804d10cp+16, 0x1.8aa8c0eaee875p+15, 0x1.02f98001a9b05p+15, 0x1.ba4cb79a2b167p+9, 0x1.55a1d00737777p+4, -0x1.2948f8df21cf8p+9, 0x1.1982c1231b445p+11, -0x1.eb43559cae466p+7, -0x1.9072c7ee74b13p+5, 0x1.e11b26e8c94fbp+8, 0x1.dcb40601ba864p+8, 0x1.3f04de727c063p+9, 0x1.511a7c0a547d9p+9, -0x1.964fa0985b7ep+9, -0x1.6f55528d501d4p+8, -0x1.aa8c0b0433bfap+9}},
        {-0.2, 0x1.b68cb84f5195ap+2, {0x1.19d53c48999a9p+16, 0x1.8a9ce0696b278p+15, 0x1.02ecb7739e1fep+15, 0x1.ba4bcb4353f44p+9, 0x1.559d21fb3798cp+4, -0x1.29427628ce63cp+9, 0x1.19be465483261p+11, -0x1.eb531f6c9580ep+7, -0x1.9099f0ea90033p+5, 0x1.e1152399479bdp+8, 0x1.dca145d0aeea4p+8, 0x1.3f09afd90c358p+9, 0x1.51185f387c745p+9, -0x1.96535dce5f3d1p+9, -0x1.6f511f50d6291p+8, -0x1.aa8cfd5c40df1p+9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        book.book.clear();
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        f.fillTable(false, true);
        f.startOff(false, 0, c.start);
        f.ultimateFit();
        EXPECT_TRUE(f.succeeded(book.book.text()));
        // The same minimum, to what the last bits of the eigen-solves (which the library's
        // kernel for the processor decides) can move the point where the fit stops.
        EXPECT_NEAR(*f.w.Grid1.number(crun.nPar + 2, pgrid::Final), c.rms, kSameMinimum * c.rms);
        std::vector<double> got;
        for (int p : f.free)
            if (p > 1) got.push_back(*f.w.Grid1.number(p, pgrid::Final));
        ASSERT_EQ(got.size(), c.values.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.values[i], kSameMinimum * std::fabs(c.values[i])) << "free value " << i + 1;
    }
}

// Comma labels cost what blank labels cost: the published form "2H9/2, 4F5/2" and the same label
// with a blank for the comma give AutoMatch the same cost of the right assignment, the same
// matching of a table without State#, and no representation to disagree with.
TEST(AutoMatchRoad, CommaLabelsCostWhatBlankLabelsCost) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct Outcome {
        double givenCost = 0, matchedCost = 0;
        std::vector<int> matched;
    };
    Outcome got[2];
    for (const bool commas : {true, false}) {
        SCOPED_TRACE(commas ? "commas" : "blanks");
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        ASSERT_GE(labelMixedLevels(f), 3);
        if (!commas)
            for (Level& l : f.levels) std::replace(l.label.begin(), l.label.end(), ',', ' ');
        f.fillTable(false, true);
        f.w.mnuoptionsautoupdate.checked = true;
        f.w.cmdupdatesv.tag = "1";
        crun.fitStep = 1;
        updateenergiesNow(fset, crun, f.w);
        const MatchOptions o = matchOptionsOf(fset, crun, f.w);
        FitTableView view(f.w.Grid2);
        got[commas].givenCost = LevelMatcher::fromCalculatedStates(crun, o).assignmentCost(view).cost;
        for (int r = 1; r < f.w.Grid2.rows(); ++r) f.w.Grid2.setText(r, egrid::State, "");
        Cmdauto_sub(fset, crun, f.w);
        got[commas].matchedCost = LevelMatcher::fromCalculatedStates(crun, o).assignmentCost(view).cost;
        got[commas].matched = f.assignment();
        EXPECT_EQ(f.rightRows(), NoisyFit::kLevels);
    }
    EXPECT_NEAR(got[1].givenCost, got[0].givenCost, 1e-9);
    EXPECT_NEAR(got[1].matchedCost, got[0].matchedCost, 1e-9);
    EXPECT_EQ(got[1].matched, got[0].matched);
}

// Given State# with three pairs swapped, AutoMatch ticked, the iteration limit one pass after
// the fit of the given assignment has converged: the fit of AutoMatch's assignment is lower
// on the rows both fit, so it is what the table keeps (not the given assignment's fit), and a
// fit stopped by the limit before it converged is no success.
TEST(AutoMatchRoad, ALowerAutoMatchFitIsKeptAtTheIterationLimit) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    NoisyFit f(fset, crun);
    if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
    f.fillTable(false, true);
    swapGivenStates(f);
    f.startOff(true, 0, -0.1);
    f.w.mnuoptionsmaxiteration.tag = "40";
    std::vector<double> passes;
    double givenRms = 0;
    crun.icalctype = 50;
    CmdUfit_Click(fset, crun, f.w, {}, [&](CFfitModel& w) {
        const bool ok = cmdrun_sub(fset, crun, w);
        passes.push_back(w.Grid1.leadingNumber(crun.nPar + 2, pgrid::Final));
        // One pass after the given assignment's minimum, the limit stops the fit.
        if (givenRms == 0 && book.book.text().find("the fit with the given assignment has converged") != std::string::npos) {
            givenRms = passes[passes.size() - 2];
            w.mnuoptionsmaxiteration.tag = std::to_string(passes.size());
        }
        return ok;
    });
    const std::string log = book.book.text();
    ASSERT_GT(givenRms, 0) << "the given assignment's fit did not converge: " << log.substr(0, 4000);
    EXPECT_FALSE(f.succeeded(log));
    EXPECT_NE(log.find("*** Ultimate fit unsuccessfully completed at "), std::string::npos);
    EXPECT_NE(log.find("is left in the table with its assignment."), std::string::npos);
    EXPECT_LT(f.rms(), givenRms);
    EXPECT_NEAR(f.rms(), passes.back(), 1e-9);
    EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
    EXPECT_EQ(book.book.status().rfind("Ultimate Fit unsuccessfully completed at ", 0), 0u) << book.book.status();
}

// The same swaps without the limit: AutoMatch's assignment beats the given one's fit, the fit
// ends at the minimum of the right assignment (or below it) and says that the matching beat
// the given assignment; having moved State# the user gave, it is no plain success: it says
// it converged with the assignment AutoMatch made and names the rows it moved.
TEST(AutoMatchRoad, AMatchingThatBeatsTheGivenAssignmentNamesTheRowsItMoved) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    double minimumRms = 0;
    {
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        f.fillTable(false, true);
        f.startOff(false);
        f.ultimateFit();
        ASSERT_TRUE(f.succeeded(book.book.text()));
        minimumRms = f.rms();
    }
    book.book.clear();
    NoisyFit f(fset, crun);
    ASSERT_TRUE(f.setUp());
    f.fillTable(false, true);
    swapGivenStates(f);
    f.startOff(true, 0, -0.1);
    f.w.mnuoptionsmaxiteration.tag = "60";
    f.w.mnuoptionsfitreportvalues.checked = true;
    f.ultimateFit();
    const std::string log = book.book.text();
    EXPECT_FALSE(f.succeeded(log)) << log.substr(0, 4000);
    EXPECT_NE(log.find("*** Ultimate fit converged after "), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("whose State# the user gave another state: row "), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find("The assignment AutoMatch gave fits below the given assignment's fit of pass #"), std::string::npos);
    // At the minimum of the right assignment or below it (the noise lets a neighbour swap of a
    // few close levels fit a little better).
    EXPECT_LE(f.rms(), minimumRms + 1e-3);
    EXPECT_GE(f.rightRows(), NoisyFit::kLevels - 6);
    EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
    EXPECT_EQ(book.book.status().rfind("Ultimate Fit converged with the assignment AutoMatch made", 0), 0u)
        << book.book.status();
    bool asked = false;
    for (const auto& s : prompts.script.shown())
        asked = asked || (s.title == "Fit converged with AutoMatch's assignment" &&
                          s.text.find("Show values of parameters of those fits?") != std::string::npos);
    EXPECT_TRUE(asked);
}

// Eav fixed at offsets that put the ground level 0 to 600 cm-1 from zero: every row of the
// energy table is in one convention (heights above the ground level, or the energies as they
// stand), the RMS deviation shown is that of the rows shown, and no Run goes uphill.
TEST(AutoMatchRoad, AFixedEavKeepsOneConventionAndNoRunGoesUphill) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    for (const double ground : {0.0, 150.0, 300.0, 480.0, 499.0, 520.0, 600.0}) {
        SCOPED_TRACE("ground level " + std::to_string(ground) + " cm-1 from zero");
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        const double shift = ground - crun.levelrecords(1).energy;
        f.fillTable(false, true);
        f.free.erase(f.free.begin());  // Eav fixed
        f.w.Grid1.setText(1, pgrid::Opt, "0");
        f.startOff(false, shift, -0.05);
        const double eav = f.truth(1) + shift;  // the fixed Eav, in the table and the values
        f.w.Grid1.setNumber(1, pgrid::Final, eav, std::to_string(eav));
        crun.parvalues(1) = eav;
        crun.icalctype = 10;
        std::vector<double> rms;
        for (int run = 0; run < 5; ++run) {
            ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 2000);
            rms.push_back(f.rms());
            // One convention: every assigned row is its state's height above the ground state,
            // or every one its energy as calculated.
            int heights = 0, absolute = 0, rows = 0;
            for (int r = 1; r < f.w.Grid2.rows(); ++r) {
                const auto st = f.w.Grid2.number(r, egrid::State);
                if (!st) continue;
                const int s = static_cast<int>(*st);
                const double c = f.w.Grid2.leadingNumber(r, egrid::Calc);
                const double e = crun.levelrecords(s).energy, e1 = crun.levelrecords(1).energy;
                ++rows;
                if (std::fabs(c - (e - e1)) < 1e-3) ++heights;
                if (std::fabs(c - e) < 1e-3) ++absolute;
            }
            EXPECT_TRUE(heights == rows || absolute == rows)
                << "Run " << run + 1 << ": " << heights << " heights and " << absolute << " absolute of " << rows;
            EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3) << "Run " << run + 1;
            if (run > 0) { EXPECT_LE(rms[run], rms[run - 1] + 1e-3) << "Run " << run + 1 << " went uphill"; }
        }
    }
}

// The labels of the noisy set spelled as lists print them, no State# given, AutoMatch ticked,
// from starts 5 % and 20 % off: a term in lower case ("4i9/2", "4i") ends where its upper-case
// form ends, bit for bit (values, assignment, RMS deviation and verdict); a label of words the
// reader cannot place ("weak") ends where an empty label ends, and such a word beside the
// multiplet changes nothing. The upper-case labels reach the minimum of the right assignment.
TEST(AutoMatchRoad, LabelSpellingsEndWhereTheirPartsEnd) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct End {
        std::vector<double> values;
        std::vector<int> assignment;
        double rms = 0;
        std::string verdict;
    };
    const auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::vector<std::pair<std::string, std::function<std::string(const std::string&)>>> spellings = {
        {"upper", [](const std::string& l) { return l; }},
        {"lower", lower},
        {"upper with a note", [](const std::string& l) { return l + " weak"; }},
        {"term", [](const std::string& l) { return l.substr(0, 2); }},
        {"term in lower case", [&](const std::string& l) { return lower(l.substr(0, 2)); }},
        {"empty", [](const std::string&) { return std::string(); }},
        {"notes only", [](const std::string&) { return std::string("weak (sh)"); }},
    };
    // Each spelling and the one it must end as.
    const std::vector<std::pair<std::string, std::string>> same = {
        {"lower", "upper"}, {"upper with a note", "upper"}, {"term in lower case", "term"}, {"notes only", "empty"}};
    for (const double start : {0.05, 0.2}) {
        std::map<std::string, End> ends;
        for (const auto& [name, spell] : spellings) {
            SCOPED_TRACE(name + ", start " + std::to_string(start));
            book.book.clear();
            NoisyFit f(fset, crun);
            if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
            for (Level& l : f.levels) l.label = spell(l.label);
            f.fillTable(false, false);
            f.startOff(true, 0, start);
            f.ultimateFit();
            const std::string log = book.book.text();
            const std::size_t v = log.rfind("*** Ultimate fit ");
            ASSERT_NE(v, std::string::npos) << log.substr(0, 3000);
            End e{f.values(), f.assignment(), f.rms(), log.substr(v, log.find(" at ", v) - v)};
            if (name == "upper" && start == 0.05) {
                EXPECT_EQ(f.rightRows(), NoisyFit::kLevels);
                EXPECT_LT(f.rms(), 10.0);
            }
            ends[name] = e;
        }
        for (const auto& [spelling, as] : same) {
            SCOPED_TRACE(spelling + " against " + as + ", start " + std::to_string(start));
            EXPECT_EQ(ends[spelling].values, ends[as].values);
            EXPECT_EQ(ends[spelling].assignment, ends[as].assignment);
            EXPECT_EQ(ends[spelling].rms, ends[as].rms);
            EXPECT_EQ(ends[spelling].verdict, ends[as].verdict);
        }
    }
}

// Eav fixed at values that put the calculated ground level 0 to 600 cm-1 from zero, the observed
// ground level at 5 cm-1: the fit measures the calculated levels from the lowest one throughout
// (every row of the table a height above the ground state), and since those heights do not
// depend on Eav, every offset takes the same road: Runs that never climb, the same end values
// and the same RMS deviation, which a calculation at the end values gives again, at a minimum
// a further Run does not lower. Observed energies that all stand 300 cm-1 too high share that
// offset: with Eav fixed the Log Book says so and names Eav; with Eav free it does not.
TEST(AutoMatchRoad, AFixedEavMeasuresFromTheLowestLevelWhateverItsValue) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct End {
        std::vector<double> values;
        double rms = 0;
    };
    std::vector<End> ends;
    const std::string note = "fitted levels share one offset of ";
    for (const double ground : {0.0, 150.0, 300.0, 480.0, 520.0, 600.0}) {
        SCOPED_TRACE("ground level " + std::to_string(ground) + " cm-1 from zero");
        book.book.clear();
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        f.levels[0].obs = 5;
        const double shift = ground - crun.levelrecords(1).energy;
        f.fillTable(false, true);
        f.free.erase(f.free.begin());  // Eav fixed
        f.w.Grid1.setText(1, pgrid::Opt, "0");
        f.startOff(false, shift, -0.05);
        const double eav = f.truth(1) + shift;
        f.w.Grid1.setNumber(1, pgrid::Final, eav, std::to_string(eav));
        crun.parvalues(1) = eav;
        std::vector<double> rms;
        for (int run = 0; run < 8; ++run) {
            SCOPED_TRACE("Run " + std::to_string(run + 1));
            crun.icalctype = run < 4 ? 10 : 50;
            ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(0, 2000);
            rms.push_back(f.rms());
            const double e1 = crun.levelrecords(1).energy;
            for (int r = 1; r < f.w.Grid2.rows(); ++r) {
                const auto st = f.w.Grid2.number(r, egrid::State);
                ASSERT_TRUE(st.has_value());
                EXPECT_NEAR(f.w.Grid2.leadingNumber(r, egrid::Calc), crun.levelrecords(static_cast<int>(*st)).energy - e1, 1e-3)
                    << "row " << r;
            }
            if (run > 0) { EXPECT_LE(rms[run], rms[run - 1] * (1 + 1e-6)) << "the Run went uphill"; }
        }
        EXPECT_EQ(*f.w.Grid1.number(1, pgrid::Final), eav) << "the fixed Eav moved";
        // A calculation of its own at the values shown, its levels measured from the lowest.
        {
            CalcRun at = crun;
            for (int p = 1; p <= at.nPar; ++p) at.parvalues(p) = f.w.Grid1.leadingNumber(p, pgrid::Final);
            at.fitStep = 2;
            ASSERT_TRUE(f.w.runCalculation(at, fset, {0, 10, 2}));
            double ss = 0;
            for (std::size_t i = 0; i < f.levels.size(); ++i) {
                const double d = f.levels[i].obs - (at.levelrecords(f.levels[i].state).energy - at.levelrecords(1).energy);
                ss += d * d;
            }
            EXPECT_NEAR(std::sqrt(ss / static_cast<double>(f.levels.size())), f.rms(), 1e-4);
        }
        EXPECT_EQ(book.book.text().find(note), std::string::npos);
        const double last = f.rms();
        crun.icalctype = 10;
        ASSERT_TRUE(cmdrun_sub(fset, crun, f.w));
        EXPECT_GE(f.rms(), last * (1 - 1e-5)) << "the Runs stopped short of the minimum";
        ends.push_back({f.values(), f.rms()});
    }
    for (std::size_t i = 1; i < ends.size(); ++i) {
        SCOPED_TRACE("offset " + std::to_string(i) + " against the first");
        EXPECT_NEAR(ends[i].rms, ends[0].rms, 1e-4 * ends[0].rms);
        for (std::size_t p = 1; p < ends[0].values.size(); ++p)
            EXPECT_NEAR(ends[i].values[p], ends[0].values[p], 1e-3 + 1e-6 * std::fabs(ends[0].values[p])) << "row " << p + 1;
    }
    // Every observed energy 300 cm-1 too high.
    for (const bool eavFree : {false, true}) {
        SCOPED_TRACE(eavFree ? "Eav free" : "Eav fixed");
        book.book.clear();
        NoisyFit f(fset, crun);
        ASSERT_TRUE(f.setUp());
        for (Level& l : f.levels) l.obs += 300;
        f.fillTable(false, true);
        // The crystal field free (and Eav where it is free), the free ion held.
        f.free.erase(std::remove_if(f.free.begin(), f.free.end(), [&](int p) { return p <= crun.nFIP && (p > 1 || !eavFree); }),
                     f.free.end());
        for (int p = 1; p <= crun.nFIP; ++p)
            if (std::find(f.free.begin(), f.free.end(), p) == f.free.end()) f.w.Grid1.setText(p, pgrid::Opt, "0");
        f.startOff(false, 0, -0.02);
        crun.icalctype = 10;
        // Each Run that raises the RMS deviation says so, and why.
        double before = f.rms();
        for (int run = 0; run < 3; ++run) {
            SCOPED_TRACE("Run " + std::to_string(run + 1));
            const std::size_t from = book.book.text().size();
            ASSERT_TRUE(cmdrun_sub(fset, crun, f.w)) << book.book.text().substr(from, 3000);
            const std::string said = book.book.text().substr(from);
            if (run > 0 && f.rms() > before * (1 + 1e-6)) {
                EXPECT_NE(said.find("The step raised the RMS Dev. from "), std::string::npos) << said.substr(0, 3000);
            } else if (run > 0) {
                EXPECT_EQ(said.find("The step raised the RMS Dev. from "), std::string::npos);
            }
            before = f.rms();
        }
        const std::string log = book.book.text();
        const std::size_t at = log.find(note);
        if (eavFree) {
            EXPECT_EQ(at, std::string::npos) << log.substr(0, 3000);
            EXPECT_LT(f.rms(), 10.0);  // Eav takes the offset
        } else {
            ASSERT_NE(at, std::string::npos) << log.substr(0, 3000);
            const double offset = std::strtod(log.c_str() + at + note.size(), nullptr);
            EXPECT_NEAR(offset, 300.0, 30.0) << log.substr(at, 300);
            EXPECT_NE(log.find("Free Eav (Opt. 1)", at), std::string::npos) << log.substr(at, 300);
        }
    }
}

namespace {

// The first line of the ultimate fit's verdict in a Log Book text.
std::string verdictLine(const std::string& log) {
    const std::size_t at = log.rfind("*** Ultimate fit ");
    if (at == std::string::npos || log.compare(at, 25, "*** Ultimate fit started ") == 0) return std::string();
    return log.substr(at, log.find_first_of("\r\n", at) - at);
}

// The passes a verdict line counts ("after N iterations"), 0 when it gives none.
int passesOf(const std::string& line) {
    const std::size_t at = line.find(" after ");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 7);
}

// How a road ended: the RMS deviation shown, the State# column, the verdict line and the rows.
struct RoadEnd {
    double rms = 0;
    std::vector<std::string> states;
    std::string line;
    int observed = 0, fitted = 0;
};

RoadEnd endOf(NoisyFit& f, const std::string& log) {
    RoadEnd e;
    e.rms = f.rms();
    e.line = verdictLine(log);
    for (int r = 1; r < f.w.Grid2.rows(); ++r) {
        e.states.push_back(f.w.Grid2.text(r, egrid::State));
        if (!f.w.Grid2.number(r, egrid::Obs)) continue;
        ++e.observed;
        const auto s = f.w.Grid2.number(r, egrid::State);
        if (s && *s >= 1 && *s <= f.crun.nstates()) ++e.fitted;
    }
    return e;
}

// The ultimate fit from `start` off with AutoMatch ticked and the State# of the `given` lowest
// levels given ("--" in the others); with `press`, one AutoMatch press first.
RoadEnd fewGivenRoad(FitSet& fset, CalcRun& crun, ScopedMemoryLogBook& book, double start, int given, bool press) {
    book.book.clear();
    NoisyFit f(fset, crun);
    if (!f.setUp()) return {};
    f.fillTable(false, true);
    for (int r = given + 1; r < f.w.Grid2.rows(); ++r) f.w.Grid2.setText(r, egrid::State, "--");
    f.startOff(true, 0, start);
    if (press) Cmdauto_sub(fset, crun, f.w);
    f.ultimateFit();
    return endOf(f, book.book.text());
}

}  // namespace

// The State# of the 5 or 10 lowest levels given and "--" in the other rows, AutoMatch ticked,
// from starts 5-30 % off: the rows without a State# are matched around the given ones from the
// first pass on, so that every fit ends within 1.5 times the reference (the same start with every
// State# given and AutoMatch unticked) wherever the fit without any State# does, and a fit that
// does not says so; no fit with most observed rows unassigned or stopped by the iteration limit
// is "successfully completed"; one AutoMatch press before the fit ends where no press ends.
TEST(AutoMatchRoad, AFewGivenStateNumbersDoNoWorseThanNone) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    for (const double start : {-0.30, -0.15, -0.05, 0.05, 0.15, 0.30}) {
        double reference = 0;
        {
            book.book.clear();
            NoisyFit f(fset, crun);
            if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
            f.fillTable(false, true);
            f.startOff(false, 0, start);
            f.ultimateFit();
            reference = f.rms();
        }
        const RoadEnd none = fewGivenRoad(fset, crun, book, start, 0, false);
        for (const int given : {5, 10}) {
            SCOPED_TRACE("start " + std::to_string(start) + ", " + std::to_string(given) + " State# given");
            const RoadEnd plain = fewGivenRoad(fset, crun, book, start, given, false);
            const RoadEnd pressed = fewGivenRoad(fset, crun, book, start, given, true);
            for (const RoadEnd* e : {&plain, &pressed}) {
                const bool success = e->line.rfind("*** Ultimate fit successfully completed", 0) == 0;
                if (e->rms > 1.5 * reference) { EXPECT_FALSE(success) << e->line; }
                if (success) {
                    EXPECT_GE(2 * e->fitted, e->observed) << e->line;
                    EXPECT_LT(passesOf(e->line), 20) << e->line;
                }
                // The rows without a State# are matched: the fit uses every observed row.
                EXPECT_EQ(e->fitted, e->observed) << e->line;
                if (none.rms <= 1.5 * reference) { EXPECT_LE(e->rms, 1.5 * reference) << e->line; }
            }
            EXPECT_EQ(pressed.rms, plain.rms);
            EXPECT_EQ(pressed.states, plain.states);
            EXPECT_EQ(pressed.line.substr(0, 40), plain.line.substr(0, 40));
        }
    }
}

// Two pairs of given State# swapped (rows 2 and 4, 31 and 32), AutoMatch ticked, the default
// iteration limit: the fit of the given assignment swings between two sets about 0.3 cm-1 apart
// at an RMS deviation of 32.5; the swing is told while passes are left (by pass 12), so that the
// fit of AutoMatch's assignment gets its passes and ends at the reference (the right
// assignment's minimum) within the limit, saying "successfully completed" only when it converged.
TEST(AutoMatchRoad, ASwingIsToldInTimeForTheMatchingToEndAtTheReference) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    double reference = 0;
    {
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        f.fillTable(false, true);
        f.startOff(false, 0, -0.05);
        f.ultimateFit();
        reference = f.rms();
    }
    for (const double start : {-0.05, 0.05, 0.1}) {
        SCOPED_TRACE("start " + std::to_string(start));
        book.book.clear();
        NoisyFit f(fset, crun);
        ASSERT_TRUE(f.setUp());
        f.fillTable(false, true);
        swapStatePairs(f.w.Grid2, {{2, 4}, {31, 32}});
        f.startOff(true, 0, start);
        ASSERT_EQ(f.w.mnuoptionsmaxiteration.tag, "20");
        int passes = 0;
        crun.icalctype = 50;
        CmdUfit_Click(fset, crun, f.w, {}, [&](CFfitModel& w) {
            // The passes of the road (a refit of the settled assignment from the start values
            // that may follow is a fit of its own).
            if (book.book.text().find("Refit of the assignment from the start values") == std::string::npos) ++passes;
            return cmdrun_sub(fset, crun, w);
        });
        const std::string log = book.book.text(), line = verdictLine(log);
        EXPECT_LE(passes, 20);
        // Told as a swing, or as passes that gain nothing on the best before they alternate.
        std::size_t swing = log.find(": the fit with the given assignment swings between RMS Dev. ");
        if (swing == std::string::npos) swing = log.find(": the fit with the given assignment gains nothing after pass #");
        ASSERT_NE(swing, std::string::npos) << line;
        const int at = std::atoi(log.c_str() + log.rfind("Pass #", swing) + 6);
        EXPECT_LE(at, 12);
        EXPECT_LE(f.rms(), reference + 1e-3) << line;
        EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
        // Not a success: the iteration limit ended it, or it converged with State# the user gave
        // moved, and says which.
        if (!f.succeeded(log) && line.rfind("*** Ultimate fit converged after ", 0) == 0) {
            EXPECT_NE(line.find("with the assignment AutoMatch made"), std::string::npos) << line;
            EXPECT_NE(log.find("whose State# the user gave another state: row ", log.rfind("*** Ultimate fit ")),
                      std::string::npos);
        } else if (!f.succeeded(log)) {
            EXPECT_EQ(line.rfind("*** Ultimate fit unsuccessfully completed at ", 0), 0u) << line;
            EXPECT_NE(line.find("the iteration limit of 20 passes ended the fit"), std::string::npos) << line;
        }
    }
}

// The swing test reads the RMS deviations against their size: two sets alternating with returns
// within a hundredth of the deviation swing at any size of it, also while the upper set still
// comes down, so that the swing is told as soon as it shows; a fit falling slowly, one whose
// lower passes still fall or whose upper passes climb does not, and the convergence limit is
// the least band.
TEST(FitRunRules, ASwingIsJudgedAgainstTheSizeOfTheRms) {
    struct Case {
        const char* what;
        std::vector<double> R;  // R[0] unused
        bool swings;
    };
    const Case cases[] = {
        {"two sets at 32.5, returns within 0.3", {0, 33.4, 32.49, 32.74, 32.48, 32.86, 32.47}, true},
        {"the same scaled to 3.25", {0, 3.34, 3.249, 3.274, 3.248, 3.286, 3.247}, true},
        {"two sets at 0.1, within the limit", {0, 0.2, 0.1000, 0.1015, 0.1005, 0.1015, 0.1005}, true},
        {"falling slowly", {0, 33.0, 32.9, 32.8, 32.7, 32.6, 32.5}, false},
        {"up and down without coming back", {0, 40.0, 30.0, 36.0, 26.0, 33.0, 22.0}, false},
        {"returns within 2 % only", {0, 33.4, 32.0, 33.0, 32.6, 33.6, 32.0}, false},
        {"two sets, the upper one still coming down", {0, 36.0, 32.49, 35.1, 32.48, 34.2, 32.47}, true},
        {"the same from its first four passes", {0, 36.0, 32.49, 35.1, 32.48}, true},
        {"the lower set still falling", {0, 36.0, 32.49, 35.1, 31.9, 34.2, 31.3}, false},
        {"the upper set climbing", {0, 33.0, 32.49, 33.6, 32.48, 34.2, 32.47}, false},
    };
    for (const Case& k : cases) {
        const int L = static_cast<int>(k.R.size()) - 1;
        EXPECT_EQ(ultimateSwinging(k.R, L, 0.001), k.swings) << k.what;
    }
}

// A held assignment's fit gains nothing more once two passes in a row end above its best pass by
// more than the convergence limit (the RMS histories of Nd with two pairs swapped within and across
// multiplets, before the passes alternate within the swing band); a fit still falling, one whose
// latest pass is its best, one that rose for a single pass or rose within the limit does not.
TEST(FitRunRules, AFitThatEndsTwicePassesAboveItsBestGainsNothing) {
    struct Case {
        const char* what;
        std::vector<double> R;  // R[0] unused
        int since;              // the best pass told, 0: nothing told
    };
    const Case cases[] = {
        {"up twice after its best (swapped pairs, 30 % below)", {0, 277.71, 211.81, 204.79, 204.25, 204.97, 207.15}, 4},
        {"up twice after its best (5 % below)", {0, 207.51, 204.60, 204.19, 204.39, 207.54}, 3},
        {"the same with a pass back down since", {0, 207.51, 204.60, 204.19, 204.39, 207.54, 206.26}, 3},
        {"falling", {0, 225.17, 201.18, 198.88, 198.71, 198.65}, 0},
        {"falling slowly", {0, 33.0, 32.9, 32.8, 32.7, 32.6, 32.5}, 0},
        {"one pass up", {0, 225.17, 201.18, 198.88, 198.71, 199.10}, 0},
        {"the latest pass its best", {0, 33.4, 32.49, 32.74, 32.48, 32.86, 32.47}, 0},
        {"up twice within the limit", {0, 6.9, 6.86, 6.8523, 6.8526, 6.8528}, 0},
        {"three passes only", {0, 30.0, 20.0, 25.0}, 0},
    };
    for (const Case& k : cases) {
        const int L = static_cast<int>(k.R.size()) - 1;
        EXPECT_EQ(ultimateNoGainSince(k.R, L, 0.001), k.since) << k.what;
    }
}

// Who gave the State# decides what the verdict may call a success. AutoMatch unticked, start 5 %
// off: the right State# typed in every row is "successfully completed"; typed in only 40 of the
// 100 rows ("--" in the others) the fit converges on those 40 and says it used only 40 of the 100
// observed rows; written by a matching (as the Return of differential evolution writes them) it
// converges at the same minimum but says the assignment is a matching's, whose minimum may be a
// local one. Every verdict says how many observed rows the fit used.
TEST(AutoMatchRoad, TheVerdictSaysWhoseAssignmentAndHowManyRowsItFitted) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct Case {
        const char* what;
        int typed;     // rows 1 .. typed hold the State# as the user typed them
        bool matched;  // the other rows hold theirs as a matching wrote them (else "--")
        std::string line, rows;
    };
    const Case cases[] = {
        {"every State# typed", 100, false, "*** Ultimate fit successfully completed after ",
         "The fit used 100 of the 100 observed rows; all of them have the State# the user gave."},
        {"40 State# typed, the rest --", 40, false, "the fit used only 40 of the 100 observed rows",
         "The fit used 40 of the 100 observed rows; all of them have the State# the user gave."},
        {"every State# a matching's", 0, true,
         "with an assignment a matching wrote (AutoMatch, Adopt or the Return of differential evolution) (no State# "
         "given): the minimum may be a local one.",
         "The fit used 100 of the 100 observed rows; 0 of those have the State# the user gave"},
        {"10 typed, 90 a matching's", 10, true, "(10 of the 100 fitted rows given a State#): the minimum may be a local one.",
         "The fit used 100 of the 100 observed rows; 10 of those have the State# the user gave"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        book.book.clear();
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        f.fillTable(false, true);
        for (int r = k.typed + 1; r < f.w.Grid2.rows(); ++r) {
            const std::string s = f.w.Grid2.text(r, egrid::State);
            if (k.matched) f.w.Grid2.setMatchedText(r, egrid::State, s);
            else f.w.Grid2.setText(r, egrid::State, "--");
        }
        f.startOff(false, 0, 0.05);
        f.ultimateFit();
        const std::string log = book.book.text(), line = verdictLine(log);
        EXPECT_NE(line.find(k.line), std::string::npos) << line;
        EXPECT_EQ(f.succeeded(log), k.typed == 100) << line;
        EXPECT_NE(log.find(k.rows), std::string::npos) << log.substr(log.rfind("*** Ultimate fit "), 600);
        if (k.typed < 100 && k.matched) { EXPECT_LT(f.rms(), 10.0); }  // the right assignment's minimum
    }
}

// Every State# given, two pairs of rows swapped, AutoMatch ticked, from starts below and above
// the minimum: pairs of the same multiplet (whose labels cannot tell them apart) and pairs across
// two multiplets (whose labels each disagree with the state given). No fit is "successfully
// completed" above 1.5 times the minimum of the right assignment (the same start with every
// State# right and AutoMatch unticked); where AutoMatch moved a State# the user gave, the verdict
// names the rows and is no plain success; a fitted row whose label disagrees with its state is
// named; the mended road ends no higher than the swapped assignment's own fit, and the RMS
// deviation shown is that of the table. Once the matching has settled, the settled assignment
// is fitted from the start values too and the lower end kept: every road ends within 1.1 times
// the minimum (the road through the wrong assignment alone ended at 8.80-13.41 against 6.85
// across two multiplets), and where the refit is lower it is the end left in the table and the
// one the verdict speaks of.
TEST(AutoMatchRoad, ASwapMendedByAutoMatchIsNamedAndNoSuccessAboveTheMinimum) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    std::vector<std::pair<int, int>> across;  // table rows (energy order) of neighbours in two multiplets
    {
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        across = neighboursInTwoMultiplets(f);
        ASSERT_EQ(across.size(), 2u);
    }
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> pairs;
    };
    const Case cases[] = {
        {"pairs within a multiplet", {{2, 4}, {31, 32}}},
        {"pairs across two multiplets", across},
    };
    int refitsKept = 0;
    for (const double start : {-0.3, -0.1, 0.1}) {
        double reference = 0;
        {
            book.book.clear();
            NoisyFit f(fset, crun);
            ASSERT_TRUE(f.setUp());
            f.fillTable(false, true);
            f.startOff(false, 0, start);
            f.ultimateFit();
            reference = f.rms();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", start " + std::to_string(start));
            // The swapped assignment's own fit: AutoMatch unticked.
            double swappedFit = 0;
            for (const bool automatch : {false, true}) {
                book.book.clear();
                NoisyFit f(fset, crun);
                ASSERT_TRUE(f.setUp());
                f.fillTable(false, true);
                FitTable& g = f.w.Grid2;
                swapStatePairs(g, c.pairs);
                f.startOff(automatch, 0, start);
                f.ultimateFit();
                const std::string log = book.book.text(), line = verdictLine(log);
                const std::string verdict = log.substr(log.rfind("*** Ultimate fit "));
                if (!automatch) {
                    swappedFit = f.rms();
                    continue;
                }
                const bool success = f.succeeded(log);
                if (f.rms() > 1.5 * reference) { EXPECT_FALSE(success) << line; }
                EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3) << line;
                EXPECT_LE(f.rms(), swappedFit + 1e-3) << line;
                // Mending the mistake leads no worse than giving it right.
                EXPECT_LE(f.rms(), 1.1 * reference) << "minimum " << reference << ": " << verdict.substr(0, 2000);
                // A refit from the start values that ends lower is the end kept: its RMS deviation is
                // the one shown and the one of the verdict's first line, and no note speaks of
                // another set left in the table.
                const std::string refit = "The fit of the assignment the matching settled, from the start values: ";
                const std::size_t at = verdict.find(refit);
                if (at != std::string::npos && verdict.find(" of the road's end: it is left in the table.", at) != std::string::npos) {
                    ++refitsKept;
                    const std::size_t figure = verdict.find(" at RMS Dev. ", at);
                    ASSERT_NE(figure, std::string::npos) << verdict.substr(at, 300);
                    const double kept = std::strtod(verdict.c_str() + figure + 13, nullptr);
                    EXPECT_NEAR(kept, f.rms(), 1e-4) << verdict.substr(at, 300);
                    const std::size_t first = line.find("(RMS Dev. ");
                    ASSERT_NE(first, std::string::npos) << line;
                    EXPECT_NEAR(std::strtod(line.c_str() + first + 10, nullptr), f.rms(), 1e-4) << line;
                    EXPECT_EQ(verdict.find("The parameter set of the best pass"), std::string::npos) << verdict.substr(0, 2000);
                    EXPECT_EQ(verdict.find("is left in the table with its assignment"), std::string::npos)
                        << verdict.substr(0, 2000);
                }
                // Rows whose given State# the fit's end holds no more are named, and so is a
                // crossed row: by its row number, its observed energy and its label.
                int moved = 0;
                for (const auto& [a, b] : c.pairs)
                    for (const int r : {a, b}) {
                        const std::string given = r == a ? std::to_string(f.levels[static_cast<std::size_t>(b) - 1].state)
                                                         : std::to_string(f.levels[static_cast<std::size_t>(a) - 1].state);
                        if (vb::Trim(g.text(r, egrid::State)) == given) continue;
                        ++moved;
                        EXPECT_NE(verdict.find("row " + std::to_string(r) + " (Obs "), std::string::npos)
                            << "row " << r << ": " << verdict.substr(0, 2000);
                    }
                if (moved > 0) {
                    EXPECT_FALSE(success) << line;
                    EXPECT_NE(verdict.find("whose State# the user gave another state"), std::string::npos)
                        << verdict.substr(0, 2000);
                }
                // A row of a pair across two multiplets still on its partner's state holds a state
                // of another J than its label: named.
                for (const auto& [a, b] : c.pairs)
                    for (const int r : {a, b}) {
                        const Level& own = f.levels[static_cast<std::size_t>(r) - 1];
                        const Level& partner = f.levels[static_cast<std::size_t>(r == a ? b : a) - 1];
                        if (own.label == partner.label) continue;
                        if (static_cast<int>(g.leadingNumber(r, egrid::State)) != partner.state) continue;
                        EXPECT_NE(verdict.find("row " + std::to_string(r) + " Obs "), std::string::npos)
                            << "row " << r << " \"" << own.label << "\" on state " << partner.state << " ("
                            << partner.label << "): " << verdict.substr(0, 2000);
                    }
            }
        }
    }
    // Across two multiplets the road alone ends in another basin at every start: the refit is kept.
    EXPECT_GE(refitsKept, 3);
}

namespace {

// Observed rows in order of observed energy whose State# is below that of a row of lower
// observed energy: rows the matching left off the order of the calculated states.
int rowsOffOrder(const NoisyFit& f) {
    std::vector<std::pair<double, int>> rows;
    for (int r = 1; r < f.w.Grid2.rows(); ++r) {
        const auto o = f.w.Grid2.number(r, egrid::Obs);
        const auto s = f.w.Grid2.number(r, egrid::State);
        if (o && s) rows.push_back({*o, static_cast<int>(*s)});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    int off = 0, highest = 0;
    for (const auto& [e, s] : rows) {
        if (s < highest) ++off;
        highest = std::max(highest, s);
    }
    return off;
}

}  // namespace

// The noisy set without State#, AutoMatch ticked, the free ion 1 % and the crystal field 5-30 %
// below the levels' own values: labelled as papers print them (term and J of the dominant
// component), with " ?" after each label, and without labels. Labels only add information:
// wherever the road without labels ends within 1.5 times the reference (the same start with
// every State# given and AutoMatch unticked), the labelled roads do too, and the printed labels
// leave no fewer rows on their right state.
TEST(AutoMatchRoad, LabelsLeadTheRoadNoWorseThanNoLabels) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    struct End {
        double rms = 0;
        int right = 0;
        std::string line;
    };
    const std::vector<std::pair<std::string, std::function<std::string(const std::string&)>>> spellings = {
        {"printed", [](const std::string& l) { return l; }},
        {"uncertain", [](const std::string& l) { return l + " ?"; }},
        {"none", [](const std::string&) { return std::string(); }},
    };
    for (const double start : {-0.30, -0.20, -0.10, -0.05}) {
        auto road = [&](const std::function<std::string(const std::string&)>& spell, bool given) {
            book.book.clear();
            NoisyFit f(fset, crun);
            if (!f.setUp()) return End{};
            for (Level& l : f.levels) l.label = spell(l.label);
            f.fillTable(false, given);
            f.freeIonStart = -0.01;
            f.startOff(!given, 0, start);
            f.ultimateFit();
            return End{f.rms(), f.rightRows(), verdictLine(book.book.text())};
        };
        const End reference = road(spellings[0].second, true);
        if (reference.rms == 0) GTEST_SKIP() << "default.par or RME/ not beside the program";
        ASSERT_LT(reference.rms, 10.0) << reference.line;
        std::map<std::string, End> ends;
        for (const auto& [name, spell] : spellings) ends[name] = road(spell, false);
        for (const char* name : {"printed", "uncertain"}) {
            SCOPED_TRACE(std::string(name) + " labels, crystal field from " + std::to_string(start));
            if (ends["none"].rms <= 1.5 * reference.rms) {
                EXPECT_LE(ends[name].rms, 1.5 * reference.rms) << ends[name].line;
            }
        }
        EXPECT_GE(ends["printed"].right, ends["none"].right) << "crystal field from " << start;
    }
}

// One AutoMatch of the noisy set without State# at the levels' own values: with the printed
// labels every row gets its right state, no fewer than without labels, and no row stands off
// the order of the states that the right assignment does not have (the labels keep the rows
// whose levels the noise has crossed, as they are).
TEST(AutoMatchRoad, LabelsLeaveNoRowOffOrderAtTheRightValues) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    int offInTheRightAssignment = -1, rightWithout = -1;
    for (const bool labelled : {false, true}) {
        SCOPED_TRACE(labelled ? "printed labels" : "no labels");
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        if (!labelled)
            for (Level& l : f.levels) l.label.clear();
        f.fillTable(false, true);
        if (offInTheRightAssignment < 0) offInTheRightAssignment = rowsOffOrder(f);
        for (int r = 1; r < f.w.Grid2.rows(); ++r) f.w.Grid2.setText(r, egrid::State, "");
        f.w.mnuoptionsautoupdate.checked = true;
        f.w.cmdupdatesv.tag = "1";
        crun.fitStep = 1;
        updateenergiesNow(fset, crun, f.w);
        const AutoMatchReport rep = autoMatchLevels(fset, crun, f.w);
        EXPECT_TRUE(rep.fullMatching);
        if (!labelled) {
            rightWithout = f.rightRows();
            EXPECT_EQ(rowsOffOrder(f), 0);
        } else {
            EXPECT_EQ(f.rightRows(), NoisyFit::kLevels) << rep.note;
            EXPECT_GE(f.rightRows(), rightWithout);
            EXPECT_LE(rowsOffOrder(f), offInTheRightAssignment);
        }
    }
}

// The State# of the 5, 20 or 40 lowest levels given and "--" in the other rows, the labels as
// papers print them, AutoMatch ticked, the free ion 1 % and the crystal field 5 %, 15 % and 30 %
// below the levels' own values: the roads with a few right State# given end no higher than the
// road without any State# (within 1 %), with every observed row fitted, and wherever that road
// ends within 1.5 times the reference (every State# given, AutoMatch unticked) they do too. (With
// 40 given from 30 % below, the matching around them declined a cheaper assignment whose RMS
// deviation before a fit was the larger, and the road ended at 10.45 against 6.71 without any.)
TEST(AutoMatchRoad, AFewRightStateNumbersWithLabelsDoNoWorseThanNone) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    for (const double start : {-0.30, -0.15, -0.05}) {
        auto road = [&](int given, bool automatch) {
            book.book.clear();
            NoisyFit f(fset, crun);
            if (!f.setUp()) return RoadEnd{};
            f.fillTable(false, true);
            for (int r = given + 1; r < f.w.Grid2.rows(); ++r) f.w.Grid2.setText(r, egrid::State, "--");
            f.freeIonStart = -0.01;
            f.startOff(automatch, 0, start);
            f.ultimateFit();
            return endOf(f, book.book.text());
        };
        const RoadEnd reference = road(NoisyFit::kLevels, false);
        if (reference.observed == 0) GTEST_SKIP() << "default.par or RME/ not beside the program";
        const RoadEnd none = road(0, true);
        for (const int given : {5, 20, 40}) {
            SCOPED_TRACE("crystal field from " + std::to_string(start) + ", " + std::to_string(given) + " State# given");
            const RoadEnd e = road(given, true);
            EXPECT_EQ(e.fitted, e.observed) << e.line;
            // (The road without any State# may end below the right assignment's minimum, with rows of the
            // noisy set on states that fit them closer; the given rows hold the right ones.)
            EXPECT_LE(e.rms, 1.01 * std::max(none.rms, reference.rms))
                << "reference " << reference.rms << ", none " << none.rms << ": " << e.line;
            if (none.rms <= 1.5 * reference.rms) {
                EXPECT_LE(e.rms, 1.5 * reference.rms) << "reference " << reference.rms << ", none " << none.rms << ": " << e.line;
            }
        }
    }
}


// Every State# given, pairs swapped within and across multiplets, AutoMatch ticked, the default
// limit of 20 passes: the fit of the swapped assignment reaches its lowest pass and then wanders
// up and down above it (at an RMS deviation near 205 against the noise level of 6.85) for several
// passes before its passes alternate within the swing band (told at pass 10 or 12, and the road
// then ran out of passes). Told once two passes end above the best, the matching has the passes
// it needs: the fit converges within the limit at the right assignment's minimum or below it
// (the reference: every State# right, AutoMatch unticked; the matching may move a row of the
// noisy set to a state that fits it closer).
TEST(AutoMatchRoad, ASwapWhoseFitWandersAboveItsBestIsToldInTimeToConvergeWithinTheLimit) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    std::vector<std::pair<int, int>> across;  // table rows (energy order) of neighbours in two multiplets
    {
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        across = neighboursInTwoMultiplets(f);
        ASSERT_EQ(across.size(), 2u);
    }
    struct Case {
        const char* what;
        double start;
        std::vector<std::pair<int, int>> pairs;
    };
    const Case cases[] = {
        {"two pairs within and two across multiplets, 30 % below", -0.30, {{2, 4}, {31, 32}, across[0], across[1]}},
        {"a pair within and one across, 5 % below", -0.05, {{2, 4}, across[0]}},
        {"a pair within and one across, 20 % above", 0.20, {{2, 4}, across[0]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        double reference = 0;
        {
            book.book.clear();
            NoisyFit f(fset, crun);
            ASSERT_TRUE(f.setUp());
            f.fillTable(false, true);
            f.startOff(false, 0, c.start);
            f.ultimateFit();
            ASSERT_TRUE(f.succeeded(book.book.text()));
            reference = f.rms();
        }
        book.book.clear();
        NoisyFit f(fset, crun);
        ASSERT_TRUE(f.setUp());
        f.fillTable(false, true);
        swapStatePairs(f.w.Grid2, c.pairs);
        f.startOff(true, 0, c.start);
        ASSERT_EQ(f.w.mnuoptionsmaxiteration.tag, "20");
        f.ultimateFit();
        const std::string log = book.book.text(), line = verdictLine(log);
        const std::size_t told = log.find(": the fit with the given assignment gains nothing after pass #");
        ASSERT_NE(told, std::string::npos) << line;
        EXPECT_LE(std::atoi(log.c_str() + log.rfind("Pass #", told) + 6), 8) << log.substr(told, 200);
        EXPECT_EQ(line.rfind("*** Ultimate fit converged after ", 0), 0u) << line;
        EXPECT_LE(passesOf(line), 20) << line;
        EXPECT_LE(f.rms(), reference + 1e-3) << line;
        EXPECT_NEAR(f.recalculatedRms(), f.rms(), 1e-3);
        EXPECT_GE(f.rightRows(), NoisyFit::kLevels - 1);
    }
}

// The refit of the settled assignment may itself end at the iteration limit, still below the
// road's end: that end is kept as it stands. Pairs across two multiplets from 30 % below, at
// iteration limits short enough that the refit does not converge: the verdict says the limit
// ended the refit and is no success; the figure shown is that of the set in the table, as a
// calculation of its own at the table's values and State# finds it.
TEST(AutoMatchRoad, ARefitKeptAtTheIterationLimitIsTheSetShownAndNoSuccess) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    std::vector<std::pair<int, int>> across;
    {
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        across = neighboursInTwoMultiplets(f);
        ASSERT_EQ(across.size(), 2u);
    }
    const std::string refit = "The fit of the assignment the matching settled, from the start values: ";
    int keptAtTheLimit = 0;
    for (const int limit : {10, 12}) {
        SCOPED_TRACE("iteration limit " + std::to_string(limit));
        book.book.clear();
        NoisyFit f(fset, crun);
        ASSERT_TRUE(f.setUp());
        f.fillTable(false, true);
        swapStatePairs(f.w.Grid2, across);
        f.startOff(true, 0, -0.3);
        f.w.mnuoptionsmaxiteration.tag = std::to_string(limit);
        f.ultimateFit();
        const std::string log = book.book.text(), line = verdictLine(log);
        const std::string verdict = log.substr(log.rfind("*** Ultimate fit "));
        const std::size_t at = verdict.find(refit);
        ASSERT_NE(at, std::string::npos) << verdict.substr(0, 2000);
        const std::string said = verdict.substr(at + refit.size(), verdict.find('\n', at) - at - refit.size());
        if (said.rfind("ended at the iteration limit of " + std::to_string(limit) + " passes at RMS Dev. ", 0) != 0) continue;
        ++keptAtTheLimit;
        // Kept: below the road's end, and the set in the table.
        const double kept = std::strtod(said.c_str() + said.find(" at RMS Dev. ") + 13, nullptr);
        const double road = std::strtod(said.c_str() + said.find(", below ") + 8, nullptr);
        EXPECT_LT(kept, road) << said;
        EXPECT_NE(said.find("it is left in the table."), std::string::npos) << said;
        EXPECT_NEAR(f.rms(), kept, 1e-4) << said;
        // No success, and the verdict says that the limit ended the refit.
        EXPECT_FALSE(f.succeeded(log)) << line;
        EXPECT_NE(line.find("unsuccessfully completed"), std::string::npos) << line;
        EXPECT_NE(line.find("the iteration limit of " + std::to_string(limit) +
                            " passes ended the fit of the assignment the matching settled, from the start values."),
                  std::string::npos)
            << line;
        EXPECT_NE(verdict.find("whose State# the user gave another state"), std::string::npos) << verdict.substr(0, 2000);
        EXPECT_EQ(verdict.find("The parameter set of the best pass"), std::string::npos) << verdict.substr(0, 2000);
        // A calculation of its own at the values the table shows, with the table's State#: the
        // levels as calculated (Eav free places them) or measured from the lowest one.
        for (int p = 1; p <= crun.nPar; ++p) crun.parvalues(p) = f.w.Grid1.leadingNumber(p, pgrid::Final);
        f.calculateAtValues();
        const double e1 = crun.levelrecords(1).energy;
        double absolute = 0, heights = 0;
        int n = 0;
        for (int r = 1; r < f.w.Grid2.rows(); ++r) {
            const auto o = f.w.Grid2.number(r, egrid::Obs);
            const auto st = f.w.Grid2.number(r, egrid::State);
            if (!o || !st) continue;
            const double e = crun.levelrecords(static_cast<int>(*st)).energy;
            absolute += (*o - e) * (*o - e);
            heights += (*o - (e - e1)) * (*o - (e - e1));
            ++n;
        }
        ASSERT_GT(n, 0);
        const double own = std::min(std::fabs(std::sqrt(absolute / n) - kept), std::fabs(std::sqrt(heights / n) - kept));
        EXPECT_LT(own, 1e-3) << n << " rows: " << std::sqrt(absolute / n) << " as calculated, " << std::sqrt(heights / n)
                             << " from the lowest";
    }
    EXPECT_GE(keptAtTheLimit, 1);
}

// Every yield of an ultimate fit holds its yielding run, those of the refit of the settled
// assignment from the start values too: a command that asks the gate there is refused with the
// fit's message and does not run, and the fit ends bit for bit as the same fit undisturbed.
TEST(AutoMatchRoad, EveryYieldOfTheRoadAndItsRefitHoldsTheGate) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    platform::ScopedScriptedPrompts prompts;
    std::vector<std::pair<int, int>> across;
    {
        NoisyFit f(fset, crun);
        if (!f.setUp()) GTEST_SKIP() << "default.par or RME/ not beside the program";
        across = neighboursInTwoMultiplets(f);
        ASSERT_EQ(across.size(), 2u);
    }
    const std::string refitLine = "Refit of the assignment from the start values";
    struct End {
        std::vector<double> values;
        std::string log;
        int yields = 0, refitYields = 0;
        std::size_t shown = 0;
    };
    auto fit = [&](bool disturbed) {
        book.book.clear();
        prompts.script.clear();
        NoisyFit f(fset, crun);
        EXPECT_TRUE(f.setUp());
        f.fillTable(false, true);
        swapStatePairs(f.w.Grid2, across);
        f.startOff(true, 0, -0.3);
        f.w.mnuoptionsmaxiteration.tag = "10";
        crun.icalctype = 50;
        End e;
        CmdUfit_Click(fset, crun, f.w, [&](const platform::YieldingRun&) {
            ++e.yields;
            if (book.book.text().find(refitLine) != std::string::npos) ++e.refitYields;
            EXPECT_EQ(platform::yieldingRunMessage(), kUltimateFitInProgress) << "yield " << e.yields;
            if (!disturbed) return;
            bool ran = false;
            EXPECT_FALSE(admitted([&] { ran = true; })) << "yield " << e.yields;
            EXPECT_FALSE(ran);
            EXPECT_EQ(runAndPublish(RunMode::of(crun), [&](CalcRun&) {
                          ran = true;
                          return rundriver::RunStatus::Completed;
                      }),
                      rundriver::RunStatus::Cancelled);
            EXPECT_FALSE(ran);
        });
        for (int r = 1; r <= crun.nPar; ++r) e.values.push_back(crun.parvalues(r));
        e.log = book.book.text();
        e.shown = prompts.script.shown().size();
        return e;
    };
    const End undisturbed = fit(false);
    ASSERT_NE(undisturbed.log.find(refitLine), std::string::npos) << "the fit refits from the start values";
    EXPECT_GT(undisturbed.refitYields, 0);
    const End disturbed = fit(true);
    EXPECT_EQ(disturbed.yields, undisturbed.yields);
    EXPECT_EQ(disturbed.refitYields, undisturbed.refitYields);
    EXPECT_EQ(disturbed.values, undisturbed.values);
    EXPECT_EQ(disturbed.shown, undisturbed.shown + 2u * static_cast<std::size_t>(disturbed.yields))
        << "each command refused with one message";
    EXPECT_TRUE(platform::yieldingRunMessage().empty());
}
