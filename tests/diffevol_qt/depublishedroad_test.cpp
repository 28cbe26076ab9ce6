// The road after a differential-evolution search on a published level list, walked through the
// real windows: Pr3+ in LaF3 with the paper's levels and labels (read from the shared validation
// folder; the tests skip when it is absent), every State# given right, Eav, the Slater
// parameters, the spin-orbit coupling, alpha, beta, gamma and the crystal field free, the Slater
// parameters and the crystal field started off the published values by a factor. The search of
// the window's default settings (seeded), without Auto match, from the fitting window's menu,
// its Return, then the fitting window's Ultimate Fit with AutoMatch ticked. The road knows two
// starts: the values before the search and the set the search returned. The references, reached
// independently of the road: the fit of the right assignment from the values before the search
// with AutoMatch unticked, and the search's set calculated again.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QPushButton>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "states/calcrun.h"
#include "calc/qt/inputwindowlink.h"
#include "core/logbook.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "session/session.h"
#include "platform/prompt.h"
#include "platform/vbtext.h"
#include "support/defaultpar.h"
#include "support/mainwindow.h"
#include "support/menus.h"
#include "support/publishedlists.h"

using namespace diffevol;
using namespace publishedlists;

namespace {

struct SearchRoadCase {
    const char* ion;
    double start;  // the factor of the Slater parameters and the crystal field
    const char* seed;
};

std::string searchRoadCaseName(const ::testing::TestParamInfo<SearchRoadCase>& info) {
    return std::string(info.param.ion).substr(0, 2) + "_x" + std::to_string(static_cast<int>(std::lround(info.param.start * 100)));
}

class DEPublishedRoad : public guitest::DefaultParTest, public ::testing::WithParamInterface<SearchRoadCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        list = publishedCase(GetParam().ion);
        if (!list) GTEST_SKIP() << "no published level lists at " << listPath();
        if (!std::filesystem::exists("RME")) GTEST_SKIP() << "RME/ not beside the program";
        main = guitest::showMainWindow("1");
        installFitMenus();
        par = tmp.filePath("published.par");
        {
            std::ofstream o(par.toStdString(), std::ios::binary);
            o << parameterFile(*list, {});
        }
        ASSERT_TRUE(inputlink::loadFile(par.toStdString()));
        if (!openRealCfFit()) return;
        f = CFfitForm::instance();
        diffevolution::unloadInstance();
        QApplication::processEvents();
    }
    void TearDown() override {
        diffevolution::unloadInstance();
        QApplication::processEvents();
        DefaultParTest::TearDown();
    }
    bool setUpDone() const { return f && !IsSkipped() && !HasFatalFailure(); }
    double rms() const { return f->model().Grid1.leadingNumber(calcRun().nPar + 2, pgrid::Final); }
    int rightState(int level) const { return list->electrons % 2 ? 2 * level - 1 : level; }
    void refreshed() {
        f->model().tag = "Edited";
        f->showModel();
        f->updateenergies_Click();
    }
    // The published list in the energy table with every State# right; the free parameters
    // started at `start` times their published values (the Slater parameters and the crystal
    // field), the others fixed.
    void tableFrom(double start) {
        CFfitModel& m = f->model();
        const CalcRun& crun = calcRun();
        f->newentry_Click();
        const int n = static_cast<int>(list->levels.size());
        m.Grid2.setRows(n + 1);
        const double lowest = list->levels.front().energy;
        for (int r = 1; r <= n; ++r) {
            const PublishedLevel& l = list->levels[static_cast<std::size_t>(r - 1)];
            const double e = std::round((l.energy - lowest) * 100) / 100;
            m.Grid2.setNumber(r, egrid::Obs, e, vb::CStr(e));
            m.Grid2.setText(r, egrid::Label, l.label);
            m.Grid2.setText(r, egrid::Error, "1");
            m.Grid2.setText(r, egrid::State, std::to_string(rightState(r)));
        }
        for (int p = 1; p <= crun.nPar; ++p) {
            const bool isFree = p <= 8 || p > crun.nFIP;
            if (isFree) m.Grid1.setText(p, pgrid::Opt, "1");
            else if (m.Grid1.leadingNumber(p, pgrid::Opt) >= 0) m.Grid1.setText(p, pgrid::Opt, "0");
            const double factor = p >= 2 && p <= 4 ? start : p > crun.nFIP ? start : 1.0;
            if (factor != 1.0) {
                const double v = m.Grid1.leadingNumber(p, pgrid::Final) * factor;
                m.Grid1.setNumber(p, pgrid::Final, v, std::to_string(v));
            }
        }
        m.mnuoptionsautomatch.checked = false;
        refreshed();
    }
    QAction* deMenuItem() const {
        for (QAction* x : f->menuBar()->actions())
            if (x->menu())
                if (QAction* s = guitest::findAction(x->menu(), "mnudecfpfit")) return s;
        return nullptr;
    }
    const PublishedCase* list = nullptr;
    CFfitForm* f = nullptr;
    ScopedMemoryLogBook book;
};

bool succeeded(const std::string& log) {
    const std::size_t at = log.rfind("*** Ultimate fit ");
    return at != std::string::npos && log.compare(at, 39, "*** Ultimate fit successfully completed") == 0;
}

std::string verdictOf(const std::string& log) {
    const std::size_t at = log.rfind("*** Ultimate fit ");
    return at == std::string::npos ? std::string() : log.substr(at, 3000);
}

}  // namespace

// The Ultimate Fit after the search ends no higher than either start leads: the fit from the
// values before the search and the search's set; and it says "successfully completed" only
// where it ends at the lower of the two.
TEST_P(DEPublishedRoad, TheUltimateFitAfterTheSearchEndsAtTheRoadsBest) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    const SearchRoadCase c = GetParam();
    // The minimum: the published set refitted with every State# right, AutoMatch unticked.
    tableFrom(1.0);
    f->CmdUfit->click();
    const double minimum = rms();
    ASSERT_GT(minimum, 0.0) << verdictOf(book.book.text());
    tableFrom(c.start);
    const FitTable startValues = m.Grid1, startStates = m.Grid2;

    // The reference: the fit of the right assignment from the values before the search, with
    // AutoMatch unticked.
    f->CmdUfit->click();
    const double plain = rms();
    ASSERT_GT(plain, 0.0) << verdictOf(book.book.text());
    m.Grid1 = startValues;
    m.Grid2 = startStates;
    refreshed();

    // The search of the window's default settings, seeded, without Auto match; Return.
    QAction* de = deMenuItem();
    ASSERT_NE(de, nullptr);
    de->trigger();
    ASSERT_TRUE(diffevolution::exists() && diffevolution::instance()->isVisible());
    diffevolution* w = diffevolution::instance();
    DEWindowModel& d = w->model();
    EXPECT_FALSE(d.controls.automatch);
    d.controls.seed = c.seed;
    w->showModel();
    w->cmdrun->click();
    ASSERT_EQ(d.frame2, "Final Results");
    const double deRms = vb::Val(d.textRms);
    w->Cmdreturn->click();
    refreshed();
    const double searchRms = rms();  // the search's set calculated again
    EXPECT_NEAR(searchRms, deRms, 2e-3) << "the search showed " << d.textRms;

    // The Ultimate Fit with AutoMatch ticked.
    m.mnuoptionsautomatch.checked = true;
    book.book.clear();
    f->CmdUfit->click();
    const std::string log = book.book.text();
    const double end = rms();
    const double best = std::min(plain, searchRms);
    EXPECT_LE(end, best * 1.001 + 1e-3) << "the fit from the values before the search ends at " << plain
                                       << ", the search's set at " << searchRms << ": " << verdictOf(log);
    // Above 1.5 times the minimum a success is only the fit the user would have had from the
    // values before the search.
    if (end > 1.5 * minimum) { EXPECT_FALSE(succeeded(log) && end > plain * 1.001 + 1e-3) << verdictOf(log); }
    // The figures shown are those of the set in the table.
    const double shown = end;
    refreshed();
    EXPECT_NEAR(rms(), shown, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(PublishedLists, DEPublishedRoad,
                         ::testing::Values(SearchRoadCase{"Pr3+:LaF3", 0.7, "3"}, SearchRoadCase{"Pr3+:LaF3", 0.8, "3"}, SearchRoadCase{"Pr3+:LaF3", 1.2, "3"},
                                           SearchRoadCase{"Nd3+:LaF3", 0.8, "3"}, SearchRoadCase{"Nd3+:LaF3", 1.2, "3"}),
                         searchRoadCaseName);
