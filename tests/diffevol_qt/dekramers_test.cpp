// After a differential-evolution run and its Return the state window's susceptibility reads the
// states of the returned set: on default.par (Nd3+:LaF3, f^3) every level is a Kramers doublet,
// so the ground level has a Curie term, before the search and after it alike.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QMenuBar>
#include <QPointer>
#include <cmath>
#include <vector>

#include "states/calcrun.h"
#include "calc/runstate.h"
#include "core/logbook.h"
#include "diffevol/qt/diffevolution.h"
#include "fitting/fitset.h"
#include "fitting/qt/cffitform.h"
#include "properties/moments.h"
#include "properties/qt/chartform.h"
#include "properties/qt/showvector.h"
#include "properties/susceptibility.h"
#include "session/session.h"
#include "states/magnetic.h"
#include "support/defaultpar.h"
#include "support/desearch.h"
#include "support/menus.h"

using namespace diffevol;

namespace {

// The low-temperature Curie constant of the ground level, from the states the run holds.
props::LowTempChi groundCurie() {
    props::LevelSet lv = props::levelsFromSharedResults(calcRun());
    props::MomentTable m = props::momentsFromSharedResults(calcRun(), lv.count[1], magneticThreshold(calcRun()));
    return props::lowTempChi(lv, m);
}

class DEKramers : public guitest::RealCfFitTest {
protected:
    void TearDown() override {
        // The chart the susceptibility run opened goes with the test.
        std::vector<QPointer<QWidget>> charts;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<chartform*>(w)) charts.emplace_back(w);
        for (QPointer<QWidget>& c : charts) delete c.data();
        showvector::unloadInstance();
        diffevolution::unloadInstance();
        QApplication::processEvents();
        RealCfFitTest::TearDown();
    }
};

TEST_F(DEKramers, TheGroundDoubletKeepsItsCurieTermAfterTheSearchAndItsReturn) {
    if (!setUpDone()) return;
    CFfitModel& m = f->model();
    guitest::observeLowestCalculated(f, 40);
    ASSERT_EQ(calcRun().nelectrons % 2, 1);
    const props::LowTempChi before = groundCurie();
    ASSERT_GT(before.C.avg, 0.1);
    m.mnuoptionsautomatch.checked = false;
    for (int p = 1; p <= calcRun().nPar; ++p)
        m.Grid1.setText(p, pgrid::Opt, p == 1 || p > calcRun().nFIP ? "1" : "0");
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
    guitest::setUpMatchingSearch(*w, "4", "7");
    prompts.script.clear();
    w->cmdrun_Click();
    ASSERT_EQ(w->model().frame2, "Final Results");
    w->Cmdreturn_Click();
    for (const auto& sh : prompts.script.shown()) ADD_FAILURE() << sh.title << ": " << sh.text;

    // What the state window's susceptibility reads after the Return.
    showvector* sv = showvector::instance();
    ASSERT_GT(calcRun().nstates(), 0);
    const props::LowTempChi after = groundCurie();
    EXPECT_GT(after.C.avg, 0.1) << "C(x, y, z) " << after.C.x << " " << after.C.y << " " << after.C.z;
    // Every state the run names has its vector: unit length.
    CalcRun& c = calcRun();
    for (int st = 1; st <= c.nstates(); ++st) {
        const double* v = c.eigvecRe.col(c.levelrecords(st).ivector);
        double n2 = 0;
        for (long f = 0; f < c.eigvecRe.ubound(1); ++f) n2 += v[f] * v[f];
        ASSERT_NEAR(n2, 1.0, 1e-9) << "state " << st;
    }
    // The state window's susceptibility of the returned set writes its table.
    dialogs.script.files.push_back(tmp.filePath("returned"));
    prompts.script.pushInput("0.001 10 1");
    ScopedMemoryLogBook book;
    sv->mnucalculatechi_Click();
    for (const auto& sh : prompts.script.shown())
        EXPECT_EQ(sh.text.find("Kramers"), std::string::npos) << sh.title << ": " << sh.text;
    EXPECT_NE(book.book.text().find("Magnetic Susceptibility results (unit: emu/mol)  stored in"), std::string::npos)
        << book.book.text();
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("returned.txt")));

    // States without their vectors (as the search left them before): the run is refused with
    // the reason, and no table is written.
    for (long col = 1; col <= c.eigvecRe.cols(); ++col)
        for (long r = 1; r <= c.eigvecRe.ubound(1); ++r) c.eigvecRe(r, col) = 0.0;
    prompts.script.clear();
    dialogs.script.files.push_back(tmp.filePath("empty"));
    prompts.script.pushInput("0.001 10 1");
    sv->mnucalculatechi_Click();
    bool said = false;
    for (const auto& sh : prompts.script.shown()) said = said || sh.text.find("Kramers doublet") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("empty.txt")));
}

}  // namespace
