// The road the verdict of a fit advises, walked through the real windows as a user walks it: on
// default.par (Nd3+:LaF3) with its 40 lowest levels observed off their calculation by 1.5 to 3
// cm-1 and no State# given, Eav and the nine crystal-field parameters free from 80 % of the
// values that made the levels, a seeded differential-evolution run with Auto match from the
// fitting window's menu, its Return button, then the fitting window's Ultimate Fit button with
// AutoMatch ticked. The reference is the minimum of the right assignment, reached independently
// by the ultimate fit with every State# given and AutoMatch unticked.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitset.h"
#include "fitting/statewindowlink.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/vbtext.h"
#include "support/defaultpar.h"
#include "support/restore.h"
#include "support/desearch.h"
#include "support/menus.h"

using namespace diffevol;

namespace {

// Observed minus calculated, as a spectrum measured with errors of 1.5 to 3 cm-1 shows it: well
// inside the spacing of the levels, so that the right assignment is the one of least deviation.
constexpr double kNoise[] = {1.8, -2.5, 1.6, -2.3, 2.8, -1.7, 2.4, -2.9, 1.5, -2.0, 2.6, -2.1, 2.0, -2.7, 1.8, -2.5};

class DEThenUltimateFit : public guitest::RealCfFitTest {
protected:
    void TearDown() override {
        diffevolution::unloadInstance();
        QApplication::processEvents();
        RealCfFitTest::TearDown();
    }
    double rms() const { return f->model().Grid1.leadingNumber(calcRun().nPar + 2, pgrid::Final); }
    std::vector<double> values() const {
        std::vector<double> v;
        for (int p = 1; p <= calcRun().nPar; ++p) v.push_back(f->model().Grid1.leadingNumber(p, pgrid::Final));
        return v;
    }
    // The RMS deviation of the values the fitting window shows with the State# it shows, from the
    // energies of its own table refreshed at them.
    void refreshed() {
        f->model().tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
    }
    QAction* deMenuItem() const {
        for (QAction* x : f->menuBar()->actions())
            if (x->menu())
                if (QAction* s = guitest::findAction(x->menu(), "mnudecfpfit")) return s;
        return nullptr;
    }
    // The parameter table from `truth`, the rows `isFree` picks free (Opt 1) and the others fixed
    // (Opt 0; a negative Opt stays), each free row but Eav started at `cfScale` (crystal field) or
    // `freeIonScale` (free ion) times its value in `truth`.
    void freeFrom(const FitTable& truth, const std::function<bool(int)>& isFree, double cfScale, double freeIonScale) {
        CFfitModel& m = f->model();
        m.Grid1 = truth;
        const int nFIP = calcRun().nFIP;
        for (int p = 1; p <= calcRun().nPar; ++p) {
            const bool free = isFree(p);
            if (free) m.Grid1.setText(p, pgrid::Opt, "1");
            else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
            if (free && p > 1) {
                const double v = truth.leadingNumber(p, pgrid::Final) * (p > nFIP ? cfScale : freeIonScale);
                m.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
            }
        }
    }
    // The fitting window's AutoMatch ticked and the window of the run opened from the fitting
    // window's menu with its own Auto match ticked; nullptr (and a failure) where it did not open.
    diffevolution* openWithAutoMatch() {
        f->model().mnuoptionsautomatch.checked = true;
        refreshed();
        QAction* de = deMenuItem();
        if (!de) {
            ADD_FAILURE() << "no differential-evolution item in the fitting window's menus";
            return nullptr;
        }
        diffevolution::instance()->model().controls.automatch = true;
        de->trigger();
        if (!diffevolution::exists()) ADD_FAILURE() << "the window of the run did not open";
        return diffevolution::exists() ? diffevolution::instance() : nullptr;
    }
    // The n lowest calculated levels observed off their calculation by `scale` times the noise,
    // the first at its calculated height.
    void observeWithNoise(int n, double scale) {
        CFfitModel& m = f->model();
        guitest::observeLowestCalculated(f, n);
        for (int r = 1; r <= n && r < m.Grid2.rows(); ++r) {
            const double obs = *m.Grid2.number(r, egrid::Obs) + (r == 1 ? 0.0 : scale * kNoise[r % 16]);
            m.Grid2.setNumber(r, egrid::Obs, obs, std::to_string(obs));
        }
    }
    // A seeded search with Auto match and the least-squares step from the fitting window's menu,
    // with AutoMatch ticked there; then the RMS deviation the window shows is the figure the Log
    // Book gives its best set and the fitting window's RMS deviation after Return and Update
    // Energies. The shown figure.
    double searchAndCheckTheShownRms(const char* iterations, const char* seed) {
        diffevolution* w = openWithAutoMatch();
        if (!w) return 0;
        DEWindowModel& d = w->model();
        guitest::setUpMatchingSearch(*w, iterations, seed);
        EXPECT_TRUE(d.controls.nls);
        book.book.clear();
        w->cmdrun->click();
        EXPECT_EQ(d.frame2, "Final Results");
        const double shown = vb::Val(d.textRms);
        EXPECT_NE(book.book.text().find("Best set as it goes into the fit state: Weighted RMS Dev.= " + d.textWssd +
                                        "  RMS Dev. = " + d.textRms),
                  std::string::npos);
        lastWssd = d.textWssd;
        lastRms = d.textRms;
        w->Cmdreturn->click();
        f->updateenergies_Click();
        EXPECT_NEAR(rms(), shown, 2e-3) << "the window showed " << d.textRms;
        diffevolution::unloadInstance();
        QApplication::processEvents();
        return shown;
    }
    std::string lastWssd, lastRms;  // the two deviations the last search showed
    ScopedMemoryLogBook book;
};

}  // namespace

TEST_F(DEThenUltimateFit, TheUltimateFitOfDEsSetEndsAtTheMinimumDEEndedNear) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    const int P = calcRun().nPar, nFIP = calcRun().nFIP;
    observeWithNoise(40, 1);
    for (int p = 1; p <= P; ++p) {
        const bool isFree = p == 1 || p > nFIP;
        if (isFree) m.Grid1.setText(p, pgrid::Opt, "1");
        else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
    }
    const FitTable truth = m.Grid1, energies = m.Grid2;

    // The minimum of the right assignment: every State# given, AutoMatch unticked.
    m.mnuoptionsautomatch.checked = false;
    refreshed();
    f->CmdUfit->click();
    ASSERT_NE(book.book.text().find("*** Ultimate fit successfully completed"), std::string::npos)
        << book.book.text().substr(0, 3000);
    const double minimum = rms();
    const std::vector<double> atMinimum = values();
    // The standard errors of the values at the minimum: the flat bottom the RMS limit leaves.
    std::vector<double> errorAtMinimum;
    for (int p = 1; p <= P; ++p) errorAtMinimum.push_back(m.Grid1.leadingNumber(p, pgrid::Error));
    ASSERT_GT(minimum, 0.5);  // the noise leaves a minimum above zero
    ASSERT_LT(minimum, 4.0);  // and a right assignment fits at the noise level

    struct Case {
        const char* what;
        const char* iterations;  // of the differential evolution
        const char* seed;
    } cases[] = {
        {"a short search", "4", "7"},
        {"a longer search", "12", "11"},
        {"a long search", "40", "13"},
    };
    int nearCases = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table without State#, the crystal field at 80 % of the values that made the levels.
        m.Grid1 = truth;
        m.Grid2 = energies;
        for (int r = 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::State, "");
        for (int p = nFIP + 1; p <= P; ++p) {
            const double v = truth.leadingNumber(p, pgrid::Final) * 0.8;
            m.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
        }
        // Auto match ticked in the window of the run: the set-up counts the rows the matching
        // will assign and asks nothing of the table's empty State# column.
        prompts.script.clear();
        diffevolution* w = openWithAutoMatch();
        for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
        ASSERT_NE(w, nullptr);
        DEWindowModel& d = w->model();
        guitest::setUpMatchingSearch(*w, c.iterations, c.seed);
        w->cmdrun->click();
        ASSERT_EQ(d.frame2, "Final Results");
        const double deRms = vb::Val(d.textRms);
        w->Cmdreturn->click();
        EXPECT_FALSE(w->isVisible());
        // The RMS deviation DE showed is that of the set and the State# it returned.
        f->updateenergies_Click();
        EXPECT_NEAR(rms(), deRms, 2e-3) << "DE showed " << d.textRms;

        book.book.clear();
        f->CmdUfit->click();
        const std::string log = book.book.text();
        EXPECT_EQ(log.find("*** Ultimate fit failed"), std::string::npos) << log.substr(0, 4000);
        EXPECT_EQ(log.find("Fit step refused"), std::string::npos) << log.substr(0, 4000);
        EXPECT_NE(log.find("*** Ultimate fit "), std::string::npos);
        // Every row observed is fitted, and the fit ends no higher than DE left it.
        EXPECT_LE(rms(), deRms * (1 + 1e-4)) << "DE ended at " << deRms;
        if (deRms <= 1.05 * minimum) {
            ++nearCases;
            EXPECT_NEAR(rms(), minimum, 1e-3 * minimum) << "DE ended at " << deRms << ", the minimum is " << minimum;
            const std::vector<double> v = values();
            for (int p = nFIP + 1; p <= P; ++p)
                EXPECT_NEAR(v[p - 1], atMinimum[p - 1], std::max(0.1, errorAtMinimum[p - 1])) << "row " << p;
        }
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
    // The road is judged where it matters: at least one search ended near the minimum.
    EXPECT_GT(nearCases, 0);
}

// The RMS deviation the window of the run shows beside its best set, with Auto match and the
// least-squares step of the trials, is that of the set and the State# Return gives the fitting
// window, as its Update Energies calculates them: with the crystal field free, and with the
// Slater parameters and the spin-orbit coupling free as well, from 80 % of the values.
TEST_F(DEThenUltimateFit, TheRmsShownWithAutoMatchIsThatOfTheReturnedSet) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    const int nFIP = calcRun().nFIP;
    observeWithNoise(40, 3);
    for (int r = 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::State, "");
    const FitTable truth = m.Grid1, energies = m.Grid2;
    struct Case {
        const char* what;
        std::vector<int> freeIon;  // free-ion rows free besides Eav
    } cases[] = {
        {"the crystal field and Eav free", {}},
        {"the Slater parameters and the spin-orbit coupling free too", {2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.Grid2 = energies;
        freeFrom(
            truth,
            [&](int p) { return p == 1 || p > nFIP || std::find(c.freeIon.begin(), c.freeIon.end(), p) != c.freeIon.end(); },
            0.8, 0.98);
        searchAndCheckTheShownRms("4", "7");
    }
}


// The same with the spectrum far off the calculation (observed minus calculated up to 35 cm-1 on
// the 100 lowest levels, labelled as the table labels them), so that a search of one generation
// ends far from the minimum with an assignment the matching still changes from trial to trial:
// the RMS deviation the window shows, the Log Book's line of the best set and the fitting window's
// RMS deviation after Return and Update Energies are one figure, for several seeds, with Eav free
// or fixed (the levels then measured as heights above the lowest) and with rows of other errors
// (the weighted deviation then another figure than the plain one).
TEST_F(DEThenUltimateFit, TheRmsShownWithAutoMatchAndTheLeastSquaresStepIsThatOfTheReturnedSetFarFromTheMinimum) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    const int nFIP = calcRun().nFIP;
    observeWithNoise(100, 12);
    for (int r = 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::State, "");
    const FitTable truth = m.Grid1, energies = m.Grid2;
    struct Case {
        const char* what;
        bool eavFree;
        const char* error;  // of every third observed row
        const char* seed;
    } cases[] = {
        {"Eav free", true, "1", "1"},          {"Eav free", true, "1", "2"},          {"Eav free", true, "1", "3"},
        {"Eav fixed", false, "1", "1"},        {"Eav fixed", false, "1", "4"},
        {"errors of 5 cm-1", true, "5", "1"}, {"errors of 5 cm-1", true, "5", "2"},
    };
    for (const Case& c : cases) {
        const char* seed = c.seed;
        SCOPED_TRACE(std::string(c.what) + ", seed " + seed);
        m.Grid2 = energies;
        for (int r = 3; r <= 100 && r < m.Grid2.rows(); r += 3) m.Grid2.setText(r, egrid::Error, c.error);
        freeFrom(truth, [&](int p) { return (p == 1 && c.eavFree) || p > nFIP; }, 0.8, 1.0);
        const double shown = searchAndCheckTheShownRms("1", seed);
        EXPECT_GT(shown, 10.0);  // far from the minimum
        if (std::string(c.error) != "1") { EXPECT_NE(lastWssd, lastRms); }
    }
}

// The fitting window's model used without the window registered as loaded (as a program that
// drives the model does): the trials' least-squares step is still the fitting engines' step on
// the trial's own tables, so the figure shown beside the best set is the one Return and Update
// Energies give. Before, the trials then took the linearised step, which let Eav (which the
// levels, measured from the lowest one, cannot see) run off to 1e16, and the figure shown was
// another than the window's (with seed 3: 89.083 shown). Nd3+, the 70
// lowest levels with every fourth unobserved, scattered by 4 cm-1 and labelled by term and J
// only; Eav, F^k, zeta and the crystal field free from 80 %; the window's own search controls.
TEST_F(DEThenUltimateFit, TheRmsShownIsThatOfTheReturnedSetWithTheModelDrivenWithoutItsWindow) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    const int nFIP = calcRun().nFIP;
    guitest::observeLowestCalculated(f, 70);
    std::mt19937 rng(5);
    std::normal_distribution<double> scatter(0, 4);
    for (int r = 1; r <= 70 && r < m.Grid2.rows(); ++r) {
        if (r > 1 && r % 4 == 0) {
            m.Grid2.setText(r, egrid::Obs, "U");
            continue;
        }
        const double obs = *m.Grid2.number(r, egrid::Obs) + (r == 1 ? 0.0 : scatter(rng));
        m.Grid2.setNumber(r, egrid::Obs, obs, std::to_string(obs));
        const std::string label = m.Grid2.text(r, egrid::Label);
        m.Grid2.setText(r, egrid::Label, label.substr(0, label.find(' ')));
    }
    for (int r = 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::State, "");
    const FitTable truth = m.Grid1, energies = m.Grid2;
    for (const char* seed : {"2", "3"}) {
        SCOPED_TRACE(std::string("seed ") + seed);
        m.Grid2 = energies;
        // Eav, F^2, F^4, F^6 and zeta free with the crystal field.
        freeFrom(truth, [&](int p) { return p <= 5 || p > nFIP; }, 0.8, 0.8);
        diffevolution* w = openWithAutoMatch();
        ASSERT_NE(w, nullptr);
        DEWindowModel& d = w->model();
        d.strategy = 1;  // "New run - current settings": the window's own controls
        d.controls.automatch = true;
        d.controls.nls = true;
        d.controls.maxIterations = "2";
        d.controls.seed = seed;
        w->showModel();
        {
            const testsupport::RestoreSetting<CFfitModel*> keptModel{fitting::loadedFitModel,
                                                                     fitting::setLoadedFitModel};
            fitting::setLoadedFitModel(nullptr);
            w->cmdrun->click();
        }
        ASSERT_EQ(d.frame2, "Final Results");
        const double shown = vb::Val(d.textRms);
        w->Cmdreturn->click();
        f->updateenergies_Click();
        EXPECT_NEAR(rms(), shown, 2e-3) << "the window of the run showed " << d.textRms;
        // Eav stays a value a calculation can place levels with.
        EXPECT_LT(std::fabs(m.Grid1.leadingNumber(1, pgrid::Final)), 1e6);
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
}
