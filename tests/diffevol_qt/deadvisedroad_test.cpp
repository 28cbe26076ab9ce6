// The road the fitting window advises for a table without State#, walked window to window as a
// user walks it, on default.par (Nd3+:LaF3) with its 40 lowest levels observed off their
// calculation by 1.5 to 3 cm-1: Run > Differential Evolution > Free-ion and CF parameters fit
// opens a new window of the run, a seeded search with Auto match, Return, the fitting window's
// Ultimate Fit with AutoMatch ticked, and the Run of the window of the search, still open, once
// more. Along it: the set-up asks nothing of the empty State# column and opens the window with
// Auto match ticked, the ultimate fit ends no higher than the set the search returned and does
// not advise the search it started from, and the search runs again after the ultimate fit.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMenuBar>
#include <QPushButton>
#include <cmath>
#include <regex>
#include <string>

#include "states/calcrun.h"
#include "core/logbook.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitcontrol.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "support/defaultpar.h"
#include "support/menus.h"

using namespace diffevol;

namespace {

constexpr double kNoise[] = {1.8, -2.5, 1.6, -2.3, 2.8, -1.7, 2.4, -2.9, 1.5, -2.0, 2.6, -2.1, 2.0, -2.7, 1.8, -2.5};

// A box that names a run-type code of the program ("fitting type 50", "type of fitting: 50",
// "fit choice of 50") rather than saying what is wrong.
bool namesAnInternalCode(const std::string& text) {
    static const std::regex code(R"((fitting type|type of fitting|fit choice of|fit choice)\s*:?\s*[0-9]+)",
                                 std::regex::icase);
    return std::regex_search(text, code);
}

class DEAdvisedRoad : public guitest::RealCfFitTest {
protected:
    void SetUp() override {
        RealCfFitTest::SetUp();
        if (!setUpDone()) return;
        // Each test opens the window of the run anew from the menu, as a first use does.
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
    void TearDown() override {
        diffevolution::unloadInstance();
        QApplication::processEvents();
        RealCfFitTest::TearDown();
    }
    double rms() const { return f->model().Grid1.leadingNumber(calcRun().nPar + 2, pgrid::Final); }
    QAction* deMenuItem() const {
        for (QAction* x : f->menuBar()->actions())
            if (x->menu())
                if (QAction* s = guitest::findAction(x->menu(), "mnudecfpfit")) return s;
        return nullptr;
    }
    // The table without State#: the 40 lowest levels observed with the noise, Eav and the
    // crystal field free, the crystal field started at 80 % of the values that made the levels;
    // the fitting window's AutoMatch ticked, its other options as the window opens.
    void tableWithoutStates() {
        CFfitModel& m = f->model();
        const int P = calcRun().nPar, nFIP = calcRun().nFIP;
        guitest::observeLowestCalculated(f, 40);
        for (int r = 2; r <= 40 && r < m.Grid2.rows(); ++r) {
            const double obs = *m.Grid2.number(r, egrid::Obs) + kNoise[r % 16];
            m.Grid2.setNumber(r, egrid::Obs, obs, std::to_string(obs));
        }
        for (int r = 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::State, "");
        for (int p = 1; p <= P; ++p) {
            const bool isFree = p == 1 || p > nFIP;
            if (isFree) m.Grid1.setText(p, pgrid::Opt, "1");
            else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
            if (p > nFIP) {
                const double v = m.Grid1.leadingNumber(p, pgrid::Final) * 0.8;
                m.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
            }
        }
        m.mnuoptionsautomatch.checked = true;
        m.tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
    }
    // The set-up from the fitting window's menu: the window of the run, or nullptr (a failure).
    diffevolution* setUpFromTheMenu() {
        QAction* de = deMenuItem();
        if (!de) {
            ADD_FAILURE() << "no differential-evolution item in the fitting window's menus";
            return nullptr;
        }
        de->trigger();
        if (!diffevolution::exists() || !diffevolution::instance()->isVisible()) {
            ADD_FAILURE() << "the window of the run did not open";
            return nullptr;
        }
        return diffevolution::instance();
    }
    // A seeded search of the window's own settings but for the length, the population, a
    // uniform start and the least-squares step; Auto match as the window has it.
    static void seededSearch(diffevolution& w, const char* iterations, const char* seed) {
        DEWindowModel& d = w.model();
        d.strategy = 1;  // "New run - current settings"
        d.controls.maxIterations = iterations;
        d.controls.np = "20";
        d.controls.normalInit = false;
        d.controls.nls = true;
        d.controls.seed = seed;
        w.showModel();
    }
    // Every box shown so far says what is wrong in words.
    void noBoxNamesACode(const char* where) {
        for (const auto& sh : prompts.script.shown())
            EXPECT_FALSE(namesAnInternalCode(sh.title + " " + sh.text)) << where << ": " << sh.title << ": " << sh.text;
    }
    ScopedMemoryLogBook book;
};

}  // namespace

TEST_F(DEAdvisedRoad, FromATableWithoutStatesThroughTheSearchAndTheUltimateFitToTheSearchAgain) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    tableWithoutStates();

    // The set-up: no box (before: "Just 0 observed energies are not good enough to fit for 10
    // free parameters! ... Type 0 in the Opt. cells of 10 of them"); the window opens with Auto
    // match ticked, and the Log Book says why.
    prompts.script.clear();
    book.book.clear();
    diffevolution* w = setUpFromTheMenu();
    ASSERT_NE(w, nullptr);
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << "set-up box: " << sh.title << ": " << sh.text;
    DEWindowModel& d = w->model();
    EXPECT_TRUE(d.controls.automatch);
    EXPECT_TRUE(d.mnuautomatch);
    EXPECT_TRUE(w->Checkautomatch->isChecked());
    EXPECT_NE(book.book.text().find("the search needs Auto match"), std::string::npos) << book.book.text();

    // The search with Auto match as the set-up left it, and Return.
    seededSearch(*w, "12", "11");
    w->cmdrun->click();
    ASSERT_EQ(d.frame2, "Final Results");
    const double deRms = vb::Val(d.textRms);
    ASSERT_GT(deRms, 0.0);
    w->Cmdreturn->click();
    EXPECT_FALSE(w->isVisible());
    f->updateenergies_Click();
    EXPECT_NEAR(rms(), deRms, 2e-3) << "the search showed " << d.textRms;
    const FitTable returnedValues = m.Grid1, returnedStates = m.Grid2;

    // The Ultimate Fit: it ends no higher than the set the search returned, and its verdict does
    // not advise the search it started from.
    book.book.clear();
    f->CmdUfit->click();
    const std::string log = book.book.text();
    EXPECT_EQ(log.find("*** Ultimate fit failed"), std::string::npos) << log.substr(0, 4000);
    const double ufitRms = rms();
    {
        // The search's set with its State#, calculated as the fit left the run.
        const FitTable endValues = m.Grid1, endStates = m.Grid2;
        m.Grid1 = returnedValues;
        m.Grid2 = returnedStates;
        m.tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
        const double searchRms = rms();
        EXPECT_LE(ufitRms, searchRms + 1e-3) << "the search returned " << deRms << " (" << searchRms
                                             << " calculated as the fit left the run)";
        m.Grid1 = endValues;
        m.Grid2 = endStates;
        m.tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
        EXPECT_NEAR(rms(), ufitRms, 1e-3);
    }
    EXPECT_EQ(log.find("search the parameters with differential evolution"), std::string::npos) << log.substr(0, 6000);
    if (log.find("To test it") != std::string::npos) {
        EXPECT_NE(log.find("The fit started from the set a differential-evolution search returned"), std::string::npos)
            << log.substr(0, 6000);
    }

    // The window of the search, left open, runs again after the ultimate fit (before: "DE error /
    // fitting type 50 not yet constructed for transferring best set", and nothing ran).
    w->show();
    prompts.script.clear();
    book.book.clear();
    seededSearch(*w, "4", "5");
    w->cmdrun->click();
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << "run box: " << sh.title << ": " << sh.text;
    EXPECT_EQ(d.frame2, "Final Results");
    EXPECT_NE(d.textIteration, "0");
    EXPECT_NE(book.book.text().find("Best set as it goes into the fit state"), std::string::npos);
    // Its Return gives the fitting window the set it shows, with the assignment it found.
    const double againRms = vb::Val(d.textRms);
    w->Cmdreturn->click();
    f->updateenergies_Click();
    EXPECT_NEAR(rms(), againRms, 2e-3) << "the search showed " << d.textRms << " after the ultimate fit at " << ufitRms;
    noBoxNamesACode("after the second search");
}

// The window of the search after an ultimate fit: its Reset, its slider and its Return work in
// the window's own fit (before, Reset said "Unsupported type of fitting: 50", and Return after
// the ultimate fit wrote the ultimate fit's values beside the search's RMS deviation).
TEST_F(DEAdvisedRoad, TheWindowOfTheSearchWorksInItsOwnFitAfterAnUltimateFit) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    tableWithoutStates();
    diffevolution* w = setUpFromTheMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    seededSearch(*w, "4", "7");
    w->cmdrun->click();
    ASSERT_EQ(d.frame2, "Final Results");
    const double deRms = vb::Val(d.textRms);
    w->Cmdreturn->click();
    f->updateenergies_Click();
    EXPECT_NEAR(rms(), deRms, 2e-3) << "at the first Return";
    std::vector<double> returned;
    for (int p = 1; p <= calcRun().nPar; ++p) returned.push_back(m.Grid1.leadingNumber(p, pgrid::Final));
    std::vector<std::string> states;
    for (int r = 1; r < m.Grid2.rows(); ++r) states.push_back(m.Grid2.text(r, egrid::State));
    f->CmdUfit->click();

    prompts.script.clear();
    w->show();
    // Return again: the search's set, not the ultimate fit's.
    w->Cmdreturn->click();
    for (int p = 1; p <= calcRun().nPar; ++p)
        EXPECT_EQ(m.Grid1.leadingNumber(p, pgrid::Final), returned[static_cast<std::size_t>(p) - 1]) << "row " << p;
    for (int r = 1; r < m.Grid2.rows(); ++r)
        EXPECT_EQ(m.Grid2.text(r, egrid::State), states[static_cast<std::size_t>(r) - 1]) << "row " << r;
    // The figures shown are those of that set, calculated again (not the ultimate fit's states).
    f->updateenergies_Click();
    EXPECT_NEAR(rms(), deRms, 2e-3);
    // Reset takes the fitting window's values into the window's table: one row a free parameter.
    w->show();
    w->Cmdreset->click();
    EXPECT_EQ(d.grid.rows(), fitSet().nfitpar + 1);
    for (int k = 1; k <= fitSet().nfitpar; ++k)
        EXPECT_EQ(vb::Trim(d.grid.text(k, dgrid::Name)), vb::Trim(m.Grid1.text(fitSet().freeParIndex(k), 0))) << "row " << k;
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
}

// Where no pass of the ultimate fit ends below the set the search returned (one pass of a step
// three times the default, which overshoots), the fit leaves the search's set in the table with
// its assignment and says so; it calls the fit no success.
TEST_F(DEAdvisedRoad, TheUltimateFitKeepsTheSearchsSetWhereNoPassEndsBelowIt) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    tableWithoutStates();
    diffevolution* w = setUpFromTheMenu();
    ASSERT_NE(w, nullptr);
    DEWindowModel& d = w->model();
    seededSearch(*w, "12", "11");
    w->cmdrun->click();
    ASSERT_EQ(d.frame2, "Final Results");
    const double deRms = vb::Val(d.textRms);
    w->Cmdreturn->click();
    std::vector<std::string> values, states;
    for (int p = 1; p <= calcRun().nPar; ++p) values.push_back(m.Grid1.text(p, pgrid::Final));
    for (int r = 1; r < m.Grid2.rows(); ++r) states.push_back(m.Grid2.text(r, egrid::State));

    m.mnuoptionsmaxiteration.tag = "2";
    m.mnuoptionsSDMP.tag = "3";
    book.book.clear();
    prompts.script.clear();
    f->CmdUfit->click();
    const std::string log = book.book.text();
    ASSERT_NE(log.find("the search's set is left in the table with its assignment"), std::string::npos)
        << log.substr(0, 6000);
    EXPECT_EQ(log.find("*** Ultimate fit successfully completed"), std::string::npos);
    EXPECT_NE(log.find(": no pass ended below the set the differential-evolution search returned."), std::string::npos);
    EXPECT_NE(log.find("*** Ultimate fit unsuccessfully completed"), std::string::npos);
    EXPECT_NEAR(rms(), deRms, 2e-3);
    for (int p = 1; p <= calcRun().nPar; ++p)
        EXPECT_EQ(m.Grid1.text(p, pgrid::Final), values[static_cast<std::size_t>(p) - 1]) << "row " << p;
    for (int r = 1; r < m.Grid2.rows(); ++r)
        EXPECT_EQ(m.Grid2.text(r, egrid::State), states[static_cast<std::size_t>(r) - 1]) << "row " << r;
    // The figures shown are those of that set, calculated again (not the ultimate fit's states).
    f->updateenergies_Click();
    EXPECT_NEAR(rms(), deRms, 2e-3);
    // The figures shown are those of the set in the table.
    f->updateenergies_Click();
    EXPECT_NEAR(rms(), deRms, 2e-3);
}

// The set-up from the fitting window's menu, each time with a new window of the run (which opens
// with Auto match unticked): where the rows with a State# are too few for the free parameters and
// observed rows have none, it ticks Auto match, counts the rows the matching will assign and asks
// nothing; where the rows with a State# carry the fit, Auto match stays as the window had it.
TEST_F(DEAdvisedRoad, TheSetUpTicksAutoMatchWhereTheRowsWithAStateCannotCarryTheFit) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    tableWithoutStates();
    const FitTable energies = m.Grid2;
    struct Case {
        const char* what;
        int given;  // the lowest rows given their own state (the rows were observed in order)
        bool ticked;
    } cases[] = {
        {"no State# given", 0, true},
        {"5 rows given, 10 free parameters", 5, true},
        {"20 rows given, 20 left", 20, false},
        {"every State# given", 40, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        diffevolution::unloadInstance();
        QApplication::processEvents();
        m.Grid2 = energies;
        for (int r = 1; r <= c.given && r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::State, std::to_string(r));
        m.tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
        prompts.script.clear();
        book.book.clear();
        diffevolution* w = setUpFromTheMenu();
        ASSERT_NE(w, nullptr);
        for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << "set-up box: " << sh.title << ": " << sh.text;
        EXPECT_EQ(w->model().controls.automatch, c.ticked);
        EXPECT_EQ(w->Checkautomatch->isChecked(), c.ticked);
        EXPECT_EQ(book.book.text().find("the search needs Auto match") != std::string::npos, c.ticked);
    }
}

// The checks of a fit set on a table without State# advise the states the rows want, not fixing
// every free parameter (before: "Type 0 in the Opt. cells of 10 of them"); where even the rows
// a matching could assign are too few, they still advise fixing some.
TEST_F(DEAdvisedRoad, TheChecksOfATableWithoutStatesAdviseTheStates) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    tableWithoutStates();
    const FitTable energies = m.Grid2;
    struct Case {
        const char* what;
        int observed;  // the lowest rows left observed
        bool statesAdvised;
    } cases[] = {
        {"40 observed rows for 10 free parameters", 40, true},
        {"6 observed rows for 10 free parameters", 6, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.Grid2 = energies;
        for (int r = c.observed + 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::Obs, "U");
        m.tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
        prompts.script.clear();
        prompts.script.pushAnswer(platform::Answer::No);
        m.continueAfterWarning = false;
        Int16 s = 0;
        fitting::initcffit(fitSet(), calcRun(), m, s);
        EXPECT_EQ(s, -3);
        ASSERT_EQ(prompts.script.shown().size(), 1u);
        const std::string& text = prompts.script.shown()[0].text;
        EXPECT_NE(text.find("Just 0 observed energies are not good enough to fit for 10 free parameters!"),
                  std::string::npos)
            << text;
        EXPECT_EQ(text.find(std::to_string(c.observed) + " other observed rows have no State#") != std::string::npos,
                  c.statesAdvised)
            << text;
        EXPECT_EQ(text.find("Type 0 in the Opt. cells") != std::string::npos, !c.statesAdvised) << text;
    }
}
