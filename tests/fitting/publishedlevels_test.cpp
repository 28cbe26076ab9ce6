// The fitting road on published level lists: Pr3+ and Nd3+ in LaF3 as Carnall, Goodman, Rajnak and
// Rana (J. Chem. Phys. 90, 3443 (1989)) list them, each level with the paper's own label (the
// leading term and J, sometimes two names), read from the shared validation folder (the tests skip
// when it is absent). The labels are a paper's naming, not this program's: several disagree with
// the leading component of the state the program calculates. Labels only add information: from
// starts of the crystal field and the Slater parameters below and above the published values, the
// road with the published labels ends no worse than the same road with the labels emptied or
// marked uncertain, and at the minimum (every State# right, AutoMatch unticked) wherever that one
// does; one AutoMatch at the published values puts every row on its own state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "calc/realcf_main.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "fitting/automatchdriver.h"
#include "fitting/energyrefresh.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitrun.h"
#include "fitting/fitset.h"
#include "fitting/fitwindow.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "states/calcrun.h"
#include "states/states_shared.h"
#include "fitrun_fixture.h"
#include "support/publishedlists.h"
#include "support/scratchdir.h"

using namespace fitting;
using namespace publishedlists;
namespace fs = std::filesystem;

namespace {

// The published list as the observed levels of the fitting window, fitted on the program's own
// calculation: Eav, the Slater parameters, the spin-orbit coupling, alpha, beta, gamma and the
// crystal field free.
struct PublishedFit {
    FitSet& fset;
    CalcRun& crun;
    const PublishedCase& list;
    CFfitModel w;
    testsupport::ScratchDir scratch{"published"};
    std::string file;  // the parameter file the calculations read
    std::vector<int> free;
    DArray published;

    PublishedFit(FitSet& fset, CalcRun& crun, const PublishedCase& list) : fset(fset), crun(crun), list(list) {}
    ~PublishedFit() {
        if (!file.empty()) fs::remove(file);
    }

    bool calculate(Int16 step) {
        std::string p = file, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0", opt = "/cf";
        double shift = 0;
        const Int16 keepStep = crun.fitStep;
        crun.fitStep = step;
        const bool ok = realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun);
        crun.fitStep = keepStep;
        return ok;
    }
    void writeFile(Start start) {
        std::ofstream o(file, std::ios::binary);
        o << parameterFile(list, start);
    }

    // The window loaded from the published set; false when RME/ is not beside the program.
    bool setUp() {
        if (!fs::exists("RME")) return false;
        file = scratch.file("published.par");
        writeFile({});
        crun.icalctype = 10;
        crun.fitStep = 0;
        if (!calculate(0)) return false;
        designState(w);
        FitLoadContext ctx;
        loadDefaults(fset, crun, w, ctx);
        w.gridEventsOn = -1;
        w.runCalculation = [this](CalcRun& crun, const FitSet&, const FitCalcRequest& req) {
            std::string p = file, ev = "nul:", eng = "nul:", gen = "nul:", mc = "0.002", nv = "0",
                        opt = req.kind == 5 ? "/fi" : "/cf";
            double shift = 0;
            return runmode::inMode(crun, modeOf(req), [&] { return realCFmain(requestFor(crun, p, ev, eng, gen, mc, nv, opt, shift), crun); });
        };
        published = crun.parvalues;
        free = {1, 2, 3, 4, 5, 6, 7, 8};
        for (int p = crun.nFIP + 1; p <= crun.nPar; ++p) free.push_back(p);
        fitruntest::markFreeRows(crun, w, free);
        return true;
    }

    // The state a row of the list is on when every State# is right: the levels in order.
    int rightState(int level) const { return crun.nelectrons % 2 ? 2 * level - 1 : level; }

    // The list in the energy table, energies from the lowest level, the labels as `spell` writes
    // them, the right State# or none.
    void fillTable(const std::function<std::string(const std::string&)>& spell, bool withStates) {
        FitTable& g = w.Grid2;
        const int n = static_cast<int>(list.levels.size());
        g.setRows(n + 1);
        const double lowest = list.levels.front().energy;
        for (int r = 1; r <= n; ++r) {
            const PublishedLevel& l = list.levels[static_cast<std::size_t>(r - 1)];
            const double e = std::round((l.energy - lowest) * 100) / 100;
            g.setNumber(r, egrid::Obs, e, vb::CStr(e));
            g.setText(r, egrid::Label, spell(l.label));
            g.setText(r, egrid::Error, "1");
            g.setText(r, egrid::State, withStates ? std::to_string(rightState(r)) : std::string());
        }
        g.tag = "load";
    }

    // The Slater parameters and the crystal field moved by `start` in the parameter table, in the
    // values and in the file the calculations read, the levels in memory those of the start, the
    // window armed for a Run.
    void startFrom(Start start, bool automatch) {
        for (int p : free) {
            const double f = p >= 2 && p <= 4 ? start.slater : p > crun.nFIP ? start.crystalField : 1.0;
            const double v = published(p) * f;
            w.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
            crun.parvalues(p) = v;
        }
        writeFile(start);
        calculate(0);
        fitruntest::armFit(crun, w, automatch);
    }

    void ultimateFit() {
        crun.icalctype = 50;
        CmdUfit_Click(fset, crun, w);
    }
    double rms() const { return w.Grid1.leadingNumber(crun.nPar + 2, pgrid::Final); }
    int rightRows() const {
        int n = 0;
        for (int r = 1; r < w.Grid2.rows(); ++r) n += static_cast<int>(w.Grid2.leadingNumber(r, egrid::State)) == rightState(r);
        return n;
    }
    // Observed rows (in energy order) whose State# is below that of a row of lower energy.
    int rowsOffOrder() const {
        int off = 0, highest = 0;
        for (int r = 1; r < w.Grid2.rows(); ++r) {
            const auto s = w.Grid2.number(r, egrid::State);
            if (!s) continue;
            if (*s < highest) ++off;
            highest = std::max(highest, static_cast<int>(*s));
        }
        return off;
    }
};

std::string verdictLine(const std::string& log) {
    const std::size_t at = log.rfind("*** Ultimate fit ");
    if (at == std::string::npos) return std::string();
    return log.substr(at, log.find_first_of("\r\n", at) - at);
}

bool succeeded(const std::string& line) { return line.rfind("*** Ultimate fit successfully completed", 0) == 0; }

using Spelling = std::function<std::string(const std::string&)>;
const Spelling kPublished = [](const std::string& l) { return l; };
const Spelling kUncertain = [](const std::string& l) { return l + " ?"; };
const Spelling kEmpty = [](const std::string&) { return std::string(); };

struct RoadEnd {
    double rms = 0;
    int right = 0;
    std::string line;
};

// The ultimate fit of the list from `start`: every State# right and AutoMatch unticked (the
// minimum), or no State# and AutoMatch ticked.
RoadEnd road(const PublishedCase& list, Start start, const Spelling& spell, bool given) {
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    PublishedFit f(fset, crun, list);
    if (!f.setUp()) return {};
    f.fillTable(spell, given);
    f.startFrom(start, !given);
    f.ultimateFit();
    return {f.rms(), f.rightRows(), verdictLine(book.book.text())};
}

}  // namespace

// One AutoMatch of each list without State# at the published values: with the published labels,
// with the labels emptied and with them marked uncertain, every row goes to its own state and
// none stands off the order of the states.
TEST(PublishedLevels, OneAutoMatchAtThePublishedValuesPutsEveryRowOnItsOwnState) {
    platform::ScopedScriptedPrompts prompts;
    for (const char* ion : {"Pr3+:LaF3", "Nd3+:LaF3"}) {
        const PublishedCase* list = publishedCase(ion);
        if (!list) GTEST_SKIP() << "no published level lists at " << listPath();
        for (const auto& [name, spell] : std::vector<std::pair<const char*, Spelling>>{
                 {"published", kPublished}, {"empty", kEmpty}, {"uncertain", kUncertain}}) {
            SCOPED_TRACE(std::string(ion) + ", " + name + " labels");
            FitSet fset;
            CalcRun crun;
            ScopedMemoryLogBook book;
            PublishedFit f(fset, crun, *list);
            if (!f.setUp()) GTEST_SKIP() << "RME/ not beside the program";
            f.fillTable(spell, false);
            fitruntest::armFit(crun, f.w, true);
            updateenergiesNow(fset, crun, f.w);
            const AutoMatchReport rep = autoMatchLevels(fset, crun, f.w);
            EXPECT_EQ(f.rowsOffOrder(), 0) << rep.note;
            EXPECT_EQ(f.rightRows(), static_cast<int>(list->levels.size())) << rep.note;
        }
    }
}

namespace {

struct RoadCase {
    const char* ion;
    double start;  // the factor of the Slater parameters and the crystal field
};

std::string roadCaseName(const ::testing::TestParamInfo<RoadCase>& info) {
    std::string n = std::string(info.param.ion).substr(0, 2) + "_x" + std::to_string(static_cast<int>(std::lround(info.param.start * 100)));
    return n;
}

// The minimum of a list: the published set refitted with every State# right, AutoMatch unticked.
double minimumOf(const PublishedCase& list) {
    static std::map<std::string, double> minima;
    const auto it = minima.find(list.ion);
    if (it != minima.end()) return it->second;
    const RoadEnd e = road(list, {}, kPublished, true);
    EXPECT_TRUE(succeeded(e.line)) << e.line;
    return minima[list.ion] = e.rms;
}

class PublishedRoad : public ::testing::TestWithParam<RoadCase> {};

}  // namespace

// No State#, AutoMatch ticked, the Slater parameters and the crystal field moved by the same
// factor: the road with the published labels ends within 1.05 times the road with the labels
// emptied, and so does the road with every label marked uncertain; wherever the road without
// labels ends at the minimum (within 1.05 times), the labelled road does too; no road above
// 1.5 times the minimum is "successfully completed".
TEST_P(PublishedRoad, LabelsEndNoWorseThanEmptyLabels) {
    platform::ScopedScriptedPrompts prompts;
    const RoadCase c = GetParam();
    const PublishedCase* list = publishedCase(c.ion);
    if (!list) GTEST_SKIP() << "no published level lists at " << listPath();
    if (!fs::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
    const double minimum = minimumOf(*list);
    ASSERT_GT(minimum, 0);
    const Start start{c.start, c.start};
    const RoadEnd empty = road(*list, start, kEmpty, false);
    const RoadEnd published = road(*list, start, kPublished, false);
    const RoadEnd uncertain = road(*list, start, kUncertain, false);
    for (const auto& [name, e] : std::vector<std::pair<const char*, const RoadEnd*>>{
             {"empty", &empty}, {"published", &published}, {"uncertain", &uncertain}}) {
        SCOPED_TRACE(std::string(name) + " labels: minimum " + std::to_string(minimum) + ", empty labels " +
                     std::to_string(empty.rms) + ": " + e->line);
        if (e->rms > 1.5 * minimum) { EXPECT_FALSE(succeeded(e->line)); }
        if (e == &empty) continue;
        EXPECT_LE(e->rms, 1.05 * empty.rms);
        if (empty.rms <= 1.05 * minimum) { EXPECT_LE(e->rms, 1.05 * minimum); }
    }
}

INSTANTIATE_TEST_SUITE_P(PublishedLevels, PublishedRoad,
                         ::testing::Values(RoadCase{"Pr3+:LaF3", 0.7}, RoadCase{"Pr3+:LaF3", 0.85},
                                           RoadCase{"Pr3+:LaF3", 0.95}, RoadCase{"Pr3+:LaF3", 1.2},
                                           RoadCase{"Nd3+:LaF3", 0.7}, RoadCase{"Nd3+:LaF3", 0.85},
                                           RoadCase{"Nd3+:LaF3", 0.95}, RoadCase{"Nd3+:LaF3", 1.2}),
                         roadCaseName);


namespace {

// Table rows (energy order) of the Nd3+ list whose State# a misreading of the spectrum swaps:
// two pairs one row apart within a multiplet and two pairs of neighbours in two multiplets.
std::vector<std::pair<int, int>> swappedPairs(const PublishedCase& list) {
    std::vector<std::pair<int, int>> within, across;
    const auto& l = list.levels;
    for (std::size_t i = 30; i + 2 < l.size() && within.size() < 2; ++i)
        if (l[i].label == l[i + 1].label && l[i].label == l[i + 2].label) {
            within.push_back({static_cast<int>(i) + 1, static_cast<int>(i) + 3});
            i += 40;
        }
    for (std::size_t i = 50; i + 1 < l.size() && across.size() < 2; ++i)
        if (l[i].label != l[i + 1].label) {
            across.push_back({static_cast<int>(i) + 1, static_cast<int>(i) + 2});
            i += 40;
        }
    within.insert(within.end(), across.begin(), across.end());
    return within;
}

// The number before `word` in `text` (-1 when the text has no such phrase).
int countBefore(const std::string& text, const std::string& word) {
    const std::size_t at = text.find(word);
    if (at == std::string::npos) return -1;
    std::size_t b = at;
    while (b > 0 && std::isdigit(static_cast<unsigned char>(text[b - 1]))) --b;
    return b == at ? -1 : std::atoi(text.c_str() + b);
}

}  // namespace

// Every State# given, four pairs swapped (two within a multiplet, two across), AutoMatch ticked,
// from several starts: no verdict above 1.5 times the minimum says "successfully completed",
// and where a fitted row holds the State# the user gave against its label the verdict names it.
// The rows AutoMatch moved and the rows that hold the user's State# are one count: the two
// make up the fitted rows the user gave a State#.
TEST(PublishedLevels, SwappedStateNumbersAreNoSuccessAboveTheMinimum) {
    platform::ScopedScriptedPrompts prompts;
    const PublishedCase* list = publishedCase("Nd3+:LaF3");
    if (!list) GTEST_SKIP() << "no published level lists at " << listPath();
    if (!fs::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
    const double minimum = minimumOf(*list);
    const std::vector<std::pair<int, int>> pairs = swappedPairs(*list);
    ASSERT_EQ(pairs.size(), 4u);
    for (const double start : {0.85, 1.0, 1.2}) {
        SCOPED_TRACE("start x" + std::to_string(start));
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        PublishedFit f(fset, crun, *list);
        ASSERT_TRUE(f.setUp());
        f.fillTable(kPublished, true);
        for (const auto& [a, b] : pairs) {
            const std::string sa = f.w.Grid2.text(a, egrid::State);
            f.w.Grid2.setText(a, egrid::State, f.w.Grid2.text(b, egrid::State));
            f.w.Grid2.setText(b, egrid::State, sa);
        }
        f.startFrom({start, start}, true);
        f.ultimateFit();
        const std::string log = book.book.text();
        const std::string line = verdictLine(log), verdict = log.substr(log.rfind("*** Ultimate fit "));
        if (f.rms() > 1.5 * minimum) { EXPECT_FALSE(succeeded(line)) << "minimum " << minimum << ": " << verdict.substr(0, 1500); }
        const int moved = std::max(0, countBefore(verdict, " rows whose State# the user gave another state")) +
                          std::max(0, countBefore(verdict, " row whose State# the user gave another state"));
        const int fitted = countBefore(verdict, " of the " + std::to_string(list->levels.size()) + " observed rows");
        const int users = verdict.find("all of them have the State# the user gave") != std::string::npos
                              ? fitted
                              : countBefore(verdict, " of those have the State# the user gave");
        ASSERT_GT(fitted, 0) << verdict.substr(0, 1500);
        EXPECT_EQ(users + moved, fitted) << verdict.substr(0, 1500);
        // A row still on its partner's state across two multiplets is named.
        for (const auto& [a, b] : pairs)
            for (const int r : {a, b}) {
                const int partner = r == a ? b : a;
                if (list->levels[static_cast<std::size_t>(r - 1)].label == list->levels[static_cast<std::size_t>(partner - 1)].label) continue;
                if (static_cast<int>(f.w.Grid2.leadingNumber(r, egrid::State)) != f.rightState(partner)) continue;
                EXPECT_NE(verdict.find("row " + std::to_string(r) + " Obs "), std::string::npos) << verdict.substr(0, 1500);
            }
    }
}

// Starts from which the road with the published labels reached the minimum before the matching
// read each label once per matching and let labels hold crossed rows (the crystal field alone
// moved, or the Slater parameters with it; no State#, or the 5 or 20 lowest given): they still
// reach it. (From the crystal field at 0.85 and 0.9 of Nd3+ the road had come to end at 6.20, at
// 0.8 at 130.9.)
TEST(PublishedLevels, StartsThatReachedTheMinimumStillDo) {
    platform::ScopedScriptedPrompts prompts;
    struct Case {
        const char* ion;
        double slater, crystalField;
        int given;
    };
    const Case cases[] = {
        {"Nd3+:LaF3", 1.0, 0.85, 0}, {"Nd3+:LaF3", 1.0, 0.9, 5},  {"Nd3+:LaF3", 1.0, 0.95, 0},
        {"Nd3+:LaF3", 1.0, 0.95, 20}, {"Nd3+:LaF3", 1.0, 1.2, 5},  {"Nd3+:LaF3", 1.05, 1.05, 20},
        {"Pr3+:LaF3", 1.0, 0.7, 0},  {"Pr3+:LaF3", 1.0, 0.9, 5},  {"Pr3+:LaF3", 1.0, 1.3, 20},
        {"Pr3+:LaF3", 1.2, 1.2, 0},
    };
    for (const Case& c : cases) {
        const PublishedCase* list = publishedCase(c.ion);
        if (!list) GTEST_SKIP() << "no published level lists at " << listPath();
        if (!fs::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
        const double minimum = minimumOf(*list);
        SCOPED_TRACE(std::string(c.ion) + ": Slater parameters x" + std::to_string(c.slater) + ", crystal field x" +
                     std::to_string(c.crystalField) + ", " + std::to_string(c.given) + " lowest State# given");
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        PublishedFit f(fset, crun, *list);
        ASSERT_TRUE(f.setUp());
        f.fillTable(kPublished, c.given > 0);
        if (c.given > 0)
            for (int r = c.given + 1; r < f.w.Grid2.rows(); ++r) f.w.Grid2.setText(r, egrid::State, "--");
        f.startFrom({c.slater, c.crystalField}, true);
        f.ultimateFit();
        EXPECT_LE(f.rms(), 1.01 * minimum) << "minimum " << minimum << ": " << verdictLine(book.book.text());
    }
}

// Every State# right, the labels of two pairs of neighbouring levels in two multiplets exchanged
// (as a misreading of the paper's table exchanges them), AutoMatch ticked: the fit converges at
// the minimum, and the matching there keeps the given assignment, whose energies fit better. The
// rows on a state of another term or J than their label hold the State# the user gave and no
// matching tried them on another: the verdict names them and is no success.
TEST(PublishedLevels, RowsHeldAgainstTheirLabelsAreNoSuccess) {
    platform::ScopedScriptedPrompts prompts;
    const PublishedCase* list = publishedCase("Nd3+:LaF3");
    if (!list) GTEST_SKIP() << "no published level lists at " << listPath();
    if (!fs::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
    // Neighbours in two multiplets less than 30 cm-1 apart.
    std::vector<std::pair<int, int>> pairs;
    const auto& l = list->levels;
    for (std::size_t i = 10; i + 1 < l.size() && pairs.size() < 2; ++i)
        if (l[i].label != l[i + 1].label && l[i + 1].energy - l[i].energy < 30) {
            pairs.push_back({static_cast<int>(i) + 1, static_cast<int>(i) + 2});
            ++i;
        }
    ASSERT_EQ(pairs.size(), 2u);
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    PublishedFit f(fset, crun, *list);
    ASSERT_TRUE(f.setUp());
    f.fillTable(kPublished, true);
    for (const auto& [a, b] : pairs) {
        const std::string la = f.w.Grid2.text(a, egrid::Label);
        f.w.Grid2.setText(a, egrid::Label, f.w.Grid2.text(b, egrid::Label));
        f.w.Grid2.setText(b, egrid::Label, la);
    }
    f.startFrom({0.95, 0.95}, true);
    f.ultimateFit();
    const std::string log = book.book.text(), line = verdictLine(log), verdict = log.substr(log.rfind("*** Ultimate fit "));
    EXPECT_LE(f.rms(), 1.01 * minimumOf(*list)) << line;
    EXPECT_FALSE(succeeded(line)) << verdict.substr(0, 1500);
    EXPECT_NE(line.find("whose State# the user gave have an observed label that disagrees"), std::string::npos) << line;
    // (A label of two names may agree with its neighbour's state too: a row of each pair is named.)
    for (const auto& [a, b] : pairs)
        EXPECT_TRUE(verdict.find("row " + std::to_string(a) + " Obs ") != std::string::npos ||
                    verdict.find("row " + std::to_string(b) + " Obs ") != std::string::npos)
            << verdict.substr(0, 1500);
    EXPECT_EQ(book.book.status().rfind("Ultimate Fit converged with labels that disagree", 0), 0u) << book.book.status();
}

namespace {

// A case of the swap table: the list, the pairs a misreading swaps (neighbours within a multiplet,
// the rows holding one label, or neighbours across two multiplets) and the start of the fit.
struct SwapCase {
    const char* ion;
    bool withinMultiplets;
    double start;
};

std::string swapCaseName(const ::testing::TestParamInfo<SwapCase>& info) {
    return std::string(info.param.ion).substr(0, 2) + (info.param.withinMultiplets ? "_within" : "_across") + "_x" +
           std::to_string(static_cast<int>(std::lround(info.param.start * 100)));
}

// Four pairs of neighbouring rows (energy order) spread over the list: of one label, or of two.
std::vector<std::pair<int, int>> neighbourPairs(const PublishedCase& list, bool sameLabel) {
    std::vector<std::pair<int, int>> out;
    const auto& l = list.levels;
    const std::size_t step = l.size() / 5;
    for (std::size_t i = 4; i + 1 < l.size() && out.size() < 4; ++i)
        if ((l[i].label == l[i + 1].label) == sameLabel) {
            out.push_back({static_cast<int>(i) + 1, static_cast<int>(i) + 2});
            i += step;
        }
    return out;
}

class SwappedPairs : public ::testing::TestWithParam<SwapCase> {};

}  // namespace

// Every State# given with four pairs of neighbours swapped (within multiplets, or across two),
// AutoMatch ticked: no verdict above 1.5 times the minimum says "successfully completed".
TEST_P(SwappedPairs, NoSuccessAboveTheMinimum) {
    platform::ScopedScriptedPrompts prompts;
    const SwapCase c = GetParam();
    const PublishedCase* list = publishedCase(c.ion);
    if (!list) GTEST_SKIP() << "no published level lists at " << listPath();
    if (!fs::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
    const double minimum = minimumOf(*list);
    const std::vector<std::pair<int, int>> pairs = neighbourPairs(*list, c.withinMultiplets);
    ASSERT_EQ(pairs.size(), 4u);
    FitSet fset;
    CalcRun crun;
    ScopedMemoryLogBook book;
    PublishedFit f(fset, crun, *list);
    ASSERT_TRUE(f.setUp());
    f.fillTable(kPublished, true);
    for (const auto& [a, b] : pairs) {
        const std::string sa = f.w.Grid2.text(a, egrid::State);
        f.w.Grid2.setText(a, egrid::State, f.w.Grid2.text(b, egrid::State));
        f.w.Grid2.setText(b, egrid::State, sa);
    }
    f.startFrom({c.start, c.start}, true);
    f.ultimateFit();
    const std::string log = book.book.text();
    const std::string line = verdictLine(log), verdict = log.substr(log.rfind("*** Ultimate fit "));
    if (f.rms() > 1.5 * minimum) { EXPECT_FALSE(succeeded(line)) << "minimum " << minimum << ": " << verdict.substr(0, 2000); }
    // A success leaves no swapped row on its partner's state.
    if (succeeded(line))
        for (const auto& [a, b] : pairs) {
            EXPECT_EQ(static_cast<int>(f.w.Grid2.leadingNumber(a, egrid::State)), f.rightState(a)) << verdict.substr(0, 2000);
            EXPECT_EQ(static_cast<int>(f.w.Grid2.leadingNumber(b, egrid::State)), f.rightState(b)) << verdict.substr(0, 2000);
        }
}

INSTANTIATE_TEST_SUITE_P(PublishedLevels, SwappedPairs,
                         ::testing::Values(SwapCase{"Pr3+:LaF3", true, 0.7}, SwapCase{"Pr3+:LaF3", true, 0.85},
                                           SwapCase{"Pr3+:LaF3", true, 1.0}, SwapCase{"Pr3+:LaF3", true, 1.2},
                                           SwapCase{"Pr3+:LaF3", false, 0.7}, SwapCase{"Pr3+:LaF3", false, 0.85},
                                           SwapCase{"Pr3+:LaF3", false, 1.0}, SwapCase{"Pr3+:LaF3", false, 1.2},
                                           SwapCase{"Nd3+:LaF3", true, 0.7}, SwapCase{"Nd3+:LaF3", true, 0.85},
                                           SwapCase{"Nd3+:LaF3", true, 1.0}, SwapCase{"Nd3+:LaF3", true, 1.2},
                                           SwapCase{"Nd3+:LaF3", false, 0.7}, SwapCase{"Nd3+:LaF3", false, 0.85},
                                           SwapCase{"Nd3+:LaF3", false, 1.0}, SwapCase{"Nd3+:LaF3", false, 1.2}),
                         swapCaseName);

namespace {

// A list made from a published one, each row with the level of the published list it is (0: a
// line the list does not hold, labelled as papers mark such lines).
struct MadeList {
    PublishedCase list;
    std::vector<int> level;
};

// The published list as it stands (`leaveOut` 0) or without every `leaveOut`-th of the levels
// inside multiplets (60 to 400 cm-1 from both neighbours: the calculation at the published values
// tells which level is missing), with a line at `extra` cm-1 (the list's energies) that matches
// nothing when it is positive.
MadeList madeList(const PublishedCase& published, int leaveOut, double extra) {
    MadeList m;
    m.list = published;
    m.list.levels.clear();
    const auto& l = published.levels;
    int crowded = 0;
    for (std::size_t i = 0; i < l.size(); ++i) {
        auto inside = [](double gap) { return gap >= 60 && gap <= 400; };
        const bool isCrowded = i > 10 && i + 1 < l.size() && inside(l[i].energy - l[i - 1].energy) && inside(l[i + 1].energy - l[i].energy);
        if (leaveOut > 0 && isCrowded && ++crowded % leaveOut == 0) continue;
        m.list.levels.push_back(l[i]);
        m.level.push_back(static_cast<int>(i) + 1);
    }
    if (extra > 0) {
        const double e = extra;
        std::size_t at = 0;
        while (at < m.list.levels.size() && m.list.levels[at].energy < e) ++at;
        m.list.levels.insert(m.list.levels.begin() + static_cast<std::ptrdiff_t>(at), PublishedLevel{e, "(imp)"});
        m.level.insert(m.level.begin() + static_cast<std::ptrdiff_t>(at), 0);
    }
    return m;
}

// A line among the levels of the ground multiplet, every one of which the list holds, half-way
// between two of them, so that no free state lies near it.
double impurityLine(const std::string& ion) { return ion == "Er3+:LaF3" ? 240 : ion == "Pr3+:LaF3" ? 280 : 230; }

}  // namespace

// Lists that skip levels, as every measured list does: Er3+ as published (it stops short of the
// highest levels), and Pr3+ and Nd3+ with levels inside multiplets left out; each as it is and
// with a line that matches nothing. One AutoMatch at the published values without State#, with
// the published labels and with the labels emptied: no row off the order of the states, every
// row on a state of the J its published label names, the extra line (or, where it lies nearer
// to the state of a real level than that level does, that level) left without a state and named,
// and on the Er3+ list as published every row on its own state. (Which level of a multiplet a
// list leaves out the energies at the published values tell only within the rounding of the
// paper, so the rows of the lists made here are held to their J.)
TEST(PublishedLevels, OneAutoMatchOfAListThatSkipsLevelsKeepsEveryRowInOrder) {
    platform::ScopedScriptedPrompts prompts;
    struct Case {
        const char* ion;
        int leaveOut;
    } cases[] = {{"Er3+:LaF3", 0}, {"Pr3+:LaF3", 2}, {"Nd3+:LaF3", 3}};
    for (const Case& c : cases) {
        const PublishedCase* published = publishedCase(c.ion);
        if (!published) GTEST_SKIP() << "no published level lists at " << listPath();
        for (const double extra : {0.0, impurityLine(c.ion)}) {
            const MadeList made = madeList(*published, c.leaveOut, extra);
            if (c.leaveOut > 0) { ASSERT_LT(made.list.levels.size(), published->levels.size() + (extra > 0 ? 0 : 1)); }
            for (const auto& [name, spell] : std::vector<std::pair<const char*, Spelling>>{{"published", kPublished}, {"empty", kEmpty}}) {
                SCOPED_TRACE(std::string(c.ion) + ", " + std::to_string(made.list.levels.size()) + " rows, " + name + " labels" +
                             (extra > 0 ? ", a line that matches nothing" : ""));
                FitSet fset;
                CalcRun crun;
                ScopedMemoryLogBook book;
                PublishedFit f(fset, crun, made.list);
                if (!f.setUp()) GTEST_SKIP() << "RME/ not beside the program";
                f.fillTable(spell, false);
                fitruntest::armFit(crun, f.w, true);
                updateenergiesNow(fset, crun, f.w);
                const AutoMatchReport rep = autoMatchLevels(fset, crun, f.w);
                EXPECT_EQ(f.rowsOffOrder(), 0) << rep.note;
                std::vector<int> wrong, otherJ, without;
                int extraRow = 0;
                for (int r = 1; r < f.w.Grid2.rows(); ++r) {
                    const int level = made.level[static_cast<std::size_t>(r - 1)];
                    if (level == 0) extraRow = r;
                    if (!f.w.Grid2.number(r, egrid::State)) {
                        without.push_back(r);
                        continue;
                    }
                    if (level == 0) continue;
                    if (static_cast<int>(f.w.Grid2.leadingNumber(r, egrid::State)) != f.rightState(level)) wrong.push_back(r);
                    const LabelTokens t = tokeniseLabel(published->levels[static_cast<std::size_t>(level - 1)].label);
                    if (!t.hasJ(vb::Trim(f.w.Grid2.text(r, egrid::J)))) otherJ.push_back(r);
                }
                // (Row 86 of Er3+, "2K13/2" at 33405, and row 85, "2P1/2" at 33350, stand in the
                // other order at the published values: one state of another J.)
                EXPECT_LE(otherJ.size(), c.leaveOut == 0 ? 1u : 2u) << "the first row " << (otherJ.empty() ? 0 : otherJ[0]) << ": " << rep.note;
                if (c.leaveOut == 0 && extra == 0) { EXPECT_TRUE(wrong.empty()) << wrong.size() << " rows off their own states: " << rep.note; }
                if (extra == 0) {
                    EXPECT_TRUE(without.empty()) << rep.note;
                    EXPECT_TRUE(rep.farRows.empty());
                } else {
                    ASSERT_EQ(without.size(), 1u) << rep.note;
                    EXPECT_LE(std::abs(without[0] - extraRow), 1) << rep.note;
                    EXPECT_EQ(rep.farRows, without);
                    EXPECT_NE(book.book.text().find("row " + std::to_string(without[0]) + " Obs "), std::string::npos) << rep.note;
                    if (c.leaveOut == 0) { EXPECT_LE(wrong.size(), 1u) << rep.note; }
                }
            }
        }
    }
}

// Every real State# right and one extra line without State# (among the levels of the ground
// multiplet, all of which the list holds): AutoMatch leaves the extra line without a state and
// names it, and no real row moves; before, the line took the lowest state no row held, tens of
// thousands of cm-1 away.
TEST(PublishedLevels, AnExtraLineAmongHeldStatesStaysWithoutAState) {
    platform::ScopedScriptedPrompts prompts;
    for (const char* ion : {"Er3+:LaF3", "Nd3+:LaF3"}) {
        const PublishedCase* published = publishedCase(ion);
        if (!published) GTEST_SKIP() << "no published level lists at " << listPath();
        SCOPED_TRACE(ion);
        const MadeList made = madeList(*published, 0, published->levels.front().energy + 125.6);
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        PublishedFit f(fset, crun, made.list);
        if (!f.setUp()) GTEST_SKIP() << "RME/ not beside the program";
        f.fillTable(kPublished, false);
        int extraRow = 0;
        for (int r = 1; r < f.w.Grid2.rows(); ++r) {
            const int level = made.level[static_cast<std::size_t>(r - 1)];
            if (level == 0) extraRow = r;
            f.w.Grid2.setText(r, egrid::State, level == 0 ? std::string() : std::to_string(f.rightState(level)));
        }
        fitruntest::armFit(crun, f.w, true);
        updateenergiesNow(fset, crun, f.w);
        const AutoMatchReport rep = autoMatchLevels(fset, crun, f.w);
        EXPECT_EQ(vb::Trim(f.w.Grid2.text(extraRow, egrid::State)), "") << rep.note;
        EXPECT_EQ(rep.farRows, std::vector<int>{extraRow}) << rep.note;
        for (int r = 1; r < f.w.Grid2.rows(); ++r) {
            const int level = made.level[static_cast<std::size_t>(r - 1)];
            if (level > 0) { EXPECT_EQ(vb::Trim(f.w.Grid2.text(r, egrid::State)), std::to_string(f.rightState(level))) << "row " << r; }
        }
        EXPECT_NE(book.book.text().find("row " + std::to_string(extraRow) + " Obs "), std::string::npos);
    }
}

// Er3+ with the published assignment (every State# right), AutoMatch ticked and unticked: the fit
// converges at the minimum and is a success; no row is named for its label (row 127, "2P3/2", is
// on a state whose leading term is 4D3/2 and whose second is 2P3/2).
TEST(PublishedLevels, ThePublishedAssignmentOfErIsASuccess) {
    platform::ScopedScriptedPrompts prompts;
    const PublishedCase* list = publishedCase("Er3+:LaF3");
    if (!list) GTEST_SKIP() << "no published level lists at " << listPath();
    if (!fs::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
    for (const bool automatch : {false, true}) {
        SCOPED_TRACE(automatch ? "AutoMatch ticked" : "AutoMatch unticked");
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        PublishedFit f(fset, crun, *list);
        ASSERT_TRUE(f.setUp());
        f.fillTable(kPublished, true);
        f.startFrom({}, automatch);
        f.ultimateFit();
        const std::string log = book.book.text(), line = verdictLine(log);
        EXPECT_TRUE(succeeded(line)) << log.substr(log.rfind("*** Ultimate fit ")).substr(0, 1500);
        EXPECT_EQ(line.find("disagrees"), std::string::npos) << line;
        EXPECT_EQ(f.rightRows(), static_cast<int>(list->levels.size()));
    }
}

// The road with an extra line among the levels of the ground multiplet, every real State# right,
// AutoMatch ticked: it ends where the road without the line ends, and the verdict names the line
// as a row left without a state (before, the line was given a state at 55331.5 cm-1 and the road
// ended near 1000 times the minimum).
TEST(PublishedLevels, AnExtraLineLeavesTheRoadWhereItEndsWithoutIt) {
    platform::ScopedScriptedPrompts prompts;
    const PublishedCase* published = publishedCase("Er3+:LaF3");
    if (!published) GTEST_SKIP() << "no published level lists at " << listPath();
    if (!fs::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
    const MadeList made = madeList(*published, 0, published->levels.front().energy + 125.6);
    for (const double start : {0.95, 1.05}) {
        SCOPED_TRACE("start x" + std::to_string(start));
        const RoadEnd without = [&] {
            FitSet fset;
            CalcRun crun;
            ScopedMemoryLogBook book;
            PublishedFit f(fset, crun, *published);
            if (!f.setUp()) return RoadEnd{};
            f.fillTable(kPublished, true);
            f.startFrom({start, start}, true);
            f.ultimateFit();
            return RoadEnd{f.rms(), f.rightRows(), verdictLine(book.book.text())};
        }();
        ASSERT_GT(without.rms, 0);
        FitSet fset;
        CalcRun crun;
        ScopedMemoryLogBook book;
        PublishedFit f(fset, crun, made.list);
        ASSERT_TRUE(f.setUp());
        f.fillTable(kPublished, false);
        int extraRow = 0;
        for (int r = 1; r < f.w.Grid2.rows(); ++r) {
            const int level = made.level[static_cast<std::size_t>(r - 1)];
            if (level == 0) extraRow = r;
            f.w.Grid2.setText(r, egrid::State, level == 0 ? std::string() : std::to_string(f.rightState(level)));
        }
        f.startFrom({start, start}, true);
        f.ultimateFit();
        const std::string log = book.book.text(), verdict = log.substr(log.rfind("*** Ultimate fit "));
        EXPECT_NEAR(f.rms(), without.rms, 0.01 * without.rms) << without.line << "\n" << verdict.substr(0, 1500);
        EXPECT_EQ(vb::Trim(f.w.Grid2.text(extraRow, egrid::State)), "");
        EXPECT_NE(verdict.find("left without a state"), std::string::npos) << verdict.substr(0, 1500);
        EXPECT_NE(verdict.find("row " + std::to_string(extraRow) + " Obs "), std::string::npos) << verdict.substr(0, 1500);
        EXPECT_EQ(succeeded(verdictLine(log)), succeeded(without.line)) << verdictLine(log);
    }
}
