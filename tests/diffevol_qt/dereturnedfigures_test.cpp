// The figures a differential-evolution run shows are those of the set it returns: on default.par
// (Nd3+:LaF3) with observed levels off their calculation by 5 to 10 cm-1, Eav and the nine
// crystal-field parameters free, trials re-matched and refined by a least-squares step, with the
// State# column empty or given, from the values that made the levels and from 20 % off them.
// After Return the RMS deviation the window showed is that of a calculation of the returned
// values with the returned assignment, done here, and that of the fitting window's Update.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMenuBar>
#include <algorithm>
#include <cmath>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/vbtext.h"
#include "support/defaultpar.h"
#include "support/desearch.h"
#include "support/menus.h"
#include "support/keptresults.h"

using namespace diffevol;

namespace {

// Observed minus calculated, as a spectrum measured with errors of 5 to 10 cm-1 shows it.
constexpr double kNoise[] = {6.1, -8.4, 5.3, -7.7, 9.2, -5.6, 7.9, -9.8, 5.0, -6.5, 8.8, -7.1, 6.6, -9.0, 5.9, -8.2};

struct Recalculated {
    double rms = -1, mean = 0;
    int n = 0;
};

// The parameter values the fitting window shows, calculated afresh, against its observed rows
// and their State#: the RMS of observed minus calculated energy. The run's state comes back.
Recalculated recalculate(CFfitModel& m) {
    CalcRun& crun = calcRun();
    const testsupport::KeptResults kept(crun);
    for (int p = 1; p <= crun.nPar; ++p) crun.parvalues(p) = m.Grid1.leadingNumber(p, pgrid::Final);
    const int kind = crun.icalctype % 10;
    Recalculated out;
    if (!m.runCalculation(crun, fitSet(), {kind, static_cast<Int16>(kind), 2})) return out;
    double s = 0, ss = 0;
    for (int r = 1; r < m.Grid2.rows(); ++r) {
        const auto o = m.Grid2.number(r, egrid::Obs);
        const auto st = m.Grid2.number(r, egrid::State);
        if (!o || !st || *st < 1 || *st > crun.nstates()) continue;
        const double d = *o - crun.levelrecords(static_cast<int>(*st)).energy;
        s += d;
        ss += d * d;
        ++out.n;
    }
    kept.putBack(crun);
    if (out.n > 0) {
        out.rms = std::sqrt(ss / out.n);
        out.mean = s / out.n;
    }
    return out;
}

class DEReturnedFigures : public guitest::RealCfFitTest {
protected:
    void TearDown() override {
        diffevolution::unloadInstance();
        QApplication::processEvents();
        RealCfFitTest::TearDown();
    }
};

}  // namespace

TEST_F(DEReturnedFigures, TheRmsShownIsThatOfTheReturnedSet) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    guitest::observeLowestCalculated(f, 40);
    for (int r = 1; r <= 40 && r < m.Grid2.rows(); ++r) {
        const double obs = *m.Grid2.number(r, egrid::Obs) + (r == 1 ? 0.0 : kNoise[r % 16]);
        m.Grid2.setNumber(r, egrid::Obs, obs, std::to_string(obs));
    }
    m.mnuoptionsautomatch.checked = false;
    std::vector<int> free = {1};
    for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) free.push_back(p);
    for (int p = 1; p <= calcRun().nPar; ++p) {
        const bool isFree = std::find(free.begin(), free.end(), p) != free.end();
        if (isFree) m.Grid1.setText(p, pgrid::Opt, "1");
        else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
    }
    const FitTable truth = m.Grid1, energies = m.Grid2;
    struct Case {
        const char* what;
        bool statesGiven;
        double start;  // the crystal field's start as a multiple of the values that made the levels
    } cases[] = {
        {"no State#, at the values that made the levels", false, 1.0},
        {"no State#, 20 % off", false, 0.8},
        {"every State# given, 20 % off", true, 0.8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.Grid1 = truth;
        m.Grid2 = energies;
        if (!c.statesGiven)
            for (int r = 1; r < m.Grid2.rows(); ++r) m.Grid2.setText(r, egrid::State, "");
        for (int p = calcRun().nFIP + 1; p <= calcRun().nPar; ++p) {
            const double v = truth.leadingNumber(p, pgrid::Final) * c.start;
            m.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
        }
        m.tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
        QAction* a = nullptr;
        for (QAction* x : f->menuBar()->actions())
            if (x->menu())
                if (QAction* s = guitest::findAction(x->menu(), "mnudecfpfit")) a = s;
        ASSERT_NE(a, nullptr);
        a->trigger();
        ASSERT_TRUE(diffevolution::exists());
        diffevolution* w = diffevolution::instance();
        DEWindowModel& d = w->model();
        guitest::setUpMatchingSearch(*w, "4", "7");
        prompts.script.clear();
        ScopedMemoryLogBook book;
        w->cmdrun_Click();
        for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;
        ASSERT_EQ(d.frame2, "Final Results");
        const double shown = vb::Val(d.textRms);
        EXPECT_NE(book.book.text().find("Best set as it goes into the fit state: Weighted RMS Dev.= " + d.textWssd +
                                        "  RMS Dev. = " + d.textRms),
                  std::string::npos);
        w->Cmdreturn_Click();
        const Recalculated r = recalculate(m);
        ASSERT_GT(r.n, 10);
        // Eav holds the mean offset of the levels: the residuals average zero.
        EXPECT_NEAR(r.mean, 0.0, 0.01);
        EXPECT_NEAR(shown, r.rms, 2e-3) << "the window showed " << d.textRms;
        f->updateenergies_Click();
        EXPECT_NEAR(m.Grid1.leadingNumber(calcRun().nPar + 2, pgrid::Final), r.rms, 2e-3);
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
}
